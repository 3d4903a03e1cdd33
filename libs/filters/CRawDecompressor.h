#pragma once
// The raw decompress filter's shared state and its SDK step: the decode
// context (clip sizes, header entries and the two parameter blocks the SDK
// reads) and the decompressor, which turns one compressed frame into a
// 16-bit plane in a new SDK buffer.
#include <array>
#include <cstdint>
#include <vector>

#include "app/moviekit/KrxSdkFunc.h"
#include "libs/filters/CmtLock.h"
#include "libs/filters/FilterNotifier.h"
#include "libs/filters/RawFramePayload.h"
#include "platform/com/Results.h"

namespace tvrflts {

// The decompressor's own report of a failed KrxGetImage.
inline constexpr std::int32_t kNotifySdkImageFailed = 7;
// The sizing call of KrxCreateHeaderPack answers this with the size known.
inline constexpr KrxError kKrxPackSizeKnown = static_cast<KrxError>(0x80000025u);
// Until the output type is built, the parameter blocks name this format.
inline constexpr std::uint32_t kRawDecodeDefaultFormat = 0x10001;

struct RawDecodeContext {
  RawDecodeContext();

  std::uint32_t compression = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t videoProperty = 0;  // the clip's sample entry code
  std::uint64_t frameCount = 0;
  std::uint32_t reductionMode = 0;  // 0 full, 1 half, 2 quarter
  std::uint32_t dropMode = 0;       // 0 and 1 drop late frames
  std::uint32_t fullWidth = 0;
  std::uint32_t fullHeight = 0;
  std::uint8_t priority = 0;
  CmtLock lock;  // the decompressor's use of the context and the option word
  std::uint32_t memoryKind = kKrxMemoryKindHost;
  std::array<RawHeaderEntry, kRawHeaderEntryCount> entries{};
  std::array<std::vector<std::uint8_t>, kRawHeaderEntryCount> entryData;
  KrxDevelopRecord image;   // 112 bytes
  KrxDecodeRecord output;   // 64 bytes; word 15 the output option
  std::vector<std::uint8_t> lastMetadata;

  // Copies kind, size and data of each entry into the context's buffers.
  void SetEntries(const RawHeaderEntry* given);
  void SetFormat(std::uint32_t formatId);
};

class CRawDecompressor {
 public:
  explicit CRawDecompressor(RawDecodeContext* context) : context_(context) {}
  CRawDecompressor(const CRawDecompressor&) = delete;
  CRawDecompressor& operator=(const CRawDecompressor&) = delete;
  virtual ~CRawDecompressor();

  void SetSdk(const KrxSdkFunc& sdk) { sdk_ = sdk; }
  const KrxSdkFunc& Sdk() const { return sdk_; }
  void SetErrorCallback(FilterNotifyCallback callback, std::int64_t context) { notifier_.Set(callback, context); }
  // KrxCreateProcessRef for decompression of the context's format; the
  // SDK's answer (traced when not 0).
  KrxError CreateProcessRef();
  // Releases the process reference when there is one.
  void ReleaseProcessRef();
  void* ProcessRef() const { return process_; }

  // Decompresses `size` bytes at `data` into a new SDK buffer of
  // (height + 1) x pitch bytes, pitch = 2 x width of the output size.
  // *decoded receives the buffer only when *decodedSize is not 0; on every
  // other path the buffer is freed here. The header pack is always freed.
  // E_FAIL when the buffer or the pack cannot be had or KrxGetImage fails.
  hlx::com::HRESULT Decompress(const void* data, std::uint32_t size, void** decoded, std::uint32_t* decodedSize,
                               const RawHeaderEntry* entries, std::uint32_t* width, std::uint32_t* height);

 private:
  RawDecodeContext* context_;
  KrxSdkFunc sdk_;
  void* process_ = nullptr;
  FilterNotifier notifier_;
};

}  // namespace tvrflts
