/*
 * Turns the luma of a decoded image into linear floats, one per destination pixel. createLinearY
 * picks a typed entry from the source's pixelFormat and class, and the typed entries all end in
 * Linearise, which refuses an unsupported pairing or buffers that do not fit before anything is
 * written. For NV12 and X210 it fills a table of every code value and LinearRowTask only looks
 * values up; AYCbCr16 is computed pixel by pixel. LinearLuma applies the same curves to a single
 * sample without a pool.
 */
#include "libs/stabreader/LumaLinearisation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/foundation/HLXQueueThread.h"
#include "app/foundation/MyThreadTask.h"

float InverseBT709(float x) {
  // The linear piece also takes negative input, so pow below never sees a negative base. The
  // pieces meet near 0.018: 0.081 x 0.22222222 = 0.018, and the power piece gives about 0.0179
  // there.
  if (x < 0.081f) return x * 0.22222222f;
  return std::pow((x + 0.099f) * 0.9099181f, 2.2222223f);
}

float InversePQ(float x) {
  // SMPTE ST 2084 EOTF.
  constexpr float m1 = 0.15930176f, m2 = 78.84375f, c1 = 0.8359375f, c2 = 18.851563f, c3 = 18.6875f;
  // A negative base under a fractional exponent would give NaN, hence the floor at zero.
  const float p = std::pow(std::max(x, 0.0f), 1.0f / m2);
  // At x = 0, p is 0 and the inner max turns -c1 into 0, so black is exactly 0. At x = 1, p is 1
  // and both numerator and denominator are about 0.164, giving 1.0. The denominator shrinks as p
  // grows, so x should not exceed 1.
  return std::pow(std::max(p - c1, 0.0f) / (c2 - c3 * p), 1.0f / m1);
}

float InverseHLG(float x) {
  // Both pieces give about 0.08333 (1/12) at x = 0.5, and the exponential piece reaches about 1.0
  // at x = 1.
  if (x <= 0.5f) return x * x / 3.0f;
  return (std::exp((x - 0.5599107f) * 5.5918164f) + 0.28466892f) / 12.0f;
}

namespace {

// The curve is mirrored about `cut`: it is 0 there, and codes the same distance above and below
// give results of opposite sign. Results below the cut are therefore negative and are not clamped;
// InverseQlog(0) is about -0.0875.
float InverseLog(float x, float cut, float slope, float scale) {
  if (x >= cut) return (std::pow(10.0f, (x - cut) * slope) - 1.0f) * scale;
  return -(std::pow(10.0f, (cut - x) * slope) - 1.0f) * scale;
}

}  // namespace

float InverseQlog(float x) { return InverseLog(x, 0.12512247f, 2.2070096f, 0.09842907f); }
float InverseQlog2(float x) { return InverseLog(x, 0.092864126f, 4.1431756f, 0.011481139f); }

// Two logarithmic pieces joined by a straight line that crosses zero at 0.12512219. The joins lie
// at about -0.014 and +0.014, where line and logarithm agree, so a changed constant on one piece
// opens a step at the join.
float InverseQlog3(float x) {
  if (x < 0.09746547f) return -(std::pow(10.0f, (0.12783901f - x) * 2.722804f) - 1.0f) * 0.0667412f;
  if (x >= 0.15277891f) return (std::pow(10.0f, (x - 0.12240537f) * 2.722804f) - 1.0f) * 0.0667412f;
  return (x - 0.12512219f) * 0.50620615f;
}

// In video range, codes below black or above white are clamped before the curve sees them: 10-bit
// 1023 gives 959 / 876 = 1.095, then 1.0. Full-range 8- and 16-bit values are left unclamped, so
// the caller keeps them within their code range.
float NormaliseLuma(std::uint32_t value, int bits, bool fullRange) {
  const float v = static_cast<float>(value);
  float x = 0.0f;
  bool clamp = true;
  switch (bits) {
    case 8:
      x = fullRange ? v / 255.0f : (v - 16.0f) / 219.0f;
      clamp = !fullRange;
      break;
    case 10:
      x = fullRange ? v / 1023.0f : (v - 64.0f) / 876.0f;
      break;
    // Every depth other than 8 and 10 is scaled as 16 bits. Video range here is the 8-bit range
    // times 256: 4096 gives 0 and 60160 gives 1.
    default:
      x = fullRange ? v / 65535.0f : (v - 4096.0f) / 56064.0f;
      clamp = !fullRange;
      break;
  }
  return clamp ? std::clamp(x, 0.0f, 1.0f) : x;
}

