// The YCbCr-to-RGB converters: Setup's rules and the settings it hands the
// LUT library, the colour kinds they report, the widening to 16 bits, the
// software v216 path and the sliced conversions against whole frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "app/moviekit/HLXYCbCrToRGBConverter.h"
#include "libs/lut/LutHandle.h"
#include "libs/lut/PNXLUTUtil.h"

namespace {

// Exposes the library context so the tests can read the settings.
class Probe : public HLXYCbCrToRGBConverterImpl {
 public:
  // Null until Setup has made a context, which the tests use to see how far a refused Setup got.
  // The pointer is valid only while the converter lives.
  const hlx::lut::LutHandle* Handle() const { return static_cast<const hlx::lut::LutHandle*>(lutHandle); }
};

// The same seed gives the same bytes on every platform, since the mt19937 sequence is fixed by the
// C++ standard. A failure can therefore be repeated.
std::vector<std::uint8_t> Random(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// X210 planes of 10-bit samples in 16-bit words.
std::vector<std::uint8_t> RandomX210(std::uint64_t w, std::uint64_t h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  // Four bytes a pixel: two for the luma word, and two for the half-width Cb and Cr planes
  // together.
  std::vector<std::uint8_t> v(w * h * 4);
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
    const std::uint32_t s = 64 + rng() % 877;  // 64..940
    // Low byte first: 940 is 0x3AC and is stored as AC 03.
    v[i] = static_cast<std::uint8_t>(s);
    v[i + 1] = static_cast<std::uint8_t>(s >> 8);
  }
  return v;
}

// For a width of 16 the smallest row is 48 bytes at depth 0 and 96 at depth 1, so a pitch of 95 is
// refused. The last column tells when a refusal comes: bad ranges and pitches are turned down
// before a library context exists, an unknown depth after it was made.
TEST(ConverterSetup, RangeAndPitchRules) {
  struct Case {
    bool inputFull, applyLut, outputFull;
    std::int32_t depth;
    std::uint64_t pitch;
    bool ok;
    std::uint64_t pitchUsed;
    bool contextMade;
  } cases[] = {
      {true, false, false, 0, 0, false, 0, false},    // full-range input, limited output
      {false, true, false, 0, 0, false, 0, false},    // the LUT, limited output
      {false, false, false, 0, 0, true, 48, true},    // video range kept
      {true, false, true, 0, 0, true, 48, true},      // pitch 0: width x 3
      {false, false, true, 1, 0, true, 96, true},     // pitch 0: width x 6
      {false, false, true, 1, 95, false, 0, false},   // a pitch below the row
      {false, false, true, 1, 128, true, 128, true},  // a wider pitch is kept
      {false, false, true, 2, 0, false, 0, true},     // no such depth
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inputFull << c.applyLut << c.outputFull << " depth " << c.depth << " pitch "
                                    << c.pitch);
    Probe p;
    EXPECT_EQ(p.Setup(0, c.inputFull, c.applyLut, 16, 4, c.depth, c.outputFull, c.pitch), c.ok);
    EXPECT_EQ(p.Handle() != nullptr, c.contextMade);
    // The pitch has a meaning only after an accepted Setup, so refused rows skip this check.
    if (c.ok) {
      EXPECT_EQ(p.GetOutputPitch(), c.pitchUsed);
    }
  }
}

