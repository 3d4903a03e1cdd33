#pragma once
// Byte-level helpers of the MP4 stream manager, kept apart from the
// container so that they can be driven with arbitrary bytes: NAL units from
// length-prefixed to start-code form, the pairing of two mono PCM tracks
// into one stereo block, and the decoder configuration of an 'mp4a' entry.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tvrflts {

// Rewrites length-prefixed NAL units into start-code form in place: each
// 32-bit big-endian length becomes 00 00 00 01. False for a null buffer,
// size 0, or a length that runs past the end (the units before it are
// converted; the rest is left as it was).
bool ConvertToStartCodes(std::uint8_t* buffer, std::uint32_t size);

// The same for a length field of 1, 2, 3 or 4 bytes, appending the
// converted units to `out` (four-byte start codes, so the output grows
// when the field is shorter). False for another field size, an empty
// input or a length that runs past the end; the units before it are
// appended, then the unconverted rest, so no byte is lost.
bool AppendAsStartCodes(const std::uint8_t* in, std::size_t size, unsigned lengthSize,
                        std::vector<std::uint8_t>& out);

// Interleaves two mono PCM blocks of `bytesPerSample`-byte samples into
// 16-bit stereo, taking the first two bytes of each sample (the top 16 bits
// of a big-endian sample): n = the smaller sample count, 4 × n bytes
// appended. False when a sample is narrower than two bytes.
bool AppendInterleavedPcm(const std::uint8_t* first, std::size_t firstBytes, const std::uint8_t* second,
                          std::size_t secondBytes, std::uint32_t bytesPerSample, std::vector<std::uint8_t>& out);

// Keeps the first two bytes of every `bytesPerSample`-byte sample (24-bit
// PCM handed on as 16-bit); a trailing partial sample is dropped.
void AppendTopTwoBytes(const std::uint8_t* in, std::size_t size, std::uint32_t bytesPerSample,
                       std::vector<std::uint8_t>& out);

// The decoder-specific configuration (for AAC the AudioSpecificConfig) of
// an audio sample entry given with its 8-byte box header, found in its
// 'esds' box; empty when there is none or the boxes do not parse.
std::vector<std::uint8_t> AudioDecoderConfig(const std::uint8_t* entry, std::size_t size);

// The NAL length-field size (1 to 4) of an 'avc1' or 'hvc1' sample entry
// given with its box header; 4 when the configuration box is not found.
unsigned NalLengthSize(const std::uint8_t* entry, std::size_t size);

}  // namespace tvrflts
