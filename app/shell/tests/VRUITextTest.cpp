// UI texts through the handle: the library beside the program, a missing
// library, unknown ids and the length limit.
#include "app/shell/common/VRUIText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kRscLibrary = std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so";

TEST(LoadResString, ReadsTextsAndGivesEmptyForUnknownIds) {
  ResourceDllHandle handle(kRscLibrary);
  std::u16string out = u"stale";
  EXPECT_EQ(LoadResString(handle, out, 9051), u"Halvista");
  EXPECT_EQ(out, u"Halvista");
  EXPECT_TRUE(handle.IsLoaded());
  EXPECT_EQ(LoadResString(handle, out, 9054), u"");
  EXPECT_EQ(out, u"") << "the out text is cleared first";
}

TEST(LoadResString, AMissingLibraryGivesEmptyTextsAndIsTriedAgain) {
  ResourceDllHandle handle(std::string(HLX_BIN_DIR) + "/libNoSuchRsc.so");
  std::u16string out = u"stale";
  EXPECT_EQ(LoadResString(handle, out, 9051), u"");
  EXPECT_EQ(out, u"");
  EXPECT_FALSE(handle.IsLoaded());
  handle.SetLibraryPath(kRscLibrary);
  EXPECT_EQ(LoadResString(handle, out, 9051), u"Halvista") << "a failed load is retried at the next call";
}

TEST(LoadResString, ARelativeNameIsNotSearchedFor) {
  ResourceDllHandle handle("libHalvistaRsc.so");
  std::u16string out;
  EXPECT_EQ(LoadResString(handle, out, 9051), u"");
}

TEST(LoadResString, ALongTextIsCutTo999Units) {
  ResourceDllHandle handle(SHELL_TEST_RSC);
  std::u16string out;
  const std::u16string text = LoadResString(handle, out, 1);
  ASSERT_EQ(text.size(), 999u);
  EXPECT_EQ(text.substr(0, 10), u"0123456789");
  EXPECT_EQ(text.back(), u'8');  // unit 998
}

TEST(LoadResString, TheProcessHandleLooksBesideTheProgram) {
  // The test program lies in build/tests, where no text library is: the
  // process-wide handle finds nothing and every text is empty.
  EXPECT_EQ(LoadResString(9051), u"");
  EXPECT_FALSE(GetResourceDllHandle().IsLoaded());
}

}  // namespace
