// Flash, white balance, colour and drive records over memory stores, and the
// colour space of a still with an sRGB profile made by Little CMS against
// exiftool's reading of the profile.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <unistd.h>

#include <filesystem>

#include "libs/metarules/PropertyHandlers.h"
#include "libs/metarules/tests/RuleFixtures.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace {
namespace picture_rules_test {

using namespace rulefix;

// Turns a handful of metadata values into one property record and checks single fields of it.
// Block puts the values into a store, asks the policy for a property id and returns the record's
// bytes, which the tests read with At at fixed byte offsets, from 8 upwards. An optional model
// number shows where the same values give another answer for another body. The profile tests go
// beyond this: one feeds hand-built bytes straight to IccDescription, and the other compares a
// record with what exiftool reports.
constexpr std::uint32_t kJpeg = 0x0201, kPlain = 0x999;

// Gives n zero words with the listed elements set; an index must be below n.
std::vector<std::uint16_t> Words(std::size_t n, std::vector<std::pair<std::size_t, std::uint16_t>> set) {
    std::vector<std::uint16_t> w(n, 0);
    for (auto [i, v] : set)
        w[i] = v;
    return w;
}

// The request must succeed even for an empty store: absent metadata shows up as a marker value in
// the record, such as 0xFFFF or 255, and not as an error.
std::vector<std::uint8_t> Block(std::uint32_t id, const std::vector<Value>& values, std::uint32_t model = kPlain) {
    auto* store = Store(kJpeg, model, values);
    Policy policy;
    std::vector<std::uint8_t> block;
    EXPECT_GE(policy.Get(id, store, &block), 0);
    store->Release();
    return block;
}

TEST(PictureRules, ColourSpaceFromThePrimaries) {
    // gamma is given in tenths, because Rat and Rats take the denominator first: 10, 22 is 2.2,
    // and 100, 64 is 0.64. The colour space item is 0xFFFF, so the answer has to come from the
    // primaries, white point and gamma.
    auto adobe = [](std::uint32_t gamma) {
        return std::vector<Value>{
            U16(u"/$(EXIF)/{ushort=0xa001}", 0xFFFF), Bytes(u"/$(EXIF)/{ushort=0x9000}", {'0', '2', '2', '1'}),
            Rats(u"/$(IFD)/{ushort=0x013f}", {100, 64, 100, 33, 100, 21, 100, 71, 100, 15, 100, 6}),
            Rats(u"/$(IFD)/{ushort=0x013e}", {1000, 313, 1000, 329}), Rat(u"/$(EXIF)/{ushort=0xa500}", 10, gamma)};
    };
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000026, adobe(22)), 8), 2u);
    // With the same primaries but a gamma of 10/10 = 1.0 there is no match, and the record stays
    // at 0xFFFF.
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000026, adobe(10)), 8), 0xFFFFu);
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000026, {U16(u"/$(EXIF)/{ushort=0xa001}", 1)}), 8), 1u);
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000026, {}), 8), 0xFFFFu);
}

TEST(PictureRules, DriveModeAndWhiteBalance) {
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000029, {U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", Words(8, {{5, 2}}))}), 8), 3u);
    // Element 5 is 2 as in the check above; the nonzero element 2 alone turns the answer from 3
    // into 8.
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000029, {U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", Words(8, {{2, 1}, {5, 2}}))}), 8),
              8u);
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000029, {U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", Words(8, {{5, 6}}))}), 8), 11u);
    // The same words as in the check above, but model 0x304 reports 7 where the default model
    // reports 11.
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000029, {U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", Words(8, {{5, 6}}))}, 0x304), 8),
              7u);
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000029, {}), 8), 255u);

    // The three items are merged into one record: the mode from the first, the temperature 5200
    // from the second and the name, in 16-bit characters from offset 12, from the third.
    const auto wb = Block(0x4000001E, {U16s(u"/$(MAKERNOTE)/{ushort=0x0004}", Words(8, {{7, 9}})),
                                       U16s(u"/$(MAKERNOTE)/{ushort=0x00a0}", Words(14, {{9, 5200}, {12, 3}})),
                                       Text(u"/$(MAKERNOTE)/{ushort=0x4012}", u"Studio")});
    EXPECT_EQ(At<std::uint16_t>(wb, 8), 8u);
    EXPECT_EQ(At<std::uint16_t>(wb, 10), 5200u);
    EXPECT_EQ(At<std::uint16_t>(wb, 12), u'S');
    EXPECT_EQ(At<std::uint16_t>(wb, 76), 3u);
    EXPECT_EQ(At<std::uint16_t>(wb, 80), 0x7FFFu);
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000033, {}), 8), 0xFFFFu);
}

