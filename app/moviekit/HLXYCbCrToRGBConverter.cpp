/*
 * Turns YCbCr frames into RGB through one PNXLut context, except v216, which is computed here in
 * floating point. Setup has to succeed first: it turns a conversion kind into library settings and
 * then stores the size, depth and pitch that the conversions read. X210, NV12 and the widening to
 * 16 bits come down to functions over a range of rows, which the plain class calls once for the
 * whole height and the thread class calls band by band from its pool. At depth 1, NV12 and YUY2
 * pass through a reused 8-bit frame that is then widened.
 */
#include "app/moviekit/HLXYCbCrToRGBConverter.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/foundation/MyThreadTask.h"
#include "app/moviekit/HLXRowBandTask.h"
#include "libs/lut/PNXLUTUtil.h"

namespace {

// Indexed by conversion kind, so the order of the rows must not change. The columns follow
// HLXConversionKindRow. The reported gamut equals the library's gamut in every row, but the
// reported gamma is numbered differently: library gamma 1 is reported as 3, and both 3 and 6 are
// reported as 4.
constexpr HLXConversionKindRow kKinds[18] = {
    {0, 1, 0, 1, 1, false}, {0, 1, 1, 1, 3, false}, {2, 2, 1, 2, 3, true},  {0, 1, 4, 1, 5, false},
    {2, 2, 4, 2, 5, true},  {0, 3, 4, 3, 5, false}, {2, 2, 0, 2, 1, true},  {2, 2, 2, 2, 2, true},
    {2, 2, 5, 2, 6, true},  {0, 1, 3, 1, 4, false}, {2, 2, 3, 2, 4, true},  {0, 3, 3, 3, 4, false},
    {0, 1, 6, 1, 4, false}, {2, 2, 6, 2, 4, true},  {0, 3, 6, 3, 4, false}, {0, 1, 7, 1, 5, false},
    {2, 2, 7, 2, 5, true},  {0, 3, 7, 3, 5, false},
};

const char* MatrixName(std::uint32_t v) {
  switch (v) {
    case 0: return "MATRIX_BT709";
    case 1: return "MATRIX_BT601";
    case 2: return "MATRIX_BT2020_non_constant";
    default: return "MATRIX_UNKNOWN";
  }
}

const char* GamutName(std::uint32_t v) {
  switch (v) {
    case 0: return "GAMUT_DEFAULT";
    case 1: return "GAMUT_BT709";
    case 2: return "GAMUT_BT2020";
    case 3: return "GAMUT_KinoraGamut";
    default: return "GAMUT_UNKNOWN";
  }
}

const char* GammaName(std::uint32_t v) {
  static const char* const names[] = {"GAMMA_DEFAULT",   "GAMMA_TOVINLOG",       "GAMMA_PQ",
                                      "GAMMA_TOVINLOG2", "GAMMA_TOVINLOG3",      "GAMMA_HLG",
                                      "GAMMA_ZRVC_TOVINLOG2", "GAMMA_ZRVC_TOVINLOG3"};
  return v < 8 ? names[v] : "GAMMA_UNKNOWN";
}

const char* RangeName(std::uint32_t v) {
  switch (v) {
    case 0: return "RANGE_FULL";
    case 2: return "RANGE_LIMITED";
    case 3: return "RANGE_VIDEO";
    default: return "RANGE_UNKNOWN";
  }
}

// The reported matrix kind follows the reported gamut.
std::int32_t MatrixKindForGamut(std::int32_t gamut) { return gamut == 2 ? 2 : 1; }

// One row of 8-bit components widened to 16 bits: (v << 8) | v.
void ExpandRow(const std::uint8_t* src, std::uint16_t* dst, std::uint64_t components) {
  std::uint64_t i = 0;
  for (; i + 16 <= components; i += 16) {
    // Interleaving a register with itself puts each byte into both halves of a 16-bit lane, so
    // 0x12 becomes 0x1212. The unaligned load and stores let a row start at any address.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi8(v, v));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8), _mm_unpackhi_epi8(v, v));
  }
  // The components left over after the blocks of 16: a row of 10 pixels has 30, so 16 go through
  // the registers and 14 through here. Multiplying by 257 gives the same result as the
  // interleaving.
  for (; i < components; ++i) dst[i] = static_cast<std::uint16_t>(src[i] * 257u);
}

}  // namespace

