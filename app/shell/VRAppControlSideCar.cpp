// The application controller's side-cars: the defaults of a new side-car
// and the check of a newly opened folder's side-cars.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/SideCarFormat.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/shell/AppModel.h"
#include "app/shell/CategorizeListModel.h"
#include "app/shell/HalvistaCommon.h"
#include "app/shell/VRAppControl.h"
#include "app/shell/VRSideCarPaths.h"
#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

namespace {

// Messages of the folder check.
constexpr int kFrameCountRepairedMessage = 2;
constexpr int kSideCarNotCreatedMessage = 3;

void Trace(const std::string& text) {
  if (hlx::debug::Enabled()) hlx::debug::Output(text);
}

// stat follows links, so a dangling link counts as missing, and so does a path that cannot be
// examined. CheckSideCarsOfFolder takes false as the cue to write a default side-car.
bool Exists(const std::u16string& path) {
  struct stat st {};
  return ::stat(hlx::text::Utf16ToUtf8(path).c_str(), &st) == 0;
}

// The digits and the sign are ASCII, so widening each char gives valid UTF-16.
std::u16string Decimal(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// A property the clip lacks gives an empty text; the lookup uses find, so the record's map gains
// no entry.
std::u16string PropertyText(const MediaFileInfo& info, std::uint32_t id) {
  const auto it = info.propertyMap.find(id);
  return it == info.propertyMap.end() ? std::u16string() : it->second;
}

// The constant default of a key from the clip library's table.
std::u16string_view TableDefault(SideCarXmlName key) {
  // An empty view stands both for a key the table does not hold and for one without a constant
  // default.
  for (const SideCarLeaf& leaf : SideCarLeaves())
    if (leaf.key == key && leaf.defaultText) return leaf.defaultText;
  return {};
}

// A refused value is only traced. The caller is not told, and the keys after it are still set.
void Set(VRAnalyzeClipMetaData& sideCar, SideCarXmlName key, std::u16string_view value) {
  if (!sideCar.SetValue(value, SideCarXmlNameText(key)))
    Trace("VRAppControl: the side-car refuses a value for " + hlx::text::Utf16ToUtf8(SideCarName(key)));
}

CUSharedPtr<CUStringWin> Get(const VRAnalyzeClipMetaData& sideCar, SideCarXmlName key) {
  return sideCar.GetValue(SideCarXmlNameText(key)).DynamicCastToString();
}

// A side-car read into a fresh analyser; empty when it does not read.
CUSharedPtr<VRAnalyzeClipMetaData> ReadSideCar(const std::u16string& sideCarPath) {
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  if (!sideCar) return {};
  if (CUFailed(sideCar->ReadFile(CUStringWin::CreateWithText(sideCarPath)))) {
    Trace("VRAppControl: the side-car " + hlx::text::Utf16ToUtf8(sideCarPath) + " does not read");
    return {};
  }
  return sideCar;
}

// The entry of a clip by its full name: the shown list of the kind first,
// then the kind's lists of both variants.
MediaFileInfo FindEntry(const CategorizeListModel* lists, const std::u16string& folder, std::u16string_view clipPath,
                        std::int32_t kind) {
  if (!lists) return {};
  const std::int32_t index = lists->findFullFileName(clipPath, kind);
  if (index >= 0) return lists->getMediaFileInfo(kind, index);
  // The fallback compares joined full paths, the 2D list before the other one. A kind other than
  // kVRMovieList is searched as stills.
  const bool stills = kind != kVRMovieList;
  for (const auto* list : {stills ? &lists->stillsList2D : &lists->moviesList2D,
                           stills ? &lists->stillsList : &lists->moviesList})
    for (const MediaFileInfo& entry : *list)
      if (VRJoinClipPath(folder, entry.GetFullPath()) == clipPath) return entry;
  // No match gives a default-made record, and CreateDefaultSideCar goes on with its category and
  // flags.
  return {};
}

// Folds two flags into one digit: no stabilisation data gives 0, data that is not compatible gives
// 1 and compatible data gives 2. The compatible flag counts only when there is data.
std::u16string Mode2Default(const MediaFileInfo& entry) {
  if (!entry.hasStabData) return u"0";
  return entry.isStabCompatible ? u"2" : u"1";
}

}  // namespace

// Builds the side-car in memory and writes it once at the end. Two records feed it: `info` from
// the caller gives the properties, frame count and timecodes, while `entry`, looked up in the
// model's lists by clip path, gives the clip category and the stabilisation flags.
CUResult VRAppControl::CreateDefaultSideCar(const std::u16string& sideCarPath, std::int32_t listKind,
                                            const MediaFileInfo& info) {
  using enum SideCarXmlName;
  const std::u16string clipPath = ClipPathOfSideCar(sideCarPath);
  const std::u16string folder = appModel ? appModel->FolderSelectPath : std::u16string();
  const MediaFileInfo entry =
      FindEntry(appModel ? appModel->categorizeListModel.get() : nullptr, folder, clipPath, listKind);

  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  if (!sideCar) return kSideCarNotSaved;
  sideCar->SetParallaxFlag(entry.clipCategory != kVRClipCategory2D);
  VRAnalyzeClipMetaData& s = *sideCar;

  Set(s, FileVersion, TableDefault(FileVersion));
  Set(s, Manufacturer, PropertyText(info, kClipPropertyManufacturer));
  Set(s, SerialNo, PropertyText(info, kClipPropertySerialNo));
  Set(s, ModelName, PropertyText(info, kClipPropertyModelName));
  Set(s, FirmVersion, PropertyText(info, kClipPropertyFirmVersion));
  Set(s, Lens, PropertyText(info, kClipPropertyLens));
  // Duration, frame count, in point and out point are set for movies only.
  if (listKind == kVRMovieList) {
    // Each point becomes a colon, so "00:01:10.12" would be stored as "00:01:10:12".
    std::u16string duration = PropertyText(info, kClipPropertyDuration);
    for (char16_t& c : duration)
      if (c == u'.') c = u':';
    Set(s, Duration, duration);
    Set(s, TotalFrames, Decimal(info.frameCount));
    const std::uint32_t first = info.startTimecode;
    // The out point is the last frame itself, not the one after it: a start of 100 with 50 frames
    // gives 149. Without the test, a frame count of 0 would give 99, which lies before the in
    // point.
    const std::uint32_t last = info.frameCount ? first + info.frameCount - 1 : first;
    Set(s, InPoint, HalvistaCommon::ConvertFrameToTimecodeText(first, info.isDropFrame, info.frameRateNumerator,
                                                               info.frameRateDenominator));
    Set(s, OutPoint, HalvistaCommon::ConvertFrameToTimecodeText(last, info.isDropFrame, info.frameRateNumerator,
                                                                info.frameRateDenominator));
  }
  for (SideCarXmlName key : {Status, Result, Version, AutoTilt, AutoRoll, Pan, Tilt, Roll, STAB_Status, Mode})
    Set(s, key, TableDefault(key));
  Set(s, Mode2, Mode2Default(entry));
  Set(s, LensMask, entry.clipCategory == 2 ? u"OFF" : u"ON");
  for (SideCarXmlName key : {ExportFormat, Crop, LensMask3DSBS}) Set(s, key, TableDefault(key));
  // These further keys are set only when the path itself is that of a raw side-car.
  if (IsRawSideCarPath(sideCarPath)) {
    for (SideCarXmlName key : {WBSetting, ColorTemperature, WBShift, X, Y, Frame, Exposure, ColorSpace, Gamma,
                               ISOSetting, ISOSpeed, SHARPNESS2_Status, Strength, Fineness, Threshold, Noise,
                               ChromaticAberration, PeripheralIllumination})
      Set(s, key, TableDefault(key));
  }
  // Nothing is written before this call. Its result goes straight back to the caller, and the
  // folder check compares it with kSideCarNotCreated.
  return s.WriteFile(sideCarPath, listKind);
}

// Compares texts and not numbers, so a stored "0250" does not match "250". An unreadable side-car
// or a missing value counts as no match.
bool VRAppControl::SideCarTotalFramesMatch(const std::u16string& sideCarPath, const std::u16string& totalFrames) {
  const CUSharedPtr<VRAnalyzeClipMetaData> sideCar = ReadSideCar(sideCarPath);
  if (!sideCar) return false;
  const CUSharedPtr<CUStringWin> value = Get(*sideCar, SideCarXmlName::TotalFrames);
  return value && value->View() == totalFrames;
}

// Reads the whole side-car, changes one value and writes it back. The out point is not brought
// back to the new end here, as CheckSideCarsOfFolder does in its own repair.
CUResult VRAppControl::RewriteSideCarTotalFrames(const std::u16string& sideCarPath, const std::u16string& totalFrames) {
  const CUSharedPtr<VRAnalyzeClipMetaData> sideCar = ReadSideCar(sideCarPath);
  if (!sideCar) return kSideCarNotOpened;
  Set(*sideCar, SideCarXmlName::TotalFrames, totalFrames);
  return sideCar->WriteFile(sideCarPath, kSideCarVideoMode);
}

// Reads the file afresh, so it judges what is on the disk and not what a caller has changed in
// memory. An unreadable side-car or a missing version counts as 0, and is then stale whenever the
// current version is not 0.
bool VRAppControl::IsCalibrationVersionStale(const std::u16string& clipPath) {
  const CUSharedPtr<VRAnalyzeClipMetaData> sideCar = ReadSideCar(SideCarPathOfClip(clipPath));
  double version = 0.0;
  if (sideCar)
    if (const CUSharedPtr<CUStringWin> value = Get(*sideCar, SideCarXmlName::Version))
      version = HalvistaCommon::ParseSideCarNumber(value->View());
  // Casting a double outside the range of int is undefined, so such values are clamped first:
  // 3000000000 becomes 2147483647. Within the range the fraction is cut off, and 2.9 counts as 2.
  const int stored = version >= 2147483647.0 ? 2147483647 : version <= -2147483648.0 ? -2147483647 - 1
                                                                                       : static_cast<int>(version);
  // A calibrationVersionOf that is set takes the place of the library's lookup.
  const int current = calibrationVersionOf ? calibrationVersionOf(clipPath) : GetOptraCalibrationVersion(clipPath);
  return stored != current;
}

// Takes the movies first, then the stills. A clip without a side-car gets a default one; an
// existing side-car is repaired in up to three steps on one object in memory, so a later write
// also carries the earlier changes. Messages come after a kind's loop, not once per clip.
void VRAppControl::CheckSideCarsOfFolder() {
  using enum SideCarXmlName;
  if (!appModel || !appModel->categorizeListModel) return;
  const CategorizeListModel& lists = *appModel->categorizeListModel;
  const std::u16string folder = appModel->FolderSelectPath;

  auto show = [&](int number) {
    if (showMessage) showMessage(number);
    else Trace("VRAppControl: message " + std::to_string(number));
  };

  for (const std::int32_t kind : {kVRMovieList, kVRStillList}) {
    const bool movies = kind == kVRMovieList;
    // The two variants are joined in a copy, which leaves the model's own lists as they are.
    std::vector<MediaFileInfo> entries = movies ? lists.moviesList2D : lists.stillsList2D;
    const auto& others = movies ? lists.moviesList : lists.stillsList;
    entries.insert(entries.end(), others.begin(), others.end());

    CUResult result = kSideCarSuccess;
    bool framesRepaired = false;
    for (const MediaFileInfo& entry : entries) {
      const std::u16string clipPath = VRJoinClipPath(folder, entry.GetFullPath());
      const std::u16string sideCarPath = SideCarPathOfClip(clipPath);
      if (!Exists(sideCarPath)) {
        result = CreateDefaultSideCar(sideCarPath, kind, entry);
        // A side-car just made from this entry skips the repairs below.
        continue;
      }
      CUSharedPtr<VRAnalyzeClipMetaData> sideCar = ReadSideCar(sideCarPath);
      if (!sideCar) continue;  // an unreadable side-car is left as it is
      sideCar->SetParallaxFlag(entry.clipCategory != kVRClipCategory2D);
      if (movies) {
        const std::u16string frames = Decimal(entry.frameCount);
        const CUSharedPtr<CUStringWin> stored = Get(*sideCar, TotalFrames);
        if (!stored || stored->View() != frames) {
          framesRepaired = true;
          Set(*sideCar, TotalFrames, frames);
          // An out point past the new end comes back to the last frame.
          const CUSharedPtr<CUStringWin> out = Get(*sideCar, OutPoint);
          // With a start of 100 and 50 frames this is 149: an out point at frame 180 moves to 149,
          // one at 120 stays. The out point is looked at only when the stored frame count
          // differed.
          const std::uint32_t last = entry.startTimecode + (entry.frameCount ? entry.frameCount - 1 : 0);
          if (out && HalvistaCommon::ConvertTimecodeTextToFrame(out->View(), entry.isDropFrame,
                                                                entry.frameRateNumerator,
                                                                entry.frameRateDenominator) > last)
            Set(*sideCar, OutPoint,
                HalvistaCommon::ConvertFrameToTimecodeText(last, entry.isDropFrame, entry.frameRateNumerator,
                                                           entry.frameRateDenominator));
          result = sideCar->WriteFile(sideCarPath, kind);
        }
      }
      if (IsCalibrationVersionStale(clipPath)) {
        // Result, version and the eight parameters are replaced together and go out in one write,
        // so the file does not pair an old result with a new version.
        Set(*sideCar, Result, u"0");
        Set(*sideCar, Version, u"0");
        for (SideCarXmlName key : {Param1, Param2, Param3, Param4, Param5, Param6, Param7, Param8})
          Set(*sideCar, key, u"");
        sideCar->WriteFile(sideCarPath, kind);
      }
      // Catches a side-car without a version when the current version is 0: the check above reads
      // the missing value as 0, finds both equal and leaves the key unset. After a reset the "0"
      // is already there, so nothing is written twice.
      const CUSharedPtr<CUStringWin> version = Get(*sideCar, Version);
      if (!version || version->View().empty()) {
        Set(*sideCar, Version, u"0");
        sideCar->WriteFile(sideCarPath, kind);
      }
    }
    if (result == kSideCarNotCreated) {
      show(kSideCarNotCreatedMessage);
      // Ends the whole check: when this happens after the movies, the stills are not looked at,
      // and the message about repaired frame counts is not shown.
      return;
    }
    if (framesRepaired) show(kFrameCountRepairedMessage);
  }
}
