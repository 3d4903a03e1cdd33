#pragma once
// What every formatter relies on: the core's failures raised and caught at
// the formatter's boundary, references released on every way out, and the
// routines several formatters share.
#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <ctime>

#include "libs/propformat/PropFormatInterfaces.h"

namespace propformat {

// A negative result of a core call, raised to the formatter's boundary.
struct CoreFailure {
    Result result;
};

inline void Check(Result r) {
    if (r < 0)
        throw CoreFailure{r};
}

// Holds one reference of a core object.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~Ref() {
        if (p_)
            p_->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** put() { return &p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Runs a formatter body: a core failure is its result, any other failure
// (out of memory) is `otherFailure`.
template <class Body>
Result RunFormatter(Result otherFailure, Body&& body) {
    try {
        body();
        return ipCOMNs::kOk;
    } catch (const CoreFailure& f) {
        return f.result;
    } catch (...) {
        return otherFailure;
    }
}

Ref<mxkplug::ValueBuffer> MakeValueBuffer(mxkplug::CoreObjectFactory* factory);
Ref<mxkplug::PropertyDisplay> MakeChildDisplay(mxkplug::CoreObjectFactory* factory);

// A string-table text (capacity 512); empty when the table has none.
std::u16string LoadText(CipResourceModule_i* resources, std::uint32_t id);

void FinishDisplay(bool valid, mxkplug::PropertyDisplay* display);
// A signed mixed fraction ("+1 1/3", "-1/3", "+2"); 64-bit arithmetic, so
// INT_MIN over -1 is 2147483648.
void FormatFraction(bool showPlus, std::u16string& out, std::int32_t denominator, std::int32_t numerator);
Result FormatComposite(const PropertyFormatter* subFormatters, std::uint32_t flags,
                       mxkplug::CoreObjectFactory* factory, mxkplug::PropertyItem* item,
                       mxkplug::PropertyDisplay* display, CipResourceModule_i* resources);
void SetNameFromText(std::uint32_t flags, mxkplug::PropertyDisplay* display, CipResourceModule_i* resources,
                     std::uint32_t textId);
// The date in the user's short form, a blank and the time, under LC_TIME;
// empty when year or month is 0 or the text does not fit `capacity` units
// (terminator included); the date alone when the whole does not fit.
std::u16string FormatLocalDateTime(int year, int month, int day, int hour, int minute, int second,
                                   std::uint32_t capacity);
// strftime under the user's LC_TIME (LC_ALL, LC_TIME, LANG), the process
// locale left alone; the C locale when the user's cannot be made.
std::string FormatUserTime(const char* format, const std::tm& tm);

// The text in the narrow (UTF-8) code page; a leading byte-order mark is
// dropped (a swapped one swaps the units first).
std::string ToAnsiText(const std::u16string& wide);

// ASCII to UTF-16, for texts built with narrow formatting.
std::u16string Widen(std::string_view ascii);

}  // namespace propformat
