#pragma once
// The box writer of the multiplexer. It keeps copies of the attached track
// writers, plans every chunk, builds ftyp, moov and the mdat header in one
// block (a size pass that computes every table and box size, then a write
// pass that appends the boxes with those sizes), copies the samples from the
// temporary tracks into mdat in interleaved groups and finally overwrites the
// placeholders of the sample sizes, chunk offsets and the mdat size.
//
// Layout: ISO base media file, movie box ahead of the media data, 64-bit
// chunk offsets and a 64-bit mdat size. Track 1 is the video (H.264 or
// HEVC), track 2 the audio (PCM or AAC), track 3 the timecode.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/mp4mux/mux/MP4ChunkPlan.h"
#include "libs/mp4mux/mux/MP4CodecConfiguration.h"
#include "libs/mp4mux/tracks/HLXAudioTrackWriter.h"
#include "libs/mp4mux/tracks/HLXTimecodeTrackWriter.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"

class MP4BoxBytes;

// Writes `size` bytes at the absolute file offset, then reports the progress:
// 0 go on, 1 stop, 2 failed.
using CMP4WriteSink = uint32_t (*)(const void* data, uint64_t size, uint64_t offset, uint32_t percent,
                                   void* context);

struct CMP4MuxSettings {
  uint8_t useGivenTimes = 0;
  uint32_t creationTime = 0;
  uint32_t modificationTime = 0;
  uint8_t writeSphericalMetadata = 1;
  uint32_t pixelAspectH = 1;
  uint32_t pixelAspectV = 1;
  uint32_t framesPerChunk = 0;
  uint32_t pcmSamplesPerChunk = 0;
};

// Box sizes of the video track, from the size pass.
struct MP4VideoTrackSizes {
  uint32_t configuration = 0, stereoscopic = 0, sampleEntry = 0, stsd = 0, stts = 0, ctts = 0, stss = 0,
           stsc = 0, stsz = 0, co64 = 0, stbl = 0, minf = 0, mdia = 0, edts = 0, uuid = 0, trak = 0;
};
// Box sizes of the audio or timecode track.
struct MP4OtherTrackSizes {
  uint32_t stsd = 0, stts = 0, stsc = 0, stsz = 0, co64 = 0, stbl = 0, minf = 0, mdia = 0, edts = 0, trak = 0;
};

class CMP4MuxCore {
 public:
  enum EAudioKind : uint32_t { eAudioUnknown = 0, eAudioNone = 1, eAudioPCM = 2, eAudioAAC = 3 };

  CMP4MuxCore();
  CMP4MuxCore(const CMP4MuxCore&) = delete;
  CMP4MuxCore& operator=(const CMP4MuxCore&) = delete;
  virtual ~CMP4MuxCore();

  // Copies the writers (pcm and aac: at most one; timecode may be null).
  // False when memory ran out.
  bool Attach(const CMP4MuxSettings& settings, const HLXVideoTrackReaderWriter& video,
              const HLXAudioTrackReaderWriter_PCM* pcm, const HLXAudioTrackReaderWriter_AAC* aac,
              const HLXTimecodeTrackReaderWriter* timecode);

  void BindSink(CMP4WriteSink sink, void* context);
  // Steps done and samples written per track back to 0.
  void ResetCounters();

  // Each returns 0, 1 (stopped) or 2 (failed).
  uint32_t WriteHeader();
  uint32_t InterleavePCM();
  uint32_t InterleaveAAC();
  uint32_t PatchTables();
  // Closes and deletes the temporary tracks of the copies (the sample pass
  // does this itself).
  void DeleteTemporaryTracks();

  EAudioKind GetAudioKind() const { return audioKind_; }
  bool IsComplete() const { return complete_; }
  // The size pass's results, for checking against the written boxes.
  const MP4VideoTrackSizes& GetVideoSizes() const { return videoSizes_; }
  const MP4OtherTrackSizes& GetAudioSizes() const { return audioSizes_; }
  const MP4OtherTrackSizes& GetTimecodeSizes() const { return timecodeSizes_; }
  uint32_t GetMovieSize() const { return moovSize_; }
  const MP4ChunkList& GetVideoChunks() const { return videoChunks_; }
  const MP4ChunkList& GetAudioChunks() const { return audioChunks_; }
  const MP4ChunkList& GetTimecodeChunks() const { return timecodeChunks_; }
  const MP4VideoTables& GetVideoTables() const { return videoTables_; }

