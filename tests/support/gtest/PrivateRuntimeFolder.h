#pragma once
// A runtime folder of the test process's own while XDG_RUNTIME_DIR is not
// set: without one, Qt makes "runtime-<user>" in the system's temporary
// folder at the first use and leaves it there. Made with mode 0700 (Qt
// refuses any other and falls back to that folder again), removed with what
// it holds when the object goes, and the variable unset again.
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace hlx::testsupport {

class PrivateRuntimeFolder {
 public:
  PrivateRuntimeFolder() {
    const char* set = std::getenv("XDG_RUNTIME_DIR");
    if (set != nullptr && set[0] != '\0') return;
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "runtime-test-XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  ~PrivateRuntimeFolder() {
    if (path_.empty()) return;
    ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateRuntimeFolder(const PrivateRuntimeFolder&) = delete;
  PrivateRuntimeFolder& operator=(const PrivateRuntimeFolder&) = delete;

 private:
  std::string path_;
};

}  // namespace hlx::testsupport
