/*
 * Holds a raw clip's three header entries as deep copies in host memory from the SDK's own
 * allocator, so the caller's buffers may go once a copy returns. One of the Copy calls fills the
 * entries first, SetTimedMetadata then swaps the third one's bytes frame by frame, and BuildPack
 * serialises whatever the entries hold at that moment. The capacity kept beside each entry is the
 * size of its block, which may exceed the length in use.
 */
#include "app/moviekit/FBCMovieKitRAWMovieHeaders.h"

#include <cstring>

namespace {

// The order fixes the slots: it must match the array list in the vector Copy, and slot 2 is the
// one SetTimedMetadata overwrites.
constexpr std::int32_t kKinds[3] = {kKrxHeaderMetadataBox, kKrxHeaderSampleEntry, kKrxHeaderTimedMetadata};

}  // namespace

FBCMovieKitRAWMovieHeaders::~FBCMovieKitRAWMovieHeaders() { Release(); }

void FBCMovieKitRAWMovieHeaders::Release() {
  for (int i = 0; i < 3; ++i) {
    if (m_entries[i].data != nullptr && m_sdk.KrxDeallocate != nullptr)
      m_sdk.KrxDeallocate(const_cast<void*>(m_entries[i].data), kKrxMemoryKindHost);
    m_entries[i] = KrxHeaderEntry{};
    m_capacity[i] = 0;
  }
}

// Frees the old blocks before reading, so the source must not be this object's own Entries().
bool FBCMovieKitRAWMovieHeaders::Copy(const KrxHeaderEntry source[3]) {
  Release();
  if (source == nullptr || m_sdk.KrxAllocate == nullptr) return false;
  for (int i = 0; i < 3; ++i) {
    // The kind is set even for an entry of length 0, so the pack is still built from three entries
    // with their kinds.
    m_entries[i].kind = source[i].kind;
    if (source[i].length == 0) continue;
    if (source[i].data == nullptr) {
      Release();
      return false;
    }
    void* block = nullptr;
    if (m_sdk.KrxAllocate(&block, source[i].length, kKrxMemoryKindHost) != 0 || block == nullptr) {
      Release();
      return false;
    }
    std::memcpy(block, source[i].data, source[i].length);
    m_entries[i].data = block;
    m_entries[i].length = source[i].length;
    m_capacity[i] = source[i].length;
  }
  return true;
}

bool FBCMovieKitRAWMovieHeaders::Copy(const std::vector<std::uint8_t>& box,
                                      const std::vector<std::uint8_t>& sampleEntry,
                                      const std::vector<std::uint8_t>& timedMetadata) {
  const std::vector<std::uint8_t>* arrays[3] = {&box, &sampleEntry, &timedMetadata};
  KrxHeaderEntry source[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (arrays[i]->size() > UINT32_MAX) return false;
    source[i].kind = kKinds[i];
    source[i].data = arrays[i]->data();
    source[i].length = static_cast<std::uint32_t>(arrays[i]->size());
  }
  return Copy(source);
}

bool FBCMovieKitRAWMovieHeaders::SetTimedMetadata(const std::uint8_t* data, std::uint32_t length) {
  KrxHeaderEntry& entry = m_entries[2];
  if (data == nullptr || length == 0) return false;
  // The block only grows: with a capacity of 100, a frame of 80 bytes reuses it and leaves the
  // capacity at 100, and one of 120 takes a new block.
  if (length > m_capacity[2]) {
    // A later frame's metadata may be longer than frame 0's.
    void* block = nullptr;
    if (m_sdk.KrxAllocate == nullptr || m_sdk.KrxAllocate(&block, length, kKrxMemoryKindHost) != 0 || block == nullptr)
      return false;
    if (entry.data != nullptr && m_sdk.KrxDeallocate != nullptr)
      m_sdk.KrxDeallocate(const_cast<void*>(entry.data), kKrxMemoryKindHost);
    entry.data = block;
    m_capacity[2] = length;
  }
  std::memcpy(const_cast<void*>(entry.data), data, length);
  entry.length = length;
  return true;
}

void* FBCMovieKitRAWMovieHeaders::BuildPack(std::uint32_t* length) const {
  *length = 0;
  if (m_sdk.KrxCreateHeaderPack == nullptr || m_sdk.KrxAllocate == nullptr) return nullptr;
  std::uint32_t needed = 0;
  // The first call has no buffer and only asks for the size; the second fills the block. Both are
  // judged by the count they report, and the length handed out is the count written, which may be
  // below the size asked for.
  m_sdk.KrxCreateHeaderPack(m_entries, 3, nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  void* pack = nullptr;
  if (m_sdk.KrxAllocate(&pack, needed, kKrxMemoryKindHost) != 0 || pack == nullptr) return nullptr;
  std::uint32_t written = 0;
  m_sdk.KrxCreateHeaderPack(m_entries, 3, pack, needed, &written);
  if (written == 0 || written > needed) {
    FreePack(pack);
    return nullptr;
  }
  *length = written;
  return pack;
}

void FBCMovieKitRAWMovieHeaders::FreePack(void* pack) const {
  if (pack != nullptr && m_sdk.KrxDeallocate != nullptr) m_sdk.KrxDeallocate(pack, kKrxMemoryKindHost);
}
