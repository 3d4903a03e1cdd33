// The application controller's side-cars: the defaults of a new side-car
// and the check of a newly opened folder's side-cars.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/SideCarFormat.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/common/ISOSpeeds.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "app/clips/SideCarFile.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "platform/debug/Debug.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/text/Text.h"

namespace {

// Messages of the folder check.
constexpr int kFrameCountRepairedMessage = 2;
constexpr int kSideCarNotCreatedMessage = 3;

void Trace(const std::string& text) {
  if (hlx::debug::Enabled()) hlx::debug::Output(text);
}

// Only a path that is known not to be there counts as missing: a side-car
// that cannot be asked about (EIO, EACCES, ELOOP) is never replaced by the
// defaults, nor is one held for the session because it could not be
// written (the settings made on a write-protected card).
bool Exists(const std::u16string& path) {
  const std::string file = hlx::text::Utf16ToUtf8(path);
  if (HeldSideCar(file)) return true;
  struct stat st {};
  // errno is looked at only after stat has failed; the short circuit keeps a leftover value from
  // an earlier call out of the answer.
  return ::stat(file.c_str(), &st) == 0 || errno != ENOENT;
}

// A regular file the program may read whose content is refused as a
// side-car: empty, over the size limit, not well-formed, or without its root.
bool IsBrokenSideCar(const std::u16string& path) {
  const std::string bytes = hlx::text::Utf16ToUtf8(path);
  struct stat st {};
  // A file the program may not read would fail to open below and look broken, so the access check
  // comes first and answers "not broken". PrepareSideCar then leaves the file where it is.
  if (::stat(bytes.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(bytes.c_str(), R_OK) != 0) return false;
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  if (!sideCar) return false;
  const CUResult read = sideCar->ReadFile(CUStringWin::CreateWithText(path));
  return read == kSideCarNotOpened || read == kSideCarNotLoadable || read == kSideCarNoVideoClip;
}

// Renames the side-car to NAME.XML.broken, or NAME.XML.broken-2 and on when
// that name is taken: an earlier kept file is never replaced.
bool SetAside(const std::u16string& path) {
  constexpr int kAttempts = 100;
  const std::string from = hlx::text::Utf16ToUtf8(path);
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const std::string to = from + ".broken" + (attempt == 1 ? std::string() : "-" + std::to_string(attempt));
    // The first try is NAME.XML.broken and the hundredth NAME.XML.broken-100. EEXIST alone moves
    // on to the next name, because another error, such as a read-only disk, would not go away with
    // a different name.
    if (hlx::fs::RenameNoReplace(from, to) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

std::u16string Decimal(long long value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

std::u16string PropertyText(const MediaFileInfo& info, std::uint32_t id) {
  const auto it = info.propertyMap.find(id);
  return it == info.propertyMap.end() ? std::u16string() : it->second;
}

// The constant default of a key from the clip library's table.
std::u16string_view TableDefault(SideCarXmlName key) {
  for (const SideCarLeaf& leaf : SideCarLeaves())
    if (leaf.key == key && leaf.defaultText) return leaf.defaultText;
  return {};
}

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
  const bool stills = kind != kVRMovieList;
  for (const auto* list : {stills ? &lists->stillsList2D : &lists->moviesList2D,
                           stills ? &lists->stillsList : &lists->moviesList})
    for (const MediaFileInfo& entry : *list)
      if (VRJoinClipPath(folder, entry.GetFullPath()) == clipPath) return entry;
  // A default entry stands for a clip found in no list; CreateDefaultSideCar reads its category
  // and stabilisation flags without a further check.
  return {};
}

// The codes used throughout this file: 0 without stabilisation data, 1 with data but no second
// mode, 2 or 3 where the second mode is offered. A new side-car starts such a clip at 2.
std::u16string Mode2Default(const MediaFileInfo& entry) {
  if (!entry.hasStabData) return u"0";
  return entry.isStabCompatible ? u"2" : u"1";
}

}  // namespace

// Two records of the clip are used: info, handed in, gives the properties, frame count and
// timecodes, while entry, looked up in the lists by path, gives the category and the stabilisation
// flags. The keys are set in memory and reach the disk in the one WriteFile at the end, so an
// early return leaves no half-made file.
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
  if (listKind == kVRMovieList) {
    std::u16string duration = PropertyText(info, kClipPropertyDuration);
    for (char16_t& c : duration)
      if (c == u'.') c = u':';
    Set(s, Duration, duration);
    Set(s, TotalFrames, Decimal(info.frameCount));
    const std::uint32_t first = info.startTimecode;
    // The last frame is inclusive: a clip that starts at 1000 and has 50 frames ends at 1049. A
    // count of 0 skips the subtraction, which would put the out point one frame before the in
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
  if (IsRawSideCarPath(sideCarPath)) {
    for (SideCarXmlName key : {WBSetting, ColorTemperature, WBShift, X, Y, Frame, Exposure, ColorSpace, Gamma,
                               ISOSetting, ISOSpeed, SHARPNESS2_Status, Strength, Fineness, Threshold, Noise,
                               ChromaticAberration, PeripheralIllumination})
      Set(s, key, TableDefault(key));
  }
  return s.WriteFile(sideCarPath, listKind);
}

// Leaves a side-car that reads, or whose state cannot be judged, as it is and returns success. A
// missing one is made from the defaults; a broken one is first renamed, then replaced. setAside
// becomes true only after the rename, so a caller can tell a replacement from an untouched file,
// and it stays true when writing the replacement fails.
CUResult VRAppControl::PrepareSideCar(const std::u16string& sideCarPath, std::int32_t listKind,
                                      const MediaFileInfo& info, bool* setAside) {
  if (setAside) *setAside = false;
  if (!Exists(sideCarPath)) return CreateDefaultSideCar(sideCarPath, listKind, info);
  if (!IsBrokenSideCar(sideCarPath)) return kSideCarSuccess;
  Trace("VRAppControl: the side-car " + hlx::text::Utf16ToUtf8(sideCarPath) + " does not read; it is kept aside");
  // Writing the defaults without the rename would destroy the content that was to be kept, so a
  // failed rename ends here.
  if (!SetAside(sideCarPath)) return kSideCarNotCreated;
  if (setAside) *setAside = true;
  return CreateDefaultSideCar(sideCarPath, listKind, info);
}

// Compares text, not numbers: "0100" does not match "100". An unreadable side-car or a missing key
// counts as no match.
bool VRAppControl::SideCarTotalFramesMatch(const std::u16string& sideCarPath, const std::u16string& totalFrames) {
  const CUSharedPtr<VRAnalyzeClipMetaData> sideCar = ReadSideCar(sideCarPath);
  if (!sideCar) return false;
  const CUSharedPtr<CUStringWin> value = Get(*sideCar, SideCarXmlName::TotalFrames);
  return value && value->View() == totalFrames;
}

// Reads the whole document and writes it back with one key replaced, so the other settings
// survive. The video mode fits because CreateDefaultSideCar stores a frame total for movies only.
CUResult VRAppControl::RewriteSideCarTotalFrames(const std::u16string& sideCarPath, const std::u16string& totalFrames) {
  const CUSharedPtr<VRAnalyzeClipMetaData> sideCar = ReadSideCar(sideCarPath);
  if (!sideCar) return kSideCarNotOpened;
  Set(*sideCar, SideCarXmlName::TotalFrames, totalFrames);
  return sideCar->WriteFile(sideCarPath, kSideCarVideoMode);
}

// Reads the side-car afresh from the disk, so changes held in an open analyser and not yet written
// do not count. An unreadable file or a missing version is taken as 0.
bool VRAppControl::IsCalibrationVersionStale(const std::u16string& clipPath) {
  const CUSharedPtr<VRAnalyzeClipMetaData> sideCar = ReadSideCar(SideCarPathOfClip(clipPath));
  double version = 0.0;
  if (sideCar)
    if (const CUSharedPtr<CUStringWin> value = Get(*sideCar, SideCarXmlName::Version))
      version = HalvistaCommon::ParseSideCarNumber(value->View());
  const int stored = version >= 2147483647.0 ? 2147483647 : version <= -2147483648.0 ? -2147483647 - 1
                                                                                       : static_cast<int>(version);
  const int current = calibrationVersionOf ? calibrationVersionOf(clipPath) : GetOptraCalibrationVersion(clipPath);
  // A stored version above the current one is stale as well: the parameters count only for the
  // very version that made them.
  return stored != current;
}

// Returns what showMessage answers, or 0 when no message was shown. Repeated failures within one
// selection thus bring up one message, and the later ones are only traced.
int VRAppControl::TellSideCarNotWritten() {
  if (sideCarNotWrittenTold_) {
    Trace("VRAppControl: a side-car could not be written (already told for this selection)\n");
    return 0;
  }
  sideCarNotWrittenTold_ = true;
  if (showMessage) return showMessage(kSideCarNotCreatedMessage);
  Trace("VRAppControl: message " + std::to_string(kSideCarNotCreatedMessage) + "\n");
  return 0;
}

// Goes over the movies, then the stills. A missing side-car is made, a broken one replaced, and a
// readable one has its frame total, out point and calibration brought up to date. Messages wait
// until the end of a pass, so that one message covers the whole list.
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
    std::vector<MediaFileInfo> entries = movies ? lists.moviesList2D : lists.stillsList2D;
    const auto& others = movies ? lists.moviesList : lists.stillsList;
    entries.insert(entries.end(), others.begin(), others.end());

    // A side-car that could not be made anywhere in the pass stops the
    // check after it, whatever the later entries gave.
    bool notCreated = false;
    auto note = [&notCreated](CUResult result) { notCreated = notCreated || result == kSideCarNotCreated; };
    bool framesRepaired = false;
    for (const MediaFileInfo& entry : entries) {
      const std::u16string clipPath = VRJoinClipPath(folder, entry.GetFullPath());
      const std::u16string sideCarPath = SideCarPathOfClip(clipPath);
      if (!Exists(sideCarPath)) {
        note(CreateDefaultSideCar(sideCarPath, kind, entry));
        continue;
      }
      bool setAside = false;
      const CUResult prepared = PrepareSideCar(sideCarPath, kind, entry, &setAside);
      if (setAside || prepared != kSideCarSuccess) {
        note(prepared);
        framesRepaired = framesRepaired || setAside;
        continue;
      }
      CUSharedPtr<VRAnalyzeClipMetaData> sideCar = ReadSideCar(sideCarPath);
      if (!sideCar) continue;  // one that cannot be read now is left as it is
      sideCar->SetParallaxFlag(entry.clipCategory != kVRClipCategory2D);
      if (movies) {
        const std::u16string frames = Decimal(entry.frameCount);
        const CUSharedPtr<CUStringWin> stored = Get(*sideCar, TotalFrames);
        if (!stored || stored->View() != frames) {
          framesRepaired = true;
          Set(*sideCar, TotalFrames, frames);
          // An out point past the new end comes back to the last frame.
          const CUSharedPtr<CUStringWin> out = Get(*sideCar, OutPoint);
          // With a start of 1000 and 50 frames the last frame is 1049: a stored out point at 1100
          // moves back to 1049, one at 1020 stays.
          const std::uint32_t last = entry.startTimecode + (entry.frameCount ? entry.frameCount - 1 : 0);
          if (out && HalvistaCommon::ConvertTimecodeTextToFrame(out->View(), entry.isDropFrame,
                                                                entry.frameRateNumerator,
                                                                entry.frameRateDenominator) > last)
            Set(*sideCar, OutPoint,
                HalvistaCommon::ConvertFrameToTimecodeText(last, entry.isDropFrame, entry.frameRateNumerator,
                                                           entry.frameRateDenominator));
          note(sideCar->WriteFile(sideCarPath, kind));
        }
      }
      if (IsCalibrationVersionStale(clipPath)) {
        // Result 0 is what LoadSideCarIntoModels reads as no calibration, and what lets
        // SaveSettingsToSideCar store the next one. The eight parameters are emptied with it, so
        // that values of another version do not stay behind.
        Set(*sideCar, Result, u"0");
        Set(*sideCar, Version, u"0");
        for (SideCarXmlName key : {Param1, Param2, Param3, Param4, Param5, Param6, Param7, Param8})
          Set(*sideCar, key, u"");
        sideCar->WriteFile(sideCarPath, kind);
      }
      const CUSharedPtr<CUStringWin> version = Get(*sideCar, Version);
      // A missing version counts as 0 in IsCalibrationVersionStale. Where the current version is 0
      // too, the block above is skipped and the key is filled in here.
      if (!version || version->View().empty()) {
        Set(*sideCar, Version, u"0");
        sideCar->WriteFile(sideCarPath, kind);
      }
    }
    // Returning here leaves out message 2, and after a failed pass over the movies also the pass
    // over the stills.
    if (notCreated) {
      TellSideCarNotWritten();
      return;
    }
    if (framesRepaired) show(kFrameCountRepairedMessage);
  }
}

// ---- loading and saving ----

namespace {

// Casts before comparing, so that the comparison is made in the member's own type. The
// notification carries the member's address, which identifies the changed field.
template <class T, class V>
void SetIfChanged(const BaseModel& model, T& member, V value) {
  if (member == static_cast<T>(value)) return;
  member = static_cast<T>(value);
  model.NotifyDataChanged(&member);
}

// Notifies even when the value stays the same, unlike the function of this name in
// VRAppControlMovieOpen.cpp. Fields set this way therefore send a notification at each load that
// sets them.
template <class T, class V>
void SetAndNotify(const BaseModel& model, T& member, V value) {
  member = static_cast<T>(value);
  model.NotifyDataChanged(&member);
}

std::u16string TextOr(const VRAnalyzeClipMetaData& sideCar, SideCarXmlName key, std::u16string_view fallback) {
  const CUSharedPtr<CUStringWin> value = Get(sideCar, key);
  return value ? std::u16string(value->View()) : std::u16string(fallback);
}

// An absent key gives the fallback, but text that parses to NaN gives 0. The limits are tested
// before the cast, because casting a double outside the int range is undefined. Fractions are cut
// towards zero: 3.9 gives 3 and -3.9 gives -3.
std::int32_t IntOr(const VRAnalyzeClipMetaData& sideCar, SideCarXmlName key, std::int32_t fallback) {
  const CUSharedPtr<CUStringWin> value = Get(sideCar, key);
  if (!value) return fallback;
  const double v = HalvistaCommon::ParseSideCarNumber(value->View());
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(v);
}

double NumberOr(const VRAnalyzeClipMetaData& sideCar, SideCarXmlName key, double fallback) {
  const CUSharedPtr<CUStringWin> value = Get(sideCar, key);
  return value ? HalvistaCommon::ParseSideCarNumber(value->View()) : fallback;
}

// The highest offered speed at or below `iso`, the nearer end outside them.
std::int32_t IsoStep(std::int32_t iso) { return VRISOSpeeds::At(VRISOSpeeds::PositionOf(iso)); }

// Undoes position * 100 + 2000: 5250 is cut to 5200 and gives 32. The clamp keeps the result
// within 0 to 130.
std::int32_t ColorTemperatureIndex(std::int32_t kelvin) {
  kelvin = std::clamp(kelvin, 2000, 15000);
  return (kelvin / 100 * 100 - 2000) / 100;
}

// Maps -10.0 to 10.0 onto 0 to 200 with 100 as neutral: 0.5 gives 105. NaN is replaced before the
// clamp, which would let it through to a cast that is undefined for it.
std::int32_t WhiteBalanceShiftIndex(double shift) {
  double v = shift * 10.0;
  if (!(v == v)) v = 0.0;
  v = std::clamp(v, -100.0, 100.0);
  return static_cast<std::int32_t>(v) + 100;
}

// Automatic horizon correction: the clip records carry no capability flag
// for it, so every clip offers it.
bool OffersAutoHorizon(const MediaFileInfo&) { return true; }
bool SupportsStab(const MediaFileInfo& entry) { return entry.hasStabData; }
bool OffersSecondStabMode(const MediaFileInfo& entry) { return entry.isStabCompatible; }

// The shortest decimal text without exponent that reads back as the same
// number, locale-free.
std::u16string ShortestNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  return std::u16string(buffer, result.ptr);
}

// The value with a fixed number of decimals, locale-free (the GUI runs
// under the user's locale, whose decimal separator may be a comma).
std::u16string Fixed(double value, int decimals) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::u16string(buffer, result.ptr);
}

