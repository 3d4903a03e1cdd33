#pragma once
// The part of the information manager that every kind of file shares: the
// held records, the reason set, the display and property lists, the common
// metadata read and the first part of the display list. The movie and still
// managers derive from it and supply Analyze and IsSupportedFile.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/tables/CameraLensTables.h"

namespace hlx::mediainfo {

// Display identifiers (the id of a DisplayInformationEntry).
enum eDisplayInformationID : std::uint32_t {
  kDisplayFileName = 1,
  kDisplayMake = 3,
  kDisplayModel = 4,
  kDisplaySoftware = 5,
  kDisplayDateTime = 6,
  kDisplayLensModel = 7,
  kDisplayFocalLength = 8,
  kDisplayBodySerialNumber = 10,
  kDisplayLensName = 11,
  kDisplayClipId = 12,
  kDisplayCodePrefix = 13,
  kDisplayClipTextB = 15,
  kDisplayClipTextC = 16,
  kDisplayCodeSuffix = 17,
  kDisplayLensSerialNumber = 20,
  kDisplayDuration = 0x1000003,
  kDisplayFrameRate = 0x1000004,
  kDisplayCaptureFrameRate = 0x1000007,
  kDisplayUserPresetName = 0x1000009,
  kDisplayFirstTimecode = 0x2000001,
  kDisplayLastTimecode = 0x2000002,
  kDisplayDropFrame = 0x2000003,
  kDisplayAudioCodec = 0x3000001,
};

// Property keys (the key of a PropertyEntry).
enum ePropertyKey : std::uint32_t {
  kPropertyFileSize = 0x80000002,
  kPropertyColorGamut = 0x80000009,
  kPropertyClipValue16 = 0x8000000E,
  kPropertyClipLinkState = 0x80000012,
  kPropertyClipValue8 = 0x80000013,
  kPropertyCodec = 0x81000001,
  kPropertyMode = 0x81000002,
  kPropertyTransfer = 0x81000005,
  kPropertyVideoFormat = 0x81000006,
  kPropertyPicturePreset = 0x81000008,
  kPropertyPresetValueA = 0x8100000A,
  kPropertyPresetValueB = 0x8100000B,
  kPropertyPresetValueC = 0x8100000C,
  kPropertyPresetValueD = 0x8100000D,
  kPropertyPresetValue134A = 0x8100000E,
  kPropertyPresetValue134B = 0x8100000F,
  kPropertyTag4025State = 0x81000010,
  kPropertyTag34Value38 = 0x81000011,
  kPropertyMakerValue93_38 = 0x81000012,
  kPropertyThumbShort7 = 0x81000013,
  kPropertyThumbFlag = 0x81000014,
  kPropertyThumbLong6 = 0x81000015,
  kPropertyThumbLong15 = 0x81000016,
  kPropertyThumbLong7 = 0x81000017,
  kPropertyFlagsABit6 = 0x81000018,
  kPropertyFlagsABit7 = 0x81000019,
  kPropertyFlagsBBit6 = 0x8100001A,
  kPropertyFlagsBBit7 = 0x8100001B,
  kPropertyThumbShort18 = 0x8100001C,
  kPropertySettingsValue57 = 0x8100001D,
  kPropertyThumbShort19 = 0x8100001E,
  kPropertyAudioChannels = 0x83000002,
  kPropertyAudioSamplingRate = 0x83000003,
  kPropertyAudioBitsPerSample = 0x83000004,
};

inline constexpr std::size_t kFrameRateTextLength = 256;  // terminator included

// The text of a rate and scale pair of the frame-rate table ("29.97" for
// 30000 / 1001); false, with the text emptied, for any other pair.
bool FormatFrameRateText(std::uint32_t rate, std::uint32_t scale, char16_t (&text)[kFrameRateTextLength]);
// A frame-rate text of the metadata core, copied (at most 255 units) and
// written out in two decimals where the core gives fewer ("24" becomes
// "24.00", "23.976" becomes "23.98"); other texts stay. Always true.
bool NormalizeFrameRateText(const char16_t* input, char16_t (&output)[kFrameRateTextLength]);

class BaseInformationManager : public HLXInformationManager4 {
 public:
  // A null lens parameter path means none was given.
  BaseInformationManager(const char16_t* path, const char16_t* lensParameterPath, std::uint32_t fileKind);
  ~BaseInformationManager() override;
  BaseInformationManager(const BaseInformationManager&) = delete;
  BaseInformationManager& operator=(const BaseInformationManager&) = delete;

