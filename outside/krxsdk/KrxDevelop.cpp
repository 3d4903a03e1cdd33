#include "outside/krxsdk/KrxDevelop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "outside/krxsdk/KrxCompanions.h"
#include "outside/krxsdk/KrxDetail.h"

namespace krx {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

struct Chromaticities {
  double rx, ry, gx, gy, bx, by, wx, wy;
};

constexpr Chromaticities kBt709{0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290};
constexpr Chromaticities kBt2020{0.708, 0.292, 0.170, 0.797, 0.131, 0.046, 0.3127, 0.3290};
constexpr Chromaticities kRp4312{0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.314, 0.351};

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}

Matrix Inverse(const Matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix r{};
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return r;
}

// RGB to CIE XYZ for a set of primaries and white.
Matrix ToXyz(const Chromaticities& c) {
  const Matrix primaries{{{c.rx / c.ry, c.gx / c.gy, c.bx / c.by},
                          {1.0, 1.0, 1.0},
                          {(1 - c.rx - c.ry) / c.ry, (1 - c.gx - c.gy) / c.gy, (1 - c.bx - c.by) / c.by}}};
  const double white[3] = {c.wx / c.wy, 1.0, (1 - c.wx - c.wy) / c.wy};
  const Matrix inverse = Inverse(primaries);
  double scale[3];
  for (int i = 0; i < 3; ++i) scale[i] = inverse[i][0] * white[0] + inverse[i][1] * white[1] + inverse[i][2] * white[2];
  Matrix m = primaries;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] *= scale[j];
  return m;
}

bool OutputMatrix(std::uint32_t colourSpace, Matrix& m) {
  if (colourSpace == 0 || colourSpace == 2) {
    m = Matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return true;
  }
  if (colourSpace == 3) {
    m = Multiply(Inverse(ToXyz(kBt2020)), ToXyz(kBt709));
    return true;
  }
  if (colourSpace == 65537) {
    m = Multiply(Inverse(ToXyz(kRp4312)), ToXyz(kBt709));
    return true;
  }
  return false;
}

enum class Transfer { kLinear, kBt709, kSt428, kPq, kHlg };

bool TransferOf(std::uint32_t gamma, Transfer& t) {
  switch (gamma) {
    case 0: case 5: case 6: t = Transfer::kLinear; return true;
    case 65: case 66: case 258: case 259: t = Transfer::kBt709; return true;
    case 260: t = Transfer::kSt428; return true;
    case 131330: t = Transfer::kPq; return true;
    case 131331: t = Transfer::kHlg; return true;
    default: return false;
  }
}

double Encode(Transfer t, double v) {
  switch (t) {
    case Transfer::kLinear: return v;
    case Transfer::kBt709: return v < 0.018 ? 4.5 * v : 1.099 * std::pow(v, 0.45) - 0.099;
    case Transfer::kSt428: return std::pow(48.0 * v / 52.37, 1.0 / 2.6);
    case Transfer::kPq: {
      const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
      const double l = std::pow(v * 100.0 / 10000.0, m1);
      return std::pow((c1 + c2 * l) / (1 + c3 * l), m2);
    }
    case Transfer::kHlg: {
      const double a = 0.17883277, b = 0.28466892, c = 0.55991073;
      return v <= 1.0 / 12 ? std::sqrt(3 * v) : a * std::log(12 * v - b) + c;
    }
  }
  return v;
}

// Index -1 reads 1, n reads n - 2: the mosaic's colours stay in place.
inline std::uint32_t Mirror(std::int64_t i, std::uint32_t n) {
  if (i < 0) return std::uint32_t(-i);
  if (i >= n) return std::uint32_t(2 * std::int64_t(n) - 2 - i);
  return std::uint32_t(i);
}

// The 8-bit level of a linear value after the transfer, as a pixel's
// channel gets it.
std::uint8_t Level8Of(Transfer t, float v) {
  const float encoded = std::clamp(float(Encode(t, std::clamp(double(v), 0.0, 1.0))), 0.0f, 1.0f);
  return std::uint8_t(std::nearbyint(encoded * 255.0f));
}

