/*
 * Opens a video file as a player and hands out its frames as float luma images. CreatePlayer picks
 * the MP4 or KRX player by extension, and initWorker gives the worker the frame size and count. A
 * worker thread calls the player's decodeFrame for every step-th frame and for the last one, and
 * queues the results; takeFrame starts that thread if needed and pops until the wanted index
 * comes. Frames therefore have to be asked for in rising order. The queue is bounded and shared
 * under one lock, and each player must stop the worker before it frees its decoder or context.
 */
#include "libs/stabreader/ThreadPlayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "app/foundation/HLXQueueThread.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxVariant.h"
#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"
#include "libs/stabreader/GpuDeviceInventory.h"
#include "libs/stabreader/HLXLUTUtilLib.h"
#include "libs/stabreader/KrxSdkBinding.h"
#include "libs/stabreader/LumaLinearisation.h"
#include "libs/stabreader/SyncDecoder.h"
#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

namespace {

// Guards g_moduleFolder, which is read when an MP4 player opens its decoder. The folder has to be
// set before the player is created.
std::mutex g_folderLock;
std::u16string g_moduleFolder;

// Transfer kind of the decoded luma; a stream that names none is taken as
// BT.709, what the encoders write by default.
std::int32_t LumaTransferOf(const BasicVideoInfo& info) {
  const int kind = info.GetTransferKind();
  return kind == 0 ? eTransfer_BT709 : kind;
}

// Changes only A to Z, independent of the locale: 'M' (77) becomes 'm' (109), and other characters
// stay as they are.
char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool EqualsIgnoringCase(const std::u16string& a, const char16_t* b) {
  const std::u16string other(b);
  if (a.size() != other.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(other[i])) return false;
  return true;
}

}  // namespace

namespace {

// The steady clock does not jump when the system time is changed, so differences of two readings
// are not negative.
std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// A second start without a stop between them discards the earlier start time.
void HLXTimingRecord::start() {
  startTicks = SteadyNanoseconds();
  running = true;
}

// Without a matching start nothing is added, so totalTicks and count stay consistent for an
// average.
void HLXTimingRecord::stop() {
  if (!running) return;
  totalTicks += SteadyNanoseconds() - startTicks;
  ++count;
  running = false;
}

void SetReaderModuleFolder(const std::u16string& folder) {
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_moduleFolder = folder;
}

// Returns a copy made under the lock, so the caller's string is not affected by a later change.
std::u16string ReaderModuleFolder() {
  std::lock_guard<std::mutex> lock(g_folderLock);
  return g_moduleFolder;
}

// Gives the extension with its dot and its case kept. "/v/clip.MP4" gives ".MP4"; "/a.b/c" gives
// nothing, as the last dot lies before the last slash; "/v/.krx" gives nothing because the name
// starts with the dot.
std::u16string PathExtension(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u'/');
  const std::size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  if (dot == (slash == std::u16string::npos ? 0 : slash + 1)) return {};  // a hidden name without extension
  return path.substr(dot);
}

// Maps the recording mode m and the kinds g and t to a converter id, or -1 when there is none.
// Mode 2 has its own ids for t 4 and 5: g 3 with t 5 gives 15 + 2 = 17. Other combinations,
// including the rest of mode 2, use the table, where g 2 with t 5 gives 4.
std::int32_t RGB24ConverterId(std::int32_t m, std::int32_t g, std::int32_t t) {
  if (m == -1 || m == 0) return -1;
  if (m == 2 && (t == 4 || t == 5) && g >= 1 && g <= 3) return (t == 4 ? 12 : 15) + (g - 1);
  struct Row {
    std::int32_t g, t, id;
  };
  static constexpr Row kRows[] = {{1, 1, 0},  {1, 3, 1}, {1, 4, 9}, {1, 5, 3},  {2, 1, 6}, {2, 2, 7},
                                  {2, 3, 2},  {2, 4, 10}, {2, 5, 4}, {2, 6, 8}, {3, 4, 11}, {3, 5, 5}};
  for (const Row& row : kRows)
    if (row.g == g && row.t == t) return row.id;
  return -1;
}

