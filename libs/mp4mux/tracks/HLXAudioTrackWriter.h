#pragma once
// Audio track writers: interleaved PCM in while the export runs, parked in a
// temporary file as it is (PCM) or encoded to AAC; the multiplexer reads the
// stored audio back through the reader side of its copy of the writer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/mp4mux/tracks/HLXTrackFiles.h"
#include "platform/hlx_export.h"

class HLXAACAudioEncoder;
namespace hlx::mf {
class Sample;
}

struct HLXAudioTrackFormat {
  uint16_t channels = 2;
  uint16_t bitsPerSample = 16;  // of the input: 16 or 24
  uint32_t sampleRate = 48000;
  uint8_t bigEndian = 0;        // 1 when the input samples are big-endian
  uint64_t totalSampleFrames = 0;  // one sample frame = one sample of every channel
};

// One 24-bit sample (three bytes in the given order) as the 16-bit sample the
// AAC encoder takes: scaled by 32767 / 8388607, clamped, truncated toward 0.
int16_t ConvertPCM24ToPCM16(const uint8_t* sample, bool bigEndian);

class HLX_EXPORT HLXAudioTrackWriter {
 public:
  virtual ~HLXAudioTrackWriter();
  // Accepts 2 channels of 16- or 24-bit samples at 48000 Hz and a non-zero
  // total; makes the temporary file (and the encoder).
  virtual bool Open(const HLXAudioTrackFormat& format) = 0;
  // Whole sample frames of the call, up to the declared total; the rest of
  // the bytes is dropped.
  virtual bool Write(const void* bytes, uint64_t count) = 0;
  // Pads the track to the total with silence and closes the file.
  virtual bool Finish() = 0;

  // A PCM writer; an AAC writer. Null only when memory ran out.
  static HLXAudioTrackWriter* CreateWriter();
  static HLXAudioTrackWriter* CreateWriter_AAC();
};

class HLX_EXPORT HLXAudioTrackReaderWriter_Base : public HLXAudioTrackWriter {
 public:
  ~HLXAudioTrackReaderWriter_Base() override;

  // Opens the temporary file read-only; "Open Error \n" on failure.
  virtual bool OpenForReading();
  // AAC: stored AAC frames; PCM: sample frames written.
  virtual uint32_t GetStoredCount() const = 0;
  // AAC: the declared total of sample frames; PCM: the frames written.
  virtual uint32_t GetSampleFrameCount() const = 0;
  virtual uint32_t GetSampleRate() const;
  // PCM only: count sample frames from `first`, big-endian samples of the
  // input's width. Frames beyond those written come back as silence; bytes
  // the file should hold but does not give false.
  virtual bool ReadSamples(uint64_t first, uint64_t count, std::vector<uint8_t>& out);
  // AAC only: one stored AAC frame; false beyond the last or on a short read.
  virtual bool ReadFrame(uint32_t index, std::vector<uint8_t>& out);
  // Closes the file and deletes it; always true.
  virtual bool CloseAndDelete();
  virtual uint32_t GetReservedValue() const;

  const HLXAudioTrackFormat& GetFormat() const { return format_; }
  const std::string& GetTemporaryPath() const { return track_.Path(); }

 protected:
  HLXAudioTrackReaderWriter_Base();
  // Copies the bookkeeping, never an open file.
  HLXAudioTrackReaderWriter_Base(const HLXAudioTrackReaderWriter_Base& other);
  HLXAudioTrackReaderWriter_Base& operator=(const HLXAudioTrackReaderWriter_Base&) = delete;

  static bool IsAcceptedFormat(const HLXAudioTrackFormat& format);
  uint32_t BytesPerFrame() const { return uint32_t{format_.channels} * format_.bitsPerSample / 8; }
  // Hands silence for `frames` sample frames to Write, in bounded pieces.
  bool WriteSilence(uint64_t frames);

  HLXAudioTrackFormat format_;
  CTemporaryTrackFile track_;
};

class HLX_EXPORT HLXAudioTrackReaderWriter_PCM : public HLXAudioTrackReaderWriter_Base {
 public:
  HLXAudioTrackReaderWriter_PCM();
  HLXAudioTrackReaderWriter_PCM(const HLXAudioTrackReaderWriter_PCM& other);
  ~HLXAudioTrackReaderWriter_PCM() override;

  bool Open(const HLXAudioTrackFormat& format) override;
  bool Write(const void* bytes, uint64_t count) override;
  bool Finish() override;

  uint32_t GetStoredCount() const override;
  uint32_t GetSampleFrameCount() const override;
  bool ReadSamples(uint64_t first, uint64_t count, std::vector<uint8_t>& out) override;

  uint64_t GetWrittenFrames() const { return written_; }

 private:
  uint64_t written_ = 0;
};

// One stored AAC frame.
struct AudioFrameRecord {
  uint64_t firstSampleFrame;  // its index times 1024
  uint64_t size;              // bytes in the temporary file
};

class HLX_EXPORT HLXAudioTrackReaderWriter_AAC : public HLXAudioTrackReaderWriter_Base {
 public:
  HLXAudioTrackReaderWriter_AAC();
  HLXAudioTrackReaderWriter_AAC(const HLXAudioTrackReaderWriter_AAC& other);
  ~HLXAudioTrackReaderWriter_AAC() override;

  bool Open(const HLXAudioTrackFormat& format) override;
  bool Write(const void* bytes, uint64_t count) override;
  bool Finish() override;

  uint32_t GetStoredCount() const override;
  uint32_t GetSampleFrameCount() const override;
  bool ReadFrame(uint32_t index, std::vector<uint8_t>& out) override;
  uint32_t GetReservedValue() const override;

  // The "mp4a" sample entry with its "esds" box, as the encoder built it.
  const std::vector<uint8_t>& GetSampleEntry() const { return sampleEntry_; }
  const std::vector<AudioFrameRecord>& GetFrameRecords() const { return records_; }
  // Priming sample frames the encoder put in front of the audio; the edit
  // list of the track skips them.
  uint32_t GetEncoderDelay() const { return encoderDelay_; }
  uint64_t GetConsumedFrames() const { return consumed_; }

 private:
  static void OnEncodedAudio(hlx::mf::Sample* sample, void* user);
  void StoreEncodedFrame(hlx::mf::Sample* sample);
  // Converts `frames` sample frames of the input to 16-bit little-endian.
  void ConvertToEncoderInput(const uint8_t* in, uint64_t frames, int16_t* out) const;
  bool EncodePiece(const uint8_t* in, uint64_t frames);
  void ReleaseEncoder();

  HLXAACAudioEncoder* encoder_ = nullptr;
  uint64_t inputSamples_ = 0;
  uint64_t outputs_ = 0;
  uint64_t consumed_ = 0;
  std::vector<AudioFrameRecord> records_;
  uint32_t readCursor_ = 0;
  std::vector<uint8_t> sampleEntry_;
  uint32_t reserved_ = 0;
  uint32_t encoderDelay_ = 0;
};
