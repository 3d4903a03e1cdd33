// The colour-library stand-in loaded by path, with the two profiles made at
// build time: conversions agree with the published equations of both colour
// spaces, pixel maps of either layout are matched, and every malformed
// record, profile or map is refused with its status.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "outside/klr/Klr.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/jpeg/ColourSpaces.h"

namespace tj = hlx::testjpeg;

namespace {

// Opens the library by path and looks up its five entry points by name. If the module cannot be
// opened the constructor returns early and the pointers stay null, so a failed load and a missing
// symbol both show up as complete() being false.
struct Library {
    hlx::dynlib::Library module;
    KLRInitializeFunc initialize = nullptr;
    KLRTerminateFunc terminate = nullptr;
    KLRCreateColorMatchingXformFunc create = nullptr;
    KLRMatchPixmapFunc match = nullptr;
    KLRDisposeXformFunc dispose = nullptr;

    Library() {
        if (!module.Open(HLX_BIN_DIR "/libKlr32P.so"))
            return;
        initialize = module.Function<KLRInitializeFunc>("KLRInitialize");
        terminate = module.Function<KLRTerminateFunc>("KLRTerminate");
        create = module.Function<KLRCreateColorMatchingXformFunc>("KLRCreateColorMatchingXform");
        match = module.Function<KLRMatchPixmapFunc>("KLRMatchPixmap");
        dispose = module.Function<KLRDisposeXformFunc>("KLRDisposeXform");
    }
    // Must hold before a test calls through the pointers: a single unresolved name leaves a null
    // function pointer, and the call would crash instead of failing the test.
    bool complete() const { return initialize && terminate && create && match && dispose; }
};

// One module serves the whole process, loaded at the first call. Whether the library is
// initialised is therefore shared by the tests, and what one test leaves behind is what the next
// one starts with.
Library& Klr() {
    static Library library;
    return library;
}

// A file that cannot be opened gives an empty vector rather than an error; the size checks in
// SetUp turn that into a readable failure.
std::vector<std::uint8_t> ReadProfile(const char* name) {
    std::ifstream f(std::string(HLX_BIN_DIR "/") + name, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The bytes are read once and live until the process ends, so records that point into them stay
// valid in whichever test uses them.
const std::vector<std::uint8_t>& SRGBProfile() {
    static const auto bytes = ReadProfile("sRGB Profile.icc");
    return bytes;
}

const std::vector<std::uint8_t>& AdobeRGBProfile() {
    static const auto bytes = ReadProfile("AdobeRGB.icc");
    return bytes;
}

// The record only borrows the bytes, so the vector must outlive it and must not be resized
// meanwhile. byteCount stays 0 from the value initialisation, and the tests expect such a record
// to be accepted.
KLRProfileDesc Describe(const std::vector<std::uint8_t>& profile) {
    KLRProfileDesc d{};
    d.recordVersion = kKLRProfileRecordVersion;
    d.location = kKLRProfileInMemory;
    d.access = kKLRProfileRead;
    d.bytes = profile.data();
    d.interfaceVersion = kKLRInterfaceVersion;
    return d;
}

// Describes interleaved RGB: the channel pointers lie one byte apart and a pixel takes 3 bytes.
// With perRow and rowStride left at 0 the pixels form one unbroken run; Map(p, 12, 4, 16) is three
// rows of 4 pixels that start 16 bytes apart. The buffer is borrowed, not copied.
KLRPixmap Map(std::uint8_t* first, std::uint32_t pixels, std::uint32_t perRow = 0, std::uint32_t rowStride = 0) {
    KLRPixmap m{};
    m.layout = kKLRPixmapRGB;
    m.channel[0] = first;
    m.channel[1] = first + 1;
    m.channel[2] = first + 2;
    m.pixelCount = pixels;
    m.channelBits = kKLRPixmapBits8;
    m.sampleBits = kKLRPixmapSampleBits;
    m.pixelStride = 3;
    m.rowStride = rowStride;
    m.pixelsPerRow = perRow;
    return m;
}

// Initialises the library before each test and does not terminate it afterwards, so within one
// process a repeated initialise has to succeed as well.
class KlrTest : public ::testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the bodies may use the entry
    // points and both profiles unchecked. An ICC header alone takes 128 bytes, hence a usable
    // profile must be larger.
    void SetUp() override {
        ASSERT_TRUE(Klr().complete()) << Klr().module.LastError();
        ASSERT_GT(SRGBProfile().size(), 128u);
        ASSERT_GT(AdobeRGBProfile().size(), 128u);
        KLRInitRecord init{};
        init.interfaceVersion = kKLRInterfaceVersion;
        ASSERT_EQ(Klr().initialize(&init), kKLROk);
    }
    // Disposes what Create left in xform_. The null test is needed because disposing a null handle
    // is itself an error, as the argument test below checks.
    void TearDown() override {
        if (xform_) {
            EXPECT_EQ(Klr().dispose(xform_), kKLROk);
        }
    }

    // The handle goes into the fixture for TearDown to free. A second successful call in the same
    // test would overwrite the first handle and leak it.
    std::uint32_t Create(const KLRProfileDesc& from, const KLRProfileDesc& to) {
        return Klr().create(&from, &to, nullptr, &xform_, 0, kKLRIntentPerceptual, kKLRPrecisionHigh, kKLRCheckRGB);
    }

    KLRXform xform_ = nullptr;
};

}  // namespace

// First in the file: a fresh process has not initialised the library.
TEST(KlrBeforeInitialize, EverythingWaitsForInitialize) {
    ASSERT_TRUE(Klr().complete()) << Klr().module.LastError();
    const auto from = Describe(AdobeRGBProfile()), to = Describe(SRGBProfile());
    // A non-null value that is no real handle: only if the refused create clears its output can
    // the null check below pass.
    KLRXform xform = reinterpret_cast<KLRXform>(1);
    EXPECT_EQ(Klr().create(&from, &to, nullptr, &xform, 0, 0, 16, 1), kKLRErrNotInitialized);
    EXPECT_EQ(xform, nullptr);
    EXPECT_EQ(Klr().terminate(), kKLRErrNotInitialized);
    KLRInitRecord old{};
    old.interfaceVersion = 0x02000000;
    EXPECT_EQ(Klr().initialize(&old), kKLRErrVersion);
    EXPECT_EQ(Klr().initialize(nullptr), kKLRErrInvalidArg);
    KLRInitRecord init{};
    init.interfaceVersion = kKLRInterfaceVersion;
    EXPECT_EQ(Klr().initialize(&init), kKLROk);
    EXPECT_EQ(Klr().create(&from, &to, nullptr, &xform, 0, 0, 16, 1), kKLROk);
    EXPECT_EQ(Klr().terminate(), kKLROk);
    // The transform made above outlives terminate: matching with it is refused, yet disposing it
    // must still work so that its owner can release it at any time.
    std::uint8_t px[3] = {1, 2, 3};
    const auto map = Map(px, 1);
    EXPECT_EQ(Klr().match(xform, &map, &map, nullptr, 0), kKLRErrNotInitialized);
    EXPECT_EQ(Klr().dispose(xform), kKLROk);
}

// The expected values come from separate code for the two colour spaces, not from the library
// itself. One level of difference is allowed for rounding to 8 bits.
TEST_F(KlrTest, AdobeRGBPatchesMatchToSRGBByThePublishedEquations) {
    ASSERT_EQ(Create(Describe(AdobeRGBProfile()), Describe(SRGBProfile())), kKLROk);
    auto in = tj::ColourPatches();
    // And every level of each primary and of grey, where the curves bend most.
    for (int v = 0; v < 256; ++v)
        for (const tj::Rgb8& ramp : {tj::Rgb8{std::uint8_t(v), 0, 0}, tj::Rgb8{0, std::uint8_t(v), 0},
                                     tj::Rgb8{0, 0, std::uint8_t(v)}, tj::Rgb8{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)}})
            in.insert(in.end(), ramp.begin(), ramp.end());
    std::vector<std::uint8_t> out(in.size());
    // The ramps add 256 levels times 4 colours, 1024 pixels or 3072 bytes, to the patches. The
    // loop below reads three bytes at a step, so the size has to stay a multiple of 3.
    const auto count = static_cast<std::uint32_t>(in.size() / 3);
    const auto source = Map(in.data(), count), destination = Map(out.data(), count);
    ASSERT_EQ(Klr().match(xform_, &source, &destination, nullptr, 0), kKLROk);
    for (std::size_t i = 0; i < in.size(); i += 3) {
        const tj::Rgb8 expected = tj::AdobeRGBToSRGB({in[i], in[i + 1], in[i + 2]});
        for (int c = 0; c < 3; ++c)
            ASSERT_LE(std::abs(int(out[i + c]) - int(expected[c])), 1)
                << "pixel " << int(in[i]) << "," << int(in[i + 1]) << "," << int(in[i + 2]) << " channel " << c << ": "
                << int(out[i + c]) << " against " << int(expected[c]);
    }
    // Matched in place, black, grey and white stay where they are.
    for (int v : {0, 128, 255}) {
        std::uint8_t px[3] = {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)};
        const auto m = Map(px, 1);
        // The one map is both source and destination. The tolerance matters for the middle grey:
        // 128 decodes with gamma 563/256 to about 0.2196, which the sRGB curve encodes as about
        // 129, while 0 and 255 are the fixed ends of both curves.
        ASSERT_EQ(Klr().match(xform_, &m, &m, nullptr, 0), kKLROk);
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(px[c]) - v), 1) << v;
    }
}

