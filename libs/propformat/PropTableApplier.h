#pragma once
// Format tables and the one piece of code that works on them: selecting a
// table by model and format code, filling a display for a property id, and
// listing a table's properties in display order.
#include <cstdint>

#include "libs/propformat/PropFormatInterfaces.h"

namespace propformat {

// One value-map entry of a table-driven row. The key is compared as the
// row's value type reads it (16-bit, 32-bit or float).
struct ValueMapEntry {
    std::uint32_t key;
    std::uint16_t valueTextId;
    std::uint16_t unitTextId;
    float floatKey = 0.0f;  // used only by float rows
};

// Which texts make an entry valid when no formatter fixed the validity.
inline constexpr std::uint32_t kRequireName = 0x1;
inline constexpr std::uint32_t kRequireValue = 0x2;
inline constexpr std::uint32_t kRequireUnit = 0x4;

struct FormatRow {
    std::uint32_t propertyId;
    std::uint32_t nameTextId;
    std::uint32_t valueType;  // a TIFF field type (mxkplug::ValueType)
    std::uint32_t valueOffset;
    const ValueMapEntry* valueMap;
    std::uint32_t valueMapCount;
    std::uint32_t unitTextId;
    PropertyFormatter formatter;
    std::uint32_t requiredTexts;
};

struct DisplayEntry {
    std::uint32_t propertyId;
    const DisplayEntry* children;
    std::uint32_t childCount;
};

// One entry of a module's table list; the list ends with null rows.
struct FormatTableSelector {
    std::uint32_t modelValue, modelMask, formatValue, formatMask;
    const FormatRow* rows;
    const DisplayEntry* displayTree;
    std::uint32_t rowCount;
    std::uint32_t displayCount;
};

class CipPropTableApplier {
public:
    // Whether Apply in copy mode runs the row's formatter with no item after
    // the texts are copied (sharedprops does).
    explicit CipPropTableApplier(bool formatAfterCopy = false) : formatAfterCopy_(formatAfterCopy) {}
    virtual ~CipPropTableApplier() = default;

    virtual Result SelectTable(std::uint32_t modelCode, std::uint32_t formatCode, const FormatTableSelector* list);
    virtual Result Apply(std::uint32_t propertyId, std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                         CipResourceModule_i* resources, mxkplug::Unknown* item, mxkplug::PropertyDisplay* display);
    virtual Result ListProperties(std::uint32_t reserved, CipResourceModule_i* resources,
                                  mxkplug::PropertyIdList* receiver);

    const FormatTableSelector* CurrentTable() const { return table_; }

private:
    const FormatRow* FindRow(std::uint32_t propertyId) const;
    Result FormatRowValue(const FormatRow& row, std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                          CipResourceModule_i* resources, mxkplug::PropertyItem* item,
                          mxkplug::PropertyDisplay* display);
    Result AddChildren(std::uint32_t propertyId, std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                       CipResourceModule_i* resources, mxkplug::Unknown* item, mxkplug::PropertyDisplay* display);
    Result CopyTexts(const FormatRow* row, std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                     CipResourceModule_i* resources, mxkplug::PropertyDisplay* from,
                     mxkplug::PropertyDisplay* display);
    Result ApplyValidityRule(std::uint32_t propertyId, mxkplug::CoreObjectFactory* factory,
                             mxkplug::PropertyDisplay* display);

    const FormatTableSelector* table_ = nullptr;
    bool formatAfterCopy_;
};

}  // namespace propformat
