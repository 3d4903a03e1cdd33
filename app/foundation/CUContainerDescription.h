#pragma once
// The description text the containers share: "{\r\n", one line per item,
// "}". An empty item, or one whose description is empty, reads "<NULL>".
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"

#include <string>
#include <string_view>

class CUContainerDescription {
 public:
  CUContainerDescription();
  // Adds "\t", the prefix, the item's description (or "<NULL>"), "\r\n".
  void AddLine(std::u16string_view prefix, const CUSharedPtr<CUObject>& item);
  // The finished text as a new string; an empty pointer when memory ran out.
  CUSharedPtr<CUStringWin> Finish();

 private:
  std::u16string m_text;
  bool m_failed = false;
};
