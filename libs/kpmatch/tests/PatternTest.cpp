/*
 * Covers the random sampling pattern and the table file written about it. makePointPool turns a
 * seed into 512 offsets inside a patch, and makeChain picks a chain from that pool with a second
 * seed, returning an empty one when the pool holds too few distinct offsets. Fixed seeds make the
 * results repeatable, so some tests recompute them by hand from the engine. The table tests work
 * on relative paths and therefore change the working directory of the whole process for their
 * duration.
 */
#include "libs/kpmatch/Pattern.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "libs/kpmatch/Samplers.h"
#include "libs/kpmatch/tests/KpTestFolder.h"

namespace {

using fpu::ChainRules;
using fpu::Offset;

constexpr uint64_t kMakeSeed = 2520318559576078924ull;
constexpr uint64_t kSelectSeed = 8247538000375353181ull;

// Holds for the square of half width q around the origin, borders included: {6, -6} is inside for
// q = 6, {7, 0} is not.
bool Inner(const Offset& p, int q) { return std::abs(p.x) <= q && std::abs(p.y) <= q; }
// Equal offsets count as near too, so a false result also rules out a repeated offset.
bool Near(const Offset& a, const Offset& b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

TEST(SamplingPattern, NormalPoolValuesLieInsideThePatch) {
  const std::vector<Offset> pool = fpu::makePointPool(25, 1, 68.0f, kMakeSeed);
  ASSERT_EQ(pool.size(), 512u);
  for (const Offset& p : pool) {
    ASSERT_LE(std::abs(p.x), 12);
    ASSERT_LE(std::abs(p.y), 12);
  }
  // The first point: one discarded normal draw, then two truncated draws
  // modulo 13.
  fpu::RandomEngine g(kMakeSeed);
  fpu::NormalSampler n(0.0, 68.0);
  // A sampler makes its values in pairs and caches the second, so x below is the partner of this
  // discarded draw and y starts a new pair. Leaving the draw out would shift both.
  n.draw(g);
  // The cast truncates toward zero and the remainder keeps the sign: -30.7 becomes -30, and -30 %
  // 13 is -4. This keeps the result within -12 ... 12.
  const int x = static_cast<int>(static_cast<long long>(n.draw(g)) % 13);
  const int y = static_cast<int>(static_cast<long long>(n.draw(g)) % 13);
  EXPECT_EQ(pool[0], (Offset{x, y}));
}

TEST(SamplingPattern, UniformPoolValuesCoverThePatch) {
  const std::vector<Offset> pool = fpu::makePointPool(5, 0, 1.0f, 99);
  std::set<std::pair<int, int>> seen;
  for (const Offset& p : pool) {
    ASSERT_LE(std::abs(p.x), 2);
    ASSERT_LE(std::abs(p.y), 2);
    seen.insert({p.x, p.y});
  }
  EXPECT_EQ(seen.size(), 25u);
  // An unknown mode gives an empty pool.
  EXPECT_TRUE(fpu::makePointPool(5, 2, 1.0f, 99).empty());
}

TEST(SamplingPattern, TheSystemsChainIsInnerThenOuterWithoutNeighbours) {
  const std::vector<Offset> pool = fpu::makePointPool(25, 1, 68.0f, kMakeSeed);
  const ChainRules rules{64, 25, 2, 7};
  int steps = 0;
  const std::vector<Offset> chain = fpu::makeChain(pool, rules, kSelectSeed, [&](int i, int dx, int dy) {
    // The callback runs once for each step after the first entry, in order, with absolute
    // differences.
    EXPECT_EQ(i, ++steps);
    EXPECT_GE(dx, 0);
    EXPECT_GE(dy, 0);
  });
  // The chain has 2 x 64 + 1 entries, but only the first 65 are drawn; the rest stay at {0, 0}.
  ASSERT_EQ(chain.size(), 129u);
  EXPECT_EQ(steps, 64);
  for (int i = 0; i <= 64; ++i) {
    EXPECT_EQ(Inner(chain[i], 6), i < 32) << i;
    if (i >= 1) { EXPECT_FALSE(Near(chain[i], chain[i - 1])) << i; }
    // Starting at 3 leaves out the pair of entries 2 and 0, for which nothing is asserted here.
    if (i >= 3) { EXPECT_FALSE(Near(chain[i], chain[i - 2])) << i; }
  }
  for (int i = 65; i < 129; ++i) EXPECT_EQ(chain[i], (Offset{0, 0}));
  // Equal parameters, equal chain.
  EXPECT_EQ(fpu::makeChain(pool, rules, kSelectSeed), chain);
}

TEST(SamplingPattern, WithoutRulesTheChainIsTheFirstDistinctDraws) {
  const std::vector<Offset> pool = fpu::makePointPool(25, 1, 68.0f, kMakeSeed);
  const std::vector<Offset> chain = fpu::makeChain(pool, ChainRules{64, 25, 0, 0}, kSelectSeed);
  std::mt19937_64 g(kSelectSeed);
  std::vector<Offset> want;
  while (want.size() < 65) {
    // Shifting by 55 leaves the top 9 of 64 bits, an index from 0 to 511 that matches the pool's
    // 512 entries. The pool may repeat an offset, so duplicates are found by value and not by
    // index.
    const Offset p = pool[g() >> 55];
    if (std::find(want.begin(), want.end(), p) == want.end()) want.push_back(p);
  }
  EXPECT_EQ(std::vector<Offset>(chain.begin(), chain.begin() + 65), want);
}

TEST(SamplingPattern, APoolThatCannotSupplyTheChainIsRefused) {
  const std::vector<Offset> tiny = fpu::makePointPool(3, 0, 1.0f, 5);  // 9 distinct offsets at most
  EXPECT_FALSE(fpu::poolCanSupplyChain(tiny, ChainRules{64, 3, 0, 0}));
  EXPECT_TRUE(fpu::makeChain(tiny, ChainRules{64, 3, 0, 0}, 1).empty());
  // Eight steps need nine entries, which is every offset of a 3 x 3 patch, so this is the tightest
  // chain the pool can supply.
  EXPECT_TRUE(fpu::poolCanSupplyChain(tiny, ChainRules{8, 3, 0, 0}));
  EXPECT_EQ(fpu::makeChain(tiny, ChainRules{8, 3, 0, 7}, 1).size(), 17u);
  // Every offset of a 9 x 9 patch: 81 distinct, 25 of them inner. 73
  // entries can be drawn, but not 16 inner and then 57 outer ones.
  std::vector<Offset> square;
  // Walks the patch row by row, then starts over: i = 10 gives {-3, -3}, and i = 81 is {-4, -4}
  // again.
  for (int i = 0; i < 512; ++i) square.push_back(Offset{i % 9 - 4, (i / 9) % 9 - 4});
  EXPECT_TRUE(fpu::poolCanSupplyChain(square, ChainRules{72, 9, 0, 0}));
  // 81 - 25 leaves 56 outer offsets, one short of the 57 needed.
  EXPECT_FALSE(fpu::poolCanSupplyChain(square, ChainRules{72, 9, 2, 0}));
  EXPECT_TRUE(fpu::poolCanSupplyChain(square, ChainRules{64, 9, 2, 0}));
}

class ChainTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder.path().empty());
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    previous = buffer;
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  }
  // Runs before the fixture's members are destroyed, so the process has left the folder by the
  // time its object goes away.
  void TearDown() override { ASSERT_EQ(::chdir(previous.c_str()), 0); }
  fpu::test::TestFolder folder;
  std::string previous;
};