// The result selects the decoder's picture layout: 5 leads to NV12 and 6 to X210. The recording
// mode and the format flag are tested first and override chroma format and bit depth. With -1 the
// MP4 player does not become ready.
std::int32_t MP4OutputKind(const BasicVideoInfo& video) {
  if (video.recordingMode == 2 || (video.formatFlags & BasicVideoInfo::kFormatFlagX210) != 0) return 6;
  if (video.chromaFormat == 1 && video.bitDepthLumaMinus8 == 0) return 5;
  if (video.chromaFormat == 2 && video.bitDepthLumaMinus8 == 2) return 6;
  return -1;
}

// Returns null for an unknown extension or when a constructor throws. A file that does not open or
// decode still gives a player, so the caller has to ask isOpened.
std::unique_ptr<ThreadPlayerBase> CreatePlayer(const std::u16string& path) {
  const std::u16string ext = PathExtension(path);
  std::unique_ptr<ThreadPlayerBase> player;
  try {
    if (EqualsIgnoringCase(ext, u".mp4")) player = std::make_unique<ThreadMP4Player>(path);
    else if (EqualsIgnoringCase(ext, u".krx")) player = std::make_unique<ThreadKRXPlayer>(path);
  } catch (const std::exception&) {
    return nullptr;
  }
  // Runs after construction is complete, since the worker will call the player's virtual
  // decodeFrame.
  if (player) player->initWorker();
  return player;
}

// ---- the worker ----

HLXReaderWorkerThread::~HLXReaderWorkerThread() { terminate(); }

// Works once per worker: started_ is not cleared when the thread ends or by terminate. A step of 0
// becomes 1, as it would divide by zero in willDeliver and keep the loop in threadProc from
// advancing.
bool HLXReaderWorkerThread::start(std::uint64_t step) {
  std::lock_guard<std::mutex> lock(lock_);
  if (started_) return false;
  step_ = step == 0 ? 1 : step;
  try {
    thread_ = std::thread([this] { threadProc(); });
  } catch (const std::system_error& e) {
    DebugPrint("_beginthreadex Error : %d\n", e.code().value());
    return false;
  }
  started_ = true;
  return true;
}

// Must agree with the loop in threadProc, or takeFrame would wait for a frame that is not coming.
// With 10 frames and step 4 the frames are 0, 4, 8 and 9. An index below nextWanted_ was already
// handed out or dropped.
bool HLXReaderWorkerThread::willDeliver(std::uint64_t index) const {
  if (index >= frameCount || index < nextWanted_) return false;
  return index % step_ == 0 || index == frameCount - 1;
}

std::size_t HLXReaderWorkerThread::queued() {
  std::lock_guard<std::mutex> lock(lock_);
  return queue_.size();
}

// Produces the frames in rising order and blocks in push while the queue is full. A frame that
// fails to decode is queued all the same, so the reader gets an answer for its index.
void HLXReaderWorkerThread::threadProc() {
  const auto id = static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id()));
  DebugPrint("HLXReaderWorkerThread::threadProc() Enter : Id=%u(0x%X) \n", id, id);
  bool lastDone = false;
  auto deliver = [this](std::uint64_t i) {
    auto frame = std::make_unique<LumaFrame>();
    frame->index = i;
    frame->width = width;
    frame->height = height;
    // The stride is in bytes, 4 for each float.
    frame->stride = std::uint64_t(width) * 4;
    try {
      frame->pixels.assign(std::size_t(width) * height, 0.0f);
    } catch (const std::bad_alloc&) {
      // Running out of memory leaves the frame without pixels; it is delivered without being
      // decoded and the thread goes on.
      frame->pixels.clear();
    }
    if (!frame->pixels.empty() || std::size_t(width) * height == 0) frame->decoded = owner->decodeFrame(i, *frame);
    if (abort_) return false;
    if (!push(frame)) return false;
    return !abort_;
  };
  for (std::uint64_t i = 0; i < frameCount; i += step_) {
    if (!deliver(i)) break;
    lastDone = i == frameCount - 1;
  }
  // The last frame is added when the step missed it. With 10 frames and step 4 the loop ends at 8
  // and 9 follows here; with 9 frames the loop itself delivers 8, and lastDone prevents a second
  // copy.
  if (!abort_ && !lastDone && frameCount > 0) deliver(frameCount - 1);
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Set under the lock, so a pop that is about to wait cannot miss it.
    finished_ = true;
  }
  notEmpty_.notify_all();
  DebugPrint("HLXStabWorkerThread::threadProc() Exit  : Id=%u(0x%X) \n", id, id);
}

