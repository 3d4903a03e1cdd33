/*
 * Encodes video frames to HEVC on an NVIDIA GPU and stores the encoder's output in the track's
 * temporary file, one record per sample. Free functions first list the GPUs and pick a usable one;
 * Open then builds converters, encoder session, allocator and file, in that order. RGB frames are
 * converted on the CPU and handed over as buffers, while NV12 or 4:4:4 images are copied into an
 * encoder surface or are already in one. Output returns through a callback that appends to the
 * file and records. A lost file sets a flag that makes later encode calls fail, and Finish flushes
 * the encoder before closing the file.
 */
#include "libs/mp4mux/tracks/HLXVideoTrackWriterNVEnc.h"

#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/codec/HLXNVEncoder.h"
#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/mp4mux/tracks/CMP4SizeCalculator.h"
#include "libs/mp4mux/tracks/HLXTrackFiles.h"
#include "platform/text/Text.h"

namespace {

// HEVC numbers its NAL unit types apart from H.264, so these match only units split with the hevc
// argument set to true.
constexpr uint32_t kHEVCNalVPS = 32;
constexpr uint32_t kHEVCNalSPS = 33;
constexpr uint32_t kHEVCNalPPS = 34;
constexpr int32_t kPictureIDR = 3;  // picture type of the encoder's output records
// The GOP length of the 10-bit I and P configuration at every frame rate.
constexpr uint32_t kIPGOPLength = 15;

const char* RangeName(uint8_t full) { return full != 0 ? "FullRange" : "VideoRange"; }

// The parameters the GPU list is asked with.
HLXH264EncodeParam QueryParam(uint32_t width, uint32_t height, uint32_t bitDepth) {
  HLXH264EncodeParam param;
  param.width = width;
  param.height = height;
  param.layout = 1;
  param.frameRateNum = 30000;
  param.frameRateDen = 1001;
  param.codec = 2;
  param.reserved1 = 0;
  param.reserved2 = 0;
  param.profile = 2;
  param.gopSize = 1;
  param.bFrames = bitDepth == 8 ? 2 : 0;
  param.cabac = 1;
  param.colorPrimaries = 1;
  param.transferCharacteristics = 1;
  param.matrixCoefficients = 1;
  param.fullRange = 0;
  param.averageRatio = 80;
  param.bitDepth = bitDepth;
  param.nvencMode = 0;
  param.nvencModeValue = 0;
  return param;
}

}  // namespace

namespace HLXVideoTrackWriterStuffs {

// A null path is refused before the module loader is reached.
bool SetNVEncFilepath(const char16_t* path) { return path != nullptr && HLXNVEncoder::LoadEncoderModule(path); }

// On success the caller owns the list and has to give it back through FreeNVEncoderList.
bool GetNVEncoderList(uint32_t width, uint32_t height, uint32_t bitDepth, void** list) {
  if (list == nullptr) return false;
  return HLXNVEncoder::GetEncoderList(QueryParam(width, height, bitDepth), list);
}

// A zero or negative count becomes 0; cast directly, -1 would turn into 4294967295 and send a loop
// over the list far past its end.
uint32_t GetNVEncoderCount(const void* list) {
  int count = HLXNVEncoder::GetEncoderCount(list);
  return count > 0 ? static_cast<uint32_t>(count) : 0;
}

bool GetNVEncoderGPUInfo(const void* list, uint32_t index, GPUInfo* info) {
  // The encoder takes a signed index, so a value above INT32_MAX is refused here rather than
  // turned negative by the cast below.
  if (info == nullptr || index > INT32_MAX) return false;
  HLXNVEncoder::GPUInfo gpu{};
  if (!HLXNVEncoder::GetGPUInfo(list, static_cast<int>(index), &gpu)) return false;
  info->index = static_cast<uint32_t>(gpu.index);
  // Forces a terminator into the last byte, so that the bounded copy finds an end even when the
  // name fills its whole array.
  gpu.name[sizeof gpu.name - 1] = '\0';
  hlx::text::CopyBounded(info->name, sizeof info->name, gpu.name);
  info->capability31 = static_cast<uint32_t>(gpu.maxMacroblocks);
  info->capability32 = static_cast<uint32_t>(gpu.maxMacroblocksPerSecond);
  info->usable = gpu.usable;
  return true;
}

void FreeNVEncoderList(void* list) { HLXNVEncoder::FreeEncoderList(list); }

// Refills gpus with the usable entries in list order and is false when none is left. The vector is
// cleared first, so no entry of an earlier call survives a failure.
bool CollectUsableGPUs(std::vector<GPUInfo>& gpus, HLXVideoTrackWriter::ENVEncEncodeType type) {
  gpus.clear();
  // Zero stands for a type that is neither of the two known ones; such a type is refused before a
  // list is requested.
  uint32_t bitDepth = 0;
  if (type == HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB) bitDepth = 8;
  if (type == HLXVideoTrackWriter::eNVEncEncodeType_HEVC10_IP) bitDepth = 10;
  if (bitDepth == 0) return false;
  void* list = nullptr;
  // The largest picture an export makes.
  if (!GetNVEncoderList(8192, 4096, bitDepth, &list)) return false;
  const uint32_t count = GetNVEncoderCount(list);
  for (uint32_t i = 0; i < count; ++i) {
    GPUInfo info{};
    if (GetNVEncoderGPUInfo(list, i, &info) && info.usable != 0) gpus.push_back(info);
  }
  // The entries were copied by value into gpus, so the list can go before they are used.
  FreeNVEncoderList(list);
  return !gpus.empty();
}

// Answers by building and freeing a whole GPU list, so each call costs a full query; nothing is
// cached.
bool CanUseNVEnc(HLXVideoTrackWriter::ENVEncEncodeType type) {
  if (type != HLXVideoTrackWriter::eNVEncEncodeType_HEVC10_IP && type != HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB)
    return false;
  std::vector<GPUInfo> gpus;
  return CollectUsableGPUs(gpus, type);
}

}  // namespace HLXVideoTrackWriterStuffs

