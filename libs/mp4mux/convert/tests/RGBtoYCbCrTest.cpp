#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"
#include "libs/mp4mux/convert/HLXYCbCrKernels.h"

namespace {

bool HasSSE41() { return __builtin_cpu_supports("sse4.1"); }
bool HasAVX2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

struct Ranges {
  bool rgbFull, ycbcrFull;
};
const Ranges kRanges[] = {{true, true}, {true, false}, {false, false}};

// ---------------------------------------------------------------------------
// Values.

std::vector<uint8_t> Frame444(uint32_t matrix, Ranges r, const std::vector<uint8_t>& rgb,
                              uint64_t w, uint64_t h) {
  std::unique_ptr<HLXRGBtoYCbCrConverter2> c(
      CreateRGBtoYCbCrConverter2(w, h, matrix, r.rgbFull, r.ycbcrFull));
  std::vector<uint8_t> out(w * h * 3);
  EXPECT_TRUE(c->ConvertRGB24toYCbCr444_8(rgb.data(), w * 3, out.data()));
  return out;
}

TEST(RGBtoYCbCr, BlackAndWhite) {
  struct {
    uint8_t in;
    Ranges r;
    uint8_t y;
  } const cases[] = {
      {0, {true, true}, 0},    {0, {true, false}, 16},   {255, {true, true}, 255},
      {255, {true, false}, 235}, {16, {false, false}, 16}, {235, {false, false}, 235},
  };
  for (uint32_t matrix : {1u, 2u})
    for (const auto& c : cases) {
      const std::vector<uint8_t> out = Frame444(matrix, c.r, {c.in, c.in, c.in}, 1, 1);
      EXPECT_EQ(out[0], c.y) << int(c.in) << " matrix " << matrix;
      EXPECT_EQ(out[1], 128);
      EXPECT_EQ(out[2], 128);
    }
}

TEST(RGBtoYCbCr, PureBlueBT709FullRange) {
  const std::vector<uint8_t> out = Frame444(1, {true, true}, {0, 0, 255}, 1, 1);
  EXPECT_EQ(out[0], 18);   // truncate(0.0722 x 255 + 0.5)
  EXPECT_EQ(out[1], 255);  // truncate(0.5 x 254 + 128 + 0.5)
}

TEST(RGBtoYCbCr, NV12ChromaComesFromTheLeftColumn) {
  // Left column grey, right column saturated red.
  const uint8_t rgb[2 * 2 * 3] = {128, 128, 128, 255, 0, 0, 128, 128, 128, 255, 0, 0};
  std::unique_ptr<HLXRGBtoYCbCrConverter> c(CreateRGBtoYCbCrConverter(2, 2, 1, true, false));
  ASSERT_NE(c, nullptr);
  uint8_t out[6] = {};
  ASSERT_TRUE(c->ConvertRGBtoNV12Buffer(rgb, 6, out));
  EXPECT_EQ(out[4], 128);  // Cb of the grey column only
  EXPECT_EQ(out[5], 128);
  EXPECT_NE(out[1], out[0]);  // the red pixel's own luma
}

TEST(RGBtoYCbCr, TenBitWordsCarryTheValueInTheirTopBits) {
  std::unique_ptr<HLXRGBtoYCbCrConverter2> c(CreateRGBtoYCbCrConverter2(1, 1, 1, true, true));
  const uint16_t white[3] = {65535, 65535, 65535};
  uint16_t out[3] = {};
  ASSERT_TRUE(c->ConvertRGB48toYCbCr444_10(reinterpret_cast<const uint8_t*>(white), 6,
                                          reinterpret_cast<uint8_t*>(out)));
  EXPECT_EQ(out[0], 0xFFC0);
  EXPECT_EQ(out[1], 0x8000);
  EXPECT_EQ(out[2], 0x8000);
  std::unique_ptr<HLXRGBtoYCbCrConverter2> video(CreateRGBtoYCbCrConverter2(1, 1, 2, true, false));
  ASSERT_TRUE(video->ConvertRGB48toYCbCr444_10(reinterpret_cast<const uint8_t*>(white), 6,
                                              reinterpret_cast<uint8_t*>(out)));
  EXPECT_EQ(out[0], 940 << 6);
}

// The vector kernels quantise with the offset and the half added in one
// step. Both ways are within two units in the last place of
// value x scale + offset + 0.5, so their integer parts can only differ
// where that sum is this close to an integer: every float product that
// close truncates alike, for every offset the conversions use and every
// product they meet (below 1200 in size).
TEST(RGBtoYCbCr, OffsetAndHalfAddedInOneStepTruncateAsAddedInTwo) {
  std::set<float> offsets;
  for (uint32_t matrix : {1u, 2u})
    for (const Ranges& r : kRanges)
      for (int bits : {8, 16}) {
        const YCbCrCoefficients k = MakeYCbCrCoefficients(matrix, r.rgbFull, r.ycbcrFull, bits, bits == 8 ? 8 : 10);
        offsets.insert(k.lumaOffset);
        offsets.insert(k.chromaOffset);
      }
  const auto ulp = [](float v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); };
  size_t checked = 0;
  for (const float offset : offsets) {
    const float rounding = offset + 0.5f;
    for (int n = int(offset) - 1200; n <= int(offset) + 1200; ++n) {
      // Products p with p + offset + 0.5 near n, the radius in steps of p.
      const float centre = float(n) - offset - 0.5f;
      const int32_t radius = int32_t(4 * ulp(float(n)) / ulp(centre)) + 64;
      int32_t bits;
      std::memcpy(&bits, &centre, 4);
      for (int32_t step = -radius; step <= radius; ++step) {
        const int32_t b = bits + step;
        float p;
        std::memcpy(&p, &b, 4);
        ++checked;
        if (int32_t((p + offset) + 0.5f) != int32_t(p + rounding))
          ADD_FAILURE() << "offset " << offset << ": " << std::hexfloat << p << std::defaultfloat << " truncates to "
                        << int32_t(p + rounding) << ", not " << int32_t((p + offset) + 0.5f);
      }
    }
  }
  EXPECT_GT(checked, 0u);
}

