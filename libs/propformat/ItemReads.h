#pragma once
// Typed reads of a property item for the hand-written formatters: each read
// starts from the given value and raises the core's failure.
#include <cstdint>
#include <string>

#include "libs/propformat/FormatterKit.h"

namespace propformat::reads {

inline std::uint32_t SizeOf(mxkplug::PropertyItem* item) {
    std::uint32_t size = 0;
    Check(item->GetSize(&size));
    return size;
}

inline std::uint16_t U16(mxkplug::PropertyItem* item, std::uint32_t at, std::uint16_t start) {
    std::uint16_t v = start;
    Check(item->GetUInt16(at, &v));
    return v;
}

inline std::int16_t I16(mxkplug::PropertyItem* item, std::uint32_t at, std::int16_t start) {
    std::int16_t v = start;
    Check(item->GetInt16(at, &v));
    return v;
}

inline std::uint32_t U32(mxkplug::PropertyItem* item, std::uint32_t at, std::uint32_t start) {
    std::uint32_t v = start;
    Check(item->GetUInt32(at, &v));
    return v;
}

// A signed rational as the core hands it: the denominator's word first.
struct Words {
    std::uint32_t den = 0, num = 0;
};
inline Words SRational(mxkplug::PropertyItem* item, std::uint32_t at) {
    std::uint32_t w[2] = {};
    Check(item->GetSRational(at, w));
    return {w[0], w[1]};
}

inline std::u16string Decimal(std::int64_t v) { return Widen(std::to_string(v)); }

// The value text (also an empty one) and the validity, when the value is asked for.
inline void WriteWhenAsked(std::uint32_t flags, mxkplug::PropertyDisplay* display, const std::u16string& text,
                           bool valid) {
    if (flags & kWantValue) {
        Check(display->SetValueText(text.c_str()));
        FinishDisplay(valid, display);
    }
}

// A formatter body: nothing for a null item, failures as results.
template <class Body>
Result Run(mxkplug::PropertyItem* item, Body&& body) {
    if (!item)
        return ipCOMNs::kOk;
    return RunFormatter(kPropFormatFormatterFailed, body);
}

// The text a ValueBuffer holds after reading `count` units of text at `at`;
// empty for a null text.
inline std::u16string TextAt(mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item, std::uint32_t at,
                             std::uint32_t count, bool* isNull = nullptr) {
    Ref<mxkplug::ValueBuffer> buffer = MakeValueBuffer(factory);
    Check(item->ReadArray(at, mxkplug::kTypeText, count, buffer.get()));
    const char16_t* text = nullptr;
    buffer->GetText(&text);
    if (isNull)
        *isNull = text == nullptr;
    return text ? std::u16string(text) : std::u16string();
}

}  // namespace propformat::reads
