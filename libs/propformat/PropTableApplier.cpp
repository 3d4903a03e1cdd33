#include "libs/propformat/PropTableApplier.h"

#include <cmath>
#include <sstream>
#include <vector>

#include "libs/propformat/FormatterKit.h"

namespace propformat {
namespace {

using mxkplug::PropertyDisplay;
using mxkplug::PropertyItem;

bool Matches(std::uint32_t value, std::uint32_t mask, std::uint32_t code) { return value == 0 || value == (code & mask); }

// A float as a default wide text stream writes it (6 significant digits).
std::u16string GeneralNumber(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return Widen(s.str());
}

// Reads a table-driven value as its type; false for types without a getter.
struct ReadValue {
    std::uint32_t bits = 0;  // 16/32-bit values, zero- or sign-extended
    float f = 0.0f;
};

bool ReadMapped(PropertyItem* item, std::uint32_t type, std::uint32_t offset, ReadValue& v) {
    switch (type) {
    case mxkplug::kTypeUInt16: {
        std::uint16_t x = 0;
        Check(item->GetUInt16(offset, &x));
        v.bits = x;
        return true;
    }
    case mxkplug::kTypeInt16: {
        std::int16_t x = 0;
        Check(item->GetInt16(offset, &x));
        v.bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(x));
        return true;
    }
    case mxkplug::kTypeUInt32:
        Check(item->GetUInt32(offset, &v.bits));
        return true;
    case mxkplug::kTypeInt32: {
        std::int32_t x = 0;
        Check(item->GetInt32(offset, &x));
        v.bits = static_cast<std::uint32_t>(x);
        return true;
    }
    case mxkplug::kTypeFloat:
        Check(item->GetFloat(offset, &v.f));
        return true;
    default:
        return false;
    }
}

std::u16string PlainValueText(PropertyItem* item, mxkplug::CoreObjectFactory* factory, std::uint32_t type,
                              std::uint32_t offset) {
    switch (type) {
    case mxkplug::kTypeText: {
        std::uint32_t size = 0;
        Check(item->GetSize(&size));
        // Past the item there is nothing to read, and no negative count.
        if (offset >= size)
            return {};
        Ref<mxkplug::ValueBuffer> buffer = MakeValueBuffer(factory);
        Check(item->ReadArray(offset, mxkplug::kTypeText, (size - offset) / 2, buffer.get()));
        const char16_t* text = nullptr;
        Check(buffer->GetText(&text));
        return text ? std::u16string(text) : std::u16string();
    }
    case mxkplug::kTypeUInt16: {
        std::uint16_t x = 0;
        Check(item->GetUInt16(offset, &x));
        return Widen(std::to_string(x));
    }
    case mxkplug::kTypeUInt32: {
        std::uint32_t x = 0;
        Check(item->GetUInt32(offset, &x));
        return Widen(std::to_string(x));
    }
    case mxkplug::kTypeRational: {
        std::uint32_t w[2] = {};
        Check(item->GetRational(offset, w));
        return Widen(std::to_string(w[1]) + "/" + std::to_string(w[0]));
    }
    case mxkplug::kTypeInt16: {
        std::int16_t x = 0;
        Check(item->GetInt16(offset, &x));
        return Widen(std::to_string(x));
    }
    case mxkplug::kTypeInt32: {
        std::int32_t x = 0;
        Check(item->GetInt32(offset, &x));
        return Widen(std::to_string(x));
    }
    case mxkplug::kTypeSRational: {
        std::uint32_t w[2] = {};
        Check(item->GetSRational(offset, w));
        return Widen(std::to_string(static_cast<std::int32_t>(w[1])) + "/" + std::to_string(w[0]));
    }
    case mxkplug::kTypeFloat: {
        float x = 0;
        Check(item->GetFloat(offset, &x));
        return GeneralNumber(x);
    }
    case mxkplug::kTypeDouble: {
        double x = 0;
        Check(item->GetDouble(offset, &x));
        return GeneralNumber(x);
    }
    default:
        return {};
    }
}

bool HasText(Result r, mxkplug::ValueBuffer* buffer) {
    if (r < 0)
        return false;
    const char16_t* text = nullptr;
    return buffer->GetText(&text) >= 0 && text && *text;
}

}  // namespace

