#pragma once
// The descriptor's sampling chain: a pool of 512 candidate offsets drawn
// from one seeded generator, then the chain drawn from the pool by a second
// one under spacing rules. Equal parameters always give the same chain.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fpu {

struct Offset {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const Offset&) const = default;
};

constexpr int kPoolSize = 512;

// rndMode 0: uniform integers in [-half, half]; 1: truncated normal draws
// (deviation sigma) modulo half + 1. Other modes give an empty pool.
std::vector<Offset> makePointPool(int patchSize, int rndMode, float sigma, uint64_t seed);

struct ChainRules {
  int nbits = 64;
  int patchSize = 13;
  int weightDist = 0;
  int posLimit = 0;
};

// Whether the pool can supply nbits + 1 distinct entries under the
// inner/outer rule (else the drawing would never end).
bool poolCanSupplyChain(const std::vector<Offset>& pool, const ChainRules& rules);

// The chain of 2 x nbits + 1 entries, of which 0 ... nbits are drawn. Each
// step from entry i - 1 to i is handed to step (i, |dx|, |dy|) when given.
// Empty when the pool cannot supply it.
std::vector<Offset> makeChain(const std::vector<Offset>& pool, const ChainRules& rules, uint64_t seed,
                              const std::function<void(int, int, int)>& step = {});

// The chain's diagnostic table: the header line and one "i,dx,dy" line per
// step, written to "./histgram/hist_0.csv" only when the folder "histgram"
// exists in the current directory (never through a symbolic link; mode
// 0600). False when nothing was written.
bool writeChainTable(const std::vector<std::string>& lines);

}  // namespace fpu
