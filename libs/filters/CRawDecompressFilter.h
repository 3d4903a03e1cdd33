#pragma once
// "Tovin RAW Movie Decompress Filter": between the raw parser and the raw
// developer. Receive only queues the reference-form payload for the raw
// decode thread, which decompresses each frame into a 16-bit plane in SDK
// memory and hands a reference-form payload of it to the raw deliver
// thread. IRawDecompressFilter gives the program the SDK table, the clip's
// header entries, the output option and single-frame decompression for its
// calibration grab.
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/filters/CRawDecodeThread.h"
#include "libs/filters/QueuedTransformFilter.h"
#include "platform/dshow/Transform.h"

namespace tvrflts {

inline constexpr hlx::dshow::IID IID_IRawDecompressFilter =
    hlx::com::MakeGuid("{71B0A965-3A0E-4072-9204-46FF7B2A5FD5}");

class IRawDecompressFilter : public virtual hlx::com::IUnknown {
 public:
  virtual std::int32_t Reserved3() = 0;
  virtual void Reserved4() = 0;
  virtual void Reserved5() = 0;
  virtual void Reserved6() = 0;
  virtual void SetHeaderEntries(const RawHeaderEntry* entries) = 0;
  virtual void SetDecodeOption(std::uint32_t option) = 0;
  // Decompresses one copied-form payload on the caller's thread.
  virtual void DecompressFrame(const std::vector<std::uint8_t>& payload) = 0;
  virtual std::uint64_t GetDecompressDataSize() = 0;
  // Copies into an array of exactly that size and empties the filter's.
  virtual bool GetDecompressDataBuffer(std::vector<std::uint8_t>* buffer) = 0;
  virtual void StopDecoding() = 0;
  virtual void CreateProcessRef(KrxSdkFunc sdk) = 0;
  virtual void SetErrorCallback(FilterNotifyCallback callback, std::int64_t context) = 0;
};

// The 256-byte raw video format block: its places the raw filters read.
namespace rawformat {
inline constexpr std::size_t kSize = 256;
inline constexpr std::size_t kAvgTimePerFrame = 40;
inline constexpr std::size_t kBiSize = 72;
inline constexpr std::size_t kBiWidth = 76;
inline constexpr std::size_t kBiHeight = 80;
inline constexpr std::size_t kBiPlanes = 84;
inline constexpr std::size_t kBiBitCount = 86;
inline constexpr std::size_t kBiCompression = 88;
inline constexpr std::size_t kValue112 = 112;
inline constexpr std::size_t kReductionMode = 116;
inline constexpr std::size_t kWord120 = 120;
inline constexpr std::size_t kMetadataRecord = 160;  // 16 bytes
inline constexpr std::size_t kVideoDescription = 176;  // 64 bytes
inline constexpr std::size_t kVideoWidth = kVideoDescription + 8;
inline constexpr std::size_t kVideoHeight = kVideoDescription + 12;
inline constexpr std::size_t kVideoFrameCount = kVideoDescription + 16;
inline constexpr std::size_t kVideoCodec = kVideoDescription + 4;
inline constexpr std::size_t kFrameRate = 240;  // two words
inline constexpr std::size_t kFormatId = 248;
}  // namespace rawformat

inline constexpr std::int32_t kRawDecompressBufferBytes = 304872;

// The output pin of the raw transform filters: a sample the downstream
// input does not take (flushing, stopped, refused) gives its SDK buffer
// back here, as the raw parser's video pin does; one it takes is the
// downstream's to return.
class CRawPayloadOutputPin final : public hlx::dshow::CTransformOutputPin {
 public:
  CRawPayloadOutputPin(CTransformFilter* filter, HRESULT* result)
      : CTransformOutputPin(u"Transform output pin", filter, result, u"XForm Out") {}
  HRESULT Deliver(hlx::dshow::IMediaSample* sample) override;
};

class CRawDecompressFilter final : public QueuedTransformFilter<CRawDecodeThread>, public IRawDecompressFilter {
 public:
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  ~CRawDecompressFilter() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT Transform(IMediaSample*, IMediaSample*) override { return hlx::com::E_UNEXPECTED; }
  HRESULT CheckInputType(const MediaType& input) override;
  HRESULT CheckTransform(const MediaType&, const MediaType&) override { return hlx::com::S_OK; }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  HRESULT AlterQuality(const Quality& quality) override;
  HRESULT CompleteConnect(hlx::dshow::PIN_DIRECTION direction, hlx::dshow::IPin* pin) override;

  // IRawDecompressFilter
  std::int32_t Reserved3() override { return 0; }
  void Reserved4() override {}
  void Reserved5() override {}
  void Reserved6() override {}
  void SetHeaderEntries(const RawHeaderEntry* entries) override;
  void SetDecodeOption(std::uint32_t option) override;
  void DecompressFrame(const std::vector<std::uint8_t>& payload) override;
  std::uint64_t GetDecompressDataSize() override { return frame_.size(); }
  bool GetDecompressDataBuffer(std::vector<std::uint8_t>* buffer) override;
  void StopDecoding() override;
  void CreateProcessRef(KrxSdkFunc sdk) override;
  void SetErrorCallback(FilterNotifyCallback callback, std::int64_t context) override;

  // For tests.
  CRawDecodeThread* DecodeThread() { return thread_.get(); }
  RawDecodeContext& Context() { return *context_; }

 private:
  friend class QueuedTransformFilter<CRawDecodeThread>;
  CRawDecompressFilter();
  CRawDecodeThread* QueueThread() override { return thread_.get(); }
  void WaitForFlushDone(CRawDecodeThread& thread) override { thread.WaitForFlushDone(); }

  std::unique_ptr<CRawDecodeThread> thread_;
  std::unique_ptr<RawDecodeContext> context_;
  CRawDecompressor* decompressor_ = nullptr;  // owned by the decode thread
  std::vector<std::uint8_t> frame_;
  FilterNotifyCallback callback_ = nullptr;
  std::int64_t callbackContext_ = 0;
};

}  // namespace tvrflts
