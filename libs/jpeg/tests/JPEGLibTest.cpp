// The JPEG library over the metadata core and colour library stand-ins
// loaded by path, with the profiles made at build time: initialisation,
// matching Adobe RGB stills to sRGB, saves from buffers and image objects,
// and the round trip of a camera still judged by Debian's exiftool.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>

#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "outside/klr/Klr.h"
#include "tests/support/jpeg/ColourSpaces.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/jpeg/HeapBytes.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/gtest/TestFolderName.h"

namespace tj = hlx::testjpeg;
namespace fs = std::filesystem;

namespace {

std::u16string Bin(const char* name) { return (fs::path(HLX_BIN_DIR) / name).u16string(); }

const std::u16string& ColorLibrary() {
    static const std::u16string p = Bin("libKlr32P.so");
    return p;
}
const std::u16string& SRGBProfile() {
    static const std::u16string p = Bin("sRGB Profile.icc");
    return p;
}
const std::u16string& AdobeRGBProfile() {
    static const std::u16string p = Bin("AdobeRGB.icc");
    return p;
}

bool BindCore() { return PNXMXKManagerDLL::InitializeMXK(Bin("libipTovinMXK.so").c_str()); }

bool InitializeAll() {
    return BindCore() &&
           PNXJPEGDLL::InitializeJPEGLib(ColorLibrary().c_str(), SRGBProfile().c_str(), AdobeRGBProfile().c_str());
}

using tj::Bytes;
using tj::HaveExiftool;
using tj::HeapCopy;
using tj::RunCommand;

// The colour patches as an image of 289 x 17 pixels.
constexpr std::uint32_t kPatchWidth = 289, kPatchHeight = 17;

// A camera still in Adobe RGB (or sRGB) whose main image and thumbnail are
// both the colour patches.
std::vector<std::uint8_t> PatchStill(bool adobe) {
    tj::CameraStillOptions o;
    o.width = kPatchWidth;
    o.height = kPatchHeight;
    o.colorSpace = adobe ? 0xFFFF : 1;
    o.interopIndex = adobe ? "R03" : "R98";
    const auto patches = tj::EncodeRgbJpeg(tj::ColourPatches(), kPatchWidth, kPatchHeight, 95);
    const auto tiff = tj::CameraExif(o).Thumbnail(patches).Tiff();
    return tj::AssembleJpeg(patches, &tiff);
}

struct Decoded {
    bool ok = false;
    std::uint32_t width = 0, height = 0;
    EColorspaceEx space{};
    std::vector<std::uint8_t> pixels;
};

Decoded Read(const std::u16string& path, bool thumbnail, bool toSRGB) {
    Decoded d;
    PNXSimpleBinaryData b;
    d.ok = thumbnail ? PNXJPEGDLL::GetThumbnailImageRGB24(path.c_str(), toSRGB, d.width, d.height, d.space, b)
                     : PNXJPEGDLL::GetJPEGMainImageRGB24(path.c_str(), toSRGB, d.width, d.height, d.space, b);
    if (d.ok)
        d.pixels = Bytes(b);
    return d;
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("jpeglib_" + std::to_string(::getpid()) + "_" +
                                            hlx::testsupport::CurrentTestFolderName());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::u16string Write(const std::vector<std::uint8_t>& bytes, const std::string& name) {
        EXPECT_TRUE(tj::WriteFile((dir_ / name).string(), bytes));
        return (dir_ / name).u16string();
    }
    std::u16string Path(const std::string& name) const { return (dir_ / name).u16string(); }

    fs::path dir_;
};

class JPEGLib : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        ASSERT_TRUE(InitializeAll());
    }
};

}  // namespace