namespace {

using CurveFunction = float (*)(float);

// The curve of a pairing, or null when the table names none.
CurveFunction CurveFor(std::uint32_t sourceType, std::int32_t transfer) {
  // Raw14 also yields null here although it is supported, so callers test IsRaw14 before they
  // treat null as a refusal.
  if (sourceType == eReaderImage_AYCbCr16) return transfer == eTransfer_BT709 ? &InverseBT709 : nullptr;
  if (sourceType != eReaderImage_NV12 && sourceType != eReaderImage_X210) return nullptr;
  switch (transfer) {
    case eTransfer_BT709: return &InverseBT709;
    case eTransfer_PQ: return &InversePQ;
    case eTransfer_Qlog: return &InverseQlog;
    case eTransfer_Qlog2: return &InverseQlog2;
    case eTransfer_Qlog3: return &InverseQlog3;
    case eTransfer_HLG: return &InverseHLG;
    default: return nullptr;
  }
}

int BitsOf(std::uint32_t sourceType) {
  return sourceType == eReaderImage_NV12 ? 8 : sourceType == eReaderImage_X210 ? 10 : 16;
}

bool IsRaw14(std::uint32_t sourceType, std::int32_t transfer) {
  return sourceType == eReaderImage_AYCbCr16 && transfer == eTransfer_Raw14;
}

// The sample is a 16-bit word on a 14-bit scale: 8192 gives about 0.5, and anything above 16383
// saturates at 1.0.
float Raw14(std::uint32_t value) { return std::clamp(static_cast<float>(value) / 16383.0f, 0.0f, 1.0f); }

}  // namespace

// `out` is written only when the result is true.
bool LinearLuma(std::uint32_t sourceType, std::int32_t transfer, bool fullRange, std::uint32_t value, float& out) {
  if (IsRaw14(sourceType, transfer)) {
    out = Raw14(value);
    return true;
  }
  const CurveFunction curve = CurveFor(sourceType, transfer);
  if (curve == nullptr) return false;
  // The same limit that the row task applies through tableLast_, so one sample and a whole image
  // agree.
  if (sourceType == eReaderImage_X210) value = std::min<std::uint32_t>(value, 1023);
  out = curve(NormaliseLuma(value, BitsOf(sourceType), fullRange));
  return true;
}

namespace {

// Bytes of one luma sample and the step from one pixel's luma to the next.
struct LumaLayout {
  std::uint32_t sampleBytes;  // 1 or 2
  std::uint32_t pixelBytes;   // 1, 2 or 8
  std::uint32_t offset;       // of the luma inside a pixel
};

LumaLayout LayoutOf(std::uint32_t sourceType) {
  if (sourceType == eReaderImage_NV12) return {1, 1, 0};
  if (sourceType == eReaderImage_X210) return {2, 2, 0};
  // An AYCbCr16 pixel is four 16-bit words with luma second, so pixel 3 has its luma at byte 3 x 8
  // + 2 = 26.
  return {2, 8, 2};
}

// The source's luma rows cover the destination, and the destination's rows
// fit its buffer.
bool Covers(const HLXImageObject& source, const LumaLayout& layout, const HLXImageObject& destination) {
  if (source.GetBuffer() == nullptr || destination.GetBuffer() == nullptr) return false;
  // A larger source is accepted; only its top left area, the size of the destination, is read.
  if (source.width < destination.width || source.height < destination.height) return false;
  if (destination.width == 0 || destination.height == 0) return false;
  // The products are taken in 128 bits so that a huge stride or height cannot wrap round and pass
  // the size tests. Only the rows that will be read count, hence the destination's height.
  const unsigned __int128 sourceBytes = static_cast<unsigned __int128>(source.stride) * destination.height;
  const unsigned __int128 sourceRow = static_cast<unsigned __int128>(destination.width) * layout.pixelBytes;
  // A row must hold every pixel read from it: 1920 AYCbCr16 pixels need a stride of at least 15360
  // bytes.
  if (source.stride < sourceRow || sourceBytes > source.GetSize()) return false;
  const unsigned __int128 destinationBytes = static_cast<unsigned __int128>(destination.stride) * destination.height;
  if (destination.stride < static_cast<unsigned __int128>(destination.width) * sizeof(float)) return false;
  return destinationBytes <= destination.GetSize();
}

// One row task over the destination's rows. Eight- and ten-bit sources read
// a table of every code value filled with the same expression.
class LinearRowTask : public MyThreadTask {
 public:
  // The task borrows both images and the table, so they must outlive its run.
  LinearRowTask(const HLXImageObject& source, HLXImageObject& destination, LumaLayout layout,
                const float* table, std::uint32_t tableLast, bool raw14, CurveFunction curve, bool fullRange)
      : source_(source), destination_(destination), layout_(layout), table_(table), tableLast_(tableLast),
        raw14_(raw14), curve_(curve), fullRange_(fullRange) {}

  int GetTotalCount() override { return static_cast<int>(destination_.height); }

