#pragma once
// The camera-setting rows and children that follow the enumerated rule over
// one typed value or one field of the AF record, and the value maps of the
// setting formatters. Each formatter keeps its own map, also where two maps
// read alike.
#include "libs/propformat/EnumeratedFormatters.h"
#include "libs/propformat/RecordFormatters.h"

namespace propformat::still::settings {

using G = EnumeratedGetter;
using V = EnumeratedValidity;
using RG = RecordGate;
using RV = RecordValidity;

// White balance; 0xFFFF has no text and never matches.
inline constexpr EnumeratedMapEntry kWhiteBalanceMap[] = {
    {0, 10111}, {1, 10112}, {2, 10119}, {3, 10113}, {4, 10114}, {5, 10115}, {6, 10116}, {7, 10117}, {8, 10120},
    {9, 10121}, {10, 10122}, {11, 10123}, {12, 10124}, {13, 10125}, {14, 10658}, {15, 10659}, {16, 10738}, {0xFFFF, 0}};

// Autofocus.
inline constexpr EnumeratedMapEntry kAfModeMap[] = {{0, 10100}, {1, 10101}, {2, 10102}, {3, 10103}, {7, 10588}, {0x10, 10606}};
inline constexpr EnumeratedFormat kAfMode = {G::kUInt16, 8, 10, 0xFFFF, V::kSet, false, kAfModeMap, std::size(kAfModeMap)};
inline constexpr EnumeratedMapEntry kSubjectSwitchingMap[] = {{0, 10765}, {1, 10763}, {2, 10764}};
inline constexpr EnumeratedFormat kSubjectSwitching = {G::kUInt32, 56, 60, 0xFFFFFFFFU, V::kSet, false, kSubjectSwitchingMap, std::size(kSubjectSwitchingMap)};
inline constexpr EnumeratedMapEntry kAfPriorityPeopleMap[] = {{0, 10765}, {1, 10764}};
inline constexpr RecordEnumeratedFormat kAfPriorityPeople = {80, 52, 4, 0xFFFFFFFFU, RG::kNone, RV::kSet, true, kAfPriorityPeopleMap, std::size(kAfPriorityPeopleMap)};
inline constexpr EnumeratedMapEntry kSubjectToDetectMap[] = {{0x10000, 10801}, {0x10001, 10770}, {0x10002, 10771}, {0x10003, 10787}, {0x10004, 10808}};
inline constexpr RecordEnumeratedFormat kSubjectToDetect = {80, 52, 4, 0xFFFFFFFFU, RG::kNone, RV::kSet, true, kSubjectToDetectMap, std::size(kSubjectToDetectMap)};
inline constexpr EnumeratedMapEntry kAfCaseTypeMap[] = {{0, 10898}, {1, 10899}, {2, 10900}};

// Picture parameters (children of Parameters Settings).
inline constexpr EnumeratedMapEntry kToneCurveMap[] = {{0, 10172}, {16, 10173}, {2, 10174}, {3, 10175}, {4, 10176}, {5, 10177}};
inline constexpr EnumeratedMapEntry kContrastMap[] = {{0, 10145}, {1, 10141}, {2, 10142}, {3, 10143}, {4, 10144}, {5, 10334}, {6, 10335}, {7, 10336}, {8, 10337}, {9, 10338}};
inline constexpr EnumeratedFormat kContrast = {G::kUInt16, 8, 10, 0xFFFF, V::kSet, false, kContrastMap, std::size(kContrastMap)};
inline constexpr EnumeratedMapEntry kSharpnessMap[] = {{1, 10146}, {2, 10147}, {0, 10150}, {3, 10148}, {4, 10149}, {5, 10185}, {6, 10186}, {7, 10187}, {8, 10188}, {9, 10189}, {10, 10190}};
inline constexpr EnumeratedFormat kSharpness = {G::kUInt16, 10, 12, 0xFFFF, V::kSet, false, kSharpnessMap, std::size(kSharpnessMap)};
inline constexpr EnumeratedMapEntry kSharpnessLevelMap[] = {{1, 10179}, {2, 10180}, {3, 10181}, {4, 10182}, {5, 10183}, {6, 10184}};
inline constexpr EnumeratedFormat kSharpnessLevel = {G::kUInt16, 12, 14, 0xFFFF, V::kSet, false, kSharpnessLevelMap, std::size(kSharpnessLevelMap)};
inline constexpr EnumeratedMapEntry kSharpeningTargetMap[] = {{1, 10195}, {2, 10194}, {3, 10193}, {4, 10192}, {5, 10191}};
inline constexpr EnumeratedFormat kSharpeningTarget = {G::kUInt16, 14, 16, 0xFFFF, V::kSet, false, kSharpeningTargetMap, std::size(kSharpeningTargetMap)};
inline constexpr EnumeratedMapEntry kParamSaturationMap[] = {{0, 10155}, {1, 10151}, {2, 10152}, {3, 10153}, {4, 10154}};
inline constexpr EnumeratedFormat kParamSaturation = {G::kUInt16, 16, 18, 0xFFFF, V::kSet, false, kParamSaturationMap, std::size(kParamSaturationMap)};
inline constexpr EnumeratedMapEntry kParamColorToneMap[] = {{1, 10340}, {0, 10339}, {2, 10341}, {3, 10342}, {4, 10343}};
inline constexpr EnumeratedFormat kParamColorTone = {G::kUInt16, 18, 20, 0xFFFF, V::kSet, false, kParamColorToneMap, std::size(kParamColorToneMap)};
inline constexpr EnumeratedMapEntry kParamFilterMap[] = {{0, 10344}, {1, 10345}, {2, 10346}, {3, 10347}, {4, 10348}};
inline constexpr EnumeratedFormat kParamFilter = {G::kUInt16, 22, 24, 0xFFFF, V::kSet, false, kParamFilterMap, std::size(kParamFilterMap)};
inline constexpr EnumeratedMapEntry kParamToningMap[] = {{0, 10349}, {1, 10350}, {2, 10351}, {3, 10352}, {4, 10353}};
inline constexpr EnumeratedFormat kParamToning = {G::kUInt16, 24, 26, 0xFFFF, V::kSet, false, kParamToningMap, std::size(kParamToningMap)};

// Colour matrix and its children.
inline constexpr EnumeratedMapEntry kColorMatrixMap[] = {{0xFFFF, 10365}, {1, 10358}, {2, 10359}, {3, 10360}, {4, 10361}, {5, 10362}, {6, 10363}, {7, 10364}};
inline constexpr EnumeratedMapEntry kMatrixColorSpaceMap[] = {{0xFFFF, 10365}, {1, 10356}, {2, 10357}};
inline constexpr EnumeratedFormat kMatrixColorSpace = {G::kUInt16, 10, 12, 0xFFFF, V::kSet, false, kMatrixColorSpaceMap, std::size(kMatrixColorSpaceMap)};
inline constexpr EnumeratedMapEntry kMatrixSaturationMap[] = {{0, 10155}, {65534, 10151}, {65535, 10152}, {2, 10153}, {1, 10154}};
inline constexpr EnumeratedFormat kMatrixSaturation = {G::kUInt16, 12, 14, 0x7FFF, V::kSet, false, kMatrixSaturationMap, std::size(kMatrixSaturationMap)};
inline constexpr EnumeratedMapEntry kMatrixColorToneMap[] = {{65535, 10340}, {65534, 10339}, {0, 10341}, {1, 10342}, {2, 10343}};
inline constexpr EnumeratedFormat kMatrixColorTone = {G::kUInt16, 14, 16, 0x7FFF, V::kSet, false, kMatrixColorToneMap, std::size(kMatrixColorToneMap)};

// Colour space of the row of its own.
inline constexpr EnumeratedMapEntry kColorSpaceMap[] = {{1, 10354}, {2, 10355}, {3, 10747}, {4, 10748}, {5, 10777}};
inline constexpr EnumeratedFormat kColorSpace = {G::kUInt16, 8, 10, 0xFFFF, V::kSet, false, kColorSpaceMap, std::size(kColorSpaceMap)};

// Picture presets, for the preset and the base of a user-defined one.
inline constexpr EnumeratedMapEntry kPresetMap[] = {{129, 10393}, {130, 10394}, {131, 10395}, {132, 10396}, {133, 10397}, {134, 10398}, {135, 10527}, {136, 10660}, {33, 10399}, {34, 10400}, {35, 10401}};
inline constexpr EnumeratedMapEntry kPresetFilterMap[] = {{0, 10385}, {1, 10386}, {2, 10387}, {3, 10388}, {4, 10389}};
inline constexpr EnumeratedMapEntry kPresetToningMap[] = {{0, 10385}, {1, 10390}, {2, 10391}, {3, 10392}, {4, 10389}};

// Rows with rules of their own.
inline constexpr EnumeratedMapEntry kWholeAreaTrackingMap[] = {{0, 10852}, {1, 10851}};
inline constexpr EnumeratedMapEntry kSubjectTrackingMap[] = {{1, 10793}};
inline constexpr EnumeratedMapEntry kCreativeFilterMap[] = {{1, 10501}, {2, 10502}, {3, 10503}, {4, 10504}, {5, 10528}, {6, 10598}, {7, 10602}};
inline constexpr EnumeratedMapEntry kCreativeMovieFilterMap[] = {{3, 10673}, {7, 10674}, {8, 10675}, {9, 10676}};
inline constexpr EnumeratedMapEntry kCreativeAdjustmentMap[] = {
    {0x01010000, 10506}, {0x01010001, 10507}, {0x01010002, 10508}, {0x02010000, 10512}, {0x02010001, 10513}, {0x02010002, 10514},
    {0x03010000, 10509}, {0x03010001, 10510}, {0x03010002, 10511}, {0x05010001, 10530}, {0x05010000, 10529}, {0x05010002, 10531},
    {0x06010000, 10599}, {0x06010001, 10600}, {0x06010002, 10601}, {0x07010000, 10603}, {0x07010001, 10604}, {0x07010002, 10605}};
inline constexpr EnumeratedMapEntry kCreativeMovieAdjustmentMap[] = {{1, 10600}, {0, 10599}, {2, 10601}};

// GPS.
inline constexpr EnumeratedMapEntry kGpsStatusMap[] = {{0, 10406}, {1, 10405}};

}  // namespace propformat::still::settings
