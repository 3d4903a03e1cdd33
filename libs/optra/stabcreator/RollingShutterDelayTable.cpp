#include "libs/optra/stabcreator/RollingShutterDelayTable.h"

#include <array>
#include <span>

#include "libs/optra/stabcreator/StabModelTable.h"

namespace hlx::optra {

namespace {

constexpr std::uint32_t kFileKindRaw = 0x4B525820;  // 'KRX '

struct Rate {
  std::uint32_t numerator;
  std::uint32_t denominator;
};

enum RateRule : std::uint8_t { kAnyRate, kRateIn, kRateNotIn, kRateAtMost };

struct ShutterRow {
  const char* delay;
  std::uint32_t height;  // 0 any
  std::uint32_t kind;    // 0 any, 1 not raw, 2 raw
  RateRule rule;
  std::array<Rate, 4> rates;  // the first rateCount are listed
  std::uint32_t rateCount;
  std::array<std::uint32_t, 4> attributes;  // 0 any
};

constexpr std::array<Rate, 4> k60And50 = {{{60000, 1001}, {50000, 1000}}};
constexpr std::array<Rate, 4> k120And100 = {{{120000, 1001}, {100000, 1000}}};
constexpr std::array<Rate, 4> k30To24 = {{{30000, 1001}, {25000, 1000}, {24000, 1000}, {24000, 1001}}};
constexpr std::array<Rate, 4> k60 = {{{60000, 1001}}};
constexpr std::array<Rate, 4> k30 = {{{30000, 1001}}};
constexpr std::array<Rate, 4> kNone = {};

constexpr ShutterRow kGroup1[] = {
    {"0.0128", 4320, 1, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0128", 4320, 2, kRateIn, k60And50, 2, {0, 0, 0, 0}},
    {"0.0173", 4320, 2, kRateNotIn, k60And50, 2, {0, 0, 0, 0}},
    {"0.0128", 2160, 2, kRateIn, k60And50, 2, {0, 0, 0, 0}},
    {"0.0173", 2160, 2, kRateNotIn, k60And50, 2, {0, 0, 0, 0}},
    {"0.0097", 2160, 1, kRateAtMost, k60, 1, {1, 2, 2, 0}},
    {"0.0097", 2160, 1, kRateAtMost, k60, 1, {2, 1, 2, 0}},
    {"0.0128", 2160, 1, kAnyRate, kNone, 0, {2, 2, 1, 0}},
    {"0.0173", 2160, 1, kAnyRate, kNone, 0, {1, 2, 1, 0}},
    {"0.0173", 2160, 1, kAnyRate, kNone, 0, {2, 1, 1, 0}},
    {"0.0072", 2160, 1, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0128", 0, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
};

constexpr ShutterRow kGroup2[] = {
    {"0.0320", 2160, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0077", 1080, 0, kRateIn, k120And100, 2, {0, 0, 0, 0}},
    {"0.0123", 1080, 0, kRateNotIn, k120And100, 2, {0, 0, 0, 0}},
    {"0.0320", 0, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
};

constexpr ShutterRow kGroup3[] = {
    {"0.0072", 2160, 0, kAnyRate, kNone, 0, {2, 0, 2, 2}},
    {"0.0143", 2160, 0, kAnyRate, kNone, 0, {2, 0, 1, 2}},
    {"0.0106", 2160, 0, kAnyRate, kNone, 0, {1, 0, 2, 2}},
    {"0.0211", 2160, 0, kAnyRate, kNone, 0, {1, 0, 1, 2}},
    {"0.0143", 2160, 0, kAnyRate, kNone, 0, {0, 0, 0, 1}},
    {"0.0143", 3672, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0181", 4608, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0181", 4640, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0143", 0, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
};

constexpr ShutterRow kGroup4[] = {
    {"0.0074", 3164, 0, kRateIn, k120And100, 2, {0, 0, 0, 0}},
    {"0.0096", 3164, 0, kRateIn, k60And50, 2, {0, 0, 0, 0}},
    {"0.0121", 3164, 0, kRateIn, k30To24, 4, {0, 0, 0, 0}},
    {"0.0121", 2160, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0121", 0, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
};

constexpr ShutterRow kGroup5[] = {
    {"0.0173", 0, 0, kRateAtMost, k30, 1, {0, 0, 0, 0}},
    {"0.0156", 0, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
};

constexpr ShutterRow kGroup6[] = {
    {"0.0121", 0, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
};

constexpr ShutterRow kGroup7[] = {
    {"0.0143", 3672, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0181", 4640, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0181", 4608, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
    {"0.0143", 0, 0, kAnyRate, kNone, 0, {0, 0, 0, 0}},
};

std::span<const ShutterRow> GroupTable(std::uint32_t group) {
  switch (group) {
    case 1: return kGroup1;
    case 2: return kGroup2;
    case 3: return kGroup3;
    case 4: return kGroup4;
    case 5: return kGroup5;
    case 6: return kGroup6;
    case 7: return kGroup7;
    default: return {};
  }
}

// a/b <= c/d, a denominator of 0 standing for the rate 0.
bool RateAtMost(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  if (a == 0 || b == 0) return true;  // the rate 0 is at most any rate
  if (c == 0 || d == 0) return false;
  return std::uint64_t{a} * d <= std::uint64_t{c} * b;
}

bool RateMatches(const ShutterRow& row, const ShutterKey& key) {
  if (row.rule == kAnyRate || row.rateCount == 0) return true;
  if (row.rule == kRateAtMost)
    return RateAtMost(key.rateNumerator, key.rateDenominator, row.rates[0].numerator, row.rates[0].denominator);
  bool listed = false;
  for (std::uint32_t i = 0; i < row.rateCount; ++i)
    listed = listed || (row.rates[i].numerator == key.rateNumerator &&
                        row.rates[i].denominator == key.rateDenominator);
  return row.rule == kRateIn ? listed : !listed;
}

bool RowMatches(const ShutterRow& row, const ShutterKey& key) {
  if (row.height != 0 && row.height != key.height) return false;
  if (row.kind != 0 && row.kind != key.fileKind) return false;
  if (!RateMatches(row, key)) return false;
  for (int i = 0; i < 4; ++i)
    if (row.attributes[i] != 0 && row.attributes[i] != key.attributes[i]) return false;
  return true;
}

bool IsGroup1Log(const BasicCommonInfo& common, const BasicVideoInfo& video) {
  const StabModelRow* model = FindStabModel(common.modelId);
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
  for (const ShutterRow& row : GroupTable(model->shutterGroup))
    if (RowMatches(row, key)) return row.delay;
  return kDefaultRollingShutterDelay;
}

}  // namespace hlx::optra
