// Shooting-mode, HDR, multiple-exposure, movie and log-gamma records.
#include <cmath>

#include "libs/metarules/PropertyHandlers.h"
#include "libs/metarules/PropertyRecords.h"

namespace metarules {
namespace {

namespace rec = records;

std::optional<std::uint16_t> Mn16(StoreReader& in, std::uint16_t tag, int i) { return in.U16(MakerPath(tag, i).c_str()); }
std::optional<std::uint32_t> Mn32(StoreReader& in, std::uint16_t tag, int i) { return in.U32(MakerPath(tag, i).c_str()); }
std::optional<int> MnIpSigned(StoreReader& in, std::uint16_t a, int i, std::uint16_t b, int j) {
    auto v = Mn16(in, a, i);
    if (!v)
        v = in.U16(MirrorPath(b, j).c_str());
    if (!v)
        return std::nullopt;
    return static_cast<std::int16_t>(*v);
}

// The elements of maker-note tag 0x0034: the count in word 1, the elements
// from word 2; nothing when the array is shorter than the count says.
std::optional<std::vector<std::uint32_t>> MovieWords(StoreReader& in) {
    auto w = in.U32Array(MakerPath(0x0034).c_str());
    if (!w || w->size() < 2 || (*w)[1] > w->size() - 2)
        return std::nullopt;
    return std::vector<std::uint32_t>(w->begin() + 2, w->begin() + 2 + (*w)[1]);
}

struct ModeRow {
    int value;
    std::uint32_t code;
};

// Maker-note mode word (MN 0x0001[11]) to shooting-mode code.
constexpr ModeRow kModeTable[] = {
    {0, 0x100},   {2, 0x400},   {5, 0x800},   {8, 0x300},   {9, 0x700},   {10, 0x600},  {15, 0x500},
    {20, 0x2900}, {28, 0x900},  {38, 0x200},  {47, 0x1000}, {48, 0x1100}, {51, 0x1200}, {52, 0xB00},
    {58, 0x1300}, {59, 0xA00},  {61, 0x2700}, {62, 0x1400}, {65, 0xC00},  {66, 0xD00},  {68, 0xE00},
    {69, 0xF00},  {70, 0x1900}, {72, 0x3000}, {73, 0x2C00}, {74, 0x2D00}, {75, 0x2E00}, {78, 0x1500},
    {79, 0x1B00}, {80, 0x1600}, {81, 0x1700}, {82, 0x1800}, {84, 0x1C00}, {85, 0x1D00}, {86, 0x1F00},
    {92, 0x2500}, {93, 0x1E00}, {94, 0x2600}, {98, 0x2A00},
};

// Overrides of a movie's code by the mode word.
constexpr ModeRow kMovieModeOverrides[] = {
    {53, 0x1A00},  {76, 0x2F00},  {87, 0x2000},      {88, 0x2100},      {89, 0x2200},
    {90, 0x2300},  {91, 0x2400},  {103, 0x1000012}, {104, 0x1000013}, {105, 0x1000014},
};

template <std::size_t N>
std::optional<std::uint32_t> Lookup(const ModeRow (&table)[N], int value) {
    for (const ModeRow& row : table)
        if (row.value == value)
            return row.code;
    return std::nullopt;
}

std::uint32_t CodeOfModeWord(StoreReader& in, int value) {
    if (value == 83) {
        const auto w = in.U32(MakerPath(0x003F).c_str());
        return w && (*w & 0x10) && (*w & 3) != 1 ? 0x2B00 : 0xA00;
    }
    if (value == 100)
        return in.InGroup(kMode100Alt) ? 0x2800 : 0x2801;
    return Lookup(kModeTable, value).value_or(kNone32);
}

}  // namespace

bool IsMovie(StoreReader& in) { return in.Exists(MakerPath(0x0011).c_str()) || in.Exists(MakerPath(0x0034).c_str()); }

std::uint32_t ShootingModeCode(StoreReader& in) {
    if (auto e = in.U16Array(MakerPath(0x0011).c_str())) {
        if (e->size() > 129 && (*e)[129] != 0)
            return 0x2000000;
        if (e->size() > 8 && (*e)[8] == 8)
            return 0x1000008;
        return 0x1000000;
    }
    if (auto words = MovieWords(in)) {
        std::uint32_t code = 0x1000000;
        for (std::uint32_t w : *words) {
            const std::uint32_t top = w >> 24, low = w & 0xFFFFFF;
            if (top == 0x01 && (low == 8 || low == 10 || low == 14 || low == 17))
                code = 0x1000000 + low;
            else if (top == 0x02 && low != 0)
                code = 0x2000000;
        }
        if (auto mode = Mn16(in, 0x0001, 11))
            if (auto override = Lookup(kMovieModeOverrides, *mode))
                code = *override;
        return code;
    }
    if (auto dial = MnIpSigned(in, 0x0001, 20, 0x102D, 20); dial && *dial != 0 && *dial != -1) {
        static constexpr std::uint32_t kDial[] = {0, 4, 3, 2, 1, 6, 7, 5, 8};
        return *dial >= 1 && *dial <= 8 ? kDial[*dial] : kNone32;
    }
    const auto mode = MnIpSigned(in, 0x0001, 11, 0x102D, 11);
    return mode ? CodeOfModeWord(in, *mode) : kNone32;
}

int HdrPqOn(StoreReader& in) {
    const auto v = Mn16(in, 0x0001, 62);
    if (!v || *v == 0xFFFF)
        return -1;
    return *v == 1 ? 1 : 0;
}

Rational RecordingTenths(StoreReader& in) {
    std::optional<double> seconds;
    if (auto e = in.U16Array(MakerPath(0x0011).c_str())) {
        if (e->size() >= 8) {
            const auto& a = *e;
            if (a[1] != 0xFFFF && a[2] != 0xFFFF) {
                if (a[1] != 0)
                    seconds = double(a[2]) / a[1];
            } else if (a[7] != 0 && a[6] != 0) {
                const double frames = double(std::uint32_t(a[5]) << 16 | a[4]);
                seconds = frames / (double(a[6]) / a[7]);
            }
        }
    } else if (MovieWords(in)) {
        const auto frames = Mn32(in, 0x0034, 21), num = Mn32(in, 0x0034, 17), den = Mn32(in, 0x0034, 18);
        if (frames && num && den && *num && *den)
            seconds = *frames / (double(*num) / *den);
    }
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0 || *seconds > 4.0e8)
        return {0, 0};
    const double whole = std::floor(*seconds);
    const auto tenths = static_cast<std::uint32_t>(10 * whole + std::floor((*seconds - whole) * 10));
    return {10, tenths};
}

