// Movies through the core: the video track's size and the maker's metadata
// box of writer-made MP4 and raw movie files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "outside/mxkcore/MxkObjects.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/gtest/TestFolderName.h"

using namespace hlx::mxk;
namespace tj = hlx::testjpeg;
namespace fs = std::filesystem;

namespace {

// Each test opens its movie through one path: Open writes the bytes to a file in the test's own
// directory and asks the factory from SetUp for a metadata reader. Text, U32 and MainImage then
// turn that reader's answers into plain values, with a fallback where a lookup fails, so a test
// can compare results in one line. The tests cover where an answer comes from, which source wins
// when two hold the same tag, and what is left when the maker data or the movie itself is damaged.
class Movies : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateCoreObject(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(factory_.out())), kMXKOk);
        // The process id and test name keep parallel runs apart, which matters because TearDown
        // deletes the whole directory.
        dir_ = fs::temp_directory_path() /
               ("mxkmovie_" + std::to_string(::getpid()) + "_" + hlx::testsupport::CurrentTestFolderName());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The default expects success; a test of a refused file passes the error code instead. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value, so
    // callers test the reader for null before they use it.
    Ref<MXKMetadataReader> Open(const std::vector<std::uint8_t>& bytes, std::int32_t expected = kMXKOk) {
        const fs::path p = dir_ / "clip.mp4";
        EXPECT_TRUE(tj::WriteFile(p.string(), bytes));
        Ref<MXKMetadataReader> r;
        EXPECT_EQ(factory_->OpenMetadataReader(p.u16string().c_str(), nullptr, r.out()), expected);
        return r;
    }
    std::u16string Text(MXKMetadataReader* r, const char16_t* path) {
        Ref<MXKValue> v;
        factory_->CreateValue(v.out());
        const char16_t* t = nullptr;
        if (r->GetValue(path, v.get()) != kMXKOk || v->GetText(&t) != kMXKOk)
            return u"(none)";
        // Returning builds a string of its own from t while v is still alive, so the result does
        // not depend on the value object.
        return t;
    }
    std::optional<std::uint32_t> U32(MXKMetadataReader* r, const char16_t* path) {
        Ref<MXKValue> v;
        factory_->CreateValue(v.out());
        std::uint32_t n = 0;
        if (r->GetValue(path, v.get()) != kMXKOk || v->GetU32(&n) != kMXKOk)
            return std::nullopt;
        return n;
    }
    // Gives a copy of the record's bytes, or an empty vector if either call fails. Callers check
    // the length before reading fields.
    std::vector<std::uint8_t> MainImage(MXKMetadataReader* r) {
        Ref<MXKValue> v;
        factory_->CreateRecordValue(v.out());
        const std::uint8_t* p = nullptr;
        std::uint64_t n = 0;
        if (r->GetRecord(kMXKRecordMainImage, v.get()) != kMXKOk || v->GetRecordBytes(&p, &n) != kMXKOk)
            return {};
        return std::vector<std::uint8_t>(p, p + n);
    }

    Ref<MXKFactory> factory_;
    fs::path dir_;
};

// Reads in the host's byte order; memcpy allows any alignment. The caller must make sure that at +
// 2 does not pass the end.
std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

}  // namespace

