#pragma once
// Small fixtures of the stabilisation library's tests: a fresh folder in
// this process's private temporary folder (removed with its contents), and
// files written into it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fs/WorkFolder.h"

namespace hlx::stab::test {

class TestFolder {
 public:
  TestFolder() {
    std::string base;
    if (!hlx::fs::GetUserTemporaryFolder(base)) return;
    std::string pattern = base + "/stabparam-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TestFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  std::string path_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A lens parameter text of the oldest format that gives only the input
// size the lens was made for.
inline std::string LensText(int width, int height) {
  return "[OPTRA]\nformat_version = \"1.0\";\ninput_width = " + std::to_string(width) +
         ";\ninput_height = " + std::to_string(height) + ";\n";
}

}  // namespace hlx::stab::test
