/*
 * Gives tests scratch space in the file system and two helpers that carry whole files as raw
 * bytes. The helpers report no errors: an unreadable file reads as an empty string, so a failure
 * surfaces in the caller's own expectations.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace hlx::fs::test_support {

class TempFolder {
 public:
  explicit TempFolder(const std::string& under = std::filesystem::temp_directory_path().string()) {
    std::string pattern = under + "/hlx-fs-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the writable string; path_ stays empty when
    // it fails.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace hlx::fs::test_support
