#pragma once
// The computing steps of detection: the per-pixel Hessian response, the
// keypoint candidates of each grid cell, and their subpixel refinement.
#include <cstdint>

#include "libs/kpmatch/KpRecords.h"
#include "libs/kpmatch/XMat.h"

namespace fpu {

class GridIF;

struct HessianRowContext {
  const zve::XMat* dxx = nullptr;
  const zve::XMat* dxy = nullptr;
  const zve::XMat* dyy = nullptr;
  const zve::XMat* det = nullptr;    // determinant out
  const zve::XMat* eigen = nullptr;  // smaller absolute eigenvalue out (0 where det <= 0)
  float scale = 1.0f;
};
void hessianResponseRow(const HessianRowContext& ctx, int row);

struct ScanContext {
  const zve::XMat* response = nullptr;  // float
  int originX = 0;                      // image coordinates of the response's pixel (0, 0)
  int originY = 0;
  float threshold = 0.0f;
};

// Scores every pixel of every cell, keeps the highest cellCapacity of each
// cell (scan order among equal scores), numbers the keypoints in cell order
// and sets total. False (and an empty set) when the scratch memory cannot
// be had or the set does not fit the grid.
bool detectCandidates(KeypointSet& set, const ScanContext& scan);

// The score of a response value: truncate(value x 100), at most 65535 (also
// for values beyond the 32-bit range).
int32_t responseScore(float value);

// Fits a quadric to the 3 x 3 neighbourhood of the record's pixel in the
// response R (row length w elements). True when refined within half a
// pixel; modes 3 and 4 also move by the offset clamped to 0.49 and 0.99.
bool refineSubpixel(KeypointRecord& record, const float* response, int rowLength, int mode);

struct RefineContext {
  KeypointSet* set = nullptr;
  int originX = 0;
  int originY = 0;
  const zve::XMat* response = nullptr;
  int mode = 1;
};
// Refines the cell's keypoints; with mode 1 the ones that fail are removed
// (the rest keep their order; numbering is not redone).
void refineCellKeypoints(const RefineContext& ctx, int cell);

}  // namespace fpu
