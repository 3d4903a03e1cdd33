// Property records through the core as the program loads it: the core from
// the binary folder, which finds the policy module beside itself. Files are
// written by exiftool and ffmpeg and judged against exiftool's own reading.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/mxkcore/MXKCore.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/maker/MakerBoxes.h"
#include "libs/metarules/tests/RuleFixtures.h"
#include "tests/support/tools/OutsideTools.h"

namespace {
namespace core_records_test {

namespace fs = std::filesystem;
using LivingCountFn = std::int32_t (*)();

// Copies the bytes out with memcpy because record fields need not sit on their own alignment; the
// shutter rational, for instance, starts at offset 18. A read that would pass the end yields 0
// instead of failing, so the tests assert the record's size first. Without that, an expected 0,
// such as the code for north, would also match a record that was too short.
template <class T>
std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    T v{};
    if (at + sizeof(T) <= b.size())
        std::memcpy(&v, b.data() + at, sizeof(T));
    return v;
}

// A rational of a record (denominator first) as a number.
double RatioAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    // Both halves go through Word, so a rational beyond the end has denominator 0 and becomes NaN.
    // NaN fails EXPECT_NEAR and EXPECT_DOUBLE_EQ, which means a missing value cannot pass as zero.
    // The words 250 and 1 give 1 / 250 = 0.004.
    const std::uint32_t den = Word<std::uint32_t>(b, at), num = Word<std::uint32_t>(b, at + 4);
    return den ? double(num) / den : std::nan("");
}

// Adds three consecutive 8-byte rationals: degrees, minutes and seconds. The values 35, 30 and 0
// give 35 + 30 / 60 + 0 = 35.5. The result carries no sign, because the hemisphere is a separate
// 16-bit code in the record, and one zero denominator turns the whole sum into NaN.
double Degrees(const std::vector<std::uint8_t>& b, std::size_t at) {
    return RatioAt(b, at) + RatioAt(b, at + 8) / 60 + RatioAt(b, at + 16) / 3600;
}

// Widens char by char without decoding, which is right for ASCII paths such as the ones these
// tests build.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Tests that write their files with these programs skip when one is absent; the others build their
// files in memory and run regardless.
bool HaveTools() { return hlx::testjpeg::HaveExiftool() && hlx::testtools::HaveTool("ffmpeg"); }

// Loads the core and asks it for a factory, through which the tests open readers and writers. The
// policy module is opened here as well, only to reach its count of living objects, which shows
// whether a request left anything behind.
class CoreRecords : public testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs, so it must
    // cope with members that were never set.
    void SetUp() override {
        ASSERT_TRUE(core_.Open(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "ipTovinMXK"))) << core_.LastError();
        ASSERT_TRUE(rules_.Open(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "MetaRules"))) << rules_.LastError();
        living_ = rules_.Function<LivingCountFn>("GetLivingObjectCount");
        auto create = core_.Function<MXKCreateObjectFunc>("CreateObject");
        // Both entry points are checked before the first call through either pointer.
        ASSERT_TRUE(create && living_);
        ASSERT_EQ(create(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(&factory_)), kMXKOk);
        // The process id keeps test programs that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("metarules_core_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The factory is released here, before the library members are destroyed, so its code is
        // still loaded when Release runs. It is null when SetUp stopped early.
        if (factory_)
            factory_->Release();
        fs::remove_all(dir_);
    }

    // The record of a property of the file; empty when the core answers
    // anything but success.
    std::vector<std::uint8_t> Record(const std::string& path, std::uint32_t id) {
        // Every call opens the file anew, so a record read after a Commit comes from what is on
        // disk and not from an earlier reader.
        MXKMetadataReader* reader = nullptr;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a vector. The null check below does the stopping instead.
        EXPECT_EQ(factory_->OpenMetadataReader(Wide(path).c_str(), nullptr, &reader), kMXKOk);
        if (!reader)
            return {};
        MXKValue* value = nullptr;
        EXPECT_EQ(factory_->CreateRecordValue(&value), kMXKOk);
        std::vector<std::uint8_t> out;
        if (reader->GetRecord(id, value) == kMXKOk) {
            const std::uint8_t* bytes = nullptr;
            std::uint64_t n = 0;
            // The bytes are copied into the result before the value is released, so the returned
            // vector does not depend on the value's lifetime.
            if (value->GetRecordBytes(&bytes, &n) == kMXKOk)
                out.assign(bytes, bytes + n);
        }
        // Both objects go before the count is read. The count must then be exactly 0, so a test
        // has to release its own writer, value and stream before it calls Record.
        value->Release();
        reader->Release();
        // Every object the plug-in made for the request is gone again.
        EXPECT_EQ(living_(), 0);
        return out;
    }


    hlx::dynlib::Library core_, rules_;
    LivingCountFn living_ = nullptr;
    MXKFactory* factory_ = nullptr;
    fs::path dir_;
};