// Waits for room, which limits how many decoded frames are in memory. When stopping it returns
// false and leaves the frame with the caller.
bool HLXReaderWorkerThread::push(std::unique_ptr<LumaFrame>& frame) {
  std::unique_lock<std::mutex> lock(lock_);
  notFull_.wait(lock, [this] { return stopping_ || queue_.size() < kCapacity; });
  if (stopping_) return false;
  queue_.push_back(std::move(frame));
  notEmpty_.notify_one();
  return true;
}

// Frames still queued are handed out even after the thread has finished; null means that the queue
// is empty and nothing more will come.
std::unique_ptr<LumaFrame> HLXReaderWorkerThread::pop() {
  std::unique_lock<std::mutex> lock(lock_);
  notEmpty_.wait(lock, [this] { return !queue_.empty() || finished_ || stopping_; });
  if (queue_.empty()) return nullptr;
  std::unique_ptr<LumaFrame> frame = std::move(queue_.front());
  queue_.pop_front();
  notFull_.notify_one();
  return frame;
}

// May be called repeatedly, since after the join the thread is no longer joinable. abort_ ends the
// work between frames, while stopping_ releases threads waiting in push or pop; the join still
// waits for a decode in progress.
void HLXReaderWorkerThread::terminate() {
  if (thread_.joinable()) {
    abort_ = true;
    {
      std::lock_guard<std::mutex> lock(lock_);
      // Changed under the lock that the waits use, so a thread between testing its condition and
      // sleeping does not lose the wake-up below.
      stopping_ = true;
    }
    notFull_.notify_all();
    notEmpty_.notify_all();
    thread_.join();
    DebugPrint("HLXReaderWorkerThread::Terminate() \n");
  }
  std::lock_guard<std::mutex> lock(lock_);
  queue_.clear();
}

// ---- the base player ----

ThreadPlayerBase::ThreadPlayerBase(const std::u16string& p, std::uint32_t k) : path(p), kind(k) {
  // The splitter is opened first because the stream descriptions below come from it. A failure
  // does not stop construction and shows later through isOpened.
  splitter.open(path);
  commonInfo = splitter.CommonInfo();
  videoInfo = splitter.VideoInfo();
  timedInfo = splitter.TimedInfo();
  splitter.openStreams();
  metadataParser = std::make_unique<QAM::TovinAcquisitionMetadataParserImpl>();
  const std::uint32_t threads = std::max<std::uint32_t>(GetWorkerThreadCount(), 1);
  pool = std::make_unique<HLXQueueThread>(threads, threads);
}

ThreadPlayerBase::~ThreadPlayerBase() {
  // The worker reads through the splitter, so it ends before the streams close. By this point the
  // derived part is already destroyed, which is why both derived destructors stop the worker
  // themselves.
  worker.terminate();
  splitter.closeStreams();
}

// Without a video stream it returns before giving the worker a size or frame count.
bool ThreadPlayerBase::initWorker() {
  worker.owner = this;
  BasicVideoInfo info;
  if (!getVideoInfo(info)) return false;
  worker.width = info.width;
  worker.height = info.height;
  worker.frameCount = info.sampleCount;
  return true;
}

// The description is copied out even when the result is false.
bool ThreadPlayerBase::getVideoInfo(BasicVideoInfo& out) {
  out = videoInfo;
  return videoInfo.HasStream();
}

