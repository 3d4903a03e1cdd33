#pragma once
// A fresh folder inside the user's private temporary folder, removed with
// everything in it when the test ends; the settings store is moved into it.
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/WorkFolder.h"

namespace hlx::com::testing {

class ScratchSettings {
 public:
  ScratchSettings() {
    std::string base;
    if (!hlx::fs::GetUserTemporaryFolder(base)) return;
    std::string pattern = base + "/com-XXXXXX";
    if (!mkdtemp(pattern.data())) return;
    root_ = pattern;
    setenv("HALVISTA_CONFIG_HOME", (root_ + "/user").c_str(), 1);
    setenv("HALVISTA_SYSTEM_CONFIG", (root_ + "/system").c_str(), 1);
  }
  ~ScratchSettings() {
    unsetenv("HALVISTA_CONFIG_HOME");
    unsetenv("HALVISTA_SYSTEM_CONFIG");
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  bool Ok() const { return !root_.empty(); }
  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace hlx::com::testing
