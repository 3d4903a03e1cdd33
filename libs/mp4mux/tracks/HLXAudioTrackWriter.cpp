/*
 * Stores a track's interleaved PCM in a temporary file and reads it back for the multiplexer,
 * either as raw samples or as AAC frames. Open checks the format and creates the file, Write takes
 * audio up to the declared total, and Finish fills any remainder with silence and closes the file.
 * On the AAC side the encoder hands its output to a callback, which appends the bytes to the file
 * and notes their length. Reading needs OpenForReading first; PCM is then fetched by sample range
 * and AAC by frame index. The declared total bounds both kinds of track.
 */
#include "libs/mp4mux/tracks/HLXAudioTrackWriter.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/codec/HLXAACAudioEncoder.h"
#include "libs/mp4mux/tracks/HLXTrackFiles.h"

using hlx::mf::MediaBuffer;
using hlx::mf::Sample;

namespace {

constexpr uint32_t kAACFrameLength = 1024;  // sample frames per AAC frame
// Sample times count in units of 100 ns; this converts them to seconds when the encoder delay is
// worked out.
constexpr int64_t kHundredNsPerSecond = 10000000;
// The most sample frames handed on in one piece (about 21 s at 48 kHz), so
// no single buffer grows with the length of the call.
constexpr uint64_t kMaxPieceFrames = 1u << 20;

uint64_t Min(uint64_t a, uint64_t b) { return a < b ? a : b; }

}  // namespace

int16_t ConvertPCM24ToPCM16(const uint8_t* sample, bool bigEndian) {
  uint32_t raw = bigEndian ? (uint32_t{sample[0]} << 16 | uint32_t{sample[1]} << 8 | sample[2])
                           : (uint32_t{sample[2]} << 16 | uint32_t{sample[1]} << 8 | sample[0]);
  // Sign-extends 24 bits by hand: 0xFFFFFF is 16777215, less 0x1000000 gives -1.
  int32_t value = (raw & 0x800000u) != 0 ? static_cast<int32_t>(raw) - 0x1000000 : static_cast<int32_t>(raw);
  double normal = value / 8388607.0;
  if (normal > 1.0) normal = 1.0;
  // The negative range has one more value than the divisor covers: -8388608 falls just below -1.0
  // and is clamped, so the lowest result is -32767. As an example inside the range, 0x400000 gives
  // 16383.50 and is truncated to 16383.
  if (normal < -1.0) normal = -1.0;
  return static_cast<int16_t>(normal * 32767.0);
}

HLXAudioTrackWriter::~HLXAudioTrackWriter() = default;

HLXAudioTrackWriter* HLXAudioTrackWriter::CreateWriter() {
  DebugPrint("CreateWriter_PCM \n");
  return new (std::nothrow) HLXAudioTrackReaderWriter_PCM();
}

HLXAudioTrackWriter* HLXAudioTrackWriter::CreateWriter_AAC() {
  return new (std::nothrow) HLXAudioTrackReaderWriter_AAC();
}

HLXAudioTrackReaderWriter_Base::HLXAudioTrackReaderWriter_Base() = default;

// A copy must call OpenForReading before it can read, even when the source still has its file
// open.
HLXAudioTrackReaderWriter_Base::HLXAudioTrackReaderWriter_Base(const HLXAudioTrackReaderWriter_Base& other)
    : HLXAudioTrackWriter(other), format_(other.format_), track_(other.track_) {}

HLXAudioTrackReaderWriter_Base::~HLXAudioTrackReaderWriter_Base() = default;

// Every accepted format gives 4 or 6 bytes per sample frame, so the divisions by BytesPerFrame in
// the writers cannot divide by zero after a successful Open.
bool HLXAudioTrackReaderWriter_Base::IsAcceptedFormat(const HLXAudioTrackFormat& format) {
  return format.channels == 2 && (format.bitsPerSample == 16 || format.bitsPerSample == 24) &&
         format.sampleRate == 48000 && format.totalSampleFrames != 0;
}

// Goes through the virtual Write, so silence is counted, and for AAC encoded, just like real
// audio. With 2500000 frames missing, the pieces are 1048576, 1048576 and 402848 frames.
bool HLXAudioTrackReaderWriter_Base::WriteSilence(uint64_t frames) {
  std::vector<uint8_t> silence;
  while (frames > 0) {
    uint64_t piece = Min(frames, kMaxPieceFrames);
    silence.assign(piece * BytesPerFrame(), 0);
    if (!Write(silence.data(), silence.size())) return false;
    frames -= piece;
  }
  return true;
}

bool HLXAudioTrackReaderWriter_Base::OpenForReading() { return track_.OpenForReading(); }

uint32_t HLXAudioTrackReaderWriter_Base::GetSampleRate() const { return format_.sampleRate; }

