#pragma once
// "Tovin VR Movie Decoder": the transform filter between the MP4 parser and
// the LUT filter. Receive only queues the compressed sample for the decode
// thread, which decodes through the H.264 or HEVC wrapper and hands the
// frames to its deliver thread. IMoveiDecodeFilter also lets the program's
// frame grab decode single frames on its own thread, outside the stream.
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/filters/CDecodeThread.h"
#include "libs/filters/QueuedTransformFilter.h"
#include "libs/filters/TVRParserOutputPin.h"
#include "platform/dshow/Transform.h"

namespace tvrflts {

inline constexpr hlx::dshow::IID IID_IMoveiDecodeFilter = hlx::com::MakeGuid("{BC264264-C65E-4534-8004-A1F3E0ACE156}");

class IMoveiDecodeFilter : public virtual hlx::com::IUnknown {
 public:
  // Leaves the list untouched.
  virtual void GetSampleTable(std::vector<std::int64_t>* list) = 0;
  virtual bool DecodeFrame(const std::uint8_t* data, std::uint32_t size, bool* produced, std::uint32_t* consumed) = 0;
  virtual std::uint32_t GetDecodeFrameSize() = 0;
  virtual bool GetDecodeFrame(FrameDataHeader* header, std::vector<std::uint8_t>* frame) = 0;
  virtual void OpenDecoder() = 0;
  virtual void CloseDecoder() = 0;
  virtual void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) = 0;
};

// The clip's video record that rides beside the format bytes of the
// parser's video type (and of every type built from it); null without one.
// `keep` holds the record while the pointer is used.
const BasicVideoInfo* ClipVideoInfo(const hlx::dshow::MediaType& type, hlx::com::ComPtr<ITVRVideoClipRecord>& keep);

// The frame kind of the decoded frames: the codec's kind refined by the
// clip's record (format code 2 or bit 30 of the flag word: X210; 4:2:0
// 8-bit: NV12; 4:2:2 10-bit: X210; any other pair keeps `kind`).
std::uint32_t RefineFrameKind(std::uint32_t kind, const BasicVideoInfo& info);

// The uncompressed video type the decoder and the LUT filter offer behind
// their input `in`: a format block with the bitmap header of the input's
// size with `bitCount` and `compression`, the input's frame time, and the
// clip's record, log flag, upstream text, codec flag and rate handed on.
hlx::dshow::MediaType UncompressedOutputType(const hlx::dshow::MediaType& in, const hlx::dshow::GUID& subtype,
                                             std::uint16_t bitCount, std::uint32_t compression);

class CMovieDecodeFilter final : public QueuedTransformFilter<CDecodeThread>, public IMoveiDecodeFilter {
 public:
  // The factory table's creation function.
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  ~CMovieDecodeFilter() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT CheckInputType(const MediaType& input) override;
  HRESULT CheckTransform(const MediaType&, const MediaType&) override { return hlx::com::S_OK; }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  HRESULT AlterQuality(const Quality& quality) override;
  HRESULT CompleteConnect(hlx::dshow::PIN_DIRECTION direction, hlx::dshow::IPin* pin) override;

  // IMoveiDecodeFilter
  void GetSampleTable(std::vector<std::int64_t>* list) override;
  bool DecodeFrame(const std::uint8_t* data, std::uint32_t size, bool* produced, std::uint32_t* consumed) override;
  std::uint32_t GetDecodeFrameSize() override;
  bool GetDecodeFrame(FrameDataHeader* header, std::vector<std::uint8_t>* frame) override;
  void OpenDecoder() override;
  void CloseDecoder() override;
  void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) override;

  // For tests.
  CDecodeThread* DecodeThread() { return thread_.get(); }
  const DecodeStreamInfo& StreamInfo() const { return *info_; }

 private:
  friend class QueuedTransformFilter<CDecodeThread>;
  CMovieDecodeFilter();
  CDecodeThread* QueueThread() override { return thread_.get(); }
  void WaitForFlushDone(CDecodeThread& thread) override { thread.FlushDone().Wait(); }

  std::unique_ptr<CDecodeThread> thread_;
  CMCDecoderBase* decoder_ = nullptr;  // owned by the decode thread once it exists
  std::unique_ptr<CMCDecoderBase> pendingDecoder_;  // until then
  std::unique_ptr<DecodeStreamInfo> info_;
  std::vector<std::uint8_t> frameBuffer_;
  FrameDataHeader frameHeader_;
  FilterNotifyCallback callback_ = nullptr;
  std::int64_t context_ = 0;
};

}  // namespace tvrflts
