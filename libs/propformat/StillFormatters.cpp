/*
 * Turns camera property items into display text plus a validity mark. Each public formatter passes
 * its work as a lambda to Run, directly or through a shared helper, and Run hands it to
 * RunFormatter together with one failure code. A body reads words at fixed byte offsets, straight
 * from the item or through a ValueRecord, then builds its text from numbers or string table
 * entries and reports to the PropertyDisplay. The kWantValue flag decides whether value text is
 * written in nearly all of them, but what happens without it differs: WriteWhenAsked then leaves
 * validity unset too, while other formatters still call FinishDisplay. Nothing is remembered
 * between calls.
 */
#include "libs/propformat/StillFormatters.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>
#include <string>

#include "libs/propformat/FormatterKit.h"
#include "libs/propformat/RecordFormatters.h"
#include "libs/propformat/StillMembers.h"
#include "platform/text/Text.h"

namespace propformat::still {
namespace {

using mxkplug::PropertyDisplay;
using mxkplug::PropertyItem;

// The size counts from the same origin as the read offsets, so callers compare it with the last
// offset plus the field's width: a 32-bit word at 8 needs a size of at least 12.
std::uint32_t SizeOf(PropertyItem* item) {
    std::uint32_t size = 0;
    Check(item->GetSize(&size));
    return size;
}

// The start value is what v holds before the read. Callers pass 0xFFFFFFFF or 0x7FFFFFFF when they
// must tell a word that was not recorded from a real 0.
std::uint32_t U32At(PropertyItem* item, std::uint32_t at, std::uint32_t start = 0) {
    std::uint32_t v = start;
    Check(item->GetUInt32(at, &v));
    return v;
}

// A rational as the core hands it: the denominator first.
struct Pair {
    // Both words stay unsigned even for signed rationals; code that needs the sign casts them back
    // to int32, so 0xFFFFFFFF becomes -1.
    std::uint32_t den = 0, num = 0;
    // Compares the raw words, not the ratio, so 1/2 and 2/4 are different pairs. FormatLens relies
    // on this, and on Pair{} standing for a blank entry.
    bool operator==(const Pair&) const = default;
};

Pair RationalAt(PropertyItem* item, std::uint32_t at) {
    std::uint32_t w[2] = {};
    Check(item->GetRational(at, w));
    return {w[0], w[1]};
}

// Carries the signed words as bit patterns in the same Pair, so the exposure and bracketing code
// must cast before it looks at a sign.
Pair SRationalAt(PropertyItem* item, std::uint32_t at) {
    std::uint32_t w[2] = {};
    Check(item->GetSRational(at, w));
    return {w[0], w[1]};
}

// A number as a default text stream writes it (6 significant digits).
std::u16string General(double v) {
    std::ostringstream s;
    // The classic locale keeps "." as the decimal point and adds no digit grouping, whatever
    // global locale the host has set. 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
    s.imbue(std::locale::classic());
    s << v;
    return Widen(s.str());
}

// Fixed notation with `decimals` digits after the point, "." always.
std::u16string Fixed(double v, int decimals) { return Widen(hlx::text::Format("%.*f", decimals, v)); }

// The 64-bit parameter holds both int32 and uint32 arguments unchanged: -1 prints as "-1" and
// 0xFFFFFFFF as "4294967295".
std::u16string Decimal(std::int64_t v) { return Widen(std::to_string(v)); }

// The value text (also an empty one) and the validity, when the value is asked for.
void WriteWhenAsked(std::uint32_t flags, PropertyDisplay* display, const std::u16string& text, bool valid) {
    // Without the flag the display is not touched at all, so a formatter that must always report
    // validity has to call FinishDisplay itself.
    if (flags & kWantValue) {
        Check(display->SetValueText(text.c_str()));
        FinishDisplay(valid, display);
    }
}

// A null item counts as success and leaves the display as it was. The bodies capture the
// formatter's arguments and the item by reference, so they must not be kept beyond this call.
Result Run(PropertyItem* item, auto&& body) {
    if (!item)
        return ipCOMNs::kOk;
    return RunFormatter(kPropFormatFormatterFailed, body);
}

// Matches these exact values only; FormatShootingMode wraps their text in the text of a second map
// entry. A new mode of this group has to be added here as well as to kModeMap.
constexpr bool IsMovieEffectMode(std::uint32_t mode) {
    return mode == 0x1A00 || mode == 0x2000 || mode == 0x2100 || mode == 0x2200 || mode == 0x2300 || mode == 0x2400;
}

// A mixed fraction; zero numerator gives "0" whatever the denominator.
std::u16string BracketFraction(std::int32_t den, std::int32_t num) {
    // Must come before the denominator test: 0/0 gives "0", and FormatIsoSpeedBracketing counts
    // that case as valid. Only a non-zero numerator over 0 yields an empty text.
    if (num == 0)
        return u"0";
    if (den == 0)
        return {};
    // In 32 bits, dividing the lowest int32 by -1 would overflow, and so would taking its absolute
    // value. The wider type avoids both.
    const std::int64_t n = num, d = den;
    // Whole part and remainder lose their sign here because it is written once in front. 4 over 3
    // gives q = 1, r = 1 and "+1 1/3"; -2 over 3 gives q = 0, r = 2 and "-2/3"; 6 over 3 gives
    // "+2".
    const std::int64_t q = std::llabs(n / d), r = std::llabs(n % d);
    // Taken from the numerator, since for -2/3 the whole part is 0 and could not carry a sign.
    std::u16string out = num > 0 ? u"+" : u"-";
    if (q != 0)
        out += Decimal(q);
    if (r != 0) {
        if (q != 0)
            out += u" ";
        out += Decimal(r) + u"/" + Decimal(d);
    }
    return out;
}

// Shared body of the three log settings, which differ only in the offset of their signed word. A
// record without data is reported as invalid, whether or not the value was asked for.
Result LogGammaSetting(std::uint32_t at, std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                       PropertyDisplay* display) {
    return Run(item, [&] {
        const ValueRecord record(factory, item, 28);
        if (!record.HasData()) {
            FinishDisplay(false, display);
            return;
        }
        const std::uint32_t mode = record.U32(8);
        const std::int32_t v = record.I32(at);
        // The setting counts only in modes 1 and 3, and 0x7FFFFFFF marks a value that was not
        // recorded. The number is still written in other modes; the validity mark is what tells
        // them apart.
        const bool valid = v != 0x7FFFFFFF && (mode == 1 || mode == 3);
        if (flags & kWantValue)
            Check(display->SetValueText(Decimal(v).c_str()));
        FinishDisplay(valid, display);
    });
}

// "%d.%d seconds" with its two numbers put in place; the text is a table
// text, never handed to printf as a format.
std::u16string FillTwoNumbers(const std::u16string& pattern, std::uint64_t first, std::uint64_t second) {
    // The pattern "%d.%d seconds" with 12 and 5 becomes "12.5 seconds". An empty pattern gives an
    // empty text.
    std::u16string out;
    int used = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The length test keeps a "%" at the very end from reading past the text; it is copied as
        // it stands. Once both numbers are used, a further "%d" is copied literally as well.
        if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'd' && used < 2) {
            // The counter picks the first number and then the second, and its step is also what
            // ends the replacing after two.
            out += Decimal(static_cast<std::int64_t>(used++ == 0 ? first : second));
            ++i;
        } else if (pattern[i] == u'%' && i + 1 < pattern.size() && pattern[i + 1] == u'%') {
            // As in printf, "%%" stands for one percent sign.
            out += u'%';
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace

// ---- Date, owner, shooting mode and scene ----

Result FormatShootingDateTime(std::uint32_t, mxkplug::CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                              CipResourceModule_i*) {
    return Run(item, [&] {
        // Six consecutive signed words from 8 to 28. The flags are ignored here: the text is
        // written whenever there is one, and the display is marked valid even without it.
        std::int32_t f[6] = {};
        for (int i = 0; i < 6; ++i)
            item->GetInt32(8 + 4 * i, &f[i]);  // a failed read leaves 0
        const std::u16string text = FormatLocalDateTime(f[0], f[1], f[2], f[3], f[4], f[5], 32);
        if (!text.empty())
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(true, display);
    });
}

Result FormatOwnerName(std::uint32_t, mxkplug::CoreObjectFactory* factory, PropertyItem* item, PropertyDisplay* display,
                       CipResourceModule_i*) {
    return Run(item, [&] {
        const std::uint32_t length = U32At(item, 4);
        // The sum is made in 64 bits. In 32 bits a length of 0xFFFFFFFF plus 8 would wrap to 7 and
        // pass for a short name. The 8 is where the text begins.
        if (SizeOf(item) < std::uint64_t(length) + 8) {
            FinishDisplay(false, display);
            return;
        }
        Ref<mxkplug::ValueBuffer> buffer = MakeValueBuffer(factory);
        Check(item->ReadArray(8, mxkplug::kTypeText, 1, buffer.get()));
        const char16_t* text = nullptr;
        Check(buffer->GetText(&text));
        // Keeps at most 31 UTF-16 units. The name is copied out of the buffer, and a null pointer
        // becomes an empty name, which writes no text but still finishes as valid.
        const std::u16string name = text ? std::u16string(text).substr(0, 31) : std::u16string();
        if (!name.empty())
            Check(display->SetValueText(name.c_str()));
        FinishDisplay(true, display);
    });
}

Result FormatShootingMode(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                          PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        bool valid = false;
        const std::uint32_t size = SizeOf(item);
        // A shorter item has no mode word at 8; it falls through to an invalid finish with no
        // text.
        if (size >= 12) {
            const std::uint32_t mode = U32At(item, 8, 0xFFFFFFFFU);
            const std::u16string modeText = MapText(kModeMap, mode, resources);
            // The lookup above runs even for the marker, so this separate test keeps an unrecorded
            // mode from ever counting as valid.
            const bool recorded = mode != 0xFFFFFFFFU;
            std::u16string shown = modeText;
            if (IsMovieEffectMode(mode)) {
                // With the texts "A" for this entry and "B" for the mode, the result is "A(B)".
                // Both must exist for the value to be valid, although the joined text is written
                // either way.
                const std::u16string movie = MapText(kModeMap, 0x1000000, resources);
                shown = movie + u"(" + modeText + u")";
                valid = recorded && !movie.empty() && !modeText.empty();
            } else {
                valid = recorded && !modeText.empty();
                // Only these two modes show a scene. The word at 36 ends at 40, so a shorter item
                // simply shows the mode alone.
                if ((mode == 0xA00 || mode == 0x2B00) && size >= 40) {
                    const std::uint32_t scene = U32At(item, 36);
                    // Scenes 1 to 17 are consecutive ids above kSceneTextBase. Scene 0, a larger
                    // number or a missing text leaves the plain mode text, and validity is not
                    // affected.
                    const std::u16string sceneText =
                        scene >= 1 && scene <= 17 ? LoadText(resources, kSceneTextBase + scene) : std::u16string();
                    if (!sceneText.empty())
                        shown = modeText + u"(" + sceneText + u")";
                }
            }
            if (flags & kWantValue)
                Check(display->SetValueText(shown.c_str()));
        }
        FinishDisplay(valid, display);
    });
}

// The presence word at 20 and the key at 24: the item must reach both.
Result FormatEffect(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                    CipResourceModule_i* resources) {
    return Run(item, [&] {
        if (SizeOf(item) < 28) {
            FinishDisplay(false, display);
            return;
        }
        // Both words start as 0x7FFFFFFF, the mark for "not recorded". The first is only checked
        // for being there; the second selects the text.
        const std::uint32_t presence = U32At(item, 20, 0x7FFFFFFF), key = U32At(item, 24, 0x7FFFFFFF);
        const std::u16string text = MapText(kMapC, key, resources);
        const bool valid = presence != 0x7FFFFFFF && key != 0x7FFFFFFF && !text.empty();
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(valid, display);
    });
}

Result FormatBrightness(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                        CipResourceModule_i*) {
    return Run(item, [&] {
        // The value is a 32-bit word at 32, hence the 36.
        if (SizeOf(item) < 36) {
            FinishDisplay(false, display);
            return;
        }
        std::int32_t v = 0x7FFFFFFF;
        Check(item->GetInt32(32, &v));
        // Decimal already writes the minus, so only positive values need a sign added: 3 gives
        // "+3", 0 gives "0" and -2 gives "-2".
        const std::u16string text = (v > 0 ? u"+" : u"") + Decimal(v);
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(v != 0x7FFFFFFF, display);
    });
}

// ---- Shooting assist ----

Result FormatHdrShooting(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                         PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        const ValueRecord record(factory, item, 36);
        if (!record.HasData()) {
            FinishDisplay(false, display);
            return;
        }
        // The same word at 8 has two meanings, chosen by the word at 32, so the maps must stay
        // apart: 2 and 3 are known only to the first and 1 only to the second. A value looked up
        // in the wrong map would find no text and be shown as invalid.
        static constexpr EnumeratedMapEntry kHdrModeMap[] = {{2, 10809}, {3, 10810}};
        static constexpr EnumeratedMapEntry kEnableMap[] = {{1, 10538}};
        const std::uint32_t v = record.U32(8);
        std::u16string text;
        if (record.U32(32) == 1) {
            // This form of the setting also renames the property, and does so even when the value
            // text is not asked for.
            Check(display->SetName(LoadText(resources, 10794).c_str()));
            text = MapText(kHdrModeMap, v, resources);
        } else {
            text = MapText(kEnableMap, v, resources);
        }
        const bool valid = v != 0xFFFFFFFFU && !text.empty();
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(valid, display);
    });
}

