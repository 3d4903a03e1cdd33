#pragma once
// The program's fixed vocabulary: file-name suffixes, output sizes, names
// and characters that file names may not use, export format names, the
// metadata panel's property lists, the loading animation's texts, the names
// of the per-clip side-car XML and the export dialogs' lookup tables. All are
// built before the program's main code runs and never change, so any thread
// may read them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

// File-name suffixes, in the letter case they are written with.
extern const std::u16string ExtensionMP4;     // ".MP4"
extern const std::u16string ExtensionKRX;     // ".KRX"
extern const std::u16string ExtensionRUDA4;   // ".vr.MP4"
extern const std::u16string ExtensionSBSMP4;  // ".sbs.MP4"
extern const std::u16string ExtensionVRJPG;   // ".vr.JPG"
extern const std::u16string ExtensionVRJPEG;  // ".vr.JPEG"
extern const std::u16string ExtensionDPX;     // ".DPX"
extern const std::u16string ExtensionPIMP4;   // ".pi.MP4"

struct HLXOutputSize {
  int width;
  int height;
  bool operator==(const HLXOutputSize&) const = default;
};
// Output size by size identifier (there is no identifier 7).
extern const std::map<int, HLXOutputSize> OutputSizeById;

// Device names a file may not be called, and characters a file name may not
// hold (the double quote is not among them).
extern const std::vector<std::u16string> ReservedDeviceNames;
extern const std::vector<std::u16string> RefusedFileNameCharacters;

// Export file format number to its name.
extern const std::map<int, std::u16string> FileFormatNames;

// The metadata panel's lists: (property code, text number of the caption).
extern const std::vector<std::pair<std::uint32_t, std::uint32_t>> MetaDataPropertyList0;
extern const std::vector<std::pair<std::uint32_t, std::uint32_t>> MetaDataPropertyList1;

// The five frames of the loading animation, 16 characters each.
extern const std::vector<std::u16string> LoadingTexts;

// The names of the per-clip side-car XML, in their fixed order; a text that
// is used twice has two entries.
enum class SideCarXmlName : std::size_t {
  Manufacturer, SerialNo, ModelName, FirmVersion, Lens, Xml, VideoClip, Device, FileVersion, Configuration,
  ParallaxCorrection, ManualHorizontalCorrection, HorizontalCorrection, Declaration, Xmlns, VersionNumber,
  Duration, TotalFrames, InPoint, OutPoint, HorizontalCorrection2, AutoTilt, AutoRoll, ParallaxCorrection2,
  Status, Result, Version, Param1, Param2, Param3, Param4, Param5, Param6, Param7, Param8, Status2, Pan, Tilt,
  Roll, RAWDevParams, WBSetting, ColorTemperature, WBShift, ClickWB, X, Y, Frame, Exposure, ColorSpace, Gamma,
  ISOSetting, ISOSpeed, Sharpness, Sharpness2, Status3, SHARPNESS2_Status, Strength, Fineness, Threshold, Noise,
  LensMask, ImageStabilization, Status4, STAB_Status, Mode, ChromaticAberration, PeripheralIllumination, Mode2,
  Export, ExportFormat, Crop, LensMask3DSBS,
  Count
};
inline constexpr std::size_t kSideCarXmlNameCount = static_cast<std::size_t>(SideCarXmlName::Count);
static_assert(kSideCarXmlNameCount == 72);
extern const std::array<CUSharedPtr<CUStringWin>, kSideCarXmlNameCount> SideCarXmlNames;
// One side-car name (shared, never empty).
const CUSharedPtr<CUStringWin>& SideCarXmlNameText(SideCarXmlName name);

// Lookup tables of the view control panel and the export dialogs.
extern const std::map<int, int> ViewControlStateTable;
extern const std::map<int, int> StillExportChoiceTable1;
extern const std::map<int, int> StillExportChoiceTable2;
extern const std::map<int, int> StillExportChoiceTable3;
extern const std::map<int, int> MovieExportChoiceTable1;
extern const std::map<int, int> MovieExportChoiceTable2;
extern const std::vector<std::u16string> MovieExportSizeTexts1;
extern const std::vector<std::u16string> MovieExportSizeTexts2;

// Counts per second of the performance counter, read once.
extern const std::int64_t PerformanceFrequency;

// Taken by the raw-movie SDK loader around loading and unloading.
extern std::mutex RawSdkLoadMutex;
// Taken by the thumbnail code and the category list controller around their
// shared work.
extern CURecursiveLock ThumbnailSharedLock;