// ---- shooting mode ----

Result ShootingModeRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    const std::uint32_t code = ShootingModeCode(in);
    std::uint32_t s[6] = {kIntMax, kIntMax, kIntMax, kIntMax, kIntMax, kIntMax};
    const bool none = in.InGroup(kNoSceneSettings) ||
                      (in.InGroup(kRawBurstScene) && Mn32(in, 0x4022, 1) == std::uint32_t(1));
    if (!none) {
        std::uint32_t kind = 0, w2 = 0;
        const auto mode = MnIpSigned(in, 0x0001, 11, 0x102D, 11);
        const auto dial = MnIpSigned(in, 0x0001, 20, 0x102D, 20);
        if (mode && *mode != -1 && *mode != 28 && !in.Exists(MakerPath(0x0011, 8).c_str()) && dial.value_or(0) == 0)
            if (auto w = in.U32Array(MakerPath(0x4020).c_str()); w && w->size() >= 5) {
                kind = (*w)[0], w2 = (*w)[2];
                s[2] = kind;
                if (kind == 6 || kind == 7)
                    s[3] = w2 | 0x10000;
                else if (kind == 8)
                    s[3] = w2 | 0x20000;
                else if (kind != 0)
                    s[3] = w2;
                s[0] = (*w)[3];
                if (w->size() > 5)
                    s[4] = (*w)[5];
            }
        auto in_ = [code](std::initializer_list<std::uint32_t> codes) {
            for (std::uint32_t x : codes)
                if (x == code)
                    return true;
            return false;
        };
        const std::uint32_t sceneWord = kind == 6 ? w2 + 1 : kind == 7 ? ~w2 : 0;
        if (in.InGroup(kLegacyScene)) {
            if (in_({0x300, 0x400, 0x600, 0x700, 0xD00})) {
                s[4] = kIntMax;
            } else if (in_({0x200, 0x800, 0xB00})) {
                s[4] = s[0] = kIntMax;
            } else if (in_({0xE00, 0xF00})) {
                s[0] = kIntMax;
            } else {
                s[0] = s[2] = s[3] = s[4] = kIntMax;
            }
        } else {
            s[0] = kIntMax;
            if (in_({0x300, 0x400, 0x600, 0x700, 0x800, 0xB00, 0xD00, 0x2600, 0x2700, 0x2900})) {
                s[5] = sceneWord;
                s[2] = s[3] = s[4] = kIntMax;
            } else if (in_({0xE00, 0xF00})) {
                s[5] = sceneWord;
                s[2] = s[3] = kIntMax;
            } else if (code == 0x200) {
                s[4] = kIntMax;
            } else {
                s[2] = s[3] = s[4] = kIntMax;
            }
        }
    }
    s[1] = kIntMax;
    c.out.U32(rec::kModeCode, code);
    for (std::uint32_t i = 0; i < 6; ++i)
        c.out.U32(rec::kModeScene + 4 * i, s[i]);
    c.out.U32(rec::kModeWord, Mn32(in, 0x003D, 9).value_or(kNone32));
    return c.out.Handled();
}

