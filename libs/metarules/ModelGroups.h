#pragma once
// Camera model groups of the property rules: the models that a rule treats
// apart from the others, named by what sets them apart. One table maps model
// codes to their groups; a model in no group takes every rule's plain branch.
#include <cstdint>

namespace metarules {

enum ModelGroup : std::uint32_t {
    // Exposure, lens and identity.
    kNoExifSerial,
    kHexSerial,
    kCropSizeFill,
    kNoManualExpComp,
    kFirmwareDependentExpComp,
    kDirectExpComp,
    kNoNdFilter,
    kNoAutoIsoFlag,
    kAspectNone,
    kAspectOffset,
    kNoTeleConvWord,
    kRawKindAlt,
    // Shooting mode, HDR and movie.
    kNoSceneSettings,
    kRawBurstScene,
    kLegacyScene,
    kMode100Alt,
    kPanningModels,
    kHdrFlagModels,
    kNoGhostCorrection,
    kMovieExposureA,
    kMovieExposureB,
    kCompressionLegacy,
    kMovieQualityA,
    kLogGammaNone,
    kLogGammaAlways,
    // Migration: the models whose shutter-speed value is recomputed from the
    // exposure time.
    kMigrationGroupA,
    // AF points: every point counts as enabled; a fixed AF area; the four
    // built-in layouts of bodies that store only the in-focus bytes.
    kAllPointsEnabled,
    kFixedAfArea,
    kAfLayout1,
    kAfLayout2,
    kAfLayout3,
    kAfLayout4,
    // Flash, white balance, picture, colour and drive.
    kFlashLegacy,
    kFlashSettingLegacy,
    kFlashWord25None,
    kWbAutoLegacy,
    kClarityNone,
    kColourSpaceNone,
    kBrightnessOptNoCf,
    kDriveSevenA,
    kDriveSixteen,
    kLiveViewLegacy,
    // AF record.
    kAfModeServo16,
    kAfModeLegacy,
    kAfAreaLegacy,
    kAfArea8Kept,
    kAfArea6Ext,
    kAfArea9Ext,
    kAfArea13Ext,
    kAfServoGroup,
    kAfRecordFlag,
    kAfFixedWord,
    kAfWord52Plain,
    kAfServo16Words,
    kNoAfMicroAdjust,
    // Parameter settings and picture presets.
    kParamA,
    kParamB,
    kParamC,
    kParamD,
    kParamE,
    kParamEBase16,
    kParamF,
    kPresetNone,
    // Noise reduction, lens corrections, custom functions.
    kNrListA,
    kNrListB,
    kNrCfPlusOne,
    kNrCfShortMap,
    kNrPlain,
    kLensCorrLegacy,
    kNoChromaticWord,
    kNoDiffractionWord,
    kNoLensOptimiser,
    kCustomFnA,
    kCustomFnB,
    kCustomFnC,
    kCustomFnD,
    kCustomFnSkip4,
    kCustomFnSkip22,
    kCustomFnPlus256,
    kModelGroupCount,
};

bool ModelInGroup(std::uint32_t model, ModelGroup group);

// A set of groups: bit g of the words for group g.
struct ModelGroupSet {
    std::uint64_t words[2] = {0, 0};
    constexpr ModelGroupSet operator|(ModelGroupSet o) const { return {{words[0] | o.words[0], words[1] | o.words[1]}}; }
    constexpr bool Has(ModelGroup g) const { return (words[g / 64] >> (g % 64)) & 1; }
};
static_assert(kModelGroupCount <= 128);

// The model codes of the table, for tests that reach every branch.
struct ModelGroupRow {
    std::uint32_t model;
    ModelGroupSet groups;
};
const ModelGroupRow* ModelGroupTable(std::uint32_t* rows);

}  // namespace metarules