// First in the file: each test runs in a process of its own under CTest, and
// run directly this one still comes before any successful initialisation.
TEST_F(TempFolder, WithoutTheColourLibraryReadsStillWorkAndMatchingIsRefused) {
    ASSERT_TRUE(BindCore());
    const auto still = Write(PatchStill(true), "adobe.jpg");
    // Nothing bound yet: matching cannot be asked of anything.
    EXPECT_TRUE(Read(still, false, false).ok);
    EXPECT_FALSE(Read(still, false, true).ok);

    const std::u16string missing = Bin("libNoSuchColour.so");
    const std::u16string wrongLibrary = Bin("libipTovinMXK.so");  // loads, but has no colour entry points
    for (const auto* library : {missing.c_str(), wrongLibrary.c_str(), u"libKlr32P.so", static_cast<const char16_t*>(nullptr)})
        EXPECT_FALSE(PNXJPEGDLL::InitializeJPEGLib(library, SRGBProfile().c_str(), AdobeRGBProfile().c_str()));
    const Decoded plain = Read(still, false, false);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.space, eColorspaceEx_AdobeRGB);
    EXPECT_FALSE(Read(still, false, true).ok);
    EXPECT_FALSE(Read(still, true, true).ok);
    EXPECT_TRUE(Read(still, true, false).ok);

    // The library is there but a profile is not: refused as well.
    EXPECT_FALSE(PNXJPEGDLL::InitializeJPEGLib(ColorLibrary().c_str(), Path("none.icc").c_str(),
                                               AdobeRGBProfile().c_str()));
    EXPECT_FALSE(Read(still, false, true).ok);
    // With everything in place the same process initialises.
    EXPECT_TRUE(PNXJPEGDLL::InitializeJPEGLib(ColorLibrary().c_str(), SRGBProfile().c_str(), AdobeRGBProfile().c_str()));
    const Decoded matched = Read(still, false, true);
    ASSERT_TRUE(matched.ok);
    EXPECT_EQ(matched.space, eColorspaceEx_sRGB);
}

TEST_F(JPEGLib, LaterInitialisationsReadOnlyTheProfilesAgain) {
    EXPECT_TRUE(PNXJPEGDLL::InitializeJPEGLib(ColorLibrary().c_str(), SRGBProfile().c_str(), AdobeRGBProfile().c_str()));
    // The library stays bound whatever path a later call names.
    EXPECT_TRUE(PNXJPEGDLL::InitializeJPEGLib(u"/nowhere/libKlr32P.so", SRGBProfile().c_str(), AdobeRGBProfile().c_str()));
    // A profile file that went missing fails the call, but what is kept stays.
    EXPECT_FALSE(PNXJPEGDLL::InitializeJPEGLib(ColorLibrary().c_str(), Path("gone.icc").c_str(), AdobeRGBProfile().c_str()));
    const auto notAProfile = Write(std::vector<std::uint8_t>(200, 7), "bad.icc");
    EXPECT_FALSE(PNXJPEGDLL::InitializeJPEGLib(ColorLibrary().c_str(), SRGBProfile().c_str(), notAProfile.c_str()));
    EXPECT_TRUE(Read(Write(PatchStill(true), "adobe.jpg"), false, true).ok);
}

class Matching : public JPEGLib, public ::testing::WithParamInterface<bool> {};

TEST_P(Matching, AdobeRGBStillsAreMatchedToSRGBByThePublishedEquations) {
    const bool thumbnail = GetParam();
    const auto still = Write(PatchStill(true), "adobe.jpg");
    const Decoded asStored = Read(still, thumbnail, false);
    ASSERT_TRUE(asStored.ok);
    EXPECT_EQ(asStored.space, eColorspaceEx_AdobeRGB);
    ASSERT_EQ(asStored.width, kPatchWidth);
    ASSERT_EQ(asStored.height, kPatchHeight);
    // Without matching the samples are the decoder's own.
    std::uint32_t w = 0, h = 0;
    EColorspaceEx space{};
    PNXSimpleBinaryData front;
    ASSERT_TRUE(thumbnail ? PNXMXKManagerDLL::GetJPEGThumbnailImageRGB24(still.c_str(), w, h, space, front)
                          : PNXMXKManagerDLL::GetJPEGMainImageRGB24(still.c_str(), w, h, space, front));
    EXPECT_EQ(asStored.pixels, Bytes(front));

    const Decoded matched = Read(still, thumbnail, true);
    ASSERT_TRUE(matched.ok);
    EXPECT_EQ(matched.space, eColorspaceEx_sRGB);
    EXPECT_EQ(matched.width, kPatchWidth);
    ASSERT_EQ(matched.pixels.size(), asStored.pixels.size());
    for (std::size_t i = 0; i < matched.pixels.size(); i += 3) {
        const tj::Rgb8 expected = tj::AdobeRGBToSRGB({asStored.pixels[i], asStored.pixels[i + 1], asStored.pixels[i + 2]});
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(int(matched.pixels[i + c]) - int(expected[c])), 1) << "pixel " << i / 3 << " channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(MainAndThumbnail, Matching, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Thumbnail" : "Main"); });

