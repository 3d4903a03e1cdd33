// AF, parameter-settings, picture-preset, noise-reduction, lens-correction,
// creative-filter and custom-function records.
#include <cstring>

#include "libs/metarules/PropertyHandlers.h"

namespace metarules {
namespace {

std::optional<std::uint16_t> Mn16(StoreReader& in, std::uint16_t tag, int i) { return in.U16(MakerPath(tag, i).c_str()); }
std::optional<std::uint32_t> Mn32(StoreReader& in, std::uint16_t tag, int i) { return in.U32(MakerPath(tag, i).c_str()); }
// The mirror has its own tag and index and is asked only when the maker note can't be read; a
// readable 0 in the maker note still wins.
std::optional<std::uint16_t> MnIp16(StoreReader& in, std::uint16_t a, int i, std::uint16_t b, int j) {
    if (auto v = Mn16(in, a, i))
        return v;
    return in.U16(MirrorPath(b, j).c_str());
}
// Reads the word as two's complement, so 0xFFFF is -1 and 0xFFFE is -2; the mapping helpers below
// depend on that.
std::optional<int> Signed(std::optional<std::uint16_t> v) {
    if (!v)
        return std::nullopt;
    return static_cast<std::int16_t>(*v);
}

// An unreadable word counts as the bit being clear.
bool Mode3FBit4(StoreReader& in) {
    const auto w = in.U32(u"/$(MAKERNOTE)/{ushort=0x003f}");
    return w && (*w & 0x10);
}

// The signed low byte of a custom-function entry's first word.
std::optional<std::int32_t> EntryByte(StoreReader& in, std::uint32_t key) {
    auto w = FirstWord(in, key);
    if (!w)
        return std::nullopt;
    // The cast to 8 signed bits makes 0xFF into -1 and 0x80 into -128.
    return static_cast<std::int8_t>(*w & 0xFF);
}

// ---- AF ----

std::uint16_t AfModeCode(StoreReader& in) {
    if (auto e = MnIp16(in, 0x0001, 7, 0x102D, 7)) {
        // Only the low byte is the mode; AfRecord tests the high byte of the same word separately.
        std::uint16_t v = *e & 0xFF;
        // Mode 1 turns into 16 for one model group outright, and for models outside the legacy
        // group only while the live view state is 1.
        if (v == 1 && (in.InGroup(kAfModeServo16) || (!in.InGroup(kAfModeLegacy) && LiveViewState(in) == 1)))
            v = 16;
        return v;
    }
    // Element 32 is used whole, without masking, and 0 stands in when neither source can be read.
    // AfRecord then treats that 0 like a mode that was read.
    return MnIp16(in, 0x0001, 32, 0x102D, 32).value_or(0);
}

std::uint16_t AfAreaMode(StoreReader& in) {
    // The order matters, as the first readable word wins: element 7 in the maker note, element 7
    // in the mirror, then element 32 in the same two places.
    std::optional<std::uint16_t> first = Mn16(in, 0x0001, 7);
    if (!first) first = in.U16(MirrorPath(0x102D, 7).c_str());
    if (!first) first = Mn16(in, 0x0001, 32);
    if (!first) first = in.U16(MirrorPath(0x102D, 32).c_str());
    if ((first && (*first == 3 || *first == 0xFFFF)) || in.InGroup(kAfAreaLegacy))
        return 0xFFFF;
    auto wide = in.U16Array(u"/$(MAKERNOTE)/{ushort=0x0026}");
    if (!wide)
        wide = in.U16Array(u"/$(MAKERNOTE)/{ushort=0x003c}");
    // With the 0x003f low state set, a zero in word 2 or 3 means there is no area to report. A
    // shorter array skips this test and still reaches the switch if it has word 1.
    if (Mode3FLow(in) && wide && wide->size() > 3 && ((*wide)[2] == 0 || (*wide)[3] == 0))
        return 0xFFFF;
    if (!wide || wide->size() < 2)
        return 0xFFFF;
    // Some codes have a second form with 0x1000 set, chosen by model group. The group for 8 keeps
    // the plain code while the groups for 6, 9 and 13 select the extended one, and 8 becomes
    // 0x100A, not 0x1008.
    switch (const std::uint16_t v = (*wide)[1]) {
    case 8: return in.InGroup(kAfArea8Kept) ? 8 : 0x100A;
    case 6: return in.InGroup(kAfArea6Ext) ? 0x1006 : 6;
    case 9: return in.InGroup(kAfArea9Ext) ? 0x1009 : 9;
    case 13: return in.InGroup(kAfArea13Ext) ? 0x100D : 13;
    default: return v;
    }
}

// The top four bits say how to read the word: 0x1xxx is one point, and 0x3xxx carries the count in
// the low 12 bits, so 0x3009 gives 9. Anything else, an unreadable word included, gives 0.
std::uint16_t ActivePoints(StoreReader& in) {
    const std::uint16_t v = MnIp16(in, 0x0004, 14, 0x102A, 14).value_or(0);
    if ((v & 0xF000) == 0x1000)
        return 1;
    if ((v & 0xF000) == 0x3000)
        return v & 0xFFF;
    return 0;
}

}  // namespace

// Gathers the fields into locals named after their block offsets, then writes them in one run from
// offset 8 up to 80. The mode decides which groups of words are read at all; the skipped ones keep
// their no-value marks.
Result AfRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    const auto servoWord = Mn16(in, 0x0001, 7);
    const bool servo = servoWord && (*servoWord >> 8) == 2;
    // When the high byte is 2, the mode is worked out only for shooting mode 0x900. Otherwise it
    // is 0xFFFF, which also turns off both word groups below.
    const std::uint16_t mode = !servo || ShootingModeCode(in) == 0x900 ? AfModeCode(in) : 0xFFFF;
    const bool bits = Mode3FBit4(in) && Mode3FLow(in);
    const bool wordsA = mode == 1 || (mode == 16 && bits);
    // Each case that sets wordsA sets wordsB too, while modes 0 and 2 set wordsB alone.
    const bool wordsB = mode <= 2 || (mode == 16 && bits) || (mode == 16 && in.InGroup(kAfServo16Words));
    // Three words start from 0x7FFFFFFF instead of -1. For w18 this matters because its fallback
    // is a signed byte, and a real -1 must stay distinct from no value.
    std::uint32_t w10 = kNone32, w14 = kNone32, w18 = kIntMax, w22 = kIntMax, w26 = kNone32, w30 = 0x7FFFFFF;
    std::uint32_t w52 = kNone32, w56 = kNone32, w60 = kNone32, w68 = kNone32, w72 = kNone32, w76 = kNone32;
    if (wordsA) {
        w10 = Mn32(in, 0x4028, 1).value_or(kNone32);
        w14 = Mn32(in, 0x4028, 27).value_or(kNone32);
        if (auto v = Mn32(in, 0x4028, 2))
            w18 = *v;
        else if (auto b = EntryByte(in, 1282))
            w18 = static_cast<std::uint32_t>(*b);
        if (auto v = Mn32(in, 0x4028, 3))
            w22 = *v;
        else if (auto e = FirstWord(in, 1304))
            w22 = *e;
        // Remembers the latest value found among word 4, entry 1284 and word 28, for use in w56.
        // With word 4 at 1, no entry 1284 and word 28 at 2, w26 is 1 while w30 and w56 are 2.
        std::optional<std::uint32_t> last;
        if (auto v = Mn32(in, 0x4028, 4))
            w26 = *v, last = *v;
        // Unlike the entries for w18 and w22, this one is no fallback: when present it overrides
        // word 4.
        if (auto b = EntryByte(in, 1284))
            w26 = static_cast<std::uint32_t>(*b), last = w26;
        if (auto v = Mn32(in, 0x4028, 28))
            w30 = *v, last = *v;
        if (in.InGroup(kAfFixedWord))
            w56 = last.value_or(kNone32);
        else
            w56 = Mn32(in, 0x4028, 21).value_or(kNone32);
        w72 = Mn32(in, 0x4028, 29).value_or(kNone32);
        // Word 30 is read only when word 29 is 1; otherwise w76 keeps its no-value mark.
        if (w72 == 1)
            w76 = Mn32(in, 0x4028, 30).value_or(kNone32);
    }
    if (wordsB) {
        w52 = Mn32(in, 0x4028, 20).value_or(kNone32);
        // Outside the plain group a value that was read is marked with 0x10000, so 3 becomes
        // 0x10003.
        if (w52 != kNone32 && !in.InGroup(kAfWord52Plain))
            w52 |= 0x10000;
        w68 = Mn32(in, 0x4028, 24).value_or(kNone32);
    }
    if (wordsA || wordsB)
        w60 = Mn32(in, 0x4028, 26).value_or(kNone32);
    std::uint16_t w38 = 0xFFFF;
    // In live view the field is 1 when the high byte of element 7 is 1. An unreadable element
    // counts as 0 and gives 0xFFFF.
    if (LiveViewState(in) == 1)
        w38 = Mn16(in, 0x0001, 7).value_or(0) >> 8 == 1 ? 1 : 0xFFFF;
    Rational micro;
    // Word 3 is the denominator and word 2 the numerator. Both word 1 and the denominator must be
    // nonzero, or the field stays {0, 0}.
    if (!in.InGroup(kNoAfMicroAdjust))
        if (auto w = in.U32Array(u"/$(MAKERNOTE)/{ushort=0x4013}"); w && w->size() >= 4 && (*w)[1] && (*w)[3])
            micro = {(*w)[3], (*w)[2]};
    // The field is 32 bits wide, but its no-value mark is 0xFFFF.
    std::uint32_t w48 = 0xFFFF;
    if (in.InGroup(kAfServoGroup))
        w48 = mode == 16 ? 0 : mode == 1 ? 1 : 0xFFFF;
    // Fields are packed without padding, so the 32-bit word at 10 follows the 16-bit mode
    // directly; changing a width shifts what comes after.
    c.out.U16(8, mode).U32(10, w10).U32(14, w14).U32(18, w18).U32(22, w22).U32(26, w26).U32(30, w30);
    c.out.U16(34, AfAreaMode(in)).U16(36, ActivePoints(in)).U16(38, w38).RationalAt(40, micro).U32(48, w48);
    c.out.U32(52, w52).U32(56, w56).U32(60, w60).U32(64, in.InGroup(kAfRecordFlag) ? 1 : 0).U32(68, w68);
    c.out.U32(72, w72).U32(76, w76);
    return c.out.Handled();
}

