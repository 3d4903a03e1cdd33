#pragma once
// The output pins of the raw movie parser. Every pin counts in video
// frames on the parser pins' base (ParserFramePin); the one that answers
// IMediaSeeking restarts all of them after a seek.
//
// The video pin delivers reference-form payloads: the compressed frame
// stays in a raw SDK buffer and only its pointer travels in the sample. A
// downstream input that answers S_OK to Receive has taken the buffer and
// returns it through KRXStatic; a sample the downstream does not take
// (flushing, stopped, refused) is returned by the pin itself, so every SDK
// buffer is released exactly once.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "libs/filters/ParserSourceFilter.h"

namespace tvrflts {

class CRawParseFilter;
class CRawStreamManager;

// The raw video subtype's format block and the places the raw decompress
// filter reads.
inline constexpr std::size_t kRawVideoFormatSize = 256;
inline constexpr std::size_t kRawVideoBufferBytes = 204840;
inline constexpr std::uint32_t kRawPinVideo = 1;
inline constexpr std::uint32_t kRawPinAudio = 2;
inline constexpr std::uint32_t kRawPinTimecode = 4;

// The side record of the raw video type: the clip path travels beside the
// format bytes, never as a pointer inside them.
inline constexpr hlx::dshow::IID IID_ICRawClipRecord = hlx::com::MakeGuid("{5B0C6E1D-3A27-4F8E-9D41-7C2A9E0B5F13}");
class ICRawClipRecord : public virtual hlx::com::IUnknown {
 public:
  virtual const std::u16string& ClipPath() const = 0;
};

class CRawParserOutputPin : public ParserFramePin {
 public:
  CRawParserOutputPin(const char16_t* objectName, HRESULT* result, CRawParseFilter* filter, const char16_t* pinName,
                      std::uint32_t kind);
  ~CRawParserOutputPin() override;

  // Set by the filter once the clip is open: frame count as duration and
  // stop, start 0. E_FAIL without a stream manager.
  HRESULT StreamLoaded(CRawStreamManager* manager);

 protected:
  // The video delivery: one reference-form payload of the next frame.
  HRESULT FillBuffer(IMediaSample* sample) override;
  void FrameRate(std::int64_t& scale, std::int64_t& duration) const override;
  std::int64_t FrameCount() const override;
  // The start position, or the last frame from there on (-1 without
  // frames); the segment starts where the stream does.
  std::int64_t PlaceStreamStart() override;
  // The next frame index under the index and end rules; false at the end.
  bool NextFrame(std::int64_t& index);
  // Start and stop times of the delivered count, and the first sample's
  // discontinuity.
  HRESULT StampFrame(IMediaSample* sample);
  bool IsSyncFrame(std::int64_t index) const;

  CRawParseFilter* parser_;
  CRawStreamManager* manager_ = nullptr;
  std::uint32_t keyFrameMode_ = 0;
  std::uint32_t keyFramePeriod_ = 1;
};

class CRawVideoOutputPin final : public CRawParserOutputPin {
 public:
  CRawVideoOutputPin(HRESULT* result, CRawParseFilter* filter);
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  HRESULT Notify(IBaseFilter* sender, Quality quality) override;
  // A sample the downstream does not take gives its SDK buffer back here.
  HRESULT Deliver(IMediaSample* sample) override;

  void SetReductionMode(std::uint32_t mode) { reductionMode_ = mode; }
  void SetVideoStopped(bool stopped) { videoStopped_ = stopped; }
  void SetFlushing(bool flushing) { flushing_ = flushing; }
  void SetEndCallback(ParserCallback callback, void* user) {
    callback_ = callback;
    user_ = user;
  }

 protected:
  HRESULT OnThreadStartPlay() override;
  HRESULT FillBuffer(IMediaSample* sample) override;
  std::int64_t BufferBytes() const override;
  std::int32_t BufferCount() const override;

 private:
  LateHistory late_;
  std::uint32_t codec_;
  std::atomic<std::uint32_t> reductionMode_{0};
  std::atomic<bool> flushing_{false};
  std::atomic<bool> videoStopped_{false};
  std::atomic<ParserCallback> callback_{nullptr};
  std::atomic<void*> user_{nullptr};
};

class CRawTimecodeOutputPin final : public CRawParserOutputPin {
 public:
  CRawTimecodeOutputPin(HRESULT* result, CRawParseFilter* filter);
  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT GetMediaType(int position, MediaType* type) override;

 protected:
  HRESULT FillBuffer(IMediaSample* sample) override;
  std::int64_t BufferBytes() const override { return 512; }
  std::int32_t BufferCount() const override { return 30; }
};

}  // namespace tvrflts
