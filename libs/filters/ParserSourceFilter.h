#pragma once
// The base of the two parser filters (the MP4 parser and the raw movie
// parser) and of their pins. Every pin counts in video frames and answers
// IMediaSeeking for its filter when it is the filter's seeking pin; after
// a seek the filter flushes, stops and restarts its streaming pins in one
// order, each pin starting its run with a new segment from the seeking
// pin's start. The filters and pins bring only what their clips differ
// in: how a frame is read, the media types, the buffer sizes, how far the
// video pin skips when the renderer falls behind.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/Source.h"

namespace tvrflts {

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
using hlx::dshow::REFERENCE_TIME;
using hlx::dshow::REFIID;

// The program's callback: a 32-bit code (3: the video stream ended or was
// held back) and its own context value.
using ParserCallback = void (*)(std::uint32_t code, void* user);

inline constexpr std::uint32_t kParserCallbackVideoEnded = 3;
inline constexpr std::int64_t kPositionUnbounded = 0x3FFFFFFFFFFFFFFF;
// Characters of one measurement report line buffer of the program.
inline constexpr std::size_t kReportLineChars = 256;

// The big-endian code of four characters ("avc1").
constexpr std::uint32_t ParserFourCC(const char (&c)[5]) {
  return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
         std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

// `v` held within 64 bits.
std::int64_t SaturateToInt64(__int128 v);

// A source pin that counts its positions in frames and answers
// IMediaSeeking for its filter when it is the filter's seeking pin (the
// first pin asked). Each pin says through the hooks which lock guards the
// positions, what the clip's rate and length are, and how its filter
// restarts after a seek.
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

class ParserSourceFilter;

// The renderer's lateness over its last three quality messages, and the
// video pin's skipping state: a pin that is not skipping starts when the
// average passes 10 ms; a skipping one goes on to the next key frame while
// it stays under 400 ms, skips far beyond that, and stops under 100 ms.
class LateHistory {
 public:
  enum class Skip { kNone, kNextKey, kFar };
  void Reset();
  // Adds one message's lateness (100-ns units) to the average.
  void Record(REFERENCE_TIME late);
  // What the pin does about the average (a skipping pin under 100 ms stops
  // skipping here).
  Skip Decide();
  // The pin skips from now on.
  void Skipping() { state_ = kSkipping; }

 private:
  static constexpr std::uint32_t kInTime = 0;
  static constexpr std::uint32_t kSkipping = 2;
  std::uint32_t state_ = kInTime;
  std::int32_t averageMs_ = 0;
  std::int32_t ring_[3] = {};
  int next_ = 0;
};

// A pin of a parser filter: its run's position in frames (the stream start,
// the frames delivered, the preroll counter that runs up to 0), the
// discontinuity of a run's first sample and the end of the stream.
class ParserFramePin : public TVRSeekingOutputPin {
 public:
  ParserFramePin(const char16_t* objectName, HRESULT* result, ParserSourceFilter* filter, const char16_t* pinName,
                 std::uint32_t kind);

  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  // The seek restart copies these from the seeking pin.
  void SetStartAndPreroll(std::int64_t start, std::int64_t prerollOffset);
  std::int64_t PrerollOffset() const { return prerollOffset_; }
  std::int64_t LastDeliveredFrame() const { return lastDelivered_; }
  void RestartCommand() { Run(); }
  void StopCommand() { Stop(); }

 protected:
  // A run starts: the position counts from the stream start again and the
  // new segment goes downstream.
  HRESULT OnThreadStartPlay() override;
  std::recursive_mutex& PositionLock() const override;
  bool ClaimSeeking() override;
  HRESULT RestartAfterSeek() override;
  // The buffer size this pin requests.
  virtual std::int64_t BufferBytes() const = 0;
  virtual std::int32_t BufferCount() const = 0;
  // Under the position lock as a run starts: sets the stream start from
  // the start position within the clip; the frame the segment starts at.
  virtual std::int64_t PlaceStreamStart() = 0;
  // One sample on: the preroll counter while it runs, else the count.
  void Advance();
  // The audio unit of the next sample: at a run's first sample the frame
  // position mapped onto the stream's `units`, counted on from there; at or
  // past the end the last unit once (`last`). False once that has gone.
  bool NextAudioUnit(std::int64_t units, std::int64_t& unit, bool& last);
  // Times of an audio sample of `payload` bytes of 16-bit samples (none
  // for preroll); the last unit, shorter, follows the full ones before it.
  // Then the run's first sample is marked and the position moves on.
  HRESULT StampAudioSample(IMediaSample* sample, bool preroll, bool last, std::uint64_t payload,
                           std::uint64_t channels, std::uint64_t rate);
  // Marks the run's first sample as a discontinuity once it has its times.
  void MarkDiscontinuity(IMediaSample* sample, HRESULT timed);

  ParserSourceFilter* owner_;
  std::vector<std::uint8_t> frameBuffer_;
  std::int64_t streamStart_ = 0;
  std::int64_t delivered_ = 0;
  std::int64_t prerollCounter_ = 0;
  std::int64_t prerollOffset_ = 0;
  bool discontinuity_ = true;
  bool endReached_ = false;
  const std::uint32_t kind_;
  std::int64_t lastDelivered_ = -1;
  // The audio pins' map from frames to their units.
  std::int64_t indexOffset_ = 0;
  std::uint64_t lastFullPayload_ = 0;
};

// Fills the video type's source rectangle, frame time and bitmap header
// (32-bit 'NV12' planes of the clip's size divided by the division mode:
// 0 whole, 1 half, 2 quarter, any other 0).
void WriteParserVideoHeader(MediaType& type, std::uint32_t width, std::uint32_t height, std::uint32_t division,
                            REFERENCE_TIME frameTime);
// The sub-format of the wave types of linear PCM.
inline constexpr GUID MEDIASUBTYPE_DVD_LPCM_AUDIO = hlx::com::MakeGuid("{E06D8032-DB46-11CF-B4D1-00805F6CBBEA}");
// Fills an extensible wave format of 16-bit containers.
void WriteParserWaveFormat(MediaType& type, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                           std::uint32_t validBits, const GUID& subFormat);
// The timecode pins' one type: a 4-byte format block holding 1.
HRESULT ParserTimecodeType(int position, MediaType* type, const GUID& major, const GUID& sub);

class ParserSourceFilter : public hlx::dshow::CSource, public hlx::dshow::IFileSourceFilter {
 public:
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // For the pins. The data lock serialises every frame read of the pins
  // and guards their positions and the skip target; the stream manager's
  // own lock comes after it.
  std::recursive_mutex& DataLock() { return dataLock_; }
  std::mutex& SeekingPinLock() { return seekingLock_; }
  TVRSeekingOutputPin*& SeekingPin() { return seekingPin_; }
  std::int64_t SkipTarget() const { return skipTarget_; }  // under the data lock
  void SetSkipTarget(std::int64_t frame) { skipTarget_ = frame; }
  // After a seek: flushes, stops and restarts the streaming pins; every pin
  // takes the seeking pin's start and preroll offset, so that a pin started
  // later runs in step with the others, and the skip target goes.
  HRESULT RestartPins(ParserFramePin* from);

 protected:
  ParserSourceFilter(const char16_t* name, const hlx::dshow::CLSID& clsid);

  // The body of the filter's CreateInstance: a new filter with its pins;
  // null with E_OUTOFMEMORY or E_FAIL when it or its pins cannot be made.
  template <class Filter>
  static hlx::com::CUnknown* CreateWithPins(HRESULT* result) {
    auto* filter = new (std::nothrow) Filter;
    if (!filter) {
      if (result) *result = hlx::com::E_OUTOFMEMORY;
      return nullptr;
    }
    if (!static_cast<ParserSourceFilter*>(filter)->MakePins()) {
      delete filter;
      if (result) *result = hlx::com::E_FAIL;
      return nullptr;
    }
    if (result) *result = hlx::com::S_OK;
    return filter;
  }
  // Makes the filter's pins (and what they read); false when any is missing.
  virtual bool MakePins() = 0;
  // The filter's destructor, first: the pins read the filter's locks and
  // stream manager, so they go before it; the measurement table goes too.
  void DeletePins();
  // The seek restart flushes only while `from` streams (the raw parser) or
  // always (the MP4 parser).
  virtual bool FlushesOnlyWhileStreaming() const { return false; }
  // Around the stop of a seek restart's flush.
  virtual void SetPinsFlushing(bool /*flushing*/) {}

  // The program's single-frame and group reads and the measurement report.
  // Copies `frame` into an array of exactly its size and empties it.
  static bool CopyFrameOut(std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>* buffer);
  // Copies the group list into an array of exactly its size; it empties.
  bool CopyGroupOut(std::vector<std::int64_t>* frames);
  std::int64_t TakeReportLines();
  void CopyReportLines(char16_t (*lines)[kReportLineChars]);

  std::vector<std::int64_t> groupList_;

 private:
  TVRSeekingOutputPin* seekingPin_ = nullptr;
  std::mutex seekingLock_;
  std::recursive_mutex dataLock_;
  std::int64_t skipTarget_ = 0;
  std::vector<std::u16string> reportLines_;
};

}  // namespace tvrflts