TEST_F(KlrTest, RowsWithPaddingAreMatchedAndThePaddingKept) {
    ASSERT_EQ(Create(Describe(AdobeRGBProfile()), Describe(SRGBProfile())), kKLROk);
    // Three rows of four pixels, each row padded to 16 bytes.
    std::vector<std::uint8_t> in(48, 0xEE), out(48, 0x55);
    // Only the first 12 bytes of each row are set. The padding keeps its fill, 0xEE in the source
    // and 0x55 in the destination, so both a stray write and a copy of the source's padding would
    // be noticed.
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 12; ++i)
            in[row * 16 + i] = static_cast<std::uint8_t>(20 * row + 10 * i);
    // 12 pixels at 4 a row make the three rows; the stride of 16 exceeds the 12 bytes of pixels by
    // the 4 bytes of padding.
    const auto source = Map(in.data(), 12, 4, 16), destination = Map(out.data(), 12, 4, 16);
    ASSERT_EQ(Klr().match(xform_, &source, &destination, nullptr, 0), kKLROk);
    for (int row = 0; row < 3; ++row) {
        for (int p = 0; p < 4; ++p) {
            const std::uint8_t* s = &in[row * 16 + p * 3];
            const auto expected = tj::AdobeRGBToSRGB({s[0], s[1], s[2]});
            for (int c = 0; c < 3; ++c)
                EXPECT_LE(std::abs(int(out[row * 16 + p * 3 + c]) - int(expected[c])), 1);
        }
        for (int i = 12; i < 16; ++i)
            EXPECT_EQ(out[row * 16 + i], 0x55);
    }
}