std::u16string OnOff(bool on) { return on ? u"ON" : u"OFF"; }

}  // namespace

// The index belongs to the list of the current mode, so it is looked up there. Without a selection
// a default entry comes back, and the load and save methods then work with its default category
// and flags.
MediaFileInfo VRAppControl::SelectedEntry() const {
  if (!appModel || !appModel->categorizeListModel) return {};
  const CategorizeListModel& lists = *appModel->categorizeListModel;
  if (lists.fileSelectedIndex < 0) {
    Trace("CategorizeListModel::GetCurrentMediaInfo[" + std::to_string(lists.fileSelectedIndex) + "]");
    return {};
  }
  return lists.getMediaFileInfo(appModel->CurrentMode, lists.fileSelectedIndex);
}

bool VRAppControl::StabParamsExist(const std::u16string& clipPath, std::int32_t mode) const {
  if (hasStabParams) return hasStabParams(clipPath, mode);
  return HLXOptraDLL::HasOptraParamEx(clipPath.c_str(), static_cast<StabParamMode>(mode));
}

// Being compatible with either mode 2 or mode 3 is enough. The callers look up the parameters of
// other clips under mode 1.
bool VRAppControl::ClipStabCompatible(const std::u16string& clipPath) const {
  if (isStabCompatible) return isStabCompatible(clipPath);
  return HLXOptraDLL::IsStabCompatibleEx(clipPath.c_str(), StabParamMode_2) ||
         HLXOptraDLL::IsStabCompatibleEx(clipPath.c_str(), StabParamMode_3);
}

