// Flash, white balance, colour space and matrix, and the single picture,
// flicker, drive and live-view values.
#include <cstring>

#include "libs/metarules/PropertyHandlers.h"
#include "libs/metarules/PropertyRecords.h"
#include "platform/bytes/ByteReader.h"

namespace metarules {
namespace {

namespace rec = records;

std::optional<std::uint16_t> Mn16(StoreReader& in, std::uint16_t tag, int i) { return in.U16(MakerPath(tag, i).c_str()); }
std::optional<std::uint32_t> Mn32(StoreReader& in, std::uint16_t tag, int i) { return in.U32(MakerPath(tag, i).c_str()); }
std::optional<std::uint16_t> MnIp16(StoreReader& in, std::uint16_t a, int i, std::uint16_t b, int j) {
    if (auto v = Mn16(in, a, i))
        return v;
    return in.U16(MirrorPath(b, j).c_str());
}
std::int16_t S16(std::uint16_t v) { return static_cast<std::int16_t>(v); }

bool NewerExif(StoreReader& in) {
    if (!in.Exists(MakerPath(0x0019).c_str()))
        return false;
    auto v = in.Bytes(u"/$(EXIF)/{ushort=0x9000}");
    if (!v)
        return false;
    const std::string s(v->begin(), v->end());
    return s.compare(0, 4, "0200") != 0 && s.compare(0, 4, "0210") != 0;
}

using hlx::bytes::LoadBE32;

}  // namespace

// The mode word (maker-note tag 0x003f): its low bits 1 (true when the word
// is absent) and its bit 0x10.
bool Mode3FLow(StoreReader& in) {
    const auto w = in.U32(u"/$(MAKERNOTE)/{ushort=0x003f}");
    return !w || (*w & 3) == 1;
}

bool StyleWordSet(StoreReader& in) {
    const auto w = Mn16(in, 0x00A0, 17);
    return w && *w != 0xFFFF;
}

std::uint16_t PresetCode(StoreReader& in) { return MnIp16(in, 0x00A0, 10, 0x0086, 10).value_or(0xFFFF); }

std::optional<std::vector<std::uint16_t>> PresetTable(StoreReader& in) {
    if (auto t = in.U16Array(u"/$(MAKERNOTE)/{ushort=0x4003}"))
        return t;
    return in.U16Array(u"/ImageProp/DeTovinPrivate/{ushort=0x4003}");
}

std::uint16_t LiveViewState(StoreReader& in) {
    if (in.InGroup(kLiveViewLegacy))
        return 255;
    const auto a = Mn16(in, 0x0093, 18);
    if (a == std::uint16_t(1))
        return 1;
    if (auto b = Mn16(in, 0x0093, 19))
        return *b == 1 ? 1 : 0;
    return a ? 0 : 0xFFFF;
}

// The first value word of a custom-function entry, when the entry has one.
std::optional<std::uint32_t> FirstWord(StoreReader& in, std::uint32_t key) {
    auto cf = CustomFunctionEntry(in, key);
    if (!cf || cf->empty())
        return std::nullopt;
    return (*cf)[0];
}

// ---- flash ----

Result FlashRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    const auto fireWord = MnIp16(in, 0x0004, 13, 0x102A, 13);
    std::uint16_t fired = 0;
    if (NewerExif(in) && in.U16(u"/$(EXIF)/{ushort=0x9209}"))
        fired = *in.U16(u"/$(EXIF)/{ushort=0x9209}") & 1;
    else
        fired = fireWord.value_or(0);
    const auto setting = MnIp16(in, 0x0001, 29, 0x102D, 29);
    std::uint16_t mode = 0xFFFF;
    if (fireWord.value_or(0) != 0 && setting) {
        const std::uint16_t v = *setting;
        const std::uint16_t a = v & 0x100 ? 0x100 : v & 0x2000 ? 0x200 : v & 0x4000 ? 0x300 : 0xFF00;
        const std::uint16_t k = v & 1 ? 1 : v & 2 ? 6 : v & 4 ? 4 : v & 8 ? 5 : v & 0x20 ? 3 : v & 0x40 ? 2 : 255;
        mode = a | k;
    }
    Rational exposure;
    if (auto e = MnIp16(in, 0x0004, 15, 0x102A, 15))
        exposure = StepRational(S16(*e) / 32.0);
    std::uint16_t flashSetting = 255;
    if (in.InGroup(kFlashLegacy)) {
        flashSetting = 0xFFFF;
    } else if (fired && (mode >> 8) == 2) {
        if (auto s = MnIp16(in, 0x0001, 4, 0x102D, 4)) {
            switch (*s) {
            case 1: case 2: case 4: case 0xFFFF: flashSetting = 0; break;
            case 3: case 5: case 6: flashSetting = 1; break;
            default: flashSetting = 255; break;
            }
        }
    }
    std::uint16_t metering = 0xFFFF;
    if (fireWord.value_or(0) != 0 && setting) {
        const std::uint16_t v = *setting;
        if (v == 0)
            metering = 0xFFFF;
        else if (in.InGroup(kFlashSettingLegacy))
            metering = v & 0x80 ? 1 : v & 0x10 ? 2 : 0;
        else
            metering = v & 0x80 ? 4 : v & 0x10 ? 5 : 3;
    }
    std::uint32_t low = 0, high = 0;
    if (auto cf = CustomFunctionEntry(in, 273); cf && cf->size() >= 4 && (*cf)[0] && (*cf)[3]) {
        low = (*cf)[2];
        high = (*cf)[1] | (static_cast<std::int32_t>(low) < 0 ? kNone32 : 0u);
    }
    c.out.U16(8, fired).U16(10, mode);
    c.out.U16(12, Mn16(in, 0x0093, 24).value_or(0xFFFF)).U16(14, Mn16(in, 0x0093, 72).value_or(0xFFFF));
    c.out.U16(16, Mn16(in, 0x0093, 74).value_or(0xFFFF)).RationalAt(18, exposure).U16(26, flashSetting).U16(28, metering);
    c.out.U16(30, in.InGroup(kFlashWord25None) ? 0xFFFF : Mn16(in, 0x0093, 25).value_or(0xFFFF)).U64(32, low, high);
    return c.out.Handled();
}

