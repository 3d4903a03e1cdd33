#pragma once
// The pixels of a source frame that a remap reads, so that whoever makes
// the frame may leave the others unwritten. Held as blocks of kBlock pixels
// of each source row, a bit a block; a row's reads come out as runs of
// whole blocks (their first column even, as a 4:2:0 conversion takes its
// pixels in pairs), the last one cut at the row's end.
#include <bit>
#include <cstdint>
#include <vector>

namespace hlx::optra {

class HLXSourceReads {
 public:
  static constexpr std::uint32_t kBlock = 16;

  HLXSourceReads(std::uint32_t width, std::uint32_t height)
      : width_(width), height_(height), words_((width + 64 * kBlock - 1) / (64 * kBlock)),
        bits_(std::size_t(words_) * height) {}

  std::uint32_t Width() const { return width_; }
  std::uint32_t Height() const { return height_; }

  // Marks the pixels [first, last] of rows [top, bottom] (inclusive; cut to
  // the frame, and nothing where the ranges lie wholly outside it).
  void Mark(std::int64_t first, std::int64_t last, std::int64_t top, std::int64_t bottom) {
    if (first < 0) first = 0;
    if (top < 0) top = 0;
    if (last >= std::int64_t(width_)) last = std::int64_t(width_) - 1;
    if (bottom >= std::int64_t(height_)) bottom = std::int64_t(height_) - 1;
    if (first > last || top > bottom) return;
    const auto a = std::uint32_t(first) / kBlock, b = std::uint32_t(last) / kBlock;
    for (auto y = std::uint32_t(top); y <= std::uint32_t(bottom); ++y) {
      std::uint64_t* row = bits_.data() + std::size_t(y) * words_;
      for (std::uint32_t k = a; k <= b; ++k) row[k / 64] |= std::uint64_t(1) << (k % 64);
    }
  }

  // Adds the reads of another frame of the same size.
  void Merge(const HLXSourceReads& other) {
    if (other.width_ != width_ || other.height_ != height_) return;
    for (std::size_t i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
  }

  // Whether every pixel `other` reads is read here too (frames of the same
  // size only).
  bool Covers(const HLXSourceReads& other) const {
    if (other.width_ != width_ || other.height_ != height_) return false;
    for (std::size_t i = 0; i < bits_.size(); ++i)
      if ((other.bits_[i] & ~bits_[i]) != 0) return false;
    return true;
  }

  // Calls run(begin, end) for each run of read pixels of row y, in order.
  template <typename Run>
  void ForEachRun(std::uint32_t y, Run run) const {
    if (y >= height_) return;
    const std::uint64_t* row = bits_.data() + std::size_t(y) * words_;
    const std::uint32_t blocks = (width_ + kBlock - 1) / kBlock;
    std::uint32_t k = 0;
    while (k < blocks) {
      // The next marked block, then the next unmarked one after it, a word
      // at a time (no bit past the last block is ever marked).
      const std::uint64_t marked = row[k / 64] >> (k % 64);
      if (marked == 0) {
        k = (k / 64 + 1) * 64;
        continue;
      }
      k += std::uint32_t(std::countr_zero(marked));
      const std::uint32_t start = k;
      while (k < blocks) {
        const std::uint64_t unmarked = ~row[k / 64] >> (k % 64);
        if (unmarked != 0) {
          k += std::uint32_t(std::countr_zero(unmarked));
          break;
        }
        k = (k / 64 + 1) * 64;
      }
      if (k > blocks) k = blocks;
      run(start * kBlock, k * kBlock < width_ ? k * kBlock : width_);
    }
  }

  // How many pixels the runs hold.
  std::uint64_t PixelCount() const {
    std::uint64_t n = 0;
    for (std::uint32_t y = 0; y < height_; ++y)
      ForEachRun(y, [&](std::uint32_t begin, std::uint32_t end) { n += end - begin; });
    return n;
  }

 private:
  std::uint32_t width_, height_;
  std::uint32_t words_;
  std::vector<std::uint64_t> bits_;
};

}  // namespace hlx::optra