// ---------------------------------------------------------------------------
// Creation.

TEST(RGBtoYCbCrCreation, RefusesWhatItCannotConvert) {
  struct {
    uint64_t w, h;
    uint32_t matrix;
    bool rgbFull, ycbcrFull;
    bool nv12, planar;
  } const cases[] = {
      {1920, 1080, 1, true, false, true, true},  {1920, 1080, 2, true, true, true, true},
      {1920, 1080, 1, false, false, true, true}, {1920, 1080, 1, false, true, false, false},
      {0, 1080, 1, true, false, false, false},   {1920, 0, 1, true, false, false, false},
      {1920, 1080, 0, true, false, false, false}, {1920, 1080, 3, true, false, false, false},
      {1921, 1080, 1, true, false, false, true}, {1920, 1081, 1, true, false, false, true},
      {1, 1, 1, true, false, false, true},       {2, 2, 1, true, false, true, true},
      {1ull << 40, 1ull << 40, 1, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " m" << c.matrix << " "
                                    << c.rgbFull << c.ycbcrFull);
    std::unique_ptr<HLXRGBtoYCbCrConverter> a(
        CreateRGBtoYCbCrConverter(c.w, c.h, c.matrix, c.rgbFull, c.ycbcrFull));
    EXPECT_EQ(a != nullptr, c.nv12);
    std::unique_ptr<HLXRGBtoYCbCrConverter> b(
        CreateRGBtoYCbCrThreadConverter(2, c.w, c.h, c.matrix, c.rgbFull, c.ycbcrFull));
    EXPECT_EQ(b != nullptr, c.nv12);
    std::unique_ptr<HLXRGBtoYCbCrConverter2> d(
        CreateRGBtoYCbCrConverter2(c.w, c.h, c.matrix, c.rgbFull, c.ycbcrFull));
    EXPECT_EQ(d != nullptr, c.planar);
  }
  EXPECT_EQ(CreateRGBtoYCbCrThreadConverter(0, 16, 16, 1, true, false), nullptr);
}

