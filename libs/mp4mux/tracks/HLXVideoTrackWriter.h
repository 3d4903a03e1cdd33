#pragma once
// Video track writers: rendered RGB frames in, converted to YCbCr, encoded,
// and parked as Annex B samples in a temporary file with one record per
// sample; the multiplexer reads every sample back in length-prefixed form
// through the reader side of its copy of the writer.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/mp4mux/media/HLXStdLibMemoryAllocator.h"
#include "libs/mp4mux/tracks/HLXTrackFiles.h"
#include "platform/hlx_export.h"

class HLXH264VideoEncoder;
class HLXImageObject;
class HLXMemoryAllocator;
class HLXRGBtoYCbCrConverter;
struct HLXEncodedFrameInfo;
namespace hlx::mf {
class MediaBuffer;
class Sample;
}

struct HLXVideoTrackWriterParam {
  uint32_t width = 0;    // of one view
  uint32_t height = 0;
  uint32_t layout = 1;   // 2 doubles the encoded height, 101 the encoded width
  uint8_t colourPrimaries = 1;          // ITU-T H.273 code points
  uint8_t transferCharacteristics = 1;
  uint8_t matrixCoefficients = 1;       // 9 selects the BT.2020 conversion
  uint8_t rgbFullRange = 1;
  uint8_t ycbcrFullRange = 1;           // the stream's video_full_range_flag
  uint8_t forcedStandardColour = 0;     // not read by the writers
  uint32_t rateNumerator = 0;           // also the time scale of the track
  uint32_t rateDenominator = 0;         // one frame in time-scale units
  uint32_t codec = 1;                   // 1 H.264, 2 HEVC
  uint32_t reserved1 = 0;
  uint32_t reserved2 = 0;
  uint32_t gopMode = 3;      // 1 intra only, 2 I and P, 3 I, P and two B frames
  uint8_t cabac = 1;
  uint32_t bitRateRatio = 55;  // average bit rate in percent of the level's maximum
  uint32_t converterThreads = 0;  // 0 converts on the calling thread
  uint32_t bitDepth = 8;
  uint8_t nvencSwitch = 1;
  uint32_t reserved3 = 0;
};

// One stored sample, in decoding order.
struct VideoSampleRecord {
  uint64_t presentationTime;  // time-scale units
  int32_t compositionOffset;  // presentation time minus decoding time; may be negative
  uint32_t size;              // bytes in the temporary file
  uint8_t sync;               // an IDR picture
};

class HLX_EXPORT HLXVideoTrackWriter {
 public:
  enum ENVEncEncodeType : uint32_t {
    eNVEncEncodeType_HEVC10_IP = 1,   // HEVC, 10 bits, I and P frames
    eNVEncEncodeType_HEVC8_IPBB = 2,  // HEVC, 8 bits, two B frames
  };

  virtual ~HLXVideoTrackWriter();
  virtual bool Open(const HLXVideoTrackWriterParam& param) = 0;
  // A frame is taken once its pixels are read: the encoding may still run
  // when the call returns, and a failure of it is answered by the next
  // call or by Finish.
  virtual bool EncodeFrame48(const void* data, uint64_t stride, uint64_t size) = 0;
  virtual bool EncodeFrame(const void* data, uint64_t stride, uint64_t size) = 0;
  // A tightly packed frame: the stride follows from the width and depth.
  virtual bool EncodePackedFrame(const void* data, uint64_t size) = 0;
  virtual bool EncodeImage(HLXImageObject* image) = 0;
  virtual HLXMemoryAllocator* GetAllocator() = 0;
  virtual bool Finish() = 0;
  // Each output may be null; true when a level limit was found.
  virtual bool GetBitRateEstimate(uint64_t* maxBytes, uint32_t* ratio, uint64_t* averageBytes,
                                  uint64_t* fileSize) = 0;

  // The H.264 writer; never null unless memory ran out.
  static HLXVideoTrackWriter* CreateWriter();
  // The HEVC writer on the first usable GPU; null when there is none.
  static HLXVideoTrackWriter* CreateWriterUsingNVEncoder(ENVEncEncodeType type);
  // Frames in one GOP for the frame rates exports use; false (0) otherwise.
  static bool GetGOPLength(uint32_t rateNumerator, uint32_t rateDenominator, uint32_t* frames);
};