std::uint32_t ThreadPlayerBase::getWidth() { return splitter.VideoInfo().width; }
std::uint32_t ThreadPlayerBase::getHeight() { return splitter.VideoInfo().height; }

// The denominator comes first in the parameter list. A time scale of 30000 with a first sample
// duration of 1001 means 30000 / 1001, about 29.97 frames a second; only the first sample's
// duration counts.
void ThreadPlayerBase::getFrameRate(std::uint32_t& denominator, std::uint32_t& numerator) {
  numerator = splitter.VideoInfo().timeScale;
  denominator = splitter.VideoInfo().firstSampleDuration;
}

bool ThreadPlayerBase::isOpened() { return splitter.isOpened(); }
std::uint64_t ThreadPlayerBase::getFrameCount() { return splitter.getFrameCount(); }

bool ThreadPlayerBase::hasFrameMetadata() {
  if (!timedInfo.HasStream()) return false;
  // A flag word rules metadata out when it is present, is not the value for unknown, and has a bit
  // of 0xC0 set. The unknown values have those bits set too, so they must be compared first. A
  // word of 0x40 excludes, 0x3F does not.
  auto excludes = [](bool present, std::uint32_t word, std::uint32_t unknown) {
    return present && word != unknown && (word & 0xC0) != 0;
  };
  return !excludes(videoInfo.hasFlagsA != 0, videoInfo.flagsA, 0x09FFFFFF) &&
         !excludes(videoInfo.hasFlagsB != 0, videoInfo.flagsB, 0x0AFFFFFF);
}

// Uses the one parser of the player, so it is cleared before each sample to keep values of the
// previous frame out of the result.
bool ThreadPlayerBase::getFrameMetadata(FrameMetadataWork& work, std::int32_t index) {
  if (index < 0) return false;
  SampleInfo info;
  std::vector<std::uint8_t> bytes;
  bool pastEnd = false;
  if (!splitter.readMetadataSample(std::uint64_t(index), info, bytes, pastEnd)) return false;
  if (kind != kKindKRX && kind != kKindMP4) return false;
  metadataParser->Clear();
  if (metadataParser->Parse(kind == kKindKRX ? 2 : 1, bytes.data(), bytes.size()) != 0) return false;
  return ExtractFrameMetadata(*metadataParser, work);
}

// The length counts characters and must leave room for the terminator: a path of 6 characters
// needs at least 7. A buffer that is too short is left untouched, while a length of 2^31 or more
// gets an empty string.
bool ThreadPlayerBase::getFilePath(char16_t* buffer, std::uint64_t length) {
  if (buffer == nullptr || length <= path.size()) return false;
  if (length >= (1ull << 31)) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(char16_t));
  return true;
}

bool ThreadPlayerBase::start(std::uint64_t step) {
  if (worker.started()) return false;
  // Stored before the thread starts, because the MP4 player's decodeFrame reads it on that thread.
  stepCopy = step == 0 ? 1 : step;
  return worker.start(stepCopy);
}

// Discards queued frames before the wanted one. With step 1, asking for 0 and then 5 drops 1 to 4
// and moves nextWanted_ to 6, so a later request for 3 gives NotDelivered. A returned frame may
// still have failed to decode, which its decoded field tells.
std::unique_ptr<LumaFrame> ThreadPlayerBase::takeFrame(std::uint64_t index, Take& why) {
  imageTiming.start();
  // Stops the timer on each of the return paths below, so the waiting time is included in the
  // measurement.
  struct Stop {
    HLXTimingRecord& r;
    ~Stop() { r.stop(); }
  } stop{imageTiming};
  if (index >= worker.frameCount) {
    why = Take::PastEnd;
    return nullptr;
  }
  if (!worker.started() && !start(stepCopy)) {
    why = Take::WorkerGone;
    return nullptr;
  }
  // Checked before popping, so a request that cannot be met does not use up queued frames.
  if (!worker.willDeliver(index)) {
    why = Take::NotDelivered;
    return nullptr;
  }
  for (;;) {
    std::unique_ptr<LumaFrame> frame = worker.pop();
    if (!frame) {
      why = Take::WorkerGone;
      return nullptr;
    }
    if (frame->index == index) {
      worker.nextWanted_ = index + 1;
      why = Take::Frame;
      return frame;
    }
    if (frame->index > index) {
      why = Take::NotDelivered;
      return nullptr;
    }
  }
}

