#pragma once
// A stable sort that sorts the two halves of a long range on two
// asynchronous tasks, down to a depth limit, and merges them in place. Its
// order is exactly std::stable_sort's with the same comparison. And a radix
// sort of doubles, for the rotation cost's errors.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "libs/stabcore/StabParal.h"

namespace paral::impl {

// Ranges whose half is shorter than this are sorted on the calling thread.
inline constexpr long kMinParallelSplit = 129;

template <typename It, typename Compare>
void stable_sort(It first, It last, int depth, int maxDepth, Compare comp) {
  using T = typename std::iterator_traits<It>::value_type;
  const auto n = static_cast<long>(std::distance(first, last));
  if (n < 2) return;
  // Half the range, rounded up to whole 64-byte lines of elements.
  const long halfBytes = ((n + 1) / 2) * static_cast<long>(sizeof(T));
  const long split = std::min(n, ((halfBytes + 63) / 64 * 64) / static_cast<long>(sizeof(T)));
  if (depth + 1 > maxDepth || split < kMinParallelSplit || split >= n) {
    std::stable_sort(first, last, comp);
    return;
  }
  const It middle = std::next(first, split);
  // The second half here, the first as a task (on a task thread, or here
  // after the second when no task thread is free: a few hundred records,
  // as the stabiliser sorts per frame, take less than starting a thread).
  runSideBySide(
      2,
      [=](int half) {
        if (half == 0) {
          paral::impl::stable_sort(middle, last, depth + 1, maxDepth, comp);
        } else {
          paral::impl::stable_sort(first, middle, depth + 1, maxDepth, comp);
        }
      });
  std::inplace_merge(first, middle, last, comp);
}

}  // namespace paral::impl

namespace gorvin {

// Sorts count doubles ascending, none of them NaN. Each value's bits are
// made an unsigned key in the values' order (the sign bit set on positive
// values, every bit flipped on negative ones); values that compare equal
// have the same key, so the result is exactly std::sort's, but for -0,
// which comes before +0 where std::sort may put either first. Eight passes
// of a byte, least significant first, through scratch; a pass whose digit
// every key shares is left out. Short ranges go to std::sort, which is
// quicker for them.
inline void sortDoubles(double* values, size_t count, std::vector<double>& scratch) {
  constexpr size_t kShortRange = 256;
  constexpr int kDigitBits = 8, kPasses = 8, kDigits = 1 << kDigitBits;
  if (count < kShortRange) {
    std::sort(values, values + count);
    return;
  }
  const auto digit = [](double v, int pass) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t key = bits ^ (static_cast<std::uint64_t>(static_cast<std::int64_t>(bits) >> 63) | (1ULL << 63));
    return static_cast<size_t>(key >> (pass * kDigitBits)) & (kDigits - 1);
  };
  std::uint32_t counts[kPasses][kDigits] = {};
  for (size_t i = 0; i < count; ++i) {
    for (int pass = 0; pass < kPasses; ++pass) ++counts[pass][digit(values[i], pass)];
  }
  scratch.resize(count);
  double* from = values;
  double* to = scratch.data();
  for (int pass = 0; pass < kPasses; ++pass) {
    std::uint32_t* places = counts[pass];
    if (places[digit(from[0], pass)] == count) continue;
    std::uint32_t place = 0;
    for (int d = 0; d < kDigits; ++d) place += std::exchange(places[d], place);
    for (size_t i = 0; i < count; ++i) to[places[digit(from[i], pass)]++] = from[i];
    std::swap(from, to);
  }
  if (from != values) std::memcpy(values, from, count * sizeof(double));
}

}  // namespace gorvin
