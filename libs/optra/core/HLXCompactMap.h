#pragma once
// The compact form of a full coordinate map that the CPU remap of 24-bit RGB
// reads: per output pixel the first tap and the 1/1024-pixel fractions of
// its source position (8 bytes instead of the full map's 24), derived once
// each time the full map is built. The full map stays what everything else
// reads and writes; pixels the compact form cannot hold exactly enough (a
// weight other than 1, a position out of its range) are marked for the
// exact sampler, which reads the full map's element.
#include <cstdint>
#include <memory>

#include "libs/optra/models/HLXCoordinateMap.h"
#include "libs/optra/sampling/HLXFixedBicubic.h"

class HLXQueueThread;

namespace hlx::optra {

// The compact element of one full-map element.
FixedTapPosition CompactElement(const CoordMapElement& e);

class HLXCompactMap {
 public:
  // The compact form of `map` (derived on the pool's workers when one is
  // given); null when memory runs out.
  static std::unique_ptr<HLXCompactMap> Derive(const HLXCoordinateFullMap& map, HLXQueueThread* pool);

  std::uint32_t GetWidth() const { return width; }
  std::uint32_t GetHeight() const { return height; }
  const FixedTapPosition* Row(std::uint32_t y) const { return elements.get() + std::uint64_t(y) * width; }

 private:
  HLXCompactMap(std::uint32_t w, std::uint32_t h) : width(w), height(h) {}
  struct BlockDeleter {
    void operator()(FixedTapPosition* block) const { FreeCoordMapBlock(block); }
  };
  std::uint32_t width, height;
  std::unique_ptr<FixedTapPosition[], BlockDeleter> elements;
};

}  // namespace hlx::optra