// ---- MP4 ----

ThreadMP4Player::ThreadMP4Player(const std::u16string& p) : ThreadPlayerBase(p, kKindMP4) {
  // A failure is only remembered in decoderReady, so the stream information stays available from a
  // player that cannot decode.
  decoderReady = openDecoder();
}

ThreadMP4Player::~ThreadMP4Player() {
  // The worker thread uses the decoder, so it has to end before the decoder is freed.
  stopWorker();
  colourConverter.reset();
  decoder.reset();
}

bool ThreadMP4Player::isOpened() { return splitter.isOpened() && decoderReady; }

// Collects what the synchronous decoder needs from the container, opens it, then chooses the
// picture layout and the optional RGB converter. A missing key frame interval leaves gopLength at
// 0, which CSyncDecoder_MC::open refuses.
bool ThreadMP4Player::openDecoder() {
  if (!videoInfo.HasStream() || !splitter.isOpened()) return false;
  outputKind = MP4OutputKind(videoInfo);
  SyncDecoderSource src;
  if (videoInfo.buffer.data != nullptr) src.sampleEntry.assign(videoInfo.buffer.data, videoInfo.buffer.data + videoInfo.buffer.size);
  src.sampleCount = videoInfo.sampleCount;
  src.maxSampleSize = splitter.VideoMaxSample();
  src.width = videoInfo.width;
  src.height = videoInfo.height;
  if (const auto& info = splitter.StreamInfo()) {
    std::unique_ptr<YbxDescriptor> descriptor(info->CreateDescriptor(videoInfo.streamIndex, 0));
    YbxVAR value;
    if (descriptor && descriptor->GetProperty(kYbxPropKeyFrameInterval, value, 0, nullptr))
      src.gopLength = value.GetUInt32();
  }
  // The callback keeps a plain pointer to the splitter. It belongs to the base class and so
  // outlives the decoder, which this class frees in its own destructor.
  SplitterForParamCreatorBase* s = &splitter;
  src.readSample = [s](std::uint32_t index, std::uint8_t* bytes, std::uint32_t capacity, std::uint32_t& read) {
    SampleInfo info;
    // Kept per thread so that its storage can be used again for the next sample.
    thread_local std::vector<std::uint8_t> sample;
    bool pastEnd = false;
    read = 0;
    if (!s->readVideoSample(index, info, sample, pastEnd)) return false;
    // Copies no more than the decoder's buffer holds. A sample that did not fit gives false, and
    // the decoder then skips it instead of feeding a truncated one.
    read = static_cast<std::uint32_t>(std::min<std::size_t>(sample.size(), capacity));
    std::memcpy(bytes, sample.data(), read);
    return read == sample.size();
  };
  auto made = std::make_unique<CSyncDecoder_MC>();
  if (!made->open(std::move(src), ReaderModuleFolder())) {
    DebugPrint("ThreadMP4Player: %s\n", made->LastError().c_str());
    return false;
  }
  decoder = std::move(made);
  if (outputKind < 0) return false;
  outputFourCC = outputKind == 5 ? kFourCC_NV12 : kFourCC_X210;
  // Without a matching converter the player still opens and delivers luma; only toRGB24 then
  // fails.
  const std::int32_t converterId =
      RGB24ConverterId(videoInfo.recordingMode, videoInfo.GetColorPrimariesKind(), videoInfo.GetTransferKind());
  if (converterId >= 0)
    colourConverter.reset(HLXLUTUtilLib::Create(std::uint32_t(converterId), videoInfo.fullRange != 0,
                                                videoInfo.width, videoInfo.height));
  // With a sync interval of 1 each frame decodes on its own, so decodeFrame need not go through
  // the frames between two steps.
  allIntra = decoder->GopLength() == 1;
  return true;
}

