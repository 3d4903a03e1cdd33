#pragma once
// Ordered sets of non-negative 32-bit indices (a cell view's selection, for
// one). Runs of consecutive indices are kept as single ranges, so the cost of
// adding or removing a whole set follows the number of runs in it, not the
// span between its smallest and largest index. Not locked.
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>

// What FirstIndex and LastIndex give for an empty set.
inline constexpr std::int32_t kCUIndexNotFound = -1;

class CUIndexSet : public CUObject {
 public:
  // Ascending iteration over the indices.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::int32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::int32_t*;
    using reference = std::int32_t;

    const_iterator() = default;
    std::int32_t operator*() const { return m_index; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.m_run == b.m_run && (a.m_run == a.m_end || a.m_index == b.m_index);
    }

   private:
    friend class CUIndexSet;
    using RunIterator = std::map<std::int32_t, std::int32_t>::const_iterator;
    const_iterator(RunIterator run, RunIterator end);
    RunIterator m_run{};
    RunIterator m_end{};
    std::int32_t m_index = 0;
  };

  CUIndexSet() = default;
  ~CUIndexSet() override;

  // A new set with the same indices; an empty pointer for an empty source.
  static CUSharedPtr<CUIndexSet> CreateCopy(CUSharedPtr<CUIndexSet> source);

  std::size_t Count() const { return m_count; }
  bool ContainsIndex(std::int32_t index) const;
  std::int32_t FirstIndex() const;  // kCUIndexNotFound when empty
  std::int32_t LastIndex() const;   // kCUIndexNotFound when empty
  // Same count and same indices; false for an empty pointer.
  bool IsEqualToIndexSet(CUSharedPtr<CUIndexSet> other) const;

  const_iterator begin() const { return const_iterator(m_runs.begin(), m_runs.end()); }
  const_iterator end() const { return const_iterator(m_runs.end(), m_runs.end()); }

 protected:
  using Runs = std::map<std::int32_t, std::int32_t>;
  static const Runs& RunsOf(const CUIndexSet& set) { return set.m_runs; }
  void InsertRun(std::int32_t first, std::int32_t last);
  void EraseRun(std::int32_t first, std::int32_t last);

  // first index -> last index of each run; runs neither overlap nor touch.
  Runs m_runs;
  std::size_t m_count = 0;
};

class CUMutableIndexSet : public CUIndexSet {
 public:
  CUMutableIndexSet() = default;
  ~CUMutableIndexSet() override;

  static CUSharedPtr<CUMutableIndexSet> Create();

  // A negative index, or one already present, is ignored.
  void AddIndex(std::int32_t index);
  // A negative index is ignored; an absent one changes nothing.
  void RemoveIndex(std::int32_t index);
  // Adds every index of the other set; an empty pointer or set does nothing.
  void AddIndexes(CUSharedPtr<CUIndexSet> other);
  // Removes every index that both sets contain.
  void RemoveIndexes(CUSharedPtr<CUIndexSet> other);
};
