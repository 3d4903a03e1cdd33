// The 8-bit entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "libs/lut/LutTables8.h"
#include "libs/lut/tests/LutTestSupport.h"

using lut_test::Handle;

namespace {

// An NV12 frame with its planes.
struct Nv12 {
  int width, height, pitch;
  std::vector<uint8_t> y, uv;
  Nv12(int w, int h, uint32_t seed) : width(w), height(h), pitch(w + (w & 1) + 6) {
    y = lut_test::RandomBytes(size_t(pitch) * h, seed);
    uv = lut_test::RandomBytes(size_t(pitch) * ((h + 1) / 2), seed + 1);
  }
  void Fill(uint8_t yv, uint8_t cb, uint8_t cr) {
    std::fill(y.begin(), y.end(), yv);
    for (size_t i = 0; i + 1 < uv.size(); i += 2) uv[i] = cb, uv[i + 1] = cr;
  }
  // Converts rows [first, first + rows) into dst (rows of dstPitch bytes).
  uint32_t Convert(void* h, int first, int rows, uint8_t* dst, int dstPitch) const {
    const void* planes[2] = {y.data() + size_t(first) * pitch, uv.data() + size_t(first / 2) * pitch};
    return PNXLut_NV12toRGB(h, planes, pitch, width, rows, dst, dstPitch, first, height);
  }
};

std::vector<uint8_t> ConvertWhole(void* h, const Nv12& f, int bpp) {
  std::vector<uint8_t> out(size_t(f.width) * bpp * f.height, 0xEE);
  EXPECT_EQ(f.Convert(h, 0, f.height, out.data(), f.width * bpp), PNXLUT_S_OK);
  return out;
}

TEST(LutConvert8, KnownPixelAfterInit) {
  Nv12 f(4, 2, 1);
  f.Fill(100, 150, 128);
  Handle h;
  std::vector<uint8_t> out = ConvertWhole(h, f, 4);
  for (int px = 0; px < 8; ++px) {
    EXPECT_EQ(out[px * 4 + 0], 141);  // B
    EXPECT_EQ(out[px * 4 + 1], 96);   // G
    EXPECT_EQ(out[px * 4 + 2], 100);  // R
    EXPECT_EQ(out[px * 4 + 3], 0);    // alpha byte after Init
  }
}

TEST(LutConvert8, RgbOrders) {
  Nv12 f(6, 2, 1);
  f.Fill(100, 150, 128);
  struct Case {
    uint32_t order;
    int bpp;
    uint8_t bytes[4];
  } cases[] = {{1, 4, {141, 96, 100, 0}}, {4, 3, {100, 96, 141}}, {5, 3, {141, 96, 100}}, {2, 3, {141, 96, 100}}};
  for (const Case& c : cases) {
    Handle h;
    ASSERT_EQ(PNXLut_SetRgbOrder(h, c.order), PNXLUT_S_OK);
    std::vector<uint8_t> out = ConvertWhole(h, f, c.bpp);
    for (int px = 0; px < 12; ++px) {
      for (int b = 0; b < c.bpp; ++b) ASSERT_EQ(out[px * c.bpp + b], c.bytes[b]) << c.order << " px " << px;
    }
  }
}

TEST(LutConvert8, RangeConversions) {
  struct Case {
    uint32_t range;
    uint8_t y, expected;
  } cases[] = {{3, 235, 255}, {3, 16, 0}, {2, 16, 0}, {2, 235, 235}, {0, 235, 235}, {0, 16, 16}};
  for (const Case& c : cases) {
    Nv12 f(2, 2, 1);
    f.Fill(c.y, 128, 128);
    Handle h;
    PNXLut_SetRgbOrder(h, 4);
    ASSERT_EQ(PNXLut_SetRangeConversion(h, c.range), PNXLUT_S_OK);
    std::vector<uint8_t> out = ConvertWhole(h, f, 3);
    for (uint8_t v : out) EXPECT_EQ(v, c.expected) << "range " << c.range << " Y " << int(c.y);
  }
}

// Each status is given before any pixel is written.
TEST(LutConvert8, StatusesWriteNothing) {
  Nv12 f(4, 2, 1);
  const void* planes[3] = {f.y.data(), f.uv.data(), f.uv.data() + 1};
  const int32_t pitches[3] = {f.pitch, f.pitch, f.pitch};
  std::vector<uint8_t> yuy2(64), out(64, 0xEE);
  auto all = [&](void* h) {
    return std::vector<uint32_t>{
        PNXLut_NV12toRGB(h, planes, f.pitch, 4, 2, out.data(), 16, 0, 2),
        PNXLut_YUV420_8_BiPlanar_to_RGB(h, planes, pitches, 4, 2, out.data(), 16, 0, 2),
        PNXLut_YV12toRGB(h, planes, f.pitch, 4, 2, out.data(), 16, 0, 2),
        PNXLut_YUV422toRGB(h, planes, pitches, 4, 2, out.data(), 16),
        PNXLut_YUY2toRGB(h, yuy2.data(), 8, 4, 2, out.data(), 16)};
  };
  for (uint32_t s : all(nullptr)) EXPECT_EQ(s, PNXLUT_E_INVALIDARG);
  for (uint32_t range : {0u, 3u}) {
    Handle h;
    PNXLut_SetRangeConversion(h, range);
    PNXLut_EnableLut(h, 1);
    for (uint32_t s : all(h)) EXPECT_EQ(s, PNXLUT_E_NOT_READY) << "LUT needs range 2";
  }
  for (uint8_t b : out) ASSERT_EQ(b, 0xEE);
  Handle h;
  // A handle whose order was never validated (0) is refused.
  static_cast<hlx::lut::LutHandle*>(h.get())->rgbOrder = 0;
  for (uint32_t s : all(h)) EXPECT_EQ(s, PNXLUT_E_UNSUPPORTED);
  for (uint8_t b : out) ASSERT_EQ(b, 0xEE);
}

TEST(LutConvert8, EmptyAndMissingArguments) {
  Handle h;
  std::vector<uint8_t> out(64, 0xEE);
  const void* none[3] = {};
  EXPECT_EQ(PNXLut_NV12toRGB(h, none, 8, 4, 0, out.data(), 16, 0, 2), PNXLUT_S_OK) << "no rows";
  EXPECT_EQ(PNXLut_NV12toRGB(h, none, 8, 4, 2, out.data(), 16, 0, 2), PNXLUT_E_INVALIDARG);
  EXPECT_EQ(PNXLut_NV12toRGB(h, nullptr, 8, 4, 2, out.data(), 16, 0, 2), PNXLUT_E_INVALIDARG);
  EXPECT_EQ(PNXLut_YUY2toRGB(h, nullptr, 8, 4, 2, out.data(), 16), PNXLUT_E_INVALIDARG);
  EXPECT_EQ(PNXLut_YUV420_8_BiPlanar_to_RGB(h, none, nullptr, 4, 2, out.data(), 16, 0, 2), PNXLUT_E_INVALIDARG);
  // A single column has no pixel pair: nothing is written.
  std::vector<uint8_t> yuy2(8, 100);
  EXPECT_EQ(PNXLut_YUY2toRGB(h, yuy2.data(), 4, 1, 2, out.data(), 16), PNXLUT_S_OK);
  for (uint8_t b : out) ASSERT_EQ(b, 0xEE);
}

TEST(LutConvert8, OddWidthLeavesLastColumn) {
  Nv12 f(5, 2, 3);
  Handle h;
  std::vector<uint8_t> out = ConvertWhole(h, f, 4);
  for (int row = 0; row < 2; ++row) {
    for (int b = 0; b < 4; ++b) EXPECT_EQ(out[(row * 5 + 4) * 4 + b], 0xEE) << row;
    EXPECT_NE(std::memcmp(&out[row * 20], std::vector<uint8_t>(16, 0xEE).data(), 16), 0);
  }
}

// Frame row 0 and the last row of an even-height frame use their own chroma
// row twice; other rows blend in the neighbour.
TEST(LutConvert8, VerticalChromaAtFrameEdges) {
  Nv12 f(2, 4, 1);
  f.Fill(128, 128, 128);
  f.uv[0] = 100;              // chroma row 0: Cb 100
  f.uv[f.pitch] = 200;        // chroma row 1: Cb 200
  Handle h;
  PNXLut_SetRgbOrder(h, 4);
  std::vector<uint8_t> out = ConvertWhole(h, f, 3);
  auto blueOfRow = [&](int row) { return out[row * 6 + 2]; };
  const auto& t = hlx::lut::GetTables8();
  EXPECT_EQ(blueOfRow(0), t.plain[0].b[128 * 256 + 100]);
  EXPECT_EQ(blueOfRow(1), t.plain[0].b[128 * 256 + t.interp[100 * 256 + 200]]);
  EXPECT_EQ(blueOfRow(2), t.plain[0].b[128 * 256 + t.interp[200 * 256 + 100]]);
  EXPECT_EQ(blueOfRow(3), t.plain[0].b[128 * 256 + 200]);
}

// Modes of the 8-bit core: plain, range 2, range 3, the LUT path, and BT.601 / BT.2020 tables.
struct Mode8 {
  const char* name;
  uint32_t matrix, range;
  bool lut;
  uint32_t order;
};
constexpr Mode8 kModes[] = {
    {"plain709", 0, 0, false, 1}, {"plain601", 1, 0, false, 4}, {"plain2020", 2, 0, false, 5},
    {"range2", 0, 2, false, 4},   {"range3", 1, 3, false, 1},   {"lut", 0, 2, true, 4},
};

void Apply(void* h, const Mode8& m) {
  PNXLut_SetMatrix(h, m.matrix);
  PNXLut_SetRangeConversion(h, m.range);
  PNXLut_EnableLut(h, m.lut);
  PNXLut_SetRgbOrder(h, m.order);
}

int Bpp(uint32_t order) { return order == 1 ? 4 : 3; }

// Every pairing of a chroma row's value with its neighbour's, Cb and Cr,
// blended for the rows between them, gives the portable bytes at every
// level: pair p of chroma row 0 holds p >> 8 and of row 1 p & 255 (Cr the
// other way round), and luma runs through every value.
TEST(LutConvert8, VerticalBlendOfEveryChromaPairingMatchesPortable) {
  const int pairs = 65536, w = 2 * pairs;
  Nv12 f(w, 4, 1);
  for (int p = 0; p < pairs; ++p) {
    f.uv[2 * p] = uint8_t(p >> 8), f.uv[2 * p + 1] = uint8_t(p);
    f.uv[f.pitch + 2 * p] = uint8_t(p), f.uv[f.pitch + 2 * p + 1] = uint8_t(p >> 8);
  }
  for (int r = 0; r < f.height; ++r) {
    for (int x = 0; x < w; ++x) f.y[size_t(r) * f.pitch + x] = uint8_t(x * 7 + r * 64);
  }
  for (const Mode8& m : {Mode8{"plain709", 0, 0, false, 4}, Mode8{"range3", 0, 3, false, 5}}) {
    std::vector<std::vector<uint8_t>> results;
    for (auto level : lut_test::AvailableLevels()) {
      lut_test::ForcedLevel forced(level);
      Handle h;
      Apply(h, m);
      results.push_back(ConvertWhole(h, f, 3));
    }
    for (size_t i = 1; i < results.size(); ++i) EXPECT_TRUE(results[i] == results[0]) << m.name << " level " << i;
  }
}

// Runs of one row (as the frame reader converts the pixels a transform
// reads) give the portable bytes of the whole frame at every level, and
// write nothing beside them: chroma row r holds Cb = r and pair p Cr = p, so
// the rows meet every (Cb, Cr), each under several lumas; the runs start on
// even columns at odd pair offsets too, and have odd lengths around the
// vector step (the last pixel of an odd run is left unwritten).
TEST(LutConvert8, RowRunsOfEveryChromaPairingMatchPortable) {
  const int lengths[] = {1, 15, 17, 31, 33, 47, 3, 63, 255, 129};
  const int w = 2 * 256 + 1, hgt = 2 * 256;
  Nv12 f(w, hgt, 1);
  for (int r = 0; r < hgt / 2; ++r) {
    uint8_t* row = f.uv.data() + size_t(r) * f.pitch;
    for (int p = 0; p < (w + 1) / 2; ++p) row[2 * p] = uint8_t(r), row[2 * p + 1] = uint8_t(p);
  }
  struct Case {
    Mode8 mode;
    bool form;  // the tables have an arithmetic form
  } cases[] = {
      {{"plain709", 0, 0, false, 4}, true},    {{"plain601", 1, 0, false, 5}, true},
      {{"plain2020", 2, 0, false, 1}, true},   {{"range3 709", 0, 3, false, 4}, true},
      {{"range3 601", 1, 3, false, 1}, true},  {{"range3 2020", 2, 3, false, 5}, true},
      {{"range2", 0, 2, false, 4}, false},
  };
  const auto& t = hlx::lut::GetTables8();
  for (const Case& c : cases) {
    const Mode8& m = c.mode;
    const uint8_t* rTable = m.range ? t.range[m.matrix][m.range - 2].r : t.plain[m.matrix].r;
    EXPECT_EQ(hlx::lut::ArithmeticFormFor(rTable) != nullptr, c.form) << m.name;
    const int bpp = Bpp(m.order), dp = w * bpp;
    for (int shade : {0, 85, 170}) {
      for (int r = 0; r < hgt; ++r) {
        for (int x = 0; x < w; ++x) f.y[size_t(r) * f.pitch + x] = uint8_t(x * 37 + r * 11 + shade);
      }
      std::vector<uint8_t> expected;
      {
        lut_test::ForcedLevel forced(hlx::lut::SimdLevel::Scalar);
        Handle h;
        Apply(h, m);
        expected = ConvertWhole(h, f, bpp);
      }
      for (auto level : lut_test::AvailableLevels()) {
        lut_test::ForcedLevel forced(level);
        Handle h;
        Apply(h, m);
        std::vector<uint8_t> out(expected.size(), 0xEE), want(expected.size(), 0xEE);
        for (int r = 0; r < hgt; ++r) {
          int begin = 2 * (r % 3), k = r;
          while (begin < w) {
            const int end = std::min(w, begin + lengths[k++ % std::size(lengths)]);
            const void* planes[2] = {f.y.data() + size_t(r) * f.pitch + begin,
                                     f.uv.data() + size_t(r / 2) * f.pitch + begin};
            const size_t at = size_t(r) * dp + size_t(begin) * bpp;
            ASSERT_EQ(PNXLut_NV12toRGB(h, planes, f.pitch, end - begin, 1, out.data() + at, dp, r, hgt), 0u);
            // An odd run ends on a whole pair: its last pixel is not written.
            const size_t bytes = size_t((end - begin) & ~1) * bpp;
            std::copy(expected.begin() + at, expected.begin() + at + bytes, want.begin() + at);
            begin = (end + 2) & ~1;  // skip to the next even column, leaving a gap
          }
        }
        EXPECT_TRUE(out == want) << m.name << " shade " << shade << " level " << int(level);
      }
    }
  }
}

TEST(LutConvert8, WholeFrameEqualsSlices) {
  Nv12 f(38, 24, 11);
  for (const Mode8& m : kModes) {
    Handle h;
    Apply(h, m);
    const int bpp = Bpp(m.order);
    std::vector<uint8_t> whole = ConvertWhole(h, f, bpp);
    for (int slice : {2, 4, 6, 8}) {
      std::vector<uint8_t> sliced(whole.size(), 0xEE);
      for (int first = 0; first < f.height; first += slice) {
        int rows = std::min(slice, f.height - first);
        ASSERT_EQ(f.Convert(h, first, rows, sliced.data() + size_t(first) * f.width * bpp, f.width * bpp), 0u);
      }
      EXPECT_EQ(sliced, whole) << m.name << " slices of " << slice;
    }
  }
}

// All 4:2:0 layouts give the same picture, and so do both 4:2:2 layouts.
TEST(LutConvert8, LayoutsAgree) {
  const int w = 22, hgt = 6, pitch = 24;
  std::vector<uint8_t> yPlane = lut_test::RandomBytes(pitch * hgt, 5);
  std::vector<uint8_t> cbPlane = lut_test::RandomBytes(pitch / 2 * hgt, 6);
  std::vector<uint8_t> crPlane = lut_test::RandomBytes(pitch / 2 * hgt, 7);
  std::vector<uint8_t> uv(pitch * hgt), yuy2(w * 2 * hgt);
  for (int r = 0; r < hgt; ++r) {
    for (int p = 0; p < w / 2; ++p) {
      uv[r * pitch + 2 * p] = cbPlane[r * pitch / 2 + p];
      uv[r * pitch + 2 * p + 1] = crPlane[r * pitch / 2 + p];
      yuy2[r * w * 2 + 4 * p] = yPlane[r * pitch + 2 * p];
      yuy2[r * w * 2 + 4 * p + 1] = cbPlane[r * pitch / 2 + p];
      yuy2[r * w * 2 + 4 * p + 2] = yPlane[r * pitch + 2 * p + 1];
      yuy2[r * w * 2 + 4 * p + 3] = crPlane[r * pitch / 2 + p];
    }
  }
  for (const Mode8& m : kModes) {
    Handle h;
    Apply(h, m);
    const int bpp = Bpp(m.order), dp = w * bpp;
    std::vector<uint8_t> a(dp * hgt), b(dp * hgt), c(dp * hgt), d(dp * hgt), e(dp * hgt);
    const void* nv12[2] = {yPlane.data(), uv.data()};
    const void* yv12[3] = {yPlane.data(), crPlane.data(), cbPlane.data()};
    const int32_t biPitches[2] = {pitch, pitch};
    // 4:2:0 reads chroma rows 0, 1, 2 of the chroma planes for 6 rows.
    ASSERT_EQ(PNXLut_NV12toRGB(h, nv12, pitch, w, hgt, a.data(), dp, 0, hgt), 0u);
    ASSERT_EQ(PNXLut_YUV420_8_BiPlanar_to_RGB(h, nv12, biPitches, w, hgt, b.data(), dp, 0, hgt), 0u);
    ASSERT_EQ(PNXLut_YV12toRGB(h, yv12, pitch, w, hgt, c.data(), dp, 0, hgt), 0u);
    EXPECT_EQ(a, b) << m.name;
    EXPECT_EQ(a, c) << m.name;
    const void* planar[3] = {yPlane.data(), cbPlane.data(), crPlane.data()};
    const int32_t pitches422[3] = {pitch, pitch / 2, pitch / 2};
    ASSERT_EQ(PNXLut_YUV422toRGB(h, planar, pitches422, w, hgt, d.data(), dp), 0u);
    ASSERT_EQ(PNXLut_YUY2toRGB(h, yuy2.data(), w * 2, w, hgt, e.data(), dp), 0u);
    EXPECT_EQ(d, e) << m.name;
  }
}

// Scalar, SSE4.1 and AVX2 give the same bytes for every layout and mode,
// at widths that exercise the vector loop, its tail and tiny rows.
TEST(LutConvert8, SimdLevelsAgree) {
  const int widths[] = {2, 3, 4, 9, 16, 17, 30, 33, 64, 255, 258, 515};
  for (const Mode8& m : kModes) {
    for (int w : widths) {
      const int hgt = 4, pitch = w + 3;
      std::vector<uint8_t> yPlane = lut_test::RandomBytes(pitch * hgt, w);
      std::vector<uint8_t> cPlane = lut_test::RandomBytes(pitch * hgt, w + 100);
      std::vector<uint8_t> packed = lut_test::RandomBytes(size_t(w + 1) * 2 * hgt, w + 200);
      std::vector<std::vector<uint8_t>> results;
      for (auto level : lut_test::AvailableLevels()) {
        lut_test::ForcedLevel forced(level);
        Handle h;
        Apply(h, m);
        const int dp = w * Bpp(m.order) + 5;
        std::vector<uint8_t> out(size_t(dp) * hgt * 4, 0xEE);
        uint8_t* o = out.data();
        const void* nv12[2] = {yPlane.data(), cPlane.data()};
        const void* yv12[3] = {yPlane.data(), cPlane.data(), cPlane.data() + pitch / 2 * 2};
        const void* planar[3] = {yPlane.data(), cPlane.data(), cPlane.data() + 1};
        const int32_t pitches[3] = {pitch, pitch, pitch};
        EXPECT_EQ(PNXLut_NV12toRGB(h, nv12, pitch, w, hgt, o, dp, 0, hgt), 0u);
        EXPECT_EQ(PNXLut_YV12toRGB(h, yv12, pitch, w, hgt, o + dp * hgt, dp, 0, hgt), 0u);
        EXPECT_EQ(PNXLut_YUV422toRGB(h, planar, pitches, w, hgt, o + 2 * dp * hgt, dp), 0u);
        EXPECT_EQ(PNXLut_YUY2toRGB(h, packed.data(), (w + 1) * 2, w, hgt, o + 3 * dp * hgt, dp), 0u);
        results.push_back(out);
      }
      for (size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]) << m.name << " width " << w;
    }
  }
}

}  // namespace