TEST(RGBtoYCbCrCreation, BufferSizes) {
  std::unique_ptr<HLXRGBtoYCbCrConverter2> c(CreateRGBtoYCbCrConverter2(10, 6, 1, true, false));
  size_t size = 1;
  uint8_t* b = c->Allocate444Buffer8(&size);
  EXPECT_EQ(size, 180u);
  c->ReleaseBuffer(b);
  b = c->Allocate444Buffer16(&size);
  EXPECT_EQ(size, 360u);
  c->ReleaseBuffer(b);
  b = c->AllocateNV12Buffer(&size);
  EXPECT_EQ(size, 90u);
  c->ReleaseBuffer(b);
  std::unique_ptr<HLXRGBtoYCbCrConverter> n(CreateRGBtoYCbCrConverter(3840, 2160, 2, true, false));
  b = n->AllocateNV12Buffer(&size);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(size, 3840u * 2160 * 3 / 2);
  n->ReleaseBuffer(b);
}

TEST(RGBtoYCbCrCreation, PlanarWithoutADepthWritesNothing) {
  uint8_t src[12] = {}, dst[12];
  std::memset(dst, 0xAB, sizeof dst);
  std::unique_ptr<HLXRGBtoYCbCrConverter2> single(CreateRGBtoYCbCrConverter2(2, 2, 1, true, false));
  auto* impl = static_cast<HLXRGBtoYCbCrConverter2Impl*>(single.get());
  EXPECT_FALSE(impl->ConvertRGBtoYCbCr444Buffer(src, 6, dst, 2));
  // The threaded form reports the same failure instead of success.
  std::unique_ptr<HLXRGBtoYCbCrConverter2> pooled(
      CreateRGBtoYCbCrThreadConverter2(3, 2, 2, 1, true, false));
  auto* pooledImpl = static_cast<HLXRGBtoYCbCrConverter2Impl*>(pooled.get());
  EXPECT_FALSE(pooledImpl->ConvertRGBtoYCbCr444Buffer(src, 6, dst, 2));
  for (uint8_t b : dst) EXPECT_EQ(b, 0xAB);
  // Once a contiguous conversion has set the depth, the pitched forms run.
  ASSERT_TRUE(pooled->ConvertRGB24toYCbCr444_8(src, 6, dst));
  EXPECT_TRUE(pooledImpl->ConvertRGBtoYCbCr444Buffer(src, 6, dst, 2));
}

// ---------------------------------------------------------------------------
// Every path gives the same bytes.

// Random pixels with full-scale and black columns mixed in, so saturated
// colours and the clamps are met.
std::vector<uint8_t> Pattern(uint64_t bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < v.size(); ++i) {
    const uint32_t r = rng();
    v[i] = (r & 0x700) == 0 ? 0 : (r & 0x700) == 0x100 ? 255 : uint8_t(r);
  }
  return v;
}

struct NV12Size {
  uint64_t w, h;
  uint64_t srcPadding;
};
const NV12Size kNV12Sizes[] = {{2, 2, 0},   {4, 2, 3},  {14, 4, 0}, {16, 2, 0},  {18, 6, 1},
                               {30, 2, 0},  {32, 4, 5}, {34, 8, 0}, {62, 10, 2}, {1928, 4, 0},
                               {2, 12, 0},  {48, 2, 7},  {64, 2, 0}};

using NV12Worker = HLXRGBtoYCbCrConverterImpl::SliceWorker;

std::vector<uint8_t> RunNV12(HLXRGBtoYCbCrConverterImpl& c, NV12Worker worker,
                             const std::vector<uint8_t>& src, const NV12Size& s) {
  // Planes with their own pitch so the worker's addressing is checked too.
  const uint64_t pitch = s.w + 6;
  std::vector<uint8_t> out(pitch * s.h + pitch * (s.h / 2), 0x5A);
  uint8_t* const planes[2] = {out.data(), out.data() + pitch * s.h};
  const uint64_t widths[2] = {s.w, s.w}, heights[2] = {s.h, s.h / 2}, pitches[2] = {pitch, pitch};
  EXPECT_TRUE((c.*worker)(src.data(), s.w * 3 + s.srcPadding, planes, widths, heights, pitches, 0,
                          s.h));
  return out;
}

