#pragma once
// The descriptor classes through which a track's sample descriptions are
// presented, the maker's timed-metadata descriptor, and the abstract
// metadata source and media data handler of the parser.
#include "libs/container/YbxVariant.h"

#include <cstdint>
#include <memory>

#include "libs/container/YbxBytes.h"

class YbxMediaBox;
class YbxMediaStreamInfo;
struct tagYBX_TMSD_T;

// Media kinds: the handler codes of the ISO media format; 0 means any/none.
inline constexpr uint32_t kYbxKindVideo = ybx::FourCC("vide");
inline constexpr uint32_t kYbxKindSound = ybx::FourCC("soun");
inline constexpr uint32_t kYbxKindTimecode = ybx::FourCC("tmcd");
inline constexpr uint32_t kYbxKindMetadata = ybx::FourCC("meta");

// Property ids every descriptor answers.
inline constexpr uint32_t kYbxPropDataReferenceIndex = 2;
inline constexpr uint32_t kYbxPropSampleEntryType = 3;

// A numerator and denominator pair (pixel aspect, sample rate).
struct YbxRatio {
  uint32_t numerator = 0;
  uint32_t denominator = 0;
};

// The element index an index value selects: its number when it holds a
// numeric kind, else 0.
uint32_t YbxIndexFrom(const YbxVAR* index);

class YbxDescriptor {
 public:
  virtual ~YbxDescriptor() = default;
  virtual uint32_t GetKind() const { return 0; }
  virtual YbxDescriptor* QueryKind(uint32_t kind) { return kind == 0 ? this : nullptr; }
  // Fills out with the property; true when out holds a value afterwards.
  virtual bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) = 0;
};

class YbxImageDescriptor : public YbxDescriptor {
 public:
  uint32_t GetKind() const override { return kYbxKindVideo; }
  YbxDescriptor* QueryKind(uint32_t kind) override;
  virtual uint16_t GetWidth() const = 0;
  virtual uint16_t GetHeight() const = 0;
  virtual uint16_t GetDisplayWidth() const = 0;
  virtual uint16_t GetDisplayHeight() const = 0;
  virtual void GetPixelAspect(YbxRatio* aspect) const = 0;
  virtual YbxVAR GetCodingName() const = 0;
  virtual YbxVAR GetCompressorName() const = 0;
  virtual uint32_t GetHorizontalResolution() const = 0;
  virtual uint32_t GetVerticalResolution() const = 0;
  virtual uint32_t GetReserved1() const = 0;
  virtual uint16_t GetDepth() = 0;
  virtual uint32_t GetReserved2() const = 0;
  virtual uint32_t GetReserved3() const = 0;
};

class YbxSoundDescriptor : public YbxDescriptor {
 public:
  uint32_t GetKind() const override { return kYbxKindSound; }
  YbxDescriptor* QueryKind(uint32_t kind) override;
  virtual uint32_t GetBytesPerSample() const = 0;
  virtual uint32_t GetBytesPerFrame() const = 0;
  virtual uint16_t GetSampleSize() const = 0;
  virtual uint16_t GetChannelCount() const = 0;
  virtual uint32_t GetBytesPerSecond() const = 0;
  virtual void GetSampleRate(YbxRatio* rate) const = 0;
  virtual YbxVAR GetCodingName() const = 0;
  virtual YbxVAR GetExtraData() const = 0;
};

class YbxTimecodeDescriptor : public YbxDescriptor {
 public:
  uint32_t GetKind() const override { return kYbxKindTimecode; }
  YbxDescriptor* QueryKind(uint32_t kind) override;
  virtual uint32_t GetTimecodeCount() const = 0;
  virtual bool IsDropFrame() const = 0;
  virtual uint8_t GetFramesPerSecond() const = 0;
  virtual uint32_t GetReserved() const = 0;
};

// Answers the two properties of a timed-metadata entry (2 and 3); shared by
// the maker's and the generic timed-metadata descriptors.
bool YbxAnswerTimedMetadataProperty(const tagYBX_TMSD_T* record, uint32_t id, YbxVAR& out);

// The maker's timed-metadata descriptor: sample entries of format QTMD.
class YbvTovinTimedMetaDescriptor : public YbxDescriptor {
 public:
  uint32_t GetKind() const override { return kYbxKindMetadata; }
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) override;
  virtual bool Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex);

  const tagYBX_TMSD_T* Record() const { return record_.get(); }

 private:
  std::shared_ptr<tagYBX_TMSD_T> record_;
};

// A source of metadata properties.
class YbxMetadata {
 public:
  virtual bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) = 0;
  virtual ~YbxMetadata() = default;
};

// Reads the samples of one stream; every default answers 0, false or null.
class YbxMediaDataHandler {
 public:
  virtual ~YbxMediaDataHandler() = default;
  virtual uint32_t GetTimeScale() { return 0; }
  virtual int64_t GetDuration() { return 0; }
  virtual uint32_t GetLargestRecordSize() { return 0; }
  virtual uint64_t GetSampleCount() { return 0; }
  virtual uint64_t GetSampleDuration(uint64_t /*sample*/) { return 0; }
  virtual uint64_t GetSamplePresentTime(uint64_t /*sample*/) { return 0; }
  virtual bool ReadSamples(uint64_t /*first*/, uint32_t /*count*/, void* /*buffer*/, int32_t /*bufferSize*/,
                           uint32_t* /*bytesRead*/) {
    return false;
  }
  virtual bool ReadRecord(uint64_t /*position*/, void* /*buffer*/, int32_t /*bufferSize*/, uint32_t* /*bytesRead*/) {
    return false;
  }
  virtual YbxMediaStreamInfo* GetMediaStreamInfo() { return nullptr; }
};