TEST_F(Movies, Mp4AnswersFromTheExifJpegOfItsMakerBox) {
    tj::MakerMovieOptions o;
    tj::CameraStillOptions still;
    still.width = 16;
    still.height = 16;
    // With no thumbnail in the still, the 160 x 120 picture checked below can only be the one set
    // in thumbnailJpeg.
    still.thumbnail = false;
    o.qzdaJpeg = tj::BuildCameraStill(still);
    o.thumbnailJpeg = tj::EncodePatternJpeg(160, 120, 60);
    auto r = Open(tj::BuildMakerMovie(o));
    ASSERT_TRUE(r.get());
    EXPECT_EQ(Text(r.get(), u"$(IFD)/{ushort=0x010F}"), u"Tovin");
    EXPECT_EQ(Text(r.get(), u"$(MAKERNOTE)/{ushort=0x0095}"), u"Fixture Stereo Fisheye 5.2mm");
    EXPECT_EQ(U32(r.get(), u"$(MAKERNOTE)/{ushort=0x4059}[2]"), 7680000u);
    const auto rec = MainImage(r.get());
    // The last field read starts at byte 10 and is two bytes long, hence at least 12.
    ASSERT_GE(rec.size(), 12u);
    EXPECT_EQ(U16At(rec, 0), 2);  // a movie's video track
    // The still is 16 x 16, so 3840 x 1920 shows that the size is not taken from the JPEG.
    EXPECT_EQ(U16At(rec, 8), 3840);
    EXPECT_EQ(U16At(rec, 10), 1920);
    Ref<MXKStream> thumb;
    ASSERT_EQ(factory_->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(thumb.out())), kMXKOk);
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(r->GetThumbnail(thumb.get(), &w, &h), kMXKOk);
    EXPECT_EQ(w, 160u);
    EXPECT_EQ(h, 120u);
    std::vector<std::uint8_t> got;
    ASSERT_EQ(ReadWholeStream(thumb.get(), got), kMXKOk);
    EXPECT_EQ(got, *o.thumbnailJpeg);
}

TEST_F(Movies, RawMovieAnswersFromItsTiffStreamsInOrder) {
    tj::MakerMovieOptions o;
    o.raw = true;
    o.boxInsideMovie = true;
    o.width = 4096;
    o.height = 2160;
    tj::ExifBuilder first;
    // This stream has a Model but no 0x0131, so one lookup below must stop here and the other must
    // go on to the later stream.
    first.Ascii(tj::Ifd::Ifd0, 0x010F, "Tovin").Ascii(tj::Ifd::Ifd0, 0x0110, "From QMT1");
    o.qmt[0] = first.Tiff();
    tj::CameraStillOptions still;
    still.thumbnail = false;
    o.qmt[2] = tj::CameraExif(still).Tiff();  // also has a Model, asked after QMT1
    auto r = Open(tj::BuildMakerMovie(o));
    ASSERT_TRUE(r.get());
    EXPECT_EQ(Text(r.get(), u"$(IFD)/{ushort=0x0110}"), u"From QMT1");
    EXPECT_EQ(Text(r.get(), u"$(IFD)/{ushort=0x0131}"), u"Fixture Firmware 1.02");  // only in QMT3
    EXPECT_EQ(U32(r.get(), u"$(MAKERNOTE)/{ushort=0x4059}[3]"), 4320000u);
    const auto rec = MainImage(r.get());
    ASSERT_GE(rec.size(), 12u);
    EXPECT_EQ(U16At(rec, 8), 4096);
    EXPECT_EQ(U16At(rec, 10), 2160);
}

TEST_F(Movies, MissingOrDamagedMakerDataLeavesOnlyTheSize) {
    tj::MakerMovieOptions o;
    // The byte order and magic are valid, so only the directory offset, 0xFFFFFFFF, is bad.
    o.qmt[0] = std::vector<std::uint8_t>{'M', 'M', 0, 42, 0xFF, 0xFF, 0xFF, 0xFF};  // IFD0 far outside
    // The segment after the start marker claims 0xFFFF bytes, but the data ends right there.
    o.qzdaJpeg = std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF};       // a cut JPEG
    auto r = Open(tj::BuildMakerMovie(o));
    // Damage in the maker data alone does not stop the file from opening, unlike the broken movie
    // box in the next test.
    ASSERT_TRUE(r.get());
    EXPECT_EQ(Text(r.get(), u"$(IFD)/{ushort=0x010F}"), u"(none)");
    EXPECT_FALSE(MainImage(r.get()).empty());
    Ref<MXKStream> thumb;
    factory_->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(thumb.out()));
    std::uint32_t w = 0, h = 0;
    EXPECT_NE(r->GetThumbnail(thumb.get(), &w, &h), kMXKOk);
}

TEST_F(Movies, AnIsoFileThatDoesNotParseIsRefused) {
    std::vector<std::uint8_t> bytes = {0, 0, 0, 16, 'f', 't', 'y', 'p', 'm', 'p', '4', '2', 0, 0, 0, 0,
                                       0, 0, 0, 99, 'm', 'o', 'o', 'v'};  // a movie box past the end
    // The check is inside Open; the returned reader is not needed.
    Open(bytes, kMXKErrBadFormat);
}
