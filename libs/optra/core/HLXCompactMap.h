#pragma once
// The compact form of a full coordinate map that the CPU remap of 24-bit RGB
// reads, derived once for each set of maps, from a full map or straight
// from the elements a full map would hold.
//
// Per output pixel the remap needs the first tap and the 1/1024-pixel
// fractions of its source position (FixedTapPosition, 8 bytes). Held as
// such, an 8K map is 268 MB that every frame reads through once, more than
// the source and output frames together. Along a row the positions change
// smoothly: their second differences in 1/1024 pixel are a few units at
// most nearly everywhere (over 99.9 % of an 8K fisheye-to-equirectangular
// map lie within +-3). The form held here is those differences, 4 bits an
// axis (one byte a pixel); a row is rebuilt by summing twice. Each block of
// kCompactBlock pixels keeps the running sums at its start, so a run can be
// rebuilt from any column. Pixels whose difference does not fit carry their
// position in a short list of the row; unusable pixels and those the
// compact position cannot hold exactly enough (a weight other than 1, a
// position out of its range) carry a code of their own. What is rebuilt
// is, pixel for pixel, what CompactElement gives for the full map's
// element.
//
// Derived for a source size, the form also keeps the full elements of the
// pixels the fixed-point kernels leave to the exact sampler on a source of
// that size (those marked exact, and those whose taps reach past the
// source's edges): a remap of such a source then needs no full map at all.
// It may also keep every position rebuilt once: at 8 bytes a pixel, a
// third of the full map, it spares each frame the rebuilding.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "libs/optra/core/HLXSourceReads.h"
#include "libs/optra/models/HLXCoordinateMap.h"
#include "libs/optra/sampling/HLXFixedBicubic.h"

class HLXQueueThread;

namespace hlx::optra {

// The compact element of one full-map element: the unusable and the exact
// flags as HLXFixedBicubic.h defines them, else the taps and fractions.
FixedTapPosition CompactElement(const CoordMapElement& e);
// CompactElement of each of `count` elements, two at a time.
void CompactElements(const CoordMapElement* elements, std::uint32_t count, FixedTapPosition* out);

inline constexpr std::uint32_t kCompactBlock = 128;

class HLXCompactMap {
 public:
  // The compact form of `map` (derived on the pool's workers when one is
  // given); null when memory runs out.
  static std::unique_ptr<HLXCompactMap> Derive(const HLXCoordinateFullMap& map, HLXQueueThread* pool);
  // The same from `width` x `height` elements, row after row.
  static std::unique_ptr<HLXCompactMap> Derive(const CoordMapElement* elements, std::uint32_t width,
                                               std::uint32_t height, HLXQueueThread* pool);
  // Row y of a full map: its `width` elements, written into `scratch` (room
  // for a row) or held elsewhere; the row is returned. Called on the pool's
  // workers at once.
  using RowSource = std::function<const CoordMapElement*(std::uint32_t y, CoordMapElement* scratch)>;
  // The form of the map whose rows `rows` gives, keeping the elements a
  // remap of a sourceWidth x sourceHeight source leaves to the exact
  // sampler; null when memory runs out. With keepPositions the positions
  // are kept as KeepPositions keeps them, written as they are derived
  // rather than rebuilt afterwards (memory short, none are kept).
  static std::unique_ptr<HLXCompactMap> DeriveForSource(std::uint32_t width, std::uint32_t height,
                                                        const RowSource& rows, std::int32_t sourceWidth,
                                                        std::int32_t sourceHeight, HLXQueueThread* pool,
                                                        bool keepPositions = false);

