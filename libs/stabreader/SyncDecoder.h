#pragma once
// The MP4 player's synchronous decoder: video samples read through the
// container parser become an Annex B stream with the parameter sets in
// front, fed to the outside H.264 / HEVC decoder library (libmc_dec_avc.so,
// libmc_dec_hevc.so of the module folder) through two small wrappers.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct mc_stream;

inline constexpr std::uint32_t FourCCBE(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
// The outside library's picture layouts (first character in the low byte).
inline constexpr std::uint32_t FourCCLE(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) | (std::uint32_t(std::uint8_t(s[1])) << 8) |
         (std::uint32_t(std::uint8_t(s[2])) << 16) | (std::uint32_t(std::uint8_t(s[3])) << 24);
}
inline constexpr std::uint32_t kFourCC_NV12 = FourCCLE("NV12");
inline constexpr std::uint32_t kFourCC_X210 = FourCCLE("X210");

// Replaces each 32-bit big-endian NAL length of a sample by a start code.
// False, with the bytes before the faulty length converted, when a length
// runs past the sample or fewer than 4 bytes remain for one.
bool ConvertLengthPrefixed(std::uint8_t* sample, std::size_t size);

// Bytes of one picture of a layout; 0 for a layout not known.
std::uint32_t PictureFrameSize(std::uint32_t width, std::uint32_t height, std::uint32_t fourCC);

class IMCDecoder {
 public:
  virtual ~IMCDecoder();
  virtual bool loadLibrary(const std::u16string& folder) = 0;
  virtual void unloadLibrary() = 0;
  virtual bool open(bool useGivenThreads, std::uint32_t threads) = 0;
  // Feeds bytes (null: drain) and fetches at most one picture into output.
  // pictureSize is non-zero when a picture was delivered; failedPicture is
  // set for an access unit the library could not decode (an event without
  // a picture, still counted).
  virtual bool decode(const std::uint8_t* data, std::int32_t size, std::uint32_t& consumed, std::uint32_t fourCC,
                      std::uint8_t* output, std::uint32_t capacity, std::uint32_t& pictureSize,
                      std::uint8_t& statusBit, bool& failedPicture) = 0;
  virtual bool queryStreamFlag() = 0;
  virtual bool setDecodeMode(std::uint32_t mode) = 0;
  virtual bool reset() = 0;
  virtual std::uint32_t frameSize(std::uint32_t width, std::uint32_t height, std::uint32_t fourCC) {
    return PictureFrameSize(width, height, fourCC);
  }
  // The thread count the last open handed to the library.
  std::uint32_t ThreadsUsed() const { return threadsUsed_; }

 protected:
  std::uint32_t threadsUsed_ = 0;
};

// One wrapper per codec; the library state is process-wide per codec.
class CMCDecoderWrapper : public IMCDecoder {
 public:
  enum class Codec { kH264, kHevc };
  explicit CMCDecoderWrapper(Codec codec);
  ~CMCDecoderWrapper() override;
  bool loadLibrary(const std::u16string& folder) override;
  void unloadLibrary() override;
  bool open(bool useGivenThreads, std::uint32_t threads) override;
  bool decode(const std::uint8_t* data, std::int32_t size, std::uint32_t& consumed, std::uint32_t fourCC,
              std::uint8_t* output, std::uint32_t capacity, std::uint32_t& pictureSize, std::uint8_t& statusBit,
              bool& failedPicture) override;
  bool queryStreamFlag() override;
  bool setDecodeMode(std::uint32_t mode) override;
  bool reset() override;

 private:
  // 1 picture, 0 none, -1 an event without a picture.
  int fetchPicture(std::uint32_t fourCC, std::uint8_t* output, std::uint32_t capacity, std::uint32_t& pictureSize,
                   std::uint8_t& statusBit);
  bool configure(std::uint32_t threads);

  Codec codec_;
  mc_stream* instance_ = nullptr;
  std::mutex mutex_;
  std::uint32_t decodeMode_ = 0;
  bool loaded_ = false;
  // Caller records the library keeps (it calls nothing in them).
  alignas(8) std::uint8_t callbacks_[224] = {};
  alignas(8) std::uint8_t callbacks2_[224] = {};
};

