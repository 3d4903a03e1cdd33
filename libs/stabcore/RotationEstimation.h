#pragma once
// The rotation between two frames from the 3-D positions of the scene
// points both frames saw: the usable pairs are picked and thinned, then an
// optimisation plan (a list of steps from the control record) refines pan,
// tilt and roll by grid searches and derivative-free searches, all scoring
// candidates with one robust cost. Angles are radians; the steps' ranges
// are degrees.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "libs/stabcore/EulerAngles.h"
#include "libs/stabcore/OptimSupport.h"
#include "libs/stabcore/StabCtrlParams.h"
#include "libs/stabcore/StabPoints.h"

namespace gorvin {

using Triple = tu::EulerAngles<double>;

inline constexpr int kTooFewPairs = 4;
inline constexpr int kUnsupportedOptParam = 10;

// One point pair as the cost reads it: the earlier and later positions with
// their third components negated, the earlier position's unit direction, a
// weight that favours far points and the earlier direction's azimuth.
struct AnglePos {
  double a[3];
  double b[3];
  double u[3];
  double weight;
  double azimuth;
};
static_assert(sizeof(AnglePos) == 11 * sizeof(double));

// A candidate rotation with its cost and the two statistics' order values.
struct RotationRecord {
  double pan = 0.0, tilt = 0.0, roll = 0.0;
  double cost = 1.7976931348623157e308;
  double side1 = 0.0, side2 = 0.0;
};

// The digits of |opt_mode|.
struct CostModes {
  int errorType;     // ones
  int weightPower;   // tens
  int mainStat;      // hundreds
  int azimuthStat;   // thousands
  int geometry;      // ten-thousands
};
CostModes costModesOf(std::int32_t optMode);

// N1, N2 and N3 of a search step's param.
struct SearchCounts {
  int n1, n2, n3;
};
SearchCounts searchCountsOf(std::int32_t param);

// Where the search methods' progress lines go: standard output unless a
// caller (a test) captures them. The two estimates of one frame pair run at
// once, so a sink may be called from two threads.
using DiagnosticSink = std::function<void(std::string_view)>;

class RotationEstimator {
 public:
  // params is the stabiliser's prepared copy (angles in radians, max_thread
  // already limited to the processors); rotationOrder that of the lens
  // model (1 for version 1, else 2). Both must outlive the estimator.
  RotationEstimator(const StabCtrlParams& params, int rotationOrder);

  void setStabModeTens(int tens) { stabModeTens_ = tens; }
  void setDiagnostics(DiagnosticSink sink) { diagnostics_ = std::move(sink); }

  // Keeps the usable pairs (within half the detection angle of the axis,
  // far enough along it), far points first, thinned to about max_feat_num:
  // 0, or 4 when too few remain (always 4 without any point).
  int cullData(const std::vector<ChronoPosInfo>& pairs, std::vector<AnglePos>& points);
  int usableCount() const { return usableCount_; }

  // Runs list 0 (opt), 1 (opt_long) or 2 (opt2) from rotation (or, when it
  // is zero, from the previous frame's accumulated roll in the absolute-roll
  // mode): 0, or 10 for an opt_param other than 0 (rotation unchanged).
  int estimateRotation(const std::vector<AnglePos>& points, Triple& rotation, int list,
                       double previousAccumulatedRoll) const;
  void runOptPlan(int list, const std::vector<AnglePos>& points, RotationRecord& working) const;

  // The robust cost of a candidate; split over up to 16 threads when asked,
  // with the same result as on one.
  RotationRecord rotationCost(const Triple& angles, const std::vector<AnglePos>& points, double ptrOptTh,
                              double rollOptTh, bool split) const;

  // The candidates of a grid step around a centre, tilt outermost.
  static std::vector<Triple> buildGrid(const Triple& centre, const OptEntry& entry);
  // The best candidate of the grid replaces the working record; on equal
  // costs the later candidate in grid order wins. A grid of more than
  // kMaxGridCandidates candidates is not searched.
  void gridSearch(const std::vector<AnglePos>& points, RotationRecord& working, const OptEntry& entry) const;
  // A derivative-free search (method 1, 4, 5, 6 or 7) inside the entry's
  // box around the working rotation; the best delta moves its angles.
  void searchRotation(RotationRecord& working, const std::vector<AnglePos>& points, const OptEntry& entry) const;

  static constexpr long long kMaxGridCandidates = 1 << 24;

 private:
  friend class RotationSearch;
  void say(std::string_view text) const;

  const StabCtrlParams& params_;
  int rotationOrder_;
  int stabModeTens_ = 0;
  int usableCount_ = 0;
  DiagnosticSink diagnostics_;
};

}  // namespace gorvin
