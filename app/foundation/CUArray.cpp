/*
 * Keeps the items in one vector that both classes use: the base class reads and describes it, the
 * mutable class appends, clears and drops from the front. An index past the end yields an empty
 * pointer, not an error.
 */
#include "app/foundation/CUArray.h"

#include "app/foundation/CUContainerDescription.h"
#include "app/foundation/CUStringWin.h"

CUArray::~CUArray() = default;

CUSharedPtr<CUStringWin> CUArray::Description() const {
  CUContainerDescription description;
  for (const CUSharedPtr<CUObject>& item : m_items) description.AddLine(u"", item);
  return description.Finish();
}

CUSharedPtr<CUObject> CUArray::ObjectAtIndex(std::size_t index) const {
  if (index >= m_items.size()) return CUSharedPtr<CUObject>();
  return m_items[index];
}

CUMutableArray::~CUMutableArray() = default;

CUSharedPtr<CUMutableArray> CUMutableArray::Create() { return CUMakeShared<CUMutableArray>(); }

void CUMutableArray::AddObject(CUSharedPtr<CUObject> item) { m_items.push_back(std::move(item)); }

void CUMutableArray::AddObjectsFromArray(CUSharedPtr<CUArray> other) {
  if (!other) return;
  // The count is taken before the loop so that appending an array to itself ends: two items become
  // four.
  const std::size_t count = other->Count();
  for (std::size_t i = 0; i < count; ++i) m_items.push_back(other->ObjectAtIndex(i));
}

void CUMutableArray::RemoveAllObjects() {
  // Items are released after the array is already empty, so a destructor that
  // looks at this array sees a consistent state.
  std::vector<CUSharedPtr<CUObject>> released;
  released.swap(m_items);
}

void CUMutableArray::RemoveFirstObject() {
  if (m_items.empty()) return;
  // The first item outlives the erase, so its destructor runs when the others have already moved
  // down.
  CUSharedPtr<CUObject> first = std::move(m_items.front());
  m_items.erase(m_items.begin());
}
