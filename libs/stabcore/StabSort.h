#pragma once
// A stable sort that sorts the two halves of a long range on two
// asynchronous tasks, down to a depth limit, and merges them in place. Its
// order is exactly std::stable_sort's with the same comparison.
#include <algorithm>
#include <iterator>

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
