#include "libs/filters/TVRFltsTrace.h"

#include <cstdarg>

#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

namespace tvrflts {

void DebugTraceW(const char16_t* format, ...) {
  if (!format) return;
  char16_t line[kDebugTraceCapacity + 1] = {};
  std::va_list args;
  va_start(args, format);
  // A longer line is cut; the buffer still ends with its zero.
  hlx::text::FormatBoundedV(line, kDebugTraceCapacity, format, args);
  va_end(args);
  std::size_t length = hlx::text::LengthBounded(line, kDebugTraceCapacity);
  if (length + 1 < kDebugTraceCapacity) line[length++] = u'\n';
  hlx::debug::Output(std::u16string_view(line, length));
}

}  // namespace tvrflts
