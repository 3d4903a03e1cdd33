#pragma once
// Formatters that copy a prefix of the value data as raw bytes and pick
// fields out of it: the record read, and the enumerated rule over one field
// of such a record. Each member is one RecordEnumeratedFormat record;
// FormatRecordEnumerated<F> is the member's formatter.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libs/propformat/EnumeratedFormatters.h"
#include "libs/propformat/FormatterKit.h"

namespace propformat {

// The first `size` bytes of an item's value data. `data` is null when the
// item holds fewer bytes than asked for: no field is ever read past what the
// core returned.
class ValueRecord {
public:
    ValueRecord(mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item, std::uint32_t size);

    bool HasData() const { return data_ != nullptr; }
    std::uint16_t U16(std::uint32_t at) const { return Read<std::uint16_t>(at); }
    std::uint32_t U32(std::uint32_t at) const { return Read<std::uint32_t>(at); }
    std::int32_t I32(std::uint32_t at) const { return Read<std::int32_t>(at); }

private:
    template <class T>
    T Read(std::uint32_t at) const {
        T v{};
        if (data_ && std::uint64_t(at) + sizeof(T) <= size_)
            std::memcpy(&v, data_ + at, sizeof(T));
        return v;
    }

    Ref<mxkplug::ValueBuffer> buffer_;
    const std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
};

// Conditions on other fields of the record; when one fails nothing is written.
enum class RecordGate {
    kNone,
    kMovieSettings,     // the word at 10 is not 0xFFFFFFFF
    kFlashFired,        // the 16 bits at 8 are not 0
    kFiredMeteringFive  // fired, and the low byte of the flash type at 10 is 5
};

enum class RecordValidity {
    kSet,          // the field differs from the unset value and the text is not empty
    kText,         // the text is not empty
    kSetLogGamma,  // as kSet, and the log-gamma mode at 8 is 1 or 3
};

struct RecordEnumeratedFormat {
    std::uint32_t recordSize;
    std::uint32_t offset;
    std::uint32_t width;  // 2 or 4
    std::uint32_t unsetValue;
    RecordGate gate;
    RecordValidity validity;
    bool finishAlways;  // FinishDisplay whatever the flags, also without data
    const EnumeratedMapEntry* map;
    std::size_t mapCount;
};

// The text of the first entry for `value` with a text id; empty when none.
std::u16string MapText(const EnumeratedMapEntry* map, std::size_t count, std::uint32_t value,
                       CipResourceModule_i* resources);
template <std::size_t N>
std::u16string MapText(const EnumeratedMapEntry (&map)[N], std::uint32_t value, CipResourceModule_i* resources) {
    return MapText(map, N, value, resources);
}

bool GatePasses(RecordGate gate, const ValueRecord& record);

Result FormatRecordEnumeratedValue(const RecordEnumeratedFormat& format, std::uint32_t flags,
                                   mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                                   mxkplug::PropertyDisplay* display, CipResourceModule_i* resources);

template <const RecordEnumeratedFormat& F>
Result FormatRecordEnumerated(std::uint32_t flags, mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                              mxkplug::PropertyDisplay* display, CipResourceModule_i* resources) {
    return FormatRecordEnumeratedValue(F, flags, factory, item, display, resources);
}

}  // namespace propformat
