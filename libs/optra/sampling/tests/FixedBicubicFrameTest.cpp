// The fixed-point 24-bit RGB kernels over whole 8K frames, as the 8K
// side-by-side remap reads them: an 8192 x 4096 output of two 4096 x 4096
// half-equirectangular eyes, each looking into its circle of an 8192 x 4320
// dual-fisheye source (equidistant lenses of 180 degrees). Every pixel the
// kernel samples itself (its taps inside the image) is within one step of
// the double-precision scalar sampler in every channel, and each vector
// kernel gives the portable kernel's bytes. Sources: noise (every channel
// independent), and the fisheye fixture's circles.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "libs/optra/sampling/HLXBicubic.h"
#include "libs/optra/sampling/HLXFixedBicubic.h"
#include "libs/optra/sampling/tests/SamplingTestSupport.h"
#include "tests/support/fisheye/FisheyeScene.h"

namespace {

constexpr uint32_t kFrameSourceWidth = 8192, kFrameSourceHeight = 4320;
constexpr uint32_t kFrameWidth = 8192, kFrameHeight = 4096;

enum class FrameScene { kNoise, kFisheye };

// A source frame of the scene, made once per scene and process (each is
// 106 MB).
struct FrameSource {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  FixedSource fixed;
  hlx::testfisheye::CirclePair circles;

  explicit FrameSource(FrameScene scene) {
    const uint32_t stride = kFrameSourceWidth * 3;
    owned.Bind(image, kFrameSourceWidth, kFrameSourceHeight, stride, stride);
    if (scene == FrameScene::kNoise)
      FillRandom(owned.bytes, 2024);
    else  // into the bound buffer, which the image points at
      std::ranges::copy(hlx::testfisheye::FisheyeRgb8(kFrameSourceWidth, kFrameSourceHeight), owned.bytes.begin());
    fixed.data = owned.bytes.data();
    fixed.width = int32_t(kFrameSourceWidth);
    fixed.height = int32_t(kFrameSourceHeight);
    fixed.stride = stride;
    circles = hlx::testfisheye::CirclesOf(kFrameSourceWidth, kFrameSourceHeight);
  }
};

template <FrameScene Scene>
const FrameSource& SourceOfScene() {
  static const FrameSource source(Scene);
  return source;
}

// Only the scene asked for is made: under CTest every case runs alone.
const FrameSource& SourceOf(FrameScene scene) {
  return scene == FrameScene::kNoise ? SourceOfScene<FrameScene::kNoise>() : SourceOfScene<FrameScene::kFisheye>();
}

// Where the output pixels look in the source: each pixel's eye's longitude
// and latitude (-90..90 degrees) as a direction, imaged by an equidistant
// lens of 180 degrees into the eye's circle. The terms of a column and of a
// row are worked out once for the frame.
class FramePoints {
 public:
  explicit FramePoints(const hlx::testfisheye::CirclePair& c) : m_circles(c) {
    const uint32_t eyeWidth = kFrameWidth / 2;
    for (uint32_t x = 0; x < kFrameWidth; ++x) {
      const double lon = ((x % eyeWidth + 0.5) / eyeWidth - 0.5) * std::numbers::pi;
      m_sinLon[x] = std::sin(lon);
      m_cosLon[x] = std::cos(lon);
    }
  }

  // Row y's source positions.
  void Row(uint32_t y, double* sx, double* sy) const {
    const uint32_t eyeWidth = kFrameWidth / 2;
    const double lat = ((y + 0.5) / kFrameHeight - 0.5) * std::numbers::pi;
    const double cosLat = std::cos(lat), sinLat = std::sin(lat);
    for (uint32_t x = 0; x < kFrameWidth; ++x) {
      const double dx = cosLat * m_sinLon[x], dy = sinLat, dz = cosLat * m_cosLon[x];
      const double theta = std::acos(std::clamp(dz, -1.0, 1.0));
      const double phi = std::atan2(dy, dx);
      const double r = theta / (std::numbers::pi / 2) * m_circles.radius;
      sx[x] = (x >= eyeWidth ? m_circles.rightX : m_circles.leftX) + r * std::cos(phi);
      sy[x] = m_circles.y + r * std::sin(phi);
    }
  }

