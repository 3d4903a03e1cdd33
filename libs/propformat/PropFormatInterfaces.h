#pragma once
// The interfaces the two property-format modules hand to the metadata core:
// the policy factory, the policy (and its second form with GetText), the
// resource module that reads a module's string table, and the formatter
// function every format row may name. Slot numbers are the contract.
#include <cstdint>

#include "libs/metarules/frame/ipCOMFrame.h"
#include "outside/mxkcore/MXKPlugin.h"

namespace propformat {

using ipCOMNs::Guid;
using ipCOMNs::Result;

inline constexpr Guid kIID_CipPropPolicyFactory_i = {0x6EBD6FB5, 0xD003, 0xAE47, {0xA2, 0xA1, 0x5B, 0x17, 0xA4, 0x2F, 0x7E, 0x8D}};
inline constexpr Guid kIID_CipPropPolicy_i = {0xAB2270BE, 0x2EE8, 0x7E4F, {0x80, 0x09, 0x1F, 0x8C, 0x52, 0x64, 0x5E, 0x4F}};
inline constexpr Guid kIID_CipPropPolicy2_i = {0x9CF2621A, 0x7694, 0xAD40, {0x84, 0x20, 0x7F, 0xC5, 0x57, 0xB6, 0x63, 0x16}};
inline constexpr Guid kIID_CipResourceModule_i = {0x16E6271E, 0x88A0, 0xDC44, {0x92, 0x62, 0xFE, 0xF5, 0xD4, 0x5B, 0x0F, 0x85}};
inline constexpr Guid kCLSID_CipPropDSFactory = {0x2D38F689, 0xF98D, 0x6144, {0x94, 0xA4, 0x7C, 0xFB, 0x60, 0xEE, 0x81, 0x0E}};
inline constexpr Guid kCLSID_CipPropDS = {0x4F3822D5, 0xB4AD, 0x8548, {0xA9, 0xCB, 0x60, 0x9A, 0x39, 0x07, 0xCD, 0x35}};
inline constexpr Guid kCLSID_CipPropCommonFactory = {0x47C3F41C, 0x09F5, 0x2A41, {0xA5, 0x5D, 0xF7, 0xBF, 0xC7, 0xCB, 0x5D, 0xC6}};
inline constexpr Guid kCLSID_CipPropCommon = {0x3868409B, 0xEF9B, 0xB247, {0x88, 0x6F, 0xEF, 0x1C, 0x5F, 0x71, 0x73, 0x0F}};
inline constexpr Guid kCLSID_CipResourceModule = {0x7C0F0BA2, 0x43DF, 0x6A4B, {0xBB, 0xE5, 0x56, 0x71, 0x6F, 0x3F, 0x6E, 0x80}};

// Result codes of these modules.
inline constexpr Result kEmptyPath = static_cast<Result>(0x80100010);
inline constexpr Result kBufferTooSmall = static_cast<Result>(0x80100086);
inline constexpr Result kApplierNullPointer = static_cast<Result>(0x80300012);
inline constexpr Result kApplierNoTable = static_cast<Result>(0x8030000E);
inline constexpr Result kApplierBadItem = static_cast<Result>(0x80300010);
inline constexpr Result kPropFormatInitFailed = static_cast<Result>(0x80320008);
inline constexpr Result kSharedPropsInitFailed = static_cast<Result>(0x80330008);
inline constexpr Result kPropFormatFormatterFailed = static_cast<Result>(0x80320001);
inline constexpr Result kSharedPropsFormatterFailed = static_cast<Result>(0x80310001);

// Request flags of FormatProperty.
inline constexpr std::uint32_t kWantName = 0x1;
inline constexpr std::uint32_t kWantValue = 0x2;
inline constexpr std::uint32_t kWantUnit = 0x4;
inline constexpr std::uint32_t kWantChildren = 0x8;

struct CipResourceModule_i : ipCOMNs::CipUnknown_i {
    virtual Result LoadModule(const char16_t* path) = 0;                                  // 3
    virtual Result LoadString(std::uint32_t id, char16_t* buffer, std::uint32_t capacity) = 0;  // 4

protected:
    ~CipResourceModule_i() = default;
};

struct CipPropPolicy_i : ipCOMNs::CipUnknown_i {
    // item is a PropertyItem, or a PropertyDisplay to copy from, or null.
    virtual Result FormatProperty(std::uint32_t propertyId, std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                                  mxkplug::Unknown* item, mxkplug::PropertyDisplay* display) = 0;  // 3
    virtual Result ListProperties(std::uint32_t reserved, mxkplug::PropertyIdList* receiver) = 0;  // 4
    virtual Result SelectTable(std::uint32_t modelCode, std::uint32_t formatCode) = 0;             // 5

protected:
    ~CipPropPolicy_i() = default;
};

// The same table as CipPropPolicy_i with one more slot.
struct CipPropPolicy2_i : CipPropPolicy_i {
    virtual Result GetText(std::uint32_t textId, mxkplug::ValueBuffer* target) = 0;  // 6

protected:
    ~CipPropPolicy2_i() = default;
};

struct CipPropPolicyFactory_i : ipCOMNs::CipUnknown_i {
    virtual Result CreatePolicy(CipPropPolicy_i** out) = 0;  // 3
    virtual void DeleteThis() = 0;                           // 4

protected:
    ~CipPropPolicyFactory_i() = default;
};

struct CipClassFactory_i : ipCOMNs::CipUnknown_i {
    virtual Result CreateObject(const Guid* clsid, const Guid* iid, void** out) = 0;  // 3

protected:
    ~CipClassFactory_i() = default;
};

// Formats one property into a display (flags: the request; item may be null).
using PropertyFormatter = Result (*)(std::uint32_t flags, mxkplug::CoreObjectFactory* factory,
                                     mxkplug::PropertyItem* item, mxkplug::PropertyDisplay* display,
                                     CipResourceModule_i* resources);

}  // namespace propformat