Result FormatAdjustDynamicRange(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                                PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        const ValueRecord record(factory, item, 36);
        if (!record.HasData()) {
            FinishDisplay(false, display);
            return;
        }
        const std::uint32_t v = record.U32(12);
        std::u16string text;
        bool valid = false;
        // 0 takes a table text and is valid only if that text loads. 1 to 3 are built in place, so
        // 2 gives "+-2". Larger values, the all-ones marker among them, stay empty and invalid.
        if (v == 0) {
            text = LoadText(resources, 10541);
            valid = !text.empty();
        } else if (v <= 3) {
            text = u"+-" + Decimal(v);
            valid = true;
        }
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(valid, display);
    });
}

Result FormatNumberOfExposures(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                               PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        const ValueRecord record(factory, item, 20);
        if (!record.HasData()) {
            FinishDisplay(false, display);
            return;
        }
        const std::uint32_t v = record.U32(16);
        // All ones means no count was recorded; no text is written then, but the invalid state is
        // still reported.
        const bool valid = v != 0xFFFFFFFFU;
        if (valid && (flags & kWantValue))
            Check(display->SetValueText(Decimal(v).c_str()));
        FinishDisplay(valid, display);
    });
}

// ---- Exposure and ISO ----

Result FormatShutterSpeed(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                          PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        const std::uint32_t n = SizeOf(item);
        // The word at 8 tells how the bytes from 18 on are stored: 5 for a 16-bit count of tenths,
        // 8 for a double, 9 for a rational. It stays 0 for an item under 12 bytes, and 0 is the
        // one kind reported as invalid.
        std::uint32_t kind = 0;
        // Starts at a value other than 1, so an item too short to hold the mode gets the plain
        // fraction form.
        std::uint16_t mode = 0xFFFF;
        if (n >= 12)
            kind = U32At(item, 8);
        if (n >= 14)
            Check(item->GetUInt16(12, &mode));
        std::u16string text;
        if (kind == 5) {
            std::uint16_t v = 0;
            Check(item->GetUInt16(18, &v));
            // Tenths become plain units without trailing zeros: 5 gives "0.5" and 300 gives "30".
            text = General(static_cast<float>(v) / 10.0f);
        } else if (kind == 8) {
            double d = 0;
            Check(item->GetDouble(18, &d));
            text = General(d);
        } else if (kind == 9) {
            const Pair r = RationalAt(item, 18);
            // Mode 1 turns the ratio round to keep a fractional denominator readable: numerator 10
            // and denominator 25 give "1/2.5". In other modes the two words are shown unreduced,
            // as "10/25".
            if (mode == 1)
                text = u"1/" + Fixed(static_cast<double>(r.den) / static_cast<double>(r.num), 1);
            else
                text = Decimal(r.num) + u"/" + Decimal(r.den);
        }
        WriteWhenAsked(flags, display, text, kind != 0);
    });
}