TEST(RGBtoYCbCrPaths, NV12IdenticalOnEveryPath) {
  for (uint32_t matrix : {1u, 2u})
    for (const Ranges& r : kRanges)
      for (const NV12Size& s : kNV12Sizes) {
        SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " m" << matrix << " "
                                        << r.rgbFull << r.ycbcrFull);
        HLXRGBtoYCbCrConverterImpl c;
        ASSERT_TRUE(c.Configure(s.w, s.h, matrix, r.rgbFull, r.ycbcrFull));
        const std::vector<uint8_t> src =
            Pattern((s.w * 3 + s.srcPadding) * s.h, uint32_t(s.w * 7 + s.h));
        const std::vector<uint8_t> scalar =
            RunNV12(c, &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12, src, s);
        if (HasSSE41()) {
          EXPECT_EQ(RunNV12(c, &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_SSE4_1, src, s),
                    scalar);
        }
        if (HasAVX2()) {
          EXPECT_EQ(RunNV12(c, &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_AVX2, src, s),
                    scalar);
        }
      }
}

// The vector paths' values of every 8-bit colour, to the bit, for every
// matrix and input range (the output range only scales the values): any
// two pixels an NV12 block averages then give the scalar path's bytes.
TEST(RGBtoYCbCrPaths, EveryColourHasTheScalarValuesOnEveryPath) {
  using Values = void (*)(const YCbCrCoefficients&, const uint8_t*, size_t, YCbCrValues*);
  std::vector<std::pair<const char*, Values>> paths;
  if (HasSSE41()) paths.emplace_back("SSE4.1", YCbCrValues8_SSE4_1);
  if (HasAVX2()) paths.emplace_back("AVX2", YCbCrValues8_AVX2);
  if (paths.empty()) GTEST_SKIP() << "no vector path on this processor";
  std::vector<uint8_t> rgb(256 * 3);
  std::vector<YCbCrValues> scalar(256), vector(256);
  for (uint32_t matrix : {1u, 2u})
    for (bool rgbFull : {true, false}) {
      const YCbCrCoefficients k = MakeYCbCrCoefficients(matrix, rgbFull, false, 8, 8);
      // The scalar values of a row of 256 colours, once for every path.
      std::vector<size_t> differing(paths.size(), 0);
      for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g) {
          for (int b = 0; b < 256; ++b) {
            rgb[3 * b] = uint8_t(r);
            rgb[3 * b + 1] = uint8_t(g);
            rgb[3 * b + 2] = uint8_t(b);
          }
          YCbCrValues8_Scalar(k, rgb.data(), 256, scalar.data());
          for (size_t p = 0; p < paths.size(); ++p) {
            const auto& [name, values] = paths[p];
            values(k, rgb.data(), 256, vector.data());
            if (std::memcmp(scalar.data(), vector.data(), 256 * sizeof(YCbCrValues)) == 0) continue;
            for (int b = 0; b < 256; ++b) {
              if (std::memcmp(&scalar[b], &vector[b], sizeof(YCbCrValues)) == 0) continue;
              if (differing[p]++ == 0)
                ADD_FAILURE() << name << " m" << matrix << (rgbFull ? " full" : " video") << " first differs at RGB "
                              << r << " " << g << " " << b << ": Y " << vector[b].y << " Cb " << vector[b].cb << " Cr "
                              << vector[b].cr << ", not " << scalar[b].y << " " << scalar[b].cb << " "
                              << scalar[b].cr;
            }
          }
        }
      for (size_t p = 0; p < paths.size(); ++p)
        EXPECT_EQ(differing[p], 0u) << paths[p].first << " m" << matrix << (rgbFull ? " full" : " video");
    }
}

// The vector NV12 workers of this processor, by name.
std::vector<std::pair<const char*, NV12Worker>> VectorNV12Workers() {
  std::vector<std::pair<const char*, NV12Worker>> workers;
  if (HasSSE41()) workers.emplace_back("SSE4.1", &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_SSE4_1);
  if (HasAVX2()) workers.emplace_back("AVX2", &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_AVX2);
  return workers;
}

