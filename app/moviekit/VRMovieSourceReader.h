#pragma once
// The kit's view of one MP4 clip: its media records from the information
// manager and one reader per track the kit uses (the first video track, the
// first time-code track, the first timed-metadata track, and the sound
// track when the manager counts one audio stream).
//
// The video track reader turns the samples of an H.264 ('avc1') or HEVC
// ('hvc1') track, stored with length fields in front of each NAL unit, into
// Annex B byte streams: every NAL unit gets the start code 00 00 00 01 and
// every key frame is preceded by the track's parameter sets.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitDropFrameCalculator.h"
#include "app/moviekit/VRAudioTrackReader.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

class YbxDescriptor;
class YbxMediaDataHandler;
class YbxMediaStreamInfo;

struct SampleTiming {
  std::uint32_t sampleIndex = 0;
  std::uint32_t timeScale = 0;  // the track's media time scale; all times in its units
  std::int64_t decodeTime = 0;
  std::int64_t presentationTime = 0;
  std::uint32_t duration = 0;
};

// Converts one sample of NAL units with big-endian length fields of
// `lengthSize` bytes (1, 2 or 4) into start-code form at `out`. Every unit
// must lie wholly inside the sample, be at least one byte long, and the
// last must end exactly at the sample's end; the output must fit in
// `capacity`. False, with `*written` undefined, otherwise. `in` and `out`
// may be the same buffer only for 4-byte lengths.
bool ConvertLengthPrefixedToAnnexB(const std::uint8_t* in, std::size_t size, int lengthSize, std::uint8_t* out,
                                   std::size_t capacity, std::size_t* written);

// What the MP4 and the raw video track readers share: the track, its facts
// and the key-frame queries of the frame pacers.
class VRVideoTrackReaderBase : public FBCMovieKitDropFrameCalculatorStreamIF {
 public:
  ~VRVideoTrackReaderBase() override;

  std::int64_t GetFrameCount() override { return frameCount; }
  std::pair<std::uint32_t, std::uint32_t> GetFrameRate() override {
    return {timeScale, static_cast<std::uint32_t>(frameDuration)};
  }
  bool IsIntraOnly() override { return gopLength == 1; }
  std::int64_t GetKeyFrameAtOrBefore(std::uint64_t index) override;
  bool FindNextKeyFrame(std::uint64_t index, std::int64_t* next) override;

  std::shared_ptr<YbxMediaStreamInfo> streamInfo;
  std::shared_ptr<YbxMediaDataHandler> dataHandler;
  std::shared_ptr<YbxDescriptor> descriptor;
  std::vector<std::uint8_t> parameterSets;  // start code + VPS (HEVC), start code + SPS, start code + PPS
  std::uint32_t parameterSetsSize = 0;
  std::int64_t frameCount = 0;
  std::uint32_t codecType = 0;  // 'avc1', 'hvc1' or 'QRAW'
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int64_t frameDuration = 0;  // sample 0, in the track's time scale
  std::uint32_t timeScale = 0;
  std::uint32_t gopLength = 0;

 protected:
  VRVideoTrackReaderBase() = default;
  // Reads the track's facts, its description and its key-frame interval.
  // False without a description; `answered` tells whether the interval
  // was answered, `image` whether the entry is a visual one.
  bool ReadTrackFacts(bool* answered, bool* image);
  // The sample's sync distance (0 for a key frame) and timing; false when
  // not found.
  bool SyncDistance(std::uint64_t index, std::int64_t* distance, SampleTiming* timing);
};

class VRVideoTrackReader : public VRVideoTrackReaderBase {
 public:
  // Empty when either part is missing or the track cannot be read (no
  // visual entry, no key-frame interval, neither avc1 nor hvc1, or not
  // exactly one of each parameter set).
  static CUSharedPtr<VRVideoTrackReader> Create(std::shared_ptr<YbxMediaStreamInfo> streamInfo,
                                                std::shared_ptr<YbxMediaDataHandler> dataHandler);
  ~VRVideoTrackReader() override;

  // Writes sample `index` in Annex B form into the buffer, a key frame
  // behind the parameter sets. Fails, writing nothing through size and
  // timing, for a null buffer or size, an unknown index, a key frame whose
  // prefix does not fit (prefix length at least the capacity), a failed
  // data read, a sample of 0 bytes, or NAL lengths that do not walk the
  // sample exactly.
  bool ReadSample(std::uint64_t index, std::uint8_t* buffer, std::uint64_t capacity, std::uint32_t* size,
                  SampleTiming* timing);