bool ThreadMP4Player::toRGB24(const std::vector<std::uint8_t>& picture, std::uint32_t width, std::uint32_t height,
                              std::uint64_t stride, std::uint8_t* output) {
  // The converter writes whole frames of 3 x width bytes a row.
  if (!colourConverter || output == nullptr || width != videoInfo.width || height != videoInfo.height ||
      stride != std::uint64_t(width) * 3)
    return false;
  // The picture must hold a whole frame before the converter reads it: at 1920 x 1080 that is
  // 8294400 bytes for X210 and 3110400 for NV12.
  const std::uint64_t pixels = std::uint64_t(width) * height;
  if (outputKind == 6 && picture.size() >= pixels * 4) return colourConverter->ConvertX210toRGB24(picture.data(), output);
  if (outputKind == 5 && picture.size() >= pixels * 3 / 2)
    return colourConverter->ConvertNV12toRGB24(picture.data(), output);
  return false;
}

// Decodes until the decoder reports the wanted number, overwriting the same buffer with each
// picture on the way. With a sync interval of 30 and a jump to 47, the first call gives frame 30
// and the loop makes 17 more. If index follows the last output, the first call is normally enough.
bool ThreadMP4Player::decodeSample(std::uint32_t index, std::vector<std::uint8_t>& picture) {
  decodeTiming.start();
  struct Stop {
    HLXTimingRecord& r;
    ~Stop() { r.stop(); }
  } stop{decodeTiming};
  if (!decoderReady) return false;
  picture.resize(decoder->outputSize(outputFourCC));
  if (picture.empty()) return false;
  std::uint32_t outFrame = 0;
  bool got = false;
  std::uint8_t statusBit = 0;
  const std::int32_t capacity = static_cast<std::int32_t>(picture.size());
  if (!decoder->decode(index, false, outputFourCC, picture.data(), capacity, outFrame, got, statusBit)) return false;
  while (outFrame != index) {
    // Numbers only rise while continuing, so once past the index the frame can no longer come.
    if (outFrame > index) return false;
    if (!decoder->decode(index, true, outputFourCC, picture.data(), capacity, outFrame, got, statusBit))
      return false;
  }
  // A failed picture still takes its frame number, so reaching the index does not yet mean that
  // the buffer holds an image.
  return !decoder->LastPictureFailed();
}

bool ThreadMP4Player::decodeFrame(std::uint64_t index, LumaFrame& frame) {
  if (!decoderReady || frame.pixels.empty()) return false;
  // When the step leaves frames out, those between are decoded into scratch to keep the decoder in
  // sequence. From 0 to 4 it decodes 1, 2 and 3 first; a direct jump would reset the decoder to
  // the sync sample. Their results are ignored, since only the reference state matters.
  if (stepCopy != 1 && !allIntra) {
    for (std::int64_t k = lastDecoded + 1; k < std::int64_t(index); ++k) {
      decodeSample(static_cast<std::uint32_t>(k), scratch);
      lastDecoded = k;
    }
  }
  std::vector<std::uint8_t> picture;
  const bool ok = decodeSample(static_cast<std::uint32_t>(index), picture);
  // Moves on even after a failure, so a frame that does not decode is not tried again on the way
  // to the next one.
  lastDecoded = std::int64_t(index);
  if (!ok) return false;
  return toLuma(picture, static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height),
                frame.stride, frame.pixels.data());
}

