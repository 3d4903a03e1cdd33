#pragma once
// Where the lens-parameter code writes its messages. The engine reports its
// language errors on standard output and its fatal ones on standard error, as
// the tools that share the parameter format do; a caller (a test, the fuzz
// target) may send either stream elsewhere.
#include <functional>
#include <string_view>

namespace hlx::optra {

struct ConsoleSink {
  std::function<void(std::string_view)> out;  // empty: standard output
  std::function<void(std::string_view)> err;  // empty: standard error

  void Out(std::string_view text) const;
  void Err(std::string_view text) const;
  // printf-style, formatted without the process locale.
  void OutF(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void ErrF(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  // A sink that drops everything.
  static ConsoleSink Silent();
};

}  // namespace hlx::optra
