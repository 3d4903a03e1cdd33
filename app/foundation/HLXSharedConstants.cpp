/*
 * Defines the shared lookup data as namespace-scope objects that are filled during static
 * initialisation, plus two locks, the only objects here that change later. The header must be
 * included, because its extern declarations give these const objects external linkage; without
 * them each would be private to this source. The order of initialisation between source files is
 * not fixed, so another file's static initialisers must not read these tables.
 */
#include "app/foundation/HLXSharedConstants.h"

#include "app/foundation/CUPerformanceCounter.h"
#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

const std::u16string ExtensionMP4 = u".MP4";
const std::u16string ExtensionKRX = u".KRX";
// A name that ends in .vr.MP4 also ends in .MP4, so code that tells them apart by suffix has to
// test the longer one first.
const std::u16string ExtensionRUDA4 = u".vr.MP4";
const std::u16string ExtensionSBSMP4 = u".sbs.MP4";
const std::u16string ExtensionVRJPG = u".vr.JPG";
const std::u16string ExtensionVRJPEG = u".vr.JPEG";
const std::u16string ExtensionDPX = u".DPX";
const std::u16string ExtensionPIMP4 = u".pi.MP4";

// Identifiers 1 to 4, 8 and 9 are 2:1, 5 and 6 are 16:9, and 10 to 12 are square. The identifiers
// have a gap, so look them up with find; at(7) would throw.
const std::map<int, HLXOutputSize> OutputSizeById = {
    {1, {8192, 4096}}, {2, {6144, 3072}}, {3, {5760, 2880}},  {4, {4096, 2048}},   {5, {3840, 2160}},  {6, {1920, 1080}},
    {8, {12288, 6144}}, {9, {16384, 8192}}, {10, {3072, 3072}}, {11, {2880, 2880}}, {12, {2048, 2048}},
};

// Windows reserves such names in any letter case, while the entries are upper case only, so a
// comparison has to ignore case.
const std::vector<std::u16string> ReservedDeviceNames = {
    u"AUX",  u"COM0", u"COM1", u"COM2", u"COM3", u"COM4", u"COM5", u"COM6", u"COM7", u"COM8", u"COM9", u"CON",
    u"LPT0", u"LPT1", u"LPT2", u"LPT3", u"LPT4", u"LPT5", u"LPT6", u"LPT7", u"LPT8", u"LPT9", u"NUL",  u"PRN",
};

// Each entry is a one-character string; the escaped one is a single backslash.
const std::vector<std::u16string> RefusedFileNameCharacters = {u"*", u"/", u":", u"<", u">", u"?", u"\\", u"|"};

// The numbers do not group related formats: the HEVC 4:4:4 entry is 4, while the 4:2:0 ones are 10
// and 11. The key -1 is a real entry for no format.
const std::map<int, std::u16string> FileFormatNames = {
    {-1, u"FileFormat_None"},      {0, u"FileFormat_DPX_10Bit"},    {1, u"FileFormat_DPX_16Bit"},
    {2, u"FileFormat_MP4"},        {3, u"FileFormat_MP4_LUT"},      {4, u"FileFormat_HEVC_444"},
    {5, u"FileFormat_MOV_4444"},   {6, u"FileFormat_MOV_HQ"},       {7, u"FileFormat_MOV_422"},
    {8, u"FileFormat_MOV_LT"},     {9, u"FileFormat_MOV_PROXY"},    {10, u"FileFormat_HEVC_420"},
    {11, u"FileFormat_HEVC_420_LUT"},
};

// The order is that of the caption numbers, not of the codes, which a map keyed by code would
// lose. Two codes, 0x81000001 and 0x81000002, share caption 9013, so a caption does not identify
// one property.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> MetaDataPropertyList0 = {
    {0x00000001, 9001}, {0x00000006, 9002}, {0x01000003, 9003}, {0x80000002, 9004}, {0x02000001, 9005},
    {0x02000002, 9006}, {0x02000003, 9007}, {0x00000003, 9008}, {0x00000004, 9009}, {0x0000000A, 9010},
    {0x00000005, 9011}, {0x00000007, 9012}, {0x81000001, 9013}, {0x81000002, 9013}, {0x00000008, 9014},
    {0x01000004, 9015}, {0x80000009, 9016}, {0x81000005, 9017}, {0x81000006, 9018}, {0x03000001, 9019},
    {0x83000002, 9020}, {0x83000003, 9021}, {0x83000004, 9022},
};

// A subset of MetaDataPropertyList0 with the same caption numbers; a caption changed in one list
// has to be changed in the other.
const std::vector<std::pair<std::uint32_t, std::uint32_t>> MetaDataPropertyList1 = {
    {0x00000001, 9001}, {0x00000006, 9002}, {0x80000002, 9004}, {0x00000003, 9008}, {0x00000004, 9009},
    {0x0000000A, 9010}, {0x00000005, 9011}, {0x00000007, 9012}, {0x00000008, 9014},
};

