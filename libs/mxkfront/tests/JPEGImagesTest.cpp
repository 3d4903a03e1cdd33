// The front end's JPEG stills over the stand-in core: decoding the main
// image and the thumbnail, and saving with a thumbnail, a quality level and
// the metadata of a source still, on builder-made files.
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/jpeg/HeapBytes.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/gtest/TestFolderName.h"

namespace tj = hlx::testjpeg;
namespace fs = std::filesystem;

namespace {

using hlx::testjpeg::HeapCopy;

// The first value (the DC step) of the first quantisation table of the main
// image: the segments before the first scan are walked, so the thumbnail's
// tables inside the Exif segment are passed over.
int FirstLuminanceStep(const std::vector<std::uint8_t>& jpeg) {
    // The two bytes of the start-of-image marker carry no length field, so the walk begins behind
    // them.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        // The big-endian length counts its own two bytes but not the two of the marker, hence the
        // step of 2 + length. A segment at 2 with length 16 is followed by the one at 20.
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        // Entropy-coded data follows the scan header, and it cannot be walked by segment lengths.
        if (marker == 0xDA)
            break;
        // Byte 4 of the segment holds the precision and table number, so the first step of an
        // 8-bit table is byte 5. The table is stored in zigzag order, which starts with the DC
        // entry.
        if (marker == 0xDB && at + 5 < jpeg.size())
            return jpeg[at + 5];
        at += 2 + length;
    }
    // No quantiser step is negative, so a file without a table can never match an expected step by
    // accident.
    return -1;
}

// Gives every test a folder of its own and the core loaded before the body runs. Tests name files
// by their bare name and hand the front end the UTF-16 path that Path or Write returns.
class JPEGImages : public ::testing::Test {
protected:
    void SetUp() override {
        const std::u16string core = fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string();
        // A fatal failure in SetUp makes the test framework skip the body, so no test calls the
        // front end without its core.
        ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(core.c_str()));
        // The process id keeps test binaries that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("mxkjpeg_" + std::to_string(::getpid()) + "_" +
                                            hlx::testsupport::CurrentTestFolderName());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::u16string Path(const std::string& name) const { return (dir_ / name).u16string(); }
    // Returns the path so that a call can write a file and name it in one step. The check is an
    // EXPECT because a fatal ASSERT only compiles in functions that return void.
    std::u16string Write(const std::vector<std::uint8_t>& bytes, const std::string& name) {
        EXPECT_TRUE(tj::WriteFile((dir_ / name).string(), bytes));
        return Path(name);
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before tests compare
        // them with a fixed list. Subfolders are listed too, so anything left behind shows up.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Saves the pattern image of the size.
    bool Save(const std::u16string& out, std::uint32_t width, std::uint32_t height, EColorspaceEx space,
              std::uint32_t quality = 8, const std::vector<std::uint8_t>* icc = nullptr, const char* software = nullptr,
              const char16_t* source = nullptr) {
        // The buffer is made from the same width and height that are passed on, so this helper
        // never produces a size mismatch. Tests that need one call SaveJPEGImageRGB24 directly.
        const auto pixels = HeapCopy(tj::PatternPixels(width, height));
        // The result is handed back unchecked, because some tests expect the save to be refused. A
        // null profile goes with a size of 0.
        return PNXMXKManagerDLL::SaveJPEGImageRGB24(out.c_str(), width, height, space, pixels, quality,
                                                    icc ? icc->data() : nullptr, icc ? icc->size() : 0, software,
                                                    source);
    }

    fs::path dir_;
};

}  // namespace

