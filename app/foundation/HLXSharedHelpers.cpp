/*
 * Small helpers for debug output, for building the path of a library beside the program, for
 * sorting media files by extension and for choosing a worker count. They keep no state of their
 * own, and failures come back as false or zero. The path helper reports its failures through
 * DebugPrint.
 */
#include "app/foundation/HLXSharedHelpers.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <string>
#include <thread>

#include "app/foundation/CUStringWin.h"
#include "platform/debug/Debug.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fs/FileStatus.h"
#include "platform/sysinfo/WorkerCount.h"
#include "platform/text/Text.h"

namespace {

constexpr std::size_t kDebugBufferSize = 512;

}  // namespace

void DebugPrint(const char* format, ...) {
  // A null format prints nothing.
  if (format == nullptr) return;
  char buffer[kDebugBufferSize] = {};
  std::va_list args;
  va_start(args, format);
  // A text that does not fit is cut at 511 characters and still terminated.
  hlx::text::FormatBoundedV(buffer, sizeof buffer, format, args);
  va_end(args);
  buffer[kDebugBufferSize - 1] = '\0';
  hlx::debug::Output(std::string_view(buffer));
}

// The caller's path buffer must hold kModulePathLength characters. True means only that the path
// was built and fits; whether a file is there goes to found, which may be null and is cleared
// first.
bool MakeModulePathBesideExe(const char16_t* name, char16_t* path, bool* found) {
  if (found != nullptr) *found = false;
  if (name == nullptr || path == nullptr) return false;
  if (hlx::dynlib::ProgramFolder().empty()) {
    DebugPrint("GetModuleFileNameW Error : lastError=%u \n", static_cast<unsigned>(errno));
    return false;
  }
  const std::string built = hlx::dynlib::LibraryPathBesideProgram(hlx::text::Utf16ToUtf8(name));
  const std::u16string wide = hlx::text::Utf8ToUtf16(built);
  if (!hlx::text::CopyBounded(path, kModulePathLength, wide)) {
    // A path that does not fit leaves an empty text, so no cut-off path can be used by mistake.
    path[0] = u'\0';
    DebugPrint("_wmakepath_s Error : err=%d \n", ERANGE);
    return false;
  }
  if (found != nullptr) *found = hlx::fs::Exists(built);
  return true;
}

std::uint32_t GetMediaFileKind(const CUStringWin& path) {
  CUStringWin extension;
  if (CUFailed(path.GetExtension(extension))) return 0;
  const std::u16string_view ext = extension.View();
  if (hlx::text::EqualsIgnoreAsciiCase(ext, u".mp4")) return kMediaFileKindMP4;
  if (hlx::text::EqualsIgnoreAsciiCase(ext, u".jpg") || hlx::text::EqualsIgnoreAsciiCase(ext, u".jpeg"))
    return kMediaFileKindJPEG;
  if (hlx::text::EqualsIgnoreAsciiCase(ext, u".krx")) return kMediaFileKindKRX;
  return 0;
}

std::uint32_t GetMediaFileKind(const char16_t* path) {
  if (path == nullptr) return 0;
  CUStringWin text;
  text.SetWideString(path);
  return GetMediaFileKind(text);
}

// The processors this process may run on (its affinity mask and its control
// group's CPU quota), not the machine's: a worker beyond them only waits.
std::uint32_t GetWorkerThreadCount() { return hlx::sysinfo::UsableProcessorCount(); }