TEST_F(CoreRecords, StillWrittenByExiftoolReadsAsExiftoolReadsIt) {
    if (!HaveTools())
        GTEST_SKIP() << "exiftool or ffmpeg is not installed";
    const std::string path = (dir_ / "still.jpg").string();
    hlx::testjpeg::CameraStillOptions options;
    // The location in the file is then the one the exiftool command below writes.
    options.gps = false;
    ASSERT_TRUE(hlx::testjpeg::WriteFile(path, hlx::testjpeg::BuildCameraStill(options)));
    // The inner quotes keep the date and time, which contain a space, together as one shell
    // argument.
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -ExposureTime=1/250 -ISO=400 "
                           "'-DateTimeOriginal=2024:02:03 04:05:06' -GPSLatitude=35.5 -GPSLatitudeRef=N "
                           "-GPSLongitude=139.25 -GPSLongitudeRef=E -GPSAltitude=12.5 -GPSAltitudeRef=0 " +
                           path)
                              .c_str()),
              0);

    auto tags = rulefix::ExiftoolTags(path, {"ExposureTime", "ISO", "DateTimeOriginal", "GPSLatitude", "GPSLongitude", "GPSAltitude"});
    // The path argument is ignored; the values come from the tags read above. std::stod would read
    // "1/250" as 1, so the comparisons need plain decimals such as 0.004.
    auto Exif = [&](const std::string&, const std::string& tag) { return std::stod(tags[tag]); };
    const auto shutter = Record(path, 0x40000009);
    // The last field read is the rational at 18, which takes 8 bytes, so 26 is the least that
    // holds it.
    ASSERT_GE(shutter.size(), 26u);
    EXPECT_EQ(Word<std::uint32_t>(shutter, 8), 9u);  // a fraction of a second
    EXPECT_DOUBLE_EQ(RatioAt(shutter, 18), Exif(path, "ExposureTime"));

    const auto iso = Record(path, 0x4000000D);
    ASSERT_GE(iso.size(), 24u);
    EXPECT_EQ(Word<std::uint32_t>(iso, 8), Exif(path, "ISO"));

    const auto date = Record(path, 0x40000004);
    ASSERT_GE(date.size(), 36u);
    const std::string text = tags["DateTimeOriginal"];
    char expected[32];
    // The six words from offset 8 to 28 are year, month, day, hour, minute and second. The
    // expected text takes 19 characters; wild words could need more than the buffer holds, and
    // snprintf then cuts the text, so the comparison fails without an overrun.
    std::snprintf(expected, sizeof expected, "%04u:%02u:%02u %02u:%02u:%02u", Word<std::uint32_t>(date, 8),
                  Word<std::uint32_t>(date, 12), Word<std::uint32_t>(date, 16), Word<std::uint32_t>(date, 20),
                  Word<std::uint32_t>(date, 24), Word<std::uint32_t>(date, 28));
    EXPECT_EQ(text, expected);

    const auto gps = Record(path, 0x40000039);
    // The location has a fixed size. The latitude code is at 50 with its three rationals at 52 to
    // 75, the longitude code at 80 with its rationals at 82 to 105, and the altitude code at 110
    // with one rational at 112.
    ASSERT_EQ(gps.size(), 252u);
    EXPECT_EQ(Word<std::uint32_t>(gps, 46), 1u);
    EXPECT_EQ(Word<std::uint16_t>(gps, 50), 0u);  // north
    EXPECT_NEAR(Degrees(gps, 52), Exif(path, "GPSLatitude"), 1e-9);
    // The longitude code counts from the west: 0 is west and 1 is east, while for latitude 0 is
    // north and 1 is south.
    EXPECT_EQ(Word<std::uint16_t>(gps, 80), 1u);  // east
    EXPECT_NEAR(Degrees(gps, 82), Exif(path, "GPSLongitude"), 1e-9);
    // The record's code is not the file's. The command wrote GPSAltitudeRef=0 for above sea level,
    // and the record says 1.
    EXPECT_EQ(Word<std::uint16_t>(gps, 110), 1u);  // above sea level
    EXPECT_NEAR(RatioAt(gps, 112), Exif(path, "GPSAltitude"), 1e-9);

    // A property the file has no source for, and one no rule names.
    EXPECT_TRUE(Record(path, 0x40000041).empty());
    // Record gives an empty vector for every answer but success, so these two lines check only
    // that no value came back, not which error did.
    EXPECT_TRUE(Record(path, 0x40000001).empty());
}

