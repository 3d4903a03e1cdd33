/*
 * Lets a test steer the presenter frame by frame and see what came out. A queued frame's time
 * becomes the fill byte of the sample the mixer writes, and the surface records that byte on
 * present, so a test can tell which frame reached the screen. The test and the presenter's own
 * threads call in at once, so the mixer, clock, sink and surface each guard their recorded state
 * with a mutex of their own. The surface can also hold a present open, which lets a test run other
 * calls in the middle of one.
 */
#pragma once
// Stand-ins around the presenter: a mixer that hands out queued frames, a
// clock the test sets, an event sink and a surface that record what they
// get, and a service lookup over them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/dshow/VideoPresenter.h"

namespace hlx::playback::testing {

using namespace hlx::dshow;
namespace mf = hlx::mf;

inline std::shared_ptr<mf::MediaType> VideoType(std::uint32_t subtype, std::uint32_t width, std::uint32_t height,
                                                std::uint32_t interlace = mf::MFVideoInterlace_Progressive) {
  auto type = std::make_shared<mf::MediaType>();
  type->SetFormat(mf::MF_MT_MAJOR_TYPE, mf::MFMediaType_Video);
  type->SetFormat(mf::MF_MT_SUBTYPE, static_cast<mf::FormatId>(subtype));
  // Width goes in the high 32 bits, height in the low: 64 x 32 gives 0x0000004000000020. Width is
  // widened before the shift, since shifting a 32-bit value by 32 is undefined.
  type->SetUInt64(mf::MF_MT_FRAME_SIZE, (std::uint64_t{width} << 32) | height);
  type->SetUInt32(mf::MF_MT_INTERLACE_MODE, interlace);
  return type;
}

inline mf::MFVideoArea ApertureOf(const mf::MediaType& type) {
  mf::MFVideoArea area;
  std::uint32_t size = 0;
  // The result is ignored on purpose of the tests' reading: they take a cx of 0 to mean that the
  // type carried no aperture.
  type.GetBlob(mf::MF_MT_GEOMETRIC_APERTURE, reinterpret_cast<std::uint8_t*>(&area), sizeof area, &size);
  return area;
}

class FakeMixer final : public CUnknown, public IMFTransform {
 public:
  struct Frame {
    LONGLONG time;
    LONGLONG duration;
  };

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMFTransform) return GetInterface(static_cast<IMFTransform*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  HRESULT GetOutputAvailableType(DWORD stream, DWORD index, std::shared_ptr<mf::MediaType>& type) override {
    std::lock_guard guard(mutex);
    if (stream != 0) return mf::MF_E_INVALIDSTREAMNUMBER;
    if (index >= offered.size()) return MF_E_NO_MORE_TYPES;
    type = offered[index];
    return S_OK;
  }
  HRESULT SetOutputType(DWORD, const mf::MediaType* type, DWORD flags) override {
    std::lock_guard guard(mutex);
    // A test-only call is counted but leaves the current type and the list of set types alone.
    if (flags & MFT_SET_TYPE_TEST_ONLY) {
      ++testOnlyCalls;
      return S_OK;
    }
    // A null type clears the current one; ProcessOutput then answers MF_E_TRANSFORM_TYPE_NOT_SET
    // until a type is set again.
    if (!type) {
      current.reset();
      return S_OK;
    }
    // A copy is kept, so later changes to the caller's attributes don't alter what was recorded.
    current = std::make_shared<mf::MediaType>();
    type->CopyAllItemsTo(*current);
    setTypes.push_back(current);
    return S_OK;
  }
  HRESULT GetOutputCurrentType(DWORD, std::shared_ptr<mf::MediaType>& type) override {
    std::lock_guard guard(mutex);
    type = current;
    return current ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET;
  }
  HRESULT ProcessOutput(DWORD, DWORD count, mf::MFT_OUTPUT_DATA_BUFFER* buffers, DWORD*) override {
    std::lock_guard guard(mutex);
    if (count != 1 || !buffers || !buffers[0].pSample) return E_INVALIDARG;
    if (!current) return MF_E_TRANSFORM_TYPE_NOT_SET;
    // Happens once per request: the flag and the current type are both cleared, so a new type must
    // be set before the next output. Queued frames stay.
    if (streamChange) {
      streamChange = false;
      current.reset();
      return MF_E_TRANSFORM_STREAM_CHANGE;
    }
    if (frames.empty()) return MF_E_TRANSFORM_NEED_MORE_INPUT;
    // A frame leaves the queue only after every refusal above, so a failed call loses none.
    const Frame frame = frames.front();
    frames.pop_front();
    std::shared_ptr<mf::MediaBuffer> buffer;
    buffers[0].pSample->GetBufferByIndex(0, buffer);
    // The whole buffer gets one byte taken from the time: 1'000'000 gives 1000 & 0xFF = 232, and
    // 1'400'000 gives 120. Times 256'000 units apart share a byte. The fixture's ByteOf repeats
    // this formula, so change both together.
    if (buffer) std::memset(buffer->Data(), static_cast<int>(frame.time / 1000 & 0xFF), buffer->MaxLength());
    buffers[0].pSample->SetSampleTime(frame.time);
    buffers[0].pSample->SetSampleDuration(frame.duration);
    // One entry per frame delivered, none for a refused call, so the index counts frames since the
    // test last cleared the list.
    outputApertures.push_back(ApertureOf(*current));
    return S_OK;
  }
  HRESULT GetAttributes(std::shared_ptr<mf::Attributes>& out) override {
    out = attributes;
    return S_OK;
  }

  // Only stores the frame. The presenter is not told, so tests follow this with AddPendingInput.
  void Queue(LONGLONG time, LONGLONG duration) {
    std::lock_guard guard(mutex);
    frames.push_back({time, duration});
  }

  // Public so that tests can lock it while looking at the frames. It is not recursive: calling
  // Queue with it held would deadlock.
  std::mutex mutex;
  std::vector<std::shared_ptr<mf::MediaType>> offered;
  std::shared_ptr<mf::MediaType> current;
  std::vector<std::shared_ptr<mf::MediaType>> setTypes;
  std::vector<mf::MFVideoArea> outputApertures;
  std::deque<Frame> frames;
  std::atomic<bool> streamChange{false};
  int testOnlyCalls = 0;
  std::shared_ptr<mf::Attributes> attributes = std::make_shared<mf::Attributes>();
};

class FakeClock final : public CUnknown, public IMFClock {
 public:
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMFClock) return GetInterface(static_cast<IMFClock*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetCorrelatedTime(DWORD, LONGLONG* clockTime, LONGLONG* systemTime) override {
    std::lock_guard guard(mutex);
    // On failure neither output is written.
    if (!readable) return E_FAIL;
    *clockTime = now;
    // Both times are the same value, and it stands still between calls to Set, so lateness in a
    // test is exact.
    if (systemTime) *systemTime = now;
    return S_OK;
  }
  void Set(LONGLONG time) {
    std::lock_guard guard(mutex);
    now = time;
  }
  std::mutex mutex;
  LONGLONG now = 0;
  std::atomic<bool> readable{true};
};

class FakeSink final : public CUnknown, public IMediaEventSink {
 public:
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT Notify(LONG code, LONG_PTR, LONG_PTR) override {
    std::lock_guard guard(mutex);
    codes.push_back(code);
    return S_OK;
  }
  int Count(LONG code) {
    std::lock_guard guard(mutex);
    int n = 0;
    for (LONG c : codes) n += c == code;
    return n;
  }
  std::mutex mutex;
  std::vector<LONG> codes;
};

class FakeSurface final : public IVideoSurface {
 public:
  struct Shown {
    bool hasFrame = false;
    RECT source, destination;
    std::uint32_t border = 0;
    BYTE firstByte = 0;
  };

