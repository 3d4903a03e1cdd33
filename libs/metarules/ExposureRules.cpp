// Exposure, lens and identity properties.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "libs/metarules/ExposureTables.h"
#include "libs/metarules/PropertyHandlers.h"
#include "libs/metarules/PropertyRecords.h"

namespace metarules {
namespace {

namespace rec = records;

// Turns camera metadata into fixed-layout property records for exposure, lens, serial, date and
// image size. Handlers read tags through c.in from the maker note, its image-property mirror and
// EXIF, in an order that differs by property, then write at set offsets through c.out, whose
// Handled() gives the usual return status. Helpers pass optionals, so a missing tag stays distinct
// from a stored zero until a handler picks its own "no value" mark. Exposure words mostly count
// 1/32 of a stop and become rationals through StepRational or the threshold tables. Camera groups
// tested with InGroup switch sources on or off. Nothing is kept here between calls.
std::optional<std::uint16_t> Mn16(StoreReader& in, std::uint16_t tag, int i) { return in.U16(MakerPath(tag, i).c_str()); }
std::optional<std::uint32_t> Mn32(StoreReader& in, std::uint16_t tag, int i) { return in.U32(MakerPath(tag, i).c_str()); }

// "MN a[i] / IP b[j]": the maker note first, then its image-property mirror.
std::optional<std::uint16_t> MnIp16(StoreReader& in, std::uint16_t a, int i, std::uint16_t b, int j) {
    // Presence decides, not value: a maker word of 0 still wins, and the mirror is read only when
    // the maker word is missing.
    if (auto v = Mn16(in, a, i))
        return v;
    return in.U16(MirrorPath(b, j).c_str());
}

// A 16-bit word holding a signed quantity (APEX values, settings of -1).
std::optional<int> Signed16(std::optional<std::uint16_t> v) {
    if (!v)
        return std::nullopt;
    // The cast reinterprets the bits, so 0xFFFF becomes -1 and 0xFFE0 becomes -32; widening the
    // unsigned word directly would give 65535 and 65504.
    return static_cast<std::int16_t>(*v);
}

std::optional<Rational> Exif(StoreReader& in, std::uint16_t tag) { return in.RationalAt(ExifPath(tag).c_str()); }

// A signed rational's value (the words as signed numbers); nothing for a
// zero denominator.
std::optional<double> SignedValue(Rational r) {
    if (r.den == 0)
        return std::nullopt;
    // Both words are cast before the division: a numerator of 0xFFFFFFFF over 2 gives -0.5, not
    // about two thousand million.
    return double(static_cast<std::int32_t>(r.num)) / double(static_cast<std::int32_t>(r.den));
}

// A UTF-16 text as bytes, without its terminator.
std::vector<std::uint8_t> Utf16Bytes(const std::u16string& text) {
    std::vector<std::uint8_t> out(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Splitting by hand fixes the order as low byte first whatever the host's byte order;
        // U+0041 becomes 41 00.
        out[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return out;
}

// Writes {u32 1, u32 2, u16 v} from offset 0.
Result SmallU16(HandlerCall& c, std::uint16_t v) { return c.out.U32(0, 1).U32(4, 2).U16(8, v).Handled(); }

// The bracketing step is set when MN 0x0004[29] = 1, MN 0x0093[3] = 1 or
// MN 0x0004[16] / IP 0x102a[16] is non-zero.
bool BracketingOn(StoreReader& in) {
    // The maker word 0x0004[16] hides its mirror even when it is 0, so the mirror can switch
    // bracketing on only when that maker word is absent.
    return Mn16(in, 0x0004, 29) == std::uint16_t(1) || Mn16(in, 0x0093, 3) == std::uint16_t(1) ||
           MnIp16(in, 0x0004, 16, 0x102A, 16).value_or(0) != 0;
}
// Signed, in 1/32 stop: callers divide by 32, so 0xFFE0 means -1.0. It does not look at
// BracketingOn, so callers test that first; otherwise a leftover step word would count as active
// bracketing.
std::optional<int> BracketingValue(StoreReader& in) { return Signed16(MnIp16(in, 0x0004, 17, 0x102A, 17)); }

// ---- tables ----

// 32 log2(1 / exposure time) for an exposure time given as a rational.
std::optional<double> ShutterApex(Rational time) {
    // A zero in either word would make the quotient or its logarithm infinite or undefined, so the
    // time counts as missing.
    if (time.den == 0 || time.num == 0)
        return std::nullopt;
    // Shorter times give larger values: 1/8 s gives 32 * log2(8) = 96, 1 s gives 0, and times
    // above one second turn negative.
    return 32.0 * std::log2(double(time.den) / double(time.num));
}

// The body's serial number as its text (ten decimal digits, or four hex and
// five decimal digits for some bodies).
std::string SerialText(StoreReader& in, std::uint32_t v) {
    char text[16];
    // The hex form splits the word in half: 0x12345678 gives "1234" followed by 22136 (0x5678), so
    // "123422136". Neither form exceeds ten characters, which fits the buffer and the 20-unit
    // field of BodyNumberRecord.
    if (in.InGroup(kHexSerial))
        std::snprintf(text, sizeof text, "%04x%05u", unsigned(v >> 16), unsigned(v & 0xFFFF));
    else
        std::snprintf(text, sizeof text, "%010u", unsigned(v));
    return text;
}

// Zero counts as no serial number in both sources, so a zero maker word falls through to the image
// property instead of being printed as a row of zeros.
std::optional<std::uint32_t> SerialNumber(StoreReader& in) {
    if (auto v = Mn32(in, 0x000C, -1); v && *v)
        return v;
    if (auto v = in.U32(u"/ImageProp/DeCamera/{ushort=0x3004}/{ushort=0x580b}[0]"); v && *v)
        return v;
    return std::nullopt;
}

}  // namespace

// ---- identity and date ----

Result CropWords(HandlerCall& c) {
    auto words = c.in.U32Array(MakerPath(0x009A).c_str());
    if (!words)
        return kNoValue;
    // Starting from zeros lets an array shorter than five words still fill the record; words past
    // the fifth are dropped.
    std::uint32_t w[5] = {};
    for (std::size_t i = 0; i < 5 && i < words->size(); ++i)
        w[i] = (*words)[i];
    // For this group a zero first word means the stored width and height are replaced by the
    // image's own size; words 3 and 4 keep what was read.
    if (c.in.InGroup(kCropSizeFill) && w[0] == 0) {
        w[1] = ImageWidth(c.in);
        w[2] = ImageHeight(c.in);
    }
    // The 20 is the byte size of the five 32-bit words that follow from offset 8.
    c.out.U32(0, 1).U32(4, 20);
    for (std::uint32_t i = 0; i < 5; ++i)
        c.out.U32(8 + 4 * i, w[i]);
    return c.out.Handled();
}

Result MakerWord0035(HandlerCall& c) {
    auto v = Mn32(c.in, 0x0035, 1);
    // A negative reader status is passed on as it is, so a failed read can be told from a tag that
    // is simply absent.
    if (!v)
        return c.in.LastStatus() < 0 ? c.in.LastStatus() : kNoValue;
    return SmallU16(c, static_cast<std::uint16_t>(*v));
}

Result ModelName(HandlerCall& c) {
    std::u16string name;
    // The second text of the list is the name. A list with two or more texts settles the matter:
    // if its second one is empty, the IFD text is not tried and the result is kNothingFound.
    if (auto names = c.in.Texts(u"/ImageProp/DeCamera/{ushort=0x080a}"); names && names->size() >= 2)
        name = (*names)[1];
    else if (auto text = c.in.Text(u"/$(IFD)/{ushort=0x0110}"))
        name = *text;
    if (name.empty())
        return kNothingFound;
    // The whole field is cleared first, so a shorter name is padded with zeros. A name longer than
    // the field is not cut; the field then stays all zeros.
    c.out.Zeros(rec::kPayload, rec::kModelNameBytes);
    const std::vector<std::uint8_t> bytes = Utf16Bytes(name);
    if (bytes.size() <= rec::kModelNameBytes)
        c.out.Bytes(rec::kPayload, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    return c.out.Handled();
}

Result ShootingDateTime(HandlerCall& c) {
    std::int32_t d[rec::kDateWords] = {};
    if (auto words = c.in.U32Array(u"/ImageProp/{ushort=0x180e}"); words && words->size() >= 2) {
        // Subtracting in 64 bits keeps the sign when the second word is larger; in 32-bit unsigned
        // arithmetic the result would wrap to a far future date.
        const std::int64_t t = std::int64_t((*words)[0]) - std::int64_t((*words)[1]);
        const std::time_t when = static_cast<std::time_t>(t);
        std::tm tm{};
        // The UTC breakdown keeps the host's time zone out of the result. tm counts years from
        // 1900 and months from 0, hence the + 1900 and + 1 below.
        if (gmtime_r(&when, &tm)) {
            d[0] = tm.tm_year + 1900, d[1] = tm.tm_mon + 1, d[2] = tm.tm_mday;
            d[3] = tm.tm_hour, d[4] = tm.tm_min, d[5] = tm.tm_sec;
        }
    } else if (auto text = c.in.Text(u"/$(EXIF)/{ushort=0x9003}")) {
        const std::string narrow = Narrow(*text);
        int v[6] = {};
        // A partial match is accepted: "2024:05" gives 2024, 5 and four zeros. With no number
        // matched, or no source at all, the record is still written with zeros.
        if (std::sscanf(narrow.c_str(), "%d:%d:%d %d:%d:%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) > 0)
            for (int i = 0; i < 6; ++i)
                d[i] = v[i];
    }
    for (std::uint32_t i = 0; i < rec::kDateWords; ++i)
        c.out.U32(rec::kPayload + 4 * i, static_cast<std::uint32_t>(d[i]));
    return c.out.Handled();
}

Result BodySerial(HandlerCall& c) {
    std::string text;
    // A text longer than the field is passed over, not cut, and the numeric serial number is used
    // instead, as it is for an empty text.
    if (!c.in.InGroup(kNoExifSerial))
        if (auto exif = c.in.Text(u"/$(EXIF)/{ushort=0xa431}"); exif && exif->size() <= rec::kSerialBytes)
            text = Narrow(*exif);
    if (text.empty())
        if (auto v = SerialNumber(c.in))
            text = SerialText(c.in, *v);
    if (text.empty())
        return kNoValue;
    c.out.U32(0, 1).U32(4, rec::kSerialBytes).Zeros(rec::kSerialText, rec::kSerialBytes);
    c.out.Bytes(rec::kSerialText, text.data(), static_cast<std::uint32_t>(text.size()));
    return c.out.Handled();
}

Result BodyNumberRecord(HandlerCall& c) {
    if (!c.in.InGroup(kNoExifSerial))
        if (auto exif = c.in.Text(u"/$(EXIF)/{ushort=0xa431}"); exif && !exif->empty()) {
            const std::vector<std::uint8_t> bytes = Utf16Bytes(*exif);
            // The count here is in UTF-16 units and includes the terminator written after the
            // text.
            c.out.U32(8, rec::kEntryText).U32(12, static_cast<std::uint32_t>(exif->size() + 1));
            c.out.Bytes(16, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
            c.out.U16(16 + static_cast<std::uint32_t>(bytes.size()), 0);
            return c.out.Handled();
        }
    auto v = SerialNumber(c.in);
    if (!v)
        return c.in.LastStatus() < 0 ? c.in.LastStatus() : kNoValue;
    const std::string text = SerialText(c.in, *v);
    // This form has a fixed count of 20 units, 40 bytes. They are cleared first, so the text of at
    // most ten characters always ends in zeros.
    c.out.U32(8, rec::kEntryText).U32(12, 20).Zeros(16, 40);
    for (std::size_t i = 0; i < text.size() && i < 20; ++i)
        c.out.U16(16 + 2 * static_cast<std::uint32_t>(i), static_cast<unsigned char>(text[i]));
    return c.out.Handled();
}

// ---- exposure ----

Result ShutterSpeed(HandlerCall& c) {
    StoreReader& in = c.in;
    const std::uint16_t mode = Mn16(in, 0x0001, 55).value_or(kNone16);
    std::uint32_t at = rec::kPayload;
    // Writes a 10-byte entry head (kind, mode, a count of 1) and moves at past it, so a caller
    // writes its value at at. A caller that adds another entry must first step over the value, by
    // 2 for a u16 or 8 for a double.
    auto entry = [&](std::uint32_t kind, std::uint16_t entryMode) {
        c.out.U32(at, kind).U16(at + 4, entryMode).U32(at + 6, 1);
        at += 10;
    };
    auto emptyEntry = [&] { entry(rec::kEntryNone, mode); };
    const std::optional<Rational> time = Exif(in, 0x829A);
    const bool timeWhole = time && time->den && time->num;

    // A usable word is written as it stands, followed by an empty entry 12 bytes after the first.
    // 0xFFFF asks for the exposure time as a double instead. Zero, or 0xFFFF without a usable
    // time, falls through to the table lookup below.
    if (auto m = MnIp16(in, 0x0004, 24, 0x102A, 24)) {
        if (*m != 0 && *m != 0xFFFF) {
            entry(rec::kEntryU16, mode);
            c.out.U16(at, *m);
            at += 2;
            emptyEntry();
            return c.out.Handled();
        }
        if (*m == 0xFFFF && timeWhole) {
            entry(rec::kEntryDouble, mode);
            c.out.Double(at, double(time->num) / double(time->den));
            at += 8;
            emptyEntry();
            return c.out.Handled();
        }
    }
    std::optional<double> v;
    const std::uint32_t format = in.Format();
    if (format == 0x110) {
        if (time)
            v = ShutterApex(*time);
        // In this format the exposure time is the sole source left, and without it no entry is
        // written, not even an empty one.
        if (!v)
            return c.out.Handled();
    } else if (format == 0x10E) {
        if (auto m = in.U16(MirrorPath(0x102A, 5).c_str()); m && *m != 0x8000)
            v = static_cast<std::int16_t>(*m);
    } else {
        // In mode 1 the exposure time is reported exactly, with no rounding to a table row.
        if (!in.InGroup(kDirectExpComp) && mode == 1 && timeWhole) {
            entry(rec::kEntryRational, 1);
            c.out.RationalAt(at, *time);
            return c.out.Handled();
        }
        // Sources in falling order: the EXIF shutter value, the exposure time, then the maker
        // word. The EXIF value is in whole stops and is scaled by 32 to match the table: 7.0
        // becomes 224, the same as 1/128 s.
        if (mode != 1)
            if (auto tv = Exif(in, 0x9201))
                if (auto x = SignedValue(*tv))
                    v = 32.0 * *x;
        if (!v && time)
            v = ShutterApex(*time);
        // 0x8000 and 0xFFFF count as missing here, and so does 0 in a movie; in a still, 0 is a
        // real value meaning one second.
        if (!v && (format & 0xFF) != 25)
            if (auto m = Mn16(in, 0x0004, 5); m && *m != 0x8000 && *m != 0xFFFF && !(*m == 0 && IsMovie(in)))
                v = static_cast<std::int16_t>(*m);
    }
    if (!v || !std::isfinite(*v)) {
        emptyEntry();
        return c.out.Handled();
    }
    // The first row whose threshold is not below the value wins, so the lookup depends on the row
    // order. A value above every threshold writes no entry.
    for (const ShutterRow& row : kShutterTable) {
        if (*v > row.threshold)
            continue;
        if (row.fraction) {
            entry(rec::kEntryRational, mode);
            c.out.RationalAt(at, Rational{row.fraction, 1});
        } else {
            entry(rec::kEntryU16, mode);
            c.out.U16(at, row.tenths);
        }
        break;
    }
    return c.out.Handled();
}

Result ApertureValue(HandlerCall& c) {
    StoreReader& in = c.in;
    const std::optional<Rational> fNumber = Exif(in, 0x829D);
    Rational fraction;
    std::optional<Rational> result;
    if (in.Format() == 0x110) {
        if (fNumber && fNumber->den && fNumber->num)
            result = fNumber;
    } else {
        bool newerExif = false;
        // A version other than 0200 or 0210 matters only when maker tag 0x0019 exists; it then
        // makes the code below ignore the EXIF aperture value.
        if (in.Exists(MakerPath(0x0019).c_str()))
            if (auto version = in.Bytes(u"/$(EXIF)/{ushort=0x9000}")) {
                const std::string v(version->begin(), version->end());
                newerExif = v.compare(0, 4, "0200") != 0 && v.compare(0, 4, "0210") != 0;
            }
        std::optional<double> v;
        const auto m = Mn16(in, 0x0093, 64);
        if (Mn16(in, 0x0093, 68) == std::uint16_t(1) && m && *m != 0x7FFF) {
            // The word counts 768 per stop, or 96 per eighth. For 2000, the floor gives 2 stops,
            // so v = 64, and the remainder 464 / 96 gives 4, so the fraction is {8, 4}. Flooring
            // matters because the part below a stop is reported separately.
            v = 32.0 * std::floor(*m / 768.0);
            if (const std::uint32_t e = (*m % 768) / 96; e != 0)
                fraction = {8, e};
        } else if (auto av = newerExif ? std::nullopt : Exif(in, 0x9202);
                   av && av->den != 0 && av->den != 1 && av->num != 0x80000000u) {
            v = 32.0 * double(av->num) / double(av->den);
        } else if (!fNumber || (fNumber->den == 0 && fNumber->num != 0)) {
            if (auto w = MnIp16(in, 0x0004, 4, 0x102A, 4); w && *w != 0x8000 && !(*w == 0 && IsMovie(in)))
                v = static_cast<std::int16_t>(*w);
        }
        if (v && std::isfinite(*v))
            for (const ApertureRow& row : kApertureTable)
                if (*v <= row.threshold) {
                    result = Rational{10, row.tenths};
                    break;
                }
        // Without a table row the file's own f-number stands.
        if (!result && fNumber)
            result = fNumber;
    }
    // Both rationals are written even when nothing was found, the result then being a default
    // Rational.
    c.out.RationalAt(rec::kApertureFNumber, result.value_or(Rational{})).RationalAt(rec::kApertureFraction, fraction);
    return c.out.Handled();
}

namespace {

bool FirmwarePasses(StoreReader& in) {
    auto text = in.Text(MakerPath(0x0007).c_str());
    int major = 0, minor = 0, patch = 0;
    // All three numbers must parse and the first must be at least 2: "Firmware Version 2.0.0"
    // passes, "Firmware Version 1.9.9" and "Firmware Version 2.0" do not.
    return text && std::sscanf(Narrow(*text).c_str(), "Firmware Version %d.%d.%d", &major, &minor, &patch) == 3 &&
           major > 1;
}

bool ExpCompUsable(StoreReader& in) {
    if (in.InGroup(kFirmwareDependentExpComp))
        return FirmwarePasses(in);
    return !in.InGroup(kNoManualExpComp);
}

constexpr Rational kNoCompensation = {0, 1};

Rational ExposureCompValue(StoreReader& in) {
    // When compensation is not usable, settings 4, 7 and -1 end the search with no compensation.
    // When it is usable through a passing firmware check, forced makes the code skip the maker
    // word and go to the EXIF bias.
    const bool usable = ExpCompUsable(in);
    bool forced = false;
    if (auto setting = Signed16(MnIp16(in, 0x0001, 20, 0x102D, 20))) {
        if (usable)
            forced = in.InGroup(kFirmwareDependentExpComp) && FirmwarePasses(in);
        else if (*setting == 4 || *setting == 7 || *setting == -1)
            return kNoCompensation;
    }
    const auto maker = Signed16(Mn16(in, 0x0004, 6));
    if (!in.InGroup(kDirectExpComp) && !forced && maker)
        return StepRational(*maker / 32.0);
    if (auto bias = Exif(in, 0x9204); bias && bias->den) {
        const double en = static_cast<std::int32_t>(bias->num), ed = static_cast<std::int32_t>(bias->den);
        double x = en / ed;
        if (BracketingOn(in))
            if (auto b = BracketingValue(in)) {
                const Rational s = StepRational(*b / 32.0);
                const double sn = static_cast<std::int32_t>(s.num), sd = s.den;
                // Subtracts the bracketing step from the EXIF bias over a common denominator: 4/3
                // less 1/3 is (4 * 3 - 1 * 3) / (3 * 3) = 1. Without this the bias would include
                // the shift of the bracketed frame.
                if (sd != 0)
                    x = (en * sd - sn * ed) / (ed * sd);
            }
        return StepRational(x);
    }
    if (auto f = in.Float(u"/ImageProp/{ushort=0x3002}{ushort=0x1818}"))
        return StepRational(*f);
    if (auto w = Signed16(in.U16(MirrorPath(0x102A, 6).c_str())))
        return StepRational(*w / 32.0);
    return kNoCompensation;
}

}  // namespace

Result ExposureCompensation(HandlerCall& c) {
    const std::uint32_t code = ShootingModeCode(c.in);
    bool exists = true;
    if (code == 1)
        exists = ExpCompUsable(c.in);
    else if (code == 5 || code == kNone32)
        exists = false;
    // The flag and a rational are written even when the property does not exist, and a write
    // failure takes precedence over kNoValue.
    c.out.U32(0, exists ? 1 : 0);
    c.out.RationalAt(rec::kPayload, exists ? ExposureCompValue(c.in) : Rational{});
    if (c.out.status() < 0)
        return c.out.status();
    return exists ? kHandled : kNoValue;
}

Result BracketingAmount(HandlerCall& c) {
    Rational r{0, kNone32};
    if (BracketingOn(c.in))
        if (auto b = BracketingValue(c.in))
            r = StepRational(*b / 32.0);
    return c.out.RationalAt(rec::kPayload, r).Handled();
}

// Returns the values stored under key, or nothing when the key is absent or an entry runs past the
// array. An entry with a count of 0 gives an empty vector, so callers must check the size.
std::optional<std::vector<std::uint32_t>> CustomFunctionEntry(StoreReader& in, std::uint32_t key) {
    auto words = in.U32Array(MakerPath(0x0099).c_str());
    if (!words || words->size() < 2)
        return std::nullopt;
    const std::vector<std::uint32_t>& w = *words;
    const std::size_t n = w.size();
    // Word 1 is the group count. Each group has three head words, the third being its entry count,
    // and then entries of id, count and values. In {x, 1, x, x, 1, 272, 4, a, b, c, d} the entry
    // starts at index 5 and its values at 7.
    std::size_t at = 2;
    for (std::uint32_t g = 0; g < w[1] && at + 3 <= n; ++g) {
        const std::uint32_t entries = w[at + 2];
        std::size_t e = at + 3;
        for (std::uint32_t k = 0; k < entries; ++k) {
            if (e + 2 > n)
                return std::nullopt;
            const std::uint32_t id = w[e], count = w[e + 1];
            // The check above guarantees e + 2 <= n, so this subtraction cannot wrap; comparing
            // against the words left also avoids overflow in e + 2 + count for a huge count.
            if (count > n - (e + 2))
                return std::nullopt;
            if (id == key)
                return std::vector<std::uint32_t>(w.begin() + std::ptrdiff_t(e + 2),
                                                  w.begin() + std::ptrdiff_t(e + 2 + count));
            e += 2 + count;
        }
        at = e;
    }
    return std::nullopt;
}

Result AeMicroAdjust(HandlerCall& c) {
    std::uint32_t low = 0, high = kNone32;
    // Values 0 and 3 must both be non-zero for the adjustment to count. Value 2 is the low word
    // and value 1 the high word, whose bits are all set when the low word is negative, so that the
    // 64-bit number stays negative.
    if (auto cf = CustomFunctionEntry(c.in, 272); cf && cf->size() >= 4 && (*cf)[0] && (*cf)[3]) {
        low = (*cf)[2];
        high = (*cf)[1] | (static_cast<std::int32_t>(low) < 0 ? kNone32 : 0u);
    }
    return c.out.U64(rec::kPayload, low, high).Handled();
}

Result ExposureStep(HandlerCall& c) {
    const auto a = MnIp16(c.in, 0x0004, 16, 0x102A, 16);
    // Leaves before anything is written when bracketing is off. With bracketing on but no step
    // word, the fraction is 0.
    if (!BracketingOn(c.in))
        return kNothingFound;
    const auto b = BracketingValue(c.in);
    const float f = b ? static_cast<float>(*b) / 32.0f : 0.0f;
    return c.out.U32(0, 1).U32(4, 6).U16(rec::kStepValue, a.value_or(0)).Float(rec::kStepFraction, f).Handled();
}

Result DigitalExposureComp(HandlerCall& c) {
    // The 32-bit maker value is signed and in 1/32 stop; the fallback word is unsigned and in
    // tenths. With neither, an empty entry with count 0 is written.
    if (auto v = Mn32(c.in, 0x4022, 4)) {
        c.out.U32(8, rec::kEntryStepRational).U32(12, 1).RationalAt(16, StepRational(static_cast<std::int32_t>(*v) / 32.0));
    } else if (auto w = MnIp16(c.in, 0x00A0, 11, 0x0086, 11)) {
        c.out.U32(8, rec::kEntryDouble).U32(12, 1).Double(16, *w / 10.0);
    } else {
        c.out.U32(8, rec::kEntryNone).U32(12, 0);
    }
    return c.out.Handled();
}

Result NdFilter(HandlerCall& c) {
    std::uint16_t v = kNone16;
    if (!c.in.InGroup(kNoNdFilter))
        v = Mn16(c.in, 0x0004, 28).value_or(kNone16);
    const Result r = SmallU16(c, v);
    // Negative statuses go through, but success is returned as 0 instead of the status Handled()
    // gave; MakerShort405D does the same.
    return r < 0 ? r : 0;
}

namespace {

// 3.125 * 2^(w / 32), truncated; -1 when it is no 32-bit number.
std::uint32_t IsoOfApex(int w) {
    // Each 32 units double the speed: 160 gives 3.125 * 2^5 = 100, and 384 gives 12800, which
    // IsoSpeed then reports as 12500.
    const float exponent = static_cast<float>(w) / 32.0f;
    const double iso = 3.125 * static_cast<double>(std::exp2(exponent));
    const auto v = CheckedInteger(std::floor(iso), 0, 4294967294.0);
    return v ? static_cast<std::uint32_t>(*v) : kNone32;
}

std::uint32_t IsoSpeed(StoreReader& in) {
    // If this mirror word exists, the maker note and EXIF are not consulted at all: a value other
    // than 0 and 0x7FFF gives 0, and the rest goes through the mirrored speed word.
    if (auto speed = in.U16(MirrorPath(0x102D, 16).c_str())) {
        if (*speed != 0 && *speed != 0x7FFF)
            return 0;
        auto w = Signed16(in.U16(MirrorPath(0x102A, 2).c_str()));
        std::uint32_t v = w ? IsoOfApex(*w) : 0;
        if (v == 933 || v == 1037)
            v = 1000;
        else if (v == 12800)
            v = 12500;
        return v;
    }
    std::uint32_t v = 0;
    if (auto w = Signed16(Mn16(in, 0x0004, 2)))
        v = IsoOfApex(*w);
    if (v == 933 || v == 1037)
        v = 1000;
    else if (v == 12800)
        v = 12500;
    const auto exif = in.U16(u"/$(EXIF)/{ushort=0x8827}");
    // EXIF overrides the maker speed unless it holds 0xFFFF, the most 16 bits can carry. Then,
    // without a sensitivity type the result is 102400; with type 2 the 32-bit tag 0x8832 is used
    // if readable, and otherwise 65535 stands.
    if (exif && *exif != 0xFFFF)
        return *exif;
    const auto type = in.U16(u"/$(EXIF)/{ushort=0x8830}");
    if (exif && !type)
        return 102400;
    if (exif)
        v = 0xFFFF;
    if (type == std::uint16_t(2))
        if (auto sensitivity = in.U32(u"/$(EXIF)/{ushort=0x8832}"))
            return *sensitivity;
    return v;
}

}  // namespace

Result IsoRecord(HandlerCall& c) {
    std::uint32_t autoFlag = kNone32;
    if (!c.in.InGroup(kNoAutoIsoFlag))
        if (auto m = Mn16(c.in, 0x0001, 16))
            autoFlag = *m == 15 ? 1 : 0;
    Rational bracketing{0, 1};
    if (MnIp16(c.in, 0x0093, 3, 0x102A, 3) == std::uint16_t(3))
        if (auto step = Signed16(MnIp16(c.in, 0x0093, 4, 0x102A, 4)))
            bracketing = StepRational(*step / 32.0);
    return c.out.U32(rec::kIsoSpeed, IsoSpeed(c.in)).U32(rec::kIsoAuto, autoFlag).RationalAt(rec::kIsoBracketing, bracketing).Handled();
}

Result MakerSlong4053Element4(HandlerCall& c) {
    return c.out.U32(rec::kPayload, Mn32(c.in, 0x4053, 4).value_or(kNone32)).Handled();
}
Result MakerSlong4053Element6(HandlerCall& c) {
    return c.out.U32(rec::kPayload, Mn32(c.in, 0x4053, 6).value_or(kNone32)).Handled();
}
Result MakerShort4060(HandlerCall& c) { return c.out.U16(rec::kPayload, Mn16(c.in, 0x4060, 1).value_or(kNone16)).Handled(); }
Result MakerShort405D(HandlerCall& c) {
    const Result r = SmallU16(c, Mn16(c.in, 0x405D, 3).value_or(kNone16));
    return r < 0 ? r : 0;
}
// The mark for a missing value is kIntMax here, unlike the kNone32 of the 0x4053 handlers.
Result MakerLong405E(HandlerCall& c) { return c.out.U32(rec::kPayload, Mn32(c.in, 0x405E, 1).value_or(kIntMax)).Handled(); }
Result MakerShort0001e61(HandlerCall& c) {
    return c.out.U16(rec::kPayload, Mn16(c.in, 0x0001, 61).value_or(kNone16)).Handled();
}

// ---- lens, size and quality ----

Result LensRecord(HandlerCall& c) {
    // The focal range stands in for the name only when no name source could
    // be read at all; a readable but empty name writes no entry.
    const auto exifName = c.in.Text(u"/$(EXIF)/{ushort=0xa434}");
    const auto makerName = c.in.Text(MakerPath(0x0095).c_str());
    const auto mirrorNames = c.in.Texts(MirrorPath(0x8095).c_str());
    std::u16string name;
    if (exifName && !exifName->empty())
        name = *exifName;
    else if (makerName && !makerName->empty())
        name = *makerName;
    else if (mirrorNames)
        for (const auto& s : *mirrorNames)
            if (!s.empty()) {
                name = s;
                break;
            }
    if (!name.empty()) {
        const std::vector<std::uint8_t> bytes = Utf16Bytes(name);
        c.out.U32(8, rec::kEntryText).U32(12, static_cast<std::uint32_t>(name.size()));
        c.out.Bytes(16, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        c.out.U16(16 + static_cast<std::uint32_t>(bytes.size()), 0);
        return c.out.Handled();
    }
    if (exifName || makerName || mirrorNames) return c.out.Handled();
    const auto shortEnd = MnIp16(c.in, 0x0001, 23, 0x102D, 23);
    const auto longEnd = MnIp16(c.in, 0x0001, 24, 0x102D, 24);
    const auto unit = MnIp16(c.in, 0x0001, 25, 0x102D, 25);
    if (shortEnd && longEnd && unit && *unit != 0) {
        auto tenths = [&](std::uint16_t end) {
            // Rounds to tenths in whole numbers: end 35 with unit 2 gives (1750 + 5) / 10 = 175,
            // stored as remainder 5 and whole part 17.
            return static_cast<std::uint32_t>((std::uint64_t(end) * 100 / *unit + 5) / 10);
        };
        const std::uint32_t a = tenths(*shortEnd), b = tenths(*longEnd);
        c.out.U32(8, rec::kEntryRational).U32(12, 2).U64(16, a % 10, a / 10).U64(24, b % 10, b / 10);
    }
    return c.out.Handled();
}

Result FocalLength(HandlerCall& c) {
    Rational r;
    const auto shortEnd = MnIp16(c.in, 0x0001, 23, 0x102D, 23);
    const auto longEnd = MnIp16(c.in, 0x0001, 24, 0x102D, 24);
    // A missing end also passes, since an empty optional differs from 0; only an end stored as 0
    // leaves the default rational.
    if (shortEnd != std::uint16_t(0) && longEnd != std::uint16_t(0)) {
        if (auto f = Exif(c.in, 0x920A); f && f->den && double(f->num) / f->den < 0xFFFF) {
            r = *f;
        } else if (auto num = MnIp16(c.in, 0x0002, 1, 0x5029, 1)) {
            r = {MnIp16(c.in, 0x0001, 25, 0x102D, 25).value_or(1), *num};
        }
    }
    return c.out.RationalAt(rec::kPayload, r).Handled();
}

Result DigitalTeleConverter(HandlerCall& c) {
    std::uint16_t v = kNone16;
    if (!c.in.InGroup(kNoTeleConvWord)) {
        const auto first = Mn32(c.in, 0x009A, 0);
        // A missing first word also passes this test, so the maker word is then used unchanged.
        // Only with a first word of 13 are 1 and 2 marked, as 0x1001 and 0x1002.
        if (first != std::uint32_t(0x7FFF))
            if (auto w = Mn16(c.in, 0x0001, 12)) {
                v = *w;
                if (first == std::uint32_t(13) && (v == 1 || v == 2))
                    v = static_cast<std::uint16_t>(0x1000 | v);
            }
    }
    return c.out.U16(rec::kPayload, v).Handled();
}

namespace {

// The first readable path, in its own type (u16 or u32; another type is 0).
std::uint32_t FirstSize(StoreReader& in, const char16_t* tree, std::initializer_list<const char16_t*> paths) {
    if (auto v = in.U32(tree))
        return *v;
    for (const char16_t* p : paths) {
        // The first path that has a type settles the result: a type other than u16 or u32 gives 0,
        // and later paths are not tried.
        auto type = in.TypeOf(p);
        if (!type)
            continue;
        if (*type == mxkplug::kTypeUInt16)
            return in.U16(p).value_or(0);
        if (*type == mxkplug::kTypeUInt32)
            return in.U32(p).value_or(0);
        return 0;
    }
    return 0;
}

}  // namespace

std::uint32_t ImageWidth(StoreReader& in) {
    return FirstSize(in, u"/ImageProp/{ushort=0x1810}[0]",
                     {u"/$(EXIF)/interop/{ushort=0x1001}", u"/sof/{uint=0x10178}", u"/$(EXIF)/{uint=0xa002}",
                      u"/ifd/{uint=0x0100}"});
}

std::uint32_t ImageHeight(StoreReader& in) {
    return FirstSize(in, u"/ImageProp/{ushort=0x1810}[1]",
                     {u"/$(EXIF)/interop/{ushort=0x1002}", u"/sof/{uint=0x10179}", u"/$(EXIF)/{uint=0xa003}",
                      u"/ifd/{uint=0x0101}"});
}

Result ImageSizeRecord(HandlerCall& c) {
    std::uint16_t movieMode = kNone16;
    if (IsMovie(c.in)) {
        movieMode = 0;
        // Word 1 counts the values that start at index 2. The size test comes first, so size() - 2
        // cannot wrap and the loop stays inside the array.
        if (auto w = c.in.U32Array(MakerPath(0x0034).c_str()); w && w->size() >= 2 && (*w)[1] <= w->size() - 2)
            for (std::uint32_t i = 0; i < (*w)[1]; ++i)
                if ((*w)[2 + i] & 0x1000000) {
                    // Only the low 16 bits are kept, so 0x01000002 is stored as 2. A movie without
                    // a flagged value reports 0, and a still reports kNone16.
                    movieMode = static_cast<std::uint16_t>((*w)[2 + i]);
                    break;
                }
    }
    return c.out.U32(rec::kImageWidth, ImageWidth(c.in)).U32(rec::kImageHeight, ImageHeight(c.in)).U16(rec::kImageMovieMode, movieMode).Handled();
}

Result AspectRecord(HandlerCall& c) {
    if (c.in.InGroup(kAspectNone) || c.in.Family() == 0x06)
        return kHandled;
    if (auto w = c.in.U32Array(MakerPath(0x009A).c_str()))
        for (std::size_t i = 0; i < w->size(); ++i) {
            std::uint32_t v = (*w)[i];
            // 269 is 13 + 256, which keeps this group's first word of 13 distinct from the plain
            // 13 of other cameras.
            if (i == 0 && v == 13 && c.in.InGroup(kAspectOffset))
                v = 269;
            c.out.U32(8 + 4 * static_cast<std::uint32_t>(i), v);
            if (c.out.status() < 0)
                break;
        }
    return c.out.Handled();
}

Result ImageQuality(HandlerCall& c) {
    const auto q = Mn16(c.in, 0x0001, 3);
    std::uint32_t v = kNone32;
    // Qualities 4 and 7, and a missing quality, are decided by word 46 below; the others map
    // directly, with 1 and 6 sharing the value 3.
    if (q && *q != 4 && *q != 7) {
        switch (*q) {
        case 1: v = 3; break;
        case 2: v = 2; break;
        case 3: v = 1; break;
        case 5: v = 0; break;
        case 6: v = 3; break;
        default: v = kNone32; break;
        }
    } else {
        const bool reduced = q == std::uint16_t(7);
        const bool alt = c.in.InGroup(kRawKindAlt);
        const auto kind = Mn16(c.in, 0x0001, 46);
        if (!kind) {
            v = 0x10000;
        } else if (*kind == 0) {
            // Only kind 0 tells quality 7 apart, and only here can the 0x10000000 bit be added:
            // quality 7 with a 0x4018[11] of 1 gives 0x10060000. A kind above 2 leaves kNone32.
            v = reduced ? 0x60000 : 0x10000;
            if (Mn32(c.in, 0x4018, 11) == std::uint32_t(1))
                v |= 0x10000000;
        } else if (*kind == 1) {
            v = alt ? 0x40000 : 0x20000;
        } else if (*kind == 2) {
            v = alt ? 0x50000 : 0x30000;
        }
    }
    return c.out.U32(rec::kPayload, v).Handled();
}

}  // namespace metarules
