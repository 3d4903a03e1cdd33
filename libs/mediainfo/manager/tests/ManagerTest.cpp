// Factories by extension and the shared operations of every manager.
#include <gtest/gtest.h>

#include <memory>

#include "libs/mediainfo/manager/InformationManagerFactory.h"
#include "libs/mediainfo/manager/MovieInformationManager.h"
#include "libs/mediainfo/manager/tests/ManagerFixture.h"

using namespace mi_test;
namespace hm = hlx::mediainfo;

TEST(Factory, ChoosesTheManagerByExtension) {
  struct Case {
    const char16_t* path;
    bool movie, still;
  } cases[] = {
      {u"/card/A001.mp4", true, false}, {u"/card/A001.MP4", true, false}, {u"/card/R001.KRX", true, false},
      {u"/card/S001.jpg", false, true}, {u"/card/S001.Jpeg", false, true}, {u"/card/A001.mov", false, false},
      {u"/card/A001", false, false},    {u"", false, false},               {u"/card.mp4/clip", false, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<HLXInformationManager4> manager(hm::CreateInformationManager(c.path, nullptr));
    EXPECT_EQ(dynamic_cast<hm::MovieInformationManager*>(manager.get()) != nullptr, c.movie);
    EXPECT_EQ(dynamic_cast<hm::StillInformationManager*>(manager.get()) != nullptr, c.still);
    if (manager) {
      BasicCommonInfo info;
      manager->GetBasicCommonInfo(info);
      EXPECT_EQ(info.analyzed, 0);  // nothing is read before Analyze
    }
  }
  EXPECT_EQ(hm::CreateInformationManager(nullptr, nullptr), nullptr);
}

TEST(Factory, ANewManagerHandsOutDefaults) {
  std::unique_ptr<HLXInformationManager4> manager(hm::CreateInformationManager(u"/nowhere/A001.MP4", nullptr));
  ASSERT_TRUE(manager);
  BasicCommonInfo common;
  manager->GetBasicCommonInfo(common);
  EXPECT_EQ(common.fileKind, 0x4D503420u);
  BasicAudioInfo audio;
  audio.streamIndex = 3;
  manager->GetBasicAudioInfo(audio);
  EXPECT_EQ(audio.streamIndex, BasicMediaInfo::kNoStream);
  EXPECT_FALSE(manager->GetAudioStreamInfo(0, audio));
  BasicVideoInfo video;
  EXPECT_EQ(&manager->GetBasicVideoInfo(video), &video);
  EXPECT_EQ(video.streamIndex, BasicMediaInfo::kNoStream);
  EXPECT_FALSE(manager->IsSupportedLens());
  EXPECT_FALSE(manager->IsLongerThanTenSeconds());
  EXPECT_FALSE(manager->CanStabilize(1));
  EXPECT_EQ(manager->HasStabilizationData(1), 0u);
  EXPECT_EQ(manager->HasStabilizationDataForMode1(), 0u);
  std::int16_t first = 0;
  std::uint16_t second = 0;
  EXPECT_FALSE(manager->GetMakerNotePair(first, second));
  EXPECT_EQ(first, -1);
  EXPECT_EQ(second, 0xFFFF);
  EXPECT_FALSE(manager->Analyze());  // no such file
}

TEST_F(ManagerTest, IndexedGettersRefuseTheCountAndLeaveTheOutput) {
  auto manager = Analyzed(Jpeg(LarchStill()));
  const std::uint64_t count = manager->GetDisplayInformationCount();
  ASSERT_GT(count, 0u);
  DisplayInformationEntry entry(77, u"untouched");
  EXPECT_FALSE(manager->GetDisplayInformation(count, entry));
  EXPECT_EQ(entry.id, 77u);
  EXPECT_EQ(std::u16string(entry.text), u"untouched");
  PropertyEntry property{5, 6};
  EXPECT_FALSE(manager->GetProperty(manager->GetPropertyCount(), property));
  EXPECT_EQ(property.key, 5u);
  EXPECT_EQ(property.value, 6u);
}

TEST_F(ManagerTest, AudioStreamsByIndex) {
  auto manager = Analyzed(Jpeg(LarchStill()));
  BasicAudioInfo a, b;
  a.streamIndex = 1;
  a.sampleRate = 48000;
  b.streamIndex = 2;
  b.sampleRate = 44100;
  manager->audio_ = {a, b};
  BasicAudioInfo out;
  manager->GetBasicAudioInfo(out);
  EXPECT_EQ(out.streamIndex, 1u);
  ASSERT_EQ(manager->GetAudioStreamCount(), 2u);
  ASSERT_TRUE(manager->GetAudioStreamInfo(1, out));
  EXPECT_EQ(out.sampleRate, 44100u);
  EXPECT_FALSE(manager->GetAudioStreamInfo(2, out));
  EXPECT_EQ(out.sampleRate, 44100u);
}

TEST_F(ManagerTest, ReasonsAreKeptOnceEachInAscendingOrder) {
  auto manager = Analyzed(Jpeg(LarchStill()));
  std::unique_ptr<HLXUnsupportReasonList> empty(manager->CreateUnsupportReasonList());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetCount(), 0u);
  for (std::uint32_t code : {6u, 1u, 6u, 3u, 1u}) manager->AddReason(code);
  std::unique_ptr<HLXUnsupportReasonList> list(manager->CreateUnsupportReasonList());
  ASSERT_EQ(list->GetCount(), 3u);
  EXPECT_EQ(list->GetReason(0), 1u);
  EXPECT_EQ(list->GetReason(1), 3u);
  EXPECT_EQ(list->GetReason(2), 6u);
  // Without the support checks a file is never reported as supported, and
  // asking twice gives the same answer.
  EXPECT_FALSE(manager->IsSupportedFile());
  EXPECT_FALSE(manager->IsSupportedFile());
  std::unique_ptr<HLXUnsupportReasonList> again(manager->CreateUnsupportReasonList());
  EXPECT_EQ(again->GetCount(), 3u);
}