namespace {

// Buffers of exactly the frame's size: the vector loads must not read past
// their last sample (run under AddressSanitizer to see a stray read).
TEST(LutConvert8, TightBuffersAreNotOverread) {
  for (int w : {2, 4, 14, 16, 18, 26, 34, 100}) {
    for (auto level : lut_test::AvailableLevels()) {
      lut_test::ForcedLevel forced(level);
      Handle h;
      std::vector<uint8_t> y = lut_test::RandomBytes(size_t(w) * 2, 1), uv = lut_test::RandomBytes(size_t(w), 2);
      std::vector<uint8_t> cb = lut_test::RandomBytes(size_t(w / 2), 3), cr = lut_test::RandomBytes(size_t(w / 2), 4);
      std::vector<uint8_t> yuy2 = lut_test::RandomBytes(size_t(w) * 2, 5), packed = lut_test::RandomBytes(size_t(w) * 3, 6);
      std::vector<uint8_t> out(size_t(w) * 4 * 2);
      const void* nv12[2] = {y.data(), uv.data()};
      const void* yv12[3] = {y.data(), cr.data(), cb.data()};
      EXPECT_EQ(PNXLut_NV12toRGB(h, nv12, w, w, 2, out.data(), w * 4, 0, 2), 0u);
      EXPECT_EQ(PNXLut_YV12toRGB(h, yv12, w, w, 1, out.data(), w * 4, 0, 1), 0u);
      const int32_t pitches[3] = {w, w / 2, w / 2};
      const void* planar[3] = {y.data(), cb.data(), cr.data()};
      EXPECT_EQ(PNXLut_YUV422toRGB(h, planar, pitches, w, 1, out.data(), w * 4), 0u);
      EXPECT_EQ(PNXLut_YUY2toRGB(h, yuy2.data(), w * 2, w, 1, out.data(), w * 4), 0u);
      lut_test::SetInput(h, 1, 2, 1, 0);
      lut_test::SetOutput(h, 4, 0, 8);
      PNXLut_SetTovinLOGViewAssistInfo(h, 2);
      EXPECT_EQ(PNXLut_YUV444_8_Packed_to_RGB(h, packed.data(), w * 3, w, 1, out.data(), w * 3), 0u);
      // 10-bit planes.
      std::vector<uint16_t> y16(w), c16(w / 2), cbcr16(w);
      const void* x210[3] = {y16.data(), c16.data(), c16.data()};
      const int32_t xp[3] = {w * 2, w, w};
      lut_test::SetInput(h, 0, 1, 1, 0);
      lut_test::SetOutput(h, 1, 1, 16, COLOR_SPACE_CONVERTSION_ONLY);
      EXPECT_EQ(PNXLut_X210toRGB(h, x210, xp, w, 1, out.data(), w * 8), 0u);
      const void* p210[2] = {y16.data(), cbcr16.data()};
      const int32_t pp[2] = {w * 2, w * 2};
      std::vector<uint8_t> wide(size_t(w) * 8);
      EXPECT_EQ(PNXLut_P210toRGB(h, p210, pp, w, 1, wide.data(), w * 8), 0u);
    }
  }
}

}  // namespace