HLXYCbCrToRGBConverter::~HLXYCbCrToRGBConverter() = default;
HLXYCbCrToRGBConverterEx::~HLXYCbCrToRGBConverterEx() = default;

std::uint64_t CalcRGBRowBytes(std::int32_t outputDepth, std::uint64_t width) {
  if (outputDepth == 0) return width * 3;
  if (outputDepth == 1) return width * 6;
  return 0;
}

const HLXConversionKindRow* FindConversionKind(std::int32_t kind) {
  if (kind < 0 || kind > 17) return nullptr;
  return &kKinds[kind];
}

// Derived parts are destroyed first, so the thread variant has already let go of its pool when the
// context its workers share is released here.
HLXYCbCrToRGBConverterImpl::~HLXYCbCrToRGBConverterImpl() {
  if (lutHandle != nullptr) PNXLut_Release(lutHandle);
  lutHandle = nullptr;
}

bool HLXYCbCrToRGBConverterImpl::Setup(std::int32_t newKind, bool newInputFullRange, bool newApplyLut,
                                       std::uint64_t newWidth, std::uint64_t newHeight, std::int32_t newOutputDepth,
                                       bool newOutputFullRange, std::uint64_t pitch) {
  // Output that is not full range is accepted only for video-range input without the LUT; every
  // other combination must ask for full range.
  if ((newInputFullRange || newApplyLut) && !newOutputFullRange) return false;
  // The library takes sizes and pitches as 32-bit values; a frame beyond
  // them (or without pixels) is refused here rather than cut there.
  if (newWidth == 0 || newHeight == 0 || newHeight > INT32_MAX || newWidth * 6 > INT32_MAX || pitch > INT32_MAX)
    return false;
  // This is 0 for an unknown depth, which therefore passes the pitch test below and is refused
  // later, where the output format is chosen.
  const std::uint64_t rowBytes = CalcRGBRowBytes(newOutputDepth, newWidth);
  if (pitch != 0 && pitch < rowBytes) return false;
  const std::uint64_t pitchToUse = pitch != 0 ? pitch : rowBytes;

  // The context is made once and kept even when a later step fails, so another Setup call reuses
  // it and the destructor releases it.
  if (lutHandle == nullptr && PNXLut_Init(&lutHandle) != 0) return false;
  const HLXConversionKindRow* row = FindConversionKind(newKind);
  if (row == nullptr) return false;  // the context stays with the object
  PNXLutInputColorInfo input{row->matrix, row->gamut, row->gamma, newInputFullRange ? RANGE_FULL : RANGE_VIDEO};
  DebugPrint("InputColor : %s, %s, %s, %s \n", MatrixName(input.matrix), GamutName(input.gamut),
             GammaName(input.gamma), RangeName(input.range));
  if (PNXLut_SetInputColorInfo(lutHandle, &input) != 0) return false;
  if (input.matrix != MATRIX_BT2020_non_constant && PNXLut_SetMatrixYUVtoRGB(lutHandle, input.matrix) != 0)
    return false;
  // The library is asked to convert the range only from video-range input to full-range output.
  // Full to full and video to video need no conversion, and full to video was refused at the top.
  const std::uint32_t rangeMode = newOutputFullRange && !newInputFullRange ? PNXLUT_RANGE_VIDEO : PNXLUT_RANGE_NONE;
  if (PNXLut_SetRangeConversion(lutHandle, rangeMode) != 0) return false;

  std::uint32_t bits = 0, maximum = 0, componentType = 0;
  if (newOutputDepth == 0) {
    bits = 8, maximum = 255, componentType = COMPONENT_TYPE_U8;
  } else if (newOutputDepth == 1) {
    bits = 16, maximum = 65535, componentType = COMPONENT_TYPE_U16;
  } else {
    return false;
  }
  const PNXLutOutputRgbFormat output{COLOR_RGB, componentType, BYTE_ORDER_LE, bits, maximum};
  // Matching is chosen when the LUT is on or the range is being expanded. Full-range input without
  // the LUT gets plain conversion, as does video range kept as video range.
  const bool matching = newApplyLut || rangeMode == PNXLUT_RANGE_VIDEO;
  const std::uint32_t colorSpaceMode = matching ? COLOR_SPACE_SRGB_MATCHING : COLOR_SPACE_CONVERTSION_ONLY;
  DebugPrint("OutputRGB : %s, %s, %s, %dbits, %s \n", "COLOR_RGB",
             componentType == COMPONENT_TYPE_U8 ? "COMPONENT_TYPE_U8" : "COMPONENT_TYPE_U16", "BYTE_ORDER_LE",
             static_cast<int>(bits), matching ? "COLOR_SPACE_SRGB_MATCHING" : "COLOR_SPACE_CONVERTSION_ONLY");
  if (PNXLut_SetOutputRgbFormat(lutHandle, &output, colorSpaceMode) != 0) return false;
  if (PNXLut_SetRgbOrder(lutHandle, COLOR_RGB) != 0) return false;
  DebugPrint("ApplyLUT : %s \n", newApplyLut ? "ON" : "off");
  if (PNXLut_EnableLut(lutHandle, newApplyLut ? 1 : 0) != 0) return false;
  // Of the table's kinds only 7 and 8 carry these gammas, so the other kinds skip this call.
  if (input.gamma == GAMMA_PQ || input.gamma == GAMMA_HLG) {
    const PNXLutHDRViewAssistInfo viewAssist{100, 0};
    if (PNXLut_SetHDRViewAssistInfo(lutHandle, &viewAssist) != 0) return false;
  }

  // The fields are stored only after every library call has succeeded. A first Setup that fails
  // thus leaves kind at -1, which the conversions take as not set up and refuse.
  kind = newKind;
  inputFullRange = newInputFullRange;
  outputFullRange = newOutputFullRange;
  applyLut = newApplyLut;
  width = newWidth;
  height = newHeight;
  outputDepth = newOutputDepth;
  outputPitch = pitchToUse;
  // The scratch frame was sized for the former width and height, so it is dropped and made anew
  // when next needed.
  eightBitFrame.reset();
  return true;
}

