#pragma once
// The running test's name as one path component: a parameterised test's
// name carries a '/' ("Case/3"), which as part of a folder name would make
// a folder inside a folder, and removing the inner one would leave the
// outer one behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace hlx::testsupport {

inline std::string CurrentTestFolderName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? info->name() : "none";
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

}  // namespace hlx::testsupport
