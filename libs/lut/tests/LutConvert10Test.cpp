// The 10-bit entry points, the pipeline choice and the packers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <utility>
#include <vector>

#include "libs/lut/LutEntry.h"
#include "libs/lut/tests/LutTestSupport.h"

using hlx::lut::CoreId;
using lut_test::Handle;

namespace {

// An X210 or P210 frame.
struct Frame10 {
  int width, height;
  // The first three planes are the source of both layouts. cbcr is scratch space that P210()
  // rewrites on each call, so Fill can leave it alone.
  std::vector<uint16_t> y, cb, cr, cbcr;
  Frame10(int w, int h, uint32_t seed, bool junk = false) : width(w), height(h) {
    // Chroma has one sample per two luma columns, rounded up: width 3 has 2 pairs.
    const int pairs = (w + 1) / 2;
    // Each plane has its own seed so that a mix-up of planes changes the output. The same seed
    // with and without junk gives the same low 10 bits, which the masking test relies on.
    y = lut_test::RandomWords(size_t(w) * h, seed, 0, junk);
    cb = lut_test::RandomWords(size_t(pairs) * h, seed + 1, 0, junk);
    cr = lut_test::RandomWords(size_t(pairs) * h, seed + 2, 0, junk);
    cbcr.resize(size_t(pairs) * 2 * h);
  }
  void Fill(uint16_t yv, uint16_t cbv, uint16_t crv) {
    std::fill(y.begin(), y.end(), yv);
    std::fill(cb.begin(), cb.end(), cbv);
    std::fill(cr.begin(), cr.end(), crv);
  }
  uint32_t X210(void* h, void* dst, int dstPitch) const {
    const void* planes[3] = {y.data(), cb.data(), cr.data()};
    const int pairs = (width + 1) / 2;
    // Pitches are in bytes, with two bytes per sample: width 34 gives 68, 34 and 34.
    const int32_t pitches[3] = {width * 2, pairs * 2, pairs * 2};
    return PNXLut_X210toRGB(h, planes, pitches, width, height, dst, dstPitch);
  }
  // The same samples as P210 (value in the high bits).
  uint32_t P210(void* h, void* dst, int dstPitch) {
    const int pairs = (width + 1) / 2;
    std::vector<uint16_t> yHigh(y.size());
    // Masking comes first so that junk above bit 9 is dropped rather than shifted along: 1023
    // becomes 65472.
    for (size_t i = 0; i < y.size(); ++i) yHigh[i] = static_cast<uint16_t>((y[i] & 0x3FF) << 6);
    for (size_t i = 0; i < cb.size(); ++i) {
      // Cb comes before Cr in each interleaved pair, which makes four bytes per pair and hence the
      // chroma pitch of pairs * 4.
      cbcr[2 * i] = static_cast<uint16_t>((cb[i] & 0x3FF) << 6);
      cbcr[2 * i + 1] = static_cast<uint16_t>((cr[i] & 0x3FF) << 6);
    }
    const void* planes[2] = {yHigh.data(), cbcr.data()};
    const int32_t pitches[2] = {width * 2, pairs * 4};
    return PNXLut_P210toRGB(h, planes, pitches, width, height, dst, dstPitch);
  }
};

struct ChoiceCase {
  // The first four fields go to SetInput, the rest to the LUT switch, the output format and the
  // HDR view assist.
  uint32_t matrix, gamut, gamma, range;
  bool lut;
  uint32_t colorSpace;
  int hdrMode, hdrValue;
  bool expectPipeline;
  // Read only when expectPipeline is true; the A1 in the refused rows carries no meaning.
  CoreId expected;
};

constexpr uint32_t kOnly = COLOR_SPACE_CONVERTSION_ONLY;
constexpr ChoiceCase kChoices[] = {
    {0, 1, 0, 3, false, 0, 100, 0, true, CoreId::A3},  {0, 1, 0, 3, true, 0, 100, 0, true, CoreId::A3},
    {0, 1, 1, 0, false, 0, 100, 0, true, CoreId::A1},  {0, 1, 1, 0, true, 0, 100, 0, true, CoreId::B1},
    {0, 1, 4, 0, false, 0, 100, 0, true, CoreId::A1},  {0, 1, 4, 0, true, 0, 100, 0, true, CoreId::C2},
    {0, 1, 6, 0, false, 0, 100, 0, false, CoreId::A1}, {0, 1, 6, 0, true, 0, 100, 0, true, CoreId::C6},
    {0, 1, 7, 0, false, 0, 100, 0, false, CoreId::A1}, {0, 1, 7, 0, true, 0, 100, 0, true, CoreId::C9},
    {0, 3, 4, 0, false, 0, 100, 0, true, CoreId::C5},  {0, 3, 4, 0, true, 0, 100, 0, true, CoreId::C4},
    {0, 3, 6, 0, true, 0, 100, 0, true, CoreId::C8},   {0, 3, 7, 0, true, 0, 100, 0, true, CoreId::C11},
    {0, 3, 6, 0, false, 0, 100, 0, false, CoreId::A1}, {2, 2, 0, 3, false, 0, 100, 0, true, CoreId::A4},
    {2, 2, 0, 3, true, 0, 100, 0, true, CoreId::D3},   {2, 2, 1, 0, false, 0, 100, 0, true, CoreId::C1},
    {2, 2, 1, 0, true, 0, 100, 0, true, CoreId::B2},   {2, 2, 2, 3, false, 0, 100, 0, true, CoreId::A4},
    {2, 2, 2, 3, true, 0, 100, 0, true, CoreId::D1},   {2, 2, 2, 3, true, 0, 1, 613, false, CoreId::A1},
    {2, 2, 4, 0, false, 0, 100, 0, true, CoreId::C3},  {2, 2, 4, 0, true, 0, 100, 0, true, CoreId::C3p},
    {2, 2, 5, 3, false, 0, 100, 0, true, CoreId::A4},  {2, 2, 5, 3, true, 0, 100, 0, true, CoreId::D2},
    {2, 2, 5, 3, false, 0, 2, 613, false, CoreId::A1}, {2, 2, 6, 0, true, 0, 100, 0, true, CoreId::C7},
    {2, 2, 7, 0, true, 0, 100, 0, true, CoreId::C10},  {2, 2, 7, 0, false, 0, 100, 0, false, CoreId::A1},
    // Log 2 has no pipeline; nor has any colour-space mode but 0 and conversion only.
    {0, 1, 3, 0, false, 0, 100, 0, false, CoreId::A1}, {2, 2, 3, 0, true, 0, 100, 0, false, CoreId::A1},
    {0, 1, 1, 0, false, 1, 100, 0, false, CoreId::A1}, {0, 1, 0, 0, false, 0, 100, 0, false, CoreId::A1},
    {0, 1, 4, 2, false, 0, 100, 0, false, CoreId::A1},
    // Conversion only: the matrix alone decides.
    {0, 3, 4, 0, true, kOnly, 100, 0, true, CoreId::A1}, {2, 2, 2, 0, false, kOnly, 1, 613, true, CoreId::A2},
    {0, 1, 3, 0, false, kOnly, 100, 0, true, CoreId::A1}, {1, 1, 1, 0, false, kOnly, 100, 0, false, CoreId::A1},
    // HDR view assist of full-range BT.2020 PQ.
    {2, 2, 2, 0, false, 0, 1, 613, true, CoreId::E1},  {2, 2, 2, 0, true, 0, 2, 769, true, CoreId::E2},
    {2, 2, 2, 0, false, 0, 3, 732, true, CoreId::E3},  {2, 2, 2, 0, false, 0, 3, 769, false, CoreId::A1},
    {2, 2, 2, 0, false, 0, 1, 700, false, CoreId::A1}, {2, 2, 2, 0, false, 0, 100, 0, false, CoreId::A1},
    {2, 2, 2, 0, false, 0, 4, 613, false, CoreId::A1},
};

// A handle set up for a case of the choice table, output in `layout`.
void ApplyChoice(void* h, const ChoiceCase& c, uint32_t layout, uint32_t type, uint32_t bits) {
  // The setters' statuses are not looked at here; the callers check the outcome through the
  // pipeline choice or the conversion.
  lut_test::SetInput(h, c.matrix, c.gamut, c.gamma, c.range);
  PNXLut_EnableLut(h, c.lut);
  lut_test::SetOutput(h, layout, type, bits, c.colorSpace);
  PNXLutHDRViewAssistInfo hdr = {c.hdrMode, c.hdrValue};
  PNXLut_SetHDRViewAssistInfo(h, &hdr);
}

TEST(LutConvert10, PipelineChoice) {
  for (const ChoiceCase& c : kChoices) {
    // A new handle per case keeps settings of one row from reaching the next.
    Handle h;
    ApplyChoice(h, c, 4, 1, 16);
    hlx::lut::RowCore core;
    // Asks the chooser directly, because the conversion's status alone would not tell which core
    // was picked.
    const uint32_t status = hlx::lut::Pipeline10ForHandle(*static_cast<hlx::lut::LutHandle*>(h.get()), core);
    const std::string what = std::to_string(c.matrix) + "/" + std::to_string(c.gamut) + "/" +
                             std::to_string(c.gamma) + "/" + std::to_string(c.range) + " lut " +
                             std::to_string(c.lut) + " hdr " + std::to_string(c.hdrMode) + ":" +
                             std::to_string(c.hdrValue);
    if (!c.expectPipeline) {
      EXPECT_EQ(status, PNXLUT_E_NO_PIPELINE) << what;
      // A refused case must also be refused by the public entry point. The buffer fits the
      // request, 4 pixels of three 16-bit words in a 24-byte row, so the arguments cannot be the
      // cause of the error.
      Frame10 f(4, 1, 1);
      std::vector<uint16_t> out(12);
      EXPECT_EQ(f.X210(h, out.data(), 24), PNXLUT_E_NO_PIPELINE) << what;
      continue;
    }
    EXPECT_EQ(status, PNXLUT_S_OK) << what;
    EXPECT_EQ(core.id, c.expected) << what;
  }
}

TEST(LutConvert10, Statuses) {
  Frame10 f(4, 2, 1);
  std::vector<uint8_t> out(256, 0xEE);
  const void* planes[3] = {f.y.data(), f.cb.data(), f.cr.data()};
  const void* missing[3] = {f.y.data(), nullptr, f.cr.data()};
  const int32_t pitches[3] = {8, 4, 4};
  // The other arguments are valid here, so the status can only come from the null handle.
  EXPECT_EQ(PNXLut_X210toRGB(nullptr, planes, pitches, 4, 2, out.data(), 32), PNXLUT_E_NOT_READY);
  Handle h;
  // From here on the handle has a pipeline (A1) and a valid output format, so a failure below
  // comes from the one thing that each case spoils.
  lut_test::SetInput(h, 0, 1, 1, 0);
  lut_test::SetOutput(h, 4, 1, 16);
  struct Case {
    // Each row breaks a single argument: the plane list, the pitch list, width, rows, output
    // pitch, output pointer, and last the Cb plane inside an otherwise good list.
    const void* const* planes;
    const int32_t* pitches;
    int w, rows, dstPitch;
    void* dst;
  } bad[] = {{nullptr, pitches, 4, 2, 32, out.data()}, {planes, nullptr, 4, 2, 32, out.data()},
             {planes, pitches, 0, 2, 32, out.data()},  {planes, pitches, 4, 0, 32, out.data()},
             {planes, pitches, 4, 2, 0, out.data()},   {planes, pitches, 4, 2, 32, nullptr},
             {missing, pitches, 4, 2, 32, out.data()}};
  for (const Case& c : bad) {
    EXPECT_EQ(PNXLut_X210toRGB(h, c.planes, c.pitches, c.w, c.rows, c.dst, c.dstPitch), PNXLUT_E_INVALIDARG);
  }
  // Output checks come after the pipeline choice.
  struct Format {
    // The refused rows have layout 2, layout 3 and component type 2. The accepted row stands last
    // on purpose: it shows that earlier refusals leave no trace, and it leaves the handle with a
    // good format for the byte order check below.
    PNXLutOutputRgbFormat f;
    uint32_t status;
  } formats[] = {{{2, 1, 0, 16, 65535}, PNXLUT_E_UNSUPPORTED},
                 {{3, 0, 0, 8, 255}, PNXLUT_E_UNSUPPORTED},
                 {{4, 2, 0, 8, 255}, PNXLUT_E_UNSUPPORTED},
                 {{4, 1, 0, 16, 65535}, PNXLUT_S_OK}};
  for (const Format& fm : formats) {
    // The setter's status is not asserted, since what counts here is the status of the conversion
    // that follows.
    PNXLut_SetOutputRgbFormat(h, &fm.f, 0);
    EXPECT_EQ(PNXLut_X210toRGB(h, planes, pitches, 4, 2, out.data(), 32), fm.status) << fm.f.layout;
  }
  // Byte order and depth are checked again at conversion (a handle changed behind the setter).
  static_cast<hlx::lut::LutHandle*>(h.get())->output.byteOrder = 1;
  // Only the byte order differs from the last accepted format, so it alone causes the refusal.
  EXPECT_EQ(PNXLut_X210toRGB(h, planes, pitches, 4, 2, out.data(), 32), PNXLUT_E_UNSUPPORTED);
}

// A1 at neutral chroma is the luma itself, packed at each depth by a plain shift.
TEST(LutConvert10, PackersShiftWithoutRounding) {
  struct Case {
    uint32_t layout, type, bits, maxValue;
    // The fourth value, where given, is alpha: maxValue capped to what the depth can hold, so
    // 65535 becomes 4095 at 12 bits and 200 stays 200 at 8. Bytes at a depth of 12 keep the low
    // byte of the shifted value: 1023 << 2 is 4092, whose low byte is 252.
    std::vector<int> expected;  // components of the first pixel (bytes or words)
  } cases[] = {
      {4, 0, 8, 255, {0x3FF >> 2, 0x3FF >> 2, 0x3FF >> 2}},
      {4, 1, 16, 65535, {0x3FF << 6, 0x3FF << 6, 0x3FF << 6}},
      {1, 1, 16, 65535, {0x3FF << 6, 0x3FF << 6, 0x3FF << 6, 65535}},
      {1, 1, 12, 65535, {0x3FF << 2, 0x3FF << 2, 0x3FF << 2, 4095}},
      {1, 0, 8, 200, {255, 255, 255, 200}},
      {1, 0, 12, 65535, {(0x3FF << 2) & 0xFF, (0x3FF << 2) & 0xFF, (0x3FF << 2) & 0xFF, 255}},
      {5, 1, 10, 1023, {1023, 1023, 1023}},
      {4, 1, 4, 65535, {15, 15, 15}},
  };
  for (const Case& c : cases) {
    Frame10 f(2, 1, 1);
    // Chroma 512 is neutral and adds nothing, so R, G and B all equal the luma of 1023. Rounding
    // instead of shifting would show at this top code: 1023 / 4 is 255.75, and the packer must
    // give 255.
    f.Fill(1023, 512, 512);
    Handle h;
    lut_test::SetInput(h, 0, 1, 1, 0);  // A1 with the LUT off
    PNXLutOutputRgbFormat fmt = {c.layout, c.type, 0, c.bits, c.maxValue};
    ASSERT_EQ(PNXLut_SetOutputRgbFormat(h, &fmt, 0), 0u);
    std::vector<uint8_t> out(64, 0);
    ASSERT_EQ(f.X210(h, out.data(), 64), 0u);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      // Words are put together from two bytes, low byte first, so one byte buffer serves both
      // component types.
      int got = c.type == 1 ? out[2 * i] | out[2 * i + 1] << 8 : out[i];
      EXPECT_EQ(got, c.expected[i]) << "layout " << c.layout << " bits " << c.bits << " component " << i;
    }
  }
}

