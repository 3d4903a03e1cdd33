/*
 * Offers a single software GPU, made of host memory and a SoftwareEncoder, to callers of a
 * device-style encoding interface, or no GPU at all when the environment switch is off. LoadPreset
 * stamps quality and mode into the caller's configuration record, and OpenEncoder reads them back
 * from it to start a session. Pictures then reach the encoder from the input surface, another
 * device buffer or plain host memory, and the coded output returns through the caller's callback.
 * The allocation table tells device addresses from host ones, and it lists the surface as well.
 */
#include "outside/gpuencbridge/HostBridge.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/bytes/ByteReader.h"

namespace gpuenc {

namespace {

using hlx::bytes::LoadLE32;

// Stores the lowest byte first whatever the host's byte order, so LoadLE32 reads the same number
// back: 22 becomes the bytes 22, 0, 0, 0. Writing single bytes also frees the field from any
// alignment need.
void Put32(std::uint8_t* record, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool HasGuid(const std::uint8_t* record, std::size_t offset, const Guid& guid) {
  return std::memcmp(record + offset, guid.bytes, sizeof(guid.bytes)) == 0;
}

// The constant quality of the presets: a visually clean result at the
// encoder's fastest setting.
constexpr std::uint32_t kPresetQuality = 22;

// Surface rows start on 256-byte boundaries.
constexpr std::uint64_t kPitchAlignment = 256;

}  // namespace

HostBridge::HostBridge() {
  // The switch is read once, so changing the environment later does not affect this object. Only
  // the exact text "1" turns the device on; an unset variable or "true" leaves it off.
  const char* value = std::getenv(kSoftwareSwitch);
  software_ = value != nullptr && std::strcmp(value, "1") == 0;
}

HostBridge::~HostBridge() {
  // The session has to go first: CloseEncoder takes the surface out of the table, so the loop
  // frees just the buffers the caller left behind and does not free the surface a second time.
  CloseEncoder();
  for (auto& [start, size] : allocations_) std::free(start);
}

// Keeps the reason and yields the failure code in one step, so a method can return the result
// directly. A later success does not clear the text, so LastError may still describe an older
// call.
int HostBridge::Fail(const char* reason) {
  error_ = reason;
  return -1;
}

bool HostBridge::Refuse(const char* reason) {
  error_ = reason;
  return false;
}

// Having no GPU is an ordinary answer, not a failure: with the switch off the call still returns 0
// and the count is 0.
int HostBridge::GetGpuCount(std::int32_t* count) {
  if (count == nullptr) return Fail("no count");
  *count = software_ ? 1 : 0;
  return 0;
}

int HostBridge::BeginEnumeration() { return 0; }

void HostBridge::EndEnumeration() {}

void HostBridge::GetGpuName(std::int32_t gpu, char* buffer, std::uint32_t capacity) {
  if (buffer == nullptr || capacity == 0 || !IsDevice(gpu)) return;
  // A short buffer gets a cut but terminated name: a capacity of 9 copies 8 characters and puts
  // the terminator in the last byte. The check for zero above keeps capacity - 1 from wrapping
  // around.
  const std::size_t length = std::min<std::size_t>(std::strlen(kSoftwareDeviceName), capacity - 1);
  std::memcpy(buffer, kSoftwareDeviceName, length);
  buffer[length] = '\0';
}

// An unknown capability returns false and leaves the value untouched. Like the other format and
// capability queries, this one records no reason for LastError.
bool HostBridge::GetCapability(std::int32_t gpu, std::int32_t codec, std::int32_t capability, std::int32_t* value) {
  if (!IsDevice(gpu) || codec != 0 || value == nullptr) return false;
  using L = SoftwareDeviceLimits;
  switch (capability) {
    case kCapMaxBFrames: *value = L::kMaxBFrames; return true;
    case kCapMaxWidth: *value = L::kMaxWidth; return true;
    case kCapMaxHeight: *value = L::kMaxHeight; return true;
    case kCapMaxMacroblocks: *value = L::kMaxMacroblocks; return true;
    case kCapMaxMacroblocksPerSecond: *value = L::kMaxMacroblocksPerSecond; return true;
    case kCapMinWidth: *value = L::kMinWidth; return true;
    case kCapMinHeight: *value = L::kMinHeight; return true;
    default: return false;
  }
}

bool HostBridge::GetInputFormatCount(std::int32_t gpu, std::int32_t codec, std::int32_t* count) {
  if (!IsDevice(gpu) || codec != 0 || count == nullptr) return false;
  *count = 2;
  return true;
}

// The array needs room for both formats, so a count below 2 is refused instead of being filled in
// part. These are the same two formats that Open accepts.
bool HostBridge::GetInputFormats(std::int32_t gpu, std::int32_t codec, std::int32_t count, std::int32_t* formats) {
  if (!IsDevice(gpu) || codec != 0 || formats == nullptr || count < 2) return false;
  formats[0] = kFormatNV12;
  formats[1] = kFormatYUV444_10;
  return true;
}

bool HostBridge::IsHevcSupported(std::int32_t gpu, bool* supported) {
  if (!IsDevice(gpu) || supported == nullptr) return false;
  *supported = true;
  return true;
}

// Changes just two fields of the record, and only after all checks have passed, so a refused
// record stays as it was. Frame rate, GOP, size of the peak and colour fields remain the caller's
// to fill in before OpenEncoder.
bool HostBridge::LoadPreset(std::int32_t mode, void* config) {
  if (!software_ || config == nullptr) return Refuse("no device");
  auto* record = static_cast<std::uint8_t*>(config);
  if (!HasGuid(record, cfg::kCodecGuid, NV_ENC_CODEC_HEVC_GUID) ||
      !HasGuid(record, cfg::kPresetGuid, NV_ENC_PRESET_P7_GUID) ||
      !HasGuid(record, cfg::kProfileGuid, NV_ENC_HEVC_PROFILE_FREXT_GUID)) {
    return Refuse("unknown codec, preset or profile");
  }
  if (mode != kMode10Bit && mode != kMode10BitCapped && mode != kMode8Bit && mode != kMode8BitCapped) {
    return Refuse("unknown preset mode");
  }
  Put32(record, cfg::kQuality, kPresetQuality);
  Put32(record, cfg::kPresetMode, static_cast<std::uint32_t>(mode));
  return true;
}

// Needs session_ and surfacePitch_ to be set already. 4:4:4 has three full planes, NV12 one full
// plane and a half-height one: 1080 rows at a pitch of 2048 give 1620 * 2048 = 3317760 bytes. The
// halving loses nothing, since SoftwareEncoder::Open refuses odd 4:2:0 heights.
std::uint64_t HostBridge::SurfaceBytes() const {
  const std::uint64_t rows = session_.inputFormat == kFormatYUV444_10 ? std::uint64_t{session_.height} * 3
                                                                      : std::uint64_t{session_.height} * 3 / 2;
  return rows * surfacePitch_;
}

// No exception leaves the library: running out of memory is a failure.
int HostBridge::OpenEncoder(std::uint32_t gpu, std::uint32_t width, std::uint32_t height, std::int32_t inputFormat,
                            const void* config, OutputCallback callback, void* context) {
  try {
    return Open(gpu, width, height, inputFormat, config, callback, context);
  } catch (...) {
    return Fail("out of memory");
  }
}

int HostBridge::EncodePicture(const void* picture, std::int32_t count, std::int64_t reserved1,
                              std::int64_t reserved2) {
  try {
    return Encode(picture, count, reserved1, reserved2);
  } catch (...) {
    return Fail("out of memory");
  }
}

int HostBridge::EndStream(bool encodeInputSurface, std::int64_t reserved1, std::int64_t reserved2) {
  if (encoder_ == nullptr) return Fail("no session");
  if (reserved1 != 0 || reserved2 != 0) return Fail("bad arguments");
  try {
    // Finish hands over the pictures still held through the callback before it returns, so the
    // caller's context must stay valid until then.
    return encodeInputSurface ? encoder_->Encode(surface_, surfacePitch_) : encoder_->Finish();
  } catch (...) {
    return Fail("out of memory");
  }
}

// Builds everything in locals and sets encoder_ last. The other methods take a non-null encoder_
// as proof that session_, surface_ and surfacePitch_ are valid, so that order must be kept.
int HostBridge::Open(std::uint32_t gpu, std::uint32_t width, std::uint32_t height, std::int32_t inputFormat,
                     const void* config, OutputCallback callback, void* context) {
  using L = SoftwareDeviceLimits;
  if (!IsDevice(static_cast<std::int32_t>(gpu))) return Fail("no such device");
  if (encoder_ != nullptr) return Fail("a session is already open");
  if (config == nullptr || callback == nullptr) return Fail("no configuration or callback");
  if (width < static_cast<std::uint32_t>(L::kMinWidth) || width > static_cast<std::uint32_t>(L::kMaxWidth) ||
      height < static_cast<std::uint32_t>(L::kMinHeight) || height > static_cast<std::uint32_t>(L::kMaxHeight)) {
    return Fail("picture size outside the device's range");
  }
  const auto* record = static_cast<const std::uint8_t*>(config);
  const auto mode = static_cast<std::int32_t>(LoadLE32(record + cfg::kPresetMode));
  const bool tenBit = inputFormat == kFormatYUV444_10;
  if (!tenBit && inputFormat != kFormatNV12) return Fail("unknown input format");
  const bool modeTenBit = mode == kMode10Bit || mode == kMode10BitCapped;
  const bool modeEightBit = mode == kMode8Bit || mode == kMode8BitCapped;
  // The mode comes from the record and the format from the argument, so the two can disagree; a
  // 10-bit mode with NV12 input ends here.
  if (!(tenBit ? modeTenBit : modeEightBit)) return Fail("the preset does not match the input format");
  if (LoadLE32(record + cfg::kChromaDepth) != (tenBit ? 2u : 0u)) return Fail("the depth does not match the input format");
  SessionSettings settings;
  settings.width = width;
  settings.height = height;
  settings.inputFormat = inputFormat;
  settings.frameRateNum = LoadLE32(record + cfg::kFrameRateNum);
  settings.frameRateDen = LoadLE32(record + cfg::kFrameRateDen);
  settings.gopLength = LoadLE32(record + cfg::kGopLength);
  // The interval counts the distance from one reference picture to the next, so 3 means two B
  // pictures in between; 1 and 0 both mean none.
  const std::uint32_t interval = LoadLE32(record + cfg::kFrameInterval);
  settings.bFrames = interval > 0 ? interval - 1 : 0;
  if (settings.gopLength == 0) return Fail("no GOP length");
  if (settings.bFrames > static_cast<std::uint32_t>(L::kMaxBFrames)) return Fail("too many B pictures");
  settings.quality = LoadLE32(record + cfg::kQuality);
  // Without a capped mode the record's peak is ignored and maxBitRate stays 0, which the encoder
  // reads as no limit.
  if (mode == kMode10BitCapped || mode == kMode8BitCapped) settings.maxBitRate = LoadLE32(record + cfg::kMaxBitRate);
  settings.colourSignalPresent = record[cfg::kColourSignalPresent] != 0;
  settings.videoFormat = LoadLE32(record + cfg::kVideoFormat);
  settings.fullRange = record[cfg::kFullRange] != 0;
  settings.colourDescriptionPresent = record[cfg::kColourDescriptionPresent] != 0;
  settings.colourPrimaries = LoadLE32(record + cfg::kColourPrimaries);
  settings.transfer = LoadLE32(record + cfg::kTransfer);
  settings.matrix = LoadLE32(record + cfg::kMatrix);
  // These are the widest values the HEVC stream can carry: three bits for the video format and
  // eight for each colour code.
  if (settings.videoFormat > 7 || settings.colourPrimaries > 255 || settings.transfer > 255 || settings.matrix > 255) {
    return Fail("colour description out of range");
  }
  std::string reason;
  auto encoder = SoftwareEncoder::Open(settings, callback, context, reason);
  if (!encoder) {
    error_ = reason;
    return -1;
  }
  // SurfaceBytes works from session_ and surfacePitch_, so both are set before the allocation.
  session_ = settings;
  const std::uint64_t rowBytes = std::uint64_t{width} * (tenBit ? 2 : 1);
  // Rounds up to the next multiple of 256: an NV12 row of 1920 bytes gets a pitch of 2048, while a
  // 10-bit row of 3840 is already a multiple and stays.
  surfacePitch_ = (rowBytes + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
  void* surface = nullptr;
  // AllocateDeviceMemory has recorded the reason by itself. The local encoder is closed on return,
  // and encoder_ stays null, so a new OpenEncoder is possible.
  if (AllocateDeviceMemory(&surface, SurfaceBytes(), 0) != 0) {
    surfacePitch_ = 0;
    return -1;
  }
  surface_ = static_cast<std::uint8_t*>(surface);
  std::memset(surface_, 0, SurfaceBytes());
  encoder_ = std::move(encoder);
  return 0;
}

int HostBridge::Encode(const void* picture, std::int32_t count, std::int64_t reserved1, std::int64_t reserved2) {
  if (encoder_ == nullptr) return Fail("no session");
  if (picture == nullptr || count != 1 || reserved1 != 0 || reserved2 != 0) return Fail("bad picture arguments");
  // The input surface and device buffers carry the surface pitch; a host
  // buffer is tightly packed.
  if (picture == surface_) return encoder_->Encode(surface_, surfacePitch_);
  // Asking for one byte only finds out whether the address is device memory at all. The second
  // query then demands a whole picture from that address on, which may lie inside a larger buffer.
  if (DeviceRange(picture, 1) != nullptr) {
    if (DeviceRange(picture, SurfaceBytes()) == nullptr) return Fail("device buffer smaller than a picture");
    return encoder_->Encode(static_cast<const std::uint8_t*>(picture), surfacePitch_);
  }
  // Tight rows have no padding: 1920 pixels take 1920 bytes in NV12 and 3840 in 10-bit 4:4:4. The
  // host buffer must hold the complete picture in that layout.
  const std::uint64_t tightPitch = std::uint64_t{session_.width} * (session_.inputFormat == kFormatYUV444_10 ? 2 : 1);
  return encoder_->Encode(static_cast<const std::uint8_t*>(picture), tightPitch);
}

// A request smaller than the picture gets the same surface and the full pitch; the surface is
// neither resized nor cropped. The pointer is good until CloseEncoder.
void* HostBridge::AcquireSurface(std::uint32_t* pitch, std::uint32_t width, std::uint32_t height) {
  if (encoder_ == nullptr || pitch == nullptr) {
    Fail("no session");
    return nullptr;
  }
  if (width > session_.width || height > session_.height) {
    Fail("surface request larger than the session's picture");
    return nullptr;
  }
  *pitch = static_cast<std::uint32_t>(surfacePitch_);
  return surface_;
}

// May be called with no session open. Pictures the encoder still holds are dropped without a
// callback, so EndStream has to come first if they are wanted.
void HostBridge::CloseEncoder() {
  encoder_.reset();
  if (surface_ != nullptr) {
    allocations_.erase(surface_);
    std::free(surface_);
    surface_ = nullptr;
  }
  surfacePitch_ = 0;
}

std::uint8_t* HostBridge::DeviceRange(const void* address, std::uint64_t size) const {
  if (address == nullptr || allocations_.empty()) return nullptr;
  auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(address));
  // upper_bound finds the first allocation that starts after the address, so the one before it is
  // the only one that can contain it. If there is none before it, the address lies below all
  // allocations.
  auto it = allocations_.upper_bound(bytes);
  if (it == allocations_.begin()) return nullptr;
  --it;
  const auto offset = static_cast<std::uint64_t>(bytes - it->first);
  // Subtracting from the allocation's size instead of adding offset and size avoids overflow. In a
  // buffer of 100 bytes, offset 90 accepts a size of 10 and refuses 11.
  if (offset >= it->second || size > it->second - offset) return nullptr;
  return it->first;
}

// The target may be any address inside an allocation, the input surface included, as long as the
// full size fits from there.
int HostBridge::CopyHostToDevice(void* device, const void* host, std::uint64_t size) {
  if (host == nullptr || size == 0 || DeviceRange(device, size) == nullptr) return Fail("bad copy to device");
  std::memcpy(device, host, size);
  return 0;
}

int HostBridge::CopyDeviceToDevice(void* device, const void* deviceSource, std::uint64_t size) {
  if (size == 0 || DeviceRange(device, size) == nullptr || DeviceRange(deviceSource, size) == nullptr) {
    return Fail("bad copy between device ranges");
  }
  // Both ranges may lie in the same allocation and overlap, which memcpy does not allow.
  std::memmove(device, deviceSource, size);
  return 0;
}

int HostBridge::CopyDeviceToHost(void* host, const void* device, std::uint64_t size) {
  if (host == nullptr || size == 0 || DeviceRange(device, size) == nullptr) return Fail("bad copy to host");
  std::memcpy(host, device, size);
  return 0;
}

// The result is null after any failure past the first check. Open uses this for the input surface
// too, so the surface passes the same size limit and enters the same table.
int HostBridge::AllocateDeviceMemory(void** buffer, std::uint64_t size, std::uint64_t reserved) {
  if (buffer == nullptr) return Fail("no buffer");
  *buffer = nullptr;
  if (!software_) return Fail("no device");
  if (size == 0 || size > SoftwareDeviceLimits::kMaxAllocation || reserved != 0) return Fail("bad allocation size");
  auto* memory = static_cast<std::uint8_t*>(std::malloc(size));
  if (memory == nullptr) return Fail("out of device memory");
  try {
    // If the table cannot take the entry, the memory is released again, since a buffer missing
    // from it could be neither used as device memory nor freed.
    allocations_.emplace(memory, size);
  } catch (...) {
    std::free(memory);
    return Fail("out of memory");
  }
  *buffer = memory;
  return 0;
}

// Takes only the exact start of an allocation, unlike the copies, which accept addresses inside
// one. Null is refused because it is never a key in the table.
int HostBridge::FreeDeviceMemory(void* buffer, std::uint64_t reserved1, std::uint64_t reserved2) {
  if (reserved1 != 0 || reserved2 != 0) return Fail("bad arguments");
  auto it = allocations_.find(static_cast<std::uint8_t*>(buffer));
  if (it == allocations_.end()) return Fail("not a device buffer");
  // Freeing the surface here would leave surface_ dangling for the encoder; CloseEncoder releases
  // it.
  if (it->first == surface_) return Fail("the input surface belongs to the session");
  std::free(it->first);
  allocations_.erase(it);
  return 0;
}

// Null stands for the session's own surface, and format and pitch are optional. Nothing is really
// locked, so there is no matching release to call.
void* HostBridge::LockSurface(void* surface, std::uint64_t reserved1, std::uint64_t reserved2,
                              std::uint64_t reserved3, std::int32_t* format, std::uint64_t* pitch) {
  if (encoder_ == nullptr || (surface != nullptr && surface != surface_) || reserved1 != 0 || reserved2 != 0 ||
      reserved3 != 0) {
    Fail("not the input surface");
    return nullptr;
  }
  if (format != nullptr) *format = session_.inputFormat;
  if (pitch != nullptr) *pitch = surfacePitch_;
  return surface_;
}

}  // namespace gpuenc
