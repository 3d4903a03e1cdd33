#pragma once
// How a frame-reader player reads its movie: the container parser opens the
// file, the information manager gives its records, and the splitter reads
// the video and timed-metadata samples of a frame by index. Also the
// acquisition-metadata items of one frame, taken into the working record of
// the per-frame metadata.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/mediainfo/records/BasicMediaInfo.h"

class VppStreamInfo;
class YbxMediaDataHandler;

namespace QAM {
class TovinAcquisitionMetadataParser;
}

// Where a sample sits in time; filled by a successful read.
struct SampleInfo {
  std::uint64_t index = 0;
  std::uint64_t presentTime = 0;  // in the stream's time scale
  std::uint64_t duration = 0;
  std::uint32_t timeScale = 0;
};

class SplitterForParamCreatorBase {
 public:
  SplitterForParamCreatorBase();
  virtual ~SplitterForParamCreatorBase();
  SplitterForParamCreatorBase(const SplitterForParamCreatorBase&) = delete;
  SplitterForParamCreatorBase& operator=(const SplitterForParamCreatorBase&) = delete;

  virtual bool isOpened() const { return opened; }
  virtual std::uint32_t getFrameCount() const { return videoInfo.sampleCount; }
  // Opens the video stream and, for a raw movie or an MP4 movie of the
  // maker's own brand (variant 2), the timed-metadata stream.
  virtual bool openStreams();
  virtual bool closeStreams();
  // Both samples of a frame; exactly one read sets `mismatch` and fails.
  virtual bool readSample(std::uint64_t index, SampleInfo& info, std::vector<std::uint8_t>& video,
                          std::vector<std::uint8_t>& metadata, bool& mismatch);
  virtual bool readVideoSample(std::uint64_t index, SampleInfo& info, std::vector<std::uint8_t>& bytes,
                               bool& pastEnd);
  virtual bool readMetadataSample(std::uint64_t index, SampleInfo& info, std::vector<std::uint8_t>& bytes,
                                  bool& pastEnd);
  // The information manager's records for the file (and a raw file's header
  // blob); true when its analysis succeeded and the blob, if wanted, was read.
  virtual bool readMediaInfo(const std::u16string& path);

  // Opens the file with the container parser and reads the records; false
  // when the parser cannot open it.
  bool open(const std::u16string& path);
  // The payload of the maker's metadata box of the file.
  bool readHeaderBlob(std::vector<std::uint8_t>& bytes) const;

  const BasicCommonInfo& CommonInfo() const { return commonInfo; }
  const BasicVideoInfo& VideoInfo() const { return videoInfo; }
  const BasicTimedMetadataInfo& TimedInfo() const { return timedInfo; }
  const std::vector<std::uint8_t>& HeaderBlob() const { return headerBlob; }
  bool HasMetadataStream() const { return metaReader != nullptr; }
  const std::shared_ptr<VppStreamInfo>& StreamInfo() const { return streamInfo; }
  // The largest video sample (0 before openStreams).
  std::uint32_t VideoMaxSample() const { return videoMaxSample; }

 private:
  bool readFrom(YbxMediaDataHandler* reader, std::uint32_t maxSample, std::uint64_t count, std::uint64_t index,
                SampleInfo& info, std::vector<std::uint8_t>& bytes, bool& pastEnd);

  std::shared_ptr<VppStreamInfo> streamInfo;
  BasicCommonInfo commonInfo;
  BasicVideoInfo videoInfo;
  BasicTimedMetadataInfo timedInfo;
  std::vector<std::uint8_t> headerBlob;
  bool opened = false;
  std::unique_ptr<YbxMediaDataHandler> videoReader;
  std::uint32_t videoMaxSample = 0, videoTableValue = 0;
  std::unique_ptr<YbxMediaDataHandler> metaReader;
  std::uint32_t metaMaxSample = 0, metaTableValue = 0;
};

// The per-frame acquisition items as the player collects them: each group
// with its presence flag.
struct FrameMetadataWork {
  bool hasExposure = false;
  std::int32_t exposureTimeNumerator = 0, exposureTimeDenominator = 0;
  bool hasMotionSampleInfo = false;
  std::uint8_t motionSampleInfo[3] = {};
  bool hasGyroSamples = false;
  std::uint16_t gyroSamples[63] = {};
  bool hasExtraSamples = false;
  std::uint16_t extraSamples[63] = {};
  bool hasItemE222 = false;
  std::uint8_t itemE222 = 0;
  bool hasItemE20B = false;
  std::uint8_t itemE20B = 0;
};

// Takes the six items of a parsed timed-metadata sample in order: a missing
// item ends with false, an item of another kind or size ends with true; the
// groups taken before stay. Kinds are tested before any value is read.
bool ExtractFrameMetadata(QAM::TovinAcquisitionMetadataParser& parser, FrameMetadataWork& work);
