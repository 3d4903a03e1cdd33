#include "libs/propformat/RecordFormatters.h"

namespace propformat {

ValueRecord::ValueRecord(mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item, std::uint32_t size)
    : buffer_(MakeValueBuffer(factory)) {
    // A shorter item counts as no data; the core is not asked for bytes it
    // does not hold.
    std::uint32_t held = 0;
    Check(item->GetSize(&held));
    if (held < size)
        return;
    Check(item->ReadArray(0, mxkplug::kTypeArray | mxkplug::kTypeByte, size, buffer_.get()));
    const std::uint8_t* data = nullptr;
    std::uint32_t count = 0;
    Check(buffer_->GetData(&data, &count));
    if (data && count >= size) {
        data_ = data;
        size_ = size;
    }
}

std::u16string MapText(const EnumeratedMapEntry* map, std::size_t count, std::uint32_t value,
                       CipResourceModule_i* resources) {
    for (std::size_t i = 0; i < count; ++i)
        if (map[i].value == value && map[i].textId != 0)
            return LoadText(resources, map[i].textId);
    return {};
}

bool GatePasses(RecordGate gate, const ValueRecord& record) {
    switch (gate) {
    case RecordGate::kNone: return true;
    case RecordGate::kMovieSettings: return record.U32(10) != 0xFFFFFFFFU;
    case RecordGate::kFlashFired: return record.U16(8) != 0;
    case RecordGate::kFiredMeteringFive: return record.U16(8) != 0 && (record.U16(10) & 0xFF) == 5;
    }
    return false;
}

Result FormatRecordEnumeratedValue(const RecordEnumeratedFormat& f, std::uint32_t flags,
                                   mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                                   mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    if (!item)
        return ipCOMNs::kOk;
    return RunFormatter(kPropFormatFormatterFailed, [&] {
        const ValueRecord record(factory, item, f.recordSize);
        if (!record.HasData()) {
            if (f.finishAlways)
                FinishDisplay(false, display);
            return;
        }
        if (!GatePasses(f.gate, record))
            return;
        const std::uint32_t value = f.width == 2 ? record.U16(f.offset) : record.U32(f.offset);
        const std::u16string text = MapText(f.map, f.mapCount, value, resources);
        bool valid = !text.empty();
        if (f.validity != RecordValidity::kText)
            valid = valid && value != f.unsetValue;
        if (f.validity == RecordValidity::kSetLogGamma)
            valid = valid && (record.U32(8) == 1 || record.U32(8) == 3);
        if (flags & kWantValue)
            Check(display->SetValueText(text.c_str()));
        if (f.finishAlways || (flags & kWantValue))
            FinishDisplay(valid, display);
    });
}

}  // namespace propformat
