// White balance, autofocus and the rows with rules of their own.
#include "libs/propformat/SettingFormatters.h"

#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

#include "libs/propformat/ItemReads.h"
#include "libs/propformat/SettingMembers.h"

namespace propformat::still {
namespace {

using mxkplug::PropertyDisplay;
using mxkplug::PropertyItem;
using namespace reads;
using namespace settings;

// "+n" above zero, else the signed decimal.
std::u16string Signed(std::int64_t v) { return (v > 0 ? u"+" : u"") + Decimal(v); }

// The framing of the AF record's number rows: no record finishes invalid;
// otherwise the text when asked and the validity always.
template <class Compute>
Result AfRecordNumber(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                      PropertyDisplay* display, Compute&& compute) {
    return Run(item, [&] {
        const ValueRecord record(factory, item, 80);
        if (!record.HasData()) {
            FinishDisplay(false, display);
            return;
        }
        std::u16string text;
        bool valid = false;
        compute(record, text, valid);
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(valid, display);
    });
}

Result TrackingSetting(std::uint32_t at, std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                       PropertyDisplay* display, CipResourceModule_i* resources) {
    return AfRecordNumber(flags, factory, item, display, [&](const ValueRecord& r, std::u16string& text, bool& valid) {
        const std::int32_t v = r.I32(at);
        text = v == 127 ? LoadText(resources, 10760) : Decimal(v);
        valid = !text.empty() && v != 0x7FFFFFFF;
    });
}

}  // namespace

// ---- White balance ----

Result FormatWhiteBalanceMode(std::uint32_t, mxkplug::CoreObjectFactory*, PropertyItem* item, PropertyDisplay* display,
                              CipResourceModule_i* resources) {
    return Run(item, [&] {
        if (SizeOf(item) < 10)
            return;
        const std::uint16_t v = U16(item, 8, 0xFFFF);
        std::u16string text = MapText(kWhiteBalanceMap, v, resources);
        FinishDisplay(v != 0xFFFF, display);
        if (v == 8)
            text += u" (" + Decimal(U16(item, 10, 0)) + u"K)";
        Check(display->SetValueText(text.c_str()));
    });
}

Result FormatWhiteBalanceShift(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                               PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        const std::uint32_t n = SizeOf(item);
        const std::int16_t a = n >= 78 ? I16(item, 76, 0) : 0;
        const std::int16_t g = n >= 80 ? I16(item, 78, 0) : 0;
        auto part = [](std::int16_t v, const char16_t* minus, const char16_t* plus) {
            if (v == 0)
                return std::u16string(u"0");
            return std::u16string(v < 0 ? minus : plus) + Decimal(std::llabs(v));
        };
        WriteWhenAsked(flags, display, part(a, u"B", u"A") + u", " + part(g, u"M", u"G"), a != 0 || g != 0);
    });
}

Result FormatWhiteBalanceBracketing(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                                    PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        if (SizeOf(item) < 82)
            return;
        const std::int16_t v = I16(item, 80, 0);
        WriteWhenAsked(flags, display, Signed(v), v != 0x7FFF);
    });
}

// ---- Autofocus ----

Result FormatAfConfiguration(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                             PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        const ValueRecord record(factory, item, 80);
        if (!record.HasData()) {
            FinishDisplay(false, display);
            return;
        }
        std::u16string text;
        const std::uint32_t c = record.U32(10);
        if (c != 0xFFFFFFFFU && c != 0x7FFFFFFFU) {
            text = c == 10 ? std::u16string(u"Case A") : u"Case " + Decimal(std::int64_t(c) + 1);
        } else {
            const std::uint32_t t = record.U32(14);
            if (t == 0xFFFFFFFFU)
                return;
            text = MapText(kAfCaseTypeMap, t, resources);
        }
        const std::uint32_t m = record.U32(48);
        if (m == 0 || m == 1)
            Check(display->SetName(LoadText(resources, m == 0 ? 10758 : 10759).c_str()));
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(!text.empty(), display);
    });
}

Result FormatTrackingSensitivity(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                                 PropertyDisplay* display, CipResourceModule_i* resources) {
    return TrackingSetting(18, flags, factory, item, display, resources);
}

Result FormatAccelDecelTracking(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                                PropertyDisplay* display, CipResourceModule_i* resources) {
    return TrackingSetting(22, flags, factory, item, display, resources);
}

Result FormatAfPointAutoSwitching(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                                  PropertyDisplay* display, CipResourceModule_i*) {
    return AfRecordNumber(flags, factory, item, display, [&](const ValueRecord& r, std::u16string& text, bool& valid) {
        const std::uint32_t v = r.U32(26);
        if (v == 0x7FFFFFFFU)
            return;
        text = Decimal(v);
        valid = v != 0xFFFFFFFFU;
    });
}

Result FormatCaseAutoCharacteristics(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                                     PropertyDisplay* display, CipResourceModule_i*) {
    return AfRecordNumber(flags, factory, item, display, [&](const ValueRecord& r, std::u16string& text, bool& valid) {
        const std::int32_t v = r.I32(30);
        if (v == 0x7FFFFFFF)
            return;
        text = Decimal(v);
        // 0x7FFFFFF is what the policy module writes for an absent field.
        valid = v != 0x7FFFFFF;
    });
}

