/*
 * Renders binary property records as display text, such as shooting date, exposure, image size,
 * colour space and GPS values. A public formatter hands RunCommon a rule; RunCommon reads the
 * item's bytes, wraps them in a bounds-aware record, runs the rule, and writes the resulting text
 * to the display. An empty text is the rules' way of saying "no value" and normally leaves the
 * display invalid. The GPS rules first decode the whole record into one struct, and several of
 * them fall back to a single space when other GPS data is present. Nothing is kept between calls,
 * so the formatters do not depend on each other's order.
 */
#include "libs/sharedprops/CommonFormatters.h"

#include <locale.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "libs/propformat/FormatterKit.h"
#include "platform/bytes/ByteReader.h"
#include "platform/text/Text.h"

namespace sharedprops {
namespace {

using propformat::Check;
using propformat::Ref;

// The item's value data, every read checked against its end.
class Record {
public:
    // A null pointer forces the size to 0, so Reaches then refuses any read of one byte or more.
    Record(const std::uint8_t* bytes, std::uint32_t size) : p_(bytes), n_(bytes ? size : 0) {}
    // The sum is made in 64 bits, so an offset near 2^32 cannot wrap round and pass the test. The
    // fixed-width readers below do no test of their own; a caller must have had a true answer from
    // here for the same bytes.
    bool Reaches(std::uint64_t offset, std::uint64_t length) const { return offset + length <= n_; }
    std::uint8_t U8(std::uint32_t at) const { return p_[at]; }
    std::uint16_t U16(std::uint32_t at) const { return hlx::bytes::LoadLE16(p_ + at); }
    std::uint32_t U32(std::uint32_t at) const { return hlx::bytes::LoadLE32(p_ + at); }
    std::int32_t I32(std::uint32_t at) const { return static_cast<std::int32_t>(U32(at)); }
    // A terminated UTF-16 text; it ends at the record's end at the latest.
    std::u16string Text(std::uint32_t at) const {
        std::u16string t;
        // The 64-bit index keeps i + 2 from wrapping, and a single odd byte left at the end is not
        // read.
        for (std::uint64_t i = at; i + 2 <= n_; i += 2) {
            const char16_t c = U16(static_cast<std::uint32_t>(i));
            if (c == 0)
                break;
            t += c;
        }
        return t;
    }

private:
    const std::uint8_t* p_;
    std::uint32_t n_;
};

// printf in the C locale whatever the process locale is.
std::u16string Printf(const char* format, ...) {
    // uselocale changes the calling thread only, so other threads keep their locale. Without this
    // step a locale with a decimal comma would turn "2.8" into "2,8". If newlocale fails, the text
    // is formatted in the current locale.
    locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
    char text[512] = {};
    va_list args;
    va_start(args, format);
    // Output beyond 511 characters is cut off, and the buffer still ends in a zero.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (c) {
        // The previous locale must be back in place before the free, because a locale that is
        // still in use may not be freed.
        uselocale(previous);
        freelocale(c);
    }
    return propformat::Widen(text);
}

// The frame every formatter of this module shares: invalid and fixed first,
// then the rule's text, valid when not empty.
using Rule = std::function<std::u16string(const Record&, mxkplug::PropertyDisplay*, CipResourceModule_i*)>;

// The rule returns the text to show, and an empty one means there is nothing to show. writeEmpty,
// when given, lets the rule have an empty text written all the same. It is a pointer because the
// rule sets the flag while it runs, and the flag is read only afterwards.
Result RunCommon(mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item, mxkplug::PropertyDisplay* display,
                 CipResourceModule_i* resources, const Rule& rule, const bool* writeEmpty = nullptr) {
    if (!display)
        return propformat::kApplierNullPointer;
    return propformat::RunFormatter(propformat::kSharedPropsFormatterFailed, [&] {
        // The display is marked invalid before the item is touched, so the early returns below
        // leave it that way; only a written text turns it valid again.
        Check(display->SetValid(false));
        Check(display->SetValidityFixed(true));
        if (!item)
            return;
        std::uint32_t size = 0;
        Check(item->GetSize(&size));
        Ref<mxkplug::ValueBuffer> buffer = propformat::MakeValueBuffer(factory);
        Check(item->ReadArray(0, mxkplug::kTypeArray | mxkplug::kTypeByte, size, buffer.get()));
        const std::uint8_t* bytes = nullptr;
        std::uint32_t length = 0;
        Check(buffer->GetData(&bytes, &length));
        // The smaller of the two lengths is the limit, so the record goes neither past the bytes
        // the buffer reports nor past the size the item announced.
        const Record record(bytes, std::min(length, size));
        const std::u16string text = rule(record, display, resources);
        if (text.empty() && !(writeEmpty && *writeEmpty))
            return;
        Check(display->SetValueText(text.c_str()));
        Check(display->SetValid(true));
        Check(display->SetValidityFixed(true));
    });
}

// Some codes match by family, the bits under 0xFF00, and others only exactly: 0x2A5 belongs to
// family 0x200, while 0x10F and 0x110 are listed singly because their neighbour 0x10E stores its
// date differently (see SecondsText).
bool FamilyDatesExif(std::uint32_t c) {
    const std::uint32_t f = c & 0xFF00;
    return f == 0x200 || f == 0x300 || c == 0x10F || c == 0x110 || f == 0x600 || f == 0x800 || f == 0x900;
}

// Text without leading digits gives 0, which FormatLocalTimeText treats as no date.
std::time_t SecondsText(const std::u16string& text) {
    const std::string narrow = hlx::text::Utf16ToUtf8(text);
    return static_cast<std::time_t>(std::strtoll(narrow.c_str(), nullptr, 10));
}

// GPS fields.
struct Rational {
    // A zero denominator marks a value that is absent or unusable; the users test it before they
    // divide.
    std::uint32_t num = 0, den = 0;
};
// The defaults stand for "field not present": they fail the tests in HasGpsData. altRef starts at
// 0xFF because 0 is a meaningful reference there.
struct Gps {
    std::u16string status, date, datum;
    std::uint16_t timeStamp = 0;
    Rational hms[3];
    char16_t latRef = 0, lonRef = 0;
    Rational lat[3], lon[3];
    bool hasAltRef = false;
    std::uint8_t altRef = 0xFF;
    Rational alt;
};

// The three pairs are tested one by one, so a record that ends inside the triple still fills the
// earlier pairs and leaves the rest at 0/0.
void ReadTriple(const Record& r, std::uint32_t at, Rational (&out)[3]) {
    for (int i = 0; i < 3; ++i)
        if (r.Reaches(at + 8 * i, 8))
            out[i] = {r.U32(at + 8 * i), r.U32(at + 8 * i + 4)};
}

// Fields sit at fixed byte offsets and are tested separately, so a short record yields a partly
// filled struct and not a failure. The layout is packed: the altitude starts at 121, right after
// the one-byte reference at 120, so it cannot be read by laying an ordinary struct over the bytes.
Gps ReadGps(const Record& r) {
    Gps g;
    if (r.Reaches(12, 2))
        g.status = r.Text(12);
    if (r.Reaches(16, 2))
        g.timeStamp = r.U16(16);
    ReadTriple(r, 18, g.hms);
    if (r.Reaches(42, 2))
        g.date = r.Text(42);
    if (r.Reaches(64, 2))
        g.latRef = r.U16(64);
    ReadTriple(r, 68, g.lat);
    if (r.Reaches(92, 2))
        g.lonRef = r.U16(92);
    ReadTriple(r, 96, g.lon);
    if (r.Reaches(120, 1))
        g.altRef = r.U8(120);
    if (r.Reaches(121, 8))
        g.alt = {r.U32(121), r.U32(125)};
    if (r.Reaches(129, 2))
        g.datum = r.Text(129);
    return g;
}

bool AllDenominators(const Rational (&v)[3]) { return v[0].den && v[1].den && v[2].den; }

// One usable field is enough. A coordinate or altitude needs both a known reference and non-zero
// denominators, and a date counts only when timeStamp is 1.
bool HasGpsData(const Gps& g) {
    return ((g.latRef == u'N' || g.latRef == u'S') && AllDenominators(g.lat)) ||
           ((g.lonRef == u'E' || g.lonRef == u'W') && AllDenominators(g.lon)) ||
           ((g.altRef == 0 || g.altRef == 1) && g.alt.den != 0) || !g.datum.empty() ||
           (!g.date.empty() && g.timeStamp == 1) || g.status == u"A" || g.status == u"V";
}

// A space is not empty, so RunCommon writes it and marks the property valid but visibly blank.
// With no GPS data at all the text is empty and the property stays invalid.
std::u16string Blank(const Gps& g) { return HasGpsData(g) ? u" " : u""; }

// a and b are the two accepted reference letters. For 35/1, 30/1, 1234/100 and N the total is
// 127812.34 seconds, which splits into 35, 30 and 12.34 and prints as " 35 30 12.3 N".
std::u16string Coordinate(const Gps& g, char16_t ref, const Rational (&v)[3], char16_t a, char16_t b) {
    if ((ref != a && ref != b) || !AllDenominators(v))
        return Blank(g);
    // Everything is summed in seconds before it is split again, so fractions move down to the
    // smaller units: 35.5 degrees with zero minutes comes out as 35 30 0.0.
    double s = double(v[1].num) / v[1].den * 60 + double(v[0].num) / v[0].den * 3600 + double(v[2].num) / v[2].den;
    long long d = static_cast<long long>(s / 3600);
    s -= double(d) * 3600;
    long long m = static_cast<long long>(s / 60);
    s -= double(m) * 60;
    // Seconds are rounded to tenths before the carry. 59.97 becomes 60.0, which the loop turns
    // into 0.0 and one more minute; a 60th minute then goes on to the degrees. Rounding only while
    // printing could show "60.0".
    double sec = std::floor((s + 0.05) / 0.1) * 0.1;
    while (sec >= 60) {
        sec -= 60;
        ++m;
    }
    if (m >= 60) {
        d += m / 60;
        m %= 60;
    }
    return Printf("%3lld %2lld %2.1lf %c", d, m, sec, static_cast<char>(ref));
}

}  // namespace

