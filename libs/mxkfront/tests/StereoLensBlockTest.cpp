// The 320-byte stereo lens block: decoding, checks and the record fields it
// fills, as a table of field, byte offset and expected value.
#include <gtest/gtest.h>

#include <cstring>

#include "libs/mxkfront/StereoLensBlock.h"
#include "libs/mxkfront/LensMetadataRecord.h"
#include "tests/support/jpeg/JpegBuilder.h"

using namespace hlx::mxkfront;

namespace {

// Stores the most significant byte first, so 0x3F800000 becomes 3F 80 00 00. The vector is not
// grown, so at + 4 must not exceed its size.
void PutBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v >> 24; b[at + 1] = v >> 16; b[at + 2] = v >> 8; b[at + 3] = v;
}

// One row ties a block offset to a record field, so the same table both builds the block and
// checks the record. The key only serves to name a failing row.
struct FieldCase {
    const char* key;
    std::size_t offset;
    std::uint32_t stored;  // the big-endian word at the offset
    // A pointer to member lets a single loop reach every listed field, which works because all of
    // them are doubles.
    double LensMetadataRecord::*field;
    // The value after conversion. Signed words are two's complement, so -12 is stored as
    // 0xFFFFFFF4. The baseline is divided by 10^9, so 60000000 gives 0.06. The distortion words
    // are the bits of a 32-bit float, so 0xBE800000 gives -0.25, and 0.1f is widened because it
    // differs from the double 0.1.
    double expected;
};

// Every block field of the record, with a distinct value each.
const FieldCase kFields[] = {
    {"left_img_c_center_X", 96, 1920001, &LensMetadataRecord::left_img_c_center_X, 1920001},
    {"left_img_c_center_Y", 100, static_cast<std::uint32_t>(-1080002), &LensMetadataRecord::left_img_c_center_Y, -1080002},
    {"right_img_c_center_X", 104, 5760003, &LensMetadataRecord::right_img_c_center_X, 5760003},
    {"right_img_c_center_Y", 108, 1080004, &LensMetadataRecord::right_img_c_center_Y, 1080004},
    {"img_c_diameter", 112, 3600005, &LensMetadataRecord::img_c_diameter, 3600005},
    {"FOV", 116, 190006, &LensMetadataRecord::FOV, 190006},
    {"baseline", 120, 60000000, &LensMetadataRecord::baseline, 0.06},
    {"distortion_coeff1", 124, 0x3F800000, &LensMetadataRecord::distortion_coeff1, 1.0},
    {"distortion_coeff2", 128, 0xBE800000, &LensMetadataRecord::distortion_coeff2, -0.25},
    {"distortion_coeff3", 132, 0x3E000000, &LensMetadataRecord::distortion_coeff3, 0.125},
    {"distortion_coeff4", 136, 0x3DCCCCCD, &LensMetadataRecord::distortion_coeff4, static_cast<double>(0.1f)},
    {"distortion_coeff5", 140, 0xC0490FDB, &LensMetadataRecord::distortion_coeff5, static_cast<double>(-3.14159265f)},
    {"distortion_coeff6", 144, 0x00000000, &LensMetadataRecord::distortion_coeff6, 0.0},
    {"left_eye_x0", 176, 11, &LensMetadataRecord::left_eye_x0, 11},
    {"left_eye_y0", 180, static_cast<std::uint32_t>(-12), &LensMetadataRecord::left_eye_y0, -12},
    {"right_eye_x0", 184, 13, &LensMetadataRecord::right_eye_x0, 13},
    {"right_eye_y0", 188, static_cast<std::uint32_t>(-14), &LensMetadataRecord::right_eye_y0, -14},
    {"left_eye_roll", 192, 101, &LensMetadataRecord::left_eye_roll, 101},
    {"left_eye_psi", 196, static_cast<std::uint32_t>(-102), &LensMetadataRecord::left_eye_psi, -102},
    {"left_eye_lambda", 200, 103, &LensMetadataRecord::left_eye_lambda, 103},
    {"right_eye_roll", 204, static_cast<std::uint32_t>(-104), &LensMetadataRecord::right_eye_roll, -104},
    {"right_eye_psi", 208, 105, &LensMetadataRecord::right_eye_psi, 105},
    {"right_eye_lambda", 212, 106, &LensMetadataRecord::right_eye_lambda, 106},
    {"left_eye_magnify_v", 216, 16384, &LensMetadataRecord::left_eye_magnify_v, 16384},
    {"left_eye_magnify_h", 220, 0xFFFFFFF0u, &LensMetadataRecord::left_eye_magnify_h, 4294967280.0},  // unsigned
    {"right_eye_magnify_v", 224, 16385, &LensMetadataRecord::right_eye_magnify_v, 16385},
    {"right_eye_magnify_h", 228, 16386, &LensMetadataRecord::right_eye_magnify_h, 16386},
    {"left_eye_shift_x", 232, 21, &LensMetadataRecord::left_eye_shift_x, 21},
    {"left_eye_shift_y", 236, static_cast<std::uint32_t>(-22), &LensMetadataRecord::left_eye_shift_y, -22},
    {"right_eye_shift_x", 240, 23, &LensMetadataRecord::right_eye_shift_x, 23},
    {"right_eye_shift_y", 244, static_cast<std::uint32_t>(-24), &LensMetadataRecord::right_eye_shift_y, -24},
};