// The 8-bit levels of a transfer without a power a channel: the smallest
// linear value that reaches each level (the level only grows with the value),
// and the level at the start of each 1/4096th of 0..1 to count on from.
struct Levels8 {
  Transfer transfer = Transfer::kLinear;
  std::array<float, 257> starts{};  // starts[256] is never reached
  std::array<std::uint8_t, 4096> first{};
  std::uint8_t zero = 0, one = 0;

  void Make(Transfer t) {
    transfer = t;
    zero = Level8Of(t, 0.0f);
    one = Level8Of(t, 1.0f);
    const std::uint32_t top = std::bit_cast<std::uint32_t>(1.0f);
    for (int level = 0; level <= 256; ++level) {
      if (level <= zero) {
        starts[level] = 0.0f;
        continue;
      }
      if (level > one) {
        starts[level] = 2.0f;
        continue;
      }
      // Over the bit patterns of the floats in 0..1, which sort as the values.
      std::uint32_t low = 0, high = top;
      while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (Level8Of(t, std::bit_cast<float>(mid)) >= level) high = mid;
        else low = mid + 1;
      }
      starts[level] = std::bit_cast<float>(low);
    }
    for (int i = 0; i < 4096; ++i) {
      const float v = float(i) / 4096.0f;
      int level = zero;
      while (starts[level + 1] <= v) ++level;
      first[i] = std::uint8_t(level);
    }
  }

  std::uint8_t operator()(float v) const {
    if (!(v > 0.0f)) return v <= 0.0f ? zero : Level8Of(transfer, v);
    if (v >= 1.0f) return one;
    int level = first[int(v * 4096.0f)];
    // Most 1/4096ths hold at most one level's start: that step taken
    // without a branch, whose outcome no predictor could know, and the
    // loop left for the steep ends of the curves.
    level += starts[level + 1] <= v;
    while (starts[level + 1] <= v) ++level;
    return std::uint8_t(level);
  }
};

// Each transfer's levels, searched once for the process: the search takes
// thousands of transfer evaluations, too many to repeat for every frame.
const Levels8& LevelsOf(Transfer t) {
  static const std::array<Levels8, std::size_t(Transfer::kHlg) + 1> tables = [] {
    std::array<Levels8, std::size_t(Transfer::kHlg) + 1> all;
    for (std::size_t i = 0; i < all.size(); ++i) all[i].Make(Transfer(i));
    return all;
  }();
  return tables[std::size_t(t)];
}

// The 16-bit word of a linear value after the transfer, as a channel of
// the 48-bit form gets it.
std::uint16_t Level16Of(Transfer t, float v) {
  const float encoded = std::clamp(float(Encode(t, std::clamp(double(v), 0.0, 1.0))), 0.0f, 1.0f);
  return std::uint16_t(std::nearbyint(encoded * 65535.0f));
}

// The smallest of the bit patterns low..high (of floats in 0..1, which sort
// as the values) that `reaches`, which holds from some pattern on and holds
// at high; the search starts at `guess` and widens its steps from there, so
// a close guess costs a few evaluations.
template <class Reaches>
std::uint32_t FirstReaching(std::uint32_t low, std::uint32_t high, std::uint32_t guess, Reaches reaches) {
  guess = std::clamp(guess, low, high);
  std::uint32_t step = 1;
  if (reaches(guess)) {
    high = guess;
    for (; step < high - low; step *= 2) {
      if (!reaches(high - step)) {
        low = high - step + 1;
        break;
      }
      high -= step;
    }
  } else {
    low = guess + 1;
    for (; step < high - low; step *= 2) {
      if (reaches(low + step)) {
        high = low + step;
        break;
      }
      low += step + 1;
    }
  }
  while (low < high) {
    const std::uint32_t mid = low + (high - low) / 2;
    if (reaches(mid)) high = mid;
    else low = mid + 1;
  }
  return low;
}

