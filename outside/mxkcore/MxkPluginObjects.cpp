#include "outside/mxkcore/MxkPluginObjects.h"

#include <cstring>
#include <new>

namespace hlx::mxk {

using mxkplug::Result;
namespace t = mxkplug;

namespace {

void DropBuffer(ValueBufferImpl* b) {
    if (b)
        b->Release();
}

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out.push_back(*s < 0x80 ? static_cast<char>(*s) : '?');
    return out;
}

// Element size of a numeric element type; 0 for text and the others.
std::uint32_t ElementBytes(std::uint32_t element) {
    switch (element) {
    case t::kTypeUInt8: case t::kTypeInt8: case t::kTypeByte: return 1;
    case t::kTypeUInt16: case t::kTypeInt16: return 2;
    case t::kTypeUInt32: case t::kTypeInt32: case t::kTypeFloat: return 4;
    case t::kTypeRational: case t::kTypeSRational: case t::kTypeUInt64: case t::kTypeInt64: case t::kTypeDouble: return 8;
    default: return 0;
    }
}

// The raw elements of a numeric buffer (scalar or array).
Result RawOf(t::ValueBuffer* b, std::uint32_t type, const void** data, std::uint32_t* count, std::uint32_t* size) {
    const std::uint32_t element = type & 0xFF;
    *size = ElementBytes(element);
    if (!*size)
        return kMXKErrUnsupported;
    auto* impl = dynamic_cast<ValueBufferImpl*>(b);
    if (!impl)
        return kMXKErrInvalidArg;
    return impl->RawElements(data, count);
}

}  // namespace

// ---- property item ----
Result PropertyItemImpl::Create(PropertyItemImpl** out) {
    if (!out)
        return kMXKErrPointer;
    *out = new (std::nothrow) PropertyItemImpl();
    return *out ? kMXKOk : kMXKErrOutOfMemory;
}

Result PropertyItemImpl::QueryInterface(const MXKGuid* iid, void** out) { return Answer(iid, t::kPropertyItemIid, out); }

Result PropertyItemImpl::SetSize(std::uint32_t bytes) {
    try {
        bytes_.resize(bytes);
    } catch (const std::bad_alloc&) {
        return kMXKErrOutOfMemory;
    }
    return kMXKOk;
}

Result PropertyItemImpl::GetSize(std::uint32_t* bytes) {
    if (!bytes)
        return kMXKErrPointer;
    *bytes = static_cast<std::uint32_t>(bytes_.size());
    return kMXKOk;
}

template <class T>
Result PropertyItemImpl::Get(std::uint32_t offset, T* v) const {
    if (!v)
        return kMXKErrPointer;
    if (!Inside(offset, sizeof(T)))
        return kMXKErrShortRead;
    std::memcpy(v, bytes_.data() + offset, sizeof(T));
    return kMXKOk;
}

Result PropertyItemImpl::GetWords(std::uint32_t offset, std::uint32_t* words) const {
    if (!words)
        return kMXKErrPointer;
    if (!Inside(offset, 8))
        return kMXKErrShortRead;
    std::memcpy(words, bytes_.data() + offset, 8);
    return kMXKOk;
}

Result PropertyItemImpl::WriteBytes(std::uint32_t offset, const void* data, std::uint32_t length) {
    if (length && !data)
        return kMXKErrPointer;
    const std::uint64_t end = std::uint64_t(offset) + length;
    if (end > kMXKMaxItemBytes)
        return kMXKErrTooLarge;
    try {
        if (end > bytes_.size())
            bytes_.resize(end);
    } catch (const std::bad_alloc&) {
        return kMXKErrOutOfMemory;
    }
    if (length)
        std::memmove(bytes_.data() + offset, data, length);
    return kMXKOk;
}

Result PropertyItemImpl::WriteSRational(std::uint32_t offset, std::uint32_t w0, std::uint32_t w1) {
    const std::uint32_t words[2] = {w0, w1};
    return WriteBytes(offset, words, 8);
}

Result PropertyItemImpl::WriteRational(std::uint32_t offset, std::uint32_t w0, std::uint32_t w1) {
    const std::uint32_t words[2] = {w0, w1};
    return WriteBytes(offset, words, 8);
}

Result PropertyItemImpl::GetState(std::uint32_t* presence, std::uint32_t* length) {
    if (!presence || !length)
        return kMXKErrPointer;
    if (bytes_.size() < 8)
        return kMXKErrShortRead;
    std::memcpy(presence, bytes_.data(), 4);
    std::memcpy(length, bytes_.data() + 4, 4);
    return kMXKOk;
}