// ---- parameter settings and picture presets ----

namespace {

// Maps -1, 0 and 1 to 1, 0 and 3. The second argument is the answer for missing or other values,
// as some fields use 255 for that.
std::uint16_t MapM1(std::optional<int> v, std::uint16_t other = 0xFFFF) {
    if (!v) return other;
    return *v == 0 ? 0 : *v == 1 ? 3 : *v == -1 ? 1 : other;
}
// The outer steps share MapM1's codes, -2 giving 1 and 2 giving 3, while the inner steps -1 and 1
// take 2 and 4.
std::uint16_t MapM2(std::optional<int> v, std::uint16_t other = 0xFFFF) {
    if (!v) return other;
    switch (*v) {
    case 0: return 0;
    case 1: return 4;
    case 2: return 3;
    case -2: return 1;
    case -1: return 2;
    default: return other;
    }
}
// Shifts -2 to 2 up by 7, giving 5 to 9, so 0 is 7 here and not 0 as in the other two maps.
std::uint16_t MapM3(std::optional<int> v) {
    if (!v) return 0xFFFF;
    switch (*v) {
    case 0: return 7;
    case 1: return 8;
    case 2: return 9;
    case -2: return 5;
    case -1: return 6;
    default: return 0xFFFF;
    }
}

}  // namespace

