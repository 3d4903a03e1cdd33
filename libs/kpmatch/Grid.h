#pragma once
// The keypoint grid: equal rectangular cells inside a margin, numbered
// row-major. Keypoints are detected, stored, matched and scored cell by cell.
#include <cstdint>

#include "libs/kpmatch/ParamDocument.h"
#include "platform/hlx_export.h"

namespace fpu {

// Slot order matters: callers outside the library use the interface.
class HLX_EXPORT GridIF {
 public:
  virtual int numVertCell() const = 0;
  virtual int numHorzCell() const = 0;
  virtual int cellHeight() const = 0;
  virtual int cellWidth() const = 0;
  virtual int cellArea() const = 0;
  virtual int cellCol(int x) const = 0;
  virtual int cellRow(int y) const = 0;
  virtual bool cellOfPoint(int x, int y, int* index) const = 0;
  virtual bool cellOf(int col, int row, int* index) const = 0;
  virtual int areaWidth() const = 0;
  virtual int areaHeight() const = 0;
  virtual int areaLeft() const = 0;
  virtual int areaTop() const = 0;
  virtual int numCells() const = 0;
  virtual int maxNumDataInCell() const = 0;
  virtual int maxNumKpsInFrame() const = 0;

 protected:
  ~GridIF() = default;
};

class HLX_EXPORT Grid final : public GridIF {
 public:
  static constexpr int kOctaves = 20;
  // Cell numbers and slots travel as 16-bit values (and as int16 when a
  // caller asks for a keypoint back), so neither may pass this.
  static constexpr int kMaxCellsOrSlots = 32767;
  // Keypoint sets hold every slot of the frame; a text may not ask for more
  // than this many (about 200 MB of records).
  static constexpr int kMaxKpsInFrame = 1 << 22;

  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t minKpsOfOctave[kOctaves] = {30};
  int32_t kpsInCell = -1;
  int32_t maxKpsInFrame = 0;
  int32_t cellWidth_ = 120;
  int32_t cellHeight_ = 120;
  int32_t cellCols = 0;
  int32_t cellRows = 0;
  int32_t left = 0;
  int32_t top = 0;
  int32_t bottom = 0;
  int32_t right = 0;
  bool valid = false;
  bool verbose = false;
  int32_t excludedX = 0;
  int32_t excludedY = 0;
  int32_t excludedWidth = 0;
  int32_t excludedHeight = 0;
  bool excludedEnabled = false;

  // Reads section "grid" (and "num_min_kps_in_cell_of_octave" of "VEKA")
  // for the image size already stored. False when the section is missing,
  // a cell size is below 1, or the cells or slots are too many to number or
  // to hold.
  bool read(const ParamDocument& document, int minMargin, bool verboseFlag);

  int numVertCell() const override { return cellRows; }
  int numHorzCell() const override { return cellCols; }
  int cellHeight() const override { return cellHeight_; }
  int cellWidth() const override { return cellWidth_; }
  int cellArea() const override;
  int cellCol(int x) const override;
  int cellRow(int y) const override;
  bool cellOfPoint(int x, int y, int* index) const override;
  bool cellOf(int col, int row, int* index) const override;
  int areaWidth() const override { return right - left; }
  int areaHeight() const override { return bottom - top; }
  int areaLeft() const override { return left; }
  int areaTop() const override { return top; }
  int numCells() const override { return cellRows * cellCols; }
  int maxNumDataInCell() const override { return kpsInCell; }
  int maxNumKpsInFrame() const override { return maxKpsInFrame; }
};

}  // namespace fpu