// ---- Rows with rules of their own ----

Result FormatSubjectTracking(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                             PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        // Both words must lie in the item: the kind ends at 68.
        if (SizeOf(item) < 68)
            return;
        const std::uint32_t setting = U32(item, 60, 0xFFFFFFFFU);
        const std::uint32_t kind = U32(item, 64, 0xFFFFFFFFU);
        std::u16string text;
        if (kind == 1) {
            Check(display->SetName(LoadText(resources, 10850).c_str()));
            text = MapText(kWholeAreaTrackingMap, setting, resources);
        } else {
            text = MapText(kSubjectTrackingMap, setting, resources);
        }
        WriteWhenAsked(flags, display, text, setting != 0xFFFFFFFFU && !text.empty());
    });
}

Result FormatAfMicroadjustment(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                               PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        if (SizeOf(item) < 48)
            return;
        const Words w = SRational(item, 40);
        // 64-bit arithmetic: -2147483648 / -1 is shown as it is.
        const std::int64_t n = static_cast<std::int32_t>(w.num), d = static_cast<std::int32_t>(w.den);
        std::u16string text;
        if (n == 0) {
            text = u"0";
        } else if (d != 0) {
            const std::int64_t q = std::llabs(n / d), r = std::llabs(n % d);
            if (n < 0)
                text += u"-";
            if (q != 0)
                text += Decimal(q);
            if (r != 0) {
                if (q != 0)
                    text += u" ";
                text += Decimal(r) + u"/" + Decimal(w.den);
            }
        }
        WriteWhenAsked(flags, display, text, d != 0);
    });
}

Result FormatCreativeFilters(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                             PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        if (SizeOf(item) < 12)
            return;
        const std::uint32_t kind = U32(item, 8, 0);
        if (SizeOf(item) < 16)
            return;
        const std::uint32_t filter = U32(item, 12, 0xFFFFFFFFU);
        const std::u16string text = kind == 0 ? MapText(kCreativeFilterMap, filter, resources)
                                              : MapText(kCreativeMovieFilterMap, filter, resources);
        WriteWhenAsked(flags, display, text, filter != 0xFFFFFFFFU && !text.empty());
    });
}

Result FormatCreativeFilterAdjustment(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                                      PropertyDisplay* display, CipResourceModule_i* resources) {
    return Run(item, [&] {
        const std::uint32_t size = SizeOf(item);
        if (size < 32)
            return;
        Ref<mxkplug::ValueBuffer> buffer = MakeValueBuffer(factory);
        Check(item->ReadArray(0, mxkplug::kTypeArray | mxkplug::kTypeByte, size, buffer.get()));
        const std::uint8_t* data = nullptr;
        std::uint32_t count = 0;
        buffer->GetData(&data, &count);
        if (!data || count < 32)
            return;
        auto word = [&](std::size_t at) {
            std::uint32_t v = 0;
            std::memcpy(&v, data + at, 4);
            return v;
        };
        if (word(16) == 0)
            return;
        const std::uint32_t kind = word(8), key = word(28);
        const std::u16string text = kind == 0 ? MapText(kCreativeAdjustmentMap, key, resources)
                                              : MapText(kCreativeMovieAdjustmentMap, key, resources);
        WriteWhenAsked(flags, display, text, key != 0xFFFFFFFFU && !text.empty());
    });
}

Result FormatNumberOfImages(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                            PropertyDisplay* display, CipResourceModule_i*) {
    return Run(item, [&] {
        if (SizeOf(item) < 12) {
            FinishDisplay(false, display);
            return;
        }
        const std::uint32_t v = U32(item, 8, 0);
        if (flags & kWantValue)
            Check(display->SetValueText(v ? Decimal(static_cast<std::int32_t>(v)).c_str() : u""));
        FinishDisplay(v != 0, display);
    });
}

Result FormatCameraBodyNumber(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, PropertyItem* item,
                              PropertyDisplay* display, CipResourceModule_i*) {
    if (!item) {
        return RunFormatter(kPropFormatFormatterFailed, [&] { FinishDisplay(false, display); });
    }
    return RunFormatter(kPropFormatFormatterFailed, [&] {
        const std::uint32_t kind = U32(item, 8, 0);
        const std::uint32_t length = U32(item, 12, 0);
        std::u16string text;
        if (kind == 17)
            text = TextAt(factory, item, 16, length);
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        FinishDisplay(kind != 0 && length > 0, display);
    });
}

Result FormatSaVariableAmount(std::uint32_t flags, mxkplug::CoreObjectFactory*, PropertyItem* item,
                              PropertyDisplay* display, CipResourceModule_i*) {
    return RunFormatter(kPropFormatFormatterFailed, [&] {
        if (!item) {
            FinishDisplay(false, display);
            return;
        }
        bool valid = false;
        if (U32(item, 8, 0) != 0) {
            double v = 0.0;
            Check(item->GetDouble(12, &v));
            std::ostringstream s;
            s.imbue(std::locale::classic());
            s << v;
            valid = true;
            if (flags & kWantValue)
                Check(display->SetValueText(((v > 0.0 ? u"+" : u"") + Widen(s.str())).c_str()));
        }
        FinishDisplay(valid, display);
    });
}

}  // namespace propformat::still
