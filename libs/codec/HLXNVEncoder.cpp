// The GPU encoder: loading the outside host, the GPU list, and the encoder
// object that drives one host session.
#include "libs/codec/HLXNVEncoder.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "libs/codec/HLXNVEncoder_Impl.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

using namespace hlx::mf;

namespace {

// The host library, loaded at most once per process and never unloaded.
struct HostModule {
  std::mutex lock;
  bool notYetTried = true;
  CreateGpuEncBridgeFn create = nullptr;
  FreeGpuEncBridgeFn free = nullptr;
};

HostModule& Module() {
  static HostModule module;
  return module;
}

struct HostEntryPoints {
  CreateGpuEncBridgeFn create = nullptr;
  FreeGpuEncBridgeFn free = nullptr;
  bool Loaded() const { return create != nullptr && free != nullptr; }
};

HostEntryPoints LoadedHost() {
  HostModule& module = Module();
  try {
    std::lock_guard<std::mutex> guard(module.lock);
    return {module.create, module.free};
  } catch (const std::system_error&) {
    return {};
  }
}

// Owns one host object for the span of a query.
class ScopedHost {
 public:
  explicit ScopedHost(const HostEntryPoints& entry) : free_(entry.free), host_(entry.create()) {}
  ~ScopedHost() {
    if (host_ != nullptr) free_(host_);
  }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;
  gpuenc::Bridge* get() const { return host_; }

 private:
  FreeGpuEncBridgeFn free_;
  gpuenc::Bridge* host_;
};

// The list block: a 64-bit count, then the records.
constexpr std::size_t kListHeader = sizeof(std::uint64_t);

std::int32_t InputFormatFor(std::uint32_t bitDepth) {
  return bitDepth == 10 ? gpuenc::kFormatYUV444_10 : gpuenc::kFormatNV12;
}

bool IsUsable(gpuenc::Bridge& host, std::int32_t gpu, const HLXH264EncodeParam& param) {
  bool hevc = false;
  if (!host.IsHevcSupported(gpu, &hevc) || !hevc) return false;
  std::int32_t minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0;
  if (!host.GetCapability(gpu, 0, gpuenc::kCapMinWidth, &minWidth) ||
      !host.GetCapability(gpu, 0, gpuenc::kCapMaxWidth, &maxWidth) ||
      !host.GetCapability(gpu, 0, gpuenc::kCapMinHeight, &minHeight) ||
      !host.GetCapability(gpu, 0, gpuenc::kCapMaxHeight, &maxHeight)) {
    return false;
  }
  if (param.bFrames > 0) {
    std::int32_t maxBFrames = 0;
    if (!host.GetCapability(gpu, 0, gpuenc::kCapMaxBFrames, &maxBFrames) || maxBFrames < 2) return false;
  }
  const auto width = static_cast<std::int32_t>(param.width);
  const auto height = static_cast<std::int32_t>(param.height);
  if (width < minWidth || width > maxWidth || height < minHeight || height > maxHeight) return false;
  std::int32_t count = 0;
  if (!host.GetInputFormatCount(gpu, 0, &count) || count <= 0) return false;
  // The host's count is outside input; a device has a handful of formats.
  constexpr std::int32_t kMostFormats = 4096;
  if (count > kMostFormats) return false;
  std::vector<std::int32_t> formats(static_cast<std::size_t>(count), 0);
  if (!host.GetInputFormats(gpu, 0, count, formats.data())) return false;
  const std::int32_t wanted = InputFormatFor(param.bitDepth);
  for (std::int32_t format : formats) {
    if (format == wanted) return true;
  }
  return false;
}

HLXNVEncoder::GPUInfo DescribeGpu(gpuenc::Bridge& host, std::int32_t gpu, const HLXH264EncodeParam& param) {
  HLXNVEncoder::GPUInfo info{};
  info.index = gpu;
  info.name[0] = '\0';
  host.GetGpuName(gpu, info.name, sizeof(info.name));
  info.name[sizeof(info.name) - 1] = '\0';
  info.maxMacroblocks = -1;
  info.maxMacroblocksPerSecond = -1;
  std::int32_t value = 0;
  if (host.GetCapability(gpu, 0, gpuenc::kCapMaxMacroblocks, &value)) info.maxMacroblocks = value;
  if (host.GetCapability(gpu, 0, gpuenc::kCapMaxMacroblocksPerSecond, &value)) info.maxMacroblocksPerSecond = value;
  info.usable = IsUsable(host, gpu, param) ? 1 : 0;
  return info;
}

}  // namespace