// The long side becomes 160 and the short side is scaled by the same ratio in whole numbers, but
// never below 1. For 1000 x 3 this is 3 * 160 / 1000 = 0, raised to 1.
TEST_F(JPEGImages, TheThumbnailHas160PixelsOnTheLongSide) {
    struct Case {
        std::uint32_t width, height, thumbWidth, thumbHeight;
    } cases[] = {
        {600, 400, 160, 106},  // 400 * 160 / 600 = 106.67, truncated
        {400, 600, 106, 160},
        {300, 300, 160, 160},
        {64, 48, 160, 120},    // small images get a larger thumbnail
        {1000, 3, 160, 1},     // 0.48 would be no row at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        // Each case saves over the file of the case before, so a thumbnail that was not renewed
        // would show up as a wrong size.
        const auto out = Path("saved.jpg");
        ASSERT_TRUE(Save(out, c.width, c.height, eColorspaceEx_sRGB));
        std::uint32_t w = 0, h = 0;
        EColorspaceEx space{};
        PNXSimpleBinaryData thumb;
        ASSERT_TRUE(PNXMXKManagerDLL::GetJPEGThumbnailImageRGB24(out.c_str(), w, h, space, thumb));
        EXPECT_EQ(w, c.thumbWidth);
        EXPECT_EQ(h, c.thumbHeight);
        // Rows are packed with three bytes a pixel and no padding: 160 x 106 gives 50880 bytes.
        EXPECT_EQ(thumb.size, std::uint64_t(w) * h * 3);
    }
}

