/*
 * Holds one typed value at a time, either a single item or an array, for exchange through a
 * reference-counted interface. Numbers live as raw bytes in a shared word store, while texts and
 * objects have lists of their own; the type code and count say which one is in use. Setters build
 * the new content first, then reset the buffer and move the content in, so a failed allocation
 * leaves the old value. Getters demand the exact type and convert nothing. Array getters lend
 * pointers into the buffer, which hold until its content is next replaced or cleared.
 */
#include "outside/mxkcore/MxkValueBuffer.h"

#include <cstring>
#include <new>

namespace hlx::mxk {

using mxkplug::Result;
namespace t = mxkplug;

Result CreateValueBuffer(mxkplug::ValueBuffer** out) {
    if (!out)
        return kMXKErrPointer;
    *out = new (std::nothrow) ValueBufferImpl();
    return *out ? kMXKOk : kMXKErrOutOfMemory;
}

ValueBufferImpl::~ValueBufferImpl() { Reset(); }

Result ValueBufferImpl::QueryInterface(const MXKGuid* iid, void** out) {
    if (!out)
        return kMXKErrPointer;
    *out = nullptr;
    // The out pointer is already null here, so a refused request leaves nothing usable behind. A
    // null iid is answered like an unknown one.
    if (!iid || !(*iid == mxkplug::kValueBufferIid || *iid == kMXKUnknownIid))
        return kMXKErrNoInterface;
    AddRef();
    *out = static_cast<mxkplug::ValueBuffer*>(this);
    return kMXKOk;
}

std::int32_t ValueBufferImpl::Release() {
    // fetch_sub returns the count before the subtraction, hence the minus 1. The result is kept in
    // a local because the object may be gone by the time it is returned.
    const std::int32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

// Releases the references held in objects_, where null entries are allowed, and empties every kind
// of storage. Setters call it only once nothing more can fail, and only after taking references to
// new objects.
void ValueBufferImpl::Reset() {
    for (auto* o : objects_)
        if (o)
            o->Release();
    objects_.clear();
    texts_.clear();
    textPointers_.clear();
    store_.clear();
    count_ = 0;
    type_ = 0;
}

Result ValueBufferImpl::GetType(std::uint32_t* type) {
    if (!type)
        return kMXKErrPointer;
    *type = type_;
    return kMXKOk;
}
Result ValueBufferImpl::Reserved4() { return kMXKErrUnsupported; }
Result ValueBufferImpl::Reserved5() { return kMXKErrUnsupported; }
Result ValueBufferImpl::Reserved6() { return kMXKErrUnsupported; }
Result ValueBufferImpl::Clear() {
    Reset();
    return kMXKOk;
}

// Stores count elements of a fixed size; for arrays the type must already include the array flag.
// The data is copied before Reset, so it may point into this buffer's own store.
Result ValueBufferImpl::SetRaw(std::uint32_t type, const void* data, std::uint32_t count, std::size_t elementBytes) {
    if (count && !data)
        return kMXKErrPointer;
    const std::size_t bytes = std::size_t(count) * elementBytes;
    std::vector<std::uint64_t> store;
    try {
        // Whole 64-bit words keep the store aligned for doubles and 64-bit integers, which the
        // array getters expose directly. Three 16-bit elements take 6 bytes and one word; nine
        // bytes take two words, with the rest left as zeros.
        store.resize((bytes + 7) / 8);
    } catch (const std::bad_alloc&) {
        return kMXKErrOutOfMemory;
    }
    if (bytes)
        std::memcpy(store.data(), data, bytes);
    Reset();
    store_ = std::move(store);
    count_ = count;
    type_ = type;
    return kMXKOk;
}

Result ValueBufferImpl::GetRaw(std::uint32_t type, void* out, std::size_t bytes) const {
    if (!out)
        return kMXKErrPointer;
    // Comparing the whole code, flag included, means an array never passes as a single item. The
    // caller's byte count must be the element size of that type, as it is not checked against the
    // store.
    if (type_ != type)
        return kMXKErrWrongType;
    std::memcpy(out, store_.data(), bytes);
    return kMXKOk;
}

Result ValueBufferImpl::GetRawArray(std::uint32_t type, const void** out, std::uint32_t* n) const {
    if (!out || !n)
        return kMXKErrPointer;
    // The caller passes the bare element code and the array flag is added here. An empty array
    // succeeds with null and a count of 0.
    if (type_ != (type | t::kTypeArray))
        return kMXKErrWrongType;
    *out = store_.empty() ? nullptr : store_.data();
    *n = count_;
    return kMXKOk;
}

namespace {
// Carries two 32-bit halves as one 8-byte element in the order given. For 64-bit integers the low
// half comes first, which matches how a little-endian host lays out such a number.
struct Words {
    std::uint32_t w[2];
};
}  // namespace

// ---- scalar setters ----
Result ValueBufferImpl::SetOpaque(mxkplug::Unknown* object) {
    // Stored as an array of one, so reference handling stays in one place; dropping the array flag
    // afterwards makes it a single item. A null object is accepted.
    const Result r = SetOpaqueArray(&object, 1);
    if (r == kMXKOk)
        type_ = t::kTypeOpaque;
    return r;
}
Result ValueBufferImpl::SetDouble(double v) { return SetRaw(t::kTypeDouble, &v, 1, sizeof v); }
Result ValueBufferImpl::SetFloat(float v) { return SetRaw(t::kTypeFloat, &v, 1, sizeof v); }
Result ValueBufferImpl::SetSRational(std::uint32_t w0, std::uint32_t w1) { Words x{{w0, w1}}; return SetRaw(t::kTypeSRational, &x, 1, 8); }
Result ValueBufferImpl::SetInt32(std::int32_t v) { return SetRaw(t::kTypeInt32, &v, 1, sizeof v); }
Result ValueBufferImpl::SetInt16(std::int16_t v) { return SetRaw(t::kTypeInt16, &v, 1, sizeof v); }
Result ValueBufferImpl::SetInt8(std::int8_t v) { return SetRaw(t::kTypeInt8, &v, 1, sizeof v); }
Result ValueBufferImpl::SetRational(std::uint32_t w0, std::uint32_t w1) { Words x{{w0, w1}}; return SetRaw(t::kTypeRational, &x, 1, 8); }
Result ValueBufferImpl::SetUInt32(std::uint32_t v) { return SetRaw(t::kTypeUInt32, &v, 1, sizeof v); }
Result ValueBufferImpl::SetUInt16(std::uint16_t v) { return SetRaw(t::kTypeUInt16, &v, 1, sizeof v); }
Result ValueBufferImpl::SetText(const char16_t* text) {
    if (!text)
        return kMXKErrPointer;
    // Uses the array path for the copy and then drops the flag, as SetOpaque does. GetText relies
    // on this and reads the first pointer.
    const Result r = SetTextArray(&text, 1);
    if (r == kMXKOk)
        type_ = t::kTypeText;
    return r;
}
Result ValueBufferImpl::SetUInt8(std::uint8_t v) { return SetRaw(t::kTypeUInt8, &v, 1, sizeof v); }
Result ValueBufferImpl::SetInt64(std::uint32_t low, std::uint32_t high) { Words x{{low, high}}; return SetRaw(t::kTypeInt64, &x, 1, 8); }
Result ValueBufferImpl::SetUInt64(std::uint32_t low, std::uint32_t high) { Words x{{low, high}}; return SetRaw(t::kTypeUInt64, &x, 1, 8); }
Result ValueBufferImpl::SetByte(std::uint8_t v) { return SetRaw(t::kTypeByte, &v, 1, sizeof v); }

// ---- array setters ----
Result ValueBufferImpl::SetOpaqueArray(mxkplug::Unknown* const* v, std::uint32_t n) {
    if (n && !v)
        return kMXKErrPointer;
    std::vector<mxkplug::Unknown*> objects;
    try {
        objects.assign(v, v + n);
    } catch (const std::bad_alloc&) {
        return kMXKErrOutOfMemory;
    }
    // References to the new objects are taken before Reset drops the old ones. Otherwise, setting
    // an object that this buffer alone keeps alive would destroy it in between.
    for (auto* o : objects)
        if (o)
            o->AddRef();
    Reset();
    objects_ = std::move(objects);
    count_ = n;
    type_ = t::kTypeOpaque | t::kTypeArray;
    return kMXKOk;
}
Result ValueBufferImpl::SetDoubleArray(const double* v, std::uint32_t n) { return SetRaw(t::kTypeDouble | t::kTypeArray, v, n, 8); }
Result ValueBufferImpl::SetFloatArray(const float* v, std::uint32_t n) { return SetRaw(t::kTypeFloat | t::kTypeArray, v, n, 4); }
Result ValueBufferImpl::SetSRationalArray(const std::uint32_t* v, std::uint32_t n) { return SetRaw(t::kTypeSRational | t::kTypeArray, v, n, 8); }
Result ValueBufferImpl::SetInt32Array(const std::int32_t* v, std::uint32_t n) { return SetRaw(t::kTypeInt32 | t::kTypeArray, v, n, 4); }
Result ValueBufferImpl::SetInt16Array(const std::int16_t* v, std::uint32_t n) { return SetRaw(t::kTypeInt16 | t::kTypeArray, v, n, 2); }
Result ValueBufferImpl::SetInt8Array(const std::int8_t* v, std::uint32_t n) { return SetRaw(t::kTypeInt8 | t::kTypeArray, v, n, 1); }
// Here n counts pairs, not words: n = 3 reads 6 words, or 24 bytes, from v. The signed rational
// and 64-bit integer arrays work the same way, and their getters report pairs too.
Result ValueBufferImpl::SetRationalArray(const std::uint32_t* v, std::uint32_t n) { return SetRaw(t::kTypeRational | t::kTypeArray, v, n, 8); }
Result ValueBufferImpl::SetUInt32Array(const std::uint32_t* v, std::uint32_t n) { return SetRaw(t::kTypeUInt32 | t::kTypeArray, v, n, 4); }
Result ValueBufferImpl::SetUInt16Array(const std::uint16_t* v, std::uint32_t n) { return SetRaw(t::kTypeUInt16 | t::kTypeArray, v, n, 2); }
Result ValueBufferImpl::SetTextArray(const char16_t* const* v, std::uint32_t n) {
    if (n && !v)
        return kMXKErrPointer;
    std::vector<std::u16string> texts;
    std::vector<const char16_t*> pointers;
    try {
        texts.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            // One null string refuses the whole array, and the old content stays because Reset has
            // not run yet.
            if (!v[i])
                return kMXKErrPointer;
            texts.emplace_back(v[i]);
        }
        pointers.reserve(n);
        // Pointers are collected only after all the strings are in place. Moving the vector later
        // hands over its memory without moving the strings, so the pointers stay valid even for
        // short strings that are stored inside the string object.
        for (const auto& s : texts)
            pointers.push_back(s.c_str());
    } catch (const std::bad_alloc&) {
        return kMXKErrOutOfMemory;
    }
    Reset();
    texts_ = std::move(texts);
    textPointers_ = std::move(pointers);
    count_ = n;
    type_ = t::kTypeText | t::kTypeArray;
    return kMXKOk;
}
Result ValueBufferImpl::SetUInt8Array(const std::uint8_t* v, std::uint32_t n) { return SetRaw(t::kTypeUInt8 | t::kTypeArray, v, n, 1); }
Result ValueBufferImpl::SetInt64Array(const std::uint32_t* v, std::uint32_t n) { return SetRaw(t::kTypeInt64 | t::kTypeArray, v, n, 8); }
Result ValueBufferImpl::SetUInt64Array(const std::uint32_t* v, std::uint32_t n) { return SetRaw(t::kTypeUInt64 | t::kTypeArray, v, n, 8); }
Result ValueBufferImpl::SetByteArray(const std::uint8_t* v, std::uint32_t n) { return SetRaw(t::kTypeByte | t::kTypeArray, v, n, 1); }

// ---- scalar getters ----
Result ValueBufferImpl::GetOpaque(mxkplug::Unknown** object) {
    if (!object)
        return kMXKErrPointer;
    // Unlike GetOpaqueArray, which lends its pointers, this adds a reference to the object it
    // returns, and the caller must release it.
    if (type_ != t::kTypeOpaque || objects_.empty())
        return kMXKErrWrongType;
    *object = objects_[0];
    if (*object)
        (*object)->AddRef();
    return kMXKOk;
}
Result ValueBufferImpl::GetDouble(double* v) { return GetRaw(t::kTypeDouble, v, sizeof *v); }
Result ValueBufferImpl::GetFloat(float* v) { return GetRaw(t::kTypeFloat, v, sizeof *v); }
Result ValueBufferImpl::GetSRational(std::uint32_t* w0, std::uint32_t* w1) {
    if (!w0 || !w1)
        return kMXKErrPointer;
    // Reading into a local pair first leaves both outputs untouched when the type does not match.
    Words x{};
    const Result r = GetRaw(t::kTypeSRational, &x, 8);
    if (r == kMXKOk)
        *w0 = x.w[0], *w1 = x.w[1];
    return r;
}
Result ValueBufferImpl::GetInt32(std::int32_t* v) { return GetRaw(t::kTypeInt32, v, sizeof *v); }
Result ValueBufferImpl::GetInt16(std::int16_t* v) { return GetRaw(t::kTypeInt16, v, sizeof *v); }
Result ValueBufferImpl::GetInt8(std::int8_t* v) { return GetRaw(t::kTypeInt8, v, sizeof *v); }
Result ValueBufferImpl::GetRational(std::uint32_t* w0, std::uint32_t* w1) {
    if (!w0 || !w1)
        return kMXKErrPointer;
    Words x{};
    const Result r = GetRaw(t::kTypeRational, &x, 8);
    if (r == kMXKOk)
        *w0 = x.w[0], *w1 = x.w[1];
    return r;
}
Result ValueBufferImpl::GetUInt32(std::uint32_t* v) { return GetRaw(t::kTypeUInt32, v, sizeof *v); }
Result ValueBufferImpl::GetUInt16(std::uint16_t* v) { return GetRaw(t::kTypeUInt16, v, sizeof *v); }
Result ValueBufferImpl::GetText(const char16_t** text) {
    if (!text)
        return kMXKErrPointer;
    if (type_ != t::kTypeText || textPointers_.empty())
        return kMXKErrWrongType;
    *text = textPointers_[0];
    return kMXKOk;
}
Result ValueBufferImpl::GetUInt8(std::uint8_t* v) { return GetRaw(t::kTypeUInt8, v, sizeof *v); }
Result ValueBufferImpl::GetInt64(std::uint32_t* low, std::uint32_t* high) {
    if (!low || !high)
        return kMXKErrPointer;
    Words x{};
    const Result r = GetRaw(t::kTypeInt64, &x, 8);
    if (r == kMXKOk)
        *low = x.w[0], *high = x.w[1];
    return r;
}
Result ValueBufferImpl::GetUInt64(std::uint32_t* low, std::uint32_t* high) {
    if (!low || !high)
        return kMXKErrPointer;
    Words x{};
    const Result r = GetRaw(t::kTypeUInt64, &x, 8);
    if (r == kMXKOk)
        *low = x.w[0], *high = x.w[1];
    return r;
}
Result ValueBufferImpl::GetByte(std::uint8_t* v) { return GetRaw(t::kTypeByte, v, sizeof *v); }

// ---- array getters ----
Result ValueBufferImpl::GetOpaqueArray(mxkplug::Unknown* const** v, std::uint32_t* n) {
    if (!v || !n)
        return kMXKErrPointer;
    if (type_ != (t::kTypeOpaque | t::kTypeArray))
        return kMXKErrWrongType;
    *v = objects_.empty() ? nullptr : objects_.data();
    *n = count_;
    return kMXKOk;
}
// Each use defines one array getter from its name, the pointer type shown to the caller and the
// bare element code. Rationals and 64-bit integers appear as 32-bit words, two for each counted
// element.
#define HLX_ARRAY_GETTER(Name, Type, Code)                                        \
    Result ValueBufferImpl::Name(const Type** v, std::uint32_t* n) {              \
        return GetRawArray(Code, reinterpret_cast<const void**>(v), n);           \
    }
HLX_ARRAY_GETTER(GetDoubleArray, double, t::kTypeDouble)
HLX_ARRAY_GETTER(GetFloatArray, float, t::kTypeFloat)
HLX_ARRAY_GETTER(GetSRationalArray, std::uint32_t, t::kTypeSRational)
HLX_ARRAY_GETTER(GetInt32Array, std::int32_t, t::kTypeInt32)
HLX_ARRAY_GETTER(GetInt16Array, std::int16_t, t::kTypeInt16)
HLX_ARRAY_GETTER(GetInt8Array, std::int8_t, t::kTypeInt8)
HLX_ARRAY_GETTER(GetRationalArray, std::uint32_t, t::kTypeRational)
HLX_ARRAY_GETTER(GetUInt32Array, std::uint32_t, t::kTypeUInt32)
HLX_ARRAY_GETTER(GetUInt16Array, std::uint16_t, t::kTypeUInt16)
HLX_ARRAY_GETTER(GetUInt8Array, std::uint8_t, t::kTypeUInt8)
HLX_ARRAY_GETTER(GetInt64Array, std::uint32_t, t::kTypeInt64)
HLX_ARRAY_GETTER(GetUInt64Array, std::uint32_t, t::kTypeUInt64)
HLX_ARRAY_GETTER(GetData, std::uint8_t, t::kTypeByte)
#undef HLX_ARRAY_GETTER

Result ValueBufferImpl::GetTextArray(const char16_t* const** v, std::uint32_t* n) {
    if (!v || !n)
        return kMXKErrPointer;
    if (type_ != (t::kTypeText | t::kTypeArray))
        return kMXKErrWrongType;
    *v = textPointers_.empty() ? nullptr : textPointers_.data();
    *n = count_;
    return kMXKOk;
}

namespace {
// Expects the bare code without the array flag, so callers mask with 0xFF first. Zero means that
// the element has no raw bytes in store_, as with texts and objects.
std::size_t ElementSize(std::uint32_t element) {
    switch (element) {
    case t::kTypeUInt8: case t::kTypeInt8: case t::kTypeByte: return 1;
    case t::kTypeUInt16: case t::kTypeInt16: return 2;
    case t::kTypeUInt32: case t::kTypeInt32: case t::kTypeFloat: return 4;
    case t::kTypeRational: case t::kTypeSRational: case t::kTypeUInt64: case t::kTypeInt64: case t::kTypeDouble: return 8;
    default: return 0;
    }
}
}  // namespace

// Gives raw access to numbers of any type, single or array; a single item reports a count of 1.
// Texts and objects are refused because their content is not in store_.
Result ValueBufferImpl::RawElements(const void** data, std::uint32_t* count) const {
    if (!data || !count)
        return kMXKErrPointer;
    if (!ElementSize(type_ & 0xFF))
        return kMXKErrWrongType;
    *data = store_.data();
    *count = count_;
    return kMXKOk;
}

Result ValueBufferImpl::CopyFrom(const ValueBufferImpl& other) {
    // Copying onto itself must stop here, since count_ and type_ are read from other after Reset
    // has zeroed them.
    if (&other == this)
        return kMXKOk;
    try {
        std::vector<std::uint64_t> store = other.store_;
        std::vector<std::u16string> texts = other.texts_;
        // The pointers are rebuilt from the copied strings; copying other's pointers would tie
        // this buffer to strings that other owns.
        std::vector<const char16_t*> pointers;
        pointers.reserve(texts.size());
        for (const auto& s : texts)
            pointers.push_back(s.c_str());
        std::vector<mxkplug::Unknown*> objects = other.objects_;
        // The last allocation is behind us, so no failure can strand these added references, and
        // they are taken before Reset releases the old objects.
        for (auto* o : objects)
            if (o)
                o->AddRef();
        Reset();
        store_ = std::move(store);
        texts_ = std::move(texts);
        textPointers_ = std::move(pointers);
        objects_ = std::move(objects);
        count_ = other.count_;
        type_ = other.type_;
    } catch (const std::bad_alloc&) {
        return kMXKErrOutOfMemory;
    }
    return kMXKOk;
}

// Makes this buffer a single item taken from other, with a single item counting as an array of
// one. It also works when other is this buffer, because each path copies the element or takes its
// reference before the old content goes.
Result ValueBufferImpl::ElementFrom(const ValueBufferImpl& other, std::uint32_t index) {
    if (!(other.type_ & t::kTypeArray)) {
        if (index != 0)
            return mxkplug::kErrIndexPastEnd;
        return CopyFrom(other);
    }
    if (index >= other.count_)
        return mxkplug::kErrIndexPastEnd;
    const std::uint32_t element = other.type_ & 0xFF;
    if (element == t::kTypeText)
        return SetText(other.textPointers_[index]);
    if (element == t::kTypeOpaque)
        return SetOpaque(other.objects_[index]);
    const std::size_t size = ElementSize(element);
    if (!size)
        return kMXKErrWrongType;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(other.store_.data());
    std::uint64_t copy = 0;
    // Element 2 of a 16-bit array is the 2 bytes at offset 4. They go to the start of the local
    // word and SetRaw reads them from there, so the host's byte order does not matter.
    std::memcpy(&copy, bytes + index * size, size);
    return SetRaw(element, &copy, 1, size);
}

Result ValueBufferImpl::SetElementFrom(std::uint32_t index, const ValueBufferImpl& scalar) {
    const std::uint32_t element = type_ & 0xFF;
    // The scalar's code must equal the array's element code exactly, so a 32-bit number does not
    // fit a 16-bit array. This is tested before the index, so a wrong type is reported even when
    // the index is past the end too.
    if (!(type_ & t::kTypeArray) || scalar.type_ != element)
        return kMXKErrWrongType;
    if (index >= count_)
        return mxkplug::kErrIndexPastEnd;
    const std::size_t size = ElementSize(element);
    // Texts and objects cannot be replaced in place this way; only raw numbers can.
    if (!size || element == t::kTypeText || element == t::kTypeOpaque)
        return kMXKErrWrongType;
    auto* bytes = reinterpret_cast<std::uint8_t*>(store_.data());
    // Overwrites the element where it lies, so type, count and pointers lent earlier by the array
    // getters stay valid, and those pointers show the new value.
    std::memcpy(bytes + index * size, scalar.store_.data(), size);
    return kMXKOk;
}

}  // namespace hlx::mxk
