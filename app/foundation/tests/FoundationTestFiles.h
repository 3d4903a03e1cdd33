#pragma once
// A fresh temporary folder for the foundation's file tests, removed with its
// contents at the end, small file helpers, and the string helpers several of
// the foundation's tests share.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"
#include "platform/text/Text.h"

namespace foundation_test {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/hlx-found-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // Undo read-only modes the tests set, so that everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline CUSharedPtr<CUStringWin> Text(const std::string& utf8) { return CUSharedPtr<CUStringWin>(new CUStringWin(utf8.c_str())); }

inline CUSharedPtr<CUStringWin> Str(const char* utf8) { return CUSharedPtr<CUStringWin>(new CUStringWin(utf8)); }

inline std::string Utf8(const CUSharedPtr<CUStringWin>& s) { return s ? hlx::text::Utf16ToUtf8(s->View()) : "<empty>"; }

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace foundation_test