// One NAL unit of an Annex B byte stream.
struct NalUnitSpan {
  uint64_t offset;
  uint64_t size;
  uint32_t type;
};
// Splits at 00 00 01 start codes; trailing zero bytes of a unit (the first
// byte of a four-byte start code among them) are not part of it.
std::vector<NalUnitSpan> SplitNalUnits(const uint8_t* data, uint64_t size, bool hevc);

// The H.264 writer converts a frame on the calling thread (on the
// converter's pool) and hands the picture to an encoder thread of its own,
// so that the encoder takes frame n while frame n + 1 is converted into the
// other of its two pictures. Frames reach the encoder one at a time, in the
// order given; the encoder's outputs are stored on its thread.
class HLX_EXPORT HLXVideoTrackReaderWriter : public HLXVideoTrackWriter {
 public:
  HLXVideoTrackReaderWriter();
  // Copies parameters, counts, temporary path, parameter sets and records;
  // never a converter, encoder or open file.
  HLXVideoTrackReaderWriter(const HLXVideoTrackReaderWriter& other);
  HLXVideoTrackReaderWriter& operator=(const HLXVideoTrackReaderWriter&) = delete;
  ~HLXVideoTrackReaderWriter() override;

  bool Open(const HLXVideoTrackWriterParam& param) override;
  bool EncodeFrame48(const void* data, uint64_t stride, uint64_t size) override;
  bool EncodeFrame(const void* data, uint64_t stride, uint64_t size) override;
  bool EncodePackedFrame(const void* data, uint64_t size) override;
  bool EncodeImage(HLXImageObject* image) override;
  HLXMemoryAllocator* GetAllocator() override;
  bool Finish() override;
  bool GetBitRateEstimate(uint64_t* maxBytes, uint32_t* ratio, uint64_t* averageBytes,
                          uint64_t* fileSize) override;

  // One stored sample as 4-byte big-endian length-prefixed slice units.
  virtual bool ToLengthPrefixedAVC(const uint8_t* sample, uint64_t size, std::vector<uint8_t>& out);
  virtual bool ToLengthPrefixedHEVC(const uint8_t* sample, uint64_t size, std::vector<uint8_t>& out);

  // Reader side, used by the multiplexer on its copy.
  bool OpenForReading();
  // False beyond the last record and when the file gives fewer bytes than
  // the record holds.
  bool ReadSample(uint32_t index, std::vector<uint8_t>& out);
  bool CloseAndDelete();

  const HLXVideoTrackWriterParam& GetParam() const { return param_; }
  uint32_t GetStoredCount() const { return static_cast<uint32_t>(records_.size()); }
  uint32_t GetSubmittedCount() const { return submitted_; }
  const std::vector<VideoSampleRecord>& GetRecords() const { return records_; }
  const std::vector<uint8_t>& GetVPS() const { return vps_; }
  const std::vector<uint8_t>& GetSPS() const { return sps_; }
  const std::vector<uint8_t>& GetPPS() const { return pps_; }
  const std::string& GetTemporaryPath() const { return track_.Path(); }
  // The encoded picture size: the view size doubled for layouts 2 and 101.
  uint32_t GetEncodedWidth() const;
  uint32_t GetEncodedHeight() const;

 protected:
  using Clock = std::chrono::steady_clock;

  void AppendRecord(uint64_t presentationTime, uint32_t size, bool sync);
  // Whether a frame of `size` bytes with `stride` holds the encoded picture
  // at bytesPerPixel.
  bool HoldsFrame(const void* data, uint64_t stride, uint64_t size, uint32_t bytesPerPixel) const;
  void ReleaseConverter();

