// The still-image format table: 138 rows, 129 top-level display entries.
// Rows without a formatter show their name only and stay invalid.
#include "libs/propformat/PropFormatTables.h"

#include <iterator>

#include "libs/propformat/EnumeratedMembers.h"
#include "libs/propformat/SettingFormatters.h"
#include "libs/propformat/SettingMembers.h"
#include "libs/propformat/StillFormatters.h"
#include "libs/propformat/StillMembers.h"

namespace propformat {
namespace {

using namespace members;
using namespace still;
using mxkplug::kTypeNone;
using mxkplug::kTypeText;
using mxkplug::kTypeUInt16;
using mxkplug::kTypeUInt32;

// Metering modes, AE lock and video light (no entry carries a unit).
constexpr ValueMapEntry kMeteringMap[] = {{0xFFFF, 0, 0}, {0, 10086, 0}, {1, 10087, 0}, {2, 10088, 0}, {3, 10089, 0}, {4, 10090, 0}, {5, 10086, 0}};
// AE lock lists two values. 0xFFFF, the same unset mark the picture formatters use, has 0 where
// other entries give a text id, and 1 gives text 10438. A reading of 0 or 2 matches no entry here.
// Row 0x4000003A takes the map's length from std::size, so an added entry is counted without a
// second edit.
constexpr ValueMapEntry kAeLockMap[] = {{0xFFFF, 0, 0}, {1, 10438, 0}};
// Here the entry without a text id is 0, not 0xFFFF as in the two maps above. 0x8001 is 1 with the
// top bit set and has its own text, 10092, beside 10091 for plain 1. The value therefore has to
// stay a full unsigned 16-bit number: masking the top bit would merge the two entries, and a
// signed read would turn 0x8001 into -32767.
constexpr ValueMapEntry kVideoLightMap[] = {{0, 0, 0}, {1, 10091, 0}, {0x8001, 10092, 0}};

// A row starts with the property id and its name text id. Nine rows are typed: five texts, three
// mapped 16-bit numbers and File Size give a type and offset 8, with a null formatter. Rows with a
// formatter have kTypeNone and offset 0, since the formatter reads the item itself. Ids differ in
// their high bits too: 0x24000040 is Noise Reduction, 0x40000040 the peripheral illumination
// correction, so the whole 32 bits count. Rows 0x40000027 and 0x40000050 have neither type nor
// formatter, reuse name texts 10041 and 10500 and require only the name.
constexpr FormatRow kRows[] = {
    {0x40000001, 10000, kTypeText, 8, nullptr, 0, 0, nullptr, kRequireName | kRequireValue},  // File Name
    {0x40000002, 10007, kTypeText, 8, nullptr, 0, 0, nullptr, kRequireName | kRequireValue},  // Camera Model
    {0x40000003, 10019, kTypeText, 8, nullptr, 0, 0, nullptr, kRequireName | kRequireValue},  // Firmware
    {0x40000004, 10023, kTypeNone, 0, nullptr, 0, 0, &FormatShootingDateTime, kRequireName | kRequireValue},  // Shooting Date/Time
    {0x40000041, 10032, kTypeText, 8, nullptr, 0, 0, nullptr, kRequireName | kRequireValue},  // Author
    {0x40000042, 10036, kTypeText, 8, nullptr, 0, 0, nullptr, kRequireName | kRequireValue},  // Copyright Notice
    {0x40000005, 10025, kTypeNone, 0, nullptr, 0, 0, &FormatOwnerName, kRequireName | kRequireValue},  // Owner's Name
    {0x40000006, 10026, kTypeNone, 0, nullptr, 0, 0, &FormatShootingMode, kRequireName | kRequireValue},  // Shooting Mode
    {0x40000048, 10037, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kLightingOrScene>, kRequireName | kRequireValue},  // Lighting or Scene
    {0x40000049, 10472, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kAmbience>, kRequireName | kRequireValue},  // Ambience
    {0x4000004A, 10473, kTypeNone, 0, nullptr, 0, 0, &FormatEffect, kRequireName | kRequireValue},  // Effect
    {0x4000017C, 10085, kTypeNone, 0, nullptr, 0, 0, &FormatBrightness, kRequireName | kRequireValue},  // Brightness
    {0x40000172, 10081, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kColorTone>, kRequireName | kRequireValue},  // Color Tone of Lighting
    {0x4000017B, 10084, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kPanning>, kRequireName | kRequireValue},  // Panning
    {0x40000184, 10757, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kHdrPq>, kRequireName | kRequireValue},  // HDR shooting (PQ)
    {0x40000160, 10537, kTypeNone, 0, nullptr, 0, 0, &FormatHdrShooting, kRequireName | kRequireValue},  // HDR Shooting
    {0x40000161, 10540, kTypeNone, 0, nullptr, 0, 0, &FormatAdjustDynamicRange, kRequireName | kRequireValue},  // Adjust dynamic range
    {0x40000192, 10785, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kLimitMaxBrightness>, kRequireName | kRequireValue},  // Limit max brightness
    {0x40000162, 10542, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kHdrEffect>, kRequireName | kRequireValue},  // HDR Effect
    {0x40000163, 10548, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kAutoImageAlign>, kRequireName | kRequireValue},  // Auto Image Align
    {0x40000196, 10797, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kHdrGhost>, kRequireName | kRequireValue},  // HDR ghost correc.
    {0x4000004B, 10551, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kMultipleExposure>, kRequireName | kRequireValue},  // Multiple exposure
    {0x4000004C, 10554, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kMultipleExposureControl>, kRequireName | kRequireValue},  // Multiple exposure control
    {0x40000164, 10559, kTypeNone, 0, nullptr, 0, 0, &FormatNumberOfExposures, kRequireName | kRequireValue},  // No. of exposures
    {0x4000017F, 10733, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kFocusBracketing>, kRequireName | kRequireValue},  // Focus bracketing
    {0x40000197, 10802, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kExposureSmoothing>, kRequireName | kRequireValue},  // Exposure smoothing
    {0x40000198, 10805, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kCropDepthComp>, kRequireName | kRequireValue},  // Crop depth comp.
    {0x400001A5, 10864, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kInCameraUpscaling>, kRequireName | kRequireValue},  // In-Camera Upscaling
    {0x4000019C, 10826, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kIbisHighRes>, kRequireName | kRequireValue},  // IBIS High resolution shot
    {0x40000009, 10001, kTypeNone, 0, nullptr, 0, 0, &FormatShutterSpeed, kRequireName | kRequireValue},  // Tv(Shutter Speed)
    {0x4000000A, 10002, kTypeNone, 0, nullptr, 0, 0, &FormatAperture, kRequireName | kRequireValue},  // Av(Aperture Value)
    {0x4000000B, 10027, kTypeUInt16, 8, kMeteringMap, std::size(kMeteringMap), 0, nullptr, kRequireName | kRequireValue},  // Metering Mode
    {0x4000003A, 10031, kTypeUInt16, 8, kAeLockMap, std::size(kAeLockMap), 0, nullptr, kRequireName | kRequireValue},  // AE lock
    {0x4000000C, 10005, kTypeNone, 0, nullptr, 0, 0, &FormatExposureCompensation, kRequireName | kRequireValue},  // Exposure Compensation
    {0x40000055, 10006, kTypeNone, 0, nullptr, 0, 0, &FormatExposureCompensation, kRequireName | kRequireValue},  // Autoexposure Bracketing
    {0x40000045, 10459, kTypeNone, 0, nullptr, 0, 0, &FormatAeMicroadjustment, kRequireName | kRequireValue},  // AE Microadjustment
    {0x40000035, 10024, kTypeNone, 0, nullptr, 0, 0, &FormatDigitalExposureCompensation, kRequireName | kRequireValue},  // Digital Exposure Compensation
    {0x400001AA, 10880, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kNdFilter>, kRequireName | kRequireValue},  // ND filter
    {0x4000000D, 10028, kTypeNone, 0, nullptr, 0, 0, &FormatIsoSpeed, kRequireName | kRequireValue},  // ISO Speed
    {0x4000000E, 10436, kTypeNone, 0, nullptr, 0, 0, &FormatAutoIsoSpeed, kRequireName | kRequireValue},  // Auto ISO Speed
    {0x4000002F, 10038, kTypeNone, 0, nullptr, 0, 0, &FormatIsoSpeedBracketing, kRequireName | kRequireValue},  // ISO Speed Bracketing
    {0x4000000F, 10009, kTypeNone, 0, nullptr, 0, 0, &FormatLens, kRequireName | kRequireValue},  // Lens
    {0x40000011, 10011, kTypeNone, 0, nullptr, 0, 0, &FormatFocalLength, kRequireName | kRequireValue},  // Focal Length
    {0x40000191, 10780, kTypeNone, 0, nullptr, 0, 0, &FormatSaVariableAmount, kRequireName | kRequireValue},  // SA variable amount
    {0x400001A0, 10844, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kBlurDetection>, kRequireName | kRequireValue},  // Blur/Out-of-Focus image detection
    {0x400001A6, 10867, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kDetectPriorityAe>, kRequireName | kRequireValue},  // Detect priority AE while AF
    {0x4000019B, 10819, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kDigitalTeleConv>, kRequireName | kRequireValue},  // Digital tele-conv
    {0x40000014, 10013, kTypeNone, 0, nullptr, 0, 0, &FormatImageSize, kRequireName | kRequireValue},  // Image Size
    {0x4000004D, 10665, kTypeNone, 0, nullptr, 0, 0, &FormatAspect, kRequireName | kRequireValue},  // Crop/aspect ratio
    {0x40000018, 10014, kTypeNone, 0, nullptr, 0, 0, &FormatImageQuality, kRequireName | kRequireValue},  // Image Quality
    {0x40000054, 10520, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kMovieExposure>, kRequireName | kRequireValue},  // Movie exposure
    {0x40000171, 10615, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kCompressionFormat>, kRequireName | kRequireValue},  // Compression format
    {0x40000165, 10562, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kMovieQuality>, kRequireName | kRequireValue},  // Movie quality
    {0x40000016, 10618, kTypeNone, 0, nullptr, 0, 0, &FormatRecordingTime, kRequireName | kRequireValue},  // Recording Time
    {0x40000017, 10620, kTypeNone, 0, nullptr, 0, 0, &FormatFrameRate, kRequireName | kRequireValue},  // Frame Rate
    {0x4000016A, 10588, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kMovieAf>, kRequireName | kRequireValue},  // Movie continuous AF
    {0x400001AD, 10901, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kOpenGate>, kRequireName | kRequireValue},  // Open Gate
    {0x4000019D, 10829, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kCustomPicture>, kRequireName | kRequireValue},  // Custom Picture
    {0x4000019E, 10832, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kGamma>, kRequireName | kRequireValue},  // Gamma
    {0x4000016C, 10607, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kLogGammaMode>, kRequireName | kRequireValue},  // Log gamma
    {0x4000016D, 10610, kTypeNone, 0, nullptr, 0, 0, &FormatLogSharpness, kRequireName | kRequireValue},  // Sharpness
    {0x4000016E, 10611, kTypeNone, 0, nullptr, 0, 0, &FormatLogSaturation, kRequireName | kRequireValue},  // Saturation
    {0x4000016F, 10612, kTypeNone, 0, nullptr, 0, 0, &FormatLogHue, kRequireName | kRequireValue},  // Hue
    {0x4000017D, 10718, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kLogColorMatrix>, kRequireName | kRequireValue},  // Color Matrix
    {0x40000170, 10613, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kMovieSplitting>, kRequireName | kRequireValue},  // Movie splitting flag
    {0x40000019, 10012, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kFlash>, kRequireName | kRequireValue},  // Flash
    {0x4000001A, 10033, kTypeNone, 0, nullptr, 0, 0, &FormatFlashType, kRequireName | kRequireValue},  // Flash Type
    {0x40000059, 10451, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kFlashMeteringMode>, kRequireName | kRequireValue},  // Flash metering
    {0x40000181, 10749, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kFlashBalance>, kRequireName | kRequireValue},  // Flash balance
    {0x40000182, 10753, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kContinFlash>, kRequireName | kRequireValue},  // Contin flash ctrl
    {0x4000001B, 10004, kTypeNone, 0, nullptr, 0, 0, &FormatFlashExposureCompensation, kRequireName | kRequireValue},  // Flash Exposure Compensation
    {0x4000001D, 10015, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kRedEye>, kRequireName | kRequireValue},  // Red-eye Reduction
    {0x4000001C, 10034, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kCurtainSync>, kRequireName | kRequireValue},  // Shutter curtain sync
    {0x40000060, 10080, kTypeUInt16, 8, kVideoLightMap, std::size(kVideoLightMap), 0, nullptr, kRequireName | kRequireValue},  // Video light
    {0x4000003B, 10439, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<kFeLock>, kRequireName | kRequireValue},  // FE lock
    {0x40000046, 10460, kTypeNone, 0, nullptr, 0, 0, &FormatFeMicroadjustment, kRequireName | kRequireValue},  // FE Microadjustment
    {0x4000001E, 10008, kTypeNone, 0, nullptr, 0, 0, &FormatWhiteBalanceMode, kRequireName | kRequireValue},  // White Balance Mode
    {0x40000033, 10022, kTypeNone, 0, nullptr, 0, 0, &FormatWhiteBalanceShift, kRequireName | kRequireValue},  // White balance compensation
    {0x40000030, 10039, kTypeNone, 0, nullptr, 0, 0, &FormatWhiteBalanceBracketing, kRequireName | kRequireValue},  // White Balance Bracketing
    {0x4000001F, 10003, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<settings::kAfMode>, kRequireName | kRequireValue},  // AF Mode
    {0x40000166, 10578, kTypeNone, 0, nullptr, 0, 0, &FormatAfConfiguration, kRequireName | kRequireValue},  // AF Configuration Tool
    {0x40000167, 10579, kTypeNone, 0, nullptr, 0, 0, &FormatTrackingSensitivity, kRequireName | kRequireValue},  // Tracking sensitivity
    {0x40000168, 10580, kTypeNone, 0, nullptr, 0, 0, &FormatAccelDecelTracking, kRequireName | kRequireValue},  // Accel./decel. tracking
    {0x40000169, 10581, kTypeNone, 0, nullptr, 0, 0, &FormatAfPointAutoSwitching, kRequireName | kRequireValue},  // AF point auto switching
    {0x400001A8, 10874, kTypeNone, 0, nullptr, 0, 0, &FormatCaseAutoCharacteristics, kRequireName | kRequireValue},  // Case Auto character.
    {0x40000185, 10761, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<settings::kAfPriorityPeople>, kRequireName | kRequireValue},  // AF priority (People)
    {0x40000187, 10769, kTypeNone, 0, nullptr, 0, 0, &FormatRecordEnumerated<settings::kSubjectToDetect>, kRequireName | kRequireValue},  // Subject to detect
    {0x40000186, 10762, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<settings::kSubjectSwitching>, kRequireName | kRequireValue},  // Subject switching
    {0x40000194, 10791, kTypeNone, 0, nullptr, 0, 0, &FormatSubjectTracking, kRequireName | kRequireValue},  // Subject tracking
    {0x40000199, 10811, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kEyeDetection>, kRequireName | kRequireValue},
    {0x400001A1, 10853, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kActionPriority>, kRequireName | kRequireValue},
    {0x400001A2, 10856, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kSportEvents>, kRequireName | kRequireValue},
    {0x40000047, 10461, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kAfAreaSelectMode>, kRequireName | kRequireValue},
    {0x40000056, 10035, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kActiveAfPoints>, kRequireName | kRequireValue},
    {0x4000016B, 10591, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kContinuousAf>, kRequireName | kRequireValue},
    {0x40000038, 10010, kTypeNone, 0, nullptr, 0, 0, &FormatAfMicroadjustment, kRequireName | kRequireValue},  // AF Microadjustment
    {0x40000021, 10016, kTypeNone, 0, nullptr, 0, 0, &FormatParametersSettings, kRequireName | kRequireValue},  // Parameters Settings
    {0x40000020, 10366, kTypeNone, 0, nullptr, 0, 0, &FormatPicturePreset, kRequireName | kRequireValue},  // Imagrade
    {0x400001AB, 10883, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kColorFilter>, kRequireName | kRequireValue},
    {0x4000017E, 10726, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kStyleSettings>, kRequireName | kRequireValue},
    {0x40000183, 10756, kTypeNone, 0, nullptr, 0, 0, &FormatClarity, kRequireName | kRequireValue},  // Clarity
    {0x40000026, 10042, kTypeNone, 0, nullptr, 0, 0, &FormatColorSpace, kRequireName | kRequireValue},  // Color Space
    {0x40000031, 10040, kTypeNone, 0, nullptr, 0, 0, &FormatColorMatrix, kRequireName | kRequireValue},  // Color Matrix
    {0x24000040, 10041, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kNoiseReduction>, kRequireName | kRequireValue},
    {0x24000041, 10407, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kLongExposureNoiseReduction>, kRequireName | kRequireValue},
    {0x24000042, 10408, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kHighIsoSpeedNoiseReduction>, kRequireName | kRequireValue},
    {0x24000043, 10870, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kNeuralNetworkNoiseReduction>, kRequireName | kRequireValue},
    {0x4000003C, 10409, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kBrandedTonePriorityFeature>, kRequireName | kRequireValue},
    {0x4000003F, 10423, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kBrandedLightingOptimisationFeature>, kRequireName | kRequireValue},
    {0x40000177, 10644, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kAntiFlickerShoot>, kRequireName | kRequireValue},
    {0x40000193, 10788, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kHfAntiFlickerShooting>, kRequireName | kRequireValue},
    {0x40000040, 10442, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kPeripheralIlluminationCorrection>, kRequireName | kRequireValue},
    {0x4000004E, 10498, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kChromaticAberrationCorrection>, kRequireName | kRequireValue},
    {0x4000004F, 10497, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kDistortionCorrection>, kRequireName | kRequireValue},
    {0x4000019A, 10816, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kFocusBreathingCorrection>, kRequireName | kRequireValue},
    {0x40000178, 10678, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kDiffractionCorrection>, kRequireName | kRequireValue},
    {0x40000179, 10681, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kBrandedLensOptimisationFeature>, kRequireName | kRequireValue},
    {0x40000043, 10445, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kBrandedDustRemovalDataFeature>, kRequireName | kRequireValue},
    {0x24000050, 10500, kTypeNone, 0, nullptr, 0, 0, &FormatCreativeFilters, kRequireName | kRequireValue},  // Creative filters
    {0x24000051, 10505, kTypeNone, 0, nullptr, 0, 0, &FormatCreativeFilterAdjustment, kRequireName | kRequireValue},  // Creative filter adjustment
    {0x40000052, 10496, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kRawImageProcessing>, kRequireName | kRequireValue},
    {0x40000188, 10768, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kAdjFaceLighting>, kRequireName | kRequireValue},
    {0x40000189, 10773, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kPortraitRelighting>, kRequireName | kRequireValue},
    {0x40000190, 10774, kTypeNone, 0, nullptr, 0, 0, &FormatBackgroundClarity, kRequireName | kRequireValue},  // Background clarity
    {0x40000053, 10499, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kResize>, kRequireName | kRequireValue},
    {0x40000173, 10693, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kCropping>, kRequireName | kRequireValue},
    {0x4000017A, 10682, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kFrameGrab>, kRequireName | kRequireValue},
    {0x40000028, 10029, kTypeUInt32, 8, nullptr, 0, 10093, nullptr, kRequireName | kRequireValue},  // File Size
    {0x4000002B, 10021, kTypeNone, 0, nullptr, 0, 0, &FormatCustomFunction, kRequireName | kRequireValue},  // Custom Function
    {0x40000029, 10017, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kDriveMode>, kRequireName | kRequireValue},
    {0x40000180, 10741, kTypeNone, 0, nullptr, 0, 0, &FormatNumberOfImages, kRequireName | kRequireValue},  // Number of images
    {0x40000044, 10448, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kLiveViewShooting>, kRequireName | kRequireValue},
    {0x400001A9, 10876, kTypeNone, 0, nullptr, 0, 0, &FormatEnumerated<kSubjTrackIs>, kRequireName | kRequireValue},
    {0x40000039, 10018, kTypeNone, 0, nullptr, 0, 0, &FormatGpsData, kRequireName | kRequireValue},  // GPS Data
    {0x4000002A, 10020, kTypeNone, 0, nullptr, 0, 0, &FormatCameraBodyNumber, kRequireName | kRequireValue},  // Camera Body No.
    {0x40000015, 10030, kTypeNone, 0, nullptr, 0, 0, &FormatMovieFlag, kRequireName | kRequireValue},  // Movie
    {0x40000027, 10041, kTypeNone, 0, nullptr, 0, 0, nullptr, kRequireName},  // Noise Reduction
    {0x40000050, 10500, kTypeNone, 0, nullptr, 0, 0, nullptr, kRequireName},  // Creative filters
};

// Auto ISO Speed stands under ISO Speed. It has a full row of its own in kRows, with its own name
// and formatter; the nesting exists only in the display lists. Its id is left out of the top level
// of kDisplay, which would otherwise list it a second time. Child arrays have to be defined ahead
// of kDisplay, because that constant takes their addresses.
constexpr DisplayEntry kChildrenOf4000000D[] = {{0x4000000E, nullptr, 0}};
// Children of Custom Picture, in list order, starting with Gamma. The parent entry in kDisplay
// states the length as a plain 2, so adding or removing a child here needs the same change there:
// a number too large would point past the end of the array, and one too small would leave out the
// last child.
constexpr DisplayEntry kChildrenOf4000019D[] = {{0x4000019E, nullptr, 0}, {0x4000019F, nullptr, 0}};
// Sharpness, Saturation, Hue and Color Matrix stand under Log gamma. Their rows follow the
// parent's row in kRows in the same order, but it is this array that makes them children. The
// first three have formatters of their own, while Color Matrix uses FormatRecordEnumerated. This
// property is 0x4000017D with name text 10718, not the still-picture Color Matrix 0x40000031 with
// text 10040, which stays at the top level.
constexpr DisplayEntry kChildrenOf4000016C[] = {{0x4000016D, nullptr, 0}, {0x4000016E, nullptr, 0}, {0x4000016F, nullptr, 0}, {0x4000017D, nullptr, 0}};

// Top level of the display tree: a property id, then its child list and the number of children, or
// nullptr and 0 for an entry without any. The ids come in the order of their rows in kRows, with
// the children taken out, so a new property needs both a row there and an entry here or in a child
// list. Three rows are named in no display list: 0x40000015, 0x40000027 and 0x40000050. The first
// of them has a formatter all the same, so a missing entry here does not mean that a row is
// unused.
constexpr DisplayEntry kDisplay[] = {
    {0x40000001, nullptr, 0},
    {0x40000002, nullptr, 0},
    {0x40000003, nullptr, 0},
    {0x40000004, nullptr, 0},
    {0x40000041, nullptr, 0},
    {0x40000042, nullptr, 0},
    {0x40000005, nullptr, 0},
    {0x40000006, nullptr, 0},
    {0x40000048, nullptr, 0},
    {0x40000049, nullptr, 0},
    {0x4000004A, nullptr, 0},
    {0x4000017C, nullptr, 0},
    {0x40000172, nullptr, 0},
    {0x4000017B, nullptr, 0},
    {0x40000184, nullptr, 0},
    {0x40000160, nullptr, 0},
    {0x40000161, nullptr, 0},
    {0x40000192, nullptr, 0},
    {0x40000162, nullptr, 0},
    {0x40000163, nullptr, 0},
    {0x40000196, nullptr, 0},
    {0x4000004B, nullptr, 0},
    {0x4000004C, nullptr, 0},
    {0x40000164, nullptr, 0},
    {0x4000017F, nullptr, 0},
    {0x40000197, nullptr, 0},
    {0x40000198, nullptr, 0},
    {0x400001A5, nullptr, 0},
    {0x4000019C, nullptr, 0},
    {0x40000009, nullptr, 0},
    {0x4000000A, nullptr, 0},
    {0x4000000B, nullptr, 0},
    {0x4000003A, nullptr, 0},
    {0x4000000C, nullptr, 0},
    {0x40000055, nullptr, 0},
    {0x40000045, nullptr, 0},
    {0x40000035, nullptr, 0},
    {0x400001AA, nullptr, 0},
    {0x4000000D, kChildrenOf4000000D, 1},
    {0x4000002F, nullptr, 0},
    {0x4000000F, nullptr, 0},
    {0x40000011, nullptr, 0},
    {0x40000191, nullptr, 0},
    {0x400001A0, nullptr, 0},
    {0x400001A6, nullptr, 0},
    {0x4000019B, nullptr, 0},
    {0x40000014, nullptr, 0},
    {0x4000004D, nullptr, 0},
    {0x40000018, nullptr, 0},
    {0x40000054, nullptr, 0},
    {0x40000171, nullptr, 0},
    {0x40000165, nullptr, 0},
    {0x40000016, nullptr, 0},
    {0x40000017, nullptr, 0},
    {0x4000016A, nullptr, 0},
    {0x400001AD, nullptr, 0},
    {0x4000019D, kChildrenOf4000019D, 2},
    {0x4000016C, kChildrenOf4000016C, 4},
    {0x40000170, nullptr, 0},
    {0x40000019, nullptr, 0},
    {0x4000001A, nullptr, 0},
    {0x40000059, nullptr, 0},
    {0x40000181, nullptr, 0},
    {0x40000182, nullptr, 0},
    {0x4000001B, nullptr, 0},
    {0x4000001D, nullptr, 0},
    {0x4000001C, nullptr, 0},
    {0x40000060, nullptr, 0},
    {0x4000003B, nullptr, 0},
    {0x40000046, nullptr, 0},
    {0x4000001E, nullptr, 0},
    {0x40000033, nullptr, 0},
    {0x40000030, nullptr, 0},
    {0x4000001F, nullptr, 0},
    {0x40000166, nullptr, 0},
    {0x40000167, nullptr, 0},
    {0x40000168, nullptr, 0},
    {0x40000169, nullptr, 0},
    {0x400001A8, nullptr, 0},
    {0x40000185, nullptr, 0},
    {0x40000187, nullptr, 0},
    {0x40000186, nullptr, 0},
    {0x40000194, nullptr, 0},
    {0x40000199, nullptr, 0},
    {0x400001A1, nullptr, 0},
    {0x400001A2, nullptr, 0},
    {0x40000047, nullptr, 0},
    {0x40000056, nullptr, 0},
    {0x4000016B, nullptr, 0},
    {0x40000038, nullptr, 0},
    {0x40000021, nullptr, 0},
    {0x40000020, nullptr, 0},
    {0x400001AB, nullptr, 0},
    {0x4000017E, nullptr, 0},
    {0x40000183, nullptr, 0},
    {0x40000026, nullptr, 0},
    {0x40000031, nullptr, 0},
    {0x24000040, nullptr, 0},
    {0x24000041, nullptr, 0},
    {0x24000042, nullptr, 0},
    {0x24000043, nullptr, 0},
    {0x4000003C, nullptr, 0},
    {0x4000003F, nullptr, 0},
    {0x40000177, nullptr, 0},
    {0x40000193, nullptr, 0},
    {0x40000040, nullptr, 0},
    {0x4000004E, nullptr, 0},
    {0x4000004F, nullptr, 0},
    {0x4000019A, nullptr, 0},
    {0x40000178, nullptr, 0},
    {0x40000179, nullptr, 0},
    {0x40000043, nullptr, 0},
    {0x24000050, nullptr, 0},
    {0x24000051, nullptr, 0},
    {0x40000052, nullptr, 0},
    {0x40000188, nullptr, 0},
    {0x40000189, nullptr, 0},
    {0x40000190, nullptr, 0},
    {0x40000053, nullptr, 0},
    {0x40000173, nullptr, 0},
    {0x4000017A, nullptr, 0},
    {0x40000028, nullptr, 0},
    {0x4000002B, nullptr, 0},
    {0x40000029, nullptr, 0},
    {0x40000180, nullptr, 0},
    {0x40000044, nullptr, 0},
    {0x400001A9, nullptr, 0},
    {0x40000039, nullptr, 0},
    {0x4000002A, nullptr, 0},
};

// The list holds one table and a closing entry. PropFormatTables hands out only a pointer, without
// a length, so the end has to be readable from the data: the closing entry has null rows, null
// display and zero counts. The four leading numbers are 0 in both entries and cannot tell them
// apart, so the null pointers do. A further table belongs in front of the closing entry. The two
// counts come from std::size and follow the arrays by themselves, unlike the child counts in
// kDisplay.
constexpr FormatTableSelector kTables[] = {
    {0, 0, 0, 0, kRows, kDisplay, std::size(kRows), std::size(kDisplay)},
    {0, 0, 0, 0, nullptr, nullptr, 0, 0},
};

}  // namespace

// Gives the address of the constant list, which PropFormatTraits::Tables passes on. Nothing is
// allocated: the arrays are constexpr and last as long as the module is loaded, so the caller
// keeps no ownership and may hold the pointer. Being constant-initialized, they can also be read
// while other static objects are still being constructed.
const FormatTableSelector* PropFormatTables() { return kTables; }

// Repeats the id, name text id and formatter of 32 rows of kRows, for use without the rest of the
// table. The two places are not linked in code: a changed name id or formatter has to be entered
// in both, as with 0x40000029, text 10017 and kDriveMode. It is not a list of all enumerated rows,
// since 0x4000017F and 0x400001AA, for example, use FormatEnumerated and are absent. The order
// differs from kRows as well: 0x400001AB comes after 0x40000179 here but before it there, so the
// same index does not mean the same property.
const EnumeratedMember kEnumeratedMembers[] = {
    {0x40000199, 10811, &FormatEnumerated<kEyeDetection>},
    {0x400001A1, 10853, &FormatEnumerated<kActionPriority>},
    {0x400001A2, 10856, &FormatEnumerated<kSportEvents>},
    {0x40000047, 10461, &FormatEnumerated<kAfAreaSelectMode>},
    {0x40000056, 10035, &FormatEnumerated<kActiveAfPoints>},
    {0x4000016B, 10591, &FormatEnumerated<kContinuousAf>},
    {0x24000040, 10041, &FormatEnumerated<kNoiseReduction>},
    {0x24000041, 10407, &FormatEnumerated<kLongExposureNoiseReduction>},
    {0x24000042, 10408, &FormatEnumerated<kHighIsoSpeedNoiseReduction>},
    {0x24000043, 10870, &FormatEnumerated<kNeuralNetworkNoiseReduction>},
    {0x4000003C, 10409, &FormatEnumerated<kBrandedTonePriorityFeature>},
    {0x4000003F, 10423, &FormatEnumerated<kBrandedLightingOptimisationFeature>},
    {0x40000177, 10644, &FormatEnumerated<kAntiFlickerShoot>},
    {0x40000193, 10788, &FormatEnumerated<kHfAntiFlickerShooting>},
    {0x40000040, 10442, &FormatEnumerated<kPeripheralIlluminationCorrection>},
    {0x4000004E, 10498, &FormatEnumerated<kChromaticAberrationCorrection>},
    {0x4000004F, 10497, &FormatEnumerated<kDistortionCorrection>},
    {0x4000019A, 10816, &FormatEnumerated<kFocusBreathingCorrection>},
    {0x40000178, 10678, &FormatEnumerated<kDiffractionCorrection>},
    {0x40000179, 10681, &FormatEnumerated<kBrandedLensOptimisationFeature>},
    {0x400001AB, 10883, &FormatEnumerated<kColorFilter>},
    {0x4000017E, 10726, &FormatEnumerated<kStyleSettings>},
    {0x40000052, 10496, &FormatEnumerated<kRawImageProcessing>},
    {0x40000188, 10768, &FormatEnumerated<kAdjFaceLighting>},
    {0x40000189, 10773, &FormatEnumerated<kPortraitRelighting>},
    {0x40000053, 10499, &FormatEnumerated<kResize>},
    {0x40000173, 10693, &FormatEnumerated<kCropping>},
    {0x4000017A, 10682, &FormatEnumerated<kFrameGrab>},
    {0x40000043, 10445, &FormatEnumerated<kBrandedDustRemovalDataFeature>},
    {0x40000029, 10017, &FormatEnumerated<kDriveMode>},
    {0x40000044, 10448, &FormatEnumerated<kLiveViewShooting>},
    {0x400001A9, 10876, &FormatEnumerated<kSubjTrackIs>},
};
// Has to be computed where the array's full type is visible, because std::size does not work on a
// pointer or on an array of unknown bound. It is 32 now and follows the initializer list. A const
// at namespace scope is local to its source file unless an extern declaration comes before it, so
// the declarations for this count and the array must be seen ahead of these definitions if other
// files are to link to them.
const std::size_t kEnumeratedMemberCount = std::size(kEnumeratedMembers);

}  // namespace propformat
