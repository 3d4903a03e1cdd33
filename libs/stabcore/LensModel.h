#pragma once
// The lens model of a stereoscopic dual-fisheye camera as the stabiliser sees
// it: per eye the circle centre, image scale, distortion with its inverse
// table, field of view and the rotation chain from the camera frame into the
// eye's frame. Angles are radians; pixel values refer to the full sensor image
// (both image circles side by side).
//
// Nothing throws out of the model: a table that cannot be built, a rotation
// order outside 1 and 2 and a file that cannot be read give false results.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace gorvin {

using Mat3 = std::array<double, 9>;  // row-major

// Lens parameter versions: 0 none, 1 ("1.0"), 2 ("2.31", numbers 2.3 to 2.31).
inline constexpr std::uint32_t kLensVersionNone = 0;
inline constexpr std::uint32_t kLensVersion1 = 1;
inline constexpr std::uint32_t kLensVersion2 = 2;

std::uint32_t lensVersionOfNumber(double value);
std::uint32_t lensVersionOfText(const char* text);
// "0.0" for any version outside 0 to 2.
const char* lensVersionText(std::uint32_t version);

// The table takes at most this many entries; precision bits and maximum
// height both come from the file.
inline constexpr std::uint32_t kMaxIdealHeightEntries = 1u << 20;
inline constexpr int kMinPrecisionBits = 1;
inline constexpr int kMaxPrecisionBits = 30;

struct DISTORTION_T {
  std::uint32_t version = 0;
  double coeff[6] = {0, 0, 0, 0, 0, 0};
  std::int32_t precision_bits = 12;
  double lut_max = 1.12;
  std::uint32_t scale = 0;  // 2^precision_bits once built
  std::uint32_t count = 0;  // entries; 0 before the first build
  std::unique_ptr<double[]> table;
};

struct FISHEYE_T {
  double pre_lambda = 0, pre_psi = 0, pre_roll = 0;
  double pre2_lambda = 0, pre2_psi = 0, pre2_roll = 0;
  double eye_lambda = 0, eye_psi = 0, eye_roll = 0;
  double m_eye_lambda = 0, m_eye_psi = 0, m_eye_roll = 0;
  double camera_psi = 0, camera_roll = 0;
  double is_lambda = 0, is_psi = 0, is_roll = 0;
  double post_lambda = 0, post_psi = 0, post_roll = 0;
  double post2_lambda = 0, post2_psi = 0, post2_roll = 0;
  double shift_x = 0, shift_y = 0;
  double translate_x = 0, translate_y = 0, translate_z = 0;
  Mat3 rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};    // camera frame -> eye frame
  Mat3 rotation_t = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // eye frame -> camera frame
  std::uint32_t half_width = 0;
  std::uint32_t input_height = 0;
  double radius90_px = 0;  // pixels from the centre to a ray 90 degrees off the axis
  double centre_x = 0, centre_y = 0;
  double fov_deg = 190.0;
  std::uint32_t x_begin = 0, x_end = 0;  // this eye's sensor columns [x_begin, x_end)
  double extra_angle_of_view = 0;        // degrees added when testing visibility
  double magnify_v = 1.0, magnify_h = 1.0;
  double x0_px = 0, y0_px = 0;
  DISTORTION_T distortion;
  double pers_focal_length = 1.0;

  // Rebuilds rotation and rotation_t from the angles; false (matrices kept)
  // when the eye's version is not 1 or 2.
  bool rebuildRotation();
};

// Copies every field of src into dst, the table through copyIdealHeightTable;
// false when dst's table cannot be made (dst keeps the copied parameters and
// has no table then).
bool copyEye(FISHEYE_T& dst, const FISHEYE_T& src);

// Order 1: Ry(lambda) Rx(psi) Rz(roll); order 2: Rz(roll) Rx(psi) Ry(lambda).
// False for any other order (out untouched).
bool rotationFromAngles(double lambda, double psi, double roll, int order, Mat3& out);
Mat3 matMul3(const Mat3& a, const Mat3& b);
Mat3 transpose3(const Mat3& a);

// The distortion of a version: version 1 r -> 100 r / (100 - P(r)), any
// other rho -> rho (1 + 0.01 P(rho)), P the coefficient polynomial.
double distortHeight(const DISTORTION_T& d, double idealHeight);

// Error texts of the table routines.
inline constexpr const char* kInvalidPrecisionBits = "invalid precision bits";
inline constexpr const char* kInvalidMaximumValue = "invalid maximum value";
inline constexpr const char* kDistortionUninitialized = "distortion is uninitialized";
inline constexpr const char* kInvalidCoefficient = "invalid distortion coefficient";

// Builds the inverse table of the distortion (entries in parallel; threads as
// for paral::makePolicy, 0 the default team). False with the error text when
// the precision bits are outside 1 to 30, lut_max is not a positive finite
// value, the table would exceed kMaxIdealHeightEntries or a coefficient is
// not finite (the old table is kept), or when the allocation fails (no table afterwards).
bool buildIdealHeightTable(DISTORTION_T& d, std::string* error = nullptr, int threads = 0);
// The checks of a build alone.
bool checkIdealHeightParameters(const DISTORTION_T& d, std::string* error = nullptr);
// Copies src's table into dst when both describe the same distortion, else
// builds dst's own; nothing when they are the same record with a table.
bool copyIdealHeightTable(DISTORTION_T& dst, const DISTORTION_T& src, std::string* error = nullptr);
// The ideal height of a distorted height (its magnitude); NaN without a table.
double idealHeight(const DISTORTION_T& d, double distortedHeight);