TEST_F(ChainTable, IsWrittenOnlyIntoAnExistingFolder) {
  // Without the folder the write reports failure; it does not create the folder itself.
  EXPECT_FALSE(fpu::writeChainTable({"No, lengthX, lengthY\n"}));
  ASSERT_EQ(::mkdir("histgram", 0700), 0);
  EXPECT_TRUE(fpu::writeChainTable({"No, lengthX, lengthY\n", "1,2,3\n"}));
  std::ifstream in("histgram/hist_0.csv");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "No, lengthX, lengthY");
  EXPECT_EQ(second, "1,2,3");
  struct stat st {};
  ASSERT_EQ(::stat("histgram/hist_0.csv", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ChainTable, NeverThroughASymbolicLink) {
  ASSERT_EQ(::mkdir("elsewhere", 0700), 0);
  ASSERT_EQ(::symlink("elsewhere", "histgram"), 0);
  EXPECT_FALSE(fpu::writeChainTable({"x\n"}));
  ASSERT_EQ(::unlink("histgram"), 0);
  ASSERT_EQ(::mkdir("histgram", 0700), 0);
  // The target of a relative link is resolved from the folder holding the link, hence the "../".
  // The target does not exist yet.
  ASSERT_EQ(::symlink("../elsewhere/target.csv", "histgram/hist_0.csv"), 0);
  EXPECT_FALSE(fpu::writeChainTable({"x\n"}));
  struct stat st {};
  // The stat must fail: a write that followed the link would have created the target.
  EXPECT_NE(::stat("elsewhere/target.csv", &st), 0);
}

}  // namespace
