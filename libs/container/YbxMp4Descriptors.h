#pragma once
// Descriptors of MP4 sample entries: video, sound, timecode and the generic
// timed metadata. Each keeps a host-order copy of the fixed part of its
// entry, taken from the track's media box.
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxMediaBox.h"

#include <memory>

// Video property ids.
inline constexpr uint32_t kYbxPropWidth = 0x8000001;
inline constexpr uint32_t kYbxPropHeight = 0x8000002;
inline constexpr uint32_t kYbxPropHorizontalResolution = 0x8000003;
inline constexpr uint32_t kYbxPropVerticalResolution = 0x8000004;
inline constexpr uint32_t kYbxPropFrameCount = 0x8000005;
inline constexpr uint32_t kYbxPropCompressorName = 0x8000006;
inline constexpr uint32_t kYbxPropDepth = 0x8000007;
inline constexpr uint32_t kYbxPropVisualPreDefined = 0x8000009;

// Sound property ids.
inline constexpr uint32_t kYbxPropSampleSizeBits = 0x4000000;
inline constexpr uint32_t kYbxPropPacketSize = 0x4000002;
inline constexpr uint32_t kYbxPropSampleRate = 0x4000003;
inline constexpr uint32_t kYbxPropSamplesPerPacket = 0x4000004;
inline constexpr uint32_t kYbxPropBytesPerPacket = 0x4000005;
inline constexpr uint32_t kYbxPropBytesPerFrame = 0x4000006;
inline constexpr uint32_t kYbxPropBytesPerSample = 0x4000007;
inline constexpr uint32_t kYbxPropChannelCount = 0x4000008;
inline constexpr uint32_t kYbxPropSoundVersion = 0x4000009;

// Timecode property ids.
inline constexpr uint32_t kYbxPropTimecodeFlags = 0xc000001;
inline constexpr uint32_t kYbxPropTimecodeTimeScale = 0xc000002;
inline constexpr uint32_t kYbxPropTimecodeFrameDuration = 0xc000003;
inline constexpr uint32_t kYbxPropTimecodeFrames = 0xc000004;

// The shared operations of image descriptors over a visual sample entry
// record; subclasses fill the record and answer GetProperty.
class YbxVisualEntryDescriptor : public YbxImageDescriptor {
 public:
  uint16_t GetWidth() const override;
  uint16_t GetHeight() const override;
  uint16_t GetDisplayWidth() const override { return GetWidth(); }
  uint16_t GetDisplayHeight() const override { return GetHeight(); }
  void GetPixelAspect(YbxRatio* aspect) const override;
  YbxVAR GetCodingName() const override;
  YbxVAR GetCompressorName() const override;
  uint32_t GetHorizontalResolution() const override;
  uint32_t GetVerticalResolution() const override;
  uint32_t GetReserved1() const override { return 0; }
  uint16_t GetDepth() override;
  uint32_t GetReserved2() const override { return 0; }
  uint32_t GetReserved3() const override { return 0; }

  const tagYBX_STSD_V* Record() const { return record_.get(); }

 protected:
  // The properties of the visual entry (2, 3 and the video ids).
  bool AnswerVisualProperty(uint32_t id, YbxVAR& out) const;
  std::shared_ptr<tagYBX_STSD_V> record_;
};

class YbxMp4VideoDescriptor : public YbxVisualEntryDescriptor {
 public:
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) override;
  // True also when the media box has no such entry (then no record is held).
  virtual bool Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex);
};

class YbxMp4SoundDescriptor : public YbxSoundDescriptor {
 public:
  static YbxMp4SoundDescriptor* Create(std::shared_ptr<YbxMediaBox> media);

  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) override;
  uint32_t GetBytesPerSample() const override;
  uint32_t GetBytesPerFrame() const override;
  uint16_t GetSampleSize() const override;
  uint16_t GetChannelCount() const override;
  uint32_t GetBytesPerSecond() const override;
  void GetSampleRate(YbxRatio* rate) const override;
  YbxVAR GetCodingName() const override;
  YbxVAR GetExtraData() const override { return YbxVAR(); }
  virtual bool Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex);

  const tagYBX_STSD_S* Record() const { return record_.get(); }

 private:
  std::shared_ptr<tagYBX_STSD_S> record_;
};

class YbxMp4TimecodeDescriptor : public YbxTimecodeDescriptor {
 public:
  static YbxMp4TimecodeDescriptor* Create(std::shared_ptr<YbxMediaBox> media);

  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) override;
  uint32_t GetTimecodeCount() const override { return 1; }
  bool IsDropFrame() const override;
  uint8_t GetFramesPerSecond() const override;
  uint32_t GetReserved() const override { return 0; }
  virtual bool Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex);

  const tagYBX_TCSD_T* Record() const { return record_.get(); }

 private:
  std::shared_ptr<tagYBX_TCSD_T> record_;
};

// Generic timed metadata (entries of format qzdm); its media kind is 0.
class YbxMp4TimedMetadataDescriptor : public YbxDescriptor {
 public:
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) override;
  virtual bool Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex);

  const tagYBX_TMSD_T* Record() const { return record_.get(); }

 private:
  std::shared_ptr<tagYBX_TMSD_T> record_;
};