  FakeSurface(LONG width, LONG height) : size_{width, height} {}

  bool GetClientSize(SIZE* size) override {
    std::lock_guard guard(mutex_);
    *size = size_;
    return true;
  }
  HRESULT Present(const SurfaceFrame* frame, const RECT& source, const RECT& destination,
                  std::uint32_t border) override {
    std::unique_lock guard(mutex_);
    // Fails one present only, and before the hold and the record: it never shows up in Presents
    // and wakes no waiter.
    if (failNext_ != S_OK) {
      const HRESULT hr = failNext_;
      failNext_ = S_OK;
      return hr;
    }
    // A present without a frame is never held.
    if (frame && holding_) {
      // Held as a long composition would hold it; the frame's pixels must
      // stay as they were meanwhile.
      const BYTE before = frame->pixels[0];
      ++held_;
      changed_.notify_all();
      // Waiting gives up the mutex, so Release, Resize and the queries still work while a present
      // is held.
      changed_.wait(guard, [&] { return !holding_; });
      --held_;
      // One byte is enough because the mixer fills the buffer with a single value; a new frame
      // with the same byte would go unnoticed.
      if (frame->pixels[0] != before) ++overwritten_;
    }
    // Recorded after the hold, so FramesShown stays at 0 while the first frame is held. Tests rely
    // on this to prove that a call returned only after the present ended.
    presents_.push_back({frame != nullptr, source, destination, border, frame ? frame->pixels[0] : BYTE{0}});
    changed_.notify_all();
    return S_OK;
  }