// Builds nine 16-bit words whose sources and codes depend on the model groups. Where a model is in
// several of the first three, a is tried before b and b before cc; d, E and f are tested on their
// own.
Result ParameterRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    const bool a = in.InGroup(kParamA), b = in.InGroup(kParamB), cc = in.InGroup(kParamC), d = in.InGroup(kParamD);
    const bool f = in.InGroup(kParamF);
    // An optional that holds nothing never equals 5, so an unreadable word counts as another
    // style.
    const bool style5 = MnIp16(in, 0x0001, 40, 0x102D, 40) == std::uint16_t(5);
    // Words 1 and 4 use 255 for no value, the others 0xFFFF.
    std::uint16_t w[9] = {0xFFFF, 255, 0xFFFF, 0xFFFF, 255, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    const auto contrast = Signed(MnIp16(in, 0x0001, 13, 0x102D, 13));
    w[0] = a ? MapM1(contrast) : b ? MapM2(contrast) : cc ? MapM3(contrast) : 0xFFFF;
    if (cc) {
        const auto s = MnIp16(in, 0x00A0, 2, 0x0086, 2);
        // Values 0 to 5 become 5 to 10. The word is compared unsigned, so a negative one such as
        // 0xFFFF fails the limit and gives 255.
        w[1] = s && *s <= 5 ? static_cast<std::uint16_t>(*s + 5) : 255;
    } else {
        const auto s = Signed(MnIp16(in, 0x0001, 15, 0x102D, 15));
        w[1] = a ? MapM1(s, 255) : b ? MapM2(s, 255) : 255;
    }
    if (d) {
        if (auto s = MnIp16(in, 0x00A0, 2, 0x0086, 2); s && *s <= 5)
            w[2] = static_cast<std::uint16_t>(*s + 1);
        // This scale is reversed, 1 becoming 5 and 5 becoming 1, and 0 is refused.
        if (auto s = MnIp16(in, 0x00A0, 3, 0x0086, 3); s && *s >= 1 && *s <= 5)
            w[3] = static_cast<std::uint16_t>(6 - *s);
    }
    const auto saturation = Signed(MnIp16(in, 0x0001, 14, 0x102D, 14));
    if (a)
        w[4] = MapM1(saturation, 255);
    else if (b)
        w[4] = f && style5 ? 255 : MapM2(saturation, 255);
    // Values -2 to 2 become 0 to 4. With f and style 5 the word is left unset, and words 7 and 8
    // are filled instead.
    if ((a || b) && !(f && style5))
        if (auto t = Signed(MnIp16(in, 0x0001, 42, 0x102D, 42)); t && *t >= -2 && *t <= 2)
            w[5] = static_cast<std::uint16_t>(*t + 2);
    if (in.InGroup(kParamE)) {
        const std::uint16_t base = in.InGroup(kParamEBase16) ? 16 : 0;
        if (auto v = MnIp16(in, 0x00A0, 1, 0x0086, 1)) {
            // The base shifts only values 1 to 3, giving 3 to 5 or, with base 16, 19 to 21. 0 and
            // 128 have fixed codes, and other values leave 0xFFFF.
            if (*v == 0) w[6] = 0;
            else if (*v >= 1 && *v <= 3) w[6] = static_cast<std::uint16_t>(base + 2 + *v);
            else if (*v == 128) w[6] = 2;
        }
    }
    if (f && style5) {
        if (auto v = MnIp16(in, 0x0093, 14, 0x102A, 14); v && *v <= 4) w[7] = *v;
        if (auto v = MnIp16(in, 0x0093, 15, 0x102A, 15); v && *v <= 4) w[8] = *v;
    }
    for (std::uint32_t i = 0; i < 9; ++i)
        c.out.U16(8 + 2 * i, w[i]);
    return c.out.Handled();
}

