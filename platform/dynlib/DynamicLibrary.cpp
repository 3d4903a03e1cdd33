/*
 * Finds the running program and loaded modules on disk, builds library paths and wraps a dlopen
 * handle. The path functions report failure as an empty string. A Library owns at most one handle:
 * Open fills it, Symbol looks names up in it, and Close, a move or the destructor gives it up.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <utility>

namespace hlx::dynlib {

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminator and cuts long targets silently, so a completely filled buffer
  // counts as a failure and not as a path.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string ProgramFolder() {
  const std::string path = ProgramPath();
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LibraryFileName(std::string_view name) { return "lib" + std::string(name) + ".so"; }

std::string LibraryPathIn(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path + LibraryFileName(name);
}

std::string LibraryPathBesideProgram(std::string_view name) {
  const std::string folder = ProgramFolder();
  return folder.empty() ? std::string() : LibraryPathIn(folder, name);
}

std::string ModulePathOf(const void* address) {
  Dl_info info {};
  if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  // The program itself may be reported by the name it was started with.
  char* resolved = ::realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return info.dli_fname;
  std::string out(resolved);
  ::free(resolved);
  return out;
}

Library::~Library() { Close(); }

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    // The current handle goes first, or overwriting it would leave that library with nothing to
    // close it.
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool Library::Open(const std::string& absolutePath) {
  // Whatever was open is closed even when the new path is then refused, so pointers from earlier
  // Symbol calls must not be used after this.
  Close();
  if (absolutePath.empty() || absolutePath.front() != '/') {
    error_ = "not an absolute path: " + absolutePath;
    return false;
  }
  handle_ = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* message = ::dlerror();
    error_ = message != nullptr ? message : "cannot load " + absolutePath;
    return false;
  }
  error_.clear();
  return true;
}

void* Library::Symbol(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  ::dlerror();
  // dlerror reports the latest failure, so it was emptied just above to keep an older message out
  // of error_.
  void* symbol = ::dlsym(handle_, name);
  if (symbol == nullptr) {
    const char* message = ::dlerror();
    error_ = message != nullptr ? message : std::string("no symbol ") + name;
  }
  return symbol;
}

void Library::Close() {
  if (handle_ != nullptr) ::dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace hlx::dynlib
