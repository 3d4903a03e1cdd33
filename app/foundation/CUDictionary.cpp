/*
 * Looks objects up in a map ordered by key text, and builds its description and key list by
 * walking that map, so both come out in key order. When memory runs out while either is built, the
 * partial result is dropped for an empty pointer.
 */
#include "app/foundation/CUDictionary.h"

#include "app/foundation/CUContainerDescription.h"

#include <new>

CUDictionary::~CUDictionary() = default;

CUSharedPtr<CUStringWin> CUDictionary::Description() const {
  CUContainerDescription description;
  std::u16string prefix;
  for (const auto& [key, value] : m_entries) {
    try {
      prefix.assign(u"Key:").append(key.View()).append(u",\tVal:");
    } catch (const std::bad_alloc&) {
      return CUSharedPtr<CUStringWin>();
    }
    description.AddLine(prefix, value);
  }
  return description.Finish();
}

CUSharedPtr<CUObject> CUDictionary::ObjectForKey(CUSharedPtr<CUStringWin> key) const {
  if (!key || !key->IsSet()) return CUSharedPtr<CUObject>();
  const auto found = m_entries.find(*key);
  // An entry stored with an empty value also answers with an empty pointer; Count and AllKeys
  // still include it.
  return found == m_entries.end() ? CUSharedPtr<CUObject>() : found->second;
}

CUSharedPtr<CUArray> CUDictionary::AllKeys() const {
  CUSharedPtr<CUMutableArray> keys = CUMutableArray::Create();
  if (!keys) return CUSharedPtr<CUArray>();
  try {
    for (const auto& entry : m_entries) keys->AddObject(CUSharedPtr<CUObject>(new CUStringWin(entry.first)));
  } catch (const std::bad_alloc&) {
    return CUSharedPtr<CUArray>();
  }
  return keys;
}

CUMutableDictionary::~CUMutableDictionary() = default;

void CUMutableDictionary::SetObjectForKey(CUSharedPtr<CUObject> value, CUSharedPtr<CUStringWin> key) {
  if (!key || !key->IsSet()) return;
  // The map gets its own copy of the key, so a later change to the caller's string cannot upset
  // the order.
  m_entries[CUStringWin(*key)] = std::move(value);
}