bool HLXYCbCrToRGBConverterImpl::ConvertX210Rows(const std::uint8_t* src, std::uint8_t* dst, std::uint64_t first,
                                                 std::uint64_t rows) {
  // Counted in samples. At 1920 x 1080 this is 2073600, so the Cb plane starts at byte 4147200 and
  // the Cr plane at 6220800. A chroma row holds width / 2 samples of two bytes, hence its pitch of
  // width bytes. Chroma has as many rows as luma, so a range may start on any row.
  const std::uint64_t plane = width * height;
  const void* planes[3] = {src + first * 2 * width, src + 2 * plane + first * width, src + 3 * plane + first * width};
  const std::int32_t pitches[3] = {static_cast<std::int32_t>(2 * width), static_cast<std::int32_t>(width),
                                   static_cast<std::int32_t>(width)};
  return PNXLut_X210toRGB(lutHandle, planes, pitches, static_cast<std::int32_t>(width), static_cast<std::int32_t>(rows),
                          dst + first * outputPitch, static_cast<std::int32_t>(outputPitch)) == 0;
}

bool HLXYCbCrToRGBConverterImpl::ConvertNV12Rows(const std::uint8_t* src, std::uint8_t* dst, std::uint64_t dstPitch,
                                                 std::uint64_t first, std::uint64_t rows) {
  // Two luma rows share one chroma row, so first has to be even: a band from row 32 starts at
  // chroma row 16. From an odd row the pairing within the band would be shifted by one.
  const void* planes[2] = {src + first * width, src + width * height + (first / 2) * width};
  return PNXLut_NV12toRGB(lutHandle, planes, static_cast<std::int32_t>(width), static_cast<std::int32_t>(width),
                          static_cast<std::int32_t>(rows), dst + first * dstPitch, static_cast<std::int32_t>(dstPitch),
                          static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(height)) == 0;
}

