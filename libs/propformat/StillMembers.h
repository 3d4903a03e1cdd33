#pragma once
// The still-image table's members that follow the enumerated rule over one
// typed value or over one field of the value record: parameters and maps.
// Each formatter keeps its own map, also where two maps read alike.
#include "libs/propformat/EnumeratedFormatters.h"
#include "libs/propformat/RecordFormatters.h"

namespace propformat::still {

using G = EnumeratedGetter;
using V = EnumeratedValidity;
using RG = RecordGate;
using RV = RecordValidity;

// Shooting scenes and effects, the texts of the shooting modes.
inline constexpr EnumeratedMapEntry kMapA[] = {{0, 10094}, {1, 10112}, {2, 10119}, {3, 10113}, {4, 10095}, {5, 10096}, {6, 10097}};
inline constexpr EnumeratedMapEntry kMapB[] = {{0, 10098}, {1, 10729}, {2, 10099}, {3, 10104}, {4, 10105}, {5, 10106}, {6, 10107}, {7, 10108}, {8, 10398}};
inline constexpr EnumeratedMapEntry kMapC[] = {{0, 10393}, {1, 10533}, {2, 10534}, {0x10000U, 10533}, {0x10001U, 10109}, {0x10002U, 10766}, {0x20000U, 10731}, {0x20001U, 10732}, {0x20002U, 10110}};
inline constexpr EnumeratedMapEntry kMapD[] = {{0xFFFFFFFEU, 10105}, {0xFFFFFFFFU, 10118}, {0, 10393}, {1, 10126}, {2, 10099}};
inline constexpr EnumeratedMapEntry kMapE[] = {{0, 10127}, {1, 10128}, {2, 10129}};
// 67 entries in stored order; the first entry with the mode and a text wins.
inline constexpr EnumeratedMapEntry kModeMap[] = {
    {0xFFFFFFFFU, 0}, {0x1U, 10130}, {0x2U, 10083}, {0x3U, 10082}, {0x4U, 10131}, {0x5U, 10137},
    {0x6U, 10140}, {0x7U, 10168}, {0x100U, 10111}, {0x200U, 10169}, {0x300U, 10394}, {0x400U, 10395},
    {0x500U, 10170}, {0x600U, 10171}, {0x700U, 10178}, {0x800U, 10309}, {0x1000U, 10528}, {0x1100U, 10504},
    {0x1200U, 10310}, {0x1300U, 10503}, {0x1400U, 10502}, {0x1500U, 10321}, {0x1600U, 10501}, {0x1700U, 10598},
    {0x1800U, 10602}, {0x1900U, 10323}, {0x1A00U, 10324}, {0x1B00U, 10325}, {0x900U, 10326}, {0xA00U, 10327},
    {0xB00U, 10328}, {0xC00U, 10373}, {0xD00U, 10374}, {0xE00U, 10375}, {0xF00U, 10376}, {0x100000AU, 10377},
    {0x1000000U, 10030}, {0x1000008U, 10378}, {0x2000000U, 10379}, {0x100000EU, 10380}, {0x1000012U, 10381}, {0x1000013U, 10382},
    {0x1000014U, 10383}, {0x1000011U, 10384}, {0x1C00U, 10417}, {0x1D00U, 10418}, {0x1E00U, 10419}, {0x1F00U, 10421},
    {0x2000U, 10673}, {0x2100U, 10674}, {0x2200U, 10675}, {0x2300U, 10676}, {0x2400U, 10377}, {0x2500U, 10084},
    {0x2600U, 10422}, {0x2700U, 10432}, {0x2800U, 10433}, {0x2801U, 10434}, {0x8U, 10435}, {0x2900U, 10457},
    {0x2A00U, 10458}, {0x2B00U, 10111}, {0x2C00U, 10467}, {0x2D00U, 10468}, {0x2E00U, 10469}, {0x2F00U, 10470},
    {0x3000U, 10471}};
// Texts of the colour scenes of the automatic modes: 10696 + scene, 1 to 17.
inline constexpr std::uint32_t kSceneTextBase = 10696;

inline constexpr EnumeratedFormat kLightingOrScene = {G::kUInt32, 12, 16, 0x7FFFFFFFU, V::kNotStart, true, kMapA, std::size(kMapA)};
inline constexpr EnumeratedFormat kAmbience = {G::kUInt32, 20, 24, 0x7FFFFFFFU, V::kSet, true, kMapB, std::size(kMapB)};
inline constexpr EnumeratedFormat kColorTone = {G::kInt32, 28, 32, 0x7FFFFFFFU, V::kSet, true, kMapD, std::size(kMapD)};
inline constexpr EnumeratedFormat kPanning = {G::kUInt32, 8, 12, 0xFFFFFFFFU, V::kSet, false, kMapE, std::size(kMapE)};

// Shooting assist.
inline constexpr EnumeratedMapEntry kHdrPqMap[] = {{1, 10538}};
inline constexpr RecordEnumeratedFormat kHdrPq = {10, 8, 2, 0xFFFFU, RG::kNone, RV::kSet, true, kHdrPqMap, std::size(kHdrPqMap)};
inline constexpr EnumeratedMapEntry kLimitMaxBrightnessMap[] = {{4, 10786}};
inline constexpr RecordEnumeratedFormat kLimitMaxBrightness = {12, 8, 4, 0, RG::kNone, RV::kSet, true, kLimitMaxBrightnessMap, std::size(kLimitMaxBrightnessMap)};
inline constexpr EnumeratedMapEntry kHdrEffectMap[] = {{0, 10543}, {1, 10544}, {2, 10545}, {3, 10546}, {4, 10547}};
inline constexpr RecordEnumeratedFormat kHdrEffect = {36, 20, 4, 0xFFFFFFFFU, RG::kNone, RV::kSet, true, kHdrEffectMap, std::size(kHdrEffectMap)};
inline constexpr EnumeratedMapEntry kAutoImageAlignMap[] = {{0, 10550}, {1, 10549}};
inline constexpr RecordEnumeratedFormat kAutoImageAlign = {36, 24, 4, 0xFFFFFFFFU, RG::kNone, RV::kSet, true, kAutoImageAlignMap, std::size(kAutoImageAlignMap)};
inline constexpr EnumeratedMapEntry kHdrGhostMap[] = {{0, 10798}, {1, 10799}};
inline constexpr RecordEnumeratedFormat kHdrGhost = {36, 28, 4, 0xFFFFFFFFU, RG::kNone, RV::kSet, true, kHdrGhostMap, std::size(kHdrGhostMap)};
inline constexpr EnumeratedMapEntry kMultipleExposureMap[] = {{1, 10552}};
inline constexpr RecordEnumeratedFormat kMultipleExposure = {20, 8, 4, 0xFFFFFFFFU, RG::kNone, RV::kSet, true, kMultipleExposureMap, std::size(kMultipleExposureMap)};
inline constexpr EnumeratedMapEntry kMultipleExposureControlMap[] = {{0, 10555}, {1, 10556}, {2, 10557}, {3, 10558}};
inline constexpr RecordEnumeratedFormat kMultipleExposureControl = {20, 12, 4, 0xFFFFFFFFU, RG::kNone, RV::kSet, true, kMultipleExposureControlMap, std::size(kMultipleExposureControlMap)};
inline constexpr EnumeratedMapEntry kFocusBracketingMap[] = {{1, 10444}};
inline constexpr EnumeratedFormat kFocusBracketing = {G::kUInt16, 8, 10, 0xFFFFU, V::kOne, false, kFocusBracketingMap, std::size(kFocusBracketingMap)};
inline constexpr EnumeratedMapEntry kExposureSmoothingMap[] = {{1, 10804}};
inline constexpr EnumeratedFormat kExposureSmoothing = {G::kInt32, 8, 12, 0xFFFFFFFFU, V::kOne, false, kExposureSmoothingMap, std::size(kExposureSmoothingMap)};
inline constexpr EnumeratedMapEntry kCropDepthCompMap[] = {{1, 10807}};
inline constexpr EnumeratedFormat kCropDepthComp = {G::kUInt32, 8, 12, 0xFFFFFFFFU, V::kOne, false, kCropDepthCompMap, std::size(kCropDepthCompMap)};
inline constexpr EnumeratedMapEntry kInCameraUpscalingMap[] = {{1, 10866}};
inline constexpr EnumeratedFormat kInCameraUpscaling = {G::kUInt16, 8, 10, 0xFFFFU, V::kSet, false, kInCameraUpscalingMap, std::size(kInCameraUpscalingMap)};
inline constexpr EnumeratedMapEntry kIbisHighResMap[] = {{1, 10828}};
inline constexpr EnumeratedFormat kIbisHighRes = {G::kUInt16, 8, 10, 0xFFFFU, V::kSet, false, kIbisHighResMap, std::size(kIbisHighResMap)};

// Exposure.
inline constexpr EnumeratedMapEntry kNdFilterMap[] = {{1, 10881}};
inline constexpr EnumeratedFormat kNdFilter = {G::kUInt16, 8, 10, 0xFFFFU, V::kSet, false, kNdFilterMap, std::size(kNdFilterMap)};

// Lens and image format.
inline constexpr EnumeratedMapEntry kBlurDetectionMap[] = {{1, 10845}, {2, 10846}, {3, 10847}, {4, 10848}, {5, 10849}};
inline constexpr EnumeratedFormat kBlurDetection = {G::kUInt32, 8, 12, 0x7FFFFFFFU, V::kSet, true, kBlurDetectionMap, std::size(kBlurDetectionMap)};
inline constexpr EnumeratedMapEntry kDetectPriorityAeMap[] = {{1, 10869}};
inline constexpr EnumeratedFormat kDetectPriorityAe = {G::kUInt16, 8, 10, 0xFFFFU, V::kSet, true, kDetectPriorityAeMap, std::size(kDetectPriorityAeMap)};
inline constexpr EnumeratedMapEntry kDigitalTeleConvMap[] = {{1, 10820}, {2, 10821}, {0x1001, 10824}, {0x1002, 10825}};
inline constexpr EnumeratedFormat kDigitalTeleConv = {G::kUInt16, 8, 10, 0xFFFFU, V::kSet, true, kDigitalTeleConvMap, std::size(kDigitalTeleConvMap)};
inline constexpr EnumeratedMapEntry kImageQualityMap[] = {{0, 10136}, {1, 10134}, {2, 10133}, {3, 10132}, {0x10000, 10135}, {0x20000, 10456}, {0x30000, 10402}, {0x40000, 10454}, {0x50000, 10455}, {0x10000000, 10685}, {0x60000, 10696}};
inline constexpr EnumeratedMapEntry kAspectMap[] = {{0, 10517}, {1, 10516}, {2, 10518}, {7, 10519}, {9, 10629}, {10, 10630}, {11, 10631}, {12, 10666}, {13, 10667}, {0x10D, 10875}};

// Movie.
inline constexpr EnumeratedMapEntry kMovieExposureMap[] = {{0, 10521}, {1, 10522}, {3, 10083}, {2, 10082}};
inline constexpr EnumeratedFormat kMovieExposure = {G::kUInt32, 10, 15, 0, V::kNotUnset, false, kMovieExposureMap, std::size(kMovieExposureMap), 0xFFFFFFFFU};
inline constexpr EnumeratedMapEntry kCompressionFormatMap[] = {{0, 10616}, {1, 10617}, {2, 10744}, {3, 10745}, {4, 10746}, {5, 10779}, {6, 10778}};
inline constexpr EnumeratedFormat kCompressionFormat = {G::kUInt32, 14, 19, 0, V::kNotUnset, false, kCompressionFormatMap, std::size(kCompressionFormatMap), 0xFFFFFFFFU};
inline constexpr EnumeratedMapEntry kCustomPictureMap[] = {{1, 10830}};
inline constexpr EnumeratedFormat kCustomPicture = {G::kUInt16, 8, 10, 0xFFFFU, V::kSet, false, kCustomPictureMap, std::size(kCustomPictureMap)};
inline constexpr EnumeratedMapEntry kMovieQualityMap[] = {{0, 10564}, {2, 10563}, {3, 10648}, {4, 10649}, {5, 10650}};
inline constexpr RecordEnumeratedFormat kMovieQuality = {42, 34, 4, 0xFFFFFFFFU, RG::kMovieSettings, RV::kSet, false, kMovieQualityMap, std::size(kMovieQualityMap)};
inline constexpr EnumeratedMapEntry kMovieAfMap[] = {{1, 10589}};
inline constexpr RecordEnumeratedFormat kMovieAf = {42, 38, 2, 0xFFFFU, RG::kMovieSettings, RV::kSet, false, kMovieAfMap, std::size(kMovieAfMap)};
inline constexpr EnumeratedMapEntry kOpenGateMap[] = {{1, 10903}};
inline constexpr RecordEnumeratedFormat kOpenGate = {42, 40, 2, 0xFFFFU, RG::kMovieSettings, RV::kSet, false, kOpenGateMap, std::size(kOpenGateMap)};
// 0x24 is stored twice; the first entry wins.
inline constexpr EnumeratedMapEntry kGammaMap[] = {{0x10, 10833}, {0x18, 10834}, {0x19, 10835}, {0x24, 10836}, {0x24, 10836}, {0x25, 10837}, {0x26, 10837}, {0x27, 10838}, {0x2E, 10839}};
inline constexpr RecordEnumeratedFormat kGamma = {14, 10, 4, 0, RG::kNone, RV::kSet, true, kGammaMap, std::size(kGammaMap)};
inline constexpr EnumeratedMapEntry kLogGammaModeMap[] = {{0, 10609}, {1, 10775}, {3, 10776}};
inline constexpr RecordEnumeratedFormat kLogGammaMode = {28, 8, 4, 0xFFFFFFFFU, RG::kNone, RV::kSet, true, kLogGammaModeMap, std::size(kLogGammaModeMap)};
inline constexpr EnumeratedMapEntry kLogColorMatrixMap[] = {{0, 10719}, {1, 10720}};
inline constexpr RecordEnumeratedFormat kLogColorMatrix = {28, 24, 4, 0x7FFFFFFFU, RG::kNone, RV::kSetLogGamma, true, kLogColorMatrixMap, std::size(kLogColorMatrixMap)};
inline constexpr EnumeratedMapEntry kMovieSplittingMap[] = {{1, 10614}, {3, 10614}};
inline constexpr RecordEnumeratedFormat kMovieSplitting = {12, 8, 4, 0xFFFFFFFFU, RG::kNone, RV::kSet, true, kMovieSplittingMap, std::size(kMovieSplittingMap)};

// Flash (the 40-byte flash record).
inline constexpr EnumeratedMapEntry kFlashMap[] = {{0, 10307}, {1, 10306}};
inline constexpr RecordEnumeratedFormat kFlash = {40, 8, 2, 0, RG::kNone, RV::kText, false, kFlashMap, std::size(kFlashMap)};
inline constexpr EnumeratedMapEntry kFlashTypeMap[] = {{0x100, 10582}, {0x200, 10308}, {0x300, 10636}, {1, 10420}, {2, 10641}, {3, 10640}, {4, 10638}, {5, 10639}, {6, 10637}};
inline constexpr EnumeratedMapEntry kFlashMeteringModeMap[] = {{0, 10452}, {1, 10453}, {2, 10743}, {3, 10452}};
inline constexpr RecordEnumeratedFormat kFlashMeteringMode = {40, 12, 2, 0xFFFFU, RG::kFiredMeteringFive, RV::kSet, false, kFlashMeteringModeMap, std::size(kFlashMeteringModeMap)};
inline constexpr EnumeratedMapEntry kFlashBalanceMap[] = {{0, 10750}, {1, 10751}, {3, 10752}};
inline constexpr RecordEnumeratedFormat kFlashBalance = {40, 14, 2, 0xFFFFU, RG::kFiredMeteringFive, RV::kSet, false, kFlashBalanceMap, std::size(kFlashBalanceMap)};
inline constexpr EnumeratedMapEntry kContinFlashMap[] = {{0, 10754}, {1, 10755}};
inline constexpr RecordEnumeratedFormat kContinFlash = {40, 16, 2, 0xFFFFU, RG::kFiredMeteringFive, RV::kSet, false, kContinFlashMap, std::size(kContinFlashMap)};
inline constexpr EnumeratedMapEntry kRedEyeMap[] = {{0, 10138}, {1, 10139}};
inline constexpr RecordEnumeratedFormat kRedEye = {40, 26, 2, 0, RG::kFlashFired, RV::kText, false, kRedEyeMap, std::size(kRedEyeMap)};
inline constexpr EnumeratedMapEntry kCurtainSyncMap[] = {{0, 10311}, {1, 10312}, {2, 10313}, {3, 10583}, {4, 10584}, {5, 10585}};
inline constexpr RecordEnumeratedFormat kCurtainSync = {40, 28, 2, 0xFFFFU, RG::kFlashFired, RV::kSet, false, kCurtainSyncMap, std::size(kCurtainSyncMap)};
inline constexpr EnumeratedMapEntry kFeLockMap[] = {{0, 10440}, {1, 10441}};
inline constexpr RecordEnumeratedFormat kFeLock = {40, 30, 2, 0, RG::kNone, RV::kText, false, kFeLockMap, std::size(kFeLockMap)};

}  // namespace propformat::still