// Every value of every channel at every column of a row pair's top and
// bottom row: row pair j has channel c of column x at (j (2c + 1) + 37 x +
// 85 c + 101 parity) mod 256, which runs over every value as j does. The
// widths put the values in every position of a 16-column group and, past
// the last whole group, in the columns the portable code finishes.
TEST(RGBtoYCbCrPaths, NV12OfEveryChannelValueAtEveryColumnOfBothRows) {
  const auto workers = VectorNV12Workers();
  if (workers.empty()) GTEST_SKIP() << "no vector path on this processor";
  const NV12Size sizes[] = {{16, 512, 0}, {22, 512, 0}, {34, 512, 4}, {48, 512, 0}, {78, 512, 1}};
  for (uint32_t matrix : {1u, 2u})
    for (const Ranges& r : kRanges)
      for (const NV12Size& s : sizes) {
        HLXRGBtoYCbCrConverterImpl c;
        ASSERT_TRUE(c.Configure(s.w, s.h, matrix, r.rgbFull, r.ycbcrFull));
        const uint64_t pitch = s.w * 3 + s.srcPadding;
        std::vector<uint8_t> src(pitch * s.h);
        for (uint64_t y = 0; y < s.h; ++y)
          for (uint64_t x = 0; x < s.w; ++x)
            for (uint64_t ch = 0; ch < 3; ++ch)
              src[y * pitch + 3 * x + ch] = uint8_t(y / 2 * (2 * ch + 1) + 37 * x + 85 * ch + 101 * (y % 2));
        const std::vector<uint8_t> scalar = RunNV12(c, &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12, src, s);
        for (const auto& [name, worker] : workers) {
          const std::vector<uint8_t> vector = RunNV12(c, worker, src, s);
          if (vector == scalar) continue;
          const size_t at = size_t(std::mismatch(scalar.begin(), scalar.end(), vector.begin()).first - scalar.begin());
          ADD_FAILURE() << name << " m" << matrix << " " << r.rgbFull << r.ycbcrFull << " width " << s.w
                        << ": first differing byte " << at << " of the NV12 planes is " << int(vector[at])
                        << ", not " << int(scalar[at]);
        }
      }
}

// The worker over a whole frame of pitch 3 x width.
void ConvertNV12Frame(HLXRGBtoYCbCrConverterImpl& c, NV12Worker worker, const std::vector<uint8_t>& rgb,
                      uint64_t w, uint64_t h, std::vector<uint8_t>& out) {
  out.assign(w * h * 3 / 2, 0x5A);
  uint8_t* const planes[2] = {out.data(), out.data() + w * h};
  const uint64_t widths[2] = {w, w}, heights[2] = {h, h / 2}, pitches[2] = {w, w};
  ASSERT_TRUE((c.*worker)(rgb.data(), w * 3, planes, widths, heights, pitches, 0, h));
}

void PutColour(uint8_t* p, uint32_t colour) {
  p[0] = uint8_t(colour >> 16);
  p[1] = uint8_t(colour >> 8);
  p[2] = uint8_t(colour);
}

