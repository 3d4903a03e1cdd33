#include "app/foundation/CUIndexSet.h"

#include <algorithm>
#include <vector>

namespace {

std::size_t RunLength(std::int32_t first, std::int32_t last) {
  return static_cast<std::size_t>(static_cast<std::int64_t>(last) - first + 1);
}

}  // namespace

CUIndexSet::const_iterator::const_iterator(RunIterator run, RunIterator end)
    : m_run(run), m_end(end), m_index(run != end ? run->first : 0) {}

CUIndexSet::const_iterator& CUIndexSet::const_iterator::operator++() {
  if (m_index < m_run->second) {
    ++m_index;
    return *this;
  }
  ++m_run;
  m_index = m_run != m_end ? m_run->first : 0;
  return *this;
}

CUIndexSet::~CUIndexSet() = default;

CUSharedPtr<CUIndexSet> CUIndexSet::CreateCopy(CUSharedPtr<CUIndexSet> source) {
  if (!source) return CUSharedPtr<CUIndexSet>();
  CUSharedPtr<CUIndexSet> copy = CUMakeShared<CUIndexSet>();
  if (!copy) return copy;
  copy->m_runs = source->m_runs;
  copy->m_count = source->m_count;
  return copy;
}

bool CUIndexSet::ContainsIndex(std::int32_t index) const {
  if (index < 0) return false;
  auto after = m_runs.upper_bound(index);
  if (after == m_runs.begin()) return false;
  return std::prev(after)->second >= index;
}

std::int32_t CUIndexSet::FirstIndex() const { return m_runs.empty() ? kCUIndexNotFound : m_runs.begin()->first; }

std::int32_t CUIndexSet::LastIndex() const { return m_runs.empty() ? kCUIndexNotFound : m_runs.rbegin()->second; }

bool CUIndexSet::IsEqualToIndexSet(CUSharedPtr<CUIndexSet> other) const {
  // Runs are kept maximal, so equal sets have equal runs.
  return other && other->m_count == m_count && other->m_runs == m_runs;
}

void CUIndexSet::InsertRun(std::int32_t first, std::int32_t last) {
  auto next = m_runs.upper_bound(first);
  if (next != m_runs.begin()) {
    auto previous = std::prev(next);
    if (static_cast<std::int64_t>(previous->second) + 1 >= first) next = previous;
  }
  // Swallow every run that overlaps or touches [first, last].
  while (next != m_runs.end() && static_cast<std::int64_t>(next->first) <= static_cast<std::int64_t>(last) + 1) {
    first = std::min(first, next->first);
    last = std::max(last, next->second);
    m_count -= RunLength(next->first, next->second);
    next = m_runs.erase(next);
  }
  m_runs.emplace_hint(next, first, last);
  m_count += RunLength(first, last);
}

void CUIndexSet::EraseRun(std::int32_t first, std::int32_t last) {
  auto run = m_runs.upper_bound(first);
  if (run != m_runs.begin() && std::prev(run)->second >= first) run = std::prev(run);
  std::int32_t keepBeforeFirst = 0, keepBeforeLast = -1, keepAfterFirst = 0, keepAfterLast = -1;
  while (run != m_runs.end() && run->first <= last) {
    if (run->first < first) {
      keepBeforeFirst = run->first;
      keepBeforeLast = first - 1;
    }
    if (run->second > last) {
      keepAfterFirst = last + 1;
      keepAfterLast = run->second;
    }
    m_count -= RunLength(run->first, run->second);
    run = m_runs.erase(run);
  }
  if (keepBeforeLast >= keepBeforeFirst && keepBeforeLast >= 0) {
    m_runs.emplace(keepBeforeFirst, keepBeforeLast);
    m_count += RunLength(keepBeforeFirst, keepBeforeLast);
  }
  if (keepAfterLast >= keepAfterFirst && keepAfterLast >= 0) {
    m_runs.emplace(keepAfterFirst, keepAfterLast);
    m_count += RunLength(keepAfterFirst, keepAfterLast);
  }
}

CUMutableIndexSet::~CUMutableIndexSet() = default;

CUSharedPtr<CUMutableIndexSet> CUMutableIndexSet::Create() { return CUMakeShared<CUMutableIndexSet>(); }

void CUMutableIndexSet::AddIndex(std::int32_t index) {
  if (index < 0 || ContainsIndex(index)) return;
  InsertRun(index, index);
}

void CUMutableIndexSet::RemoveIndex(std::int32_t index) {
  if (index < 0) return;
  EraseRun(index, index);
}

void CUMutableIndexSet::AddIndexes(CUSharedPtr<CUIndexSet> other) {
  if (!other || other.Get() == this) return;
  for (const auto& [first, last] : RunsOf(*other)) InsertRun(first, last);
}

void CUMutableIndexSet::RemoveIndexes(CUSharedPtr<CUIndexSet> other) {
  if (!other) return;
  if (other.Get() == this) {
    m_runs.clear();
    m_count = 0;
    return;
  }
  for (const auto& [first, last] : RunsOf(*other)) EraseRun(first, last);
}