// The 16-bit words of a transfer without a power a channel, as Levels8 keeps
// the 8-bit levels: the smallest linear value that reaches each word, and
// the word at the start of each 1/65536th of 0..1, from which a value's word
// is a short search among the starts up to the next 1/65536th's.
struct Levels16 {
  static constexpr int kBins = 65536;
  Transfer transfer = Transfer::kLinear;
  std::vector<float> starts = std::vector<float>(65537);  // starts[65536] is never reached
  std::vector<std::uint16_t> first = std::vector<std::uint16_t>(kBins + 1);
  std::uint16_t zero = 0, one = 0;

  void Make(Transfer t) {
    transfer = t;
    zero = Level16Of(t, 0.0f);
    one = Level16Of(t, 1.0f);
    const std::uint32_t top = std::bit_cast<std::uint32_t>(1.0f);
    std::fill(starts.begin(), starts.begin() + zero + 1, 0.0f);
    std::fill(starts.begin() + one + 1, starts.end(), 2.0f);
    // The starts of neighbouring words lie about as far apart as the two
    // before them, which makes the guess.
    std::uint32_t before = 0, last = 0;
    for (int level = zero + 1; level <= one; ++level) {
      const std::uint32_t guess = last + (last - before);
      const std::uint32_t start = FirstReaching(last, top, guess, [&](std::uint32_t bits) {
        return Level16Of(t, std::bit_cast<float>(bits)) >= level;
      });
      starts[level] = std::bit_cast<float>(start);
      before = level == zero + 1 ? start : last;
      last = start;
    }
    int level = zero;
    for (int i = 0; i <= kBins; ++i) {
      const float v = float(i) / float(kBins);
      while (level < one && starts[level + 1] <= v) ++level;
      first[i] = std::uint16_t(level);
    }
  }

  std::uint16_t operator()(float v) const {
    if (!(v > 0.0f)) return v <= 0.0f ? zero : Level16Of(transfer, v);
    if (v >= 1.0f) return one;
    const auto bin = std::size_t(v * float(kBins));
    // Across most of 0..1 a 1/65536th holds at most one word's start: that
    // step taken without a branch, whose outcome no predictor could know,
    // and the search left for the steep ends of the curves.
    int low = first[bin], high = first[bin + 1];
    low += starts[low + 1] <= v;
    if (low == high || starts[low + 1] > v) return std::uint16_t(low);
    while (low < high) {
      const int mid = (low + high + 1) / 2;
      if (starts[mid] <= v) low = mid;
      else high = mid - 1;
    }
    return std::uint16_t(low);
  }
};

// Each transfer's words, searched the first time a development asks for
// them: the search takes hundreds of thousands of transfer evaluations, far
// fewer than one 4K frame's channels but too many for transfers never used.
const Levels16& Levels16Of(Transfer t) {
  constexpr std::size_t kCount = std::size_t(Transfer::kHlg) + 1;
  static std::array<std::once_flag, kCount> made;
  static std::array<std::unique_ptr<Levels16>, kCount> tables;
  const auto i = std::size_t(t);
  std::call_once(made[i], [&] {
    tables[i] = std::make_unique<Levels16>();
    tables[i]->Make(t);
  });
  return *tables[i];
}

struct DevelopJob {
  const std::uint16_t* plane;
  std::uint32_t width, height;
  float black, scale;
  float gain[3];
  float matrix[3][3];
  Transfer transfer;
  OutputForm form;
  std::uint8_t* out;
  std::size_t pitch;
  const Levels8* levels = nullptr;  // for the 8-bit forms
  const Levels16* words = nullptr;  // for the 48-bit form through a curve
  DetailSettings detail;
};

