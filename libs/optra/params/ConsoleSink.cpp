/*
 * Sends message text to one of two replaceable callbacks, or to the debug trace when a callback is
 * empty; the printf-style forms format first and then take the same route.
 */
#include "libs/optra/params/ConsoleSink.h"

#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

#include <cstdarg>
#include <string>

namespace hlx::optra {
namespace {

std::string FormatArgs(const char* format, std::va_list args) {
  // Messages are short; a bounded buffer keeps a long name from costing much.
  char buffer[1024];
  hlx::text::FormatBoundedV(buffer, sizeof buffer, format, args);
  // The buffer is returned as a C string, so at most 1023 characters fit.
  return buffer;
}

}  // namespace

void ConsoleSink::Out(std::string_view text) const {
  if (out)
    out(text);
  else
    hlx::debug::Output(text);
}

void ConsoleSink::Err(std::string_view text) const {
  if (err)
    err(text);
  else
    hlx::debug::Output(text);
}

void ConsoleSink::OutF(const char* format, ...) const {
  std::va_list args;
  va_start(args, format);
  const std::string text = FormatArgs(format, args);
  va_end(args);
  Out(text);
}

void ConsoleSink::ErrF(const char* format, ...) const {
  std::va_list args;
  va_start(args, format);
  const std::string text = FormatArgs(format, args);
  va_end(args);
  Err(text);
}

// The callbacks are set to functions that do nothing, because an empty one would send the text to
// the debug trace.
ConsoleSink ConsoleSink::Silent() {
  ConsoleSink sink;
  sink.out = [](std::string_view) {};
  sink.err = [](std::string_view) {};
  return sink;
}

}  // namespace hlx::optra