// Carries a side-car over to the setting and view models, with a default for an absent key. The
// category, timecode base and stabilisation flags come from the selected list entry, not from the
// path, so the clip has to be selected before this is called with its side-car.
void VRAppControl::LoadSideCarIntoModels(const std::u16string& sideCarPath) {
  using enum SideCarXmlName;
  if (!appModel || !appModel->settingModel) return;
  SettingModel& m = *appModel->settingModel;
  const MediaFileInfo entry = SelectedEntry();

  // An unreadable side-car reads as an empty one: the defaults apply.
  CUSharedPtr<VRAnalyzeClipMetaData> read = ReadSideCar(sideCarPath);
  if (!read) read = VRAnalyzeClipMetaData::Create();
  if (!read) return;
  // Kept as the open document into which WriteCalibrationResult puts its keys.
  analyzer = read;
  const VRAnalyzeClipMetaData& s = *read;

  // Horizon and parallax; the older single horizon key wins.
  const CUSharedPtr<CUStringWin> older = Get(s, HorizontalCorrection);
  const std::u16string tilt = older ? std::u16string(older->View()) : TextOr(s, AutoTilt, u"OFF");
  const std::u16string roll = older ? std::u16string(older->View()) : TextOr(s, AutoRoll, u"OFF");
  // Horizon text other than OFF turns the switch on, while the parallax switch below needs the
  // exact text ON.
  SetIfChanged(m, m.HorizontalCorrectionTilt, OffersAutoHorizon(entry) && tilt != u"OFF");
  SetIfChanged(m, m.HorizontalCorrectionRoll, OffersAutoHorizon(entry) && roll != u"OFF");
  SetIfChanged(m, m.ParallaxCorrection, TextOr(s, Status, u"ON") == u"ON");
  SetIfChanged(m, m.PanValue, IntOr(s, Pan, 0));
  SetIfChanged(m, m.TitlValue, IntOr(s, Tilt, 0));
  SetIfChanged(m, m.RollValue, IntOr(s, Roll, 0));

  // The calibration result, without notification.
  const CUSharedPtr<CUStringWin> result = Get(s, Result);
  // Cleared before the cases are told apart, so that the parameters of the clip shown before
  // cannot stay when this one has no result or a failed one.
  m.calibrationParameters.fill(0.0);
  m.calibrationVersion = 0;
  if (!result || result->View() == u"0") {
    m.calibrationNone = true;
    m.calibrationKind = 0;
  } else if (result->View() == u"1" || result->View() == u"2") {
    m.calibrationNone = false;
    m.calibrationKind = result->View() == u"1" ? 1 : 2;
    m.calibrationVersion = IntOr(s, Version, 0);
    constexpr SideCarXmlName params[8] = {Param1, Param2, Param3, Param4, Param5, Param6, Param7, Param8};
    for (int i = 0; i < 8; ++i) m.calibrationParameters[i] = NumberOr(s, params[i], 0.0);
  } else {
    // Another text counts as a failed calibration, kind 3: a result is present, with its
    // parameters left at zero.
    m.calibrationNone = false;
    m.calibrationKind = 3;
  }

  // Trims of movies, relative to the clip's first frame.
  if (appModel->viewModel && appModel->CurrentMode == kVRVideoMode) {
    ViewModel& view = *appModel->viewModel;
    // Both sides become signed 64-bit before the subtraction, so a point before the clip's start
    // gives a negative number instead of wrapping around: with a start of 1000, a point at 1010
    // gives 10 and one at 990 gives -10.
    auto frameOf = [&](const CUSharedPtr<CUStringWin>& text) {
      return static_cast<std::int64_t>(HalvistaCommon::ConvertTimecodeTextToFrame(
                 text->View(), entry.isDropFrame, entry.frameRateNumerator, entry.frameRateDenominator)) -
             static_cast<std::int64_t>(entry.startTimecode);
    };
    // Without a stored trim the whole clip is in: no trim of the clip shown
    // before stays.
    const CUSharedPtr<CUStringWin> in = Get(s, InPoint);
    const CUSharedPtr<CUStringWin> out = Get(s, OutPoint);
    view.inFrame = in ? frameOf(in) : 0;
    // The out frame is inclusive: 50 frames give 49. A count of 0 gives 0, not -1.
    view.outFrame = out ? frameOf(out) : entry.frameCount ? static_cast<std::int64_t>(entry.frameCount) - 1 : 0;
  }

  if (IsRawSideCarPath(sideCarPath)) {
    SetAndNotify(m, m.WhiteBalanceValue, TextOr(s, WBSetting, u"Record"));
    SetIfChanged(m, m.WBXValue, IntOr(s, X, 0));
    SetIfChanged(m, m.WBYValue, IntOr(s, Y, 0));
    // -1 means that no frame was picked for the white balance; handleSelectNewVideoFile then skips
    // the pick.
    m.whiteBalancePick = IntOr(s, Frame, -1);
    SetAndNotify(m, m.ColorTempValue, ColorTemperatureIndex(IntOr(s, ColorTemperature, 5200)));
    SetAndNotify(m, m.WhiteBalanceShiftValue, WhiteBalanceShiftIndex(NumberOr(s, WBShift, 0.0)));
    SetAndNotify(m, m.BrightnessValue, HalvistaCommon::ConvertBrightnessToIndex(NumberOr(s, Exposure, 0.0)));
    SetAndNotify(m, m.ColorSpaceValue, TextOr(s, ColorSpace, u"KinoraGamut"));
    SetAndNotify(m, m.GammaValue, TextOr(s, Gamma, u"TovinLog2"));
    m.setISOSetting(TextOr(s, ISOSetting, u"Record"));
    SetIfChanged(m, m.ISOSpeed, IsoStep(IntOr(s, ISOSpeed, 800)));
    SetAndNotify(m, m.SharpnessState, TextOr(s, SHARPNESS2_Status, u"OFF") == u"ON");
    SetAndNotify(m, m.SharpnessValueStrength, IntOr(s, Strength, 0));
    SetAndNotify(m, m.SharpnessValueFineness, IntOr(s, Fineness, 5));
    SetAndNotify(m, m.SharpnessValueThreshold, std::clamp(IntOr(s, Threshold, 2), 0, 10));
    SetAndNotify(m, m.NR, std::clamp(IntOr(s, Noise, 0), 0, 3));
    // Loading is not a change of the user's: the change mask stays as it is.
    SetAndNotify(m, m.ChromaticAberratio, TextOr(s, ChromaticAberration, u"OFF") == u"ON");
    SetAndNotify(m, m.AmbientLight, TextOr(s, PeripheralIllumination, u"OFF") == u"ON");
  }

  // Stabilisation.
  std::int32_t mode2 = 0;
  // Where the clip offers the second mode, the stored text chooses between 2 and 3. Elsewhere the
  // text is ignored and the clip's own data decide between 1 and 0.
  if (OffersSecondStabMode(entry)) mode2 = TextOr(s, Mode2, u"2") == u"2" ? 2 : 3;
  else mode2 = SupportsStab(entry) ? 1 : 0;
  SetIfChanged(m, m.BlurMode2, mode2);
  const std::u16string clipPath = ClipPathOfSideCar(sideCarPath);
  // A queued clip may not have its parameters yet, so it shows as on without the StabParamsExist
  // check made below.
  if (m.isStabQueued(clipPath)) {
    SetIfChanged(m, m.BlurState, true);
  } else {
    const std::u16string status = TextOr(s, STAB_Status, u"OFF");
    if (status == u"OFF") {
      SetIfChanged(m, m.BlurState, false);
    } else if (status == u"ON") {
      const std::int32_t mode = ClipStabCompatible(clipPath) ? mode2 : 1;
      SetIfChanged(m, m.BlurState, SupportsStab(entry) && StabParamsExist(clipPath, mode));
    }
  }
  SetIfChanged(m, m.BlurMode, TextOr(s, Mode, u"2") == u"2" ? 2 : 1);
  SetIfChanged(m, m.LensMask, TextOr(s, LensMask, u"ON") == u"ON" && entry.clipCategory != 2);

  // Export format.
  std::u16string format = TextOr(s, ExportFormat, TextOr(s, Export, u"VR"));
  // The older Export key counts when ExportFormat is absent. A format that does not fit the clip's
  // category falls back to VR, so an SBS text in a 2D clip's side-car has no effect.
  if (!HalvistaCommon::IsExportFormatTextOfType(entry.clipCategory, CUStringWin::CreateWithText(format)))
    format = u"VR";
  const std::u16string crop = TextOr(s, Crop, u"16_9");
  bool layoutChanged = false;
  if (entry.clipCategory == kVRClipCategory2D) {
    const bool on = format == u"2DTheater";
    // The positions follow the crop table in SaveSettingsToSideCar: 4_3 is 1, 9_16 is 2 and 3_4 is
    // 3. Unknown text gives 0, which is 16_9.
    const std::int32_t trimming = crop == u"4_3" ? 1 : crop == u"9_16" ? 2 : crop == u"3_4" ? 3 : 0;
    // Worked out before the two setters below overwrite the old values. A different crop counts
    // only while the crop format is on: with VR before and after, a change from 16_9 to 4_3 does
    // not count as a new layout.
    layoutChanged = m.FormatOutput2D != on || (on && m.Trimming2D != trimming);
    SetIfChanged(m, m.FormatOutput2D, on);
    SetIfChanged(m, m.Trimming2D, trimming);
  } else {
    const bool on = format == u"3DSBS";
    const std::int32_t trimming = crop == u"8_9" ? 1 : crop == u"16_9" ? 0 : 2;
    layoutChanged = m.FormatOutput != on || (on && m.Trimming != trimming);
    SetIfChanged(m, m.FormatOutput, on);
    SetIfChanged(m, m.Trimming, trimming);
    SetIfChanged(m, m.LensMask3DSBS, TextOr(s, LensMask3DSBS, u"ON") == u"ON");
  }
  if (layoutChanged) appModel->outputLayoutChanged = true;
}

