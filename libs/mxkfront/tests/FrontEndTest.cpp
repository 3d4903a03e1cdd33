// The front end over the stand-in core loaded by path: binding, the parser's
// reads, the image size and colour space, the record list and the stereo
// lens metadata, on builder-made stills.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/mxkfront/LensMetadataRecord.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/gtest/TestFolderName.h"

namespace tj = hlx::testjpeg;
namespace fs = std::filesystem;

namespace {

// Builds the path once, on the first call. The reference stays good for the whole run, so a test
// can pass its c_str() on without keeping a copy.
const std::u16string& CorePath() {
    static const std::u16string path = fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string();
    return path;
}

// Gives each test a bound core and a folder of its own. Write puts bytes into a file there, Parser
// opens such a file, and TearDown deletes the folder with all that was written.
class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Binding comes first because CreateParser returns null without a factory. A failed ASSERT
        // here makes googletest skip the test body.
        ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(CorePath().c_str()));
        // The process id and the test name keep the folders apart when several test processes run
        // at once.
        dir_ = fs::temp_directory_path() /
               ("mxkfront_" + std::to_string(::getpid()) + "_" + hlx::testsupport::CurrentTestFolderName());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Calls without a name share one file name, so a test that wants a second file beside the
    // first passes its own.
    std::u16string Write(const std::vector<std::uint8_t>& bytes, const std::string& name = "still.jpg") {
        const fs::path p = dir_ / name;
        EXPECT_TRUE(tj::WriteFile(p.string(), bytes));
        return p.u16string();
    }
    // EXPECT notes a failure but does not stop the test, so the result can be null and callers
    // assert on it before use. The temporary path lasts until CreateParser returns, and the parser
    // keeps its own copy.
    std::unique_ptr<PNXMXKParser> Parser(const std::vector<std::uint8_t>& bytes) {
        std::unique_ptr<PNXMXKParser> p(PNXMXKManagerDLL::CreateParser(Write(bytes).c_str()));
        EXPECT_TRUE(p);
        return p;
    }

    fs::path dir_;
};

}  // namespace

// Each test runs in its own process, so this one sees an unbound library.
TEST(Binding, AWrongPathFailsWithTheLoadErrorAndTheRightOneThenBinds) {
    ::setenv("HALVISTA_DEBUG", "1", 1);
    // The cases stop at different stages: the first two fail to load at all, while the third is a
    // real library that loads but has no CreateObject to find.
    struct Case {
        std::u16string path;
        const char* message;
    } cases[] = {
        {u"libipTovinMXK.so", "LoadLibraryEx Error : "},  // a bare name is never looked up
        {fs::path(HLX_BIN_DIR "/libNoSuchCore.so").u16string(), "LoadLibraryEx Error : "},
        {fs::path(HLX_BIN_DIR "/libPNXMXKManagerDLL.so").u16string(), "GetProcAddress(CreateObject) Error : "},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStderr();
        // A failed call must leave the library unbound, or the next case would succeed at once
        // without trying its path.
        EXPECT_FALSE(PNXMXKManagerDLL::InitializeMXK(c.path.c_str()));
        const std::string printed = ::testing::internal::GetCapturedStderr();
        // Only the fixed start of the message is compared, as the text after it depends on the
        // system.
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
    }
    EXPECT_EQ(PNXMXKManagerDLL::CreateParser(u"/nonexistent.jpg"), nullptr);  // unbound: no parser
    EXPECT_TRUE(PNXMXKManagerDLL::InitializeMXK(CorePath().c_str()));
    // Bound: later calls answer at once, whatever path they carry.
    EXPECT_TRUE(PNXMXKManagerDLL::InitializeMXK(u"/nowhere/libipTovinMXK.so"));
}