Result PanningValue(HandlerCall& c) {
    std::uint32_t v = kNone32;
    if (ShootingModeCode(c.in) == 0x2500) {
        if (!(c.in.InGroup(kPanningModels) && Mn32(c.in, 0x4022, 1) == std::uint32_t(1)))
            v = Mn32(c.in, 0x4020, 7).value_or(kNone32);
    }
    return c.out.U32(rec::kPayload, v).Handled();
}

// ---- HDR and multiple exposure ----

Result HdrPqValue(HandlerCall& c) {
    std::uint32_t v = 0xFFFF;
    if (Mn16(c.in, 0x0001, 62) != std::uint16_t(1))
        v = Mn16(c.in, 0x0001, 52).value_or(0xFFFF);
    return c.out.U32(rec::kPayload, v).Handled();
}

namespace {

std::uint32_t HdrLimit(StoreReader& in) {
    if (Mn32(in, 0x4025, 1).value_or(0) == 0)
        return kNone32;
    const auto v = Mn32(in, 0x4025, 10);
    return v == std::uint32_t(0) || v == std::uint32_t(4) ? *v : kNone32;
}

}  // namespace

Result HdrLimitValue(HandlerCall& c) { return c.out.U32(rec::kPayload, HdrLimit(c.in)).Handled(); }

Result HdrRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    switch (ShootingModeCode(in)) {
    case 0xC00: case 0x1200: case 0x1C00: case 0x1D00: case 0x1E00: case 0x1F00:
        return kNothingFound;
    default:
        break;
    }
    const auto on = Mn32(in, 0x4025, 1);
    std::uint32_t mode = kNone32;
    if (on) {
        if (*on == 0) mode = 0;
        else if (*on <= 2) mode = 2;
        else if (*on <= 4) mode = 3;
    }
    std::uint32_t range = kNone32, effect = kNone32, align = kNone32, ghost = kNone32, limit = 0;
    if (in.Family() != 0x06 && in.Family() != 0x08) {
        if (on == std::uint32_t(1)) {
            range = 0;
        } else if (on == std::uint32_t(2)) {
            const std::uint32_t a = Mn32(in, 0x4025, 5).value_or(0), b = Mn32(in, 0x4025, 6).value_or(0);
            if (a && b && a / b >= 1 && a / b <= 3)
                range = a / b;
        }
        const bool set = on.value_or(0) != 0;
        if (set)
            if (auto e = Mn32(in, 0x4025, 2); e && *e <= 4)
                effect = *e;
        if (set)
            if (auto a = Mn32(in, 0x4025, 3); a && *a <= 1)
                align = *a;
        limit = HdrLimit(in);
        if (!in.InGroup(kNoGhostCorrection) && set)
            if (auto g = Mn32(in, 0x4025, 9); g && *g <= 1)
                ghost = *g;
    }
    const std::uint32_t words[] = {0, 28, mode, range, limit, effect, align, ghost,
                                   in.InGroup(kHdrFlagModels) ? 1u : 0u};
    for (std::uint32_t i = 0; i < 9; ++i)
        c.out.U32(4 * i, words[i]);
    return c.out.LengthFromSize().Handled();
}

