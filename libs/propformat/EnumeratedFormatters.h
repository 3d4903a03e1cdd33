#pragma once
// The enumerated-value rule: one number at a fixed offset, looked up in the
// member's value map, its text written as the value text with a validity
// flag. Each member is one EnumeratedFormat record; FormatEnumerated<F> is
// the member's formatter.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "libs/propformat/PropFormatInterfaces.h"

namespace propformat {

enum class EnumeratedGetter { kUInt16, kInt16, kUInt32, kInt32 };

enum class EnumeratedValidity {
    kSet,   // the value differs from the start value and the text is not empty
    kOne,   // the value is 1 and the text is not empty
    kText,  // the text is not empty
    kNotStart,  // the value differs from the start value (no text needed)
    kNotUnset,  // the value differs from unsetValue and the text is not empty
};

struct EnumeratedMapEntry {
    std::uint32_t value;
    std::uint16_t textId;  // 0: never matches
};

struct EnumeratedFormat {
    EnumeratedGetter getter;
    std::uint32_t offset;
    std::uint32_t minimumSize;
    std::uint32_t startValue;
    EnumeratedValidity validity;
    bool finishAlways;  // FinishDisplay whatever the flags, also when too short
    const EnumeratedMapEntry* map;
    std::size_t mapCount;
    std::uint32_t unsetValue = 0;  // kNotUnset only
};

Result FormatEnumeratedValue(const EnumeratedFormat& format, std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                             mxkplug::PropertyItem* item, mxkplug::PropertyDisplay* display,
                             CipResourceModule_i* resources);

template <const EnumeratedFormat& F>
Result FormatEnumerated(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                        mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return FormatEnumeratedValue(F, flags, factory, item, display, resources);
}

// The members that have a row of their own: property id, name text, formatter.
struct EnumeratedMember {
    std::uint32_t propertyId;
    std::uint32_t nameTextId;
    PropertyFormatter formatter;
};
extern const EnumeratedMember kEnumeratedMembers[];
extern const std::size_t kEnumeratedMemberCount;
// The member's formatter for a property id, null when none.
PropertyFormatter EnumeratedFormatterFor(std::uint32_t propertyId);

}  // namespace propformat
