/*
 * Gives decode tests the two ends of a chain and a way to wait for it. A unit under test asks the
 * sink for a free sample, fills it and hands it back; the sink copies it into a plain record
 * before returning, so the sample's block can go back to the pool. The test thread polls the
 * number of records with the wait helper and then compares a snapshot. One mutex guards the list
 * of records that the two threads share.
 */
#pragma once
// Helpers of the decode tests: an upstream unit that states a codec, a
// size and optionally a video record; a sink that records every picture it
// is handed, synchronously; and a wait with a deadline.
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"
#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"
#include "app/moviekit/tests/support/UnitSupport.h"

namespace decodetest {

inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 20000) {
  return moviekittest::WaitWithin(done, milliseconds);
}

using moviekittest::StatedUpstream;

// The size is fixed at 16 x 8; a test varies just the codec and the record. The second base is the
// interface through which the record is asked for.
class RecordedUpstream : public StatedUpstream, public FBCMovieKitVideoRecordSource {
 public:
  RecordedUpstream(std::uint32_t kind, const BasicVideoInfo& video) : StatedUpstream(kind, 16, 8), m_video(video) {}
  BasicVideoInfo GetVideoInfo() override { return m_video; }

 private:
  BasicVideoInfo m_video;
};

// A start or end of -1 means that the sample came without that stamp.
struct Picture {
  std::int64_t frameIndex = 0;
  std::int64_t start = -1;
  std::int64_t end = -1;
  std::int32_t timecode = 0;
  std::int32_t outputFormat = 0;
  std::int32_t size = 0;
  bool skip = false;
  bool endFlag = false;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> metadata;
};

// Keeps copies of what it receives (pictures of up to `blockSize` bytes).
class RecordingSink : public FBCMovieKitMovieBaseUnit {
 public:
  RecordingSink(std::int32_t blockSize, std::int32_t blocks, bool keepBytes)
      : m_pool(FBCMovieKitMemAllocator::Create(blockSize, blocks)), m_keepBytes(keepBytes) {}
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return FBCMovieKitMediaSample::Create(m_pool); }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> object) override {
    CUSharedPtr<FBCMovieKitMediaSample> sample = object.DynamicCast<FBCMovieKitMediaSample>();
    // Anything but a media sample is refused before a record is made, so it does not count as a
    // picture.
    if (!sample) return ResultFailed;
    Picture p;
    p.frameIndex = sample->frameIndex;
    if (sample->GetStartTime()) p.start = sample->GetStartTime()->GetValue();
    if (sample->GetEndTime()) p.end = sample->GetEndTime()->GetValue();
    p.timecode = sample->timecode;
    p.outputFormat = sample->outputFormat;
    p.size = sample->GetSize();
    p.skip = sample->skip;
    p.endFlag = sample->end;
    const auto* data = static_cast<const std::uint8_t*>(sample->GetData());
    // Without keepBytes one byte is kept at most, which spares copying large samples when a test
    // looks at their stamps alone.
    if (m_keepBytes) p.bytes.assign(data, data + sample->GetSize());
    else if (sample->GetSize() > 0) p.bytes.assign(data, data + 1);
    if (sample->GetMetadata()) {
      const auto* meta = static_cast<const std::uint8_t*>(sample->GetMetadata()->GetData());
      p.metadata.assign(meta, meta + sample->GetMetadata()->GetSize());
    }
    // The copying above runs without the lock, so a test that polls Count waits for no more than
    // the push.
    std::lock_guard<std::mutex> hold(m_mutex);
    m_pictures.push_back(std::move(p));
    return ResultSuccess;
  }
  // Returns a copy, so a test can walk the list while further pictures arrive.
  std::vector<Picture> Pictures() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_pictures;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_pictures.size();
  }

 private:
  CUSharedPtr<FBCMovieKitMemAllocator> m_pool;
  bool m_keepBytes;
  std::mutex m_mutex;
  std::vector<Picture> m_pictures;
};

}  // namespace decodetest
