#pragma once
// The decode-ahead players of the frame reader: each owns the movie's
// splitter, its decoder (MP4) or SDK development context (raw), a worker
// pool for the luma conversion and one worker thread that decodes frames
// ahead of the reader into a queue of at most five.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/stabreader/HLXReaderForStab.h"
#include "libs/stabreader/HLXReaderImageObjects.h"
#include "libs/stabreader/SplitterForParamCreator.h"

class HLXQueueThread;
class HLXLUTUtilLib;
class CSyncDecoder_MC;
struct KrxDevelopContext;
namespace QAM {
class TovinAcquisitionMetadataParserImpl;
}

// One decoded frame on its way from the worker to the reader.
struct LumaFrame {
  std::uint64_t index = 0;
  std::uint64_t width = 0, height = 0;
  std::uint64_t stride = 0;  // width x 4
  std::vector<float> pixels;  // height x width values, zero until decoded
  bool decoded = false;       // false: the frame did not decode or develop
};

class ThreadPlayerBase;

// The worker thread and its bounded queue.
class HLXReaderWorkerThread {
 public:
  static constexpr std::size_t kCapacity = 5;

  virtual ~HLXReaderWorkerThread();
  // Starts the thread once; false when it was started already or cannot
  // start.
  bool start(std::uint64_t step);
  // Stops the thread (a blocked put gives up) and frees queued frames.
  void terminate();
  // Puts a frame; false when stopping.
  bool push(std::unique_ptr<LumaFrame>& frame);
  // The oldest frame, waiting while the queue is empty and the worker still
  // runs; null once the worker has ended with the queue empty.
  std::unique_ptr<LumaFrame> pop();
  // Whether the worker will still deliver frame `index` (on the step grid or
  // the last, and not yet passed).
  bool willDeliver(std::uint64_t index) const;
  bool started() const { return started_; }
  std::size_t queued();

  ThreadPlayerBase* owner = nullptr;
  std::uint32_t width = 0, height = 0;
  std::uint64_t frameCount = 0;

 protected:
  virtual void threadProc();

 private:
  std::mutex lock_;
  std::deque<std::unique_ptr<LumaFrame>> queue_;
  std::condition_variable notFull_, notEmpty_;
  bool stopping_ = false;
  bool finished_ = false;  // the procedure has left
  bool started_ = false;
  std::thread thread_;
  std::atomic<bool> abort_{false};
  std::uint64_t step_ = 1;
  std::uint64_t nextWanted_ = 0;  // the lowest index the reader may still take
  friend class ThreadPlayerBase;
};

class ThreadPlayerBase {
 public:
  static constexpr std::uint32_t kKindMP4 = 0x4D503420;  // "MP4 "
  static constexpr std::uint32_t kKindKRX = 0x4B525820;  // "KRX "

  ThreadPlayerBase(const std::u16string& path, std::uint32_t kind);
  virtual ~ThreadPlayerBase();
  ThreadPlayerBase(const ThreadPlayerBase&) = delete;
  ThreadPlayerBase& operator=(const ThreadPlayerBase&) = delete;

  virtual bool initWorker();
  virtual bool getVideoInfo(BasicVideoInfo& out);
  virtual std::uint32_t getWidth();
  virtual std::uint32_t getHeight();
  virtual void getFrameRate(std::uint32_t& denominator, std::uint32_t& numerator);
  virtual bool isOpened();
  virtual std::uint64_t getFrameCount();
  virtual bool hasFrameMetadata();
  virtual bool getFrameMetadata(FrameMetadataWork& work, std::int32_t index);
  virtual bool getFilePath(char16_t* buffer, std::uint64_t length);
  virtual bool start(std::uint64_t step);
  virtual bool decodeFrame(std::uint64_t index, LumaFrame& frame) = 0;
  virtual bool isAllIntra() = 0;

  enum class Take { Frame, PastEnd, NotDelivered, WorkerGone };
  // The frame with this index, dropping earlier frames on the way.
  std::unique_ptr<LumaFrame> takeFrame(std::uint64_t index, Take& why);

