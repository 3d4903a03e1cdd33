// Looking for a program along PATH as the shell's `command -v` does, and the
// answers remembered for the process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/folder/TempFolder.h"
#include "tests/support/tools/OutsideTools.h"

namespace {

namespace tt = hlx::testtools;

// A folder of an executable "tool", a non-executable "plain" file and a
// folder named "folder", each a name a search may meet.
struct PathFolder {
  hlx::testfolder::TempFolder temp{"outside-tools"};
  PathFolder() {
    ::chmod(temp.write("tool", "#!/bin/sh\nexit 0\n").c_str(), 0755);
    ::chmod(temp.write("plain", "#!/bin/sh\nexit 0\n").c_str(), 0644);
    std::filesystem::create_directory(temp.file("folder"));
  }
};

// Runs in the folder while it lives.
struct InFolder {
  std::filesystem::path before = std::filesystem::current_path();
  explicit InFolder(const std::string& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(before); }
};

TEST(FindOnPath, FindsAnExecutableFileAsTheShellDoes) {
  PathFolder f;
  ASSERT_FALSE(f.temp.path().empty());
  const std::string dir = f.temp.path();
  struct Case {
    const char* what;
    std::string name;
    std::string path;
    std::string found;
  };
  const Case cases[] = {
      {"an executable file in a later folder", "tool", "/nonexistent:" + dir, dir + "/tool"},
      {"the first folder that holds it", "sh", "/bin:" + dir, "/bin/sh"},
      {"a file that cannot be run", "plain", dir, ""},
      {"a folder of that name", "folder", dir, ""},
      {"a name no folder holds", "no-such-tool", dir + ":/bin", ""},
      {"an empty path", "tool", "", ""},
      {"a name with a slash, taken as it is", dir + "/tool", "/nonexistent", dir + "/tool"},
      {"a name with a slash that cannot be run", dir + "/plain", dir, ""},
      {"an empty name", "", dir, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tt::FindOnPath(c.name, c.path), c.found) << c.what;
  }
}

TEST(FindOnPath, AnEmptyElementIsTheCurrentFolder) {
  PathFolder f;
  ASSERT_FALSE(f.temp.path().empty());
  InFolder here(f.temp.path());
  for (const std::string path : {":/nonexistent", "/nonexistent:", "/nonexistent::/bin"}) {
    EXPECT_EQ(tt::FindOnPath("tool", path), "./tool") << '"' << path << '"';
  }
  EXPECT_EQ(tt::FindOnPath("tool", "/nonexistent"), "");
  EXPECT_EQ(tt::FindOnPath("plain", ":"), "");
}

// PATH is put back however the test ends.
struct ScopedPath {
  std::string before = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  explicit ScopedPath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }
  ~ScopedPath() { ::setenv("PATH", before.c_str(), 1); }
};

TEST(HaveTool, AnswersFromPathOnceForTheProcess) {
  PathFolder f;
  ASSERT_FALSE(f.temp.path().empty());
  const std::string name = "have-tool-" + std::to_string(::getpid());
  ::chmod(f.temp.write(name, "#!/bin/sh\nexit 0\n").c_str(), 0755);
  {
    ScopedPath path(f.temp.path());
    EXPECT_EQ(tt::FindTool(name), f.temp.path() + "/" + name);
    EXPECT_TRUE(tt::HaveTool(name));
    EXPECT_FALSE(tt::HaveTool("plain"));
    EXPECT_FALSE(tt::HaveTools({name.c_str(), "plain"}));
  }
  // Gone from PATH, the program is still known to be there: the first
  // answer holds for the process, while FindTool looks again.
  EXPECT_EQ(tt::FindTool(name), "");
  EXPECT_TRUE(tt::HaveTool(name));
  EXPECT_TRUE(tt::HaveTools({name.c_str(), "sh"}));
}

TEST(ToolCan, RunsEachCommandOncePerProcess) {
  hlx::testfolder::TempFolder temp("tool-can");
  ASSERT_FALSE(temp.path().empty());
  const std::string starts = temp.file("starts");
  const std::string asks = "echo >> '" + starts + "'";
  EXPECT_TRUE(tt::ToolCan(asks));
  EXPECT_TRUE(tt::ToolCan(asks));
  EXPECT_FALSE(tt::ToolCan(asks + " && false"));
  EXPECT_FALSE(tt::ToolCan(asks + " && false"));
  EXPECT_EQ(std::filesystem::file_size(starts), 2u);  // one line for each command
}

}  // namespace