bool HLXYCbCrToRGBConverterImpl::ConvertNV12ReadRows(const std::uint8_t* src, std::uint8_t* dst,
                                                     const hlx::optra::HLXSourceReads& reads, std::uint64_t first,
                                                     std::uint64_t rows) {
  const std::uint8_t* chroma = src + width * height;
  bool ok = true;
  // Both the loop and the callback test ok. ForEachRun is not broken off from inside, so after a
  // failure the remaining runs of the row are passed over without a library call.
  for (std::uint64_t y = first; y < first + rows && ok; ++y) {
    // Each run on its own: a pixel's colour comes from its own pair of
    // columns and the chroma rows of its row alone, and every run starts
    // on an even column.
    reads.ForEachRun(static_cast<std::uint32_t>(y), [&](std::uint32_t begin, std::uint32_t end) {
      // The column serves as a byte offset in both planes, since each pair of pixels has two luma
      // bytes and one Cb/Cr pair. For row 7 and begin 10 the chroma comes from row 3, byte 10, the
      // Cb of the sixth pair. An odd begin would land on a Cr byte and swap the two. The output
      // offset is 10 * 3 = 30 bytes into the row.
      const void* planes[2] = {src + y * width + begin, chroma + (y / 2) * width + begin};
      ok = ok && PNXLut_NV12toRGB(lutHandle, planes, static_cast<std::int32_t>(width),
                                  static_cast<std::int32_t>(end - begin), 1, dst + y * outputPitch + begin * 3,
                                  static_cast<std::int32_t>(outputPitch), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(height)) == 0;
    });
  }
  return ok;
}

bool HLXYCbCrToRGBConverterImpl::ConvertNV12Reads(const void* src, void* dst, const hlx::optra::HLXSourceReads& reads) {
  // ReadsFit also covers the test for a converter that is not set up, and the equal sizes keep the
  // runs' offsets inside the frame.
  if (src == nullptr || dst == nullptr || !ReadsFit(reads)) return false;
  return ConvertNV12ReadRows(static_cast<const std::uint8_t*>(src), static_cast<std::uint8_t*>(dst), reads, 0, height);
}

void HLXYCbCrToRGBConverterImpl::ExpandRows(const std::uint8_t* src, std::uint64_t srcPitch, std::uint8_t* dst,
                                            std::uint64_t dstPitch, std::uint64_t first, std::uint64_t rows) {
  for (std::uint64_t y = first; y < first + rows; ++y)
    ExpandRow(src + y * srcPitch, reinterpret_cast<std::uint16_t*>(dst + y * dstPitch), width * 3);
}

std::uint8_t* HLXYCbCrToRGBConverterImpl::EightBitFrame() {
  // Rows are packed at width * 3 bytes, whatever the output pitch. A failed allocation gives null,
  // which the callers turn into false.
  if (!eightBitFrame) eightBitFrame.reset(new (std::nothrow) std::uint8_t[width * 3 * height]);
  return eightBitFrame.get();
}