// Each frame turns one more blank into a dot, from none to four, and trailing blanks keep the
// length equal.
const std::vector<std::u16string> LoadingTexts = {
    u"Loading         ", u"Loading .       ", u"Loading . .     ", u"Loading . . .   ", u"Loading . . . . ",
};

namespace {

// Position is the only link to SideCarXmlName: index 13 is Declaration and index 20 is
// HorizontalCorrection2. Insert a text and its enumerator at the same place. A missing text would
// still compile and leave a null pointer at the end, from which MakeSideCarNames would build a
// string.
constexpr const char* kSideCarTexts[kSideCarXmlNameCount] = {
    "Manufacturer", "SerialNo", "ModelName", "FirmVersion", "Lens", "xml", "VideoClip", "Device", "FileVersion",
    "Configuration", "ParallaxCorrection", "ManualHorizontalCorrection", "HorizontalCorrection",
    "version=\"1.0\"", "xmlns", "1.0", "Duration", "TotalFrames", "InPoint", "OutPoint", "HorizontalCorrection",
    "AutoTilt", "AutoRoll", "ParallaxCorrection", "Status", "Result", "Version", "Param1", "Param2", "Param3",
    "Param4", "Param5", "Param6", "Param7", "Param8", "Status", "Pan", "Tilt", "Roll", "RAWDevParams", "WBSetting",
    "ColorTemperature", "WBShift", "ClickWB", "X", "Y", "Frame", "Exposure", "ColorSpace", "Gamma", "ISOSetting",
    "ISOSpeed", "Sharpness", "Sharpness2", "Status", "SHARPNESS2_Status", "Strength", "Fineness", "Threshold",
    "Noise", "LensMask", "ImageStabilization", "Status", "STAB_Status", "Mode", "ChromaticAberration",
    "PeripheralIllumination", "Mode2", "Export", "ExportFormat", "Crop", "LensMask3DSBS",
};

std::array<CUSharedPtr<CUStringWin>, kSideCarXmlNameCount> MakeSideCarNames() {
  std::array<CUSharedPtr<CUStringWin>, kSideCarXmlNameCount> names;
  for (std::size_t i = 0; i < names.size(); ++i) names[i] = CUSharedPtr<CUStringWin>(new CUStringWin(kSideCarTexts[i]));
  return names;
}

std::int64_t ReadPerformanceFrequency() {
  const std::int64_t frequency = CUPerformanceCounter::QueryFrequency();
  // A zero frequency is reported but still returned, so code that divides by PerformanceFrequency
  // has to allow for zero.
  if (frequency == 0) {
    char text[256];
    hlx::text::FormatBounded(text, sizeof text, "Error : QueryPerformanceFrequency : %u \n", 0u);
    hlx::debug::Output(text);
  }
  return frequency;
}

}  // namespace

const std::array<CUSharedPtr<CUStringWin>, kSideCarXmlNameCount> SideCarXmlNames = MakeSideCarNames();

// The index is not checked, so name must be below Count, which is only the number of names.
const CUSharedPtr<CUStringWin>& SideCarXmlNameText(SideCarXmlName name) {
  return SideCarXmlNames[static_cast<std::size_t>(name)];
}

const std::map<int, int> ViewControlStateTable = {{0, 0}, {1, 1}, {2, 2}};
const std::map<int, int> StillExportChoiceTable1 = {{0, 0}, {1, 9}, {2, 8}, {3, 1}, {4, 2}, {5, 3}, {6, 4}};
// Here -1 is a valid key that maps to 7; StillExportChoiceTable1 and StillExportChoiceTable3 have
// no such key, so a lookup there must handle a miss.
const std::map<int, int> StillExportChoiceTable2 = {{-1, 7}, {0, 5}, {1, 6}};
const std::map<int, int> StillExportChoiceTable3 = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 10}, {5, 11}, {6, 12}};
const std::map<int, int> MovieExportChoiceTable1 = {{-1, 7}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
const std::map<int, int> MovieExportChoiceTable2 = {{-1, 7}, {0, 0}, {1, 4}, {2, 10}, {3, 11}, {4, 12}};
const std::vector<std::u16string> MovieExportSizeTexts1 = {u"8192x4096", u"4096x4096"};
// 8192x4096 is at index 1 here but at index 0 in MovieExportSizeTexts1, so an index belongs to one
// list only.
const std::vector<std::u16string> MovieExportSizeTexts2 = {u"8192x8192", u"8192x4096"};

const std::int64_t PerformanceFrequency = ReadPerformanceFrequency();

// A std::mutex is not recursive: a thread that holds it must not lock it again.
std::mutex RawSdkLoadMutex;
CURecursiveLock ThumbnailSharedLock;