// Reads "YYYY:MM:DD HH:MM:SS" as local time, field by field from left to right; the calls to field
// must keep this order because they share the position at. The result is -1 for a year before
// 1990, which includes empty or non-numeric text, as that parses to year 0.
std::time_t ParseExifDateTime(const std::u16string& text) {
    std::size_t at = 0;
    // Up to `width` characters before `stop`; one more character (the
    // separator, or a fifth digit) is consumed and dropped.
    auto field = [&](std::size_t width, char16_t stop) {
        std::string digits;
        while (at < text.size() && digits.size() < width && text[at] != stop)
            digits += static_cast<char>(text[at++] & 0x7F);
        if (at < text.size())
            ++at;
        return static_cast<int>(std::strtol(digits.c_str(), nullptr, 10));
    };
    const int year = field(4, u':');
    if (year < 1990)
        return -1;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = field(2, u':') - 1;
    tm.tm_mday = field(2, u' ');
    tm.tm_hour = field(2, u':');
    tm.tm_min = field(2, u':');
    tm.tm_sec = field(2, u'\0');
    // A negative value leaves it to mktime to find out whether daylight saving time applied on
    // that date.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Zero and negative times mean "no date" and give an empty text: the callers pass 0 for an unknown
// code, and ParseExifDateTime returns -1 on failure.
std::u16string FormatLocalTimeText(std::time_t time, CipResourceModule_i* resources) {
    std::tm tm{};
    if (time <= 0 || !localtime_r(&time, &tm))
        return {};
    std::u16string out;
    const std::u16string date = hlx::text::Utf8ToUtf16(propformat::FormatUserTime("%x", tm));
    const std::u16string clock = hlx::text::Utf8ToUtf16(propformat::FormatUserTime("%X", tm));
    // The lengths count a terminating zero, and 0 means no text. A date of 10 characters and a
    // clock of 8 count as 11 and 9; their sum, 20, is exactly the joined text with its space and
    // terminator. A clock that is too long is dropped and the date stands alone.
    const std::size_t dateLen = date.empty() ? 0 : date.size() + 1;
    const std::size_t timeLen = clock.empty() ? 0 : clock.size() + 1;
    if (dateLen >= 1 && dateLen <= 512)
        out = date;
    if (!out.empty() && timeLen >= 1 && timeLen <= 64 && dateLen + timeLen <= 512)
        out += u" " + clock;
    if (!out.empty())
        return out;
    // The table's own format, when the user's gives nothing.
    char16_t format[64] = {};
    // Without resources the buffer keeps its zeros and the format is an empty string.
    if (resources)
        resources->LoadString(131, format, 64);
    const std::string narrow = propformat::ToAnsiText(format).substr(0, 64);
    return hlx::text::Utf8ToUtf16(propformat::FormatUserTime(narrow.c_str(), tm));
}

Result FormatShootingDateTime(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                              mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    // The code at offset 8 decides how the text at 12 is read: as an EXIF date, or as a decimal
    // count of seconds. For any other code the time stays 0, so no text results.
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, CipResourceModule_i* res) {
        if (!r.Reaches(8, 4))
            return std::u16string();
        const std::uint32_t c = r.U32(8);
        const std::u16string text = r.Reaches(12, 2) ? r.Text(12) : std::u16string();
        std::time_t time = 0;
        if (FamilyDatesExif(c))
            time = ParseExifDateTime(text);
        else if (c == 0x10E)
            time = SecondsText(text);
        return FormatLocalTimeText(time, res);
    });
}