bool HLXYCbCrToRGBConverterImpl::ConvertX210(const void* src, void* dst) {
  if (src == nullptr || dst == nullptr || kind < 0) return false;
  return ConvertX210Rows(static_cast<const std::uint8_t*>(src), static_cast<std::uint8_t*>(dst), 0, height);
}

bool HLXYCbCrToRGBConverterImpl::ConvertNV12ToBuffer(const void* src, void* dst, std::uint64_t dstPitch) {
  if (src == nullptr || dst == nullptr || kind < 0) return false;
  return ConvertNV12Rows(static_cast<const std::uint8_t*>(src), static_cast<std::uint8_t*>(dst), dstPitch, 0, height);
}

bool HLXYCbCrToRGBConverterImpl::ConvertYUY2ToBuffer(const void* src, void* dst, std::uint64_t dstPitch) {
  if (src == nullptr || dst == nullptr || kind < 0) return false;
  // The whole frame goes to the library in one call. The thread variant does not override this
  // method, so there too it runs on the calling thread and only the widening at depth 1 is spread
  // over the pool.
  return PNXLut_YUY2toRGB(lutHandle, src, static_cast<std::int32_t>(2 * width), static_cast<std::int32_t>(width),
                          static_cast<std::int32_t>(height), dst, static_cast<std::int32_t>(dstPitch)) == 0;
}

bool HLXYCbCrToRGBConverterImpl::ExpandRGB24ToRGB48(const void* src, std::uint64_t srcPitch, void* dst,
                                                    std::uint64_t dstPitch) {
  ExpandRows(static_cast<const std::uint8_t*>(src), srcPitch, static_cast<std::uint8_t*>(dst), dstPitch, 0, height);
  return true;
}

bool HLXYCbCrToRGBConverterImpl::ConvertNV12(const void* src, void* dst) {
  // Both steps are virtual calls, so the thread variant gets sliced conversion and widening
  // without overriding ConvertNV12 itself.
  if (outputDepth == 0) return ConvertNV12ToBuffer(src, dst, outputPitch);
  if (outputDepth != 1) return false;
  std::uint8_t* frame = EightBitFrame();
  if (frame == nullptr) return false;
  // The library writes packed 8-bit rows into the scratch frame, and the output pitch applies only
  // to the widening. The 16-bit result therefore holds no more than 256 levels a component.
  if (!ConvertNV12ToBuffer(src, frame, width * 3)) return false;
  return ExpandRGB24ToRGB48(frame, width * 3, dst, outputPitch);
}

bool HLXYCbCrToRGBConverterImpl::ConvertYUY2(const void* src, void* dst) {
  if (outputDepth == 0) return ConvertYUY2ToBuffer(src, dst, outputPitch);
  if (outputDepth != 1) return false;
  std::uint8_t* frame = EightBitFrame();
  if (frame == nullptr) return false;
  if (!ConvertYUY2ToBuffer(src, frame, width * 3)) return false;
  return ExpandRGB24ToRGB48(frame, width * 3, dst, outputPitch);
}

