// The outside UI text library: the program's English texts by number.
#include "outside/rsc/Rsc.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

struct TextEntry {
  std::uint32_t id;
  // The texts lie end to end with no terminator between them, so a text ends only where its length
  // says.
  std::uint32_t offset;  // first unit in kTextUnits
  std::uint32_t length;  // in UTF-16 units
};

#include "RscTable.inc"

// The binary search relies on entries ascending by id, as the table tool sorts them; it lands on
// the first id not below the one asked for, hence the equality check.
const TextEntry* FindText(std::uint32_t id) {
  const TextEntry* begin = std::begin(kTextEntries);
  const TextEntry* end = std::end(kTextEntries);
  const TextEntry* it =
      std::lower_bound(begin, end, id, [](const TextEntry& e, std::uint32_t v) { return e.id < v; });
  return it != end && it->id == id ? it : nullptr;
}

}  // namespace

extern "C" int HalvistaRscLoadString(std::uint32_t id, char16_t* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  buffer[0] = u'\0';
  const TextEntry* entry = FindText(id);
  if (entry == nullptr) return 0;
  // With capacity 8, "Halvista" is cut to min(8, 7) = 7 units, leaving buffer[7] for the
  // terminator.
  const std::size_t units = std::min<std::size_t>(entry->length, static_cast<std::size_t>(capacity) - 1);
  std::copy_n(kTextUnits + entry->offset, units, buffer);
  buffer[units] = u'\0';
  return static_cast<int>(units);
}