TEST_F(CoreRecords, MovieKeysWrittenByFfmpeg) {
    if (!HaveTools())
        GTEST_SKIP() << "exiftool or ffmpeg is not installed";
    const std::string path = (dir_ / "clip.mp4").string();
    // With use_metadata_tags the MP4 muxer writes the given names as metadata keys; without it,
    // names it does not know are dropped. The location is one ISO 6709 string: latitude, longitude
    // and altitude, each with its sign, closed by a slash.
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5 -t 0.4 -c:v mpeg4 "
                           "-movflags use_metadata_tags -metadata com.apple.quicktime.author=Ann "
                           "-metadata com.apple.quicktime.location.ISO6709=+35.5000-139.2500+012.500/ " +
                           path)
                              .c_str()),
              0);
    const auto author = Record(path, 0x40000041);
    // The text starts after 8 bytes of head. Three characters and a terminator at 2 bytes each
    // make 8 + 8 = 16.
    ASSERT_GE(author.size(), 16u);
    EXPECT_EQ(Word<std::uint16_t>(author, 8), u'A');
    EXPECT_EQ(Word<std::uint16_t>(author, 10), u'n');
    EXPECT_EQ(Word<std::uint16_t>(author, 12), u'n');

    const auto place = Record(path, 0x40000039);
    ASSERT_EQ(place.size(), 252u);
    EXPECT_EQ(Word<std::uint32_t>(place, 8), 0xFFFFFFFFu);  // no GPS version in a movie
    EXPECT_EQ(Word<std::uint16_t>(place, 12), 2u);
    EXPECT_EQ(Word<std::uint16_t>(place, 50), 0u);
    EXPECT_NEAR(Degrees(place, 52), 35.5, 1e-9);
    EXPECT_EQ(Word<std::uint16_t>(place, 80), 0u);  // west
    // The sign of -139.2500 has moved into the code at 80, so the three rationals hold the
    // magnitude.
    EXPECT_NEAR(Degrees(place, 82), 139.25, 1e-9);
    EXPECT_NEAR(RatioAt(place, 112), 12.5, 1e-9);
}

// A property set through a writer reaches the file at Commit and reads back
// the same: the AF point list, stored as the wide layout.
TEST_F(CoreRecords, AfPointsSetIntoAStillReadBack) {
    const std::string path = (dir_ / "af.jpg").string();
    ASSERT_TRUE(hlx::testjpeg::WriteFile(path, hlx::testjpeg::BuildCameraStill()));
    // A list of two points on a 64 x 48 frame.
    std::vector<std::uint8_t> block(8 + 20 + 2 * 28, 0);
    // Writes a 32-bit word at a byte offset with no bounds check. The highest offset used is 8 +
    // 20 + 28 + 24 = 80, whose word ends exactly at the block's 84 bytes.
    auto put = [&](std::size_t at, std::int32_t v) { std::memcpy(block.data() + at, &v, 4); };
    put(0, 1);
    // The second word of the head is the length of what follows it: 84 - 8 = 76.
    put(4, 20 + 2 * 28);
    // The frame is given by its last column and row, 64 - 1 = 63 and 48 - 1 = 47. The words at 8
    // and 16 keep the 0 the block was filled with.
    put(8 + 4, 63);
    put(8 + 12, 47);
    // The number of points, which must agree with the length above: 20 bytes, then 28 for each
    // point.
    put(8 + 16, 2);
    // Seven words for each point. Word k of point i lands at 28 + 28 * i + 4 * k, so the 30 of the
    // second point goes to 28 + 28 + 12 = 68.
    const std::int32_t points[2][7] = {{0, 1, 1, 4, 11, 6, 13}, {0, 0, 0, 30, 39, 20, 31}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 7; ++k)
            put(8 + 20 + 28 * i + 4 * k, points[i][k]);

    const std::u16string wide = Wide(path);
    MXKStream* stream = nullptr;
    ASSERT_EQ(factory_->CreateFileStream(wide.c_str(), kMXKFileStreamClassId, &stream), kMXKOk);
    MXKMetadataWriter* writer = nullptr;
    ASSERT_EQ(factory_->OpenMetadataWriter(stream, nullptr, &writer), kMXKOk);
    MXKValue* value = nullptr;
    ASSERT_EQ(factory_->CreateRecordValue(&value), kMXKOk);
    ASSERT_EQ(value->SetRecordBytes(block.data(), block.size()), kMXKOk);
    EXPECT_EQ(writer->SetRecord(0x80000060, value), 0);
    EXPECT_EQ(writer->Commit(0, 0), kMXKOk);
    // All three are released before the count is checked and before Record opens the same file
    // again.
    value->Release();
    writer->Release();
    stream->Release();
    EXPECT_EQ(living_(), 0);

    // The whole block is compared, head included, so the stored layout must turn back into exactly
    // the bytes that were set.
    EXPECT_EQ(Record(path, 0x80000060), block);
    // exiftool finds the wide layout of two points in the maker note:
    // 8 * 2 + 6 + 22 bytes.
    if (hlx::testjpeg::HaveExiftool()) {
        // 44 bytes are 22 words of 16 bits, as the listing prints them. Only this check needs
        // exiftool; the rest of the test runs without it.
        EXPECT_NE(hlx::testjpeg::RunCommand("exiftool -v3 " + path).find("Tag 0x0026 (44 bytes, int16u[22])"),
                  std::string::npos);
    }
    // The primary point value lives in the same layout.
    const auto primary = Record(path, 0x8000002D);
    // The size check matters here, because Word would also answer the expected 0 for a record
    // without this field.
    ASSERT_GE(primary.size(), 10u);
    EXPECT_EQ(Word<std::uint16_t>(primary, 8), 0u);
}

