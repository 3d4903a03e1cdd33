#pragma once
// Dictionaries from text keys to objects, ordered by CUStringWin::IsLessThan
// (unsigned UTF-16 units). CUMutableDictionary adds SetObjectForKey; there is
// no removal. Not locked: a dictionary shared between threads is guarded by
// its users.
#include "app/foundation/CUArray.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

#include <cstddef>
#include <map>

class CUDictionary : public CUObject {
 public:
  CUDictionary() = default;
  ~CUDictionary() override;

  // "{\r\n", then "\tKey:<key>,\tVal:<value description>\r\n" per entry in key
  // order ("<NULL>" for an empty value or description), then "}".
  CUSharedPtr<CUStringWin> Description() const override;

  // A copy of the value under the key; an empty pointer when the key pointer
  // is empty or no entry has that key (keys compare exactly, case included).
  CUSharedPtr<CUObject> ObjectForKey(CUSharedPtr<CUStringWin> key) const;
  // New copies of every key, in key order.
  CUSharedPtr<CUArray> AllKeys() const;
  std::size_t Count() const { return m_entries.size(); }

 protected:
  struct KeyOrder {
    bool operator()(const CUStringWin& a, const CUStringWin& b) const { return a.IsLessThan(b); }
  };
  // Keys are always set strings, so the order is a strict weak order.
  std::map<CUStringWin, CUSharedPtr<CUObject>, KeyOrder> m_entries;
};

class CUMutableDictionary : public CUDictionary {
 public:
  CUMutableDictionary() = default;
  ~CUMutableDictionary() override;

  // Stores the value under a copy of the key's text, replacing any value the
  // key had; an empty value keeps the entry. An empty key pointer, or an
  // unset key, does nothing.
  void SetObjectForKey(CUSharedPtr<CUObject> value, CUSharedPtr<CUStringWin> key);
};