// Texts go in as their UTF-16 units with the terminator; arrays of texts one
// after the other. Numbers go in as their elements.
Result PropertyItemImpl::WriteValue(std::uint32_t offset, t::ValueBuffer* value) {
    if (!value)
        return kMXKErrPointer;
    std::uint32_t type = 0;
    if (const Result r = value->GetType(&type); r < 0)
        return r;
    if ((type & 0xFF) == t::kTypeText) {
        std::vector<char16_t> units;
        const char16_t* const* texts = nullptr;
        const char16_t* one = nullptr;
        std::uint32_t n = 1;
        Result r = (type & t::kTypeArray) ? value->GetTextArray(&texts, &n) : value->GetText(&one);
        if (r < 0)
            return r;
        if (!(type & t::kTypeArray))
            texts = &one;
        for (std::uint32_t i = 0; i < n; ++i) {
            for (const char16_t* p = texts[i]; *p; ++p)
                units.push_back(*p);
            units.push_back(0);
        }
        return WriteBytes(offset, units.data(), static_cast<std::uint32_t>(units.size() * 2));
    }
    const void* data = nullptr;
    std::uint32_t count = 0, size = 0;
    if (const Result r = RawOf(value, type, &data, &count, &size); r < 0)
        return r;
    if (std::uint64_t(count) * size > kMXKMaxItemBytes)
        return kMXKErrTooLarge;
    return WriteBytes(offset, data, count * size);
}

// A scalar type reads one element, an array type `count` elements. Text:
// count 1 reads one string up to its terminator, another count at most that
// many units; neither reads past the item. An array of texts reads `count`
// strings, each to its terminator.
Result PropertyItemImpl::ReadArray(std::uint32_t offset, std::uint32_t type, std::uint32_t count, t::ValueBuffer* out) {
    if (!out)
        return kMXKErrPointer;
    type &= 0xFFFF;
    const std::uint32_t element = type & 0xFF;
    const bool array = (type & t::kTypeArray) != 0;
    if (offset > bytes_.size())
        return kMXKErrShortRead;
    if (element == t::kTypeText) {
        const std::size_t units = (bytes_.size() - offset) / 2;
        auto unitAt = [&](std::size_t i) {
            char16_t c;
            std::memcpy(&c, bytes_.data() + offset + 2 * i, 2);
            return c;
        };
        std::vector<std::u16string> texts;
        std::size_t at = 0;
        const std::uint32_t strings = array ? count : 1;
        for (std::uint32_t s = 0; s < strings; ++s) {
            std::u16string text;
            const std::size_t limit = (!array && count != 1) ? std::min<std::size_t>(units, count) : units;
            while (at < limit) {
                const char16_t c = unitAt(at++);
                if (c == 0)
                    break;
                text.push_back(c);
            }
            texts.push_back(std::move(text));
        }
        if (!array)
            return out->SetText(texts[0].c_str());
        std::vector<const char16_t*> pointers;
        for (const auto& s : texts)
            pointers.push_back(s.c_str());
        return out->SetTextArray(pointers.data(), count);
    }
    const std::uint32_t size = ElementBytes(element);
    if (!size)
        return kMXKErrUnsupported;
    const std::uint32_t n = array ? count : 1;
    if (!Inside(offset, std::uint64_t(n) * size))
        return kMXKErrShortRead;
    const std::uint8_t* p = bytes_.data() + offset;
    std::vector<std::uint64_t> aligned((std::size_t(n) * size + 7) / 8);
    if (n)
        std::memcpy(aligned.data(), p, std::size_t(n) * size);
    const void* a = aligned.data();
    auto w = static_cast<const std::uint32_t*>(a);
    switch (element) {
    case t::kTypeUInt8: return array ? out->SetUInt8Array(static_cast<const std::uint8_t*>(a), n) : out->SetUInt8(*static_cast<const std::uint8_t*>(a));
    case t::kTypeByte: return array ? out->SetByteArray(static_cast<const std::uint8_t*>(a), n) : out->SetByte(*static_cast<const std::uint8_t*>(a));
    case t::kTypeInt8: return array ? out->SetInt8Array(static_cast<const std::int8_t*>(a), n) : out->SetInt8(*static_cast<const std::int8_t*>(a));
    case t::kTypeUInt16: return array ? out->SetUInt16Array(static_cast<const std::uint16_t*>(a), n) : out->SetUInt16(*static_cast<const std::uint16_t*>(a));
    case t::kTypeInt16: return array ? out->SetInt16Array(static_cast<const std::int16_t*>(a), n) : out->SetInt16(*static_cast<const std::int16_t*>(a));
    case t::kTypeUInt32: return array ? out->SetUInt32Array(w, n) : out->SetUInt32(*w);
    case t::kTypeInt32: return array ? out->SetInt32Array(static_cast<const std::int32_t*>(a), n) : out->SetInt32(static_cast<std::int32_t>(*w));
    case t::kTypeFloat: return array ? out->SetFloatArray(static_cast<const float*>(a), n) : out->SetFloat(*static_cast<const float*>(a));
    case t::kTypeDouble: return array ? out->SetDoubleArray(static_cast<const double*>(a), n) : out->SetDouble(*static_cast<const double*>(a));
    case t::kTypeRational: return array ? out->SetRationalArray(w, n) : out->SetRational(w[0], w[1]);
    case t::kTypeSRational: return array ? out->SetSRationalArray(w, n) : out->SetSRational(w[0], w[1]);
    case t::kTypeUInt64: return array ? out->SetUInt64Array(w, n) : out->SetUInt64(w[0], w[1]);
    case t::kTypeInt64: return array ? out->SetInt64Array(w, n) : out->SetInt64(w[0], w[1]);
    default: return kMXKErrUnsupported;
    }
}

