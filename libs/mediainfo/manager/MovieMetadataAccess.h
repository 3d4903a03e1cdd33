#pragma once
// How the information manager reaches a movie through the container parser:
// the stream info over a one-file location list, and the typed reads of the
// file-level metadata properties.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class VppStreamInfo;
class YbxMetadata;
class YbxVAR;

namespace hlx::mediainfo {

// The stream info over the movie as a local file; null when it does not open.
std::unique_ptr<VppStreamInfo> OpenMovieStreams(std::u16string_view path);

// A property that answers a byte array (any element size), as bytes. With
// zeroIndex the question carries the signed 32-bit index 0.
bool ReadPropertyBytes(YbxMetadata& metadata, std::uint32_t id, std::vector<std::uint8_t>& bytes,
                       bool zeroIndex = false);
// A property that answers a number: kind 2 as an unsigned byte, kind 10 as a
// signed byte, the other numeric kinds as their 32-bit value.
std::optional<std::uint32_t> ReadPropertyNumber(YbxMetadata& metadata, std::uint32_t id, std::uint32_t boxCode = 0);

// The bytes of a byte-array value; false for any other kind.
bool BytesOf(const YbxVAR& value, std::vector<std::uint8_t>& bytes);

}  // namespace hlx::mediainfo
