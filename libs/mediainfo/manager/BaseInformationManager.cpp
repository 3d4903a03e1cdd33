/*
 * Keeps the results of a file's analysis and answers queries from them. ReadCommonMetadata and the
 * derived managers fill the protected records, and the getters copy them out without opening the
 * file again, so they give default values until an analysis has run. Reasons against a file gather
 * in a set, which drops repeats and sorts them, and leave as a separate list object. The display
 * and property lists only grow here, so a build step that runs twice adds its entries twice.
 */
#include "libs/mediainfo/manager/BaseInformationManager.h"

#include <new>
#include <vector>

#include "libs/mediainfo/tables/AOVSize.h"
#include "libs/mediainfo/tables/CameraLensTables.h"

PNXInformationManager::~PNXInformationManager() = default;
PNXInformationManager2::~PNXInformationManager2() = default;
HLXInformationManager3::~HLXInformationManager3() = default;
HLXInformationManager4::~HLXInformationManager4() = default;

namespace hlx::mediainfo {

// A null pointer must not reach the u16string constructor, so it becomes an empty string; an empty
// lens parameter path later counts as none given.
BaseInformationManager::BaseInformationManager(const char16_t* path, const char16_t* lensParameterPath,
                                               std::uint32_t fileKind)
    : path_(path ? path : u""), lensParameterPath_(lensParameterPath ? lensParameterPath : u""), common_(fileKind) {}

BaseInformationManager::~BaseInformationManager() = default;

bool BaseInformationManager::IsSupportedLens() {
  // ReadCommonMetadata sets lensId from the lens name, and only when it found one; 0 is turned
  // down before the table is asked.
  return common_.lensId != 0 && IsKnownLens(static_cast<ELensID>(common_.lensId));
}

BasicCommonInfo& BaseInformationManager::GetBasicCommonInfo(BasicCommonInfo& out) {
  out = common_;
  return out;
}

BasicVideoInfo& BaseInformationManager::GetBasicVideoInfo(BasicVideoInfo& out) {
  out = video_;
  return out;
}

void BaseInformationManager::GetBasicAudioInfo(BasicAudioInfo& out) {
  // Without an audio stream the caller's record is reset, so it keeps no values from an earlier
  // use.
  if (!GetAudioStreamInfo(0, out)) out = BasicAudioInfo{};
}

void BaseInformationManager::GetBasicTimecodeInfo(BasicTimecodeInfo& out) { out = timecode_; }

void BaseInformationManager::GetBasicTimedMetadataInfo(BasicTimedMetadataInfo& out) { out = timedMetadata_; }

void BaseInformationManager::GetBasicImageInfo(BasicImageInfo& out) { out = image_; }

std::uint64_t BaseInformationManager::GetDisplayInformationCount() { return display_.size(); }

bool BaseInformationManager::GetDisplayInformation(std::uint64_t index, DisplayInformationEntry& out) {
  // An index past the end leaves out as it was, as in the other indexed getters.
  if (index >= display_.size()) return false;
  out = display_[index];
  return true;
}

std::uint64_t BaseInformationManager::GetPropertyCount() { return properties_.size(); }

bool BaseInformationManager::GetProperty(std::uint64_t index, PropertyEntry& out) {
  if (index >= properties_.size()) return false;
  out = properties_[index];
  return true;
}

std::uint32_t BaseInformationManager::GetAudioStreamCount() { return static_cast<std::uint32_t>(audio_.size()); }

bool BaseInformationManager::GetAudioStreamInfo(std::uint32_t index, BasicAudioInfo& out) {
  if (index >= GetAudioStreamCount()) return false;
  out = audio_[index];
  return true;
}

// Returns a new object on each call, holding the codes in ascending order, or null when the object
// itself cannot be allocated.
HLXUnsupportReasonList* BaseInformationManager::CreateUnsupportReasonList() {
  std::vector<std::uint32_t> codes;
  try {
    codes.assign(reasons_.begin(), reasons_.end());
  } catch (const std::bad_alloc&) {
    codes.clear();  // the caller still gets a list, an empty one
  }
  return new (std::nothrow) HLXUnsupportReasonListImpl(codes.data(), codes.size());
}

bool BaseInformationManager::IsLongerThanTenSeconds() { return false; }
std::uint32_t BaseInformationManager::HasStabilizationDataForMode1() { return 0; }
bool BaseInformationManager::CanStabilize(std::int32_t) { return false; }
std::uint32_t BaseInformationManager::HasStabilizationData(std::int32_t) { return 0; }
bool BaseInformationManager::CollectUnsupportReasons() { return false; }

bool BaseInformationManager::GetMakerNotePair(std::int16_t& first, std::uint16_t& second) {
  // Both outputs are written even when the result is false. A value the file lacks is still
  // 0xFFFF, so first then reads as -1.
  first = static_cast<std::int16_t>(makerValue93_28_.value);
  second = makerValue93_29_.value;
  return makerValue93_28_.present && makerValue93_29_.present;
}

bool BaseInformationManager::BuildPropertyList() {
  AddProperty(kPropertyFileSize, common_.fileSize);
  return true;
}

void BaseInformationManager::AddDisplayEntry(std::uint32_t id, const char16_t* text) {
  display_.emplace_back(id, text);
}

void BaseInformationManager::AddProperty(std::uint32_t key, std::uint64_t value) {
  properties_.push_back(PropertyEntry{key, value});
}

bool BaseInformationManager::HasDisplayEntry(std::uint32_t id) const {
  for (const DisplayInformationEntry& entry : display_)
    if (entry.id == id) return true;
  return false;
}

}  // namespace hlx::mediainfo

