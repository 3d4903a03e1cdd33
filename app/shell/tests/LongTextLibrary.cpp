// A text library for the tests: id 1 holds 1,200 units ("0123456789"
// repeated), every other id nothing.
#include "platform/hlx_export.h"

#include <algorithm>
#include <cstdint>

HLX_EXTERN_C int HalvistaRscLoadString(std::uint32_t id, char16_t* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = u'\0';
  if (id != 1) return 0;
  const int units = std::min(1200, capacity - 1);
  for (int i = 0; i < units; ++i) buffer[i] = static_cast<char16_t>(u'0' + i % 10);
  buffer[units] = u'\0';
  return units;
}