bool HLXYCbCrToRGBConverterImpl::ConvertV216(const void* src, void* dst) {
  const HLXConversionKindRow* row = FindConversionKind(kind);
  if (row == nullptr || src == nullptr || dst == nullptr) return false;
  // The LUT itself is not applied on this path; the flag only makes the samples count as full
  // range.
  const bool full = inputFullRange || applyLut;
  auto luma = [full](std::uint32_t y) {
    if (full) return static_cast<float>(y) / 65535.0f;
    // Video-range luma is clamped to 4096 to 60160 and shifted to start at 0. A sample of 32128
    // gives 28032 / 56064 = 0.5.
    const std::uint32_t v = y < 4096 ? 0 : y > 60160 ? 56064 : y - 4096;
    return static_cast<float>(v) / 56064.0f;
  };
  auto chroma = [full](std::uint32_t c) {
    // Code 0 is raised to -32767 so that the scale is symmetric: 0 gives -0.5, 32768 gives 0 and
    // 65535 gives 0.5.
    if (full) return static_cast<float>(c == 0 ? -32767 : static_cast<std::int32_t>(c) - 32768) / 65534.0f;
    // The video-range limits lie 28672 on either side of the centre, so 4096 gives -0.5 and 61440
    // gives 0.5.
    const std::int32_t v = c < 4096 ? -28672 : c > 61440 ? 28672 : static_cast<std::int32_t>(c) - 32768;
    return static_cast<float>(v) / 57344.0f;
  };
  // The factors for Cr in red, Cb and Cr in green, and Cb in blue. Kinds without the BT.2020
  // formula use the BT.709 figures.
  const float kr = row->bt2020Formula ? 1.4746f : 1.5748f;
  const float kgb = row->bt2020Formula ? 0.1646f : 0.1873f;
  const float kgr = row->bt2020Formula ? 0.5714f : 0.4681f;
  const float kb = row->bt2020Formula ? 1.8814f : 1.8556f;
  auto component = [](float v) {
    const float scaled = v * 255.0f;
    // Values outside 0 to 255 are clamped before the cast, since strong chroma can push a
    // component past either end. A value of 0.5 scales to 127.5 and is stored as 127.
    if (!(scaled > 0.0f)) return std::uint8_t{0};
    if (scaled >= 255.0f) return std::uint8_t{255};
    return static_cast<std::uint8_t>(scaled);  // truncated toward zero
  };
  // Putting the sample together from bytes asks nothing of the source's alignment.
  auto load = [](const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); };
  const auto* in = static_cast<const std::uint8_t*>(src);
  auto* out = static_cast<std::uint8_t*>(dst);
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* s = in + y * 4 * width;
    std::uint8_t* d = out + y * outputPitch;
    // One group of 8 source bytes makes two pixels of 3 bytes each. The test on x + 1 keeps reads
    // and writes to whole pairs.
    for (std::uint64_t x = 0; x + 1 < width; x += 2, s += 8, d += 6) {
      // Both pixels use the pair's chroma as it is, without interpolation. With Cb and Cr at 32768
      // the chroma terms vanish and each pixel is a grey of its own luma.
      const float cb = chroma(load(s)), y0 = luma(load(s + 2)), cr = chroma(load(s + 4)), y1 = luma(load(s + 6));
      const float values[2] = {y0, y1};
      for (int k = 0; k < 2; ++k) {
        d[3 * k + 0] = component(values[k] + kr * cr);
        d[3 * k + 1] = component(values[k] - kgb * cb - kgr * cr);
        d[3 * k + 2] = component(values[k] + kb * cb);
      }
    }
  }
  return true;
}

bool HLXYCbCrToRGBConverterImpl::GetOutputColorInfo(std::int32_t* depth, bool* fullRange, std::int32_t* gamutKind,
                                                    std::int32_t* gammaKind, std::int32_t* matrixKind) {
  // Depth and range are written before the kind is looked up, so they are filled in even when the
  // call then returns false for a converter that is not set up.
  if (depth != nullptr) *depth = outputDepth;
  if (fullRange != nullptr) *fullRange = outputFullRange;
  // With the LUT on, the reported kinds are fixed and no longer depend on the conversion kind.
  if (applyLut) {
    if (gamutKind != nullptr) *gamutKind = 1;
    if (gammaKind != nullptr) *gammaKind = 1;
    if (matrixKind != nullptr) *matrixKind = 1;
    return true;
  }
  const HLXConversionKindRow* row = FindConversionKind(kind);
  if (row == nullptr) return false;
  if (gamutKind != nullptr) *gamutKind = row->reportedGamut;
  if (gammaKind != nullptr) *gammaKind = row->reportedGamma;
  if (matrixKind != nullptr) *matrixKind = MatrixKindForGamut(row->reportedGamut);
  return true;
}