// The exposure time at 20/24 is preferred; the exponent at 12/16 is used only when either part of
// the time is zero. A time of 1/125 is below 0.3 and prints as "1/125", and 10/600 becomes "1/60",
// while 4/10 prints as "0.4".
Result FormatShutterSpeed(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                          mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, auto*) {
        if (!r.Reaches(12, 16))
            return std::u16string();
        const std::uint32_t num = r.U32(20), den = r.U32(24);
        if (num != 0 && den != 0) {
            const float t = float(num) / float(den);
            // The whole part of den / num + 0.5 reaches 2^32 (1/4294967295 s),
            // beyond an int.
            if (t < 0.3f)
                return Printf("%d/%llu", 1, static_cast<unsigned long long>(float(den) / float(num) + 0.5f));
            return Printf("%g", double(t));
        }
        // The exponent is signed and the time is 2 to the power of its negative: 5/1 gives 1/32,
        // printed as "0.031250", and -1/1 gives "2".
        const std::int32_t apexNum = r.I32(12), apexDen = r.I32(16);
        if (apexDen == 0 || (static_cast<std::uint32_t>(apexNum) == 0x80000000u && apexDen == 1))
            return std::u16string();
        const float time = 1.0f / std::pow(2.0f, float(apexNum) / float(apexDen));
        return Printf(time < 1.0f ? "%.6f" : "%g", double(time));
    });
}

