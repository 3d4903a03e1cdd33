#pragma once
// The three output pins of the MP4 parser filter. Every pin counts in video
// frames; the audio pin maps the frame counter onto its own units (coded
// units, or 2048-sample blocks of PCM). The one pin that answers
// IMediaSeeking for the filter restarts all three after a seek; the video
// pin also skips ahead to a later key frame when the renderer falls behind.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "platform/dshow/Source.h"

namespace tvrflts {

class StreamManager;
class TVRParseFilter;

using hlx::dshow::ALLOCATOR_PROPERTIES;
using hlx::dshow::DWORD;
using hlx::dshow::GUID;
using hlx::dshow::HRESULT;
using hlx::dshow::IBaseFilter;
using hlx::dshow::IMediaSample;
using hlx::dshow::IMemAllocator;
using hlx::dshow::LONGLONG;
using hlx::dshow::MediaType;
using hlx::dshow::Quality;
using hlx::dshow::REFIID;

// The program's callback: a 32-bit code (3: the video stream ended or was
// held back) and its own context value.
using ParserCallback = void (*)(std::uint32_t code, void* user);

inline constexpr std::uint32_t kParserCallbackVideoEnded = 3;
// The format block of the video type and the places the decoder reads.
inline constexpr std::size_t kVideoFormatSize = 520;
inline constexpr std::int64_t kPositionUnbounded = 0x3FFFFFFFFFFFFFFF;

// The side record of the video type: the clip's path and video record
// travel beside the format bytes, never as pointers inside them.
inline constexpr hlx::dshow::IID IID_ITVRVideoClipRecord =
    hlx::com::MakeGuid("{92881012-6BB5-47F8-B9FE-08C999A5B28E}");
class ITVRVideoClipRecord : public virtual hlx::com::IUnknown {
 public:
  virtual const std::u16string& ClipPath() const = 0;
  virtual const BasicVideoInfo& VideoInfo() const = 0;
};

// A source pin that counts its positions in frames and answers
// IMediaSeeking for its filter when it is the filter's seeking pin (the
// first pin asked). The MP4 and the raw parsers' pins share it; each says
// through the hooks which lock guards the positions, what the clip's rate
// and length are, and how its filter restarts after a seek.
class TVRSeekingOutputPin : public hlx::dshow::CSourceStream, public hlx::dshow::IMediaSeeking {
 public:
  TVRSeekingOutputPin(const char16_t* objectName, HRESULT* result, hlx::dshow::CSource* filter,
                      const char16_t* pinName);

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // IMediaSeeking
  HRESULT GetCapabilities(DWORD* capabilities) override;
  HRESULT CheckCapabilities(DWORD* capabilities) override;
  HRESULT IsFormatSupported(const GUID* format) override;
  HRESULT QueryPreferredFormat(GUID* format) override;
  HRESULT GetTimeFormat(GUID* format) override;
  HRESULT IsUsingTimeFormat(const GUID* format) override;
  HRESULT SetTimeFormat(const GUID* format) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                            const GUID* sourceFormat) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  HRESULT SetRate(double rate) override;
  HRESULT GetRate(double* rate) override;
  HRESULT GetPreroll(LONGLONG* preroll) override;

  std::int64_t StartPosition() const { return start_; }

 protected:
  // The lock that guards the positions (the filter's frame-read lock).
  virtual std::recursive_mutex& PositionLock() const = 0;
  // Makes this pin the filter's seeking pin when there is none yet; true
  // when it is that pin.
  virtual bool ClaimSeeking() = 0;
  // The frame rate as time scale and frame duration (1/1 when unknown).
  virtual void FrameRate(std::int64_t& scale, std::int64_t& duration) const = 0;
  virtual std::int64_t FrameCount() const = 0;
  // Under the position lock, after SetPositions has set new positions.
  virtual void PositionsChanged() {}
  // After a seek with current positioning: restarts the filter's pins.
  virtual HRESULT RestartAfterSeek() = 0;
  // 100-ns units of `frames` frames.
  std::int64_t FramesToTime(std::int64_t frames) const;
  std::int64_t TimeToFrames(std::int64_t time) const;

  GUID timeFormat_;
  std::int64_t stop_ = kPositionUnbounded;
  std::int64_t start_ = 0;
  std::int64_t duration_ = kPositionUnbounded;
  double rate_ = 1.0;
  DWORD capabilities_ = 55;
};

