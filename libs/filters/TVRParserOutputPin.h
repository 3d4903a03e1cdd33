#pragma once
// The three output pins of the MP4 parser filter. Every pin counts in video
// frames; the audio pin maps the frame counter onto its own units (coded
// units, or 2048-sample blocks of PCM). The one pin that answers
// IMediaSeeking for the filter restarts all three after a seek; the video
// pin also skips ahead to a later key frame when the renderer falls behind.
#include <atomic>
#include <cstdint>
#include <string>

#include "libs/filters/ParserSourceFilter.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

namespace tvrflts {

class StreamManager;
class TVRParseFilter;

// The format block of the video type and the places the decoder reads.
inline constexpr std::size_t kVideoFormatSize = 520;

// The side record of the video type: the clip's path and video record
// travel beside the format bytes, never as pointers inside them.
inline constexpr hlx::dshow::IID IID_ITVRVideoClipRecord =
    hlx::com::MakeGuid("{92881012-6BB5-47F8-B9FE-08C999A5B28E}");
class ITVRVideoClipRecord : public virtual hlx::com::IUnknown {
 public:
  virtual const std::u16string& ClipPath() const = 0;
  virtual const BasicVideoInfo& VideoInfo() const = 0;
};

class TVRParserOutputPin : public ParserFramePin {
 public:
  TVRParserOutputPin(const char16_t* objectName, HRESULT* result, TVRParseFilter* filter, const char16_t* pinName,
                     std::uint32_t kind);
  ~TVRParserOutputPin() override;

  // Set by the filter once the clip is open.
  void StreamLoaded(StreamManager* manager, std::uint32_t groupLength, std::uint32_t groupKind,
                    std::int64_t frameCount);

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override;
  void FrameRate(std::int64_t& scale, std::int64_t& duration) const override;
  std::int64_t FrameCount() const override;
  void PositionsChanged() override;
  // The start position, within the clip when it has frames; the segment
  // starts at the start position.
  std::int64_t PlaceStreamStart() override;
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
  StreamManager* manager_ = nullptr;
  std::uint32_t groupKind_ = 1;
  std::uint32_t groupLength_ = 1;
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
  LateHistory late_;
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
