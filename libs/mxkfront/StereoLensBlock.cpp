/*
 * Turns the raw bytes of a stereo lens calibration block into a struct, tests its plausibility and
 * copies it into the larger lens record. The three steps are separate functions without shared
 * state: decoding checks only pointer and size, so a caller can fill the record from a block whose
 * values were never checked. Run StereoLensBlockPassesChecks between the two where the values
 * matter.
 */
#include "libs/mxkfront/StereoLensBlock.h"

#include <cstring>
#include <initializer_list>

#include "libs/mxkfront/LensMetadataRecord.h"
#include "libs/optra/core/LensCalibrationBounds.h"
#include "platform/bytes/ByteReader.h"

namespace hlx::mxkfront {

namespace {

using hlx::bytes::LoadBE32;
// The cast keeps the bit pattern, so FF FF FF F6 becomes -10.
std::int32_t BeI32(const std::uint8_t* p) { return static_cast<std::int32_t>(LoadBE32(p)); }
// Copies the bits instead of converting the number: BE 80 00 00 becomes -0.25.
float BeF32(const std::uint8_t* p) {
    const std::uint32_t bits = LoadBE32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

bool DecodeStereoLensBlock(const std::uint8_t* b, std::size_t size, StereoLensBlock& o) {
    // This one check covers every offset below, the last field ending at byte 248. On failure the
    // output is left untouched.
    if (!b || size < kStereoLensBlockSize)
        return false;
    o.total = LoadBE32(b + 32);
    for (int i = 0; i < 3; ++i)
        o.parts[i] = LoadBE32(b + 36 + 4 * i);
    o.leftCenterX = BeI32(b + 96);
    o.leftCenterY = BeI32(b + 100);
    o.rightCenterX = BeI32(b + 104);
    o.rightCenterY = BeI32(b + 108);
    o.diameter = BeI32(b + 112);
    o.fov = BeI32(b + 116);
    o.baseline = BeI32(b + 120);
    for (int i = 0; i < 6; ++i)
        o.distortion[i] = BeF32(b + 124 + 4 * i);
    // The distortion terms end at byte 148; bytes 148 to 175 are skipped.
    o.leftX0 = BeI32(b + 176);
    o.leftY0 = BeI32(b + 180);
    o.rightX0 = BeI32(b + 184);
    o.rightY0 = BeI32(b + 188);
    o.leftRoll = BeI32(b + 192);
    o.leftPsi = BeI32(b + 196);
    o.leftLambda = BeI32(b + 200);
    o.rightRoll = BeI32(b + 204);
    o.rightPsi = BeI32(b + 208);
    o.rightLambda = BeI32(b + 212);
    o.leftMagnifyV = LoadBE32(b + 216);
    o.leftMagnifyH = LoadBE32(b + 220);
    o.rightMagnifyV = LoadBE32(b + 224);
    o.rightMagnifyH = LoadBE32(b + 228);
    o.leftShiftX = BeI32(b + 232);
    o.leftShiftY = BeI32(b + 236);
    o.rightShiftX = BeI32(b + 240);
    o.rightShiftY = BeI32(b + 244);
    return true;
}

bool StereoLensBlockPassesChecks(const StereoLensBlock& b) {
    // The sum in 64 bits: three parts that wrap around to the total do not pass.
    const std::uint64_t sum = std::uint64_t(b.parts[0]) + b.parts[1] + b.parts[2];
    if (b.total == 0 || sum != b.total)
        return false;
    // The order of both arrays, left eye before right, is part of the call to the bounds check.
    const double positions[] = {double(b.leftX0), double(b.leftY0), double(b.rightX0), double(b.rightY0)};
    const double terms[] = {double(b.leftRoll),  double(b.leftPsi),  double(b.leftLambda),
                            double(b.rightRoll), double(b.rightPsi), double(b.rightLambda)};
    return hlx::optra::LensCalibrationInBounds(positions, terms);
}

void FillFromStereoLensBlock(const StereoLensBlock& b, LensMetadataRecord& r) {
    r.left_img_c_center_X = b.leftCenterX;
    r.left_img_c_center_Y = b.leftCenterY;
    r.right_img_c_center_X = b.rightCenterX;
    r.right_img_c_center_Y = b.rightCenterY;
    r.img_c_diameter = b.diameter;
    r.FOV = b.fov;
    // The block counts in units of 1e-9, so 60000000 becomes 0.06. The other fields are copied
    // without scaling.
    r.baseline = b.baseline / 1000000000.0;
    double* coeffs[6] = {&r.distortion_coeff1, &r.distortion_coeff2, &r.distortion_coeff3,
                         &r.distortion_coeff4, &r.distortion_coeff5, &r.distortion_coeff6};
    // Float to double is exact, so no digits are lost.
    for (int i = 0; i < 6; ++i)
        *coeffs[i] = static_cast<double>(b.distortion[i]);
    r.left_eye_x0 = b.leftX0;
    r.left_eye_y0 = b.leftY0;
    r.right_eye_x0 = b.rightX0;
    r.right_eye_y0 = b.rightY0;
    r.left_eye_roll = b.leftRoll;
    r.left_eye_psi = b.leftPsi;
    r.left_eye_lambda = b.leftLambda;
    r.right_eye_roll = b.rightRoll;
    r.right_eye_psi = b.rightPsi;
    r.right_eye_lambda = b.rightLambda;
    r.left_eye_magnify_v = b.leftMagnifyV;
    r.left_eye_magnify_h = b.leftMagnifyH;
    r.right_eye_magnify_v = b.rightMagnifyV;
    r.right_eye_magnify_h = b.rightMagnifyH;
    r.left_eye_shift_x = b.leftShiftX;
    r.left_eye_shift_y = b.leftShiftY;
    r.right_eye_shift_x = b.rightShiftX;
    r.right_eye_shift_y = b.rightShiftY;
}

}  // namespace hlx::mxkfront