Result PicturePresetRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    // The defaults go out first, so the early return still leaves a complete record and later
    // writes replace only what is known. The 64 zero bytes at 12 are room for 32 UTF-16 units of
    // name.
    c.out.U16(8, 0xFFFF).U16(10, 0xFFFF).Zeros(12, 64).U16(76, 0x7FFF).U16(78, 0xFFFF).U16(80, 0xFFFF);
    c.out.U16(82, 0xFFFF).U16(84, 0x7FFF).U16(86, 0x7FFF).U16(88, 0xFFFF).U16(90, 0xFFFF);
    const std::uint32_t log = LogGammaState(in);
    const auto filter = Mn16(in, 0x00A0, 18).value_or(0xFFFF);
    // A filter word that can't be read is 0xFFFF and must not count as an active filter, hence the
    // double test.
    if (in.InGroup(kPresetNone) || log == 1 || log == 3 || HdrPqOn(in) == 1 || (filter != 0xFFFF && filter != 0))
        return c.out.Handled();
    const std::uint16_t preset = Mn16(in, 0x00A0, 10).value_or(0xFFFF);
    std::uint16_t user = 0xFFFF;
    std::optional<std::uint16_t> slot;
    // Presets 33 to 35 pick words 0 to 2 of the array. Slot values 65 to 67 are all reported as
    // 0x1000, so slot keeps the original number to find the name below.
    if (preset >= 33 && preset <= 35)
        if (auto t = in.U16Array(u"/$(MAKERNOTE)/{ushort=0x4008}"); t && t->size() > std::size_t(preset - 33)) {
            slot = (*t)[preset - 33];
            user = *slot >= 65 && *slot <= 67 ? 0x1000 : *slot;
        }
    std::u16string name;
    if (user == 0x1000) {
        if (auto text = in.Text(u"/$(MAKERNOTE)/{ushort=0x4010}"); text && !text->empty()) {
            name = *text;
        } else if (slot && *slot >= 65 && *slot <= 67) {
            // Names sit 6672 bytes apart from byte 56 on. Preset 34 with slot value 66 therefore
            // reads from 56 + 6672 = 6728.
            const std::size_t at = 56 + 6672 * std::size_t(*slot - 65);
            // Copying stops at a zero byte, after 32 characters or at the end of the data, and
            // each byte becomes one UTF-16 unit.
            if (auto bytes = in.Bytes(u"/$(MAKERNOTE)/{ushort=0x4005}"); bytes && at < bytes->size())
                for (std::size_t i = at; i < bytes->size() && (*bytes)[i] && name.size() < 32; ++i)
                    name.push_back((*bytes)[i]);
        }
    }
    // The text source has no limit of its own, and a longer name would run into the field at 76. A
    // name of exactly 32 units has no zero after it.
    name = name.substr(0, 32);
    c.out.U16(8, preset).U16(10, user);
    for (std::size_t i = 0; i < name.size(); ++i)
        c.out.U16(12 + 2 * static_cast<std::uint32_t>(i), name[i]);
    // Element 13 is a signed setting in ParameterRecord, where 0xFFFF means -1, so no value is
    // 0x7FFF here. The same holds for elements 14 and 42 below.
    c.out.U16(76, Mn16(in, 0x0001, 13).value_or(0x7FFF)).U16(78, Mn16(in, 0x00A0, 2).value_or(0xFFFF));
    c.out.U16(80, Mn16(in, 0x00A0, 14).value_or(0xFFFF)).U16(82, Mn16(in, 0x00A0, 15).value_or(0xFFFF));
    // Preset 134 fills 88 and 90, other presets fill 84 and 86, and the unused pair keeps its
    // defaults. A missing value or one above 4 is written as 255.
    if (preset == 134 || user == 134) {
        const auto a = MnIp16(in, 0x0093, 14, 0x102A, 14), b = MnIp16(in, 0x0093, 15, 0x102A, 15);
        c.out.U16(88, a && *a <= 4 ? *a : 255).U16(90, b && *b <= 4 ? *b : 255);
    } else {
        c.out.U16(84, MnIp16(in, 0x0001, 14, 0x102D, 14).value_or(0x7FFF));
        c.out.U16(86, MnIp16(in, 0x0001, 42, 0x102D, 42).value_or(0x7FFF));
    }
    return c.out.Handled();
}