// The plain ratio at 12/16 comes first, so 28/10 gives "2.8". The exponent at 20/24 serves only
// when that denominator is zero: 4/1 gives 2^(0.5*4), printed as "4.0". The two pairs lie the
// other way round than in FormatShutterSpeed.
Result FormatAperture(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                      mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, auto*) {
        if (!r.Reaches(12, 16))
            return std::u16string();
        if (r.U32(16) != 0)
            return Printf("%.1f", double(float(r.U32(12)) / float(r.U32(16))));
        const std::uint32_t apexNum = r.U32(20), apexDen = r.U32(24);
        if (apexDen == 0 || (apexNum == 0x80000000u && apexDen == 1))
            return std::u16string();
        return Printf("%.1f", double(std::pow(2.0f, 0.5f * float(apexNum) / float(apexDen))));
    });
}

Result FormatExposureCompensation(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                                  mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, auto*) {
        // The length test must stay first, as it guards the read of the denominator. A zero
        // numerator is a real value and prints as "0"; -3/10 prints as "-0.3".
        if (!r.Reaches(14, 8) || r.I32(18) == 0)
            return std::u16string();
        return Printf("%g", double(float(r.I32(14)) / float(r.I32(18))));
    });
}

// The 16-bit value at 14 is shown unless it is 0xFFFF, which sends the search to the 32-bit
// fields. A speed of 102400 does not fit in 16 bits: with 0xFFFF at 14, selector 2 at 16 and
// 102400 at 22, the text is "102400".
Result FormatIsoSpeed(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                      mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, auto*) {
        if (!r.Reaches(12, 4) || r.U16(12) != 1)
            return std::u16string();
        if (r.U16(14) != 0xFFFF)
            return Printf("%d", int(r.U16(14)));
        // These 14 bytes are the selector at 16 and the three 32-bit values at 18, 22 and 26.
        if (!r.Reaches(16, 14))
            return std::u16string();
        const std::uint32_t s[3] = {r.U32(18), r.U32(22), r.U32(26)};
        // The field shown, and the fields that must equal it.
        int shown = -1;
        std::vector<int> equal;
        switch (r.U16(16)) {
        case 1: shown = 0; break;
        case 2: shown = 1; break;
        case 3: shown = 2; break;
        case 4: shown = 0; equal = {1}; break;
        case 5: shown = 0; equal = {2}; break;
        case 6: shown = 1; equal = {2}; break;
        case 7: shown = 0; equal = {1, 2}; break;
        default: return std::u16string();
        }
        // Where the selector names several fields, one number is shown only if they agree; with
        // selector 4, values of 200 and 250 give no text.
        for (int e : equal)
            if (s[e] != s[shown])
                return std::u16string();
        if (s[shown] == 0xFFFFFFFFu)
            return std::u16string();
        return Printf("%d", static_cast<int>(s[shown]));
    });
}

