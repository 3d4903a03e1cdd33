#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/fs/WorkFolder.h"

namespace {

std::mutex g_eventsLock;
std::vector<std::string> g_events;  // "+name" loaded, "-name" unloaded

}  // namespace

// Called by the fake libraries as they are loaded and unloaded.
extern "C" __attribute__((visibility("default"))) void HlxMovieKitFakeSdkReport(const char* library, int loaded) {
  std::lock_guard<std::mutex> hold(g_eventsLock);
  g_events.push_back((loaded != 0 ? "+" : "-") + std::string(library));
}

namespace {

namespace fs = std::filesystem;

std::vector<std::string> TakeEvents() {
  std::lock_guard<std::mutex> hold(g_eventsLock);
  return std::exchange(g_events, {});
}

// A private folder holding copies of the chosen fake libraries; the loader
// is pointed at it for the test's duration.
class SdkFolder {
 public:
  explicit SdkFolder(const std::vector<std::string>& names) {
    std::string work;
    EXPECT_TRUE(hlx::fs::GetWorkFolder(work));
    folder_ = fs::path(work) / ("krxsdk-" + std::to_string(++counter_));
    fs::create_directories(folder_);
    for (const std::string& name : names) {
      const std::string file = hlx::dynlib::LibraryFileName(name);
      fs::copy_file(fs::path(HLX_MOVIEKIT_FAKE_SDK_DIR) / file, folder_ / file);
    }
    VRSetOutsideLibraryFolder(folder_.string());
  }
  ~SdkFolder() {
    VRSetOutsideLibraryFolder("");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

 private:
  static inline int counter_ = 0;
  fs::path folder_;
};

const std::vector<std::string> kAll = {"cudart64_110", "iomp5md", "qrxdec", "KrxSdk"};

TEST(OutsideLibraryFolder, DefaultsToTheProgramFolderAndCanBeMoved) {
  EXPECT_EQ(VROutsideLibraryFolder(), hlx::dynlib::ProgramFolder());
  VRSetOutsideLibraryFolder("/opt/halvista/lib/");
  EXPECT_EQ(VROutsideLibraryFolder(), "/opt/halvista/lib");
  EXPECT_EQ(VROutsideLibraryPath("KrxSdk"), "/opt/halvista/lib/libKrxSdk.so");
  VRSetOutsideLibraryFolder("");
  EXPECT_EQ(VROutsideLibraryFolder(), hlx::dynlib::ProgramFolder());
}

TEST(KrxSdkFunc, TableHasTheThirtySixEntriesInOrderAndCopiesThem) {
  const auto& names = KrxSdkFunc::EntryNames();
  ASSERT_EQ(names.size(), 36u);
  EXPECT_STREQ(names[0], "KrxInitializeSDK");
  EXPECT_STREQ(names[8], "KrxAllocate");
  EXPECT_STREQ(names[13], "KrxGetImageAsync");  // the plain name here
  EXPECT_STREQ(names[16], "KrxGetImageInfo");
  EXPECT_STREQ(names[35], "KrxSetLUTsDirectory");
  KrxSdkFunc table;
  EXPECT_TRUE(table.IsEmpty());
  // Every entry is its own slot: setting entry i changes only entry i.
  for (int i = 0; i < KrxSdkFunc::kEntryCount; ++i) {
    table.SetEntry(i, reinterpret_cast<KrxProcedure>(static_cast<std::uintptr_t>(0x1000 + i)));
  }
  for (int i = 0; i < KrxSdkFunc::kEntryCount; ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.Entry(i)), static_cast<std::uintptr_t>(0x1000 + i)) << names[i];
  }
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.KrxAllocate), 0x1008u);
  EXPECT_EQ(table.Entry(36), nullptr);
  KrxSdkFunc copy(table);
  KrxSdkFunc assigned;
  assigned = table;
  for (int i = 0; i < KrxSdkFunc::kEntryCount; ++i) {
    EXPECT_EQ(copy.Entry(i), table.Entry(i));
    EXPECT_EQ(assigned.Entry(i), table.Entry(i));
  }
}

TEST(KrxSdkFunc, AMissingCompanionLoadsNothingAndLeavesTheTableEmpty) {
  TakeEvents();
  {
    SdkFolder folder({"cudart64_110", "iomp5md", "KrxSdk"});  // no decoder library
    KrxSdkFunc table;
    EXPECT_FALSE(KrxSdkFunc::LoadSdk(table));
    EXPECT_TRUE(table.IsEmpty());
    KrxSdkFunc::UnloadSdk();  // nothing loaded: nothing happens
  }
  // The two companions that did load were freed again, in reverse order.
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"+cudart64_110", "+iomp5md", "-iomp5md", "-cudart64_110"}));
}

TEST(KrxSdkFunc, UsersAreCountedAndTheLastUnloadFreesAllFourInOrder) {
  TakeEvents();
  SdkFolder folder(kAll);
  KrxSdkFunc first;
  ASSERT_TRUE(KrxSdkFunc::LoadSdk(first));
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"+cudart64_110", "+iomp5md", "+qrxdec", "+KrxSdk"}));
  // The entry points the SDK exports are filled, the others stay null.
  EXPECT_NE(first.KrxInitializeSDK, nullptr);
  EXPECT_NE(first.KrxAllocate, nullptr);
  EXPECT_NE(first.KrxDeallocate, nullptr);
  EXPECT_NE(first.KrxGetImageAsync, nullptr);
  EXPECT_NE(first.KrxSetLUTsDirectory, nullptr);
  EXPECT_EQ(first.KrxGetImage, nullptr);
  EXPECT_EQ(first.KrxCreateHeaderPack, nullptr);
  int filled = 0;
  for (int i = 0; i < KrxSdkFunc::kEntryCount; ++i) filled += first.Entry(i) != nullptr;
  EXPECT_EQ(filled, 6);
  EXPECT_EQ(first.KrxInitializeSDK(), 0);
  void* block = nullptr;
  ASSERT_EQ(first.KrxAllocate(&block, 64, kKrxMemoryKindHost), 0);
  EXPECT_EQ(first.KrxDeallocate(block, kKrxMemoryKindHost), 0);

  {
    // A copy is equal entry by entry; dropping it changes nothing.
    KrxSdkFunc copy = first;
    for (int i = 0; i < KrxSdkFunc::kEntryCount; ++i) EXPECT_EQ(copy.Entry(i), first.Entry(i));
  }
  KrxSdkFunc second;
  ASSERT_TRUE(KrxSdkFunc::LoadSdk(second));
  EXPECT_EQ(second.KrxAllocate, first.KrxAllocate);
  EXPECT_TRUE(TakeEvents().empty());  // loaded once

  KrxSdkFunc::UnloadSdk();
  EXPECT_TRUE(TakeEvents().empty());  // one user left
  KrxSdkFunc::UnloadSdk();
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"-KrxSdk", "-iomp5md", "-qrxdec", "-cudart64_110"}));
  KrxSdkFunc::UnloadSdk();  // one too many: nothing
  EXPECT_TRUE(TakeEvents().empty());

  // Loading again after the last unload loads afresh.
  KrxSdkFunc third;
  ASSERT_TRUE(KrxSdkFunc::LoadSdk(third));
  EXPECT_EQ(TakeEvents().size(), 4u);
  KrxSdkFunc::UnloadSdk();
  EXPECT_EQ(TakeEvents().size(), 4u);
}

}  // namespace