// ---- noise reduction and lens corrections ----

namespace {

std::uint16_t NrSetting(StoreReader& in) {
    if (in.InGroup(kNrListA))
        return MnIp16(in, 0x0093, 8, 0x1084, 8).value_or(0xFFFF);
    if (!in.InGroup(kNrListB))
        return 0xFFFF;
    auto list = in.U16Array(u"/$(MAKERNOTE)/{ushort=0x000f}");
    if (!list)
        list = in.U16Array(u"/ImageProp/DeTovinPrivate/{ushort=0x1033}");
    std::uint16_t result = 0xFFFF;
    if (!list)
        return result;
    const bool plusOne = in.InGroup(kNrCfPlusOne), shortMap = in.InGroup(kNrCfShortMap);
    // Word 0 is skipped. The high byte of an entry is the function number and the low byte its
    // setting; with plusOne, 0x0102 is function 2 with setting 2. If several entries match, the
    // last one with a known setting wins.
    for (std::size_t i = 1; i < list->size(); ++i) {
        const std::uint16_t e = (*list)[i];
        const std::uint32_t function = (e >> 8) + (plusOne ? 1 : 0);
        if (function != 2)
            continue;
        const std::uint16_t s = e & 0xFF;
        if (shortMap) {
            if (s == 0) result = 0;
            else if (s == 1) result = 3;
        } else {
            // Setting 1 gives 4 and 2 gives 3, whereas the short map gives 3 for setting 1.
            result = s == 0 ? 0 : s == 1 ? 4 : s == 2 ? 3 : result;
        }
    }
    return result;
}

}  // namespace

