/*
 * Builds the text in one growing buffer: the constructor opens it, AddLine appends, and Finish
 * closes it and makes a string from it. Running out of memory while appending is remembered, not
 * thrown, and turns the end result into an empty pointer.
 */
#include "app/foundation/CUContainerDescription.h"

#include "app/foundation/CUStringWin.h"

#include <new>

// Three units fit the string's own storage: nothing to allocate.
CUContainerDescription::CUContainerDescription() : m_text(u"{\r\n") {}

void CUContainerDescription::AddLine(std::u16string_view prefix, const CUSharedPtr<CUObject>& item) {
  if (m_failed) return;
  const CUSharedPtr<CUStringWin> description = item ? item->Description() : CUSharedPtr<CUStringWin>();
  const std::u16string_view text =
      description && description->Length() > 0 ? description->View() : std::u16string_view(u"<NULL>");
  try {
    m_text += u'\t';
    m_text += prefix;
    m_text += text;
    m_text += u"\r\n";
  } catch (const std::bad_alloc&) {
    // The buffer may hold half a line here; later calls return early and Finish never hands it
    // out.
    m_failed = true;
  }
}

CUSharedPtr<CUStringWin> CUContainerDescription::Finish() {
  if (m_failed) return CUSharedPtr<CUStringWin>();
  try {
    m_text += u'}';
  } catch (const std::bad_alloc&) {
    return CUSharedPtr<CUStringWin>();
  }
  return CUStringWin::CreateWithText(m_text);
}