// ---- white balance ----

Result WhiteBalanceRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    const auto raw = MnIp16(in, 0x0004, 7, 0x102A, 7);
    std::uint16_t mode = 0xFFFF;
    if (raw) {
        switch (*raw) {
        case 0:
            if (in.InGroup(kWbAutoLegacy))
                mode = 0;
            else if (Mode3FLow(in))
                mode = 14;
            else
                mode = StyleWordSet(in) ? 0 : 14;
            break;
        case 1: mode = 1; break;
        case 2: mode = 3; break;
        case 3: mode = 4; break;
        case 4: mode = 5; break;
        case 5: mode = 6; break;
        case 6: case 15: case 16: case 18: case 19: mode = 7; break;
        case 8: mode = 2; break;
        case 9: mode = 8; break;
        case 10: mode = 9; break;
        case 11: mode = 10; break;
        case 12: mode = 11; break;
        case 20: mode = 12; break;
        case 21: mode = 13; break;
        case 22: mode = 16; break;
        case 23: mode = 15; break;
        default: mode = *raw; break;
        }
    }
    std::uint16_t temperature = 0;
    if (mode == 8 && raw == std::uint16_t(9)) {
        if (auto t = Mn16(in, 0x00A0, 9))
            temperature = *t;
        else if (auto t2 = in.U16(u"/$(MAKERNOTE)/{ushort=0x00ae}"))
            temperature = *t2;
        else
            temperature = in.U16(u"/ImageProp/DeTovinPrivate/{ushort=0x10ae}").value_or(0);
    }
    std::u16string name;
    if (auto n = in.Text(u"/$(MAKERNOTE)/{ushort=0x4012}"))
        name = *n;
    else if (auto m = in.Text(u"/ImageProp/DeTovinPrivate/{ushort=0x102a}[7]"))
        name = *m;
    name = name.substr(0, 32);
    const auto shiftLow = MnIp16(in, 0x00A0, 12, 0x0086, 12).value_or(0) + MnIp16(in, 0x0093, 12, 0x102A, 12).value_or(0);
    const auto shiftHigh = MnIp16(in, 0x00A0, 13, 0x0086, 13).value_or(0) + MnIp16(in, 0x0093, 13, 0x102A, 13).value_or(0);
    std::uint16_t bracket = 0x7FFF;
    const auto direction = MnIp16(in, 0x0093, 9, 0x102A, 9);
    if (MnIp16(in, 0x00A0, 2, 0x0086, 2) && (direction == std::uint16_t(1) || direction == std::uint16_t(2))) {
        bracket = Mn16(in, 0x0093, *direction == 1 ? 12 : 13).value_or(0x7FFF);
    } else if (MnIp16(in, 0x0093, 3, 0x102A, 3) == std::uint16_t(4)) {
        if (auto amount = MnIp16(in, 0x0093, 4, 0x102A, 4))
            bracket = static_cast<std::uint16_t>(S16(*amount) / 32);
    }
    c.out.U16(8, mode).U16(10, temperature).Zeros(12, 64);
    for (std::size_t i = 0; i < name.size(); ++i)
        c.out.U16(12 + 2 * static_cast<std::uint32_t>(i), name[i]);
    c.out.U16(76, static_cast<std::uint16_t>(shiftLow)).U16(78, static_cast<std::uint16_t>(shiftHigh)).U16(80, bracket);
    return c.out.Handled();
}

