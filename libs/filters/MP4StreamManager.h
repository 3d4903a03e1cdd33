#pragma once
// The MP4 stream manager of the parser filter: the clip's frame counts,
// rate, sizes, audio format and parameter sets, and per frame one buffer of
// a FrameDataHeader followed by the sample bytes. StreamManager serialises
// the calls with its own recursive lock and forwards them to an MP4Wrapper
// (MP4Wrapper2 for clips with four audio streams), which holds the opened
// container and one data handler per stream kind.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

class VppStreamInfo;
class YbxMediaDataHandler;
class YbxMediaStreamInfo;

namespace tvrflts {

// Kinds of GetFrameData and GetStreamHandler.
inline constexpr std::uint32_t kFrameKindVideo = 1;
inline constexpr std::uint32_t kFrameKindAudio = 2;
inline constexpr std::uint32_t kFrameKindTimecode = 4;
// GetSampleCount: this kind counts the audio stream's samples, any other
// the video frames.
inline constexpr std::uint32_t kSampleCountAudio = 1;
// PCM sample entries are read in blocks of this many samples.
inline constexpr std::uint32_t kPcmBlockSamples = 2048;
inline constexpr std::size_t kFrameDataHeaderSize = 32;

// The clip's video kind code from its structure code and sub-code: 1 for
// structure 0; for structure 2, 2 with sub-code 131 and 3 with 130; else 0.
std::uint32_t GetVideoKindCode(const BasicVideoInfo& info);

// The 32 little-endian bytes in front of every sample.
struct FrameDataHeader {
  std::uint32_t frame = 0;
  std::uint32_t timescale = 0;
  std::uint64_t decodeTime = 0;
  std::uint64_t presentTime = 0;
  std::uint64_t duration = 0;

  void WriteTo(std::uint8_t* out) const;
  static FrameDataHeader ReadFrom(const std::uint8_t* in);
};

// Where the bytes of a read sample lie: field 1 the whole video buffer,
// 3 the audio payload, 7 a timecode sample with its header, 6 zero for a
// made-up timecode sample.
struct FrameDataSizes {
  std::uint64_t field[9] = {};
};

class ITVCProp {
 public:
  virtual ~ITVCProp() = default;
  virtual std::uint64_t GetSampleCount(std::uint32_t kind) = 0;
  virtual std::uint32_t GetVideoWidth() = 0;
  virtual std::uint32_t GetVideoHeight() = 0;
  // Low 32 bits the rate numerator, high 32 bits the denominator.
  virtual std::uint64_t* GetFrameRate(std::uint64_t* out) = 0;
  virtual std::uint32_t GetReservedValue() = 0;
  virtual std::uint32_t GetAudioChannels() = 0;
  virtual std::uint32_t GetAudioSampleRate() = 0;
  virtual std::uint32_t GetAudioBitsPerSample() = 0;
  virtual bool ReservedFlag() { return false; }
};

class MP4Wrapper : public ITVCProp, public CUObject {
 public:
  MP4Wrapper();
  ~MP4Wrapper() override;
  MP4Wrapper(const MP4Wrapper&) = delete;
  MP4Wrapper& operator=(const MP4Wrapper&) = delete;

  std::uint64_t GetSampleCount(std::uint32_t kind) override;
  std::uint32_t GetVideoWidth() override { return width_; }
  std::uint32_t GetVideoHeight() override { return height_; }
  std::uint64_t* GetFrameRate(std::uint64_t* out) override;
  std::uint32_t GetReservedValue() override { return 0xFFFFFFFFu; }
  std::uint32_t GetAudioChannels() override { return channels_; }
  std::uint32_t GetAudioSampleRate() override { return sampleRate_; }
  std::uint32_t GetAudioBitsPerSample() override { return bitsPerSample_; }

