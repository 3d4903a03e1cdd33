// The remap workers: where pixels land under each layout, what unusable
// pixels become, and that every instruction-set level gives the portable
// worker's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

#include "libs/optra/core/HLXCompactMap.h"
#include "libs/optra/core/HLXRemapWorkers.h"
#include "libs/optra/sampling/HLXBicubic.h"
#include "libs/optra/core/tests/RemapTestSupport.h"

namespace hlx::optra::test {
namespace {

constexpr std::uint32_t kFormatBGR24 = 100;  // RGB24 with sub-format 8, for the tables

std::vector<RemapInstructionSet> AvailableLevels() {
  std::vector<RemapInstructionSet> levels{RemapInstructionSet::kPortable};
  if (__builtin_cpu_supports("sse4.1")) levels.push_back(RemapInstructionSet::kSSE4_1);
  if (__builtin_cpu_supports("avx2")) levels.push_back(RemapInstructionSet::kAVX2);
  return levels;
}

const char* LevelName(RemapInstructionSet level) {
  switch (level) {
    case RemapInstructionSet::kPortable: return "portable";
    case RemapInstructionSet::kSSE4_1: return "sse4.1";
    case RemapInstructionSet::kAVX2: return "avx2";
  }
  return "?";
}

bool IsRGB(std::uint32_t format) { return format <= ePackedPixelFormat_RGB48 || format == kFormatBGR24; }
std::uint32_t PixelFormat(std::uint32_t format) { return format == kFormatBGR24 ? 0 : format; }

// Destination size the layout needs for a W x H output.
void DestinationSize(std::uint32_t format, std::uint32_t layout, std::uint32_t w, std::uint32_t h,
                     std::uint32_t& dw, std::uint32_t& dh) {
  dw = w;
  dh = h;
  if (!IsRGB(format)) return;
  if (layout == 2) dh = 2 * h;
  if (layout == 101) dw = 2 * w;
}

// Pixel values as the tests compare them: three channels for RGB, luma and
// stored chroma for 4:2:2.
std::vector<std::int32_t> ReadPixel(const OwnedImage& img, std::uint32_t format, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* row = img.bytes.data() + std::size_t(y) * img.Stride();
  auto le16 = [](const std::uint8_t* p) { return std::int32_t(p[0] | (p[1] << 8)); };
  switch (PixelFormat(format)) {
    case ePackedPixelFormat_RGB24:
      return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
    case ePackedPixelFormat_RGB48:
      return {le16(row + 6 * x), le16(row + 6 * x + 2), le16(row + 6 * x + 4)};
    case ePackedPixelFormat_YUY2:
      return {row[2 * x], row[2 * x + 1]};
    case ePackedPixelFormat_v216:
      return {le16(row + 4 * x + 2), le16(row + 4 * x)};
    case ePackedPixelFormat_v210: {
      static constexpr std::uint8_t kLuma[6][2] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};
      static constexpr std::uint8_t kChroma[6][2] = {{0, 0}, {0, 20}, {1, 10}, {2, 0}, {2, 20}, {3, 10}};
      const std::uint8_t* g = row + 16 * (x / 6);
      auto field = [&](const std::uint8_t (&f)[2]) {
        std::uint32_t word;
        std::memcpy(&word, g + 4 * f[0], 4);
        return std::int32_t((word >> f[1]) & 0x3FF);
      };
      return {field(kLuma[x % 6]), field(kChroma[x % 6])};
    }
  }
  return {};
}

void WritePixel422(OwnedImage& img, std::uint32_t format, std::uint32_t x, std::uint32_t y, std::int32_t luma,
                   std::int32_t chroma) {
  std::uint8_t* row = img.bytes.data() + std::size_t(y) * img.Stride();
  auto put16 = [](std::uint8_t* p, std::int32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
  };
  switch (format) {
    case ePackedPixelFormat_YUY2:
      row[2 * x] = std::uint8_t(luma);
      row[2 * x + 1] = std::uint8_t(chroma);
      break;
    case ePackedPixelFormat_v216:
      put16(row + 4 * x + 2, luma);
      put16(row + 4 * x, chroma);
      break;
    case ePackedPixelFormat_v210: {
      static constexpr std::uint8_t kLuma[6][2] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};
      static constexpr std::uint8_t kChroma[6][2] = {{0, 0}, {0, 20}, {1, 10}, {2, 0}, {2, 20}, {3, 10}};
      std::uint8_t* g = row + 16 * (x / 6);
      auto put = [&](const std::uint8_t (&f)[2], std::int32_t v) {
        std::uint32_t word;
        std::memcpy(&word, g + 4 * f[0], 4);
        word = (word & ~(0x3FFu << f[1])) | (std::uint32_t(v & 0x3FF) << f[1]);
        std::memcpy(g + 4 * f[0], &word, 4);
      };
      put(kLuma[x % 6], luma);
      put(kChroma[x % 6], chroma);
      break;
    }
  }
}

