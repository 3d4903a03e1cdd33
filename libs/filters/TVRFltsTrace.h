#pragma once
// The library's debug channel. DebugTraceW is the only way its own error
// lines leave it (to the debugger sink); TraceEntry, which the filters'
// methods pass on entry and on failure paths, shows nothing.
#include <cstddef>
#include <cstdint>

namespace tvrflts {

// Characters of one debug line, its terminating zero included.
inline constexpr std::size_t kDebugTraceCapacity = 256;

// Formats the wide text (printf style, locale-free) into a line of at most
// 255 characters, appends "\n" when there is room, and sends it on.
void DebugTraceW(const char16_t* format, ...);

// An entry trace: "Class::Method[%d]" at a level (0 entry, 1 or 3 a failure
// path) and a line number. It produces nothing.
inline void TraceEntry(int /*level*/, const char* /*text*/, int /*line*/) {}

}  // namespace tvrflts