Result FormatAperture(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                      CipResourceModule_i*) {
    return Run(item, [&] {
        const Pair a = RationalAt(item, 8), b = RationalAt(item, 16);
        std::u16string text;
        // Only 0/0 is taken as "no aperture".
        const bool valid = !(a.den == 0 && a.num == 0);
        if (valid) {
            const double x = static_cast<double>(a.num) / static_cast<double>(a.den);
            // One decimal below 10 and none from there on: 28/10 gives "2.8" and 11/1 gives "11".
            text = Fixed(x, std::isfinite(x) && x < 10.0 ? 1 : 0);
            // The second rational is an optional addition, left out when it is 0/0. With 28/10 and
            // 1/3 the text is "2.8 1/3".
            if (!(b.den == 0 && b.num == 0))
                text += u" " + Decimal(b.num) + u"/" + Decimal(b.den);
        }
        WriteWhenAsked(flags, display, text, valid);
    });
}

namespace {

// Shared by the exposure compensation and AE microadjustment formatters, which differ only in
// whether a plus sign is asked for.
Result ExposureCompensation(bool showPlus, std::uint32_t flags, PropertyItem* item, PropertyDisplay* display) {
    return Run(item, [&] {
        const std::uint32_t h = U32At(item, 0);
        const Pair s = SRationalAt(item, 8);
        // The word at 0 must be non-zero. A zero numerator is accepted whatever the denominator,
        // so 0/0 is a valid zero compensation, while 1/0 is not.
        const bool valid = h != 0 && !(s.num != 0 && s.den == 0);
        std::u16string text;
        FormatFraction(showPlus, text, static_cast<std::int32_t>(s.den), static_cast<std::int32_t>(s.num));
        WriteWhenAsked(flags, display, text, valid);
    });
}

}  // namespace

