#include "libs/metarules/ModelGroups.h"

#include <iterator>

namespace metarules {
namespace {

constexpr ModelGroupSet Bit(ModelGroup g) {
    ModelGroupSet s;
    s.words[g / 64] = std::uint64_t(1) << (g % 64);
    return s;
}

// Model codes as the maker note's tag 0x0010 gives them. The stereo bodies
// (0x0101, 0x0102) record movies; 0x0201 is a stills body; the bodies of the
// 0x03xx range are older models kept for their rules.
constexpr ModelGroupRow kRows[] = {
    {0x00000101, Bit(kHdrFlagModels) | Bit(kMovieQualityA) | Bit(kLogGammaAlways) | Bit(kPanningModels)},
    {0x00000102, Bit(kHexSerial) | Bit(kMovieExposureB) | Bit(kNoGhostCorrection) | Bit(kRawKindAlt) |
                     Bit(kCropSizeFill) | Bit(kMode100Alt)},
    {0x00000201, Bit(kNoNdFilter) | Bit(kAspectOffset) | Bit(kNoTeleConvWord) | Bit(kRawBurstScene) |
                     Bit(kAllPointsEnabled)},
    {0x00000301, Bit(kNoExifSerial) | Bit(kHexSerial) | Bit(kLegacyScene) | Bit(kCompressionLegacy) |
                     Bit(kMovieExposureA) | Bit(kNoAutoIsoFlag) | Bit(kAfLayout1)},
    {0x00000302, Bit(kNoManualExpComp) | Bit(kFirmwareDependentExpComp) | Bit(kAspectNone) | Bit(kLogGammaNone) |
                     Bit(kNoSceneSettings) | Bit(kCropSizeFill) | Bit(kNoNdFilter) | Bit(kFixedAfArea) | Bit(kAfLayout2)},
    {0x00000303, Bit(kNoManualExpComp) | Bit(kDirectExpComp) | Bit(kLegacyScene) | Bit(kNoSceneSettings) |
                     Bit(kNoTeleConvWord) | Bit(kRawKindAlt) | Bit(kMigrationGroupA)},
    {0x00000304, Bit(kAfLayout3) | Bit(kFlashLegacy) | Bit(kWbAutoLegacy) | Bit(kClarityNone) | Bit(kDriveSevenA) |
                     Bit(kLiveViewLegacy)},
    {0x00000305, Bit(kAfLayout4) | Bit(kAllPointsEnabled) | Bit(kFlashSettingLegacy) | Bit(kFlashWord25None) |
                     Bit(kColourSpaceNone) | Bit(kBrightnessOptNoCf) | Bit(kDriveSixteen)},
    // Bodies kept for the AF, parameter, noise-reduction and custom-function
    // rules.
    {0x00000401, Bit(kAfModeServo16) | Bit(kAfArea8Kept) | Bit(kAfServoGroup) | Bit(kAfRecordFlag) | Bit(kParamA) |
                     Bit(kNrListA) | Bit(kCustomFnA) | Bit(kLensCorrLegacy)},
    {0x00000402, Bit(kAfModeLegacy) | Bit(kAfArea6Ext) | Bit(kAfFixedWord) | Bit(kParamB) | Bit(kParamF) |
                     Bit(kNrListB) | Bit(kNrCfPlusOne) | Bit(kCustomFnB) | Bit(kNoChromaticWord)},
    {0x00000403, Bit(kAfAreaLegacy) | Bit(kAfWord52Plain) | Bit(kParamC) | Bit(kNrListB) | Bit(kNrCfPlusOne) |
                     Bit(kNrCfShortMap) | Bit(kCustomFnC) | Bit(kNoDiffractionWord) | Bit(kPresetNone)},
    {0x00000404, Bit(kAfArea9Ext) | Bit(kAfArea13Ext) | Bit(kAfServo16Words) | Bit(kNoAfMicroAdjust) | Bit(kParamD) |
                     Bit(kParamE) | Bit(kParamEBase16) | Bit(kNrListB) | Bit(kNrPlain) | Bit(kCustomFnD) |
                     Bit(kCustomFnSkip4) | Bit(kCustomFnPlus256) | Bit(kNoLensOptimiser)},
    {0x00000405, Bit(kParamE) | Bit(kCustomFnD) | Bit(kCustomFnSkip22)},
};

}  // namespace

bool ModelInGroup(std::uint32_t model, ModelGroup group) {
    for (const ModelGroupRow& row : kRows)
        if (row.model == model)
            return row.groups.Has(group);
    return false;
}

const ModelGroupRow* ModelGroupTable(std::uint32_t* rows) {
    if (rows)
        *rows = static_cast<std::uint32_t>(std::size(kRows));
    return kRows;
}

}  // namespace metarules