// Every 8-bit colour as the top-left pixel of a 2 x 2 block, the other three
// pixels a rotation of its channels and its complement (so each corner meets
// every colour too): the whole NV12 output of every vector path is the
// scalar path's, luma and the chroma of each block.
TEST(RGBtoYCbCrPaths, NV12OfEveryColourInEveryBlockCorner) {
  const auto workers = VectorNV12Workers();
  if (workers.empty()) GTEST_SKIP() << "no vector path on this processor";
  // 65536 blocks a frame: 512 across, 128 down; one frame per red value.
  constexpr uint64_t kW = 1024, kH = 256;
  std::vector<uint8_t> rgb(kW * kH * 3), scalar, vector;
  struct Conversion {
    uint32_t matrix;
    Ranges r;
    HLXRGBtoYCbCrConverterImpl c;
    size_t differing = 0;
  };
  std::vector<std::unique_ptr<Conversion>> conversions;
  for (uint32_t matrix : {1u, 2u})
    for (const Ranges& r : kRanges) {
      conversions.push_back(std::make_unique<Conversion>());
      conversions.back()->matrix = matrix;
      conversions.back()->r = r;
      ASSERT_TRUE(conversions.back()->c.Configure(kW, kH, matrix, r.rgbFull, r.ycbcrFull));
    }
  for (uint32_t red = 0; red < 256; ++red) {
    for (uint32_t i = 0; i < 65536; ++i) {
      const uint32_t colour = red << 16 | i;
      const uint32_t rotated = (colour << 8 | colour >> 16) & 0xFFFFFF;
      uint8_t* topLeft = rgb.data() + 3 * ((i / 512) * 2 * kW + (i % 512) * 2);
      PutColour(topLeft, colour);
      PutColour(topLeft + 3, rotated);
      PutColour(topLeft + 3 * kW, (rotated << 8 | rotated >> 16) & 0xFFFFFF);
      PutColour(topLeft + 3 * kW + 3, ~colour & 0xFFFFFF);
    }
    for (auto& conversion : conversions) {
      ConvertNV12Frame(conversion->c, &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12, rgb, kW, kH, scalar);
      for (const auto& [name, worker] : workers) {
        ConvertNV12Frame(conversion->c, worker, rgb, kW, kH, vector);
        if (vector == scalar) continue;
        const size_t at = size_t(std::mismatch(scalar.begin(), scalar.end(), vector.begin()).first - scalar.begin());
        if (conversion->differing++ == 0)
          ADD_FAILURE() << name << " m" << conversion->matrix << " " << conversion->r.rgbFull
                        << conversion->r.ycbcrFull << " red " << red << ": first differing byte " << at
                        << " of the NV12 frame is " << int(vector[at]) << ", not " << int(scalar[at]);
      }
    }
  }
  for (const auto& conversion : conversions)
    EXPECT_EQ(conversion->differing, 0u) << "m" << conversion->matrix << " " << conversion->r.rgbFull
                                         << conversion->r.ycbcrFull;
}

// Every 8-bit colour at every pixel position of a 16-column group, in the
// top and in the bottom row of the pair: the luma of every vector path is
// the scalar path's luma of that colour. Full-range RGB to video range, as
// movies are written.
TEST(RGBtoYCbCrPaths, LumaOfEveryColourAtEveryPositionOfAGroup) {
  const auto workers = VectorNV12Workers();
  if (workers.empty()) GTEST_SKIP() << "no vector path on this processor";
  // Every colour in a row of 4096 x 4096 pixels, the first rows again after
  // it. A frame of 256 rows starting `shift` pixels and `rows` rows further
  // puts each colour `shift` columns to the left, in the other row of its
  // pair when rows is odd.
  constexpr uint64_t kW = 4096, kH = 256, kFramePixels = kW * kH;
  constexpr uint64_t kColours = 1u << 24, kStrip = kColours + kW + 16;
  std::vector<uint8_t> colours(kStrip * 3);
  for (uint64_t i = 0; i < kStrip; ++i) PutColour(colours.data() + 3 * i, uint32_t(i % kColours));
  std::vector<uint8_t> luma(kStrip), out;
  for (uint32_t matrix : {1u, 2u}) {
    HLXRGBtoYCbCrConverterImpl c;
    ASSERT_TRUE(c.Configure(kW, kH, matrix, true, false));
    auto convert = [&](NV12Worker worker, uint64_t first) {
      uint8_t* const planes[2] = {out.data(), out.data() + kFramePixels};
      const uint64_t widths[2] = {kW, kW}, heights[2] = {kH, kH / 2}, pitches[2] = {kW, kW};
      return (c.*worker)(colours.data() + 3 * first, kW * 3, planes, widths, heights, pitches, 0, kH);
    };
    out.assign(kFramePixels * 3 / 2, 0);
    for (uint64_t first = 0; first < kColours; first += kFramePixels) {
      ASSERT_TRUE(convert(&HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12, first));
      std::copy(out.begin(), out.begin() + kFramePixels, luma.begin() + first);
    }
    std::copy(luma.begin(), luma.begin() + (kStrip - kColours), luma.begin() + kColours);
    for (const auto& [name, worker] : workers) {
      size_t differing = 0;
      for (uint64_t rows = 0; rows < 2; ++rows)
        for (uint64_t shift = 0; shift < 16; ++shift)
          for (uint64_t frame = 0; frame < kColours; frame += kFramePixels) {
            const uint64_t first = frame + rows * kW + shift;
            ASSERT_TRUE(convert(worker, first));
            const auto end = out.begin() + kFramePixels;
            if (std::equal(out.begin(), end, luma.begin() + first)) continue;
            const uint64_t at = uint64_t(std::mismatch(out.begin(), end, luma.begin() + first).first - out.begin());
            if (differing++ == 0)
              ADD_FAILURE() << name << " m" << matrix << " colour " << std::hex << (first + at) % kColours << std::dec
                            << " at column " << at % 16 << " row " << at / kW % 2 << ": Y " << int(out[at]) << ", not "
                            << int(luma[first + at]);
          }
      EXPECT_EQ(differing, 0u) << name << " m" << matrix;
    }
  }
}

