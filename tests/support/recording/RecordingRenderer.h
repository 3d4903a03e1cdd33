#pragma once
// A renderer that keeps a copy of every sample it renders: its bytes, its
// times and its flags, together with the stream events that reached it.
// Tests wait on it and compare what it saw, or write framemd5 lines over a
// byte range of each sample to set beside `ffmpeg -f framemd5`.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/Renderer.h"

namespace hlx::testing {

using namespace hlx::dshow;

struct RecordedSample {
  std::vector<std::uint8_t> bytes;  // the actual data
  bool hasTime = false;
  bool hasStop = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool syncPoint = false;
  bool preroll = false;
  bool discontinuity = false;
  DWORD typeSpecificFlags = 0;
  // Stream time when it was rendered (S_FALSE-free only while running).
  bool renderedRunning = false;
  REFERENCE_TIME renderedAt = 0;
};

class CRecordingRenderer final : public CBaseRenderer {
 public:
  // Accepts types of `majortype` (any when GUID_NULL) and, when given, of
  // `subtype` only.
  static CRecordingRenderer* Create(const GUID& majortype = GUID_NULL, const GUID& subtype = GUID_NULL);

  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT DoRenderSample(IMediaSample* sample) override;
  void OnReceiveFirstSample(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  std::vector<RecordedSample> Samples() const;
  // The first samples of each pause (OnReceiveFirstSample), as recorded.
  std::vector<RecordedSample> FirstSamples() const;
  int EndOfStreamCount() const;
  int FlushCount() const;
  int NewSegmentCount() const;
  REFERENCE_TIME LastSegmentStart() const;
  MediaType ConnectedType() const;
  // Forgets what was recorded.
  void Clear();

  bool WaitForSamples(std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForFirstSamples(std::size_t count, std::chrono::milliseconds timeout) const;
  bool WaitForEndOfStream(int count, std::chrono::milliseconds timeout) const;

 private:
  CRecordingRenderer(const GUID& majortype, const GUID& subtype, HRESULT* result);
  static RecordedSample Copy(IMediaSample* sample);

  GUID major_, sub_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<RecordedSample> samples_;
  std::vector<RecordedSample> firstSamples_;
  int endOfStream_ = 0;
  int flushes_ = 0;
  int segments_ = 0;
  REFERENCE_TIME segmentStart_ = 0;
};

// One line per sample in the form of `ffmpeg -f framemd5`:
//   "0,          0,          0,        1,      384, <md5>"
// stream 0; dts and pts are the start time in units of `timebaseNum /
// timebaseDen` seconds (rounded to nearest; samples without a time count on
// from the previous one), the duration likewise from the stop time (1 when
// there is none), and the hash covers `length` bytes from `offset` of each
// sample (to its end when `length` is npos; fewer when the sample is short).
std::vector<std::string> FrameMd5Lines(const std::vector<RecordedSample>& samples, std::size_t offset,
                                       std::size_t length, std::int64_t timebaseNum, std::int64_t timebaseDen);

// The lines of a framemd5 text that are not comments ('#').
std::vector<std::string> FrameMd5DataLines(const std::string& text);

}  // namespace hlx::testing
