/*
 * Walks an image row by row and turns each 6-byte pixel into a 4-byte word, through a row packer
 * chosen once per process.
 */
#include "libs/dpx/PackRGB48.h"

#include <cstring>

void PackRGB48RowTo10BitScalar(const uint8_t* source, uint32_t width, uint8_t* destination) {
  for (uint32_t x = 0; x < width; ++x) {
    uint16_t c[3];
    std::memcpy(c, source + uint64_t{x} * 6, 6);
    // The shifts truncate, not round: 0xFFFF gives 1023, and 0x003F gives 0.
    const uint32_t word = (uint32_t{c[0]} >> 6) << 22 | (uint32_t{c[1]} >> 6) << 12 | (uint32_t{c[2]} >> 6) << 2;
    std::memcpy(destination + uint64_t{x} * 4, &word, 4);
  }
}

void PackRGB48To10Bit(const uint8_t* source, uint64_t sourceStride, uint32_t width, uint32_t height,
                      uint8_t* destination) {
  static const bool sse41 = __builtin_cpu_supports("sse4.1");
  auto* row = sse41 ? PackRGB48RowTo10BitSSE41 : PackRGB48RowTo10BitScalar;
  for (uint32_t y = 0; y < height; ++y) row(source + y * sourceStride, width, destination + uint64_t{y} * width * 4);
}