TEST_F(JPEGImages, QualityIsTenPerLevelFromTenToHundred) {
    // The encoder's DC step of the luminance table: 16 scaled by 5000 / q
    // percent below quality 50, by 200 - 2q above.
    struct Case {
        // Level 0 is raised to level 1 and levels above 10 act as 10. Level 1 is quality 10, so 16
        // * 500 % = 80. Level 7 is quality 70, so 16 * 60 % = 9.6, rounded to 10. Level 10 is
        // quality 100, which scales to 0 %, and the encoder keeps a step of at least 1.
        std::uint32_t level;
        int step;
    } cases[] = {{0, 80}, {1, 80}, {5, 16}, {7, 10}, {10, 1}, {12, 1}, {0xFFFFFFFFu, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        const auto out = Path("q.jpg");
        // The tables depend on the quality alone and not on the pixels, so a small image is
        // enough.
        ASSERT_TRUE(Save(out, 64, 48, eColorspaceEx_sRGB, c.level));
        EXPECT_EQ(FirstLuminanceStep(tj::ReadFile((dir_ / "q.jpg").string())), c.step);
    }
}

TEST_F(JPEGImages, ReadsGiveTheImageAndTheColourSpaceTheFileNames) {
    struct Case {
        // In Exif 1 stands for sRGB and 0xFFFF for uncalibrated. The latter does not name Adobe
        // RGB by itself; only together with the interoperability index R03 is it read as such.
        std::uint16_t exifColorSpace;
        const char* interop;
        EColorspaceEx expected;
    } cases[] = {
        {1, "R98", eColorspaceEx_sRGB},
        {0xFFFF, "R03", eColorspaceEx_AdobeRGB},
        {0xFFFF, "R98", eColorspaceEx_sRGB},  // names neither: read as sRGB
        {0, nullptr, eColorspaceEx_sRGB},     // says nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exifColorSpace);
        tj::CameraStillOptions o;
        o.width = 96;
        o.height = 64;
        o.colorSpace = c.exifColorSpace;
        o.interopIndex = c.interop;
        const auto path = Write(tj::BuildCameraStill(o), "still.jpg");
        std::uint32_t w = 0, h = 0;
        EColorspaceEx space{};
        PNXSimpleBinaryData pixels = HeapCopy({1, 2, 3});  // replaced, not leaked
        ASSERT_TRUE(PNXMXKManagerDLL::GetJPEGMainImageRGB24(path.c_str(), w, h, space, pixels));
        EXPECT_EQ(w, 96u);
        EXPECT_EQ(h, 64u);
        EXPECT_EQ(space, c.expected);
        // This has to be fatal, because the loop below indexes the decoded buffer by the length of
        // the pattern.
        ASSERT_EQ(pixels.size, 96u * 64 * 3);
        // The smooth pattern survives the JPEG round trip closely.
        const auto pattern = tj::PatternPixels(96, 64);
        double error = 0;
        // JPEG is lossy, so the mean absolute difference per byte is bounded instead of asking for
        // equality. With 18432 bytes the summed difference must stay below 73728.
        for (std::size_t i = 0; i < pattern.size(); ++i)
            error += std::abs(int(pixels.data[i]) - int(pattern[i]));
        EXPECT_LT(error / pattern.size(), 4.0);

        // The variables still hold the main image's results here, so the call must replace 96 x 64
        // and its pixels with the 32 x 24 thumbnail.
        ASSERT_TRUE(PNXMXKManagerDLL::GetJPEGThumbnailImageRGB24(path.c_str(), w, h, space, pixels));
        EXPECT_EQ(w, 32u);
        EXPECT_EQ(h, 24u);
        EXPECT_EQ(space, c.expected);
        EXPECT_EQ(pixels.size, 32u * 24 * 3);
    }
}

// The bytes of a file from the main image's first quantisation table on
// (the segments before it, Exif and ICC, are the metadata's).
std::vector<std::uint8_t> FromFirstTable(const std::vector<std::uint8_t>& jpeg) {
    // The same walk as in FirstLuminanceStep, but it stops at a table or a scan, whichever comes
    // first, and keeps everything from that marker on.
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDB && jpeg[at + 1] != 0xDA)
        at += 2 + (std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    // A segment length may carry the position past the end of a cut file. Clamping it to the size
    // then gives an empty result instead of an iterator beyond the end.
    return std::vector<std::uint8_t>(jpeg.begin() + static_cast<std::ptrdiff_t>(std::min(at, jpeg.size())), jpeg.end());
}

// A file that cannot be opened gives an empty vector, which the caller has to tell apart from
// content.
std::vector<std::uint8_t> ReadAll(const std::u16string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(fs::path(path).string().c_str(), "rb");
    if (!f)
        return bytes;
    std::uint8_t chunk[65536];
    // Only the n bytes just read are appended, so a short last chunk brings along nothing of the
    // chunk before it.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    return bytes;
}

// Frames large enough for the core's parallel and whole-block paths, read
// and saved twice in a row (the second time over memory the first one
// left): the pixels are those the coding library decodes from the file, and
// the saved main image is byte for byte the one it encodes from them.
TEST_F(JPEGImages, LargeStillsReadAndSaveTheCodingLibrarysOwnBytes) {
    // Both sides are multiples of 16, so with 4:2:0 sampling the frame is 256 x 192 whole coding
    // units with no partial ones at the edges. The pixels take 37748736 bytes.
    constexpr std::uint32_t kW = 4096, kH = 3072;
    tj::CameraStillOptions o;
    o.width = kW;
    o.height = kH;
    const std::vector<std::uint8_t> file = tj::BuildCameraStill(o);
    const auto path = Write(file, "large.jpg");
    std::vector<std::uint8_t> decoded(std::size_t(kW) * kH * 3);
    tjhandle d = tjInitDecompress();
    // The reference pixels come straight from the library, with a pitch of 0 for tightly packed
    // rows and no flags. Other decoder flags could give slightly different pixels and break the
    // exact comparison below.
    ASSERT_EQ(tjDecompress2(d, file.data(), static_cast<unsigned long>(file.size()), decoded.data(), int(kW), 0, int(kH),
                            TJPF_RGB, 0),
              0);
    tjDestroy(d);
    tjhandle c = tjInitCompress();
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    // Quality 90 with 4:2:0 is what the save below at level 9 must match. The output pointer
    // starts as null, so the library allocates the buffer and tjFree has to release it.
    ASSERT_EQ(tjCompress2(c, decoded.data(), int(kW), 0, int(kH), TJPF_RGB, &encoded, &encodedSize, TJSAMP_420, 90, 0), 0);
    // The bytes are copied into a vector first, because the library's buffer is freed on the next
    // line. Cutting at the first table drops the header segments, in which the two files may
    // differ.
    const std::vector<std::uint8_t> expectedMain = FromFirstTable(std::vector<std::uint8_t>(encoded, encoded + encodedSize));
    tjFree(encoded);
    tjDestroy(c);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::uint32_t w = 0, h = 0;
        EColorspaceEx space{};
        PNXSimpleBinaryData pixels = HeapCopy({9, 9, 9});
        ASSERT_TRUE(PNXMXKManagerDLL::GetJPEGMainImageRGB24(path.c_str(), w, h, space, pixels));
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
        // A differing size must end the test here, because the comparison below reads as many
        // bytes from the returned buffer as the reference holds.
        ASSERT_EQ(pixels.size, decoded.size());
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), pixels.data));
        const auto out = Path("saved" + std::to_string(round) + ".jpg");
        // The pixels just read go back in, so reading and saving are checked as one chain. The
        // software text lands in the metadata, ahead of the first table, and does not disturb the
        // comparison.
        ASSERT_TRUE(PNXMXKManagerDLL::SaveJPEGImageRGB24(out.c_str(), kW, kH, eColorspaceEx_sRGB, pixels, 9, nullptr,
                                                         0, "test", nullptr));
        const std::vector<std::uint8_t> saved = FromFirstTable(ReadAll(out));
        // Reports a missing or unreadable output as such, before the bytes are compared.
        ASSERT_FALSE(saved.empty());
        // Comparing inside EXPECT_TRUE keeps the image bytes out of the failure message, which
        // gives the two sizes instead.
        EXPECT_TRUE(saved == expectedMain) << saved.size() << " bytes against " << expectedMain.size();
    }
}

