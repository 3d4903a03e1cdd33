#pragma once
// Arrays of objects. CUArray is the reading interface, CUMutableArray adds
// the changes. Items are CUSharedPtr<CUObject> and may be empty. Not locked:
// an array shared between threads is guarded by its users.
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"

#include <cstddef>
#include <vector>

class CUArray : public virtual CUObject {
 public:
  CUArray() = default;
  ~CUArray() override;

  // "{\r\n", then "\t<item description>\r\n" per item ("<NULL>" for an empty
  // item or description), then "}".
  CUSharedPtr<CUStringWin> Description() const override;

  std::size_t Count() const { return m_items.size(); }
  // A copy of the item's pointer; an empty pointer when index >= Count().
  CUSharedPtr<CUObject> ObjectAtIndex(std::size_t index) const;

 protected:
  std::vector<CUSharedPtr<CUObject>> m_items;
};

class CUMutableArray : public CUArray {
 public:
  CUMutableArray() = default;
  ~CUMutableArray() override;

  static CUSharedPtr<CUMutableArray> Create();

  void AddObject(CUSharedPtr<CUObject> item);
  // Appends the other array's items in order; an empty pointer appends nothing.
  void AddObjectsFromArray(CUSharedPtr<CUArray> other);
  void RemoveAllObjects();
  // Removes the first item and moves the others down; an empty array stays empty.
  void RemoveFirstObject();
};
