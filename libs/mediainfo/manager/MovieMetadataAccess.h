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
class YbxDescriptor;
class YbxMetadata;
class YbxVAR;

namespace hlx::mediainfo {

// The stream info over the movie as a local file; null when it does not open.
std::unique_ptr<VppStreamInfo> OpenMovieStreams(std::u16string_view path);

// The file-level metadata of file 0: the stream info's own, or, where the
// stream info offers none, the maker's metadata box among the movie box's
// uuid children, then its udta box, read by the maker's front ends as the
// stream info would. Null when neither parses; the caller owns the result.
YbxMetadata* CreateFileMetadata(VppStreamInfo& streams);
// The descriptor of a track in file 0: the stream info's own, or, for the
// video track of a raw movie that the stream info gives none, the QRAW
// descriptor over the track's media box. The caller owns the result.
YbxDescriptor* CreateTrackDescriptor(VppStreamInfo& streams, std::uint32_t track);

// A property that answers a byte array (any element size), as bytes. With
// zeroIndex the question carries the signed 32-bit index 0.
bool ReadPropertyBytes(YbxMetadata& metadata, std::uint32_t id, std::vector<std::uint8_t>& bytes,
                       bool zeroIndex = false);
// The file-level metadata of file 0: the stream info's own, or, where the
// stream info offers none, the maker's metadata box among the movie box's
// uuid children, then its udta box, read by the maker's front ends as the
// stream info would. Null when neither parses; the caller owns the result.
YbxMetadata* CreateFileMetadata(VppStreamInfo& streams);
// The descriptor of a track in file 0: the stream info's own, or, for the
// video track of a raw movie that the stream info gives none, the QRAW
// descriptor over the track's media box. The caller owns the result.
YbxDescriptor* CreateTrackDescriptor(VppStreamInfo& streams, std::uint32_t track);

// A property that answers a number: kind 2 as an unsigned byte, kind 10 as a
// signed byte, the other numeric kinds as their 32-bit value.
std::optional<std::uint32_t> ReadPropertyNumber(YbxMetadata& metadata, std::uint32_t id, std::uint32_t boxCode = 0);

// The bytes of a byte-array value; false for any other kind.
bool BytesOf(const YbxVAR& value, std::vector<std::uint8_t>& bytes);

}  // namespace hlx::mediainfo