namespace hlx::mediainfo {

// Collects codes rather than stopping at the first. Example: lens 2 on a model that takes lens 1
// but not this pair gives 4 and then 6. An unknown lens on such a model gives 1 twice, which the
// set keeps once, and ends before 6.
void BaseInformationManager::AddLensReasons(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                                            HLXCameraLensInfo::EImageType type, FrameRatePair frameRate) {
  const bool lensKnown = IsKnownLens(lens);
  if (!lensKnown) AddReason(1);
  bool pairSupported = false;
  for (const ModelLensPair& row : ModelLensSupportTable())
    if (row.model == model && row.lens == lens) pairSupported = true;
  if (!pairSupported) {
    if (IsLens1SupportedByModel(model)) {
      AddReason(lens == kLens2 ? 4 : lens == kLens3 ? 7 : 1);
    } else if (IsLens2SupportedByModel(model)) {
      AddReason(lens == kLens1 ? 5 : 1);
    } else {
      AddReason(1);
    }
  }
  if (!lensKnown && !pairSupported) return;
  if (!pairSupported) {
    AddReason(6);
    return;
  }
  double aovWidth = 0, aovHeight = 0;
  // Reached only for a supported pair. Lens metadata in the file or a given parameter path makes
  // the angle-of-view lookup unnecessary, so it is skipped then.
  if (!common_.hasLensMetadata && !LookUpAOVSize(model, lens, width, height, type, frameRate, aovWidth, aovHeight))
    AddReason(1);
}

void BaseInformationManager::AddSettingsValueReasons(EModelID model, ELensID lens) {
  // 0xFFFF counts as not set, just like a missing tag, and gives no reason.
  if (!settingsValue57_.present || settingsValue57_.value == 0xFFFF) return;
  const std::uint16_t value = settingsValue57_.value;
  // The conditional binds more loosely than && and ||, so model B with lens 3 accepts 1 alone, and
  // every other pair accepts 0 or 3.
  const bool accepted = model == kModelB && lens == kLens3 ? value == 1 : value == 0 || value == 3;
  if (!accepted) AddReason(2);
}

}  // namespace hlx::mediainfo
