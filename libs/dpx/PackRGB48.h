#pragma once
// The 10-bit packer of the DPX exporter: RGB48 rows become one 32-bit word
// per pixel, the top ten bits of red at bits 31-22, green 21-12, blue 11-2,
// bits 1-0 zero. A scalar form and an SSE4.1 form that gives the same
// words; the exporter picks one at run time.
#include <cstdint>

// Packs `width` pixels read from `source` into `destination`.
void PackRGB48RowTo10BitScalar(const uint8_t* source, uint32_t width, uint8_t* destination);
void PackRGB48RowTo10BitSSE41(const uint8_t* source, uint32_t width, uint8_t* destination);

// Rows `sourceStride` bytes apart into rows of width x 4 bytes, with the
// fastest form the processor runs.
void PackRGB48To10Bit(const uint8_t* source, uint64_t sourceStride, uint32_t width, uint32_t height,
                      uint8_t* destination);
