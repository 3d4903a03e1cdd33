/*
 * Hands out clips of one list by position: first inside the visible range, then around it. The
 * array and the range are set separately, so each pick checks the range against the current count
 * under the lock. A picked clip comes with its array index.
 */
#include "app/clips/VRThumbnailRequireList.h"

#include <new>

#include "app/foundation/CUAutoLock.h"

VRThumbnailRequireList::~VRThumbnailRequireList() = default;

std::shared_ptr<VRThumbnailRequireList> VRThumbnailRequireList::Create() {
  try {
    auto list = std::make_shared<VRThumbnailRequireList>();
    list->m_clips = CUMutableArray::Create();
    if (!list->m_clips) return nullptr;
    return list;
  } catch (...) {
    return nullptr;
  }
}

// The visible range stays as it was and may not fit the new array until SetVisibleRange follows.
void VRThumbnailRequireList::SetClips(CUSharedPtr<CUMutableArray> clips) {
  CUAutoLock lock(&m_lock);
  m_clips = std::move(clips);
}

CUSharedPtr<CUMutableArray> VRThumbnailRequireList::GetClips() const {
  CUAutoLock lock(&m_lock);
  return m_clips;
}

void VRThumbnailRequireList::SetVisibleRange(std::int32_t first, std::int32_t last) {
  CUAutoLock lock(&m_lock);
  m_firstVisible = first;
  m_lastVisible = last;
}

std::int32_t VRThumbnailRequireList::GetFirstVisible() const {
  CUAutoLock lock(&m_lock);
  return m_firstVisible;
}

std::int32_t VRThumbnailRequireList::GetLastVisible() const {
  CUAutoLock lock(&m_lock);
  return m_lastVisible;
}

// Takes no lock itself: the callers hold m_lock, so the count and the item come from the same
// array.
CUSharedPtr<VRClip> VRThumbnailRequireList::ClipAt(std::int64_t index, std::int32_t* indexOut) const {
  if (indexOut != nullptr) *indexOut = -1;
  if (!m_clips || index < 0 || static_cast<std::uint64_t>(index) >= m_clips->Count()) return CUSharedPtr<VRClip>();
  CUSharedPtr<VRClip> clip = m_clips->ObjectAtIndex(static_cast<std::size_t>(index)).DynamicCast<VRClip>();
  if (clip && indexOut != nullptr) *indexOut = static_cast<std::int32_t>(index);
  return clip;
}

CUSharedPtr<VRClip> VRThumbnailRequireList::GetVisibleClip(std::int32_t n, std::int32_t* index) const {
  CUAutoLock lock(&m_lock);
  if (index != nullptr) *index = -1;
  // 64-bit values keep `last - first + 1` and `first + n` from overflowing.
  const std::int64_t count = m_clips ? static_cast<std::int64_t>(m_clips->Count()) : 0;
  const std::int64_t first = m_firstVisible;
  const std::int64_t last = m_lastVisible;
  if (first < 0 || first >= count || last < first || last >= count) return CUSharedPtr<VRClip>();
  if (n < 0 || n >= last - first + 1) return CUSharedPtr<VRClip>();
  return ClipAt(first + n, index);
}

// For 10 clips and the range 4 to 5, n = 0, 1, 2, 3 gives 6, 3, 7, 2; n = 8 gives 10, which is
// past the end, so -1.
std::int64_t VRThumbnailRequireList::SurroundingIndex(std::int64_t count, std::int64_t first, std::int64_t last,
                                                      std::int64_t n) {
  if (first < 0 || first >= count || last < 0 || last >= count || n < 0) return -1;
  const std::int64_t after = count - last - 1;  // clips after the range
  std::int64_t index;
  // For 10 clips and the range 6 to 7, two clips lie after: n = 0 to 3 gives 8, 5, 9, 4, then n =
  // 4 gives 2 + 6 - 4 - 1 = 3.
  if (after < first && n >= 2 * after) {
    index = after + first - n - 1;  // the side after is used up: go on before
  } else if (after >= first && n >= 2 * first) {
    index = n + last - first + 1;  // the side before is used up: go on after
  } else {
    index = n % 2 == 0 ? last + n / 2 + 1 : first - n / 2 - 1;
  }
  if (index < 0 || index >= count) return -1;
  return index;
}

CUSharedPtr<VRClip> VRThumbnailRequireList::GetSurroundingClip(std::int32_t n, std::int32_t* index) const {
  CUAutoLock lock(&m_lock);
  if (index != nullptr) *index = -1;
  const std::int64_t count = m_clips ? static_cast<std::int64_t>(m_clips->Count()) : 0;
  const std::int64_t at = SurroundingIndex(count, m_firstVisible, m_lastVisible, n);
  if (at < 0) return CUSharedPtr<VRClip>();
  return ClipAt(at, index);
}
