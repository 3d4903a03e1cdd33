#pragma once
// The raw chain's frame payloads: a 104-byte little-endian header, the
// frame's per-frame metadata, then either the frame bytes (copied form) or
// one 64-bit pointer to a buffer of the raw-movie SDK (reference form).
// Headers are read and written field by field; every reader checks the
// header's sizes against the bytes it was given before it trusts them.
#include <cstddef>
#include <cstdint>

#include "app/moviekit/KrxSdkFunc.h"

namespace tvrflts {

// The three clip header entries the parser, the program and the raw
// filters pass to the SDK (kind 1 maker metadata box, kind 2 raw sample
// entry, 0x10001 the first per-frame metadata sample).
using RawHeaderEntry = KrxHeaderEntry;
inline constexpr std::size_t kRawHeaderEntryCount = 3;

inline constexpr std::size_t kRawFrameHeaderSize = 104;
// Header plus the SDK pointer; the metadata comes between them.
inline constexpr std::size_t kRawReferencePayloadFixedSize = 112;

struct RawFrameHeader {
  std::uint64_t payloadSize = 0;   // header + metadata + frame part
  std::uint64_t frameIndex = 0;    // sample number in the track
  std::uint32_t frameDuration = 0; // timecode payloads only
  std::uint32_t timeScale = 0;     // timecode payloads only
  std::uint32_t frameCount = 0;    // of the clip, low 32 bits; timecode payloads only
  std::uint32_t metadataSize = 0;  // per-frame metadata bytes after the header
  std::uint32_t dataSize = 0;      // compressed, or decoded after decompression
  std::uint32_t outputWidth = 0;   // set after decompression
  std::uint32_t outputHeight = 0;
};

// Writes the header into 104 bytes; every reserved byte is 0.
void WriteRawFrameHeader(const RawFrameHeader& header, std::uint8_t* out);
// False when fewer than 104 bytes are given.
bool ReadRawFrameHeader(const std::uint8_t* bytes, std::size_t length, RawFrameHeader& header);

// Bytes of each form.
inline std::uint64_t ReferencePayloadSize(std::uint32_t metadataSize) {
  return kRawReferencePayloadFixedSize + std::uint64_t{metadataSize};
}
inline std::uint64_t CopiedPayloadSize(std::uint32_t metadataSize, std::uint32_t dataSize) {
  return kRawFrameHeaderSize + std::uint64_t{metadataSize} + dataSize;
}

// Writes a reference-form payload (header with its payload size set,
// metadata, SDK pointer); the bytes written, or 0 when they do not fit or
// the metadata is missing.
std::size_t WriteReferencePayload(std::uint8_t* out, std::size_t capacity, RawFrameHeader header,
                                  const std::uint8_t* metadata, const void* sdkBuffer);
// The SDK pointer of a reference-form payload; false when the header or its
// metadata size does not fit in `length` bytes.
bool ReadReferencePointer(const std::uint8_t* bytes, std::size_t length, void** sdkBuffer);

}  // namespace tvrflts