Result FormatExposureCompensation(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                                  PropertyDisplay* display, CipResourceModule_i*) {
    return ExposureCompensation(true, flags, item, display);
}

Result FormatAeMicroadjustment(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                               PropertyDisplay* display, CipResourceModule_i*) {
    return ExposureCompensation(false, flags, item, display);
}

Result FormatDigitalExposureCompensation(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                                         PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        const std::uint32_t kind = U32At(item, 8);
        U32At(item, 12);
        std::u16string text;
        bool valid = false;
        // The same offset, 16, holds a signed rational for kind 16 and a double for kind 8. Any
        // other kind stays empty and invalid.
        if (kind == 16) {
            const Pair s = SRationalAt(item, 16);
            FormatFraction(true, text, static_cast<std::int32_t>(s.den), static_cast<std::int32_t>(s.num));
            valid = s.den != 0;
        } else if (kind == 8) {
            double d = 0;
            Check(item->GetDouble(16, &d));
            // In the double form 0.0 means that nothing was set. In the rational form a zero
            // numerator over a non-zero denominator remains valid.
            if (d != 0.0) {
                valid = true;
                text = General(d);
            }
        }
        WriteWhenAsked(flags, display, text, valid);
    });
}

Result FormatIsoSpeed(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                      CipResourceModule_i* resources) {
    return Run(item, [&] {
        const std::uint32_t iso = U32At(item, 8);
        // A number wins over the table text, so the word at 12 matters only when the speed is 0.
        if (iso != 0) {
            WriteWhenAsked(flags, display, Decimal(iso), true);
            return;
        }
        // Returning here leaves the display untouched: no text and no validity, even when the
        // value is asked for.
        if (U32At(item, 12) != 1)
            return;
        const std::u16string text = LoadText(resources, 10305);
        WriteWhenAsked(flags, display, text, !text.empty());
    });
}

