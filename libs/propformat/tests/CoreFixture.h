#pragma once
// The core's own objects for formatter and applier tests, and a reader of
// what a display holds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/propformat/FormatterKit.h"
#include "outside/mxkcore/MxkPluginObjects.h"
#include "platform/text/Text.h"

namespace propformat::test {

struct Shown {
    std::string name, value, unit;
    bool valid = false;
    bool fixed = false;
    bool hasValue = false;  // a value text was set (also an empty one)
    std::uint32_t children = 0;
};

class CoreObjects {
public:
    CoreObjects() { EXPECT_EQ(hlx::mxk::CreateCoreObjectFactory(factory_.put()), 0); }

    mxkplug::CoreObjectFactory* Factory() const { return factory_.get(); }

    Ref<mxkplug::PropertyItem> Item(const std::vector<std::uint8_t>& bytes) const {
        hlx::mxk::PropertyItemImpl* item = nullptr;
        EXPECT_EQ(hlx::mxk::PropertyItemImpl::Create(&item), 0);
        if (!bytes.empty()) {
            EXPECT_EQ(item->WriteBytes(0, bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
        }
        return Ref<mxkplug::PropertyItem>(item);
    }

    Ref<mxkplug::PropertyDisplay> Display() const { return MakeChildDisplay(factory_.get()); }

    Shown Read(mxkplug::PropertyDisplay* d) const {
        Shown s;
        Ref<mxkplug::ValueBuffer> b = MakeValueBuffer(factory_.get());
        auto text = [&](Result r) {
            const char16_t* t = nullptr;
            if (r < 0 || b->GetText(&t) < 0 || !t)
                return std::string();
            return hlx::text::Utf16ToUtf8(t);
        };
        s.name = text(d->GetName(b.get()));
        const Result rv = d->GetValueText(b.get());
        s.hasValue = rv >= 0;
        s.value = text(rv);
        s.unit = text(d->GetUnitText(b.get()));
        s.valid = d->IsValid();
        s.fixed = (d->IsValidityFixed() & 1) != 0;
        s.children = d->GetChildCount();
        return s;
    }

private:
    Ref<mxkplug::CoreObjectFactory> factory_;
};

// Little-endian record building.
struct Bytes {
    std::vector<std::uint8_t> b;
    explicit Bytes(std::size_t n = 0) : b(n, 0) {}
    Bytes& U8(std::size_t at, std::uint8_t v) { Grow(at + 1); b[at] = v; return *this; }
    Bytes& U16(std::size_t at, std::uint16_t v) { Grow(at + 2); std::memcpy(&b[at], &v, 2); return *this; }
    Bytes& U32(std::size_t at, std::uint32_t v) { Grow(at + 4); std::memcpy(&b[at], &v, 4); return *this; }
    Bytes& Text(std::size_t at, const std::u16string& t) {
        for (std::size_t i = 0; i < t.size(); ++i)
            U16(at + 2 * i, t[i]);
        return U16(at + 2 * t.size(), 0);
    }
    void Grow(std::size_t n) { if (b.size() < n) b.resize(n, 0); }
};

}  // namespace propformat::test

namespace propformat::test {

// A display that records every call in order ("value:<text>", "valid:1",
// "fixed:1", "name:<text>", "unit:<text>", "child", "id:<hex>").
class RecordingDisplay final : public mxkplug::PropertyDisplay {
public:
    std::vector<std::string> calls;
    std::u16string name, value, unit;
    bool valid = false, fixed = false;
    std::uint32_t children = 0;

    Result QueryInterface(const MXKGuid* iid, void** out) override {
        if (!out)
            return kMXKErrPointer;
        *out = nullptr;
        if (!iid || !(*iid == mxkplug::kPropertyDisplayIid || *iid == kMXKUnknownIid))
            return kMXKErrNoInterface;
        *out = static_cast<mxkplug::PropertyDisplay*>(this);
        return 0;
    }
    std::int32_t AddRef() override { return 2; }
    std::int32_t Release() override { return 1; }
    std::uint32_t GetPropertyId() override { return 0; }
    bool IsValid() override { return valid; }
    Result GetName(mxkplug::ValueBuffer* t) override { return t->SetText(name.c_str()); }
    Result GetValueText(mxkplug::ValueBuffer* t) override { return t->SetText(value.c_str()); }
    Result GetUnitText(mxkplug::ValueBuffer* t) override { return t->SetText(unit.c_str()); }
    Result GetChild(std::uint32_t, mxkplug::PropertyDisplay**) override { return kMXKErrInvalidArg; }
    std::uint32_t GetChildCount() override { return children; }
    bool HasChildren() override { return children != 0; }
    Result SetPropertyId(std::uint32_t id) override { calls.push_back("id:" + std::to_string(id)); return 0; }
    Result SetValid(bool v) override { valid = v; calls.push_back(std::string("valid:") + (v ? "1" : "0")); return 0; }
    Result SetName(const char16_t* t) override { name = t; calls.push_back("name:" + hlx::text::Utf16ToUtf8(t)); return 0; }
    Result SetValueText(const char16_t* t) override { value = t; calls.push_back("value:" + hlx::text::Utf16ToUtf8(t)); return 0; }
    Result SetUnitText(const char16_t* t) override { unit = t; calls.push_back("unit:" + hlx::text::Utf16ToUtf8(t)); return 0; }
    Result AddChild(mxkplug::PropertyDisplay*) override { ++children; calls.push_back("child"); return 0; }
    Result Reserved17() override { return kMXKErrFail; }
    std::uint32_t IsValidityFixed() override { return fixed ? 1 : 0; }
    Result SetValidityFixed(bool f) override { fixed = f; calls.push_back(std::string("fixed:") + (f ? "1" : "0")); return 0; }
};

// A resource module over a fixed text table, for formatters run in process.
class TableResources final : public CipResourceModule_i {
public:
    explicit TableResources(std::vector<std::pair<std::uint32_t, std::u16string>> texts) : texts_(std::move(texts)) {}
    Result QueryInterface(const Guid*, void** out) override { *out = nullptr; return ipCOMNs::kNoInterface; }
    std::int32_t AddRef() override { return 2; }
    std::int32_t Release() override { return 1; }
    Result LoadModule(const char16_t*) override { return 0; }
    Result LoadString(std::uint32_t id, char16_t* buffer, std::uint32_t capacity) override {
        std::u16string t;
        for (const auto& [k, v] : texts_)
            if (k == (id & 0xFFFF))
                t = v;
        if (t.size() + 1 > capacity)
            return kBufferTooSmall;
        std::copy(t.begin(), t.end(), buffer);
        buffer[t.size()] = 0;
        return 0;
    }

private:
    std::vector<std::pair<std::uint32_t, std::u16string>> texts_;
};

}  // namespace propformat::test