TEST(PictureRules, FlashAndSingleValues) {
    // The arrays are just long enough for the highest element they set: 16 words for element 15
    // and 30 for element 29.
    const auto flash = Block(0x40000019, {U16s(u"/$(MAKERNOTE)/{ushort=0x0004}", Words(16, {{13, 1}, {15, 16}})),
                                          U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", Words(30, {{29, 0x2001}}))});
    EXPECT_EQ(At<std::uint16_t>(flash, 8), 1u);       // fired
    EXPECT_EQ(At<std::uint16_t>(flash, 10), 0x201u);  // mode
    // The source word 16 counts in 1/32 steps: 16/32 reduces to 1/2, stored with the denominator
    // at 18 and the numerator at 22.
    EXPECT_EQ(At<std::uint32_t>(flash, 18), 2u);      // +1/2 step
    EXPECT_EQ(At<std::uint32_t>(flash, 22), 1u);
    EXPECT_EQ(At<std::uint16_t>(flash, 28), 3u);      // metering
    // Clarity answers its record and 0.
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000183, {U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", Words(52, {{51, 4}}))}), 8), 4u);
    EXPECT_EQ(At<std::uint32_t>(Block(0x40000043, {Bytes(u"/$(MAKERNOTE)/{ushort=0x0097}", std::vector<std::uint8_t>(31, 0))}), 8),
              0u);
    // Absent data gives 255, which keeps it apart from the 0 that the zero bytes above give.
    EXPECT_EQ(At<std::uint32_t>(Block(0x40000043, {}), 8), 255u);
}

TEST(PictureRules, SettingsRecords) {
    // AF: mode 1 reads the AF words; a servo body's mode is not given.
    const auto af = Block(0x4000001F, {U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", Words(8, {{7, 1}})),
                                       U32s(u"/$(MAKERNOTE)/{ushort=0x4028}", {0, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 10})});
    EXPECT_EQ(At<std::uint16_t>(af, 8), 1u);
    // Fields are packed: this 32-bit value starts at 10, which is not a multiple of four.
    EXPECT_EQ(At<std::uint32_t>(af, 10), 5u);
    EXPECT_EQ(At<std::uint32_t>(af, 18), 6u);
    EXPECT_EQ(At<std::uint32_t>(af, 30), 0x7FFFFFFu);  // element 28 is absent
    // 0x10009 is the source's 9 with bit 16 set, while the 10 after it arrives unchanged at 56.
    EXPECT_EQ(At<std::uint32_t>(af, 52), 0x10009u);
    EXPECT_EQ(At<std::uint32_t>(af, 56), 10u);
    EXPECT_EQ(At<std::uint16_t>(af, 34), 0xFFFFu);
    const auto servo = Block(0x40000166, {U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", Words(8, {{7, 0x0201}}))});
    EXPECT_EQ(At<std::uint16_t>(servo, 8), 0xFFFFu);
    EXPECT_EQ(At<std::uint32_t>(servo, 10), 0xFFFFFFFFu);
    EXPECT_EQ(servo.size(), 80u);

    // Custom functions: the count is the number of words written.
    const auto cf = Block(0x4000002B, {U16s(u"/$(MAKERNOTE)/{ushort=0x000f}", {0, 1, 0xFFFF, 3, 4, 5})}, 0x404);
    EXPECT_EQ(At<std::uint32_t>(cf, 8), 4u);
    EXPECT_EQ(At<std::uint32_t>(cf, 12), 3u);
    EXPECT_EQ(At<std::uint32_t>(cf, 16), 257u);
    EXPECT_EQ(At<std::uint32_t>(cf, 20), 259u);
    EXPECT_EQ(At<std::uint32_t>(cf, 24), 261u);
    // The count at 8 is followed by four 4-byte words from 12, so the record ends at 12 + 16 = 28.
    EXPECT_EQ(cf.size(), 28u);
    const auto plain = Block(0x4000002B, {U16s(u"/$(MAKERNOTE)/{ushort=0x000f}", {0, 1})});
    // For the default model the count is 0xFFFFFFFF and not 0, so it must not be used as a length
    // unchecked.
    EXPECT_EQ(At<std::uint32_t>(plain, 8), 0xFFFFFFFFu);
    EXPECT_EQ(At<std::uint32_t>(plain, 12), 0u);

    // Parameter settings of a body mapping contrast 1 to 3; noise reduction
    // from the list word; the lens corrections of a body without the words.
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000021, {U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", Words(16, {{13, 1}}))}, 0x401), 8), 3u);
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000027, {U16s(u"/$(MAKERNOTE)/{ushort=0x0093}", Words(9, {{8, 2}}))}, 0x401), 8), 2u);
    // The only 1 is element 6 and the 3 is element 9; the 1 is reported as 2 while the 3 is passed
    // on as it is.
    const auto lens = Block(0x40000040, {U32s(u"/$(MAKERNOTE)/{ushort=0x4018}", {0, 0, 0, 0, 0, 0, 1, 0, 0, 3})});
    EXPECT_EQ(At<std::uint32_t>(lens, 8), 2u);   // peripheral off with word 8 at 0
    EXPECT_EQ(At<std::uint32_t>(lens, 12), 2u);  // chromatic 1 with word 8 at 0
    EXPECT_EQ(At<std::uint32_t>(lens, 24), 3u);  // diffraction
    // Creative filters of a still: the group of key 0x101 with its values
    // tagged by their ids.
    const auto filter = Block(0x40000050, {U32s(u"/$(MAKERNOTE)/{ushort=0x4024}", {0, 1, 7, 20, 1, 0x101, 1, 2})});
    EXPECT_EQ(At<std::uint32_t>(filter, 8), 0u);
    EXPECT_EQ(At<std::uint32_t>(filter, 12), 7u);
    EXPECT_EQ(At<std::uint32_t>(filter, 20), 0x101u);
    // The tag is the id in the upper half and the value in the lower: 0x101 shifted left by 16,
    // plus 2.
    EXPECT_EQ(At<std::uint32_t>(filter, 28), 0x1010002u);
    // A picture preset of a body that has none.
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000020, {U16s(u"/$(MAKERNOTE)/{ushort=0x00a0}", Words(12, {{10, 3}}))}, 0x403), 8),
              0xFFFFu);
    // The same array gives 3 for the default model, so the 0xFFFF above comes from the model and
    // not from the data.
    EXPECT_EQ(At<std::uint16_t>(Block(0x40000020, {U16s(u"/$(MAKERNOTE)/{ushort=0x00a0}", Words(12, {{10, 3}}))}), 8), 3u);
}