HLXVideoTrackWriter* HLXVideoTrackWriter::CreateWriterUsingNVEncoder(ENVEncEncodeType type) {
  std::vector<HLXVideoTrackWriterStuffs::GPUInfo> gpus;
  if (!HLXVideoTrackWriterStuffs::CollectUsableGPUs(gpus, type)) return nullptr;
  // Takes the index stored in the GPU's info, not its position in gpus: if entry 0 is unusable and
  // entry 1 is usable, the front element still carries its own GPU index.
  return new (std::nothrow) HLXVideoTrackReaderWriter_NVEnc(gpus.front().index);
}

HLXVideoTrackReaderWriter_NVEnc::HLXVideoTrackReaderWriter_NVEnc(uint32_t gpuIndex) : gpuIndex_(gpuIndex) {}

HLXVideoTrackReaderWriter_NVEnc::~HLXVideoTrackReaderWriter_NVEnc() {
  // Every image of the allocator is gone by now; the allocator goes before
  // the encoder that serves it.
  nvAllocator_.reset();
  Release444Converter();
  delete nvEncoder_;
  nvEncoder_ = nullptr;
}

// Resetting the pointer lets Open, Finish and the destructor each call this without deleting
// twice.
void HLXVideoTrackReaderWriter_NVEnc::Release444Converter() {
  delete converter444_;
  converter444_ = nullptr;
}

// Translates the track parameters into the encoder's; width and height are those of the encoded
// picture, with both views included. The result is built in a local and assigned at the end, so
// *encode is untouched when false is returned.
bool HLXVideoTrackReaderWriter_NVEnc::MakeEncodeParam(const HLXVideoTrackWriterParam& param, uint32_t width,
                                                      uint32_t height, HLXH264EncodeParam* encode) {
  if (encode == nullptr) return false;
  HLXH264EncodeParam out;
  uint32_t gopLength = 0;
  if (!HLXVideoTrackWriter::GetGOPLength(param.rateNumerator, param.rateDenominator, &gopLength)) return false;
  out.width = width;
  out.height = height;
  out.layout = param.layout;
  out.frameRateNum = param.rateNumerator;
  out.frameRateDen = param.rateDenominator;
  out.codec = 2;
  out.reserved1 = 0;
  out.reserved2 = 0;
  out.profile = 2;
  switch (param.gopMode) {
    case 1:
      out.gopSize = 1;
      out.bFrames = 0;
      break;
    case 2:
      out.gopSize = kIPGOPLength;
      out.bFrames = 0;
      break;
    // Mode 3 and any unlisted value get the frame-rate-dependent GOP with two B frames.
    default:
      out.gopSize = gopLength;
      out.bFrames = 2;
      break;
  }
  out.cabac = 0;
  out.colorPrimaries = param.colourPrimaries;
  out.transferCharacteristics = param.transferCharacteristics;
  out.matrixCoefficients = param.matrixCoefficients;
  out.fullRange = param.ycbcrFullRange;
  out.averageRatio = 0;
  out.bitDepth = param.bitDepth;
  uint64_t maxBitRate = 0;
  if (!EstimateHEVCBitRate(width, height, param.rateNumerator, param.rateDenominator, param.bitDepth,
                           &maxBitRate)) {
    return false;
  }
  out.nvencMode = param.nvencSwitch;
  // The estimate has 64 bits and the field 32, so it is capped: 5000000000 is passed as 4294967295
  // instead of wrapping to 705032704.
  out.nvencModeValue = maxBitRate > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(maxBitRate);
  *encode = out;
  return true;
}