class TVRParserOutputPin : public TVRSeekingOutputPin {
 public:
  TVRParserOutputPin(const char16_t* objectName, HRESULT* result, TVRParseFilter* filter, const char16_t* pinName,
                     std::uint32_t kind);
  ~TVRParserOutputPin() override;

  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  // Set by the filter once the clip is open.
  void StreamLoaded(StreamManager* manager, std::uint32_t groupLength, std::uint32_t groupKind,
                    std::int64_t frameCount);
  // The seek restart copies these from the seeking pin.
  void SetStartAndPreroll(std::int64_t start, std::int64_t prerollOffset);
  std::int64_t PrerollOffset() const { return prerollOffset_; }
  std::int64_t LastDeliveredFrame() const { return lastDelivered_; }
  void RestartCommand() { Run(); }
  void StopCommand() { Stop(); }

 protected:
  HRESULT OnThreadStartPlay() override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  std::recursive_mutex& PositionLock() const override;
  bool ClaimSeeking() override;
  void FrameRate(std::int64_t& scale, std::int64_t& duration) const override;
  std::int64_t FrameCount() const override;
  void PositionsChanged() override;
  HRESULT RestartAfterSeek() override;
  // The buffer size this pin requests.
  virtual std::int64_t BufferBytes() const = 0;
  virtual std::int32_t BufferCount() const = 0;
  // Copies the first `bytes` of the sample buffer into `sample`: S_FALSE
  // when they do not fit (the stream ends as after a failed read), the
  // sample's own error when it refuses.
  HRESULT CopyOut(IMediaSample* sample, std::size_t bytes);
  // One frame-numbered sample (video and timecode): `video` applies the
  // skip target, the sync flag and the preroll exception of the last frame
  // but one.
  HRESULT FillFrameSample(IMediaSample* sample, bool video);
  bool IsSyncFrame(std::int64_t frame) const;

  TVRParseFilter* parser_;
  std::int64_t streamStart_ = 0;
  std::vector<std::uint8_t> sampleBuffer_;
  std::int64_t delivered_ = 0;
  std::int64_t prerollCounter_ = 0;
  std::int64_t prerollOffset_ = 0;
  bool discontinuity_ = true;
  StreamManager* manager_ = nullptr;
  bool endReached_ = false;
  std::uint32_t kind_;
  std::uint32_t groupKind_ = 1;
  std::uint32_t groupLength_ = 1;
  std::int64_t lastDelivered_ = -1;
};

class TVRVideoOutputPin final : public TVRParserOutputPin {
 public:
  TVRVideoOutputPin(HRESULT* result, TVRParseFilter* filter);
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  HRESULT Notify(IBaseFilter* sender, Quality quality) override;

  void SetDivisionMode(std::uint32_t mode) { divisionMode_ = mode; }
  void SetHold(bool hold) { hold_ = hold; }
  void SetCallback(ParserCallback callback, void* user) {
    callback_ = callback;
    user_ = user;
  }

 protected:
  HRESULT OnThreadStartPlay() override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  std::int64_t BufferBytes() const override;
  std::int32_t BufferCount() const override;

 private:
  std::uint32_t codec_;
  std::uint32_t divisionMode_ = 0;
  std::uint32_t qualityState_ = 0;
  std::int32_t averageLateMs_ = 0;
  std::int32_t lateRing_[3] = {};
  int ringIndex_ = 0;
  std::atomic<bool> hold_{false};
  ParserCallback callback_ = nullptr;
  void* user_ = nullptr;
};

class TVRAudioOutputPin final : public TVRParserOutputPin {
 public:
  TVRAudioOutputPin(HRESULT* result, TVRParseFilter* filter);
  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  void SetCallback(ParserCallback callback, void* user) {
    callback_ = callback;
    user_ = user;
  }

 protected:
  HRESULT OnThreadCreate() override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  std::int64_t BufferBytes() const override;
  std::int32_t BufferCount() const override { return 30; }

 private:
  std::int64_t UnitCount() const;

  std::int64_t indexOffset_ = 0;
  std::uint64_t lastFullBlock_ = 0;
  ParserCallback callback_ = nullptr;
  void* user_ = nullptr;
};

class TVRTimecodeOutputPin final : public TVRParserOutputPin {
 public:
  TVRTimecodeOutputPin(HRESULT* result, TVRParseFilter* filter);
  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT GetMediaType(int position, MediaType* type) override;

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override;
  std::int64_t BufferBytes() const override { return 512; }
  std::int32_t BufferCount() const override { return 30; }
};

}  // namespace tvrflts