// The colour library's own match of packed RGB pixels from Adobe RGB to sRGB,
// called directly with the options the JPEG library uses.
std::vector<std::uint8_t> MatchedByTheColourLibrary(std::vector<std::uint8_t> pixels) {
    void* module = ::dlopen(fs::path(HLX_BIN_DIR).append("libKlr32P.so").c_str(), RTLD_NOW);
    if (!module)
        return {};
    const auto create = reinterpret_cast<KLRCreateColorMatchingXformFunc>(::dlsym(module, "KLRCreateColorMatchingXform"));
    const auto match = reinterpret_cast<KLRMatchPixmapFunc>(::dlsym(module, "KLRMatchPixmap"));
    const auto dispose = reinterpret_cast<KLRDisposeXformFunc>(::dlsym(module, "KLRDisposeXform"));
    auto profile = [](const char* name) {
        std::ifstream in(fs::path(HLX_BIN_DIR) / name, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    };
    const auto adobe = profile("AdobeRGB.icc"), srgb = profile("sRGB Profile.icc");
    auto describe = [](const std::vector<std::uint8_t>& p) {
        KLRProfileDesc d{};
        d.recordVersion = kKLRProfileRecordVersion;
        d.location = kKLRProfileInMemory;
        d.access = kKLRProfileRead;
        d.bytes = p.data();
        d.interfaceVersion = kKLRInterfaceVersion;
        return d;
    };
    const KLRProfileDesc from = describe(adobe), to = describe(srgb);
    KLRXform xform = nullptr;
    if (!create || !match || !dispose ||
        create(&from, &to, nullptr, &xform, 0, kKLRIntentPerceptual, kKLRPrecisionHigh, kKLRCheckRGB) != kKLROk)
        return {};
    KLRPixmap map{};
    map.layout = kKLRPixmapRGB;
    for (int c = 0; c < 3; ++c)
        map.channel[c] = pixels.data() + c;
    map.pixelCount = static_cast<std::uint32_t>(pixels.size() / 3);
    map.channelBits = kKLRPixmapBits8;
    map.sampleBits = kKLRPixmapSampleBits;
    map.pixelStride = 3;
    map.rowStride = static_cast<std::uint32_t>(pixels.size());
    const bool ok = match(xform, &map, &map, nullptr, 0) == kKLROk;
    dispose(xform);
    return ok ? pixels : std::vector<std::uint8_t>();
}

// An Adobe RGB still of ramps of three periods: up to millions of distinct
// colours that still compress.
std::vector<std::uint8_t> AdobeRgbRamps(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> ramps(std::size_t(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &ramps[(std::size_t(y) * w + x) * 3];
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>((x >> 4) + (y >> 3) * 7);
        }
    tj::CameraStillOptions o;
    o.width = w;
    o.height = h;
    o.colorSpace = 0xFFFF;
    o.interopIndex = "R03";
    const auto tiff = tj::CameraExif(o).Tiff();
    return tj::AssembleJpeg(tj::EncodeRgbJpeg(ramps, w, h, 90), &tiff);
}

// The threads of this process.
std::size_t ThreadCount() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A large still's size: 8 Mi pixels is the smallest that takes the table.
struct LargeStill {
    const char* name;
    std::uint32_t width, height;
};

class LargeStills : public JPEGLib, public ::testing::WithParamInterface<LargeStill> {};

// Large stills are matched through a table of every colour's match; it
// gives each pixel exactly what the colour library gives it, whether the
// bands of rows split into whole vector steps or leave pixels over.
TEST_P(LargeStills, MatchExactlyAsTheColourLibraryDoes) {
    const std::uint32_t w = GetParam().width, h = GetParam().height;
    const auto still = Write(AdobeRgbRamps(w, h), "large.jpg");
    const Decoded plain = Read(still, false, false);
    ASSERT_TRUE(plain.ok);
    ASSERT_EQ(plain.space, eColorspaceEx_AdobeRGB);
    const std::vector<std::uint8_t> expected = MatchedByTheColourLibrary(plain.pixels);
    ASSERT_EQ(expected.size(), plain.pixels.size());
    for (int pass = 0; pass < 2; ++pass) {  // the table is built, then kept
        const Decoded matched = Read(still, false, true);
        ASSERT_TRUE(matched.ok);
        EXPECT_EQ(matched.space, eColorspaceEx_sRGB);
        EXPECT_TRUE(matched.pixels == expected) << "pass " << pass;
    }
}

// 4099 x 2051: the last band of rows holds 3 x 4099 pixels, one more than a
// whole number of eight-pixel steps.
INSTANTIATE_TEST_SUITE_P(Sizes, LargeStills,
                         ::testing::Values(LargeStill{"WholeSteps", 4096, 2048}, LargeStill{"PixelsLeftOver", 4099, 2051}),
                         [](const auto& info) { return std::string(info.param.name); });

// Smaller stills are matched by the colour library band by band while the
// rows are decoded: the pixels are the whole picture's matched afterwards,
// whether the rows fill whole bands of 32 or leave a band over at the
// bottom.
TEST_F(JPEGLib, StillsMatchedWhileDecodedEqualTheWholePictureMatched) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
    } const cases[] = {{"whole bands", 320, 256}, {"a band left over", 301, 75}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto still = Write(AdobeRgbRamps(c.width, c.height), "still.jpg");
        const Decoded plain = Read(still, false, false);
        ASSERT_TRUE(plain.ok);
        const std::vector<std::uint8_t> expected = MatchedByTheColourLibrary(plain.pixels);
        ASSERT_EQ(expected.size(), plain.pixels.size());
        const Decoded matched = Read(still, false, true);
        ASSERT_TRUE(matched.ok);
        EXPECT_EQ(matched.space, eColorspaceEx_sRGB);
        EXPECT_TRUE(matched.pixels == expected);
    }
}

