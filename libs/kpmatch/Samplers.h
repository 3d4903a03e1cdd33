#pragma once
// The random samplers the descriptor's sampling chain is drawn from. They
// are fixed to the bit: chains of different runs and machines are only
// comparable when every draw is the same.
#include <cstdint>
#include <random>

namespace fpu {

// The 64-bit Mersenne Twister with the standard parameters and seeding.
using RandomEngine = std::mt19937_64;

// (next draw >> 11) x 2^-53: a double in [0, 1).
template <typename Engine>
double uniform53(Engine& engine) {
  return static_cast<double>(static_cast<uint64_t>(engine()) >> 11) * 0x1.0p-53;
}

// The value pair of the polar method for a point (a, b) inside the unit
// circle with s = a^2 + b^2: first = f a, second = f b.
struct PolarPair {
  double first;
  double second;
};
PolarPair polarPair(double a, double b, double s);

// A normal sampler of the polar kind with its exact arithmetic; the first
// value of each pair comes from the first uniform draw, the second (cached)
// one from the other.
struct NormalSampler {
  double mean;
  double deviation;
  bool hasCached = false;
  double cached = 0.0;

  NormalSampler(double m, double d) : mean(m), deviation(d) {}

  template <typename Engine>
  double draw(Engine& engine) {
    double z;
    if (hasCached) {
      hasCached = false;
      z = cached;
    } else {
      double a;
      double b;
      double s;
      do {
        const double u = uniform53(engine);
        a = (u + u) - 1.0;
        const double u2 = uniform53(engine);
        b = (u2 + u2) - 1.0;
        s = b * b + a * a;
      } while (!(s < 1.0 && a != 0.0 && b != 0.0));
      const PolarPair pair = polarPair(a, b, s);
      z = pair.first;
      cached = pair.second;
      hasCached = true;
    }
    return z * deviation + mean;
  }
};

}  // namespace fpu
