#include "libs/kpmatch/Samplers.h"

#include <algorithm>
#include <cmath>

namespace fpu {

PolarPair polarPair(double a, double b, double s) {
  double f;
  if (s > 0.0001) {
    f = std::sqrt((std::log(s) * -2.0) / s);
  } else {
    // Small points are scaled by a power of two first so that s keeps its
    // precision; 1.3862943611198906 is 2 ln 2.
    int exponent = 0;
    std::frexp(std::max(std::fabs(a), std::fabs(b)), &exponent);
    const int e = exponent - 1;  // 2^e <= max < 2^(e+1)
    a = std::ldexp(a, -e);
    b = std::ldexp(b, -e);
    s = b * b + a * a;
    const double l = std::log(s) + e * 1.3862943611198906;
    f = std::sqrt((l * -2.0) / s);
  }
  return PolarPair{f * a, f * b};
}

}  // namespace fpu