// Changes the open analyser in memory; the caller writes the file. The array must hold eight
// values. Kind 0 means no result and leaves the keys as they are.
void VRAppControl::WriteCalibrationResult(const double parameters[8], std::int32_t kind) {
  using enum SideCarXmlName;
  if (kind == 0 || !analyzer) return;
  VRAnalyzeClipMetaData& s = *analyzer;
  Set(s, Result, kind == 1 ? u"1" : kind == 2 ? u"2" : u"3");
  // The eight always go with the result, so that no older parameters stay
  // beside a new result; the readers take small ones for no result.
  constexpr SideCarXmlName keys[8] = {Param1, Param2, Param3, Param4, Param5, Param6, Param7, Param8};
  for (int i = 0; i < 8; ++i) Set(s, keys[i], ShortestNumber(parameters[i]));
}

// Puts the models back into the side-car, the reverse of LoadSideCarIntoModels. The file is read
// again and changed key by key, so that keys not set here keep what is stored.
CUResult VRAppControl::SaveSettingsToSideCar(const std::u16string& sideCarPath) {
  using enum SideCarXmlName;
  if (!appModel || !appModel->settingModel) return kSideCarNotSaved;
  const SettingModel& m = *appModel->settingModel;
  const MediaFileInfo entry = SelectedEntry();
  CUSharedPtr<VRAnalyzeClipMetaData> read = ReadSideCar(sideCarPath);
  if (!read) {
    // A broken side-car is kept aside and the settings go into a new one;
    // one that cannot be read for another reason is not overwritten.
    bool setAside = false;
    const std::int32_t kind = appModel->CurrentMode == kVRImageMode ? kVRStillList : kVRMovieList;
    if (PrepareSideCar(sideCarPath, kind, entry, &setAside) == kSideCarSuccess && setAside)
      read = ReadSideCar(sideCarPath);
    if (!read) return kSideCarNotOpened;
  }
  read->SetParallaxFlag(entry.clipCategory != kVRClipCategory2D);
  // From here on analyzer and s are the same document, so what WriteCalibrationResult puts into
  // analyzer further down goes out with the WriteFile at the end.
  analyzer = read;
  VRAnalyzeClipMetaData& s = *read;

  Set(s, Status, OnOff(m.ParallaxCorrection));
  Set(s, AutoTilt, OnOff(m.HorizontalCorrectionTilt));
  Set(s, AutoRoll, OnOff(m.HorizontalCorrectionRoll));
  Set(s, Pan, Decimal(m.PanValue));
  Set(s, Tilt, Decimal(m.TitlValue));
  Set(s, Roll, Decimal(m.RollValue));
  const std::int32_t workingMode = appModel->CurrentMode;
  if (workingMode == kVRVideoMode && appModel->viewModel) {
    const ViewModel& view = *appModel->viewModel;
    // Adds back the start that LoadSideCarIntoModels took off: frame 10 of a clip starting at 1000
    // is stored as the timecode of 1010.
    auto timecode = [&](std::int64_t frame) {
      return HalvistaCommon::ConvertFrameToTimecodeText(static_cast<std::uint32_t>(frame + entry.startTimecode),
                                                        entry.isDropFrame, entry.frameRateNumerator,
                                                        entry.frameRateDenominator);
    };
    Set(s, InPoint, timecode(view.inFrame));
    Set(s, OutPoint, timecode(view.outFrame));
  }

  const std::u16string clipPath = ClipPathOfSideCar(sideCarPath);
  const std::u16string selectedPath =
      VRJoinClipPath(appModel->FolderSelectPath, entry.GetFullPath());
  std::int32_t mode = 1;
  // The model's mode belongs to the selected clip; for the side-car of another clip the mode
  // stored in it is used.
  if (selectedPath == clipPath) mode = m.BlurMode2;
  else if (OffersSecondStabMode(entry)) mode = TextOr(s, Mode2, u"2") == u"2" ? 2 : 3;
  const bool stabOn = SupportsStab(entry) && m.BlurState &&
                      (StabParamsExist(clipPath, ClipStabCompatible(clipPath) ? mode : 1) || m.isStabQueued(clipPath));
  Set(s, STAB_Status, OnOff(stabOn));
  Set(s, Mode, m.BlurMode == 1 ? u"1" : u"2");
  if (OffersSecondStabMode(entry)) Set(s, Mode2, m.BlurMode2 == 2 ? u"2" : u"3");
  else Set(s, Mode2, SupportsStab(entry) ? u"1" : u"0");
  Set(s, LensMask, OnOff(m.LensMask && !m.FormatOutput));
  // The model's calibration goes in only where the file says 0, no result. A result already in the
  // file is kept, and a model without one (kind 0) writes nothing.
  if (const CUSharedPtr<CUStringWin> result = Get(s, Result); result && result->View() == u"0")
    WriteCalibrationResult(m.calibrationParameters.data(), m.calibrationKind);

  if (IsRawSideCarPath(sideCarPath)) {
    // Empty texts are replaced by the defaults that LoadSideCarIntoModels uses for absent keys.
    Set(s, WBSetting, m.WhiteBalanceValue.empty() ? u"Record" : m.WhiteBalanceValue);
    Set(s, X, Decimal(m.WBXValue));
    Set(s, Y, Decimal(m.WBYValue));
    Set(s, Frame, Decimal(m.whiteBalancePick));
    Set(s, ColorTemperature, Decimal(static_cast<long long>(m.ColorTempValue) * 100 + 2000));
    // Snapped towards zero to steps of 0.5 before it is written: position 107 is stored as "0.5"
    // and loads as 105.
    Set(s, WBShift, Fixed(((m.WhiteBalanceShiftValue - 100) / 5 * 5) / 10.0, 1));
    Set(s, Exposure, Fixed((m.BrightnessValue - 300) / 100.0, 2));
    Set(s, ColorSpace, m.ColorSpaceValue.empty() ? u"KinoraGamut" : m.ColorSpaceValue);
    Set(s, Gamma, m.GammaValue.empty() ? u"TovinLog2" : m.GammaValue);
    Set(s, ISOSetting, m.ISOSetting.empty() ? u"Record" : m.ISOSetting);
    Set(s, ISOSpeed, Decimal(m.ISOSpeed));
    Set(s, SHARPNESS2_Status, OnOff(m.SharpnessState));
    Set(s, Strength, Decimal(m.SharpnessValueStrength));
    Set(s, Fineness, Decimal(m.SharpnessValueFineness));
    Set(s, Threshold, Decimal(m.SharpnessValueThreshold));
    Set(s, Noise, Decimal(m.NR));
    Set(s, ChromaticAberration, OnOff(m.ChromaticAberratio));
    Set(s, PeripheralIllumination, OnOff(m.AmbientLight));
  }

  if (entry.clipCategory == kVRClipCategory2D) {
    Set(s, ExportFormat, m.FormatOutput2D ? u"2DTheater" : u"VR");
    static constexpr const char16_t* crops[] = {u"16_9", u"4_3", u"9_16", u"3_4"};
    Set(s, Crop, m.Trimming2D >= 0 && m.Trimming2D <= 3 ? crops[m.Trimming2D] : u"16_9");
  } else {
    Set(s, ExportFormat, m.FormatOutput ? u"3DSBS" : u"VR");
    static constexpr const char16_t* crops[] = {u"16_9", u"8_9", u"None"};
    Set(s, Crop, m.Trimming >= 0 && m.Trimming <= 2 ? crops[m.Trimming] : u"16_9");
    Set(s, LensMask3DSBS, OnOff(m.LensMask3DSBS));
  }
  return s.WriteFile(sideCarPath, workingMode);
}