HLXNVEncoder::HLXNVEncoder() = default;
HLXNVEncoder::HLXNVEncoder(const HLXNVEncoder&) = default;
HLXNVEncoder& HLXNVEncoder::operator=(const HLXNVEncoder&) = default;
HLXNVEncoder::~HLXNVEncoder() = default;

bool HLXNVEncoder::LoadEncoderModule(const char16_t* modulePath) {
  HostModule& module = Module();
  try {
    std::lock_guard<std::mutex> guard(module.lock);
    if (module.notYetTried) {
      module.notYetTried = false;
      // Only an absolute path is opened (the library refuses anything the
      // loader would look up on its search path).
      const std::string path = modulePath != nullptr ? hlx::text::Utf16ToUtf8(modulePath) : std::string();
      hlx::dynlib::Library library;
      if (library.Open(path)) {
        auto create = library.Function<CreateGpuEncBridgeFn>("CreateGpuEncBridge");
        auto free = create != nullptr ? library.Function<FreeGpuEncBridgeFn>("FreeGpuEncBridge") : nullptr;
        if (create != nullptr && free != nullptr) {
          module.create = create;
          module.free = free;
          library.KeepLoaded();
        }
      }
    }
    return module.create != nullptr && module.free != nullptr;
  } catch (...) {
    // The lock could not be taken, or memory ran out: nothing leaves the
    // library but the failure.
    return false;
  }
}

bool HLXNVEncoder::GetEncoderList(const HLXH264EncodeParam& param, void** list) {
  if (list == nullptr) return false;
  *list = nullptr;
  const HostEntryPoints entry = LoadedHost();
  if (!entry.Loaded() || param.codec != 2 || (param.bitDepth != 8 && param.bitDepth != 10)) return false;
  try {
    std::vector<GPUInfo> gpus;
    {
      ScopedHost host(entry);
      if (host.get() == nullptr) return false;
      std::int32_t count = 0;
      host.get()->GetGpuCount(&count);
      if (count > 0 && host.get()->BeginEnumeration() == 0) {
        for (std::int32_t gpu = 0; gpu < count; ++gpu) gpus.push_back(DescribeGpu(*host.get(), gpu, param));
        host.get()->EndEnumeration();
      }
    }
    if (gpus.empty()) return false;
    const std::size_t bytes = kListHeader + sizeof(GPUInfo) * gpus.size();
    auto* block = static_cast<std::uint8_t*>(std::malloc(bytes));
    if (block == nullptr) return false;
    const std::uint64_t count = gpus.size();
    std::memcpy(block, &count, sizeof(count));
    std::memcpy(block + kListHeader, gpus.data(), sizeof(GPUInfo) * gpus.size());
    *list = block;
    return true;
  } catch (...) {
    return false;
  }
}

int HLXNVEncoder::GetEncoderCount(const void* list) {
  if (list == nullptr) return 0;
  std::uint64_t count = 0;
  std::memcpy(&count, list, sizeof(count));
  return static_cast<int>(count);
}

bool HLXNVEncoder::GetGPUInfo(const void* list, int index, GPUInfo* info) {
  if (list == nullptr || info == nullptr || index < 0 || index >= GetEncoderCount(list)) return false;
  std::memcpy(info, static_cast<const std::uint8_t*>(list) + kListHeader + sizeof(GPUInfo) * index, sizeof(GPUInfo));
  return true;
}

