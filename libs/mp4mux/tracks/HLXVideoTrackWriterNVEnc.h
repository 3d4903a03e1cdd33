#pragma once
// The HEVC video track writer on a GPU through the codec library's NVENC
// encoder, and the exported queries of the GPUs that can encode. The writer
// keeps the record keeping, temporary file and reader side of the H.264
// writer; it differs in the encoder, the pixel paths (host RGB frames or
// YCbCr images already on the device) and the parameter sets it keeps.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/codec/HLXCodecTypes.h"
#include "libs/mp4mux/tracks/HLXNVEncMemoryAllocator.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"
#include "platform/hlx_export.h"

class HLXNVEncoder;
class HLXRGBtoYCbCrConverter2;
class HLXImageObjectYCbCrDevice;
struct HLXEncodedFrameInfo;

namespace HLXVideoTrackWriterStuffs {

struct GPUInfo {
  uint32_t index;     // the host library's numbering
  char name[256];     // always terminated; longer names are cut
  uint32_t capability31;
  uint32_t capability32;
  uint32_t usable;    // non-zero when the GPU can encode with the query's parameters
};

// Points the codec library at the outside encoder host library.
HLX_EXPORT bool SetNVEncFilepath(const char16_t* path);
// Whether a GPU can encode the type (1 or 2; false for any other value).
HLX_EXPORT bool CanUseNVEnc(HLXVideoTrackWriter::ENVEncEncodeType type);
// The GPUs for a picture size and bit depth; release with FreeNVEncoderList.
HLX_EXPORT bool GetNVEncoderList(uint32_t width, uint32_t height, uint32_t bitDepth, void** list);
HLX_EXPORT uint32_t GetNVEncoderCount(const void* list);
HLX_EXPORT bool GetNVEncoderGPUInfo(const void* list, uint32_t index, GPUInfo* info);
HLX_EXPORT void FreeNVEncoderList(void* list);

// The usable GPUs for the type; false when there is none.
bool CollectUsableGPUs(std::vector<GPUInfo>& gpus, HLXVideoTrackWriter::ENVEncEncodeType type);

}  // namespace HLXVideoTrackWriterStuffs

class HLX_EXPORT HLXVideoTrackReaderWriter_NVEnc : public HLXVideoTrackReaderWriter {
 public:
  explicit HLXVideoTrackReaderWriter_NVEnc(uint32_t gpuIndex);
  HLXVideoTrackReaderWriter_NVEnc(const HLXVideoTrackReaderWriter_NVEnc&) = delete;
  HLXVideoTrackReaderWriter_NVEnc& operator=(const HLXVideoTrackReaderWriter_NVEnc&) = delete;
  ~HLXVideoTrackReaderWriter_NVEnc() override;

  // 8 bits with GOP mode 3 or 10 bits with GOP mode 2, a frame rate of the
  // GOP table, a non-zero NVENC switch and a session on the GPU.
  bool Open(const HLXVideoTrackWriterParam& param) override;
  // RGB48 frames for the 10-bit configuration.
  bool EncodeFrame48(const void* data, uint64_t stride, uint64_t size) override;
  // RGB24 frames for the 8-bit configuration.
  bool EncodeFrame(const void* data, uint64_t stride, uint64_t size) override;
  // RGB images as frames; YCbCr images of the configuration's format from
  // host memory, a device buffer of this writer's allocator or its input
  // surface. The frame index advances only for a picture the encoder took.
  bool EncodeImage(HLXImageObject* image) override;
  HLXMemoryAllocator* GetAllocator() override;
  bool Finish() override;

  uint32_t GetGPUIndex() const { return gpuIndex_; }

  // The record the encoder session is opened with for an encoded picture of
  // width x height: HEVC, GOP by mode (1 all intra, 2 fifteen I and P, else
  // the frame rate's GOP with two B pictures), CABAC off, the maximum rate
  // estimated for the size and rate (capped to 32 bits). False for a frame
  // rate outside the GOP table or a rate that cannot be estimated.
  static bool MakeEncodeParam(const HLXVideoTrackWriterParam& param, uint32_t width, uint32_t height,
                              HLXH264EncodeParam* encode);

 private:
  static std::intptr_t OnEncodedBitstream(const uint8_t* data, uint32_t size, const HLXEncodedFrameInfo* info,
                                          void* user);
  void StoreEncodedSample(const uint8_t* data, uint32_t size, const HLXEncodedFrameInfo* info);
  bool TakeParameterSets(const uint8_t* data, uint64_t size);
  // Copies a YCbCr image into an input surface image of the same frame,
  // row by row, from host or device memory.
  bool CopyIntoSurface(HLXImageObject& image, HLXImageObjectYCbCrDevice& surface, bool fromHost);
  bool SubmitInputSurface();
  void Release444Converter();

  uint32_t gpuIndex_;
  HLXNVEncoder* nvEncoder_ = nullptr;
  HLXRGBtoYCbCrConverter2* converter444_ = nullptr;
  std::unique_ptr<HLXNVEncMemoryAllocator> nvAllocator_;
  // Set when the track file was lost to a write error; the encoded samples
  // may arrive on the encoder's own thread.
  std::atomic<bool> trackLost_{false};
};