  int lengthSize = 4;  // bytes of each NAL length field, from the configuration record

 private:
  VRVideoTrackReader() = default;
  bool BuildParameterSetPrefix();

  std::vector<std::uint8_t> m_scratch;  // sample bytes for lengths shorter than 4
};

// The raw clip's video track: samples delivered as stored, no prefix.
class VRRAWVideoTrackReader : public VRVideoTrackReaderBase {
 public:
  // Empty when either part is missing, there is no description, or the
  // description answers no key-frame interval.
  static CUSharedPtr<VRRAWVideoTrackReader> Create(std::shared_ptr<YbxMediaStreamInfo> streamInfo,
                                                   std::shared_ptr<YbxMediaDataHandler> dataHandler);
  ~VRRAWVideoTrackReader() override;

  // The sample as stored; fails for a null buffer or size, an unknown
  // index or a failed read, writing nothing through size and timing.
  bool ReadSample(std::uint64_t index, std::uint8_t* buffer, std::uint64_t capacity, std::uint32_t* size,
                  SampleTiming* timing);

 private:
  VRRAWVideoTrackReader() = default;
};

// The time-code and timed-metadata tracks: what the source tasks read them through.
struct VRTrackHolder {
  std::shared_ptr<YbxMediaStreamInfo> streamInfo;
  std::shared_ptr<YbxMediaDataHandler> dataHandler;
  std::int64_t sampleCount = 0;
  std::uint32_t maxSampleSize = 0;
};
struct VRTimecodeTrackReader : VRTrackHolder {
  static std::shared_ptr<VRTimecodeTrackReader> Create(std::shared_ptr<YbxMediaStreamInfo> streamInfo,
                                                       std::shared_ptr<YbxMediaDataHandler> dataHandler);
};
struct VRTimedMetaDataTrackReader : VRTrackHolder {
  static std::shared_ptr<VRTimedMetaDataTrackReader> Create(std::shared_ptr<YbxMediaStreamInfo> streamInfo,
                                                            std::shared_ptr<YbxMediaDataHandler> dataHandler);
};

// The facts of the video record that the kit derives in one place.
struct VRVideoFacts {
  std::uint32_t rate = 0;   // frame rate as rate / scale: the track's time scale
  std::uint32_t scale = 0;  // and the first sample's duration
  std::uint32_t frameCount = 0;
  std::int32_t formatClass = 1;  // 1 the ordinary clip, 2 X210
  std::uint32_t formatFlags = 0;  // bit 0x40000000 never set here
};
VRVideoFacts DeriveVideoFacts(const BasicVideoInfo& video);

class VRMovieSourceReader {
 public:
  // A new reader opened on the clip; empty when Open fails.
  static std::shared_ptr<VRMovieSourceReader> Create(const std::u16string& path);
  virtual ~VRMovieSourceReader();

  // Never fails for this class: a clip the manager cannot analyse keeps
  // default records, one the parser cannot open has no track readers.
  virtual bool Open(const std::u16string& path);
  // A zeroed record carrying only the body serial number.
  virtual BasicCommonInfo GetBasicCommonInfo();
  virtual BasicVideoInfo GetBasicVideoInfo();
  virtual BasicAudioInfo GetBasicAudioInfo();
  virtual BasicTimecodeInfo GetBasicTimecodeInfo();
  virtual CUSharedPtr<VRVideoTrackReader> GetVideoTrackReader();
  virtual std::shared_ptr<VRTimecodeTrackReader> GetTimecodeTrackReader();
  virtual CUSharedPtr<VRAudioTrackReader> GetAudioTrackReader();
  virtual int GetColorPrimariesKind();
  virtual int GetTransferKind();
  virtual int GetBrandKind();
  virtual bool IsLogRecording();
  virtual const std::uint8_t* GetAudioConfigData();
  virtual std::uint64_t GetAudioConfigSize();
  virtual bool IsDropFrameTimecode();
  virtual bool IsNotBT709();
  // The track's time scale and frame duration.
  virtual std::pair<std::uint32_t, std::uint32_t> GetFrameRate();
  virtual std::uint32_t GetGOPLength();
  virtual std::uint32_t GetFirstTimecodeValue();
  virtual std::uint32_t GetLastTimecodeValue();
  // The bytes of one timed-metadata sample; empty on any failure.
  virtual std::vector<std::uint8_t> ReadTimedMetadata(std::uint32_t index);

