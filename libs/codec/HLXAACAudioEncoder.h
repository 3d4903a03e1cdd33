#pragma once
// AAC LC audio encoder: 16-bit interleaved PCM samples in, AAC access units
// out, and the MP4 audio sample entry that describes them.
#include <cstdint>
#include <memory>

#include "libs/codec/HLXCodecTypes.h"
#include "platform/hlx_export.h"
#include "platform/mf/MFObjects.h"

class HLX_EXPORT HLXAACAudioEncoder {
 public:
  // One encoded access unit (valid for the call) and the user value.
  using OutputCallback = void (*)(hlx::mf::Sample* encoded, void* user);

  virtual ~HLXAACAudioEncoder();
  virtual bool Initialize(const HLXAACEncodeParam& param, OutputCallback callback, void* user) = 0;
  // The 87-byte "mp4a" entry; a previous block in the blob is freed first.
  virtual bool GetSampleEntry(HLXSampleEntryBlob* blob) = 0;
  // Encodes one PCM sample; null ends the stream. Outputs reach the
  // callback before the call returns.
  virtual bool Encode(hlx::mf::Sample* sample) = 0;
  virtual hlx::mf::HRESULT CreateInputBuffer(std::uint32_t byteCount,
                                             std::shared_ptr<hlx::mf::MediaBuffer>& buffer) = 0;
  // A sample around the buffer, timed from its first PCM frame (100 ns units).
  virtual hlx::mf::HRESULT CreateInputSample(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer,
                                             std::uint64_t firstFrame, std::uint64_t frameCount,
                                             std::shared_ptr<hlx::mf::Sample>& sample) = 0;
  // Always 0.
  virtual std::uint32_t Reserved() = 0;

  // A new encoder, owned by the caller; null only when memory ran out.
  static HLXAACAudioEncoder* CreateEncoder();

 protected:
  HLXAACAudioEncoder();
  HLXAACAudioEncoder(const HLXAACAudioEncoder&);
  HLXAACAudioEncoder& operator=(const HLXAACAudioEncoder&);
};