// ---- copying and element access ----
Result CopyValue(t::ValueBuffer* from, t::ValueBuffer* to) {
    auto* source = dynamic_cast<ValueBufferImpl*>(from);
    auto* target = dynamic_cast<ValueBufferImpl*>(to);
    if (!source || !target)
        return kMXKErrInvalidArg;
    return target->CopyFrom(*source);
}

// ---- memory store ----
namespace {

class StoreAccessor final : public PluginRefCounted<t::MetadataAccessor> {
public:
    explicit StoreAccessor(t::MetadataStore* store) : store_(store) { store_->AddRef(); }
    ~StoreAccessor() override { store_->Release(); }
    Result QueryInterface(const MXKGuid* iid, void** out) override { return Answer(iid, t::kMetadataAccessorIid, out); }
    Result Reserved3() override { return kMXKErrUnsupported; }
    Result GetValue(const char16_t* path, t::ValueBuffer* value) override { return store_->GetValue(path, value); }
    Result Reserved5() override { return kMXKErrUnsupported; }
    Result SetValue(const char16_t* path, t::ValueBuffer* value) override { return store_->SetValue(path, value); }
    Result Reserved7() override { return kMXKErrUnsupported; }
    Result RemoveValue(const char16_t* path) override { return store_->RemoveValue(path); }
    Result Reserved9() override { return kMXKErrUnsupported; }
    Result Reserved10() override { return kMXKErrUnsupported; }
    Result Reserved11() override { return kMXKErrUnsupported; }
    Result Reserved12() override { return kMXKErrUnsupported; }
    Result Reserved13() override { return kMXKErrUnsupported; }
    Result HasValue(const char16_t* path, bool* present) override {
        if (!path || !present)
            return kMXKErrPointer;
        ValueBufferImpl probe;
        const Result r = store_->GetValue(path, &probe);
        *present = r >= 0;
        return kMXKOk;
    }

private:
    t::MetadataStore* store_;
};

// What a memory store makes for a migration: an object that is only held.
class MigrationScratch final : public PluginRefCounted<t::Unknown> {
public:
    Result QueryInterface(const MXKGuid* iid, void** out) override { return Answer(iid, t::kMigrationIid, out); }
};

// Splits "<base>[n]" into its base and n; false without a well-formed index.
bool SplitIndex(const std::u16string& path, std::u16string* base, std::uint32_t* index) {
    if (path.size() < 3 || path.back() != u']')
        return false;
    const std::size_t open = path.rfind(u'[');
    if (open == std::u16string::npos || open + 2 > path.size() - 1)
        return false;
    std::uint64_t n = 0;
    for (std::size_t i = open + 1; i < path.size() - 1; ++i) {
        if (path[i] < u'0' || path[i] > u'9')
            return false;
        n = n * 10 + (path[i] - u'0');
        if (n > 0xFFFFFFFFu)
            return false;
    }
    *base = path.substr(0, open);
    *index = static_cast<std::uint32_t>(n);
    return true;
}

}  // namespace

Result CreateMigrationScratch(const MXKGuid* iid, void** out) {
    if (!out)
        return kMXKErrPointer;
    *out = nullptr;
    auto* scratch = new (std::nothrow) MigrationScratch();
    if (!scratch)
        return kMXKErrOutOfMemory;
    const Result r = scratch->QueryInterface(iid, out);
    scratch->Release();
    return r;
}

