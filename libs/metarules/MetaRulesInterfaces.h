#pragma once
// Interfaces that the metadata handling policy module hands to the core.
#include "libs/metarules/frame/ipCOMFrame.h"
#include "outside/mxkcore/MXKPlugin.h"

namespace metarules {

using ipCOMNs::Guid;
using ipCOMNs::Result;

inline constexpr Guid kIID_CipPolicyFactory_i = {0x6BADF176, 0x7C99, 0x7B4A, {0xAF, 0xE7, 0xB1, 0xC3, 0x6F, 0x59, 0x4A, 0xDB}};
inline constexpr Guid kIID_CipPolicyInitialize_i = {0xAB3D5AB0, 0x6256, 0x4043, {0xA3, 0xE0, 0xAA, 0xF1, 0x6E, 0xF9, 0xA1, 0x63}};
inline constexpr Guid kIID_CipPolicy_i = {0x84EF0E80, 0xAC2D, 0x5E4E, {0xB5, 0x21, 0x2E, 0xC3, 0x20, 0xF7, 0xD1, 0x91}};
inline constexpr Guid kCLSID_CMetaRulesFactory = {0x92A66087, 0x6D36, 0x3740, {0xA1, 0x67, 0x69, 0x4C, 0x94, 0x3C, 0x64, 0xD8}};

struct HLX_EXPORT CipPolicy_i : ipCOMNs::CipUnknown_i {
    virtual Result GetPropertyValue(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block) = 0;  // 3
    virtual Result SetPropertyValue(std::uint32_t id, mxkplug::MetadataStore* store, mxkplug::PropertyItem* block) = 0;  // 4
    virtual Result DeletePropertyValue(std::uint32_t id, mxkplug::MetadataStore* store) = 0;                        // 5
    virtual Result Reserved6(void* a, void* b, void* c) = 0;                                                         // 6
    virtual Result Migrate(mxkplug::MetadataStore* source, mxkplug::MetadataStore* destination,
                           mxkplug::MigrateOptions* options) = 0;                                                    // 7
    virtual Result ReadFirstOption(void* a, void* b, mxkplug::MigrateOptions* options) = 0;                          // 8
    virtual void DeleteThis() = 0;                                                                                   // 9

protected:
    ~CipPolicy_i() = default;
};

struct HLX_EXPORT CipPolicyInitialize_i : ipCOMNs::CipUnknown_i {
    virtual Result Initialize(std::uint32_t key1, std::uint32_t key2) = 0;  // 3

protected:
    ~CipPolicyInitialize_i() = default;
};

struct HLX_EXPORT CipPolicyFactory_i : ipCOMNs::CipUnknown_i {
    virtual Result CreatePolicy(std::uint32_t key1, std::uint32_t key2, CipPolicy_i** out) = 0;  // 3
    virtual void DeleteThis() = 0;                                                                // 4

protected:
    ~CipPolicyFactory_i() = default;
};

}  // namespace metarules