// Row y of the plane in 0..1 at out[1..w], its mirrored neighbours at out[0]
// and out[w + 1]; rows past the edges mirror too (planes are at least 2 x 2).
void NormalisedRow(const DevelopJob& job, std::int64_t y, float* out) {
  const std::uint32_t w = job.width;
  const std::uint16_t* src = job.plane + std::size_t(Mirror(y, job.height)) * w;
  std::uint32_t x = 0;
#if defined(__SSE2__)
  // Eight samples at a time, the same operations on each. The maximum and
  // minimum answer their second operand on a tie or a NaN, so in this order
  // they clamp as std::clamp does, -0 and NaN included.
  const __m128 black = _mm_set1_ps(job.black), scale = _mm_set1_ps(job.scale);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const auto normalised = [&](__m128i words) {
    return _mm_min_ps(one, _mm_max_ps(zero, _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(words), black), scale)));
  };
  for (; x + 8 <= w; x += 8) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
    _mm_storeu_ps(out + x + 1, normalised(_mm_unpacklo_epi16(words, _mm_setzero_si128())));
    _mm_storeu_ps(out + x + 5, normalised(_mm_unpackhi_epi16(words, _mm_setzero_si128())));
  }
#endif
  for (; x < w; ++x) out[x + 1] = std::clamp((float(src[x]) - job.black) * job.scale, 0.0f, 1.0f);
  out[0] = out[1 + Mirror(-1, w)];
  out[w + 1] = out[1 + Mirror(w, w)];
}

// The colour of pixel x of a row, from the plane's rows above, at and below
// it (each with its neighbours at [-1] and [w]): the missing two colours of
// its Bayer site interpolated, white-balanced and mixed into the output
// primaries.
void MixPixel(const DevelopJob& job, bool evenY, std::uint32_t x, const float* up, const float* mid,
              const float* down, float mixed[3]) {
  const std::ptrdiff_t i = x;
  const float centre = mid[i];
  const float cross = (mid[i - 1] + mid[i + 1] + up[i] + down[i]) * 0.25f;
  const float diagonal = (up[i - 1] + up[i + 1] + down[i - 1] + down[i + 1]) * 0.25f;
  const float across = (mid[i - 1] + mid[i + 1]) * 0.5f;
  const float upDown = (up[i] + down[i]) * 0.5f;
  float rgb[3];
  const bool evenX = (x & 1) == 0;
  if (evenX && evenY) {  // red site
    rgb[0] = centre, rgb[1] = cross, rgb[2] = diagonal;
  } else if (!evenX && !evenY) {  // blue site
    rgb[0] = diagonal, rgb[1] = cross, rgb[2] = centre;
  } else if (evenY) {  // green on a red row
    rgb[0] = across, rgb[1] = centre, rgb[2] = upDown;
  } else {  // green on a blue row
    rgb[0] = upDown, rgb[1] = centre, rgb[2] = across;
  }
  for (int c = 0; c < 3; ++c) rgb[c] *= job.gain[c];
  for (int c = 0; c < 3; ++c)
    mixed[c] = job.matrix[c][0] * rgb[0] + job.matrix[c][1] * rgb[1] + job.matrix[c][2] * rgb[2];
}

