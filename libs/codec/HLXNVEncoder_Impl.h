#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>

#include "libs/codec/HLXNVEncoder.h"
#include "outside/gpuencbridge/GpuEncBridge.h"

class HLXNVEncoder_Impl final : public HLXNVEncoder {
 public:
  HLXNVEncoder_Impl();
  ~HLXNVEncoder_Impl() override;

  bool Initialize(const HLXH264EncodeParam& param, HLXH264VideoEncoder::OutputCallback callback,
                  void* user) override;
  bool Encode(std::int64_t frameNumber, hlx::mf::Sample* sample) override;
  hlx::mf::HRESULT CreateInputBuffer(std::shared_ptr<hlx::mf::MediaBuffer>& buffer) override;
  hlx::mf::HRESULT CreateInputSample(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer, std::int64_t frameNumber,
                                     std::shared_ptr<hlx::mf::Sample>& sample) override;

  bool InitializeOnDevice(std::uint32_t gpuIndex, const HLXH264EncodeParam& param, OutputCallback callback,
                          void* user) override;
  bool EncodeFrame(std::int64_t frameNumber, const void* picture, std::uint64_t byteCount) override;
  void* AcquireInputSurface(std::uint32_t* pitch, std::uint32_t width, std::uint32_t height) override;
  bool SurfaceTransfer1(void* device, const void* host, std::uint64_t size) override;
  bool SurfaceTransfer2(void* device, const void* deviceSource, std::uint64_t size) override;
  bool SurfaceTransfer3(void* host, const void* device, std::uint64_t size) override;
  bool AllocateSurfaceBuffer(void** buffer, std::uint64_t size, std::uint64_t reserved) override;
  bool FreeSurfaceBuffer(void* buffer, std::uint64_t reserved1, std::uint64_t reserved2) override;
  bool Drain(bool withFrame, std::int64_t frameNumber) override;
  int Flush(std::int64_t reserved1, std::int64_t reserved2) override;
  void Close() override;
  void* QuerySurface(void* surface, std::uint64_t reserved1, std::uint64_t reserved2, std::uint64_t reserved3,
                     std::uint32_t* imageFormat) override;

  // The configuration record for param before and after the host's preset
  // (the preset itself is the host's); false when param cannot be encoded.
  using ConfigRecord = std::array<std::uint8_t, gpuenc::kConfigSize>;
  static bool PresetMode(const HLXH264EncodeParam& param, std::int32_t* mode);
  static void FillBeforePreset(ConfigRecord& record);
  static bool FillAfterPreset(const HLXH264EncodeParam& param, std::int32_t mode, ConfigRecord& record);

 private:
  static std::intptr_t OnOutput(const gpuenc::OutputRecord* record, void* context);
  bool PushFrame(std::int64_t frameNumber);
  void DropFrame(std::int64_t frameNumber);
  // The oldest queued number, or -1 when none is queued.
  std::int64_t PopFrame();

  HLXH264EncodeParam param_;
  std::uint32_t gpuIndex_ = 0;
  OutputCallback callback_ = nullptr;
  void* user_ = nullptr;
  gpuenc::Bridge* host_ = nullptr;
  FreeGpuEncBridgeFn freeHost_ = nullptr;
  bool opened_ = false;
  // Frame numbers handed to the host and not yet delivered. The host may
  // deliver from its own thread, so the queue has its own lock.
  std::mutex queueLock_;
  std::deque<std::int64_t> frames_;
};
