#pragma once
// The container front end of the raw stream manager: opens an MP4 or raw
// movie clip through the container parser, sorts its streams by media kind
// (one shared stream info and data handler per kind), reads the clip's
// timecode record through the information manager, and fills plain records
// of the video and audio streams, the clip name and date, and two maker
// flag-and-value pairs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

class VppStreamInfo;

namespace tvrflts {

inline constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;

// Stream kinds, in the order of the index and entry tables.
enum ParserStreamKind : std::uint32_t {
  kStreamVideo = 0,
  kStreamAudio1 = 1,
  kStreamAudio2 = 2,
  kStreamAudio3 = 3,
  kStreamAudio4 = 4,
  kStreamTimecode = 5,
  kStreamTimedMetadata = 6,
  kStreamKindCount = 7,
};

enum ParserFileKind : std::uint32_t { kFileUnknown = 0, kFileMp4 = 1, kFileRawMovie = 2 };

// Naturally aligned, 64 bytes; width at 8 and height at 12.
struct ParserVideoRecord {
  std::uint8_t hasVideo = 0;
  std::uint32_t codec = 0;  // sample entry FourCC
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t frameCount = 0;
  std::uint32_t frameDuration = 0;  // 0 unless every sample lasts the same
  std::uint32_t timescale = 0;
  std::uint32_t gopLength = 0;
  std::uint32_t largestSampleSize = 0;
  std::uint32_t parameterSetSize = 0;  // in start-code form: each set + 4
  std::uint32_t lumaBitDepth = 0;
  std::uint32_t chromaBitDepth = 0;
  std::uint16_t colourPrimaries = 0;  // ISO/IEC 23091-2 codes
  std::uint16_t transferCharacteristics = 0;
  std::uint16_t matrixCoefficients = 0;
  std::uint8_t fullRange = 0;
};
static_assert(sizeof(ParserVideoRecord) == 64);
static_assert(offsetof(ParserVideoRecord, width) == 8 && offsetof(ParserVideoRecord, height) == 12);

struct ParserAudioRecord {
  std::uint8_t hasAudio = 0;
  std::uint32_t format = 0;
  std::uint32_t channelCount = 0;
  std::uint32_t sampleRateNumerator = 0;
  std::uint32_t sampleRateDenominator = 0;
  std::uint32_t bitsPerSample = 0;
  std::uint32_t bytesPerSample = 0;
  std::uint32_t bytesPerSecond = 0;
  std::uint64_t entryCount = 0;
  std::uint32_t largestSampleSize = 0;
  std::uint32_t audioStreamCount = 0;
};

struct ClipNameDateRecord {
  char name[9] = {};  // eight characters and a zero
  std::uint16_t number = 0;
  std::uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct MakerItemRecord {
  std::uint32_t firstFlag = 0;
  std::uint32_t firstValue = 0;
  std::uint32_t secondFlag = 0;
  std::uint32_t secondValue = 0;
};

class VppParserUtil {
 public:
  VppParserUtil();
  VppParserUtil(const VppParserUtil&) = delete;
  VppParserUtil& operator=(const VppParserUtil&) = delete;
  virtual ~VppParserUtil();

  // Opens the clip; false when the container parser cannot open it or a
  // stream lacks its stream info, data handler or sample description.
  bool Open(const std::u16string& path);

  std::uint32_t GetStreamIndex(std::uint32_t kind) const;
  // The clip's metadata object, when opened and the clip has one.
  void GetMetadata(std::shared_ptr<YbxMetadata>& out);
  // Reads item 0x40007 of the metadata; a missing item, another file kind or
  // a text of the wrong form leaves the record as it was.
  void GetClipNameDate(const std::shared_ptr<YbxMetadata>& metadata, ClipNameDateRecord& out) const;
  bool GetVideoRecord(std::uint32_t index, ParserVideoRecord& out);
  bool GetAudioRecord(std::uint32_t index, ParserAudioRecord& out);
  bool GetMakerItems(MakerItemRecord& out);

  bool IsOpened() const { return opened_; }
  std::uint32_t FileKind() const { return fileKind_; }
  // Video, audio, timecode, timed metadata; kNoStream before the first open.
  std::uint32_t StreamCount(std::uint32_t which) const { return which < 4 ? counts_[which] : kNoStream; }

  // The opened clip and the stream info and data handler of a kind (empty
  // when absent), for the raw stream manager's reads.
  VppStreamInfo* Streams() const { return streams_.get(); }
  std::shared_ptr<YbxMediaStreamInfo> StreamInfoOf(std::uint32_t kind) const {
    return kind < kStreamKindCount ? entries_[kind].info : nullptr;
  }
  std::shared_ptr<YbxMediaDataHandler> DataHandlerOf(std::uint32_t kind) const {
    return kind < kStreamKindCount ? entries_[kind].data : nullptr;
  }

  // The clip's timecode record, copied by the raw stream manager.
  BasicTimecodeInfo timecodeInfo;

  // The file kind an extension gives (compared ignoring case).
  static std::uint32_t FileKindOfPath(const std::u16string& path);

 private:
  struct StreamEntry {
    std::shared_ptr<YbxMediaStreamInfo> info;
    std::shared_ptr<YbxMediaDataHandler> data;
  };

  bool opened_ = false;
  std::unique_ptr<VppStreamInfo> streams_;
  std::uint32_t fileKind_ = kFileUnknown;
  std::uint32_t indices_[kStreamKindCount];
  StreamEntry entries_[kStreamKindCount];
  std::uint32_t counts_[4];
};

}  // namespace tvrflts
