/*
 * Looks up a frame kind in one constant table to give its byte size or FourCC; a kind past the
 * table's end gives 0 from both lookups.
 */
#include "libs/filters/FrameKind.h"

#include <iterator>
#include <limits>

namespace tvrflts {
namespace {

constexpr std::uint32_t FourCC(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

struct FrameKindRow {
  std::uint32_t fourcc;
  // Bytes per pixel as a fraction; v210 packs 48 pixels in 128 bytes and
  // rounds each row up to whole groups.
  std::uint32_t numerator;
  std::uint32_t denominator;
  bool groupsOf48;
};

// The row index is the kind code, so the order must match the FrameKind enum.
constexpr FrameKindRow kRows[] = {
    {FourCC("BGR3"), 3, 1, false},  // 0
    {0, 6, 1, false},               // 1 RGB48
    {FourCC("YUY2"), 2, 1, false},  // 2
    {FourCC("v210"), 128, 1, true}, // 3
    {0, 4, 1, false},               // 4
    {FourCC("NV12"), 3, 2, false},  // 5
    {FourCC("X210"), 4, 1, false},  // 6
    {0, 6, 1, false},               // 7
    {0, 3, 1, false},               // 8
};

}  // namespace

std::uint32_t GetImageBufferSize(std::uint32_t kind, std::uint32_t width, std::uint32_t height) {
  if (kind >= std::size(kRows)) return 0;
  const FrameKindRow& row = kRows[kind];
  // Rounds up to whole groups: a v210 row 1920 wide takes 40 groups, 5120 bytes.
  const std::uint64_t units = row.groupsOf48 ? (std::uint64_t{width} + 47) / 48 : std::uint64_t{width};
  // Multiplies before dividing to keep the fraction: NV12 at 1920x1080 gives 2073600 * 3 / 2 =
  // 3110400.
  const std::uint64_t bytes = units * height * row.numerator / row.denominator;
  return bytes > std::numeric_limits<std::uint32_t>::max() ? 0 : static_cast<std::uint32_t>(bytes);
}

std::uint32_t FrameKindFourCC(std::uint32_t kind) { return kind < std::size(kRows) ? kRows[kind].fourcc : 0; }

}  // namespace tvrflts
