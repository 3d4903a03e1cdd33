#include "libs/lut/LutTables8.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>

namespace hlx::lut {
namespace {

struct Coefficients {
  double kR, kB, kGb, kGr;
};

// YCbCr-to-RGB coefficients: R from Cr, B from Cb, G from Cb and Cr.
constexpr Coefficients kCoefficients[kMatrixCount] = {
    {1.5748, 1.8556, 0.1873, 0.4681},          // BT.709
    {1.402, 1.772, 0.3441, 0.7141},            // BT.601
    {1.474609, 1.881348, 0.164551, 0.571289},  // BT.2020 (same constants as the 10-bit path)
};

// The viewing LUT's tone curve.
constexpr uint8_t kToneCurve[256] = {
    1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,   1,
    1,   1,   2,   3,   5,   7,   9,   10,  12,  14,  16,  18,  20,  23,  25,  27,  29,  31,  33,  35,  37,  39,
    41,  43,  45,  47,  49,  50,  52,  54,  56,  57,  59,  60,  62,  64,  65,  67,  68,  70,  72,  73,  75,  76,
    78,  79,  81,  82,  84,  86,  87,  89,  90,  92,  93,  95,  96,  98,  99,  101, 102, 104, 105, 107, 108, 110,
    111, 113, 114, 116, 117, 119, 121, 122, 124, 125, 127, 128, 130, 131, 132, 134, 135, 137, 138, 139, 141, 142,
    143, 145, 146, 147, 148, 150, 151, 152, 153, 155, 156, 157, 158, 159, 160, 162, 163, 164, 165, 166, 167, 168,
    169, 170, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191,
    192, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 201, 202, 203, 204, 205, 206, 206, 207, 208, 209, 210,
    210, 211, 212, 213, 214, 214, 215, 216, 216, 217, 218, 219, 219, 220, 221, 221, 222, 223, 223, 224, 225, 225,
    226, 227, 227, 228, 228, 229, 230, 230, 231, 231, 232, 233, 233, 234, 234, 235, 235, 236, 236, 237, 237, 238,
    239, 239, 240, 240, 241, 241, 241, 242, 242, 243, 243, 244, 244, 245, 245, 246, 246, 247, 247, 248, 248, 248,
    249, 249, 250, 250, 251, 251, 252, 252, 252, 253, 253, 254, 254, 255};

// The viewing LUT's matrix on tone-curved R, G, B: c per output row and
// input column; the B input of every row carries an offset of -171380.
constexpr float kLutMatrix[3][3] = {
    {1.1275996f, -0.05138f, -0.00509f},
    {-0.01523f, 1.0915537f, -0.00519f},
    {-0.01531f, -0.05124f, 1.137678f},
};
constexpr float kLutMatrixOffsetB = -171380.0f;

uint8_t ClampRound(double v) {
  double r = std::round(v);
  return static_cast<uint8_t>(std::clamp(r, 0.0, 255.0));
}

// Range-converted luma and chroma of an 8-bit sample for conversion code
// 0 (as is), 2 (log range) or 3 (video range).
double Luma(int y, int code) {
  if (code == 2) return (y - 16) * 256.0 / 239.0;
  if (code == 3) return (y - 16) * 256.0 / 220.0;
  return y;
}
double Chroma(int c, int code) {
  if (code == 0) return c - 128;
  return (c - 128) * 256.0 / 224.0;
}

void BuildColourTables(Tables8& t, int m, int code, uint8_t* r, uint8_t* b, int32_t* g, int32_t* y) {
  const Coefficients& k = kCoefficients[m];
  for (int l = 0; l < 256; ++l) {
    for (int c = 0; c < 256; ++c) {
      r[l * 256 + c] = ClampRound(Luma(l, code) + k.kR * Chroma(c, code));
      b[l * 256 + c] = ClampRound(Luma(l, code) + k.kB * Chroma(c, code));
    }
  }
  for (int cb = 0; cb < 256; ++cb) {
    for (int cr = 0; cr < 256; ++cr) {
      double s = (k.kGb * Chroma(cb, code) + k.kGr * Chroma(cr, code)) * 10000.0;
      g[cb * 256 + cr] = static_cast<int32_t>(std::trunc(s));
    }
  }
  if (y) {
    for (int l = 0; l < 256; ++l) y[l] = static_cast<int32_t>(std::trunc(Luma(l, code) * 10000.0));
  }
  (void)t;
}

void Build(Tables8& t) {
  for (int m = 0; m < kMatrixCount; ++m) {
    BuildColourTables(t, m, 0, t.plain[m].r, t.plain[m].b, t.plain[m].g, nullptr);
    BuildColourTables(t, m, 2, t.range[m][0].r, t.range[m][0].b, t.rangeG[m], t.range[m][0].y);
    BuildColourTables(t, m, 3, t.range[m][1].r, t.range[m][1].b, t.rangeG[m], t.range[m][1].y);
  }
  for (int near = 0; near < 256; ++near) {
    for (int far = 0; far < 256; ++far) {
      // (3 near + far) / 4, half to even.
      int sum = 3 * near + far;
      int q = sum >> 2, rem = sum & 3;
      t.interp[near * 256 + far] = static_cast<uint8_t>(q + ((rem > 2 || (rem == 2 && (q & 1))) ? 1 : 0));
    }
  }
  std::copy(std::begin(kToneCurve), std::end(kToneCurve), t.tone);
  // Single precision, evaluated as ((c * v) * 10000) + o and truncated toward
  // zero: the arithmetic that gives the check values of the viewing LUT.
  for (int out = 0; out < 3; ++out) {
    for (int in = 0; in < 3; ++in) {
      float o = in == 2 ? kLutMatrixOffsetB : 0.0f;
      for (int v = 0; v < 256; ++v) {
        float s = kLutMatrix[out][in] * static_cast<float>(v) * 10000.0f + o;
        t.lutMatrix[out * 3 + in][v] = static_cast<int32_t>(std::trunc(s));
      }
    }
  }
}

Tables8 g_tables;  // static storage: building never allocates

// The range-converted luma of each code as (scale * y + offset) / divisor,
// in lowest terms: code 0 as is, 2 (y - 16) * 256 / 239, 3 (y - 16) * 256 / 220.
struct LumaRatio {
  int32_t scale, offset, divisor;
};
LumaRatio RatioOf(int code) {
  if (code == 2) return {256, -4096, 239};
  if (code == 3) return {64, -1024, 55};
  return {1, 0, 1};
}

int32_t FloorDiv(int64_t a, int64_t b) { return static_cast<int32_t>(a >= 0 ? a / b : -((-a + b - 1) / b)); }

// The chroma terms z[c] = floor(divisor * (k * chroma + 1/2)) of one
// coefficient, and whether they give every entry of `table`.
bool ChromaTerms(const ArithmeticForm8& f, double k, int code, const uint8_t* table, int32_t z[256]) {
  for (int c = 0; c < 256; ++c) {
    double v = std::floor(f.divisor * (k * Chroma(c, code) + 0.5));
    if (v < -16384.0 || v > 16383.0) return false;
    z[c] = static_cast<int32_t>(v);
  }
  for (int y = 0; y < 256; ++y) {
    const int32_t n = f.lumaScale * y + f.lumaOffset;
    for (int c = 0; c < 256; ++c) {
      if (n + z[c] < -32768 || n + z[c] > 32767) return false;
      const int32_t exact = std::clamp(FloorDiv(int64_t(n) + z[c], f.divisor), 0, 255);
      if (exact != table[y * 256 + c] || ArithmeticChannel(f, n, z[c]) != exact) return false;
    }
  }
  return true;
}

// A multiplier and shift that divide every x in [0, 2^15) by the divisor.
bool FindMagic(ArithmeticForm8& f) {
  if (f.divisor == 1) return true;
  for (int shift = 0; shift < 16; ++shift) {
    const uint64_t m = ((uint64_t(1) << (16 + shift)) + f.divisor - 1) / f.divisor;
    if (m > 0xFFFF) return false;
    bool exact = true;
    for (uint32_t x = 0; x < 32768 && exact; ++x) exact = ((x * m) >> (16 + shift)) == x / uint32_t(f.divisor);
    if (exact) {
      f.magic = static_cast<uint16_t>(m);
      f.shift = shift;
      return true;
    }
  }
  return false;
}

struct FormSlot {
  std::once_flag once;
  ArithmeticForm8 form;
  std::unique_ptr<int32_t[]> pairs;
  bool usable = false;
};

// Whether the 16-bit split of the luma entries gives every entry: luma(y)
// is the entry the green core takes for y (the luma table's, or y * 10000).
template <class Luma>
bool LumaPartsExact(const ArithmeticForm8& f, Luma luma) {
  // Every product and sum of the split stays within 15 bits.
  const int32_t e = f.divisor - 1;
  if ((10000 % f.divisor) * e + e > 32767 || (10000 / f.divisor) * e + (10000 % f.divisor) * e / f.divisor > 32767)
    return false;
  for (int y = 0; y < 256; ++y) {
    const int32_t n = f.lumaScale * y + f.lumaOffset;
    if (n < 0 || n > 32767) return false;
    int32_t a, b;
    ArithmeticLumaParts(f, n, a, b);
    const int32_t v = luma(y);
    if (a - f.biasWhole != FloorDiv(v, 10000) || b != v - 10000 * FloorDiv(v, 10000)) return false;
  }
  return true;
}

// Slot [matrix][0] serves the plain tables, [matrix][1] and [2] the range
// tables of codes 2 and 3.
FormSlot g_forms[kMatrixCount][3];

void BuildForm(FormSlot& slot, int m, int code, const uint8_t* rTable, const uint8_t* bTable,
               const int32_t* yTable, const int32_t* gTable) {
  const LumaRatio ratio = RatioOf(code);
  ArithmeticForm8& f = slot.form;
  f.lumaScale = ratio.scale;
  f.lumaOffset = ratio.offset;
  f.divisor = ratio.divisor;
  f.inverse = 1.0f / static_cast<float>(ratio.divisor);
  if (!FindMagic(f)) return;
  int32_t zr[256], zb[256];
  if (!ChromaTerms(f, kCoefficients[m].kR, code, rTable, zr)) return;
  if (!ChromaTerms(f, kCoefficients[m].kB, code, bTable, zb)) return;
  if (yTable) {
    for (int y = 0; y < 256; ++y) {
      if (ArithmeticLuma10000(f, f.lumaScale * y + f.lumaOffset) != yTable[y]) return;
    }
  }
  // Raise the luma numerator by whole divisors until it is never negative
  // (the kernels then divide it without a sign), and lower the chroma terms
  // and the green quotients by as much.
  const int32_t lowest = std::min(f.lumaOffset, f.lumaScale * 255 + f.lumaOffset);
  f.biasWhole = lowest < 0 ? (-lowest + f.divisor - 1) / f.divisor : 0;
  const int32_t bias = f.divisor * f.biasWhole;
  f.lumaOffset += bias;
  for (int c = 0; c < 256; ++c) {
    zr[c] -= bias;
    zb[c] -= bias;
    if (zr[c] < -32768 || zb[c] < -32768) return;
  }
  if (!LumaPartsExact(f, [&](int y) { return yTable ? yTable[y] : y * 10000; })) return;
  slot.pairs.reset(new (std::nothrow) int32_t[2 * 65536]);
  if (!slot.pairs) return;
  for (int cb = 0; cb < 256; ++cb) {
    for (int cr = 0; cr < 256; ++cr) {
      int32_t* entry = &slot.pairs[2 * (cb * 256 + cr)];
      entry[0] = static_cast<int32_t>((uint32_t(zr[cr]) & 0xFFFF) | (uint32_t(zb[cb]) << 16));
      const int64_t minusG = -int64_t(gTable[cb * 256 + cr]);
      const int32_t q = FloorDiv(minusG, 10000) - f.biasWhole;
      const int32_t r = static_cast<int32_t>(minusG - int64_t(q + f.biasWhole) * 10000);
      if (q < -32768 || q > 32767) return;
      entry[1] = static_cast<int32_t>((uint32_t(q) & 0xFFFF) | (uint32_t(r) << 16));
    }
  }
  f.pairs = slot.pairs.get();
  slot.usable = true;
}

}  // namespace

const Tables8& GetTables8() {
  static std::once_flag once;
  std::call_once(once, [] { Build(g_tables); });
  return g_tables;
}

const ArithmeticForm8* ArithmeticFormFor(const uint8_t* rTable) {
  const Tables8& t = GetTables8();
  for (int m = 0; m < kMatrixCount; ++m) {
    for (int s = 0; s < 3; ++s) {
      const uint8_t* r = s == 0 ? t.plain[m].r : t.range[m][s - 1].r;
      if (r != rTable) continue;
      FormSlot& slot = g_forms[m][s];
      std::call_once(slot.once, [&] {
        if (s == 0) return BuildForm(slot, m, 0, t.plain[m].r, t.plain[m].b, nullptr, t.plain[m].g);
        const RangeTables8& range = t.range[m][s - 1];
        BuildForm(slot, m, s == 1 ? 2 : 3, range.r, range.b, range.y, t.rangeG[m]);
      });
      return slot.usable ? &slot.form : nullptr;
    }
  }
  return nullptr;
}

}  // namespace hlx::lut