Result FormatAutoIsoSpeed(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                          PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        const std::uint32_t m = U32At(item, 8), v = U32At(item, 12);
        static constexpr EnumeratedMapEntry kMap[] = {{0, 10437}, {1, 10438}};
        const std::u16string text = MapText(kMap, v, resources);
        bool valid = v != 0xFFFFFFFFU && !text.empty();
        // With 0 in the word at 8, a setting of 0 does not count although it has a text. So m = 0,
        // v = 0 is invalid, while m = 1, v = 0 and m = 0, v = 1 are valid if their texts load.
        if (m == 0)
            valid = valid && v != 0;
        WriteWhenAsked(flags, display, text, valid);
    });
}

Result FormatIsoSpeedBracketing(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                                PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        const Pair s = SRationalAt(item, 16);
        // Mirrors the two early exits of BracketFraction: only a non-zero numerator over 0, which
        // yields no text, is invalid.
        const bool valid = s.den != 0 || s.num == 0;
        WriteWhenAsked(flags, display,
                       BracketFraction(static_cast<std::int32_t>(s.den), static_cast<std::int32_t>(s.num)), valid);
    });
}

// ---- Lens and image format ----

namespace {

// A pair as "<second word>.<first word>".
std::u16string RangeEnd(const Pair& p) { return Decimal(p.num) + u"." + Decimal(p.den); }

void SetMillimetres(PropertyDisplay* display, CipResourceModule_i* resources) {
    // Zero filled, so without a resource module the unit is set to an empty text rather than to
    // leftover stack data.
    char16_t unit[128] = {};
    if (resources)
        resources->LoadString(10322, unit, 128);
    // Guarantees an end mark even if the loaded text fills the whole buffer.
    unit[127] = 0;
    Check(display->SetUnitText(unit));
}

}  // namespace

