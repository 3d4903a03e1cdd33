/*
 * Runs one thread that rewrites a side-car 500 times against a reader that parses the same path
 * until the writer is done. Every document carries its round number at both ends with a long value
 * between them, so a mixed or cut document shows as a mismatch. The reader only counts what goes
 * wrong, and the counts are checked after the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/clips/tests/ClipsTestSupport.h"

using clips_test::Text;
using clips_test::Utf8;
using clips_test::Wide;

namespace {

std::string Value(const VRAnalyzeClipMetaData& analyser, const char* key) {
  CUSharedPtr<CUStringWin> value = analyser.GetValue(Text(key)).DynamicCastToString();
  return value ? Utf8(value->View()) : "<none>";
}

// While one thread rewrites a side-car, a reader on another thread sees a
// complete document every time: the old one or the new one, never a part.
TEST(SideCarThreads, ReaderNeverSeesAPartialSideCar) {
  clips_test::TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string path = temp / "A001.KRX.XML";
  constexpr int kWrites = 500;

  auto write = [&](int round) {
    CUSharedPtr<VRAnalyzeClipMetaData> writer = VRAnalyzeClipMetaData::Create();
    const std::u16string round16 = Wide(std::to_string(round));
    // The round number at the first and the last leaf, and a long middle.
    bool ok = writer && writer->SetValue(round16, Text("Manufacturer")) &&
              writer->SetValue(std::u16string(20000, u'p'), Text("Param1")) &&
              writer->SetValue(round16, Text("PeripheralIllumination"));
    return ok ? writer->WriteFile(Wide(path), kSideCarVideoMode) : kSideCarNotSaved;
  };
  // Round 0 must be on disk before the threads start, or the reader's first reads would fail for
  // want of a file.
  ASSERT_EQ(write(0), kSideCarSuccess);

  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread writer([&] {
    for (int round = 1; round <= kWrites; ++round)
      if (write(round) != kSideCarSuccess) failures.fetch_add(1);
    done.store(true);
  });

  int reads = 0, badReads = 0, torn = 0, lastRound = 0, backwards = 0;
  while (!done.load()) {
    CUSharedPtr<VRAnalyzeClipMetaData> reader = VRAnalyzeClipMetaData::Create();
    ++reads;
    if (reader->ReadFile(Text(path)) != kSideCarSuccess) {
      ++badReads;
      continue;
    }
    const std::string first = Value(*reader, "Manufacturer");
    if (first != Value(*reader, "PeripheralIllumination") || Value(*reader, "Param1").size() != 20000) {
      ++torn;
      continue;
    }
    const int round = std::stoi(first);
    // Rounds may repeat or be skipped, as in 7, 7, 12, but 11 after 12 would mean an older
    // document came back.
    if (round < lastRound) ++backwards;
    lastRound = round;
  }
  writer.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(badReads, 0) << "of " << reads << " reads";
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_EQ(backwards, 0);
  EXPECT_GT(reads, 0);

  CUSharedPtr<VRAnalyzeClipMetaData> last = VRAnalyzeClipMetaData::Create();
  ASSERT_EQ(last->ReadFile(Text(path)), kSideCarSuccess);
  EXPECT_EQ(Value(*last, "Manufacturer"), std::to_string(kWrites));
}

}  // namespace