TEST_F(FrontEnd, CreateParserFailsForFilesTheCoreCannotRead) {
    // The missing file and the plain text file get as far as Open and fail there; the null path is
    // turned away before a parser is made.
    EXPECT_EQ(PNXMXKManagerDLL::CreateParser((dir_ / "missing.jpg").u16string().c_str()), nullptr);
    EXPECT_EQ(PNXMXKManagerDLL::CreateParser(Write({'t', 'e', 'x', 't'}, "text.jpg").c_str()), nullptr);
    EXPECT_EQ(PNXMXKManagerDLL::CreateParser(nullptr), nullptr);
}

TEST_F(FrontEnd, TypedReadsByPath) {
    auto p = Parser(tj::BuildCameraStill());
    ASSERT_TRUE(p);
    std::uint32_t u32 = 0;
    EXPECT_TRUE(p->ReadU32(u"$(MAKERNOTE)/{ushort=0x0010}", u32));
    EXPECT_EQ(u32, tj::FixtureCameraAt(0).modelCode);
    // An index in brackets picks one element, which arrives as a single number; ReadU32 would
    // refuse the whole array, whose type differs.
    EXPECT_TRUE(p->ReadU32(u"$(MAKERNOTE)/{ushort=0x0034}[17]", u32));
    EXPECT_EQ(u32, 30000u);
    std::uint16_t u16 = 0;
    EXPECT_TRUE(p->ReadU16(u"$(MAKERNOTE)/{ushort=0x0002}[0]", u16));
    EXPECT_EQ(u16, 3);
    EXPECT_TRUE(p->ReadU16(u"$(MAKERNOTE)/{ushort=0x0001}[75]", u16));
    EXPECT_EQ(u16, 0x12);
    // A path that holds a 32-bit value is no 16-bit value; the output stays.
    u16 = 77;
    // The path exists, but ReadTyped compares types before any number is fetched, so 77 survives.
    EXPECT_FALSE(p->ReadU16(u"$(EXIF)/{ushort=0xA002}", u16));
    EXPECT_EQ(u16, 77);
    u32 = 88;
    // Two ways to fail, a text and a tag that is not there; 88 must survive both.
    EXPECT_FALSE(p->ReadU32(u"$(IFD)/{ushort=0x0110}", u32));
    EXPECT_FALSE(p->ReadU32(u"$(IFD)/{ushort=0x7777}", u32));
    EXPECT_EQ(u32, 88u);

    std::vector<std::uint32_t> longs;
    EXPECT_TRUE(p->ReadU32Array(u"$(MAKERNOTE)/{ushort=0x4059}", longs));
    EXPECT_EQ(longs, (std::vector<std::uint32_t>{0, 0, 7680000, 4320000, 15, 25}));
    // Starts with three elements so that the two expected ones prove the old content is replaced,
    // not added to.
    std::vector<std::uint16_t> shorts(3, 9);
    EXPECT_TRUE(p->ReadU16Array(u"$(MAKERNOTE)/{ushort=0x4060}", shorts));
    EXPECT_EQ(shorts, (std::vector<std::uint16_t>{0, 1}));
    // The 32-bit list from above is not narrowed to 16-bit elements.
    EXPECT_FALSE(p->ReadU16Array(u"$(MAKERNOTE)/{ushort=0x4059}", shorts));
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(p->ReadByteArray(u"$(MAKERNOTE)/{ushort=0x4033}", bytes));
    // The byte read returns the block as stored, still big-endian; decoding is a separate step.
    EXPECT_EQ(bytes, tj::StereoLensBlock{}.Bytes());
    EXPECT_TRUE(p->HasMakerNote());
}

