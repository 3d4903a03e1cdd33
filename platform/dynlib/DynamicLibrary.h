#pragma once
// Loading libraries by absolute path, and the program's own location.
// A library that ships beside the program is always opened as
// "<program folder>/lib<Name>.so", never by a bare name the loader would
// look up on its search path.
#include <string>
#include <string_view>

namespace hlx::dynlib {

// The running program's file (from /proc/self/exe) and its folder, without
// a trailing slash; empty when the system does not tell.
std::string ProgramPath();
std::string ProgramFolder();

// "lib<Name>.so", and that name inside a folder. These are the one place
// that builds library file names.
std::string LibraryFileName(std::string_view name);
std::string LibraryPathIn(std::string_view folder, std::string_view name);
std::string LibraryPathBesideProgram(std::string_view name);

// The file of the loaded module (program or library) that holds `address`;
// empty when no module does.
std::string ModulePathOf(const void* address);

class Library {
 public:
  Library() = default;
  ~Library();
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // Opens the library at an absolute path, resolving all its symbols now.
  // A relative path or bare name is refused without asking the loader.
  bool Open(const std::string& absolutePath);
  bool IsOpen() const { return handle_ != nullptr; }
  void* Symbol(const char* name) const;
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(Symbol(name));
  }
  // Unloads the library (nothing when it is not open).
  void Close();
  // Keeps the library loaded until the process ends and forgets the handle.
  void KeepLoaded() { handle_ = nullptr; }
  // The loader's message for the last failed Open or Symbol.
  const std::string& LastError() const { return error_; }

 private:
  void* handle_ = nullptr;
  mutable std::string error_;
};

}  // namespace hlx::dynlib