// Prepares a new track and may be called again on the same writer. The steps depend on each other:
// the allocator needs an initialized encoder, and the counters and file are reset last, once the
// session stands. After a false return the writer may hold part of the new state, since param_ and
// the converters are replaced early.
bool HLXVideoTrackReaderWriter_NVEnc::Open(const HLXVideoTrackWriterParam& param) {
  param_ = param;
  if (param_.nvencSwitch == 0) return false;
  // Two combinations pass: 8 bits with GOP mode 3 and 10 bits with mode 2. For example, 8 bits
  // with mode 2 fails, and so does 10 bits with mode 3.
  if (param_.bitDepth == 8 ? param_.gopMode != 3 : (param_.bitDepth != 10 || param_.gopMode != 2)) return false;
  const uint32_t width = GetEncodedWidth();
  const uint32_t height = GetEncodedHeight();
  const uint32_t matrix = param_.matrixCoefficients == 9 ? 2 : 1;
  const bool rgbFull = param_.rgbFullRange != 0;
  const bool ycbcrFull = param_.ycbcrFullRange != 0;

  Release444Converter();
  // Made for 8-bit tracks too, because EncodeFrame takes its NV12 buffers from this converter. One
  // thread counts as none here, whereas the NV12 converter below uses its threaded form from one
  // thread upward.
  converter444_ = param_.converterThreads < 2
                      ? CreateRGBtoYCbCrConverter2(width, height, matrix, rgbFull, ycbcrFull)
                      : CreateRGBtoYCbCrThreadConverter2(param_.converterThreads, width, height, matrix, rgbFull,
                                                         ycbcrFull);
  DebugPrint("RGBtoYCbCrConverter RGBRange=%s YCbCrRange=%s \n", RangeName(param_.rgbFullRange),
             RangeName(param_.ycbcrFullRange));
  ReleaseConverter();
  // Mode 3 implies 8 bits after the check above, so a 10-bit track has no NV12 converter and
  // EncodeFrame refuses its frames.
  if (param_.gopMode == 3) {
    converter_ = param_.converterThreads != 0
                     ? CreateRGBtoYCbCrThreadConverter(param_.converterThreads, width, height, matrix, rgbFull, ycbcrFull)
                     : CreateRGBtoYCbCrConverter(width, height, matrix, rgbFull, ycbcrFull);
  }

  // An encoder left from an earlier Open is reused and initialized again.
  if (nvEncoder_ == nullptr) nvEncoder_ = HLXNVEncoder::CreateEncoder();
  if (nvEncoder_ == nullptr) return false;

  HLXH264EncodeParam encode;
  if (!MakeEncodeParam(param_, width, height, &encode)) return false;
  // The last argument comes back as the callback's user pointer, so this object must stay at its
  // address for as long as the encoder can deliver output.
  if (!nvEncoder_->InitializeOnDevice(gpuIndex_, encode, &HLXVideoTrackReaderWriter_NVEnc::OnEncodedBitstream, this))
    return false;

  nvAllocator_ = std::make_unique<HLXNVEncMemoryAllocator>(nvEncoder_, width, height);
  // Without the surface pitch no device picture can be laid out.
  if (nvAllocator_->GetSurfacePitch() == 0) return false;

  // Emptying the records also makes StoreEncodedSample look for parameter sets in the next output.
  records_.clear();
  vps_.clear();
  sps_.clear();
  pps_.clear();
  fileLength_ = 0;
  trackLost_.store(false);
  if (!track_.Create()) return false;
  submitted_ = 0;
  return true;
}

