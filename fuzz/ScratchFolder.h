#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace hlx_fuzz {

// The folders MakeScratchFolder made, removed with what they hold when the
// process ends normally (a run's end, a replay's end). A run that stops on
// a finding ends without this; the fuzz pass gives its runs a temporary
// directory of their own for that.
struct ScratchFolders {
  std::vector<std::filesystem::path> made;
  ~ScratchFolders() {
    for (const std::filesystem::path& f : made) {
      std::error_code ec;
      std::filesystem::remove_all(f, ec);
    }
  }
};

inline ScratchFolders& MadeScratchFolders() {
  static ScratchFolders folders;
  return folders;
}

// A folder of the temporary directory that belongs to this fuzzing process
// alone, made on first use, so that targets run side by side never share files.
inline std::filesystem::path MakeScratchFolder(const char* stem) {
  std::filesystem::path f =
      std::filesystem::temp_directory_path() / (std::string(stem) + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(f);
  MadeScratchFolders().made.push_back(f);
  return f;
}

}  // namespace hlx_fuzz