TEST(LutConvert10, P210AndX210AgreeAndX210IsMasked) {
  Frame10 clean(34, 3, 9);
  Frame10 junk(34, 3, 9, true);  // same values, random bits above bit 9
  for (const ChoiceCase& c : kChoices) {
    if (!c.expectPipeline) continue;
    Handle h;
    // Four 16-bit components make 8 bytes per pixel, hence the row size of 34 * 8 used for the
    // buffers and pitches below.
    ApplyChoice(h, c, 1, 1, 16);
    std::vector<uint8_t> a(34 * 8 * 3), b(a.size()), p(a.size());
    ASSERT_EQ(clean.X210(h, a.data(), 34 * 8), 0u);
    // X210 must ignore the bits above bit 9. P210 is fed from the clean frame, as its helper would
    // mask the junk away anyway.
    ASSERT_EQ(junk.X210(h, b.data(), 34 * 8), 0u);
    ASSERT_EQ(clean.P210(h, p.data(), 34 * 8), 0u);
    EXPECT_EQ(a, b) << int(c.expected);
    EXPECT_EQ(a, p) << int(c.expected);
  }
  // The top code in both layouts.
  Frame10 f(2, 1, 1);
  f.Fill(0x3FF, 512, 512);
  Handle h;
  lut_test::SetInput(h, 0, 1, 1, 0);
  // At 10 bits out the luma passes unshifted, so 1023 in must be 1023 out. P210 must reach the
  // same value although its sample arrives as 65472.
  lut_test::SetOutput(h, 4, 1, 10);
  std::vector<uint16_t> x(6), pp(6);
  ASSERT_EQ(f.X210(h, x.data(), 12), 0u);
  ASSERT_EQ(f.P210(h, pp.data(), 12), 0u);
  EXPECT_EQ(x[0], 1023);
  EXPECT_EQ(pp, x);
}

