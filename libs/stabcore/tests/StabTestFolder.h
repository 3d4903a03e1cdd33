#pragma once
// A fresh folder inside this process's private temporary folder, removed
// with its contents when the test ends.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/WorkFolder.h"

namespace gorvin::test {

class TestFolder {
 public:
  TestFolder() {
    std::string base;
    if (!hlx::fs::GetUserTemporaryFolder(base)) return;
    std::string pattern = base + "/stabcore-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TestFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::string path_;
};

}  // namespace gorvin::test