// MixPixel of a whole row into three planes, four pixels at a time with
// SSE2 (every x86-64 processor has it): the same operations in the same
// order on each pixel, so the same floats.
void MixRow(const DevelopJob& job, bool evenY, const float* up, const float* mid, const float* down, float* r,
            float* g, float* b) {
  const std::uint32_t w = job.width;
  std::uint32_t x = 0;
#if defined(__SSE2__)
  const __m128 quarter = _mm_set1_ps(0.25f), half = _mm_set1_ps(0.5f);
  // Lanes 1 and 3 hold the odd columns (x is a multiple of four).
  const __m128 odd = _mm_castsi128_ps(_mm_set_epi32(-1, 0, -1, 0));
  const auto pick = [odd](__m128 ifOdd, __m128 ifEven) {
    return _mm_or_ps(_mm_and_ps(odd, ifOdd), _mm_andnot_ps(odd, ifEven));
  };
  __m128 gain[3], matrix[3][3];
  for (int c = 0; c < 3; ++c) {
    gain[c] = _mm_set1_ps(job.gain[c]);
    for (int k = 0; k < 3; ++k) matrix[c][k] = _mm_set1_ps(job.matrix[c][k]);
  }
  for (; x + 4 <= w; x += 4) {
    const __m128 midLeft = _mm_loadu_ps(mid + x - 1), centre = _mm_loadu_ps(mid + x);
    const __m128 midRight = _mm_loadu_ps(mid + x + 1);
    const __m128 upLeft = _mm_loadu_ps(up + x - 1), upAt = _mm_loadu_ps(up + x), upRight = _mm_loadu_ps(up + x + 1);
    const __m128 downLeft = _mm_loadu_ps(down + x - 1), downAt = _mm_loadu_ps(down + x);
    const __m128 downRight = _mm_loadu_ps(down + x + 1);
    const __m128 cross = _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(midLeft, midRight), upAt), downAt), quarter);
    const __m128 diagonal =
        _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(upLeft, upRight), downLeft), downRight), quarter);
    const __m128 across = _mm_mul_ps(_mm_add_ps(midLeft, midRight), half);
    const __m128 upDown = _mm_mul_ps(_mm_add_ps(upAt, downAt), half);
    __m128 rgb[3];
    if (evenY) {  // red sites and greens between them
      rgb[0] = pick(across, centre), rgb[1] = pick(centre, cross), rgb[2] = pick(upDown, diagonal);
    } else {  // greens between blue sites, and the blue sites
      rgb[0] = pick(diagonal, upDown), rgb[1] = pick(cross, centre), rgb[2] = pick(centre, across);
    }
    for (int c = 0; c < 3; ++c) rgb[c] = _mm_mul_ps(rgb[c], gain[c]);
    __m128 mixed[3];
    for (int c = 0; c < 3; ++c)
      mixed[c] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(matrix[c][0], rgb[0]), _mm_mul_ps(matrix[c][1], rgb[1])),
                            _mm_mul_ps(matrix[c][2], rgb[2]));
    _mm_storeu_ps(r + x, mixed[0]);
    _mm_storeu_ps(g + x, mixed[1]);
    _mm_storeu_ps(b + x, mixed[2]);
  }
#endif
  for (; x < w; ++x) {
    float mixed[3];
    MixPixel(job, evenY, x, up, mid, down, mixed);
    r[x] = mixed[0], g[x] = mixed[1], b[x] = mixed[2];
  }
}

// Row y of an 8-bit form from its mixed linear colour.
void WriteRow8(const DevelopJob& job, std::uint8_t* row, const float* mixR, const float* mixG, const float* mixB) {
  const Levels8& levels = *job.levels;
  const int red = job.form == OutputForm::kRgb24 ? 0 : 2;  // blue at the other end
  const auto put = [row, red](std::uint32_t x, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    std::uint8_t* pixel = row + 3 * std::size_t(x);
    pixel[red] = r, pixel[1] = g, pixel[2 - red] = b;
  };
  const std::uint32_t w = job.width;
  std::uint32_t x = 0;
#if defined(__SSE2__)
  // A linear level is the value clamped to 0..1 times 255, rounded to the
  // nearest (to even on a tie, as nearbyint does in the default mode, which
  // is the conversion's too): four pixels at a time. A value that is not a
  // number clamps to 0 (the maximum's second operand).
  if (job.transfer == Transfer::kLinear) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), top = _mm_set1_ps(255.0f);
    const auto levelsOf = [&](const float* v, std::int32_t out[4]) {
      const __m128 clamped = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(v), zero), one);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvtps_epi32(_mm_mul_ps(clamped, top)));
    };
    for (; x + 4 <= w; x += 4) {
      std::int32_t lr[4], lg[4], lb[4];
      levelsOf(mixR + x, lr), levelsOf(mixG + x, lg), levelsOf(mixB + x, lb);
      for (int i = 0; i < 4; ++i) put(x + i, std::uint8_t(lr[i]), std::uint8_t(lg[i]), std::uint8_t(lb[i]));
    }
  }
#endif
  for (; x < w; ++x) put(x, levels(mixR[x]), levels(mixG[x]), levels(mixB[x]));
}