// Refuses by default, as does ReadFrame below; each concrete writer overrides only the one that
// suits its storage.
bool HLXAudioTrackReaderWriter_Base::ReadSamples(uint64_t, uint64_t, std::vector<uint8_t>&) { return false; }

bool HLXAudioTrackReaderWriter_Base::ReadFrame(uint32_t, std::vector<uint8_t>&) { return false; }

bool HLXAudioTrackReaderWriter_Base::CloseAndDelete() {
  track_.CloseAndDelete();
  return true;
}

uint32_t HLXAudioTrackReaderWriter_Base::GetReservedValue() const { return 0; }

// ---------------------------------------------------------------------------

HLXAudioTrackReaderWriter_PCM::HLXAudioTrackReaderWriter_PCM() = default;

HLXAudioTrackReaderWriter_PCM::HLXAudioTrackReaderWriter_PCM(const HLXAudioTrackReaderWriter_PCM& other)
    : HLXAudioTrackReaderWriter_Base(other), written_(other.written_) {}

HLXAudioTrackReaderWriter_PCM::~HLXAudioTrackReaderWriter_PCM() = default;

bool HLXAudioTrackReaderWriter_PCM::Open(const HLXAudioTrackFormat& format) {
  if (!IsAcceptedFormat(format)) return false;
  format_ = format;
  written_ = 0;
  return track_.Create();
}

bool HLXAudioTrackReaderWriter_PCM::Write(const void* bytes, uint64_t count) {
  if (!track_.IsOpen()) return false;
  // Audio beyond the declared total is dropped but reported as success, so a caller that delivers
  // slightly too much does not fail.
  if (written_ >= format_.totalSampleFrames) return true;
  // A partial frame at the end is not carried over to the next call: 10 bytes at 4 bytes per frame
  // store 2 frames, and the last 2 bytes are lost. Callers should split their data on frame
  // boundaries.
  uint64_t frames = Min(count / BytesPerFrame(), format_.totalSampleFrames - written_);
  if (frames == 0) return true;
  if (!track_.Write(bytes, frames * BytesPerFrame())) return false;
  // Advances only after the file took the whole piece, because ReadSamples relies on this count to
  // know what the file holds.
  written_ += frames;
  return true;
}

bool HLXAudioTrackReaderWriter_PCM::Finish() {
  // Remembered before padding and closing, since a track that was not open must give false. The
  // file is closed even when the padding failed.
  bool wasOpen = track_.IsOpen();
  bool ok = true;
  if (wasOpen && written_ < format_.totalSampleFrames) ok = WriteSilence(format_.totalSampleFrames - written_);
  track_.Close();
  return wasOpen && ok;
}

uint32_t HLXAudioTrackReaderWriter_PCM::GetStoredCount() const { return static_cast<uint32_t>(written_); }

uint32_t HLXAudioTrackReaderWriter_PCM::GetSampleFrameCount() const { return static_cast<uint32_t>(written_); }