class CMCH264Decoder : public CMCDecoderWrapper {
 public:
  CMCH264Decoder() : CMCDecoderWrapper(Codec::kH264) {}
};
class CMCH265Decoder : public CMCDecoderWrapper {
 public:
  CMCH265Decoder() : CMCDecoderWrapper(Codec::kHevc) {}
};

// Where the decoder's samples and stream values come from.
struct SyncDecoderSource {
  std::vector<std::uint8_t> sampleEntry;  // the video sample entry with its box header
  std::uint32_t gopLength = 0;            // frames from one sync sample to the next
  std::uint32_t sampleCount = 0;
  std::uint32_t maxSampleSize = 0;
  std::uint32_t width = 0, height = 0;
  // Reads sample `index` into `bytes` (at most `capacity`); the size read.
  std::function<bool(std::uint32_t index, std::uint8_t* bytes, std::uint32_t capacity, std::uint32_t& read)>
      readSample;
};

class CSyncDecoder {
 public:
  virtual ~CSyncDecoder();
  virtual std::uint32_t outputSize(std::uint32_t fourCC) = 0;
  virtual bool decode(std::uint32_t index, bool continuing, std::uint32_t fourCC, std::uint8_t* output,
                      std::int32_t capacity, std::uint32_t& outFrame, bool& gotPicture, std::uint8_t& statusBit) = 0;

  std::uint32_t GopLength() const { return gopLength; }
  std::uint32_t Codec() const { return codec; }
  std::uint32_t HeaderSize() const { return headerSize; }
  bool LargeFrame() const { return largeFrame; }
  // Whether the last picture reported by decode could not be decoded.
  bool LastPictureFailed() const { return lastFailed; }
  const std::string& LastError() const { return error; }

 protected:
  SyncDecoderSource source;
  std::vector<std::uint8_t> parameterHeader;
  std::uint32_t headerSize = 0;
  std::uint32_t gopLength = 0;
  std::uint32_t maxSampleSize = 0;
  std::uint32_t workCapacity = 0;
  std::uint32_t codec = 0;
  std::uint32_t sampleCount = 0;
  std::uint32_t width = 0, height = 0;
  bool largeFrame = false;
  std::uint32_t threadCount = 0;
  bool needsReset = true;
  std::uint32_t currentSample = 0;
  std::uint32_t lastOutput = 0;
  bool lastFailed = false;
  std::string error;
};

class CSyncDecoder_MC : public CSyncDecoder {
 public:
  // Feeds without a picture before decode gives up.
  static constexpr int kMaxFeedsWithoutPicture = 32;

  CSyncDecoder_MC();
  ~CSyncDecoder_MC() override;

  // False, with the reason in LastError, for a codec other than avc1 / hvc1,
  // no sync interval, a sample entry whose parameter sets do not parse or
  // are not exactly one of each, or a library that does not load or lacks
  // its entry point.
  bool open(SyncDecoderSource src, const std::u16string& folder);
  std::uint32_t outputSize(std::uint32_t fourCC) override;
  bool decode(std::uint32_t index, bool continuing, std::uint32_t fourCC, std::uint8_t* output,
              std::int32_t capacity, std::uint32_t& outFrame, bool& gotPicture, std::uint8_t& statusBit) override;

  // The wrapper (tests look at the thread count it used).
  IMCDecoder* Decoder() const { return decoder.get(); }
  // For tests: a wrapper of the caller's instead of the library's.
  void UseDecoder(std::unique_ptr<IMCDecoder> d) { decoder = std::move(d); }
  bool buildHeader();

 private:
  bool openDecoder(const std::u16string& folder);
  bool readConverted(std::uint32_t index, std::uint8_t* into, std::uint32_t& size);
  bool feed(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t fourCC, std::uint8_t* output,
            std::uint32_t capacity, bool& gotPicture, bool& failed, std::uint8_t& statusBit);

  std::unique_ptr<IMCDecoder> decoder;
  std::vector<std::uint8_t> workBuffer;
  std::uint32_t pending = 0;
  std::uint32_t nextSample = 0;  // the next sample to feed
  std::uint32_t nextNumber = 0;  // the frame number the next picture gets
  bool headerPending = true;     // the parameter sets go before the next sample fed
  std::set<std::uint32_t> skipped;  // samples since the reset that were not fed
};