// A still cut mid-picture fails the matched read as it fails the plain one,
// whether its bands go through the table or the colour library; the
// matching's threads have ended when the read returns.
TEST_F(JPEGLib, MatchedReadsOfACutStillFailAndLeaveNoThread) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
    } const cases[] = {{"table", 4096, 2048}, {"colour library", 640, 480}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> bytes = AdobeRgbRamps(c.width, c.height);
        bytes.resize(bytes.size() * 6 / 10);
        const auto cut = Write(bytes, "cut.jpg");
        EXPECT_FALSE(Read(cut, false, false).ok);
        EXPECT_FALSE(Read(cut, false, true).ok);
        // Counted after a first read: a sanitizer's runtime starts a thread
        // of its own with the first one the process makes.
        const std::size_t threads = ThreadCount();
        EXPECT_FALSE(Read(cut, false, true).ok);
        EXPECT_EQ(ThreadCount(), threads);
    }
}

TEST_F(JPEGLib, StillsThatAreNotAdobeRGBAreNeverMatched) {
    tj::CameraStillOptions neither;
    neither.colorSpace = 0xFFFF;  // uncalibrated, but the index says R98
    for (const auto& bytes : {PatchStill(false), tj::BuildCameraStill(neither)}) {
        const auto still = Write(bytes, "still.jpg");
        for (bool thumbnail : {false, true}) {
            const Decoded asked = Read(still, thumbnail, true), plain = Read(still, thumbnail, false);
            ASSERT_TRUE(asked.ok);
            ASSERT_TRUE(plain.ok);
            EXPECT_EQ(asked.space, eColorspaceEx_sRGB);
            EXPECT_EQ(asked.pixels, plain.pixels);
        }
    }
}

