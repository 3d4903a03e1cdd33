/*
 * Makes a uniquely named folder for a test and removes it on destruction; an empty path_ marks
 * that none was made.
 */
#include "tests/support/folder/TempFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/fs/WorkFolder.h"

namespace hlx::testfolder {

TempFolder::TempFolder(const std::string& prefix) {
  std::string base;
  if (!hlx::fs::GetUserTemporaryFolder(base)) return;
  std::string pattern = base + "/" + prefix + "-XXXXXX";
  // mkdtemp fills in the X characters within pattern itself, so path_ takes the name only after
  // success.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::write(const std::string& name, const std::string& bytes) const {
  const std::string path = file(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace hlx::testfolder