// Each bad record is tried once as the source and once as the destination, with a good one on the
// other side, so that both arguments are shown to be checked. The handle must be null after each
// refusal, which also leaves TearDown nothing to free.
TEST_F(KlrTest, ProfilesThatCannotServeAreRefused) {
    const auto good = Describe(SRGBProfile());
    std::vector<std::uint8_t> garbage(SRGBProfile().size(), 0x41);
    // The first four bytes of an ICC profile state its size, high byte first. They are made to
    // agree with the buffer, so the refusal has to come from the contents and not from a wrong
    // length. Writing two bytes is enough for sizes up to 65535.
    garbage[0] = garbage[1] = 0;
    garbage[2] = static_cast<std::uint8_t>(garbage.size() >> 8);
    garbage[3] = static_cast<std::uint8_t>(garbage.size());
    // The size field says 16, less than an ICC header, and only five bytes exist. The refusal has
    // to follow from that field before anything further on is read.
    std::vector<std::uint8_t> tiny = {0, 0, 0, 16, 'x'};
    // A grey profile is no RGB profile.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE grayProfile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsUInt32Number graySize = 0;
    // With a null buffer Little CMS only reports the size needed; the second call then fills a
    // vector of that size.
    cmsSaveProfileToMem(grayProfile, nullptr, &graySize);
    std::vector<std::uint8_t> gray(graySize);
    cmsSaveProfileToMem(grayProfile, gray.data(), &graySize);
    cmsCloseProfile(grayProfile);
    cmsFreeToneCurve(gamma);

    // The lambdas copy the good record and change one field, so the status can only be due to that
    // field. In the last case the record holds 200 bytes while the profile's own header states its
    // full, larger size.
    struct Case {
        const char* what;
        KLRProfileDesc desc;
        std::uint32_t status;
    } cases[] = {
        {"garbage", Describe(garbage), kKLRErrProfile},
        {"a header claiming 16 bytes", Describe(tiny), kKLRErrProfile},
        {"grey", Describe(gray), kKLRErrProfile},
        {"record of another version", [&] { auto d = good; d.recordVersion = 0x01000000; return d; }(), kKLRErrVersion},
        {"another interface", [&] { auto d = good; d.interfaceVersion = 0; return d; }(), kKLRErrVersion},
        {"no bytes", [&] { auto d = good; d.bytes = nullptr; return d; }(), kKLRErrInvalidArg},
        {"a location of another kind", [&] { auto d = good; d.location = 1; return d; }(), kKLRErrInvalidArg},
        {"more stated than held", [&] { auto d = good; d.byteCount = 200; return d; }(), kKLRErrProfile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Create(c.desc, good), c.status);
        EXPECT_EQ(xform_, nullptr);
        EXPECT_EQ(Create(good, c.desc), c.status);
        EXPECT_EQ(xform_, nullptr);
    }
    // Unchecked, the pixel format still asks for RGB profiles.
    const auto grayDesc = Describe(gray);
    EXPECT_EQ(Klr().create(&grayDesc, &good, nullptr, &xform_, 0, 0, 16, 0), kKLRErrProfile);
}

