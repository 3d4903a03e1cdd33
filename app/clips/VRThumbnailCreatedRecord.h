#pragma once
// The payload of the thumbnail thread's message 36776: the clip's full path
// and thumbnail key, and what lets the clip list find the clip's entry
// without reading the path: the clip's position in the request list it was
// taken from and the hash of its path. The position is only a guess (the
// list may have changed since); the hash tells whether the entry at that
// position is still the clip.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// A 64-bit hash of a clip's full path, never 0. The thumbnail thread hashes
// on its own thread; the clip list keeps its entries' paths under the same
// hash.
std::uint64_t VRClipPathHash(std::u16string_view path);

struct VRThumbnailCreatedRecord {
  std::u16string path;
  std::uint32_t key = 0;
  // The clip's index in its request list; -1 when unknown.
  std::int32_t listIndex = -1;
  // VRClipPathHash(path); 0 when not given.
  std::uint64_t pathHash = 0;

  // A record with the hash of the path filled in.
  static VRThumbnailCreatedRecord For(std::u16string path, std::uint32_t key, std::int32_t listIndex) {
    VRThumbnailCreatedRecord record;
    record.pathHash = VRClipPathHash(path);
    record.path = std::move(path);
    record.key = key;
    record.listIndex = listIndex;
    return record;
  }
};
