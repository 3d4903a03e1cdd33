/*
 * Returns before any formatting when debug output is off; otherwise cuts the message to a stack
 * buffer and sends it to the debugger output.
 */
#include "libs/codec/CodecDebug.h"

#include <cstdarg>

#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

namespace hlx::codec {

void DebugPrint(const char* format, ...) {
  if (!hlx::debug::Enabled()) return;
  char text[512] = {};
  va_list args;
  va_start(args, format);
  hlx::text::FormatBoundedV(text, sizeof text, format, args);  // cut at 511 characters
  va_end(args);
  text[sizeof text - 1] = '\0';
  hlx::debug::Output(text);
}

}  // namespace hlx::codec