  HLXVideoTrackWriterParam param_;
  uint32_t sampleFormat_ = 1;  // length-prefixed on reading
  HLXRGBtoYCbCrConverter* converter_ = nullptr;
  uint32_t submitted_ = 0;
  CTemporaryTrackFile track_;
  uint64_t fileLength_ = 0;
  std::vector<uint8_t> vps_;
  std::vector<uint8_t> sps_;
  std::vector<uint8_t> pps_;
  std::vector<VideoSampleRecord> records_;
  uint32_t readCursor_ = 0;
  std::deque<Clock::time_point> submitTimes_;
  std::vector<Clock::duration> latencies_;
  // The writer's allocator: the heap allocator's kinds, and host NV12
  // images over the encoder's own input pictures for a producer that
  // renders frames straight into them (EncodeImage then encodes such a
  // picture as it is). It lends a picture only for the encoded frame size,
  // layout, matrix and YCbCr range the writer converts to, and only while
  // an encoder is open.
  class PictureLender : public HLXStdLibMemoryAllocator {
   public:
    using HLXStdLibMemoryAllocator::CreateImageObject_NV12;
    explicit PictureLender(HLXVideoTrackReaderWriter& writer) : writer_(writer) {}
    HLXImageObject_NVENC_NV12* CreateImageObject_NV12(uint32_t memoryType, uint32_t width, uint32_t height,
                                                      uint64_t stride, EStereoscopicImageType layout,
                                                      uint32_t colorMatrix, uint8_t fullRange) override;

   private:
    HLXVideoTrackReaderWriter& writer_;
  };
  PictureLender allocator_{*this};

 private:
  // The lent pictures not in use, kept for the next frames; a picture goes
  // back when its image is released and is lent again once the encoder has
  // also let it go.
  struct PictureShelf {
    std::mutex lock;
    std::vector<std::shared_ptr<hlx::mf::MediaBuffer>> pictures;
  };
  class LentPicture;
  // A picture for a lent image: one from the shelf that nobody holds, or a
  // new one from the encoder; null without an encoder.
  std::shared_ptr<hlx::mf::MediaBuffer> TakeShelvedPicture();
  // Frees the shelved pictures (those still lent go back when released).
  void ClearShelf();
  // Hands a filled picture to the encoder thread (or encodes it here).
  bool SubmitPicture(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer);

  // One converted picture for the encoder.
  struct EncodeJob {
    std::shared_ptr<hlx::mf::MediaBuffer> picture;
    uint32_t frame = 0;
  };

  static void OnEncodedVideo(hlx::mf::Sample* sample, const HLXEncodedFrameInfo* info, void* user);
  void StoreEncodedSample(hlx::mf::Sample* sample, const HLXEncodedFrameInfo* info);
  // Takes the parameter sets from the first output; false to drop it.
  bool TakeParameterSets(const uint8_t* data, uint64_t size);
  void ReleaseEncoder();
  // The encoder thread; without one (it could not be started) pictures are
  // encoded on the calling thread.
  void StartEncoderThread();
  // Lets the encoder finish the picture it has, then ends its thread.
  void StopEncoderThread();
  void EncoderLoop();
  // Waits until the encoder has at most `pictures` pictures to encode (the
  // one it encodes and those queued); false once an encoding failed or the
  // track file was lost.
  bool WaitForEncoder(size_t pictures);
  // Waits, as WaitForEncoder, until the encoder holds no picture it has not
  // copied yet: it encodes its own copy of the front one once it said so.
  bool WaitForRoom();
  // Encodes the picture (on the encoder thread); false when it failed. The
  // picture is let go as soon as the encoder has copied it.
  bool EncodePicture(EncodeJob job);

  HLXH264VideoEncoder* encoder_ = nullptr;
  // The pictures frames are converted into in turn: one with the encoder,
  // one converted and waiting for it, and the one being written. The
  // waiting one lets the caller hand its frame back as soon as it is
  // converted, and the encoder take its next picture as soon as it returns,
  // even when the frame after it is late.
  static constexpr size_t kPictures = 3;
  std::shared_ptr<hlx::mf::MediaBuffer> pictures_[kPictures];
  uint32_t nextPicture_ = 0;
  std::shared_ptr<PictureShelf> shelf_ = std::make_shared<PictureShelf>();
  // Held by the lender and while the encoder is released: no picture is
  // lent from an encoder on its way out.
  std::mutex lendLock_;
  std::thread encoderThread_;
  // Guards the four fields below; never held across a conversion or an
  // encoder call.
  std::mutex encoderLock_;
  std::condition_variable encoderChanged_;
  // The pictures given to the encoder thread, in order; the front one stays
  // until it is encoded.
  std::deque<EncodeJob> jobs_;
  // The encoder has copied the front job's picture and let it go.
  bool frontTaken_ = false;
  bool stopEncoder_ = false;
  bool encodeFailed_ = false;
};
