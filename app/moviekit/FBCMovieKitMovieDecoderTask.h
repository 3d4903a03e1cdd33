#pragma once
// The decoder task: compressed H.264 / HEVC samples in, one picture per
// output sample out, decoded straight into the downstream's block through a
// decoder wrapper. Pictures leave the decoder later than their samples
// arrive, so the properties of consumed samples (stamps, frame index, time
// code, metadata, skip flag) wait in a first-in first-out queue of holders
// and are given to the pictures in arrival order. A sample marked end
// starts a flush, one marked reset drains and closes the decoder, and a
// decoder error stops the chain.
#include <atomic>
#include <cstdint>

#include "app/foundation/CUArray.h"
#include "app/moviekit/FBCMovieKitMovieDecoder.h"
#include "app/moviekit/FBCMovieKitMovieQueueTask.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

// What the decoder learns of the clip from its source: the export and the
// movie source tasks both answer the clip's video record.
class FBCMovieKitVideoRecordSource {
 public:
  virtual ~FBCMovieKitVideoRecordSource() = default;
  virtual BasicVideoInfo GetVideoInfo() = 0;
};

class FBCMovieKitMovieDecoderTask : public FBCMovieKitMovieQueueTask {
 public:
  // Empty when the task cannot be initialised.
  static CUSharedPtr<FBCMovieKitMovieDecoderTask> Create(bool intraOnly, bool preferX210, std::int32_t blockCount);
  ~FBCMovieKitMovieDecoderTask() override;

  FBCMovieKitResult Process() override;

  std::uint32_t GetOutputFormat() override;
  void SetOutputFormat(std::uint32_t kind) override;
  std::int32_t GetOutputWidth() override;
  std::int32_t GetOutputHeight() override;
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override;
  FBCMovieKitResult SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;
  CUSharedPtr<FBCMovieKitMemAllocator> GetAllocator() override;
  // Drops late queued samples of an intra-only clip; ResultNotSupported always.
  FBCMovieKitResult SyncToReferenceTime(std::int32_t latenessMilliseconds) override;

  // For the owner's diagnostics and tests.
  std::uint32_t GetCodecKind();
  std::size_t GetPropertyQueueCount();
  bool IsDecoderOpen() const { return m_decoderOpen.load(); }
  CUSharedPtr<IFBCMovieDecoder> GetDecoder();

 private:
  FBCMovieKitMovieDecoderTask() = default;
  FBCMovieKitResult Initialize(bool intraOnly, bool preferX210, std::int32_t blockCount);
  // A holder carrying `source`'s properties, appended to the property queue.
  void QueueHolder(const CUSharedPtr<FBCMovieKitMediaSample>& source);
  CUSharedPtr<FBCMovieKitMediaSample> TakeHolder();
  // Closes the decoder and forgets the input in hand; sample lock held.
  void CloseDecoder();

  CUSharedPtr<FBCMovieKitMediaSample> m_current;
  std::uint32_t m_consumed = 0;
  CUMutableArray m_properties;
  CUSharedPtr<FBCMovieKitExpandableMemAllocator> m_holderPool;
  CUSharedPtr<IFBCMovieDecoder> m_decoder;
  std::uint32_t m_codecKind = kOutputH264;
  std::atomic<bool> m_decoderOpen{false};
  std::atomic<std::uint32_t> m_outputKind{kOutputNV12};
  bool m_intraOnly = false;
  bool m_preferX210 = false;
  std::int32_t m_blockCount = 0;
  std::int32_t m_endState = 0;  // 0 normal, 1 end sample taken, 2 flushing after it
  bool m_resetPending = false;
};
