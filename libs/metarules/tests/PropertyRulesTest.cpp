// The property rule table over memory stores: each case a property, the
// values the store holds, and the fields of the block it composes.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>

#include "libs/metarules/PropertyHandlers.h"
#include "libs/metarules/PropertyRecords.h"
#include "libs/metarules/tests/RuleFixtures.h"

namespace {
namespace property_rules_test {

using namespace rulefix;
using metarules::Rational;

// The format given to the store. The same property can answer differently for each: 0x40000170
// gives 0xFFFFFFFF for a still without values, but 1 or 255 from the boxes of a movie.
constexpr std::uint32_t kJpeg = 0x0201, kMp4 = 0x0601;
constexpr std::uint32_t kPlainModel = 0x00000999;  // in no group
// A model whose serial number is written as the upper half in hex followed by the lower half in
// decimal: 0x12345678 gives "1234" and 0x5678 = 22136, together "123422136". A plain model writes
// the whole number in ten decimal digits, "0305419896". The crop rows use this model too, for zero
// words that are filled from the image size.
constexpr std::uint32_t kHexSerialModel = 0x00000102;

// A field of the block: offset, width in bytes, value.
struct Field {
    // Counted from the start of the block, so the presence word is at 0, the length word at 4 and
    // the record itself starts at 8.
    std::uint32_t offset;
    // At most 8, because the bytes are copied into a 64-bit number for the comparison.
    std::uint32_t width;
    // Compared without sign extension. A negative field has to be given as the unsigned number of
    // its own width, so -1 in four bytes is 0xFFFFFFFF.
    std::uint64_t value;
};

// Builds an expectation for a four-byte field; it reads nothing from a block.
Field Word(std::uint32_t offset, std::uint32_t v) { return {offset, 4, v}; }
Field Half(std::uint32_t offset, std::uint16_t v) { return {offset, 2, v}; }
// The denominator comes first, both in the arguments and in the block: it fills the four bytes at
// the offset and the numerator the four behind them. Ratio(18, 250, 1) is therefore 1/250 with 250
// at 18 and 1 at 22, and Ratio(8, 10, 28) is 2.8.
Field Ratio(std::uint32_t offset, std::uint32_t den, std::uint32_t num) {
    return {offset, 8, std::uint64_t(num) << 32 | den};
}
// UTF-16 text and its terminator.
std::vector<Field> Utf16(std::uint32_t offset, const char16_t* text) {
    // The end is tested after the push, so the terminator becomes a field of its own. "Bo" at 8
    // gives fields at 8, 10 and 12, and an empty text still gives one zero field.
    std::vector<Field> f;
    for (std::uint32_t i = 0;; ++i) {
        f.push_back(Half(offset + 2 * i, text[i]));
        if (!text[i])
            return f;
    }
}
// Stops before the terminator, so nothing is said about the byte behind the text. The cast to
// unsigned char keeps a character above 0x7F from being widened to a huge 64-bit value that one
// byte of the block couldn't match.
std::vector<Field> Narrow(std::uint32_t offset, const char* text) {
    std::vector<Field> f;
    for (std::uint32_t i = 0; text[i]; ++i)
        f.push_back({offset + i, 1, static_cast<unsigned char>(text[i])});
    return f;
}
// Joins expectations, such as a text and the length word in front of it. Both sides have to be
// real vectors, since a braced list can't be an operand; this is why the rows spell out
// std::vector<Field>.
std::vector<Field> operator+(std::vector<Field> a, const std::vector<Field>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A maker-note array of n u16 words with the words given set.
Value MakerShorts(std::uint16_t tag, std::size_t n, std::vector<std::pair<std::size_t, std::uint16_t>> set) {
    // Words not named are zero, and each index has to be below n, as nothing checks it here.
    // Several rows hold steps of 1/32: in tag 0x0004 word 6 of -16 is a compensation of -1/2, word
    // 17 of 48 is a bracketing of 3/2, and word 2 is a speed of 100 * 2^(w / 32 - 5). So 160 is
    // ISO 100, 268 is about 1037 and reads 1000, and 384 is 12800 and reads 12500.
    std::vector<std::uint16_t> words(n, 0);
    for (auto [i, v] : set)
        words[i] = v;
    return U16s(metarules::MakerPath(tag).c_str(), words);
}
// The same for 32-bit words. In the movie rows 600 frames at 30000/1001 last 20.02 seconds, which
// the block gives in tenths as 200/10. In the HDR rows word 5 is divided by word 6: 6 / 2 gives
// range 3, and with word 6 left at zero the range is 0xFFFFFFFF.
Value MakerLongs(std::uint16_t tag, std::size_t n, std::vector<std::pair<std::size_t, std::uint32_t>> set) {
    std::vector<std::uint32_t> words(n, 0);
    for (auto [i, v] : set)
        words[i] = v;
    return U32s(metarules::MakerPath(tag).c_str(), words);
}

// One row of the table below, filled by position, so a new member must go at the end or every row
// has to change.
struct Case {
    // Becomes part of the test's name with its punctuation replaced, so it must stay unique after
    // that.
    const char* name;
    std::uint32_t id;
    std::uint32_t format;
    std::uint32_t model;
    // All that the store holds for this case. Rows with several sources of one property fix their
    // order: the value expected in the block shows which source won.
    std::vector<Value> values;
    // What the get returns. A missing source is not a failure for every property: a shutter or an
    // aperture without one still gives 0 and a block of neutral values, while a model name or a
    // serial number fails.
    std::int32_t result;
    // The first word of the block: 1 for a composed block, and 0 in the rows whose get fails.
    std::uint32_t presence;
    // Just the fields listed are compared; the rest of the block is not looked at, apart from the
    // length word of a composed block. Empty for the failing rows.
    std::vector<Field> fields;
};

// One of several failure codes in the table. A missing serial number gives this one, a missing
// model name 0x80100001 and a missing author 0x88A20081, so the code belongs to the property's
// rule and can't be exchanged for another.
constexpr std::int32_t kNoValue = static_cast<std::int32_t>(0x80000081);

// Some values need arithmetic to follow. The tree's date takes its second word off the first:
// 1706933106 + 3600 less 3600 is 2024-02-03 04:05:06. In the location texts the digits before the
// point choose the form: +352030.25 is 35 degrees, 20 minutes and 30250/1000 seconds, -3530.5 is
// 35 degrees and 30.5 minutes, hence 30 minutes and 30000/1000 seconds, and +35.5 is 35 degrees
// and 30 minutes. The loci latitude has 16 fraction bits, so 0x00238000 is 35.5.
std::vector<Case> Cases() {
    // The source of the shutter rows. Rat takes the denominator first, like Ratio: (250, 1) is
    // 1/250 s, and (1, 2) is 2 s, which the block holds as 20 tenths. A time of 0/250 counts as no
    // value and leaves the kind at 0.
    const char16_t* exposureTime = u"/$(EXIF)/{ushort=0x829a}";
    return {
        // Identity: the text programs take their first readable path.
        {"author from the movie key", 0x40000041, kMp4, kPlainModel,
         {Text(u"/moov/meta/ilst['key:com.apple.quicktime.author']", u"Ann"), Text(u"/$(IFD)/{ushort=0x013b}", u"Bo")},
         0, 1, Utf16(8, u"Ann") + std::vector<Field>{Word(4, 8)}},
        {"author from the user data first", 0x40000041, kMp4, kPlainModel,
         {Text(u"/moov/udta/auth/Author/", u"Cy"), Text(u"/moov/meta/ilst['key:com.apple.quicktime.author']", u"Ann")},
         0, 1, Utf16(8, u"Cy")},
        {"author from the Artist tag", 0x40000041, kJpeg, kPlainModel, {Text(u"/$(IFD)/{ushort=0x013b}", u"Bo")}, 0, 1,
         Utf16(8, u"Bo")},
        {"owner from the property tree first", 0x40000005, kJpeg, kPlainModel,
         {Text(u"/ImageProp/DeCamera/{uint=0x0810}", u"T"), Text(u"/$(EXIF)/{ushort=0xa430}", u"E"),
          Text(u"/$(MAKERNOTE)/{ushort=0x0009}", u"M"), Text(u"/$(IFD)/{ushort=0x013b}", u"I")},
         0, 1, Utf16(8, u"T")},
        {"owner from Exif before the maker note", 0x40000005, kJpeg, kPlainModel,
         {Text(u"/$(EXIF)/{ushort=0xa430}", u"E"), Text(u"/$(MAKERNOTE)/{ushort=0x0009}", u"M")}, 0, 1, Utf16(8, u"E")},
        {"owner from the maker note before Artist", 0x40000005, kJpeg, kPlainModel,
         {Text(u"/$(MAKERNOTE)/{ushort=0x0009}", u"M"), Text(u"/$(IFD)/{ushort=0x013b}", u"I")}, 0, 1, Utf16(8, u"M")},
        {"no author at all", 0x40000041, kJpeg, kPlainModel, {}, static_cast<std::int32_t>(0x88A20081), 0, {}},
        {"AE lock of setting 2", 0x4000003A, kJpeg, kPlainModel, {MakerShorts(0x0001, 40, {{33, 2}})}, 0, 1,
         {Half(8, 1)}},
        {"AE lock of setting 3", 0x4000003A, kJpeg, kPlainModel, {MakerShorts(0x0001, 40, {{33, 3}})}, 0, 1,
         {Half(8, 0)}},
        {"model name", 0x40000002, kJpeg, kPlainModel, {Text(u"/$(IFD)/{ushort=0x0110}", u"Body")}, 0, 1,
         Utf16(8, u"Body") + std::vector<Field>{Word(4, 512)}},
        {"model name from the tree's second string", 0x40000002, kJpeg, kPlainModel,
         {Texts(u"/ImageProp/DeCamera/{ushort=0x080a}", {u"a", u"Tree"}), Text(u"/$(IFD)/{ushort=0x0110}", u"Body")},
         0, 1, Utf16(8, u"Tree")},
        {"no model name", 0x40000002, kJpeg, kPlainModel, {}, static_cast<std::int32_t>(0x80100001), 0, {}},
        {"date from Exif", 0x40000004, kJpeg, kPlainModel, {Text(u"/$(EXIF)/{ushort=0x9003}", u"2024:02:03 04:05:06")},
         0, 1, {Word(8, 2024), Word(12, 2), Word(16, 3), Word(20, 4), Word(24, 5), Word(28, 6), Word(32, 0)}},
        {"date from the tree's seconds", 0x40000004, kJpeg, kPlainModel,
         {U32s(u"/ImageProp/{ushort=0x180e}", {1706933106 + 3600, 3600})}, 0, 1,
         {Word(8, 2024), Word(12, 2), Word(16, 3), Word(20, 4), Word(24, 5), Word(28, 6)}},
        {"serial in ten digits", 0x80000052, kJpeg, kPlainModel, {U32(u"/$(MAKERNOTE)/{ushort=0x000c}", 0x12345678)},
         0, 1, Narrow(8, "0305419896") + std::vector<Field>{Word(4, 34)}},
        {"serial in hex and decimal", 0x80000052, kJpeg, kHexSerialModel,
         {U32(u"/$(MAKERNOTE)/{ushort=0x000c}", 0x12345678)}, 0, 1, Narrow(8, "123422136")},
        {"serial from Exif", 0x80000052, kJpeg, kPlainModel, {Text(u"/$(EXIF)/{ushort=0xa431}", u"ABC123")}, 0, 1,
         Narrow(8, "ABC123")},
        {"no serial", 0x80000052, kJpeg, kPlainModel, {}, kNoValue, 0, {}},
        {"body number as text", 0x4000002A, kJpeg, kPlainModel, {U32(u"/$(MAKERNOTE)/{ushort=0x000c}", 42)}, 0, 1,
         std::vector<Field>{Word(8, 17), Word(12, 20)} + Utf16(16, u"0000000042")},

        // Exposure.
        {"shutter 1/250", 0x40000009, kJpeg, kPlainModel, {Rat(exposureTime, 250, 1)}, 0, 1,
         {Word(8, 9), Half(12, 0xFFFF), Word(14, 1), Ratio(18, 250, 1)}},
        {"shutter 1/300", 0x40000009, kJpeg, kPlainModel, {Rat(exposureTime, 300, 1)}, 0, 1,
         {Word(8, 9), Ratio(18, 300, 1)}},
        {"shutter in manual mode as stored", 0x40000009, kJpeg, kPlainModel,
         {Rat(exposureTime, 3, 1), MakerShorts(0x0001, 60, {{55, 1}})}, 0, 1,
         {Word(8, 9), Half(12, 1), Word(14, 1), Ratio(18, 3, 1)}},
        {"shutter of 2 s in tenths", 0x40000009, kJpeg, kPlainModel, {Rat(exposureTime, 1, 2)}, 0, 1,
         {Word(8, 5), Half(18, 20)}},
        {"shutter without a source", 0x40000009, kJpeg, kPlainModel, {}, 0, 1, {Word(8, 0), Word(14, 1)}},
        {"aperture from the maker note", 0x4000000A, kJpeg, kPlainModel, {MakerShorts(0x0004, 8, {{4, 133}})}, 0, 1,
         {Ratio(8, 10, 40), Ratio(16, 0, 0)}},
        {"aperture from Exif's f-number without a value", 0x4000000A, kJpeg, kPlainModel,
         {Rat(u"/$(EXIF)/{ushort=0x829d}", 10, 28)}, 0, 1, {Ratio(8, 10, 28)}},
        {"aperture without a source", 0x4000000A, kJpeg, kPlainModel, {}, 0, 1, {Ratio(8, 0, 0)}},
        {"ISO 160 word", 0x4000000D, kJpeg, kPlainModel, {MakerShorts(0x0004, 8, {{2, 160}})}, 0, 1,
         {Word(8, 100), Word(12, 0xFFFFFFFF), Ratio(16, 0, 1)}},
        {"ISO 1037 reads 1000", 0x4000000D, kJpeg, kPlainModel, {MakerShorts(0x0004, 8, {{2, 268}})}, 0, 1,
         {Word(8, 1000)}},
        {"ISO 12800 reads 12500", 0x4000000E, kJpeg, kPlainModel, {MakerShorts(0x0004, 8, {{2, 384}})}, 0, 1,
         {Word(8, 12500)}},
        {"ISO 0xFFFF without a sensitivity type", 0x4000002F, kJpeg, kPlainModel,
         {U16(u"/$(EXIF)/{ushort=0x8827}", 0xFFFF)}, 0, 1, {Word(8, 102400)}},
        {"ISO 0xFFFF with the recommended index", 0x4000000D, kJpeg, kPlainModel,
         {U16(u"/$(EXIF)/{ushort=0x8827}", 0xFFFF), U16(u"/$(EXIF)/{ushort=0x8830}", 2),
          U32(u"/$(EXIF)/{ushort=0x8832}", 204800)},
         0, 1, {Word(8, 204800)}},
        {"ISO from Exif, auto flag", 0x4000000D, kJpeg, kPlainModel,
         {U16(u"/$(EXIF)/{ushort=0x8827}", 400), MakerShorts(0x0001, 20, {{16, 15}})}, 0, 1,
         {Word(8, 400), Word(12, 1)}},
        {"exposure compensation from the maker note", 0x4000000C, kJpeg, kPlainModel,
         {MakerShorts(0x0001, 21, {{11, 0}}), MakerShorts(0x0004, 8, {{6, static_cast<std::uint16_t>(-16)}})}, 0, 1,
         {Ratio(8, 2, 0xFFFFFFFF)}},
        {"exposure compensation in a mode without it", 0x4000000C, kJpeg, kPlainModel,
         {MakerShorts(0x0001, 21, {{20, 7}})}, kNoValue, 0, {}},
        {"bracketing amount", 0x40000055, kJpeg, kPlainModel, {MakerShorts(0x0004, 30, {{16, 1}, {17, 48}})}, 0, 1,
         {Ratio(8, 2, 3)}},
        {"no bracketing", 0x40000055, kJpeg, kPlainModel, {}, 0, 1, {Ratio(8, 0, 0xFFFFFFFF)}},
        {"exposure step", 0x80000049, kJpeg, kPlainModel, {MakerShorts(0x0004, 30, {{16, 3}, {17, 16}})}, 0, 1,
         {Half(8, 3), {10, 4, 0x3F000000}}},
        {"no exposure step", 0x80000049, kJpeg, kPlainModel, {}, static_cast<std::int32_t>(0x80100001), 0, {}},
        {"ND filter absent", 0x400001AA, kJpeg, kPlainModel, {}, 0, 1, {Half(8, 0xFFFF), Word(4, 2)}},
        {"crop words", 0x8000000B, kJpeg, kPlainModel, {U32s(u"/$(MAKERNOTE)/{ushort=0x009a}", {1, 2, 3})}, 0, 1,
         {Word(4, 20), Word(8, 1), Word(12, 2), Word(16, 3), Word(20, 0), Word(24, 0)}},
        {"crop words filled with the image size", 0x8000000B, kJpeg, kHexSerialModel,
         {U32s(u"/$(MAKERNOTE)/{ushort=0x009a}", {0, 0, 0, 4}), U16(u"/sof/{uint=0x10178}", 640),
          U16(u"/sof/{uint=0x10179}", 480)},
         0, 1, {Word(12, 640), Word(16, 480), Word(20, 4)}},
        {"no crop words", 0x8000000B, kJpeg, kPlainModel, {}, kNoValue, 0, {}},
        {"focal length from Exif", 0x40000011, kJpeg, kPlainModel, {Rat(u"/$(EXIF)/{ushort=0x920a}", 10, 52)}, 0, 1,
         {Ratio(8, 10, 52)}},
        {"lens name", 0x4000000F, kJpeg, kPlainModel, {Text(u"/$(EXIF)/{ushort=0xa434}", u"L5")}, 0, 1,
         std::vector<Field>{Word(8, 17), Word(12, 2)} + Utf16(16, u"L5")},
        {"lens focal range", 0x4000000F, kJpeg, kPlainModel, {MakerShorts(0x0001, 26, {{23, 24}, {24, 105}, {25, 1}})},
         0, 1, {Word(8, 9), Word(12, 2), Ratio(16, 0, 24), Ratio(24, 0, 105)}},
        {"image size from the frame", 0x40000014, kJpeg, kPlainModel,
         {U16(u"/sof/{uint=0x10178}", 64), U16(u"/sof/{uint=0x10179}", 48)}, 0, 1,
         {Word(8, 64), Word(12, 48), Half(16, 0xFFFF)}},
        {"image quality fine", 0x40000018, kJpeg, kPlainModel, {MakerShorts(0x0001, 4, {{3, 3}})}, 0, 1, {Word(8, 1)}},
        {"image quality raw", 0x40000018, kJpeg, kPlainModel, {MakerShorts(0x0001, 47, {{3, 4}, {46, 1}})}, 0, 1,
         {Word(8, 0x20000)}},

        // Shooting mode, HDR, movie.
        {"mode 83 with 0x11", 0x40000006, kJpeg, kPlainModel,
         {MakerShorts(0x0001, 21, {{11, 83}}), U32(u"/$(MAKERNOTE)/{ushort=0x003f}", 0x11)}, 0, 1, {Word(8, 0xA00)}},
        {"mode 83 with 0x12", 0x40000049, kJpeg, kPlainModel,
         {MakerShorts(0x0001, 21, {{11, 83}}), U32(u"/$(MAKERNOTE)/{ushort=0x003f}", 0x12)}, 0, 1, {Word(8, 0x2B00)}},
        {"mode dial", 0x40000006, kJpeg, kPlainModel, {MakerShorts(0x0001, 21, {{11, 83}, {20, 3}})}, 0, 1,
         {Word(8, 2), Word(36, 0xFFFFFFFF)}},
        {"HDR range 3", 0x40000160, kJpeg, kPlainModel, {MakerLongs(0x4025, 11, {{1, 2}, {5, 6}, {6, 2}})}, 0, 1,
         {Word(8, 2), Word(12, 3)}},
        {"HDR range without a divisor", 0x40000161, kJpeg, kPlainModel, {MakerLongs(0x4025, 11, {{1, 2}, {5, 6}})}, 0,
         1, {Word(12, 0xFFFFFFFF)}},
        {"HDR in a mode without it", 0x40000162, kJpeg, kPlainModel, {MakerShorts(0x0001, 21, {{11, 65}})},
         static_cast<std::int32_t>(0x80100001), 0, {}},
        {"recording of 600 frames at 30000/1001", 0x80000042, kMp4, kPlainModel,
         {MakerLongs(0x0034, 22, {{1, 20}, {17, 30000}, {18, 1001}, {21, 600}})}, 0, 1,
         {Word(4, 8), Ratio(8, 10, 200)}},
        {"movie record", 0x40000015, kMp4, kPlainModel,
         {MakerLongs(0x0034, 22, {{1, 20}, {17, 30000}, {18, 1001}, {21, 600}}), MakerShorts(0x0001, 21, {{20, 2}})},
         0, 1, {Half(8, 1), Word(10, 2), Word(14, 255), Ratio(18, 10, 200), Ratio(26, 1001, 30000), Word(34, 255)}},
        {"movie record of a still", 0x40000016, kJpeg, kPlainModel, {}, 0, 1,
         {Half(8, 0), Word(10, 0xFFFFFFFF), Ratio(18, 0, 0), Half(40, 0xFFFF)}},
        {"splitting with a next id", 0x40000170, kMp4, kPlainModel,
         {MakerShorts(0x0011, 9, {}), Bytes(u"/moov/udta/QZOP/QZFB/Version", std::vector<std::uint8_t>(16, 1)),
          Bytes(u"/moov/udta/QZOP/QZFB/PreID", std::vector<std::uint8_t>(16, 0)),
          Bytes(u"/moov/uuid/QZOP/QZFB/NextID", {0, 0, 0, 7})},
         0, 1, {Word(8, 1)}},
        {"splitting without a version", 0x40000170, kMp4, kPlainModel,
         {MakerShorts(0x0011, 9, {}), Bytes(u"/moov/udta/QZOP/QZFB/NextID", {7})}, 0, 1, {Word(8, 255)}},
        {"splitting of a still", 0x40000170, kJpeg, kPlainModel, {}, 0, 1, {Word(8, 0xFFFFFFFF)}},
        {"log gamma from the flag box", 0x4000016C, kMp4, 0x00000101,
         {MakerShorts(0x0011, 9, {}), U32(u"/moov/udta/QZOP/QZLG/LogGammaFlag", 1),
          U32(u"/moov/udta/QZOP/QZLG/GammaSetting", 3)},
         0, 1, {Word(8, 3), Word(12, 0x7FFFFFFF)}},

        // Location.
        {"ISO 6709 in degrees, minutes and seconds", 0x40000039, kMp4, kPlainModel,
         {Text(u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']", u"+352030.25+1394512.5+012.5/")}, 0, 1,
         {Word(8, 0xFFFFFFFF), Half(12, 2), Word(46, 1), Half(50, 0), Ratio(52, 1, 35), Ratio(60, 1, 20),
          Ratio(68, 1000, 30250), Word(76, 1), Half(80, 1), Ratio(82, 1, 139), Ratio(90, 1, 45), Ratio(98, 1000, 12500),
          Word(106, 1), Half(110, 1), Ratio(112, 1000, 12500)}},
        {"ISO 6709 in decimal degrees", 0x24000060, kMp4, kPlainModel,
         {Text(u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']", u"+35.5-139.25CRSWGS_84/")}, 0, 1,
         {Half(50, 0), Ratio(52, 1, 35), Ratio(60, 1, 30), Ratio(68, 1000, 0), Half(80, 0), Ratio(82, 1, 139),
          Ratio(90, 1, 15), Word(106, 0), Word(120, 1), Half(124, u'W'), Half(134, u'4'), Half(136, 0)}},
        {"ISO 6709 in degrees and minutes", 0x24000061, kMp4, kPlainModel,
         {Text(u"/moov/meta/ilst['key:com.apple.quicktime.location.ISO6709']", u"-3530.5+13915.25/")}, 0, 1,
         {Half(50, 1), Ratio(52, 1, 35), Ratio(60, 1, 30), Ratio(68, 1000, 30000), Ratio(82, 1, 139), Ratio(90, 1, 15),
          Ratio(98, 1000, 15000)}},
        {"loci latitude -35.5", 0x24000062, kMp4, kPlainModel, {I32(u"/moov/udta/loci/Latitude/", -0x00238000)}, 0, 1,
         {Word(46, 1), Half(50, 1), Ratio(52, 1, 35), Ratio(60, 1, 30), Ratio(68, 1000, 0), Word(76, 0)}},
        {"GPS of a still kept as stored", 0x24000063, kJpeg, kPlainModel,
         {Bytes(u"/$(GPS)/{ushort=0x0000}", {2, 3, 0, 0}), Text(u"/$(GPS)/{ushort=0x0001}", u"N"),
          Rats(u"/$(GPS)/{ushort=0x0002}", {1, 35, 1, 20, 100, 3045}), U8(u"/$(GPS)/{ushort=0x0005}", 1),
          Rat(u"/$(GPS)/{ushort=0x0006}", 10, 125), Text(u"/$(GPS)/{ushort=0x0009}", u"A"),
          Text(u"/$(GPS)/{ushort=0x001D}", u"2024:02:03"), Rats(u"/$(GPS)/{ushort=0x0007}", {1, 4, 1, 5, 1, 6})},
         0, 1,
         {Word(8, 0x0302), Half(12, 1), Word(14, 1), Word(18, 2024), Word(22, 2), Word(26, 3), Word(30, 4),
          Word(34, 5), Word(38, 6), Half(50, 0), Ratio(52, 1, 35), Ratio(68, 100, 3045), Word(106, 1),
          Half(110, 0xFFFF), Ratio(112, 10, 125)}},
        {"a movie without GPS", 0x24000065, kMp4, kPlainModel, {}, 0, 1,
         {Word(8, 0xFFFFFFFF), Half(12, 2), Word(46, 0), Half(50, 0xFFFF)}},

        // Hostile values: counts past the array, zero divisors, NaN.
        {"movie words counting past the array", 0x80000042, kMp4, kPlainModel,
         {U32s(u"/$(MAKERNOTE)/{ushort=0x0034}", {0, 0xFFFFFFFF, 5})}, static_cast<std::int32_t>(0x80100001), 0, {}},
        {"recording at a zero frame rate", 0x80000042, kMp4, kPlainModel, {MakerShorts(0x0011, 9, {{2, 5}})},
         static_cast<std::int32_t>(0x80100001), 0, {}},
        {"frame rate with a zero divisor", 0x40000017, kMp4, kPlainModel,
         {MakerShorts(0x0011, 9, {{1, 0xFFFF}, {6, 30}})}, 0, 1, {Ratio(26, 0, 0xFFFF), Ratio(18, 0, 0)}},
        {"exposure compensation of NaN", 0x4000000C, kJpeg, kPlainModel,
         {MakerShorts(0x0001, 21, {}), F32(u"/ImageProp/{ushort=0x3002}{ushort=0x1818}", std::nanf(""))}, 0, 1,
         {Ratio(8, 0, 0)}},
        {"exposure compensation from the tree", 0x4000000C, kJpeg, kPlainModel,
         {MakerShorts(0x0001, 21, {}), F32(u"/ImageProp/{ushort=0x3002}{ushort=0x1818}", -1.5f)}, 0, 1,
         {Ratio(8, 2, static_cast<std::uint32_t>(-3))}},
        {"lens range of unit 0", 0x4000000F, kJpeg, kPlainModel, {MakerShorts(0x0001, 26, {{23, 24}, {24, 105}})}, 0,
         1, {Word(4, 1)}},
        {"lens name readable but empty, with a focal range", 0x4000000F, kJpeg, kPlainModel,
         {Text(u"/$(EXIF)/{ushort=0xa434}", u""), MakerShorts(0x0001, 26, {{23, 24}, {24, 105}, {25, 1}})}, 0, 1,
         {Word(4, 1)}},
        {"shutter of a zero exposure time", 0x40000009, kJpeg, kPlainModel, {Rat(exposureTime, 250, 0)}, 0, 1,
         {Word(8, 0)}},
        {"crop words of one word", 0x8000000B, kJpeg, kPlainModel, {U32s(u"/$(MAKERNOTE)/{ushort=0x009a}", {7})}, 0, 1,
         {Word(8, 7), Word(12, 0), Word(24, 0)}},
        {"custom functions counting past the tag", 0x40000045, kJpeg, kPlainModel,
         {U32s(u"/$(MAKERNOTE)/{ushort=0x0099}", {0, 1, 1, 8, 1, 272, 0xFFFFFF})}, 0, 1, {Ratio(8, 0, 0xFFFFFFFF)}},
        {"AE micro-adjustment", 0x40000045, kJpeg, kPlainModel,
         {U32s(u"/$(MAKERNOTE)/{ushort=0x0099}", {0, 1, 1, 24, 1, 272, 4, 1, 0, static_cast<std::uint32_t>(-3), 1})}, 0,
         1, {Ratio(8, static_cast<std::uint32_t>(-3), 0xFFFFFFFF)}},
    };
}

// Needs no state of its own; it only hands a Case to the test body.
class PropertyRules : public testing::TestWithParam<Case> {};

// Each case gets a new store and a new policy, so no value or selected table carries over from
// another row.
TEST_P(PropertyRules, ComposeTheirBlocks) {
    const Case& c = GetParam();
    auto* store = Store(c.format, c.model, c.values);
    Policy policy;
    std::vector<std::uint8_t> block;
    EXPECT_EQ(policy.Get(c.id, store, &block), c.result);
    EXPECT_EQ(At<std::uint32_t>(block, 0), c.presence);
    // The length word counts what follows the first two words, for records of fixed and of
    // variable size alike. "Ann" gives (3 + 1) * 2 = 8, while a model name gives 512 however short
    // the text. It is checked for composed blocks only, as a failed get has no finished length.
    if (c.presence == 1) {
        EXPECT_EQ(At<std::uint32_t>(block, 4), block.size() - 8);
    }
    for (const Field& f : c.fields) {
        SCOPED_TRACE(testing::Message() << "field at " << f.offset);
        // Has to come before the copy, which would otherwise read past the end of the block. It is
        // fatal for that reason, where the other checks let the test go on.
        ASSERT_LE(f.offset + f.width, block.size());
        // Cleared first because the copy fills just the field's width. On a little-endian machine
        // those are the low bytes, so a two-byte field compares as a plain number.
        std::uint64_t v = 0;
        std::memcpy(&v, block.data() + f.offset, f.width);
        EXPECT_EQ(v, f.value);
    }
    store->Release();
}

// The last argument builds the test names. Googletest accepts letters, digits and underscores
// there and wants each name once, so "shutter 1/250" becomes "shutter_1_250". Two names that
// differ in punctuation alone would collide.
INSTANTIATE_TEST_SUITE_P(Table, PropertyRules, testing::ValuesIn(Cases()), [](const auto& info) {
    std::string name = info.param.name;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // have.
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
});

// Set and delete on such a property have to succeed without effect, so a caller can run them over
// all its properties without meeting an error.
TEST(PropertyRuleTable, ReadOnlyRowsNeitherWriteNorRemove) {
    auto* store = Store(kJpeg, kPlainModel, {Text(u"/$(MAKERNOTE)/{ushort=0x0007}", u"Firmware Version 1.0.0")});
    Policy policy;
    hlx::mxk::PropertyItemImpl* item = nullptr;
    ASSERT_EQ(hlx::mxk::PropertyItemImpl::Create(&item), 0);
    // Gives the item a complete block first, so that the sets below don't pass merely because
    // there was nothing to write.
    ASSERT_EQ(policy->GetPropertyValue(0x40000003, store, item), 0);
    // Marks the end of the calls made by filling the block; the loop below looks at later ones
    // only.
    const std::size_t filled = store->Calls().size();
    for (std::uint32_t id : {0x40000003u, 0x40000009u, 0x40000039u}) {
        // Any result that isn't negative is accepted, since failures have the top bit set.
        EXPECT_GE(policy->SetPropertyValue(id, store, item), 0);
        EXPECT_GE(policy->DeletePropertyValue(id, store), 0);
    }
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix. A "set:" or any other kind of call fails and is printed.
    for (std::size_t i = filled; i < store->Calls().size(); ++i)
        EXPECT_EQ(store->Calls()[i].rfind("get:", 0), 0u) << store->Calls()[i];
    // An identifier no row holds.
    for (std::uint32_t id : {0x40000001u, 0x4000FFFFu, 0x00000000u}) {
        // All three calls give the same code for an unknown identifier, whatever the item holds.
        // Zero is asked as well, because 0 in a row stands for any property and must not turn into
        // an identifier of its own.
        EXPECT_EQ(policy->GetPropertyValue(id, store, item), static_cast<std::int32_t>(0x8020E000));
        EXPECT_EQ(policy->SetPropertyValue(id, store, item), static_cast<std::int32_t>(0x8020E000));
        EXPECT_EQ(policy->DeletePropertyValue(id, store), static_cast<std::int32_t>(0x8020E000));
    }
    item->Release();
    store->Release();
}

// Follows one property through get, set, get and delete with the same item and store, so each step
// relies on the one before and the results are fatal.
TEST(PropertyRuleTable, TheRawRecordIsReadWrittenAndRemoved) {
    auto* store = Store(kJpeg, kPlainModel, {Bytes(u"/$(MAKERNOTE)/{ushort=0x4015}", {1, 2, 3})});
    Policy policy;
    hlx::mxk::PropertyItemImpl* item = nullptr;
    ASSERT_EQ(hlx::mxk::PropertyItemImpl::Create(&item), 0);
    ASSERT_EQ(policy->GetPropertyValue(0x80000056, store, item), 0);
    // Presence 1 and length 3, each low byte first, then the bytes as stored. The record has no
    // fixed size: the block is 8 + 3 = 11 bytes long.
    EXPECT_EQ(item->Bytes(), (std::vector<std::uint8_t>{1, 0, 0, 0, 3, 0, 0, 0, 1, 2, 3}));
    const std::uint8_t changed[3] = {9, 8, 7};
    // Replaces the data alone. The presence and length words from the get still fit, as the new
    // data has three bytes too; with another size the length word would have to be changed along
    // with it.
    ASSERT_EQ(item->WriteBytes(8, changed, 3), 0);
    ASSERT_EQ(policy->SetPropertyValue(0x80000056, store, item), 0);
    // Asks the store again, so the set must have left a value there that the rule can still read.
    ASSERT_EQ(policy->GetPropertyValue(0x80000056, store, item), 0);
    EXPECT_EQ(item->Bytes(), (std::vector<std::uint8_t>{1, 0, 0, 0, 3, 0, 0, 0, 9, 8, 7}));
    ASSERT_EQ(policy->DeletePropertyValue(0x80000056, store), 0);
    // Checked in the store itself, because a result of 0 is also what a read-only row gives for a
    // delete that removes nothing.
    EXPECT_FALSE(store->Has(u"/$(MAKERNOTE)/{ushort=0x4015}"));
    item->Release();
    store->Release();
}

// Covers two helpers directly that the table above reaches only through whole blocks: the rounding
// to exposure steps and the way a record handler treats the phase.
TEST(PropertyRuleHandlers, StepRationalAndThePhaseRule) {
    struct Step {
        double x;
        // Denominator first, so {3, 1} is one third.
        Rational r;
    };
    // Steps are written as whole numbers, halves or thirds: 0.3 becomes 1/3, 0.7 becomes 2/3 and
    // 1.5 becomes 3/2. The sign goes into the numerator as an unsigned word, so -0.7 is {3, -2}.
    // Zero and NaN both give {0, 0}, the same pair as a missing value.
    for (const Step& s : {Step{0, {0, 0}}, Step{0.3, {3, 1}}, Step{0.5, {2, 1}}, Step{0.7, {3, 2}},
                          Step{-0.7, {3, static_cast<std::uint32_t>(-2)}}, Step{1.5, {2, 3}}, Step{-2, {1, static_cast<std::uint32_t>(-2)}},
                          Step{std::nan(""), {0, 0}}}) {
        SCOPED_TRACE(s.x);
        EXPECT_EQ(metarules::StepRational(s.x), s.r);
    }
    // Left empty on purpose for what follows: the handler has to give its results without finding
    // any location value.
    auto* store = Store(kJpeg, kPlainModel, {});
    hlx::mxk::PropertyItemImpl* item = nullptr;
    ASSERT_EQ(hlx::mxk::PropertyItemImpl::Create(&item), 0);
    auto handler = metarules::Handler<metarules::LocationRecord>;
    // Set and delete are accepted and do nothing, which is what makes the location rows read-only.
    // Delete has no item, so the handler must not touch that pointer in phase 4.
    EXPECT_EQ(handler(store, 2, item, nullptr), 0);
    EXPECT_EQ(handler(store, 4, nullptr, nullptr), 0);
    // The phases are the single values 1, 2 and 4. A 3 is not get and set together but an unknown
    // phase, and it is refused.
    EXPECT_EQ(handler(store, 3, item, nullptr), static_cast<std::int32_t>(0xC022C003));
    // Without a buffer of the pass the handler makes its own.
    EXPECT_EQ(handler(store, 1, item, nullptr), metarules::kHandled);
    // The handler sizes the block itself, to the full record even though the store holds nothing,
    // so the fixed offsets of the fields exist for every reader.
    EXPECT_EQ(item->Bytes().size(), metarules::records::kGpsRecordEnd);
    item->Release();
    store->Release();
}

}  // namespace property_rules_test
}  // namespace
