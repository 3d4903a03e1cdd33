/*
 * Pins down the start values of the keypoint and match records and the sizes of the lists a grid
 * leads to. MatchRecord is inspected by byte offset, so moving or resizing a field fails the test
 * even when its start value is kept. The sets are built through reset, which has to refuse a grid
 * whose list length is negative or too large and leave the lists empty.
 */
#include "libs/kpmatch/KpRecords.h"

#include <gtest/gtest.h>

#include <cstring>

#include "libs/kpmatch/Grid.h"

namespace {

TEST(KeypointRecords, FreshRecordsCarryTheirStartValues) {
  fpu::KeypointRecord k;
  EXPECT_EQ(k.index, -1);
  EXPECT_EQ(k.prevMatch, -1);
  EXPECT_EQ(k.refined, 1);
  for (uint8_t b : k.converted) EXPECT_EQ(b, 0);

  fpu::MatchRecord m;
  unsigned char bytes[sizeof m];
  std::memcpy(bytes, &m, sizeof m);
  // Reading through memcpy avoids the alignment and aliasing rules that a cast pointer would
  // break.
  auto word = [&](size_t offset) {
    int32_t v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  };
  auto real = [&](size_t offset) {
    float v;
    std::memcpy(&v, bytes + offset, 4);
    return v;
  };
  EXPECT_EQ(real(16), 10000.0f);
  EXPECT_EQ(real(20), 10000.0f);
  EXPECT_EQ(word(112), -1);
  EXPECT_EQ(word(132), -1);
  for (size_t offset : {size_t{88}, size_t{92}, size_t{120}}) EXPECT_EQ(word(offset), 0);
  for (size_t i = 136; i < 164; ++i) EXPECT_EQ(bytes[i], 0) << i;

  fpu::MatchCandidate c;
  EXPECT_EQ(c.rank, -1);
  EXPECT_EQ(c.indexB, 0);
}

fpu::Grid GridOf(int cols, int rows, int perCell) {
  fpu::Grid g;
  // Keeps the total consistent with its factors: 15 x 8 cells of 20 keypoints make 2400.
  g.cellCols = cols;
  g.cellRows = rows;
  g.kpsInCell = perCell;
  g.maxKpsInFrame = cols * rows * perCell;
  return g;
}

TEST(KeypointRecords, SetsAreSizedFromTheGridInAlignedStorage) {
  const fpu::Grid g = GridOf(15, 8, 20);
  fpu::KeypointSet set;
  ASSERT_TRUE(set.reset(g));
  EXPECT_EQ(set.records.size(), 15u * 8 * 20);
  EXPECT_EQ(set.cellCounts.size(), 120u);
  EXPECT_EQ(set.cellCapacity, 20);
  EXPECT_EQ(set.total, 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(set.records.data()) % 64, 0u);
  // Index 2399 is the last record, so the start values must reach the end of the storage.
  EXPECT_EQ(set.records[2399].index, -1);

  fpu::MatchSetData matches;
  ASSERT_TRUE(matches.reset(g, 2, 1));
  // The factor 2 doubles the 20 keypoints of a cell to 40 candidates, 4800 over 120 cells.
  EXPECT_EQ(matches.cellCapacity, 40);
  EXPECT_EQ(matches.candidates.size(), 120u * 40);
  EXPECT_EQ(matches.paramSetIndex, 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(matches.candidates.data()) % 64, 0u);
  EXPECT_EQ(matches.candidates[7].rank, -1);
}

TEST(KeypointRecords, ListLengthsAreCheckedBeforeUse) {
  EXPECT_EQ(fpu::cellListLength(120, 20), 2400);
  EXPECT_EQ(fpu::cellListLength(0, 20), 0);
  // The product is 2^32, which would wrap to 0 in 32 bits and pass for an empty list; -1 marks it
  // as refused.
  EXPECT_EQ(fpu::cellListLength(65536, 65536), -1);
  EXPECT_EQ(fpu::cellListLength(-1, 5), -1);
  fpu::KeypointSet set;
  EXPECT_FALSE(set.reset(GridOf(1, 1, -5)));
  EXPECT_TRUE(set.records.empty());
  fpu::MatchSetData matches;
  // The frame total in GridOf, 32767 x 2 x 32767 = 2147352578, still fits an int. Only the
  // doubling asked for here takes the list length out of range.
  EXPECT_FALSE(matches.reset(GridOf(32767, 2, 32767), 2, 0));  // 2^32 candidates
  EXPECT_TRUE(matches.candidates.empty());
}

}  // namespace
