#pragma once
// Keypoint sets made by hand for the matching tests: a grid of square cells
// from (0, 0), keypoints added by position with their descriptor bytes,
// numbered in cell order by finish().
#include <cstdint>
#include <cstring>
#include <vector>

#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/KpRecords.h"

namespace fpu::test {

inline Grid SquareGrid(int cols, int rows, int size, int perCell) {
  Grid g;
  g.imageWidth = cols * size;
  g.imageHeight = rows * size;
  g.cellCols = cols;
  g.cellRows = rows;
  g.cellWidth_ = size;
  g.cellHeight_ = size;
  g.right = cols * size;
  g.bottom = rows * size;
  g.kpsInCell = perCell;
  g.maxKpsInFrame = cols * rows * perCell;
  g.valid = true;
  return g;
}

class HandSet {
 public:
  explicit HandSet(const Grid& g, int descBytes = 8) : bytes_(descBytes) {
    set.reset(g);
    descs_.resize(set.records.size());
  }

  // The keypoint's record number (cell x capacity + slot).
  size_t add(float x, float y, const std::vector<uint8_t>& descriptor, int level = 0, uint16_t score = 0) {
    int cell = 0;
    set.grid->cellOfPoint(static_cast<int>(x), static_cast<int>(y), &cell);
    return addAt(cell, x, y, descriptor, level, score);
  }
  // The same, into the given cell whatever the position.
  size_t addAt(int cell, float x, float y, const std::vector<uint8_t>& descriptor = {}, int level = 0,
               uint16_t score = 0) {
    const int slot = set.cellCounts[static_cast<size_t>(cell)]++;
    const size_t at = static_cast<size_t>(cell) * static_cast<size_t>(set.cellCapacity) + static_cast<size_t>(slot);
    KeypointRecord& r = set.records[at];
    r.x = x;
    r.y = y;
    r.tag = cell;
    r.level = static_cast<int8_t>(level);
    r.score = score;
    descs_[at] = descriptor;
    descs_[at].resize(static_cast<size_t>(bytes_), 0);
    return at;
  }

  // extraRows: descriptor rows that belong to no keypoint (the matcher
  // wants more rows than it keeps candidates per keypoint).
  void finish(int extraRows = 0) {
    int32_t k = 0;
    for (size_t cell = 0; cell < set.cellCounts.size(); ++cell) {
      for (int s = 0; s < set.cellCounts[cell]; ++s) {
        set.records[cell * static_cast<size_t>(set.cellCapacity) + static_cast<size_t>(s)].index = k++;
      }
    }
    set.total = k;
    set.descriptors.create(k + extraRows, bytes_, zve::kDepthU8, -1);
    std::memset(set.descriptors.data(), 0, static_cast<size_t>(k + extraRows) * static_cast<size_t>(bytes_));
    for (size_t cell = 0; cell < set.cellCounts.size(); ++cell) {
      for (int s = 0; s < set.cellCounts[cell]; ++s) {
        const size_t at = cell * static_cast<size_t>(set.cellCapacity) + static_cast<size_t>(s);
        std::memcpy(zve::rowPtr<uint8_t>(set.descriptors.header(), set.records[at].index), descs_[at].data(),
                    static_cast<size_t>(bytes_));
      }
    }
  }

  KeypointSet set;

 private:
  int bytes_;
  std::vector<std::vector<uint8_t>> descs_;
};

}  // namespace fpu::test