// A row receiver that keeps what it is told, in the order told.
class RecordingReceiver final : public PNXMXKManagerDLL::PNXJPEGRowReceiver {
public:
    // The colour space is logged as its number, so "begins 200x150 2" stands for an Adobe RGB
    // image of that size.
    bool ImageBegins(std::uint32_t width, std::uint32_t height, EColorspaceEx colorspace) override {
        events.push_back("begins " + std::to_string(width) + "x" + std::to_string(height) + " " +
                         std::to_string(int(colorspace)));
        return true;
    }
    // Each band must start where the one before it ended. Bands of 16 rows at 0 and 16 leave rows
    // at 32, and a next band at 48 would log "out of order at 48". Bands in order log nothing, so
    // the expected events do not depend on the band height.
    bool RowsDecoded(std::uint8_t*, std::uint32_t first, std::uint32_t count) override {
        if (first != rows)
            events.push_back("out of order at " + std::to_string(first));
        rows = first + count;
        return true;
    }
    // The row count is logged only now, so an undisturbed read leaves exactly three events: the
    // beginning, the rows and the end.
    bool ImageEnds(bool decoded) override {
        events.push_back("rows " + std::to_string(rows));
        events.push_back(decoded ? "ends decoded" : "ends failed");
        return true;
    }

    std::uint32_t rows = 0;
    std::vector<std::string> events;
};

// A read by rows tells the size and the file's colour space first, then
// every row in order, and gives what the whole read gives; a cut file ends
// the rows as failed and fails the read.
TEST_F(JPEGImages, ReadsByRowsTellTheColourSpaceFirstThenEveryRow) {
    tj::CameraStillOptions adobe;
    adobe.width = 200;
    adobe.height = 150;
    adobe.colorSpace = 0xFFFF;
    adobe.interopIndex = "R03";
    const auto still = Write(tj::BuildCameraStill(adobe), "adobe.jpg");
    auto cutBytes = tj::BuildCameraStill(adobe);
    // About the first two thirds of the bytes stay, enough for the header to be read and the image
    // to begin, while the end of the scan data is missing.
    cutBytes.resize(cutBytes.size() - cutBytes.size() / 3);
    const auto cut = Write(cutBytes, "cut.jpg");

    std::uint32_t w = 0, h = 0;
    EColorspaceEx space{};
    PNXSimpleBinaryData whole;
    // The read in one piece serves as the reference for the size and the pixels of the read by
    // rows.
    ASSERT_TRUE(PNXMXKManagerDLL::GetJPEGMainImageRGB24(still.c_str(), w, h, space, whole));
    RecordingReceiver receiver;
    PNXSimpleBinaryData pixels = HeapCopy({9, 9, 9});
    ASSERT_TRUE(PNXMXKManagerDLL::GetJPEGMainImageRGB24ByRows(still.c_str(), receiver, w, h, space, pixels));
    EXPECT_EQ(receiver.events, (std::vector<std::string>{"begins 200x150 2", "rows 150", "ends decoded"}));
    EXPECT_EQ(space, eColorspaceEx_AdobeRGB);
    ASSERT_EQ(pixels.size, whole.size);
    EXPECT_TRUE(std::equal(whole.data, whole.data + whole.size, pixels.data));

    RecordingReceiver failed;
    EXPECT_FALSE(PNXMXKManagerDLL::GetJPEGMainImageRGB24ByRows(cut.c_str(), failed, w, h, space, pixels));
    // Fatal, because front and back need a list that is not empty. Exactly three events also mean
    // that no band came out of order before the failure.
    ASSERT_EQ(failed.events.size(), 3u);
    EXPECT_EQ(failed.events.front(), "begins 200x150 2");
    EXPECT_EQ(failed.events.back(), "ends failed");
    // Rows may already have been handed over when the read fails, so a receiver can count on them
    // only once ImageEnds reports success.
    EXPECT_LT(failed.rows, 150u);
}

