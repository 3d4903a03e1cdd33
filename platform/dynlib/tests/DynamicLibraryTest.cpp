/*
 * Checks the path helpers against the test program itself and the Library class against a small
 * module built beside it. The module has one exported and one hidden function, which shows that
 * lookup reaches exports only. The build must supply HLX_BIN_DIR and the file names expected here.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <unistd.h>

#include <gtest/gtest.h>

using namespace hlx::dynlib;

namespace {

const std::string kModule = std::string(HLX_BIN_DIR) + "/libhlx_dynlib_test_module.so";

TEST(ProgramLocation, ComesFromTheRunningProgram) {
  const std::string path = ProgramPath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(access(path.c_str(), X_OK), 0);
  EXPECT_EQ(ProgramFolder() + "/platform_dynlib_tests", path);
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&ProgramPath)), path);  // linked in statically
}

TEST(LibraryNames, AreBuiltInOnePlace) {
  EXPECT_EQ(LibraryFileName("PNXLUTUtil"), "libPNXLUTUtil.so");
  EXPECT_EQ(LibraryPathIn("/opt/halvista", "KrxSdk"), "/opt/halvista/libKrxSdk.so");
  EXPECT_EQ(LibraryPathIn("/opt/halvista/", "KrxSdk"), "/opt/halvista/libKrxSdk.so");
  EXPECT_EQ(LibraryPathBesideProgram("HLXCodec"), ProgramFolder() + "/libHLXCodec.so");
}

TEST(Library, OpensByAbsolutePathAndFindsExportsOnly) {
  Library lib;
  ASSERT_TRUE(lib.Open(kModule)) << lib.LastError();
  auto answer = lib.Function<int (*)(int)>("HlxTestModuleAnswer");
  ASSERT_NE(answer, nullptr);
  // The module returns x * 2 + 1, so 20 gives 41 and proves that the pointer really calls into it.
  EXPECT_EQ(answer(20), 41);
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(answer)), kModule);
  EXPECT_EQ(lib.Symbol("HlxTestModuleHidden"), nullptr);
  EXPECT_FALSE(lib.LastError().empty());
  Library moved = std::move(lib);
  // The move must leave the source without a handle, or both objects would close the same library.
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  moved.Close();
  EXPECT_EQ(moved.Symbol("HlxTestModuleAnswer"), nullptr);
}

TEST(Library, RefusesBareNamesRelativePathsAndMissingFiles) {
  Library lib;
  EXPECT_FALSE(lib.Open("libc.so.6"));  // would be found on the search path
  EXPECT_FALSE(lib.Open("./libhlx_dynlib_test_module.so"));
  EXPECT_FALSE(lib.Open(""));
  // This path is absolute, so unlike the three above it gets as far as dlopen and fails there.
  EXPECT_FALSE(lib.Open(std::string(HLX_BIN_DIR) + "/libNoSuchLibrary.so"));
  EXPECT_FALSE(lib.IsOpen());
  EXPECT_FALSE(lib.LastError().empty());
  EXPECT_EQ(ModulePathOf(nullptr), "");
}

}  // namespace