struct InterfaceId {
  std::uint32_t data1;
  std::uint16_t data2, data3;
  std::uint8_t data4[8];
  friend bool operator==(const InterfaceId&, const InterfaceId&) = default;
};
// {8361BE36-0849-45E1-8AD9-6B0C1FB30455}
inline constexpr InterfaceId kStereoFisheyeId = {0x8361BE36, 0x0849, 0x45E1,
                                                 {0x8A, 0xD9, 0x6B, 0x0C, 0x1F, 0xB3, 0x04, 0x55}};

// Two blocks of seven doubles, the right eye's first; of each block lambda,
// psi, roll, x0 (pixels) and y0 (pixels) are read.
struct EyeAdjustPair {
  double right[7];
  double left[7];
};

struct IntPair {
  std::int32_t first;
  std::int32_t second;
};

class IStereoFisheye {
 public:
  virtual bool loadIni(const char* path, const char* section) = 0;
  virtual bool saveIni(const char* path) = 0;
  virtual void addEyeAdjust(const EyeAdjustPair& adjust, bool rebuild, bool resetCamera) = 0;
  virtual void setIsAngles(double a, double b, double c, bool rebuild) = 0;
  virtual void setCameraAngles(double a, double b) = 0;
  virtual void release() = 0;
  virtual bool copyFrom(const IStereoFisheye* other) = 0;
  virtual void makeProjectionMaps(float* mapX, float* mapY, int targetProjection, int sourceProjection,
                                  int eyes, int unused1, int unused2, int threads) = 0;
  virtual void makeEquirectGridMaps(float* mapX, float* mapY, int step, int threads) = 0;
  virtual InterfaceId interfaceId() const = 0;
  virtual const char* versionText() const = 0;
  virtual int reservedOp11() = 0;
  virtual int reservedOp12() = 0;
  virtual int reservedOp13() = 0;
  virtual int reservedOp14(IntPair pair, double a, double b) = 0;
  virtual int reservedOp15(IntPair pair, double value) = 0;
  virtual int reservedOp16(int first, int second, double a, double b) = 0;
  virtual int reservedOp17(int first, int second, double value) = 0;
  virtual int reservedOp18() = 0;
  virtual bool reservedOp19() = 0;
  virtual bool reservedOp20() = 0;
  virtual bool reservedOp21() = 0;
  virtual double reservedOp22(double first, double second) = 0;
  virtual double reservedOp23(double value, const std::int64_t* pointed) = 0;
  virtual double reservedOp24(double value, const double* pointed) = 0;

 protected:
  ~IStereoFisheye() = default;
};

class STEREO_FISHEYE_T : public IStereoFisheye {
 public:
  STEREO_FISHEYE_T() = default;
  STEREO_FISHEYE_T(const STEREO_FISHEYE_T&) = delete;
  STEREO_FISHEYE_T& operator=(const STEREO_FISHEYE_T&) = delete;
  virtual ~STEREO_FISHEYE_T() = default;

  FISHEYE_T left, right;
  std::int32_t output_width = 0, output_height = 0, input_width = 0, input_height = 0;
  double baseline = 0, baseline_y = 0, baseline_z = 0;  // metres
  double pixel_pitch_mm = 0;
  double circle_distance_mm = 0;
  double radius90_mm = 0;
  double equirect_magnify_h = 1.0, equirect_magnify_v = 1.0;

  std::uint32_t version() const { return left.distortion.version; }
  // Copies the other model (eyes with their tables, sizes, tail); false when
  // a table cannot be made.
  bool copyModel(const STEREO_FISHEYE_T& other);

  bool loadIni(const char* path, const char* section) override;
  bool saveIni(const char* path) override;
  void addEyeAdjust(const EyeAdjustPair& adjust, bool rebuild, bool resetCamera) override;
  void setIsAngles(double a, double b, double c, bool rebuild) override;
  void setCameraAngles(double a, double b) override;
  // Only for models made by createStereoFisheye.
  void release() override;
  bool copyFrom(const IStereoFisheye* other) override;
  void makeProjectionMaps(float* mapX, float* mapY, int targetProjection, int sourceProjection, int eyes,
                          int unused1, int unused2, int threads) override;
  void makeEquirectGridMaps(float* mapX, float* mapY, int step, int threads) override;
  InterfaceId interfaceId() const override { return kStereoFisheyeId; }
  const char* versionText() const override { return lensVersionText(version()); }
  int reservedOp11() override { return 3; }
  int reservedOp12() override { return 3; }
  int reservedOp13() override { return 3; }
  int reservedOp14(IntPair pair, double a, double b) override { return reservedOp16(pair.first, pair.second, a, b); }
  int reservedOp15(IntPair pair, double value) override { return reservedOp17(pair.first, pair.second, value); }
  int reservedOp16(int, int, double, double) override { return 3; }
  int reservedOp17(int, int, double) override { return 3; }
  int reservedOp18() override { return 3; }
  bool reservedOp19() override { return false; }
  bool reservedOp20() override { return false; }
  bool reservedOp21() override { return false; }
  double reservedOp22(double, double second) override { return second; }
  double reservedOp23(double, const std::int64_t* pointed) override {
    return pointed ? static_cast<double>(*pointed) : 0.0;
  }
  double reservedOp24(double, const double* pointed) override { return pointed ? *pointed : 0.0; }
};

// A model with its defaults on the heap (null when memory runs out); give it
// back with release().
STEREO_FISHEYE_T* createStereoFisheye();

}  // namespace gorvin
