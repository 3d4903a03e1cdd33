#include "libs/metarules/ValueTypes.h"

#include <cmath>
#include <limits>
#include <locale>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "libs/metarules/frame/ipCOMFrame.h"

namespace metarules {
namespace {

namespace t = mxkplug;

struct TypeRow {
    std::uint32_t code;
    std::uint32_t size;
    std::uint32_t scalarBit;  // the array bit is sixteen places higher
};

// In mask bit order.
constexpr TypeRow kTypes[] = {
    {t::kTypeUInt8, 1, 0x1},       {t::kTypeUInt16, 2, 0x2},     {t::kTypeUInt32, 4, 0x4},
    {t::kTypeUInt64, 8, 0x8},      {t::kTypeInt8, 1, 0x10},      {t::kTypeInt16, 2, 0x20},
    {t::kTypeInt32, 4, 0x40},      {t::kTypeInt64, 8, 0x80},     {t::kTypeFloat, 4, 0x100},
    {t::kTypeDouble, 8, 0x200},    {t::kTypeRational, 8, 0x400}, {t::kTypeSRational, 8, 0x800},
    {t::kTypeText, 2, 0x1000},     {t::kTypeByte, 1, 0x2000},    {t::kTypeOpaque, 0, 0x4000},
};

const TypeRow* RowOfCode(std::uint32_t element) {
    for (const TypeRow& row : kTypes)
        if (row.code == element)
            return &row;
    return nullptr;
}

// The one scalar bit (code 13's excluded) of a 16-bit mask half.
const TypeRow* RowOfSingleBit(std::uint32_t half) {
    for (const TypeRow& row : kTypes)
        if (row.code != t::kTypeOpaque && half == row.scalarBit)
            return &row;
    return nullptr;
}

struct Failure {
    std::int32_t code;
};

void Check(std::int32_t r) {
    if (r < 0)
        throw Failure{r};
}

// One element read from the buffer.
struct Number {
    enum Kind { Signed, Unsigned, Floating, Text } kind = Unsigned;
    std::int64_t s = 0;
    std::uint64_t u = 0;
    double d = 0;
    std::u16string text;
};

Number FromSigned(std::int64_t v) { Number n; n.kind = Number::Signed; n.s = v; return n; }
Number FromUnsigned(std::uint64_t v) { Number n; n.kind = Number::Unsigned; n.u = v; return n; }
Number FromFloating(double v) { Number n; n.kind = Number::Floating; n.d = v; return n; }
Number FromText(const char16_t* v) { Number n; n.kind = Number::Text; n.text = v ? v : u""; return n; }

std::uint64_t Join(std::uint32_t low, std::uint32_t high) { return low | (std::uint64_t(high) << 32); }

// The elements of the buffer whose element type is `element`.
std::vector<Number> ReadElements(t::ValueBuffer* b, std::uint32_t element, bool array) {
    std::vector<Number> out;
    if (!array) {
        switch (element) {
        case t::kTypeUInt8: { std::uint8_t v; Check(b->GetUInt8(&v)); out.push_back(FromUnsigned(v)); break; }
        case t::kTypeByte: { std::uint8_t v; Check(b->GetByte(&v)); out.push_back(FromUnsigned(v)); break; }
        case t::kTypeUInt16: { std::uint16_t v; Check(b->GetUInt16(&v)); out.push_back(FromUnsigned(v)); break; }
        case t::kTypeUInt32: { std::uint32_t v; Check(b->GetUInt32(&v)); out.push_back(FromUnsigned(v)); break; }
        case t::kTypeInt8: { std::int8_t v; Check(b->GetInt8(&v)); out.push_back(FromSigned(v)); break; }
        case t::kTypeInt16: { std::int16_t v; Check(b->GetInt16(&v)); out.push_back(FromSigned(v)); break; }
        case t::kTypeInt32: { std::int32_t v; Check(b->GetInt32(&v)); out.push_back(FromSigned(v)); break; }
        case t::kTypeUInt64: { std::uint32_t l, h; Check(b->GetUInt64(&l, &h)); out.push_back(FromUnsigned(Join(l, h))); break; }
        case t::kTypeInt64: { std::uint32_t l, h; Check(b->GetInt64(&l, &h)); out.push_back(FromSigned(std::int64_t(Join(l, h)))); break; }
        case t::kTypeRational: { std::uint32_t l, h; Check(b->GetRational(&l, &h)); out.push_back(FromUnsigned(Join(l, h))); break; }
        case t::kTypeSRational: { std::uint32_t l, h; Check(b->GetSRational(&l, &h)); out.push_back(FromSigned(std::int64_t(Join(l, h)))); break; }
        case t::kTypeFloat: { float v; Check(b->GetFloat(&v)); out.push_back(FromFloating(v)); break; }
        case t::kTypeDouble: { double v; Check(b->GetDouble(&v)); out.push_back(FromFloating(v)); break; }
        case t::kTypeText: { const char16_t* v = nullptr; Check(b->GetText(&v)); out.push_back(FromText(v)); break; }
        default: throw Failure{ipCOMNs::kNotSupported};
        }
        return out;
    }
    std::uint32_t n = 0;
    auto each = [&](auto* p, auto make) {
        out.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            out.push_back(make(p, i));
    };
    auto words = [](const std::uint32_t* p, std::uint32_t i) { return Join(p[2 * i], p[2 * i + 1]); };
    switch (element) {
    case t::kTypeUInt8: { const std::uint8_t* p; Check(b->GetUInt8Array(&p, &n)); each(p, [](auto q, auto i) { return FromUnsigned(q[i]); }); break; }
    case t::kTypeByte: { const std::uint8_t* p; Check(b->GetData(&p, &n)); each(p, [](auto q, auto i) { return FromUnsigned(q[i]); }); break; }
    case t::kTypeUInt16: { const std::uint16_t* p; Check(b->GetUInt16Array(&p, &n)); each(p, [](auto q, auto i) { return FromUnsigned(q[i]); }); break; }
    case t::kTypeUInt32: { const std::uint32_t* p; Check(b->GetUInt32Array(&p, &n)); each(p, [](auto q, auto i) { return FromUnsigned(q[i]); }); break; }
    case t::kTypeInt8: { const std::int8_t* p; Check(b->GetInt8Array(&p, &n)); each(p, [](auto q, auto i) { return FromSigned(q[i]); }); break; }
    case t::kTypeInt16: { const std::int16_t* p; Check(b->GetInt16Array(&p, &n)); each(p, [](auto q, auto i) { return FromSigned(q[i]); }); break; }
    case t::kTypeInt32: { const std::int32_t* p; Check(b->GetInt32Array(&p, &n)); each(p, [](auto q, auto i) { return FromSigned(q[i]); }); break; }
    case t::kTypeUInt64: { const std::uint32_t* p; Check(b->GetUInt64Array(&p, &n)); each(p, [&](auto q, auto i) { return FromUnsigned(words(q, i)); }); break; }
    case t::kTypeInt64: { const std::uint32_t* p; Check(b->GetInt64Array(&p, &n)); each(p, [&](auto q, auto i) { return FromSigned(std::int64_t(words(q, i))); }); break; }
    case t::kTypeRational: { const std::uint32_t* p; Check(b->GetRationalArray(&p, &n)); each(p, [&](auto q, auto i) { return FromUnsigned(words(q, i)); }); break; }
    case t::kTypeSRational: { const std::uint32_t* p; Check(b->GetSRationalArray(&p, &n)); each(p, [&](auto q, auto i) { return FromSigned(std::int64_t(words(q, i))); }); break; }
    case t::kTypeFloat: { const float* p; Check(b->GetFloatArray(&p, &n)); each(p, [](auto q, auto i) { return FromFloating(q[i]); }); break; }
    case t::kTypeDouble: { const double* p; Check(b->GetDoubleArray(&p, &n)); each(p, [](auto q, auto i) { return FromFloating(q[i]); }); break; }
    case t::kTypeText: { const char16_t* const* p; Check(b->GetTextArray(&p, &n)); each(p, [](auto q, auto i) { return FromText(q[i]); }); break; }
    default: throw Failure{ipCOMNs::kNotSupported};
    }
    return out;
}

// One number extracted from a text the way a classic wide stream does; a
// failed extraction gives 0.
template <class P>
P Parse(const std::u16string& text) {
    std::wstring wide(text.begin(), text.end());
    std::wistringstream in(wide);
    in.imbue(std::locale::classic());
    P value{};
    if (!(in >> value))
        return P{};
    return value;
}

// Truncation toward zero, kept inside the 64-bit range (NaN gives 0).
std::uint64_t TruncatedBits(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    if (d >= 9223372036854775808.0)
        return static_cast<std::uint64_t>(d);
    if (d <= -9223372036854775808.0)
        return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
}

// The 64-bit pattern of a number (signed values sign-extended); texts are
// parsed as the 64-bit type of the target's signedness.
std::uint64_t Bits(const Number& n, bool signedTarget) {
    switch (n.kind) {
    case Number::Signed: return static_cast<std::uint64_t>(n.s);
    case Number::Unsigned: return n.u;
    case Number::Floating: return TruncatedBits(n.d);
    case Number::Text:
        return signedTarget ? static_cast<std::uint64_t>(Parse<long long>(n.text))
                            : static_cast<std::uint64_t>(Parse<unsigned long long>(n.text));
    }
    return 0;
}

// An integer element of the target type.
template <class T>
T IntegerOf(const Number& n, std::uint32_t target) {
    if (n.kind == Number::Text) {
        switch (target) {
        case t::kTypeUInt8:
        case t::kTypeByte:
        case t::kTypeUInt16: return static_cast<T>(Parse<unsigned short>(n.text));
        case t::kTypeInt8:
        case t::kTypeInt16: return static_cast<T>(Parse<short>(n.text));
        case t::kTypeUInt32: return static_cast<T>(Parse<unsigned int>(n.text));
        case t::kTypeInt32: return static_cast<T>(Parse<int>(n.text));
        default: break;
        }
    }
    return static_cast<T>(Bits(n, std::numeric_limits<T>::is_signed));
}

template <class F>
F FloatingOf(const Number& n) {
    switch (n.kind) {
    case Number::Signed: return static_cast<F>(n.s);
    case Number::Unsigned: return static_cast<F>(n.u);
    case Number::Floating: return static_cast<F>(n.d);
    case Number::Text: return Parse<F>(n.text);
    }
    return F{};
}

std::u16string TextOf(const Number& n) {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    switch (n.kind) {
    case Number::Signed: out << static_cast<long long>(n.s); break;
    case Number::Unsigned: out << static_cast<unsigned long long>(n.u); break;
    case Number::Floating: out << n.d; break;
    case Number::Text: return n.text;
    }
    const std::wstring w = out.str();
    return std::u16string(w.begin(), w.end());
}

// Two words per element for the 64-bit and rational targets.
std::vector<std::uint32_t> WordsOf(const std::vector<Number>& values, std::uint32_t target) {
    std::vector<std::uint32_t> words;
    words.reserve(values.size() * 2);
    for (const Number& n : values) {
        const bool isSigned = target == t::kTypeInt64 || target == t::kTypeSRational;
        const std::uint64_t v = Bits(n, isSigned);
        words.push_back(static_cast<std::uint32_t>(v));
        if (target == t::kTypeRational)
            words.push_back(0);
        else if (target == t::kTypeSRational)
            words.push_back(static_cast<std::int64_t>(v) < 0 ? 0xFFFFFFFFu : 0u);
        else
            words.push_back(static_cast<std::uint32_t>(v >> 32));
    }
    return words;
}

template <class T>
std::vector<T> IntegersOf(const std::vector<Number>& values, std::uint32_t target) {
    std::vector<T> out;
    out.reserve(values.size());
    for (const Number& n : values)
        out.push_back(IntegerOf<T>(n, target));
    return out;
}

template <class F>
std::vector<F> FloatingsOf(const std::vector<Number>& values) {
    std::vector<F> out;
    out.reserve(values.size());
    for (const Number& n : values)
        out.push_back(FloatingOf<F>(n));
    return out;
}

std::int32_t Store(t::ValueBuffer* b, std::uint32_t target, const std::vector<Number>& values, bool array) {
    const auto n = static_cast<std::uint32_t>(values.size());
    switch (target) {
    case t::kTypeUInt8: { auto v = IntegersOf<std::uint8_t>(values, target); return array ? b->SetUInt8Array(v.data(), n) : b->SetUInt8(v.at(0)); }
    case t::kTypeByte: { auto v = IntegersOf<std::uint8_t>(values, target); return array ? b->SetByteArray(v.data(), n) : b->SetByte(v.at(0)); }
    case t::kTypeUInt16: { auto v = IntegersOf<std::uint16_t>(values, target); return array ? b->SetUInt16Array(v.data(), n) : b->SetUInt16(v.at(0)); }
    case t::kTypeUInt32: { auto v = IntegersOf<std::uint32_t>(values, target); return array ? b->SetUInt32Array(v.data(), n) : b->SetUInt32(v.at(0)); }
    case t::kTypeInt8: { auto v = IntegersOf<std::int8_t>(values, target); return array ? b->SetInt8Array(v.data(), n) : b->SetInt8(v.at(0)); }
    case t::kTypeInt16: { auto v = IntegersOf<std::int16_t>(values, target); return array ? b->SetInt16Array(v.data(), n) : b->SetInt16(v.at(0)); }
    case t::kTypeInt32: { auto v = IntegersOf<std::int32_t>(values, target); return array ? b->SetInt32Array(v.data(), n) : b->SetInt32(v.at(0)); }
    case t::kTypeFloat: { auto v = FloatingsOf<float>(values); return array ? b->SetFloatArray(v.data(), n) : b->SetFloat(v.at(0)); }
    case t::kTypeDouble: { auto v = FloatingsOf<double>(values); return array ? b->SetDoubleArray(v.data(), n) : b->SetDouble(v.at(0)); }
    case t::kTypeUInt64: { auto w = WordsOf(values, target); return array ? b->SetUInt64Array(w.data(), n) : b->SetUInt64(w.at(0), w.at(1)); }
    case t::kTypeInt64: { auto w = WordsOf(values, target); return array ? b->SetInt64Array(w.data(), n) : b->SetInt64(w.at(0), w.at(1)); }
    case t::kTypeRational: { auto w = WordsOf(values, target); return array ? b->SetRationalArray(w.data(), n) : b->SetRational(w.at(0), w.at(1)); }
    case t::kTypeSRational: { auto w = WordsOf(values, target); return array ? b->SetSRationalArray(w.data(), n) : b->SetSRational(w.at(0), w.at(1)); }
    case t::kTypeText: {
        std::vector<std::u16string> texts;
        texts.reserve(values.size());
        for (const Number& v : values)
            texts.push_back(TextOf(v));
        if (!array)
            return b->SetText(texts.at(0).c_str());
        std::vector<const char16_t*> pointers;
        pointers.reserve(texts.size());
        for (const auto& s : texts)
            pointers.push_back(s.c_str());
        return b->SetTextArray(pointers.data(), n);
    }
    default: return ipCOMNs::kNotSupported;
    }
}

}  // namespace

bool MaskBitsOfType(std::uint32_t code, std::uint32_t* scalarBit, std::uint32_t* arrayBit) {
    code &= 0xFFFF;
    if (code & ~(0xFFu | t::kTypeArray))
        return false;
    const TypeRow* row = RowOfCode(code & 0xFF);
    if (!row)
        return false;
    if (scalarBit)
        *scalarBit = row->scalarBit;
    if (arrayBit)
        *arrayBit = row->scalarBit << 16;
    return true;
}

bool TypeMaskAccepts(std::uint32_t mask, mxkplug::ValueBuffer* buffer) {
    if (!buffer)
        return false;
    std::uint32_t code = 0;
    if (buffer->GetType(&code) < 0)
        return false;
    std::uint32_t scalar = 0, array = 0;
    if (!MaskBitsOfType(code, &scalar, &array))
        return false;
    return (mask & ((code & t::kTypeArray) ? array : scalar)) != 0;
}

bool TypeCodeOfMask(std::uint32_t mask, std::uint32_t* code) {
    const bool array = mask >= 0x10000;
    const TypeRow* row = RowOfSingleBit(array ? mask >> 16 : mask);
    if (!row || !code)
        return false;
    *code = row->code | (array ? std::uint32_t{t::kTypeArray} : 0u);
    return true;
}

bool ElementSizeOfMask(std::uint32_t mask, std::uint32_t* bytes) {
    const TypeRow* row = RowOfSingleBit(mask >= 0x10000 ? mask >> 16 : mask);
    if (!row || !bytes)
        return false;
    *bytes = row->size;
    return true;
}

std::int32_t ConvertTo(mxkplug::ValueBuffer* buffer, std::uint32_t target) {
    if (!buffer)
        return ipCOMNs::kNullPointer;
    try {
        std::uint32_t current = 0;
        Check(buffer->GetType(&current));
        current &= 0xFFFF;
        target &= 0xFFFF;
        if (current == target)
            return ipCOMNs::kNothingToDo;
        const std::uint32_t element = current & 0xFF;
        const bool currentArray = (current & t::kTypeArray) != 0;
        const bool targetArray = (target & t::kTypeArray) != 0;
        if (element == t::kTypeNone || element == t::kTypeOpaque || (currentArray && !targetArray))
            return ipCOMNs::kNotSupported;
        if ((target & ~(0xFFu | t::kTypeArray)) || (current & ~(0xFFu | t::kTypeArray)))
            return ipCOMNs::kNotSupported;
        // A scalar going to an array becomes a one-element array.
        const std::vector<Number> values = ReadElements(buffer, element, currentArray);
        const std::int32_t r = Store(buffer, target & 0xFF, values, targetArray);
        return r < 0 ? r : ipCOMNs::kOk;
    } catch (const Failure& f) {
        return f.code;
    } catch (const std::bad_alloc&) {
        return ipCOMNs::kOutOfMemory;
    } catch (...) {
        return ipCOMNs::kUnexpected;
    }
}

}  // namespace metarules