std::unique_ptr<HLXYCbCrToRGBThreadConverterImpl> HLXYCbCrToRGBThreadConverterImpl::Create(std::uint32_t threads) {
  // The constructor starts the pool and may throw; callers of Create get a null pointer instead of
  // the exception.
  try {
    return std::unique_ptr<HLXYCbCrToRGBThreadConverterImpl>(new HLXYCbCrToRGBThreadConverterImpl(threads));
  } catch (...) {
    return {};
  }
}

HLXYCbCrToRGBThreadConverterImpl::HLXYCbCrToRGBThreadConverterImpl(std::uint32_t threads)
    : pool(std::make_unique<HLXQueueThread>(std::max<std::uint32_t>(threads, 1), std::max<std::uint32_t>(threads, 1))) {}

HLXYCbCrToRGBThreadConverterImpl::~HLXYCbCrToRGBThreadConverterImpl() { pool.reset(); }

// Runs slice over all rows in bands of 32: 1080 rows make 34 bands, the last of 24 rows. The task
// refers to the slice and both live in this call, so Run must not return while a worker still uses
// them. An exception from Run counts as a failure. The cast of height is covered by Setup's limit
// of INT32_MAX.
template <class Slice>
bool HLXYCbCrToRGBThreadConverterImpl::RunSliced(Slice slice) {
  HLXRowBandTask<Slice> task(static_cast<int>(height), slice);
  try {
    pool->Run(task);
  } catch (...) {
    return false;
  }
  return !task.Failed();
}

// The arguments are checked once here rather than in each band. The workers share one library
// context and the same buffers, but each band writes only its own rows.
bool HLXYCbCrToRGBThreadConverterImpl::ConvertX210(const void* src, void* dst) {
  if (src == nullptr || dst == nullptr || kind < 0) return false;
  const auto* in = static_cast<const std::uint8_t*>(src);
  auto* out = static_cast<std::uint8_t*>(dst);
  return RunSliced([&](std::uint64_t first, std::uint64_t rows) { return ConvertX210Rows(in, out, first, rows); });
}

bool HLXYCbCrToRGBThreadConverterImpl::ConvertNV12ToBuffer(const void* src, void* dst, std::uint64_t dstPitch) {
  if (src == nullptr || dst == nullptr || kind < 0) return false;
  const auto* in = static_cast<const std::uint8_t*>(src);
  auto* out = static_cast<std::uint8_t*>(dst);
  // Bands start on even rows, as ConvertNV12Rows needs, so no chroma row is split between two
  // workers.
  return RunSliced(
      [&](std::uint64_t first, std::uint64_t rows) { return ConvertNV12Rows(in, out, dstPitch, first, rows); });
}

bool HLXYCbCrToRGBThreadConverterImpl::ConvertNV12Reads(const void* src, void* dst,
                                                        const hlx::optra::HLXSourceReads& reads) {
  if (src == nullptr || dst == nullptr || !ReadsFit(reads)) return false;
  const auto* in = static_cast<const std::uint8_t*>(src);
  auto* out = static_cast<std::uint8_t*>(dst);
  // The runs of a row stay within one band, so a row is written by a single worker.
  return RunSliced(
      [&](std::uint64_t first, std::uint64_t rows) { return ConvertNV12ReadRows(in, out, reads, first, rows); });
}

bool HLXYCbCrToRGBThreadConverterImpl::ExpandRGB24ToRGB48(const void* src, std::uint64_t srcPitch, void* dst,
                                                          std::uint64_t dstPitch) {
  const auto* in = static_cast<const std::uint8_t*>(src);
  auto* out = static_cast<std::uint8_t*>(dst);
  // ExpandRows has no result to pass on, so every band reports true and the workers carry on until
  // no rows are left.
  RunSliced([&](std::uint64_t first, std::uint64_t rows) {
    ExpandRows(in, srcPitch, out, dstPitch, first, rows);
    return true;
  });
  return true;
}