TEST_F(FrontEnd, TextReadsFollowTheSafeCopyRules) {
    auto p = Parser(tj::BuildCameraStill());
    ASSERT_TRUE(p);
    char narrow[128];
    EXPECT_TRUE(p->GetTextA(u"$(IFD)/{ushort=0x010F}", narrow, sizeof narrow));
    EXPECT_STREQ(narrow, "Tovin");
    char16_t wide[64];
    // The size counts characters, not bytes, hence 64 and not sizeof.
    EXPECT_TRUE(p->GetTextW(u"$(MAKERNOTE)/{ushort=0x0095}", wide, 64));
    EXPECT_EQ(std::u16string(wide), u"Fixture Stereo Fisheye 5.2mm");

    // "BODY0001234" has 11 characters: a 4-character buffer gets 3 and a zero.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    // False does not mean nothing was written: the cut text is in the buffer.
    EXPECT_FALSE(p->GetTextW(u"$(EXIF)/{ushort=0xA431}", small, 4));
    EXPECT_EQ(std::u16string(small), u"BOD");
    char tiny[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(p->GetTextA(u"$(EXIF)/{ushort=0xA431}", tiny, 0));
    EXPECT_EQ(tiny[0], 'x');  // size 0: nothing written
    // The buffer really has 4 bytes. That is enough, because a size of 2^31 makes SafeCopy write
    // one zero and stop.
    EXPECT_FALSE(p->GetTextA(u"$(EXIF)/{ushort=0xA431}", tiny, std::size_t(1) << 31));
    EXPECT_EQ(tiny[0], 0);  // an absurd size: an empty text
    EXPECT_FALSE(p->GetTextA(u"$(EXIF)/{ushort=0xA002}", narrow, sizeof narrow));  // a number is no text
}

TEST_F(FrontEnd, NarrowTextsAreLimitedTo127Bytes) {
    // The two names sit on either side of the limit: 128 bytes must fail and 127 must pass.
    const std::string longName(128, 'n');
    auto b = tj::CameraExif({});
    b.Ascii(tj::Ifd::Ifd0, 0x0110, longName).Ascii(tj::Ifd::Ifd0, 0x010E, std::string(127, 'd'));
    const auto tiff = b.Tiff();
    auto p = Parser(tj::AssembleJpeg(tj::EncodePatternJpeg(16, 16), &tiff));
    ASSERT_TRUE(p);
    // Larger than both texts with their zero, so a failure can only come from the 127-byte limit
    // and not from the copy.
    char buffer[300];
    EXPECT_FALSE(p->GetTextA(u"$(IFD)/{ushort=0x0110}", buffer, sizeof buffer));
    EXPECT_TRUE(p->GetTextA(u"$(IFD)/{ushort=0x010E}", buffer, sizeof buffer));
    char16_t wide[300];
    EXPECT_TRUE(p->GetTextW(u"$(IFD)/{ushort=0x0110}", wide, 300));  // the wide read has no such limit
}

TEST_F(FrontEnd, MainImageSizeAndColourSpace) {
    // The expected code depends on both Exif fields: 0xFFFF gives 2 with "R03" but 0 with "R98".
    // The zeros also show that the record was read, since the fallback for a missing record is 1.
    struct Case {
        std::uint32_t width, height;
        std::uint16_t exifColorSpace;
        const char* interop;
        std::uint16_t expected;
    } cases[] = {
        {64, 48, 1, "R98", 1}, {100, 30, 0xFFFF, "R03", 2}, {32, 32, 0xFFFF, "R98", 0}, {48, 64, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        tj::CameraStillOptions o;
        o.width = c.width;
        o.height = c.height;
        o.colorSpace = c.exifColorSpace;
        o.interopIndex = c.interop;
        auto p = Parser(tj::BuildCameraStill(o));
        ASSERT_TRUE(p);
        std::uint32_t w = 0, h = 0;
        EXPECT_TRUE(PNXMXKManagerDLL::GetMainImageSize(p.get(), w, h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // 99 is none of the expected codes, so a call that wrote nothing would be noticed.
        std::uint16_t cs = 99;
        EXPECT_TRUE(PNXMXKManagerDLL::GetColorspaceEx(p.get(), cs));
        EXPECT_EQ(cs, c.expected);
    }
    // Without the colour-space record (no Exif at all): sRGB.
    auto plain = Parser(tj::EncodePatternJpeg(20, 10));
    // This file is a bare JPEG, so GetColorspaceEx takes its fallback and still returns true.
    ASSERT_TRUE(plain);
    std::uint16_t cs = 99;
    EXPECT_TRUE(PNXMXKManagerDLL::GetColorspaceEx(plain.get(), cs));
    EXPECT_EQ(cs, 1);
    EXPECT_FALSE(plain->HasMakerNote());
    std::uint32_t w = 5, h = 6;
    // The null parser is refused before the outputs are written, so the width keeps its 5.
    EXPECT_FALSE(PNXMXKManagerDLL::GetMainImageSize(nullptr, w, h));
    EXPECT_EQ(w, 5u);
}

TEST_F(FrontEnd, RecordListHoldsTheCoreEntriesInOrder) {
    auto p = Parser(tj::BuildCameraStill());
    ASSERT_TRUE(p);
    std::vector<PNXMXKMetadataRecord> records;
    ASSERT_TRUE(p->GetRecords(records));
    ASSERT_EQ(records.size(), p->GetRecordCount());
    // Looking up a code that is not in the list yields an empty text, so a missing entry shows up
    // as a failed comparison.
    std::map<std::uint32_t, std::u16string> byCode;
    for (std::size_t i = 0; i < p->GetRecordCount(); ++i) {
        std::uint32_t code = 0;
        const char16_t* text = nullptr;
        // The pointer leads into the parser's own list, while records is a copy; the loop checks
        // that both tell the same.
        ASSERT_TRUE(p->GetRecordAt(i, code, text));
        EXPECT_EQ(code, records[i].code);
        EXPECT_EQ(std::u16string(text), records[i].text2);
        byCode[code] = text;
    }
    std::uint32_t code = 0;
    const char16_t* text = nullptr;
    // The count itself is the first index out of range.
    EXPECT_FALSE(p->GetRecordAt(p->GetRecordCount(), code, text));
    // The valid displays of the still-image catalogue in its order: name,
    // value and unit.
    EXPECT_EQ(records.front().code, 0x40000001u);
    EXPECT_EQ(records.front().text1, u"File Name");
    EXPECT_EQ(records[1].text1, u"Camera Model");
    EXPECT_EQ(records[1].text2, u"Fixture Body S1");
    EXPECT_EQ(byCode[0x4000000F], u"Fixture Stereo Fisheye 5.2mm");
    EXPECT_EQ(byCode[0x40000009], u"1/125");
    // Rows the fixture gives no data for are left out: its body number is
    // the last row it fills.
    EXPECT_EQ(byCode[0x4000002A], u"BODY0001234");
    EXPECT_EQ(records.back().code, 0x4000002Au);
}

TEST_F(FrontEnd, AFileWithoutMetadataHasItsFileEntries) {
    auto p = Parser(tj::EncodePatternJpeg(16, 16));
    ASSERT_TRUE(p);
    std::vector<PNXMXKMetadataRecord> records;
    ASSERT_TRUE(p->GetRecords(records));
    // The core still lists entries for the file itself, so the list is not empty and GetRecords
    // succeeds.
    EXPECT_EQ(records.front().code, 0x40000001u);
    EXPECT_EQ(records.back().code, 0x40000028u);
    EXPECT_EQ(records.back().text2, u"1");
    // The unit can only be seen through GetRecords, as GetRecordAt hands out just the second text.
    EXPECT_EQ(records.back().text3, u"KB");
}

// ---- Stereo lens metadata from files ----

namespace {

// Looks at raw bytes, padding included, so it holds only if the whole record was cleared and not
// just field by field.
bool AllZero(const LensMetadataRecord& r) {
    const auto* b = reinterpret_cast<const unsigned char*>(&r);
    return std::all_of(b, b + sizeof r, [](unsigned char c) { return c == 0; });
}

}  // namespace

TEST_F(FrontEnd, LensMetadataFillsTheRecordFromTheMakerNotes) {
    tj::CameraStillOptions o;
    o.width = 320;
    o.height = 160;
    const auto path = Write(tj::BuildCameraStill(o));
    LensMetadataRecord r;
    // The fill is not zero, so a field that reads as zero afterwards was cleared by the call and
    // not by chance.
    std::memset(&r, 0xCD, sizeof r);
    ASSERT_TRUE(PNXMXKManagerDLL::LoadGorvinLensMetadata(path.c_str(), true, &r));
    // The pixel size comes from the still's own options, 320 by 160, and not from the lens data.
    EXPECT_EQ(r.PIX_input_width, 320u);
    EXPECT_EQ(r.PIX_input_height, 160u);
    // These four values are elements 2 to 5 of the number list at tag 0x4059: 7680000, 4320000, 15
    // and 25.
    EXPECT_EQ(r.AOV_input_width, 7680000.0);
    EXPECT_EQ(r.AOV_input_height, 4320000.0);
    EXPECT_EQ(r.camera_roll, 15.0);
    EXPECT_EQ(r.camera_psi, 25.0);
    EXPECT_EQ(r.left_img_c_center_X, 1920000.0);
    EXPECT_EQ(r.FOV, 190000.0);
    // The baseline is the result of a division, so it is compared with a small tolerance; -0.25
    // below is exact in a float and can be compared directly.
    EXPECT_DOUBLE_EQ(r.baseline, 0.06);
    EXPECT_EQ(r.distortion_coeff2, -0.25);
    EXPECT_EQ(r.left_eye_lambda, 300.0);
    EXPECT_EQ(r.right_eye_magnify_h, 16400.0);
    // Fields the maker notes do not carry are cleared.
    EXPECT_EQ(r.output_width, 0);
    EXPECT_EQ(r.format_version, nullptr);
    EXPECT_EQ(r.level_matrix[8], 0.0);

    std::unique_ptr<PNXMXKParser> p(PNXMXKManagerDLL::CreateParser(path.c_str()));
    ASSERT_TRUE(p);
    // This check works on an open parser, while the load takes a path and opens the file itself.
    EXPECT_TRUE(PNXMXKManagerDLL::HasGorvinLensMetadata(p.get()));
    // The record may be null when only the answer is wanted.
    EXPECT_TRUE(PNXMXKManagerDLL::LoadGorvinLensMetadata(path.c_str(), true, nullptr));
}

// Each case changes one thing of a good still; the result with and without
// checking, and whether the record is filled.
struct LensCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(tj::CameraStillOptions&);
    // Expected result of the load with checking on; HasGorvinLensMetadata must give the same
    // answer.
    bool checked;
    // Expected result with checking off, which is false only if the block itself cannot be had.
    bool unchecked;
};

// Joins the folder and binding of FrontEnd with the parameter access that TEST_P needs.
class LensFile : public FrontEnd, public ::testing::WithParamInterface<LensCase> {};

TEST_P(LensFile, ChecksAndFill) {
    tj::CameraStillOptions o;
    GetParam().change(o);
    const auto path = Write(tj::BuildCameraStill(o));
    LensMetadataRecord r;
    std::memset(&r, 0xCD, sizeof r);
    EXPECT_EQ(PNXMXKManagerDLL::LoadGorvinLensMetadata(path.c_str(), true, &r), GetParam().checked);
    if (!GetParam().checked) {
        // A refused load must leave a cleared record, not the 0xCD fill and not half of the block.
        EXPECT_TRUE(AllZero(r));
    }
    // Filled again, so that the second load cannot pass on what the first one left behind.
    std::memset(&r, 0xCD, sizeof r);
    EXPECT_EQ(PNXMXKManagerDLL::LoadGorvinLensMetadata(path.c_str(), false, &r), GetParam().unchecked);
    if (!GetParam().unchecked) {
        EXPECT_TRUE(AllZero(r));
    } else {
        // One field of the block is enough to show that the unchecked load filled the record with
        // the changed values.
        EXPECT_EQ(r.left_eye_x0, o.lens.leftX0);
    }
    std::unique_ptr<PNXMXKParser> p(PNXMXKManagerDLL::CreateParser(path.c_str()));
    ASSERT_TRUE(p);
    EXPECT_EQ(PNXMXKManagerDLL::HasGorvinLensMetadata(p.get()), GetParam().checked);
}

// Limits are tested on both sides: 5000 and -5000 pass, 5001 and -5001 fail, and the origins do
// the same around one million. In the wrapping case 0xFFFFFFFF + 601 is 600 in 32 bits but
// 4294967896 in 64, so only a 64-bit sum tells it from a total of 600. A zero in element 2 or 3 of
// the number list fails the check, while zeros in 4 and 5 are allowed. Without a lens block both
// loads fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, LensFile,
    ::testing::Values(
        LensCase{"good", [](tj::CameraStillOptions&) {}, true, true},
        LensCase{"no_lens_data", [](tj::CameraStillOptions& o) { o.lensBlock = false; }, false, false},
        LensCase{"total_not_the_sum", [](tj::CameraStillOptions& o) { o.lens.total = 601; }, false, true},
        LensCase{"total_zero", [](tj::CameraStillOptions& o) { o.lens.total = o.lens.part1 = o.lens.part2 = o.lens.part3 = 0; },
                 false, true},
        LensCase{"parts_wrapping_to_the_total", [](tj::CameraStillOptions& o) { o.lens.part1 = 0xFFFFFFFF; o.lens.part2 = 601; o.lens.part3 = 0; },
                 false, true},
        LensCase{"angle_5000", [](tj::CameraStillOptions& o) { o.lens.leftLambda = 5000; o.lens.rightRoll = -5000; }, true, true},
        LensCase{"angle_5001", [](tj::CameraStillOptions& o) { o.lens.rightPsi = 5001; }, false, true},
        LensCase{"angle_minus_5001", [](tj::CameraStillOptions& o) { o.lens.leftRoll = -5001; }, false, true},
        LensCase{"origin_1000000", [](tj::CameraStillOptions& o) { o.lens.rightY0 = -1000000; }, true, true},
        LensCase{"origin_1000001", [](tj::CameraStillOptions& o) { o.lens.leftX0 = 1000001; }, false, true},
        LensCase{"roll_and_psi_zero", [](tj::CameraStillOptions& o) { o.lensNumbers[4] = o.lensNumbers[5] = 0; }, true, true},
        LensCase{"aov_width_zero", [](tj::CameraStillOptions& o) { o.lensNumbers[2] = 0; }, false, true},
        LensCase{"aov_height_zero", [](tj::CameraStillOptions& o) { o.lensNumbers[3] = 0; }, false, true},
        LensCase{"number_list_too_short", [](tj::CameraStillOptions& o) { o.lensNumbers.resize(5); }, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrontEnd, ALensBlockShorterThan320BytesIsRefused) {
    tj::CameraStillOptions o;
    auto b = tj::CameraExif(o);
    auto block = o.lens.Bytes();
    // One byte under the minimum.
    block.resize(319);
    b.Undefined(tj::Ifd::MakerNote, 0x4033, block);
    const auto tiff = b.Tiff();
    const auto path = Write(tj::AssembleJpeg(tj::EncodePatternJpeg(16, 16), &tiff));
    LensMetadataRecord r;
    EXPECT_FALSE(PNXMXKManagerDLL::LoadGorvinLensMetadata(path.c_str(), true, &r));
    // Turning checks off does not help: the size test belongs to decoding, which both ways go
    // through.
    EXPECT_FALSE(PNXMXKManagerDLL::LoadGorvinLensMetadata(path.c_str(), false, &r));
    EXPECT_TRUE(AllZero(r));
    // A longer block is read by its first 320 bytes.
    block = o.lens.Bytes();
    // The 80 added bytes hold 0xEE, so reading past the block's fields would give visibly wrong
    // numbers.
    block.resize(400, 0xEE);
    b.Undefined(tj::Ifd::MakerNote, 0x4033, block);
    const auto tiff2 = b.Tiff();
    const auto path2 = Write(tj::AssembleJpeg(tj::EncodePatternJpeg(16, 16), &tiff2), "long.jpg");
    EXPECT_TRUE(PNXMXKManagerDLL::LoadGorvinLensMetadata(path2.c_str(), true, &r));
    // This is the last field of the block, at offset 244, so a correct value shows the offsets
    // hold to the end.
    EXPECT_EQ(r.right_eye_shift_y, -10.0);
}

TEST_F(FrontEnd, LensMetadataOfAMissingFileFails) {
    LensMetadataRecord r;
    // Even without checking, a file that gives no parser is a failure.
    EXPECT_FALSE(PNXMXKManagerDLL::LoadGorvinLensMetadata((dir_ / "none.jpg").u16string().c_str(), false, &r));
    EXPECT_FALSE(PNXMXKManagerDLL::HasGorvinLensMetadata(nullptr));
}

// ---- Movies ----

class FrontEndMovies : public FrontEnd, public ::testing::WithParamInterface<bool> {};

// Runs the questions asked of stills against a movie, once for each container, and expects the
// same kind of answers.
TEST_P(FrontEndMovies, SizeColourSpaceLensAndValuesOfWriterMadeMovies) {
    const bool raw = GetParam();
    tj::MakerMovieOptions o;
    o.raw = raw;
    tj::CameraStillOptions still;
    still.thumbnail = false;
    // 0xFFFF with "R03" is the pair that gives code 2 for stills, and the movie must give 2 as
    // well.
    still.colorSpace = 0xFFFF;
    still.interopIndex = "R03";
    // The two kinds carry the camera data differently: the raw movie as a bare TIFF block, the
    // other inside a complete JPEG.
    if (raw)
        o.qmt[2] = tj::CameraExif(still).Tiff();
    else
        o.qzdaJpeg = tj::BuildCameraStill(still);
    const auto path = Write(tj::BuildMakerMovie(o), raw ? "clip.krx" : "clip.mp4");
    std::unique_ptr<PNXMXKParser> p(PNXMXKManagerDLL::CreateParser(path.c_str()));
    ASSERT_TRUE(p);
    std::uint32_t w = 0, h = 0;
    ASSERT_TRUE(PNXMXKManagerDLL::GetMainImageSize(p.get(), w, h));
    EXPECT_EQ(w, 3840u);
    EXPECT_EQ(h, 1920u);
    std::uint16_t cs = 0;
    EXPECT_TRUE(PNXMXKManagerDLL::GetColorspaceEx(p.get(), cs));
    EXPECT_EQ(cs, 2);
    char make[128];
    EXPECT_TRUE(p->GetTextA(u"$(IFD)/{ushort=0x010F}", make, sizeof make));
    EXPECT_STREQ(make, "Tovin");
    std::uint16_t lensKind = 0;
    EXPECT_TRUE(p->ReadU16(u"$(MAKERNOTE)/{ushort=0x0002}[0]", lensKind));
    EXPECT_EQ(lensKind, 3);
    EXPECT_TRUE(p->HasMakerNote());
    EXPECT_TRUE(PNXMXKManagerDLL::HasGorvinLensMetadata(p.get()));
    LensMetadataRecord r;
    ASSERT_TRUE(PNXMXKManagerDLL::LoadGorvinLensMetadata(path.c_str(), true, &r));
    EXPECT_EQ(r.PIX_input_width, 3840u);  // the movie's size, not the small JPEG's
    EXPECT_EQ(r.AOV_input_height, 4320000.0);
    // Comes from the lens block, so the maker notes were reached through the movie container.
    EXPECT_EQ(r.right_eye_psi, 500.0);
}

// The parameter is the raw flag, and the name function turns it into a readable test name.
INSTANTIATE_TEST_SUITE_P(Mp4AndRaw, FrontEndMovies, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("Raw") : std::string("Mp4"); });
