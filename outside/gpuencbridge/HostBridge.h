#pragma once
// The host object behind CreateGpuEncBridge. Real GPUs are not driven by
// this host: it reports none. With HALVISTA_GPUENC_SOFTWARE=1 in the
// environment when the object is created it offers one software device,
// whose "device memory" is host memory and whose encoder is libx265.
// One object is used by one thread at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "outside/gpuencbridge/GpuEncBridge.h"
#include "outside/gpuencbridge/SoftwareEncoder.h"

namespace gpuenc {

// What the software device answers.
struct SoftwareDeviceLimits {
  static constexpr std::int32_t kMinWidth = 145;
  static constexpr std::int32_t kMinHeight = 49;
  static constexpr std::int32_t kMaxWidth = 8192;
  static constexpr std::int32_t kMaxHeight = 8192;
  static constexpr std::int32_t kMaxMacroblocks = (8192 / 16) * (8192 / 16);
  // 8192 x 4320 at 60 pictures a second.
  static constexpr std::int32_t kMaxMacroblocksPerSecond = (8192 / 16) * (4320 / 16) * 60;
  static constexpr std::int32_t kMaxBFrames = 4;
  // Largest single device buffer (4 GiB).
  static constexpr std::uint64_t kMaxAllocation = std::uint64_t{1} << 32;
};

inline constexpr const char* kSoftwareDeviceName = "Halvista software HEVC device (host memory)";
inline constexpr const char* kSoftwareSwitch = "HALVISTA_GPUENC_SOFTWARE";

class HostBridge final : public Bridge {
 public:
  HostBridge();
  ~HostBridge() override;

  int GetGpuCount(std::int32_t* count) override;
  int BeginEnumeration() override;
  void EndEnumeration() override;
  void GetGpuName(std::int32_t gpu, char* buffer, std::uint32_t capacity) override;
  bool GetCapability(std::int32_t gpu, std::int32_t codec, std::int32_t capability, std::int32_t* value) override;
  bool GetInputFormatCount(std::int32_t gpu, std::int32_t codec, std::int32_t* count) override;
  bool GetInputFormats(std::int32_t gpu, std::int32_t codec, std::int32_t count, std::int32_t* formats) override;
  bool IsHevcSupported(std::int32_t gpu, bool* supported) override;
  bool LoadPreset(std::int32_t mode, void* config) override;
  int OpenEncoder(std::uint32_t gpu, std::uint32_t width, std::uint32_t height, std::int32_t inputFormat,
                  const void* config, OutputCallback callback, void* context) override;
  int EncodePicture(const void* picture, std::int32_t count, std::int64_t reserved1,
                    std::int64_t reserved2) override;
  void* AcquireSurface(std::uint32_t* pitch, std::uint32_t width, std::uint32_t height) override;
  int EndStream(bool encodeInputSurface, std::int64_t reserved1, std::int64_t reserved2) override;
  void CloseEncoder() override;
  int CopyHostToDevice(void* device, const void* host, std::uint64_t size) override;
  int CopyDeviceToDevice(void* device, const void* deviceSource, std::uint64_t size) override;
  int CopyDeviceToHost(void* host, const void* device, std::uint64_t size) override;
  int AllocateDeviceMemory(void** buffer, std::uint64_t size, std::uint64_t reserved) override;
  int FreeDeviceMemory(void* buffer, std::uint64_t reserved1, std::uint64_t reserved2) override;
  void* LockSurface(void* surface, std::uint64_t reserved1, std::uint64_t reserved2, std::uint64_t reserved3,
                    std::int32_t* format, std::uint64_t* pitch) override;

  // The reason of the last refusal, for tests and diagnostics.
  const std::string& LastError() const { return error_; }

 private:
  int Open(std::uint32_t gpu, std::uint32_t width, std::uint32_t height, std::int32_t inputFormat,
           const void* config, OutputCallback callback, void* context);
  int Encode(const void* picture, std::int32_t count, std::int64_t reserved1, std::int64_t reserved2);
  bool IsDevice(std::int32_t gpu) const { return software_ && gpu == 0; }
  int Fail(const char* reason);
  bool Refuse(const char* reason);
  // The start of the device allocation that holds [address, address + size),
  // or null when none does.
  std::uint8_t* DeviceRange(const void* address, std::uint64_t size) const;
  std::uint64_t SurfaceBytes() const;

  bool software_ = false;
  std::string error_;
  // Device allocations by start address, with their sizes; the input
  // surface is one of them while a session is open.
  std::map<std::uint8_t*, std::uint64_t> allocations_;
  std::unique_ptr<SoftwareEncoder> encoder_;
  SessionSettings session_;
  std::uint8_t* surface_ = nullptr;
  std::uint64_t surfacePitch_ = 0;
};

}  // namespace gpuenc