// Conversion only into 16-bit words: the second pixel of a pair takes the
// average chroma of its pair and the next; the row's last pair its own.
TEST(LutConvert10, ConversionOnlyAveragesChroma) {
  Frame10 f(6, 1, 1);
  f.Fill(512, 512, 512);
  // Three values for the three pairs of a 6-pixel row, far enough apart that an averaged sample
  // cannot be mistaken for its neighbour.
  f.cb = {400, 600, 800};
  Handle h;
  lut_test::SetInput(h, 0, 1, 0, 0);
  lut_test::SetOutput(h, 4, 1, 10, COLOR_SPACE_CONVERTSION_ONLY);
  std::vector<uint16_t> out(18), ref(18);
  ASSERT_EQ(f.X210(h, out.data(), 36), 0u);
  // The expected blue in the 10-bit scale, rounded to nearest and clamped. Cb 400 gives 512 -
  // 207.8, so 304; Cb 500 gives 490; Cb 800 gives about 1046, which is clamped to 1023.
  auto blue = [](int cb) { return std::min(1023, std::max(0, int(std::nearbyint(512.0f + 1.8556f * float(cb - 512))))); };
  // Pixel 1 takes (400 + 600) / 2 = 500 and pixel 3 takes 700. Pixel 5 has no next pair and stays
  // at 800.
  const int expectedB[6] = {blue(400), blue(500), blue(600), blue(700), blue(800), blue(800)};
  // Blue is the third component in RGB order.
  for (int px = 0; px < 6; ++px) EXPECT_EQ(out[px * 3 + 2], expectedB[px]) << px;
  // 8-bit output does not interpolate.
  lut_test::SetOutput(h, 4, 0, 10, COLOR_SPACE_CONVERTSION_ONLY);
  std::vector<uint8_t> bytes(18);
  ASSERT_EQ(f.X210(h, bytes.data(), 18), 0u);
  // These are the blues of pixels 0 and 1, which share Cb 400 and a luma of 512. Averaging would
  // give pixel 1 a Cb of 500 and the two would differ.
  EXPECT_EQ(bytes[5], bytes[2]);
}

