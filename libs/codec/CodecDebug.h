#pragma once
// Debug texts of the codec library: formatted into a 512-byte buffer (at
// most 511 characters) and sent to the debugger output.
namespace hlx::codec {

void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace hlx::codec