Result MemoryMetadataStore::QueryInterface(const MXKGuid* iid, void** out) { return Answer(iid, t::kMetadataStoreIid, out); }

Result CreateStoreAccessor(t::MetadataStore* store, t::MetadataAccessor** out) {
    if (!out)
        return kMXKErrPointer;
    *out = nullptr;
    if (!store)
        return kMXKErrPointer;
    *out = new (std::nothrow) StoreAccessor(store);
    return *out ? kMXKOk : kMXKErrOutOfMemory;
}

Result MemoryMetadataStore::CreateObject(const MXKGuid* classId, const MXKGuid* iid, void** out) {
    if (!out)
        return kMXKErrPointer;
    *out = nullptr;
    if (classId && *classId == t::kMigrationClassId)
        return CreateMigrationScratch(iid, out);
    if (!classId || !(*classId == t::kStoreValueBufferClassId))
        return kMXKErrNoClass;
    t::ValueBuffer* buffer = nullptr;
    if (const Result r = CreateValueBuffer(&buffer); r < 0)
        return r;
    const Result r = buffer->QueryInterface(iid, out);
    buffer->Release();
    return r;
}

Result MemoryMetadataStore::GetAccessor(t::MetadataAccessor** out) { return CreateStoreAccessor(this, out); }

Result MemoryMetadataStore::GetValue(const char16_t* path, t::ValueBuffer* value) {
    if (!path || !value)
        return kMXKErrPointer;
    const std::u16string key(path);
    calls_.push_back("get:" + Narrow(path));
    auto* target = dynamic_cast<ValueBufferImpl*>(value);
    if (!target)
        return kMXKErrInvalidArg;
    if (auto it = values_.find(key); it != values_.end())
        return target->CopyFrom(*it->second);
    std::u16string base;
    std::uint32_t index = 0;
    if (SplitIndex(key, &base, &index)) {
        if (auto it = values_.find(base); it != values_.end())
            return target->ElementFrom(*it->second, index);
    }
    return t::kErrNoValue;
}

Result MemoryMetadataStore::SetValue(const char16_t* path, t::ValueBuffer* value) {
    if (!path || !value)
        return kMXKErrPointer;
    calls_.push_back("set:" + Narrow(path));
    auto* source = dynamic_cast<ValueBufferImpl*>(value);
    if (!source)
        return kMXKErrInvalidArg;
    // "<path>[n]" of a stored array sets that element.
    std::u16string base;
    std::uint32_t index = 0;
    if (!values_.count(path) && SplitIndex(path, &base, &index))
        if (auto it = values_.find(base); it != values_.end())
            return it->second->SetElementFrom(index, *source);
    std::unique_ptr<ValueBufferImpl, void (*)(ValueBufferImpl*)> copy(new (std::nothrow) ValueBufferImpl(), DropBuffer);
    if (!copy)
        return kMXKErrOutOfMemory;
    if (const Result r = copy->CopyFrom(*source); r < 0)
        return r;
    values_.insert_or_assign(std::u16string(path), std::move(copy));
    return kMXKOk;
}

Result MemoryMetadataStore::RemoveValue(const char16_t* path) {
    if (!path)
        return kMXKErrPointer;
    calls_.push_back("remove:" + Narrow(path));
    return values_.erase(std::u16string(path)) ? kMXKOk : t::kErrNoValue;
}

// ---- property id list ----
Result PropertyIdListImpl::QueryInterface(const MXKGuid* iid, void** out) { return Answer(iid, t::kPropertyIdListIid, out); }

Result PropertyIdListImpl::SetIds(const std::uint32_t* ids, std::uint32_t count) {
    if (count && !ids)
        return kMXKErrPointer;
    try {
        ids_.assign(ids, ids + count);
    } catch (const std::bad_alloc&) {
        return kMXKErrOutOfMemory;
    }
    return kMXKOk;
}

// ---- migration options ----
Result MigrateOptionsImpl::QueryInterface(const MXKGuid* iid, void** out) { return Answer(iid, t::kMigrateOptionsIid, out); }

Result MigrateOptionsImpl::GetOption(std::uint32_t index, std::uint32_t* value) {
    if (!value)
        return kMXKErrPointer;
    if (index >= options_.size())
        return t::kErrIndexPastEnd;
    *value = options_[index];
    return kMXKOk;
}

}  // namespace hlx::mxk
