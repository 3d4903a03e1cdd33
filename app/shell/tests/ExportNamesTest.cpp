// Numbering of export files in a temporary folder.
#include "app/shell/common/HalvistaCommon.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/fs/tests/TempFolder.h"
#include "platform/text/Text.h"

namespace {

using hlx::fs::test_support::TempFolder;
using hlx::fs::test_support::WriteFile;
namespace fs = std::filesystem;

std::u16string Wide(const std::string& s) { return hlx::text::Utf8ToUtf16(s); }
std::string Narrow(const std::u16string& s) { return hlx::text::Utf16ToUtf8(s); }

TEST(MakeExportImageName, CountsOnFromTheGivenNumber) {
  TempFolder temp;
  WriteFile(temp / "photo.JPG", "x");
  WriteFile(temp / "photo_1.JPG", "x");
  struct Case {
    int number;
    std::string path, name;
    int numberAfter;
  };
  const Case cases[] = {
      {0, temp / "photo_2.JPG", "photo_2", 2},
      {5, temp / "photo_6.JPG", "photo_6", 6},
  };
  for (const Case& c : cases) {
    std::u16string name = u"photo";
    int number = c.number;
    EXPECT_EQ(Narrow(HalvistaCommon::MakeExportImageName(Wide(temp.path()), name, number)), c.path);
    EXPECT_EQ(Narrow(name), c.name);
    EXPECT_EQ(number, c.numberAfter);
  }
  // A free first name stays as it is.
  std::u16string name = u"other";
  int number = 3;
  EXPECT_EQ(Narrow(HalvistaCommon::MakeExportImageName(Wide(temp.path()), name, number)), temp / "other.JPG");
  EXPECT_EQ(name, u"other");
  EXPECT_EQ(number, 3);
  // A folder or a dangling link in the way counts as taken.
  fs::create_directories(temp / "dir.JPG");
  fs::create_symlink(temp / "nowhere", temp / "dir_1.JPG");
  name = u"dir";
  number = 0;
  EXPECT_EQ(Narrow(HalvistaCommon::MakeExportImageName(Wide(temp.path()), name, number)), temp / "dir_2.JPG");
}

TEST(MakeExportImageName, GivesNoPathWhenEveryNumberUpTo1000IsTaken) {
  TempFolder temp;
  WriteFile(temp / "s.JPG", "x");
  for (int i = 996; i <= 1000; ++i) WriteFile(temp / ("s_" + std::to_string(i) + ".JPG"), "x");
  std::u16string name = u"s";
  int number = 995;
  EXPECT_EQ(HalvistaCommon::MakeExportImageName(Wide(temp.path()), name, number), u"");
  EXPECT_EQ(number, 1000);
  // One number free below the cap is found.
  fs::remove(temp / "s_1000.JPG");
  name = u"s";
  number = 995;
  EXPECT_EQ(Narrow(HalvistaCommon::MakeExportImageName(Wide(temp.path()), name, number)), temp / "s_1000.JPG");
}

TEST(MakeUniqueFileName, ChecksTheTrimmedName) {
  TempFolder temp;
  fs::create_directories(temp / "clip");
  WriteFile(temp / "clip_2", "x");
  WriteFile(temp / "clip_3", "x");
  EXPECT_EQ(HalvistaCommon::MakeUniqueFileName(u"clip", Wide(temp.path()), 1), u"clip_4");
  EXPECT_EQ(HalvistaCommon::MakeUniqueFileName(u"clip", Wide(temp.path()), 3), u"clip_4");
  EXPECT_EQ(HalvistaCommon::MakeUniqueFileName(u"new", Wide(temp.path()), 1), u"new");  // 1 is never added
  EXPECT_EQ(HalvistaCommon::MakeUniqueFileName(u"new", Wide(temp.path()), 2), u"new_2");
  // "clip." trims to "clip", which exists: the name that is checked is the
  // name that is returned, so the count goes on ("clip._2" keeps its inner
  // dot).
  EXPECT_EQ(HalvistaCommon::MakeUniqueFileName(u"clip.", Wide(temp.path()), 1), u"clip._2");
  EXPECT_EQ(HalvistaCommon::MakeUniqueFileName(u" clip ", Wide(temp.path()), 1), u"clip _2");
  WriteFile(temp / "clip._2", "x");
  EXPECT_EQ(HalvistaCommon::MakeUniqueFileName(u"clip.", Wide(temp.path()), 1), u"clip._3");
  WriteFile(temp / "free.", "x");  // the untrimmed name is taken, the trimmed one free
  EXPECT_EQ(HalvistaCommon::MakeUniqueFileName(u"free.", Wide(temp.path()), 1), u"free");
}

TEST(MakeUniqueFilePath, AddsTheExtensionAndCountsOn) {
  TempFolder temp;
  WriteFile(temp / "clip.MP4", "x");
  WriteFile(temp / "clip_2.MP4", "x");
  EXPECT_EQ(Narrow(HalvistaCommon::MakeUniqueFilePath(Wide(temp.path()), u"clip", 1, u".MP4")), temp / "clip_3.MP4");
  EXPECT_EQ(Narrow(HalvistaCommon::MakeUniqueFilePath(Wide(temp.path()), u"clip", 1, u".MOV")), temp / "clip.MOV");
  EXPECT_EQ(Narrow(HalvistaCommon::MakeUniqueFilePath(Wide(temp.path()), u"clip", 7, u".MP4")), temp / "clip_7.MP4");
}

TEST(MakeDPXFileName, FirstFrameOfTheSequence) {
  EXPECT_EQ(HalvistaCommon::MakeDPXFileName(u"clip"), u"clip_00000001.DPX");
  EXPECT_EQ(HalvistaCommon::MakeDPXFileName(u""), u"_00000001.DPX");
}

}  // namespace