TEST_F(JPEGLib, SavesCarryTheAdobeRGBProfileOnlyWhenSavedAsAdobeRGB) {
    const auto pixels = HeapCopy(tj::PatternPixels(120, 80));
    const auto profile = tj::ReadFile(fs::path(AdobeRGBProfile()).string());
    for (EColorspaceEx space : {eColorspaceEx_sRGB, eColorspaceEx_AdobeRGB}) {
        SCOPED_TRACE(space);
        const auto out = Path("saved.jpg");
        ASSERT_TRUE(PNXJPEGDLL::SaveJPEGImageRGB24(out.c_str(), 120, 80, space, pixels, 9, "Halvista 1.0", nullptr));
        std::unique_ptr<PNXMXKParser> p(PNXMXKManagerDLL::CreateParser(out.c_str()));
        ASSERT_TRUE(p);
        std::vector<std::uint8_t> icc;
        EXPECT_EQ(p->GetRecordData(0x80000015, icc), space == eColorspaceEx_AdobeRGB);
        if (space == eColorspaceEx_AdobeRGB) {
            EXPECT_EQ(icc, profile);
        }
        const Decoded back = Read(out, false, false);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.space, space);
    }
}

TEST_F(JPEGLib, ImageObjectsAreSavedFromTheirPackedRows) {
    auto pattern = tj::PatternPixels(64, 48);
    auto image = [&](std::uint64_t width, std::uint64_t height, std::uint64_t size, void* data) {
        return std::unique_ptr<HLXImageObject_RGB24, void (*)(HLXImageObject_RGB24*)>(
            new HLXImageObject_RGB24(nullptr, eMemoryType_Host, eImagePixelFormat_RGB24, width, height, width * 3, size,
                                     eStereoscopicImage_Single, data),
            [](HLXImageObject_RGB24* o) { o->Release(); });
    };
    struct Case {
        const char* what;
        std::uint64_t width, height, size;
        bool withBuffer, saved;
    } cases[] = {
        {"a size without a buffer", 64, 48, 64 * 48 * 3, false, false},
        {"a buffer without a size", 64, 48, 0, true, false},
        {"neither", 64, 48, 0, false, false},
        {"too few bytes", 64, 48, 64 * 48 * 3 - 3, true, false},
        {"wider than 32 bits", 0x100000000ull, 1, 64 * 48 * 3, true, false},
        {"a whole image", 64, 48, 64 * 48 * 3, true, true},
    };
    const auto out = Path("object.jpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto object = image(c.width, c.height, c.size, c.withBuffer ? pattern.data() : nullptr);
        EXPECT_EQ(PNXJPEGDLL::SaveJPEGImageRGB24(out.c_str(), object.get(), eColorspaceEx_sRGB, 9, nullptr, nullptr), c.saved);
        EXPECT_EQ(fs::exists(dir_ / "object.jpg"), c.saved);  // a refusal touches no file
    }
    EXPECT_FALSE(PNXJPEGDLL::SaveJPEGImageRGB24(out.c_str(), nullptr, eColorspaceEx_sRGB, 9, nullptr, nullptr));
    const Decoded back = Read(out, false, false);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.width, 64u);
    EXPECT_EQ(back.height, 48u);
    double error = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        error += std::abs(int(back.pixels[i]) - int(pattern[i]));
    EXPECT_LT(error / pattern.size(), 4.0);
}