TEST(LutConvert10, OddWidthLeavesLastColumn) {
  // Width 3 holds one whole pair and a single column left over, which the conversion does not
  // write.
  Frame10 f(3, 2, 4);
  Handle h;
  lut_test::SetInput(h, 0, 1, 1, 0);
  lut_test::SetOutput(h, 4, 0, 8);
  std::vector<uint8_t> out(18, 0xEE);
  ASSERT_EQ(f.X210(h, out.data(), 9), 0u);
  for (int row = 0; row < 2; ++row) {
    // Bytes 6 to 8 of each 9-byte row belong to the third pixel and must still hold the fill
    // value.
    for (int b = 6; b < 9; ++b) EXPECT_EQ(out[row * 9 + b], 0xEE);
  }
  // With width 1 there is no whole pair at all: the call succeeds and writes nothing.
  Frame10 one(1, 1, 4);
  std::vector<uint8_t> none(3, 0xEE);
  EXPECT_EQ(one.X210(h, none.data(), 3), 0u);
  EXPECT_EQ(none, std::vector<uint8_t>(3, 0xEE));
}

// Every pipeline gives the same bytes on every SIMD level, from X210 and
// P210, whole rows and tails (blocks of the staged kernels end at 256
// pixels), into bytes and words of three and four components.
TEST(LutConvert10, SimdLevelsAgreeForEveryPipeline) {
  // The widths mix very short rows, lengths that leave a tail after full vectors, an odd width,
  // and 514, which is two blocks of 256 plus one pair.
  const int widths[] = {2, 6, 8, 10, 18, 24, 33, 130, 514};
  const uint32_t layouts[] = {1, 4, 5};
  for (const ChoiceCase& c : kChoices) {
    if (!c.expectPipeline) continue;
    for (int w : widths) {
      Frame10 f(w, 3, w * 7 + int(c.expected));
      for (uint32_t layout : layouts) {
        for (uint32_t type : {0u, 1u}) {
          std::vector<std::vector<uint8_t>> results;
          for (auto level : lut_test::AvailableLevels()) {
            // The level is forced before the handle is set up and stays so for both conversions;
            // the object's scope ends with this pass.
            lut_test::ForcedLevel forced(level);
            Handle h;
            // The depth follows the width so that the packers' shifts vary without another loop:
            // 12 to 16 bits for words, 6 to 8 for bytes. Width 10, for instance, gives 16 and 7.
            ApplyChoice(h, c, layout, type, type ? 16 - w % 5 : 8 - w % 3);
            // Eight bytes per pixel suit the widest format, four words. Smaller formats leave part
            // of each row at 0xEE, and since whole buffers are compared, a level that writes
            // further than another is caught too.
            std::vector<uint8_t> out(size_t(w) * 8 * 3, 0xEE);
            EXPECT_EQ(f.X210(h, out.data(), w * 8), 0u);
            results.push_back(out);
            // Refilled so that bytes the P210 run fails to write cannot pass with values left from
            // the X210 run.
            std::fill(out.begin(), out.end(), 0xEE);
            EXPECT_EQ(f.P210(h, out.data(), w * 8), 0u);
            results.push_back(out);
          }
          // Everything is compared with the X210 result of the first level. With a single level
          // available this still compares X210 with P210.
          for (size_t i = 1; i < results.size(); ++i) {
            EXPECT_EQ(results[i], results[0]) << "pipeline " << int(c.expected) << " width " << w << " layout "
                                              << layout << " type " << type;
          }
        }
      }
    }
  }
}