TEST_F(KlrTest, ArgumentsOutsideTheInterfaceAreRefused) {
    const auto a = Describe(AdobeRGBProfile()), s = Describe(SRGBProfile());
    // Each case differs in one place from the accepted arguments null, 0, 0, 16 and 1, so a
    // refusal points to that argument. Intent 4 is the first value past the accepted range, whose
    // end the loop further down tries.
    struct Case {
        const char* what;
        const void* reserved;
        std::uint64_t flags;
        std::uint32_t intent, precision;
        std::uint16_t check;
    } cases[] = {
        {"reserved pointer", &a, 0, 0, 16, 1}, {"flags", nullptr, 1, 0, 16, 1}, {"intent", nullptr, 0, 4, 16, 1},
        {"precision", nullptr, 0, 0, 12, 1},   {"check", nullptr, 0, 0, 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Klr().create(&a, &s, c.reserved, &xform_, c.flags, c.intent, c.precision, c.check), kKLRErrInvalidArg);
    }
    EXPECT_EQ(Klr().create(&a, &s, nullptr, nullptr, 0, 0, 16, 1), kKLRErrInvalidArg);
    EXPECT_EQ(Klr().create(nullptr, &s, nullptr, &xform_, 0, 0, 16, 1), kKLRErrInvalidArg);
    EXPECT_EQ(Klr().dispose(nullptr), kKLRErrInvalidArg);
    // The other precisions and intents are served.
    for (std::uint32_t precision : {0u, 8u, 16u})
        for (std::uint32_t intent = 0; intent <= 3; ++intent) {
            // A local handle, disposed in each turn: xform_ could keep just the last of the 3
            // times 4 transforms.
            KLRXform x = nullptr;
            ASSERT_EQ(Klr().create(&a, &s, nullptr, &x, 0, intent, precision, 1), kKLROk);
            EXPECT_EQ(Klr().dispose(x), kKLROk);
        }
}

