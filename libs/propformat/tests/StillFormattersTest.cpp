// The still-image formatters of the first rows, shooting assist, exposure and
// ISO, lens and image format, movie and flash: each through its format row,
// on the core's own property items holding exact record bytes, with the
// module's real texts. Every case states the whole sequence of display calls.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "libs/propformat/PropFormatTables.h"
#include "libs/propformat/ResourceModule.h"
#include "libs/propformat/tests/FormatterCases.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace propformat::test {
namespace {
namespace still_formatters_test {

// Value asked: the text, then the validity fixed; `twice` for the typed
// members that finish once for the value and once always.
Calls Shown(const std::string& text, bool valid) {
    // Order matters here: a formatter that fixed the validity before the value would fail against
    // this list. Only the middle entry follows `valid`; the last is "fixed:1" for an invalid text
    // as well, so Shown("", false) is value:, valid:0, fixed:1.
    return {"value:" + text, std::string("valid:") + (valid ? "1" : "0"), "fixed:1"};
}
// Extends Shown instead of repeating it, so both forms stay in step. ShownTwice("Daylight", true)
// gives value:Daylight, valid:1, fixed:1, valid:1, fixed:1: the second finish repeats the validity
// but not the text.
Calls ShownTwice(const std::string& text, bool valid) {
    Calls c = Shown(text, valid);
    // Index 1 is the validity entry, which ties this line to the order used in Shown. Passing an
    // element of the vector to its own push_back is allowed even when the vector has to grow.
    c.push_back(c[1]);
    c.push_back("fixed:1");
    return c;
}

// Adds nothing to the base; it only gives these tests a suite name of their own. The property
// factory, the texts, the row lookup and RunAll are all used through FormatterCases.
class StillFormatters : public FormatterCases {};

// Every row of these formatters: a null item returns 0 and makes no call.
TEST_F(StillFormatters, NullItemsMakeNoCall) {
    // A plain list, not derived from the format table: a row added there is not covered by this
    // test until its id is entered here. The cases further down take their ids from the same set.
    const std::uint32_t ids[] = {
        0x40000004, 0x40000005, 0x40000006, 0x40000048, 0x40000049, 0x4000004A, 0x4000017C, 0x40000172, 0x4000017B,
        0x40000184, 0x40000160, 0x40000161, 0x40000192, 0x40000162, 0x40000163, 0x40000196, 0x4000004B, 0x4000004C,
        0x40000164, 0x4000017F, 0x40000197, 0x40000198, 0x400001A5, 0x4000019C, 0x40000009, 0x4000000A, 0x4000000C,
        0x40000055, 0x40000045, 0x40000035, 0x400001AA, 0x4000000D, 0x4000000E, 0x4000002F, 0x4000000F, 0x40000011,
        0x400001A0, 0x400001A6, 0x4000019B, 0x40000018, 0x40000014, 0x4000004D, 0x40000015, 0x40000054, 0x40000171,
        0x40000165, 0x40000017, 0x40000016, 0x4000016A, 0x400001AD, 0x4000019D, 0x4000019E, 0x4000016C, 0x4000016D,
        0x4000016E, 0x4000016F, 0x4000017D, 0x40000170, 0x40000019, 0x4000001A, 0x40000059, 0x40000181, 0x40000182,
        0x4000001B, 0x4000001D, 0x4000001C, 0x4000003B, 0x40000046};
    for (std::uint32_t id : ids) {
        // Names the row in hexadecimal on a failure, since the loop would otherwise report the
        // same source position for each id. The hex setting lives in this temporary message and
        // does not leak into other output.
        SCOPED_TRACE(testing::Message() << std::hex << id);
        PropertyFormatter f = RowFormatter(id);
        // The fatal form is needed because the pointer is called just below. A row without a
        // formatter therefore ends the whole test, and the ids after it are not tried in that run.
        ASSERT_NE(f, nullptr);
        // A new recorder for each row, so that calls made by one formatter cannot be blamed on the
        // next.
        RecordingDisplay d;
        // 0xF sets the four low request bits together, among them the 0x2 with which the cases
        // below ask for a value. With a narrower mask a formatter might stay silent just because
        // nothing was asked of it, and the null check would go untested.
        EXPECT_EQ(f(0xF, core_.Factory(), nullptr, &d, texts_.get()), 0);
        EXPECT_TRUE(d.calls.empty());
    }
}

// Covers the rows whose output depends on the locale or on a second word of the record. The locale
// variable is changed first, all cases run under it, and it is put back at the end, because the
// environment is shared by the whole process.
TEST_F(StillFormatters, DateOwnerModeAndScene) {
    const char* saved = std::getenv("LC_ALL");
    // Copied at once because a later setenv may invalidate the text getenv returned. After this
    // line `saved` serves only to tell an unset variable from a set one.
    const std::string keep = saved ? saved : "";
    // LC_ALL takes precedence over LANG and the other LC_ variables, so code that takes its locale
    // from the environment gets "C" on any machine. The date case relies on it: 01/15/24 is the
    // month-first form of that locale.
    setenv("LC_ALL", "C", 1);
    Bytes date(36), noYear(36), owner40, ownerLong, ownerEmpty;
    // Six consecutive words from offset 8: year at 8, month at 12, day at 16, hour at 20, minute
    // at 24 and second at 28 (8 + 4 * 5).
    for (int i = 0; i < 6; ++i)
        date.U32(8 + 4 * i, std::uint32_t(std::vector<int>{2024, 1, 15, 13, 45, 30}[i]));
    // Month and day are filled in but the year word at 8 is not. The case expects no value call,
    // yet still a valid finish.
    noYear.U32(12, 1).U32(16, 15);
    // 26 capitals and 14 small letters. The expected text stops after "abcde", which is 26 + 5 =
    // 31 characters, so this string must stay longer than 31 for the cut to be exercised.
    const std::u16string forty = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    // The length word counts bytes of UTF-16 with the terminator: 40 * 2 + 2 = 82. This case is
    // run with mask 0x1 and still expects the value, unlike most rows here, which want 0x2 for it.
    owner40.U32(4, 82).Text(8, forty);
    // Claims 100 bytes where "Ann" supplies far fewer, so the formatter has to compare the length
    // with the data it holds; an invalid finish and no text are expected.
    ownerLong.U32(4, 100).Text(8, u"Ann");
    // A length of 2 is the terminator alone: an owner that is recorded but empty, which finishes
    // as valid without a value call.
    ownerEmpty.U32(4, 2).Text(8, u"");
    // The default of 12 bytes ends exactly after the mode word at 8, which gives a record with no
    // scene word. That lets the cases show that 0x2B00 falls back to plain "Auto" both without a
    // scene and with scene 18, while scene 9 gives "Auto(B&W)".
    auto mode = [](std::uint32_t m, std::size_t size = 12, std::uint32_t scene = 0) {
        Bytes b(size);
        b.U32(8, m);
        // The scene word occupies bytes 36 to 39, so it is written only into records of at least
        // 40 bytes; otherwise the short records would no longer test the short path.
        if (size >= 40)
            b.U32(36, scene);
        return b;
    };
    // The word at 20 decides validity and the one at 24 is the key that picks the text. With
    // 0x7FFFFFFF at 20, the key 0x10001 still yields "Medium" but marked invalid. The 24-byte
    // record ends just before the key, so there is no text to show.
    Bytes effectHidden(28), effectShown(28), effectShort(24);
    effectHidden.U32(20, 0x7FFFFFFF).U32(24, 0x10001);
    effectShown.U32(20, 8).U32(24, 0x20001);
    // The tone is a signed word in the last four of 32 bytes: -1 reads "Slightly Cool". The -2
    // record is used with mask 0x1 to show that validity is reported even when the value is not
    // wanted.
    Bytes tone(32), toneCool(32);
    I32(tone, 28, -1);
    I32(toneCool, 28, -2);
    // The sign is part of the text: 5 gives "+5", -3 gives "-3" and 0 gives "0" with no sign. The
    // marker 0x7FFFFFFF is formatted like any number, as "+2147483647", and only the validity
    // tells it apart.
    auto bright = [](std::int32_t v) {
        Bytes b(36);
        // The return type is deduced as a plain Bytes, so the result is an object of its own and
        // no reference to the local `b` gets out. The other record builders that return through
        // std::move rely on the same rule.
        return std::move(I32(b, 32, v));
    };
    // Each row holds a label, the row id, the request mask, the item's bytes and the exact calls.
    // Similar rows differ on purpose: an unknown lighting value gives an empty text marked valid,
    // an unknown ambience an invalid one; with the value not asked for, brightness still finishes
    // while panning makes no call.
    RunAll({
        {"date", 0x40000004, 0x2, date, {"value:01/15/24 13:45:30", "valid:1", "fixed:1"}},
        {"date without a year", 0x40000004, 0x2, noYear, Finished(true)},
        {"owner of 40 characters", 0x40000005, 0x1, owner40, {"value:ABCDEFGHIJKLMNOPQRSTUVWXYZabcde", "valid:1", "fixed:1"}},
        {"owner length past the data", 0x40000005, 0x2, ownerLong, Finished(false)},
        {"owner empty", 0x40000005, 0x2, ownerEmpty, Finished(true)},
        {"mode 0x2300", 0x40000006, 0x2, mode(0x2300), Shown("Movie(Dramatic B&W)", true)},
        {"mode 0x2B00 scene 9", 0x40000006, 0x2, mode(0x2B00, 40, 9), Shown("Auto(B&W)", true)},
        {"mode 0x2B00 scene 18", 0x40000006, 0x2, mode(0x2B00, 40, 18), Shown("Auto", true)},
        {"mode 0xA00 scene 17", 0x40000006, 0x2, mode(0xA00, 40, 17), Shown("Enhanced auto(AUTO3)", true)},
        {"mode 0x2B00 without scene word", 0x40000006, 0x2, mode(0x2B00), Shown("Auto", true)},
        {"mode 0x2400 shares its text", 0x40000006, 0x2, mode(0x2400), Shown("Movie(Miniature effect movie)", true)},
        {"mode program", 0x40000006, 0x2, mode(0x4), Shown("Program AE", true)},
        {"mode not asked for", 0x40000006, 0x1, mode(0x4), Finished(true)},
        {"mode unrecorded", 0x40000006, 0x2, mode(0xFFFFFFFF), Shown("", false)},
        {"mode unknown", 0x40000006, 0x2, mode(0x9999), Shown("", false)},
        {"mode item of 8 bytes", 0x40000006, 0x2, Sized(8), Finished(false)},
        {"lighting daylight", 0x40000048, 0x2, U32At(16, 12, 1), ShownTwice("Daylight", true)},
        {"lighting without text", 0x40000048, 0x2, U32At(16, 12, 99), ShownTwice("", true)},
        {"lighting unrecorded", 0x40000048, 0x2, U32At(16, 12, 0x7FFFFFFF), ShownTwice("", false)},
        {"lighting too short", 0x40000048, 0x2, Sized(15), Finished(false)},
        {"ambience vivid", 0x40000049, 0x2, U32At(24, 20, 1), ShownTwice("Vivid", true)},
        {"ambience unknown", 0x40000049, 0x2, U32At(24, 20, 9), ShownTwice("", false)},
        {"effect hidden by its presence word", 0x4000004A, 0x2, effectHidden, Shown("Medium", false)},
        {"effect sepia", 0x4000004A, 0x2, effectShown, Shown("Sepia", true)},
        {"effect without its key", 0x4000004A, 0x2, effectShort, Finished(false)},
        {"tone slightly cool", 0x40000172, 0x2, tone, ShownTwice("Slightly Cool", true)},
        {"tone cool, not asked", 0x40000172, 0x1, toneCool, Finished(true)},
        {"brightness 0", 0x4000017C, 0x2, bright(0), Shown("0", true)},
        {"brightness 5", 0x4000017C, 0x2, bright(5), Shown("+5", true)},
        {"brightness -3", 0x4000017C, 0x2, bright(-3), Shown("-3", true)},
        {"brightness unrecorded", 0x4000017C, 0x2, bright(0x7FFFFFFF), Shown("+2147483647", false)},
        {"brightness not asked", 0x4000017C, 0x4, bright(5), Finished(true)},
        {"panning max", 0x4000017B, 0x2, U32At(12, 8, 2), Shown("Effect: max", true)},
        {"panning unrecorded", 0x4000017B, 0x2, U32At(12, 8, 0xFFFFFFFF), Shown("", false)},
        {"panning not asked", 0x4000017B, 0x1, U32At(12, 8, 2), kNone},
    });
    // An unset variable must go back to unset, because setting it to an empty string would leave
    // behind a variable that did not exist before.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

// Covers the rows that mostly read one on/off or choice word. The point to watch is how each
// treats unset, zero and short items, since neighbouring rows differ in this.
TEST_F(StillFormatters, ShootingAssist) {
    // The last word switches the HDR shooting row: with 1 the item is renamed "HDR Mode" before
    // anything else, and mode 1 loses its text, while with 0 mode 1 is "Enable". The fixed words
    // at 20, 24 and 28 hold unset, 1 and 0, in line with the empty effect, the valid align and the
    // "Disable" of ghost.
    auto hdr = [](std::uint32_t mode, std::uint32_t range, std::uint32_t flag) {
        Bytes b(36);
        b.U32(8, mode).U32(12, range).U32(20, 0xFFFFFFFF).U32(24, 1).U32(28, 0).U32(32, flag);
        return b;
    };
    // One record serves three rows: 1 at offset 8 switches multiple exposure on, 2 at 12 selects
    // "Bright(Comparative)" and 3 at 16 is the number of exposures.
    Bytes multi(20);
    multi.U32(8, 1).U32(12, 2).U32(16, 3);
    // Zero means different things by field: at 8 it gives an empty invalid text, at 16 it is a
    // real count shown as "0". The control word is unset here, so the "Additive" case, which needs
    // a zero at 12, builds its own record.
    Bytes multiZero(20);
    multiZero.U32(8, 0).U32(12, 0xFFFFFFFF).U32(16, 0);
    // With all three words unset, the control row still makes a value call with an empty text,
    // whereas the exposures row finishes as invalid without one.
    Bytes multiUnset(20);
    multiUnset.U32(8, 0xFFFFFFFF).U32(12, 0xFFFFFFFF).U32(16, 0xFFFFFFFF);
    // The short sizes are one byte under what the record needs: 11 for a word at 8 to 11, 19 for
    // the 20-byte record, 35 for the 36-byte one. Those finish as invalid, but focus bracketing
    // with 9 bytes makes no call at all. The limit row takes 0 as its unset value, where others
    // use all ones.
    RunAll({
        {"no data: HDR (PQ)", 0x40000184, 0x2, Sized(0), Finished(false)},
        {"no data: limit", 0x40000192, 0x2, Sized(11), Finished(false)},
        {"no data: HDR shooting", 0x40000160, 0x2, Sized(35), Finished(false)},
        {"no data: dynamic range", 0x40000161, 0x2, Sized(0), Finished(false)},
        {"no data: HDR effect", 0x40000162, 0x2, Sized(0), Finished(false)},
        {"no data: align", 0x40000163, 0x2, Sized(0), Finished(false)},
        {"no data: ghost", 0x40000196, 0x2, Sized(0), Finished(false)},
        {"no data: multiple exposure", 0x4000004B, 0x2, Sized(19), Finished(false)},
        {"no data: control", 0x4000004C, 0x2, Sized(0), Finished(false)},
        {"no data: exposures", 0x40000164, 0x2, Sized(0), Finished(false)},
        {"HDR (PQ) unset", 0x40000184, 0x2, U16At(10, 8, 0xFFFF), Shown("", false)},
        {"HDR (PQ) on", 0x40000184, 0x2, U16At(10, 8, 1), Shown("Enable", true)},
        {"limit at its unset value", 0x40000192, 0x2, U32At(12, 8, 0), Shown("", false)},
        {"limit 1000 nits", 0x40000192, 0x2, U32At(12, 8, 4), Shown("1000 nits", true)},
        {"HDR shooting renamed, no text for 1", 0x40000160, 0x2, hdr(1, 0, 1), {"name:HDR Mode", "value:", "valid:0", "fixed:1"}},
        {"HDR shooting renamed, name not asked", 0x40000160, 0x4, hdr(2, 0, 1), {"name:HDR Mode", "valid:1", "fixed:1"}},
        {"HDR shooting moving subjects", 0x40000160, 0x2, hdr(3, 0, 1), {"name:HDR Mode", "value:Moving sub.", "valid:1", "fixed:1"}},
        {"HDR shooting on", 0x40000160, 0x2, hdr(1, 0, 0), Shown("Enable", true)},
        {"HDR shooting unrecorded", 0x40000160, 0x2, hdr(0xFFFFFFFF, 0, 0), Shown("", false)},
        {"dynamic range auto", 0x40000161, 0x2, hdr(2, 0, 0), Shown("Auto", true)},
        {"dynamic range 2", 0x40000161, 0x2, hdr(2, 2, 0), Shown("+-2", true)},
        {"dynamic range 3, not asked", 0x40000161, 0x1, hdr(2, 3, 0), Finished(true)},
        {"dynamic range 7", 0x40000161, 0x2, hdr(2, 7, 0), Shown("", false)},
        {"HDR effect unset", 0x40000162, 0x2, hdr(2, 0, 0), Shown("", false)},
        {"align enable, not asked", 0x40000163, 0x1, hdr(2, 0, 0), Finished(true)},
        {"ghost disable", 0x40000196, 0x2, hdr(2, 0, 0), Shown("Disable", true)},
        {"multiple exposure on", 0x4000004B, 0x2, multi, Shown("Enable", true)},
        {"multiple exposure off", 0x4000004B, 0x2, multiZero, Shown("", false)},
        {"control bright", 0x4000004C, 0x2, multi, Shown("Bright(Comparative)", true)},
        {"control additive", 0x4000004C, 0x2, std::move(Bytes(20).U32(12, 0)), Shown("Additive", true)},
        {"control unset", 0x4000004C, 0x2, multiUnset, Shown("", false)},
        {"exposures 3", 0x40000164, 0x2, multi, Shown("3", true)},
        {"exposures 0", 0x40000164, 0x2, multiZero, Shown("0", true)},
        {"exposures unset", 0x40000164, 0x2, multiUnset, Finished(false)},
        {"focus bracketing on", 0x4000017F, 0x2, U16At(10, 8, 1), Shown("Enable", true)},
        {"focus bracketing 0", 0x4000017F, 0x2, U16At(10, 8, 0), Shown("", false)},
        {"focus bracketing not asked", 0x4000017F, 0x1, U16At(10, 8, 1), kNone},
        {"focus bracketing of 9 bytes", 0x4000017F, 0x2, Sized(9), kNone},
        {"smoothing on", 0x40000197, 0x2, U32At(12, 8, 1), Shown("Enable", true)},
        {"smoothing unset", 0x40000197, 0x2, U32At(12, 8, 0xFFFFFFFF), Shown("", false)},
        {"crop depth on", 0x40000198, 0x2, U32At(12, 8, 1), Shown("Enable", true)},
        {"upscaling on", 0x400001A5, 0x2, U16At(10, 8, 1), Shown("Enable", true)},
        {"upscaling unset", 0x400001A5, 0x2, U16At(10, 8, 0xFFFF), Shown("", false)},
        {"high resolution shot on", 0x4000019C, 0x2, U16At(10, 8, 1), Shown("Enable", true)},
    });
}

// Covers the rows that turn stored fractions into text. The record builders take readable numbers
// and place them at the offsets the formatters read, so most cases differ only in the numbers
// given.
TEST_F(StillFormatters, ExposureAndIso) {
    // The kind at 8 decides how the bytes from 18 are read: 9 as a fraction, 5 as a 16-bit count
    // of tenths, 8 as a double. The record is 26 bytes long because the fraction and the double
    // both end there. Another kind, such as 3, gives an empty text that is still valid.
    auto shutter = [](std::uint32_t kind, std::uint16_t mode) {
        Bytes b(26);
        b.U32(8, kind).U16(12, mode);
        return b;
    };
    // The mode word separates two ways to print the same fraction. With 0 it is printed as stored,
    // so 13/10 stays "13/10"; with 1 it becomes one over the quotient with one decimal: 2/25 is 25
    // / 2 = 12.5, hence "1/12.5", and 1/250 is "1/250.0".
    Bytes tv250 = shutter(9, 0), tv250m = shutter(9, 1), tv12 = shutter(9, 1), tv13 = shutter(9, 0);
    Ratio(tv250, 18, 1, 250);
    Ratio(tv250m, 18, 1, 250);
    Ratio(tv12, 18, 2, 25);
    Ratio(tv13, 18, 13, 10);
    // Tenths are divided by ten and a zero decimal is dropped: 3 gives "0.3", 25 gives "2.5" and
    // 300 gives "30".
    Bytes tenths3 = shutter(5, 0), tenths25 = shutter(5, 0), tenths300 = shutter(5, 0), seconds = shutter(8, 0);
    tenths3.U16(18, 3);
    tenths25.U16(18, 25);
    tenths300.U16(18, 300);
    F64(seconds, 18, 0.5);
    // The second fraction at 16 is added after the main one, as in "5.6 1/3", and is left out when
    // it is 0/0. It is not shown on its own: with a main fraction of 0/0 and 1/3 behind it, the
    // text is empty and invalid.
    auto aperture = [](std::uint32_t num, std::uint32_t den, std::uint32_t bnum = 0, std::uint32_t bden = 0) {
        Bytes b(24);
        Ratio(b, 8, num, den);
        return std::move(Ratio(b, 16, bnum, bden));
    };
    // The head word governs only validity: with 0, 4/3 is still shown as "+1 1/3" but marked
    // invalid. Zeros need care, as 0/3 gives an empty valid text, 0/0 gives "0" and 5/0 is
    // invalid. The casts keep the bits of a negative numerator, so -2 reads back as -2.
    auto comp = [](std::uint32_t head, std::int32_t num, std::int32_t den) {
        Bytes b(16);
        b.U32(0, head);
        return std::move(Ratio(b, 8, static_cast<std::uint32_t>(num), static_cast<std::uint32_t>(den)));
    };
    // Kind 16 reads a signed fraction at offset 16 and kind 8 a double at the same place. The
    // temporary lives until the end of the return statement, so its content can still be moved
    // into the result.
    auto digital = [](std::uint32_t kind) { return std::move(Bytes(24).U32(8, kind)); };
    // The zero record gets no value of its own and stands for 0.0, which is expected to be empty
    // and invalid, unlike the 0.3 written below.
    Bytes digitalThird = digital(16), digitalZero = digital(8), digitalPoint = digital(8);
    Ratio(digitalThird, 16, static_cast<std::uint32_t>(-1), 3);
    F64(digitalPoint, 16, 0.3);
    // Shared by three rows. For ISO the number at 8 wins when it is not zero, so 25600 with 1 at
    // 12 is still "25600"; with 0 the word at 12 decides, 1 giving "Auto" and 2 no call. For auto
    // ISO the word at 12 picks ON or OFF, and OFF is valid only if the number at 8 is set.
    auto iso = [](std::uint32_t value, std::uint32_t word12, std::int32_t num = 0, std::int32_t den = 0) {
        Bytes b(24);
        b.U32(8, value).U32(12, word12);
        return std::move(Ratio(b, 16, static_cast<std::uint32_t>(num), static_cast<std::uint32_t>(den)));
    };
    // INT_MIN / -1 does not fit an int, and dividing it directly is undefined in C++, so this case
    // holds the formatter to a defined result, "-2147483648". Whole parts are split off with the
    // sign in front: -4/3 is "-1 1/3". Bracketing 0/3 reads "0", where compensation 0/3 is empty.
    RunAll({
        {"shutter of 11 bytes", 0x40000009, 0x2, Sized(11), Shown("", false)},
        {"shutter 1/250", 0x40000009, 0x2, tv250, Shown("1/250", true)},
        {"shutter 1/250 in the 1/x form", 0x40000009, 0x2, tv250m, Shown("1/250.0", true)},
        {"shutter 2/25 in the 1/x form", 0x40000009, 0x2, tv12, Shown("1/12.5", true)},
        {"shutter 13/10", 0x40000009, 0x2, tv13, Shown("13/10", true)},
        {"shutter 3 tenths", 0x40000009, 0x2, tenths3, Shown("0.3", true)},
        {"shutter 25 tenths", 0x40000009, 0x2, tenths25, Shown("2.5", true)},
        {"shutter 300 tenths", 0x40000009, 0x2, tenths300, Shown("30", true)},
        {"shutter in seconds", 0x40000009, 0x2, seconds, Shown("0.5", true)},
        {"shutter of another kind", 0x40000009, 0x2, shutter(3, 0), Shown("", true)},
        {"shutter not asked", 0x40000009, 0x1, tv250, kNone},
        {"aperture 5.6", 0x4000000A, 0x2, aperture(56, 10), Shown("5.6", true)},
        {"aperture 16", 0x4000000A, 0x2, aperture(16, 1), Shown("16", true)},
        {"aperture with eighths", 0x4000000A, 0x2, aperture(56, 10, 1, 3), Shown("5.6 1/3", true)},
        {"aperture none", 0x4000000A, 0x2, aperture(0, 0, 1, 3), Shown("", false)},
        {"aperture not asked", 0x4000000A, 0x5, aperture(56, 10), kNone},
        {"compensation without its flag", 0x4000000C, 0x2, comp(0, 4, 3), Shown("+1 1/3", false)},
        {"compensation 0/3", 0x4000000C, 0x2, comp(1, 0, 3), Shown("", true)},
        {"compensation 0/0", 0x4000000C, 0x2, comp(1, 0, 0), Shown("0", true)},
        {"compensation 5/0", 0x4000000C, 0x2, comp(1, 5, 0), Shown("", false)},
        {"compensation -2/3", 0x4000000C, 0x2, comp(1, -2, 3), Shown("-2/3", true)},
        {"bracketing +2", 0x40000055, 0x2, comp(1, 4, 2), Shown("+2", true)},
        {"micro-adjustment without plus", 0x40000045, 0x2, comp(1, 4, 3), Shown("1 1/3", true)},
        {"digital compensation -1/3", 0x40000035, 0x2, digitalThird, Shown("-1/3", true)},
        {"digital compensation 0.0", 0x40000035, 0x2, digitalZero, Shown("", false)},
        {"digital compensation 0.3", 0x40000035, 0x2, digitalPoint, Shown("0.3", true)},
        {"digital compensation other kind", 0x40000035, 0x2, digital(7), Shown("", false)},
        {"ND filter on", 0x400001AA, 0x2, U16At(10, 8, 1), Shown("On", true)},
        {"ND filter unset", 0x400001AA, 0x2, U16At(10, 8, 0xFFFF), Shown("", false)},
        {"ND filter of 9 bytes", 0x400001AA, 0x2, Sized(9), kNone},
        {"ISO 100", 0x4000000D, 0x2, iso(100, 0), Shown("100", true)},
        {"ISO 25600", 0x4000000D, 0x2, iso(25600, 1), Shown("25600", true)},
        {"ISO auto", 0x4000000D, 0x2, iso(0, 1), Shown("Auto", true)},
        {"ISO 0 untouched", 0x4000000D, 0x2, iso(0, 2), kNone},
        {"auto ISO off while on", 0x4000000E, 0x2, iso(1, 0), Shown("OFF", true)},
        {"auto ISO off", 0x4000000E, 0x2, iso(0, 0), Shown("OFF", false)},
        {"auto ISO on", 0x4000000E, 0x2, iso(0, 1), Shown("ON", true)},
        {"auto ISO unset", 0x4000000E, 0x2, iso(1, 0xFFFFFFFF), Shown("", false)},
        {"bracketing 0/3", 0x4000002F, 0x2, iso(0, 0, 0, 3), Shown("0", true)},
        {"bracketing 5/0", 0x4000002F, 0x2, iso(0, 0, 5, 0), Shown("", false)},
        {"bracketing 1/3", 0x4000002F, 0x2, iso(0, 0, 1, 3), Shown("+1/3", true)},
        {"bracketing -3/3", 0x4000002F, 0x2, iso(0, 0, -3, 3), Shown("-1", true)},
        {"bracketing -4/3", 0x4000002F, 0x2, iso(0, 0, -4, 3), Shown("-1 1/3", true)},
        {"bracketing INT_MIN/-1", 0x4000002F, 0x2, iso(0, 0, INT_MIN, -1), Shown("-2147483648", true)},
        {"bracketing not asked", 0x4000002F, 0x1, iso(0, 0, 1, 3), kNone},
    });
}

// Covers rows that add a unit and rows that compose a text from several parts. The unit is set
// before the value and also when no value is asked for, so the cases without a value still list
// "unit:mm".
TEST_F(StillFormatters, LensAndImageFormat) {
    // Kind 9 selects the focal range, with the short end at 16 and the long end at 24. The cases
    // use a denominator of 0 and still expect the numerator as the length, 50/0 being "50.0".
    // Equal ends collapse to one number, and a short end of 0 is shown but makes the item invalid.
    auto range = [](std::uint32_t n16, std::uint32_t d16, std::uint32_t n24, std::uint32_t d24) {
        Bytes b(32);
        b.U32(8, 9);
        Ratio(b, 16, n16, d16);
        return std::move(Ratio(b, 24, n24, d24));
    };
    // Kind 17 selects the name stored from offset 16. The word at 12 holds 12 and the expected
    // text is the first 13 of the 22 characters, "Fixture Stere", so word, text and expectation
    // have to be changed together.
    Bytes named(60);
    named.U32(8, 17).U32(12, 12).Text(16, u"Fixture Stereo Fisheye");
    // Here a denominator of 0 gives an empty invalid value, in contrast to the lens range above.
    // The unit call is made in both cases.
    auto focal = [](std::uint32_t num, std::uint32_t den) {
        Bytes b(16);
        return std::move(Ratio(b, 8, num, den));
    };
    // The last field adds the crop note: 13 appends " (Super 35mm crop)" and 0 appends nothing. A
    // height of 0 empties the whole text, even with a crop given.
    auto size = [](std::uint32_t w, std::uint32_t h, std::uint16_t c) { return std::move(Bytes(18).U32(8, w).U32(12, h).U16(16, c)); };
    // The quality word carries a variant in its top bits: 0x10010000 is 0x10000 (RAW) plus
    // 0x10000000, giving "RAW(Compact raw)". With the variant bit alone the remainder is 0, which
    // reads "Superfine". Blur 3 is shown as three stars, and blur 0 is invalid even when the value
    // is not asked for.
    RunAll({
        {"lens range of one length", 0x4000000F, 0x2, range(50, 0, 50, 0), {"unit:mm", "value:50.0", "valid:1", "fixed:1"}},
        {"lens range, short end kept first", 0x4000000F, 0x2, range(24, 0, 105, 0), {"unit:mm", "value:24.0 - 105.0", "valid:1", "fixed:1"}},
        {"lens range without a short end", 0x4000000F, 0x2, range(0, 0, 50, 0), {"unit:mm", "value:0.0 - 50.0", "valid:0", "fixed:1"}},
        {"lens range, value not asked", 0x4000000F, 0x1, range(24, 0, 105, 0), {"unit:mm"}},
        {"lens name of 13 characters", 0x4000000F, 0x2, named, Shown("Fixture Stere", true)},
        {"lens kind 0", 0x4000000F, 0x2, Sized(16), Shown("", false)},
        {"focal length 50", 0x40000011, 0x2, focal(50, 1), {"unit:mm", "value:50.0", "valid:1", "fixed:1"}},
        {"focal length without denominator", 0x40000011, 0x2, focal(50, 0), {"unit:mm", "value:", "valid:0", "fixed:1"}},
        {"focal length, value not asked", 0x40000011, 0x4, focal(50, 1), {"unit:mm"}},
        {"blur 0", 0x400001A0, 0x2, U32At(12, 8, 0), ShownTwice("", false)},
        {"blur 0, not asked", 0x400001A0, 0x1, U32At(12, 8, 0), Finished(false)},
        {"blur 3", 0x400001A0, 0x2, U32At(12, 8, 3), ShownTwice("***", true)},
        {"blur too short", 0x400001A0, 0x2, Sized(11), Finished(false)},
        {"detect priority AE", 0x400001A6, 0x2, U16At(10, 8, 1), ShownTwice("Enable", true)},
        {"tele-converter 0x1001", 0x4000019B, 0x2, U16At(10, 8, 0x1001), ShownTwice("3.2x", true)},
        {"tele-converter unset", 0x4000019B, 0x1, U16At(10, 8, 0xFFFF), Finished(false)},
        {"quality RAW", 0x40000018, 0x2, U32At(12, 8, 0x10000), Shown("RAW", true)},
        {"quality normal", 0x40000018, 0x2, U32At(12, 8, 2), Shown("Normal", true)},
        {"quality unset", 0x40000018, 0x2, U32At(12, 8, 0xFFFFFFFF), Shown("", false)},
        {"quality unknown", 0x40000018, 0x2, U32At(12, 8, 0x12345), Shown("", false)},
        {"quality RAW with variant", 0x40000018, 0x2, U32At(12, 8, 0x10010000), Shown("RAW(Compact raw)", true)},
        {"quality variant alone", 0x40000018, 0x2, U32At(12, 8, 0x10000000), Shown("Superfine(Compact raw)", true)},
        {"quality not asked", 0x40000018, 0x1, U32At(12, 8, 2), kNone},
        {"size 6000x4000", 0x40000014, 0x2, size(6000, 4000, 0), Shown("6000x4000", true)},
        {"size 6000 by 0", 0x40000014, 0x2, size(6000, 0, 13), Shown("", false)},
        {"size with crop", 0x40000014, 0x2, size(6000, 4000, 13), Shown("6000x4000 (Super 35mm crop)", true)},
        {"aspect of 12 bytes", 0x4000004D, 0x2, U32At(12, 8, 1), kNone},
        {"aspect 15", 0x4000004D, 0x2, U32At(16, 8, 15), Shown("1.6x (crop)/16:9", true)},
        {"aspect 0x10D", 0x4000004D, 0x2, U32At(16, 8, 0x10D), Shown("1.4x (crop)", true)},
        {"aspect 0x7FFF", 0x4000004D, 0x2, U32At(16, 8, 0x7FFF), Shown("", false)},
        {"aspect 3:2", 0x4000004D, 0x2, U32At(16, 8, 0), Shown("3:2", true)},
    });
}

// Most rows read a field of one 42-byte record, and several of the small items test where a field
// starts to be readable. The rate and time rows report validity before the value, the reverse of
// Shown, so their expected calls are written out in full.
TEST_F(StillFormatters, Movie) {
    // The movie record: flag, exposure, compression, time, rate, quality,
    // movie AF and open gate.
    auto movie = [](std::uint32_t exposure, std::uint32_t quality, std::uint16_t af, std::uint16_t gate) {
        // Offsets are flag 8, exposure 10, compression 14, time 18, rate 26, quality 34, movie AF
        // 38 and open gate 40, which ends at 42. An unset exposure also silences the quality row,
        // even though the quality word itself is recorded.
        Bytes b(42);
        b.U16(8, 1).U32(10, exposure).U32(14, 3).U32(34, quality).U16(38, af).U16(40, gate);
        return b;
    };
    // The text has two decimals, so 25/1 is "25.00" and 30000/1001 is "29.97", but 24000/1001
    // keeps three as "23.976". A denominator of 0 gives an invalid finish and no value.
    auto rate = [](std::uint32_t num, std::uint32_t den, std::size_t size = 42) {
        Bytes b(size);
        return std::move(Ratio(b, 26, num, den));
    };
    // The quotient is shown with one decimal whatever the denominator: 125/10 is "12.5 seconds"
    // and 7/2 is "3.5 seconds". A time of 0 counts as not recorded.
    auto time = [](std::uint32_t num, std::uint32_t den) {
        Bytes b(42);
        return std::move(Ratio(b, 18, num, den));
    };
    // The mode at 8 affects the validity of the other fields but not their text: sharpness 3 reads
    // "3" in mode 0 and mode 1 alike, yet is invalid in mode 0. The saturation word at 16 is
    // always the unrecorded marker and the one at 20 always 0, for the saturation and hue cases.
    auto log = [](std::uint32_t mode, std::int32_t sharpness, std::uint32_t matrix) {
        Bytes b(28);
        b.U32(8, mode).U32(16, 0x7FFFFFFF).U32(20, 0).U32(24, matrix);
        return std::move(I32(b, 12, sharpness));
    };
    // The three earliest fields need more than their own bytes: a flag ending at byte 10 gives no
    // call in a 10-byte item but is read in one of 11, and exposure and compression are likewise
    // silent at 14 and 18 bytes. Gamma 0x24 has two table entries, and the first must win.
    RunAll({
        {"movie flag of 10 bytes", 0x40000015, 0x2, U16At(10, 8, 1), kNone},
        {"movie flag set", 0x40000015, 0x2, U16At(11, 8, 1), Shown("", true)},
        {"movie flag clear", 0x40000015, 0x2, U16At(12, 8, 0), Shown("", false)},
        {"exposure of 14 bytes", 0x40000054, 0x2, Sized(14), kNone},
        {"exposure manual", 0x40000054, 0x2, movie(1, 0, 1, 1), Shown("Manual", true)},
        {"exposure auto", 0x40000054, 0x2, movie(0, 0, 1, 1), Shown("Auto", true)},
        {"exposure unset", 0x40000054, 0x2, movie(0xFFFFFFFF, 0, 1, 1), Shown("", false)},
        {"compression HEVC", 0x40000171, 0x2, movie(0, 0, 1, 1), Shown("H.265 / HEVC", true)},
        {"compression of 18 bytes", 0x40000171, 0x2, Sized(18), kNone},
        {"quality without movie settings", 0x40000165, 0x2, movie(0xFFFFFFFF, 0, 1, 1), kNone},
        {"quality ALL-I", 0x40000165, 0x2, movie(0, 0, 1, 1), Shown("Low compression(intra frame, ALL-I)", true)},
        {"quality not asked", 0x40000165, 0x1, movie(0, 0, 1, 1), kNone},
        {"quality unset", 0x40000165, 0x2, movie(0, 0xFFFFFFFF, 1, 1), Shown("", false)},
        {"movie AF on", 0x4000016A, 0x2, movie(0, 0, 1, 0xFFFF), Shown("Enable", true)},
        {"open gate on", 0x400001AD, 0x2, movie(0, 0, 0xFFFF, 1), Shown("ON", true)},
        {"open gate unset", 0x400001AD, 0x2, movie(0, 0, 1, 0xFFFF), Shown("", false)},
        {"open gate, record of 41 bytes", 0x400001AD, 0x2, Sized(41), kNone},
        {"rate 24000/1001", 0x40000017, 0x2, rate(24000, 1001), {"valid:1", "fixed:1", "value:23.976"}},
        {"rate 60000/1001", 0x40000017, 0x2, rate(60000, 1001), {"valid:1", "fixed:1", "value:59.94"}},
        {"rate 30000/1001", 0x40000017, 0x2, rate(30000, 1001), {"valid:1", "fixed:1", "value:29.97"}},
        {"rate 25", 0x40000017, 0x2, rate(25, 1), {"valid:1", "fixed:1", "value:25.00"}},
        {"rate 24", 0x40000017, 0x2, rate(24, 1), {"valid:1", "fixed:1", "value:24.00"}},
        {"rate without denominator", 0x40000017, 0x2, rate(0xFFFF, 0), Finished(false)},
        {"rate not asked", 0x40000017, 0x1, rate(25, 1), Finished(true)},
        {"rate of 33 bytes", 0x40000017, 0x2, Sized(33), kNone},
        {"time 125/10", 0x40000016, 0x2, time(125, 10), {"valid:1", "fixed:1", "value:12.5 seconds"}},
        {"time 7/2 in tenths", 0x40000016, 0x2, time(7, 2), {"valid:1", "fixed:1", "value:3.5 seconds"}},
        {"time 0", 0x40000016, 0x2, time(0, 10), Finished(false)},
        {"time of 25 bytes", 0x40000016, 0x2, Sized(25), kNone},
        {"custom picture on", 0x4000019D, 0x2, U16At(14, 8, 1), Shown("On", true)},
        {"custom picture unset", 0x4000019D, 0x2, U16At(14, 8, 0xFFFF), Shown("", false)},
        {"gamma 0x24, first of two entries", 0x4000019E, 0x2, U32At(14, 10, 0x24), Shown("Log gamma 3", true)},
        {"gamma 0x26", 0x4000019E, 0x2, U32At(14, 10, 0x26), Shown("PQ", true)},
        {"gamma 0", 0x4000019E, 0x2, U32At(14, 10, 0), Shown("", false)},
        {"gamma not asked", 0x4000019E, 0x1, U32At(14, 10, 0x10), Finished(true)},
        {"log gamma off", 0x4000016C, 0x2, log(0, 3, 1), Shown("Off", true)},
        {"log gamma on", 0x4000016C, 0x2, log(1, 3, 1), Shown("ON (Log gamma)", true)},
        {"log gamma unset", 0x4000016C, 0x2, log(0xFFFFFFFF, 3, 1), Shown("", false)},
        {"log gamma, no data", 0x4000016C, 0x2, Sized(27), Finished(false)},
        {"sharpness with mode 0", 0x4000016D, 0x2, log(0, 3, 1), Shown("3", false)},
        {"sharpness -2 with mode 1", 0x4000016D, 0x2, log(1, -2, 1), Shown("-2", true)},
        {"sharpness, no data", 0x4000016D, 0x2, Sized(0), Finished(false)},
        {"saturation unrecorded", 0x4000016E, 0x2, log(3, 0, 1), Shown("2147483647", false)},
        {"hue 0 with mode 3", 0x4000016F, 0x1, log(3, 0, 1), Finished(true)},
        {"colour matrix with mode 3", 0x4000017D, 0x2, log(3, 0, 1), Shown("Neutral", true)},
        {"colour matrix with mode 0", 0x4000017D, 0x2, log(0, 0, 1), Shown("Neutral", false)},
        {"colour matrix unrecorded", 0x4000017D, 0x2, log(1, 0, 0x7FFFFFFF), Shown("", false)},
        {"splitting 3", 0x40000170, 0x2, U32At(12, 8, 3), Shown("Present", true)},
        {"splitting 0", 0x40000170, 0x2, U32At(12, 8, 0), Shown("", false)},
    });
}

// Most flash rows make no call when the flash did not fire. The exceptions are tested too: the
// fired row itself shows "Off", and FE lock still shows "ON".
TEST_F(StillFormatters, Flash) {
    // The type word has two halves: 0x0205 is unit 2, "Built-In Flash", with metering 5, and the
    // texts are joined by " : ". Metering 0 leaves out the second part, unit 0 leaves the
    // separator in front, and unit 0xFF makes the text empty and invalid. The constants at 14, 16,
    // 28 and 30 are the same in each record.
    auto flash = [](std::uint16_t fired, std::uint16_t type, std::uint16_t at12 = 0, std::uint16_t at26 = 0) {
        Bytes b(40);
        b.U16(8, fired).U16(10, type).U16(12, at12).U16(14, 3).U16(16, 1).U16(26, at26).U16(28, 2).U16(30, 1);
        return b;
    };
    // The compensation is stored with its denominator at 18 and its numerator at 22, so 3 and -2
    // read "-2/3". The zero record gets no numerator and gives an empty valid text. The last one
    // holds a usable 1/3 but did not fire, so silence there comes from the fired word alone.
    Bytes fec = flash(1, 0x0205), fecZero = flash(1, 0x0205), fecOff = flash(0, 0x0205);
    I32(fec, 18, 3);
    I32(fec, 22, -2);
    I32(fecZero, 18, 3);
    I32(fecOff, 18, 3);
    I32(fecOff, 22, 1);
    // The fraction fills bytes 32 to 39, the end of the record, which is why an item of 39 bytes
    // gives no call. A denominator of 0 is different: it makes a value call with an empty invalid
    // text. The fired word is not set here, so this row does not depend on it.
    Bytes micro(40), microNone(40);
    Ratio(micro, 32, 4, 3);
    Ratio(microNone, 32, 4, 0);
    // Metering mode is shown for metering kind 5 but not for kind 4, although both records hold
    // the same mode word. An unset mode word still makes a value call, empty and invalid, so a
    // silent row and an invalid one must be kept apart.
    RunAll({
        {"type built-in, metering 5", 0x4000001A, 0x2, flash(1, 0x0205), Shown("Built-In Flash : Enhanced through-the-lens metering", true)},
        {"type external, metering 0", 0x4000001A, 0x2, flash(1, 0x0300), Shown("External Flash", true)},
        {"type group control", 0x4000001A, 0x2, flash(1, 0x01FF), Shown("Individual group control", true)},
        {"type unit not recorded", 0x4000001A, 0x2, flash(1, 0xFF02), Shown("", false)},
        {"type not recorded", 0x4000001A, 0x2, flash(1, 0xFFFF), Shown("", false)},
        {"type metering only", 0x4000001A, 0x2, flash(1, 0x0003), Shown(" : Auto flash metering", true)},
        {"type, not fired", 0x4000001A, 0x2, flash(0, 0x0205), kNone},
        {"type, no record", 0x4000001A, 0x2, Sized(39), kNone},
        {"flash off", 0x40000019, 0x2, flash(0, 0x0205), Shown("Off", true)},
        {"flash on", 0x40000019, 0x2, flash(1, 0x0205), Shown("On", true)},
        {"flash 2", 0x40000019, 0x2, flash(2, 0x0205), Shown("", false)},
        {"flash not asked", 0x40000019, 0x1, flash(1, 0x0205), kNone},
        {"flash, no record", 0x40000019, 0x2, Sized(0), kNone},
        {"metering mode face priority", 0x40000059, 0x2, flash(1, 0x0205, 2), Shown("Eval (FacePrty)", true)},
        {"metering mode, metering kind 4", 0x40000059, 0x2, flash(1, 0x0204, 2), kNone},
        {"metering mode, not fired", 0x40000059, 0x2, flash(0, 0x0205, 2), kNone},
        {"metering mode unset", 0x40000059, 0x2, flash(1, 0x0205, 0xFFFF), Shown("", false)},
        {"balance flash priority", 0x40000181, 0x2, flash(1, 0x0305), Shown("Flash priority", true)},
        {"continuous control", 0x40000182, 0x2, flash(1, 0x0205), Shown("Meter first shot only", true)},
        {"compensation -2/3", 0x4000001B, 0x2, fec, Shown("-2/3", true)},
        {"compensation 0/3", 0x4000001B, 0x2, fecZero, Shown("", true)},
        {"compensation, not fired", 0x4000001B, 0x2, fecOff, kNone},
        {"red-eye 5", 0x4000001D, 0x2, flash(1, 0x0205, 0, 5), Shown("", false)},
        {"red-eye on", 0x4000001D, 0x2, flash(1, 0x0205, 0, 1), Shown("On", true)},
        {"red-eye, not fired", 0x4000001D, 0x2, flash(0, 0x0205, 0, 1), kNone},
        {"curtain hi-speed", 0x4000001C, 0x2, flash(1, 0x0205), Shown("Hi-speed", true)},
        {"curtain, not fired", 0x4000001C, 0x2, flash(0, 0x0205), kNone},
        {"FE lock, not fired", 0x4000003B, 0x2, flash(0, 0x0205), Shown("ON", true)},
        {"micro-adjustment 4/3", 0x40000046, 0x2, micro, Shown("1 1/3", true)},
        {"micro-adjustment without denominator", 0x40000046, 0x2, microNone, Shown("", false)},
        {"micro-adjustment of 39 bytes", 0x40000046, 0x2, Sized(39), kNone},
    });
}

}  // namespace still_formatters_test
}  // namespace
}  // namespace propformat::test