  bool IsSupportedLens() override;
  BasicCommonInfo& GetBasicCommonInfo(BasicCommonInfo& out) override;
  BasicVideoInfo& GetBasicVideoInfo(BasicVideoInfo& out) override;
  void GetBasicAudioInfo(BasicAudioInfo& out) override;
  void GetBasicTimecodeInfo(BasicTimecodeInfo& out) override;
  void GetBasicTimedMetadataInfo(BasicTimedMetadataInfo& out) override;
  void GetBasicImageInfo(BasicImageInfo& out) override;
  std::uint64_t GetDisplayInformationCount() override;
  bool GetDisplayInformation(std::uint64_t index, DisplayInformationEntry& out) override;
  std::uint64_t GetPropertyCount() override;
  bool GetProperty(std::uint64_t index, PropertyEntry& out) override;
  std::uint32_t GetAudioStreamCount() override;
  bool GetAudioStreamInfo(std::uint32_t index, BasicAudioInfo& out) override;
  HLXUnsupportReasonList* CreateUnsupportReasonList() override;
  bool IsLongerThanTenSeconds() override;
  std::uint32_t HasStabilizationDataForMode1() override;
  bool CanStabilize(std::int32_t mode) override;
  std::uint32_t HasStabilizationData(std::int32_t mode) override;
  bool GetMakerNotePair(std::int16_t& first, std::uint16_t& second) override;
  // The file size property only.
  bool BuildPropertyList() override;
  // File name, make, the core's records, the fallbacks from the maker notes
  // and EXIF, and the lens serial number.
  bool BuildDisplayInformation() override;
  bool CollectUnsupportReasons() override;

  // The first step of every analysis: file name and size, then maker, model,
  // lens and camera settings through the metadata front end. False for a
  // path that cannot be split, a missing or empty file, or no parser.
  bool ReadCommonMetadata();

 protected:
  // A 16-bit maker value that the file may leave out.
  struct OptionalMakerValue {
    std::uint16_t value = 0xFFFF;
    bool present = false;
  };

  void AddReason(std::uint32_t code) { reasons_.insert(code); }
  void AddDisplayEntry(std::uint32_t id, const char16_t* text);
  void AddProperty(std::uint32_t key, std::uint64_t value);
  bool HasDisplayEntry(std::uint32_t id) const;
  // The lens and (model, lens) pair reasons both managers collect: an
  // unknown lens, a pair the support table lacks (4, 5, 7 or 1 by the lenses
  // the model takes, then 6 for a known lens), and, for a supported pair
  // without lens metadata, an image whose angle of view cannot be found.
  void AddLensReasons(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                      HLXCameraLensInfo::EImageType type, FrameRatePair frameRate);
  // Reason 2 for a settings value 57 the system does not process: only 0 and
  // 3 are, or only 1 on model B with lens 3.
  void AddSettingsValueReasons(EModelID model, ELensID lens);

  std::u16string path_;
  std::u16string lensParameterPath_;  // empty when none was given
  BasicCommonInfo common_;
  bool settingsFlagA_ = false;  // maker tag 0x4023[1] is 1
  bool settingsFlagB_ = false;  // maker tag 0x402B[1] is 1
  OptionalMakerValue settingsValue57_;  // settings tag 0x0001[57]
  OptionalMakerValue makerValue93_38_;
  OptionalMakerValue makerValue93_28_;
  OptionalMakerValue makerValue93_29_;
  OptionalMakerValue clearSetting_;  // settings tag 0x0001[75]
  std::set<std::uint32_t> reasons_;  // sorted, one of each
  BasicVideoInfo video_;
  std::vector<BasicAudioInfo> audio_;  // in track order
  BasicTimecodeInfo timecode_;
  BasicTimedMetadataInfo timedMetadata_;
  BasicImageInfo image_;
  std::vector<DisplayInformationEntry> display_;  // in the order of adding
  std::vector<PropertyEntry> properties_;
};

}  // namespace hlx::mediainfo