// The code at offset 8 picks a list of places where a size may be stored, and the first pair with
// both sides non-zero wins. An unknown code leaves the list empty and gives no text.
Result FormatImageSize(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                       mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, auto*) {
        if (!r.Reaches(8, 4))
            return std::u16string();
        struct Pair {
            std::uint32_t at;
            bool wide;  // two 32-bit words, else two 16-bit ones
        };
        const Pair A{12, false}, B{16, true}, C{24, false}, D{28, false}, E{32, true}, F{40, false}, G{44, true};
        const std::uint32_t c = r.U32(8), f = c & 0xFF00;
        std::vector<Pair> order;
        if (f == 0x200 || f == 0x600 || f == 0x800 || c == 0x110) {
            // Non-zero words at 52 and 56 move pair C to the front. It then stands in the list
            // twice, which does no harm, since a pair that was skipped once is simply skipped
            // again.
            if (r.Reaches(52, 8) && r.U32(52) != 0 && r.U32(56) != 0)
                order.push_back(C);
            order.insert(order.end(), {A, B, C, D, E});
        } else if (f == 0x300 || c == 0x10F) {
            order = {D, E, F, G};
        } else if (c == 0x10E) {
            order = {G};
        } else if (f == 0x900) {
            order = {F, G};
        }
        for (const Pair& p : order) {
            const std::uint32_t step = p.wide ? 4 : 2;
            // A pair beyond the record's end is skipped, not treated as an error, so a short
            // record can still supply a size from a later entry.
            if (!r.Reaches(p.at, 2 * step))
                continue;
            const std::uint32_t w = p.wide ? r.U32(p.at) : r.U16(p.at);
            const std::uint32_t h = p.wide ? r.U32(p.at + 4) : r.U16(p.at + 2);
            if (w == 0 || h == 0)
                continue;
            const int w16 = w & 0xFFFF, h16 = h & 0xFFFF;
            // A zero pair above moves on to the next place, but a side whose low 16 bits are zero,
            // such as 65536, ends the search without a text.
            if (w16 == 0 || h16 == 0)
                return std::u16string();
            return Printf("%dx%d", w16, h16);
        }
        return std::u16string();
    });
}

Result FormatColorSpace(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                        mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    // The colour space text is written and made valid without an emptiness
    // test, so the rule decides alone whether a text is written.
    bool write = false;
    // The flag goes in by address and is set inside the rule, so RunCommon sees the rule's
    // decision when it tests the text.
    const Result r = RunCommon(
        factory, item, display, resources,
        [&](const Record& rec, auto*, CipResourceModule_i* res) {
            if (!rec.Reaches(8, 8) || rec.U16(12) != 1)
                return std::u16string();
            // Tells whether the 16-bit marker at presentAt is non-zero and the pairs from at
            // onward equal the wanted ones. Numerators and denominators are compared as stored,
            // without reducing: 3130/10000 does not match 313/1000.
            auto rationals = [&](std::uint32_t presentAt, std::uint32_t at,
                                 std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> want) {
                if (!rec.Reaches(presentAt, 2) || rec.U16(presentAt) == 0 || !rec.Reaches(at, 8 * want.size()))
                    return false;
                std::uint32_t i = 0;
                for (const auto& [num, den] : want) {
                    if (rec.U32(at + 8 * i) != num || rec.U32(at + 8 * i + 4) != den)
                        return false;
                    ++i;
                }
                return true;
            };
            const std::uint16_t space = rec.U16(14);
            std::uint32_t textId = 0;
            if (space == 1) {
                textId = 118;
            } else if (space == 0xFFFF) {
                // The three values at 92 are required only for family 0x200; other families pass
                // this part without a look at them.
                const bool ycc = (rec.U32(8) & 0xFF00) != 0x200 ||
                                 rationals(90, 92, {{299, 1000}, {587, 1000}, {114, 1000}});
                if (rationals(22, 24, {{313, 1000}, {329, 1000}}) &&
                    rationals(40, 42, {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}}) && ycc &&
                    rationals(116, 118, {{22, 10}}))
                    textId = 119;
            }
            if (textId == 0)
                return std::u16string();
            // Set only once a text has been chosen, so the returns above still leave the property
            // invalid, while an empty string from the resources is written and made valid.
            write = true;
            return propformat::LoadText(res, textId);
        },
        &write);
    return r;
}

