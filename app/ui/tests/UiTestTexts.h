#pragma once
// The widget tests lie in build/tests and the text library in build/bin:
// the process-wide text handle is pointed there before any test runs.
#include "app/shell/common/VRUIText.h"

#include <gtest/gtest.h>

#include <string>

class UiTextsEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  }
};
