// Picture parameters, picture presets with their detail settings, the
// colour matrix, the colour space and the clarity rows.
#include "libs/propformat/SettingFormatters.h"

#include "libs/propformat/ItemReads.h"
#include "libs/propformat/SettingMembers.h"

namespace propformat::still {
namespace {

using mxkplug::CoreObjectFactory;
using mxkplug::PropertyDisplay;
using mxkplug::PropertyItem;
using namespace reads;
using namespace settings;

// Gives the child formatters the exact signature of PropertyFormatter, so their addresses fit the
// child lists. A template header may stand in front of it.
#define HLX_CHILD(Name)                                                                         \
    Result Name(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item, PropertyDisplay* display, \
                CipResourceModule_i* resources)

// A tone-curve value with bit 0x10 set is the manual curve.
HLX_CHILD(ToneCurveChild) {
    (void)factory;
    return Run(item, [&] {
        // The value fills bytes 20 and 21. A shorter item leaves the display untouched and still
        // gives kOk.
        if (SizeOf(item) < 22)
            return;
        std::uint16_t v = U16(item, 20, 0xFFFF);
        // 0xFFFF has bit 0x10 set too, so it is ruled out first; otherwise an unset curve would
        // turn into the manual one. For example 0x12 becomes 16.
        if (v != 0xFFFF && (v & 0x10))
            v = 16;
        const std::u16string text = MapText(kToneCurveMap, v, resources);
        WriteWhenAsked(flags, display, text, v != 0xFFFF && !text.empty());
    });
}

// The closing nullptr ends the list, so a new child goes in front of it.
constexpr PropertyFormatter kParameterChildren[] = {
    &ToneCurveChild, &FormatEnumerated<kContrast>, &FormatEnumerated<kSharpness>,
    &FormatEnumerated<kSharpnessLevel>, &FormatEnumerated<kSharpeningTarget>, &FormatEnumerated<kParamSaturation>,
    &FormatEnumerated<kParamColorTone>, &FormatEnumerated<kParamFilter>, &FormatEnumerated<kParamToning>, nullptr};

// Contrast, saturation and colour tone of a preset: a signed number named by its text.
template <std::uint32_t At, std::uint32_t NameId>
HLX_CHILD(PresetNumberChild) {
    (void)factory;
    return Run(item, [&] {
        if (SizeOf(item) < At + 2)
            return;
        // Signed values use 0x7FFF as the unset mark, because 0xFFFF read as signed is -1, a value
        // that can really occur.
        const std::int16_t v = I16(item, At, 0x7FFF);
        SetNameFromText(flags, display, resources, NameId);
        WriteWhenAsked(flags, display, Decimal(v), v != 0x7FFF);
    });
}

enum class Sharpness { kStrength, kFineness, kThreshold };

// The three sharpness values lie at 78, 80 and 82: the item holds them all
// from 84 bytes on.
template <Sharpness Own>
HLX_CHILD(PresetSharpnessChild) {
    (void)factory;
    return Run(item, [&] {
        if (SizeOf(item) < 84)
            return;
        // Each of the three children reads all three values, since the other two decide which form
        // its own row takes.
        const std::uint16_t strength = U16(item, 78, 0xFFFF);
        const std::uint16_t fineness = U16(item, 80, 0xFFFF);
        const std::uint16_t threshold = U16(item, 82, 0xFFFF);
        // Strength decides the validity for all three rows, also for fineness and threshold.
        const bool valid = strength != 0xFFFF;
        const std::uint16_t own = Own == Sharpness::kStrength ? strength : Own == Sharpness::kFineness ? fineness : threshold;
        // With fineness and threshold both set, each child writes a row named "sharpness text:own
        // word". Here kWantName governs name, value and validity together. For values 3, 4, 2 the
        // fineness child writes "4" under texts 10367 and 10662.
        if (fineness != 0xFFFF && threshold != 0xFFFF) {
            if (!(flags & kWantName))
                return;
            const std::uint32_t word = Own == Sharpness::kStrength ? 10661 : Own == Sharpness::kFineness ? 10662 : 10663;
            const std::u16string name = LoadText(resources, 10367) + u":" + LoadText(resources, word);
            Check(display->SetName(name.c_str()));
            Check(display->SetValueText(Decimal(own).c_str()));
            FinishDisplay(valid, display);
        } else if (Own == Sharpness::kStrength) {
            // Without the full set only the strength child shows a number, under the plain name
            // 10367; the other two mark themselves invalid.
            SetNameFromText(flags, display, resources, 10367);
            WriteWhenAsked(flags, display, Decimal(own), valid);
        } else if (flags & kWantValue) {
            FinishDisplay(false, display);
        }
    });
}

// Filter and toning effect of a preset, named by their texts.
template <std::uint32_t At, std::uint32_t NameId, const EnumeratedMapEntry* Map, std::size_t Count>
HLX_CHILD(PresetEffectChild) {
    (void)factory;
    return Run(item, [&] {
        if (SizeOf(item) < At + 2)
            return;
        const std::uint16_t v = U16(item, At, 0xFFFF);
        const std::u16string text = MapText(Map, Count, v, resources);
        SetNameFromText(flags, display, resources, NameId);
        WriteWhenAsked(flags, display, text, v != 0xFFFF && !text.empty());
    });
}

// The numbers are the byte offset and the name text id. Map lengths are passed separately because
// a pointer parameter loses the array size.
constexpr PropertyFormatter kPresetChildren[] = {
    &PresetSharpnessChild<Sharpness::kStrength>, &PresetSharpnessChild<Sharpness::kFineness>,
    &PresetSharpnessChild<Sharpness::kThreshold>, &PresetNumberChild<76, 10368>, &PresetNumberChild<84, 10369>,
    &PresetNumberChild<86, 10370>, &PresetEffectChild<88, 10371, kPresetFilterMap, std::size(kPresetFilterMap)>,
    &PresetEffectChild<90, 10372, kPresetToningMap, std::size(kPresetToningMap)>, nullptr};

HLX_CHILD(PresetValue) {
    return Run(item, [&] {
        if (SizeOf(item) < 10)
            return;
        const std::uint16_t preset = U16(item, 8, 0xFFFF);
        std::u16string text = MapText(kPresetMap, preset, resources);
        bool valid = preset != 0xFFFF;
        // Presets 33 to 35 build on another preset, whose number lies at 10. The mark 0x1000 means
        // the base has its own name, stored as text at 12 and cut to 32 units. The result reads
        // "preset(base)".
        if (preset >= 33 && preset <= 35) {
            const std::uint16_t base = U16(item, 10, 0xFFFF);
            std::u16string baseText;
            if (base == 0x1000)
                baseText = TextAt(factory, item, 12, 32).substr(0, 32);
            else
                baseText = MapText(kPresetMap, base, resources);
            text += u"(" + baseText + u")";
        } else {
            // Outside 33 to 35 a number missing from the map makes the row invalid; inside that
            // range a missing text does not.
            valid = valid && !text.empty();
        }
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        // Set even when no value is requested, because FormatPicturePreset checks the display's
        // validity next.
        FinishDisplay(valid, display);
    });
}

constexpr PropertyFormatter kMatrixChildren[] = {&FormatEnumerated<kMatrixColorSpace>, &FormatEnumerated<kMatrixSaturation>,
                                                 &FormatEnumerated<kMatrixColorTone>, nullptr};

#undef HLX_CHILD

}  // namespace

// Has no value of its own: the children do all the work, and the result is kOk whatever they
// report.
Result FormatParametersSettings(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item,
                                PropertyDisplay* display, CipResourceModule_i* resources) {
    FormatComposite(kParameterChildren, flags, factory, item, display, resources);
    return ipCOMNs::kOk;
}

Result FormatPicturePreset(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item,
                           PropertyDisplay* display, CipResourceModule_i* resources) {
    // PresetValue would return kOk for a null item without touching the display, and an older
    // validity would then decide about the children.
    if (!item)
        return ipCOMNs::kOk;
    const Result r = PresetValue(flags, factory, item, display, resources);
    if (r == ipCOMNs::kOk && display->IsValid())
        FormatComposite(kPresetChildren, flags, factory, item, display, resources);
    return r;
}

Result FormatColorSpace(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item,
                        PropertyDisplay* display, CipResourceModule_i* resources) {
    // Run gives kOk both when the name was written and when the body declined, so this flag tells
    // the two apart.
    bool named = false;
    const Result r = Run(item, [&] {
        if (SizeOf(item) < 10)
            return;
        const std::uint16_t v = U16(item, 8, 0xFFFF);
        // 0x1000 marks a colour space with its own name, stored as text at 10. Other numbers go on
        // to the kColorSpace map.
        if (v != 0x1000)
            return;
        named = true;
        const std::u16string text = TextAt(factory, item, 10, 128);
        WriteWhenAsked(flags, display, text, true);
    });
    if (r != ipCOMNs::kOk || named || !item)
        return r;
    return FormatEnumeratedValue(kColorSpace, flags, factory, item, display, resources);
}

Result FormatColorMatrix(std::uint32_t flags, CoreObjectFactory* factory, PropertyItem* item,
                         PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        if (SizeOf(item) < 10)
            return;
        const std::uint16_t v = U16(item, 8, 0xFFFF);
        // If kWantValue is absent, the final write does nothing and the validity left by the
        // children stays.
        const std::u16string text = MapText(kColorMatrixMap, v, resources);
        FormatComposite(kMatrixChildren, flags, factory, item, display, resources);
        // The matrix's own validity replaces the one of its children.
        WriteWhenAsked(flags, display, text, v != 0xFFFF && !text.empty());
    });
}

Result FormatClarity(std::uint32_t flags, CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                     CipResourceModule_i*) {
    return Run(item, [&] {
        // A short item is marked invalid here, whereas the other formatters in these rows leave
        // the display as it was.
        if (SizeOf(item) < 10) {
            FinishDisplay(false, display);
            return;
        }
        // The bits are read unsigned and then taken as signed: 0xFFFB gives "-5", 3 gives "+3" and
        // 0 gives "0" without a sign.
        const std::int16_t v = static_cast<std::int16_t>(U16(item, 8, 0x7FFF));
        if (flags & kWantValue)
            Check(display->SetValueText(((v > 0 ? u"+" : u"") + Decimal(v)).c_str()));
        FinishDisplay(v != 0x7FFF, display);
    });
}

Result FormatBackgroundClarity(std::uint32_t flags, CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                               CipResourceModule_i*) {
    return Run(item, [&] {
        if (SizeOf(item) < 10)
            return;
        const std::uint16_t v = U16(item, 8, 0xFFFF);
        WriteWhenAsked(flags, display, Decimal(v), v != 0xFFFF);
    });
}

}  // namespace propformat::still
