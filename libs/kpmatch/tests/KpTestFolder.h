#pragma once
// A fresh folder for a test of the keypoint matcher, removed with its
// contents when the test ends.
// The tests reach the file system through these includes as well.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/fs/WorkFolder.h"
#include "tests/support/folder/TempFolder.h"

namespace fpu::test {

class TestFolder : public hlx::testfolder::TempFolder {
 public:
  TestFolder() : TempFolder("kpmatch") {}
};

}  // namespace fpu::test