Result FormatGpsData(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                     mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    // The text is never more than a space: this property reports that GPS data exists, not what it
    // holds.
    return RunCommon(factory, item, display, resources,
                     [](const Record& r, auto*, auto*) { return Blank(ReadGps(r)); });
}

// Any status other than A or V leaves the property invalid; there is no blank fallback here, even
// if other GPS fields are filled.
Result FormatGpsStatus(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                       mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, CipResourceModule_i* res) {
        const Gps g = ReadGps(r);
        if (g.status == u"A")
            return propformat::LoadText(res, 128);
        if (g.status == u"V")
            return propformat::LoadText(res, 129);
        return std::u16string();
    });
}

// "2004:05:06" with 17/1, 8/1 and 19/2 becomes "2004/05/06 17:08:09": the separators at positions
// 4 and 7 are overwritten, and the integer divisions drop any fraction.
Result FormatGpsDateTime(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                         mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, auto*) {
        const Gps g = ReadGps(r);
        // A date shorter than YYYY:MM: has no places for the slashes.
        if (g.timeStamp != 1 || g.date.size() < 8)
            return std::u16string();
        std::u16string text = g.date;
        text[4] = u'/';
        text[7] = u'/';
        // A zero time denominator leaves the time out.
        if (g.hms[0].den && g.hms[1].den && g.hms[2].den)
            text += Printf(" %2u:%02u:%02u", g.hms[0].num / g.hms[0].den, g.hms[1].num / g.hms[1].den,
                           g.hms[2].num / g.hms[2].den);
        return text;
    });
}

// Only N and S are accepted as references; with another one, or a zero denominator, Coordinate
// yields a blank or no text.
Result FormatGpsLatitude(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                         mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, auto*) {
        const Gps g = ReadGps(r);
        return Coordinate(g, g.latRef, g.lat, u'N', u'S');
    });
}

Result FormatGpsLongitude(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                          mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, auto*) {
        const Gps g = ReadGps(r);
        return Coordinate(g, g.lonRef, g.lon, u'E', u'W');
    });
}

Result FormatGpsAltitude(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                         mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, mxkplug::PropertyDisplay* d, auto*) {
        const Gps g = ReadGps(r);
        // Both references 0 and 1 are usable, and the denominator must be non-zero before the
        // division below. Otherwise the blank fallback applies and no unit is set.
        if ((g.altRef != 0 && g.altRef != 1) || g.alt.den == 0)
            return Blank(g);
        const double a = double(g.alt.num) / g.alt.den;
        // RunCommon writes only the value text, so the rule sets the unit itself, through the
        // display it is given.
        Check(d->SetUnitText(u"m"));
        // The stored altitude is unsigned and the reference carries the sign: 1234/100 prints as
        // "12.34" with reference 0 and as "-12.34" with reference 1.
        return Printf(g.altRef == 0 ? "%.2f" : "-%.2f", a);
    });
}

Result FormatGpsDatum(std::uint32_t, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                      mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return RunCommon(factory, item, display, resources, [](const Record& r, auto*, auto*) {
        const Gps g = ReadGps(r);
        // The datum is free text and is shown as stored; only a missing one falls back to the
        // blank.
        return g.datum.empty() ? Blank(g) : g.datum;
    });
}

}  // namespace sharedprops