Result MultiExposureRecord(HandlerCall& c) {
    const auto on = Mn32(c.in, 0x4021, 1);
    std::uint32_t onWord = on ? (*on ? 1 : 0) : kNone32, mode = 255, count = kNone32;
    if (on.value_or(0) != 0) {
        if (auto m = Mn32(c.in, 0x4021, 2); m && *m <= 3)
            mode = *m;
        count = Mn32(c.in, 0x4021, 3).value_or(kNone32);
    }
    c.out.U32(0, 0).U32(4, 12).U32(8, onWord).U32(12, mode).U32(16, count);
    return c.out.LengthFromSize().Handled();
}

// ---- movie ----

Result MovieModeCodeA(HandlerCall& c) {
    std::uint32_t v = 0xFFFF;
    if (auto m = Mn16(c.in, 0x0011, 8))
        v = *m;
    else if (auto w = MovieWords(c.in))
        for (std::uint32_t x : *w)
            if (x & 0x1000000) {
                v = x & 0xFFFF;
                break;
            }
    if (v == 0xFFFF)
        return kNothingFound;
    return c.out.U32(0, 1).U32(4, 2).U16(8, static_cast<std::uint16_t>(v)).Handled();
}

Result MovieModeCodeB(HandlerCall& c) {
    std::uint32_t v = 0;
    if (auto m = Mn16(c.in, 0x0011, 129))
        v = *m;
    else if (auto w = MovieWords(c.in))
        for (std::uint32_t x : *w)
            if (x & 0x2000000) {
                v = x & 0xFFFF;
                break;
            }
    if (v == 0)
        return kNothingFound;
    return c.out.U32(0, 1).U32(4, 2).U16(8, static_cast<std::uint16_t>(v)).Handled();
}

Result RecordingTime(HandlerCall& c) {
    const Rational r = RecordingTenths(c.in);
    if (r.den == 0 && r.num == 0)
        return kNothingFound;
    return c.out.U32(0, 1).U32(4, 8).RationalAt(8, r).Handled();
}

namespace {

std::uint32_t CompressionCode(StoreReader& in) {
    const auto v = Mn32(in, 0x4026, 4);
    if (!v || *v > 4)
        return 255;
    if (*v == 3)
        return 1;
    if (*v == 4) {
        const auto w = Mn16(in, 0x0001, 3);
        return !w ? 255 : *w == 130 ? 5 : 6;
    }
    if (auto brand = in.Text(u"/ftyp"); brand && *brand == u"hvc1")
        return 3;
    return in.InGroup(kCompressionLegacy) ? 0 : 2;
}

}  // namespace

Result MovieRecord(HandlerCall& c) {
    StoreReader& in = c.in;
    if (!IsMovie(in)) {
        c.out.U16(rec::kMovieFlag, 0).U32(rec::kMovieExposure, kNone32).U32(rec::kMovieCompression, kNone32);
        c.out.RationalAt(rec::kMovieTime, {}).RationalAt(rec::kMovieFrameRate, {});
        c.out.U32(rec::kMovieQuality, kNone32).U16(rec::kMovieServo, kNone16).U16(rec::kMovieWord66, kNone16);
        return c.out.Handled();
    }
    const auto dial = Mn16(in, 0x0001, 20);
    std::uint32_t exposure = kNone32;
    if (in.InGroup(kMovieExposureB)) {
        if (dial == std::uint16_t(1)) exposure = 0;
        else if (dial == std::uint16_t(4)) exposure = 1;
    } else if (!in.InGroup(kMovieExposureA) && dial) {
        switch (*dial) {
        case 0: case 1: exposure = 0; break;
        case 2: exposure = 2; break;
        case 3: exposure = 3; break;
        case 4: exposure = 1; break;
        default: break;
        }
    }
    Rational rate{0, 0xFFFF};
    const auto e = in.U16Array(MakerPath(0x0011).c_str());
    if (e) {
        if (e->size() >= 8) {
            if ((*e)[1] != 0xFFFF)
                rate = {1, (*e)[1]};
            else if (e->size() > 8 && (*e)[7] != 0)
                rate = {(*e)[7], (*e)[6]};
        }
    } else if (MovieWords(in)) {
        const auto num = Mn32(in, 0x0034, 17), den = Mn32(in, 0x0034, 18);
        if (num && den && *den)
            rate = {*den, *num};
    }
    std::uint32_t quality = 255;
    if (auto q = Mn32(in, 0x4026, 4)) {
        if (in.InGroup(kMovieQualityA)) {
            quality = *q == 0 ? 0 : *q == 2 ? 2 : 255;
        } else if (*q == 0) {
            quality = 3;
        } else if (*q == 2) {
            quality = in.Family() == 0x08 && Mn16(in, 0x0001, 3) == std::uint16_t(130) ? 5 : 4;
        }
    }
    const auto servo = Mn16(in, 0x0001, 7);
    c.out.U16(rec::kMovieFlag, 1).U32(rec::kMovieExposure, exposure).U32(rec::kMovieCompression, CompressionCode(in));
    c.out.RationalAt(rec::kMovieTime, RecordingTenths(in)).RationalAt(rec::kMovieFrameRate, rate);
    c.out.U32(rec::kMovieQuality, quality).U16(rec::kMovieServo, servo && (*servo >> 8) == 2 ? 1 : kNone16);
    c.out.U16(rec::kMovieWord66, Mn16(in, 0x0001, 66).value_or(kNone16));
    return c.out.Handled();
}

