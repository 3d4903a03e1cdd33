#include "libs/stabcore/RotationEstimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "libs/stabcore/LensModel.h"
#include "libs/stabcore/StabPrepare.h"

namespace gorvin {
namespace {
namespace rotation_estimation_test {

constexpr double kDeg = 0.017453292519943295;

// Scene points in front of the camera (within 50 degrees of the axis, 2 to
// 60 m away) seen in the later frame through a known rotation: the cost is
// zero at exactly that rotation.
std::vector<ChronoPosInfo> Pairs(int count, const Triple& rotation, unsigned seed = 1) {
  Mat3 r;
  EXPECT_TRUE(rotationFromAngles(rotation.pan, rotation.tilt, rotation.roll, 2, r));
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<ChronoPosInfo> pairs;
  for (int i = 0; i < count; ++i) {
    const double theta = 50 * kDeg * unit(random), phi = 2 * M_PI * unit(random), d = 2 + 58 * unit(random);
    const double e[3] = {d * std::sin(theta) * std::cos(phi), d * std::sin(theta) * std::sin(phi), d * std::cos(theta)};
    const double an[3] = {e[0], e[1], -e[2]};
    double bn[3];
    for (int k = 0; k < 3; ++k) bn[k] = r[3 * k] * an[0] + r[3 * k + 1] * an[1] + r[3 * k + 2] * an[2];
    pairs.push_back({{e[0], e[1], e[2]}, {bn[0], bn[1], -bn[2]}});
  }
  return pairs;
}

StabCtrlParams Params(int threads = 1) {
  StabCtrlParams p;
  p.max_thread = threads;
  p.opt_mode = 15;  // error type 5, weight power 1, plain statistics
  return p;
}

OptEntry Search(int method, double range, int param = 100) {
  OptEntry e;
  e.pan_range = e.tilt_range = e.roll_range = range;
  e.method = method;
  e.param = param;
  e.ptr_opt_th = 0.2;
  e.roll_opt_th = 0.0;
  return e;
}

TEST(CullData, UsablePairsAndThinning) {
  StabCtrlParams p = Params();
  RotationEstimator est(p, 2);
  std::vector<AnglePos> points;
  EXPECT_EQ(est.cullData(Pairs(99, {}), points), kTooFewPairs);
  EXPECT_EQ(est.usableCount(), 99);
  EXPECT_EQ(est.cullData(Pairs(100, {}), points), 0);
  p.min_feat_num = 0;
  EXPECT_EQ(est.cullData({}, points), kTooFewPairs);  // no point at all
  p.min_feat_num = 100;

  // Behind the camera, too far off the axis (det_angle 120: 60 degrees),
  // or too close to the lens plane for min_z.
  std::vector<ChronoPosInfo> odd = Pairs(100, {});
  odd.push_back({{0, 0, -5}, {0, 0, -5}});
  odd.push_back({{std::sin(61 * kDeg), 0, std::cos(61 * kDeg)}, {0, 0, 1}});
  odd.push_back({{std::sin(59 * kDeg), 0, std::cos(59 * kDeg)}, {0, 0, 1}});
  odd.push_back({{0, 0, 0}, {0, 0, 0}});
  est.cullData(odd, points);
  EXPECT_EQ(est.usableCount(), 101);
  p.min_z = 1.0;
  est.cullData(odd, points);
  EXPECT_EQ(est.usableCount(), 100);  // the 59-degree point lies at z = 0.52
  p.min_z = -1.0;

  // 3000 pairs, 2000 wanted: m = 750 and step 1, so the 2000 farthest stay.
  std::vector<AnglePos> all;
  p.max_feat_num = 0;
  EXPECT_EQ(est.cullData(Pairs(3000, {}), all), 0);
  ASSERT_EQ(all.size(), 3000u);
  for (size_t i = 1; i < all.size(); ++i) ASSERT_LE(all[i - 1].weight, all[i].weight);
  p.max_feat_num = 2000;
  EXPECT_EQ(est.cullData(Pairs(3000, {}), points), 0);
  ASSERT_EQ(points.size(), 2000u);
  EXPECT_EQ(std::memcmp(points.data(), all.data(), 2000 * sizeof(AnglePos)), 0);
  // A point's record: z negated, weight from the distance capped at max_dist.
  est.cullData({{{0, 0, 100}, {1, 2, 3}}}, points);
  p.min_feat_num = 1;
  EXPECT_EQ(est.cullData({{{0, 0, 100}, {1, 2, 3}}}, points), 0);
  EXPECT_EQ(points[0].a[2], -100);
  EXPECT_EQ(points[0].b[2], -3);
  EXPECT_EQ(points[0].u[2], -1);
  EXPECT_DOUBLE_EQ(points[0].weight, 1.0 / 70);
}

TEST(GridSearch, SystemEntryScoresFifteenTilts) {
  OptEntry e;
  e.pan_range = e.roll_range = 0.0;
  e.tilt_range = 4;
  e.tilt_step = 7;
  e.pan_step = 9;  // no pan range: ignored
  const std::vector<Triple> grid = RotationEstimator::buildGrid({0.1, 0.2, 0.3}, e);
  ASSERT_EQ(grid.size(), 15u);
  for (int i = 0; i < 15; ++i) {
    EXPECT_DOUBLE_EQ(grid[i].tilt, 0.2 + (i - 7) * 4 * kDeg / 7) << i;
    EXPECT_EQ(grid[i].pan, 0.1);
    EXPECT_EQ(grid[i].roll, 0.3);
  }
  // A range without steps is one value; tilt is the outer loop.
  OptEntry two;
  two.pan_range = 2;
  two.pan_step = 1;
  two.tilt_range = 1;
  two.tilt_step = 1;
  two.roll_range = 3;
  two.roll_step = 0;
  const std::vector<Triple> g2 = RotationEstimator::buildGrid({}, two);
  ASSERT_EQ(g2.size(), 9u);
  EXPECT_DOUBLE_EQ(g2[0].tilt, -kDeg);
  EXPECT_DOUBLE_EQ(g2[0].pan, -2 * kDeg);
  EXPECT_DOUBLE_EQ(g2[1].pan, 0);
  EXPECT_DOUBLE_EQ(g2[3].tilt, 0);
  for (const Triple& t : g2) EXPECT_EQ(t.roll, 0.0);
  two.pan_step = -3;  // left alone by the preparation: counts as 0
  EXPECT_EQ(RotationEstimator::buildGrid({}, two).size(), 3u);
  two.pan_step = two.tilt_step = two.roll_step = 1000;
  EXPECT_TRUE(RotationEstimator::buildGrid({}, two).empty());  // beyond the grid limit

  // The search lands on the candidate of the true tilt, whatever the threads.
  RotationRecord results[2];
  for (int t = 0; t < 2; ++t) {
    StabCtrlParams p = Params(t == 0 ? 1 : 4);
    RotationEstimator est(p, 2);
    std::vector<AnglePos> points;
    ASSERT_EQ(est.cullData(Pairs(500, {0.1, 0.2 + 3 * 4 * kDeg / 7, 0.3}), points), 0);
    RotationRecord working;
    working.pan = 0.1, working.tilt = 0.2, working.roll = 0.3;
    est.gridSearch(points, working, e);
    EXPECT_DOUBLE_EQ(working.tilt, grid[10].tilt);
    EXPECT_LT(working.cost, 1e-20);
    results[t] = working;
  }
  EXPECT_EQ(std::memcmp(&results[0], &results[1], sizeof(RotationRecord)), 0);
}

TEST(EstimateRotation, PlansAndStartValues) {
  StabCtrlParams p = Params();
  RotationEstimator est(p, 2);
  std::vector<AnglePos> points;
  ASSERT_EQ(est.cullData(Pairs(300, {0, 0, 0.2 + 0.5 * kDeg}), points), 0);

  Triple r{0.1, 0, 0};
  EXPECT_EQ(est.estimateRotation(points, r, 0, 0.0), 0);  // opt_count 0: the start value
  EXPECT_EQ(r, (Triple{0.1, 0, 0}));
  for (int param : {1, -1}) {
    p.opt_param = param;
    EXPECT_EQ(est.estimateRotation(points, r, 0, 0.0), kUnsupportedOptParam);
    EXPECT_EQ(r, (Triple{0.1, 0, 0}));
  }
  p.opt_param = 0;

  // Absolute roll: a zero start searches around the previous frame's roll
  // and answers the difference.
  p.opt_count = 1;
  p.opt[0] = OptEntry{};
  p.opt[0].pan_range = p.opt[0].tilt_range = 0.0;
  p.opt[0].roll_range = 1.0;
  p.opt[0].roll_step = 10;
  p.opt[0].ptr_opt_th = 0.2;
  p.opt[0].roll_opt_th = 0.0;
  est.setStabModeTens(2);
  r = {};
  EXPECT_EQ(est.estimateRotation(points, r, 0, 0.2), 0);
  EXPECT_NEAR(r.roll, 0.5 * kDeg, 1e-12);
  est.setStabModeTens(0);
  r = {};
  est.estimateRotation(points, r, 0, 0.2);
  EXPECT_NEAR(r.roll, 1.0 * kDeg, 1e-12);  // around 0 the grid ends at 1 degree
}

TEST(SearchMethods, CountsOfParam) {
  struct Case {
    int param, n1, n2, n3;
  };
  for (const Case& c : {Case{100, 100, 21, 100}, Case{2100500, 500, 210, 100}, Case{0, 1000, 21, 100},
                        Case{-50320007, 7, 32, 5}, Case{1230000000, 1000, 0 + 21, 23}}) {
    const SearchCounts s = searchCountsOf(c.param);
    EXPECT_EQ(s.n1, c.n1) << c.param;
    EXPECT_EQ(s.n2, c.n2) << c.param;
    EXPECT_EQ(s.n3, c.n3) << c.param;
  }
}

struct SearchRun {
  RotationRecord working;
  std::string diagnostics;
};

SearchRun RunSearch(const OptEntry& entry, const Triple& truth, const Triple& start = {}, int threads = 1) {
  StabCtrlParams p = Params(threads);
  RotationEstimator est(p, 2);
  SearchRun run;
  est.setDiagnostics([&](std::string_view text) { run.diagnostics += text; });
  std::vector<AnglePos> points;
  EXPECT_EQ(est.cullData(Pairs(150, truth), points), 0);
  run.working.pan = start.pan, run.working.tilt = start.tilt, run.working.roll = start.roll;
  est.searchRotation(run.working, points, entry);
  return run;
}

void ExpectNearTruth(const RotationRecord& r, const Triple& truth, double degrees, const char* what) {
  EXPECT_NEAR(r.pan, truth.pan, degrees * kDeg) << what;
  EXPECT_NEAR(r.tilt, truth.tilt, degrees * kDeg) << what;
  EXPECT_NEAR(r.roll, truth.roll, degrees * kDeg) << what;
}

TEST(SearchMethods, FindTheRotation) {
  const Triple truth{0.3 * kDeg, -0.2 * kDeg, 0.1 * kDeg};
  struct Case {
    int method, param;
    double tolerance;
  };
  for (const Case& c : {Case{7, 100, 0.02}, Case{1, 100, 0.02}, Case{4, 200, 0.02}, Case{6, 200, 0.02},
                        Case{5, 200, 0.05}}) {
    const std::string what = "method " + std::to_string(c.method);
    const SearchRun run = RunSearch(Search(c.method, 1.0, c.param), truth);
    ExpectNearTruth(run.working, truth, c.tolerance, what.c_str());
    EXPECT_EQ(run.working.cost, 1.7976931348623157e308) << what;  // a search moves the angles only
  }
  // From a start away from zero, method 1 seeds its population with the way
  // back to no rotation; with frames that did not move it finds exactly that.
  const SearchRun seeded = RunSearch(Search(1, 1.0), {}, {0.5 * kDeg, 0.0, -0.4 * kDeg});
  EXPECT_EQ(seeded.working.pan, 0.0);
  EXPECT_EQ(seeded.working.tilt, 0.0);
  EXPECT_EQ(seeded.working.roll, 0.0);
  // A method no search has leaves the rotation as it was.
  const SearchRun none = RunSearch(Search(3, 1.0), truth, {0.1, 0.2, 0.3});
  EXPECT_EQ(none.working.pan, 0.1);
  EXPECT_EQ(none.working.roll, 0.3);
}

// With several threads the simplex steps take costs scored ahead, side by
// side: every method must still walk exactly the one-thread path, to the
// bit and line for line in its diagnostics.
TEST(SearchMethods, SameAtAnyThreadCount) {
  const Triple truth{0.35 * kDeg, -0.15 * kDeg, 0.2 * kDeg};
  for (int method : {1, 4, 7}) {
    const OptEntry entry = Search(method, 1.0, 100 + 3 * 10000000);
    const SearchRun one = RunSearch(entry, truth, {0.2 * kDeg, 0.0, 0.0}, 1);
    for (int threads : {2, 4}) {
      const SearchRun many = RunSearch(entry, truth, {0.2 * kDeg, 0.0, 0.0}, threads);
      EXPECT_EQ(std::memcmp(&one.working, &many.working, sizeof one.working), 0) << method << " " << threads;
      EXPECT_EQ(one.diagnostics, many.diagnostics) << method << " " << threads;
    }
    if (method == 4) {
      EXPECT_NE(one.diagnostics.find("swap "), std::string::npos);
    }
  }
}

TEST(SearchMethods, RelationsBetweenMethods) {
  const Triple truth{-0.4 * kDeg, 0.25 * kDeg, 0.05 * kDeg};
  const auto same = [](const SearchRun& a, const SearchRun& b) {
    return a.working.pan == b.working.pan && a.working.tilt == b.working.tilt && a.working.roll == b.working.roll;
  };
  // Method 1 from a zero start is method 7.
  EXPECT_TRUE(same(RunSearch(Search(1, 1.0), truth), RunSearch(Search(7, 1.0), truth)));
  // Method 6 takes no reseed limit from N3.
  EXPECT_TRUE(same(RunSearch(Search(6, 1.0, 200 + 50000000), truth), RunSearch(Search(6, 1.0, 200 + 3 * 10000000), truth)));
  // Every draw comes from a fixed seed: runs repeat.
  for (int method : {4, 5}) {
    EXPECT_TRUE(same(RunSearch(Search(method, 1.0, 100), truth), RunSearch(Search(method, 1.0, 100), truth)))
        << method;
  }
  // The cost split over several point lists is the cost on one: with a
  // ratio-sized main statistic (lists joined in point order), and with
  // means and order statistics (lists ordered on their threads and merged).
  StabCtrlParams p = Params(4);
  RotationEstimator est(p, 2);
  std::vector<AnglePos> points;
  ASSERT_EQ(est.cullData(Pairs(1000, truth), points), 0);
  for (int mode : {1215, 15, 1105, 6615}) {
    p.opt_mode = mode;  // all with the azimuth term
    for (const Triple& c : {Triple{}, truth, Triple{0.01, -0.02, 0.03}}) {
      const RotationRecord one = est.rotationCost(c, points, 0.2, 0.3, false);
      const RotationRecord split = est.rotationCost(c, points, 0.2, 0.3, true);
      EXPECT_EQ(std::memcmp(&one, &split, sizeof one), 0) << mode;
      EXPECT_TRUE(std::isfinite(one.cost)) << mode;
    }
  }
  // The mean of the smallest errors is that of a full sort: points with
  // known errors (the identity, geometry mode 0, main error = weight x
  // squared offset, ratio-sized count) give the mean of the k smallest.
  p.opt_mode = 15;
  {
    const RotationRecord r = est.rotationCost({}, points, 0.2, 0.0, true);
    std::vector<double> errors;
    for (const AnglePos& q : points) {
      const double dx = q.a[0] - q.b[0], dy = q.a[1] - q.b[1];
      errors.push_back((dx * dx + dy * dy) * q.weight);
    }
    std::stable_sort(errors.begin(), errors.end());
    const size_t k = static_cast<size_t>(est.usableCount() * 0.2);
    double sum = 0.0;
    for (size_t i = 0; i < k; ++i) sum += errors[i];
    EXPECT_EQ(r.cost, sum / static_cast<double>(k));
    EXPECT_EQ(r.side1, errors[k]);
  }
  // A point whose error is NaN: every sample goes to the statistic, split or not.
  std::vector<AnglePos> withNan = points;
  withNan[3].b[0] = std::nan("");
  const RotationRecord one = est.rotationCost(truth, withNan, 0.2, 0.3, false);
  const RotationRecord split = est.rotationCost(truth, withNan, 0.2, 0.3, true);
  EXPECT_EQ(std::memcmp(&one, &split, sizeof one), 0);
  // The twin simplices report their swaps and reseeds.
  const SearchRun twin = RunSearch(Search(4, 1.0, 200 + 2 * 10000000), truth);
  EXPECT_NE(twin.diagnostics.find("reset1 no_replace_count:"), std::string::npos);
  for (size_t start = 0; start < twin.diagnostics.size();) {
    const size_t end = twin.diagnostics.find('\n', start);
    const std::string line = twin.diagnostics.substr(start, end - start);
    EXPECT_TRUE(line.rfind("swap ", 0) == 0 || line.rfind("reset1 no_replace_count:", 0) == 0) << line;
    start = end + 1;
  }
  // A box without roll keeps the start roll.
  OptEntry flat = Search(7, 1.0);
  flat.roll_range = 0.0;
  EXPECT_EQ(RunSearch(flat, truth, {0, 0, 0.01}).working.roll, 0.01);
}

// The split cost orders each block's errors below bounds taken from the
// candidate scored before it on the same thread, and starts again unbounded
// when too few lie below. Whatever came before, a candidate's cost is the
// one-list cost: the same candidate twice (bounds that hold), a far one
// after a near one (too few below), a near one after a far one (bounds far
// above), for means and order statistics with and without the azimuth term.
TEST(RotationCost, SplitCostWhateverCameBefore) {
  const Triple truth{0.35 * kDeg, -0.15 * kDeg, 0.2 * kDeg};
  const Triple near{truth.pan + 0.01 * kDeg, truth.tilt, truth.roll - 0.01 * kDeg};
  const Triple far{truth.pan + 3 * kDeg, truth.tilt - 2 * kDeg, truth.roll + 2 * kDeg};
  StabCtrlParams p = Params(4);
  RotationEstimator est(p, 2);
  std::vector<AnglePos> points;
  ASSERT_EQ(est.cullData(Pairs(1000, truth), points), 0);
  struct Case {
    int mode;
    double rollOptTh;
  };
  for (const Case c : {Case{15, 0.0}, Case{15, 0.3}, Case{1115, 0.3}, Case{6615, 0.3}}) {
    p.opt_mode = c.mode;
    int step = 0;
    for (const Triple& angles : {near, near, far, far, near, truth, far}) {
      const RotationRecord one = est.rotationCost(angles, points, 0.2, c.rollOptTh, false);
      const RotationRecord split = est.rotationCost(angles, points, 0.2, c.rollOptTh, true);
      EXPECT_EQ(std::memcmp(&one, &split, sizeof one), 0) << c.mode << " " << c.rollOptTh << " step " << step;
      ++step;
    }
  }
}

TEST(PrepareParams, ModesScalingAndRadians) {
  struct ModeCase {
    int stabMode, tens, period;
  };
  for (const ModeCase& c : {ModeCase{215, 1, 121}, ModeCase{11700, 0, 121}, ModeCase{-215, 1, 121}, ModeCase{-1, 0, 3}}) {
    StabCtrlParams p;
    p.stab_mode = c.stabMode;
    const PreparedValues v = prepareParams(p, 29.97, 8);
    EXPECT_EQ(v.stab_mode_tens, c.tens) << c.stabMode;
    EXPECT_EQ(p.period, c.period) << c.stabMode;
  }
  struct DriftCase {
    int span;
    double angle;
    int mode;
    double angleAfter;  // degrees
  };
  for (const DriftCase& c : {DriftCase{0, 1.0, 0, 1.0}, DriftCase{-5, 0.0, 2, 2.0}, DriftCase{5, 0.0, 1, 0.0},
                             DriftCase{5, 0.5, 2, 0.5}, DriftCase{5, -0.5, 3, -0.5}}) {
    StabCtrlParams p;
    p.drift_offset_span = c.span;
    p.drift_offset_angle_th = c.angle;
    EXPECT_EQ(prepareParams(p, 29.97, 8).drift_mode, c.mode) << c.span << " " << c.angle;
    EXPECT_DOUBLE_EQ(p.drift_offset_angle_th, c.angleAfter * kDeg);
  }

  StabCtrlParams p;
  p.adjusting_params_to_fps = 1;
  p.drift_offset_span = 5;
  p.max_thread = -1;
  p.opt_count = 1;
  p.opt[0].pan_range = 4.0;  // above max_det_pan once scaled
  p.opt[0].pan_step = -3;    // three steps a degree
  const PreparedValues v = prepareParams(p, 59.94, 8);
  EXPECT_EQ(v.fps, 59.94);
  EXPECT_EQ(p.max_thread, 8);
  EXPECT_EQ(p.period, 241);
  EXPECT_EQ(p.period2, 121);
  EXPECT_EQ(p.drift_offset_span, 10);
  const double scale = 1.0 / (60 * 0.033366700033366704);
  EXPECT_DOUBLE_EQ(p.max_det_pan, 2.0 * scale * kDeg);
  EXPECT_DOUBLE_EQ(p.max_det_roll_lp, 4.0 * scale * kDeg);
  EXPECT_DOUBLE_EQ(p.opt[0].pan_range, 2.0 * scale);  // ranges stay in degrees
  EXPECT_EQ(p.opt[0].pan_step, 3);
  EXPECT_DOUBLE_EQ(p.max_abs_pan, 36360.0 * kDeg);

  StabCtrlParams none;
  none.max_thread = 3;
  none.period = 0;
  prepareParams(none, 25.0, 16);
  EXPECT_EQ(none.max_thread, 3);
  EXPECT_EQ(none.period, 0);  // not adjusted without the switch
}

TEST(PrepareParams, AbsoluteLimits) {
  StabCtrlParams p;
  p.max_abs_pan = 10.0;
  prepareParams(p, 29.97, 4);
  const Triple m = limitedMotion({0.5, -3.0, 100.0}, p);
  EXPECT_DOUBLE_EQ(m.pan, 10 * kDeg);
  EXPECT_EQ(m.tilt, -3.0);  // 36360 degrees: no limit
  EXPECT_EQ(m.roll, 100.0);
}

}  // namespace rotation_estimation_test
}  // namespace
}  // namespace gorvin