Result FormatLens(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                  PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        // The kind at 8 decides what follows at 16: 17 means text, 9 means two pairs. The word at
        // 12 is used as a count only for text.
        const std::uint32_t kind = U32At(item, 8), n = U32At(item, 12);
        bool valid = kind != 0;
        std::u16string text;
        if (kind == 17) {
            Ref<mxkplug::ValueBuffer> buffer = MakeValueBuffer(factory);
            Check(item->ReadArray(16, mxkplug::kTypeText, n + 1, buffer.get()));
            const char16_t* t = nullptr;
            Check(buffer->GetText(&t));
            if (t)
                text = t;
        } else if (kind == 9) {
            // The short end is kept at 16 and the long end at 24.
            const Pair shortEnd = RationalAt(item, 16), longEnd = RationalAt(item, 24);
            // These pairs are not divided: the second word goes before the point and the first
            // after it. Words 0, 24 and 0, 70 give "24.0 - 70.0"; equal ends collapse to a single
            // "50.0".
            text = shortEnd == longEnd ? RangeEnd(shortEnd) : RangeEnd(shortEnd) + u" - " + RangeEnd(longEnd);
            // A range needs both ends; one blank pair is enough to make it invalid.
            valid = !(shortEnd == Pair{}) && !(longEnd == Pair{});
            SetMillimetres(display, resources);
        }
        WriteWhenAsked(flags, display, text, valid);
    });
}

Result FormatFocalLength(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                         PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        const Pair s = SRationalAt(item, 8);
        const bool valid = s.den != 0;
        // The validity test also guards the division by the denominator. 500 over 10 gives "50.0".
        const std::u16string text =
            valid ? Fixed(static_cast<double>(s.num) / static_cast<double>(s.den), 1) : std::u16string();
        // The unit is set whether or not the value is valid or asked for.
        SetMillimetres(display, resources);
        WriteWhenAsked(flags, display, text, valid);
    });
}

