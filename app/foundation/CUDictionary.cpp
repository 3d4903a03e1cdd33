#include "app/foundation/CUDictionary.h"

#include <new>

CUDictionary::~CUDictionary() = default;

CUSharedPtr<CUStringWin> CUDictionary::Description() const {
  try {
    std::u16string text = u"{\r\n";
    for (const auto& [key, value] : m_entries) {
      const CUSharedPtr<CUStringWin> description = value ? value->Description() : CUSharedPtr<CUStringWin>();
      text += u"\tKey:";
      text += key.View();
      text += u",\tVal:";
      text += description && description->Length() > 0 ? description->View() : std::u16string_view(u"<NULL>");
      text += u"\r\n";
    }
    text += u"}";
    CUSharedPtr<CUStringWin> result(new CUStringWin());
    result->SetWideString(text.c_str());
    return result;
  } catch (const std::bad_alloc&) {
    return CUSharedPtr<CUStringWin>();
  }
}

CUSharedPtr<CUObject> CUDictionary::ObjectForKey(CUSharedPtr<CUStringWin> key) const {
  if (!key || !key->IsSet()) return CUSharedPtr<CUObject>();
  const auto found = m_entries.find(*key);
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
  m_entries[CUStringWin(*key)] = std::move(value);
}