TEST_F(JPEGImages, ReadsOfWhatIsNoJpegFail) {
    tj::CameraStillOptions noThumb;
    noThumb.thumbnail = false;
    const auto withoutThumbnail = Write(tj::BuildCameraStill(noThumb), "nothumb.jpg");
    const auto text = Write({'n', 'o', ' ', 'j', 'p', 'e', 'g'}, "text.jpg");
    auto truncated = tj::BuildCameraStill();
    // Only the last 200 bytes go, so the headers still parse and the failure has to come from the
    // incomplete image data.
    truncated.resize(truncated.size() - 200);
    const auto cut = Write(truncated, "cut.jpg");
    const std::u16string missing = Path("missing.jpg");
    // These start values differ from anything a read would give here, so the checks at the end
    // show whether a failed read wrote to its outputs.
    std::uint32_t w = 7, h = 7;
    EColorspaceEx space = eColorspaceEx_AdobeRGB;
    PNXSimpleBinaryData pixels;
    // A typed null pointer, because a bare nullptr in the lists below would keep the compiler from
    // deducing one element type.
    const char16_t* none = nullptr;
    const std::u16string folder = dir_.u16string();
    for (const auto* p : {missing.c_str(), text.c_str(), cut.c_str(), folder.c_str(), none})
        EXPECT_FALSE(PNXMXKManagerDLL::GetJPEGMainImageRGB24(p, w, h, space, pixels));
    // A cut main image keeps its Exif thumbnail readable.
    for (const auto* p : {missing.c_str(), text.c_str(), withoutThumbnail.c_str(), none})
        EXPECT_FALSE(PNXMXKManagerDLL::GetJPEGThumbnailImageRGB24(p, w, h, space, pixels));
    EXPECT_EQ(w, 7u);  // outputs untouched
    EXPECT_EQ(space, eColorspaceEx_AdobeRGB);
    EXPECT_FALSE(fs::exists(dir_ / "missing.jpg"));  // reading creates nothing
}

// Saving over a source still of the other colour space: the copy describes
// the saved image, not the source.
class SaveWithSource : public JPEGImages, public ::testing::WithParamInterface<EColorspaceEx> {};