Result CipPropTableApplier::SelectTable(std::uint32_t modelCode, std::uint32_t formatCode,
                                        const FormatTableSelector* list) {
    for (const FormatTableSelector* e = list; e && e->rows; ++e) {
        if (Matches(e->modelValue, e->modelMask, modelCode) && Matches(e->formatValue, e->formatMask, formatCode)) {
            table_ = e;
            return ipCOMNs::kOk;
        }
    }
    return ipCOMNs::kNotSupported;
}

const FormatRow* CipPropTableApplier::FindRow(std::uint32_t propertyId) const {
    for (std::uint32_t i = 0; i < table_->rowCount; ++i)
        if (table_->rows[i].propertyId == propertyId)
            return &table_->rows[i];
    return nullptr;
}

Result CipPropTableApplier::Apply(std::uint32_t propertyId, std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                                  CipResourceModule_i* resources, mxkplug::Unknown* item, PropertyDisplay* display) {
    if (!display)
        return kApplierNullPointer;
    if (!table_)
        return kApplierNoTable;
    if (item)
        item->AddRef();
    Ref<mxkplug::Unknown> itemRef(item);
    return RunFormatter(ipCOMNs::kOutOfMemory, [&] {
        Check(display->SetPropertyId(propertyId));
        Check(display->SetValid(false));
        const FormatRow* row = FindRow(propertyId);
        if ((flags & kWantName) && row) {
            const std::u16string name = LoadText(resources, row->nameTextId);
            Check(display->SetName(name.c_str()));
        }
        if (item) {
            Ref<PropertyItem> asItem;
            Ref<PropertyDisplay> asDisplay;
            if (item->QueryInterface(&mxkplug::kPropertyItemIid, reinterpret_cast<void**>(asItem.put())) >= 0 &&
                asItem) {
                if ((flags & (kWantValue | kWantUnit)) && row)
                    Check(FormatRowValue(*row, flags, factory, resources, asItem.get(), display));
                if (flags & kWantChildren)
                    Check(AddChildren(propertyId, flags, factory, resources, item, display));
            } else if (item->QueryInterface(&mxkplug::kPropertyDisplayIid,
                                            reinterpret_cast<void**>(asDisplay.put())) >= 0 &&
                       asDisplay) {
                Check(CopyTexts(row, flags, factory, resources, asDisplay.get(), display));
            } else {
                throw CoreFailure{kApplierBadItem};
            }
        }
        if ((display->IsValidityFixed() & 1) == 0)
            Check(ApplyValidityRule(propertyId, factory, display));
    });
}

Result CipPropTableApplier::FormatRowValue(const FormatRow& row, std::uint32_t flags,
                                           mxkplug::CoreObjectFactory* factory, CipResourceModule_i* resources,
                                           PropertyItem* item, PropertyDisplay* display) {
    if (row.formatter)
        return row.formatter(flags, factory, item, display, resources);
    if (row.valueMap) {
        ReadValue v;
        if (!ReadMapped(item, row.valueType, row.valueOffset, v))
            return ipCOMNs::kOk;
        std::uint32_t valueId = 0, unitId = 0;
        for (std::uint32_t i = 0; i < row.valueMapCount; ++i) {
            const ValueMapEntry& e = row.valueMap[i];
            const bool hit = row.valueType == mxkplug::kTypeFloat ? e.floatKey == v.f : e.key == v.bits;
            if (hit) {
                valueId = e.valueTextId;
                unitId = e.unitTextId;
                break;
            }
        }
        if (unitId == 0)
            unitId = row.unitTextId;
        if ((flags & kWantValue) && valueId != 0)
            Check(display->SetValueText(LoadText(resources, valueId).c_str()));
        if ((flags & kWantUnit) && unitId != 0)
            Check(display->SetUnitText(LoadText(resources, unitId).c_str()));
        return ipCOMNs::kOk;
    }
    const std::u16string text = PlainValueText(item, factory, row.valueType, row.valueOffset);
    if ((flags & kWantValue) && !text.empty())
        Check(display->SetValueText(text.c_str()));
    if ((flags & kWantUnit) && row.unitTextId != 0)
        Check(display->SetUnitText(LoadText(resources, row.unitTextId).c_str()));
    return ipCOMNs::kOk;
}

