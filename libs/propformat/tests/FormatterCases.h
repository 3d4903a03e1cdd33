#pragma once
// The formatter tests' cases: a row's formatter run on the core's own
// property item of exact bytes, with the module's real texts, and the whole
// sequence of display calls it makes compared with the case's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "libs/propformat/PropFormatTables.h"
#include "libs/propformat/ResourceModule.h"
#include "libs/propformat/tests/CoreFixture.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace propformat::test {

using Calls = std::vector<std::string>;

inline PropertyFormatter RowFormatter(std::uint32_t id) {
    const FormatTableSelector* t = PropFormatTables();
    for (std::uint32_t i = 0; i < t->rowCount; ++i)
        if (t->rows[i].propertyId == id)
            return t->rows[i].formatter;
    return nullptr;
}

inline Bytes& I32(Bytes& b, std::size_t at, std::int32_t v) { return b.U32(at, static_cast<std::uint32_t>(v)); }
inline Bytes& F64(Bytes& b, std::size_t at, double v) {
    b.Grow(at + 8);
    std::memcpy(&b.b[at], &v, 8);
    return b;
}
// A rational as the core holds it: the denominator first.
inline Bytes& Ratio(Bytes& b, std::size_t at, std::uint32_t num, std::uint32_t den) {
    return b.U32(at, den).U32(at + 4, num);
}
inline Bytes Sized(std::size_t n) { return Bytes(n); }
inline Bytes U16At(std::size_t n, std::size_t at, std::uint16_t v) { return std::move(Bytes(n).U16(at, v)); }
inline Bytes U32At(std::size_t n, std::size_t at, std::uint32_t v) { return std::move(Bytes(n).U32(at, v)); }

struct Case {
    const char* what;
    std::uint32_t id, flags;
    Bytes item;
    Calls calls;
};

inline Calls Finished(bool valid) { return {std::string("valid:") + (valid ? "1" : "0"), "fixed:1"}; }
inline const Calls kNone = {};

class FormatterCases : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ResourceModuleObject::CreateInstance(&kIID_CipResourceModule_i, reinterpret_cast<void**>(texts_.put())), 0);
        const std::u16string path = hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "propformat"));
        ASSERT_EQ(texts_->LoadModule(path.c_str()), 0);
    }
    void RunAll(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " (0x" << std::hex << c.id << ")");
            PropertyFormatter f = RowFormatter(c.id);
            ASSERT_NE(f, nullptr);
            RecordingDisplay d;
            Ref<mxkplug::PropertyItem> item = core_.Item(c.item.b);
            EXPECT_EQ(f(c.flags, core_.Factory(), item.get(), &d, texts_.get()), 0);
            EXPECT_EQ(d.calls, c.calls);
            WriteSeed(c);
        }
    }
    // With HLX_FORMATTER_SEEDS naming a folder, each case is written there
    // as an input of the formatters' fuzz target: the row (16 bits, little
    // endian), the flags byte, the item.
    static void WriteSeed(const Case& c) {
        const char* folder = std::getenv("HLX_FORMATTER_SEEDS");
        if (!folder || !*folder)
            return;
        const FormatTableSelector* t = PropFormatTables();
        std::uint32_t row = 0;
        while (row < t->rowCount && t->rows[row].propertyId != c.id)
            ++row;
        std::string bytes = {static_cast<char>(row & 0xFF), static_cast<char>(row >> 8), static_cast<char>(c.flags)};
        bytes.append(c.item.b.begin(), c.item.b.end());
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: equal cases share a file
        for (char ch : bytes)
            hash = (hash ^ static_cast<std::uint8_t>(ch)) * 1099511628211ull;
        char name[32];
        std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
        std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << bytes;
    }

    CoreObjects core_;
    Ref<CipResourceModule_i> texts_;
};

}  // namespace propformat::test
