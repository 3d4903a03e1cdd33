// A side-car that cannot be written is held for the session and read back
// as it was meant to be; once one is written to the disk the held copy goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/clips/SideCarFile.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/clips/tests/ClipsTestSupport.h"

using clips_test::TempFolder;
using clips_test::Text;
using clips_test::Wide;

namespace {

CUResult WritePan(const std::string& path, std::u16string_view pan) {
  CUSharedPtr<VRAnalyzeClipMetaData> writer = VRAnalyzeClipMetaData::Create();
  EXPECT_TRUE(writer->SetValue(pan, Text("Pan")));
  return writer->WriteFile(Wide(path), kSideCarVideoMode);
}

std::u16string ReadPan(const std::string& path) {
  CUSharedPtr<VRAnalyzeClipMetaData> reader = VRAnalyzeClipMetaData::Create();
  if (reader->ReadFile(Text(path)) != kSideCarSuccess) return u"(unread)";
  const CUSharedPtr<CUStringWin> pan = reader->GetValue(Text("Pan")).DynamicCastToString();
  return pan ? std::u16string(pan->View()) : u"(none)";
}

TEST(SideCarHeld, AnUnwritableSideCarIsHeldUntilItCanBeWritten) {
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  // A file where the clip's folder should be: no side-car can be made there,
  // whoever runs the test.
  const std::string folder = temp / "card";
  clips_test::WriteBytes(folder, "not a folder");
  const std::string path = folder + "/A001.MP4.XML";

  EXPECT_EQ(WritePan(path, u"7"), kSideCarNotCreated);
  EXPECT_TRUE(HeldSideCar(path));
  EXPECT_TRUE(SideCarPresent(path));
  EXPECT_EQ(ReadPan(path), u"7");
  // The latest settings are the ones held.
  EXPECT_EQ(WritePan(path, u"9"), kSideCarNotCreated);
  EXPECT_EQ(ReadPan(path), u"9");
  // Another clip's side-car holds nothing of it.
  EXPECT_FALSE(SideCarPresent(folder + "/A002.MP4.XML"));

  // The card can be written again: the side-car goes to the disk and the
  // held copy is dropped.
  std::filesystem::remove(folder);
  std::filesystem::create_directory(folder);
  EXPECT_EQ(WritePan(path, u"11"), kSideCarSuccess);
  EXPECT_FALSE(HeldSideCar(path));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadPan(path), u"11");
}

}  // namespace