void HLXNVEncoder::FreeEncoderList(void* list) { std::free(list); }

HLXNVEncoder* HLXNVEncoder::CreateEncoder() { return new (std::nothrow) HLXNVEncoder_Impl(); }

// ---------------------------------------------------------------------------

namespace {

void Put32(HLXNVEncoder_Impl::ConfigRecord& record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Put8(HLXNVEncoder_Impl::ConfigRecord& record, std::size_t offset, std::uint8_t value) { record[offset] = value; }

void PutGuid(HLXNVEncoder_Impl::ConfigRecord& record, std::size_t offset, const gpuenc::Guid& guid) {
  std::memcpy(record.data() + offset, guid.bytes, sizeof(guid.bytes));
}

// HLXImageObject pixel formats of the encoder's images.
constexpr std::uint32_t kImageFormatNV12 = 5;
constexpr std::uint32_t kImageFormatYCbCr444_10 = 7;

}  // namespace

HLXNVEncoder_Impl::HLXNVEncoder_Impl() = default;

HLXNVEncoder_Impl::~HLXNVEncoder_Impl() {
  if (host_ != nullptr && freeHost_ != nullptr) freeHost_(host_);
}

bool HLXNVEncoder_Impl::Initialize(const HLXH264EncodeParam&, HLXH264VideoEncoder::OutputCallback, void*) {
  return false;
}

bool HLXNVEncoder_Impl::Encode(std::int64_t, Sample*) { return false; }

HRESULT HLXNVEncoder_Impl::CreateInputBuffer(std::shared_ptr<MediaBuffer>&) { return E_FAIL; }

HRESULT HLXNVEncoder_Impl::CreateInputSample(const std::shared_ptr<MediaBuffer>&, std::int64_t,
                                             std::shared_ptr<Sample>&) {
  return E_FAIL;
}

bool HLXNVEncoder_Impl::PresetMode(const HLXH264EncodeParam& param, std::int32_t* mode) {
  const bool alternative = (param.nvencMode & 0xFFu) != 0;
  if (param.bitDepth == 10) {
    *mode = alternative ? gpuenc::kMode10BitCapped : gpuenc::kMode10Bit;
    return true;
  }
  if (param.bitDepth == 8) {
    *mode = alternative ? gpuenc::kMode8BitCapped : gpuenc::kMode8Bit;
    return true;
  }
  return false;
}

void HLXNVEncoder_Impl::FillBeforePreset(ConfigRecord& record) {
  record.fill(0);
  PutGuid(record, gpuenc::cfg::kCodecGuid, gpuenc::NV_ENC_CODEC_HEVC_GUID);
  PutGuid(record, gpuenc::cfg::kPresetGuid, gpuenc::NV_ENC_PRESET_P7_GUID);
  PutGuid(record, gpuenc::cfg::kProfileGuid, gpuenc::NV_ENC_HEVC_PROFILE_FREXT_GUID);
  Put32(record, gpuenc::cfg::kGopLength, 1);
  Put32(record, 156, 1);
  Put32(record, 172, 5);
  Put32(record, 180, 2);
  Put32(record, 184, 2);
  Put32(record, 188, 2);
  Put32(record, 192, 1);
  Put32(record, 200, 3);
  Put32(record, gpuenc::cfg::kChromaDepth, 2);
  Put32(record, 208, 1);
  Put32(record, gpuenc::cfg::kVideoFormat, 5);
  Put32(record, gpuenc::cfg::kColourPrimaries, 2);
  Put32(record, gpuenc::cfg::kTransfer, 2);
  Put32(record, gpuenc::cfg::kMatrix, 2);
  Put32(record, 244, 4);
}

bool HLXNVEncoder_Impl::FillAfterPreset(const HLXH264EncodeParam& param, std::int32_t mode, ConfigRecord& record) {
  Put32(record, gpuenc::cfg::kFrameRateNum, param.frameRateNum);
  Put32(record, gpuenc::cfg::kFrameRateDen, param.frameRateDen);
  if (mode == gpuenc::kMode10BitCapped || mode == gpuenc::kMode8BitCapped) {
    Put32(record, gpuenc::cfg::kMaxBitRate, param.nvencModeValue);
  }
  if (param.gopSize != 1) {
    // The reference distance: one more than the B pictures between them.
    if (param.bFrames > 2) return false;
    Put32(record, gpuenc::cfg::kGopLength, param.gopSize);
    Put32(record, gpuenc::cfg::kFrameInterval, param.bFrames + 1);
  }
  Put32(record, gpuenc::cfg::kChromaDepth, param.bitDepth == 10 ? 2 : 0);
  Put32(record, 212, 3);
  std::uint32_t rows = param.height / 256;
  if (rows % 2 == 1) ++rows;
  Put32(record, 216, rows);
  Put8(record, gpuenc::cfg::kColourSignalPresent, 1);
  Put32(record, gpuenc::cfg::kVideoFormat, 5);  // unspecified
  Put8(record, gpuenc::cfg::kFullRange, param.fullRange);
  Put8(record, gpuenc::cfg::kColourDescriptionPresent, 1);
  Put32(record, gpuenc::cfg::kColourPrimaries, param.colorPrimaries);
  Put32(record, gpuenc::cfg::kTransfer, param.transferCharacteristics);
  Put32(record, gpuenc::cfg::kMatrix, param.matrixCoefficients);
  return true;
}

bool HLXNVEncoder_Impl::InitializeOnDevice(std::uint32_t gpuIndex, const HLXH264EncodeParam& param,
                                           OutputCallback callback, void* user) {
  const HostEntryPoints entry = LoadedHost();
  if (!entry.Loaded()) return false;
  param_ = param;
  gpuIndex_ = gpuIndex;
  callback_ = callback;
  user_ = user;
  if (host_ == nullptr) {
    host_ = entry.create();
    freeHost_ = entry.free;
  }
  if (host_ == nullptr) return false;
  std::int32_t mode = 0;
  if (!PresetMode(param_, &mode)) return false;
  ConfigRecord record;
  FillBeforePreset(record);
  if (!host_->LoadPreset(mode, record.data())) return false;
  if (!FillAfterPreset(param_, mode, record)) return false;
  if (host_->OpenEncoder(gpuIndex_, param_.width, param_.height, InputFormatFor(param_.bitDepth), record.data(),
                         &HLXNVEncoder_Impl::OnOutput, this) != 0) {
    return false;
  }
  opened_ = true;
  return true;
}

bool HLXNVEncoder_Impl::EncodeFrame(std::int64_t frameNumber, const void* picture, std::uint64_t) {
  if (host_ == nullptr || !PushFrame(frameNumber)) return false;
  if (host_->EncodePicture(picture, 1, 0, 0) == 0) return true;
  DropFrame(frameNumber);
  return false;
}

void* HLXNVEncoder_Impl::AcquireInputSurface(std::uint32_t* pitch, std::uint32_t width, std::uint32_t height) {
  return host_ != nullptr ? host_->AcquireSurface(pitch, width, height) : nullptr;
}

bool HLXNVEncoder_Impl::SurfaceTransfer1(void* device, const void* host, std::uint64_t size) {
  return host_ != nullptr && host_->CopyHostToDevice(device, host, size) == 0;
}

bool HLXNVEncoder_Impl::SurfaceTransfer2(void* device, const void* deviceSource, std::uint64_t size) {
  return host_ != nullptr && host_->CopyDeviceToDevice(device, deviceSource, size) == 0;
}

bool HLXNVEncoder_Impl::SurfaceTransfer3(void* host, const void* device, std::uint64_t size) {
  return host_ != nullptr && host_->CopyDeviceToHost(host, device, size) == 0;
}

bool HLXNVEncoder_Impl::AllocateSurfaceBuffer(void** buffer, std::uint64_t size, std::uint64_t reserved) {
  return host_ != nullptr && host_->AllocateDeviceMemory(buffer, size, reserved) == 0;
}

bool HLXNVEncoder_Impl::FreeSurfaceBuffer(void* buffer, std::uint64_t reserved1, std::uint64_t reserved2) {
  return host_ != nullptr && host_->FreeDeviceMemory(buffer, reserved1, reserved2) == 0;
}

bool HLXNVEncoder_Impl::Drain(bool withFrame, std::int64_t frameNumber) {
  if (host_ == nullptr) return false;
  if (!withFrame) return host_->EndStream(false, 0, 0) == 0;
  if (!PushFrame(frameNumber)) return false;
  if (host_->EndStream(true, 0, 0) == 0) return true;
  DropFrame(frameNumber);
  return false;
}

int HLXNVEncoder_Impl::Flush(std::int64_t reserved1, std::int64_t reserved2) {
  // -1: there is no session to end.
  return host_ != nullptr ? host_->EndStream(false, reserved1, reserved2) : -1;
}

void HLXNVEncoder_Impl::Close() {
  if (host_ != nullptr && opened_) {
    host_->CloseEncoder();
    opened_ = false;
  }
}

void* HLXNVEncoder_Impl::QuerySurface(void* surface, std::uint64_t reserved1, std::uint64_t reserved2,
                                      std::uint64_t reserved3, std::uint32_t* imageFormat) {
  if (host_ == nullptr) return nullptr;
  std::int32_t format = 0;
  std::uint64_t pitch = 0;
  void* pixels = host_->LockSurface(surface, reserved1, reserved2, reserved3, &format, &pitch);
  if (imageFormat != nullptr) {
    if (format == gpuenc::kFormatNV12) *imageFormat = kImageFormatNV12;
    if (format == gpuenc::kFormatYUV444_10) *imageFormat = kImageFormatYCbCr444_10;
  }
  return pixels;
}

bool HLXNVEncoder_Impl::PushFrame(std::int64_t frameNumber) {
  try {
    std::lock_guard<std::mutex> guard(queueLock_);
    frames_.push_back(frameNumber);
    return true;
  } catch (...) {
    return false;  // out of memory, or the lock could not be taken
  }
}

void HLXNVEncoder_Impl::DropFrame(std::int64_t frameNumber) {
  try {
    std::lock_guard<std::mutex> guard(queueLock_);
    // The newest entry with that number: outputs the failed call still
    // delivered took the oldest ones.
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) {
      if (*it == frameNumber) {
        frames_.erase(std::next(it).base());
        return;
      }
    }
  } catch (const std::system_error&) {
  }
}

std::int64_t HLXNVEncoder_Impl::PopFrame() {
  try {
    std::lock_guard<std::mutex> guard(queueLock_);
    if (frames_.empty()) return -1;
    const std::int64_t frameNumber = frames_.front();
    frames_.pop_front();
    return frameNumber;
  } catch (const std::system_error&) {
    return -1;
  }
}

std::intptr_t HLXNVEncoder_Impl::OnOutput(const gpuenc::OutputRecord* record, void* context) {
  auto* self = static_cast<HLXNVEncoder_Impl*>(context);
  if (self == nullptr || record == nullptr) return 0;
  HLXEncodedFrameInfo info{};
  info.frameNumber = self->PopFrame();
  info.time = static_cast<std::int64_t>(self->param_.frameRateDen) * record->frameValue;
  info.frameRateDen = self->param_.frameRateDen;
  info.frameRateNum = self->param_.frameRateNum;
  info.pictureType = record->pictureType >= 0 && record->pictureType <= 3 ? record->pictureType : -1;
  if (self->callback_ == nullptr) return 0;
  // The call comes from inside the host library: nothing may unwind into it.
  try {
    return self->callback_(record->data, record->size, &info, self->user_);
  } catch (...) {
    return 0;
  }
}