std::vector<std::uint8_t> TableBlock() {
    std::vector<std::uint8_t> b(320, 0xEE);  // unused bytes hold noise
    // The word at 32 must be the sum of the three behind it, here 6 = 1 + 2 + 3, or the block
    // fails its checks.
    PutBe32(b, 32, 6);
    PutBe32(b, 36, 1);
    PutBe32(b, 40, 2);
    PutBe32(b, 44, 3);
    for (const auto& f : kFields)
        PutBe32(b, f.offset, f.stored);
    return b;
}

}  // namespace

TEST(StereoLensBlock, EveryFieldLandsInTheRecordFieldOfItsKey) {
    const auto bytes = TableBlock();
    StereoLensBlock block{};
    ASSERT_TRUE(DecodeStereoLensBlock(bytes.data(), bytes.size(), block));
    EXPECT_TRUE(StereoLensBlockPassesChecks(block));
    LensMetadataRecord r;
    // Zeroing the whole record first gives the fields that must stay untouched a known value for
    // the checks at the end.
    std::memset(&r, 0, sizeof r);
    FillFromStereoLensBlock(block, r);
    // The comparison is exact. Doubles hold every 32-bit integer without loss, and the baseline
    // must round to the same double as the literal 0.06.
    for (const auto& f : kFields)
        EXPECT_EQ(r.*(f.field), f.expected) << f.key;
    // Nothing else is written.
    EXPECT_EQ(r.PIX_input_width, 0u);
    EXPECT_EQ(r.AOV_input_width, 0.0);
    EXPECT_EQ(r.camera_psi, 0.0);
    EXPECT_EQ(r.alpha, 0.0);
}

TEST(StereoLensBlock, TheFixtureBuilderWritesTheSameLayout) {
    // The builder has its own type of the same name, so it is qualified here. Comparing decoded
    // members with the builder's ties the two layouts together, so that a change to just one of
    // them at these members shows up.
    hlx::testjpeg::StereoLensBlock fixture;
    const auto bytes = fixture.Bytes();
    StereoLensBlock block{};
    ASSERT_TRUE(DecodeStereoLensBlock(bytes.data(), bytes.size(), block));
    EXPECT_EQ(block.leftCenterX, fixture.leftCenterX);
    EXPECT_EQ(block.baseline, fixture.baseline);
    EXPECT_EQ(block.distortion[4], fixture.distortion[4]);
    EXPECT_EQ(block.rightLambda, fixture.rightLambda);
    EXPECT_EQ(block.rightShiftY, fixture.rightShiftY);
}

TEST(StereoLensBlock, ShortBlocksAreRefused) {
    const auto bytes = TableBlock();
    StereoLensBlock block{};
    // The buffer really holds 320 bytes, so the refusal rests on the size passed in. The null
    // pointer is refused although the size given with it would do.
    EXPECT_FALSE(DecodeStereoLensBlock(bytes.data(), 319, block));
    EXPECT_FALSE(DecodeStereoLensBlock(nullptr, 320, block));
}

// Each case overwrites one word of a block that otherwise passes, so the outcome depends on that
// word alone.
struct CheckCase {
    const char* name;
    std::size_t offset;
    std::uint32_t value;
    bool passes;
};

class StereoLensChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(StereoLensChecks, Ranges) {
    auto bytes = TableBlock();
    PutBe32(bytes, GetParam().offset, GetParam().value);
    StereoLensBlock block{};
    // Decoding succeeds even for values out of range. Rejecting them is left to the separate
    // check, so a caller needs both calls.
    ASSERT_TRUE(DecodeStereoLensBlock(bytes.data(), bytes.size(), block));
    EXPECT_EQ(StereoLensBlockPassesChecks(block), GetParam().passes);
}

// The limits are inclusive: 5000 passes and 5001 fails for the angles, and the same holds at
// 1000000 for the x0 and y0 offsets. Changing the word at 40 to 3 makes the parts add up to 1 + 3
// + 3 = 7 against the stored 6. The shift and FOV cases pass with the largest signed value because
// those words have no limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, StereoLensChecks,
    ::testing::Values(CheckCase{"total_off_by_one", 32, 7, false}, CheckCase{"part_changed", 40, 3, false},
                      CheckCase{"lambda_5000", 200, 5000, true}, CheckCase{"lambda_5001", 200, 5001, false},
                      CheckCase{"psi_minus_5000", 208, static_cast<std::uint32_t>(-5000), true},
                      CheckCase{"psi_minus_5001", 208, static_cast<std::uint32_t>(-5001), false},
                      CheckCase{"x0_1000000", 176, 1000000, true}, CheckCase{"x0_1000001", 176, 1000001, false},
                      CheckCase{"y0_minus_1000001", 188, static_cast<std::uint32_t>(-1000001), false},
                      CheckCase{"shift_is_not_checked", 232, 0x7FFFFFFF, true},
                      CheckCase{"fov_is_not_checked", 116, 0x7FFFFFFF, true}),
    [](const auto& info) { return std::string(info.param.name); });
