#pragma once
// The records the keypoint library's parts pass between one another and
// across its interface. KeypointImageView, KeypointRecord and MatchRecord
// cross the library boundary and keep C layout; callers copy a prefix of a
// MatchRecord with an element size of their choice, so its offsets are
// fixed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "libs/kpmatch/XMat.h"

namespace fpu {

class GridIF;

// What detection takes.
struct KeypointImageView {
  void* data;
  int32_t rows;
  int32_t cols;
  int32_t type;
  int32_t step;
};

struct KeypointRecord {
  float x = 0.0f;
  float y = 0.0f;
  int32_t tag = 0;         // cell the keypoint was found in
  int32_t index = -1;      // number in its set, also its descriptor row
  int32_t prevMatch = -1;  // record of the previous matching; negative: none
  uint16_t score = 0;
  int8_t level = 0;
  uint8_t refined = 1;
  uint8_t converted[24] = {};  // filled by the caller's conversion callback
};

struct MatchRecord {
  float xA = 0.0f;
  float yA = 0.0f;
  float xB = 0.0f;
  float yB = 0.0f;
  float prevDx = 10000.0f;  // 10000: no previous match
  float prevDy = 10000.0f;
  int32_t levelA = 0;
  int32_t levelB = 0;
  float scoreA = 0.0f;
  float scoreB = 0.0f;
  int32_t distRatio = 0;
  int32_t motionCheck = 0;
  int32_t tag = 0;
  int32_t rank = 0;
  int32_t score1 = 0;
  int32_t score2 = 0;
  int32_t score3 = 0;
  int32_t score4 = 0;
  int32_t prevScore1 = 0;
  int32_t prevScore2 = 0;
  int32_t prevScore3 = 0;
  int32_t prevScore4 = 0;
  int32_t reliable = 0;
  int32_t word92 = 0;
  uint16_t cellA = 0;
  uint16_t slotA = 0;
  uint16_t cellB = 0;
  uint16_t slotB = 0;
  int32_t dist = 0;
  int32_t otherDist = 0;
  int32_t word112 = -1;
  uint8_t predictedCheck = 0;  // no prediction transform is given
  uint8_t pad117[3] = {};
  int32_t word120 = 0;
  uint8_t bytes124[8] = {};
  int32_t word132 = -1;
  uint8_t bytes136[12] = {};
  uint8_t reserved[16] = {};
};

static_assert(offsetof(MatchRecord, prevDx) == 16);
static_assert(offsetof(MatchRecord, levelA) == 24);
static_assert(offsetof(MatchRecord, scoreA) == 32);
static_assert(offsetof(MatchRecord, distRatio) == 40);
static_assert(offsetof(MatchRecord, motionCheck) == 44);
static_assert(offsetof(MatchRecord, tag) == 48);
static_assert(offsetof(MatchRecord, rank) == 52);
static_assert(offsetof(MatchRecord, score1) == 56);
static_assert(offsetof(MatchRecord, prevScore1) == 72);
static_assert(offsetof(MatchRecord, reliable) == 88);
static_assert(offsetof(MatchRecord, word92) == 92);
static_assert(offsetof(MatchRecord, cellA) == 96);
static_assert(offsetof(MatchRecord, cellB) == 100);
static_assert(offsetof(MatchRecord, dist) == 104);
static_assert(offsetof(MatchRecord, otherDist) == 108);
static_assert(offsetof(MatchRecord, word112) == 112);
static_assert(offsetof(MatchRecord, predictedCheck) == 116);
static_assert(offsetof(MatchRecord, word120) == 120);
static_assert(offsetof(MatchRecord, bytes124) == 124);
static_assert(offsetof(MatchRecord, word132) == 132);
static_assert(offsetof(MatchRecord, bytes136) == 136);
static_assert(offsetof(MatchRecord, reserved) == 148);
static_assert(sizeof(MatchRecord) == 164);
static_assert(sizeof(KeypointRecord) == 48);
static_assert(sizeof(KeypointImageView) == 24);

// One proposed partner of a keypoint of the first set.
struct MatchCandidate {
  int32_t indexA = 0;
  int32_t indexB = 0;
  uint16_t cellA = 0;
  uint16_t slotA = 0;
  uint16_t cellB = 0;
  uint16_t slotB = 0;
  int32_t dist = 0;
  int32_t otherDist = 0;
  int32_t distRatio = 0;
  int32_t score1 = 0;
  int32_t score2 = 0;
  int32_t score3 = 0;
  int32_t score4 = 0;
  int32_t scoreExtra = 0;
  int32_t reserved = 0;
  int32_t candRank = 0;
  int32_t rank = -1;
  int32_t motionCheck = 0;
};

// Storage aligned to 64 bytes (one cache line) for the per-cell lists.
template <typename T>
struct CacheAligned {
  using value_type = T;
  CacheAligned() = default;
  template <typename U>
  CacheAligned(const CacheAligned<U>&) {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64)));
  }
  void deallocate(T* p, size_t) { ::operator delete(p, std::align_val_t(64)); }
  template <typename U>
  bool operator==(const CacheAligned<U>&) const {
    return true;
  }
};

// The number of entries of a cell-major list of cells x capacity, or -1 when
// either is negative or the list could not be numbered in 32 bits.
int64_t cellListLength(int64_t cells, int64_t capacity);

// What the detector fills: cell-major keypoint slots.
struct KeypointSet {
  const GridIF* grid = nullptr;
  std::vector<KeypointRecord, CacheAligned<KeypointRecord>> records;
  std::vector<int32_t> cellCounts;
  int32_t cellCapacity = 0;
  int32_t total = 0;
  zve::XMat_<uint8_t> descriptors;

  // Fresh records for the grid's cells x its keypoints per cell, counts 0.
  // False (and empty lists) when that many cannot be had.
  bool reset(const GridIF& g);
  // Whether the lists have the grid's shape and every count fits its cell:
  // a set emptied by a move does not.
  bool fitsGrid() const;
};

// What matching fills.
struct MatchSetData {
  std::vector<MatchRecord> records;
  // Candidate cells, one list per thread; each list on its own cache line,
  // so that threads filling their lists do not share a line.
  struct alignas(64) WorkList {
    std::vector<int32_t> cells;
  };
  std::vector<WorkList> workLists;
  const GridIF* grid = nullptr;
  std::vector<MatchCandidate, CacheAligned<MatchCandidate>> candidates;
  std::vector<int32_t> cellCounts;
  int32_t cellCapacity = 0;
  int32_t total = 0;
  int32_t paramSetIndex = 0;

  // Fresh candidates for the grid's cells x (keypoints per cell x keep).
  bool reset(const GridIF& g, int keep, int index);
};

}  // namespace fpu