// Row y of the output from its mixed linear colour.
void WriteRow(const DevelopJob& job, std::uint32_t y, const float* mixR, const float* mixG, const float* mixB) {
  const std::uint32_t w = job.width;
  const bool eight = job.form == OutputForm::kRgb24 || job.form == OutputForm::kBgr24;
  const float top = eight ? 255.0f : job.form == OutputForm::kRgb48 ? 65535.0f : 16383.0f;
  std::uint8_t* row = job.out + std::size_t(y) * job.pitch;
  if (eight) {
    WriteRow8(job, row, mixR, mixG, mixB);
    return;
  }
  if (job.words) {
    const Levels16& words = *job.words;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint16_t rgb[3] = {words(mixR[x]), words(mixG[x]), words(mixB[x])};
      for (int c = 0; c < 3; ++c) {
        row[6 * x + 2 * c] = std::uint8_t(rgb[c]);
        row[6 * x + 2 * c + 1] = std::uint8_t(rgb[c] >> 8);
      }
    }
    return;
  }
  for (std::uint32_t x = 0; x < w; ++x) {
    const float mixed[3] = {mixR[x], mixG[x], mixB[x]};
    float encoded[3];
    for (int c = 0; c < 3; ++c)
      encoded[c] = std::clamp(float(Encode(job.transfer, std::clamp(double(mixed[c]), 0.0, 1.0))), 0.0f, 1.0f);
    switch (job.form) {
      case OutputForm::kRgb24:
      case OutputForm::kBgr24:
        break;
      case OutputForm::kRgb48:
        for (int c = 0; c < 3; ++c) {
          const auto word = std::uint16_t(std::nearbyint(encoded[c] * top));
          row[6 * x + 2 * c] = std::uint8_t(word);
          row[6 * x + 2 * c + 1] = std::uint8_t(word >> 8);
        }
        break;
      case OutputForm::kAYCbCr16: {
        const float luma = 0.2126f * encoded[0] + 0.7152f * encoded[1] + 0.0722f * encoded[2];
        const float cb = (encoded[2] - luma) / 1.8556f + 0.5f, cr = (encoded[0] - luma) / 1.5748f + 0.5f;
        const float values[4] = {1.0f, luma, cb, cr};
        for (int c = 0; c < 4; ++c) {
          const auto word = std::uint16_t(std::nearbyint(std::clamp(values[c], 0.0f, 1.0f) * top));
          row[8 * x + 2 * c] = std::uint8_t(word);
          row[8 * x + 2 * c + 1] = std::uint8_t(word >> 8);
        }
        break;
      }
    }
  }
}

// The mixed linear colour of the plane's rows in order, each plane row
// normalised once while the rows follow one another.
class MixedRows {
 public:
  explicit MixedRows(const DevelopJob& job) : job_(job), rows_(3 * (std::size_t(job.width) + 2)) {
    above_ = rows_.data();
    at_ = above_ + job.width + 2;
    below_ = at_ + job.width + 2;
  }

  void Mix(std::uint32_t y, float* r, float* g, float* b) {
    if (!have_ || y != last_ + 1) {
      NormalisedRow(job_, std::int64_t(y) - 1, above_);
      NormalisedRow(job_, y, at_);
    } else {
      std::swap(above_, at_);
      std::swap(at_, below_);
    }
    NormalisedRow(job_, std::int64_t(y) + 1, below_);
    have_ = true;
    last_ = y;
    MixRow(job_, (y & 1) == 0, above_ + 1, at_ + 1, below_ + 1, r, g, b);
  }

 private:
  const DevelopJob& job_;
  std::vector<float> rows_;
  float *above_, *at_, *below_;
  bool have_ = false;
  std::uint32_t last_ = 0;
};

void DevelopRows(void* context, std::uint32_t first, std::uint32_t end) {
  const DevelopJob& job = *static_cast<const DevelopJob*>(context);
  const std::uint32_t w = job.width;
  MixedRows source(job);
  if (job.detail.Active()) {
    DetailRows detail(job.detail, w, job.height);
    detail.Run(
        first, end, [&](std::uint32_t y, float* r, float* g, float* b) { source.Mix(y, r, g, b); },
        [&](std::uint32_t y, const float* r, const float* g, const float* b) { WriteRow(job, y, r, g, b); });
    return;
  }
  // The row's mixed colours, a plane each.
  std::vector<float> mixed(3 * std::size_t(w));
  float* mixR = mixed.data();
  float* mixG = mixR + w;
  float* mixB = mixG + w;
  for (std::uint32_t y = first; y < end; ++y) {
    source.Mix(y, mixR, mixG, mixB);
    WriteRow(job, y, mixR, mixG, mixB);
  }
}

}  // namespace