// Neutral chroma as stored, and a luma range safely above video black.
std::int32_t NeutralChroma(std::uint32_t format) {
  return format == ePackedPixelFormat_YUY2 ? 128 : format == ePackedPixelFormat_v210 ? 512 : 32768;
}
std::int32_t LumaScale(std::uint32_t format) {
  return format == ePackedPixelFormat_YUY2 ? 1 : format == ePackedPixelFormat_v210 ? 4 : 256;
}

// A source of the format with a pattern that differs in every pixel and
// channel; 4:2:2 luma stays within 20 to 230 (8-bit scale).
void FillSource(OwnedImage& src, std::uint32_t format, std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  std::mt19937 random(seed);
  if (IsRGB(format)) {
    for (auto& b : src.bytes) b = std::uint8_t(random());
    return;
  }
  const std::int32_t s = LumaScale(format);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      WritePixel422(src, format, x, y, (20 + std::int32_t(random() % 211)) * s,
                    (16 + std::int32_t(random() % 225)) * s);
}

struct Frame {
  std::uint32_t format;
  std::uint32_t layout;
  std::uint32_t width = 38;  // W / 2 = 19: groups of 4 and 8 straddle the middle
  std::uint32_t height = 6;
};

std::string Describe(const Frame& f, RemapInstructionSet level) {
  return "format " + std::to_string(f.format) + " layout " + std::to_string(f.layout) + " " + LevelName(level);
}

// Runs the level's worker over the whole frame into a destination filled
// with `sentinel`, and returns the destination bytes.
std::vector<std::uint8_t> Convert(FakeTarget& t, RemapInstructionSet level, std::uint8_t sentinel) {
  std::fill(t.destination.bytes.begin(), t.destination.bytes.end(), sentinel);
  // v210 fields are OR-ed into a cleared destination.
  if (t.format == ePackedPixelFormat_v210)
    std::fill(t.destination.bytes.begin(), t.destination.bytes.end(), 0);
  RemapWorker worker = SelectRemapWorkerFor(t.format, t.subFormat, level);
  EXPECT_NE(worker, nullptr);
  if (worker != nullptr) worker(&t, 0, t.height);
  return t.destination.bytes;
}

void Prepare(FakeTarget& t, const Frame& f, std::uint32_t sw, std::uint32_t sh, bool videoRange) {
  t.format = PixelFormat(f.format);
  t.subFormat = f.format == kFormatBGR24 ? 8 : 0;
  t.layout = f.layout;
  t.source.Make(t.format, sw, sh, !videoRange, true);
  std::uint32_t dw, dh;
  DestinationSize(f.format, f.layout, f.width, f.height, dw, dh);
  t.destination.Make(t.format, dw, dh, !videoRange, false);
  FillSource(t.source, f.format, sw, sh, 7 + f.format);
}

std::vector<Frame> AllFrames() {
  std::vector<Frame> frames;
  for (std::uint32_t format : {0u, kFormatBGR24, 1u, 2u, 3u, 4u})
    for (std::uint32_t layout : {1u, 2u, 3u, 101u, 7u}) frames.push_back({format, layout});
  return frames;
}

