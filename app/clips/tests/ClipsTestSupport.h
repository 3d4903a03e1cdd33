#pragma once
// Private temporary folders for the clip library's tests, and small file and
// text helpers.
#include <linux/capability.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

namespace clips_test {

// A fresh folder inside this process's private temporary folder, removed
// with its contents at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string root;
    if (!hlx::fs::GetUserTemporaryFolder(root)) return;
    std::string pattern = root + "/clips-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // Undo read-only modes the tests set, so that everything can go.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline CUSharedPtr<CUStringWin> Text(const std::string& utf8) {
  return CUSharedPtr<CUStringWin>(new CUStringWin(utf8.c_str()));
}
inline std::u16string Wide(const std::string& utf8) { return hlx::text::Utf8ToUtf16(utf8); }
inline std::string Utf8(std::u16string_view text) { return hlx::text::Utf16ToUtf8(text); }

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Exit status of `xmllint --noout` on the file: 0 for a well-formed
// document, -1 when the tool could not be run.
inline int Xmllint(const std::string& path) {
  const std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// While it lives, the calling thread does not override file permissions:
// a root test process then meets a read-only folder as a user would.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    if (::geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    restore_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~WithoutPermissionOverride() {
    if (restore_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool restore_ = false;
};

}  // namespace clips_test
