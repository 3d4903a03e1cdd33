/*
 * Builds raw-format fixtures in memory and keeps no state between calls. A scene goes through
 * MosaicRggb to become an RGGB plane, and EncodeFrame turns that plane into a header followed by
 * its payload. LevelsBox has to carry the same black and white as the mosaic, or the samples would
 * be scaled wrongly on development. Frame fields are little-endian, box fields big-endian.
 */
#include "outside/krxsdk/KrxFrameWriter.h"

#include <zlib.h>

#include <stdexcept>

#include "outside/krxsdk/KrxFormat.h"

namespace krx {
namespace {

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
void PutBe16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

}  // namespace

std::vector<std::uint16_t> MosaicRggb(const std::uint16_t* rgb, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t black, std::uint32_t white) {
  std::vector<std::uint16_t> plane(std::size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Even column on even row is red (0), odd on odd is blue (2), and the other two sites are
      // green (1).
      const int colour = (x & 1) == 0 && (y & 1) == 0 ? 0 : ((x & 1) == 1 && (y & 1) == 1 ? 2 : 1);
      const std::uint64_t v = rgb[(std::size_t(y) * width + x) * 3 + colour];
      // Adding 32767 rounds to the nearest step, and the 64-bit product cannot overflow. With
      // black 64 and white 1023, 32768 gives 64 + 480 = 544 and 65535 gives 1023.
      plane[std::size_t(y) * width + x] = std::uint16_t(black + (v * (white - black) + 32767) / 65535);
    }
  }
  return plane;
}

std::vector<std::uint8_t> EncodeFrame(const std::uint16_t* plane, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t coding) {
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> row(std::size_t(width) * 2);
  std::vector<std::uint32_t> lengths;
  std::vector<std::uint8_t> streams;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      row[2 * x] = std::uint8_t(plane[std::size_t(y) * width + x]);
      row[2 * x + 1] = std::uint8_t(plane[std::size_t(y) * width + x] >> 8);
    }
    if (coding == kCodingPlain) {
      rows.insert(rows.end(), row.begin(), row.end());
      continue;
    }
    uLongf size = compressBound(static_cast<uLong>(row.size()));
    std::vector<std::uint8_t> packed(size);
    // size goes in as the buffer's capacity and comes out as the stream's length, which the length
    // table and the copy below use.
    if (compress2(packed.data(), &size, row.data(), static_cast<uLong>(row.size()), 1) != Z_OK)
      throw std::runtime_error("zlib refused a row");
    lengths.push_back(std::uint32_t(size));
    streams.insert(streams.end(), packed.begin(), packed.begin() + std::ptrdiff_t(size));
  }
  if (coding != kCodingPlain) {
    // The length table precedes the streams, so these are held apart until the last row's length
    // is known.
    for (std::uint32_t length : lengths) PutLe32(rows, length);
    rows.insert(rows.end(), streams.begin(), streams.end());
  }
  std::vector<std::uint8_t> frame;
  PutLe32(frame, kFrameMagic);
  PutLe32(frame, 1);
  PutLe32(frame, width);
  PutLe32(frame, height);
  PutLe32(frame, coding);
  PutLe32(frame, kFrameHeaderBytes);
  PutLe32(frame, std::uint32_t(rows.size()));
  PutLe32(frame, 0);
  frame.insert(frame.end(), rows.begin(), rows.end());
  return frame;
}

std::vector<std::uint8_t> LevelsBox(std::uint16_t black, std::uint16_t white, std::uint16_t bits) {
  std::vector<std::uint8_t> box = {0, 0, 0, 14, 'K', 'R', 'X', 'L'};
  PutBe16(box, black);
  PutBe16(box, white);
  PutBe16(box, bits);
  return box;
}

std::vector<std::uint8_t> IsoBox(std::uint32_t speed) {
  std::vector<std::uint8_t> box = {0, 0, 0, 12, 'K', 'R', 'X', 'I'};
  // The speed goes out high half first: 800 becomes the bytes 0, 0, 3, 32.
  PutBe16(box, speed >> 16);
  PutBe16(box, speed & 0xFFFF);
  return box;
}

}  // namespace krx