Result NoiseReductionRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    std::uint16_t longExposure = 0xFFFF, highIso = 0xFFFF;
    std::uint32_t neural = kNone32;
    // A value from entry 513 is kept as it is, while one from MN 0x4018 is marked with 0x1000, so
    // the source can be told from the result.
    if (Mode3FLow(in)) {
        if (auto e = FirstWord(in, 513))
            longExposure = static_cast<std::uint16_t>(*e);
        else if (auto m = Mn32(in, 0x4018, 4))
            longExposure = static_cast<std::uint16_t>(*m | 0x1000);
    }
    // Word 5 of MN 0x4018 goes to the 32-bit field at 14 in this case and may go to the 16-bit
    // field at 12 in the other, so at most one of the two is filled.
    if (in.U16(u"/$(MAKERNOTE)/{ushort=0x001}[59]") == std::uint16_t(1)) {
        neural = Mn32(in, 0x4018, 5).value_or(kNone32);
    } else if (HdrPqOn(in) != 1 && (Mode3FLow(in) || !StyleWordSet(in))) {
        // Marks again show the source: a setting of 1 is written as 0x1001 from the entry, plain 1
        // for the plain group, or 0x2001 from MN 0x4018.
        if (auto e = FirstWord(in, 514))
            highIso = static_cast<std::uint16_t>(in.InGroup(kNrPlain) ? *e : *e | 0x1000);
        else if (auto m = Mn32(in, 0x4018, 5))
            highIso = static_cast<std::uint16_t>(*m | 0x2000);
    }
    return c.out.U16(8, NrSetting(in)).U16(10, longExposure).U16(12, highIso).U32(14, neural).Handled();
}

namespace {

// A correction word of MN 0x4018: 1 becomes 2 when MN 0x4018[8] is 0, else
// 2 when the 0x4016 word is 0; other values stay.
std::uint32_t CorrectionWord(StoreReader& in, int index4018, int index4016) {
    const auto v = Mn32(in, 0x4018, index4018);
    if (!v)
        return kNone32;
    if (*v != 1)
        return *v;
    // Only a readable 0 changes the answer. If neither check word can be read, 1 stays 1.
    if (Mn32(in, 0x4018, 8) == std::uint32_t(0))
        return 2;
    return Mn32(in, 0x4016, index4016) == std::uint32_t(0) ? 2 : 1;
}

}  // namespace