// ---------------------------------------------------------------------------

TEST(RemapPlacement, LayoutTable) {
  struct Case {
    std::uint32_t layout, x, y;
    bool written;
    std::uint32_t ox, oy;
  } const cases[] = {
      {1, 5, 3, true, 5, 3},      {104, 39, 9, true, 39, 9},  {2, 0, 0, true, 10, 0},   {2, 19, 4, true, 29, 4},
      {2, 20, 4, true, 10, 14},   {2, 39, 9, true, 29, 19},   {3, 3, 1, false, 0, 0},   {3, 3, 4, true, 13, 2},
      {3, 25, 6, true, 15, 8},    {101, 0, 2, true, 20, 2},   {101, 39, 2, true, 59, 2}, {7, 1, 1, false, 0, 0},
      {1, 40, 0, false, 0, 0},    {1, 0, 10, false, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t ox = 0, oy = 0;
    ASSERT_EQ(PlaceRemapPixel(c.layout, 40, 10, c.x, c.y, ox, oy), c.written) << c.layout << " " << c.x;
    if (c.written) { EXPECT_EQ(std::make_pair(ox, oy), std::make_pair(c.ox, c.oy)) << c.layout << " " << c.x; }
  }
}

TEST(RemapSelection, WorkerPerFormatAndLevel) {
  EXPECT_EQ(SelectRemapWorkerFor(0, 0, RemapInstructionSet::kAVX2), &RemapSlice_8bitRGB_AVX2);
  EXPECT_EQ(SelectRemapWorkerFor(0, 8, RemapInstructionSet::kSSE4_1), &RemapSlice_8bitRGBSwap_SSE4_1);
  EXPECT_EQ(SelectRemapWorkerFor(1, 8, RemapInstructionSet::kPortable), &RemapSlice_16bitRGB);
  EXPECT_EQ(SelectRemapWorkerFor(3, 0, RemapInstructionSet::kAVX2), &RemapSlice_v210);
  EXPECT_EQ(SelectRemapWorkerFor(4, 0, RemapInstructionSet::kSSE4_1), &RemapSlice_v216_SSE4_1);
  EXPECT_EQ(SelectRemapWorkerFor(5, 0, RemapInstructionSet::kPortable), nullptr);
  EXPECT_EQ(SelectRemapWorkerFor(0xFFFFFFFFu, 0, RemapInstructionSet::kAVX2), nullptr);

  // The process flags decide the level; both off means portable.
  FakeTarget t(4, 4);
  t.format = ePackedPixelFormat_YUY2;
  SetOptraSIMDFlags(false, false);
  EXPECT_EQ(SelectRemapWorker(t), &RemapSlice_YUY2);
  SetOptraSIMDFlags(false, true);
  EXPECT_EQ(SelectRemapWorker(t), &RemapSlice_YUY2_SSE4_1);
  SetOptraSIMDFlags(true, true);
  EXPECT_EQ(SelectRemapWorker(t), &RemapSlice_YUY2_AVX2);
  SetOptraSIMDFlags(false, false);
}

// Pixel centres map onto pixel centres two columns right and one row down,
// inside an ellipse; outside it the lookups fail. Bicubic sampling at a
// centre gives the pixel itself, so every level must reproduce the source
// exactly, placed by the layout.
TEST(RemapWorkers, ExactCopyAtEveryLevel) {
  for (const Frame& f : AllFrames()) {
    for (RemapInstructionSet level : AvailableLevels()) {
      FakeTarget t(f.width, f.height);
      // Twice as wide as needed, so that no position reaches the middle of the
      // source, where v216 keeps its taps apart.
      Prepare(t, f, 2 * (f.width + 4), f.height + 4, /*videoRange=*/true);
      auto inside = [&](std::uint32_t x, std::uint32_t y) {
        const double dx = (double(x) - 18.5) / 17.0, dy = (double(y) - 2.5) / 3.2;
        return dx * dx + dy * dy < 1.0;
      };
      for (std::uint32_t y = 0; y < f.height; ++y)
        for (std::uint32_t x = 0; x < f.width; ++x)
          t.points.at(x, y) = inside(x, y) ? CoordMapElement{x + 2.5, y + 1.5, 1.0} : kOutsideElement;

      const std::vector<std::uint8_t> first = Convert(t, level, 0xA5);
      const std::vector<std::uint8_t> second = Convert(t, level, 0x5A);
      SCOPED_TRACE(Describe(f, level));
      EXPECT_EQ(t.points.outOfRange.load(), 0);
      const std::uint32_t dw = t.destination.image->width, dh = t.destination.image->height;
      std::vector<bool> reached(std::size_t(dw) * dh, !IsRGB(f.format));
      for (std::uint32_t y = 0; y < f.height && IsRGB(f.format); ++y)
        for (std::uint32_t x = 0; x < f.width; ++x) {
          std::uint32_t ox, oy;
          if (!PlaceRemapPixel(f.layout, f.width, f.height, x, y, ox, oy)) continue;
          reached[std::size_t(oy) * dw + ox] = true;
          std::vector<std::int32_t> want = inside(x, y) ? ReadPixel(t.source, f.format, x + 2, y + 1)
                                                         : std::vector<std::int32_t>{0, 0, 0};
          if (f.format == kFormatBGR24) std::swap(want[0], want[2]);
          ASSERT_EQ(ReadPixel(t.destination, f.format, ox, oy), want) << x << "," << y;
        }
      if (!IsRGB(f.format)) {
        for (std::uint32_t y = 0; y < f.height; ++y)
          for (std::uint32_t x = 0; x < f.width; ++x) {
            const std::vector<std::int32_t> want = inside(x, y) ? ReadPixel(t.source, f.format, x + 2, y + 1)
                                                                : std::vector<std::int32_t>{0, NeutralChroma(f.format)};
            ASSERT_EQ(ReadPixel(t.destination, f.format, x, y), want) << x << "," << y;
          }
      }
      // What no output pixel reaches keeps the caller's bytes.
      if (IsRGB(f.format)) {
        const std::uint32_t bpp = PixelFormat(f.format) == 0 ? 3 : 6;
        for (std::uint32_t y = 0; y < dh; ++y)
          for (std::uint32_t x = 0; x < dw; ++x) {
            if (reached[std::size_t(y) * dw + x]) continue;
            const std::size_t at = std::size_t(y) * t.destination.Stride() + std::size_t(x) * bpp;
            ASSERT_EQ(first[at], 0xA5) << "pixel " << x << "," << y << " written";
            ASSERT_EQ(second[at], 0x5A) << "pixel " << x << "," << y << " written";
          }
      }
    }
  }
}

// Fractional positions and partial weights: each level gives the portable
// picture within one step of precision, and leaves the same bytes alone.
TEST(RemapWorkers, EveryLevelGivesThePortablePicture) {
  for (const Frame& f : AllFrames()) {
    for (bool offerRows : {false, true}) {
      FakeTarget t(f.width, f.height);
      t.points.offerRows = offerRows;
      const std::uint32_t sw = 64, sh = 24;
      Prepare(t, f, sw, sh, /*videoRange=*/true);
      std::mt19937 random(1234 + f.layout);
      std::uniform_real_distribution<double> across(6.0, sw / 2.0 - 6.0), down(3.0, sh - 3.0);
      const double weights[] = {1.0, 1.0, 0.5, 0.3, 0.0};
      for (auto& e : t.points.elements) {
        const double w = weights[random() % 5];
        // Keep clear of the image edges and of the middle (by more than the
        // chroma taps reach), where the samplers treat taps differently.
        e = w > 0 ? CoordMapElement{across(random) + (random() % 2 ? sw / 2.0 : 0.0), down(random), w}
                  : kOutsideElement;
      }
      const auto portableA = Convert(t, RemapInstructionSet::kPortable, 0xA5);
      const auto portableB = Convert(t, RemapInstructionSet::kPortable, 0x5A);
      for (RemapInstructionSet level : AvailableLevels()) {
        if (level == RemapInstructionSet::kPortable) continue;
        SCOPED_TRACE(Describe(f, level) + (offerRows ? " map rows" : " lookups"));
        const auto a = Convert(t, level, 0xA5);
        const auto b = Convert(t, level, 0x5A);
        const std::uint32_t dw = t.destination.image->width, dh = t.destination.image->height;
        auto view = [&](const std::vector<std::uint8_t>& bytes) {
          OwnedImage v;
          v.bytes = bytes;
          v.image = CreatePackedImage(PixelFormat(f.format));
          v.image->Attach(v.bytes.data(), dw, dh, t.destination.Stride());
          return v;
        };
        const OwnedImage wantA = view(portableA), wantB = view(portableB), gotA = view(a), gotB = view(b);
        for (std::uint32_t y = 0; y < dh; ++y)
          for (std::uint32_t x = 0; x < dw; ++x) {
            const auto want = ReadPixel(wantA, f.format, x, y), got = ReadPixel(gotA, f.format, x, y);
            const bool writtenWant = want == ReadPixel(wantB, f.format, x, y);
            const bool writtenGot = got == ReadPixel(gotB, f.format, x, y);
            ASSERT_EQ(writtenWant, writtenGot) << x << "," << y;
            if (!writtenWant) continue;
            // Chroma goes neutral where the weighted luma reaches black, so one
            // step of luma precision at black may flip it.
            const bool atBlack = !IsRGB(f.format) && std::min(got[0], want[0]) <= 16 * LumaScale(f.format) + 1;
            for (std::size_t k = 0; k < (atBlack ? 1 : want.size()); ++k)
              ASSERT_NEAR(got[k], want[k], 1) << x << "," << y << " channel " << k << " luma " << got[0] << " vs " << want[0];
          }
      }
      EXPECT_EQ(t.points.outOfRange.load(), 0);
    }
  }
}

// 24-bit RGB over whole frames of every layout: a warp that reaches past
// every edge of the source, with unusable pixels and partial weights. Every
// level gives the same bytes whether the points come by lookups, as map
// rows, as compact rows beside the map rows, or as compact rows alone with
// the elements they keep for the source, rebuilt per run or kept rebuilt
// (kept for another source size, the compact rows are passed over for the
// lookups), and every pixel is
// within one step of the scalar double-precision sampler with the weight
// applied in double precision (the picture the remap gave before its
// fixed-point kernels).
TEST(RemapWorkers, RGB24WholeFramesWithinOneOfTheDoublePrecisionPath) {
  int largest = 0;
  std::uint64_t differing = 0, compared = 0;
  for (std::uint32_t format : {0u, kFormatBGR24}) {
    for (std::uint32_t layout : {1u, 2u, 3u, 101u, 7u}) {
      const Frame f{format, layout, 190, 48};
      FakeTarget t(f.width, f.height);
      const std::uint32_t sw = 150, sh = 90;
      Prepare(t, f, sw, sh, /*videoRange=*/false);
      std::mt19937 random(99 + layout);
      std::uniform_real_distribution<double> jitter(-0.5, 0.5);
      for (std::uint32_t y = 0; y < f.height; ++y)
        for (std::uint32_t x = 0; x < f.width; ++x) {
          // A swirl over the source from 3 pixels outside to 3 inside each edge.
          const double u = double(x) / (f.width - 1), v = double(y) / (f.height - 1);
          const double sx = -3.0 + (sw + 6.0) * (u + 0.05 * std::sin(7.0 * v)) + jitter(random);
          const double sy = -3.0 + (sh + 6.0) * (v + 0.05 * std::cos(5.0 * u)) + jitter(random);
          const std::uint32_t kind = random() % 16;
          const double weight = kind == 0 ? 0.0 : kind == 1 ? 0.5 : kind == 2 ? 0.37 : 1.0;
          t.points.at(x, y) = kind == 3 ? kOutsideElement : CoordMapElement{sx, sy, weight};
        }
      std::vector<std::uint8_t> reference;
      const HLXCompactMap::RowSource rows = [&t, &f](std::uint32_t y, CoordMapElement*) {
        return static_cast<const CoordMapElement*>(&t.points.at(0, y));
      };
      for (int way = 0; way < 6; ++way) {
        t.points.offerRows = way == 1 || way == 2;
        t.points.offerCompactAlone = way >= 3;
        t.points.compact.reset();
        if (way == 2) t.points.compact = HLXCompactMap::Derive(t.points.elements.data(), f.width, f.height, nullptr);
        if (way == 3 || way == 4)
          t.points.compact = HLXCompactMap::DeriveForSource(f.width, f.height, rows, sw, sh, nullptr);
        if (way == 5) t.points.compact = HLXCompactMap::DeriveForSource(f.width, f.height, rows, sw + 2, sh, nullptr);
        if (way >= 2) {
          ASSERT_NE(t.points.compact, nullptr);
        }
        if (way == 4) {
          ASSERT_TRUE(t.points.compact->KeepPositions(nullptr));
        }
        for (RemapInstructionSet level : AvailableLevels()) {
          SCOPED_TRACE(Describe(f, level) + " way " + std::to_string(way));
          const auto got = Convert(t, level, 0xA5);
          if (reference.empty()) reference = got;
          ASSERT_EQ(got, reference);
        }
      }
      // The double-precision picture, pixel by pixel.
      const OwnedImage& dst = t.destination;
      for (std::uint32_t y = 0; y < f.height; ++y)
        for (std::uint32_t x = 0; x < f.width; ++x) {
          std::uint32_t ox, oy;
          if (!PlaceRemapPixel(f.layout, f.width, f.height, x, y, ox, oy)) continue;
          const CoordMapElement& e = t.points.at(x, y);
          std::uint32_t c[3] = {0, 0, 0};
          if (e.weight > 0.0) {
            SampleBicubic_8bitRGB(static_cast<const CPackedImage_8bitRGB&>(*t.source.image), e.x, e.y, &c[0], &c[1],
                                  &c[2]);
            for (auto& value : c) value = std::uint32_t(std::trunc(double(value) * e.weight));
            if (format == kFormatBGR24) std::swap(c[0], c[2]);
          }
          const std::uint8_t* p = reference.data() + std::size_t(oy) * dst.Stride() + std::size_t(ox) * 3;
          for (int k = 0; k < 3; ++k) {
            const int d = std::abs(int(p[k]) - int(c[k]));
            largest = std::max(largest, d);
            differing += d != 0;
            ++compared;
            ASSERT_LE(d, 1) << Describe(f, RemapInstructionSet::kPortable) << " pixel " << x << "," << y << " channel "
                            << k;
          }
        }
    }
  }
  RecordProperty("largest_difference", largest);
  RecordProperty("values_differing", std::to_string(differing) + " of " + std::to_string(compared));
  // The fixed-point kernels do sample: some values differ by their rounding.
  EXPECT_GT(differing, 0u);
}

TEST(RemapWorkers, HalfWeightHalvesRGBAndLumaButNotChroma) {
  for (std::uint32_t format : {0u, 1u, 2u, 4u}) {
    for (RemapInstructionSet level : AvailableLevels()) {
      FakeTarget t(8, 1);
      Prepare(t, {format, 1, 8, 1}, 40, 5, /*videoRange=*/false);
      for (std::uint32_t x = 0; x < 8; ++x) t.points.at(x, 0) = {x + 2.5, 2.5, 0.5};
      Convert(t, level, 0);
      SCOPED_TRACE(std::to_string(format) + " " + LevelName(level));
      for (std::uint32_t x = 0; x < 8; ++x) {
        const auto src = ReadPixel(t.source, format, x + 2, 2);
        const auto dst = ReadPixel(t.destination, format, x, 0);
        if (IsRGB(format)) {
          for (int k = 0; k < 3; ++k) EXPECT_EQ(dst[k], src[k] / 2);
        } else {
          EXPECT_EQ(dst[0], src[0] / 2);  // full range: black is 0
          EXPECT_EQ(dst[1], src[1]);
        }
      }
    }
  }
}

// In video range the weight scales luma from black, and an unusable pixel
// is luma 0 with neutral chroma.
TEST(RemapWorkers, VideoRangeWeightingAndBlack) {
  for (std::uint32_t format : {2u, 3u, 4u}) {
    for (RemapInstructionSet level : AvailableLevels()) {
      FakeTarget t(6, 1);
      Prepare(t, {format, 1, 6, 1}, 40, 5, /*videoRange=*/true);
      t.points.at(0, 0) = {2.5, 2.5, 0.0};
      t.points.at(1, 0) = kOutsideElement;
      for (std::uint32_t x = 2; x < 6; ++x) t.points.at(x, 0) = {x + 2.5, 2.5, 0.5};
      Convert(t, level, 0);
      SCOPED_TRACE(std::to_string(format) + " " + LevelName(level));
      const std::int32_t black = 16 * LumaScale(format);
      for (std::uint32_t x = 0; x < 2; ++x)
        EXPECT_EQ(ReadPixel(t.destination, format, x, 0), (std::vector<std::int32_t>{0, NeutralChroma(format)}));
      for (std::uint32_t x = 2; x < 6; ++x) {
        const auto src = ReadPixel(t.source, format, x + 2, 2);
        EXPECT_EQ(ReadPixel(t.destination, format, x, 0)[0], black + (src[0] - black) / 2);
      }
    }
  }
}

TEST(RemapWorkers, SlicesWriteOnlyTheirRows) {
  for (RemapInstructionSet level : AvailableLevels()) {
    FakeTarget t(16, 8);
    Prepare(t, {0, 1, 16, 8}, 24, 12, false);
    for (std::uint32_t y = 0; y < 8; ++y)
      for (std::uint32_t x = 0; x < 16; ++x) t.points.at(x, y) = {x + 2.5, y + 2.5, 1.0};
    std::fill(t.destination.bytes.begin(), t.destination.bytes.end(), 0xEE);
    SelectRemapWorkerFor(0, 0, level)(&t, 3, 5);
    for (std::uint32_t y = 0; y < 8; ++y) {
      const bool mine = y >= 3 && y < 5;
      EXPECT_EQ(ReadPixel(t.destination, 0, 7, y) == ReadPixel(t.source, 0, 9, y + 2), mine) << y;
    }
  }
}

TEST(RemapWorkers, NothingWithoutBuffers) {
  for (RemapInstructionSet level : AvailableLevels()) {
    // Neither image: the worker returns without touching anything.
    FakeTarget none(8, 2);
    none.format = 0;
    SelectRemapWorkerFor(0, 0, level)(&none, 0, 2);
    // A destination but no source: every point is usable, yet nothing is
    // written, not even zeros.
    FakeTarget noSource(8, 2);
    noSource.format = 0;
    noSource.destination.Make(0, 8, 2, true, false);
    std::fill(noSource.destination.bytes.begin(), noSource.destination.bytes.end(), std::uint8_t(0x5A));
    for (std::uint32_t y = 0; y < 2; ++y)
      for (std::uint32_t x = 0; x < 8; ++x) noSource.points.at(x, y) = {x + 0.5, y + 0.5, 1.0};
    SelectRemapWorkerFor(0, 0, level)(&noSource, 0, 2);
    EXPECT_TRUE(std::all_of(noSource.destination.bytes.begin(), noSource.destination.bytes.end(),
                            [](std::uint8_t b) { return b == 0x5A; }));
  }
}

}  // namespace
}  // namespace hlx::optra::test
