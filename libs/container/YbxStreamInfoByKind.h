#pragma once
// The flat, ordered list of sample records of one track, built from the
// sample tables of its media box by one of four builders chosen by the
// track's kind: AAC sound, PCM sound, constant-sample tracks (timecode,
// timed metadata) and video.
#include <cstdint>
#include <memory>
#include <vector>

class YbxEditListBox;
class YbxMediaBox;

struct YbxSampleRecord {
  uint64_t decodeTime = 0;   // of the record's first sample, media time scale
  uint64_t presentTime = 0;  // may hold a negative time in two's complement
  uint64_t duration = 0;     // of the whole record
  uint64_t reserved1 = 0;    // the lookups put the segment's file index here
  uint64_t fileOffset = 0;
  uint32_t size = 0;
  uint32_t reserved2 = 0;
  uint64_t firstSample = 0;
  uint32_t sampleCount = 0;
  uint32_t isSync = 0;
  uint32_t syncDistance = 0;  // back to the preceding sync sample, negative
  uint32_t reserved3 = 0;
  uint64_t position = 0;
};

class YbxBaseMediaStreamInfo {
 public:
  virtual ~YbxBaseMediaStreamInfo() = default;
  virtual void BuildSampleTable(std::shared_ptr<YbxMediaBox> media) = 0;
  // Builds the records, then takes the handler type.
  virtual void Initialize(std::shared_ptr<YbxMediaBox> media);
  // Takes the media header's time scale and duration.
  virtual bool Open(std::shared_ptr<YbxMediaBox> media);

  void AddSample(uint64_t fileOffset, uint32_t size, uint64_t decodeTime, uint64_t presentTime, uint64_t duration,
                 uint64_t firstSample, bool notSync, uint32_t syncDistance);

  std::vector<YbxSampleRecord> records;
  uint64_t totalBytes = 0;
  uint32_t largestRecord = 0;
  uint32_t timescale = 0;
  uint64_t duration = 0;
  uint32_t handlerType = 0;
  bool oneRecordPerSample = false;
};

class YbxAACSoundStreamInfo : public YbxBaseMediaStreamInfo {
 public:
  static std::shared_ptr<YbxAACSoundStreamInfo> Create(std::shared_ptr<YbxMediaBox> media,
                                                       std::shared_ptr<YbxEditListBox> editList);
  void BuildSampleTable(std::shared_ptr<YbxMediaBox> media) override;
  virtual bool OpenWithEditList(std::shared_ptr<YbxMediaBox> media, std::shared_ptr<YbxEditListBox> editList);

  // Frames of encoder delay dropped at the start.
  static uint32_t PrimingFrames(uint32_t firstDelta, int64_t editMediaTime);

  std::shared_ptr<YbxEditListBox> editList;
};

class YbxPCMSoundStreamInfo : public YbxBaseMediaStreamInfo {
 public:
  static std::shared_ptr<YbxPCMSoundStreamInfo> Create(std::shared_ptr<YbxMediaBox> media);
  void BuildSampleTable(std::shared_ptr<YbxMediaBox> media) override;
  bool Open(std::shared_ptr<YbxMediaBox> media) override;
};

class YbxConstantSampleStreamInfo : public YbxBaseMediaStreamInfo {
 public:
  static std::shared_ptr<YbxConstantSampleStreamInfo> Create(std::shared_ptr<YbxMediaBox> media);
  void BuildSampleTable(std::shared_ptr<YbxMediaBox> media) override;
  bool Open(std::shared_ptr<YbxMediaBox> media) override;
};

class YbxVideoStreamInfo : public YbxBaseMediaStreamInfo {
 public:
  explicit YbxVideoStreamInfo(std::shared_ptr<YbxMediaBox> media) : mediaBox(std::move(media)) {}
  static std::shared_ptr<YbxVideoStreamInfo> Create(std::shared_ptr<YbxMediaBox> media,
                                                    std::shared_ptr<YbxEditListBox> editList);
  void BuildSampleTable(std::shared_ptr<YbxMediaBox> media) override;
  void Initialize(std::shared_ptr<YbxMediaBox> media) override;
  virtual bool OpenWithEditList(std::shared_ptr<YbxEditListBox> editList);

  std::shared_ptr<YbxMediaBox> mediaBox;
  uint32_t videoTimescale = 0;
  uint64_t videoDuration = 0;
  uint32_t sampleCount = 0;
  uint32_t constantDelta = 0;
  std::shared_ptr<YbxEditListBox> editList;
};

// The common delta of a time-to-sample table, or 0 when the deltas differ
// or the table is missing or empty.
uint32_t YbxConstantSampleDelta(const YbxMediaBox* media);
