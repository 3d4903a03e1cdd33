#pragma once
// Where the lens-parameter code writes its messages. The engine reports its
// language errors on one stream and its fatal ones on the other, as the tools
// that share the parameter format do. Inside the program both are texts for
// the developer's eye: by default they go to the debug trace (silent unless
// HALVISTA_DEBUG=1), never to the terminal. A caller (a test, the fuzz
// target) may send either stream elsewhere.
#include <functional>
#include <string_view>

namespace hlx::optra {

struct ConsoleSink {
  std::function<void(std::string_view)> out;  // empty: the debug trace
  std::function<void(std::string_view)> err;  // empty: the debug trace

  void Out(std::string_view text) const;
  void Err(std::string_view text) const;
  // printf-style, formatted without the process locale.
  void OutF(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void ErrF(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  // A sink that drops everything.
  static ConsoleSink Silent();
};

}  // namespace hlx::optra
