/*
 * Reduces a clip's records to a key of height, file kind, frame rate and four attributes, and
 * looks for the first row in the group of the clip's camera model that agrees with it. The delay
 * is passed on as the row's text, without conversion to a number. An unknown model, or a group
 * without a matching row, gets the default text.
 */
#include "libs/optra/stabcreator/RollingShutterDelayTable.h"

#include <array>
#include <span>

#include "libs/optra/stabcreator/StabModelTable.h"

namespace hlx::optra {

namespace {

constexpr std::uint32_t kFileKindRaw = 0x4B525820;  // 'KRX '

// Rates in a list are compared as written, not reduced: 50/1 does not match 50000/1000.
struct Rate {
  std::uint32_t numerator;
  std::uint32_t denominator;
};

enum RateRule : std::uint8_t { kAnyRate, kRateIn, kRateNotIn, kRateAtMost };
// The values equal those of ShutterKey::fileKind (1 not raw, 2 raw), which RowMatches compares
// directly, so the order must stay.
enum FileKind : std::uint8_t { kAnyKind, kNotRaw, kRaw };

// One row of a model's table: the fields left out match any clip.
struct ShutterRow {
  // Tells the groups apart in the one shared table; several models may carry the same group.
  std::uint32_t group;  // the model's shutterGroup
  const char* delay;
  std::uint32_t height = 0;
  FileKind kind = kAnyKind;
  RateRule rule = kAnyRate;
  std::span<const Rate> rates = {};  // kRateAtMost: the first alone
  std::array<std::uint32_t, 4> attributes = {0, 0, 0, 0};
};

// Time scale over sample duration: 60000/1001 is about 59.94 frames per second, 50000/1000 is 50.
constexpr Rate k60And50[] = {{60000, 1001}, {50000, 1000}};
constexpr Rate k120And100[] = {{120000, 1001}, {100000, 1000}};
constexpr Rate k30To24[] = {{30000, 1001}, {25000, 1000}, {24000, 1000}, {24000, 1001}};
constexpr Rate k60[] = {{60000, 1001}};
constexpr Rate k30[] = {{30000, 1001}};

// The tables of all groups, each group's rows in the order they are tried.
constexpr ShutterRow kShutterRows[] = {
    {.group = 1, .delay = "0.0128", .height = 4320, .kind = kNotRaw},
    {.group = 1, .delay = "0.0128", .height = 4320, .kind = kRaw, .rule = kRateIn, .rates = k60And50},
    {.group = 1, .delay = "0.0173", .height = 4320, .kind = kRaw, .rule = kRateNotIn, .rates = k60And50},
    {.group = 1, .delay = "0.0128", .height = 2160, .kind = kRaw, .rule = kRateIn, .rates = k60And50},
    {.group = 1, .delay = "0.0173", .height = 2160, .kind = kRaw, .rule = kRateNotIn, .rates = k60And50},
    {.group = 1, .delay = "0.0097", .height = 2160, .kind = kNotRaw, .rule = kRateAtMost, .rates = k60,
     .attributes = {1, 2, 2, 0}},
    {.group = 1, .delay = "0.0097", .height = 2160, .kind = kNotRaw, .rule = kRateAtMost, .rates = k60,
     .attributes = {2, 1, 2, 0}},
    {.group = 1, .delay = "0.0128", .height = 2160, .kind = kNotRaw, .attributes = {2, 2, 1, 0}},
    {.group = 1, .delay = "0.0173", .height = 2160, .kind = kNotRaw, .attributes = {1, 2, 1, 0}},
    {.group = 1, .delay = "0.0173", .height = 2160, .kind = kNotRaw, .attributes = {2, 1, 1, 0}},
    {.group = 1, .delay = "0.0072", .height = 2160, .kind = kNotRaw},
    {.group = 1, .delay = "0.0128"},

    {.group = 2, .delay = "0.0320", .height = 2160},
    {.group = 2, .delay = "0.0077", .height = 1080, .rule = kRateIn, .rates = k120And100},
    {.group = 2, .delay = "0.0123", .height = 1080, .rule = kRateNotIn, .rates = k120And100},
    {.group = 2, .delay = "0.0320"},

    {.group = 3, .delay = "0.0072", .height = 2160, .attributes = {2, 0, 2, 2}},
    {.group = 3, .delay = "0.0143", .height = 2160, .attributes = {2, 0, 1, 2}},
    {.group = 3, .delay = "0.0106", .height = 2160, .attributes = {1, 0, 2, 2}},
    {.group = 3, .delay = "0.0211", .height = 2160, .attributes = {1, 0, 1, 2}},
    {.group = 3, .delay = "0.0143", .height = 2160, .attributes = {0, 0, 0, 1}},
    {.group = 3, .delay = "0.0143", .height = 3672},
    {.group = 3, .delay = "0.0181", .height = 4608},
    {.group = 3, .delay = "0.0181", .height = 4640},
    {.group = 3, .delay = "0.0143"},

    {.group = 4, .delay = "0.0074", .height = 3164, .rule = kRateIn, .rates = k120And100},
    {.group = 4, .delay = "0.0096", .height = 3164, .rule = kRateIn, .rates = k60And50},
    {.group = 4, .delay = "0.0121", .height = 3164, .rule = kRateIn, .rates = k30To24},
    {.group = 4, .delay = "0.0121", .height = 2160},
    {.group = 4, .delay = "0.0121"},

    {.group = 5, .delay = "0.0173", .rule = kRateAtMost, .rates = k30},
    {.group = 5, .delay = "0.0156"},

    {.group = 6, .delay = "0.0121"},

    {.group = 7, .delay = "0.0143", .height = 3672},
    {.group = 7, .delay = "0.0181", .height = 4640},
    {.group = 7, .delay = "0.0181", .height = 4608},
    {.group = 7, .delay = "0.0143"},
};

// a/b <= c/d, a denominator of 0 standing for the rate 0.
bool RateAtMost(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  if (a == 0 || b == 0) return true;  // the rate 0 is at most any rate
  if (c == 0 || d == 0) return false;
  // Cross-multiplied in 64 bits, so neither rounding nor overflow can spoil the comparison.
  // 50000/1000 against 60000/1001 gives 50050000 <= 60000000, true; 120000/1001 gives 120120000 <=
  // 60060000, false.
  return std::uint64_t{a} * d <= std::uint64_t{c} * b;
}

bool RateMatches(const ShutterRow& row, const ShutterKey& key) {
  if (row.rule == kAnyRate || row.rates.empty()) return true;
  if (row.rule == kRateAtMost)
    return RateAtMost(key.rateNumerator, key.rateDenominator, row.rates[0].numerator, row.rates[0].denominator);
  // A rate of 0/0 is in none of the lists, so it fails a kRateIn row and passes a kRateNotIn row.
  bool listed = false;
  for (const Rate& rate : row.rates)
    listed = listed || (rate.numerator == key.rateNumerator && rate.denominator == key.rateDenominator);
  return row.rule == kRateIn ? listed : !listed;
}

// All conditions of a row must hold together; a 0 in height or in an attribute is a wildcard,
// which works because key attributes are 1 or 2.
bool RowMatches(const ShutterRow& row, const ShutterKey& key) {
  if (row.height != 0 && row.height != key.height) return false;
  if (row.kind != kAnyKind && row.kind != key.fileKind) return false;
  if (!RateMatches(row, key)) return false;
  for (int i = 0; i < 4; ++i)
    if (row.attributes[i] != 0 && row.attributes[i] != key.attributes[i]) return false;
  return true;
}

bool IsGroup1Log(const BasicCommonInfo& common, const BasicVideoInfo& video) {
  const StabModelRow* model = FindStabModel(common.modelId);
  // Models of other groups end here, so their attributes[1] is 2 whatever the gamma tag says; a
  // row of theirs asking for 1 there would match nothing.
  if (model == nullptr || model->shutterGroup != 1 || video.hasGammaTag == 0) return false;
  const std::uint32_t code = video.gammaTagCode;
  return code == 25 || code == 36 || code == 38 || code == 39;
}

}  // namespace

ShutterKey MakeShutterKey(const BasicCommonInfo& common, const BasicVideoInfo& video) {
  ShutterKey key;
  key.height = video.height;
  key.fileKind = common.fileKind == kFileKindRaw ? 2 : 1;
  key.rateNumerator = video.timeScale;
  key.rateDenominator = video.firstSampleDuration;
  // Index 0 is tag 0x4018, 1 the transfer curve, 2 setting 53 and 3 setting 66; the rows list
  // their attributes in the same order. A field that is absent gives 2, just like one with another
  // value.
  key.attributes[0] = video.hasTag4018 != 0 && video.tag4018Value != 0 ? 1 : 2;
  key.attributes[1] = IsGroup1Log(common, video) ? 1 : 2;
  key.attributes[2] = video.hasSetting53 != 0 && video.setting53 == 1 ? 1 : 2;
  key.attributes[3] = video.hasSetting66 != 0 && video.setting66 == 105 ? 1 : 2;
  return key;
}

std::string RollingShutterDelayTable(const BasicCommonInfo& common, const BasicVideoInfo& video) {
  const StabModelRow* model = FindStabModel(common.modelId);
  if (model == nullptr) return kDefaultRollingShutterDelay;
  const ShutterKey key = MakeShutterKey(common, video);
  // Order decides: each group ends with a row without conditions, and a row placed after it would
  // not be reached. In group 2, height 1080 at 120000/1001 gives "0.0077", 1080 at 50000/1000
  // gives "0.0123", and height 720 falls through to "0.0320".
  for (const ShutterRow& row : kShutterRows)
    if (row.group == model->shutterGroup && RowMatches(row, key)) return row.delay;
  // Reached only when the model's group has no rows in the table.
  return kDefaultRollingShutterDelay;
}

}  // namespace hlx::optra