// Writes the settings whose bits are in the change mask to the clips at the given positions of the
// current mode's list. Other settings stay as stored, apart from the older export key moved over
// below. Limits of the clip itself, such as its category or absent correction data, are applied
// per clip, so the same switch can end up differently in two side-cars.
CUResult VRAppControl::ApplySettingChangesToClips(const std::vector<std::int32_t>& indices) {
  using enum SideCarXmlName;
  CUResult last = kSideCarSuccess;
  if (!appModel || !appModel->settingModel || !appModel->categorizeListModel) return last;
  SettingModel& m = *appModel->settingModel;
  const CategorizeListModel& lists = *appModel->categorizeListModel;
  const std::int32_t workingMode = appModel->CurrentMode;
  const std::uint32_t mask = m.UserChangedFlags;
  const std::u16string selectedPath = VRJoinClipPath(appModel->FolderSelectPath, SelectedEntry().GetFullPath());

  for (const std::int32_t index : indices) {
    const MediaFileInfo entry = lists.getMediaFileInfo(workingMode, index);
    const std::u16string clipPath = lists.getFullFileName(workingMode, index);
    if (clipPath.empty()) continue;
    const std::u16string sideCarPath = SideCarPathOfClip(clipPath);
    PrepareSideCar(sideCarPath, workingMode, entry);
    CUSharedPtr<VRAnalyzeClipMetaData> read = ReadSideCar(sideCarPath);
    if (!read) {
      last = kSideCarNotOpened;
      continue;
    }
    read->SetParallaxFlag(entry.clipCategory != kVRClipCategory2D);
    VRAnalyzeClipMetaData& s = *read;
    const bool raw = IsRawSideCarPath(sideCarPath);
    // Taken before the blur step below may rewrite STAB_Status: the lens mask steps go by the
    // state the side-car had on entry.
    const bool stabOff = TextOr(s, STAB_Status, u"OFF") == u"OFF";

    if (mask & kVRChangedParallax) Set(s, Status, OnOff(m.ParallaxCorrection));
    if (OffersAutoHorizon(entry)) {
      if (mask & kVRChangedHorizontalTilt) Set(s, AutoTilt, OnOff(m.HorizontalCorrectionTilt));
      if (mask & kVRChangedHorizontalRoll) Set(s, AutoRoll, OnOff(m.HorizontalCorrectionRoll));
    }
    if (SupportsStab(entry)) {
      if (mask & kVRChangedBlurMode) Set(s, Mode, m.BlurMode == 1 ? u"1" : u"2");
      // Comes before the blur step, which reads Mode2 back to choose the parameters to look for.
      if (mask & kVRChangedStabilisationMode)
        Set(s, Mode2, OffersSecondStabMode(entry) ? (m.BlurMode2 == 2 ? u"2" : u"3") : u"1");
    }
    if (mask & kVRChangedBlur) {
      std::int32_t mode = 0;
      if (OffersSecondStabMode(entry)) mode = TextOr(s, Mode2, u"2") == u"2" ? 2 : 3;
      else mode = SupportsStab(entry) ? 1 : 0;
      const bool on = SupportsStab(entry) && m.BlurState &&
                      (StabParamsExist(clipPath, ClipStabCompatible(clipPath) ? mode : 1) || m.isStabQueued(clipPath));
      Set(s, STAB_Status, OnOff(on));
    }
    if ((mask & kVRChangedLensMask) && stabOff) Set(s, LensMask, OnOff(entry.clipCategory == 1 && m.LensMask));
    if (raw) {
      if (mask & kVRChangedColorSpace)
        Set(s, ColorSpace, m.ColorSpaceValue.empty() ? u"KinoraGamut" : m.ColorSpaceValue);
      if (mask & kVRChangedGamma) {
        const std::u16string gamma = m.GammaValue.empty() ? u"TovinLog2" : m.GammaValue;
        // ColorSpace has been updated above if it changed too, so the gamma is tested against the
        // gamut the clip will have. A gamma outside that gamut's list, or a side-car without a
        // gamut, leaves the stored gamma in place.
        if (const CUSharedPtr<CUStringWin> space = Get(s, ColorSpace)) {
          const auto allowed = HalvistaCommon::GetGammaListForGamut(space->View());
          if (std::find(allowed.begin(), allowed.end(), gamma) != allowed.end()) Set(s, Gamma, gamma);
        }
      }
      // A clip whose record offers no correction gets OFF even when the switch is on.
      if (mask & kVRChangedChromaticAberration)
        Set(s, ChromaticAberration, OnOff(entry.chromaticAberrationAvailable != 0 && m.ChromaticAberratio));
      if (mask & kVRChangedAmbientLight)
        Set(s, PeripheralIllumination, OnOff(entry.ambientLightAvailable != 0 && m.AmbientLight));
    }

    // The export format as the side-car has it, the older key moved over.
    std::u16string format;
    if (const CUSharedPtr<CUStringWin> f = Get(s, ExportFormat)) {
      format = std::u16string(f->View());
    } else if (const CUSharedPtr<CUStringWin> older = Get(s, Export)) {
      format = std::u16string(older->View());
      Set(s, ExportFormat, format);
    }
    if (!HalvistaCommon::IsExportFormatTextOfType(entry.clipCategory, CUStringWin::CreateWithText(format)))
      format = u"VR";
    const bool flat = entry.clipCategory == kVRClipCategory2D;
    // True when this pass turns the crop format on for the clip; format still holds the text from
    // before it.
    const bool setsFormat = (mask & kVRChangedFormatOutput) && (flat ? m.FormatOutput2D : m.FormatOutput);
    // A crop is stored only for a clip that has, or is getting, the format it belongs to: a 2D
    // clip staying at VR keeps its old Crop.
    if (mask & kVRChangedTrimming) {
      if (flat && (setsFormat || format == u"2DTheater")) {
        static constexpr const char16_t* crops[] = {u"16_9", u"4_3", u"9_16", u"3_4"};
        Set(s, Crop, m.Trimming2D >= 0 && m.Trimming2D <= 3 ? crops[m.Trimming2D] : u"16_9");
      } else if (!flat && (setsFormat || format == u"3DSBS")) {
        static constexpr const char16_t* crops[] = {u"16_9", u"8_9", u"None"};
        Set(s, Crop, m.Trimming >= 0 && m.Trimming <= 2 ? crops[m.Trimming] : u"16_9");
      }
    }
    if ((mask & kVRChangedLensMask3DSBS) && stabOff) {
      const bool sbsNone = (format == u"3DSBS" || setsFormat) &&
                           (TextOr(s, Crop, u"16_9") == u"None" || ((mask & kVRChangedTrimming) && m.Trimming == 2));
      if (entry.clipCategory == 2 || (entry.clipCategory == 1 && sbsNone))
        Set(s, LensMask3DSBS, OnOff(m.LensMask3DSBS));
    }
    if (mask & kVRChangedFormatOutput)
      Set(s, ExportFormat, flat ? (m.FormatOutput2D ? u"2DTheater" : u"VR") : (m.FormatOutput ? u"3DSBS" : u"VR"));
    last = s.WriteFile(sideCarPath, workingMode);
    // When the selected clip is among those written, the open analyser is replaced too; otherwise
    // it would go on holding the values from before this pass.
    if (clipPath == selectedPath) analyzer = read;
  }
  // The mask was copied before the loop. Clearing the flags here means that the next call carries
  // only the changes made after this one.
  m.UserChangedFlags = 0;
  return last;
}

