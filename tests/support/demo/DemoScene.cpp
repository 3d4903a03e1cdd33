#include "tests/support/demo/DemoScene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

#include "platform/sysinfo/WorkerCount.h"
#include "tests/support/fisheye/FisheyeScene.h"

namespace hlx::testdemo {

namespace {

struct Vec {
  double x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double s) { return {a.x * s, a.y * s, a.z * s}; }
Vec Times(Vec a, Vec b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Unit(Vec a) { return a * (1.0 / std::sqrt(Dot(a, a))); }
Vec Mix(Vec a, Vec b, double t) { return a * (1 - t) + b * t; }

// A repeatable value in 0..1 for a cell of a pattern.
double Hash(int a, int b, int c = 0) {
  std::uint32_t h = static_cast<std::uint32_t>(a) * 0x8DA6B343u ^ static_cast<std::uint32_t>(b) * 0xD8163841u ^
                    static_cast<std::uint32_t>(c) * 0xCB1AB31Fu;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return (h & 0xFFFFFF) / double(0x1000000);
}

const Vec kSun = Unit({0.55, 0.8, 0.35});
const Vec kSunLight = {1.0, 0.93, 0.82};
const Vec kSkyLight = {0.22, 0.26, 0.34};
constexpr double kEyeHeight = 1.3;
constexpr double kEyeSpacing = 0.064;
constexpr double kWallDistance = 7.0;
constexpr double kWallHeight = 3.2;
constexpr double kPi = 3.14159265358979323846;

struct Ball {
  Vec centre;
  double radius;
  int pattern;  // 0 stripes, 1 checker, 2 dots
  Vec colour, second;
  double spin;  // turn about the vertical axis, radians
};

struct Scene {
  Ball balls[3];
};

// The big ball bounces on the spot, between these heights of its centre.
constexpr double kBounceLow = 0.45, kBounceRise = 0.55;
// The small ball rolls across in front, to the left.
constexpr double kRollStart = 0.9, kRollSpeed = 0.35;

Scene SceneAt(double t) {
  Scene s;
  const double bounce = std::fabs(std::sin(kPi * t / 1.1));
  s.balls[0] = {{-0.9, kBounceLow + kBounceRise * bounce, 2.3}, 0.45, 0, {0.75, 0.08, 0.06}, {0.9, 0.88, 0.82}, 0.7 * t};
  const double roll = kRollStart - kRollSpeed * t;
  s.balls[1] = {{roll, 0.3, 1.4}, 0.3, 1, {0.05, 0.18, 0.7}, {0.85, 0.85, 0.9}, roll / 0.3};
  s.balls[2] = {{0.45, 0.75, 4.4}, 0.75, 2, {0.55, 0.62, 0.08}, {0.12, 0.3, 0.05}, 0.25 * t};
  return s;
}

// The room a ball takes from 0 to some time: its centre runs along a
// segment (each motion keeps to one axis), the ball's radius about it.
struct Sweep {
  Vec from, to;
  double radius;
};

std::array<Sweep, 3> SweepsUntil(double last) {
  const Scene start = SceneAt(0), end = SceneAt(last);
  std::array<Sweep, 3> sweeps;
  for (std::size_t i = 0; i < sweeps.size(); ++i)
    sweeps[i] = {start.balls[i].centre, end.balls[i].centre, start.balls[i].radius};
  // The bounce is anywhere between its lowest and its highest point.
  sweeps[0].from.y = kBounceLow;
  sweeps[0].to.y = kBounceLow + kBounceRise;
  return sweeps;
}

// The least distance between the ray from `origin` along the unit `dir`
// and the segment from a to b.
double RayToSegment(Vec origin, Vec dir, Vec a, Vec b) {
  // As the segment from origin to a point far past the scene.
  constexpr double kFar = 1e4;
  const Vec d1 = dir * kFar, d2 = b - a, r = origin - a;
  const double a11 = Dot(d1, d1), a22 = Dot(d2, d2), f = Dot(d2, r), c = Dot(d1, r), b12 = Dot(d1, d2);
  double s = 0, t = 0;
  if (a22 <= 1e-12) {  // the segment is a point
    s = std::clamp(-c / a11, 0.0, 1.0);
  } else {
    const double denom = a11 * a22 - b12 * b12;
    s = denom > 1e-12 ? std::clamp((b12 * f - c * a22) / denom, 0.0, 1.0) : 0.0;
    t = (b12 * s + f) / a22;
    if (t < 0) {
      t = 0;
      s = std::clamp(-c / a11, 0.0, 1.0);
    } else if (t > 1) {
      t = 1;
      s = std::clamp((b12 - c) / a11, 0.0, 1.0);
    }
  }
  const Vec gap = (origin + d1 * s) - (a + d2 * t);
  return std::sqrt(Dot(gap, gap));
}

// Whether the ray passes within a millimetre of the ball of a sweep at
// some moment of it: when it does not, HitBall misses that ball.
bool NearSweep(const Sweep& w, Vec origin, Vec dir) {
  return RayToSegment(origin, dir, w.from, w.to) <= w.radius + 1e-3;
}

// Whether the ray passes clear of every ball at every moment of the sweeps.
bool ClearOfBalls(const std::array<Sweep, 3>& sweeps, Vec origin, Vec dir) {
  for (const Sweep& w : sweeps)
    if (NearSweep(w, origin, dir)) return false;
  return true;
}

// The balls (bit i for the scene's ball i) that a ray cannot be shown to
// miss: all of them unless told.
using Balls = std::uint8_t;
constexpr Balls kEveryBall = 7;

Balls BallsNear(const std::array<Sweep, 3>& sweeps, Vec origin, Vec dir) {
  Balls near = 0;
  for (std::size_t i = 0; i < sweeps.size(); ++i)
    if (NearSweep(sweeps[i], origin, dir)) near |= Balls(1u << i);
  return near;
}

// Which balls a pixel's ray may meet, and which may shade it where it may
// land on the wall and on the floor.
struct Reach {
  Balls ray = kEveryBall, wallSun = kEveryBall, floorSun = kEveryBall;
};

// Distance along the ray to the ball, or a negative value.
double HitBall(const Ball& b, Vec origin, Vec dir) {
  const Vec o = origin - b.centre;
  const double half = Dot(o, dir);
  const double c = Dot(o, o) - b.radius * b.radius;
  const double disc = half * half - c;
  if (disc < 0) return -1;
  const double t = -half - std::sqrt(disc);
  return t > 1e-6 ? t : -1;
}

bool InShadow(const Scene& s, Vec point, Balls balls = kEveryBall) {
  for (std::size_t i = 0; i < 3; ++i)
    if ((balls >> i & 1) && HitBall(s.balls[i], point, kSun) > 0) return true;
  return false;
}

Vec Sky(Vec dir) {
  const double up = std::max(0.0, dir.y);
  Vec sky = Mix({0.78, 0.84, 0.9}, {0.16, 0.32, 0.72}, std::pow(up, 0.6));
  const double toSun = Dot(dir, kSun);
  if (toSun > 0.9996) return {4, 3.8, 3.4};
  sky = sky + Vec{0.5, 0.42, 0.3} * std::pow(std::max(0.0, toSun), 60);
  return sky;
}

Vec Lit(Vec albedo, Vec normal, bool shadow) {
  const double sun = shadow ? 0 : std::max(0.0, Dot(normal, kSun));
  return Times(albedo, kSunLight * sun + kSkyLight * (0.6 + 0.4 * normal.y));
}

Vec Floor(Vec p, bool shadow) {
  const double tile = 0.6;
  const double fx = p.x / tile, fz = p.z / tile;
  const int ix = static_cast<int>(std::floor(fx)), iz = static_cast<int>(std::floor(fz));
  const double ex = fx - ix, ez = fz - iz;
  Vec albedo = ((ix + iz) & 1) ? Vec{0.52, 0.38, 0.22} : Vec{0.26, 0.17, 0.09};
  albedo = albedo * (0.85 + 0.3 * Hash(ix, iz));
  // Grain within a tile and the grout between tiles.
  const int gx = static_cast<int>(std::floor(p.x * 40)), gz = static_cast<int>(std::floor(p.z * 40));
  albedo = albedo * (0.9 + 0.2 * Hash(gx, gz, 7));
  if (ex < 0.03 || ez < 0.03) albedo = {0.08, 0.08, 0.08};
  return Lit(albedo, {0, 1, 0}, shadow);
}

Vec Wall(Vec p, bool shadow) {
  const double row = 0.22, brick = 0.5, mortar = 0.02;
  const int iy = static_cast<int>(std::floor(p.y / row));
  const double shifted = p.x / brick + ((iy & 1) ? 0.5 : 0.0);
  const int ix = static_cast<int>(std::floor(shifted));
  const double ey = p.y - iy * row, ex = (shifted - ix) * brick;
  Vec albedo;
  if (ey < mortar || ex < mortar) {
    albedo = {0.42, 0.4, 0.36};
  } else {
    const double v = Hash(ix, iy, 3);
    albedo = Mix({0.45, 0.13, 0.07}, {0.62, 0.3, 0.16}, v);
    albedo = albedo * (0.85 + 0.3 * Hash(static_cast<int>(p.x * 30), static_cast<int>(p.y * 30), 5));
  }
  return Lit(albedo, {0, 0, -1}, shadow);
}

Vec BallColour(const Scene& s, const Ball& b, Vec p, Vec dir) {
  const Vec n = Unit(p - b.centre);
  // The pattern turns with the ball.
  const double angle = std::atan2(n.z, n.x) + b.spin;
  const double latitude = std::asin(std::clamp(n.y, -1.0, 1.0));
  bool second = false;
  switch (b.pattern) {
    case 0:
      second = static_cast<int>(std::floor(latitude / kPi * 9 + 10)) & 1;
      break;
    case 1:
      second = (static_cast<int>(std::floor(angle / kPi * 6 + 12)) + static_cast<int>(std::floor(latitude / kPi * 6 + 12))) & 1;
      break;
    default: {
      const double a = angle / kPi * 8, l = latitude / kPi * 8;
      const double da = a - std::floor(a) - 0.5, dl = l - std::floor(l) - 0.5;
      second = da * da + dl * dl < 0.09;
      break;
    }
  }
  bool shadow = false;
  for (const Ball& other : s.balls)
    if (&other != &b && HitBall(other, p, kSun) > 0) shadow = true;
  Vec colour = Lit(second ? b.second : b.colour, n, shadow);
  if (!shadow) {
    const Vec half = Unit(kSun - dir);
    colour = colour + Vec{0.6, 0.6, 0.6} * std::pow(std::max(0.0, Dot(n, half)), 80);
  }
  return colour;
}

// Where a ray meets the wall or the floor before a ball `nearest` along
// it: the light there depends on the balls only through their shadow.
struct Landing {
  enum class On { kNothing, kWall, kFloor } on = On::kNothing;
  Vec point;
  double t = 0;
};

Landing LandingOf(Vec origin, Vec dir, double nearest) {
  if (dir.z > 1e-6) {
    const double t = (kWallDistance - origin.z) / dir.z;
    const Vec p = origin + dir * t;
    if (t < nearest && p.y >= 0 && p.y <= kWallHeight && std::fabs(p.x) < 9) return {Landing::On::kWall, p, t};
  }
  if (dir.y < -1e-6) {
    const double t = -origin.y / dir.y;
    if (t < nearest) return {Landing::On::kFloor, origin + dir * t, t};
  }
  return {};
}

// Linear light from where the ray lands, in a ball's shadow or not.
Vec LandingLight(const Landing& landing, bool shadow) {
  if (landing.on == Landing::On::kWall) return Wall(landing.point, shadow);
  // Far floor fades into the haze of the horizon.
  return Mix(Floor(landing.point, shadow), {0.6, 0.65, 0.7}, std::min(1.0, landing.t / 60));
}

// The nearest ball the ray meets and the distance to it (1e30 and null
// for none).
double NearestBall(const Scene& s, Vec origin, Vec dir, Balls balls, const Ball*& hitBall) {
  double nearest = 1e30;
  hitBall = nullptr;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!(balls >> i & 1)) continue;
    const double t = HitBall(s.balls[i], origin, dir);
    if (t > 0 && t < nearest) nearest = t, hitBall = &s.balls[i];
  }
  return nearest;
}

Balls SunBalls(const Reach& reach, const Landing& landing) {
  return landing.on == Landing::On::kWall ? reach.wallSun : reach.floorSun;
}

// Linear light arriving along the ray.
Vec Trace(const Scene& s, Vec origin, Vec dir, const Reach& reach = {}) {
  const Ball* hitBall = nullptr;
  const double nearest = NearestBall(s, origin, dir, reach.ray, hitBall);
  const Landing landing = LandingOf(origin, dir, nearest);
  if (landing.on != Landing::On::kNothing)
    return LandingLight(landing, InShadow(s, landing.point, SunBalls(reach, landing)));
  if (hitBall != nullptr) return BallColour(s, *hitBall, origin + dir * nearest, dir);
  return Sky(dir);
}

// The camera's two fisheye lenses for a frame size and turn.
struct Lens {
  testfisheye::CirclePair pair;
  std::uint32_t width = 0;
  double ct = 1, st = 0;
};

Lens LensOf(std::uint32_t width, std::uint32_t height, double turnDegrees) {
  Lens lens;
  lens.pair = testfisheye::CirclesOf(width, height);
  lens.width = width;
  const double turn = turnDegrees * kPi / 180;
  lens.ct = std::cos(turn);
  lens.st = std::sin(turn);
  return lens;
}

// The ray of pixel (x, y) and the lens's darkening there; false outside
// both circles.
bool PixelRay(const Lens& lens, std::uint32_t x, std::uint32_t y, Vec& origin, Vec& dir, double& shade) {
  const testfisheye::CirclePair& pair = lens.pair;
  const double px = x + 0.5, py = y + 0.5;
  const bool leftEye = px >= lens.width / 2.0;
  const double u = (px - (leftEye ? pair.leftX : pair.rightX)) / pair.radius;
  const double v = (py - pair.y) / pair.radius;
  const double r = std::sqrt(u * u + v * v);
  if (r > 1) return false;
  // Equidistant: the distance from the centre is the angle off the axis,
  // 90 degrees at the rim; the direction round the axis is the pixel's own
  // (v grows downwards).
  const double theta = r * kPi / 2;
  const double across = r > 0 ? std::sin(theta) / r : 0;
  const Vec local{u * across, -v * across, std::cos(theta)};
  const double ct = lens.ct, st = lens.st;
  dir = {local.x * ct + local.z * st, local.y, -local.x * st + local.z * ct};
  const double side = (leftEye ? -0.5 : 0.5) * kEyeSpacing;
  origin = {side * ct, kEyeHeight, -side * st};
  // The lens darkens towards the rim.
  shade = 1.0 - 0.35 * r * r * r * r;
  return true;
}

// The balls of the sweeps a pixel's ray may meet, and those that may
// shade the places where it may land (as LandingOf finds them).
Reach ReachOf(const std::array<Sweep, 3>& sweeps, Vec origin, Vec dir) {
  Reach reach{BallsNear(sweeps, origin, dir), 0, 0};
  if (dir.z > 1e-6) reach.wallSun = BallsNear(sweeps, origin + dir * ((kWallDistance - origin.z) / dir.z), kSun);
  if (dir.y < -1e-6) reach.floorSun = BallsNear(sweeps, origin + dir * (-origin.y / dir.y), kSun);
  return reach;
}

// Whether a pixel's light stays the same through the sweeps: its ray, and the
// sun's ray from the wall or the floor where it may land, pass clear of
// the balls (both places are tried: which of them the ray meets does not
// depend on the balls).
bool Unchanging(const std::array<Sweep, 3>& sweeps, Vec origin, Vec dir) {
  if (!ClearOfBalls(sweeps, origin, dir)) return false;
  if (dir.z > 1e-6 && !ClearOfBalls(sweeps, origin + dir * ((kWallDistance - origin.z) / dir.z), kSun)) return false;
  if (dir.y < -1e-6 && !ClearOfBalls(sweeps, origin + dir * (-origin.y / dir.y), kSun)) return false;
  return true;
}

// Calls row(y) for every row of the frame, on several threads.
template <class Row>
void ForEachRow(std::uint32_t height, Row row) {
  const auto rows = [&](std::uint32_t first, std::uint32_t step) {
    for (std::uint32_t y = first; y < height; y += step) row(y);
  };
  const std::uint32_t threads = std::clamp(hlx::sysinfo::UsableProcessorCount(), 1u, 8u);
  std::vector<std::thread> workers;
  for (std::uint32_t t = 1; t < threads; ++t) workers.emplace_back(rows, t, threads);
  rows(0, threads);
  for (std::thread& w : workers) w.join();
}

// Linear light at each pixel inside the circles, put(x, y, light).
template <class Put>
void Render(std::uint32_t width, std::uint32_t height, const SceneMoment& moment, Put put) {
  const Lens lens = LensOf(width, height, moment.turn);
  const Scene scene = SceneAt(moment.seconds);
  ForEachRow(height, [&](std::uint32_t y) {
    Vec origin, dir;
    double shade = 0;
    for (std::uint32_t x = 0; x < width; ++x)
      if (PixelRay(lens, x, y, origin, dir, shade)) put(x, y, Trace(scene, origin, dir) * shade);
  });
}

// The 8-bit level of a linear value, round(255 * linear^(1/2.2)): the
// count of the 255 linear values where the level steps up that it reaches,
// counted on from the level at the start of its 1/4096th of the range
// (three powers a pixel were most of a frame's time).
struct Levels8 {
  std::array<double, 256> steps{};  // the last one is never reached
  std::array<std::uint8_t, 4097> first{};
  Levels8() {
    for (int k = 1; k <= 255; ++k) steps[k - 1] = std::pow((k - 0.5) / 255, 2.2);
    steps[255] = 2;
    for (int i = 0; i <= 4096; ++i)
      first[i] = static_cast<std::uint8_t>(std::upper_bound(steps.begin(), steps.begin() + 255, i / 4096.0) -
                                           steps.begin());
  }
};

std::uint8_t Level8(double linear) {
  static const Levels8 table;
  if (!(linear > 0)) return 0;
  if (linear >= 1) return 255;
  int level = table.first[static_cast<int>(linear * 4096)];
  while (table.steps[level] <= linear) ++level;
  return static_cast<std::uint8_t>(level);
}

}  // namespace