// ---- colour ----

std::optional<std::string> IccDescription(const std::vector<std::uint8_t>& p) {
    if (p.size() < 132)
        return std::nullopt;
    const std::uint64_t count = LoadBE32(p.data() + 128);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = 132 + 12 * i;
        if (entry + 12 > p.size())
            return std::nullopt;
        if (std::memcmp(p.data() + entry, "desc", 4) != 0)
            continue;
        const std::uint64_t offset = LoadBE32(p.data() + entry + 4), size = LoadBE32(p.data() + entry + 8);
        // The tag's data and its text lie inside the profile.
        if (offset + 12 > p.size() || size < 12 || offset + size > p.size() || std::memcmp(p.data() + offset, "desc", 4) != 0)
            return std::nullopt;
        const std::uint64_t length = LoadBE32(p.data() + offset + 8);
        if (length > size - 12 || length > 128)
            return std::nullopt;
        std::string text(p.begin() + std::ptrdiff_t(offset + 12), p.begin() + std::ptrdiff_t(offset + 12 + length));
        while (!text.empty() && text.back() == 0)
            text.pop_back();
        return text;
    }
    return std::nullopt;
}

namespace {

std::uint16_t ColourSpaceCode(StoreReader& in) {
    if (in.InGroup(kColourSpaceNone))
        return 0xFFFF;
    const std::uint32_t log = LogGammaState(in);
    if (log == 1 || log == 3)
        if (auto v = Mn32(in, 0x4026, 9); v && *v <= 2)
            return static_cast<std::uint16_t>(*v + 3);
    if (auto v = in.U16(u"/$(MAKERNOTE)/{ushort=0x00B4}"))
        return *v;
    if (auto v = in.U16(u"/ImageProp/DeTovinPrivate/{ushort=0x10B4}"))
        return *v;
    const std::uint16_t preset = PresetCode(in);
    if (preset >= 2 && preset <= 7)
        if (auto t = PresetTable(in); t && t->size() > std::size_t(3) * preset)
            return (*t)[std::size_t(3) * preset];
    const auto space = in.U16(u"/$(EXIF)/{ushort=0xa001}");
    if (!space)
        return 0xFFFF;
    if (*space != 0xFFFF)
        return *space;
    if (in.Format() == 0x110)
        return 2;
    if (auto version = in.Bytes(u"/$(EXIF)/{ushort=0x9000}")) {
        const std::string v(version->begin(), version->end());
        if (v.compare(0, 4, "0200") == 0 || v.compare(0, 4, "0210") == 0 || v.compare(0, 4, "0220") == 0)
            return 0xFFFF;
    }
    // The Adobe RGB primaries, white point and gamma.
    const auto primaries = in.Rationals(u"/$(IFD)/{ushort=0x013f}");
    const auto white = in.Rationals(u"/$(IFD)/{ushort=0x013e}");
    const auto gamma = in.RationalAt(u"/$(EXIF)/{ushort=0xa500}");
    const std::vector<Rational> adobe = {{100, 64}, {100, 33}, {100, 21}, {100, 71}, {100, 15}, {100, 6}};
    const std::vector<Rational> d65 = {{1000, 313}, {1000, 329}};
    if (primaries == adobe && white == d65 && gamma == Rational{10, 22})
        return 2;
    return 0xFFFF;
}

}  // namespace