bool HLXVideoTrackReaderWriter_NVEnc::EncodeFrame(const void* data, uint64_t stride, uint64_t size) {
  // A track file lost to a write error (a full disk, the file-size limit)
  // ends the encoding at the next frame: nothing later could be stored.
  if (trackLost_.load()) return false;
  // Packed 8-bit RGB takes 3 bytes per pixel; HoldsFrame checks stride and size against the
  // encoded picture before anything is read.
  if (nvEncoder_ == nullptr || converter444_ == nullptr || converter_ == nullptr || param_.bitDepth != 8 ||
      !HoldsFrame(data, stride, size, 3)) {
    return false;
  }
  size_t bytes = 0;
  uint8_t* picture = converter444_->AllocateNV12Buffer(&bytes);
  if (picture == nullptr) return false;
  // A failed conversion skips the encoder. The frame number advances only on success, so a frame
  // that fails leaves no gap: the next one is submitted under the same number.
  bool ok = converter_->ConvertRGBtoNV12Buffer(static_cast<const uint8_t*>(data), stride, picture) &&
            nvEncoder_->EncodeFrame(submitted_, picture, bytes);
  // Reached on success and failure alike, so the buffer goes back to the converter that allocated
  // it.
  converter444_->ReleaseBuffer(picture);
  if (ok) ++submitted_;
  return ok;
}

bool HLXVideoTrackReaderWriter_NVEnc::EncodeFrame48(const void* data, uint64_t stride, uint64_t size) {
  if (trackLost_.load()) return false;
  // Three 16-bit components make 6 bytes per pixel. Unlike EncodeFrame, this path needs no NV12
  // converter.
  if (nvEncoder_ == nullptr || converter444_ == nullptr || param_.bitDepth != 10 || !HoldsFrame(data, stride, size, 6))
    return false;
  size_t bytes = 0;
  uint8_t* picture = converter444_->Allocate444Buffer16(&bytes);
  if (picture == nullptr) return false;
  bool ok = converter444_->ConvertRGB48toYCbCr444_10(static_cast<const uint8_t*>(data), stride, picture) &&
            nvEncoder_->EncodeFrame(submitted_, picture, bytes);
  converter444_->ReleaseBuffer(picture);
  if (ok) ++submitted_;
  return ok;
}

// Encodes what the encoder's input surface holds, with submitted_ as the frame number. The picture
// has to be complete in the surface before the call.
bool HLXVideoTrackReaderWriter_NVEnc::SubmitInputSurface() {
  if (nvEncoder_ == nullptr || !nvEncoder_->Drain(true, submitted_)) return false;
  ++submitted_;
  return true;
}

// Copies a whole picture, row padding aside, into an encoder surface of the same width and height.
// A false return can leave the surface partly written, so the caller must not submit it.
bool HLXVideoTrackReaderWriter_NVEnc::CopyIntoSurface(HLXImageObject& image, HLXImageObjectYCbCrDevice& surface,
                                                      bool fromHost) {
  if (image.width != surface.width || image.height != surface.height || image.GetBuffer() == nullptr ||
      surface.GetBuffer() == nullptr) {
    return false;
  }
  const bool nv12 = image.pixelFormat == eImagePixelFormat_NV12;
  // NV12: a luma plane and a half-height chroma plane of width bytes; 4:4:4
  // 10-bit: three planes of 16-bit words. Planes follow each other at the
  // image's stride.
  const uint64_t rows = nv12 ? image.height + image.height / 2 : image.height * 3;
  // For a 1920x1080 image NV12 gives 1620 rows of 1920 bytes, and 4:4:4 at 10 bits gives 3240 rows
  // of 3840 bytes.
  const uint64_t rowBytes = nv12 ? image.width : image.width * 2;
  // A stride of 0 means tightly packed rows.
  const uint64_t sourceStride = image.stride != 0 ? image.stride : rowBytes;
  const uint64_t pitch = surface.stride;
  // Zero rows must stop here, since rows - 1 below is unsigned and would wrap around.
  if (rows == 0 || sourceStride < rowBytes || pitch < rowBytes) return false;
  // The last row needs no padding after it. NV12 at 1920x1080 with a pitch of 2048 needs 1619 *
  // 2048 + 1920 = 3317632 bytes, not 1620 * 2048.
  if (image.GetSize() < (rows - 1) * sourceStride + rowBytes || surface.GetSize() < (rows - 1) * pitch + rowBytes)
    return false;
  const auto* source = static_cast<const uint8_t*>(image.GetBuffer());
  auto* target = static_cast<uint8_t*>(surface.GetBuffer());
  auto copy = [&](uint8_t* dst, const uint8_t* src, uint64_t bytes) {
    return fromHost ? nvAllocator_->CopyFromHostMemory(dst, src, bytes)
                    : nvAllocator_->CopyFromDeviceMemory(dst, src, bytes);
  };
  // Equal strides copy as one block; otherwise every row lands on its pitch.
  if (sourceStride == pitch) return copy(target, source, (rows - 1) * pitch + rowBytes);
  for (uint64_t r = 0; r < rows; ++r) {
    if (!copy(target + r * pitch, source + r * sourceStride, rowBytes)) return false;
  }
  return true;
}

