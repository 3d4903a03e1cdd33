#pragma once
// The timecode renderers at the end of the timecode streams: "Tovin VR
// Timecode Renderer" (MP4 parser's timecode pin) and "Tovin RAW Timecode
// Renderer" (raw parser's timecode pin). Each sample's frame count becomes
// hours, minutes, seconds and frames (SMPTE 12M counting, drop-frame when
// the clip's timecode description asks for it) and goes to the program's
// callback at the sample's presentation time; while paused, the first
// sample after a seek is reported at once.
#include <cstdint>
#include <mutex>

#include "app/moviekit/FBCMovieKitMediaRecords.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "platform/dshow/Renderer.h"

namespace tvrflts {

using hlx::com::HRESULT;

inline constexpr hlx::dshow::IID IID_ITVRTimecodeRenderer =
    hlx::com::MakeGuid("{007436A7-3CDF-4353-9C8C-CEE8EA00F974}");
inline constexpr hlx::dshow::IID IID_ICRawTimecodeRenderer =
    hlx::com::MakeGuid("{F6F679B1-22F0-4C61-9088-39472E466BA3}");

// What the renderers hand the program for each sample: the sample number,
// a second word (the timecode description's fifth 32-bit value for MP4
// clips, the clip's frame count for raw movies; the program reads
// neither), and a copy of the converted timecode.
struct TimecodeRenderEvent {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  TimecodeInfoEX timecode;
};

// The window the timecode is shown in, passed back as the callback's first
// argument.
using TimecodeNotifyWindow = void*;
// Called on the streaming thread with the record by value; the receiver
// copies what it keeps.
using TimecodeCallback = void (*)(TimecodeNotifyWindow window, TimecodeRenderEvent event);

// Slots 3 to 5 of both renderers' interfaces.
class ITVRTimecodeRenderer : public virtual hlx::com::IUnknown {
 public:
  virtual void SetNotifyWindow(TimecodeNotifyWindow window, std::uint32_t message) = 0;
  virtual void SetTimecodeInfo(const BasicTimecodeInfo& info) = 0;
  virtual void SetCallback(TimecodeCallback callback) = 0;
};

class ICRawTimecodeRenderer : public virtual hlx::com::IUnknown {
 public:
  virtual void SetNotifyWindow(TimecodeNotifyWindow window, std::uint32_t message) = 0;
  virtual void SetTimecodeInfo(const BasicTimecodeInfo& info) = 0;
  virtual void SetCallback(TimecodeCallback callback) = 0;
};

// Frames per second of a timecode stream: the time scale for a frame
// duration of 1, the time scale / 1000 (rounded down: 30000/1001 counts in
// 30-frame seconds) for 1000 and 1001, otherwise the quotient rounded to
// the nearest integer (90000/3003 gives 30); 0 for a duration of 0.
std::uint32_t TimecodeFrameRate(std::uint32_t timeScale, std::uint32_t frameDuration);

// Converts a frame count at `rate` frames a second into `out` (frames,
// seconds, minutes, hours, the copy of the frames and the tens-of-minutes
// count); hours are not wrapped at 24. Drop-frame counting applies only at
// 30, 60 and 120 (the 1000/1001 families), other rates count plainly
// whatever `dropFrame` says. False with `out` unchanged for rate 0.
bool ConvertTimecodeFrames(std::uint32_t frameCount, std::uint32_t rate, bool dropFrame, TimecodeInfoEX& out);

// The design both renderers share; each says which media type it accepts
// and how its samples are read.
class CTimecodeRendererBase : public hlx::dshow::CBaseRenderer {
 public:
  ~CTimecodeRendererBase() override;

  HRESULT CheckMediaType(const hlx::dshow::MediaType& type) override;
  HRESULT SetMediaType(const hlx::dshow::MediaType&) override { return hlx::com::S_OK; }
  HRESULT PrepareReceive(hlx::dshow::IMediaSample* sample) override;
  HRESULT DoRenderSample(hlx::dshow::IMediaSample* sample) override;
  void OnReceiveFirstSample(hlx::dshow::IMediaSample* sample) override;

  void StoreNotifyWindow(TimecodeNotifyWindow window, std::uint32_t message);
  void StoreTimecodeInfo(const BasicTimecodeInfo& info);
  void StoreCallback(TimecodeCallback callback);

  // For tests.
  TimecodeInfoEX CurrentTimecode();

 protected:
  // What one sample holds.
  struct SampleFields {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::uint32_t timeScale = 0;
    std::uint32_t frameDuration = 0;
    std::uint32_t frameCount = 0;
    bool secondFromDescription = false;  // MP4: the second word is the description's
  };
  CTimecodeRendererBase(const hlx::dshow::CLSID& clsid, const hlx::dshow::GUID& major, const hlx::dshow::GUID& sub,
                        HRESULT* result);
  // False for a sample too short for its header and frame count.
  virtual bool ReadSample(const std::uint8_t* bytes, std::size_t length, SampleFields& fields) = 0;

 private:
  const hlx::dshow::GUID major_;
  const hlx::dshow::GUID sub_;
  TimecodeNotifyWindow window_ = nullptr;
  std::uint32_t message_ = 0;
  std::mutex lock_;  // held while a sample is converted and reported
  TimecodeInfoEX current_;
  BasicTimecodeInfo description_;
  TimecodeCallback callback_ = nullptr;
};

class TVRTimecodeRenderer final : public CTimecodeRendererBase, public ITVRTimecodeRenderer {
 public:
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  HRESULT NonDelegatingQueryInterface(hlx::dshow::REFIID iid, void** object) override;

  void SetNotifyWindow(TimecodeNotifyWindow window, std::uint32_t message) override {
    StoreNotifyWindow(window, message);
  }
  void SetTimecodeInfo(const BasicTimecodeInfo& info) override { StoreTimecodeInfo(info); }
  void SetCallback(TimecodeCallback callback) override { StoreCallback(callback); }

 private:
  explicit TVRTimecodeRenderer(HRESULT* result);
  bool ReadSample(const std::uint8_t* bytes, std::size_t length, SampleFields& fields) override;
};

class CRawTimecodeRenderer final : public CTimecodeRendererBase, public ICRawTimecodeRenderer {
 public:
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  HRESULT NonDelegatingQueryInterface(hlx::dshow::REFIID iid, void** object) override;

  void SetNotifyWindow(TimecodeNotifyWindow window, std::uint32_t message) override {
    StoreNotifyWindow(window, message);
  }
  void SetTimecodeInfo(const BasicTimecodeInfo& info) override { StoreTimecodeInfo(info); }
  void SetCallback(TimecodeCallback callback) override { StoreCallback(callback); }

 private:
  explicit CRawTimecodeRenderer(HRESULT* result);
  bool ReadSample(const std::uint8_t* bytes, std::size_t length, SampleFields& fields) override;
};

}  // namespace tvrflts