 private:
  hlx::testfisheye::CirclePair m_circles;
  double m_sinLon[kFrameWidth], m_cosLon[kFrameWidth];
};

struct FrameKernel {
  const char* name;
  FixedRunSampler run;
  bool (*available)();
};

bool AnyProcessor() { return true; }

const FrameKernel kFrameKernels[] = {{"portable", SampleFixedRun_RGB24_Portable, AnyProcessor},
                                {"sse41", SampleFixedRun_RGB24_SSE41, CpuHasSSE41},
                                {"avx2", SampleFixedRun_RGB24_AVX2, CpuHasAVX2}};

struct FrameCase {
  FrameScene scene;
  int kernel;  // into kFrameKernels
};

// What a frame's comparison found.
struct FrameFindings {
  std::atomic<uint64_t> sampled{0}, farFromScalar{0}, unlikePortable{0};
  std::atomic<int> largest{0};
  std::atomic<int64_t> firstFar{-1}, firstUnlike{-1};  // y * width + x of the first found
};

void Note(std::atomic<int64_t>& first, int64_t at) {
  int64_t none = -1;
  first.compare_exchange_strong(none, at);
}

// Rows [first, end) of the frame: the kernel's bytes against the portable
// kernel's (a vector kernel) or against the scalar sampler (the portable
// kernel). Odd rows ask for the channels exchanged.
void CompareRows(const FrameSource& s, const FrameKernel& k, uint32_t first, uint32_t end, FrameFindings& f) {
  std::vector<FixedTapPosition> p(kFrameWidth);
  std::vector<uint8_t> out(3 * kFrameWidth), reference(3 * kFrameWidth);
  std::vector<uint32_t> left(kFrameWidth), referenceLeft(kFrameWidth);
  std::vector<double> xs(kFrameWidth), ys(kFrameWidth);
  const bool portable = k.run == SampleFixedRun_RGB24_Portable;
  const auto points = std::make_unique<FramePoints>(s.circles);
  for (uint32_t y = first; y < end; ++y) {
    points->Row(y, xs.data(), ys.data());
    for (uint32_t x = 0; x < kFrameWidth; ++x) p[x] = PositionOf(xs[x], ys[x]);
    const bool swap = y % 2 != 0;
    const uint32_t n = k.run(s.fixed, p.data(), kFrameWidth, swap, out.data(), left.data());
    f.sampled += kFrameWidth - n;
    if (!portable) {
      const uint32_t m = SampleFixedRun_RGB24_Portable(s.fixed, p.data(), kFrameWidth, swap, reference.data(),
                                                       referenceLeft.data());
      // The bytes of left pixels are unspecified: only the others compare.
      bool same = m == n && std::equal(left.begin(), left.begin() + n, referenceLeft.begin());
      int64_t at = int64_t(y) * kFrameWidth;
      for (uint32_t x = 0, li = 0; same && x < kFrameWidth; ++x) {
        if (li < n && left[li] == x) {
          ++li;
          continue;
        }
        same = std::equal(out.begin() + 3 * x, out.begin() + 3 * x + 3, reference.begin() + 3 * x);
        if (!same) at += x;
      }
      if (!same) {
        ++f.unlikePortable;
        Note(f.firstUnlike, at);
      }
      continue;
    }
    int largest = 0;
    for (uint32_t x = 0, li = 0; x < kFrameWidth; ++x) {
      if (li < n && left[li] == x) {
        ++li;
        continue;
      }
      uint32_t want[3];
      if (swap)
        SampleBicubic_8bitRGBSwap(s.image, xs[x], ys[x], &want[0], &want[1], &want[2]);
      else
        SampleBicubic_8bitRGB(s.image, xs[x], ys[x], &want[0], &want[1], &want[2]);
      for (int c = 0; c < 3; ++c) {
        const int d = std::abs(int(out[3 * x + c]) - int(want[c]));
        largest = std::max(largest, d);
        if (d > 1) {
          ++f.farFromScalar;
          Note(f.firstFar, int64_t(y) * kFrameWidth + x);
        }
      }
    }
    int seen = f.largest.load();
    while (largest > seen && !f.largest.compare_exchange_weak(seen, largest)) {
    }
  }
}

// The whole frame of the scene through the kernel, on a few threads.
void CompareFrame(FrameScene scene, const FrameKernel& k, FrameFindings& f) {
  const FrameSource& s = SourceOf(scene);
  const uint32_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const uint32_t rowsEach = (kFrameHeight + threads - 1) / threads;
  std::vector<std::thread> workers;
  for (uint32_t t = 0; t < threads; ++t) {
    const uint32_t first = std::min(kFrameHeight, t * rowsEach), end = std::min(kFrameHeight, first + rowsEach);
    workers.emplace_back([&, first, end] { CompareRows(s, k, first, end, f); });
  }
  for (auto& w : workers) w.join();
  // Nearly all of both circles' pixels have their taps inside.
  EXPECT_GT(f.sampled.load(), uint64_t(kFrameWidth) * kFrameHeight * 9 / 10) << k.name;
}

std::string Where(int64_t at) {
  return at < 0 ? std::string("-") : std::to_string(at % kFrameWidth) + "," + std::to_string(at / kFrameWidth);
}

const char* SceneName(FrameScene scene) { return scene == FrameScene::kNoise ? "Noise" : "Fisheye"; }

class FixedBicubicPortableFrame : public ::testing::TestWithParam<FrameScene> {};

TEST_P(FixedBicubicPortableFrame, EveryChannelWithinOneOfTheScalarSampler) {
  FrameFindings f;
  CompareFrame(GetParam(), kFrameKernels[0], f);
  EXPECT_EQ(f.farFromScalar.load(), 0u) << "channels more than one step from the scalar sampler, the first at "
                                        << Where(f.firstFar.load()) << "; largest difference " << f.largest.load();
  RecordProperty("largest_difference", f.largest.load());
}

INSTANTIATE_TEST_SUITE_P(Frames8K, FixedBicubicPortableFrame,
                         ::testing::Values(FrameScene::kNoise, FrameScene::kFisheye),
                         [](const ::testing::TestParamInfo<FrameScene>& info) { return SceneName(info.param); });

// The vector kernels, each run whatever the dispatch would choose here.
class FixedBicubicVectorFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FixedBicubicVectorFrame, TheSameBytesAsThePortableKernel) {
  const FrameKernel& k = kFrameKernels[GetParam().kernel];
  if (!k.available()) GTEST_SKIP() << "this processor lacks the " << k.name << " instruction set";
  FrameFindings f;
  CompareFrame(GetParam().scene, k, f);
  EXPECT_EQ(f.unlikePortable.load(), 0u) << "rows unlike the portable kernel's, the first at "
                                         << Where(f.firstUnlike.load());
}

INSTANTIATE_TEST_SUITE_P(Frames8K, FixedBicubicVectorFrame,
                         ::testing::Values(FrameCase{FrameScene::kNoise, 1}, FrameCase{FrameScene::kNoise, 2},
                                           FrameCase{FrameScene::kFisheye, 1}, FrameCase{FrameScene::kFisheye, 2}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           return std::string(SceneName(info.param.scene)) + "_" +
                                  kFrameKernels[info.param.kernel].name;
                         });

}  // namespace