// Wraps the decoded picture and the caller's float buffer as image objects without copying, then
// converts on the thread pool. The size tests keep the conversion within the picture.
bool ThreadMP4Player::toLuma(const std::vector<std::uint8_t>& picture, std::uint32_t width, std::uint32_t height,
                             std::uint64_t stride, float* output) {
  convertTiming.start();
  struct Stop {
    HLXTimingRecord& r;
    ~Stop() { r.stop(); }
  } stop{convertTiming};
  const std::int32_t transfer = LumaTransferOf(videoInfo);
  HLXImageObject_Luma<float> luma(eReaderImage_LumaFloat, width, height, stride, stride * height, transfer, output);
  const std::uint64_t pixels = std::uint64_t(width) * height;
  if (outputKind == 5) {
    if (picture.size() < pixels * 3 / 2) return false;
    // The const_cast is there because the image object takes a writable pointer; the picture
    // serves only as the source.
    HLXImageObject_NV12 source(eReaderImage_NV12, width, height, width, pixels * 3 / 2, transfer,
                               const_cast<std::uint8_t*>(picture.data()));
    source.fullRange = videoInfo.fullRange;
    return createLinearYFromNV12(source, luma, *pool);
  }
  if (outputKind == 6) {
    if (picture.size() < pixels * 4) return false;
    // The stride of 2 bytes a pixel is that of the first plane, as fetchPicture lays it out, while
    // the total of 4 bytes a pixel covers all three.
    HLXImageObject_X210 source(eReaderImage_X210, width, height, std::uint64_t(width) * 2, pixels * 4, transfer,
                               const_cast<std::uint8_t*>(picture.data()));
    source.fullRange = videoInfo.fullRange;
    return createLinearYFromX210(source, luma, *pool);
  }
  return true;
}

// ---- raw ----

ThreadKRXPlayer::ThreadKRXPlayer(const std::u16string& p) : ThreadPlayerBase(p, kKindKRX) {
  contextReady = openContext();
}

ThreadKRXPlayer::~ThreadKRXPlayer() {
  // The worker develops frames with the context, so it ends before the context is released.
  stopWorker();
  if (context) releaseContext(*context);
}

bool ThreadKRXPlayer::isOpened() { return splitter.isOpened() && contextReady; }

// Needs the SDK initialised and the file open. An earlier context is released before its
// replacement is made. The GPU is used only when a device is selected and DevelopOnGpu agrees;
// otherwise device number 0 is passed along with gpu false.
bool ThreadKRXPlayer::openContext() {
  KrxSdkHandle* sdk = KrxSdkProcessHandle();
  if (sdk == nullptr || !InitializeKrxSdk(sdk) || !splitter.isOpened()) return false;
  if (context) releaseContext(*context);
  context = std::make_unique<KrxDevelopContext>();
  std::vector<std::uint8_t> codecBlob;
  if (videoInfo.HasStream() && videoInfo.buffer.data != nullptr)
    codecBlob.assign(videoInfo.buffer.data, videoInfo.buffer.data + videoInfo.buffer.size);
  const SelectedGpuDevice& device = SelectedDevice();
  const bool gpu = device.deviceNumber >= 0 && DevelopOnGpu(device);
  return ::openContext(sdk, *context, videoInfo.width, videoInfo.height, splitter.HeaderBlob(), codecBlob, gpu,
                       gpu ? std::uint32_t(device.deviceNumber) : 0);
}

// Switches the one context between luma (1) and RGB24 (2), and the setting remains until the next
// switch. The fields are 4 bytes wide, so the offsets 44 and 68 are the elements 11 and 17.
bool ThreadKRXPlayer::setDevelopMode(std::uint32_t mode) {
  if (!context || (mode != 1 && mode != 2)) return false;
  developMode = mode;
  // The output code of the development block (+44): 0 linear for luma,
  // 259 BT.709 for RGB24 (with BGR byte order); its companion (+68) is 0
  // in both modes.
  context->developParams[11] = mode == 1 ? 0 : 259;
  context->developParams[17] = 0;
  if (mode == 2) context->rgbFormat = 2;
  return true;
}