  // Handles rows begin to end - 1 and writes no others, so slices over separate rows need no
  // locking.
  void RunSlice(int begin, int end) override {
    const auto* in = static_cast<const std::uint8_t*>(source_.GetBuffer());
    auto* out = static_cast<std::uint8_t*>(destination_.GetBuffer());
    const std::size_t width = std::size_t(destination_.width);
    for (int row = begin; row < end; ++row) {
      const std::uint8_t* src = in + std::size_t(row) * source_.stride + layout_.offset;
      auto* dst = reinterpret_cast<float*>(out + std::size_t(row) * destination_.stride);
      if (layout_.sampleBytes == 1) {
        // No bound is needed: a byte is at most 255, and Linearise gives NV12, the only one-byte
        // layout, a table of 256 entries.
        for (std::size_t x = 0; x < width; ++x) dst[x] = table_[src[x]];
      } else if (table_ != nullptr) {
        for (std::size_t x = 0; x < width; ++x) {
          std::uint16_t v;
          // Copied bytewise, so the row start need not be aligned for 16-bit access.
          std::memcpy(&v, src + 2 * x, 2);
          // A 16-bit word can exceed the 10-bit range; the limit keeps the index inside the 1024
          // entries, with larger words reading the last one.
          dst[x] = table_[std::min<std::uint32_t>(v, tableLast_)];
        }
      } else {
        for (std::size_t x = 0; x < width; ++x) {
          std::uint16_t v;
          std::memcpy(&v, src + std::size_t(layout_.pixelBytes) * x, 2);
          // With raw14_ set, curve_ is null and must not be called.
          dst[x] = raw14_ ? Raw14(v) : curve_(NormaliseLuma(v, 16, fullRange_));
        }
      }
    }
  }

 private:
  const HLXImageObject& source_;
  HLXImageObject& destination_;
  LumaLayout layout_;
  const float* table_;
  std::uint32_t tableLast_;
  bool raw14_;
  CurveFunction curve_;
  bool fullRange_;
};

bool Linearise(const HLXReaderImageObject& source, HLXImageObject_Luma<float>& destination, HLXQueueThread& pool) {
  const std::uint32_t type = source.pixelFormat;
  const bool raw14 = IsRaw14(type, source.transferKind);
  const CurveFunction curve = CurveFor(type, source.transferKind);
  if (!raw14 && curve == nullptr) return false;
  const LumaLayout layout = LayoutOf(type);
  if (!Covers(source, layout, destination)) return false;
  const bool fullRange = source.fullRange != 0;
  std::vector<float> table;
  std::uint32_t last = 0;
  if (type == eReaderImage_NV12 || type == eReaderImage_X210) {
    const int bits = BitsOf(type);
    // 255 for 8 bits and 1023 for 10, so the table has one entry more than this.
    last = (1u << bits) - 1;
    table.resize(last + 1);
    // The power functions run at most 1024 times here instead of once per pixel. Example for X210,
    // video range, BT.709: code 502 normalises to 438 / 876 = 0.5 and is stored as about 0.26.
    for (std::uint32_t v = 0; v <= last; ++v) table[v] = curve(NormaliseLuma(v, bits, fullRange));
  }
  // The table is a local vector, so the pool must be finished with the task before this function
  // returns.
  LinearRowTask task(source, destination, layout, table.empty() ? nullptr : table.data(), last, raw14, curve,
                     fullRange);
  pool.Run(task);
  return true;
}

}  // namespace

// Linearise takes the layout from the object's pixelFormat, not from the parameter's class;
// createLinearY checks that the two agree.
bool createLinearYFromNV12(const HLXImageObject_NV12& source, HLXImageObject_Luma<float>& destination,
                           HLXQueueThread& pool) {
  return Linearise(source, destination, pool);
}

bool createLinearYFromX210(const HLXImageObject_X210& source, HLXImageObject_Luma<float>& destination,
                           HLXQueueThread& pool) {
  return Linearise(source, destination, pool);
}

bool createLinearYFromAYCbCr16(const HLXImageObject_AYCbCr16& source, HLXImageObject_Luma<float>& destination,
                               HLXQueueThread& pool) {
  return Linearise(source, destination, pool);
}

bool createLinearY(HLXQueueThread& pool, const HLXImageObject* source, HLXImageObject_Luma<float>* destination) {
  if (source == nullptr || destination == nullptr) return false;
  // The transfer kind and range flag are read through HLXReaderImageObject, so any other image
  // class is refused.
  const auto* image = dynamic_cast<const HLXReaderImageObject*>(source);
  if (image == nullptr) return false;
  switch (source->pixelFormat) {
    case eReaderImage_NV12:
      if (auto* nv12 = dynamic_cast<const HLXImageObject_NV12*>(image)) return createLinearYFromNV12(*nv12, *destination, pool);
      return false;
    case eReaderImage_X210:
      if (auto* x210 = dynamic_cast<const HLXImageObject_X210*>(image)) return createLinearYFromX210(*x210, *destination, pool);
      return false;
    case eReaderImage_AYCbCr16:
      if (auto* ay = dynamic_cast<const HLXImageObject_AYCbCr16*>(image))
        return createLinearYFromAYCbCr16(*ay, *destination, pool);
      return false;
    default:
      return false;
  }
}
