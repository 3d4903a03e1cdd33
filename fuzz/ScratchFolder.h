#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace hlx_fuzz {

// A folder of the temporary directory that belongs to this fuzzing process
// alone, made on first use, so that targets run side by side never share files.
inline std::filesystem::path MakeScratchFolder(const char* stem) {
  std::filesystem::path f =
      std::filesystem::temp_directory_path() / (std::string(stem) + "_" + std::to_string(::getpid()));
  std::filesystem::create_directories(f);
  return f;
}

}  // namespace hlx_fuzz
