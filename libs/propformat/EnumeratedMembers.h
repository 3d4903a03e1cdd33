/*
 * Holds constant data only: for each member a map from stored number to text id, then the record
 * that points at it. FormatEnumeratedValue reads the number at the record's offset, searches the
 * map and applies the record's validity rule. Each minimumSize is the offset plus the getter's
 * width, so the size check covers the whole number. A map must come before its record, which takes
 * its address and length.
 */
#pragma once
// The enumerated members of the still-image table: parameters and value maps.
#include "libs/propformat/EnumeratedFormatters.h"

namespace propformat::members {

// The text ids do not follow the values: 2 gives 10814 and 3 gives 10813.
inline constexpr EnumeratedMapEntry kEyeDetectionMap[] = {{1, 10812}, {2, 10814}, {3, 10813}};
// Reads four bytes at 68, hence the minimum of 72. With finishAlways set, a shorter item still
// gets its display marked invalid. A stored -1 equals the start value after widening and so counts
// as not set.
inline constexpr EnumeratedFormat kEyeDetection = {EnumeratedGetter::kInt32, 68, 72, 0xFFFFFFFFU, EnumeratedValidity::kSet, true, kEyeDetectionMap, std::size(kEyeDetectionMap)};
// Only 1 has a text; a stored 0 finds none and ends up invalid.
inline constexpr EnumeratedMapEntry kActionPriorityMap[] = {{1, 10855}};
inline constexpr EnumeratedFormat kActionPriority = {EnumeratedGetter::kInt32, 72, 76, 0xFFFFFFFFU, EnumeratedValidity::kSet, true, kActionPriorityMap, std::size(kActionPriorityMap)};
// 0 is a real value here, with its own text; it can be valid because the start value is 0xFFFFFFFF
// and not 0.
inline constexpr EnumeratedMapEntry kSportEventsMap[] = {{0, 10857}, {1, 10858}, {2, 10859}, {3, 10904}};
inline constexpr EnumeratedFormat kSportEvents = {EnumeratedGetter::kInt32, 76, 80, 0xFFFFFFFFU, EnumeratedValidity::kSet, true, kSportEventsMap, std::size(kSportEventsMap)};
// The search is linear, so the entries need no order, but a value must not appear twice, since the
// first match ends the search. Values are compared whole, with no masking: 10 gives 10561, while
// 4106 (4096 + 10) gives 10560. 11 and 12 share one text on purpose of the data, and gaps such as
// 5 yield no text.
inline constexpr EnumeratedMapEntry kAfAreaSelectModeMap[] = {{4, 10466}, {2, 10462}, {7, 10465}, {8, 10464}, {9, 10463}, {10, 10561}, {4106, 10560}, {6, 10594}, {11, 10595}, {12, 10595}, {13, 10596}, {4102, 10642}, {14, 10643}, {4109, 10654}, {15, 10686}, {16, 10717}, {17, 10716}, {18, 10725}, {4105, 10724}, {19, 10781}, {20, 10782}, {21, 10783}, {22, 10784}};
// The start value has to fit the 16-bit getter: 0xFFFF survives the narrowing in ReadMember and
// still equals itself afterwards, which a wider value would not.
inline constexpr EnumeratedFormat kAfAreaSelectMode = {EnumeratedGetter::kUInt16, 34, 36, 0xFFFFU, EnumeratedValidity::kSet, false, kAfAreaSelectModeMap, std::size(kAfAreaSelectModeMap)};
// The number is matched as a whole and not as a set of bits: 3 gives 10316, not the texts of 1 and
// 2.
inline constexpr EnumeratedMapEntry kActiveAfPointsMap[] = {{1, 10314}, {2, 10315}, {3, 10316}, {4, 10317}, {5, 10318}, {6, 10319}, {7, 10320}};
// The one signed 16-bit read in this table. Its start value is 0, so 0 is invalid twice over: it
// equals the start value and has no map entry.
inline constexpr EnumeratedFormat kActiveAfPoints = {EnumeratedGetter::kInt16, 36, 38, 0x0U, EnumeratedValidity::kSet, false, kActiveAfPointsMap, std::size(kActiveAfPointsMap)};
// The ids run against the values: 0 gives 10593 and 1 gives 10592.
inline constexpr EnumeratedMapEntry kContinuousAfMap[] = {{0, 10593}, {1, 10592}};
inline constexpr EnumeratedFormat kContinuousAf = {EnumeratedGetter::kUInt16, 38, 40, 0xFFFFU, EnumeratedValidity::kSet, false, kContinuousAfMap, std::size(kContinuousAfMap)};
inline constexpr EnumeratedMapEntry kNoiseReductionMap[] = {{0, 10329}, {1, 10330}, {2, 10331}, {3, 10332}, {4, 10333}};
// Offset 8 recurs in many records below; each record describes the item handed to its own
// formatter.
inline constexpr EnumeratedFormat kNoiseReduction = {EnumeratedGetter::kUInt16, 8, 10, 0xFFFFU, EnumeratedValidity::kSet, false, kNoiseReductionMap, std::size(kNoiseReductionMap)};
// 4096 to 4098 carry texts of their own, so the 4096 part must not be stripped before the lookup.
inline constexpr EnumeratedMapEntry kLongExposureNoiseReductionMap[] = {{0, 10410}, {1, 10411}, {2, 10412}, {4096, 10571}, {4097, 10572}, {4098, 10573}};
inline constexpr EnumeratedFormat kLongExposureNoiseReduction = {EnumeratedGetter::kUInt16, 10, 12, 0xFFFFU, EnumeratedValidity::kSet, false, kLongExposureNoiseReductionMap, std::size(kLongExposureNoiseReductionMap)};
// Three ranges starting at 0, 4096 and 8192, of different lengths: 4098 has a text but 2 has none.
inline constexpr EnumeratedMapEntry kHighIsoSpeedNoiseReductionMap[] = {{0, 10413}, {1, 10414}, {4096, 10428}, {4097, 10429}, {4098, 10430}, {4099, 10431}, {8192, 10565}, {8193, 10566}, {8194, 10567}, {8195, 10568}, {8196, 10597}};
inline constexpr EnumeratedFormat kHighIsoSpeedNoiseReduction = {EnumeratedGetter::kUInt16, 12, 14, 0xFFFFU, EnumeratedValidity::kSet, false, kHighIsoSpeedNoiseReductionMap, std::size(kHighIsoSpeedNoiseReductionMap)};
inline constexpr EnumeratedMapEntry kNeuralNetworkNoiseReductionMap[] = {{0, 10871}, {1, 10872}, {2, 10873}};
// A 32-bit number at 14, which is not a multiple of four. It is fetched through the item's getter
// and never through a cast pointer, and needs 18 bytes.
inline constexpr EnumeratedFormat kNeuralNetworkNoiseReduction = {EnumeratedGetter::kUInt32, 14, 18, 0xFFFFFFFFU, EnumeratedValidity::kSet, false, kNeuralNetworkNoiseReductionMap, std::size(kNeuralNetworkNoiseReductionMap)};
// 4098 has no plain counterpart: a stored 2 finds no text and is invalid.
inline constexpr EnumeratedMapEntry kBrandedTonePriorityFeatureMap[] = {{0, 10415}, {1, 10416}, {4096, 10569}, {4097, 10570}, {4098, 10695}};
inline constexpr EnumeratedFormat kBrandedTonePriorityFeature = {EnumeratedGetter::kUInt16, 8, 10, 0xFFFFU, EnumeratedValidity::kSet, false, kBrandedTonePriorityFeatureMap, std::size(kBrandedTonePriorityFeatureMap)};
// Both ranges are complete, so 3 gives 10427 and 4099 gives 10535.
inline constexpr EnumeratedMapEntry kBrandedLightingOptimisationFeatureMap[] = {{0, 10424}, {1, 10425}, {2, 10426}, {3, 10427}, {4096, 10532}, {4097, 10533}, {4098, 10534}, {4099, 10535}};
inline constexpr EnumeratedFormat kBrandedLightingOptimisationFeature = {EnumeratedGetter::kUInt16, 8, 10, 0xFFFFU, EnumeratedValidity::kSet, false, kBrandedLightingOptimisationFeatureMap, std::size(kBrandedLightingOptimisationFeatureMap)};
// With a stored 0 the lookup fails, so a requested value text is written empty and marked invalid.
inline constexpr EnumeratedMapEntry kAntiFlickerShootMap[] = {{1, 10646}};
inline constexpr EnumeratedFormat kAntiFlickerShoot = {EnumeratedGetter::kUInt16, 8, 10, 0xFFFFU, EnumeratedValidity::kSet, false, kAntiFlickerShootMap, std::size(kAntiFlickerShootMap)};
inline constexpr EnumeratedMapEntry kHfAntiFlickerShootingMap[] = {{1, 10790}};
inline constexpr EnumeratedFormat kHfAntiFlickerShooting = {EnumeratedGetter::kUInt16, 8, 10, 0xFFFFU, EnumeratedValidity::kSet, false, kHfAntiFlickerShootingMap, std::size(kHfAntiFlickerShootingMap)};
// The same three texts serve the two corrections that follow; changing an id here does not change
// theirs.
inline constexpr EnumeratedMapEntry kPeripheralIlluminationCorrectionMap[] = {{0, 10443}, {1, 10444}, {2, 10647}};
// First of six 32-bit numbers placed every four bytes from 8 to 28. The size checks are separate:
// 16 bytes satisfy this record and the next, but not the one at 16.
inline constexpr EnumeratedFormat kPeripheralIlluminationCorrection = {EnumeratedGetter::kUInt32, 8, 12, 0xFFFFFFFFU, EnumeratedValidity::kSet, false, kPeripheralIlluminationCorrectionMap, std::size(kPeripheralIlluminationCorrectionMap)};
inline constexpr EnumeratedMapEntry kChromaticAberrationCorrectionMap[] = {{0, 10443}, {1, 10444}, {2, 10647}};
inline constexpr EnumeratedFormat kChromaticAberrationCorrection = {EnumeratedGetter::kUInt32, 12, 16, 0xFFFFFFFFU, EnumeratedValidity::kSet, false, kChromaticAberrationCorrectionMap, std::size(kChromaticAberrationCorrectionMap)};
inline constexpr EnumeratedMapEntry kDistortionCorrectionMap[] = {{0, 10443}, {1, 10444}, {2, 10647}};
inline constexpr EnumeratedFormat kDistortionCorrection = {EnumeratedGetter::kUInt32, 16, 20, 0xFFFFFFFFU, EnumeratedValidity::kSet, false, kDistortionCorrectionMap, std::size(kDistortionCorrectionMap)};
// 0 and 1 have their own texts, while 2 reuses 10647 from the maps above.
inline constexpr EnumeratedMapEntry kFocusBreathingCorrectionMap[] = {{0, 10817}, {1, 10818}, {2, 10647}};
inline constexpr EnumeratedFormat kFocusBreathingCorrection = {EnumeratedGetter::kUInt32, 20, 24, 0xFFFFFFFFU, EnumeratedValidity::kSet, false, kFocusBreathingCorrectionMap, std::size(kFocusBreathingCorrectionMap)};
// There is no entry for 2 here, so a 2 is invalid, unlike in the neighbouring corrections.
inline constexpr EnumeratedMapEntry kDiffractionCorrectionMap[] = {{0, 10680}, {1, 10679}};
inline constexpr EnumeratedFormat kDiffractionCorrection = {EnumeratedGetter::kUInt32, 24, 28, 0xFFFFFFFFU, EnumeratedValidity::kSet, false, kDiffractionCorrectionMap, std::size(kDiffractionCorrectionMap)};
// Text 10647 belongs to 4097 in this map; 2 means 10766 here, so the entries cannot be copied from
// the maps above.
inline constexpr EnumeratedMapEntry kBrandedLensOptimisationFeatureMap[] = {{0, 10443}, {1, 10444}, {4097, 10647}, {2, 10766}, {4098, 10767}};
inline constexpr EnumeratedFormat kBrandedLensOptimisationFeature = {EnumeratedGetter::kUInt32, 28, 32, 0xFFFFFFFFU, EnumeratedValidity::kSet, false, kBrandedLensOptimisationFeatureMap, std::size(kBrandedLensOptimisationFeatureMap)};
// The ids run in step with the values, id = 10883 + value: 14 gives 10897. 0 has no entry.
inline constexpr EnumeratedMapEntry kColorFilterMap[] = {{1, 10884}, {2, 10885}, {3, 10886}, {4, 10887}, {5, 10888}, {6, 10889}, {7, 10890}, {8, 10891}, {9, 10892}, {10, 10893}, {11, 10894}, {12, 10895}, {13, 10896}, {14, 10897}};
inline constexpr EnumeratedFormat kColorFilter = {EnumeratedGetter::kUInt16, 8, 10, 0xFFFFU, EnumeratedValidity::kSet, false, kColorFilterMap, std::size(kColorFilterMap)};
inline constexpr EnumeratedMapEntry kStyleSettingsMap[] = {{161, 10728}, {162, 10729}, {163, 10732}, {164, 10730}, {165, 10731}, {166, 10727}};
// kText leaves out the start value comparison; 0xFFFF is still invalid because the map has no
// entry for it.
inline constexpr EnumeratedFormat kStyleSettings = {EnumeratedGetter::kUInt16, 8, 10, 0xFFFFU, EnumeratedValidity::kText, false, kStyleSettingsMap, std::size(kStyleSettingsMap)};
inline constexpr EnumeratedMapEntry kRawImageProcessingMap[] = {{0, 10443}, {1, 10444}};
// Under kOne a stored 0 still gets its text 10443 written when the value is asked for, but the
// display is marked invalid; only 1 is valid.
inline constexpr EnumeratedFormat kRawImageProcessing = {EnumeratedGetter::kUInt32, 8, 12, 0xFFFFFFFFU, EnumeratedValidity::kOne, false, kRawImageProcessingMap, std::size(kRawImageProcessingMap)};
inline constexpr EnumeratedMapEntry kAdjFaceLightingMap[] = {{0, 10765}, {1, 10764}};
inline constexpr EnumeratedFormat kAdjFaceLighting = {EnumeratedGetter::kUInt32, 8, 12, 0xFFFFFFFFU, EnumeratedValidity::kOne, false, kAdjFaceLightingMap, std::size(kAdjFaceLightingMap)};
inline constexpr EnumeratedMapEntry kPortraitRelightingMap[] = {{0, 10765}, {1, 10764}};
// Shares its texts with the previous member but reads 16 bits, so 10 bytes are enough.
inline constexpr EnumeratedFormat kPortraitRelighting = {EnumeratedGetter::kUInt16, 8, 10, 0xFFFFU, EnumeratedValidity::kOne, false, kPortraitRelightingMap, std::size(kPortraitRelightingMap)};
inline constexpr EnumeratedMapEntry kResizeMap[] = {{0, 10443}, {1, 10444}};
// kOne never looks at the start value, so a start of 0 only decides what an unwritten read looks
// like: 0, hence invalid.
inline constexpr EnumeratedFormat kResize = {EnumeratedGetter::kUInt32, 8, 12, 0x0U, EnumeratedValidity::kOne, false, kResizeMap, std::size(kResizeMap)};
inline constexpr EnumeratedMapEntry kCroppingMap[] = {{0, 10443}, {1, 10444}};
inline constexpr EnumeratedFormat kCropping = {EnumeratedGetter::kUInt32, 8, 12, 0x0U, EnumeratedValidity::kOne, false, kCroppingMap, std::size(kCroppingMap)};
inline constexpr EnumeratedMapEntry kFrameGrabMap[] = {{0, 10443}, {1, 10444}};
inline constexpr EnumeratedFormat kFrameGrab = {EnumeratedGetter::kUInt32, 8, 12, 0x0U, EnumeratedValidity::kOne, false, kFrameGrabMap, std::size(kFrameGrabMap)};
inline constexpr EnumeratedMapEntry kBrandedDustRemovalDataFeatureMap[] = {{0, 10446}, {1, 10447}};
// kSet and not kOne: both 0 and 1 are valid here.
inline constexpr EnumeratedFormat kBrandedDustRemovalDataFeature = {EnumeratedGetter::kUInt32, 8, 12, 0xFFFFFFFFU, EnumeratedValidity::kSet, false, kBrandedDustRemovalDataFeatureMap, std::size(kBrandedDustRemovalDataFeatureMap)};
// The ids are not in value order: 8 gives 10158, which lies between the ids of 2 and 3.
inline constexpr EnumeratedMapEntry kDriveModeMap[] = {{1, 10156}, {2, 10157}, {3, 10159}, {4, 10160}, {5, 10161}, {6, 10162}, {7, 10163}, {8, 10158}, {9, 10574}, {10, 10575}, {11, 10576}, {12, 10577}, {13, 10683}, {14, 10684}, {15, 10739}, {16, 10742}, {17, 10815}};
inline constexpr EnumeratedFormat kDriveMode = {EnumeratedGetter::kUInt16, 8, 10, 0xFFFFU, EnumeratedValidity::kSet, false, kDriveModeMap, std::size(kDriveModeMap)};
inline constexpr EnumeratedMapEntry kLiveViewShootingMap[] = {{0, 10449}, {1, 10450}};
// The start value 0 is also a mapped value. kText lets a stored 0 be valid with text 10449; kSet
// would reject it.
inline constexpr EnumeratedFormat kLiveViewShooting = {EnumeratedGetter::kUInt16, 8, 10, 0x0U, EnumeratedValidity::kText, false, kLiveViewShootingMap, std::size(kLiveViewShootingMap)};
// Only 1 has a text, so a stored 0 is shown as invalid.
inline constexpr EnumeratedMapEntry kSubjTrackIsMap[] = {{1, 10877}};
inline constexpr EnumeratedFormat kSubjTrackIs = {EnumeratedGetter::kUInt32, 8, 12, 0xFFFFU, EnumeratedValidity::kSet, false, kSubjTrackIsMap, std::size(kSubjTrackIsMap)};

}  // namespace propformat::members