struct PlanarSize {
  uint64_t w, h;
};
const PlanarSize kPlanarSizes[] = {{1, 1}, {3, 2},  {7, 3},  {8, 1},   {15, 2}, {16, 3},
                                   {17, 1}, {31, 2}, {33, 4}, {100, 3}, {1, 9}, {1928, 2}};

std::vector<uint8_t> RunPlanar(HLXRGBtoYCbCrConverter2Impl& c,
                               HLXRGBtoYCbCrConverter2Impl::Path path, uint32_t depth,
                               const std::vector<uint8_t>& src, const PlanarSize& s) {
  const uint64_t bytesPerSample = depth == 8 ? 1 : 2;
  const uint64_t pitch = s.w * bytesPerSample + 4;
  std::vector<uint8_t> out(pitch * s.h * 3, 0x5A);
  uint8_t* const planes[3] = {out.data(), out.data() + pitch * s.h, out.data() + 2 * pitch * s.h};
  EXPECT_TRUE(c.ConvertSlice444On(path, depth, src.data(), s.w * 3 * bytesPerSample + 2, planes, pitch, 0,
                                  s.h));
  return out;
}

TEST(RGBtoYCbCrPaths, Planar444IdenticalOnEveryPath) {
  using Path = HLXRGBtoYCbCrConverter2Impl::Path;
  for (uint32_t depth : {8u, 10u})
    for (uint32_t matrix : {1u, 2u})
      for (const Ranges& r : kRanges)
        for (const PlanarSize& s : kPlanarSizes) {
          SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " depth " << depth << " m"
                                          << matrix << " " << r.rgbFull << r.ycbcrFull);
          HLXRGBtoYCbCrConverter2Impl c;
          ASSERT_TRUE(c.Configure(s.w, s.h, matrix, r.rgbFull, r.ycbcrFull));
          const uint64_t bytesPerSample = depth == 8 ? 1 : 2;
          const std::vector<uint8_t> src =
              Pattern((s.w * 3 * bytesPerSample + 2) * s.h, uint32_t(s.w * 13 + s.h + depth));
          const std::vector<uint8_t> scalar = RunPlanar(c, Path::Scalar, depth, src, s);
          if (HasSSE41()) {
            EXPECT_EQ(RunPlanar(c, Path::SSE4_1, depth, src, s), scalar);
          }
          if (HasAVX2()) {
            EXPECT_EQ(RunPlanar(c, Path::AVX2, depth, src, s), scalar);
          }
        }
}

