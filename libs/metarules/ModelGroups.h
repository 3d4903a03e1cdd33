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
    kModelGroupCount,
};

bool ModelInGroup(std::uint32_t model, ModelGroup group);

// The model codes of the table, for tests that reach every branch.
struct ModelGroupRow {
    std::uint32_t model;
    std::uint64_t groups;  // bit g for group g (fewer than 64 groups)
};
const ModelGroupRow* ModelGroupTable(std::uint32_t* rows);

}  // namespace metarules
