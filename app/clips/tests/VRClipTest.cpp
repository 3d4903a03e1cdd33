/*
 * Checks how a clip object is made from a path: creation refuses a missing, empty or unset path,
 * the name is the last component, and the folder flag is read from the disk. The tests share no
 * state, and several use paths where no file exists, since creation does not ask for one.
 */
#include <gtest/gtest.h>

#include "app/clips/VRClip.h"
#include "app/clips/tests/ClipsTestSupport.h"

using clips_test::TempFolder;
using clips_test::Text;
using clips_test::Utf8;

namespace {

TEST(VRClip, NeedsAPath) {
  EXPECT_FALSE(VRClip::Create(CUSharedPtr<CUStringWin>()));
  EXPECT_FALSE(VRClip::Create(Text("")));
  EXPECT_FALSE(VRClip::Create(CUMakeShared<CUStringWin>()));  // unset
}

TEST(VRClip, CarriesPathNameAndAFreshInstanceNumber) {
  CUSharedPtr<CUStringWin> path = Text("/media/card/DCIM/100TOVIN/A001.MP4");
  CUSharedPtr<VRClip> first = VRClip::Create(path);
  CUSharedPtr<VRClip> second = VRClip::Create(path);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(Utf8(first->GetPath()->View()), "/media/card/DCIM/100TOVIN/A001.MP4");
  EXPECT_EQ(Utf8(first->GetName()->View()), "A001.MP4");
  EXPECT_FALSE(first->GetSecondText());
  EXPECT_FALSE(first->IsFolder());  // no such file here
  EXPECT_FALSE(first->IsPackage());
  EXPECT_FALSE(first->IsAlias());
  EXPECT_FALSE(first->IsHidden());
  EXPECT_EQ(first->GetLabelIndex(), 255);
  // The two numbers are compared by order and not by value, as other clips may have been made
  // earlier in the same process.
  EXPECT_GT(second->GetInstanceID(), first->GetInstanceID());
  // The clip keeps its own copy: changing the caller's text changes nothing.
  path->SetText(u"/elsewhere");
  EXPECT_EQ(Utf8(first->GetPath()->View()), "/media/card/DCIM/100TOVIN/A001.MP4");
}

TEST(VRClip, FolderTestLooksAtTheFileSystem) {
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  clips_test::WriteBytes(temp / "A001.MP4", "x");
  EXPECT_TRUE(VRClip::Create(Text(temp.path()))->IsFolder());
  EXPECT_TRUE(VRClip::Create(Text(temp.path() + "/"))->IsFolder());
  EXPECT_FALSE(VRClip::Create(Text(temp / "A001.MP4"))->IsFolder());
  // A trailing separator is ignored for the name.
  EXPECT_EQ(Utf8(VRClip::Create(Text("/a/sub/"))->GetName()->View()), "sub");
}

TEST(VRClip, ThumbnailKeyStartsAtZero) {
  CUSharedPtr<VRClip> clip = VRClip::Create(Text("/a/A001.MP4"));
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->GetThumbnailKey(), 0u);
  // The value has a bit above the low 32, so a key cut to 32 bits would come back as 2.
  clip->SetThumbnailKey(0x100000002ull);
  EXPECT_EQ(clip->GetThumbnailKey(), 0x100000002ull);
}

}  // namespace