// The source names the opposite colour space and has another size and orientation than the saved
// image. Metadata copied over without being corrected therefore fails in both parameter runs.
TEST_P(SaveWithSource, CarriesTheSourceMetadataAndDescribesTheSavedImage) {
    const EColorspaceEx saved = GetParam();
    const bool adobe = saved == eColorspaceEx_AdobeRGB;
    tj::CameraStillOptions o;
    o.width = 300;
    o.height = 200;
    o.colorSpace = adobe ? 1 : 0xFFFF;
    o.interopIndex = adobe ? "R98" : "R03";
    auto exif = tj::CameraExif(o);
    // The pixels are saved as they are given, so the source's orientation 6 would make a viewer
    // turn the saved image. The copy must say 1.
    exif.Shorts(tj::Ifd::Ifd0, 0x0112, {6});  // the source was rotated
    // The size tags of the source's main directory would be wrong for the 240 x 120 output. The
    // check on 0x0100 below expects the tag to be gone, not rewritten.
    exif.Longs(tj::Ifd::Ifd0, 0x0100, {300}).Longs(tj::Ifd::Ifd0, 0x0101, {200});
    const auto tiff = exif.Tiff();
    const auto source = Write(tj::AssembleJpeg(tj::EncodePatternJpeg(300, 200), &tiff), "source.jpg");
    // These bytes are no real profile; they only have to come back unchanged. They are passed in
    // both runs, though only the Adobe RGB file may hold them.
    const std::vector<std::uint8_t> icc = {'p', 'r', 'o', 'f', 'i', 'l', 'e'};
    const auto out = Path("saved.jpg");
    ASSERT_TRUE(Save(out, 240, 120, saved, 8, &icc, "Halvista 1.0", source.c_str()));

    // CreateParser hands over ownership, so the smart pointer deletes the parser at the end of the
    // test.
    std::unique_ptr<PNXMXKParser> p(PNXMXKManagerDLL::CreateParser(out.c_str()));
    ASSERT_TRUE(p);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(PNXMXKManagerDLL::GetMainImageSize(p.get(), w, h));
    EXPECT_EQ(w, 240u);
    EXPECT_EQ(h, 120u);
    std::uint32_t u32 = 0;
    // The Exif pixel dimensions must be those of the saved image, 240 x 120, and not the source's
    // 300 x 200.
    EXPECT_TRUE(p->ReadU32(u"$(EXIF)/{ushort=0xA002}", u32));
    EXPECT_EQ(u32, 240u);
    EXPECT_TRUE(p->ReadU32(u"$(EXIF)/{ushort=0xA003}", u32));
    EXPECT_EQ(u32, 120u);
    EXPECT_FALSE(p->ReadU32(u"$(IFD)/{ushort=0x0100}", u32));
    std::uint16_t u16 = 0;
    EXPECT_TRUE(p->ReadU16(u"$(IFD)/{ushort=0x0112}", u16));
    EXPECT_EQ(u16, 1);
    EXPECT_TRUE(p->ReadU16(u"$(EXIF)/{ushort=0xA001}", u16));
    EXPECT_EQ(u16, adobe ? 0xFFFF : 1);
    char16_t text[64];
    EXPECT_TRUE(p->GetTextW(u"$(EXIF)/interop/{ushort=0x0001}", text, 64));
    EXPECT_EQ(std::u16string(text), adobe ? u"R03" : u"R98");
    std::uint16_t space = 0;
    EXPECT_TRUE(PNXMXKManagerDLL::GetColorspaceEx(p.get(), space));
    EXPECT_EQ(space, saved);
    EXPECT_TRUE(p->GetTextW(u"$(IFD)/{ushort=0x0131}", text, 64));
    EXPECT_EQ(std::u16string(text), u"Halvista 1.0");
    // The source's metadata came along: camera, exposure, GPS, maker note.
    EXPECT_TRUE(p->GetTextW(u"$(IFD)/{ushort=0x0110}", text, 64));
    EXPECT_EQ(std::u16string(text), u"Fixture Body S1");
    EXPECT_TRUE(p->GetTextW(u"$(GPS)/{ushort=0x0001}", text, 64));
    // The model code read from the maker note shows that its entries can still be found after the
    // copy.
    EXPECT_TRUE(p->ReadU32(u"$(MAKERNOTE)/{ushort=0x0010}", u32));
    EXPECT_EQ(u32, tj::FixtureCameraAt(0).modelCode);
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(p->ReadByteArray(u"$(MAKERNOTE)/{ushort=0x4033}", bytes));  // but not the lens block
    EXPECT_FALSE(PNXMXKManagerDLL::HasGorvinLensMetadata(p.get()));
    // The profile only with Adobe RGB.
    EXPECT_EQ(p->GetRecordData(0x80000015, bytes), adobe);
    if (adobe) {
        EXPECT_EQ(bytes, icc);
    }
    // The thumbnail is the saved image's, not the source's 32 x 24.
    EColorspaceEx thumbSpace{};
    PNXSimpleBinaryData thumb;
    ASSERT_TRUE(PNXMXKManagerDLL::GetJPEGThumbnailImageRGB24(out.c_str(), w, h, thumbSpace, thumb));
    // The saved 240 x 120 image scales to 160 x 80, since 120 * 160 / 240 = 80.
    EXPECT_EQ(w, 160u);
    EXPECT_EQ(h, 80u);
    EXPECT_EQ(thumbSpace, saved);
}

