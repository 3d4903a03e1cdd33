#pragma once
// What the raw decompress and developer tasks and the click white-balance
// adaptor share: the three header entries of a raw clip, each over a block
// of the SDK's memory of its own, and the header pack built from them; and
// the init-parameter records of the two tasks.
#include <cstdint>
#include <vector>

#include "app/moviekit/VRProcessorSetting.h"
#include "app/foundation/CUObject.h"
#include "app/moviekit/KrxSdkFunc.h"

class FBCMovieKitRAWMovieHeaders {
 public:
  explicit FBCMovieKitRAWMovieHeaders(const KrxSdkFunc& sdk) : m_sdk(sdk) {}
  ~FBCMovieKitRAWMovieHeaders();
  FBCMovieKitRAWMovieHeaders(const FBCMovieKitRAWMovieHeaders&) = delete;
  FBCMovieKitRAWMovieHeaders& operator=(const FBCMovieKitRAWMovieHeaders&) = delete;

  // Copies the three entries (kinds and bytes) into SDK blocks of their
  // own; false (and nothing kept) when a block cannot be had. An entry of
  // length 0 keeps no block.
  bool Copy(const KrxHeaderEntry source[3]);
  // The same from the clip's metadata box, raw sample entry and a frame's
  // timed metadata (kinds 1, 2 and 0x10001).
  bool Copy(const std::vector<std::uint8_t>& box, const std::vector<std::uint8_t>& sampleEntry,
            const std::vector<std::uint8_t>& timedMetadata);
  // A frame's timed metadata into the third entry. A sample longer than the
  // entry's block gets a larger block, taken anew from the SDK; false when
  // none can be had (the entry then keeps its old bytes).
  bool SetTimedMetadata(const std::uint8_t* data, std::uint32_t length);

  // A header pack of the three entries in an SDK block, or null (length 0)
  // when the SDK gives none; free it with FreePack.
  void* BuildPack(std::uint32_t* length) const;
  void FreePack(void* pack) const;

  const KrxHeaderEntry* Entries() const { return m_entries; }

 private:
  void Release();

  KrxSdkFunc m_sdk;
  KrxHeaderEntry m_entries[3] = {};
  std::uint32_t m_capacity[3] = {};
};

// The raw decompress task's parameters.
class FBCMovieKitRAWMovieDecompressTaskInitParam : public CUObject {
 public:
  std::vector<std::uint8_t> metadataBox;    // the reader's GetMetadataBox
  std::vector<std::uint8_t> rawSampleEntry;  // GetRawSampleEntry
  std::vector<std::uint8_t> timedMetadata;   // frame 0's ReadTimedMetadata
  std::int32_t blockCount = 3;
  VRProcessorSetting processorSetting;       // carried, not read
  KrxSdkFunc sdk;
};

// The raw developer task's (and the click white-balance adaptor's) parameters.
class FBCMovieKitRAWMovieDeveloperTaskInitParam : public CUObject {
 public:
  std::uint32_t formatId = 0x10002;
  std::int32_t modeValue = 4;
  const KrxHeaderEntry* headerEntries = nullptr;  // the decompress task's three entries
  std::int32_t blockSize = 0;
  std::int32_t blockCount = 3;
  VRProcessorSetting processorSetting;
  KrxSdkFunc sdk;
};
