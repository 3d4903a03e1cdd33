#pragma once
// The stereo lens calibration block of the maker notes: 320 bytes, all
// fields big-endian, decoded into host order, checked and moved into the
// lens metadata record.
#include <cstddef>
#include <cstdint>

struct LensMetadataRecord;

namespace hlx::mxkfront {

inline constexpr std::size_t kStereoLensBlockSize = 320;

struct StereoLensBlock {
    std::uint32_t total, parts[3];
    std::int32_t leftCenterX, leftCenterY, rightCenterX, rightCenterY;
    std::int32_t diameter, fov, baseline;  // baseline in units of 1e-9
    float distortion[6];
    std::int32_t leftX0, leftY0, rightX0, rightY0;
    std::int32_t leftRoll, leftPsi, leftLambda, rightRoll, rightPsi, rightLambda;
    std::uint32_t leftMagnifyV, leftMagnifyH, rightMagnifyV, rightMagnifyH;
    std::int32_t leftShiftX, leftShiftY, rightShiftX, rightShiftY;
};

// Decodes the first 320 bytes; false when there are fewer.
bool DecodeStereoLensBlock(const std::uint8_t* bytes, std::size_t size, StereoLensBlock& out);

// The total must be the nonzero sum of its three parts, the eye-image origins
// within [-1,000,000, 1,000,000] and the six eye angles within [-5,000, 5,000].
bool StereoLensBlockPassesChecks(const StereoLensBlock& block);

// Writes the block's fields into the record fields of the same keys.
void FillFromStereoLensBlock(const StereoLensBlock& block, LensMetadataRecord& record);

}  // namespace hlx::mxkfront