Result ColourSpaceRecord(HandlerCall& c) {
    std::optional<std::vector<std::uint8_t>> profile = c.in.Bytes(u"/app2/icc");
    if (!profile)
        profile = c.in.Bytes(u"/[0]ifd/{ushort=0x8773}");
    c.out.Zeros(10, 256);
    std::uint16_t code;
    if (profile && profile->size() >= 128) {
        code = 0x1000;
        if (auto text = IccDescription(*profile))
            for (std::size_t i = 0; i < text->size(); ++i)
                c.out.U16(10 + 2 * static_cast<std::uint32_t>(i), static_cast<unsigned char>((*text)[i]));
    } else {
        code = ColourSpaceCode(c.in);
    }
    return c.out.U16(8, code).Handled();
}

Result ColourMatrixRecord(HandlerCall& c) {
    const std::uint16_t p = PresetCode(c.in);
    std::uint16_t w[3] = {0xFFFF, 0x7FFF, 0x7FFF};
    if (p >= 1 && p <= 7)
        if (auto t = PresetTable(c.in)) {
            const std::size_t at[3] = {std::size_t(3) * p, std::size_t(3) * p - 2, std::size_t(3) * p - 1};
            for (int i = 0; i < 3; ++i)
                if (at[i] < t->size())
                    w[i] = (*t)[at[i]];
        }
    return c.out.U16(8, p).U16(10, w[0]).U16(12, w[1]).U16(14, w[2]).Handled();
}

Result ColourFilter(HandlerCall& c) {
    const std::uint32_t log = LogGammaState(c.in);
    const std::uint16_t v = log == 1 || log == 3 || HdrPqOn(c.in) == 1 ? 0xFFFF : Mn16(c.in, 0x00A0, 18).value_or(0xFFFF);
    return c.out.U16(8, v).Handled();
}

Result StyleSettings(HandlerCall& c) { return c.out.U16(8, Mn16(c.in, 0x00A0, 17).value_or(0xFFFF)).Handled(); }

Result Clarity(HandlerCall& c) {
    std::uint16_t v = 0x7FFF;
    if (HdrPqOn(c.in) != 1 && !c.in.InGroup(kClarityNone))
        v = Mn16(c.in, 0x0001, 51).value_or(0x7FFF);
    const Result r = c.out.U32(0, 1).U32(4, 2).U16(8, v).status();
    return r < 0 ? r : 0;
}

Result HighlightPriority(HandlerCall& c) {
    std::uint16_t v = 0xFFFF;
    if (HdrPqOn(c.in) != 1 && (Mode3FLow(c.in) || !StyleWordSet(c.in))) {
        if (auto e = FirstWord(c.in, 515))
            v = static_cast<std::uint16_t>(*e);
        else if (auto m = Mn32(c.in, 0x4018, 3))
            v = static_cast<std::uint16_t>(*m | 0x1000);
    }
    return c.out.U16(8, v).Handled();
}