// 3GPP user data (TS 26.244): a full box, the language, then the text.
std::vector<std::uint8_t> UserDataText(std::string_view type, const std::vector<std::uint8_t>& text) {
    hlx::testsupport::BoxWriter w;
    // The language is three letters of 5 bits each, counted from 0x60: 0x15C7 splits into 5, 14
    // and 7, which is "eng". The U8(0) ends plain text; for UTF-16 it is the second half of the
    // terminator.
    w.BeginFull(type, 0, 0).U16(0x15C7).Bytes(text).U8(0).End();
    return w.Take();
}

std::vector<std::uint8_t> Utf16Be(std::u16string_view text) {
    // The byte order mark tells a reader that the text is UTF-16 and not UTF-8.
    std::vector<std::uint8_t> out = {0xFE, 0xFF};
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    }
    out.push_back(0);  // with the U8(0) after it, a 16-bit terminator
    return out;
}

std::vector<std::uint8_t> Loci(std::int32_t longitude, std::int32_t latitude, std::int32_t altitude) {
    hlx::testsupport::BoxWriter w;
    w.BeginFull("loci", 0, 0).U16(0x15C7).Text("Quay").U8(0).U8(0);  // name, role
    // Longitude comes before latitude. All three are signed 16.16 fixed-point numbers: 0x008B4000
    // is 0x8B = 139 and 0x4000 / 0x10000 = 0.25. The cast keeps the bits of a negative number, so
    // -0x00238000 is written as 0xFFDC8000, which is -35.5.
    w.U32(static_cast<std::uint32_t>(longitude)).U32(static_cast<std::uint32_t>(latitude)).U32(static_cast<std::uint32_t>(altitude));
    // The first zero ends the name of the body, the second is an empty text for the notes.
    w.Text("earth").U8(0).U8(0).End();
    return w.Take();
}

// A maker's movie: maker-note tags 0x0011 and 0x0034 in its first TIFF
// stream, the option box in the maker's box, 3GPP user data in the movie
// box.
std::vector<std::uint8_t> MakerMovieWithUserData(bool raw) {
    hlx::testjpeg::MakerMovieOptions o;
    o.raw = raw;
    o.width = 640;
    o.height = 320;
    std::vector<std::uint16_t> modes(10, 0);
    modes[1] = 25;  // frames per second
    modes[2] = 100;  // frames
    modes[8] = 8;
    std::vector<std::uint32_t> words = {0, 2, 0x1000000 | 10, 0x2000000 | 3};
    hlx::testjpeg::ExifBuilder tiff;
    tiff.Ascii(hlx::testjpeg::Ifd::Ifd0, 0x010F, "Tovin")
        .Longs(hlx::testjpeg::Ifd::MakerNote, 0x0010, {0x00000999})
        .Shorts(hlx::testjpeg::Ifd::MakerNote, 0x0011, modes)
        .Longs(hlx::testjpeg::Ifd::MakerNote, 0x0034, words);
    o.qmt[0] = tiff.Tiff();
    namespace tm = hlx::testmaker;
    const auto payload = tm::Concat({hlx::testjpeg::MakerBoxPayload(o),
                                     tm::Qzop({tm::Qzfb("v1", std::string(16, '\0'), "next"), tm::Qzlg(1, 3)})});

    hlx::testsupport::MovieSpec plan;
    if (raw) {
        plan.majorBrand = "qrx ";
        plan.compatibleBrands = {"qrx "};
    }
    hlx::testsupport::TrackPlan video;
    video.width = o.width;
    video.height = o.height;
    video.sampleEntries = {hlx::testsupport::VisualSampleEntry(raw ? "QRAW" : "avc1", 640, 320)};
    // Two samples only. The four seconds the test expects match the 100 frames at 25 a second in
    // the maker note, not this count.
    video.sizes = {100, 80};
    plan.tracks.push_back(video);
    hlx::testsupport::BoxWriter udta;
    const std::string author = "Ann";
    udta.Begin("udta")
        .Bytes(UserDataText("auth", std::vector<std::uint8_t>(author.begin(), author.end())))
        .Bytes(UserDataText("cprt", Utf16Be(u"(c) Bo")))
        .Bytes(Loci(0x008B4000, -0x00238000, 0x000C8000))  // 139.25 E, 35.5 S, 12.5 m
        .End();
    plan.moovExtra = udta.Take();
    hlx::testsupport::BoxWriter maker;
    maker.Bytes(tm::MakerUuidBox(payload));
    plan.topLevelAfterMoov = maker.Take();
    return hlx::testsupport::BuildMovie(plan);
}