namespace {

// Every pairing of luma with Cb and with Cr, in every matrix and range code
// and at every SIMD level, gives the tables' own R, G and B, from planar and
// from packed 4:2:2: row r has Cb = r, pair p has Cr = p % 256 and luma
// (p + r) % 256 and (5 (p + r) + 3) % 256.
TEST(LutConvert8, EveryLumaChromaPairingMatchesTheTables) {
  const int pairs = 512, w = 2 * pairs, hgt = 256;
  std::vector<uint8_t> yPlane(size_t(w) * hgt), cbPlane(size_t(pairs) * hgt), crPlane(size_t(pairs) * hgt);
  std::vector<uint8_t> yuy2(size_t(w) * 2 * hgt);
  for (int r = 0; r < hgt; ++r) {
    for (int p = 0; p < pairs; ++p) {
      const int y0 = (p + r) & 255, y1 = (5 * y0 + 3) & 255;
      yPlane[size_t(r) * w + 2 * p] = uint8_t(y0);
      yPlane[size_t(r) * w + 2 * p + 1] = uint8_t(y1);
      cbPlane[size_t(r) * pairs + p] = uint8_t(r);
      crPlane[size_t(r) * pairs + p] = uint8_t(p & 255);
      uint8_t* q = yuy2.data() + size_t(r) * w * 2 + 4 * p;
      q[0] = uint8_t(y0), q[1] = uint8_t(r), q[2] = uint8_t(y1), q[3] = uint8_t(p & 255);
    }
  }
  const auto& t = hlx::lut::GetTables8();
  const uint32_t orders[] = {4, 5, 1};
  for (uint32_t matrix = 0; matrix < 3; ++matrix) {
    for (uint32_t range : {0u, 2u, 3u}) {
      const uint32_t order = orders[(matrix + range) % 3];
      const int bpp = Bpp(order);
      const uint8_t* rT = range ? t.range[matrix][range - 2].r : t.plain[matrix].r;
      const uint8_t* bT = range ? t.range[matrix][range - 2].b : t.plain[matrix].b;
      const int32_t* gT = range ? t.rangeG[matrix] : t.plain[matrix].g;
      std::vector<uint8_t> expected(size_t(w) * bpp * hgt, 0);
      for (int r = 0; r < hgt; ++r) {
        for (int x = 0; x < w; ++x) {
          const int y = yPlane[size_t(r) * w + x], cb = r, cr = (x / 2) & 255;
          const int32_t luma = range ? t.range[matrix][range - 2].y[y] : y * 10000;
          const uint8_t rgb[3] = {rT[y * 256 + cr], uint8_t(hlx::lut::Round10000(luma - gT[cb * 256 + cr])),
                                  bT[y * 256 + cb]};
          uint8_t* px = expected.data() + (size_t(r) * w + x) * bpp;
          px[0] = order == 4 ? rgb[0] : rgb[2];
          px[1] = rgb[1];
          px[2] = order == 4 ? rgb[2] : rgb[0];
        }
      }
      for (auto level : lut_test::AvailableLevels()) {
        lut_test::ForcedLevel forced(level);
        Handle h;
        Apply(h, {"", matrix, range, false, order});
        std::vector<uint8_t> out(expected.size(), 0xEE);
        const void* planes[3] = {yPlane.data(), cbPlane.data(), crPlane.data()};
        const int32_t pitches[3] = {w, pairs, pairs};
        ASSERT_EQ(PNXLut_YUV422toRGB(h, planes, pitches, w, hgt, out.data(), w * bpp), 0u);
        EXPECT_TRUE(out == expected) << "matrix " << matrix << " range " << range << " level " << int(level);
        std::fill(out.begin(), out.end(), 0xEE);
        ASSERT_EQ(PNXLut_YUY2toRGB(h, yuy2.data(), w * 2, w, hgt, out.data(), w * bpp), 0u);
        EXPECT_TRUE(out == expected) << "YUY2, matrix " << matrix << " range " << range << " level " << int(level);
      }
    }
  }
}

}  // namespace

