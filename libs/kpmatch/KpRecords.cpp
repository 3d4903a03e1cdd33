/*
 * Sizes and checks the cell-major lists that detection and matching fill. Both reset functions
 * empty everything first and set the capacity last, so a failed one leaves empty lists with
 * capacity 0.
 */
#include "libs/kpmatch/KpRecords.h"

#include <climits>

#include "libs/kpmatch/Grid.h"

namespace fpu {

int64_t cellListLength(int64_t cells, int64_t capacity) {
  if (cells < 0 || capacity < 0) return -1;
  // Dividing avoids computing a product that is too large: for 50000 cells of 50000, the limit is
  // 42949 cells, so the result is -1.
  if (capacity != 0 && cells > INT32_MAX / capacity) return -1;
  return cells * capacity;
}

bool KeypointSet::reset(const GridIF& g) {
  grid = &g;
  total = 0;
  records.clear();
  cellCounts.clear();
  cellCapacity = 0;
  descriptors = zve::XMat_<uint8_t>();
  const int64_t cells = g.numCells();
  const int64_t length = cellListLength(cells, g.maxNumDataInCell());
  if (length < 0) return false;
  try {
    records.assign(static_cast<size_t>(length), KeypointRecord{});
    cellCounts.assign(static_cast<size_t>(cells), 0);
  } catch (const std::bad_alloc&) {
    records.clear();
    cellCounts.clear();
    return false;
  }
  cellCapacity = g.maxNumDataInCell();
  return true;
}

// Compares with the grid as it is now, so a set made before a setup that changed the shape fails
// too.
bool KeypointSet::fitsGrid() const {
  if (grid == nullptr || cellCapacity != grid->maxNumDataInCell()) return false;
  const int64_t cells = grid->numCells();
  const int64_t length = cellListLength(cells, cellCapacity);
  if (length < 0 || records.size() != static_cast<size_t>(length) || cellCounts.size() != static_cast<size_t>(cells)) {
    return false;
  }
  for (const int32_t count : cellCounts) {
    if (count < 0 || count > cellCapacity) return false;
  }
  return true;
}

bool MatchSetData::reset(const GridIF& g, int keep, int index) {
  grid = &g;
  total = 0;
  paramSetIndex = index;
  records.clear();
  candidates.clear();
  cellCounts.clear();
  cellCapacity = 0;
  // Widened before multiplying, so the product cannot overflow 32 bits.
  const int64_t capacity = static_cast<int64_t>(g.maxNumDataInCell()) * keep;
  const int64_t cells = g.numCells();
  const int64_t length = cellListLength(cells, capacity);
  // With zero cells the length is 0 for any capacity, so the capacity needs its own check before
  // it is narrowed below.
  if (length < 0 || capacity > INT32_MAX) return false;
  try {
    candidates.assign(static_cast<size_t>(length), MatchCandidate{});
    cellCounts.assign(static_cast<size_t>(cells), 0);
  } catch (const std::bad_alloc&) {
    candidates.clear();
    cellCounts.clear();
    return false;
  }
  cellCapacity = static_cast<int32_t>(capacity);
  return true;
}

}  // namespace fpu