TEST_F(KlrTest, PixelMapsOfAnotherLayoutAreRefused) {
    ASSERT_EQ(Create(Describe(AdobeRGBProfile()), Describe(SRGBProfile())), kKLROk);
    // Eight pixels need 24 bytes. The 64 leave room, so that a map wrongly accepted as four bytes
    // a pixel, 32 bytes, would still stay inside the buffers.
    std::vector<std::uint8_t> in(64, 9), out(64, 0);
    const auto good = Map(in.data(), 8);
    // The last two cases each break one rule alone. Eight pixels at 3 a row leave 2 over, although
    // a stride of 9 fits the row exactly; 4 pixels a row divide 8 evenly but need 12 bytes, one
    // more than the stride of 11.
    struct Case {
        const char* what;
        KLRPixmap map;
    } cases[] = {
        {"four bytes a pixel", [&] { auto m = good; m.pixelStride = 4; return m; }()},
        {"planar channels", [&] { auto m = good; m.channel[1] = in.data() + 8; return m; }()},
        {"no pixels", [&] { auto m = good; m.channel[0] = nullptr; return m; }()},
        {"16-bit samples", [&] { auto m = good; m.sampleBits = 16; m.channelBits = 0x00100010; return m; }()},
        {"another layout", [&] { auto m = good; m.layout = 0x00040001; return m; }()},
        {"rows that do not divide", [&] { auto m = good; m.pixelsPerRow = 3; m.rowStride = 9; return m; }()},
        {"rows narrower than their pixels", [&] { auto m = good; m.pixelsPerRow = 4; m.rowStride = 11; return m; }()},
    };
    const auto destination = Map(out.data(), 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Klr().match(xform_, &c.map, &destination, nullptr, 0), kKLRErrPixmap);
        EXPECT_EQ(Klr().match(xform_, &good, &c.map, nullptr, 0), kKLRErrPixmap);
    }
    // Source and destination must agree in their pixel count; 8 against 7 is refused rather than
    // cut to the smaller.
    const auto fewer = Map(out.data(), 7);
    EXPECT_EQ(Klr().match(xform_, &good, &fewer, nullptr, 0), kKLRErrPixmap);
    EXPECT_EQ(Klr().match(xform_, &good, &destination, &good, 0), kKLRErrInvalidArg);
    EXPECT_EQ(Klr().match(xform_, &good, &destination, nullptr, 1), kKLRErrInvalidArg);
    EXPECT_EQ(Klr().match(nullptr, &good, &destination, nullptr, 0), kKLRErrInvalidArg);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), std::vector<std::uint8_t>(64, 0));  // untouched
    // A count of 0 is a valid request that does nothing, unlike the case above where the count is
    // 8 and the first channel is null.
    const auto none = Map(in.data(), 0);
    EXPECT_EQ(Klr().match(xform_, &none, &none, nullptr, 0), kKLROk);
}

TEST(KlrProfiles, TheGeneratedProfilesAreRGBDisplayProfiles) {
    struct Case {
        const std::vector<std::uint8_t>* bytes;
        const char* description;
    } cases[] = {
        {&SRGBProfile(), "sRGB IEC61966-2.1"},
        {&AdobeRGBProfile(), "Adobe RGB (1998)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // 132 bytes are the ICC header of 128 and the tag count of 4. The assertion comes first
        // because the checks below read fixed offsets up to byte 39.
        ASSERT_GE(c.bytes->size(), 132u);
        const std::uint8_t* b = c.bytes->data();
        // The size is stored high byte first: 00 00 02 34 would mean 2 * 256 + 52 = 564 bytes.
        EXPECT_EQ(std::uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3], c.bytes->size());  // stated size
        // Three ICC header fields of four characters each, compared at once: a display device, RGB
        // data and XYZ as the connection space. The blanks pad the short names and count in the
        // comparison.
        EXPECT_EQ(std::memcmp(b + 12, "mntrRGB XYZ ", 12), 0);
        EXPECT_EQ(std::memcmp(b + 36, "acsp", 4), 0);
        cmsHPROFILE p = cmsOpenProfileFromMem(b, static_cast<cmsUInt32Number>(c.bytes->size()));
        ASSERT_TRUE(p);
        char text[64] = {};
        cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof text);
        EXPECT_STREQ(text, c.description);
        EXPECT_EQ(cmsGetColorSpace(p), cmsSigRgbData);
        // A matrix shaper converts by its primaries and tone curves, without lookup tables.
        EXPECT_TRUE(cmsIsMatrixShaper(p));
        cmsCloseProfile(p);
    }
}