INSTANTIATE_TEST_SUITE_P(BothSpaces, SaveWithSource, ::testing::Values(eColorspaceEx_sRGB, eColorspaceEx_AdobeRGB),
                         [](const auto& info) -> std::string {
                           // Names the two runs in the test list. A value added later still gets a
                           // distinct name from its number.
                           if (info.param == eColorspaceEx_sRGB) return "sRGB";
                           if (info.param == eColorspaceEx_AdobeRGB) return "AdobeRGB";
                           return "Space" + std::to_string(static_cast<int>(info.param));
                         });

// With no source to copy from, the save has to create the colour space, orientation and profile
// entries by itself, and it must not make up a maker note.
TEST_F(JPEGImages, ASaveWithoutSourceDescribesTheImageToo) {
    const std::vector<std::uint8_t> icc = {'p', 'r', 'o', 'f'};
    const auto out = Path("plain.jpg");
    ASSERT_TRUE(Save(out, 80, 60, eColorspaceEx_AdobeRGB, 8, &icc, "Halvista 1.0"));
    std::unique_ptr<PNXMXKParser> p(PNXMXKManagerDLL::CreateParser(out.c_str()));
    ASSERT_TRUE(p);
    std::uint16_t space = 0, orientation = 0;
    EXPECT_TRUE(PNXMXKManagerDLL::GetColorspaceEx(p.get(), space));
    EXPECT_EQ(space, eColorspaceEx_AdobeRGB);
    EXPECT_TRUE(p->ReadU16(u"$(IFD)/{ushort=0x0112}", orientation));
    EXPECT_EQ(orientation, 1);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(p->GetRecordData(0x80000015, bytes));
    EXPECT_EQ(bytes, icc);
    EXPECT_FALSE(p->HasMakerNote());
}

TEST_F(JPEGImages, SoftwareTextsThatAreNotAsciiAreLeftOut) {
    const auto source = Write(tj::BuildCameraStill(), "source.jpg");
    struct Case {
        // One character outside ASCII drops the whole text, not just that character. An empty or
        // null text counts as none given, and the source's entry then stays in the saved file.
        const char* software;
        const char16_t* expected;
    } cases[] = {
        {"Halvista \xC3\xA9", u"Fixture Firmware 1.02"},  // the source's stays
        {"", u"Fixture Firmware 1.02"},
        {nullptr, u"Fixture Firmware 1.02"},
        {"Halvista 2.0", u"Halvista 2.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.software ? c.software : "(null)");
        const auto out = Path("saved.jpg");
        ASSERT_TRUE(Save(out, 64, 48, eColorspaceEx_sRGB, 8, nullptr, c.software, source.c_str()));
        std::unique_ptr<PNXMXKParser> p(PNXMXKManagerDLL::CreateParser(out.c_str()));
        ASSERT_TRUE(p);
        char16_t text[64];
        EXPECT_TRUE(p->GetTextW(u"$(IFD)/{ushort=0x0131}", text, 64));
        EXPECT_EQ(std::u16string(text), c.expected);
    }
}

TEST_F(JPEGImages, RefusedSavesLeaveNoFile) {
    // Nothing here goes through Write, so the folder starts out empty and any file found later,
    // even a temporary one, comes from a refused save.
    const auto pattern = HeapCopy(tj::PatternPixels(64, 48));
    PNXSimpleBinaryData empty;
    // One byte less than the 64 * 48 * 3 = 9216 that the size calls for, the closest miss
    // possible.
    PNXSimpleBinaryData shortBuffer = HeapCopy(std::vector<std::uint8_t>(64 * 48 * 3 - 1, 0));
    const auto out = Path("saved.jpg");
    struct Case {
        const char* what;
        const char16_t* path;
        std::uint32_t width, height;
        // Kept as a plain number so that a case can hold 3, which is neither of the two colour
        // spaces, and cast it at the call.
        std::uint32_t space;
        const PNXSimpleBinaryData* pixels;
    } cases[] = {
        {"zero width", out.c_str(), 0, 48, 1, &pattern},
        {"zero height", out.c_str(), 64, 0, 1, &pattern},
        {"no pixels", out.c_str(), 64, 48, 1, &empty},
        {"too few pixels", out.c_str(), 64, 48, 1, &shortBuffer},
        {"a colour space of neither kind", out.c_str(), 64, 48, 3, &pattern},
        {"beyond 4 GiB", out.c_str(), 0x10000, 0x10000, 1, &pattern},
        {"no path", nullptr, 64, 48, 1, &pattern},
        {"an empty path", u"", 64, 48, 1, &pattern},
    };
    // In the 4 GiB case 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits. A size computed
    // that way would accept the small pattern buffer, so the check needs wider arithmetic.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(PNXMXKManagerDLL::SaveJPEGImageRGB24(c.path, c.width, c.height, EColorspaceEx(c.space), *c.pixels, 8,
                                                          nullptr, 0, nullptr, nullptr));
        EXPECT_TRUE(Files().empty());
    }
}

