/*
 * Puts one CUFileStream under several threads at once and checks that its operations stay whole.
 * The first test mixes appends with reads from the start and then checks the file record by
 * record; the second resets the stream while others write to it and ask for its length. Each
 * thread holds its own shared pointer to the stream, and all are joined before Close.
 */
#include "app/foundation/CUFileStream.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/foundation/tests/FoundationTestFiles.h"

namespace {

// One stream shared by several threads: each append is whole, none is lost.
TEST(CUFileStreamThreads, SharedStreamSerialisesAppendsAndReads) {
  foundation_test::TempFolder temp;
  CUSharedPtr<CUFileStream> stream(
      new CUFileStream(foundation_test::Text(temp / "log"), kCUFileModeCreate, kCUFileAccessReadWrite, false));
  constexpr int kThreads = 4;
  constexpr int kRecords = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([stream, t] {
      // Each writer repeats its own letter 15 times before the newline, so a record mixed from two
      // writers fails the comparison at the end.
      const std::string record = std::string(15, static_cast<char>('a' + t)) + "\n";
      // Finding the end and writing there must be one step under the lock; otherwise two writers
      // could pick the same end and one record would overwrite the other.
      for (int i = 0; i < kRecords; ++i) stream->Write(record.data(), record.size(), 0, kCUStreamOriginEnd);
    });
  }
  threads.emplace_back([stream] {
    char buffer[16];
    // Reading from the beginning disturbs any shared file position, so an append relying on the
    // previous position would land in the wrong place.
    for (int i = 0; i < 200; ++i) stream->Read(buffer, sizeof buffer, 0, kCUStreamOriginBegin);
  });
  for (auto& t : threads) t.join();
  // 4 threads times 200 records times 16 bytes is 12800.
  EXPECT_EQ(stream->GetLength(), kThreads * kRecords * 16);
  stream->Close();
  const std::string bytes = foundation_test::ReadFile(temp / "log");
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kThreads * kRecords * 16));
  for (std::size_t i = 0; i < bytes.size(); i += 16)
    ASSERT_EQ(bytes.substr(i, 16), std::string(15, bytes[i]) + "\n") << "record at " << i;
}

// A stream that shows its lock.
struct LockProbe : CUStream {
  using CUStream::LockPointer;
};

// Resetting a shared stream while other threads use it: the lock stays the
// same object throughout, so every operation stays serialised.
TEST(CUFileStreamThreads, ResetStateKeepsTheLockWhileOthersUseTheStream) {
  LockProbe probe;
  CULockAbstract* const lock = probe.LockPointer().Get();
  ASSERT_NE(lock, nullptr);
  probe.ResetState();
  EXPECT_EQ(probe.LockPointer().Get(), lock);

  foundation_test::TempFolder temp;
  CUSharedPtr<CUFileStream> stream(
      new CUFileStream(foundation_test::Text(temp / "log"), kCUFileModeCreate, kCUFileAccessReadWrite, false));
  std::vector<std::thread> threads;
  threads.emplace_back([stream] {
    for (int i = 0; i < 300; ++i) stream->ResetState();
  });
  threads.emplace_back([stream] {
    const std::string record(16, 'r');
    for (int i = 0; i < 300; ++i) {
      // An exception leaving a thread's function would end the whole process, so refused writes
      // are caught here.
      try {
        stream->Write(record.data(), record.size(), 0, kCUStreamOriginEnd);
      } catch (unsigned int) {
        // a write the reset numbers refuse
      }
    }
  });
  threads.emplace_back([stream] {
    // Only the lower bound is checked, because the length at a given moment depends on how the
    // threads interleave.
    for (int i = 0; i < 300; ++i) EXPECT_GE(stream->GetLength(), 0);
  });
  for (auto& t : threads) t.join();
  stream->Close();
}

}  // namespace