namespace {

// Green, the one channel of three table lookups and a rounding, for every
// luma with every chroma pair at the vector levels: row cb holds, for each
// Cr, the pixel pairs of all 256 lumas.
TEST(LutConvert8, GreenOfEveryLumaAndChromaPairMatchesTheTables) {
  const int w = 256 * 256, pairs = w / 2;
  std::vector<uint8_t> yRow(w), cbRow(pairs), crRow(pairs), out(size_t(w) * 3);
  for (int x = 0; x < w; ++x) yRow[x] = uint8_t(x & 255);
  for (int p = 0; p < pairs; ++p) crRow[p] = uint8_t(p >> 7);
  const auto& t = hlx::lut::GetTables8();
  struct Config {
    uint32_t matrix, range;
  } configs[] = {{0, 0}, {1, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 2}, {0, 3}, {1, 3}, {2, 3}};
  for (const Config& c : configs) {
    const int32_t* gT = c.range ? t.rangeG[c.matrix] : t.plain[c.matrix].g;
    for (auto level : lut_test::AvailableLevels()) {
      if (level == hlx::lut::SimdLevel::Scalar) continue;
      lut_test::ForcedLevel forced(level);
      Handle h;
      Apply(h, {"", c.matrix, c.range, false, 4});
      int wrong = 0;
      for (int cb = 0; cb < 256 && wrong == 0; ++cb) {
        std::fill(cbRow.begin(), cbRow.end(), uint8_t(cb));
        const void* planes[3] = {yRow.data(), cbRow.data(), crRow.data()};
        const int32_t pitches[3] = {w, pairs, pairs};
        ASSERT_EQ(PNXLut_YUV422toRGB(h, planes, pitches, w, 1, out.data(), w * 3), 0u);
        for (int x = 0; x < w; ++x) {
          const int y = x & 255, cr = x >> 8;
          const int32_t luma = c.range ? t.range[c.matrix][c.range - 2].y[y] : y * 10000;
          wrong += out[size_t(x) * 3 + 1] != hlx::lut::Round10000(luma - gT[cb * 256 + cr]);
        }
      }
      EXPECT_EQ(wrong, 0) << "matrix " << c.matrix << " range " << c.range << " level " << int(level);
    }
  }
}

}  // namespace