TEST(PictureRules, IccDescriptionOfHostileProfiles) {
    // Numbers in a profile are big-endian, so a small one sits in the last of its four bytes. The
    // tag count ends at 131 and the table starts at 132 with name, offset and size. In the tag at
    // 150 the text length ends at 161 and the text starts at 162.
    std::vector<std::uint8_t> p(200, 0);
    p[131] = 1;  // one tag
    std::memcpy(p.data() + 132, "desc", 4);
    p[139] = 150;  // at 150
    p[143] = 40;   // 40 bytes
    std::memcpy(p.data() + 150, "desc", 4);
    p[161] = 5;
    std::memcpy(p.data() + 162, "hello", 5);
    EXPECT_EQ(metarules::IccDescription(p), std::optional<std::string>("hello"));
    auto past = p;
    // 150 + 100 = 250, beyond the 200 bytes of the profile.
    past[143] = 100;  // the tag runs past the profile
    EXPECT_FALSE(metarules::IccDescription(past));
    auto longText = p;
    // The tag has 40 bytes and its text starts 12 in, which leaves 28 for a claimed 200.
    longText[161] = 200;  // the text runs past its tag
    EXPECT_FALSE(metarules::IccDescription(longText));
    auto many = p;
    many[128] = 0x40;  // a huge tag count
    EXPECT_EQ(metarules::IccDescription(many), std::optional<std::string>("hello"));
    // With the name spoiled the search cannot stop at the first entry. Only five whole 12-byte
    // entries fit after 132, so it has to end with the data and not with the count.
    many[132] = 'x';
    EXPECT_FALSE(metarules::IccDescription(many));
}

TEST(PictureRules, SrgbProfileDescriptionAsExiftoolReadsIt) {
    if (!hlx::testjpeg::HaveExiftool())
        GTEST_SKIP() << "exiftool is not installed";
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_NE(srgb, nullptr);
    // Version 2 profiles store the description as the plain "desc" text built by hand above;
    // version 4 uses another tag type.
    cmsSetProfileVersion(srgb, 2.1);
    cmsUInt32Number size = 0;
    // The first call has no buffer and only reports the size; the second fills the vector.
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &size));
    std::vector<std::uint8_t> icc(size);
    ASSERT_TRUE(cmsSaveProfileToMem(srgb, icc.data(), &size));
    cmsCloseProfile(srgb);

    namespace fs = std::filesystem;
    const std::string path = (fs::temp_directory_path() / ("metarules_icc_" + std::to_string(::getpid()) + ".jpg")).string();
    hlx::testjpeg::CameraStillOptions options;
    options.icc = icc;
    ASSERT_TRUE(hlx::testjpeg::WriteFile(path, hlx::testjpeg::BuildCameraStill(options)));
    const std::string described = ExiftoolTags(path, {"ProfileDescription"}, false)["ProfileDescription"];
    fs::remove(path);
    ASSERT_FALSE(described.empty());

    const auto block = Block(0x40000026, {Bytes(u"/app2/icc", icc)});
    EXPECT_EQ(At<std::uint16_t>(block, 8), 0x1000u);
    std::string text;
    // The text is made of 16-bit characters from offset 10 and ends at a zero or at 266, so at
    // most 128 are read.
    for (std::size_t at = 10; at < 266 && At<std::uint16_t>(block, at); at += 2)
        text.push_back(static_cast<char>(At<std::uint16_t>(block, at)));
    EXPECT_EQ(text, described);
}

}  // namespace picture_rules_test
}  // namespace