void ReducePlane(const std::uint16_t* full, std::uint32_t width, std::uint32_t height, std::uint32_t reduction,
                 std::uint8_t* out, std::size_t pitch) {
  const std::uint32_t r = reduction == 0 ? 1 : reduction;
  const std::uint32_t w = width / r & ~1u, h = height / r & ~1u;
  for (std::uint32_t y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint16_t*>(out + std::size_t(y) * pitch);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t baseX = 2 * r * (x >> 1) + (x & 1), baseY = 2 * r * (y >> 1) + (y & 1);
      std::uint64_t sum = 0;
      for (std::uint32_t j = 0; j < r; ++j)
        for (std::uint32_t i = 0; i < r; ++i) sum += full[std::size_t(baseY + 2 * j) * width + baseX + 2 * i];
      row[x] = std::uint16_t((sum + r * r / 2) / (r * r));
    }
  }
}

WhiteBalance GrayWorld(const std::uint16_t* plane, std::uint32_t width, std::uint32_t height,
                       const ClipGeometry& levels, std::int32_t x, std::int32_t y) {
  std::uint32_t x0 = 0, x1 = width, y0 = 0, y1 = height;
  if (x >= 0 && y >= 0) {
    const auto cx = std::min<std::uint32_t>(std::uint32_t(x), width - 1);
    const auto cy = std::min<std::uint32_t>(std::uint32_t(y), height - 1);
    x0 = cx > 16 ? cx - 16 : 0, x1 = std::min(width, cx + 17);
    y0 = cy > 16 ? cy - 16 : 0, y1 = std::min(height, cy + 17);
  }
  // The values above black are whole numbers, so their sums are exact in
  // 64 bits, and so in the doubles they are divided in (far below 2^53).
  std::uint64_t sum[3] = {0, 0, 0};
  std::uint64_t count[3] = {0, 0, 0};
  // Past 65535 no word is above black; below it, a saturating subtraction
  // of black is max(0, word - black).
  const auto black = std::uint16_t(std::min<std::uint32_t>(levels.black, 65535));
  const std::uint64_t evens = (x1 + 1) / 2 - (x0 + 1) / 2, odds = (x1 - x0) - evens;
  for (std::uint32_t j = y0; j < y1; ++j) {
    // Even rows hold red at even columns and green at odd ones, odd rows
    // green and blue.
    const int evenColour = (j & 1) == 0 ? 0 : 1, oddColour = (j & 1) == 0 ? 1 : 2;
    const std::uint16_t* row = plane + std::size_t(j) * width;
    const auto above = [black](std::uint16_t w) { return std::uint64_t(w > black ? w - black : 0); };
    std::uint64_t even = 0, odd = 0;
    std::uint32_t i = x0;
    if (i < x1 && (i & 1) != 0) odd += above(row[i++]);
#if defined(__SSE2__)
    // Eight words at a time from an even column: the even columns in the
    // low halves of the four 32-bit lanes, the odd ones in the high halves.
    // A lane gains at most 65535 a step, so 32 bits hold 65536 steps.
    const __m128i blacks = _mm_set1_epi16(std::int16_t(black)), low = _mm_set1_epi32(0xFFFF);
    while (i + 8 <= x1) {
      const std::uint32_t steps = std::min<std::uint32_t>((x1 - i) / 8, 65536);
      __m128i evenLanes = _mm_setzero_si128(), oddLanes = _mm_setzero_si128();
      for (std::uint32_t k = 0; k < steps; ++k, i += 8) {
        const __m128i v = _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), blacks);
        evenLanes = _mm_add_epi32(evenLanes, _mm_and_si128(v, low));
        oddLanes = _mm_add_epi32(oddLanes, _mm_srli_epi32(v, 16));
      }
      alignas(16) std::uint32_t e[4], o[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(e), evenLanes);
      _mm_store_si128(reinterpret_cast<__m128i*>(o), oddLanes);
      even += std::uint64_t(e[0]) + e[1] + e[2] + e[3];
      odd += std::uint64_t(o[0]) + o[1] + o[2] + o[3];
    }