// Puts a result and the version that made it into the file in one write, so that
// IsCalibrationVersionStale does not meet the one without the other.
CUResult VRAppControl::StoreCalibrationResult(const std::u16string& sideCarPath, const double parameters[8],
                                              std::int32_t kind) {
  CUSharedPtr<VRAnalyzeClipMetaData> read = ReadSideCar(sideCarPath);
  if (!read) return kSideCarNotOpened;
  if (appModel) read->SetParallaxFlag(appModel->currentClip.clipCategory != kVRClipCategory2D);
  // Has to be set before WriteCalibrationResult, which writes into analyzer and takes no document
  // of its own.
  analyzer = read;
  const std::u16string clipPath = ClipPathOfSideCar(sideCarPath);
  // A failed or absent calibration is stored with version 0, so it reads as stale while the
  // current version is not 0, and opening the clip then asks for a new calibration.
  const int version = kind == 0 || kind == 3 ? 0
                      : calibrationVersionOf ? calibrationVersionOf(clipPath)
                                             : GetOptraCalibrationVersion(clipPath);
  Set(*read, SideCarXmlName::Version, Decimal(version));
  WriteCalibrationResult(parameters, kind);
  return read->WriteFile(sideCarPath, appModel ? appModel->CurrentMode : kSideCarVideoMode);
}

// Changes the one key and leaves the models and the open analyser alone. A side-car that cannot be
// read is passed over, and the clips after it are still handled.
CUResult VRAppControl::SwitchOffStabilisation(const std::vector<std::u16string>& clipPaths) {
  CUResult last = kSideCarSuccess;
  for (const std::u16string& clipPath : clipPaths) {
    const std::u16string sideCarPath = SideCarPathOfClip(clipPath);
    CUSharedPtr<VRAnalyzeClipMetaData> read = ReadSideCar(sideCarPath);
    if (!read) {
      last = kSideCarNotOpened;
      continue;
    }
    Set(*read, SideCarXmlName::STAB_Status, u"OFF");
    last = read->WriteFile(sideCarPath, kSideCarVideoMode);
  }
  return last;
}
