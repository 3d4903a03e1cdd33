#pragma once
// Reads the sound track of a clip for the audio sources: PCM tracks ('in24',
// 'ipcm', 'sowt', 'twos') as they are stored, AAC tracks ('mp4a') decoded
// by the codec library. Two reads are chosen at initialisation: readFrame,
// one sample record (for AAC one decoded frame) by index, and readRange, a
// run of sample frames by position.
//
// A PCM read unit is one sample record; readFrame also tells the record's
// first sample frame, so a consumer can place the block by position.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"

class HLXAACAudioDecoder;
class YbxDescriptor;
class YbxMediaDataHandler;
class YbxMediaStreamInfo;

class VRAudioTrackReader : public CUObject {
 public:
  using ReadRangeFunction = bool (*)(VRAudioTrackReader* reader, std::int64_t position, std::int64_t count,
                                     std::uint8_t* output, std::int64_t outputSize);
  using ReadFrameFunction = bool (*)(VRAudioTrackReader* reader, std::uint64_t index, std::uint8_t* output,
                                     std::uint32_t capacity, std::int32_t* delivered, std::int64_t* firstFrame);

  // A decoded AAC frame: 1024 sample frames of 16-bit stereo.
  static constexpr std::uint32_t kAACFrameBytes = 4096;

  static CUSharedPtr<VRAudioTrackReader> Create(std::shared_ptr<YbxMediaStreamInfo> streamInfo,
                                                std::shared_ptr<YbxMediaDataHandler> dataHandler);
  ~VRAudioTrackReader() override;

  // False without a stream info or data handler, without a sound
  // description, for an AAC track whose decoder cannot be made or set up,
  // and for any other entry type unless `pcmFallback`.
  virtual bool Initialize(std::shared_ptr<YbxMediaStreamInfo> info, std::shared_ptr<YbxMediaDataHandler> data,
                          bool pcmFallback);
  // PCM reads. ReadFrame fails for an index past the records or a record
  // larger than the capacity; ReadRange copies `outputSize` bytes of sample
  // frames from `position` on, zero-filling past the end of the track.
  virtual bool ReadRange(std::int64_t position, std::int64_t count, std::uint8_t* output, std::int64_t outputSize);
  virtual bool ReadFrame(std::uint64_t index, std::uint8_t* output, std::uint32_t capacity, std::int32_t* delivered,
                         std::int64_t* firstFrame);
  // Drops the AAC decoder's state and the continuation (after a failed read).
  void ResetDecoder();

  // Bytes of one sample frame: channels x bits / 8.
  std::uint32_t BytesPerFrame() const;

  std::shared_ptr<YbxMediaStreamInfo> streamInfo;
  std::shared_ptr<YbxMediaDataHandler> dataHandler;
  std::shared_ptr<YbxDescriptor> descriptor;
  std::shared_ptr<HLXAACAudioDecoder> decoder;
  ReadRangeFunction readRange = nullptr;
  ReadFrameFunction readFrame = nullptr;
  std::int64_t sampleCount = 0;  // sample records (AAC: frames)
  std::uint32_t maxSampleSize = 0;
  std::uint32_t codecType = 0;
  std::int64_t sampleDuration = 0;
  std::uint32_t timeScale = 0;
  std::int32_t channelCount = 0;
  std::int32_t sampleRate = 0;
  std::int32_t bitsPerSample = 0;
  std::uint64_t nextPosition = 0;
  std::uint64_t nextSampleIndex = 0;

 protected:
  VRAudioTrackReader() = default;
  bool LoadSoundDescription();
  // Reads sample record `index` into the scratch buffer; its size.
  bool ReadRecordToScratch(std::uint64_t index, std::uint32_t* size);
  bool DecodeStored(std::uint64_t index, std::uint8_t* output, std::uint32_t capacity, std::uint32_t* produced);
  bool Drain(std::uint8_t* output, std::uint32_t capacity, std::uint32_t* produced);

  std::vector<std::uint8_t> m_scratch;

  friend bool ReadAACFrame(VRAudioTrackReader*, std::uint64_t, std::uint8_t*, std::uint32_t, std::int32_t*,
                           std::int64_t*);
  friend bool ReadAACRange(VRAudioTrackReader*, std::int64_t, std::int64_t, std::uint8_t*, std::int64_t);
};

bool ReadAACFrame(VRAudioTrackReader* reader, std::uint64_t index, std::uint8_t* output, std::uint32_t capacity,
                  std::int32_t* delivered, std::int64_t* firstFrame);
bool ReadAACRange(VRAudioTrackReader* reader, std::int64_t position, std::int64_t count, std::uint8_t* output,
                  std::int64_t outputSize);

// The first two sound tracks of a clip with four audio streams, mono PCM of
// equal layout, read as one interleaved stereo stream: L R L R ... The
// inherited members describe the first track, with the largest sample and
// the channel count doubled.
class VRAudioTrackReader2 : public VRAudioTrackReader {
 public:
  static CUSharedPtr<VRAudioTrackReader> Create(std::shared_ptr<YbxMediaStreamInfo> firstInfo,
                                                std::shared_ptr<YbxMediaDataHandler> firstData,
                                                std::shared_ptr<YbxMediaStreamInfo> secondInfo,
                                                std::shared_ptr<YbxMediaDataHandler> secondData);
  ~VRAudioTrackReader2() override;

  // Record i of both tracks interleaved sample by sample. Fails past the
  // records, when either read fails, when the two differ in size, or when
  // the pair does not fit the capacity.
  bool ReadFrame(std::uint64_t index, std::uint8_t* output, std::uint32_t capacity, std::int32_t* delivered,
                 std::int64_t* firstFrame) override;
  virtual bool InitializePair(std::shared_ptr<YbxMediaStreamInfo> firstInfo,
                              std::shared_ptr<YbxMediaDataHandler> firstData,
                              std::shared_ptr<YbxMediaStreamInfo> secondInfo,
                              std::shared_ptr<YbxMediaDataHandler> secondData);

  std::shared_ptr<YbxMediaDataHandler> firstDataHandler;
  std::shared_ptr<YbxMediaDataHandler> secondDataHandler;

 protected:
  VRAudioTrackReader2() = default;
  // The entry types the pair accepts, and whether other types are read as PCM.
  virtual bool AcceptsType(std::uint32_t type) const;
  virtual bool PcmFallback() const { return false; }

 private:
  std::vector<std::uint8_t> m_second;
};

// The raw clip's pair: only 'sowt' and 'in24' tracks, with the PCM fallback.
class VRRAWAudioTrackReader2 : public VRAudioTrackReader2 {
 public:
  static CUSharedPtr<VRAudioTrackReader> Create(std::shared_ptr<YbxMediaStreamInfo> firstInfo,
                                                std::shared_ptr<YbxMediaDataHandler> firstData,
                                                std::shared_ptr<YbxMediaStreamInfo> secondInfo,
                                                std::shared_ptr<YbxMediaDataHandler> secondData);
  ~VRRAWAudioTrackReader2() override;

 protected:
  VRRAWAudioTrackReader2() = default;
  bool AcceptsType(std::uint32_t type) const override;
  bool PcmFallback() const override { return true; }
};
