/*
 * Carries the shared work of the property handlers, from reading a store path to filling the value
 * block. RunHandler settles the phase, makes sure there is a value buffer, then passes a reader
 * and a writer to the handler body. Each read refills that one buffer, so results are copied out
 * into plain values, strings and vectors before the next read. Typed reads go through Load or
 * LoadAs, typed writes end in BlockWriter::Bytes, and a failure in either shows up as an empty
 * optional or a kept status. The path builders supply the strings that the reads take.
 */
#include "libs/metarules/RuleHandlerKit.h"

#include <cmath>
#include <cstring>

#include "libs/metarules/ValueTypes.h"
#include "libs/metarules/frame/ipCOMFrame.h"

namespace metarules {

namespace t = mxkplug;

// Rounds the fraction to tenths, then picks a third, a half or two thirds. For example -1.33 has
// whole 1 and tenths 3, so it becomes 4 over 3 and is returned as {3, 0xFFFFFFFC}, the sign living
// in the two's complement numerator.
Rational StepRational(double x) {
    // The 1e8 limit keeps whole * 3 + 2 near 3e8, well inside 32 signed bits. Zero, NaN and
    // infinities answer {0, 0}, while a tiny value such as 0.04 rounds to tenths 0 and answers {1,
    // 0}.
    if (x == 0 || !std::isfinite(x) || std::fabs(x) > 1e8)
        return {0, 0};
    const double a = std::fabs(x);
    const double whole = std::floor(a);
    const float tenths = std::floor(static_cast<float>((a - whole) * 10) + 0.5f);
    std::uint32_t den = 1, part = 0;
    if (tenths == 0) {
        den = 1, part = 0;
    } else if (tenths <= 4) {
        den = 3, part = 1;
    } else if (tenths == 5) {
        den = 2, part = 1;
    } else {
        den = 3, part = 2;
    }
    const std::int64_t num = static_cast<std::int64_t>(whole) * den + part;
    return {den, static_cast<std::uint32_t>(x < 0 ? -num : num)};
}

// ---- reads ----

bool StoreReader::Load(const char16_t* path) {
    // Without a buffer or a path no read takes place, and last_ keeps the answer of the read
    // before.
    if (!buffer_ || !path)
        return false;
    last_ = store_->GetValue(path, buffer_);
    return last_ >= 0;
}

// Leaves the buffer holding exactly the asked type, so the caller can use the matching getter.
// Only the low 16 bits of the type code are compared, and a value already of that type skips the
// conversion.
bool StoreReader::LoadAs(const char16_t* path, std::uint32_t type) {
    if (!Load(path))
        return false;
    std::uint32_t current = 0;
    if (buffer_->GetType(&current) < 0)
        return false;
    if ((current & 0xFFFF) == type)
        return true;
    // A failed conversion replaces the store's good answer in last_, so LastStatus then reports
    // why the typed read gave nothing.
    const Result r = ConvertTo(buffer_, type);
    if (r < 0)
        last_ = r;
    return r >= 0;
}

// This is a real read: it refills the buffer and updates LastStatus.
bool StoreReader::Exists(const char16_t* path) { return Load(path); }

std::optional<std::uint32_t> StoreReader::TypeOf(const char16_t* path) {
    std::uint32_t type = 0;
    if (!Load(path) || buffer_->GetType(&type) < 0)
        return std::nullopt;
    return type & 0xFFFF;
}

std::optional<std::uint16_t> StoreReader::U16(const char16_t* path) {
    std::uint16_t v = 0;
    if (!LoadAs(path, t::kTypeUInt16) || buffer_->GetUInt16(&v) < 0)
        return std::nullopt;
    return v;
}

std::optional<std::uint32_t> StoreReader::U32(const char16_t* path) {
    std::uint32_t v = 0;
    if (!LoadAs(path, t::kTypeUInt32) || buffer_->GetUInt32(&v) < 0)
        return std::nullopt;
    return v;
}

std::optional<std::int32_t> StoreReader::I32(const char16_t* path) {
    std::int32_t v = 0;
    if (!LoadAs(path, t::kTypeInt32) || buffer_->GetInt32(&v) < 0)
        return std::nullopt;
    return v;
}

// A one-byte tag comes as a byte array of one element.
std::optional<std::uint8_t> StoreReader::U8(const char16_t* path) {
    // Bytes reads the path again, and the first byte is the answer however long the array is.
    // Other types take the numeric conversion below.
    if (auto type = TypeOf(path); type && (*type & 0xFF) == t::kTypeByte) {
        auto bytes = Bytes(path);
        if (!bytes || bytes->empty())
            return std::nullopt;
        return (*bytes)[0];
    }
    std::uint8_t v = 0;
    if (!LoadAs(path, t::kTypeUInt8) || buffer_->GetUInt8(&v) < 0)
        return std::nullopt;
    return v;
}

std::optional<float> StoreReader::Float(const char16_t* path) {
    float v = 0;
    if (!LoadAs(path, t::kTypeFloat) || buffer_->GetFloat(&v) < 0)
        return std::nullopt;
    return v;
}

// Nothing is converted here: a value that is neither a rational nor an array of them answers
// nothing. Signed parts are kept as their 32-bit patterns.
std::optional<Rational> StoreReader::RationalAt(const char16_t* path) {
    std::uint32_t type = 0;
    if (!Load(path) || buffer_->GetType(&type) < 0)
        return std::nullopt;
    Rational r;
    const std::uint32_t* w = nullptr;
    std::uint32_t n = 0;
    switch (type & 0xFFFF) {
    case t::kTypeRational:
        if (buffer_->GetRational(&r.den, &r.num) < 0)
            return std::nullopt;
        return r;
    case t::kTypeSRational:
        if (buffer_->GetSRational(&r.den, &r.num) < 0)
            return std::nullopt;
        return r;
    // An array answers with its first element. Its words come in pairs with the denominator first,
    // and n counts pairs, not words.
    case t::kTypeRational | t::kTypeArray:
        if (buffer_->GetRationalArray(&w, &n) < 0 || n < 1 || !w)
            return std::nullopt;
        return Rational{w[0], w[1]};
    case t::kTypeSRational | t::kTypeArray:
        if (buffer_->GetSRationalArray(&w, &n) < 0 || n < 1 || !w)
            return std::nullopt;
        return Rational{w[0], w[1]};
    default:
        return std::nullopt;
    }
}

std::optional<std::vector<Rational>> StoreReader::Rationals(const char16_t* path) {
    std::uint32_t type = 0;
    if (!Load(path) || buffer_->GetType(&type) < 0)
        return std::nullopt;
    const std::uint32_t* w = nullptr;
    std::uint32_t n = 0;
    // Starting from a failure makes a type that matches no branch below answer nothing. A single
    // rational comes back as a list of one.
    Result r = -1;
    if ((type & 0xFFFF) == (t::kTypeRational | t::kTypeArray))
        r = buffer_->GetRationalArray(&w, &n);
    else if ((type & 0xFFFF) == (t::kTypeSRational | t::kTypeArray))
        r = buffer_->GetSRationalArray(&w, &n);
    else if (auto one = RationalAt(path))
        return std::vector<Rational>{*one};
    if (r < 0 || (n && !w))
        return std::nullopt;
    std::vector<Rational> out(n);
    // Element i takes words 2i and 2i + 1, so element 1 is words 2 and 3.
    for (std::uint32_t i = 0; i < n; ++i)
        out[i] = {w[2 * i], w[2 * i + 1]};
    return out;
}

std::optional<std::u16string> StoreReader::Text(const char16_t* path) {
    std::uint32_t type = 0;
    if (!Load(path) || buffer_->GetType(&type) < 0)
        return std::nullopt;
    // A text array answers with its first entry. Numbers are not turned into text here, unlike in
    // Texts, which converts.
    if ((type & 0xFFFF) == (t::kTypeText | t::kTypeArray)) {
        const char16_t* const* texts = nullptr;
        std::uint32_t n = 0;
        if (buffer_->GetTextArray(&texts, &n) < 0 || n == 0 || !texts || !texts[0])
            return std::nullopt;
        return std::u16string(texts[0]);
    }
    const char16_t* text = nullptr;
    if ((type & 0xFFFF) != t::kTypeText || buffer_->GetText(&text) < 0 || !text)
        return std::nullopt;
    return std::u16string(text);
}

std::optional<std::vector<std::u16string>> StoreReader::Texts(const char16_t* path) {
    if (!LoadAs(path, t::kTypeText | t::kTypeArray))
        return std::nullopt;
    const char16_t* const* texts = nullptr;
    std::uint32_t n = 0;
    if (buffer_->GetTextArray(&texts, &n) < 0 || (n && !texts))
        return std::nullopt;
    std::vector<std::u16string> out;
    // A null entry becomes an empty text, so the later entries keep their index.
    for (std::uint32_t i = 0; i < n; ++i)
        out.emplace_back(texts[i] ? texts[i] : u"");
    return out;
}

std::optional<std::vector<std::uint16_t>> StoreReader::U16Array(const char16_t* path) {
    const std::uint16_t* v = nullptr;
    std::uint32_t n = 0;
    if (!LoadAs(path, t::kTypeUInt16 | t::kTypeArray) || buffer_->GetUInt16Array(&v, &n) < 0 || (n && !v))
        return std::nullopt;
    return std::vector<std::uint16_t>(v, v + n);
}

std::optional<std::vector<std::uint32_t>> StoreReader::U32Array(const char16_t* path) {
    const std::uint32_t* v = nullptr;
    std::uint32_t n = 0;
    if (!LoadAs(path, t::kTypeUInt32 | t::kTypeArray) || buffer_->GetUInt32Array(&v, &n) < 0 || (n && !v))
        return std::nullopt;
    return std::vector<std::uint32_t>(v, v + n);
}

// Any value's bytes: byte arrays as they are, texts as 8-bit units, numbers
// as their elements.
std::optional<std::vector<std::uint8_t>> StoreReader::Bytes(const char16_t* path) {
    std::uint32_t type = 0;
    if (!Load(path) || buffer_->GetType(&type) < 0)
        return std::nullopt;
    const std::uint8_t* p = nullptr;
    std::uint32_t n = 0;
    switch (type & 0xFFFF) {
    case t::kTypeByte | t::kTypeArray:
        if (buffer_->GetData(&p, &n) < 0)
            return std::nullopt;
        break;
    case t::kTypeUInt8 | t::kTypeArray:
        if (buffer_->GetUInt8Array(&p, &n) < 0)
            return std::nullopt;
        break;
    // Text loads the path once more, and Narrow then gives one byte for each UTF-16 unit.
    case t::kTypeText: {
        auto text = Text(path);
        if (!text)
            return std::nullopt;
        const std::string narrow = Narrow(*text);
        return std::vector<std::uint8_t>(narrow.begin(), narrow.end());
    }
    // The remaining types are converted to a byte array, which needs a second load through LoadAs.
    default:
        if (!LoadAs(path, t::kTypeByte | t::kTypeArray) || buffer_->GetData(&p, &n) < 0)
            return std::nullopt;
        break;
    }
    if (n && !p)
        return std::nullopt;
    return std::vector<std::uint8_t>(p, p + n);
}

// ---- writes ----

BlockWriter& BlockWriter::Bytes(std::uint32_t offset, const void* data, std::uint32_t length) {
    // The other writers all pass through here, so this one test is what stops a chain after a
    // failure.
    if (status_ >= 0) {
        const Result r = block_->WriteBytes(offset, data, length);
        if (r < 0)
            status_ = r;
    }
    return *this;
}

// Numbers are written in the machine's own byte order.
BlockWriter& BlockWriter::U16(std::uint32_t offset, std::uint16_t v) { return Bytes(offset, &v, 2); }
BlockWriter& BlockWriter::U32(std::uint32_t offset, std::uint32_t v) { return Bytes(offset, &v, 4); }
BlockWriter& BlockWriter::Float(std::uint32_t offset, float v) { return Bytes(offset, &v, 4); }
BlockWriter& BlockWriter::Double(std::uint32_t offset, double v) { return Bytes(offset, &v, 8); }

// The low word lands at offset and the high word at offset + 4, which is how RationalAt puts the
// denominator before the numerator.
BlockWriter& BlockWriter::U64(std::uint32_t offset, std::uint32_t low, std::uint32_t high) {
    const std::uint32_t words[2] = {low, high};
    return Bytes(offset, words, 8);
}

BlockWriter& BlockWriter::Zeros(std::uint32_t offset, std::uint32_t length) {
    const std::vector<std::uint8_t> zeros(length, 0);
    return Bytes(offset, zeros.data(), length);
}

// A block of 40 bytes gets 32 at offset 4, and one shorter than the header gets 0. If the size
// can't be had, the word and the status stay as they were.
BlockWriter& BlockWriter::LengthFromSize() {
    std::uint32_t size = 0;
    if (status_ >= 0 && block_->GetSize(&size) >= 0)
        U32(4, size >= 8 ? size - 8 : 0);
    return *this;
}

// ---- the phase rule ----

Result RunHandler(HandlerBody body, t::MetadataStore* store, std::uint32_t phase, t::PropertyItem* block,
                  t::ValueBuffer* buffer) {
    // This comes before the pointer checks, so these phases succeed even with a null store or
    // block.
    if (phase == kPhaseSet || phase == kPhaseDelete)
        return 0;
    if (phase != kPhaseGet)
        return kBadPhase;
    if (!store || !block)
        return ipCOMNs::kNullPointer;
    try {
        // A handler given no buffer makes its own.
        t::ValueBuffer* own = nullptr;
        if (!buffer) {
            const Result r = store->CreateObject(&t::kStoreValueBufferClassId, &t::kValueBufferIid,
                                                 reinterpret_cast<void**>(&own));
            if (r < 0)
                return r;
            buffer = own;
        }
        // Reader, writer and call live on the stack for this one run, so a body must not keep
        // references to them.
        StoreReader in(store, buffer);
        BlockWriter out(block);
        HandlerCall call{in, out, block};
        Result r = ipCOMNs::kUnexpected;
        try {
            r = body(call);
        } catch (...) {
            // The own buffer is released before the exception goes on to the outer catch. A buffer
            // handed in by the caller is never released here.
            if (own)
                own->Release();
            throw;
        }
        if (own)
            own->Release();
        return r;
    } catch (...) {
        return ipCOMNs::kUnexpected;
    }
}

// ---- paths and texts ----

namespace {

// Tag 0x102D with index 7 gives the prefix followed by {ushort=0x102d}[7]: four lower-case hex
// digits, zero-padded.
std::u16string TagPath(const char16_t* prefix, std::uint16_t tag, int index) {
    static const char16_t hex[] = u"0123456789abcdef";
    std::u16string p(prefix);
    p += u"{ushort=0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        p.push_back(hex[(tag >> shift) & 0xF]);
    p += u"}";
    if (index >= 0) {
        char16_t digits[12];
        int n = 0;
        // Digits are gathered from the lowest up and then pushed in reverse. The n == 0 test makes
        // index 0 yield "[0]", and ten digits at most fit the array.
        for (unsigned v = static_cast<unsigned>(index); n == 0 || v; v /= 10)
            digits[n++] = static_cast<char16_t>(u'0' + v % 10);
        p += u"[";
        while (n)
            p.push_back(digits[--n]);
        p += u"]";
    }
    return p;
}

}  // namespace

std::u16string MakerPath(std::uint16_t tag, int index) { return TagPath(u"/$(MAKERNOTE)/", tag, index); }
std::u16string MirrorPath(std::uint16_t tag, int index) { return TagPath(u"/ImageProp/DeTovinPrivate/", tag, index); }
std::u16string ExifPath(std::uint16_t tag, int index) { return TagPath(u"/$(EXIF)/", tag, index); }
std::u16string TagPathIn(const char16_t* directory, std::uint16_t tag, int index) { return TagPath(directory, tag, index); }

// The length is kept, so a surrogate pair turns into two question marks.
std::string Narrow(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
    return out;
}

// Both bounds are inclusive and the fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
// The bounds must themselves fit 64 signed bits, because casting a larger double is undefined.
std::optional<std::int64_t> CheckedInteger(double v, double low, double high) {
    if (!std::isfinite(v) || v < low || v > high)
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

}  // namespace metarules