std::vector<std::uint8_t> DemoFrameRgb8(std::uint32_t width, std::uint32_t height, const SceneMoment& moment) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3, 0);
  Render(width, height, moment, [&](std::uint32_t x, std::uint32_t y, Vec c) {
    std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
    p[0] = Level8(c.x);
    p[1] = Level8(c.y);
    p[2] = Level8(c.z);
  });
  return rgb;
}

// The pixels each frame of a movie works out, in the order of the frame.
struct DemoMovie::Moving {
  // A pixel whose ray may meet a ball, traced whole.
  struct Traced {
    std::size_t index;
    Vec origin, dir;
    double shade;
    Reach reach;
  };
  // A pixel whose ray lands on the wall or the floor clear of the balls:
  // lit or in a ball's shadow.
  struct Shaded {
    std::size_t index;
    Vec point;
    Balls sun;  // the balls whose shadow may fall there
    std::array<std::uint8_t, 3> lit, shadowed;
  };
  std::vector<Traced> traced;
  std::vector<Shaded> shaded;
  std::size_t inside = 0;  // the pixels inside the circles
};

namespace {

std::array<std::uint8_t, 3> Levels8Of(Vec c) { return {Level8(c.x), Level8(c.y), Level8(c.z)}; }

void PutLevels(std::vector<std::uint8_t>& rgb, std::size_t index, const std::array<std::uint8_t, 3>& levels) {
  std::copy(levels.begin(), levels.end(), rgb.begin() + std::ptrdiff_t(3 * index));
}

// Calls part(first, end) for consecutive parts of count items, on several
// threads.
template <class Part>
void ForEachPart(std::size_t count, Part part) {
  constexpr std::uint32_t kParts = 256;
  ForEachRow(kParts, [&](std::uint32_t k) { part(count * k / kParts, count * (k + 1) / kParts); });
}

}  // namespace