  void Resize(LONG width, LONG height) {
    std::lock_guard guard(mutex_);
    size_ = {width, height};
  }
  void FailNext(HRESULT hr) {
    std::lock_guard guard(mutex_);
    failNext_ = hr;
  }
  // From now on a present of a frame waits, once entered, until Release.
  void Hold() {
    std::lock_guard guard(mutex_);
    holding_ = true;
  }
  // Also ends holding for later presents. Without it a held present never returns, and whoever
  // waits for that present hangs.
  void Release() {
    std::lock_guard guard(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  // Waits (at most ten seconds, against a hang) until a present is held.
  bool WaitUntilHeld() {
    std::unique_lock guard(mutex_);
    return changed_.wait_for(guard, std::chrono::seconds(10), [&] { return held_ > 0; });
  }
  // Presents whose frame pixels changed while they were held.
  int Overwritten() {
    std::lock_guard guard(mutex_);
    return overwritten_;
  }
  // Waits (at most two seconds) until `count` presents have come.
  bool WaitForPresents(std::size_t count) {
    std::unique_lock guard(mutex_);
    // Counts all presents since construction. To wait for one more, read the size first and ask
    // for that plus one.
    return changed_.wait_for(guard, std::chrono::seconds(2), [&] { return presents_.size() >= count; });
  }
  std::vector<Shown> Presents() {
    std::lock_guard guard(mutex_);
    // Returns a copy, which the caller can walk while further presents arrive.
    return presents_;
  }
  // Presents that carried a frame.
  std::size_t FramesShown() {
    std::lock_guard guard(mutex_);
    std::size_t n = 0;
    for (const auto& p : presents_) n += p.hasFrame;
    return n;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  SIZE size_;
  HRESULT failNext_ = S_OK;
  std::vector<Shown> presents_;
  bool holding_ = false;
  int held_ = 0;
  int overwritten_ = 0;
};

class FakeLookup final : public CUnknown, public IMFTopologyServiceLookup {
 public:
  FakeLookup(IMFTransform* mixer, IMFClock* clock, IMediaEventSink* sink) : mixer_(mixer), clock_(clock), sink_(sink) {}
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IMFTopologyServiceLookup) return GetInterface(static_cast<IMFTopologyServiceLookup*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT LookupService(DWORD, DWORD, REFGUID service, REFIID iid, void** objects, DWORD* count) override {
    if (!objects || !count || *count < 1) return E_POINTER;
    IUnknown* answer = nullptr;
    // Service and interface must both match: the clock asked for under the mixer service gets
    // E_NOINTERFACE.
    if (service == MR_VIDEO_RENDER_SERVICE && iid == IID_IMFClock) answer = clock_.Get();
    if (service == MR_VIDEO_RENDER_SERVICE && iid == IID_IMediaEventSink) answer = sink_.Get();
    if (service == MR_VIDEO_MIXER_SERVICE && iid == IID_IMFTransform) answer = mixer_.Get();
    if (!answer) return E_NOINTERFACE;
    *count = 1;
    // QueryInterface gives the caller a reference of its own to release; the lookup keeps its own.
    return answer->QueryInterface(iid, objects);
  }

 private:
  ComPtr<IMFTransform> mixer_;
  ComPtr<IMFClock> clock_;
  ComPtr<IMediaEventSink> sink_;
};

}  // namespace hlx::playback::testing
