// The 4:4:4 log view assist, the HDR renderings and the full-coverage tables.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <thread>

#include "libs/lut/LutViewAssist.h"

#include <vector>

#include "libs/lut/LutEntry.h"
#include "libs/lut/LutTables8.h"
#include "libs/lut/tests/LutTestSupport.h"
#include "platform/sysinfo/WorkerCount.h"

using lut_test::Handle;

namespace {

// A frame of random 4:4:4 pixels, three bytes each, which the tests below read as Y, Cb, Cr. Rows
// are stored without padding, so Convert passes width * 3 as the source pitch. The same seed gives
// the same bytes, which lets one frame go through several handles or settings and be compared.
struct Packed444 {
  int width, rows;
  std::vector<uint8_t> bytes;
  Packed444(int w, int r, uint32_t seed) : width(w), rows(r), bytes(lut_test::RandomBytes(size_t(w) * 3 * r, seed)) {}
  uint32_t Convert(void* h, uint8_t* dst, int dstPitch) const {
    return PNXLut_YUV444_8_Packed_to_RGB(h, bytes.data(), width * 3, width, rows, dst, dstPitch);
  }
};

void LogMaterial(void* h, uint32_t gamut) { lut_test::SetInput(h, 1, gamut, 1, 0); }

// The checks share one handle and build on each other: each step mends the cause of the previous
// status or brings in a new one, so moving a line changes the status that the later lines see.
TEST(LutViewAssist, Statuses444) {
  Packed444 f(4, 2, 1);
  // 0xEE marks bytes that no conversion has written. A pitch of 16 holds four pixels of up to four
  // bytes, so the two rows need 32 of the 64 bytes.
  std::vector<uint8_t> out(64, 0xEE);
  EXPECT_EQ(f.Convert(nullptr, out.data(), 16), PNXLUT_E_NOT_READY);
  Handle h;
  lut_test::SetOutput(h, 4, 0, 8);
  EXPECT_EQ(f.Convert(h, out.data(), 16), PNXLUT_E_INVALIDARG) << "log view assist off";
  EXPECT_EQ(PNXLut_YUV444_8_Packed_to_RGB(h, nullptr, 12, 4, 2, out.data(), 16), PNXLUT_E_INVALIDARG);
  EXPECT_EQ(PNXLut_YUV444_8_Packed_to_RGB(h, f.bytes.data(), 0, 4, 2, out.data(), 16), PNXLUT_E_INVALIDARG);
  EXPECT_EQ(PNXLut_YUV444_8_Packed_to_RGB(h, f.bytes.data(), 12, 4, 2, out.data(), 0), PNXLUT_E_INVALIDARG);
  // Mode 2 needs BT.601 log 1 input in BT.709 or BT.2020 and sRGB matching.
  PNXLut_SetTovinLOGViewAssistInfo(h, 2);
  EXPECT_EQ(f.Convert(h, out.data(), 16), PNXLUT_E_NO_PIPELINE);
  LogMaterial(h, 3);
  EXPECT_EQ(f.Convert(h, out.data(), 16), PNXLUT_E_NO_PIPELINE);
  LogMaterial(h, 1);
  // The material is valid by now, so the matching argument alone is what makes this call fail.
  lut_test::SetOutput(h, 4, 0, 8, COLOR_SPACE_CONVERTSION_ONLY);
  EXPECT_EQ(f.Convert(h, out.data(), 16), PNXLUT_E_NO_PIPELINE);
  lut_test::SetOutput(h, 4, 1, 16);
  EXPECT_EQ(f.Convert(h, out.data(), 16), PNXLUT_E_UNSUPPORTED);
  lut_test::SetOutput(h, 2, 0, 8);
  EXPECT_EQ(f.Convert(h, out.data(), 16), PNXLUT_E_UNSUPPORTED);
  // Every call up to here failed, and a failing call must leave the destination untouched.
  for (uint8_t b : out) ASSERT_EQ(b, 0xEE);
  lut_test::SetOutput(h, 4, 0, 8);
  EXPECT_EQ(f.Convert(h, out.data(), 16), PNXLUT_S_OK);
  // Mode 1 without the LUT matrix ever selected.
  Handle fresh;
  lut_test::SetOutput(fresh, 4, 0, 8);
  // The mode is written straight into the handle instead of through
  // PNXLut_SetTovinLOGViewAssistInfo, because the setter would also select the LUT matrix. That
  // leaves mode 1 on with no matrix to use, and the status is NOT_READY rather than the INVALIDARG
  // of a handle whose assist is off.
  static_cast<hlx::lut::LutHandle*>(fresh.get())->logViewAssistMode = 1;
  EXPECT_EQ(f.Convert(fresh, out.data(), 16), PNXLUT_E_NOT_READY);
}

// Mode 1 runs every pixel through the 8-bit LUT path; it goes on after the
// range conversion is set back, since the LUT matrix references stay.
TEST(LutViewAssist, Mode1IsTheLutPath) {
  Packed444 f(8, 1, 3);
  Handle h;
  lut_test::SetOutput(h, 1, 0, 8);
  ASSERT_EQ(PNXLut_SetTovinLOGViewAssistInfo(h, 1), 0u);
  std::vector<uint8_t> out(32), again(32);
  ASSERT_EQ(f.Convert(h, out.data(), 32), 0u);
  const auto& t = hlx::lut::GetTables8();
  // The expected bytes are worked out from the tables in three steps: YCbCr to RGB, the tone table
  // on each channel, then a 3x3 matrix.
  for (int px = 0; px < 8; ++px) {
    const int y = f.bytes[px * 3], cb = f.bytes[px * 3 + 1], cr = f.bytes[px * 3 + 2];
    // Red depends on Y and Cr and blue on Y and Cb, so one lookup with Y as the high byte gives
    // each: Y 100 with Cr 128 is entry 100 * 256 + 128 = 25728.
    const int r0 = t.plain[0].r[y * 256 + cr], b0 = t.plain[0].b[y * 256 + cb];
    // Green depends on all three components. Its table is indexed by Cb and Cr and holds their
    // joint share in units of 1/10000, so Y is scaled by 10000 before the subtraction and the
    // result is rounded once.
    const int g0 = hlx::lut::Round10000(y * 10000 - t.plain[0].g[cb * 256 + cr]);
    const int r1 = t.tone[r0], g1 = t.tone[g0], b1 = t.tone[b0];
    auto out3 = [&](int row) {
      // The matrix is nine tables, one per coefficient, stored by row: row 2 uses tables 6, 7 and
      // 8. The products are summed before the single rounding, so rounding each one first could
      // give a different code.
      return hlx::lut::Round10000(t.lutMatrix[row * 3][r1] + t.lutMatrix[row * 3 + 1][g1] + t.lutMatrix[row * 3 + 2][b1]);
    };
    EXPECT_EQ(out[px * 4 + 2], out3(0)) << px;
    EXPECT_EQ(out[px * 4 + 1], out3(1)) << px;
    EXPECT_EQ(out[px * 4 + 0], out3(2)) << px;
    EXPECT_EQ(out[px * 4 + 3], 0);
  }
  ASSERT_EQ(PNXLut_SetRangeConversion(h, 0), 0u);
  ASSERT_EQ(f.Convert(h, again.data(), 32), 0u);
  EXPECT_EQ(again, out);
}

// One handle converts the same pixels twice and only the output format changes in between, so the
// colours must agree between the four-byte and the three-byte layout. Blue comes first in the
// former and red in the latter, hence the crossed indices.
TEST(LutViewAssist, Mode2AlphaAndLayouts) {
  Packed444 f(5, 1, 4);
  Handle h;
  LogMaterial(h, 1);
  PNXLut_SetTovinLOGViewAssistInfo(h, 2);
  // The last value, 128, must come back as the fourth byte of each pixel.
  PNXLutOutputRgbFormat fmt = {1, 0, 0, 8, 128};
  PNXLut_SetOutputRgbFormat(h, &fmt, 0);
  std::vector<uint8_t> bgra(20), rgb(15);
  ASSERT_EQ(f.Convert(h, bgra.data(), 20), 0u);
  lut_test::SetOutput(h, 4, 0, 8);
  ASSERT_EQ(f.Convert(h, rgb.data(), 15), 0u);
  for (int px = 0; px < 5; ++px) {
    EXPECT_EQ(bgra[px * 4 + 3], 128);
    EXPECT_EQ(bgra[px * 4 + 2], rgb[px * 3 + 0]);
    EXPECT_EQ(bgra[px * 4 + 0], rgb[px * 3 + 2]);
  }
  // Neutral grey stays neutral and brighter input is brighter.
  const uint8_t greys[] = {64, 128, 128, 160, 128, 128};
  // Two pixels, Y 64 and Y 160, both with chroma 128, so g[0] to g[2] are the darker grey and g[3]
  // to g[5] the brighter one.
  std::vector<uint8_t> g(6);
  ASSERT_EQ(PNXLut_YUV444_8_Packed_to_RGB(h, greys, 6, 2, 1, g.data(), 6), 0u);
  EXPECT_EQ(g[0], g[1]);
  EXPECT_EQ(g[1], g[2]);
  EXPECT_GT(g[3], g[0]);
}

TEST(LutViewAssist, StripPlan) {
  // lastFirst is the first Y value of the last strip. Four workers take 64 values each, so the
  // last starts at 3 * 64 = 192; eight take 32 each and it starts at 7 * 32 = 224. Counts between
  // two steps fall back to the lower one, and fewer than four processors give a single worker.
  struct Case {
    unsigned processors;
    int workers, lastFirst;
  } cases[] = {{0, 1, 0}, {1, 1, 0}, {3, 1, 0}, {4, 4, 192}, {5, 4, 192}, {6, 6, 210}, {7, 6, 210}, {8, 8, 224},
               {64, 8, 224}};
  for (const Case& c : cases) {
    hlx::lut::StripPlan p = hlx::lut::PlanStrips(c.processors);
    EXPECT_EQ(p.workers, c.workers) << c.processors;
    EXPECT_EQ(p.first[p.workers - 1], c.lastFirst) << c.processors;
  }
  // Six workers take 42 values of Y each; the last also the remaining 4.
  hlx::lut::StripPlan six = hlx::lut::PlanStrips(6);
  for (int w = 0; w < 6; ++w) EXPECT_EQ(six.first[w], 42 * w);
  EXPECT_EQ(256 - six.first[5], 46);
}

// The one-lookup path gives exactly the bytes the pipeline gives, for all
// 2^24 triples, for both renderings.
TEST(LutViewAssist, FullCoverageEqualsRegularPath) {
  const int width = 4096, rows = 4096;
  std::vector<uint8_t> all(size_t(width) * rows * 3);
  // Y is the low byte and changes fastest: i = 0x030201 is the pixel Y 1, Cb 2, Cr 3. 4096 * 4096
  // pixels hold each triple exactly once.
  for (uint32_t i = 0; i < (1u << 24); ++i) {
    all[size_t(i) * 3] = static_cast<uint8_t>(i);
    all[size_t(i) * 3 + 1] = static_cast<uint8_t>(i >> 8);
    all[size_t(i) * 3 + 2] = static_cast<uint8_t>(i >> 16);
  }
  for (uint32_t gamut : {1u, 2u}) {
    Handle regular, table;
    for (void* h : {regular.get(), table.get()}) {
      LogMaterial(h, gamut);
      lut_test::SetOutput(h, 4, 0, 8);
      ASSERT_EQ(PNXLut_SetTovinLOGViewAssistInfo(h, 2), 0u);
    }
    ASSERT_EQ(PNXLut_SetFullCoverageLut(table, 1), 0u);
    // Without this check both handles could take the regular path, and the comparison below would
    // pass without touching the table.
    ASSERT_NE(static_cast<hlx::lut::LutHandle*>(table.get())->refs.fullCoverage, nullptr);
    std::vector<uint8_t> a(all.size()), b(all.size());
    ASSERT_EQ(PNXLut_YUV444_8_Packed_to_RGB(regular, all.data(), width * 3, width, rows, a.data(), width * 3), 0u);
    ASSERT_EQ(PNXLut_YUV444_8_Packed_to_RGB(table, all.data(), width * 3, width, rows, b.data(), width * 3), 0u);
    EXPECT_TRUE(a == b) << "gamut " << gamut;
    // A second handle shares the table made for the first.
    Handle other;
    LogMaterial(other, gamut);
    lut_test::SetOutput(other, 4, 0, 8);
    PNXLut_SetTovinLOGViewAssistInfo(other, 2);
    PNXLut_SetFullCoverageLut(other, 1);
    EXPECT_EQ(static_cast<hlx::lut::LutHandle*>(other.get())->refs.fullCoverage,
              static_cast<hlx::lut::LutHandle*>(table.get())->refs.fullCoverage);
  }
}

// Each case departs from the accepted setup of mode 2, gamut 1 or 2 and layout 4 in one respect.
// The reference in the handle is what counts here; the status of the request is not looked at.
TEST(LutViewAssist, FullCoverageOnlyForTheLogRendering) {
  struct Case {
    uint32_t mode, gamut, layout;
  } cases[] = {{1, 1, 4}, {2, 3, 4}, {2, 1, 1}, {2, 1, 5}};
  for (const Case& c : cases) {
    Handle h;
    LogMaterial(h, c.gamut);
    lut_test::SetOutput(h, c.layout, 0, 8);
    PNXLut_SetTovinLOGViewAssistInfo(h, c.mode);
    PNXLut_SetFullCoverageLut(h, 1);
    EXPECT_EQ(static_cast<hlx::lut::LutHandle*>(h.get())->refs.fullCoverage, nullptr) << c.mode << c.gamut << c.layout;
  }
}

// HDR view assist through the 10-bit entry points.
TEST(LutViewAssist, HdrRenderings) {
  const int w = 16;
  std::vector<uint16_t> y(w), cb(w / 2, 512), cr(w / 2, 512);
  // A luma ramp of 0, 64, ... 960 over neutral chroma (512 at 10 bits). The pitches are in bytes:
  // 16 luma samples take 32, and the 8 samples of a chroma row take 16.
  for (int i = 0; i < w; ++i) y[i] = static_cast<uint16_t>(i * 64);
  const void* planes[3] = {y.data(), cb.data(), cr.data()};
  const int32_t pitches[3] = {w * 2, w, w};
  // Each call makes its own handle, so no mode or key carries over. On a failure the returned
  // buffer has no meaning, so look at status first.
  auto render = [&](int mode, int key, uint32_t& status) {
    Handle h;
    lut_test::SetInput(h, 2, 2, 2, 0);
    lut_test::SetOutput(h, 4, 1, 12);
    PNXLutHDRViewAssistInfo hdr = {mode, key};
    PNXLut_SetHDRViewAssistInfo(h, &hdr);
    std::vector<uint16_t> out(w * 3);
    status = PNXLut_X210toRGB(h, planes, pitches, w, 1, out.data(), w * 6);
    return out;
  };
  uint32_t status = 0;
  // Key 769 is refused in mode 3 although mode 2 takes it further down, so the valid keys depend
  // on the mode.
  render(3, 769, status);
  EXPECT_EQ(status, PNXLUT_E_NO_PIPELINE);
  render(1, 700, status);
  EXPECT_EQ(status, PNXLUT_E_NO_PIPELINE);
  for (int mode : {1, 2, 3}) {
    for (int key : {613, 633, 688, 696, 721, 732}) {
      std::vector<uint16_t> out = render(mode, key, status);
      ASSERT_EQ(status, 0u) << mode << " " << key;
      // Neighbouring steps may share a code, so the ramp is only required not to fall; black must
      // stay at 0.
      for (int i = 1; i < w; ++i) EXPECT_GE(out[i * 3 + 1], out[(i - 1) * 3 + 1]) << mode << " " << key;
      EXPECT_EQ(out[0], 0);
    }
  }
  // Mode 2 scales by the key's gain: key 769 dims the same code more than 613.
  std::vector<uint16_t> low = render(2, 613, status), high = render(2, 769, status);
  ASSERT_EQ(status, 0u);
  // Index 30 is the first channel of pixel 10, whose luma code is 640.
  EXPECT_LT(high[10 * 3], low[10 * 3]);
}

// A worker that cannot be started (here: no memory for it) leaves its strip
// to the calling thread; the table comes out whole and nothing escapes.
TEST(LutViewAssist, FullCoverageFillSurvivesAWorkerThatCannotStart) {
  const int workers = hlx::lut::PlanStrips(hlx::sysinfo::UsableProcessorCount()).workers;
  int calls = 0;
  const hlx::lut::LutThreadStarter failLast = [&](std::function<void()> body) {
    // The starter is called once per worker, so this makes the last strip fail: with four workers,
    // three threads start and the fourth call throws.
    if (++calls == workers) throw std::bad_alloc();
    return std::thread(std::move(body));
  };
  // The fill value makes a skipped strip show up against the reference, which a table of zeros
  // might hide where black is expected.
  std::vector<uint32_t> table(size_t(1) << 24, 0xFFFFFFFFu);
  hlx::lut::FillFullCoverage(hlx::lut::CoreId::L1, table.data(), failLast);
  EXPECT_EQ(calls, workers);
  const uint32_t* reference = hlx::lut::FullCoverageTable(1);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(std::memcmp(table.data(), reference, table.size() * sizeof(uint32_t)), 0);
}

}  // namespace
