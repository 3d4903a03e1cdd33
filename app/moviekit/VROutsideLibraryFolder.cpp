/*
 * Keeps one process-wide folder override behind a mutex and builds library paths from it, falling
 * back to the program's folder while the override is empty.
 */
#include "app/moviekit/VROutsideLibraryFolder.h"

#include <stdlib.h>

#include <mutex>

#include "platform/dynlib/DynamicLibrary.h"

namespace {
std::mutex& FolderLock() {
  static std::mutex lock;
  return lock;
}
std::string& FolderOverride() {
  static std::string folder;
  return folder;
}
}  // namespace

std::string VROutsideLibraryFolder() {
  {
    std::lock_guard<std::mutex> guard(FolderLock());
    if (!FolderOverride().empty()) return FolderOverride();
  }
  return hlx::dynlib::ProgramFolder();
}

// Trailing slashes are dropped, so "/a/b//" is stored as "/a/b", while a lone "/" stays.
void VRSetOutsideLibraryFolder(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  std::lock_guard<std::mutex> guard(FolderLock());
  FolderOverride() = std::string(folder);
}

std::string VROutsideLibraryPath(std::string_view name) {
  return hlx::dynlib::LibraryPathIn(VROutsideLibraryFolder(), name);
}

void VROfferSoftwareHEVCEncoder() { ::setenv("HALVISTA_GPUENC_SOFTWARE", "1", 0); }
