#pragma once
// HEVC encoder on an NVIDIA GPU, through the outside GPU encoder host
// library (libGpuEncBridge.so). The statics load the host and list the GPUs
// that can encode a given parameter record; an encoder object opens a
// session on one GPU, takes pictures from host memory or from the host's
// input surface, and hands each encoded picture (Annex B) to its callback.
#include <cstdint>
#include <memory>

#include "libs/codec/HLXCodecTypes.h"
#include "libs/codec/HLXH264VideoEncoder.h"
#include "platform/hlx_export.h"
#include "platform/mf/MFObjects.h"

class HLX_EXPORT HLXNVEncoder {
 public:
  // One GPU of a list block.
  struct GPUInfo {
    std::int32_t index;                   // the GPU's number as the host counts them
    char name[256];                       // NUL-terminated; empty when the host gives none
    std::int32_t maxMacroblocks;          // largest picture in 16 x 16 blocks; -1 when not reported
    std::int32_t maxMacroblocksPerSecond;  // -1 when not reported
    std::uint8_t usable;                  // the GPU can encode with the parameters of the query
  };

  // One encoded picture: its bytes (valid for the call), their count, the
  // record of the picture and the user value. The result goes back to the
  // host, which does not interpret it.
  using OutputCallback = std::intptr_t (*)(const std::uint8_t* data, std::uint32_t size,
                                           const HLXEncodedFrameInfo* info, void* user);

  virtual ~HLXNVEncoder();

  // The Media Foundation shapes; not supported here: false and E_FAIL.
  virtual bool Initialize(const HLXH264EncodeParam& param, HLXH264VideoEncoder::OutputCallback callback,
                          void* user) = 0;
  virtual bool Encode(std::int64_t frameNumber, hlx::mf::Sample* sample) = 0;
  virtual hlx::mf::HRESULT CreateInputBuffer(std::shared_ptr<hlx::mf::MediaBuffer>& buffer) = 0;
  virtual hlx::mf::HRESULT CreateInputSample(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer,
                                             std::int64_t frameNumber,
                                             std::shared_ptr<hlx::mf::Sample>& sample) = 0;

  // Opens an encoding session on the GPU (an index of GetEncoderList's
  // numbering) for param's size, rate, GOP, bit depth and colour
  // description. Outputs reach the callback on the thread of the call that
  // produced them.
  virtual bool InitializeOnDevice(std::uint32_t gpuIndex, const HLXH264EncodeParam& param, OutputCallback callback,
                                  void* user) = 0;
  // Encodes one picture: a tightly packed host buffer of the session's
  // format (NV12 for 8 bits, 4:4:4 10-bit for 10 bits) or the pointer
  // AcquireInputSurface gave. byteCount is not read.
  virtual bool EncodeFrame(std::int64_t frameNumber, const void* picture, std::uint64_t byteCount) = 0;
  // The session's input surface (null on failure); writes its row pitch in
  // bytes. width and height are the part the caller will fill.
  virtual void* AcquireInputSurface(std::uint32_t* pitch, std::uint32_t width, std::uint32_t height) = 0;
  // Copies host to device, device to device, device to host.
  virtual bool SurfaceTransfer1(void* device, const void* host, std::uint64_t size) = 0;
  virtual bool SurfaceTransfer2(void* device, const void* deviceSource, std::uint64_t size) = 0;
  virtual bool SurfaceTransfer3(void* host, const void* device, std::uint64_t size) = 0;
  // Device memory of size bytes, and its release.
  virtual bool AllocateSurfaceBuffer(void** buffer, std::uint64_t size, std::uint64_t reserved = 0) = 0;
  virtual bool FreeSurfaceBuffer(void* buffer, std::uint64_t reserved1 = 0, std::uint64_t reserved2 = 0) = 0;
  // With a frame: encodes the picture held in the input surface under that
  // frame number. Without: ends the stream, delivering what is held.
  virtual bool Drain(bool withFrame, std::int64_t frameNumber) = 0;
  // Ends the stream; the host's result (0 success) as it is.
  virtual int Flush(std::int64_t reserved1 = 0, std::int64_t reserved2 = 0) = 0;
  // Closes the session.
  virtual void Close() = 0;
  // The input surface for reading, with the multiplexer's image-format
  // code of its pixels (5 NV12, 7 4:4:4 10-bit; otherwise left as it is).
  virtual void* QuerySurface(void* surface, std::uint64_t reserved1, std::uint64_t reserved2,
                             std::uint64_t reserved3, std::uint32_t* imageFormat) = 0;

  // Loads the host library once per process from an absolute path; later
  // calls load nothing and give the first call's result. True when the
  // library and both entry points are present.
  static bool LoadEncoderModule(const char16_t* modulePath);
  // With the host loaded, codec 2 and bit depth 8 or 10: a block (malloc)
  // of a 64-bit count and one GPUInfo per GPU, each marked usable or not for
  // param. False, with a null list, when no GPU was listed.
  static bool GetEncoderList(const HLXH264EncodeParam& param, void** list);
  static int GetEncoderCount(const void* list);
  static bool GetGPUInfo(const void* list, int index, GPUInfo* info);
  static void FreeEncoderList(void* list);
  // A new encoder, owned by the caller; null only when memory ran out.
  static HLXNVEncoder* CreateEncoder();

 protected:
  HLXNVEncoder();
  HLXNVEncoder(const HLXNVEncoder&);
  HLXNVEncoder& operator=(const HLXNVEncoder&);
};

static_assert(sizeof(HLXNVEncoder::GPUInfo) == 272);