#endif
    for (; i + 1 < x1; i += 2) {
      even += above(row[i]);
      odd += above(row[i + 1]);
    }
    if (i < x1) even += above(row[i]);
    sum[evenColour] += even;
    sum[oddColour] += odd;
    count[evenColour] += evens;
    count[oddColour] += odds;
  }
  WhiteBalance wb;
  double mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = count[c] ? double(sum[c]) / double(count[c]) : 0;
  if (mean[0] > 0 && mean[1] > 0 && mean[2] > 0) {
    wb.red = float(mean[1] / mean[0]);
    wb.blue = float(mean[1] / mean[2]);
  }
  return wb;
}

std::uint16_t Word48Of(std::uint32_t gamma, float linear, bool fromTable) {
  Transfer t;
  if (!TransferOf(gamma, t)) return 0;
  return fromTable && t != Transfer::kLinear ? Levels16Of(t)(linear) : Level16Of(t, linear);
}

std::vector<float> Word48Starts(std::uint32_t gamma) {
  Transfer t;
  if (!TransferOf(gamma, t) || t == Transfer::kLinear) return {};
  return Levels16Of(t).starts;
}

Error DevelopPlane(const std::uint16_t* plane, std::uint32_t width, std::uint32_t height, const ClipGeometry& levels,
                   const DevelopSettings& settings, OutputForm form, std::uint8_t* out, std::size_t pitch,
                   WhiteBalance& measured) {
  Matrix m;
  DevelopJob job{};
  if (!OutputMatrix(settings.colourSpace, m) || !TransferOf(settings.gamma, job.transfer)) return kNotSupported;
  // The click point is given in pixels of the full picture.
  const std::uint32_t r = settings.reduction;
  const bool clicked = settings.clickX >= 0 && settings.clickY >= 0;
  measured = GrayWorld(plane, width, height, levels, clicked ? settings.clickX / std::int32_t(r) : -1,
                       clicked ? settings.clickY / std::int32_t(r) : -1);
  WhiteBalance gains;  // as shot: 1
  if (settings.whiteBalance == 3) gains = measured;
  if (settings.whiteBalance == 16 && settings.result.mark == kWhiteBalanceMark) gains = settings.result;
  job.gain[0] = gains.red, job.gain[1] = gains.green, job.gain[2] = gains.blue;
  if (settings.kelvin != 0) {
    const float t = float(std::clamp<std::uint32_t>(settings.kelvin, 2000, 15000)) / 5200.0f;
    job.gain[0] *= t;
    job.gain[2] /= t;
  }
  if (std::isfinite(settings.shift) && settings.shift != 0.0f)
    job.gain[1] *= std::exp2(-std::clamp(settings.shift, -10.0f, 10.0f) / 10.0f);
  // Exposure and speed scale the linear values; a gain of 1 leaves them as
  // they are.
  if (const float gain = ExposureGain(settings, levels.iso); gain != 1.0f)
    for (float& g : job.gain) g *= gain;
  job.detail = DetailOf(settings);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) job.matrix[i][j] = float(m[i][j]);
  job.plane = plane;
  job.width = width;
  job.height = height;
  job.black = float(levels.black);
  job.scale = 1.0f / float(levels.white - levels.black);
  job.form = form;
  if (form == OutputForm::kRgb24 || form == OutputForm::kBgr24) job.levels = &LevelsOf(job.transfer);
  // A linear 48-bit word needs no power: it is left to the plain rounding.
  if (form == OutputForm::kRgb48 && job.transfer != Transfer::kLinear) job.words = &Levels16Of(job.transfer);
  job.out = out;
  job.pitch = pitch;
  KrxRunRows(height, &DevelopRows, &job);
  return kOk;
}

}  // namespace krx
