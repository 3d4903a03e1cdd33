#pragma once
// The second task of a raw-movie chain: has the raw-movie SDK decompress
// each compressed frame of the raw source task, straight into a block of
// the developer task's SDK pool. At initialisation it builds the clip's
// header pack, learns the format identifier and image size, reports three
// image properties to the main window (40814) and opens a decompression
// process.
#include <cstdint>
#include <memory>

#include "app/moviekit/VRRAWMovieParameter.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMovieQueueTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieHeaders.h"

// The SDK's size class of a clip of w x h pixels (1 to 4).
std::int32_t RawDecompressSizeClass(std::int32_t width, std::int32_t height);

class FBCMovieKitRAWMovieDecompressTask : public FBCMovieKitMovieQueueTask {
 public:
  // Input blocks of compressed frames and the output blocks GetAllocator
  // makes.
  static constexpr std::int32_t kInputBlockBytes = 0x1400000;
  static constexpr std::int32_t kOutputBlockBytes = 0x3C00000;

  // A task with its thread started idle; empty when initialisation fails.
  static CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> Create(
      const CUSharedPtr<FBCMovieKitRAWMovieDecompressTaskInitParam>& parameters);
  ~FBCMovieKitRAWMovieDecompressTask() override;

  // Task side.
  FBCMovieKitResult Process() override;

  // Unit side.
  std::uint32_t GetOutputFormat() override;
  void SetOutputFormat(std::uint32_t kind) override;
  std::int32_t GetOutputWidth() override;
  std::int32_t GetOutputHeight() override;
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override;
  CUSharedPtr<FBCMovieKitMemAllocator> GetAllocator() override;
  FBCMovieKitResult SyncToReferenceTime(std::int32_t latenessMilliseconds) override;

  // What the developer task and the exporters read.
  std::uint32_t GetFormatId();
  std::int32_t GetSizeClass();
  const KrxHeaderEntry* GetHeaderEntries() const { return m_headers ? m_headers->Entries() : nullptr; }
  std::shared_ptr<VRRAWMovieParameter> GetParameters();
  std::int32_t GetRowPitch();

 private:
  FBCMovieKitRAWMovieDecompressTask() = default;
  FBCMovieKitResult Initialize(const CUSharedPtr<FBCMovieKitRAWMovieDecompressTaskInitParam>& parameters);
  // The clip's format, image items and decompression process from a pack.
  void OpenWithPack(void* pack, std::uint32_t length);

  KrxSdkFunc m_sdk;
  std::unique_ptr<FBCMovieKitRAWMovieHeaders> m_headers;
  void* m_process = nullptr;
  std::uint32_t m_formatId = 0x10001;
  std::int32_t m_sizeClass = 1;
  std::int32_t m_rowPitch = 0;
  std::int32_t m_blockCount = 3;
  std::shared_ptr<VRRAWMovieParameter> m_parameters;
};