Result CipPropTableApplier::AddChildren(std::uint32_t propertyId, std::uint32_t flags,
                                        mxkplug::CoreObjectFactory* factory, CipResourceModule_i* resources,
                                        mxkplug::Unknown* item, PropertyDisplay* display) {
    for (std::uint32_t i = 0; i < table_->displayCount; ++i) {
        const DisplayEntry& entry = table_->displayTree[i];
        if (entry.propertyId != propertyId)
            continue;
        for (std::uint32_t c = 0; c < entry.childCount; ++c) {
            Ref<PropertyDisplay> child = MakeChildDisplay(factory);
            Check(Apply(entry.children[c].propertyId, flags, factory, resources, item, child.get()));
            Check(display->AddChild(child.get()));
        }
        break;
    }
    return ipCOMNs::kOk;
}

Result CipPropTableApplier::CopyTexts(const FormatRow* row, std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                                      CipResourceModule_i* resources, PropertyDisplay* from,
                                      PropertyDisplay* display) {
    Ref<mxkplug::ValueBuffer> buffer = MakeValueBuffer(factory);
    const char16_t* text = nullptr;
    if (flags & kWantValue) {
        Check(from->GetValueText(buffer.get()));
        Check(buffer->GetText(&text));
        Check(display->SetValueText(text ? text : u""));
    }
    if (flags & kWantUnit) {
        Check(from->GetUnitText(buffer.get()));
        Check(buffer->GetText(&text));
        Check(display->SetUnitText(text ? text : u""));
    }
    if (formatAfterCopy_ && row && row->formatter)
        Check(row->formatter(flags, factory, nullptr, display, resources));
    return ipCOMNs::kOk;
}

Result CipPropTableApplier::ApplyValidityRule(std::uint32_t propertyId, mxkplug::CoreObjectFactory* factory,
                                              PropertyDisplay* display) {
    const FormatRow* row = FindRow(propertyId);
    if (!row)
        return ipCOMNs::kOk;
    Ref<mxkplug::ValueBuffer> buffer = MakeValueBuffer(factory);
    std::uint32_t present = 0;
    if (HasText(display->GetName(buffer.get()), buffer.get()))
        present |= kRequireName;
    if (HasText(display->GetValueText(buffer.get()), buffer.get()))
        present |= kRequireValue;
    if (HasText(display->GetUnitText(buffer.get()), buffer.get()))
        present |= kRequireUnit;
    if ((present & row->requiredTexts) == row->requiredTexts)
        Check(display->SetValid(true));
    return ipCOMNs::kOk;
}

Result CipPropTableApplier::ListProperties(std::uint32_t, CipResourceModule_i*, mxkplug::PropertyIdList* receiver) {
    if (!receiver)
        return kApplierNullPointer;
    if (!table_)
        return kApplierNoTable;
    try {
        std::vector<std::uint32_t> ids;
        for (std::uint32_t i = 0; i < table_->displayCount; ++i)
            ids.push_back(table_->displayTree[i].propertyId);
        return receiver->SetIds(ids.data(), static_cast<std::uint32_t>(ids.size()));
    } catch (...) {
        return ipCOMNs::kOutOfMemory;
    }
}

}  // namespace propformat
