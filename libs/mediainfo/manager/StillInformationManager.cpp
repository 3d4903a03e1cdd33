#include "libs/mediainfo/manager/StillInformationManager.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "libs/mediainfo/tables/AOVSize.h"
#include "libs/mediainfo/tables/CameraIdentities.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"

namespace hlx::mediainfo {

namespace {

constexpr const char16_t* kPathExifColorSpace = u"$(EXIF)/{ushort=0xA001}";
constexpr const char16_t* kPathMakerFlag4060 = u"/$(MAKERNOTE)/{ushort=0x4060}[1]";
constexpr std::uint32_t kImageKindJpeg = 0x6A706567;  // 'jpeg'
constexpr FrameRatePair kStillFrameRate{0, 0};
constexpr auto kStill = HLXCameraLensInfo::kImageTypeStill;

struct ParserDeleter {
  void operator()(PNXMXKParser* parser) const { delete parser; }
};

}  // namespace

StillInformationManager::StillInformationManager(const char16_t* path, const char16_t* lensParameterPath,
                                                 std::uint32_t fileKind)
    : BaseInformationManager(path, lensParameterPath, fileKind) {}

StillInformationManager::~StillInformationManager() = default;

// Out of memory ends the analysis as a failure: no exception leaves the
// library.
bool StillInformationManager::Analyze() {
  try {
    if (!ReadCommonMetadata()) return false;
    {
      std::unique_ptr<PNXMXKParser, ParserDeleter> parser(PNXMXKManagerDLL::CreateParser(path_.c_str()));
      if (!parser) return false;
      std::uint32_t width = 0, height = 0;
      if (!PNXMXKManagerDLL::GetMainImageSize(parser.get(), width, height)) return false;
      image_.width = width;
      image_.height = height;

      std::uint16_t colorSpace = 0;
      if (!PNXMXKManagerDLL::GetColorspaceEx(parser.get(), colorSpace)) {
        image_.colorSpace = 1;
      } else if (colorSpace == 0) {
        std::uint16_t exif = 0;
        image_.colorSpace = parser->ReadU16(kPathExifColorSpace, exif) ? exif : 0;
      } else {
        image_.colorSpace = colorSpace;
      }
      std::uint16_t flag = 0;
      if (parser->ReadU16(kPathMakerFlag4060, flag) && flag == 1) image_.makerFlag4060 = 1;
      image_.clearSetting = static_cast<std::int16_t>(clearSetting_.value);
      image_.hasClearSetting = clearSetting_.present ? 1 : 0;
      image_.imageKind = kImageKindJpeg;
      image_.valid = 1;
    }
    BuildPropertyList();
    return BuildDisplayInformation();
  } catch (...) {
    return false;
  }
}

bool StillInformationManager::BuildPropertyList() {
  AddProperty(kPropertyFileSize, common_.fileSize);
  AddProperty(kPropertyColorGamut, image_.colorSpace == 1 ? 2001 : image_.colorSpace == 2 ? 2002 : 0);
  return true;
}

EModelID StillInformationManager::EffectiveModel() const {
  if (common_.modelId != 0) return static_cast<EModelID>(common_.modelId);
  return LookUpModelID(common_.modelName);
}

bool StillInformationManager::IsSupportedFile() {
  try {
    if (!common_.analyzed) {
      AddReason(1);
      return false;
    }
    CollectUnsupportReasons();
    const EModelID model = EffectiveModel();
    const auto lens = static_cast<ELensID>(common_.lensId);
    bool accepted = false;
    if (common_.hasLensMetadata) {
      accepted = HasFrameRateImageSize(model, lens, image_.width, image_.height, kStill, kStillFrameRate);
      for (const ImageSizeRow& row : SelectImageSizeTable(model, lens))
        if (row.width == image_.width && row.height == image_.height && row.imageType == kStill) accepted = true;
    } else {
      double aovWidth = 0, aovHeight = 0;
      accepted = LookUpAOVSize(model, lens, image_.width, image_.height, kStill, kStillFrameRate, aovWidth, aovHeight);
    }
    if (!accepted) AddReason(1);
    return reasons_.empty();
  } catch (...) {
    AddReason(1);
    return false;
  }
}

bool StillInformationManager::CollectUnsupportReasons() {
  if (std::string_view(common_.make, strnlen(common_.make, sizeof common_.make)) != kCameraMakerName) AddReason(1);
  // An unknown model is judged on: its lens and pair reasons follow.
  const EModelID model = EffectiveModel();
  const auto lens = static_cast<ELensID>(common_.lensId);
  AddLensReasons(model, lens, image_.width, image_.height, kStill, kStillFrameRate);
  if (settingsFlagA_ || settingsFlagB_) AddReason(1);
  AddSettingsValueReasons(model, lens);
  return reasons_.empty();
}

}  // namespace hlx::mediainfo
