#pragma once
// The raw movie parser's view of one raw clip: opened through the
// container front end, it keeps the clip's video, audio, timecode and
// per-frame metadata descriptions, builds the clip's three raw header
// entries, asks the raw-movie SDK for the clip's format identifier, and
// hands out one frame at a time as a raw payload (RawFramePayload.h).
//
// The manager is its own recursive lock; every accessor takes it. What
// only LoadWithPath writes may be read without it once the clip is open.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/CURecursiveLock.h"
#include "app/moviekit/KrxSdkFunc.h"
#include "libs/filters/RawFramePayload.h"
#include "libs/filters/VppParserUtil.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

namespace tvrflts {

// Stream kinds of the copied-form GetFrameData.
inline constexpr std::uint32_t kRawKindVideo = 0;
inline constexpr std::uint32_t kRawKindAudio1 = 1;
inline constexpr std::uint32_t kRawKindAudio2 = 2;
inline constexpr std::uint32_t kRawKindTimecode = 5;

inline constexpr std::uint32_t kRawDefaultFormatId = 0x10001;

// The first audio track and how many tracks the clip has. The channel
// count is the one the stream is announced with: the first track's
// channels times the tracks the audio pin interleaves (at most two).
struct RawAudioDescription {
  bool present = false;
  std::uint32_t sampleEntry = 0;  // four-character code; 'in24' is 24-bit
  std::uint32_t channels = 0;
  std::uint32_t rateNumerator = 0;
  std::uint32_t rateDenominator = 0;
  std::uint32_t largestSample = 0;  // bytes of the largest unit
  std::uint32_t trackCount = 0;
  std::uint64_t unitCount = 0;  // units (records) of the first track
};

// Filled by the SDK at load; the memory kind is the third argument of every
// allocation and release the manager makes.
struct RawFormatRecord {
  std::uint32_t formatId = kRawDefaultFormatId;
  std::uint32_t memoryKind = kKrxMemoryKindHost;
};

class CRawStreamManager : public CURecursiveLock {
 public:
  CRawStreamManager();
  CRawStreamManager(const CRawStreamManager&) = delete;
  CRawStreamManager& operator=(const CRawStreamManager&) = delete;
  ~CRawStreamManager() override;

  // Opens the clip in place of any earlier one; false when the path is
  // empty or the clip cannot be opened. A raw SDK failure while the header
  // is built leaves the format record at its defaults and still succeeds.
  bool LoadWithPath(std::u16string path, KrxSdkFunc sdk);

  // Copied form: kind 0 (video: header, metadata, frame bytes), 1 and 2
  // (audio tracks: header, unit bytes), 5 (timecode: header with the frame
  // rate and count, then the clip's timecode for frame `index`). `out` is
  // resized to the payload. Any other kind fails.
  bool GetFrameData(std::uint32_t kind, std::uint64_t index, RawFrameHeader& header, std::vector<std::uint8_t>& out);
  // Reference form (video): header, metadata, then a pointer to an SDK
  // buffer that holds the frame, written into `out` of `capacity` bytes.
  // The buffer then belongs to the payload; on failure nothing is held.
  bool GetFrameData(std::uint64_t index, RawFrameHeader& header, std::uint8_t* out, std::size_t capacity);

  // (time scale, frame duration).
  std::pair<std::uint32_t, std::uint32_t> GetFrameRate();
  std::uint32_t GetAudioTrackCount();
  std::uint32_t GetAudioChannelCount();
  // Numerator / denominator in integers; 0 with a zero denominator.
  std::uint32_t GetAudioSampleRate();
  std::uint64_t GetAudioUnitCount();
  // The first key frame after `index`; false when there is none or no clip.
  bool FindNextKeyFrame(std::uint64_t index, std::uint64_t* out);
  // The signed distance from sample `index` to the key frame it depends on.
  bool GetKeyFrameOffset(std::uint64_t index, std::int32_t* offset);
  std::uint64_t FrameCount();
  std::uint32_t Width();
  std::uint32_t Height();
  bool IsOpened();

  // Written by LoadWithPath only.
  const std::u16string& Path() const { return path_; }
  const ParserVideoRecord& VideoRecord() const { return video_; }
  const MakerItemRecord& MakerItems() const { return makerItems_; }
  const BasicTimecodeInfo& TimecodeInfo() const { return timecode_; }
  const RawAudioDescription& Audio() const { return audio_; }
  RawFormatRecord Format() const { return format_; }
  bool HasTimedMetadata() const { return hasMetadata_; }
  std::uint32_t LargestMetadataSize() const { return largestMetadata_; }
  // The three header entries (kinds 1, 2, 0x10001); their data live as
  // long as the clip stays loaded.
  const RawHeaderEntry* HeaderEntries() const { return entries_; }

 private:
  bool ReadSample(std::uint32_t kind, std::uint64_t index, void* buffer, std::uint32_t capacity,
                  std::uint32_t* read);
  bool ReadUnit(std::uint32_t kind, std::uint64_t index, void* buffer, std::uint32_t capacity, std::uint32_t* read);
  void* Allocate(std::uint32_t size);
  void Release(void* block);
  void BuildHeader();
  bool ReadTimecode(std::uint64_t index, RawFrameHeader& header, std::vector<std::uint8_t>& out);

  std::u16string path_;
  std::unique_ptr<VppParserUtil> util_;
  KrxSdkFunc sdk_;
  std::uint32_t timeScale_ = 0;
  std::uint32_t frameDuration_ = 0;
  ParserVideoRecord video_;
  bool hasMetadata_ = false;
  std::uint64_t metadataCount_ = 0;
  std::uint32_t largestMetadata_ = 0;
  BasicTimecodeInfo timecode_;
  MakerItemRecord makerItems_;
  RawAudioDescription audio_;
  RawFormatRecord format_;
  std::vector<std::uint8_t> makerBox_;
  std::vector<std::uint8_t> sampleEntry_;
  std::vector<std::uint8_t> entryData_[kRawHeaderEntryCount];
  RawHeaderEntry entries_[kRawHeaderEntryCount];
};

}  // namespace tvrflts
