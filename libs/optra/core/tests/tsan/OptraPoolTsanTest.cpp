// The transform's worker pools: how a run is sliced, where it runs, and a
// conversion run driving the remap workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

#include "libs/optra/core/HLXOptraQueueThread.h"
#include "libs/optra/core/tests/RemapTestSupport.h"
#include "app/foundation/HLXQueueThread.h"

namespace hlx::optra::test {
namespace {

struct Slice {
  std::uint32_t begin, end;
  std::thread::id thread;
  bool operator<(const Slice& o) const { return begin < o.begin || (begin == o.begin && end < o.end); }
};

std::mutex g_sliceLock;
std::vector<Slice> g_slices;

void RecordSlice(HLXOptraRemapTarget*, std::uint32_t begin, std::uint32_t end) {
  std::lock_guard<std::mutex> hold(g_sliceLock);
  g_slices.push_back({begin, end, std::this_thread::get_id()});
}

std::vector<Slice> RunRecorded(HLXFastSwapLeftRightQueueThread& pool, std::uint32_t total) {
  g_slices.clear();
  pool.RunFunction(RecordSlice, total);
  std::vector<Slice> slices = g_slices;
  std::sort(slices.begin(), slices.end());
  return slices;
}

TEST(OptraPoolTsan, SlicesOfARun) {
  struct Case {
    std::uint32_t workers, active, total;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> slices;
  } const cases[] = {
      {8, 3, 1080, {{0, 360}, {360, 720}, {720, 1080}}},
      {4, 2, 1081, {{0, 540}, {540, 1081}}},
      {3, 3, 1000, {{0, 333}, {333, 666}, {666, 1000}}},
      {5, 5, 3, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 3}}},
      {8, 1, 17, {{0, 17}}},
  };
  for (const Case& c : cases) {
    HLXFastSwapLeftRightQueueThread pool(c.workers, c.active, nullptr);
    const std::vector<Slice> slices = RunRecorded(pool, c.total);
    ASSERT_EQ(slices.size(), c.slices.size()) << c.total;
    for (std::size_t i = 0; i < slices.size(); ++i)
      EXPECT_EQ(std::make_pair(slices[i].begin, slices[i].end), c.slices[i]) << c.total << " slice " << i;
    // One worker runs inline; several run on the pool's threads.
    for (const Slice& s : slices) EXPECT_EQ(s.thread == std::this_thread::get_id(), c.active == 1);
  }
}

TEST(OptraPoolTsan, ActiveCount) {
  HLXOptraQueueThread pool(8, 12, nullptr);
  EXPECT_EQ(pool.GetMaxThreadCount(), 8u);
  EXPECT_EQ(pool.GetActiveThreadCount(), 8u);
  EXPECT_FALSE(pool.SetActiveThreadCount(9));
  EXPECT_FALSE(pool.SetActiveThreadCount(0));
  EXPECT_EQ(pool.GetActiveThreadCount(), 8u);
  EXPECT_TRUE(pool.SetActiveThreadCount(3));
  EXPECT_EQ(pool.GetActiveThreadCount(), 3u);
  // A pool without workers runs everything on the caller's thread.
  HLXFastSwapLeftRightQueueThread none(0, 4, nullptr);
  const std::vector<Slice> slices = RunRecorded(none, 10);
  ASSERT_EQ(slices.size(), 1u);
  EXPECT_EQ(slices[0].thread, std::this_thread::get_id());
}

// Rows handed to slices and rows finished, over every run of the test below.
std::atomic<std::uint64_t> g_rowsStarted{0}, g_rowsFinished{0}, g_overlaps{0};