Result LensCorrectionRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    const bool low = Mode3FLow(in);
    // This field's no-value mark is 255, while the other five use 0xFFFFFFFF.
    std::uint32_t peripheral = 255;
    if (low) {
        if (auto v = Mn32(in, 0x4018, 1)) {
            // The stored sense is inverted: nonzero gives 0. A stored 0 gives 2 when word 8 or the
            // 0x4016 word is 0, and 1 otherwise, also when the 0x4016 word is missing.
            if (*v != 0) {
                peripheral = 0;
            } else if (Mn32(in, 0x4018, 8) == std::uint32_t(0)) {
                peripheral = 2;
            } else {
                const auto w = Mn32(in, 0x4016, 5);
                peripheral = w ? (*w ? 1 : 2) : 1;
            }
        } else if (auto b = in.Bytes(u"/$(MAKERNOTE)/{ushort=0x4015}"); b && b->size() >= 8) {
            std::uint32_t w = 0;
            // Copying avoids an unaligned read from the byte data, and the size test above
            // guarantees that bytes 4 to 7 exist.
            std::memcpy(&w, b->data() + 4, 4);
            peripheral = w ? 1 : 0;
        }
    }
    std::uint32_t chromatic = kNone32, distortion = kNone32;
    const bool raw = Mn32(in, 0x4022, 1) == std::uint32_t(1);
    // With word 1 of MN 0x4022 at 1, its own words win even without the low state. If such a word
    // can't be read, the MN 0x4018 route is still tried.
    if (auto v = raw ? Mn32(in, 0x4022, 3) : std::nullopt)
        chromatic = *v;
    else if (low && !in.InGroup(kNoChromaticWord))
        chromatic = CorrectionWord(in, 6, 6);
    if (!in.InGroup(kLensCorrLegacy)) {
        if (auto v = raw ? Mn32(in, 0x4022, 2) : std::nullopt)
            distortion = *v;
        else if (low)
            distortion = CorrectionWord(in, 7, 7);
    }
    std::uint32_t breathing = kNone32, diffraction = kNone32, optimiser = kNone32;
    if (low && IsMovie(in))
        if (auto v = Mn32(in, 0x4018, 15))
            breathing = *v == 1 && Mn16(in, 0x0093, 84) == std::uint16_t(0) ? 2 : *v;
    if (low && !in.InGroup(kNoDiffractionWord))
        diffraction = Mn32(in, 0x4018, 9).value_or(kNone32);
    if (low && !in.InGroup(kNoLensOptimiser))
        if (auto v = Mn32(in, 0x4018, 10)) {
            // One readable 0 in either word is enough. Values 1 and 2 then gain 0x1000, so 2
            // becomes 0x1002, and other values stay as they are.
            const bool off = Mn32(in, 0x4018, 12) == std::uint32_t(0) || Mn32(in, 0x4016, 9) == std::uint32_t(0);
            optimiser = (*v == 1 || *v == 2) && off ? 0x1000 | *v : *v;
        }
    return c.out.U32(8, peripheral).U32(12, chromatic).U32(16, distortion).U32(20, breathing).U32(24, diffraction)
        .U32(28, optimiser)
        .Handled();
}

// ---- creative filters and custom functions ----

Result CreativeFilterRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    const bool movie = IsMovie(in);
    const auto words = in.U32Array(movie ? u"/$(MAKERNOTE)/{ushort=0x402F}" : u"/$(MAKERNOTE)/{ushort=0x4024}");
    // Running write offset, starting just behind the 8-byte header.
    std::uint32_t at = 8;
    // Word 1 is the number of groups, and the groups start at word 2. A group is an id, a word not
    // used here and an entry count, followed by entries of key, value count and values.
    if (!words || words->size() < 2)
        return c.out.Handled();
    const std::vector<std::uint32_t>& w = *words;
    const std::size_t n = w.size();
    const std::initializer_list<std::uint32_t> stillKeys = {0x101, 0x201, 0x301, 0x401, 0x501, 0x601, 0x701};
    const std::initializer_list<std::uint32_t> movieKeys = {0x301, 0x701, 0x801, 0x901};
    // For each key the first group holding it is written whole, so a group that holds two listed
    // keys appears twice. Naming the lists keeps their arrays alive during the loop.
    for (std::uint32_t key : movie ? movieKeys : stillKeys) {
        std::size_t g = 2;
        for (std::uint32_t k = 0; k < w[1] && g + 3 <= n; ++k) {
            const std::uint32_t groupId = w[g], count = w[g + 2];
            std::size_t e = g + 3;
            bool holds = false, whole = true;
            for (std::uint32_t j = 0; j < count; ++j) {
                // The first test must come first: it guards the read of w[e + 1] and keeps n - e -
                // 2 from wrapping below zero.
                if (e + 2 > n || w[e + 1] > n - e - 2) {
                    whole = false;
                    break;
                }
                // A key whose values are all 0xFFFFFFFF does not count as held, and neither does
                // one without values.
                if (w[e] == key)
                    for (std::uint32_t v = 0; v < w[e + 1]; ++v)
                        holds = holds || w[e + 2 + v] != kNone32;
                e += 2 + w[e + 1];
            }
            // Without a valid end of this group the start of the next is unknown, so the search
            // for this key stops.
            if (!whole)
                break;
            if (holds) {
                // For still words {x, 1, 5, x, 1, 0x101, 1, 3} this writes 0, 5, 1 at 8, then
                // 0x101, 1 at 20 and 0x01010003 at 28.
                c.out.U32(at, movie ? 1 : 0).U32(at + 4, groupId).U32(at + 8, count);
                at += 12;
                for (std::size_t x = g + 3; x < e;) {
                    const std::uint32_t id = w[x], values = w[x + 1];
                    c.out.U32(at, id).U32(at + 4, values);
                    at += 8;
                    for (std::uint32_t v = 0; v < values; ++v, at += 4)
                        c.out.U32(at, movie ? w[x + 2 + v] : w[x + 2 + v] | id << 16);
                    x += 2 + values;
                }
                if (c.out.status() < 0)
                    return c.out.status();
                // The next key starts again from the first group.
                break;
            }
            g = e;
        }
    }
    return c.out.Handled();
}

