#pragma once
// The lens parameter record of the optical transform: the in-memory form of
// the keys of a lens parameter file's "OPTRA" section, filled either from that
// file or from a clip's lens metadata, followed by the values the transform
// derives from them. Every library that hands lens parameters around shares
// this one definition; its size and field offsets are fixed, because the
// record is copied whole (1568 bytes) and by its leading 512-byte block.
//
// Every value has an 8-byte slot of its own, 32-bit integers included, so a
// field's slot number is its offset / 8. Units: eye, correction (m_),
// stabilisation (is_), mask and projection angles and both fields of view in
// thousandths of a degree; camera_psi, camera_roll and their m_ copies in
// tenths of a degree; image-circle centres and diameter in the unit of
// AOV_input_width / AOV_input_height; magnifications in units of 1/16384.
//
// The record is plain data: clear it with memset (or value-initialise it) and
// copy it with memcpy.
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct LensMetadataRecord {
    // ---- Keys of the parameter file (leading 512-byte block) ----
    alignas(8) std::uint32_t PIX_input_width;   // input image width, pixels
    alignas(8) std::uint32_t PIX_input_height;  // input image height, pixels
    alignas(8) std::int32_t output_width;       // output image width, pixels
    alignas(8) std::int32_t output_height;      // output image height, pixels
    double alpha;
    double beta;
    alignas(8) std::int32_t hard_compatible;
    double AOV_input_width;
    double AOV_input_height;
    double left_img_c_center_X;
    double left_img_c_center_Y;
    double right_img_c_center_X;
    double right_img_c_center_Y;
    double img_c_diameter;
    double FOV;
    double left_eye_lambda;   // rotation about the vertical axis
    double right_eye_lambda;
    double left_eye_psi;      // rotation about the horizontal axis
    double right_eye_psi;
    double left_eye_roll;     // rotation about the optical axis
    double right_eye_roll;
    double left_eye_shift_x;
    double left_eye_shift_y;
    double right_eye_shift_x;
    double right_eye_shift_y;
    double left_eye_magnify_v;
    double right_eye_magnify_v;
    double left_eye_magnify_h;
    double right_eye_magnify_h;
    double distortion_coeff1;
    double distortion_coeff2;
    double distortion_coeff3;
    double distortion_coeff4;
    double distortion_coeff5;
    double distortion_coeff6;
    double left_eye_x0;       // eye-image origins (calibration output)
    double left_eye_y0;
    double right_eye_x0;
    double right_eye_y0;
    double camera_psi;        // camera attitude
    double camera_roll;
    double m_left_eye_x0;
    double m_left_eye_y0;
    double m_right_eye_x0;
    double m_right_eye_y0;
    double m_left_eye_lambda;  // correction rotation, applied to both eyes
    double m_left_eye_psi;
    double m_left_eye_roll;
    double m_right_eye_lambda;  // carried, not used in the derived values
    double m_right_eye_psi;
    double m_right_eye_roll;
    double is_lambda;          // stabilisation rotation applied to both eyes
    double is_psi;
    double is_roll;
    // Refers to the version text of whoever filled the record (the parameter
    // store, or the transform core's default); null or empty when unknown.
    // Never owned by the record.
    const char* format_version;
    double baseline;
    alignas(8) std::int32_t lens_mask;
    alignas(8) std::int32_t shade_mask;
    double mask_pan;           // mask rotation
    double mask_tilt;
    double mask_roll;
    double mask_shrink_angle;
    alignas(8) std::int32_t tf_mode;  // lens-model selector; 4 is the one-lens projection
    double projection_FOV;

    // ---- Derived values and the rest of the keys ----
    double reserved_512;
    double left_out_center_x;
    double left_out_center_y;
    double right_out_center_x;
    double right_out_center_y;
    double out_center_x;
    double aov_per_pixel;
    double radius_90;
    double mean_center_x;
    double projection_lambda;
    double projection_psi;
    double projection_roll;
    alignas(8) std::int32_t circle_or_square;  // 0 circle, otherwise square
    double offset_parallax;
    double screen_dist;
    double screen_size_X;
    double screen_size_Y;
    double m_camera_psi;       // camera attitude correction
    double m_camera_roll;
    double reserved_664;
    double fov_rad;
    double mask_inner_angle;
    double mask_outer_angle;
    double clip_angle;
    double projection_inner_angle;
    double projection_half_angle;
    double reserved_720[8];
    double left_matrix[9];     // 3x3 matrices, row-major
    double right_matrix[9];
    double reserved_928[9];
    double upside_down_sign;   // +1.0, or -1.0 for a camera held upside down
    double reserved_1008[10];
    double screen_half_diagonal;
    double left_mask_matrix[9];
    double right_mask_matrix[9];
    double reserved_1240[2];
    double projection_radius;
    double projection_focal;
    double projection_margin;
    double correction_matrix[9];
    double left_eye_matrix[9];
    double right_eye_matrix[9];
    double level_matrix[9];
};

// Size of the whole record and of its leading block of file keys.
inline constexpr std::size_t kLensMetadataRecordSize = 1568;
inline constexpr std::size_t kLensMetadataRecordKeyBlockSize = 512;

static_assert(std::is_standard_layout_v<LensMetadataRecord> && std::is_trivially_copyable_v<LensMetadataRecord>);
static_assert(sizeof(LensMetadataRecord) == kLensMetadataRecordSize);
// Slots that callers address by number (offset / 8).
static_assert(offsetof(LensMetadataRecord, left_eye_lambda) == 15 * 8);
static_assert(offsetof(LensMetadataRecord, right_eye_lambda) == 16 * 8);
static_assert(offsetof(LensMetadataRecord, left_eye_psi) == 17 * 8);
static_assert(offsetof(LensMetadataRecord, right_eye_psi) == 18 * 8);
static_assert(offsetof(LensMetadataRecord, left_eye_x0) == 35 * 8);
static_assert(offsetof(LensMetadataRecord, right_eye_y0) == 38 * 8);
static_assert(offsetof(LensMetadataRecord, projection_FOV) + 8 == kLensMetadataRecordKeyBlockSize);
// Offsets of the derived values.
static_assert(offsetof(LensMetadataRecord, left_out_center_x) == 520);
static_assert(offsetof(LensMetadataRecord, mean_center_x) == 576);
static_assert(offsetof(LensMetadataRecord, fov_rad) == 672);
static_assert(offsetof(LensMetadataRecord, projection_half_angle) == 712);
static_assert(offsetof(LensMetadataRecord, left_matrix) == 784);
static_assert(offsetof(LensMetadataRecord, right_matrix) == 856);
static_assert(offsetof(LensMetadataRecord, upside_down_sign) == 1000);
static_assert(offsetof(LensMetadataRecord, screen_half_diagonal) == 1088);
static_assert(offsetof(LensMetadataRecord, left_mask_matrix) == 1096);
static_assert(offsetof(LensMetadataRecord, right_mask_matrix) == 1168);
static_assert(offsetof(LensMetadataRecord, projection_radius) == 1256);
static_assert(offsetof(LensMetadataRecord, projection_focal) == 1264);
static_assert(offsetof(LensMetadataRecord, projection_margin) == 1272);
static_assert(offsetof(LensMetadataRecord, correction_matrix) == 1280);
static_assert(offsetof(LensMetadataRecord, left_eye_matrix) == 1352);
static_assert(offsetof(LensMetadataRecord, right_eye_matrix) == 1424);
static_assert(offsetof(LensMetadataRecord, level_matrix) == 1496);