DemoMovie::DemoMovie(std::uint32_t width, std::uint32_t height, double turn, double lastSeconds)
    : width_(width), height_(height), turn_(turn), last_(lastSeconds), levels_(std::size_t(width) * height * 3, 0) {
  const Lens lens = LensOf(width, height, turn);
  const Scene scene = SceneAt(0);
  const std::array<Sweep, 3> sweeps = SweepsUntil(lastSeconds);
  // Each row's moving pixels, gathered in the frame's order after.
  std::vector<Moving> rows(height);
  ForEachRow(height, [&](std::uint32_t y) {
    Moving& row = rows[y];
    Vec origin, dir;
    double shade = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
      if (!PixelRay(lens, x, y, origin, dir, shade)) continue;
      ++row.inside;
      const std::size_t i = std::size_t(y) * width + x;
      if (Unchanging(sweeps, origin, dir)) {
        PutLevels(levels_, i, Levels8Of(Trace(scene, origin, dir) * shade));
        continue;
      }
      const Reach reach = ReachOf(sweeps, origin, dir);
      // Clear of the balls, the ray meets none of them at any moment.
      const Landing landing = reach.ray == 0 ? LandingOf(origin, dir, 1e30) : Landing{};
      if (landing.on == Landing::On::kNothing) {
        row.traced.push_back({i, origin, dir, shade, reach});
        continue;
      }
      row.shaded.push_back({i, landing.point, SunBalls(reach, landing), Levels8Of(LandingLight(landing, false) * shade),
                            Levels8Of(LandingLight(landing, true) * shade)});
    }
  });
  auto moving = std::make_unique<Moving>();
  for (const Moving& row : rows) {
    moving->traced.insert(moving->traced.end(), row.traced.begin(), row.traced.end());
    moving->shaded.insert(moving->shaded.end(), row.shaded.begin(), row.shaded.end());
    moving->inside += row.inside;
  }
  moving_ = std::move(moving);
}

