#pragma once
// The handler bodies of the property rule table, and the values several of
// them share. Each body runs in phase 1 under RunHandler's phase rule.
#include "libs/metarules/RuleHandlerKit.h"

namespace metarules {

// ---- path handlers of the source entries ----
// Phase 1: test-reads the value just read in its own type (texts, 16-bit
// words, bytes) and answers that read's status.
Result CopyPathValue(mxkplug::MetadataStore* store, std::uint32_t phase, mxkplug::PropertyItem* block,
                     mxkplug::ValueBuffer* buffer);
// Phase 1: a setting of 2 becomes the flag 1, any other setting 0.
Result SettingToFlag(mxkplug::MetadataStore* store, std::uint32_t phase, mxkplug::PropertyItem* block,
                     mxkplug::ValueBuffer* buffer);

// ---- shared values ----
bool IsMovie(StoreReader& in);
// -1 (0xFFFFFFFF) when no source names a mode.
std::uint32_t ShootingModeCode(StoreReader& in);
// 1 on, 0 off, -1 unknown.
int HdrPqOn(StoreReader& in);
// 0, 1, 3 or 255.
std::uint32_t LogGammaState(StoreReader& in);
// The recording time in tenths of a second ({10, tenths}); {0, 0} without a source.
Rational RecordingTenths(StoreReader& in);
// The image's width and height from the first source that has them (0 when none).
std::uint32_t ImageWidth(StoreReader& in);
std::uint32_t ImageHeight(StoreReader& in);
// The value words of a custom-function entry of maker-note tag 0x0099.
std::optional<std::vector<std::uint32_t>> CustomFunctionEntry(StoreReader& in, std::uint32_t key);

// ---- exposure, lens and identity ----
Result CropWords(HandlerCall& c);
Result MakerWord0035(HandlerCall& c);
Result ModelName(HandlerCall& c);
Result ShootingDateTime(HandlerCall& c);
Result BodySerial(HandlerCall& c);
Result BodyNumberRecord(HandlerCall& c);
Result ShutterSpeed(HandlerCall& c);
Result ApertureValue(HandlerCall& c);
Result ExposureCompensation(HandlerCall& c);
Result BracketingAmount(HandlerCall& c);
Result AeMicroAdjust(HandlerCall& c);
Result ExposureStep(HandlerCall& c);
Result DigitalExposureComp(HandlerCall& c);
Result NdFilter(HandlerCall& c);
Result IsoRecord(HandlerCall& c);
Result MakerSlong4053Element4(HandlerCall& c);
Result MakerSlong4053Element6(HandlerCall& c);
Result MakerShort4060(HandlerCall& c);
Result MakerShort405D(HandlerCall& c);
Result MakerLong405E(HandlerCall& c);
Result MakerShort0001e61(HandlerCall& c);
Result LensRecord(HandlerCall& c);
Result FocalLength(HandlerCall& c);
Result DigitalTeleConverter(HandlerCall& c);
Result ImageSizeRecord(HandlerCall& c);
Result AspectRecord(HandlerCall& c);
Result ImageQuality(HandlerCall& c);

// ---- shooting mode, HDR and movie ----
Result ShootingModeRecord(HandlerCall& c);
Result PanningValue(HandlerCall& c);
Result HdrPqValue(HandlerCall& c);
Result HdrLimitValue(HandlerCall& c);
Result HdrRecord(HandlerCall& c);
Result MultiExposureRecord(HandlerCall& c);
Result MovieModeCodeA(HandlerCall& c);
Result MovieModeCodeB(HandlerCall& c);
Result RecordingTime(HandlerCall& c);
Result MovieRecord(HandlerCall& c);
Result CustomPicture(HandlerCall& c);
Result LogGammaRecord(HandlerCall& c);
Result MovieSplitFlag(HandlerCall& c);

// The mode word (maker-note tag 0x003f): its low bits are 1, or it is absent.
bool Mode3FLow(StoreReader& in);
// Maker-note word 0x00a0[17] is there and not -1.
bool StyleWordSet(StoreReader& in);
// MN 0x00a0[10] / IP 0x0086[10] (0xFFFF when absent) and the preset table.
std::uint16_t PresetCode(StoreReader& in);
std::optional<std::vector<std::uint16_t>> PresetTable(StoreReader& in);
// 1, 0, 255 or 0xFFFF (unknown).
std::uint16_t LiveViewState(StoreReader& in);
// The first value word of a custom-function entry.
std::optional<std::uint32_t> FirstWord(StoreReader& in, std::uint32_t key);

// ---- flash, white balance, colour and others ----
Result FlashRecord(HandlerCall& c);
Result WhiteBalanceRecord(HandlerCall& c);
Result ColourSpaceRecord(HandlerCall& c);
Result ColourMatrixRecord(HandlerCall& c);
Result ColourFilter(HandlerCall& c);
Result StyleSettings(HandlerCall& c);
Result Clarity(HandlerCall& c);
Result HighlightPriority(HandlerCall& c);
Result BrightnessOptimiser(HandlerCall& c);
Result AntiFlicker(HandlerCall& c);
Result HfAntiFlicker(HandlerCall& c);
Result BackgroundClarity(HandlerCall& c);
Result SoftFocusAmount(HandlerCall& c);
Result DustRemovalRecord(HandlerCall& c);
Result DriveMode(HandlerCall& c);
Result DriveImageCount(HandlerCall& c);
Result LiveViewShooting(HandlerCall& c);
Result SubjectTrackingIs(HandlerCall& c);
Result AfRecord(HandlerCall& c);
Result ParameterRecord(HandlerCall& c);
Result PicturePresetRecord(HandlerCall& c);
Result NoiseReductionRecord(HandlerCall& c);
Result LensCorrectionRecord(HandlerCall& c);
Result CreativeFilterRecord(HandlerCall& c);
Result CustomFunctionRecord(HandlerCall& c);
// The description text of an ICC profile's "desc" tag; nothing when the
// profile or the tag is damaged or the text does not fit 256 bytes.
std::optional<std::string> IccDescription(const std::vector<std::uint8_t>& profile);

// ---- location ----
Result LocationRecord(HandlerCall& c);

// ISO 6709 text ("+35.3-139.2+12.5CRSWGS_84/" and the other forms).
struct Iso6709 {
    bool hasLatitude = false, hasLongitude = false, hasAltitude = false;
    char latitudeSign = 0, longitudeSign = 0, altitudeSign = 0;  // '+' or '-'
    double latitude[3] = {};   // degrees, minutes, seconds
    double longitude[3] = {};
    double altitude = 0;
    std::string crs;  // the coordinate reference system
};
Iso6709 Iso6709Parse(const std::string& text);

}  // namespace metarules