// The colour cores of the 10-bit pipelines on every luma with every chroma
// value (Cb = Cr = c and Cb = c, Cr = 1023 - c) give the same components at
// every SIMD level: the vector expansion, rounding and lookups match the
// portable ones lane by lane.
TEST(LutConvert10, CoresAgreeOnEveryLumaAndChroma) {
  const int n = 1024 * 1024;
  std::vector<int32_t> y(n), cb(n), cr(n), crFlipped(n);
  // The high 10 bits of the index are the luma and the low 10 the chroma: i = 1025 gives luma 1,
  // chroma 1 and flipped chroma 1022.
  for (int i = 0; i < n; ++i) y[i] = i >> 10, cb[i] = cr[i] = i & 1023, crFlipped[i] = 1023 - (i & 1023);
  const auto& curves = hlx::lut::GetCurveTables();
  // One output per level for every core, cleared before each run.
  const auto levels = lut_test::AvailableLevels();
  // R, G and B lie one after another, n values each. The buffers are reused between cores, since a
  // set for each core would take far more memory.
  std::vector<std::vector<int32_t>> results(levels.size(), std::vector<int32_t>(size_t(3) * n));
  // Walks the ids by number, so it covers what the enumeration places between A1 and E3. A core
  // added outside that span would not be tested here.
  for (int id = int(CoreId::A1); id <= int(CoreId::E3); ++id) {
    hlx::lut::RowCore core;
    core.id = CoreId(id);
    core.curves = &curves;
    // The gain and the tables for keys use the same index, 2, so that they belong to one key
    // setting.
    core.gain = hlx::lut::kHdrGains[2];
    // E1 gets a key table and E2 the mode 2 table; the remaining ids, E3 among them, get a mode 3
    // table.
    core.hdrTable = id == int(CoreId::E1) ? curves.keyTables[2] : id == int(CoreId::E2) ? curves.mode2Table
                                                                                         : curves.mode3Tables[2];
    // Two lines through the chroma plane, one rising and one falling, stand for the full plane:
    // all combinations would be 2^30 pixels per core.
    for (const std::vector<int32_t>* crs : {&cr, &crFlipped}) {
      for (size_t l = 0; l < levels.size(); ++l) {
        std::vector<int32_t>& out = results[l];
        // Without clearing, an element that a level does not write would keep the previous core's
        // value and blur the comparison.
        std::fill(out.begin(), out.end(), 0);
        hlx::lut::KernelsFor(levels[l]).runCore(core, y.data(), cb.data(), crs->data(), n, out.data(),
                                                out.data() + n, out.data() + 2 * n);
      }
      for (size_t i = 1; i < results.size(); ++i) {
        // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of the vectors.
        EXPECT_TRUE(results[i] == results[0]) << "core " << id << " level " << i;
      }
    }
  }
}

}  // namespace

