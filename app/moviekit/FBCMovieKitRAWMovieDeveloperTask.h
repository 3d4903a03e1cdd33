#pragma once
// The third task of a raw-movie chain: has the raw-movie SDK develop each
// decompressed frame into RGB of 8 or 16 bits a channel with the settings of
// its VRRAWMovieParameter, straight into a sample of the downstream (the
// optical-transform task). The development process is opened on the first
// frame and kept.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/moviekit/VRRAWMovieParameter.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMovieQueueTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieHeaders.h"

// Bits a channel and SDK layout of an output kind: 12 gives 8 and 1, 16 and
// 20 give 16 and 18, any other 8 and 1.
void RawDeveloperOutputLayout(std::uint32_t outputKind, std::uint32_t* bits, std::uint32_t* layout);

class FBCMovieKitRAWMovieDeveloperTask : public FBCMovieKitMovieQueueTask {
 public:
  // A task with its thread started idle; empty when initialisation fails.
  static CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> Create(
      const CUSharedPtr<FBCMovieKitRAWMovieDeveloperTaskInitParam>& parameters);
  ~FBCMovieKitRAWMovieDeveloperTask() override;

  // Keeps a copy of the transform's parameter block and hands its address
  // to the SDK in the development record (words 24 and 25).
  void SetOptraParamBlock(const std::vector<std::uint8_t>& bytes);

  // Task side.
  FBCMovieKitResult Process() override;

  // Unit side.
  std::uint32_t GetOutputFormat() override;
  void SetOutputFormat(std::uint32_t kind) override;
  std::int32_t GetOutputWidth() override;
  std::int32_t GetOutputHeight() override;
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override { return {}; }
  FBCMovieKitResult SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;
  CUSharedPtr<FBCMovieKitMemAllocator> GetAllocator() override;

  // The development settings the owner may change before the chain runs.
  std::shared_ptr<VRRAWMovieParameter> GetParameters();

 private:
  FBCMovieKitRAWMovieDeveloperTask() = default;
  FBCMovieKitResult Initialize(const CUSharedPtr<FBCMovieKitRAWMovieDeveloperTaskInitParam>& parameters);

  KrxSdkFunc m_sdk;
  std::unique_ptr<FBCMovieKitRAWMovieHeaders> m_headers;
  void* m_process = nullptr;
  bool m_processMade = false;
  std::uint32_t m_outputKind = 12;
  std::uint32_t m_formatId = 0x10002;
  std::int32_t m_modeValue = 4;
  std::int32_t m_processorMode = 1;
  std::uint32_t m_deviceMask = 0;
  std::shared_ptr<VRRAWMovieParameter> m_parameters;
  std::vector<std::uint8_t> m_transformBlock;
  std::int32_t m_blockSize = 0;
  std::int32_t m_blockCount = 0;
};
