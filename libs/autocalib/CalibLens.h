#pragma once
// The calibration's model of the stereo fisheye lens pair: each eye turns
// pixels of its half-image into rays through a radial distortion and an
// orientation, and world points back into pixels; rays of a match are
// intersected; a set of corrections is applied to a pair.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace hlx::autocalib {

// The threads of the calibration's OpenMP teams: OpenMP's own count (which
// a caller may lower), never above the processors the process may use.
int CalibTeamSize();

// An error of the lens model (its text names the cause); the entry turns it
// into a result code.
class CalibModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Matrix3 = std::array<double, 9>;  // row-major

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Version 1: Ry(pan) Rx(tilt) Rz(roll); version 2: Rz(roll) Rx(tilt) Ry(pan).
Matrix3 RotationFromAngles(double pan, double tilt, double roll, int version);
Matrix3 MultiplyMatrix3(const Matrix3& a, const Matrix3& b);

class DistortionModel {
 public:
  // What a table may ask for: 2^20 steps per unit, radii up to 16.
  static constexpr int32_t kMaxBits = 20;
  static constexpr double kMaxMaximum = 16.0;

  int32_t version = 2;  // 1 or 2; also selects the rotation order
  double k[6] = {};
  int32_t bits = 12;
  double maximum = 1.12;
  int32_t steps = 0;    // 2^bits
  int32_t entries = 0;  // ceil(2^bits x maximum) + 1
  std::vector<double> table;

  // Whether the version, bits and maximum describe a model that can be used.
  bool Usable() const;
  // The distorted radius; not a number for version 1 where the polynomial
  // reaches 100.
  double Forward(double x) const;
  // The x with Forward(x) = y, by a stepping search.
  double Invert(double y) const;
  // The inverse by the table, interpolated (extrapolated past its end); not
  // a number for a radius that is not finite. Throws without a table.
  double Lookup(double y) const;
  // Throws for bits or a maximum outside what Usable() allows.
  void BuildTable();
  // Takes other's values; its table too when the shapes agree, else builds one.
  void Assign(const DistortionModel& other);
  bool SameShape(const DistortionModel& other) const;
};

struct CalibEye {
  Vec3 position;
  double pan = 0.0;
  double tilt = 0.0;
  double roll = 0.0;
  double shiftX = 0.0;
  double shiftY = 0.0;
  Vec3 centre;
  Matrix3 rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  Matrix3 rotationT{1, 0, 0, 0, 1, 0, 0, 0, 1};
  int32_t width = 0;
  int32_t height = 0;
  double scale = 1.0;  // pixels per unit of normalised radius
  double cx = 0.0;
  double cy = 0.0;
  double fov = 190.0;  // degrees
  int32_t xMin = 0;
  int32_t xMax = 0;
  double magH = 1.0;
  double magV = 1.0;
  double offsetX = 0.0;
  double offsetY = 0.0;
  DistortionModel distortion;

  // Rebuilds rotation and rotationT from the angles (the distortion's
  // version selects the order).
  void UpdateRotation();
  // The ray through pixel (u, v); with check, false (and (0, 0, 1)) beyond
  // the field of view. False also when the distortion gives no radius.
  bool PixelToRay(double u, double v, bool check, Vec3& ray) const;
  // The pixel of a point; false beyond the field of view (version 1 always,
  // version 2 with check), and with check outside the eye's pixels.
  bool RayToPixel(const Vec3& point, bool check, double& u, double& v) const;
};

struct CalibLensPair {
  CalibEye left;
  CalibEye right;
  int32_t imageSizes[4] = {};  // as the lens file gives them
  double baseline = 0.0;
  double pixelSize = 1.0;        // radius unit = referenceLength / pixelSize
  double referenceLength = 1.0;
};

// Moves each eye's ray origin to its lens centre shifted by half the
// baseline (left towards negative x, right towards positive x).
void PlaceEyes(CalibLensPair& pair);

struct ClosestPoints {
  Vec3 midpoint;
  double distance = 0.0;
};
// The closest points of the rays p0 + s u and q0 + t w; false for parallel
// rays.
bool ClosestPointsOfRays(const Vec3& p0, const Vec3& u, const Vec3& q0, const Vec3& w, ClosestPoints& out);

constexpr int kCalibOutputValues = 14;

// What the calibration knows of the lens pair of one run.
struct CalibLensRecord {
  double header[kCalibOutputValues] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1.0, -1.0, -1.0, -1.0};
  CalibLensPair pair;
  CalibLensPair pristine;  // as the file gave it
  int32_t halfWidth = 0;
  int32_t fullWidth = 0;
  int32_t height = 0;
  double radiusUnit = 1.0;

  void ResetHeader();
};

// A fresh record from another: header reset, both pairs copied from the
// source's working pair, sizes copied, radius unit recomputed.
CalibLensRecord CopyCalibLens(const CalibLensRecord& source);

constexpr int kCalibValues = 10;

// pair = pristine with the ten corrections (right pan, tilt, roll, offset_x,
// offset_y, then the left eye's) added, rotations and positions rebuilt.
// The distortion models of pair are left as they are.
void ApplyCorrections(const CalibLensPair& pristine, const double values[kCalibValues], CalibLensPair& pair);

// The corrections (right pan, tilt, roll, offset_x, offset_y, then the left
// eye's) added to the pristine values; rotations and positions rebuilt; the
// 14 values kept in the header.
void ApplyCalibResult(CalibLensRecord& record, const double result[kCalibOutputValues]);

}  // namespace hlx::autocalib
