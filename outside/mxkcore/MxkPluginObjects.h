#pragma once
// The core's objects handed to plug-ins: the property item (a value block),
// a metadata store held in memory, and migration options.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/mxkcore/MXKPlugin.h"
#include "outside/mxkcore/MxkValueBuffer.h"

namespace hlx::mxk {

// Largest property item (32-bit sizes).
inline constexpr std::uint64_t kMXKMaxItemBytes = 0xFFFFFFFFull;

// Shared reference counting of the plug-in objects; starts at one reference.
template <class Interface>
class PluginRefCounted : public Interface {
public:
    std::int32_t AddRef() override { return refs_.fetch_add(1) + 1; }
    std::int32_t Release() override {
        const std::int32_t left = refs_.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    virtual ~PluginRefCounted() = default;

protected:
    mxkplug::Result Answer(const MXKGuid* iid, const MXKGuid& own, void** out) {
        if (!out)
            return kMXKErrPointer;
        *out = nullptr;
        if (!iid || !(*iid == own || *iid == kMXKUnknownIid))
            return kMXKErrNoInterface;
        AddRef();
        *out = static_cast<Interface*>(this);
        return kMXKOk;
    }

private:
    std::atomic<std::int32_t> refs_{1};
};

// The bytes of one property value. Getters stay inside the item; writers grow
// it (new bytes are zero). Numbers are in host byte order.
class PropertyItemImpl final : public PluginRefCounted<mxkplug::PropertyItem> {
public:
    static mxkplug::Result Create(PropertyItemImpl** out);
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

    mxkplug::Result QueryInterface(const MXKGuid* iid, void** out) override;
    mxkplug::Result Reserved3() override { return kMXKErrUnsupported; }
    mxkplug::Result SetSize(std::uint32_t bytes) override;
    mxkplug::Result GetSize(std::uint32_t* bytes) override;
    mxkplug::Result Reserved6() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved7() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved8() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved9() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved10() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved11() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved12() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved13() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved14() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved15() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved16() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved17() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved18() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved19() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved20() override { return kMXKErrUnsupported; }
    mxkplug::Result ReadArray(std::uint32_t offset, std::uint32_t type, std::uint32_t count,
                              mxkplug::ValueBuffer* out) override;
    mxkplug::Result GetDouble(std::uint32_t offset, double* v) override { return Get(offset, v); }
    mxkplug::Result GetFloat(std::uint32_t offset, float* v) override { return Get(offset, v); }
    mxkplug::Result GetSRational(std::uint32_t offset, std::uint32_t* words) override { return GetWords(offset, words); }
    mxkplug::Result GetInt32(std::uint32_t offset, std::int32_t* v) override { return Get(offset, v); }
    mxkplug::Result GetInt16(std::uint32_t offset, std::int16_t* v) override { return Get(offset, v); }
    mxkplug::Result Reserved27() override { return kMXKErrUnsupported; }
    mxkplug::Result GetRational(std::uint32_t offset, std::uint32_t* words) override { return GetWords(offset, words); }
    mxkplug::Result GetUInt32(std::uint32_t offset, std::uint32_t* v) override { return Get(offset, v); }
    mxkplug::Result GetUInt16(std::uint32_t offset, std::uint16_t* v) override { return Get(offset, v); }
    mxkplug::Result Reserved31() override { return kMXKErrUnsupported; }
    mxkplug::Result WriteValue(std::uint32_t offset, mxkplug::ValueBuffer* value) override;
    mxkplug::Result WriteBytes(std::uint32_t offset, const void* data, std::uint32_t length) override;
    mxkplug::Result Reserved34() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved35() override { return kMXKErrUnsupported; }
    mxkplug::Result WriteSRational(std::uint32_t offset, std::uint32_t w0, std::uint32_t w1) override;
    mxkplug::Result WriteInt32(std::uint32_t offset, std::int32_t v) override { return WriteBytes(offset, &v, 4); }
    mxkplug::Result WriteInt16(std::uint32_t offset, std::int16_t v) override { return WriteBytes(offset, &v, 2); }
    mxkplug::Result Reserved39() override { return kMXKErrUnsupported; }
    mxkplug::Result WriteRational(std::uint32_t offset, std::uint32_t w0, std::uint32_t w1) override;
    mxkplug::Result WriteUInt32(std::uint32_t offset, std::uint32_t v) override { return WriteBytes(offset, &v, 4); }
    mxkplug::Result WriteUInt16(std::uint32_t offset, std::uint16_t v) override { return WriteBytes(offset, &v, 2); }
    mxkplug::Result Reserved43() override { return kMXKErrUnsupported; }
    mxkplug::Result GetState(std::uint32_t* presence, std::uint32_t* length) override;

private:
    template <class T>
    mxkplug::Result Get(std::uint32_t offset, T* v) const;
    mxkplug::Result GetWords(std::uint32_t offset, std::uint32_t* words) const;
    bool Inside(std::uint32_t offset, std::uint64_t length) const { return std::uint64_t(offset) + length <= bytes_.size(); }

