#pragma once
// A fixture that points the system-information readers at a fresh folder
// standing for the machine's root, and writes the files of a fake system
// tree there; the folder goes when the case ends.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/sysinfo/SystemInfo.h"

namespace hlx::testsysinfo {

class FakeSystemRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sysinfo-root-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    hlx::sysinfo::SetRoot(root);
  }
  void TearDown() override {
    hlx::sysinfo::SetRoot("");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  // Writes `text` to `path` below the root, making its folders.
  void Write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(root + path).parent_path());
    std::ofstream(root + path, std::ios::binary) << text;
  }
  std::string root;
};

}  // namespace hlx::testsysinfo