Result CustomPicture(HandlerCall& c) {
    if (!IsMovie(c.in))
        return c.out.U16(rec::kPictureHdrPq, kNone16).U32(rec::kPictureWord, 0).Handled();
    const int pq = HdrPqOn(c.in);
    return c.out.U16(rec::kPictureHdrPq, static_cast<std::uint16_t>(pq))
        .U32(rec::kPictureWord, Mn32(c.in, 0x4032, 1).value_or(0))
        .Handled();
}

namespace {

std::optional<std::uint32_t> QzopField(StoreReader& in, const char16_t* box, const char16_t* field) {
    for (const char16_t* root : {u"/moov/udta/QZOP/", u"/moov/uuid/QZOP/"}) {
        const std::u16string path = std::u16string(root) + box + u"/" + field;
        if (auto v = in.U32(path.c_str()))
            return v;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> QzopBytes(StoreReader& in, const char16_t* field) {
    for (const char16_t* root : {u"/moov/udta/QZOP/QZFB/", u"/moov/uuid/QZOP/QZFB/"})
        if (auto v = in.Bytes((std::u16string(root) + field).c_str()))
            return v;
    return std::nullopt;
}

}  // namespace

std::uint32_t LogGammaState(StoreReader& in) {
    if (!in.InGroup(kLogGammaAlways) && HdrPqOn(in) != -1)
        return 255;
    const auto flag = QzopField(in, u"QZLG", u"LogGammaFlag");
    if (!flag) {
        const auto v = Mn32(in, 0x4026, 11);
        return v == std::uint32_t(0) || v == std::uint32_t(1) || v == std::uint32_t(3) ? *v : 255;
    }
    if (in.InGroup(kLogGammaNone))
        return 255;
    if (*flag == 0)
        return 0;
    if (*flag != 1)
        return 255;
    const auto setting = QzopField(in, u"QZLG", u"GammaSetting");
    if (setting == std::uint32_t(0) || setting == std::uint32_t(1))
        return 1;
    return setting == std::uint32_t(3) ? 3 : 255;
}

Result LogGammaRecord(HandlerCall& c) {
    std::uint32_t w[7] = {0, 20, kNone32, 0, 0, 0, 0};
    if (IsMovie(c.in)) {
        w[2] = LogGammaState(c.in);
        const int index[4] = {6, 7, 8, 10};
        for (int i = 0; i < 4; ++i)
            w[3 + i] = Mn32(c.in, 0x4026, index[i]).value_or(kIntMax);
    } else {
        w[1] = 0;
    }
    for (std::uint32_t i = 0; i < 7; ++i)
        c.out.U32(4 * i, w[i]);
    return c.out.Handled();
}

Result MovieSplitFlag(HandlerCall& c) {
    std::uint32_t v = kNone32;
    if (IsMovie(c.in)) {
        auto anySet = [](const std::optional<std::vector<std::uint8_t>>& b) {
            if (b)
                for (std::uint8_t x : *b)
                    if (x)
                        return true;
            return false;
        };
        if (!QzopBytes(c.in, u"Version"))
            v = 255;
        else
            v = anySet(QzopBytes(c.in, u"PreID")) || anySet(QzopBytes(c.in, u"NextID")) ? 1 : 0;
    }
    return c.out.U32(rec::kPayload, v).Handled();
}

}  // namespace metarules