bool HLXAudioTrackReaderWriter_PCM::ReadSamples(uint64_t first, uint64_t count, std::vector<uint8_t>& out) {
  if (!track_.IsOpen()) return false;
  const uint64_t frameBytes = BytesPerFrame();
  // Keeps the byte count of the buffer from wrapping around to a small number.
  if (count > SIZE_MAX / frameBytes) return false;
  try {
    out.assign(count * frameBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Frames past those written stay silent; those written must all be read.
  uint64_t stored = first < written_ ? Min(count, written_ - first) : 0;
  if (stored > 0) {
    uint64_t got = 0;
    if (!track_.Stream()->Seek(first * frameBytes) || !track_.Stream()->Read(out.data(), stored * frameBytes, &got) ||
        got != stored * frameBytes) {
      return false;
    }
  }
  // Write stored the input bytes untouched, so big-endian input is already in the order wanted.
  if (format_.bigEndian != 0) return true;
  // The multiplexer always receives big-endian samples.
  const uint32_t width = format_.bitsPerSample / 8;
  // Swapping the outer bytes reverses a sample of either width: bytes 0 and 1 at 16 bits, bytes 0
  // and 2 at 24 bits, where the middle one stays in place.
  for (size_t i = 0; i + width <= out.size(); i += width) std::swap(out[i], out[i + width - 1]);
  return true;
}

// ---------------------------------------------------------------------------

HLXAudioTrackReaderWriter_AAC::HLXAudioTrackReaderWriter_AAC() = default;

// The encoder is left out, so the copy can read but not encode, and only the source deletes it.
// The read cursor starts at 0 to match a freshly opened file.
HLXAudioTrackReaderWriter_AAC::HLXAudioTrackReaderWriter_AAC(const HLXAudioTrackReaderWriter_AAC& other)
    : HLXAudioTrackReaderWriter_Base(other),
      inputSamples_(other.inputSamples_),
      outputs_(other.outputs_),
      consumed_(other.consumed_),
      records_(other.records_),
      readCursor_(0),
      sampleEntry_(other.sampleEntry_),
      reserved_(other.reserved_),
      encoderDelay_(other.encoderDelay_) {}

HLXAudioTrackReaderWriter_AAC::~HLXAudioTrackReaderWriter_AAC() { ReleaseEncoder(); }

// Clearing the pointer lets Open, Finish and the destructor all call this without deleting twice;
// Write also takes a null encoder as a sign that no more input is possible.
void HLXAudioTrackReaderWriter_AAC::ReleaseEncoder() {
  delete encoder_;
  encoder_ = nullptr;
}

bool HLXAudioTrackReaderWriter_AAC::Open(const HLXAudioTrackFormat& format) {
  if (!IsAcceptedFormat(format)) return false;
  format_ = format;
  ReleaseEncoder();
  encoder_ = HLXAACAudioEncoder::CreateEncoder();
  if (encoder_ == nullptr) return false;
  HLXAACEncodeParam param;
  param.bitsPerSample = 16;  // 24-bit input is converted before encoding
  param.sampleRate = format_.sampleRate;
  param.channels = format_.channels;
  // The encoder keeps this object's address for its callback, so the writer must stay in place
  // while the encoder lives.
  if (!encoder_->Initialize(param, &HLXAudioTrackReaderWriter_AAC::OnEncodedAudio, this)) return false;
  HLXSampleEntryBlob blob{nullptr, 0};
  if (!encoder_->GetSampleEntry(&blob) || blob.data == nullptr) {
    // The entry's memory is released here with free on both paths; free accepts null, which covers
    // a failed call that gave no data.
    std::free(blob.data);
    return false;
  }
  const auto* entry = static_cast<const uint8_t*>(blob.data);
  sampleEntry_.assign(entry, entry + blob.size);
  std::free(blob.data);
  reserved_ = encoder_->Reserved();
  // Starting from zero matters when a writer is opened again: old records would point into a file
  // that no longer matches them.
  inputSamples_ = outputs_ = consumed_ = 0;
  records_.clear();
  readCursor_ = 0;
  encoderDelay_ = 0;
  return track_.Create();
}

void HLXAudioTrackReaderWriter_AAC::ConvertToEncoderInput(const uint8_t* in, uint64_t frames, int16_t* out) const {
  const uint64_t samples = frames * format_.channels;
  if (format_.bitsPerSample == 16) {
    for (uint64_t i = 0; i < samples; ++i, in += 2) {
      // Builds the sample from single bytes, so the input needs no alignment: bytes 0x12 0x34
      // become 0x1234 when big-endian and 0x3412 otherwise.
      uint16_t v = format_.bigEndian != 0 ? static_cast<uint16_t>(in[0] << 8 | in[1])
                                          : static_cast<uint16_t>(in[1] << 8 | in[0]);
      out[i] = static_cast<int16_t>(v);
    }
    return;
  }
  for (uint64_t i = 0; i < samples; ++i, in += 3) out[i] = ConvertPCM24ToPCM16(in, format_.bigEndian != 0);
}

bool HLXAudioTrackReaderWriter_AAC::EncodePiece(const uint8_t* in, uint64_t frames) {
  // This is the size after conversion, 2 bytes per sample whatever the input width: 1024 stereo
  // frames need 4096 bytes even if they came in as 6144. The largest piece gives 4194304 bytes,
  // well within the 32-bit lengths used below.
  const uint64_t bytes = frames * 2 * format_.channels;
  std::shared_ptr<MediaBuffer> buffer;
  if (hlx::mf::Failed(encoder_->CreateInputBuffer(static_cast<uint32_t>(bytes), buffer)) || !buffer) return false;
  uint8_t* data = nullptr;
  uint32_t maxLength = 0;
  if (hlx::mf::Failed(buffer->Lock(&data, &maxLength, nullptr))) return false;
  if (maxLength < bytes) {
    buffer->Unlock();
    return false;
  }
  ConvertToEncoderInput(in, frames, reinterpret_cast<int16_t*>(data));
  buffer->Unlock();
  if (hlx::mf::Failed(buffer->SetCurrentLength(static_cast<uint32_t>(bytes)))) return false;
  std::shared_ptr<Sample> sample;
  // The frames consumed so far are the start position of this piece, so the count may move on only
  // after the piece has been encoded.
  if (hlx::mf::Failed(encoder_->CreateInputSample(buffer, consumed_, frames, sample)) || !sample) return false;
  if (!encoder_->Encode(sample.get())) return false;
  ++inputSamples_;
  consumed_ += frames;
  return true;
}

bool HLXAudioTrackReaderWriter_AAC::Write(const void* bytes, uint64_t count) {
  if (!track_.IsOpen() || encoder_ == nullptr) return false;
  if (consumed_ >= format_.totalSampleFrames) return true;
  uint64_t frames = Min(count / BytesPerFrame(), format_.totalSampleFrames - consumed_);
  const auto* in = static_cast<const uint8_t*>(bytes);
  while (frames > 0) {
    // Splitting also keeps each encoder buffer small enough for its 32-bit length.
    uint64_t piece = Min(frames, kMaxPieceFrames);
    if (!EncodePiece(in, piece)) return false;
    in += piece * BytesPerFrame();
    frames -= piece;
  }
  return true;
}

// Static because the encoder takes a plain function; user is the pointer that Open passed to
// Initialize.
void HLXAudioTrackReaderWriter_AAC::OnEncodedAudio(Sample* sample, void* user) {
  static_cast<HLXAudioTrackReaderWriter_AAC*>(user)->StoreEncodedFrame(sample);
}

// Has no way to return an error to the encoder. A lost file shows up later, when Finish finds the
// track no longer open.
void HLXAudioTrackReaderWriter_AAC::StoreEncodedFrame(Sample* sample) {
  if (sample == nullptr) return;
  if (outputs_ == 0) {
    // The first frame starts before the first input by the encoder's priming.
    int64_t time = 0;
    if (hlx::mf::Succeeded(sample->GetSampleTime(&time)) && time < 0) {
      // Rounding recovers the exact count: 1024 frames at 48000 Hz last 213333 units, which
      // convert back to 1023.998, and truncation would make that 1023.
      encoderDelay_ = static_cast<uint32_t>(
          std::llround(static_cast<double>(-time) * format_.sampleRate / kHundredNsPerSecond));
    }
  }
  std::shared_ptr<MediaBuffer> buffer;
  if (hlx::mf::Failed(sample->ConvertToContiguousBuffer(buffer)) || !buffer) return;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  if (hlx::mf::Failed(buffer->Lock(&data, nullptr, &length))) return;
  if (!track_.Write(data, length)) {
    buffer->Unlock();
    return;
  }
  try {
    // Frames lie in the file back to back with nothing between them, so these sizes are the only
    // way to find one again. The third frame, for instance, starts at sample frame 2048.
    records_.push_back(AudioFrameRecord{outputs_ * kAACFrameLength, length});
  } catch (const std::bad_alloc&) {
    // A frame in the file without a record would shift every later one.
    track_.Close();
    buffer->Unlock();
    return;
  }
  if (hlx::mf::Succeeded(buffer->Unlock())) ++outputs_;
}

bool HLXAudioTrackReaderWriter_AAC::Finish() {
  bool ok = true;
  // Padding must come before the end of input is signalled, since it is encoded like any other
  // audio.
  if (consumed_ < format_.totalSampleFrames) ok = WriteSilence(format_.totalSampleFrames - consumed_);
  // A null sample ends the input and makes the encoder give up the frames it still holds. They
  // reach the file through the callback, so the encoder and the file must stay until this returns.
  if (ok && encoder_ != nullptr) ok = encoder_->Encode(nullptr);
  // A file lost to a write error leaves the track short.
  if (!track_.IsOpen()) ok = false;
  ReleaseEncoder();
  track_.Close();
  return ok;
}

uint32_t HLXAudioTrackReaderWriter_AAC::GetStoredCount() const { return static_cast<uint32_t>(records_.size()); }

uint32_t HLXAudioTrackReaderWriter_AAC::GetSampleFrameCount() const {
  // The stored frames cover more than the real audio: 48000 sample frames need at least 47 AAC
  // frames, which span 48128. The declared total is therefore reported instead.
  return static_cast<uint32_t>(format_.totalSampleFrames);
}

uint32_t HLXAudioTrackReaderWriter_AAC::GetReservedValue() const { return reserved_; }

bool HLXAudioTrackReaderWriter_AAC::ReadFrame(uint32_t index, std::vector<uint8_t>& out) {
  if (!track_.IsOpen() || index >= records_.size()) return false;
  // Reading in order needs no seek. Any other index adds up the sizes before it: with sizes 300,
  // 280 and 310, frame 2 starts at byte 580.
  if (index != readCursor_) {
    uint64_t offset = 0;
    for (uint32_t i = 0; i < index; ++i) offset += records_[i].size;
    if (!track_.Stream()->Seek(offset)) return false;
  }
  const uint64_t size = records_[index].size;
  try {
    out.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint64_t got = 0;
  // A cursor that may not match the file position any more.
  readCursor_ = UINT32_MAX;
  if (!track_.Stream()->Read(out.data(), size, &got) || got != size) return false;
  readCursor_ = index + 1;
  return true;
}
