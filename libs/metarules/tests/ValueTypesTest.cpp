// Type masks and ConvertTo over the core's own value buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libs/metarules/ValueTypes.h"
#include "libs/metarules/frame/ipCOMFrame.h"
#include "outside/mxkcore/MxkValueBuffer.h"

namespace {
namespace value_types_test {

using namespace metarules;
namespace t = mxkplug;

// Holds one reference for the length of a scope, so the buffer is released on an early continue as
// well. Until something is set, its type is 0.
struct Buffer {
    Buffer() { EXPECT_EQ(hlx::mxk::CreateValueBuffer(&p), 0); }
    ~Buffer() { p->Release(); }
    t::ValueBuffer* operator->() const { return p; }
    t::ValueBuffer* p = nullptr;
};

// Keeps the low byte of each unit, which is enough for the ASCII texts used here. A null pointer
// gives an empty string.
std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out.push_back(static_cast<char>(*s));
    return out;
}

// The buffer's type and elements written out: integers in decimal, floating
// values with %g, two-word types as "w0,w1", texts as they are.
std::string Show(t::ValueBuffer* b) {
    std::uint32_t type = 0;
    if (b->GetType(&type) < 0)
        return "?";
    // The type is written in decimal, so the array code 0x1004 appears as 4100 in the expected
    // texts.
    std::string out = std::to_string(type) + ":";
    std::vector<std::string> e;
    auto num = [&](auto v) { e.push_back(std::to_string(v)); };
    auto flt = [&](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        e.push_back(text);
    };
    // The words stay in the order the getter returns them. For 64-bit types that is low word
    // first: 4294967301 is 1 * 2^32 + 5 and shows as "5,1".
    auto two = [&](std::uint32_t a, std::uint32_t c) { e.push_back(std::to_string(a) + "," + std::to_string(c)); };
    std::uint32_t n = 0;
    // An array code is the scalar code plus 0x1000. Types without a case, such as 0 (nothing set)
    // and 13 (opaque), add no elements and show as "0:" and "13:".
    switch (type) {
    case 1: { std::uint8_t v; b->GetUInt8(&v); num(unsigned(v)); break; }
    case 7: { std::uint8_t v; b->GetByte(&v); num(unsigned(v)); break; }
    case 3: { std::uint16_t v; b->GetUInt16(&v); num(v); break; }
    case 4: { std::uint32_t v; b->GetUInt32(&v); num(v); break; }
    case 6: { std::int8_t v; b->GetInt8(&v); num(int(v)); break; }
    case 8: { std::int16_t v; b->GetInt16(&v); num(v); break; }
    case 9: { std::int32_t v; b->GetInt32(&v); num(v); break; }
    case 11: { float v; b->GetFloat(&v); flt(v); break; }
    case 12: { double v; b->GetDouble(&v); flt(v); break; }
    case 5: { std::uint32_t a, c; b->GetRational(&a, &c); two(a, c); break; }
    case 10: { std::uint32_t a, c; b->GetSRational(&a, &c); two(a, c); break; }
    case 14: { std::uint32_t a, c; b->GetUInt64(&a, &c); two(a, c); break; }
    case 15: { std::uint32_t a, c; b->GetInt64(&a, &c); two(a, c); break; }
    case 2: { const char16_t* s; b->GetText(&s); e.push_back(Narrow(s)); break; }
    case 0x1001: { const std::uint8_t* p; b->GetUInt8Array(&p, &n); for (std::uint32_t i = 0; i < n; ++i) num(unsigned(p[i])); break; }
    case 0x1007: { const std::uint8_t* p; b->GetData(&p, &n); for (std::uint32_t i = 0; i < n; ++i) num(unsigned(p[i])); break; }
    case 0x1003: { const std::uint16_t* p; b->GetUInt16Array(&p, &n); for (std::uint32_t i = 0; i < n; ++i) num(p[i]); break; }
    case 0x1004: { const std::uint32_t* p; b->GetUInt32Array(&p, &n); for (std::uint32_t i = 0; i < n; ++i) num(p[i]); break; }
    case 0x1006: { const std::int8_t* p; b->GetInt8Array(&p, &n); for (std::uint32_t i = 0; i < n; ++i) num(int(p[i])); break; }
    case 0x1008: { const std::int16_t* p; b->GetInt16Array(&p, &n); for (std::uint32_t i = 0; i < n; ++i) num(p[i]); break; }
    case 0x1009: { const std::int32_t* p; b->GetInt32Array(&p, &n); for (std::uint32_t i = 0; i < n; ++i) num(p[i]); break; }
    case 0x100B: { const float* p; b->GetFloatArray(&p, &n); for (std::uint32_t i = 0; i < n; ++i) flt(p[i]); break; }
    case 0x100C: { const double* p; b->GetDoubleArray(&p, &n); for (std::uint32_t i = 0; i < n; ++i) flt(p[i]); break; }
    // For the two-word types n counts pairs, so 2 * n words are read.
    case 0x1005: { const std::uint32_t* p; b->GetRationalArray(&p, &n); for (std::uint32_t i = 0; i < n; ++i) two(p[2 * i], p[2 * i + 1]); break; }
    case 0x100A: { const std::uint32_t* p; b->GetSRationalArray(&p, &n); for (std::uint32_t i = 0; i < n; ++i) two(p[2 * i], p[2 * i + 1]); break; }
    case 0x100E: { const std::uint32_t* p; b->GetUInt64Array(&p, &n); for (std::uint32_t i = 0; i < n; ++i) two(p[2 * i], p[2 * i + 1]); break; }
    case 0x100F: { const std::uint32_t* p; b->GetInt64Array(&p, &n); for (std::uint32_t i = 0; i < n; ++i) two(p[2 * i], p[2 * i + 1]); break; }
    case 0x1002: { const char16_t* const* p; b->GetTextArray(&p, &n); for (std::uint32_t i = 0; i < n; ++i) e.push_back(Narrow(p[i])); break; }
    default: break;
    }
    // The bar goes between elements only: two texts show as "4098:1|2", and an empty array ends
    // right after the colon.
    for (std::size_t i = 0; i < e.size(); ++i)
        out += (i ? "|" : "") + e[i];
    return out;
}

// Sets the buffer to the value 5 of the given code (scalar or one-element array).
void SetFive(t::ValueBuffer* b, std::uint32_t code) {
    // This bit picks the setter in every case below; the array forms pass the address of a single
    // local and a count of 1.
    const bool array = code & 0x1000;
    const std::uint8_t u8 = 5;
    const std::int8_t i8 = 5;
    const std::uint16_t u16 = 5;
    const std::int16_t i16 = 5;
    const std::uint32_t u32 = 5;
    const std::int32_t i32 = 5;
    const float f = 5;
    const double d = 5;
    // Low word first, this is the 64-bit number 5. The rational types get the same pair because
    // ConvertTo reads their two words as one number as well, so 5,0 counts as 5 and not as a
    // fraction.
    const std::uint32_t words[2] = {5, 0};
    const char16_t* text = u"5";
    // Drops the array bit, so 0x100A selects case 10. A code with no case leaves the buffer as it
    // was.
    switch (code & 0xFF) {
    case 1: array ? b->SetUInt8Array(&u8, 1) : b->SetUInt8(u8); break;
    case 7: array ? b->SetByteArray(&u8, 1) : b->SetByte(u8); break;
    case 3: array ? b->SetUInt16Array(&u16, 1) : b->SetUInt16(u16); break;
    case 4: array ? b->SetUInt32Array(&u32, 1) : b->SetUInt32(u32); break;
    case 6: array ? b->SetInt8Array(&i8, 1) : b->SetInt8(i8); break;
    case 8: array ? b->SetInt16Array(&i16, 1) : b->SetInt16(i16); break;
    case 9: array ? b->SetInt32Array(&i32, 1) : b->SetInt32(i32); break;
    case 11: array ? b->SetFloatArray(&f, 1) : b->SetFloat(f); break;
    case 12: array ? b->SetDoubleArray(&d, 1) : b->SetDouble(d); break;
    case 5: array ? b->SetRationalArray(words, 1) : b->SetRational(5, 0); break;
    case 10: array ? b->SetSRationalArray(words, 1) : b->SetSRational(5, 0); break;
    case 14: array ? b->SetUInt64Array(words, 1) : b->SetUInt64(5, 0); break;
    case 15: array ? b->SetInt64Array(words, 1) : b->SetInt64(5, 0); break;
    case 2: array ? b->SetTextArray(&text, 1) : b->SetText(text); break;
    }
}

// Type 13 is left out because ConvertTo refuses it both as source and as target; ConvertToCases
// covers that.
constexpr std::uint32_t kConvertible[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15};

// A mask has one bit per type, with scalars in the low 16 bits and their arrays 16 bits higher:
// 0x4 is type 4 and 0x40000 is type 0x1004. The table checks the two functions that turn a mask
// into one type; the buffer checks after it cover TypeMaskAccepts, which tests a value against a
// set of types.
TEST(MetaRulesValueTypes, MaskFunctions) {
    // When named is false the mask stands for no single type, and code and size are not compared.
    struct Case {
        std::uint32_t mask;
        bool named;
        std::uint32_t code;
        std::uint32_t size;
    };
    // Two bits in the half that counts name no type, so 0x6 and 0x60000 are refused. 0x40004
    // passes because its low half is ignored once a high bit is set. 0x4000 is refused here
    // although TypeMaskAccepts knows that bit.
    const Case cases[] = {
        {0x1, true, 1, 1},          {0x2, true, 3, 2},          {0x4, true, 4, 4},
        {0x8, true, 14, 8},         {0x10, true, 6, 1},         {0x20, true, 8, 2},
        {0x40, true, 9, 4},         {0x80, true, 15, 8},        {0x100, true, 11, 4},
        {0x200, true, 12, 8},       {0x400, true, 5, 8},        {0x800, true, 10, 8},
        {0x1000, true, 2, 2},       {0x2000, true, 7, 1},       {0x4000, false, 0, 0},
        {0x8000, false, 0, 0},      {0x6, false, 0, 0},         {0, false, 0, 0},
        {0x10000, true, 0x1001, 1}, {0x40000, true, 0x1004, 4}, {0x4000000, true, 0x1005, 8},
        {0x10000000, true, 0x1002, 2}, {0x20000000, true, 0x1007, 1}, {0x40000000, false, 0, 0},
        // Above 0xFFFF only the high half counts.
        {0x40004, true, 0x1004, 4}, {0x60000, false, 0, 0}, {0x20002, true, 0x1003, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask 0x" << c.mask);
        // Start values that no row expects, so a function that returns true without writing its
        // output fails the row.
        std::uint32_t code = 0xDEAD, size = 0xDEAD;
        EXPECT_EQ(TypeCodeOfMask(c.mask, &code), c.named);
        EXPECT_EQ(ElementSizeOfMask(c.mask, &size), c.named);
        if (c.named) {
            EXPECT_EQ(code, c.code);
            EXPECT_EQ(size, c.size);
        }
    }

    Buffer b;
    EXPECT_FALSE(TypeMaskAccepts(0xFFFFFFFF, b.p));  // type 0 is in no mask
    b->SetUInt16(1);
    EXPECT_TRUE(TypeMaskAccepts(0x2, b.p));
    // Unlike the two functions above, this one takes several bits at once: 0x7 includes 0x2, the
    // bit of the 16-bit scalar.
    EXPECT_TRUE(TypeMaskAccepts(0x7, b.p));
    // The same element type in the array half does not match a scalar, and the checks after the
    // array is set show the reverse.
    EXPECT_FALSE(TypeMaskAccepts(0x20000, b.p));
    const std::uint16_t two[2] = {1, 2};
    b->SetUInt16Array(two, 2);
    EXPECT_TRUE(TypeMaskAccepts(0x20000, b.p));
    EXPECT_FALSE(TypeMaskAccepts(0x2, b.p));
    b->SetOpaque(nullptr);
    // The opaque type has a mask bit for matching, though no type code or element size can be had
    // from it.
    EXPECT_TRUE(TypeMaskAccepts(0x4000, b.p));
    b->SetText(u"x");
    EXPECT_TRUE(TypeMaskAccepts(0x1000, b.p));
    EXPECT_FALSE(TypeMaskAccepts(0x10000000, b.p));
    // A null buffer is answered with false, whatever the mask.
    EXPECT_FALSE(TypeMaskAccepts(0x1000, nullptr));
}

// ConvertTo changes the buffer in place, so each row checks both the result and what the buffer
// holds afterwards. For refused conversions the shown text proves that the old type and value are
// still there.
TEST(MetaRulesValueTypes, ConvertToCases) {
    using Setup = std::function<void(t::ValueBuffer*)>;
    struct Case {
        const char* name;
        Setup set;
        // Only the low 16 bits count: 0x10003 asks for type 3, which is why that row finds nothing
        // to do.
        std::uint32_t target;
        std::int32_t result;
        std::string shown;  // the buffer afterwards
    };
    // C++ has no arrays of length zero, so this one element gives a valid pointer to pass along
    // with a count of 0.
    const std::uint16_t noU16[1] = {0};
    // Integers narrow by dropping high bits: 300 is 0x12C, and its low byte 0x2C is 44. Text
    // differs: "70000" to 16 bits gives 0, not the 4464 that dropping bits would leave, while
    // "300" to 8 bits still gives 44. Doubles lose their fraction first, so -2.5 becomes -2 and
    // then 4294967294 as unsigned. Widening to 64 bits follows the sign of the source: -1 fills
    // both words, but the unsigned maximum leaves the high word 0.
    const Case cases[] = {
        {"same type", [](auto b) { b->SetUInt16(300); }, 3, ipCOMNs::kNothingToDo, "3:300"},
        {"same type, high bits ignored", [](auto b) { b->SetUInt16(300); }, 0x10003, ipCOMNs::kNothingToDo, "3:300"},
        {"u16 300 to u8", [](auto b) { b->SetUInt16(300); }, 1, 0, "1:44"},
        {"i16 -2 to u32 array", [](auto b) { b->SetInt16(-2); }, 0x1004, 0, "4100:4294967294"},
        {"text 12 to u32", [](auto b) { b->SetText(u"12"); }, 4, 0, "4:12"},
        {"text letter to u32", [](auto b) { b->SetText(u"a"); }, 4, 0, "4:0"},
        {"text with leading blank", [](auto b) { b->SetText(u" 42"); }, 3, 0, "3:42"},
        {"text beyond u16", [](auto b) { b->SetText(u"70000"); }, 3, 0, "3:0"},
        {"text 300 to u8 keeps the low byte", [](auto b) { b->SetText(u"300"); }, 1, 0, "1:44"},
        {"text -3 to i16", [](auto b) { b->SetText(u"-3"); }, 8, 0, "8:-3"},
        {"text -3 to i8", [](auto b) { b->SetText(u"-3"); }, 6, 0, "6:-3"},
        {"text 3.5 to double", [](auto b) { b->SetText(u"3.5"); }, 12, 0, "12:3.5"},
        {"text 1e3 to float", [](auto b) { b->SetText(u"1e3"); }, 11, 0, "11:1000"},
        {"text 12abc to u32", [](auto b) { b->SetText(u"12abc"); }, 4, 0, "4:12"},
        {"text to u64", [](auto b) { b->SetText(u"4294967301"); }, 14, 0, "14:5,1"},
        {"text to i64", [](auto b) { b->SetText(u"-1"); }, 15, 0, "15:4294967295,4294967295"},
        {"text array to scalar", [](auto b) { const char16_t* s[] = {u"1", u"2"}; b->SetTextArray(s, 2); }, 4,
         ipCOMNs::kNotSupported, "4098:1|2"},
        {"text array to u16 array", [](auto b) { const char16_t* s[] = {u"7", u"x"}; b->SetTextArray(s, 2); }, 0x1003,
         0, "4099:7|0"},
        {"u32 array to text array", [](auto b) { const std::uint32_t v[] = {1, 70000}; b->SetUInt32Array(v, 2); },
         0x1002, 0, "4098:1|70000"},
        {"empty array", [&](auto b) { b->SetUInt16Array(noU16, 0); }, 0x1004, 0, "4100:"},
        {"double -2.7 to i32", [](auto b) { b->SetDouble(-2.7); }, 9, 0, "9:-2"},
        {"double 2.7 to u8", [](auto b) { b->SetDouble(2.7); }, 1, 0, "1:2"},
        {"double -2.5 to u32", [](auto b) { b->SetDouble(-2.5); }, 4, 0, "4:4294967294"},
        {"float to text", [](auto b) { b->SetFloat(0.1f); }, 2, 0, "2:0.1"},
        {"double to text, six digits", [](auto b) { b->SetDouble(1234567.0); }, 2, 0, "2:1.23457e+06"},
        {"u8 200 to i8", [](auto b) { b->SetUInt8(200); }, 6, 0, "6:-56"},
        {"i8 -56 to u32", [](auto b) { b->SetInt8(-56); }, 4, 0, "4:4294967240"},
        {"u8 to text", [](auto b) { b->SetUInt8(200); }, 2, 0, "2:200"},
        {"byte to u16", [](auto b) { b->SetByte(255); }, 3, 0, "3:255"},
        {"i32 -1 to u64", [](auto b) { b->SetInt32(-1); }, 14, 0, "14:4294967295,4294967295"},
        {"u32 max to i64", [](auto b) { b->SetUInt32(0xFFFFFFFF); }, 15, 0, "15:4294967295,0"},
        {"u64 to u32", [](auto b) { b->SetUInt64(5, 1); }, 4, 0, "4:5"},
        {"u64 to text", [](auto b) { b->SetUInt64(5, 1); }, 2, 0, "2:4294967301"},
        {"i64 to text", [](auto b) { b->SetInt64(0xFFFFFFFE, 0xFFFFFFFF); }, 2, 0, "2:-2"},
        {"rational words read as one number", [](auto b) { b->SetRational(3, 0); }, 4, 0, "4:3"},
        {"number to rational", [](auto b) { b->SetUInt32(7); }, 5, 0, "5:7,0"},
        {"negative to signed rational", [](auto b) { b->SetInt16(-3); }, 10, 0, "10:4294967293,4294967295"},
        {"empty buffer", [](auto) {}, 4, ipCOMNs::kNotSupported, "0:"},
        {"never-converted kind", [](auto b) { b->SetOpaque(nullptr); }, 4, ipCOMNs::kNotSupported, "13:"},
        {"to the never-converted kind", [](auto b) { b->SetUInt32(1); }, 13, ipCOMNs::kNotSupported, "4:1"},
        {"to type 0", [](auto b) { b->SetUInt32(1); }, 0, ipCOMNs::kNotSupported, "4:1"},
        {"to an unknown type", [](auto b) { b->SetUInt32(1); }, 0x30, ipCOMNs::kNotSupported, "4:1"},
        {"array to scalar", [](auto b) { const std::uint32_t v[] = {1}; b->SetUInt32Array(v, 1); }, 3,
         ipCOMNs::kNotSupported, "4100:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, because a conversion changes the buffer's type and would spoil
        // the next setup.
        Buffer b;
        c.set(b.p);
        EXPECT_EQ(ConvertTo(b.p, c.target), c.result);
        EXPECT_EQ(Show(b.p), c.shown);
    }
    // Kept out of the table, since each row there works on a real buffer.
    EXPECT_EQ(ConvertTo(nullptr, 4), ipCOMNs::kNullPointer);
}

// Every convertible type to every other, scalar and array, with the value 5.
TEST(MetaRulesValueTypes, ConvertToEveryPair) {
    // Fourteen types in two forms on each side make 784 pairs. The value 5 fits every type and
    // prints alike as integer, float and text, so the expected text follows from the type codes
    // alone.
    for (std::uint32_t from : kConvertible) {
        for (std::uint32_t fromArray : {0u, 0x1000u}) {
            for (std::uint32_t to : kConvertible) {
                for (std::uint32_t toArray : {0u, 0x1000u}) {
                    // The array bit is free in the scalar codes, so OR joins the two: 10 and
                    // 0x1000 give 0x100A.
                    const std::uint32_t source = from | fromArray, target = to | toArray;
                    SCOPED_TRACE(testing::Message() << std::hex << source << " -> " << target);
                    Buffer b;
                    SetFive(b.p, source);
                    const std::int32_t r = ConvertTo(b.p, target);
                    // Handled first, since an equal type is reported as nothing to do and not as
                    // 0. This holds for an array to the same array too.
                    if (source == target) {
                        EXPECT_EQ(r, ipCOMNs::kNothingToDo);
                        continue;
                    }
                    // An array does not become a scalar even when it holds one element. The buffer
                    // must be unchanged, so the expected text is built from the source type:
                    // 0x1005 to 4 still shows "4101:5,0".
                    if (fromArray && !toArray) {
                        EXPECT_EQ(r, ipCOMNs::kNotSupported);
                        EXPECT_EQ(Show(b.p), std::to_string(source) + ":" + (from == 5 || from == 10 || from == 14 || from == 15 ? "5,0" : "5"));
                        continue;
                    }
                    EXPECT_EQ(r, 0);
                    // The target decides the form here: type 14 shows "14:5,0" and type 4 shows
                    // "4:5". A scalar turned into an array becomes one element, so only the type
                    // number in the text differs.
                    const bool twoWords = to == 5 || to == 10 || to == 14 || to == 15;
                    EXPECT_EQ(Show(b.p), std::to_string(target) + ":" + (twoWords ? "5,0" : "5"));
                }
            }
        }
    }
}

}  // namespace value_types_test
}  // namespace
