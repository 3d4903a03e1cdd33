#pragma once
// Free helpers that the program and most libraries compile in: the debug
// print, the path of a library beside the running program, the kind of a
// media file by its extension, and the worker count.
#include <cstddef>
#include <cstdint>

class CUStringWin;

// Formats into a 512-byte buffer (at most 511 characters, a longer text is
// cut there) and sends it to the debugger output.
void DebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The path limit of the buffers these helpers fill, terminator included.
inline constexpr std::size_t kModulePathLength = 260;

// "<program folder>/lib<name>.so" into `path` (kModulePathLength units).
// False when the program's folder is unknown or the path does not fit.
// With `found`, tells whether that file exists; the result is true either way.
bool MakeModulePathBesideExe(const char16_t* name, char16_t* path, bool* found);

// 'MP4 ' for .mp4, 'JPEG' for .jpg and .jpeg, 'KRX ' for .krx, ignoring
// case; 0 for anything else, for no extension and for a path the path
// operations refuse.
inline constexpr std::uint32_t kMediaFileKindMP4 = 0x4D503420;   // 'MP4 '
inline constexpr std::uint32_t kMediaFileKindJPEG = 0x4A504547;  // 'JPEG'
inline constexpr std::uint32_t kMediaFileKindKRX = 0x4B525820;   // 'KRX '
std::uint32_t GetMediaFileKind(const CUStringWin& path);
std::uint32_t GetMediaFileKind(const char16_t* path);

// The number of logical processors, at least 1.
std::uint32_t GetWorkerThreadCount();