// Decode a camera still (main image and thumbnail), save it as sRGB and as
// Adobe RGB with the still as the source, and let exiftool judge the files.
TEST_F(JPEGLib, RoundTripOfACameraStillAsExiftoolSeesIt) {
    if (!HaveExiftool())
        GTEST_SKIP() << "exiftool is not installed";
    tj::CameraStillOptions o;
    o.width = 320;
    o.height = 240;
    o.colorSpace = 0xFFFF;
    o.interopIndex = "R03";
    const auto source = Write(tj::BuildCameraStill(o), "camera.jpg");
    const Decoded thumb = Read(source, true, false);
    ASSERT_TRUE(thumb.ok);
    EXPECT_EQ(thumb.width, 32u);
    EXPECT_EQ(thumb.height, 24u);
    EXPECT_EQ(thumb.space, eColorspaceEx_AdobeRGB);

    struct Case {
        const char* name;
        EColorspaceEx space;
        bool matchOnRead;
        const char* colorSpace;
        const char* interop;
    } cases[] = {
        {"srgb.jpg", eColorspaceEx_sRGB, true, "1", "R98"},
        {"adobe.jpg", eColorspaceEx_AdobeRGB, false, "65535", "R03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded main = Read(source, false, c.matchOnRead);
        ASSERT_TRUE(main.ok);
        EXPECT_EQ(main.space, c.space);
        const auto pixels = HeapCopy(main.pixels);
        const auto out = Path(c.name);
        ASSERT_TRUE(PNXJPEGDLL::SaveJPEGImageRGB24(out.c_str(), main.width, main.height, c.space, pixels, 9,
                                                   "Halvista 1.0", source.c_str()));
        const std::string file = fs::path(out).string();
        const std::string listing = RunCommand("exiftool -s -G1 -u -n '" + file + "' 2>&1");
        auto has = [&listing](const std::string& group, const std::string& name, const std::string& value) {
            return std::regex_search(listing, std::regex("\\[" + group + "\\]\\s+" + name + "\\s+: " + value + "\n"));
        };
        EXPECT_TRUE(has("IFD0", "Orientation", "1")) << listing;
        EXPECT_TRUE(has("IFD0", "Software", "Halvista 1\\.0"));
        EXPECT_TRUE(has("IFD0", "Make", "Tovin"));
        EXPECT_TRUE(has("IFD0", "Model", "Fixture Body S1"));
        EXPECT_TRUE(has("ExifIFD", "ExposureTime", "0\\.008"));
        EXPECT_TRUE(has("ExifIFD", "LensModel", "Fixture Stereo Fisheye 5\\.2mm"));
        EXPECT_TRUE(has("ExifIFD", "ExifImageWidth", "320"));
        EXPECT_TRUE(has("ExifIFD", "ExifImageHeight", "240"));
        EXPECT_TRUE(has("ExifIFD", "ColorSpace", c.colorSpace));
        EXPECT_TRUE(has("InteropIFD", "InteropIndex", c.interop));
        EXPECT_TRUE(has("GPS", "GPSLatitudeRef", "N"));
        EXPECT_TRUE(has("IFD1", "ThumbnailImage", ".*"));
        EXPECT_NE(listing.find("Unknown_0x4059"), std::string::npos);  // the maker note came along
        EXPECT_EQ(listing.find("Unknown_0x4033"), std::string::npos);  // without the lens block
        EXPECT_EQ(listing.find("Warning"), std::string::npos);
        EXPECT_EQ(listing.find("[ICC_Profile]") != std::string::npos, c.space == eColorspaceEx_AdobeRGB);
        if (c.space == eColorspaceEx_AdobeRGB) {
            EXPECT_TRUE(has("ICC-header", "ColorSpaceData", "RGB ?"));
            EXPECT_TRUE(has("ICC_Profile", "ProfileDescription", "Adobe RGB \\(1998\\)"));
        }
        const std::string thumbInfo =
            RunCommand("exiftool -b -ThumbnailImage '" + file + "' | exiftool -s -s -s -ImageSize -");
        EXPECT_EQ(thumbInfo, "160x120\n");
    }
}
