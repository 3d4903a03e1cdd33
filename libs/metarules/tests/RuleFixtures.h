/*
 * Builds metadata for the property rules in memory, so a test needs no image file. A typed helper
 * pairs a path with a closure that writes one value, Store runs those closures and files the
 * filled buffers under their paths, and Policy asks a property of that store. Policy::Get hands
 * the answer back as raw bytes, which At reads at a given offset. ExiftoolTags stands apart from
 * this path: it runs an outside command on a real file and returns text to compare with.
 */
#pragma once
// Memory stores filled in a line each, and a policy to ask them, for the
// property rule tests.
#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "libs/metarules/MetaRulesObjects.h"
#include "outside/mxkcore/MxkPluginObjects.h"

namespace rulefix {

namespace t = mxkplug;

// One value at one path.
struct Value {
    std::u16string path;
    // Runs later, inside Store, so it holds its own copy of the data rather than pointers to the
    // helper's arguments.
    std::function<void(t::ValueBuffer*)> set;
};

inline Value U16(const char16_t* p, std::uint16_t v) { return {p, [=](t::ValueBuffer* b) { b->SetUInt16(v); }}; }
inline Value U32(const char16_t* p, std::uint32_t v) { return {p, [=](t::ValueBuffer* b) { b->SetUInt32(v); }}; }
inline Value I32(const char16_t* p, std::int32_t v) { return {p, [=](t::ValueBuffer* b) { b->SetInt32(v); }}; }
inline Value U8(const char16_t* p, std::uint8_t v) { return {p, [=](t::ValueBuffer* b) { b->SetUInt8(v); }}; }
inline Value F32(const char16_t* p, float v) { return {p, [=](t::ValueBuffer* b) { b->SetFloat(v); }}; }
inline Value Text(const char16_t* p, const char16_t* v) {
    // Copied into a string first, since capturing v itself would keep only the pointer.
    std::u16string text(v);
    return {p, [=](t::ValueBuffer* b) { b->SetText(text.c_str()); }};
}
inline Value Texts(const char16_t* p, std::vector<std::u16string> v) {
    return {p, [=](t::ValueBuffer* b) {
                // Built at call time because the pointers refer to the strings held by this
                // closure; the table itself is gone when the closure returns.
                std::vector<const char16_t*> ptrs;
                for (const auto& s : v)
                    ptrs.push_back(s.c_str());
                b->SetTextArray(ptrs.data(), static_cast<std::uint32_t>(ptrs.size()));
            }};
}
inline Value U16s(const char16_t* p, std::vector<std::uint16_t> v) {
    return {p, [=](t::ValueBuffer* b) { b->SetUInt16Array(v.data(), static_cast<std::uint32_t>(v.size())); }};
}
inline Value U32s(const char16_t* p, std::vector<std::uint32_t> v) {
    return {p, [=](t::ValueBuffer* b) { b->SetUInt32Array(v.data(), static_cast<std::uint32_t>(v.size())); }};
}
inline Value Bytes(const char16_t* p, std::vector<std::uint8_t> v) {
    return {p, [=](t::ValueBuffer* b) { b->SetByteArray(v.data(), static_cast<std::uint32_t>(v.size())); }};
}
// Rationals as the core hands them: denominator first.
inline Value Rat(const char16_t* p, std::uint32_t den, std::uint32_t num) {
    return {p, [=](t::ValueBuffer* b) { b->SetRational(den, num); }};
}
inline Value SRat(const char16_t* p, std::int32_t den, std::int32_t num) {
    // Negative parts go in as their 32-bit patterns: -1 is passed as 4294967295.
    return {p, [=](t::ValueBuffer* b) { b->SetSRational(static_cast<std::uint32_t>(den), static_cast<std::uint32_t>(num)); }};
}
inline Value Rats(const char16_t* p, std::vector<std::uint32_t> denNum) {
    // The list is flat and the count is in pairs: {10, 25, 1, 3} passes 2, for 25/10 and 3/1.
    return {p, [=](t::ValueBuffer* b) { b->SetRationalArray(denNum.data(), static_cast<std::uint32_t>(denNum.size() / 2)); }};
}

// A memory store of the format and model holding the values (one
// reference, the caller's).
inline hlx::mxk::MemoryMetadataStore* Store(std::uint32_t format, std::uint32_t model, const std::vector<Value>& values) {
    auto* store = new hlx::mxk::MemoryMetadataStore(format, model);
    for (const Value& v : values) {
        // A new buffer for each value, so no type or data carries over from the one before.
        t::ValueBuffer* b = nullptr;
        EXPECT_EQ(hlx::mxk::CreateValueBuffer(&b), 0);
        v.set(b);
        EXPECT_EQ(store->SetValue(v.path.c_str(), b), 0);
        b->Release();
    }
    return store;
}

// A policy of the module linked into the test, initialised.
class Policy {
public:
    Policy() {
        EXPECT_EQ(metarules::ReconcilerObject::CreateInstance(&metarules::kIID_CipPolicy_i, reinterpret_cast<void**>(&p_)), 0);
        // This interface serves one call, so its reference is dropped at once; p_ holds the policy
        // until the destructor.
        metarules::CipPolicyInitialize_i* init = nullptr;
        EXPECT_EQ(p_->QueryInterface(&metarules::kIID_CipPolicyInitialize_i, reinterpret_cast<void**>(&init)), 0);
        EXPECT_EQ(init->Initialize(0x0201, 0), 0);
        init->Release();
    }
    ~Policy() { p_->Release(); }
    metarules::CipPolicy_i* operator->() const { return p_; }

    // Phase 1 of the property: the result and the block's bytes.
    std::int32_t Get(std::uint32_t id, t::MetadataStore* store, std::vector<std::uint8_t>* bytes) {
        hlx::mxk::PropertyItemImpl* item = nullptr;
        EXPECT_EQ(hlx::mxk::PropertyItemImpl::Create(&item), 0);
        // The result is returned unchecked, so that a test can also expect an error code.
        const std::int32_t r = p_->GetPropertyValue(id, store, item);
        *bytes = item->Bytes();
        item->Release();
        return r;
    }

private:
    metarules::CipPolicy_i* p_ = nullptr;
};

// exiftool's reading of the named tags of a file in one run ("-n" numbers,
// "-s" short names): tag name to value text.
inline std::map<std::string, std::string> ExiftoolTags(const std::string& path, const std::vector<std::string>& names,
                                                       bool numbers = true) {
    // With -f a tag that is not found is still printed, with a dash as its value.
    std::string command = std::string("exiftool -s -f") + (numbers ? " -n" : "");
    for (const auto& n : names)
        command += " -" + n;
    command += " " + path;
    std::map<std::string, std::string> out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        // The first colon ends the name; later ones belong to the value, as in a time of day.
        const auto colon = l.find(':');
        if (colon == std::string::npos)
            continue;
        // Names are padded before the colon: "ISO   : 100" gives "ISO" and "100".
        std::string name = l.substr(0, l.find_last_not_of(' ', colon - 1) + 1);
        std::string value = l.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        out[name] = value == "-" ? "" : value;
    }
    ::pclose(p);
    return out;
}

// Reads by memcpy, so the offset needs no alignment, and T must be trivially copyable. A read past
// the end gives zero: four bytes at offset 6 of an 8-byte block return 0. A test that expects zero
// should therefore check the block's size too.
template <class T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    T v{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}

}  // namespace rulefix
