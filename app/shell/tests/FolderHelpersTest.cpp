// The user's folders from the XDG user directories, folder creation, and the
// export folder checks on temporary trees and on this machine's mounts.
#include "app/shell/common/HalvistaCommon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "app/foundation/CUResult.h"
#include "platform/fs/tests/TempFolder.h"
#include "platform/text/Text.h"

namespace {

using hlx::fs::test_support::TempFolder;
using hlx::fs::test_support::WriteFile;
namespace fs = std::filesystem;

// HalvistaCommon takes and returns UTF-16 text while the file system helpers here work with UTF-8
// strings, so paths go in through W and come back through N to be compared.
std::u16string W(const std::string& s) { return hlx::text::Utf8ToUtf16(s); }
std::string N(const std::u16string& s) { return hlx::text::Utf16ToUtf8(s); }

// Sets an environment variable for a scope (unset with nullopt).
class ScopedEnv {
 public:
  // The name is kept as a pointer, so it has to outlive the object; the callers pass literals. The
  // old value is copied into a string before setenv runs, because setenv may invalidate the
  // pointer that getenv returned.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  // An empty old_ means that the variable did not exist before, and it is removed again instead of
  // being left set to an empty text.
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A home folder of its own with its config folder.
struct Home {
  // Members are built in this order and destroyed in reverse: the home path needs temp, HOME needs
  // the path, and both variables are restored before the temporary folder goes.
  TempFolder temp;
  std::string home = temp / "home";
  ScopedEnv homeEnv{"HOME", home};
  // Unset, so that a value from the machine running the tests cannot draw the lookup away from
  // .config below the fake home.
  ScopedEnv configEnv{"XDG_CONFIG_HOME", std::nullopt};
  // Creates .config but neither Documents nor Desktop, so a test starts with no known user folder
  // and adds what it needs.
  Home() { fs::create_directories(home + "/.config"); }
  void UserDirs(const std::string& text) { WriteFile(home + "/.config/user-dirs.dirs", text); }
};

// The steps share one home and build on each other: the Desktop folder created early is still the
// fallback that the later steps expect.
TEST(UserFolders, FromTheUserDirsFileElseTheUsualFoldersElseNothing) {
  Home h;
  // Nothing known: no file, no folders.
  EXPECT_EQ(HalvistaCommon::GetDocumentsFolder(), u"");
  EXPECT_EQ(HalvistaCommon::GetDesktopFolder(), u"");
  EXPECT_EQ(HalvistaCommon::GetAppDocumentsFolder(), u"");

  // The usual folders when they exist.
  fs::create_directories(h.home + "/Documents");
  fs::create_directories(h.home + "/Desktop");
  EXPECT_EQ(N(HalvistaCommon::GetDocumentsFolder()), h.home + "/Documents");
  EXPECT_EQ(N(HalvistaCommon::GetDesktopFolder()), h.home + "/Desktop");
  // The app's folder is the documents folder plus "/Tovin/Halvista". It is returned although
  // nothing has created it on disk.
  EXPECT_EQ(N(HalvistaCommon::GetAppDocumentsFolder()), h.home + "/Documents/Tovin/Halvista");

  // The user-dirs file wins, with $HOME expanded and non-ASCII names kept;
  // a folder set to the home folder itself is switched off.
  h.UserDirs("# written by the desktop\n"
             "XDG_DESKTOP_DIR=\"$HOME/\"\n"
             "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente \xC3\xBC\"\n");
  // This folder was never created: an entry in the file is taken as it stands, whereas the usual
  // folders count when they exist.
  EXPECT_EQ(N(HalvistaCommon::GetDocumentsFolder()), h.home + "/Dokumente \xC3\xBC");
  // The "$HOME/" entry is passed over, and the answer falls back to the Desktop folder that exists
  // in the home.
  EXPECT_EQ(N(HalvistaCommon::GetDesktopFolder()), h.home + "/Desktop");
  EXPECT_EQ(N(HalvistaCommon::GetAppDocumentsFolder()), h.home + "/Dokumente \xC3\xBC/Tovin/Halvista");

  // Two forms of value: an absolute path is accepted and loses its trailing slash, and a relative
  // one is ignored, which leads back to the existing Desktop folder.
  h.UserDirs("XDG_DOCUMENTS_DIR=\"/srv/papers/\"\nXDG_DESKTOP_DIR=relative\n");
  EXPECT_EQ(N(HalvistaCommon::GetDocumentsFolder()), "/srv/papers");
  EXPECT_EQ(N(HalvistaCommon::GetDesktopFolder()), h.home + "/Desktop");

  // XDG_CONFIG_HOME moves the file.
  fs::create_directories(h.temp / "cfg");
  WriteFile(h.temp / "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
  // Declared after h, so it is destroyed first and puts back the unset state that h set up. The
  // file in .config still names /srv/papers, so the answer below proves which file was read.
  ScopedEnv config("XDG_CONFIG_HOME", h.temp / "cfg");
  EXPECT_EQ(N(HalvistaCommon::GetDocumentsFolder()), h.home + "/Elsewhere");
}

// An empty answer must not be remembered, but the first real one is kept even when the user
// directories change later. An answer remembered from an earlier call in the same process would
// break the first expectation.
TEST(UserFolders, DefaultExportFolderIsWorkedOutOnceItIsKnown) {
  Home h;
  EXPECT_EQ(HalvistaCommon::GetDefaultExportFolder(), u"");  // no Documents: callers ask the user
  fs::create_directories(h.home + "/Documents");
  const std::string expected = h.home + "/Documents/Tovin/Halvista";
  EXPECT_EQ(N(HalvistaCommon::GetDefaultExportFolder()), expected);
  h.UserDirs("XDG_DOCUMENTS_DIR=\"$HOME/Other\"\n");
  EXPECT_EQ(N(HalvistaCommon::GetDefaultExportFolder()), expected);
}

TEST(CreateFolderIfMissing, MakesParentsAndReportsTheFoundationsCode) {
  TempFolder temp;
  const std::string deep = temp / "a/b/c";
  EXPECT_TRUE(HalvistaCommon::CreateFolderIfMissing(W(deep)));
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(HalvistaCommon::CreateFolderIfMissing(W(deep)));  // already there
  WriteFile(temp / "file", "x");
  EXPECT_TRUE(HalvistaCommon::CreateFolderIfMissing(W(temp / "file")));  // something exists
  EXPECT_FALSE(fs::is_directory(temp / "file"));
  // An empty path is answered with false, unlike the blocked parent below, which throws.
  EXPECT_FALSE(HalvistaCommon::CreateFolderIfMissing(u""));
  // A file in the way of a parent: the folder cannot be made.
  try {
    HalvistaCommon::CreateFolderIfMissing(W(temp / "file/sub"));
    // Reached when the call returns normally; without it, a missing exception would let the test
    // pass.
    ADD_FAILURE() << "no code thrown";
  } catch (unsigned int code) {
    // A handler for unsigned int does not catch a plain int, since thrown numbers are not
    // converted. The type of the code is therefore checked along with its value.
    EXPECT_EQ(code, kCUThrowRefused);
  } catch (...) {
    ADD_FAILURE() << "another exception";
  }
}

// One path, the mask of kExportFolder checks to run on it, and the expected answer. A row with a
// single check shows that rule alone.
struct FolderCase {
  const char* what;
  std::string path;
  std::uint32_t checks;
  bool passes;
};

TEST(ExportFolderChecks, OnTemporaryTrees) {
  // The path of this folder must have no dot folder in it, or the "no dot on the way" row would
  // fail.
  TempFolder temp;
  fs::create_directories(temp / "out");
  fs::create_directories(temp / ".hidden/inner");
  fs::create_directories(temp / "vis/.dot");
  fs::create_directories(temp / "CONTENTS");
  WriteFile(temp / "file", "x");
  Home h;
  fs::create_directories(h.home + "/Desktop");

  // Rows in pairs show what the valid-folder set leaves out: a hidden folder and the desktop pass
  // it, yet fail their own check. With a mask of 0 even an empty text passes. The "/DESKTOP/" row
  // needs a comparison that ignores letter case and a trailing slash.
  const std::vector<FolderCase> cases = {
      {"a plain folder", temp / "out", kValidExportFolderChecks, true},
      {"an empty text", "", kExportFolderNotEmpty, false},
      {"an empty text with no checks", "", 0, true},
      {"a network path", "//server/share", kExportFolderNotUnc, false},
      {"a network path, valid-folder checks", "//server/share", kValidExportFolderChecks, false},
      {"one slash is no network path", temp / "out", kExportFolderNotUnc, true},
      {"the system drive's root", "/", kValidExportFolderChecks, false},
      {"the system drive's root, root check", "/", kExportFolderNotDriveRoot, false},
      {"a system folder", "/usr/share", kValidExportFolderChecks, false},
      {"below a system folder", "/etc/ssl", kExportFolderNotSystemFolder, false},
      {"a missing folder", temp / "missing", kValidExportFolderChecks, false},
      {"a file in the way, writable check", temp / "file/sub", kExportFolderWritable, false},
      {"a hidden folder is valid", temp / ".hidden", kValidExportFolderChecks, true},
      {"a hidden folder, hidden check", temp / ".hidden", kExportFolderNotHidden, false},
      {"inside a hidden folder", temp / ".hidden/inner", kExportFolderNotHidden, false},
      {"a dot folder deeper down", temp / "vis/.dot", kExportFolderNotHidden, false},
      {"no dot on the way", temp / "vis", kExportFolderNotHidden, true},
      {"the desktop is valid", h.home + "/Desktop", kValidExportFolderChecks, true},
      {"the desktop, desktop check", h.home + "/Desktop", kExportFolderNotDesktop, false},
      {"the desktop in other letters, desktop check", h.home + "/DESKTOP/", kExportFolderNotDesktop, false},
      {"a card's folder is valid", temp / "CONTENTS", kValidExportFolderChecks, true},
      {"a folder named like a card's not at a drive root", temp / "CONTENTS", kExportFolderOutsideCardContents, true},
  };
  for (const FolderCase& c : cases)
    EXPECT_EQ(HalvistaCommon::CheckExportFolderPath(W(c.path), c.checks), c.passes) << c.what << ": " << c.path;

  EXPECT_FALSE(HalvistaCommon::IsValidExportFolder(u""));
  EXPECT_TRUE(HalvistaCommon::IsValidExportFolder(W(temp / "out")));
  EXPECT_FALSE(HalvistaCommon::IsValidExportFolder(W(temp / "file/sub")));

  // Root may write to a folder whatever its permission bits say, so the read-only case would not
  // fail for that user.
  if (::geteuid() != 0) {
    fs::create_directories(temp / "locked");
    ASSERT_EQ(::chmod((temp / "locked").c_str(), 0555), 0);
    EXPECT_FALSE(HalvistaCommon::CheckExportFolderPath(W(temp / "locked"), kExportFolderWritable));
    EXPECT_FALSE(HalvistaCommon::IsValidExportFolder(W(temp / "locked")));
    ::chmod((temp / "locked").c_str(), 0755);
  }
}

TEST(ExportFolderChecks, HiddenFolders) {
  TempFolder temp;
  fs::create_directories(temp / "a/.b/c/d");
  // A dot folder higher up is enough: d and c have plain names but lie below .b. Further down, a
  // itself is not hidden although it contains .b.
  EXPECT_TRUE(HalvistaCommon::IsInHiddenFolder(W(temp / "a/.b/c/d")));
  EXPECT_TRUE(HalvistaCommon::IsInHiddenFolder(W(temp / "a/.b")));
  EXPECT_FALSE(HalvistaCommon::IsInHiddenFolder(W(temp / "a")));
  EXPECT_FALSE(HalvistaCommon::IsInHiddenFolder(u"/"));
  EXPECT_FALSE(HalvistaCommon::IsInHiddenFolder(u""));
  // A missing dot folder is no hidden item.
  EXPECT_FALSE(HalvistaCommon::IsInHiddenFolder(W(temp / "a/.missing")));
}

// Every mount of this machine, as findmnt lists it: each mount point is a
// drive root, and only ISO 9660 and UDF mounts are CD-ROM drives.
TEST(ExportFolderChecks, DriveRulesAgainstFindmnt) {
  // Raw output without a heading, one mount a line with the type first. "ext4 /boot" is split at
  // the first blank into type "ext4" and target "/boot".
  FILE* pipe = ::popen("findmnt -rno FSTYPE,TARGET", "r");
  ASSERT_NE(pipe, nullptr);
  std::string listing;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) listing.append(buffer, n);
  // The output has been read to its end by now. A status other than 0, as when the shell cannot
  // find findmnt, ends the test here.
  ASSERT_EQ(::pclose(pipe), 0);
  std::istringstream lines(listing);
  std::string line;
  int checked = 0;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string type = line.substr(0, space);
    std::string target = line.substr(space + 1);
    // findmnt -r writes blanks and the like as \x20.
    if (target.find("\\x") != std::string::npos || !fs::is_directory(target)) continue;
    std::error_code ec;
    // On an error canonical returns an empty path, which differs from the target, so a mount that
    // cannot be resolved is skipped as well.
    if (fs::canonical(target, ec) != fs::path(target)) continue;  // reached through a link
    const bool cdrom = type == "iso9660" || type == "udf";
    EXPECT_EQ(HalvistaCommon::CheckExportFolderPath(W(target), kExportFolderNotCdRom), !cdrom) << type << " " << target;
    EXPECT_FALSE(HalvistaCommon::CheckExportFolderPath(W(target), kExportFolderNotDriveRoot)) << type << " " << target;
    ++checked;
  }
  // Guards against an empty pass: if the filters above had skipped each line, no rule would have
  // been tested.
  EXPECT_GT(checked, 0);
  TempFolder temp;
  // The counterpart to the loop: an ordinary folder inside a mount is no drive root.
  EXPECT_TRUE(HalvistaCommon::CheckExportFolderPath(W(temp.path()), kExportFolderNotDriveRoot));
}

}  // namespace
