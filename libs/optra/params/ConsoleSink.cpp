#include "libs/optra/params/ConsoleSink.h"

#include "platform/text/Text.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace hlx::optra {
namespace {

void WriteTo(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

std::string FormatArgs(const char* format, std::va_list args) {
  // Messages are short; a bounded buffer keeps a long name from costing much.
  char buffer[1024];
  hlx::text::FormatBoundedV(buffer, sizeof buffer, format, args);
  return buffer;
}

}  // namespace

void ConsoleSink::Out(std::string_view text) const {
  if (out)
    out(text);
  else
    WriteTo(stdout, text);
}

void ConsoleSink::Err(std::string_view text) const {
  if (err)
    err(text);
  else
    WriteTo(stderr, text);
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

ConsoleSink ConsoleSink::Silent() {
  ConsoleSink sink;
  sink.out = [](std::string_view) {};
  sink.err = [](std::string_view) {};
  return sink;
}

}  // namespace hlx::optra