TEST_F(JPEGImages, AFailedSaveLeavesTheOutputAsItWas) {
    const auto out = Path("saved.jpg");
    ASSERT_TRUE(tj::WriteFile((dir_ / "saved.jpg").string(), {'o', 'l', 'd'}));
    // One source exists but is no JPEG and the other does not exist at all. Both have to fail the
    // save in the same way.
    const auto notJpeg = Write({'n', 'o', 't'}, "source.txt");
    const auto missing = Path("missing.jpg");
    // The source's metadata cannot be carried over: the encoded file is
    // dropped after it was written.
    for (const auto* source : {notJpeg.c_str(), missing.c_str()}) {
        EXPECT_FALSE(Save(out, 64, 48, eColorspaceEx_sRGB, 8, nullptr, nullptr, source));
        EXPECT_EQ(tj::ReadFile((dir_ / "saved.jpg").string()), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(Files(), (std::vector<std::string>{"saved.jpg", "source.txt"}));  // no temporary file stays
    }
    // The save does not succeed when the parent folder is missing.
    EXPECT_FALSE(Save(Path("no/such/folder.jpg"), 64, 48, eColorspaceEx_sRGB));
    // A folder in the output's place stays a folder, and nothing is left beside it.
    fs::create_directory(dir_ / "taken.jpg");
    EXPECT_FALSE(Save(Path("taken.jpg"), 64, 48, eColorspaceEx_sRGB));
    EXPECT_TRUE(fs::is_directory(dir_ / "taken.jpg"));
    // This removes only an empty folder and throws otherwise, so it also shows that nothing was
    // put inside. The listing below relies on the folder being gone.
    fs::remove(dir_ / "taken.jpg");
    // A save that succeeds replaces the old file whole.
    ASSERT_TRUE(Save(out, 64, 48, eColorspaceEx_sRGB));
    EXPECT_EQ(Files(), (std::vector<std::string>{"saved.jpg", "source.txt"}));
    std::uint32_t w = 0, h = 0;
    EColorspaceEx space{};
    PNXSimpleBinaryData pixels;
    // The old content was no JPEG, so a successful read at the new size shows that the new image
    // took its place.
    EXPECT_TRUE(PNXMXKManagerDLL::GetJPEGMainImageRGB24(out.c_str(), w, h, space, pixels));
    EXPECT_EQ(w, 64u);
    // The new file gets the permissions of any new file (the umask applies).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this expects 0666 & ~022 = 0644. The mask can only be read by setting
    // it, which is why it is set to 0 and put back at once.
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir_ / "saved.jpg").permissions()) & 0777, 0666 & ~mask);
}
