#pragma once
// Property programs, rule tables and the table list of the policy module.
#include <cstdint>

#include "outside/mxkcore/MXKPlugin.h"

namespace metarules {

using Result = std::int32_t;

// A handler of one program entry: (source store, phase, value block, buffer).
// In phase 4 the last two are null.
using RuleHandler = Result (*)(mxkplug::MetadataStore* store, std::uint32_t phase, mxkplug::PropertyItem* block,
                               mxkplug::ValueBuffer* buffer);

enum EntryKind : std::uint32_t {
    kEntryDirect = 0,
    kEntryHeader = 1,
    kEntryLength = 2,
    kEntryValue = 3,
    kEntryEnd = 4,
    kEntryStatus = 5,
    kEntryCount = 6,
    kEntrySource = 7,  // and any other kind
};

enum Phase : std::uint32_t { kPhaseGet = 1, kPhaseSet = 2, kPhaseDelete = 4 };

// Handler results that are not failures.
inline constexpr Result kHandled = 0x4020C004;
inline constexpr Result kNotHandled = 0x4020C000;

// Results of the reconciler.
inline constexpr Result kNoProgram = static_cast<Result>(0x8020E000);
inline constexpr Result kRefusedType = static_cast<Result>(0x80200080);
inline constexpr Result kNoSingleType = static_cast<Result>(0x80200085);
inline constexpr Result kBlockState = static_cast<Result>(0x80200043);
inline constexpr Result kOffsetOutside = static_cast<Result>(0x80200010);

struct RuleEntry {
    std::uint32_t kind;
    std::uint32_t typeMask;
    std::uint32_t phases;
    std::uint32_t offset;
    std::uint32_t size;
    const char16_t* path;
    RuleHandler handler;
};
using RuleProgram = const RuleEntry*;

struct RuleRow {
    std::uint32_t propertyId;
    std::uint32_t modelValue;
    std::uint32_t modelMask;
    std::uint32_t formatValue;
    std::uint32_t formatMask;
    RuleProgram program;
};

struct TableListRow {
    std::uint32_t key1Value;
    std::uint32_t key1Mask;
    std::uint32_t key2Value;
    std::uint32_t key2Mask;
    const RuleRow* table;  // null ends the list
    std::uint32_t rowCount;
};

// The shipped rule table and the table list that selects it for any keys.
extern const RuleRow* const kPropertyRuleTable;
extern const std::uint32_t kPropertyRuleTableRows;
const TableListRow* ShippedTableList();

}  // namespace metarules