  std::shared_ptr<VRTimedMetaDataTrackReader> GetTimedMetaDataTrackReader() const { return m_timedMetadata; }
  // The movie header's creation time in seconds since 1970; -1 when absent.
  std::int64_t GetCreationTime() const { return m_creationTime; }

 protected:
  VRMovieSourceReader() = default;

  CUSharedPtr<VRVideoTrackReader> m_video;
  std::shared_ptr<VRTimecodeTrackReader> m_timecode;
  std::shared_ptr<VRTimedMetaDataTrackReader> m_timedMetadata;
  CUSharedPtr<VRAudioTrackReader> m_audio;
  BasicCommonInfo m_commonInfo;
  BasicVideoInfo m_videoInfo;
  BasicAudioInfo m_audioInfo;
  BasicTimecodeInfo m_timecodeInfo;
  std::int64_t m_creationTime = -1;
};

// The reader of a DPX export of a clip with four audio streams: one audio
// track reader and one record per stream instead of the pair. Open fails
// unless the manager counts four audio streams.
class VRMovieSourceReader2 : public VRMovieSourceReader {
 public:
  static std::shared_ptr<VRMovieSourceReader2> Create(const std::u16string& path);
  ~VRMovieSourceReader2() override;

  bool Open(const std::u16string& path) override;
  // A default record: the audio lives in the stream arrays.
  BasicAudioInfo GetBasicAudioInfo() override;

  std::array<CUSharedPtr<VRAudioTrackReader>, 4> streamAudioReaders;
  std::array<BasicAudioInfo, 4> streamAudioInfos;

 protected:
  VRMovieSourceReader2() = default;
};

// The kit's view of one raw clip: as the MP4 reader, with the raw video
// track reader (samples as stored), the raw pair for four streams, and the
// two byte blocks the raw tasks need.
class VRRAWMovieSourceReader : public VRMovieSourceReader {
 public:
  static std::shared_ptr<VRRAWMovieSourceReader> Create(const std::u16string& path);
  // The container alone, for callers that want only the clip's headers: the
  // raw video track, the metadata box, the sample entry and the timed
  // metadata as Create gives them, without the information manager's
  // analysis (the clip records stay empty and no sound track is read).
  static std::shared_ptr<VRRAWMovieSourceReader> CreateForHeaders(const std::u16string& path);
  ~VRRAWMovieSourceReader() override;

  bool Open(const std::u16string& path) override;
  // The raw clip's time-code bytes are taken as stored (little-endian).
  std::uint32_t GetFirstTimecodeValue() override;
  std::uint32_t GetLastTimecodeValue() override;
  std::uint32_t GetGOPLength() override;

  // The video track reader of a raw clip (GetVideoTrackReader stays empty).
  CUSharedPtr<VRRAWVideoTrackReader> GetRAWVideoTrackReader() const { return m_rawVideo; }
  // The maker's metadata box as stored; empty when absent.
  std::vector<std::uint8_t> GetMetadataBox() const { return m_metadataBox; }
  // The video track's sample entry as stored when it is 'QRAW'; else empty.
  std::vector<std::uint8_t> GetRawSampleEntry() const { return m_rawSampleEntry; }

 protected:
  VRRAWMovieSourceReader() = default;
  bool Open(const std::u16string& path, bool analyse);

  CUSharedPtr<VRRAWVideoTrackReader> m_rawVideo;
  std::vector<std::uint8_t> m_metadataBox;
  std::vector<std::uint8_t> m_rawSampleEntry;
};

// The raw clip's reader of a DPX export with four audio streams: as
// VRMovieSourceReader2 over the raw reader. Its metadata box and raw sample
// entry stay empty.
class VRRAWMovieSourceReader2 : public VRRAWMovieSourceReader {
 public:
  static std::shared_ptr<VRRAWMovieSourceReader2> Create(const std::u16string& path);
  ~VRRAWMovieSourceReader2() override;

  bool Open(const std::u16string& path) override;
  // A default record: the audio lives in the stream arrays.
  BasicAudioInfo GetBasicAudioInfo() override;

  std::array<CUSharedPtr<VRAudioTrackReader>, 4> streamAudioReaders;
  std::array<BasicAudioInfo, 4> streamAudioInfos;

 protected:
  VRRAWMovieSourceReader2() = default;
};
