/*
 * Turns one stored number into display text by following a data record instead of code written per
 * member. FormatEnumeratedValue checks the item's size, has ReadMember fetch the number, searches
 * the record's map and reports a validity chosen by the record's rule. EnumeratedFormatterFor
 * finds the function for a property id in a constant table.
 */
#include "libs/propformat/EnumeratedFormatters.h"

#include "libs/propformat/FormatterKit.h"

namespace propformat {
namespace {

// Widens each getter's result to 32 bits so it compares directly with map values. Signed reads are
// sign-extended: a stored 16-bit -1 becomes 0xFFFFFFFF, so a kInt16 record must write its values
// in that form. The start value survives only if a getter succeeds without writing.
std::uint32_t ReadMember(const EnumeratedFormat& f, mxkplug::PropertyItem* item) {
    std::uint32_t value = f.startValue;
    switch (f.getter) {
    case EnumeratedGetter::kUInt16: {
        std::uint16_t v = static_cast<std::uint16_t>(value);
        Check(item->GetUInt16(f.offset, &v));
        return v;
    }
    case EnumeratedGetter::kInt16: {
        std::int16_t v = static_cast<std::int16_t>(value);
        Check(item->GetInt16(f.offset, &v));
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
    }
    case EnumeratedGetter::kUInt32:
        Check(item->GetUInt32(f.offset, &value));
        return value;
    case EnumeratedGetter::kInt32: {
        std::int32_t v = static_cast<std::int32_t>(value);
        Check(item->GetInt32(f.offset, &v));
        return static_cast<std::uint32_t>(v);
    }
    }
    return value;
}

}  // namespace

Result FormatEnumeratedValue(const EnumeratedFormat& f, std::uint32_t flags, mxkplug::CoreObjectFactory*,
                             mxkplug::PropertyItem* item, mxkplug::PropertyDisplay* display,
                             CipResourceModule_i* resources) {
    if (!item)
        return ipCOMNs::kOk;
    return RunFormatter(kPropFormatFormatterFailed, [&] {
        std::uint32_t size = 0;
        Check(item->GetSize(&size));
        // Too short to hold the number: only finishAlways records mark the display invalid, the
        // others leave it untouched.
        if (size < f.minimumSize) {
            if (f.finishAlways)
                FinishDisplay(false, display);
            return;
        }
        const std::uint32_t value = ReadMember(f, item);
        std::u16string text;
        for (std::size_t i = 0; i < f.mapCount; ++i) {
            if (f.map[i].value == value && f.map[i].textId != 0) {
                text = LoadText(resources, f.map[i].textId);
                break;
            }
        }
        bool valid = !text.empty();
        // kText has no branch because non-empty text is its whole test; kNotStart replaces that
        // test instead of adding to it.
        if (f.validity == EnumeratedValidity::kSet)
            valid = valid && value != f.startValue;
        else if (f.validity == EnumeratedValidity::kOne)
            valid = valid && value == 1;
        else if (f.validity == EnumeratedValidity::kNotStart)
            valid = value != f.startValue;
        else if (f.validity == EnumeratedValidity::kNotUnset)
            valid = valid && value != f.unsetValue;
        if (flags & kWantValue) {
            // The text is written even when it is empty or the value is invalid; validity travels
            // separately.
            Check(display->SetValueText(text.c_str()));
            FinishDisplay(valid, display);
        }
        if (f.finishAlways)
            FinishDisplay(valid, display);
    });
}

PropertyFormatter EnumeratedFormatterFor(std::uint32_t propertyId) {
    // The first row with the id wins.
    for (std::size_t i = 0; i < kEnumeratedMemberCount; ++i)
        if (kEnumeratedMembers[i].propertyId == propertyId)
            return kEnumeratedMembers[i].formatter;
    return nullptr;
}

}  // namespace propformat
