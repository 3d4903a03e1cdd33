/*
 * Draws a seeded pool of candidate offsets, picks a chain of distinct ones from it and can write
 * text lines about the chain to a file. The chain maker first asks whether the pool holds enough
 * distinct offsets, since its drawing loop repeats until an entry is accepted. Both drawing stages
 * depend on the exact sequence of generator calls, so adding, dropping or reordering a draw
 * changes the result for a given seed.
 */
#include "libs/kpmatch/Pattern.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>

#include "libs/kpmatch/Samplers.h"
#include "platform/debug/Debug.h"

namespace fpu {

namespace {

// A uniform integer in [0, n) by the multiply-and-reject method: the high
// half of the 128-bit product, drawing again while the low half falls in
// the biased part.
uint64_t uniformBelow(RandomEngine& g, uint64_t n) {
  unsigned __int128 m = static_cast<unsigned __int128>(g()) * n;
  uint64_t low = static_cast<uint64_t>(m);
  // The threshold is below n, so a low half of n or more is accepted without the division. For n =
  // 13 the threshold is 3, and low halves 0, 1 and 2 are drawn again.
  if (low < n) {
    const uint64_t threshold = (0 - n) % n;  // 2^64 mod n
    while (low < threshold) {
      m = static_cast<unsigned __int128>(g()) * n;
      low = static_cast<uint64_t>(m);
    }
  }
  return static_cast<uint64_t>(m >> 64);
}

// trunc(v) as an integer, held to a range far beyond any offset.
int64_t truncated(double v) {
  // A NaN gives 0; the bounds keep the cast defined, as converting an out-of-range double is
  // undefined behaviour.
  if (v != v) return 0;
  if (v >= 0x1.0p62) return INT64_C(1) << 62;
  if (v <= -0x1.0p62) return -(INT64_C(1) << 62);
  return static_cast<int64_t>(v);
}

bool within1(const Offset& a, const Offset& b) { return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1; }

}  // namespace

std::vector<Offset> makePointPool(int patchSize, int rndMode, float sigma, uint64_t seed) {
  std::vector<Offset> pool;
  // The empty pool is later refused by poolCanSupplyChain through its size check.
  if (rndMode != 0 && rndMode != 1) return pool;
  const int64_t half = patchSize / 2;
  RandomEngine g(seed);
  NormalSampler normal(0.0, sigma);
  pool.resize(kPoolSize);
  for (Offset& p : pool) {
    // Advances the state of both the sampler and the generator, so the offsets below depend on it
    // in either mode.
    normal.draw(g);  // drawn and discarded
    if (rndMode == 0) {
      // For patchSize 13, half is 6 and n is 13, giving -6 to 6.
      const uint64_t n = static_cast<uint64_t>(2 * half + 1);
      p.x = static_cast<int32_t>(-half + static_cast<int64_t>(uniformBelow(g, n)));
      p.y = static_cast<int32_t>(-half + static_cast<int64_t>(uniformBelow(g, n)));
    } else {
      // The remainder keeps the sign of the draw: with half 6, a draw of -9.4 truncates to -9 and
      // gives -2.
      p.x = static_cast<int32_t>(truncated(normal.draw(g)) % (half + 1));
      p.y = static_cast<int32_t>(truncated(normal.draw(g)) % (half + 1));
    }
  }
  return pool;
}

namespace {

bool isInner(const Offset& p, int q) { return -q <= p.x && p.x <= q && -q <= p.y && p.y <= q; }

int64_t innerCount(const ChainRules& r) {
  const int64_t half = r.patchSize / 2;
  // With nbits 64 and patchSize 13 this is min(32, 36) = 32.
  return std::min<int64_t>((r.nbits + 1) / 2, half * half);
}

}  // namespace

bool poolCanSupplyChain(const std::vector<Offset>& pool, const ChainRules& rules) {
  if (rules.nbits < 0 || pool.size() != kPoolSize) return false;
  const int q = rules.patchSize / 4;
  std::set<std::pair<int, int>> inner;
  std::set<std::pair<int, int>> outer;
  // Sets, because the pool may repeat an offset and the chain takes each one only once.
  for (const Offset& p : pool) (isInner(p, q) ? inner : outer).insert({p.x, p.y});
  const int64_t needed = static_cast<int64_t>(rules.nbits) + 1;
  if (rules.weightDist == 0) return static_cast<int64_t>(inner.size() + outer.size()) >= needed;
  const int64_t nInner = innerCount(rules);
  // With nbits 64 and patchSize 13, 65 entries are needed: 32 distinct inner and 33 distinct outer
  // ones.
  return static_cast<int64_t>(inner.size()) >= std::min(nInner, needed) &&
         static_cast<int64_t>(outer.size()) >= needed - std::min(nInner, needed);
}

std::vector<Offset> makeChain(const std::vector<Offset>& pool, const ChainRules& rules, uint64_t seed,
                              const std::function<void(int, int, int)>& step) {
  std::vector<Offset> chain;
  if (!poolCanSupplyChain(pool, rules)) return chain;
  const int nbits = rules.nbits;
  // Entries after nbits stay (0, 0): for nbits 64 the chain has 129 entries, of which the last 64
  // are not drawn.
  chain.assign(static_cast<size_t>(2 * nbits + 1), Offset{});
  RandomEngine g(seed);
  const int q = rules.patchSize / 4;
  const int64_t nInner = innerCount(rules);
  const int posLimit = rules.posLimit;
  for (int i = 0; i <= nbits; ++i) {
    int attempts = 0;
    Offset entry;
    while (true) {
      entry = pool[static_cast<size_t>(g() >> 55)];  // the top 9 bits pick one of 512
      const bool inner = isInner(entry, q);
      // The first nInner entries must be inner and the later ones outer. A redraw here does not
      // count as an attempt.
      if (rules.weightDist != 0 && ((i < nInner && !inner) || (i >= nInner && inner))) continue;
      bool duplicate = false;
      // Only noted here and acted on after the spacing rules, so a duplicate can still raise the
      // attempt count.
      for (int j = 0; j < i && !duplicate; ++j) duplicate = chain[static_cast<size_t>(j)] == entry;
      if (posLimit != 0) {
        // From 9999 attempts on, the spacing rules are dropped for this entry, which lets the loop
        // end when no candidate meets them. The inner/outer rule and the ban on duplicates still
        // hold.
        if (attempts >= 9999) {
          hlx::debug::Output("GU\n");
        } else {
          // Bit 2 refuses a candidate within one pixel of the previous entry on both axes; inner
          // candidates are exempt unless bit 1 is set as well.
          if ((posLimit & 2) != 0 && i >= 1 && (!inner || (posLimit & 1) != 0) &&
              within1(entry, chain[static_cast<size_t>(i - 1)])) {
            ++attempts;
            continue;
          }
          if ((posLimit & 4) != 0 && i > 2) {
            if (within1(entry, chain[static_cast<size_t>(i - 2)])) {
              ++attempts;
              continue;
            }
            const Offset& last = chain[static_cast<size_t>(i - 1)];
            for (int j = 1; j <= i - 1; ++j) {
              const Offset& a = chain[static_cast<size_t>(j - 1)];
              const Offset& b = chain[static_cast<size_t>(j)];
              if ((within1(last, a) && within1(entry, b)) || (within1(last, b) && within1(entry, a))) ++attempts;
            }
          }
        }
      }
      if (duplicate) continue;
      break;
    }
    chain[static_cast<size_t>(i)] = entry;
    // Entry 0 has no predecessor, so the first call is for i = 1.
    if (i >= 1 && step) {
      const Offset& prev = chain[static_cast<size_t>(i - 1)];
      step(i, std::abs(entry.x - prev.x), std::abs(entry.y - prev.y));
    }
  }
  return chain;
}

bool writeChainTable(const std::vector<std::string>& lines) {
  // The folder itself must be a real folder of the current directory.
  const int dir = ::open("histgram", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  // Opened relative to the folder's descriptor, so the folder checked above is the one used even
  // if its path changes meanwhile.
  const int fd = ::openat(dir, "hist_0.csv", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  ::close(dir);
  if (fd < 0) return false;
  bool ok = true;
  // Lines are written as given, so each must carry its own line break.
  for (const std::string& line : lines) {
    size_t done = 0;
    while (done < line.size()) {
      // A write may take only part of the line; the loop resumes after the bytes taken and retries
      // when a signal interrupts it.
      const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (!ok) break;
  }
  ::close(fd);
  return ok;
}

}  // namespace fpu