DemoMovie::~DemoMovie() = default;

std::vector<std::uint8_t> DemoMovie::FrameRgb8(double seconds) const {
  std::vector<std::uint8_t> rgb;
  FrameRgb8(seconds, rgb);
  return rgb;
}

void DemoMovie::FrameRgb8(double seconds, std::vector<std::uint8_t>& rgb) const {
  if (!(seconds >= 0 && seconds <= last_)) {
    rgb = DemoFrameRgb8(width_, height_, SceneMoment{seconds, turn_});
    return;
  }
  rgb.assign(levels_.begin(), levels_.end());
  const Scene scene = SceneAt(seconds);
  ForEachPart(moving_->traced.size(), [&](std::size_t first, std::size_t end) {
    for (std::size_t k = first; k < end; ++k) {
      const Moving::Traced& p = moving_->traced[k];
      PutLevels(rgb, p.index, Levels8Of(Trace(scene, p.origin, p.dir, p.reach) * p.shade));
    }
  });
  ForEachPart(moving_->shaded.size(), [&](std::size_t first, std::size_t end) {
    for (std::size_t k = first; k < end; ++k) {
      const Moving::Shaded& p = moving_->shaded[k];
      PutLevels(rgb, p.index, InShadow(scene, p.point, p.sun) ? p.shadowed : p.lit);
    }
  });
}

double DemoMovie::MovingShare() const {
  const std::size_t moving = moving_->traced.size() + moving_->shaded.size();
  return moving_->inside ? double(moving) / double(moving_->inside) : 0.0;
}

std::vector<std::uint16_t> DemoFrameRgb16(std::uint32_t width, std::uint32_t height, const SceneMoment& moment) {
  std::vector<std::uint16_t> rgb(std::size_t(width) * height * 3, 0);
  Render(width, height, moment, [&](std::uint32_t x, std::uint32_t y, Vec c) {
    std::uint16_t* p = &rgb[(std::size_t(y) * width + x) * 3];
    p[0] = static_cast<std::uint16_t>(std::lround(std::clamp(c.x, 0.0, 1.0) * 65535));
    p[1] = static_cast<std::uint16_t>(std::lround(std::clamp(c.y, 0.0, 1.0) * 65535));
    p[2] = static_cast<std::uint16_t>(std::lround(std::clamp(c.z, 0.0, 1.0) * 65535));
  });
  return rgb;
}

}  // namespace hlx::testdemo