  std::uint32_t GetWidth() const { return width; }
  std::uint32_t GetHeight() const { return height; }
  // The positions of columns [begin, begin + count) of row y into out.
  // Requires y < height and begin + count <= width.
  void DecodeRun(std::uint32_t y, std::uint32_t begin, std::uint32_t count, FixedTapPosition* out) const;
  // The same with AVX2 (the same positions); call only on a processor that
  // has it.
  void DecodeRunAVX2(std::uint32_t y, std::uint32_t begin, std::uint32_t count, FixedTapPosition* out) const;
  // Rebuilds every row once (on the pool's workers when one is given) and
  // keeps the positions, 8 bytes a pixel, so that frames read them instead
  // of rebuilding them; false, keeping none, when memory runs out.
  bool KeepPositions(HLXQueueThread* pool);
  // Row y's kept positions; null when none are kept. Requires y < height.
  const FixedTapPosition* KeptPositions(std::uint32_t y) const {
    return positions ? positions.get() + std::uint64_t(y) * width : nullptr;
  }
  // The bytes the form takes, for the record.
  std::uint64_t GetByteSize() const;
  // Whether the kept elements are those a remap of `source` leaves to the
  // exact sampler (derived for its size).
  bool KeepsElementsFor(const FixedSource& source) const;
  // The kept element of column x of row y; the outside marker for a pixel
  // without one. Requires y < height.
  const CoordMapElement& KeptElement(std::uint32_t y, std::uint32_t x) const;
  // The source pixels a remap of a source of the size the form was derived
  // for reads, whichever kernel or sampler takes each pixel (on the pool's
  // workers when one is given); null for a form that keeps no elements, or
  // when memory runs out.
  std::unique_ptr<HLXSourceReads> SourceReads(HLXQueueThread* pool) const;

  // One pixel's second differences, x in the low 4 bits and y in the high
  // ones (two's complement); x = -8 marks a code instead, held in y.
  using Step = std::uint8_t;
  // The running sums (mod 2^32) before a block's first pixel, and where its
  // first listed position is in the row's list.
  struct Anchor {
    std::uint32_t px, py, dx, dy;
    std::uint32_t entry;
  };
  // A position listed in full, in 1/1024 pixel of the shifted position.
  struct Entry {
    std::int32_t qx, qy;
  };
  // A kept full element and its column.
  struct Kept {
    std::uint32_t x;
    CoordMapElement element;
  };

 private:
  HLXCompactMap(std::uint32_t w, std::uint32_t h) : width(w), height(h) {}
  static std::unique_ptr<HLXCompactMap> DeriveRows(std::uint32_t width, std::uint32_t height, const RowSource& rows,
                                                   const FixedSource* source, HLXQueueThread* pool,
                                                   bool keepPositions);
  // Room for every position, 8 bytes a pixel; false when memory runs out.
  bool AllocatePositions();
  // Row y from the compact elements of its pixels.
  bool DeriveRow(const FixedTapPosition* compact, std::uint32_t y);
  // Marks what the remap of output row y reads into `reads` (scratch: room
  // for a row of positions).
  void MarkRowReads(std::uint32_t y, HLXSourceReads& reads, FixedTapPosition* scratch) const;
  // Keeps the elements of row y the kernels leave on `source`, given with
  // their compact elements.
  void KeepRow(const CoordMapElement* row, const FixedTapPosition* compact, std::uint32_t y,
               const FixedSource& source);
  // DecodeRun with `groups` rebuilding up to a given number of groups of
  // eight positions at once, the sums carried on, as long as their steps
  // hold no code; it returns how many groups it rebuilt.
  template <typename Groups>
  void DecodeRunWith(std::uint32_t y, std::uint32_t begin, std::uint32_t count, FixedTapPosition* out,
                     Groups groups) const;
  struct BlockDeleter {
    void operator()(Step* block) const { FreeCoordMapBlock(block); }
  };
  std::uint32_t width, height, blocksPerRow = 0;
  std::unique_ptr<Step[], BlockDeleter> steps;
  std::vector<Anchor> anchors;
  std::vector<std::vector<Entry>> entries;
  // Derived for a source: its size, and each row's kept elements by column.
  bool keepsElements = false;
  std::int32_t sourceWidth = 0, sourceHeight = 0;
  std::vector<std::vector<Kept>> kept;
  struct PositionDeleter {
    void operator()(FixedTapPosition* block) const { FreeCoordMapBlock(block); }
  };
  std::unique_ptr<FixedTapPosition[], PositionDeleter> positions;
};

}  // namespace hlx::optra
