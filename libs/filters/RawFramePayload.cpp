#include "libs/filters/RawFramePayload.h"

#include <cstring>

#include "platform/bytes/ByteReader.h"

namespace tvrflts {
namespace {

void Store32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Store64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
using hlx::bytes::LoadLE32;
using hlx::bytes::LoadLE64;

// Field offsets of the header.
constexpr std::size_t kPayloadSizeAt = 8;
constexpr std::size_t kFrameIndexAt = 64;
constexpr std::size_t kFrameDurationAt = 72;
constexpr std::size_t kTimeScaleAt = 76;
constexpr std::size_t kFrameCountAt = 84;
constexpr std::size_t kMetadataSizeAt = 88;
constexpr std::size_t kDataSizeAt = 92;
constexpr std::size_t kOutputWidthAt = 96;
constexpr std::size_t kOutputHeightAt = 100;

}  // namespace

void WriteRawFrameHeader(const RawFrameHeader& h, std::uint8_t* out) {
  std::memset(out, 0, kRawFrameHeaderSize);
  Store64(out + kPayloadSizeAt, h.payloadSize);
  Store64(out + kFrameIndexAt, h.frameIndex);
  Store32(out + kFrameDurationAt, h.frameDuration);
  Store32(out + kTimeScaleAt, h.timeScale);
  Store32(out + kFrameCountAt, h.frameCount);
  Store32(out + kMetadataSizeAt, h.metadataSize);
  Store32(out + kDataSizeAt, h.dataSize);
  Store32(out + kOutputWidthAt, h.outputWidth);
  Store32(out + kOutputHeightAt, h.outputHeight);
}

bool ReadRawFrameHeader(const std::uint8_t* bytes, std::size_t length, RawFrameHeader& h) {
  if (!bytes || length < kRawFrameHeaderSize) return false;
  h.payloadSize = LoadLE64(bytes + kPayloadSizeAt);
  h.frameIndex = LoadLE64(bytes + kFrameIndexAt);
  h.frameDuration = LoadLE32(bytes + kFrameDurationAt);
  h.timeScale = LoadLE32(bytes + kTimeScaleAt);
  h.frameCount = LoadLE32(bytes + kFrameCountAt);
  h.metadataSize = LoadLE32(bytes + kMetadataSizeAt);
  h.dataSize = LoadLE32(bytes + kDataSizeAt);
  h.outputWidth = LoadLE32(bytes + kOutputWidthAt);
  h.outputHeight = LoadLE32(bytes + kOutputHeightAt);
  return true;
}

std::size_t WriteReferencePayload(std::uint8_t* out, std::size_t capacity, RawFrameHeader header,
                                  const std::uint8_t* metadata, const void* sdkBuffer) {
  const std::uint64_t size = ReferencePayloadSize(header.metadataSize);
  if (!out || size > capacity || (header.metadataSize > 0 && !metadata)) return 0;
  header.payloadSize = size;
  WriteRawFrameHeader(header, out);
  if (header.metadataSize > 0) std::memcpy(out + kRawFrameHeaderSize, metadata, header.metadataSize);
  Store64(out + kRawFrameHeaderSize + header.metadataSize, reinterpret_cast<std::uintptr_t>(sdkBuffer));
  return static_cast<std::size_t>(size);
}

bool ReadReferencePointer(const std::uint8_t* bytes, std::size_t length, void** sdkBuffer) {
  RawFrameHeader header;
  if (!sdkBuffer || !ReadRawFrameHeader(bytes, length, header)) return false;
  if (ReferencePayloadSize(header.metadataSize) > length) return false;
  *sdkBuffer = reinterpret_cast<void*>(static_cast<std::uintptr_t>(LoadLE64(bytes + kRawFrameHeaderSize + header.metadataSize)));
  return true;
}

}  // namespace tvrflts
