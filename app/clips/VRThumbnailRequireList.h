#pragma once
// One clip list's request to the thumbnail thread: the list's clips in list
// order and the range of indices the list view shows. The thread takes the
// visible clips first, then the others nearest the range first, alternating
// after and before it.
//
// Owned by its controller in a shared pointer and held weakly by the
// thread. Any thread: the controller changes the array and the range, the
// thread picks clips, both under the list's lock.
#include <cstdint>
#include <memory>

#include "app/clips/VRClip.h"
#include "app/foundation/CUArray.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"

class VRThumbnailRequireList : public CUObject {
 public:
  // A list with an empty clip array and the range 0 to 0; empty when memory
  // runs out.
  static std::shared_ptr<VRThumbnailRequireList> Create();
  ~VRThumbnailRequireList() override;

  // Replaces the clip array (its items are VRClip objects).
  void SetClips(CUSharedPtr<CUMutableArray> clips);
  CUSharedPtr<CUMutableArray> GetClips() const;
  // The visible range; both -1 for none.
  void SetVisibleRange(std::int32_t first, std::int32_t last);
  std::int32_t GetFirstVisible() const;
  std::int32_t GetLastVisible() const;

  // The n-th visible clip, or empty past the range or without a valid range.
  // `index`, when given, gets the clip's index in the array (-1 for none).
  CUSharedPtr<VRClip> GetVisibleClip(std::int32_t n, std::int32_t* index = nullptr) const;
  // The n-th clip around the range, or empty once every clip is taken.
  CUSharedPtr<VRClip> GetSurroundingClip(std::int32_t n, std::int32_t* index = nullptr) const;

  // The index of the n-th clip of the surrounding order for `count` clips and
  // the range first to last; -1 for none.
  static std::int64_t SurroundingIndex(std::int64_t count, std::int64_t first, std::int64_t last, std::int64_t n);

  VRThumbnailRequireList() = default;

 private:
  CUSharedPtr<VRClip> ClipAt(std::int64_t index, std::int32_t* indexOut) const;

  mutable CURecursiveLock m_lock;
  CUSharedPtr<CUMutableArray> m_clips;
  std::int32_t m_firstVisible = 0;
  std::int32_t m_lastVisible = 0;
};