// Two settings depend on more than the kind. The range mode is 3 for video-range input and 0 for
// full range. The colour-space mode is the conversion-only one just for full-range input without
// the LUT; video range or the LUT selects the sRGB matching mode.
TEST(ConverterSetup, KindsGiveTheLibrarySettings) {
  struct Case {
    std::int32_t kind;
    bool inputFull, applyLut;
    std::uint32_t matrix, gamut, gamma, range;
    std::uint32_t rangeMode, colorSpaceMode;
    bool viewAssist;
  } cases[] = {
      {0, false, false, 0, 1, 0, 3, 3, COLOR_SPACE_SRGB_MATCHING, false},
      {0, true, false, 0, 1, 0, 0, 0, COLOR_SPACE_CONVERTSION_ONLY, false},
      {0, true, true, 0, 1, 0, 0, 0, COLOR_SPACE_SRGB_MATCHING, false},
      {2, true, false, 2, 2, 1, 0, 0, COLOR_SPACE_CONVERTSION_ONLY, false},
      {5, true, true, 0, 3, 4, 0, 0, COLOR_SPACE_SRGB_MATCHING, false},
      {6, false, false, 2, 2, 0, 3, 3, COLOR_SPACE_SRGB_MATCHING, false},
      {7, false, false, 2, 2, 2, 3, 3, COLOR_SPACE_SRGB_MATCHING, true},   // PQ
      {8, false, false, 2, 2, 5, 3, 3, COLOR_SPACE_SRGB_MATCHING, true},   // HLG
      {12, true, true, 0, 1, 6, 0, 0, COLOR_SPACE_SRGB_MATCHING, false},
      {17, true, true, 0, 3, 7, 0, 0, COLOR_SPACE_SRGB_MATCHING, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    Probe p;
    ASSERT_TRUE(p.Setup(c.kind, c.inputFull, c.applyLut, 16, 4, 1, true, 0));
    // Refers into the converter's own context, so it must not outlive p. No frame is converted
    // here: the values are as Setup left them.
    const hlx::lut::LutHandle& h = *p.Handle();
    EXPECT_EQ(h.input.matrix, c.matrix);
    EXPECT_EQ(h.input.gamut, c.gamut);
    EXPECT_EQ(h.input.gamma, c.gamma);
    EXPECT_EQ(h.input.range, c.range);
    EXPECT_EQ(h.rangeConversion, c.rangeMode);
    EXPECT_EQ(h.colorSpaceMode, c.colorSpaceMode);
    EXPECT_EQ(h.output.layout, 4u);
    EXPECT_EQ(h.output.componentType, 1u);
    EXPECT_EQ(h.output.bitsPerComponent, 16u);
    EXPECT_EQ(h.output.maxValue, 65535u);
    EXPECT_EQ(h.rgbOrder, 4u);
    EXPECT_EQ(h.lutEnabled, c.applyLut ? 1 : 0);
    // Compares two truths, so kinds without view assist must have some mode other than 100, but
    // which one is not checked.
    EXPECT_EQ(h.hdr.mode == 100, c.viewAssist);
  }
  // Outside the table: refused after the context was made (the destructor
  // still releases it).
  for (std::int32_t kind : {18, -1}) {
    Probe p;
    EXPECT_FALSE(p.Setup(kind, true, false, 16, 4, 0, true, 0));
    EXPECT_NE(p.Handle(), nullptr);
    // A refused kind is not stored: GetKind still gives -1 after Setup was called with 18.
    EXPECT_EQ(p.GetKind(), -1);
  }
}

// Without the LUT the report follows the kind, so kind 4 gives gamut 2, gamma 5, matrix 2. With
// the LUT the picture has already been brought to one output, and kinds 4 and 17 both report 1, 1,
// 1.
TEST(ConverterColourInfo, ReportedKinds) {
  struct Case {
    std::int32_t kind;
    bool applyLut;
    std::int32_t gamut, gamma, matrix;
  } cases[] = {
      {0, false, 1, 1, 1},  {1, false, 1, 3, 1},  {2, false, 2, 3, 2},  {3, false, 1, 5, 1},  {4, false, 2, 5, 2},
      {5, false, 3, 5, 1},  {6, false, 2, 1, 2},  {7, false, 2, 2, 2},  {8, false, 2, 6, 2},  {9, false, 1, 4, 1},
      {10, false, 2, 4, 2}, {11, false, 3, 4, 1}, {12, false, 1, 4, 1}, {13, false, 2, 4, 2}, {14, false, 3, 4, 1},
      {15, false, 1, 5, 1}, {16, false, 2, 5, 2}, {17, false, 3, 5, 1}, {4, true, 1, 1, 1},   {17, true, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " lut " << c.applyLut);
    HLXYCbCrToRGBConverterImpl conv;
    ASSERT_TRUE(conv.Setup(c.kind, true, c.applyLut, 16, 4, 1, true, 0));
    // Started at -9 because -1 is what the getter itself writes when it has nothing to report; a
    // value left unwritten stays recognisable.
    std::int32_t depth = -9, gamut = -9, gamma = -9, matrix = -9;
    bool full = false;
    ASSERT_TRUE(conv.GetOutputColorInfo(&depth, &full, &gamut, &gamma, &matrix));
    EXPECT_EQ(depth, 1);
    EXPECT_TRUE(full);
    EXPECT_EQ(gamut, c.gamut);
    EXPECT_EQ(gamma, c.gamma);
    EXPECT_EQ(matrix, c.matrix);
    // Each output pointer is optional, and passing none still succeeds.
    EXPECT_TRUE(conv.GetOutputColorInfo(nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  HLXYCbCrToRGBConverterImpl unset;
  std::int32_t depth = 7;
  EXPECT_FALSE(unset.GetOutputColorInfo(&depth, nullptr, nullptr, nullptr, nullptr));
  // The failing call still writes: the 7 is replaced by -1, so callers cannot rely on their old
  // value surviving.
  EXPECT_EQ(depth, -1);
}

// Widening repeats the byte in both halves of the word, which equals a multiplication by 257: 128
// becomes 32896 and 255 becomes 65535. A plain shift by 8 would stop at 65280 and miss full white.
TEST(ConverterWidening, SixteenBitNV12IsTheEightBitFrameTimes257) {
  constexpr std::uint64_t w = 64, h = 18;
  const auto nv12 = Random(w * h * 3 / 2, 3);
  for (bool threaded : {false, true}) {
    SCOPED_TRACE(threaded ? "threaded" : "whole");
    // Both kinds of converter are held through the base type, so the same checks serve the
    // whole-frame and the threaded run.
    std::unique_ptr<HLXYCbCrToRGBConverterImpl> eight, sixteen;
    if (threaded) {
      eight = HLXYCbCrToRGBThreadConverterImpl::Create(3);
      sixteen = HLXYCbCrToRGBThreadConverterImpl::Create(3);
    } else {
      eight = std::make_unique<HLXYCbCrToRGBConverterImpl>();
      sixteen = std::make_unique<HLXYCbCrToRGBConverterImpl>();
    }
    ASSERT_TRUE(eight && sixteen);
    ASSERT_TRUE(eight->Setup(0, false, false, w, h, 0, true, 0));
    ASSERT_TRUE(sixteen->Setup(0, false, false, w, h, 1, true, 0));
    std::vector<std::uint8_t> rgb24(w * h * 3), rgb48(w * h * 6);
    ASSERT_TRUE(eight->ConvertNV12(nv12.data(), rgb24.data()));
    ASSERT_TRUE(sixteen->ConvertNV12(nv12.data(), rgb48.data()));
    // Guards the random input: without a 255 somewhere in the output, the loop would pass without
    // having tested the top of the range.
    bool sawWhite = false;
    for (std::size_t i = 0; i < rgb24.size(); ++i) {
      const std::uint16_t wide = static_cast<std::uint16_t>(rgb48[2 * i] | (rgb48[2 * i + 1] << 8));
      ASSERT_EQ(wide, (rgb24[i] << 8) | rgb24[i]) << "component " << i;
      sawWhite |= rgb24[i] == 255;
    }
    EXPECT_TRUE(sawWhite);  // 255 became 65535
  }
  HLXYCbCrToRGBConverterImpl conv;
  ASSERT_TRUE(conv.Setup(0, true, false, 40, 2, 1, true, 0));
  // Tight rows of 40 pixels, 120 bytes in and 240 out, for two rows. The component at source index
  // 5 lands in destination bytes 10 and 11.
  std::vector<std::uint8_t> src(40 * 3 * 2), dst(40 * 6 * 2);
  for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<std::uint8_t>(i * 7);
  src[5] = 255;
  ASSERT_TRUE(conv.ExpandRGB24ToRGB48(src.data(), 40 * 3, dst.data(), 40 * 6));
  EXPECT_EQ(dst[10], 0xFF);
  EXPECT_EQ(dst[11], 0xFF);
  for (std::size_t i = 0; i < src.size(); ++i)
    EXPECT_EQ(dst[2 * i] | (dst[2 * i + 1] << 8), src[i] * 257) << i;
}

TEST(ConverterSlices, SlicedFramesEqualWholeFrames) {
  struct Case {
    const char* name;
    std::uint64_t w, h;
    bool x210;
    std::int32_t kind, depth;
  } cases[] = {
      {"NV12 8-bit", 96, 34, false, 0, 0}, {"NV12 16-bit", 96, 34, false, 6, 1},
      {"X210 16-bit", 96, 34, true, 0, 1}, {"X210 8-bit BT.2020", 96, 34, true, 6, 0},
      {"two rows", 32, 2, false, 0, 1},    {"X210 two rows", 32, 2, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto src = c.x210 ? RandomX210(c.w, c.h, 5) : Random(c.w * c.h * 3 / 2, 5);
    // For 96 pixels this is 304 bytes at depth 0 and 592 at depth 1, so a slice that placed its
    // rows by width instead of pitch would land in the wrong place.
    const std::uint64_t pitch = CalcRGBRowBytes(c.depth, c.w) + 16;  // a pitch wider than the row
    HLXYCbCrToRGBConverterImpl whole;
    ASSERT_TRUE(whole.Setup(c.kind, false, false, c.w, c.h, c.depth, true, pitch));
    // Both buffers start with the same fill, so the comparison of whole buffers also catches a
    // converter that alone writes into the padding.
    std::vector<std::uint8_t> expected(pitch * c.h, 0xA5);
    ASSERT_TRUE(c.x210 ? whole.ConvertX210(src.data(), expected.data()) : whole.ConvertNV12(src.data(), expected.data()));
    // The 34 rows hold 17 NV12 chroma rows, which 2, 5 and 16 workers cannot share evenly. With 64
    // there are more workers than rows, and the two-row frames have fewer rows than most of these
    // counts.
    for (std::uint32_t workers : {1u, 2u, 5u, 16u, 64u}) {
      SCOPED_TRACE(testing::Message() << workers << " workers");
      auto sliced = HLXYCbCrToRGBThreadConverterImpl::Create(workers);
      ASSERT_TRUE(sliced);
      ASSERT_TRUE(sliced->Setup(c.kind, false, false, c.w, c.h, c.depth, true, pitch));
      std::vector<std::uint8_t> out(pitch * c.h, 0xA5);
      ASSERT_TRUE(c.x210 ? sliced->ConvertX210(src.data(), out.data()) : sliced->ConvertNV12(src.data(), out.data()));
      EXPECT_EQ(out, expected);
    }
  }
}

// NV12 made only where a transform reads: every pixel of the runs as the
// whole frame has it, every other byte as it was, for kinds with and
// without the range tables, runs starting anywhere a block
// does, one reaching an odd row end, and a set of another size refused.
TEST(ConverterSlices, SourceReadsAreTheWholeFramesPixels) {
  struct Case {
    const char* name;
    std::uint64_t w, h;
    std::int32_t kind;
    bool inputFull, applyLut;
  } cases[] = {
      {"BT.709 video range", 200, 34, 0, false, false},
      {"BT.2020 full range", 200, 34, 6, true, false},
      {"BT.2020 video range", 200, 34, 6, false, false},
      {"odd width", 203, 7, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra row of bytes is for the odd height: 7 luma rows need 4 chroma rows, while the 3 /
    // 2 formula leaves room for about three and a half.
    const auto src = Random(c.w * c.h * 3 / 2 + c.w, 9);
    const std::uint64_t pitch = c.w * 3 + 8;
    HLXYCbCrToRGBConverterImpl whole;
    ASSERT_TRUE(whole.Setup(c.kind, c.inputFull, c.applyLut, c.w, c.h, 0, true, pitch));
    std::vector<std::uint8_t> expected(pitch * c.h, 0xA5);
    ASSERT_TRUE(whole.ConvertNV12(src.data(), expected.data()));
    hlx::optra::HLXSourceReads reads(static_cast<std::uint32_t>(c.w), static_cast<std::uint32_t>(c.h));
    for (std::int64_t y = 0; y < std::int64_t(c.h); ++y) {
      // Mark takes inclusive ends. In the 200-pixel frames the right end passes the last column
      // from row 16 on (60 + 9 * 16 = 204). The check below indexes a vector of c.w entries with
      // the runs, so it depends on them being clipped to the row.
      reads.Mark(17 + 5 * y, 60 + 9 * y, y, y);  // one run moving along
      // Leaves every third row without this second run, so rows with and without a read at their
      // end are both covered.
      if (y % 3 != 0) reads.Mark(150, std::int64_t(c.w) - 1, y, y);  // to the row's end
    }
    reads.Mark(0, 3, 0, 0);
    auto sliced = HLXYCbCrToRGBThreadConverterImpl::Create(5);
    ASSERT_TRUE(sliced);
    ASSERT_TRUE(sliced->Setup(c.kind, c.inputFull, c.applyLut, c.w, c.h, 0, true, pitch));
    HLXYCbCrToRGBConverterImpl single;
    ASSERT_TRUE(single.Setup(c.kind, c.inputFull, c.applyLut, c.w, c.h, 0, true, pitch));
    for (HLXYCbCrToRGBConverterImpl* conv : {static_cast<HLXYCbCrToRGBConverterImpl*>(sliced.get()), &single}) {
      // Another fill than the 0xA5 of the whole frame, so padding copied over from such a frame
      // would be noticed.
      std::vector<std::uint8_t> out(pitch * c.h, 0x3C);
      ASSERT_TRUE(conv->ConvertNV12Reads(src.data(), out.data(), reads));
      std::uint64_t made = 0;
      for (std::uint64_t y = 0; y < c.h; ++y) {
        // Rebuilt from ForEachRun, not from the marks above, because the stored runs may be wider
        // than what was marked. Their ends are exclusive here.
        std::vector<bool> in(c.w, false);
        reads.ForEachRun(static_cast<std::uint32_t>(y), [&](std::uint32_t begin, std::uint32_t end) {
          for (std::uint32_t x = begin; x < end; ++x) in[x] = true;
        });
        for (std::uint64_t b = 0; b < pitch; ++b) {
          // A byte counts as converted when its pixel lies in a run and inside the even part of
          // the width. At width 203 that part ends at 202, so column 202 must keep the fill even
          // where it was marked.
          const bool pixel = b < 3 * c.w && in[b / 3] && (b / 3 < c.w / 2 * 2);
          made += pixel;
          ASSERT_EQ(out[y * pitch + b], pixel ? expected[y * pitch + b] : 0x3C) << y << ", byte " << b;
        }
      }
      // Without a converted byte the loop would have compared nothing but fill.
      EXPECT_GT(made, 0u);
    }
  }
  HLXYCbCrToRGBConverterImpl conv;
  ASSERT_TRUE(conv.Setup(0, false, false, 32, 4, 0, true, 0));
  std::vector<std::uint8_t> src(32 * 6), out(32 * 12);
  // The reads describe 6 rows and the converter 4, so the call must fail.
  EXPECT_FALSE(conv.ConvertNV12Reads(src.data(), out.data(), hlx::optra::HLXSourceReads(32, 6)));
  HLXYCbCrToRGBConverterImpl wide;
  ASSERT_TRUE(wide.Setup(0, false, false, 32, 4, 1, true, 0));
  // Here the sizes agree, and the 16-bit depth is the reason for refusal. The output buffer holds
  // an 8-bit frame only (384 bytes where 768 would be needed), so the refusal has to come before
  // any write.
  EXPECT_FALSE(wide.ConvertNV12Reads(src.data(), out.data(), hlx::optra::HLXSourceReads(32, 4)));
}

// A thread converter whose library context the test can spoil.
class ThreadProbe : public HLXYCbCrToRGBThreadConverterImpl {
 public:
  ThreadProbe() : HLXYCbCrToRGBThreadConverterImpl(4) {}
  // Not const, unlike the accessor of Probe, because the test changes settings after Setup.
  hlx::lut::LutHandle* Handle() { return static_cast<hlx::lut::LutHandle*>(lutHandle); }
};

TEST(ConverterSlices, ALibraryRefusalFailsTheFrame) {
  std::vector<std::uint8_t> buffer(64);
  // Never set up, so both calls must fail without a frame size to go by.
  ThreadProbe unset;
  EXPECT_FALSE(unset.ConvertX210(buffer.data(), buffer.data()));
  EXPECT_FALSE(unset.ConvertNV12(buffer.data(), buffer.data()));

  ThreadProbe sliced;
  ASSERT_TRUE(sliced.Setup(0, false, false, 8, 16, 1, true, 0));
  std::vector<std::uint8_t> x210 = RandomX210(8, 16, 1), nv12 = Random(8 * 16 * 3 / 2, 1), out(8 * 16 * 6);
  // The same converter and buffers succeed first, which ties the later failures to the two changed
  // settings.
  ASSERT_TRUE(sliced.ConvertX210(x210.data(), out.data()));
  ASSERT_TRUE(sliced.ConvertNV12(nv12.data(), out.data()));
  // A colour-space mode no 10-bit pipeline serves, an RGB order the 8-bit
  // path does not write: the library refuses every slice.
  sliced.Handle()->colorSpaceMode = 0x1234;
  sliced.Handle()->rgbOrder = 3;
  // The slices run on workers, so their failure must be carried back into the return value of the
  // frame.
  EXPECT_FALSE(sliced.ConvertX210(x210.data(), out.data()));
  EXPECT_FALSE(sliced.ConvertNV12(nv12.data(), out.data()));
}

TEST(ConverterV216, SoftwarePathWritesEightBitRGB) {
  // The order of the first three words of a V216 pair. The fourth is the second pixel's luma, and
  // both pixels share one Cb and Cr.
  struct Pixel {
    std::uint16_t cb, y, cr;
  };
  struct Case {
    const char* name;
    std::int32_t kind;
    bool full;
    Pixel in;
    // Checked within one step. The video-range inputs are 8-bit codes times 256: 60160 is 235 and
    // 4096 is 16, the ends of the luma range. A luma of 1000 lies below black and must clamp to 0,
    // not wrap.
    std::uint8_t rgb[3];
  } cases[] = {
      {"full-range white", 0, true, {32768, 65535, 32768}, {255, 255, 255}},
      {"video-range white", 0, false, {32768, 60160, 32768}, {255, 255, 255}},
      {"video-range black", 0, false, {32768, 4096, 32768}, {0, 0, 0}},
      {"below black clamps", 0, false, {32768, 1000, 32768}, {0, 0, 0}},
      // BT.709 red in video range (Y 63, Cb 102, Cr 240 at 8 bits, times 256).
      {"BT.709 red", 0, false, {26112, 16128, 61440}, {254, 0, 0}},
      {"BT.2020 grey", 6, true, {32768, 32768, 32768}, {127, 127, 127}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HLXYCbCrToRGBConverterImpl conv;
    // 16-bit output configured: the software path still writes 3 bytes a pixel.
    ASSERT_TRUE(conv.Setup(c.kind, c.full, false, 4, 2, 1, true, 0));
    std::vector<std::uint8_t> src;
    // One turn writes a pair of pixels in 8 bytes, so four turns fill the 32 bytes of the 4 x 2
    // frame.
    for (int i = 0; i < 4; ++i) {  // two pairs a row, two rows
      for (std::uint16_t v : {c.in.cb, c.in.y, c.in.cr, c.in.y}) {
        src.push_back(static_cast<std::uint8_t>(v));
        src.push_back(static_cast<std::uint8_t>(v >> 8));
      }
    }
    std::vector<std::uint8_t> dst(4 * 6 * 2, 0xEE);
    ASSERT_TRUE(conv.ConvertV216(src.data(), dst.data()));
    for (int row = 0; row < 2; ++row) {
      for (int x = 0; x < 4; ++x)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(dst[row * 24 + x * 3 + k], c.rgb[k], 1) << row << "," << x << "," << k;
      // The pitch stays at the 24 bytes of a 16-bit row although 12 are written, so the rest of
      // the row must keep its fill.
      for (int b = 12; b < 24; ++b) EXPECT_EQ(dst[row * 24 + b], 0xEE);  // past 3 bytes a pixel
    }
  }
}

// Three bytes a pixel at depth 0, six at depth 1. Any other depth tested here gives 0, so a caller
// must check for 0 before using the result as a size.
TEST(ConverterRowBytes, ByDepth) {
  EXPECT_EQ(CalcRGBRowBytes(0, 3840), 11520u);
  EXPECT_EQ(CalcRGBRowBytes(1, 3840), 23040u);
  EXPECT_EQ(CalcRGBRowBytes(2, 3840), 0u);
  EXPECT_EQ(CalcRGBRowBytes(-1, 3840), 0u);
}

}  // namespace
