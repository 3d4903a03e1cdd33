/*
 * FakeTarget hands a remap worker its output size, layout, input format, images and point source.
 * The worker asks the point source for map rows, a compact map or single lookups, and TablePoints
 * answers all three for the same output pixels. A test therefore sets the format and calls Make on
 * the images it needs, fills the table, then runs a worker and reads the destination bytes.
 */
#pragma once
// A transform object in miniature for the remap workers: source and
// destination buffers of a format, and a table of output-pixel lookups.
#include <atomic>
#include <functional>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "libs/optra/core/HLXCompactMap.h"
#include "libs/optra/core/HLXRemapWorkers.h"

namespace hlx::optra::test {

// A lookup per output pixel, straight from a table.
class TablePoints final : public HLXRemapPointSource {
 public:
  TablePoints(std::uint32_t w, std::uint32_t h) : width(w), height(h), elements(std::size_t(w) * h) {}

  // A position outside the table is counted and leaves x, y and weight untouched; a zero-weight
  // element still fills them but returns false.
  bool RemapLookup(double& x, double& y, double& weight, std::uint32_t column, std::uint32_t row) const override {
    if (column >= width || row >= height) {
      ++outOfRange;
      return false;
    }
    if (column == 0 && onRow) onRow(row);
    const CoordMapElement& e = elements[std::size_t(row) * width + column];
    x = e.x;
    y = e.y;
    weight = e.weight;
    return e.weight > 0.0;
  }
  // Rows lie width elements apart, so with width 38 row 2 starts at element 76; a caller assuming
  // another width gets null.
  const CoordMapElement* RemapMapRow(std::uint32_t row, std::uint32_t w) const override {
    if (!offerRows || w != width || row >= height) return nullptr;
    return elements.data() + std::size_t(row) * width;
  }

  // The result is the whole map, not one row; row is only range-checked.
  const HLXCompactMap* RemapCompactMap(std::uint32_t row, std::uint32_t w) const override {
    if (compact == nullptr || !(offerRows || offerCompactAlone) || w != width || row >= height) return nullptr;
    return compact.get();
  }

  CoordMapElement& at(std::uint32_t x, std::uint32_t y) { return elements[std::size_t(y) * width + x]; }

  std::uint32_t width, height;
  std::vector<CoordMapElement> elements;
  bool offerRows = false;
  // The compact form, offered with the map rows when there is one, or
  // without them.
  std::unique_ptr<HLXCompactMap> compact;
  bool offerCompactAlone = false;
  // Mutable because lookups are const, atomic so that concurrent lookups can count.
  mutable std::atomic<int> outOfRange{0};
  // Told of each row's first lookup, on the thread that makes it.
  std::function<void(std::uint32_t row)> onRow;
};

struct OwnedImage {
  std::unique_ptr<CPackedImage> image;
  std::vector<std::uint8_t> bytes;

  // The buffer gets its final size before Attach takes its address, since a later resize could
  // move it. Images that are not CPackedImage422 ignore fullRange and isSource.
  void Make(std::uint32_t format, std::uint32_t w, std::uint32_t h, bool fullRange, bool isSource) {
    image = CreatePackedImage(format);
    const auto stride = static_cast<std::uint32_t>(PackedImageRowBytes(format, w));
    bytes.assign(std::size_t(stride) * h, 0);
    image->Attach(bytes.data(), w, h, stride);
    if (auto* yc = dynamic_cast<CPackedImage422*>(image.get())) {
      yc->SetSignalRange(fullRange);
      yc->isSource = isSource ? 1 : 0;
    }
  }
  // Needs a prior Make, as image is null until then.
  std::uint32_t Stride() const { return image->GetStride(); }
};

class FakeTarget final : public HLXOptraRemapTarget {
 public:
  FakeTarget(std::uint32_t w, std::uint32_t h) : points(w, h), width(w), height(h) {}

  void GetRemapOutputInfo(std::uint32_t& w, std::uint32_t& h, std::uint32_t& l) const override {
    w = width;
    h = height;
    l = layout;
  }
  std::uint32_t GetRemapInputFormat() const override { return format; }
  std::uint32_t GetRemapInputSubFormat() const override { return subFormat; }
  // Null until source.Make has run, which lets a test present a target without buffers.
  CPackedImage* GetRemapSourceImage() override { return source.image.get(); }
  CPackedImage* GetRemapDestinationImage() override { return destination.image.get(); }
  const HLXRemapPointSource* GetRemapPointSource() const override { return &points; }

  TablePoints points;
  std::uint32_t width, height;
  std::uint32_t layout = 1;
  std::uint32_t format = ePackedPixelFormat_RGB24;
  std::uint32_t subFormat = 0;
  OwnedImage source;
  OwnedImage destination;
};

}  // namespace hlx::optra::test