// Sends an image down one of three paths: CPU conversion for RGB, direct submission for a picture
// already in the encoder's surface, or a copy into a new surface for other YCbCr images. Each path
// ends in the same frame counter, so the kinds of image can be mixed as far as the bit depth
// allows.
bool HLXVideoTrackReaderWriter_NVEnc::EncodeImage(HLXImageObject* image) {
  if (image == nullptr || trackLost_.load()) return false;
  switch (image->pixelFormat) {
    case eImagePixelFormat_RGB24:
    case eImagePixelFormat_RGB48:
      // The converters read the pixels on the CPU.
      if (image->GetMemoryType() == eMemoryType_GPU) return false;
      return image->pixelFormat == eImagePixelFormat_RGB24
                 ? EncodeFrame(image->GetBuffer(), image->stride, image->GetSize())
                 : EncodeFrame48(image->GetBuffer(), image->stride, image->GetSize());
    case eImagePixelFormat_NV12:
    case eImagePixelFormat_YCbCr444_10:
      break;
    default:
      return false;
  }
  const bool nv12 = image->pixelFormat == eImagePixelFormat_NV12;
  // The session takes NV12 at 8 bits and 4:4:4 at 10 bits only.
  if (nvAllocator_ == nullptr || nv12 != (param_.bitDepth == 8)) return false;
  // Null for an image that is not a device picture; host images may be that and are still accepted
  // below.
  auto* device = dynamic_cast<HLXImageObjectYCbCrDevice*>(image);
  const bool ours = image->GetAllocator() == nvAllocator_.get();
  const uint32_t memoryType = image->GetMemoryType();
  // The pixels are already where the encoder reads them, so nothing is copied.
  if (memoryType == eMemoryType_GPU && device != nullptr && ours &&
      device->origin == eImageBufferOrigin_EncoderSurface) {
    return SubmitInputSurface();
  }
  const bool fromHost = memoryType == eMemoryType_Host || memoryType == eMemoryType_HostPinned;
  // GPU memory is accepted only from this writer's own allocator; a device image of another
  // allocator is refused.
  const bool fromDevice = memoryType == eMemoryType_GPU && device != nullptr && ours &&
                          device->origin == eImageBufferOrigin_Allocated;
  if (!fromHost && !fromDevice) return false;

  // The image measures both views together, while the surface is requested by the size of one. A
  // top-bottom image of 3840x4320 asks for 3840x2160 views. CopyIntoSurface then compares the full
  // sizes, so a surface that does not match the image is not encoded.
  uint64_t viewWidth = image->width;
  uint64_t viewHeight = image->height;
  if (image->layout == eStereoscopicImage_TopBottom) viewHeight /= 2;
  if (image->layout == eStereoscopicImage_SideBySide) viewWidth /= 2;
  if (viewWidth > UINT32_MAX || viewHeight > UINT32_MAX) return false;
  const auto w = static_cast<uint32_t>(viewWidth);
  const auto h = static_cast<uint32_t>(viewHeight);
  HLXImageObjectYCbCrDevice* surface =
      nv12 ? static_cast<HLXImageObjectYCbCrDevice*>(nvAllocator_->CreateSurfaceImage_NV12(
                 eMemoryType_GPU, w, h, 0, image->layout, image->colorMatrix, image->fullRange))
           : nvAllocator_->CreateSurfaceImage_YCbCr444_10(eMemoryType_GPU, w, h, 0, image->layout,
                                                          image->colorMatrix, image->fullRange);
  if (surface == nullptr) return false;
  // Only a picture that reached the surface whole is encoded.
  bool ok = CopyIntoSurface(*image, *surface, fromHost) && SubmitInputSurface();
  // Released whether or not the picture was submitted.
  nvAllocator_->ReleaseObject(surface);
  return ok;
}