TEST_F(CoreRecords, MakerMovieUserDataAndOptionBox) {
    // The same expectations hold for both containers, so a property must not depend on the brand
    // or the sample entry.
    for (bool raw : {false, true}) {
        SCOPED_TRACE(raw ? "raw movie" : "MP4");
        const std::string path = (dir_ / (raw ? "clip.qrx" : "clip.mp4")).string();
        ASSERT_TRUE(hlx::testjpeg::WriteFile(path, MakerMovieWithUserData(raw)));

        const auto author = Record(path, 0x40000041);
        ASSERT_GE(author.size(), 16u);
        EXPECT_EQ(Word<std::uint16_t>(author, 8), u'A');
        EXPECT_EQ(Word<std::uint16_t>(author, 14), 0u);
        const auto copyright = Record(path, 0x40000042);
        // Six characters and a terminator take 14 bytes after the 8 of the head. The B is the
        // fifth character, at 8 + 4 * 2 = 16.
        ASSERT_GE(copyright.size(), 22u);
        EXPECT_EQ(Word<std::uint16_t>(copyright, 8), u'(');
        EXPECT_EQ(Word<std::uint16_t>(copyright, 16), u'B');

        const auto place = Record(path, 0x24000064);
        // Another id than in the tests above, but the same layout of 252 bytes.
        ASSERT_EQ(place.size(), 252u);
        EXPECT_EQ(Word<std::uint16_t>(place, 50), 1u);  // south
        EXPECT_NEAR(Degrees(place, 52), 35.5, 1e-9);
        EXPECT_EQ(Word<std::uint16_t>(place, 80), 1u);  // east
        EXPECT_NEAR(Degrees(place, 82), 139.25, 1e-9);
        EXPECT_NEAR(RatioAt(place, 112), 12.5, 1e-9);

        // The option box: a version and a next id, so the clip was split.
        const auto split = Record(path, 0x40000170);
        ASSERT_GE(split.size(), 12u);
        EXPECT_EQ(Word<std::uint32_t>(split, 8), 1u);

        // Four seconds in tenths, the frame rate and the movie mode words.
        const auto time = Record(path, 0x80000042);
        ASSERT_GE(time.size(), 16u);
        EXPECT_EQ(Word<std::uint32_t>(time, 8), 10u);
        // The unit comes first, as in a rational: 100 frames / 25 a second = 4 seconds, or 40
        // tenths.
        EXPECT_EQ(Word<std::uint32_t>(time, 12), 40u);
        const auto movie = Record(path, 0x40000015);
        ASSERT_GE(movie.size(), 42u);
        EXPECT_EQ(Word<std::uint16_t>(movie, 8), 1u);
        EXPECT_DOUBLE_EQ(RatioAt(movie, 26), 25.0);
        const auto modeA = Record(path, 0x80000030);
        ASSERT_GE(modeA.size(), 10u);
        EXPECT_EQ(Word<std::uint16_t>(modeA, 8), 8u);
        const auto mode = Record(path, 0x40000006);
        ASSERT_GE(mode.size(), 12u);
        EXPECT_EQ(Word<std::uint32_t>(mode, 8), 0x1000008u);
    }
}

}  // namespace core_records_test
}  // namespace
