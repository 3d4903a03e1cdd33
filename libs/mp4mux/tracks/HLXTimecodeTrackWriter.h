#pragma once
// The timecode track: one 32-bit frame number per exported video frame,
// collected in memory; the multiplexer copies the description and the list
// and writes the track from them.
#include <cstdint>
#include <vector>

#include "platform/hlx_export.h"

struct HLXTimecodeDescription {
  uint32_t flags;
  uint32_t timeScale;
  uint32_t frameDuration;  // in time-scale units
  uint8_t framesPerSecond;
  uint8_t reserved[3];
};
static_assert(sizeof(HLXTimecodeDescription) == 16);

class HLX_EXPORT HLXTimecodeTrackWriter {
 public:
  virtual ~HLXTimecodeTrackWriter();
  // Keeps the description byte for byte; always true.
  virtual bool Open(const HLXTimecodeDescription& description) = 0;
  // Exactly 4 bytes: one frame number in this machine's byte order.
  virtual bool Write(const void* bytes, uint32_t count) = 0;
  virtual bool Finish() = 0;

  // A new writer with an all-zero description and no frame numbers.
  static HLXTimecodeTrackWriter* CreateWriter();
};

class HLX_EXPORT HLXTimecodeTrackReaderWriter : public HLXTimecodeTrackWriter {
 public:
  HLXTimecodeTrackReaderWriter();
  HLXTimecodeTrackReaderWriter(const HLXTimecodeTrackReaderWriter&) = default;
  HLXTimecodeTrackReaderWriter& operator=(const HLXTimecodeTrackReaderWriter&) = default;
  ~HLXTimecodeTrackReaderWriter() override;

  bool Open(const HLXTimecodeDescription& description) override;
  bool Write(const void* bytes, uint32_t count) override;
  bool Finish() override;

  const HLXTimecodeDescription& GetDescription() const { return description_; }
  uint32_t GetFrameCount() const { return static_cast<uint32_t>(frames_.size()); }
  const std::vector<uint32_t>& GetFrameNumbers() const { return frames_; }
  // The sample of frame `index` as it goes into the file: the frame number
  // big-endian, whatever this machine's order. False beyond the list.
  bool GetSampleBytes(uint32_t index, uint8_t bytes[4]) const;

 private:
  HLXTimecodeDescription description_;
  std::vector<uint32_t> frames_;
};