  HLXTimingRecord decodeTiming, convertTiming, imageTiming;
  HLXReaderWorkerThread& Worker() { return worker; }
  SplitterForParamCreatorBase& Splitter() { return splitter; }

 protected:
  // Subclasses end the worker before their own members go.
  void stopWorker() { worker.terminate(); }

  std::u16string path;
  std::uint32_t kind;
  SplitterForParamCreatorBase splitter;
  BasicCommonInfo commonInfo;
  BasicVideoInfo videoInfo;
  BasicTimedMetadataInfo timedInfo;
  std::unique_ptr<HLXQueueThread> pool;
  std::unique_ptr<QAM::TovinAcquisitionMetadataParserImpl> metadataParser;
  HLXReaderWorkerThread worker;
  std::uint64_t stepCopy = 1;
};

class ThreadMP4Player : public ThreadPlayerBase {
 public:
  explicit ThreadMP4Player(const std::u16string& path);
  ~ThreadMP4Player() override;
  bool isOpened() override;
  bool decodeFrame(std::uint64_t index, LumaFrame& frame) override;
  bool isAllIntra() override { return allIntra; }
  virtual bool decodeSample(std::uint32_t index, std::vector<std::uint8_t>& picture);
  virtual bool toLuma(const std::vector<std::uint8_t>& picture, std::uint32_t width, std::uint32_t height,
                      std::uint64_t stride, float* output);
  virtual bool toRGB24(const std::vector<std::uint8_t>& picture, std::uint32_t width, std::uint32_t height,
                       std::uint64_t stride, std::uint8_t* output);
  virtual bool openDecoder();

  CSyncDecoder_MC* Decoder() const { return decoder.get(); }

 private:
  std::int32_t outputKind = -1;  // 5 NV12, 6 X210
  std::uint32_t outputFourCC = 0;
  std::unique_ptr<CSyncDecoder_MC> decoder;
  std::unique_ptr<HLXLUTUtilLib> colourConverter;
  bool decoderReady = false;
  bool allIntra = false;
  std::int64_t lastDecoded = -1;
  std::vector<std::uint8_t> scratch;
};

class ThreadKRXPlayer : public ThreadPlayerBase {
 public:
  explicit ThreadKRXPlayer(const std::u16string& path);
  ~ThreadKRXPlayer() override;
  bool isOpened() override;
  bool decodeFrame(std::uint64_t index, LumaFrame& frame) override;
  bool isAllIntra() override { return true; }
  virtual bool developLuma(std::uint64_t index, std::uint32_t width, std::uint32_t height, std::uint64_t stride,
                           float* output);
  virtual bool developRGB24(std::uint64_t index, std::uint32_t width, std::uint32_t height, std::uint64_t stride,
                            std::uint8_t* output);
  virtual bool openContext();
  virtual bool setDevelopMode(std::uint32_t mode);

 protected:
  // The gamma the frames are developed with (1, 2 or 4; another value
  // leaves the context's own).
  std::uint32_t developGamma = 1;

 private:
  void applyDevelopGamma();

  std::unique_ptr<KrxDevelopContext> context;
  HLXStdLibMemoryAllocatorForVRStab allocator;
  bool contextReady = false;
  std::uint32_t developMode = 0;
};

// The module folder the decoder libraries are loaded from.
void SetReaderModuleFolder(const std::u16string& folder);
std::u16string ReaderModuleFolder();

// The LUT converter's colour kind for a recording mode (-1 unknown),
// colour primaries kind and transfer kind; -1 where none applies.
std::int32_t RGB24ConverterId(std::int32_t recordingMode, std::int32_t primaries, std::int32_t transfer);

// The decoder output an MP4 player asks for: 6 X210 for the camera's X210
// recordings (recording mode 2 or the X210 format flag) and 10-bit 4:2:2
// streams, 5 NV12 for 8-bit 4:2:0 ones, -1 for any other stream.
std::int32_t MP4OutputKind(const BasicVideoInfo& video);

// A player for a ".mp4" or ".krx" path (any case); null otherwise.
std::unique_ptr<ThreadPlayerBase> CreatePlayer(const std::u16string& path);
// The extension of a path's last element, with its dot; empty without one.
std::u16string PathExtension(const std::u16string& path);
