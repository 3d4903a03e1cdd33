// The still export's checks before it starts and its size estimate.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "app/exportui/VRExportImageController.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "platform/text/Text.h"

namespace {

// Paths of this many characters or more are refused.
constexpr std::size_t kPathLimit = 260;
// A typed or own base name of more characters is refused.
constexpr std::size_t kNameLimit = 50;
// Estimates are in gigabytes of 10^9 bytes.
constexpr double kBytesPerGigabyte = 1000000000.0;

CUSharedPtr<CUStringWin> Wide(std::u16string_view text) { return VRExportWide(text); }
bool Exists(std::u16string_view path) { return VRExportPathExists(path); }

// The first refusal of a name by characters, device names and its start;
// 0 when it passes.
int CharacterRefusal(const std::u16string& name) {
  // The order decides the number: a name that fails both the character and the device name test
  // reports 11. The start is tested last and shares 11 with the characters.
  if (HalvistaCommon::CheckCtypeName(name, RefusedFileNameCharacters)) return 11;
  if (HalvistaCommon::IsNameInList(name, ReservedDeviceNames)) return 12;
  if (HalvistaCommon::StartsWithDot(Wide(name)) || HalvistaCommon::StartsWithSpace(Wide(name))) return 11;
  return 0;
}

// Cuts at the last dot, so "a.b.JPG" gives "a.b" and ".JPG" gives an empty name; a name without a
// dot comes back whole.
std::u16string BaseName(const std::u16string& name) {
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

}  // namespace

// Builds the name from local time as year, month name, then two digits each for day, hour, minute
// and second. In a UTC zone, 0 seconds gives 1970January01000000. Two calls in the same second
// give the same stamp.
std::u16string VRStillProbeStamp(std::int64_t secondsSince1970) {
  // English month names whatever the locale, so the name is the same
  // everywhere and holds only ASCII.
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  const auto now = static_cast<std::time_t>(secondsSince1970);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[128];
  std::snprintf(stamp, sizeof stamp, "%04d%s%02d%02d%02d%02d", local.tm_year + 1900,
                kMonths[local.tm_mon >= 0 && local.tm_mon < 12 ? local.tm_mon : 0], local.tm_mday, local.tm_hour,
                local.tm_min, local.tm_sec);
  return std::u16string(stamp, stamp + std::char_traits<char>::length(stamp));
}

// Returns true when the export must not start; the first check that fails ends the run, so at most
// one message is shown. Needs a non-null export model, which DoExportImages tests first. The size
// step must stay before the free space test because it fills total_, and its estimates_ are read
// again by ExportImage.
bool VRExportImageController::CheckBeforeExportImages(const std::vector<std::int32_t>& selection) {
  const VRExportImageModel& m = *env_.exportModel;
  const std::u16string& folder = m.ImgSelectFolderPath;
  // 1. Names.
  if (selection.size() == 1) {
    if (CheckFileNameInvalid(m.ImgSelectFileNameImage)) return true;
  } else {
    for (const std::int32_t index : selection) {
      const std::u16string name = StillAt(index).fileName;
      int message = 0;
      // The length is measured without the extension, while CharacterRefusal sees the whole file
      // name. A base name of 50 characters plus ".JPG" passes the length test; one of 51 gives 14.
      if (BaseName(name).size() > kNameLimit) message = 14;
      else if (name.empty()) message = 13;
      else message = CharacterRefusal(name);
      if (message != 0) {
        ShowMessage(message);
        return true;
      }
    }
  }
  // 2, 3.
  const bool folderOk = env_.checkFolder ? env_.checkFolder(folder, kExportFolderWritable)
                                         : HalvistaCommon::CheckExportFolderPath(folder, kExportFolderWritable);
  if (!Exists(folder) || !folderOk) {
    ShowMessage(15);
    return true;
  }
  // 4.
  const std::int64_t now = env_.now ? env_.now() : static_cast<std::int64_t>(std::time(nullptr));
  if (CheckFolderWritable(folder, now)) {
    ShowMessage(15);
    return true;
  }
  // 5 to 8.
  if (CheckPathFolderInvalid(selection)) return true;
  if (CalculateExportSizeImage(selection)) return true;
  if (CheckImageFileReadable(selection)) return true;
  if (CheckSideCarExist(selection)) return true;
  // 9. Equal sizes pass.
  const double free = env_.freeSpace ? env_.freeSpace(folder) : HalvistaCommon::GetDriveFreeSpaceSize(folder);
  // The two are compared without conversion, so the free space has to be in gigabytes like total_.
  if (total_ > free) {
    if (env_.showDiskSpace) env_.showDiskSpace(folder, free, total_);
    else DebugPrint("VRExportImageController::CheckBeforeExportImages[%d] no space\n", __LINE__);
    return true;
  }
  return false;
}

// Returns true when the name is refused. The typed name is measured whole, not cut at a dot as is
// done for several stills.
bool VRExportImageController::CheckFileNameInvalid(const std::u16string& name) {
  int message = 0;
  if (name.empty()) message = 13;
  else if (name.size() > kNameLimit) message = 14;
  else message = CharacterRefusal(name);
  if (message == 0) return false;
  ShowMessage(message);
  return true;
}

bool VRExportImageController::CheckFolderWritable(const std::u16string& folder, std::int64_t now) {
  // A new file only this process can reach, never through a link, removed
  // at once.
  const std::string probe = HalvistaCommon::ConvertToUtf8(folder + u"/" + VRStillProbeStamp(now) + u".txt");
  // O_EXCL makes the open fail when the name is taken, so the unlink below can only hit the file
  // created here.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  ::close(fd);
  ::unlink(probe.c_str());
  return false;
}

// Returns one path per selected index, in the order of the selection. names and counters grow in
// step with paths, which lets a later still find what an earlier one of the same name used.
std::vector<std::u16string> VRExportImageController::GetFullPathImage(const std::vector<std::int32_t>& selection) {
  const VRExportImageModel& m = *env_.exportModel;
  std::vector<std::u16string> paths;
  std::vector<std::u16string> names;
  std::vector<int> counters;
  for (const std::int32_t index : selection) {
    // 1.
    std::u16string name = selection.size() == 1 ? m.ImgSelectFileNameImage : BaseName(StillAt(index).fileName);
    const std::u16string plain = name;
    // 2. The same name met before: its last still's counter.
    int counter = 1;
    if (selection.size() > 1) {
      for (std::size_t i = names.size(); i-- > 0;) {
        if (names[i] == plain) {
          counter = counters[i];
          break;
        }
      }
    }
    // 3.
    if (counter > 1) {
      // If the last still named "A" had counter 2, this one becomes "A_3".
      ++counter;
      name = plain + u"_" + hlx::text::Utf8ToUtf16(std::to_string(counter));
    }
    // 4.
    paths.push_back(HalvistaCommon::MakeExportImageName(m.ImgSelectFolderPath, name, counter));
    // The name without a suffix is stored, since the search compares plain names and would miss
    // "A_3".
    names.push_back(plain);
    counters.push_back(counter);
  }
  return paths;
}

bool VRExportImageController::CheckPathFolderInvalid(const std::vector<std::int32_t>& selection) {
  for (const std::u16string& path : GetFullPathImage(selection)) {
    // Every name up to 1000 taken gives no path at all.
    if (path.empty() || path.size() >= kPathLimit) {
      ShowMessage(20);
      return true;
    }
  }
  return false;
}

// Fills estimates_ with one value per selected still, in selection order, and total_ with their
// sum. Returning true early leaves both partly filled, and the export then does not start.
bool VRExportImageController::CalculateExportSizeImage(const std::vector<std::int32_t>& selection) {
  // 1. Only the estimates of this selection.
  estimates_.clear();
  total_ = 0;
  const VRExportImageModel& m = *env_.exportModel;
  // Width and height lie side by side: the second still has its width at index 2 and its height at
  // index 3.
  const std::vector<std::uint32_t> sizes = CheckSizeImageOrigin(selection);
  for (std::size_t i = 0; i < selection.size(); ++i) {
    const MediaFileInfo record = StillAt(selection[i]);
    // 2, 3. Each still with the resolution, type and quality it is
    // exported with.
    HalvistaCommon::SideCar sideCar;
    {
      const std::u16string sideCarPath = SideCarPathOfClip(StillFullPath(record));
      if (Exists(sideCarPath)) {
        sideCar = VRAnalyzeClipMetaData::Create();
        if (sideCar && sideCar->ReadFile(Wide(sideCarPath)) != kSideCarSuccess) sideCar = {};
      }
    }
    const StillChoice c = ChoiceFor(VRReadExportSideCarValues(sideCar, record));
    HLXOutputSize output{0, 0};
    if (!GetProcessLevelBySize(c.resolution, c.sideBySide, c.sizeType, sizes[2 * i], sizes[2 * i + 1], output, Is2D())) {
      ShowMessage(10);
      return true;
    }
    // 4.
    const int quality = c.quality < 1 ? 1 : c.quality > 10 ? 10 : c.quality;
    // Both factors become double first, so the product cannot overflow an integer.
    const double pixels = static_cast<double>(output.width) * static_cast<double>(output.height);
    // The table entry is scaled by the pixel count. An entry of 20,000,000 and an output of half
    // kVRStillSizeTablePixels give 20,000,000 * 0.5 / 10^9 = 0.01 gigabytes. The clamp of quality
    // to 1 to 10 keeps the index between 0 and 9.
    const auto estimate = static_cast<float>(m.sizeTable[static_cast<std::size_t>(quality - 1)] *
                                             (pixels / static_cast<double>(kVRStillSizeTablePixels)) /
                                             kBytesPerGigabyte);
    estimates_.push_back(estimate);
    total_ += estimate;
  }
  return false;
}

std::vector<std::uint32_t> VRExportImageController::CheckSizeImageOrigin(
    const std::vector<std::int32_t>& selection) const {
  std::vector<std::uint32_t> sizes;
  for (const std::int32_t index : selection) {
    const MediaFileInfo record = StillAt(index);
    sizes.push_back(record.width);
    sizes.push_back(record.height);
  }
  return sizes;
}

bool VRExportImageController::CheckImageFileReadable(const std::vector<std::int32_t>& selection) {
  for (const std::int32_t index : selection) {
    MediaFileInfo read;
    if (env_.readMainProperty) env_.readMainProperty(StillFullPath(StillAt(index)), read);
    else read.isSupported = true;
    if (!read.isSupported) {
      KeepAwakeOff();
      ShowText(9077);
      return true;
    }
  }
  return false;
}

bool VRExportImageController::CheckSideCarExist(const std::vector<std::int32_t>& selection) {
  for (const std::int32_t index : selection) {
    // The size estimate and BuildItem can go on without a side-car, so this is the step that
    // refuses a still lacking one.
    if (!Exists(SideCarPathOfClip(StillFullPath(StillAt(index))))) {
      ShowMessage(27);
      return true;
    }
  }
  return false;
}
