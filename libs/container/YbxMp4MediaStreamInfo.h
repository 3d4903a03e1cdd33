#pragma once
// The stream-level view of one track of a clip that may be recorded as
// several files (segments): sample numbers, record positions and times run
// on across the segments.
#include "libs/container/YbxStreamInfoByKind.h"
#include "libs/container/YbxVariant.h"

#include <cstdint>
#include <memory>
#include <vector>

class YbxDescriptor;
class YbxDescriptorFactory;
class YbxEditListBox;
class YbxMediaBox;

// One segment of a track: the track in one file of the clip.
struct YbxTrackEntry {
  uint32_t trackId = 0;
  uint32_t fileIndex = 0;     // renumbered 0, 1, 2 ... within a stream
  uint32_t locationKind = 0;  // 0: the file at the path
  YbxVAR path;                // kind 1 text
  std::shared_ptr<YbxDescriptorFactory> factory;
  std::shared_ptr<YbxBaseMediaStreamInfo> streamInfo;  // empty until built
  std::shared_ptr<YbxMediaBox> mediaBox;
  std::shared_ptr<YbxEditListBox> editList;
};

class YbxMediaStreamInfo {
 public:
  virtual ~YbxMediaStreamInfo() = default;
  virtual YbxDescriptor* CreateDescriptor(uint32_t fileIndex) = 0;
  virtual uint32_t GetEntryCount() = 0;
  virtual uint32_t GetTimeScale() = 0;
  virtual uint64_t GetDuration() = 0;
  virtual uint32_t GetHandlerType() = 0;
  virtual uint32_t GetTrackId() = 0;
  virtual uint32_t GetLargestRecordSize() = 0;
  virtual uint64_t GetSampleCount() = 0;
  virtual uint32_t GetConstantSampleDelta(uint32_t entry) = 0;
  virtual uint64_t GetTotalBytes() = 0;
  virtual uint64_t GetRecordCount() = 0;
  virtual bool GetRecordByIndex(uint64_t position, YbxSampleRecord* out) = 0;
  virtual bool GetRecordBySample(uint64_t sample, YbxSampleRecord* out) = 0;
  virtual bool GetRecordByTime(int64_t time, YbxSampleRecord* out) = 0;
  virtual bool Reserved() { return false; }
  // The segment's location kind with its path copied into path;
  // 0xFFFFFFFF when no entry has that file index.
  virtual uint32_t GetLocation(uint32_t fileIndex, YbxVAR& path) = 0;
};

class YbxMp4MediaStreamInfo : public YbxMediaStreamInfo {
 public:
  explicit YbxMp4MediaStreamInfo(const YbxTrackEntry& first);
  ~YbxMp4MediaStreamInfo() override;

  // Appends a segment; its file index becomes the number of entries before.
  void AppendEntry(const YbxTrackEntry& entry);
  const std::vector<YbxTrackEntry>& Entries() const;

  YbxDescriptor* CreateDescriptor(uint32_t fileIndex) override;
  uint32_t GetEntryCount() override;
  uint32_t GetTimeScale() override;
  uint64_t GetDuration() override;
  uint32_t GetHandlerType() override;
  uint32_t GetTrackId() override;
  uint32_t GetLargestRecordSize() override;
  uint64_t GetSampleCount() override;
  uint32_t GetConstantSampleDelta(uint32_t entry) override;
  uint64_t GetTotalBytes() override;
  uint64_t GetRecordCount() override;
  bool GetRecordByIndex(uint64_t position, YbxSampleRecord* out) override;
  bool GetRecordBySample(uint64_t sample, YbxSampleRecord* out) override;
  bool GetRecordByTime(int64_t time, YbxSampleRecord* out) override;
  uint32_t GetLocation(uint32_t fileIndex, YbxVAR& path) override;

  // Builds the per-segment sample lists once.
  void BuildStreamInfos();

 private:
  struct Holder {
    std::vector<YbxTrackEntry> entries;
    uint32_t entryCount = 0;
    bool built = false;
  };
  template <class Hit>
  bool Lookup(Hit hit, YbxSampleRecord* out);

  std::unique_ptr<Holder> holder_;
};
