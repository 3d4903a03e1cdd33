#include "libs/kpmatch/Samplers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using fpu::NormalSampler;
using fpu::RandomEngine;

TEST(RandomSamplers, TheEngineIsTheStandardSixtyFourBitTwister) {
  RandomEngine engine;  // default seed 5489
  engine.discard(9999);
  EXPECT_EQ(engine(), 9981545732273789042ull);
}

TEST(RandomSamplers, UniformTakesTheTopFiftyThreeBits) {
  struct Fixed {
    uint64_t value;
    uint64_t operator()() { return value; }
  };
  Fixed top{~0ull};
  EXPECT_EQ(fpu::uniform53(top), 1.0 - 0x1.0p-53);
  Fixed half{1ull << 63};
  EXPECT_EQ(fpu::uniform53(half), 0.5);
  Fixed low{(1ull << 11) - 1};
  EXPECT_EQ(fpu::uniform53(low), 0.0);
}

// Values of the polar method from seed 20240607, mean 0 and deviation 68,
// computed with an independent implementation of the generator and of the
// arithmetic.
TEST(RandomSamplers, NormalDrawsFromAFixedSeed) {
  const double want[] = {
      0x1.2830a0eb5a793p+4,  0x1.375a9f76668f2p+6,  -0x1.3598b3d2e7b67p+6, -0x1.73a6cf90234fap+5,
      0x1.55566a94da780p+6,  -0x1.7946deb8c089ep+1, -0x1.8a7f6a7c07dfap+4, -0x1.80595a87b971dp+2,
  };
  RandomEngine engine(20240607);
  NormalSampler sampler(0.0, 68.0);
  for (double w : want) EXPECT_EQ(sampler.draw(engine), w);
  EXPECT_EQ(engine(), 13454037341502336108ull);  // the draws used exactly the engine values they had to
}

TEST(RandomSamplers, OnlyTheFirstOfAPairUsesTheEngine) {
  RandomEngine engine(7);
  RandomEngine reference(7);
  NormalSampler sampler(3.0, 0.0);
  EXPECT_EQ(sampler.draw(engine), 3.0);  // deviation 0 gives the mean ...
  EXPECT_NE(engine, reference);          // ... and still advances the engine
  RandomEngine afterFirst = engine;
  EXPECT_EQ(sampler.draw(engine), 3.0);
  EXPECT_EQ(engine, afterFirst);
  EXPECT_EQ(sampler.draw(engine), 3.0);
  EXPECT_NE(engine, afterFirst);
}

TEST(RandomSamplers, AFreshSamplerHoldsNoCachedValue) {
  RandomEngine a(11);
  NormalSampler first(0.0, 1.0);
  first.draw(a);
  ASSERT_TRUE(first.hasCached);
  RandomEngine b = a;
  NormalSampler fresh(0.0, 1.0);
  NormalSampler reference(0.0, 1.0);
  EXPECT_EQ(fresh.draw(a), reference.draw(b));
  EXPECT_EQ(a, b);
}

TEST(RandomSamplers, SmallPointsAreRescaledBeforeTheLogarithm) {
  // a = 2^-20, b = 2^-21: s is far below 0.0001.
  struct Script {
    std::vector<uint64_t> values;
    size_t next = 0;
    uint64_t operator()() { return values[next++]; }
  };
  const uint64_t a = ((1ull << 52) + (1ull << 32)) << 11;  // u = 0.5 + 2^-21
  const uint64_t b = ((1ull << 52) + (1ull << 31)) << 11;  // u = 0.5 + 2^-22
  Script script{{a, b}};
  NormalSampler sampler(0.0, 1.0);
  EXPECT_EQ(sampler.draw(script), 0x1.a88c951b4534fp+2);
  EXPECT_EQ(sampler.draw(script), 0x1.a88c951b4534fp+1);
  EXPECT_EQ(script.next, 2u);
}

TEST(RandomSamplers, PointsOutsideTheCircleOrOnAnAxisAreDrawnAgain) {
  struct Script {
    std::vector<uint64_t> values;
    size_t next = 0;
    uint64_t operator()() { return values[next++]; }
  };
  const uint64_t one = ~0ull;        // u just below 1: a just below 1
  const uint64_t centre = 1ull << 63;  // u = 0.5: a = 0
  const uint64_t quarter = 3ull << 62;  // u = 0.75: a = 0.5
  Script script{{one, one, centre, quarter, quarter, quarter}};
  NormalSampler sampler(0.0, 1.0);
  const double z = sampler.draw(script);
  EXPECT_EQ(script.next, 6u);
  const fpu::PolarPair pair = fpu::polarPair(0.5, 0.5, 0.5);
  EXPECT_EQ(z, pair.first);
}

}  // namespace
