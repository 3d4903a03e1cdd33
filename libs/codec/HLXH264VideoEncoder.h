#pragma once
// H.264 video encoder: numbered NV12 pictures in, Annex B access units out
// (parameter sets in band in front of the first IDR picture), each matched
// to the picture it came from.
#include <cstdint>
#include <memory>

#include "libs/codec/HLXCodecTypes.h"
#include "platform/hlx_export.h"
#include "platform/mf/MFObjects.h"

class HLX_EXPORT HLXH264VideoEncoder {
 public:
  // One encoded picture (valid for the call; its picture-type attribute is
  // 0 for IDR), the record of its input picture, and the user value.
  using OutputCallback = void (*)(hlx::mf::Sample* encoded, const HLXEncodedFrameInfo* info, void* user);

  virtual ~HLXH264VideoEncoder();
  virtual bool Initialize(const HLXH264EncodeParam& param, OutputCallback callback, void* user) = 0;
  // Encodes one picture; a null sample ends the stream. Outputs reach the
  // callback before the call returns.
  virtual bool Encode(std::int64_t frameNumber, hlx::mf::Sample* sample) = 0;
  // A buffer for one NV12 picture of the initialised size.
  virtual hlx::mf::HRESULT CreateInputBuffer(std::shared_ptr<hlx::mf::MediaBuffer>& buffer) = 0;
  // A sample around the buffer with the time of that frame.
  virtual hlx::mf::HRESULT CreateInputSample(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer,
                                             std::int64_t frameNumber,
                                             std::shared_ptr<hlx::mf::Sample>& sample) = 0;

  // A new encoder, owned by the caller; null only when memory ran out.
  static HLXH264VideoEncoder* CreateEncoder();

 protected:
  HLXH264VideoEncoder();
  HLXH264VideoEncoder(const HLXH264VideoEncoder&);
  HLXH264VideoEncoder& operator=(const HLXH264VideoEncoder&);
};