// Called before each frame is developed, so a change of developGamma applies from the next frame.
// Offsets 60 and 12 are the elements 15 and 3; values other than 1, 2 and 4 leave the block as it
// is.
void ThreadKRXPlayer::applyDevelopGamma() {
  // The image block's gamma (+60) and its companion (+12): 1 for the
  // linear gamma 1, 2 for the others.
  if (!context || (developGamma != 1 && developGamma != 2 && developGamma != 4)) return;
  context->imageInfo[15] = developGamma;
  context->imageInfo[3] = developGamma == 1 ? 1 : 2;
}

// Develops straight into the caller's buffer, so the size the SDK reports for this frame must
// equal the one asked for. The stride may be larger than 3 bytes a pixel, which allows padded
// rows.
bool ThreadKRXPlayer::developRGB24(std::uint64_t index, std::uint32_t width, std::uint32_t height,
                                   std::uint64_t stride, std::uint8_t* output) {
  if (!contextReady || output == nullptr) return false;
  // The context is shared with developLuma, so the mode may have to be switched back first.
  if (developMode != 2) setDevelopMode(2);
  SampleInfo info;
  std::vector<std::uint8_t> video, metadata;
  bool mismatch = false;
  if (!splitter.readSample(index, info, video, metadata, mismatch)) return false;
  applyDevelopGamma();
  std::uint32_t sdkWidth = 0, sdkHeight = 0;
  if (!getOutputSize(*context, metadata, sdkWidth, sdkHeight) || sdkWidth != width || sdkHeight != height ||
      stride < std::uint64_t(width) * 3)
    return false;
  HLXReaderImageObject target(eImagePixelFormat_RGB24, width, height, stride, stride * height, kTransferRaw14, output);
  return ::developRGB24(*context, video, metadata, target);
}

bool ThreadKRXPlayer::decodeFrame(std::uint64_t index, LumaFrame& frame) {
  if (frame.pixels.empty()) return false;
  return developLuma(index, static_cast<std::uint32_t>(frame.width), static_cast<std::uint32_t>(frame.height),
                     frame.stride, frame.pixels.data());
}

// Develops into an intermediate 16-bit image and then derives the float luma from it. Once the
// intermediate exists there is no early return, so the Release at the end is reached whether or
// not developing succeeds.
bool ThreadKRXPlayer::developLuma(std::uint64_t index, std::uint32_t width, std::uint32_t height,
                                  std::uint64_t stride, float* output) {
  if (!contextReady) return false;
  if (developMode != 1) setDevelopMode(1);
  SampleInfo info;
  std::vector<std::uint8_t> video, metadata;
  bool mismatch = false;
  if (!splitter.readSample(index, info, video, metadata, mismatch)) return false;
  applyDevelopGamma();
  std::uint32_t sdkWidth = 0, sdkHeight = 0;
  if (!getOutputSize(*context, metadata, sdkWidth, sdkHeight)) return false;
  // A developed size other than the frame's would be read out of bounds.
  if (sdkWidth != width) {
    hlx::debug::Output(hlx::text::Format("imgBufferWidth(%d) != width(%u)\n", int(width), sdkWidth));
    return false;
  }
  if (sdkHeight != height) {
    hlx::debug::Output(hlx::text::Format("imgBufferHeight(%d) != height(%u)\n", int(height), sdkHeight));
    return false;
  }
  // A row takes 8 bytes a pixel, four 16-bit components.
  HLXImageObject_AYCbCr16* developed =
      allocator.CreateImageObject_AYCbCr16(0, sdkWidth, sdkHeight, std::uint64_t(sdkWidth) * 8, kTransferRaw14);
  if (developed == nullptr) return false;
  decodeTiming.start();
  const bool ok = developAYCbCr16(*context, video, metadata, *developed);
  decodeTiming.stop();
  bool converted = false;
  // An image that failed to develop is not converted, and neither a call nor time is added to
  // convertTiming.
  if (ok) {
    convertTiming.start();
    HLXImageObject_Luma<float> luma(eReaderImage_LumaFloat, width, height, stride, stride * height, kTransferRaw14,
                                    output);
    converted = createLinearYFromAYCbCr16(*developed, luma, *pool);
    convertTiming.stop();
  }
  developed->Release();
  return ok && converted;
}
