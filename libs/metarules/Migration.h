#pragma once
// Migration of metadata from one image file to another: rule lists per file
// format (where each item lives and which handler adapts it) and the walk
// that copies item by item.
#include <cstdint>
#include <vector>

#include "libs/metarules/PolicyRules.h"

namespace metarules {

// Handler results.
inline constexpr Result kMigrateNotHandled = 0x4020C000;
inline constexpr Result kMigrateHandled = 0x4020C003;   // the default read or write is skipped
inline constexpr Result kMigrateSkipRule = 0x4020C005;  // the rest of the rule is skipped
inline constexpr Result kMigrateNoValue = static_cast<Result>(0xC0220005);

// Mode word bits: 0x100 the destination holds no image data, 0x200 it
// does; 1 the source side of a rule, 2 the destination side.
inline constexpr std::uint32_t kMigrateNoImage = 0x100;
inline constexpr std::uint32_t kMigrateImage = 0x200;
inline constexpr std::uint32_t kMigrateSourceSide = 1;
inline constexpr std::uint32_t kMigrateDestinationSide = 2;

using MigrationHandler = Result (*)(std::uint32_t mode, mxkplug::MetadataStore* source,
                                    mxkplug::MetadataStore* destination, mxkplug::MetadataAccessor* sourceAccess,
                                    mxkplug::MetadataAccessor* destinationAccess, std::int32_t* option,
                                    std::uint32_t* lowestId, mxkplug::ValueBuffer* buffer);

struct MigrationRule {
    std::uint32_t id;
    const char16_t* path;  // where the item lives in this format, or null
    std::uint32_t modeMask;
    MigrationHandler handlerA;
    MigrationHandler handlerB;
};

struct MigrationFormatRow {
    std::uint32_t formatValue;
    std::uint32_t formatMask;
    std::uint32_t flags;
    const std::vector<MigrationRule>* rules;
};

// The format table in search order.
const std::vector<MigrationFormatRow>& MigrationFormatTable();

// The handler of an item id (the same in every list that holds the id); for
// the older raw still format, its own.
MigrationHandler MigrationHandlerOf(std::uint32_t id, bool olderRaw);

// Copies the source's metadata into the destination as option 0 asks; 0
// unless an accessor or one of the migration's objects cannot be had.
Result RunMigration(mxkplug::MetadataStore* source, mxkplug::MetadataStore* destination,
                    mxkplug::MigrateOptions* options);
// The same over another format table (for tests of the walk).
Result RunMigration(mxkplug::MetadataStore* source, mxkplug::MetadataStore* destination,
                    mxkplug::MigrateOptions* options, const std::vector<MigrationFormatRow>& table);

}  // namespace metarules