// A frame converted band by band, each band's RGB rows in a buffer of their
// own that is refilled for every band, gives the bytes of the whole-frame
// conversion; bounds that split a row pair or leave the frame are refused.
TEST(RGBtoYCbCrPaths, BandsFromTheirOwnBuffersEqualTheWholeFrame) {
  struct {
    uint64_t w, h, band;
  } const cases[] = {{64, 48, 16}, {34, 38, 16}, {18, 6, 2}, {1928, 20, 8}, {16, 2, 16}};
  for (const auto& c : cases) {
    for (uint32_t matrix : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " in bands of " << c.band << " m" << matrix);
      const uint64_t pitch = c.w * 3 + 5;
      const std::vector<uint8_t> src = Pattern(pitch * c.h, uint32_t(c.w + c.h));
      HLXRGBtoYCbCrConverterImpl whole;
      ASSERT_TRUE(whole.Configure(c.w, c.h, matrix, true, false));
      std::vector<uint8_t> expected(c.w * c.h * 3 / 2);
      ASSERT_TRUE(whole.ConvertRGBtoNV12Buffer(src.data(), pitch, expected.data()));

      std::vector<uint8_t> out(expected.size(), 0x5A);
      uint8_t* const planes[2] = {out.data(), out.data() + c.w * c.h};
      const uint64_t pitches[2] = {c.w, c.w};
      std::vector<uint8_t> band(pitch * c.band);
      for (uint64_t first = 0; first < c.h; first += c.band) {
        const uint64_t end = std::min(c.h, first + c.band);
        std::fill(band.begin(), band.end(), uint8_t(0xA5));
        std::copy(src.begin() + std::ptrdiff_t(first * pitch), src.begin() + std::ptrdiff_t(end * pitch),
                  band.begin());
        ASSERT_TRUE(whole.ConvertBandNV12(band.data(), pitch, planes, pitches, first, end));
      }
      EXPECT_EQ(out, expected);

      EXPECT_FALSE(whole.ConvertBandNV12(band.data(), pitch, planes, pitches, 1, 3));
      EXPECT_FALSE(whole.ConvertBandNV12(band.data(), pitch, planes, pitches, 0, 1));
      EXPECT_FALSE(whole.ConvertBandNV12(band.data(), pitch, planes, pitches, c.h, c.h + 2));
      EXPECT_FALSE(whole.ConvertBandNV12(nullptr, pitch, planes, pitches, 0, 2));
    }
  }
}

// A pooled conversion gives the bytes of a single-threaded one, whatever the
// bands (1082 rows on 4 workers: 270, 270, 270 and 272; 6 rows on 8 workers:
// seven empty bands and one of all rows).
TEST(RGBtoYCbCrPaths, PooledEqualsSingleThreaded) {
  struct {
    uint32_t workers;
    uint64_t w, h;
  } const cases[] = {{4, 64, 1082}, {4, 34, 1080}, {8, 18, 6}, {3, 16, 2}, {2, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.workers << " workers " << c.w << "x" << c.h);
    const std::vector<uint8_t> src = Pattern(c.w * c.h * 3, uint32_t(c.h));
    std::unique_ptr<HLXRGBtoYCbCrConverter> single(
        CreateRGBtoYCbCrConverter(c.w, c.h, 2, true, false));
    std::unique_ptr<HLXRGBtoYCbCrConverter> pooled(
        CreateRGBtoYCbCrThreadConverter(c.workers, c.w, c.h, 2, true, false));
    ASSERT_NE(pooled, nullptr);
    std::vector<uint8_t> a(c.w * c.h * 3 / 2), b(a.size());
    ASSERT_TRUE(single->ConvertRGBtoNV12Buffer(src.data(), c.w * 3, a.data()));
    ASSERT_TRUE(pooled->ConvertRGBtoNV12Buffer(src.data(), c.w * 3, b.data()));
    EXPECT_EQ(a, b);

    const std::vector<uint8_t> src48 = Pattern(c.w * c.h * 6, uint32_t(c.h + 1));
    std::unique_ptr<HLXRGBtoYCbCrConverter2> single2(
        CreateRGBtoYCbCrConverter2(c.w, c.h, 1, false, false));
    std::unique_ptr<HLXRGBtoYCbCrConverter2> pooled2(
        CreateRGBtoYCbCrThreadConverter2(c.workers, c.w, c.h, 1, false, false));
    std::vector<uint8_t> p(c.w * c.h * 6), q(p.size());
    ASSERT_TRUE(single2->ConvertRGB48toYCbCr444_10(src48.data(), c.w * 6, p.data()));
    ASSERT_TRUE(pooled2->ConvertRGB48toYCbCr444_10(src48.data(), c.w * 6, q.data()));
    EXPECT_EQ(p, q);
  }
}

}  // namespace