  virtual bool LoadWithPath(std::u16string path);
  virtual std::uint64_t GetKeyFrameAtOrBefore(std::uint64_t frame);
  virtual bool GetNextKeyFrame(std::uint64_t frame, std::uint64_t* out);
  virtual std::uint64_t GetKeyFrameAfterStep(std::uint64_t frame, std::uint64_t step);
  virtual std::uint64_t GetDecodeStartFrame(std::uint64_t frame) { return GetKeyFrameAtOrBefore(frame); }
  virtual bool GetFrameData(std::uint64_t frame, std::vector<std::uint8_t>& out, FrameDataSizes& sizes,
                            std::uint32_t kind);
  virtual void GetParameterSets(std::vector<std::vector<std::uint8_t>>& out);
  virtual void GetAudioConfig(std::vector<std::vector<std::uint8_t>>& out);
  virtual bool HasAudio() { return audio_.HasStream(); }
  virtual BasicTimecodeInfo& GetTimecodeInfo(BasicTimecodeInfo& out);
  virtual std::uint32_t GetGOPKind();
  virtual std::uint32_t GetVideoCodec() { return video_.sampleEntryType; }
  virtual std::uint32_t GetAudioFormat() { return audio_.sampleEntryType; }
  virtual bool IsLogRecording();
  virtual std::uint32_t GetMaxVideoSampleSize();
  virtual BasicVideoInfo& GetVideoInfo(BasicVideoInfo& out);
  virtual std::uint32_t GetGOPLength() { return gopLength_; }
  virtual void GetIPBGroupToFrame(std::uint64_t frame, std::vector<std::uint64_t>& out);
  virtual bool ConvertToStartCodes(std::uint8_t* buffer, std::uint32_t size);
  virtual YbxMediaDataHandler* GetStreamHandler(std::uint32_t kind);

  // Largest audio payload one GetFrameData of kind 2 can give (a PCM block
  // or one coded unit), for the audio pin's buffers.
  std::uint64_t MaxAudioPayload();
  std::uint32_t ParameterSetBlockSize() const { return static_cast<std::uint32_t>(parameterSets_.size()); }
  const std::u16string& Path() const { return path_; }

 protected:
  bool getBasicInfo();
  bool getClipInfo();
  // Opens the container and creates one data handler per stream, the key
  // of stream i being what keyOf answers for its handler type.
  template <class KeyOf>
  bool OpenStreams(const std::u16string& path, KeyOf keyOf);
  YbxMediaDataHandler* HandlerByKey(std::uint32_t key);
  // Reads `count` samples from `first` into `out` (appended); the bytes
  // appended, or -1 on failure.
  static std::int64_t ReadBlock(YbxMediaDataHandler* handler, std::uint64_t first, std::uint64_t count,
                                std::vector<std::uint8_t>& out);
  bool IsPcm() const;

  std::u16string path_;
  std::vector<std::uint8_t> parameterSets_;  // start-code form
  std::uint64_t frameCount_ = 0;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t rateNumerator_ = 0;
  std::uint32_t rateDenominator_ = 0;
  std::uint32_t channels_ = 0;
  std::uint32_t sampleRate_ = 0;
  std::uint32_t bitsPerSample_ = 0;
  std::shared_ptr<YbxMediaStreamInfo> videoInfo_;
  std::unique_ptr<VppStreamInfo> streams_;
  std::map<std::uint32_t, std::unique_ptr<YbxMediaDataHandler>> handlers_;
  std::uint32_t gopLength_ = 1;
  unsigned nalLengthSize_ = 4;
  BasicCommonInfo common_;
  BasicVideoInfo video_;
  BasicAudioInfo audio_;
  BasicTimecodeInfo timecode_;
};

// Four mono audio streams: the first two are read as one stereo stream.
class MP4Wrapper2 : public MP4Wrapper {
 public:
  ~MP4Wrapper2() override;
  bool LoadWithPath(std::u16string path) override;
  std::uint32_t GetAudioChannels() override { return 2 * channels_; }
  bool GetFrameData(std::uint64_t frame, std::vector<std::uint8_t>& out, FrameDataSizes& sizes,
                    std::uint32_t kind) override;
};

class StreamManager : public ITVCProp, public virtual CURecursiveLock {
 public:
  StreamManager() = default;
  ~StreamManager() override;

  bool LoadWithPath(const std::u16string& path);

  std::uint64_t GetSampleCount(std::uint32_t kind) override;
  std::uint32_t GetVideoWidth() override;
  std::uint32_t GetVideoHeight() override;
  std::uint64_t* GetFrameRate(std::uint64_t* out) override;
  std::uint32_t GetReservedValue() override;
  std::uint32_t GetAudioChannels() override;
  std::uint32_t GetAudioSampleRate() override;
  std::uint32_t GetAudioBitsPerSample() override;

  std::uint64_t GetDecodeStartFrame(std::uint64_t frame);
  bool GetNextKeyFrame(std::uint64_t frame, std::uint64_t* out);
  bool GetFrameData(std::uint64_t frame, std::vector<std::uint8_t>& out, FrameDataSizes& sizes, std::uint32_t kind);

  // The open clip's wrapper (empty before the first load); its calls do
  // not take the manager's lock.
  const CUSharedPtr<MP4Wrapper>& Wrapper() const { return wrapper_; }

 private:
  std::u16string path_;
  CUSharedPtr<MP4Wrapper> wrapper_;
};

}  // namespace tvrflts
