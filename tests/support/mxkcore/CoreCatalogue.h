#pragma once
// The metadata core as the program loads it from the binary folder, and the
// displays its readers enumerate, for the tests of the catalogue modules the
// core finds beside itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>

#include "outside/mxkcore/MXKCore.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

namespace hlx::testcore {

// One display: its three texts and whether it is an item.
struct CatalogueEntry {
    std::string name, value, unit;
    bool valid = false;
};

class CoreCatalogue {
public:
    CoreCatalogue() = default;
    CoreCatalogue(const CoreCatalogue&) = delete;
    CoreCatalogue& operator=(const CoreCatalogue&) = delete;
    ~CoreCatalogue() {
        if (factory_)
            factory_->Release();
    }

    // Loads the core from `binDir` and makes its factory.
    testing::AssertionResult Open(const std::string& binDir) {
        if (!core_.Open(hlx::dynlib::LibraryPathIn(binDir, "ipTovinMXK")))
            return testing::AssertionFailure() << core_.LastError();
        auto create = core_.Function<MXKCreateObjectFunc>("CreateObject");
        if (!create)
            return testing::AssertionFailure() << "the core has no CreateObject";
        if (create(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(&factory_)) != kMXKOk)
            return testing::AssertionFailure() << "the core made no factory";
        return testing::AssertionSuccess();
    }

    MXKFactory* Factory() const { return factory_; }

    // Every display of the file by property id, with `flags`; `top` gets
    // the count of entries at the top.
    std::map<std::uint32_t, CatalogueEntry> Enumerate(const std::string& path, std::uint32_t flags,
                                                      std::uint32_t* top = nullptr) {
        std::map<std::uint32_t, CatalogueEntry> out;
        MXKMetadataReader* reader = nullptr;
        EXPECT_EQ(factory_->OpenMetadataReader(hlx::text::Utf8ToUtf16(path).c_str(), nullptr, &reader), kMXKOk);
        if (!reader)
            return out;
        MXKValue* collection = nullptr;
        EXPECT_EQ(factory_->CreateValue(&collection), kMXKOk);
        EXPECT_EQ(reader->Enumerate(collection, flags), kMXKOk);
        MXKUnknown* const* entries = nullptr;
        std::uint32_t count = 0;
        EXPECT_EQ(collection->GetEntries(&entries, &count), kMXKOk);
        if (top)
            *top = count;
        for (std::uint32_t i = 0; i < count; ++i) {
            MXKMetadataEntry* e = nullptr;
            EXPECT_EQ(entries[i]->QueryInterface(kMXKMetadataEntryIid, reinterpret_cast<void**>(&e)), kMXKOk);
            Collect(e, out);
            e->Release();
        }
        collection->Release();
        reader->Release();
        return out;
    }

private:
    std::string Text(MXKMetadataEntry* e, int which) {
        MXKValue* v = nullptr;
        EXPECT_EQ(factory_->CreateValue(&v), kMXKOk);
        const std::int32_t r = which == 1 ? e->GetText1(v) : which == 2 ? e->GetText2(v) : e->GetText3(v);
        const char16_t* t = nullptr;
        std::string out = r == kMXKOk && v->GetText(&t) == kMXKOk && t ? hlx::text::Utf16ToUtf8(t) : "";
        v->Release();
        return out;
    }
    void Collect(MXKMetadataEntry* e, std::map<std::uint32_t, CatalogueEntry>& out) {
        out[e->GetCode()] = {Text(e, 1), Text(e, 2), Text(e, 3), e->IsItem()};
        for (std::uint32_t i = 0; i < e->GetChildCount(); ++i) {
            MXKMetadataEntry* child = nullptr;
            ASSERT_EQ(e->GetChild(i, &child), kMXKOk);
            Collect(child, out);
            child->Release();
        }
    }

    hlx::dynlib::Library core_;
    MXKFactory* factory_ = nullptr;
};

}  // namespace hlx::testcore