    std::vector<std::uint8_t> bytes_;
};

// An accessor that forwards to the store (one more reference to it).
mxkplug::Result CreateStoreAccessor(mxkplug::MetadataStore* store, mxkplug::MetadataAccessor** out);

// Copies one value buffer of the core into another.
mxkplug::Result CopyValue(mxkplug::ValueBuffer* from, mxkplug::ValueBuffer* to);

// A metadata store over values held by path, with a format and model code;
// paths are kept as given. "<path>[n]" reads element n of the array stored
// at <path> as a scalar, and sets it from a scalar of the element type.
class MemoryMetadataStore final : public PluginRefCounted<mxkplug::MetadataStore> {
public:
    MemoryMetadataStore(std::uint32_t format, std::uint32_t model) : format_(format), model_(model) {}

    mxkplug::Result QueryInterface(const MXKGuid* iid, void** out) override;
    std::uint32_t GetModelCode() override { return model_; }
    std::uint32_t GetFormat() override { return format_; }
    mxkplug::Result Reserved5() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved6() override { return kMXKErrUnsupported; }
    mxkplug::Result CreateObject(const MXKGuid* classId, const MXKGuid* iid, void** out) override;
    mxkplug::Result GetAccessor(mxkplug::MetadataAccessor** out) override;
    mxkplug::Result GetValue(const char16_t* path, mxkplug::ValueBuffer* value) override;
    mxkplug::Result SetValue(const char16_t* path, mxkplug::ValueBuffer* value) override;
    mxkplug::Result RemoveValue(const char16_t* path) override;

    bool Has(const std::u16string& path) const { return values_.count(path) != 0; }
    std::size_t Size() const { return values_.size(); }
    // Every store call in order, "get:", "set:" or "remove:" and the path.
    const std::vector<std::string>& Calls() const { return calls_; }

private:
    std::uint32_t format_;
    std::uint32_t model_;
    std::map<std::u16string, std::unique_ptr<ValueBufferImpl, void (*)(ValueBufferImpl*)>> values_;
    std::vector<std::string> calls_;
};

// The factory of value buffers and displays for property-format plug-ins.
mxkplug::Result CreateCoreObjectFactory(mxkplug::CoreObjectFactory** out);

// A migration's scratch object, as every store hands it to a plug-in: an
// object of the plug-in interface that is only held (iid: the migration's
// or the base interface).
mxkplug::Result CreateMigrationScratch(const MXKGuid* iid, void** out);

// Collects the ids a plug-in lists.
class PropertyIdListImpl final : public PluginRefCounted<mxkplug::PropertyIdList> {
public:
    mxkplug::Result QueryInterface(const MXKGuid* iid, void** out) override;
    mxkplug::Result Reserved3() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved4() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved5() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved6() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved7() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved8() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved9() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved10() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved11() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved12() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved13() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved14() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved15() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved16() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved17() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved18() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved19() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved20() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved21() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved22() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved23() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved24() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved25() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved26() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved27() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved28() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved29() override { return kMXKErrUnsupported; }
    mxkplug::Result Reserved30() override { return kMXKErrUnsupported; }
    mxkplug::Result SetIds(const std::uint32_t* ids, std::uint32_t count) override;

    const std::vector<std::uint32_t>& Ids() const { return ids_; }

private:
    std::vector<std::uint32_t> ids_;
};

class MigrateOptionsImpl final : public PluginRefCounted<mxkplug::MigrateOptions> {
public:
    explicit MigrateOptionsImpl(std::vector<std::uint32_t> options) : options_(std::move(options)) {}
    mxkplug::Result QueryInterface(const MXKGuid* iid, void** out) override;
    mxkplug::Result GetOption(std::uint32_t index, std::uint32_t* value) override;

private:
    std::vector<std::uint32_t> options_;
};

}  // namespace hlx::mxk