Result CustomFunctionRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    auto list = [&](const char16_t* tag, const char16_t* mirror) {
        // The mirror replaces the array as a whole; a readable but empty maker note array still
        // wins.
        auto a = in.U16Array(tag);
        return a ? a : in.U16Array(mirror);
    };
    std::vector<std::uint32_t> out;
    // Word 0 is not an element, and the empty case must be caught before size - 1 wraps.
    auto elements = [](const std::vector<std::uint16_t>& a) { return a.empty() ? 0u : std::uint32_t(a.size() - 1); };
    if (in.InGroup(kCustomFnA) || in.InGroup(kCustomFnC)) {
        // Being in both groups counts as the first, here A over C and below B over D.
        const bool fnC = in.InGroup(kCustomFnC) && !in.InGroup(kCustomFnA);
        const auto a = fnC ? list(u"/$(MAKERNOTE)/{ushort=0x0090}", u"/ImageProp/DeTovinPrivate/{ushort=0x1081}")
                           : list(u"/$(MAKERNOTE)/{ushort=0x000f}", u"/ImageProp/DeTovinPrivate/{ushort=0x1033}");
        out = {fnC ? 2u : 0u, a ? elements(*a) : 0u};
        // An empty array has no word 0 to step over, so the begin must not move past the end.
        if (a)
            out.insert(out.end(), a->begin() + (a->empty() ? 0 : 1), a->end());
    } else if (in.InGroup(kCustomFnB) || in.InGroup(kCustomFnD)) {
        const bool fnD = in.InGroup(kCustomFnD) && !in.InGroup(kCustomFnB);
        const auto a = list(u"/$(MAKERNOTE)/{ushort=0x000f}", u"/ImageProp/DeTovinPrivate/{ushort=0x1033}");
        out = {fnD ? 4u : 1u, 0u};
        if (a) {
            // For B only elements 1 to 16 are used, for D all after word 0.
            const std::size_t end = fnD ? a->size() : std::min<std::size_t>(a->size(), 17);
            for (std::size_t i = 1; i < end; ++i) {
                const std::uint16_t v = (*a)[i];
                // Unset elements are dropped, not kept as gaps, so a value's place in the output
                // may differ from its index; that is why the count is set afterwards.
                if (v == 0xFFFF)
                    continue;
                if (fnD && ((i == 4 && in.InGroup(kCustomFnSkip4)) || (i == 22 && in.InGroup(kCustomFnSkip22))))
                    continue;
                // Adding 256 raises the high byte by one and leaves the low byte, so 0x0103
                // becomes 0x0203. The sum is 32 bits wide and doesn't wrap.
                out.push_back(fnD && in.InGroup(kCustomFnPlus256) ? v + 256u : v);
            }
        }
        // The count is the number of words that follow it.
        out[1] = static_cast<std::uint32_t>(out.size() - 2);
    } else {
        out = {kNone32, 0};
    }
    // The kind goes to offset 8, the count to 12 and the elements from 16 on, each widened to 32
    // bits.
    for (std::size_t i = 0; i < out.size(); ++i) {
        c.out.U32(8 + 4 * static_cast<std::uint32_t>(i), out[i]);
        if (c.out.status() < 0)
            break;
    }
    return c.out.Handled();
}

}  // namespace metarules