Result BrightnessOptimiser(HandlerCall& c) {
    std::uint16_t v = 0xFFFF;
    if (HdrPqOn(c.in) != 1) {
        std::optional<std::uint32_t> e;
        if (!c.in.InGroup(kBrightnessOptNoCf))
            e = FirstWord(c.in, 516);
        if (e)
            v = static_cast<std::uint16_t>(*e);
        else if (auto m = Mn32(c.in, 0x4018, 2))
            v = static_cast<std::uint16_t>(*m | 0x1000);
    }
    return c.out.U16(8, v).Handled();
}

Result AntiFlicker(HandlerCall& c) { return c.out.U16(8, Mn16(c.in, 0x0093, 32).value_or(0xFFFF)).Handled(); }
Result HfAntiFlicker(HandlerCall& c) { return c.out.U16(8, Mn16(c.in, 0x0001, 55).value_or(0xFFFF)).Handled(); }

Result BackgroundClarity(HandlerCall& c) {
    std::uint16_t v = 0xFFFF;
    if (auto a = Mn16(c.in, 0x4050, 4))
        v = *a == 0 ? 0xFFFF : Mn16(c.in, 0x4050, 5).value_or(*a);
    const Result r = c.out.U32(0, 1).U32(4, 2).U16(8, v).status();
    return r < 0 ? r : 0;
}

Result SoftFocusAmount(HandlerCall& c) {
    const std::uint32_t f = Mn16(c.in, 0x0093, 77) == std::uint16_t(1) ? 1 : 0;
    double amount = 0;
    if (f)
        if (auto a = Mn16(c.in, 0x0093, 78))
            amount = *a / 10.0;
    return c.out.U32(0, f).U32(4, 20).U32(8, f).Double(12, amount).Handled();
}

Result DustRemovalRecord(HandlerCall& c) {
    std::uint32_t v = 255;
    if (auto b = c.in.Bytes(u"/$(MAKERNOTE)/{ushort=0x0097}")) {
        v = 0;
        for (std::size_t i = 26; i <= 30 && i < b->size(); ++i)
            if ((*b)[i])
                v = 1;
    }
    return c.out.U32(8, v).Handled();
}

namespace {

std::uint16_t DriveModeCode(StoreReader& in) {
    if (auto d = MnIp16(in, 0x0001, 2, 0x102D, 2); d && *d != 0 && *d != 0xFFFF)
        return 8;
    std::optional<std::uint16_t> w = MnIp16(in, 0x0001, 5, 0x102D, 5);
    if (!w)
        w = in.U16(u"/ImageProp/{ushort=0x3002}/{ushort=0x1010}");
    if (!w)
        return 255;
    switch (*w) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    case 5: return 6;
    case 6: return in.InGroup(kDriveSevenA) ? 7 : 11;
    case 8: return in.InGroup(kDriveSixteen) ? 16 : 12;
    case 9: return 9;
    case 10: return 10;
    case 14: return 13;
    case 15: return 14;
    case 16: return 15;
    case 17: return 17;
    default: return 255;
    }
}

}  // namespace

Result DriveMode(HandlerCall& c) { return c.out.U16(8, DriveModeCode(c.in)).Handled(); }

Result DriveImageCount(HandlerCall& c) {
    const std::uint32_t v = DriveModeCode(c.in) == 15 ? Mn32(c.in, 0x403F, 2).value_or(0) : 0;
    return c.out.U32(8, v).Handled();
}

Result LiveViewShooting(HandlerCall& c) { return c.out.U16(8, Mode3FLow(c.in) ? LiveViewState(c.in) : 0xFFFF).Handled(); }

Result SubjectTrackingIs(HandlerCall& c) {
    const auto v = Mn16(c.in, 0x0093, 38);
    return c.out.U32(8, !v ? 0xFFFF : *v == 10 ? 1 : 0).Handled();
}

}  // namespace metarules