TEST(OptraPoolTsan, RunsFromSeveralCallersFollowOneAnother) {
  constexpr std::uint32_t kRows = 64;
  HLXFastSwapLeftRightQueueThread pool(4, 4, nullptr);
  std::vector<std::thread> callers;
  std::atomic<int> done{0};
  // A slice belongs to run (rows started before it) / 64; when runs follow
  // one another, every row of the runs before has finished when it starts.
  auto slice = [](HLXOptraRemapTarget*, std::uint32_t begin, std::uint32_t end) {
    const std::uint64_t finished = g_rowsFinished.load();
    const std::uint64_t first = g_rowsStarted.fetch_add(end - begin);
    if (first / kRows * kRows > finished) ++g_overlaps;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    g_rowsFinished.fetch_add(end - begin);
  };
  for (int i = 0; i < 4; ++i)
    callers.emplace_back([&] {
      for (int k = 0; k < 20; ++k) pool.RunFunction(slice, kRows);
      ++done;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(done.load(), 4);
  EXPECT_EQ(g_rowsFinished.load(), 4u * 20u * kRows);
  EXPECT_EQ(g_overlaps.load(), 0u);
}

TEST(OptraPoolTsan, ConversionRunRemapsEveryRow) {
  FakeTarget target(24, 10);
  target.source.Make(0, 32, 16, true, true);
  for (std::size_t i = 0; i < target.source.bytes.size(); ++i) target.source.bytes[i] = std::uint8_t(i * 7);
  target.destination.Make(0, 24, 10, true, false);
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 0; x < 24; ++x) target.points.at(x, y) = {x + 3.25, y + 2.75, (x + y) % 3 ? 1.0 : 0.5};
  SetOptraSIMDFlags(false, false);
  RemapSlice_8bitRGB(&target, 0, 10);
  const std::vector<std::uint8_t> expected = target.destination.bytes;

  HLXOptraQueueThread pool(4, 4, &target);
  std::fill(target.destination.bytes.begin(), target.destination.bytes.end(), 0);
  pool.Run();
  EXPECT_EQ(target.destination.bytes, expected);

  // Without an input format there is no worker and nothing is written.
  target.format = 0xFFFFFFFFu;
  std::fill(target.destination.bytes.begin(), target.destination.bytes.end(), 0x11);
  pool.Run();
  EXPECT_TRUE(std::all_of(target.destination.bytes.begin(), target.destination.bytes.end(),
                          [](std::uint8_t b) { return b == 0x11; }));
}

// The source reads of a compact form found on a pool: each worker marks a
// set of its own and adds it to the whole; the same set as one thread finds.
TEST(OptraPoolTsan, SourceReadsOnThePool) {
  constexpr std::uint32_t kWidth = 96, kHeight = 40;
  std::vector<CoordMapElement> elements(std::size_t(kWidth) * kHeight);
  for (std::uint32_t y = 0; y < kHeight; ++y)
    for (std::uint32_t x = 0; x < kWidth; ++x)
      elements[std::size_t(y) * kWidth + x] = {x * 1.7 + 0.3, y * 1.3 + 2.1, (x + y) % 7 ? 1.0 : 0.5};
  HLXQueueThread pool(4, 4);
  auto rows = [&](std::uint32_t y, CoordMapElement*) { return elements.data() + std::size_t(y) * kWidth; };
  auto compact = HLXCompactMap::DeriveForSource(kWidth, kHeight, rows, 180, 60, &pool);
  ASSERT_NE(compact, nullptr);
  const auto alone = compact->SourceReads(nullptr);
  ASSERT_NE(alone, nullptr);
  for (int round = 0; round < 10; ++round) {
    const auto pooled = compact->SourceReads(&pool);
    ASSERT_NE(pooled, nullptr);
    EXPECT_TRUE(pooled->Covers(*alone) && alone->Covers(*pooled)) << round;
  }
}

// Tall frames: rows that write apart are taken in bands by whichever worker
// is free, rows that clamp into a short destination keep one slice a
// worker; either way the bytes are those of one call over every row.
TEST(OptraPoolTsan, ConversionRunsInBandsOnlyWhereRowsWriteApart) {
  struct Case {
    std::uint32_t format, layout, destinationWidth, destinationHeight;
    bool apart;
  } const cases[] = {
      {ePackedPixelFormat_RGB24, 1, 24, 300, true},
      {ePackedPixelFormat_RGB24, 2, 24, 600, true},
      {ePackedPixelFormat_RGB24, 3, 24, 300, true},
      {ePackedPixelFormat_RGB24, 101, 48, 300, true},
      {ePackedPixelFormat_RGB48, 1, 24, 300, true},
      {ePackedPixelFormat_RGB24, 1, 24, 200, false},  // rows 199 and on clamp onto the last row
      {ePackedPixelFormat_RGB24, 2, 24, 300, false},
      {ePackedPixelFormat_RGB24, 101, 24, 300, false},
      {ePackedPixelFormat_YUY2, 1, 24, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " layout " << c.layout << " destination "
                                      << c.destinationWidth << "x" << c.destinationHeight);
    FakeTarget target(24, 300);
    target.format = c.format;
    target.layout = c.layout;
    target.source.Make(c.format, 32, 310, true, true);
    for (std::size_t i = 0; i < target.source.bytes.size(); ++i) target.source.bytes[i] = std::uint8_t(i * 7 + i / 97);
    target.destination.Make(c.format, c.destinationWidth, c.destinationHeight, true, false);
    for (std::uint32_t y = 0; y < 300; ++y)
      for (std::uint32_t x = 0; x < 24; ++x) target.points.at(x, y) = {x + 3.25, y + 2.75, (x + y) % 3 ? 1.0 : 0.5};
    EXPECT_EQ(RemapRowsWriteApart(target), c.apart);
    for (bool simd : {false, true}) {
      SetOptraSIMDFlags(simd, simd);
      std::fill(target.destination.bytes.begin(), target.destination.bytes.end(), 0);
      SelectRemapWorker(target)(&target, 0, 300);
      const std::vector<std::uint8_t> whole = target.destination.bytes;
      HLXOptraQueueThread pool(4, 4, &target);
      for (int run = 0; run < 3; ++run) {
        std::fill(target.destination.bytes.begin(), target.destination.bytes.end(), 0);
        pool.Run();
        EXPECT_EQ(target.destination.bytes, whole) << (simd ? "SIMD" : "portable") << " run " << run;
      }
      if (simd || c.format == ePackedPixelFormat_YUY2) continue;
      // Rows that clamp run in one slice a worker, in order; the others in
      // bands of 16.
      std::mutex lock;
      std::vector<std::thread::id> rowThread(300);
      target.points.onRow = [&](std::uint32_t row) {
        std::lock_guard<std::mutex> hold(lock);
        rowThread[row] = std::this_thread::get_id();
      };
      pool.Run();
      target.points.onRow = nullptr;
      // Rows the layout does not write are not looked up.
      std::vector<std::uint32_t> runStarts;
      std::thread::id previous;
      for (std::uint32_t row = 0; row < 300; ++row) {
        if (rowThread[row] == std::thread::id()) continue;
        if (runStarts.empty() || rowThread[row] != previous) runStarts.push_back(row);
        previous = rowThread[row];
      }
      if (!c.apart) {
        EXPECT_EQ(runStarts, (std::vector<std::uint32_t>{0, 75, 150, 225}));
      } else {
        for (std::uint32_t start : runStarts) EXPECT_EQ(start % 16, 0u) << start;
      }
    }
  }
  SetOptraSIMDFlags(false, false);
}

}  // namespace
}  // namespace hlx::optra::test