namespace {

// ZRVC log 2 decodes up to 65285; without a gamut step that value must
// still land inside the 14-bit display table (at its top).
TEST(LutConvert10, ZrvcLog2WithoutGamutStepClampsToTheDisplayTable) {
  Frame10 f(2, 1, 1);
  // The top luma code with neutral chroma drives all three components to the end of the decoding
  // curve.
  f.Fill(1023, 512, 512);
  Handle h;
  lut_test::SetInput(h, 0, 1, GAMMA_ZRVC_TOVINLOG2, 0);
  PNXLut_EnableLut(h, 1);  // C6
  lut_test::SetOutput(h, 4, 1, 12);
  std::vector<uint16_t> out(6);
  ASSERT_EQ(f.X210(h, out.data(), 12), 0u);
  // 16383 is the last index of a 14-bit table, and its entry is what an input clamped to the top
  // must give.
  const uint16_t top = hlx::lut::GetCurveTables().linearTo709Display[16383];
  // Confirms the premise: the decoded value lies far above 16383, so the lookup depends on the
  // clamp. If the curve ended lower, the loop below would no longer exercise it.
  EXPECT_EQ(hlx::lut::GetCurveTables().zlog2ToLinear[4095], 65285);
  for (uint16_t v : out) EXPECT_EQ(v, top);
}

}  // namespace