// Null until Open has initialized the encoder. The writer keeps ownership, and a later Open
// replaces the allocator, so the pointer should not be kept across one.
HLXMemoryAllocator* HLXVideoTrackReaderWriter_NVEnc::GetAllocator() { return nvAllocator_.get(); }

// Static because the encoder takes a plain function; user is the writer that Open passed in.
std::intptr_t HLXVideoTrackReaderWriter_NVEnc::OnEncodedBitstream(const uint8_t* data, uint32_t size,
                                                                  const HLXEncodedFrameInfo* info, void* user) {
  static_cast<HLXVideoTrackReaderWriter_NVEnc*>(user)->StoreEncodedSample(data, size, info);
  return 0;
}

// Keeps the first VPS, SPS and PPS of the stream without their start codes. Unless all three are
// present nothing is assigned, so the stored sets never come from different outputs.
bool HLXVideoTrackReaderWriter_NVEnc::TakeParameterSets(const uint8_t* data, uint64_t size) {
  const NalUnitSpan* vps = nullptr;
  const NalUnitSpan* sps = nullptr;
  const NalUnitSpan* pps = nullptr;
  std::vector<NalUnitSpan> units = SplitNalUnits(data, size, true);
  for (const NalUnitSpan& unit : units) {
    if (unit.type == kHEVCNalVPS && vps == nullptr) vps = &unit;
    if (unit.type == kHEVCNalSPS && sps == nullptr) sps = &unit;
    if (unit.type == kHEVCNalPPS && pps == nullptr) pps = &unit;
  }
  if (vps == nullptr || sps == nullptr || pps == nullptr) return false;
  vps_.assign(data + vps->offset, data + vps->offset + vps->size);
  sps_.assign(data + sps->offset, data + sps->offset + sps->size);
  pps_.assign(data + pps->offset, data + pps->offset + pps->size);
  return true;
}

// Appends one encoder output to the file and then its record, in the order the encoder delivers
// them. ReadSample relies on the two staying in step.
void HLXVideoTrackReaderWriter_NVEnc::StoreEncodedSample(const uint8_t* data, uint32_t size,
                                                         const HLXEncodedFrameInfo* info) {
  if (data == nullptr || info == nullptr) return;
  try {
    // While no record exists, an output without all three parameter sets is dropped and the next
    // one is searched instead. The record follows a successful write, so a failed write adds none.
    if ((!records_.empty() || TakeParameterSets(data, size)) && track_.Write(data, size))
      AppendRecord(static_cast<uint64_t>(info->time), size, info->pictureType == kPictureIDR);
  } catch (const std::bad_alloc&) {
    // A sample in the file without a record would shift every later one.
    track_.Close();
  }
  // Tells the encode calls, which test this flag first, that the file is gone. An output dropped
  // for missing parameter sets leaves the file open and does not set it.
  if (!track_.IsOpen()) trackLost_.store(true);
}

// Ends the track; true means the encoder flushed without error and the file was still open
// afterwards. Without an encoder the result is false, but the converters and file are released all
// the same.
bool HLXVideoTrackReaderWriter_NVEnc::Finish() {
  // The flush comes while the file is open, so pictures the encoder still holds, such as those
  // waiting for B-frame reordering, can be stored.
  bool flushed = nvEncoder_ != nullptr && nvEncoder_->Flush() == 0;
  if (nvEncoder_ != nullptr) nvEncoder_->Close();
  // A file lost to a write error leaves the track short.
  bool complete = flushed && track_.IsOpen();
  uint64_t length = 0;
  // The length has to be read before the file is closed below.
  if (track_.IsOpen() && track_.Stream()->GetLength(&length)) fileLength_ = length;
  Release444Converter();
  ReleaseConverter();
  track_.Close();
  return complete;
}
