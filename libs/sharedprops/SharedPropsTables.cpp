// The common-property tables: a short one (model, date, image size) for the
// movie and still formats that carry no exposure data, and a full one.
#include "libs/sharedprops/SharedPropsModule.h"

#include <iterator>

#include "libs/sharedprops/CommonFormatters.h"

namespace sharedprops {
namespace {

using namespace propformat;
constexpr std::uint32_t kNameAndValue = kRequireName | kRequireValue;

constexpr FormatRow Formatted(std::uint32_t id, std::uint32_t nameText, PropertyFormatter f) {
    return {id, nameText, mxkplug::kTypeNone, 0, nullptr, 0, 0, f, kNameAndValue};
}
// The one row without a formatter; it names a text type instead. Both tables share it, so a change
// here reaches short and full alike.
constexpr FormatRow kModelName = {0x40000002, 101, mxkplug::kTypeText, 8, nullptr, 0, 0, nullptr, kNameAndValue};

constexpr FormatRow kShortRows[] = {
    kModelName,
    Formatted(0x40000004, 102, &FormatShootingDateTime),
    Formatted(0x40000014, 116, &FormatImageSize),
};
constexpr DisplayEntry kShortDisplay[] = {{0x40000002, nullptr, 0}, {0x40000004, nullptr, 0}, {0x40000014, nullptr, 0}};

// A row's position matters outside this file: the formatter tests write it into the fuzz seeds, so
// FormatShutterSpeed is row 2 there. Inserting or moving rows makes existing seeds point at other
// formatters.
constexpr FormatRow kFullRows[] = {
    kModelName,
    Formatted(0x40000004, 102, &FormatShootingDateTime),
    Formatted(0x40000009, 106, &FormatShutterSpeed),
    Formatted(0x4000000A, 107, &FormatAperture),
    Formatted(0x4000000C, 109, &FormatExposureCompensation),
    Formatted(0x4000000D, 111, &FormatIsoSpeed),
    Formatted(0x40000014, 116, &FormatImageSize),
    Formatted(0x40000026, 117, &FormatColorSpace),
    Formatted(0x40000039, 121, &FormatGpsData),
    Formatted(0x4000015D, 127, &FormatGpsStatus),
    Formatted(0x40000157, 126, &FormatGpsDateTime),
    Formatted(0x40000158, 122, &FormatGpsLatitude),
    Formatted(0x40000159, 123, &FormatGpsLongitude),
    Formatted(0x4000015A, 124, &FormatGpsAltitude),
    Formatted(0x4000015B, 125, &FormatGpsDatum),
};
constexpr DisplayEntry kGpsChildren[] = {{0x4000015D, nullptr, 0}, {0x40000157, nullptr, 0}, {0x40000158, nullptr, 0},
                                         {0x40000159, nullptr, 0}, {0x4000015A, nullptr, 0}, {0x4000015B, nullptr, 0}};
// Nine top-level entries plus the six GPS children cover the fifteen rows above. The core test
// expects exactly nine at the top, so an entry added at this level must change that count too.
constexpr DisplayEntry kFullDisplay[] = {
    {0x40000002, nullptr, 0}, {0x40000004, nullptr, 0}, {0x40000009, nullptr, 0},
    {0x4000000A, nullptr, 0}, {0x4000000C, nullptr, 0}, {0x4000000D, nullptr, 0},
    {0x40000014, nullptr, 0}, {0x40000026, nullptr, 0}, {0x40000039, kGpsChildren, std::size(kGpsChildren)},
};

// Expands to the last four members of a selector: rows, display entries and both counts. Taking
// the counts with std::size keeps them in step with the arrays.
#define SHORT_TABLE kShortRows, kShortDisplay, std::size(kShortRows), std::size(kShortDisplay)
#define FULL_TABLE kFullRows, kFullDisplay, std::size(kFullRows), std::size(kFullDisplay)
// The list ends at the entry whose rows pointer is null, which is how the seed writer in the tests
// walks it. New entries go before that one.
constexpr FormatTableSelector kTables[] = {
    {0, 0, 0x0100, 0xFF00, SHORT_TABLE},
    {0, 0, 0x0900, 0xFF00, SHORT_TABLE},
    {0, 0, 0x0205, 0x0205, SHORT_TABLE},
    {0, 0, 0x0700, 0xFF00, SHORT_TABLE},
    {0, 0, 0x0206, 0x0206, SHORT_TABLE},
    {0, 0, 0x0600, 0xFF00, SHORT_TABLE},
    {0, 0, 0x0800, 0xFF00, SHORT_TABLE},
    {0, 0, 0x0300, 0xFF00, FULL_TABLE},
    {0, 0, 0, 0, FULL_TABLE},
    {0, 0, 0, 0, nullptr, nullptr, 0, 0},
};
#undef SHORT_TABLE
#undef FULL_TABLE

}  // namespace

// The array has static storage, so the caller owns nothing and the pointer stays good while the
// module is loaded.
const FormatTableSelector* SharedPropsTables() { return kTables; }

}  // namespace sharedprops