 private:
  bool HasAudioTrack() const;
  bool HasTimecodeTrack() const { return timecode_.GetFrameCount() != 0; }
  uint32_t VideoSampleCount() const { return video_->GetStoredCount(); }
  uint32_t VideoDuration() const;
  uint32_t AudioTrackDuration() const;
  uint32_t AudioSampleCount() const;
  uint32_t CodedWidth() const;
  uint32_t CodedHeight() const;

  // Size pass.
  bool PlanTracks();
  bool ComputeVideoTrackSizes();
  bool ComputePCMTrackSizes();
  bool ComputeAACTrackSizes();
  bool ComputeTimecodeTrackSizes();

  // Write pass; each appends one box and its children.
  void WriteFileType(MP4BoxBytes& out);
  void WriteMovieHeader(MP4BoxBytes& out);
  void WriteVideoTrack(MP4BoxBytes& out);
  void WritePCMTrack(MP4BoxBytes& out);
  void WriteAACTrack(MP4BoxBytes& out);
  void WriteTimecodeTrack(MP4BoxBytes& out);
  void WriteVideoSampleEntry(MP4BoxBytes& out);
  // Checks that a box took the bytes the size pass gave it.
  void CheckBox(MP4BoxBytes& out, uint64_t start, uint32_t planned);

  // Sample pass.
  uint32_t Interleave(bool aac);
  uint32_t WriteVideoChunk(uint32_t chunk);
  uint32_t WritePCMChunk(uint32_t chunk);
  uint32_t WriteAACChunk(uint32_t chunk);
  uint32_t WriteTimecodeChunk(uint32_t chunk);
  uint32_t WriteAt(const void* data, uint64_t size, uint64_t offset, uint32_t percent);
  uint32_t Append(const void* data, uint64_t size);
  uint32_t Percent() const;

  // Patch pass.
  uint32_t PatchU32List(const std::vector<uint32_t>& values, uint64_t position);
  uint32_t PatchU64List(const std::vector<uint64_t>& values, uint64_t position);

  CMP4MuxSettings settings_;
  CMP4WriteSink sink_ = nullptr;
  void* sinkContext_ = nullptr;
  uint64_t filePosition_ = 0;

  std::unique_ptr<HLXVideoTrackReaderWriter> video_;
  bool hevc_ = false;
  std::unique_ptr<HLXAudioTrackReaderWriter_PCM> pcm_;
  std::unique_ptr<HLXAudioTrackReaderWriter_AAC> aac_;
  EAudioKind audioKind_ = eAudioNone;
  HLXTimecodeTrackReaderWriter timecode_;

  MP4ParameterSets parameterSets_;

  uint64_t mdatSizePosition_ = 0;
  uint64_t videoStszPosition_ = 0;
  uint64_t videoCo64Position_ = 0;
  uint64_t audioStszPosition_ = 0;
  uint64_t audioCo64Position_ = 0;
  uint64_t timecodeCo64Position_ = 0;

  uint64_t videoBytes_ = 0;
  uint64_t audioBytes_ = 0;
  uint64_t timecodeBytes_ = 0;
  bool complete_ = false;
  uint32_t stepCount_ = 6;
  uint32_t stepsDone_ = 0;
  uint64_t videoSamplesWritten_ = 0;
  uint64_t audioSamplesWritten_ = 0;
  uint64_t timecodeSamplesWritten_ = 0;

  std::vector<uint32_t> videoSampleSizes_;
  std::vector<uint32_t> aacFrameSizes_;
  std::vector<uint64_t> videoChunkOffsets_;
  std::vector<uint64_t> audioChunkOffsets_;
  std::vector<uint64_t> timecodeChunkOffsets_;

  MP4ChunkList videoChunks_;
  MP4ChunkList audioChunks_;
  MP4ChunkList timecodeChunks_;
  MP4VideoTables videoTables_;
  uint64_t aacEditMediaTime_ = 0;
  std::string uuidBox_;

  uint32_t creationTime_ = 0;
  uint32_t modificationTime_ = 0;

  MP4VideoTrackSizes videoSizes_;
  MP4OtherTrackSizes audioSizes_;
  MP4OtherTrackSizes timecodeSizes_;
  uint32_t moovSize_ = 0;
  bool sizesFit_ = true;
};
