/*
 * Records the samples a pin delivers and lets a test on another thread wait for them and read them
 * back. A sample passes PrepareReceive, which counts it and may refuse it, and then
 * DoRenderSample, which copies its bytes and its frame, returns the SDK buffer and stores the
 * copy. One mutex guards the counters and records, and a condition variable wakes waiting tests on
 * a new sample, refusal, end of stream or segment. The sample to refuse has to be set before it
 * arrives.
 */
#pragma once
// A renderer that takes the raw video pin's samples as the raw decompress
// filter does: it keeps a record of each payload and of the frame its SDK
// buffer holds, then returns the buffer through KRXStatic. It can refuse
// one sample (its Receive then fails, so the pin keeps the buffer).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "libs/filters/KRXStatic.h"
#include "libs/filters/RawFramePayload.h"
#include "platform/dshow/Renderer.h"

namespace tvrflts::rawtest {

using namespace hlx::dshow;

struct TakenSample {
  RawFrameHeader header;
  std::vector<std::uint8_t> payload;  // the sample's bytes
  std::vector<std::uint8_t> frame;    // what the SDK buffer held
  bool hasTime = false;
  REFERENCE_TIME start = 0, stop = 0;
  bool syncPoint = false, discontinuity = false, preroll = false;
};

class CReleasingRenderer final : public CBaseRenderer {
 public:
  static CReleasingRenderer* Create() {
    HRESULT hr = S_OK;
    return new CReleasingRenderer(&hr);
  }

  // The n-th sample received (0-based) is refused; -1 refuses none.
  void RefuseSample(int n) {
    std::lock_guard lock(mutex_);
    refuse_ = n;
  }

  HRESULT CheckMediaType(const MediaType&) override { return S_OK; }

  HRESULT PrepareReceive(IMediaSample* sample) override {
    {
      std::lock_guard lock(mutex_);
      // The count is compared before it goes up and takes in the refused sample too: with refuse_
      // at 2 the third sample fails and the fourth passes. It starts at 0, so -1 does not match.
      if (received_++ == refuse_) {
        ++refused_;
        changed_.notify_all();
        return E_FAIL;
      }
    }
    return CBaseRenderer::PrepareReceive(sample);
  }

  HRESULT DoRenderSample(IMediaSample* sample) override {
    TakenSample t;
    BYTE* bytes = nullptr;
    if (SUCCEEDED(sample->GetPointer(&bytes)) && bytes) {
      const LONG length = sample->GetActualDataLength();
      t.payload.assign(bytes, bytes + (length > 0 ? length : 0));
      ReadRawFrameHeader(t.payload.data(), t.payload.size(), t.header);
      void* buffer = nullptr;
      if (ReadReferencePointer(t.payload.data(), t.payload.size(), &buffer) && buffer) {
        const auto* held = static_cast<const std::uint8_t*>(buffer);
        // The header's dataSize sets how many bytes are read. The copy must be made before
        // deallocateKrxMediaSample gives the buffer back.
        t.frame.assign(held, held + t.header.dataSize);
      }
    }
    const HRESULT timed = sample->GetTime(&t.start, &t.stop);
    t.hasTime = timed == S_OK;
    // Compared with S_OK rather than tested with SUCCEEDED, because S_FALSE is a success code too
    // and here means no.
    t.syncPoint = sample->IsSyncPoint() == S_OK;
    t.discontinuity = sample->IsDiscontinuity() == S_OK;
    t.preroll = sample->IsPreroll() == S_OK;
    // Called before the record is published, so once WaitForSamples sees a sample, this call has
    // already been made for it.
    KRXStatic::GetInstance().deallocateKrxMediaSample(sample);
    std::lock_guard lock(mutex_);
    samples_.push_back(std::move(t));
    changed_.notify_all();
    return S_OK;
  }

  HRESULT EndOfStream() override {
    {
      std::lock_guard lock(mutex_);
      ++endOfStream_;
      changed_.notify_all();
    }
    return CBaseRenderer::EndOfStream();
  }

  HRESULT BeginFlush() override {
    {
      std::lock_guard lock(mutex_);
      ++flushes_;
    }
    return CBaseRenderer::BeginFlush();
  }

  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME, double) override {
    std::lock_guard lock(mutex_);
    segmentStart_ = start;
    changed_.notify_all();
    return S_OK;
  }

  std::vector<TakenSample> Samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
  }
  // The other counters stay as they are, so the index given to RefuseSample keeps counting across
  // Clear, and WaitForRefusal succeeds at once after an earlier refusal.
  void Clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    endOfStream_ = 0;
  }
  int Flushes() const {
    std::lock_guard lock(mutex_);
    return flushes_;
  }
  int Refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
  }

  // For WaitFor's predicates, which run under the renderer's lock.
  REFERENCE_TIME SegmentStartLocked() const { return segmentStart_; }

  // The predicate is tested before waiting, so a condition already met returns at once; false
  // means it was still unmet at the timeout. It runs with mutex_ held, and that mutex is not
  // recursive, so it must not call Samples, Flushes or Refused.
  template <class Ready>
  bool WaitFor(Ready ready, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return ready(); });
  }
  bool WaitForSamples(std::size_t n, std::chrono::milliseconds timeout) const {
    return WaitFor([&] { return samples_.size() >= n; }, timeout);
  }
  bool WaitForEndOfStream(std::chrono::milliseconds timeout) const {
    return WaitFor([&] { return endOfStream_ > 0; }, timeout);
  }
  bool WaitForRefusal(std::chrono::milliseconds timeout) const {
    return WaitFor([&] { return refused_ > 0; }, timeout);
  }

 private:
  explicit CReleasingRenderer(HRESULT* result)
      : CBaseRenderer(hlx::com::MakeGuid("{0E8B3C52-6F1D-4A77-B2C9-5D4E3F2A1B60}"), u"Releasing renderer", nullptr,
                      result) {}

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<TakenSample> samples_;
  int received_ = 0;
  int refuse_ = -1;
  int refused_ = 0;
  int endOfStream_ = 0;
  int flushes_ = 0;
  REFERENCE_TIME segmentStart_ = -1;
};

}  // namespace tvrflts::rawtest
