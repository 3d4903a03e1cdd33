// The SDK's frame decoder: the plain and zlib row codings of KrxFormat.h.
#include <zlib.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#include "outside/krxsdk/KrxCompanions.h"
#include "outside/krxsdk/KrxFormat.h"
#include "platform/bytes/ByteReader.h"

namespace {

using hlx::bytes::LoadLE32;

// Joins the bytes low byte first whatever the host's order: 34 12 becomes 0x1234. It reads 2 *
// width bytes, which the caller must have checked.
void StoreRow(const std::uint8_t* bytes, std::uint32_t width, std::uint16_t* out) {
  for (std::uint32_t x = 0; x < width; ++x) out[x] = std::uint16_t(bytes[2 * x] | bytes[2 * x + 1] << 8);
}

// The context shared by all bands. The tables are filled and checked before the bands start and
// are only read afterwards, and each band writes its own rows of out. The failed flag is the one
// field that several threads may write, hence atomic.
struct ZlibRows {
  const std::uint8_t* data;
  std::vector<std::uint64_t> offsets;  // of each row's stream in data
  std::vector<std::uint32_t> lengths;
  std::uint32_t width;
  std::uint8_t* out;
  std::size_t pitch;
  std::atomic<bool> failed{false};
};

// One inflate state a band, reset between its rows (each row is a whole
// zlib stream), in place of making a state and its window for every row. On
// a little-endian host a row's bytes are its samples, inflated in place.
void InflateRows(void* context, std::uint32_t first, std::uint32_t end) {
  auto& rows = *static_cast<ZlibRows*>(context);
  constexpr bool inPlace = std::endian::native == std::endian::little;
  std::vector<std::uint8_t> bytes(inPlace ? 0 : std::size_t(rows.width) * 2);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    rows.failed = true;
    return;
  }
  // Relaxed order is enough, since the flag only spares the other bands useless work; no data is
  // passed through it.
  for (std::uint32_t y = first; y < end && !rows.failed.load(std::memory_order_relaxed); ++y) {
    std::uint8_t* row = rows.out + y * rows.pitch;
    inflateReset(&stream);
    stream.next_in = const_cast<Bytef*>(rows.data + rows.offsets[y]);
    stream.avail_in = rows.lengths[y];
    stream.next_out = inPlace ? row : bytes.data();
    // Room for exactly one row: a longer stream cannot reach Z_STREAM_END, and a shorter one
    // leaves avail_out above 0.
    stream.avail_out = rows.width * 2;
    // The row's stream must end exactly where its row does.
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.avail_out != 0) {
      rows.failed = true;
      break;
    }
    if (!inPlace) StoreRow(bytes.data(), rows.width, reinterpret_cast<std::uint16_t*>(row));
  }
  inflateEnd(&stream);
}

}  // namespace

std::int32_t KrxDecodeFrame(const std::uint8_t* frame, std::uint32_t length, std::uint32_t width,
                            std::uint32_t height, std::uint16_t* out, std::size_t pitch) {
  if (frame == nullptr || out == nullptr || width == 0 || height == 0 || pitch < std::size_t(width) * 2)
    return krx::kBadArgument;
  if (length < krx::kFrameHeaderBytes || LoadLE32(frame) != krx::kFrameMagic || LoadLE32(frame + 4) != 1 ||
      LoadLE32(frame + 20) != krx::kFrameHeaderBytes)
    return krx::kBadFrame;
  if (LoadLE32(frame + 8) != width || LoadLE32(frame + 12) != height) return krx::kBadFrame;
  const std::uint32_t coding = LoadLE32(frame + 16);
  const std::uint64_t payload = LoadLE32(frame + 24);
  // The length is known to cover the header by now, so the subtraction cannot wrap. Bytes after
  // the payload are tolerated.
  if (payload > length - krx::kFrameHeaderBytes) return krx::kBadFrame;
  const std::uint8_t* data = frame + krx::kFrameHeaderBytes;
  auto* rowsOut = reinterpret_cast<std::uint8_t*>(out);
  if (coding == krx::kCodingPlain) {
    if (payload != std::uint64_t(width) * 2 * height) return krx::kBadFrame;
    for (std::uint32_t y = 0; y < height; ++y)
      StoreRow(data + std::uint64_t(y) * width * 2, width, reinterpret_cast<std::uint16_t*>(rowsOut + y * pitch));
    return krx::kOk;
  }
  if (coding != krx::kCodingZlibRows) return krx::kBadFrame;
  // The payload opens with one 4-byte length per row, so it must hold that table before the table
  // is read.
  if (payload < std::uint64_t(height) * 4) return krx::kBadFrame;
  ZlibRows rows;
  rows.data = data;
  rows.width = width;
  rows.out = rowsOut;
  rows.pitch = pitch;
  try {
    rows.offsets.resize(height);
    rows.lengths.resize(height);
  } catch (...) {
    return krx::kNoMemory;
  }
  // The streams follow the table back to back. With two rows of lengths 10 and 12 the offsets are
  // 8 and 18, and the payload must be 30. Because each size is checked against what is left, at
  // never passes payload and payload - at cannot wrap.
  std::uint64_t at = std::uint64_t(height) * 4;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t size = LoadLE32(data + std::uint64_t(y) * 4);
    if (size == 0 || size > payload - at) return krx::kBadFrame;
    rows.offsets[y] = at;
    rows.lengths[y] = size;
    at += size;
  }
  if (at != payload) return krx::kBadFrame;
  KrxRunRows(height, &InflateRows, &rows);
  // KrxRunRows returns only when all bands are done, so rows can live on this stack. After a
  // failure out may already hold some decoded rows.
  return rows.failed ? krx::kBadFrame : krx::kOk;
}