Result FormatImageQuality(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                          PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        const std::uint32_t q = U32At(item, 8, 0xFFFFFFFFU);
        std::u16string text;
        bool valid = false;
        // Bit 0x10000000 marks a variant of a basic quality. The unread marker has that bit set as
        // well, so it must be ruled out first and goes to the plain lookup instead.
        if (q != 0xFFFFFFFFU && (q & 0x10000000U)) {
            const std::u16string variant = MapText(kImageQualityMap, 0x10000000U, resources);
            valid = !variant.empty();
            // The bit is known to be set, so the subtraction just clears it: 0x10000003 gives the
            // text of 3 followed by the variant's text in brackets.
            if (valid)
                text = MapText(kImageQualityMap, q - 0x10000000U, resources) + u"(" + variant + u")";
        } else {
            text = MapText(kImageQualityMap, q, resources);
            valid = !text.empty();
        }
        WriteWhenAsked(flags, display, text, valid);
    });
}

Result FormatImageSize(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                       PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        const std::uint32_t w = U32At(item, 8), h = U32At(item, 12);
        std::uint16_t c = 0;
        Check(item->GetUInt16(16, &c));
        std::u16string text;
        // A zero width or height leaves the text empty and invalid, and the crop word is then not
        // looked at.
        const bool valid = w != 0 && h != 0;
        if (valid) {
            text = Decimal(w) + u"x" + Decimal(h);
            // Only the value 13 adds a suffix, so 6000 by 4000 reads "6000x4000" followed by the
            // loaded text in brackets.
            if (c == 13) {
                char16_t crop[64] = {};
                if (resources)
                    resources->LoadString(10621, crop, 64);
                crop[63] = 0;
                text += u" (" + std::u16string(crop) + u")";
            }
        }
        WriteWhenAsked(flags, display, text, valid);
    });
}

Result FormatAspect(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                    CipResourceModule_i* resources) {
    return Run(item, [&] {
        // Too small an item is skipped without reporting anything, so the display keeps its
        // earlier state.
        if (SizeOf(item) <= 12)
            return;
        const std::uint32_t v = U32At(item, 8);
        std::u16string text;
        bool valid = false;
        // 15 is shown as a combination of two other entries, the text of 13, a slash and the text
        // of 7. It is valid when the text of 13 exists.
        if (v == 15) {
            const std::u16string crop = MapText(kAspectMap, 13, resources);
            valid = !crop.empty();
            if (valid)
                text = crop + u"/" + MapText(kAspectMap, 7, resources);
        } else {
            text = MapText(kAspectMap, v, resources);
            valid = !text.empty();
        }
        WriteWhenAsked(flags, display, text, valid);
    });
}

// ---- Movie ----

Result FormatMovieFlag(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                       CipResourceModule_i*) {
    return Run(item, [&] {
        if (SizeOf(item) <= 10)
            return;
        std::uint16_t v = 0;
        Check(item->GetUInt16(8, &v));
        // There is nothing to read out, so the text is deliberately empty and the flag itself is
        // passed on as the validity.
        WriteWhenAsked(flags, display, u"", v != 0);
    });
}

Result FormatFrameRate(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                       CipResourceModule_i*) {
    return Run(item, [&] {
        // The rational at 26 takes eight bytes, hence 34.
        if (SizeOf(item) < 34)
            return;
        const Pair r = RationalAt(item, 26);
        const bool valid = r.den != 0;
        // Validity is reported before any text and without regard to the flags. A zero denominator
        // ends here, ahead of the division below.
        FinishDisplay(valid, display);
        if (!valid)
            return;
        const double fps = static_cast<double>(r.num) / static_cast<double>(r.den);
        // 23 <= fps < 24 keeps three decimals (23.976).
        const std::u16string text = Fixed(fps, std::trunc(fps + 1.0) == 24.0 ? 3 : 2);
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
    });
}

Result FormatRecordingTime(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                           PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        if (SizeOf(item) < 26)
            return;
        const Pair r = RationalAt(item, 18);
        // A zero duration counts as no recording time, just like a zero denominator.
        const bool valid = r.den != 0 && r.num != 0;
        FinishDisplay(valid, display);
        if (!valid)
            return;
        // Whole seconds and what is left of the numerator: 125 over 10 gives q = 12 and rest = 5.
        const std::uint64_t q = r.num / r.den, rest = r.num - q * r.den;
        // Cut off, not rounded: 1999 over 1000 gives 9 tenths and so 1.9. The 64-bit operands
        // matter, since ten times a large 32-bit remainder would not fit in 32 bits.
        const std::uint64_t tenths = rest * 10 / r.den;
        char16_t pattern[64] = {};
        if (resources)
            resources->LoadString(10619, pattern, 64);
        pattern[63] = 0;
        // The table text decides the wording and where the numbers go. Without a resource module
        // the pattern is empty, and so is the text.
        const std::u16string text = FillTwoNumbers(pattern, q, tenths);
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
    });
}

Result FormatLogSharpness(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                          PropertyDisplay* display, CipResourceModule_i*) {
    // The three log settings are neighbouring signed words at 12, 16 and 20, right after the mode
    // word at 8 that LogGammaSetting tests.
    return LogGammaSetting(12, flags, factory, item, display);
}

Result FormatLogSaturation(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                           PropertyDisplay* display, CipResourceModule_i*) {
    return LogGammaSetting(16, flags, factory, item, display);
}

Result FormatLogHue(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                    PropertyDisplay* display, CipResourceModule_i*) {
    return LogGammaSetting(20, flags, factory, item, display);
}

// ---- Flash ----

Result FormatFlashType(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                       PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        const ValueRecord record(factory, item, 40);
        // A zero in the 16-bit word at 8 is treated like a record without data: the display is
        // left untouched.
        if (!record.HasData() || record.U16(8) == 0)
            return;
        // One word holds two keys for the same map. The high byte is kept in its place, so the
        // keys cannot collide: 0x0203 splits into 0x200 and 0x03.
        const std::uint32_t t = record.U16(10), hi = t & 0xFF00, lo = t & 0x00FF;
        std::u16string text;
        const bool recorded = t != 0xFFFF && hi != 0xFF00;
        // For this type the low byte is ignored; the text is that of the high part alone.
        if (recorded && hi == 0x100) {
            text = MapText(kFlashTypeMap, hi, resources);
        } else if (recorded) {
            text = MapText(kFlashTypeMap, hi, resources);
            // 0xFF in the low byte means there is no second part. A low byte without a text is
            // dropped quietly, and validity rests on the resulting text as a whole.
            if (lo != 0xFF) {
                const std::u16string metering = MapText(kFlashTypeMap, lo, resources);
                if (!metering.empty())
                    text += u" : " + metering;
            }
        }
        WriteWhenAsked(flags, display, text, recorded && !text.empty());
    });
}

Result FormatFlashExposureCompensation(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                                       PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        const ValueRecord record(factory, item, 40);
        if (!record.HasData() || record.U16(8) == 0)
            return;
        std::u16string text;
        // The denominator at 18 comes before the numerator at 22, the order FormatFraction takes
        // them in. Past the guard above, the result is always reported as valid when asked for.
        FormatFraction(true, text, record.I32(18), record.I32(22));
        WriteWhenAsked(flags, display, text, true);
    });
}

Result FormatFeMicroadjustment(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                               PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        if (SizeOf(item) < 40)
            return;
        const Pair s = SRationalAt(item, 32);
        std::u16string text;
        // Stricter than ExposureCompensation: here a zero denominator is invalid even with a zero
        // numerator, and the text then stays empty.
        if (s.den != 0)
            FormatFraction(false, text, static_cast<std::int32_t>(s.den), static_cast<std::int32_t>(s.num));
        WriteWhenAsked(flags, display, text, s.den != 0);
    });
}

}  // namespace propformat::still
