/*
 * Reads a clip's audio unit by unit and hands it to the unit downstream. Initialisation opens a
 * reader, picks an audio track and passes both to Adopt, which stores them and starts the task
 * thread. SetRange turns video frames into a range of audio units, Seek chooses the next unit, and
 * each Process pass reads, stamps and delivers one unit until the range is passed. m_sampleLock
 * guards the position, range and track, and is released around slow or outside calls.
 * FBCMovieKitAudioSourceTask2 does the same for one numbered stream of a clip.
 */
#include "app/moviekit/FBCMovieKitAudioSourceTask.h"

#include <cmath>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/container/YbxStreamInfoByKind.h"

namespace {

constexpr std::int32_t kBlockSize = 0x60000;
constexpr std::int32_t kStreamBlockSize = 0x18000;
// Number of blocks in a task's pool: 32 blocks of 0x60000 bytes come to 12 MiB, and 32 of 0x18000
// bytes to 3 MiB for a single stream.
constexpr std::int32_t kBlockCount = 32;

// Packs four characters with the first in the highest byte, so "twos" gives 0x74776F73. The array
// type accepts only four characters plus the terminator, and the step through uint8_t keeps a
// negative char from spreading its sign bits.
constexpr std::uint32_t FourCC(const char (&c)[5]) {
  return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
         (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

// A PCM configuration, when present, decides alone, and a flags value of 1 there means
// little-endian. Without one, three sample entry types count as big-endian and all others as not.
bool BigEndianByRecord(const BasicAudioInfo& audio) {
  if (audio.hasPcmConfig) return audio.pcmFormatFlags != 1;
  const std::uint32_t type = audio.sampleEntryType;
  return type == FourCC("in24") || type == FourCC("ipcm") || type == FourCC("twos");
}

}  // namespace

// Converts the start of a video frame to audio time units, rounding down for a start and up for an
// end. With 30000 and 1001 for video and 48000 for audio, frame 1 is at 1601.6, which gives 1601
// as a start and 1602 as an end. Frames at or below 0 and a zero video time scale give 0.
std::int64_t AudioTimeOfFrame(std::int64_t frame, std::uint32_t videoTimeScale, std::uint32_t frameDuration,
                              std::uint32_t audioTimeScale, bool end) {
  if (videoTimeScale == 0 || frame <= 0) return 0;
  // The factors need at most 63 + 32 + 32 bits, which fits a signed 128-bit product; 64 bits could
  // overflow. Only the final result is limited to INT64_MAX.
  const __int128 numerator = static_cast<__int128>(frame) * frameDuration * audioTimeScale;
  __int128 time = numerator / videoTimeScale;
  if (end && numerator % videoTimeScale != 0) ++time;
  return time > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(time);
}

// Finds the first and last audio unit touching the given frames, both inclusive. With the rates
// above and units of 1024, frame 0 alone spans 0 to 1602 and gives units 0 and 1. A start that
// unitAt cannot place yields unitCount, one past the last unit; an end it cannot place yields the
// last unit.
FBCMovieKitAudioUnitRange AudioUnitsForFrames(std::int64_t firstFrame, std::int64_t lastFrame,
                                              std::uint32_t videoTimeScale, std::uint32_t frameDuration,
                                              std::uint32_t audioTimeScale, std::int64_t unitCount,
                                              const std::function<std::int64_t(std::int64_t)>& unitAt) {
  FBCMovieKitAudioUnitRange range;
  const std::int64_t start = AudioTimeOfFrame(firstFrame, videoTimeScale, frameDuration, audioTimeScale, false);
  // The end is the start of the frame after the last one, so the last frame's whole duration is
  // covered.
  const std::int64_t end = AudioTimeOfFrame(lastFrame + 1, videoTimeScale, frameDuration, audioTimeScale, true);
  const std::int64_t first = unitAt(start);
  range.first = first >= 0 ? first : unitCount;
  // An empty span is stored as last = first - 1, so that no index satisfies both bounds.
  if (end <= start) {
    range.last = range.first - 1;
    return range;
  }
  // The end is exclusive. Asking for the end itself would add a unit too many whenever it falls
  // exactly on a unit boundary.
  const std::int64_t last = unitAt(end - 1);
  range.last = last >= 0 ? last : unitCount - 1;
  return range;
}

// Returns an empty pointer on failure and puts the reason in why, if given. A task that failed
// halfway is destroyed on return, so the destructor also has to cope with members that were never
// set.
CUSharedPtr<FBCMovieKitAudioSourceTask> FBCMovieKitAudioSourceTask::Create(const std::u16string& path, bool rawClip,
                                                                           FBCMovieKitResult* why) {
  CUSharedPtr<FBCMovieKitAudioSourceTask> task(new (std::nothrow) FBCMovieKitAudioSourceTask());
  const FBCMovieKitResult made = task ? task->Initialize(path, rawClip) : ResultOutOfResources;
  if (why) *why = made;
  if (!MovieKitSucceeded(made)) return {};
  return task;
}

FBCMovieKitAudioSourceTask::~FBCMovieKitAudioSourceTask() {
  // Process uses the track and the pool, so the task is terminated before they are released.
  Terminate();
  CUAutoLock hold(&m_sampleLock);
  m_audio.Reset();
  m_reader.reset();
  m_pool.Reset();
}

FBCMovieKitResult FBCMovieKitAudioSourceTask::Initialize(const std::u16string& path, bool rawClip) {
  // The wake event is created first because Adopt ends by starting the task thread.
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  std::shared_ptr<VRMovieSourceReader> reader;
  if (rawClip) {
    reader = VRRAWMovieSourceReader::Create(path);
  } else {
    reader = VRMovieSourceReader::Create(path);
  }
  if (!reader) return ResultFailed;
  CUSharedPtr<VRAudioTrackReader> audio = reader->GetAudioTrackReader();
  if (!audio) return ResultFailed;
  if (!rawClip) m_bigEndian = BigEndianByRecord(reader->GetBasicAudioInfo());
  return Adopt(reader, audio, kBlockSize);
}

// Shared last step of both initialisations. The members are stored before they are checked, so
// after a failure they are simply released with the task.
FBCMovieKitResult FBCMovieKitAudioSourceTask::Adopt(std::shared_ptr<VRMovieSourceReader> reader,
                                                    CUSharedPtr<VRAudioTrackReader> audio, std::int32_t blockSize) {
  std::int64_t frames = 0;
  // A RAW reader keeps its frame count in its own kind of video track. If that track is missing
  // the count stays 0; the general track is not tried.
  if (auto* raw = dynamic_cast<VRRAWMovieSourceReader*>(reader.get())) {
    if (CUSharedPtr<VRRAWVideoTrackReader> video = raw->GetRAWVideoTrackReader()) frames = video->GetFrameCount();
  } else if (CUSharedPtr<VRVideoTrackReader> video = reader->GetVideoTrackReader()) {
    frames = video->GetFrameCount();
  }
  const auto rate = reader->GetFrameRate();
  CUSharedPtr<FBCMovieKitMemAllocator> pool = FBCMovieKitMemAllocator::Create(blockSize, kBlockCount);
  {
    CUAutoLock hold(&m_sampleLock);
    m_reader = std::move(reader);
    m_audio = audio;
    m_pool = pool;
    m_frameCount = frames;
    m_videoFirst = 0;
    // Without frames the last frame is 0 rather than -1.
    m_videoLast = frames != 0 ? frames - 1 : 0;
    m_videoTimeScale = rate.first;
    m_frameDuration = rate.second;
    m_channels = audio->channelCount;
    m_sampleRate = audio->sampleRate;
    m_bitsPerSample = audio->bitsPerSample;
    // An empty range until SetRange supplies a real one.
    m_range = {0, -1};
    m_current = 0;
  }
  // A zero here would spoil the time conversion: without a video time scale or frame duration,
  // every frame would map to audio time 0.
  if (m_videoTimeScale == 0 || m_frameDuration == 0 || m_channels <= 0 || m_sampleRate <= 0 ||
      m_bitsPerSample <= 0 || audio->timeScale == 0)
    return ResultFailed;
  if (!pool) return ResultOutOfResources;
  // Started last, because Process may run at once and reads the members stored above.
  return StartTaskThread();
}

// These four getters take no lock: their values are written only during initialisation, before the
// task thread starts.
std::int32_t FBCMovieKitAudioSourceTask::GetChannelCount() { return m_channels; }
std::int32_t FBCMovieKitAudioSourceTask::GetSampleRate() { return m_sampleRate; }
std::int32_t FBCMovieKitAudioSourceTask::GetBitsPerSample() { return m_bitsPerSample; }
bool FBCMovieKitAudioSourceTask::IsBigEndianAudio() { return m_bigEndian; }

FBCMovieKitResult FBCMovieKitAudioSourceTask::SetPlaybackRate(float rate) {
  {
    CUAutoLock hold(&m_sampleLock);
    // Rates closer to zero than 0.000001 are stored as exactly 0; negative rates keep their sign.
    m_rate = std::fabs(rate) < 1e-6f ? 0.0f : rate;
  }
  // Called after the block above has released the lock, so the task is not resumed while this
  // thread still holds it.
  return Wake();
}

float FBCMovieKitAudioSourceTask::GetPlaybackRate() {
  CUAutoLock hold(&m_sampleLock);
  return m_rate;
}

// Gives the position of the unit at an audio time, or -1 if there is no track information or no
// matching record. SetRange and Seek call it with m_sampleLock held.
std::int64_t FBCMovieKitAudioSourceTask::UnitAt(std::int64_t time) {
  if (!m_audio || !m_audio->streamInfo) return -1;
  YbxSampleRecord record;
  if (!m_audio->streamInfo->GetRecordByTime(time, &record)) return -1;
  return static_cast<std::int64_t>(record.position);
}

// Leaves m_current alone, so a Seek has to follow to move to the new range. It must come after, as
// Seek checks its frame against the limits stored here.
FBCMovieKitResult FBCMovieKitAudioSourceTask::SetRange(std::int64_t firstFrame, std::int64_t lastFrame) {
  CUAutoLock hold(&m_sampleLock);
  m_videoFirst = firstFrame;
  m_videoLast = lastFrame;
  if (!m_audio) return ResultSuccess;
  // The unit holding the end of the last frame is the last one, so the
  // range's final milliseconds are not lost.
  m_range = AudioUnitsForFrames(firstFrame, lastFrame, m_videoTimeScale, m_frameDuration, m_audio->timeScale,
                                m_audio->sampleCount, [this](std::int64_t time) { return UnitAt(time); });
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitAudioSourceTask::Seek(std::int64_t frame) {
  CUAutoLock hold(&m_sampleLock);
  if (frame < m_videoFirst || frame > m_videoLast || !m_audio) return ResultFailed;
  m_seekFrame = frame;
  const std::int64_t unit =
      UnitAt(AudioTimeOfFrame(frame, m_videoTimeScale, m_frameDuration, m_audio->timeScale, false));
  // A frame beyond the last audio unit sets the position one past the end instead of failing, as
  // video may run longer than audio.
  m_current = unit >= 0 ? unit : m_audio->sampleCount;
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitAudioSourceTask::Wake() {
  Resume();
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitAudioSourceTask::ReceiveSample(CUSharedPtr<CUObject> sample) {
  (void)sample;
  return ResultSuccess;
}

FBCMovieKitAudioUnitRange FBCMovieKitAudioSourceTask::GetAudioRange() {
  CUAutoLock hold(&m_sampleLock);
  return m_range;
}

std::int64_t FBCMovieKitAudioSourceTask::GetCurrentAudioIndex() {
  CUAutoLock hold(&m_sampleLock);
  return m_current;
}

// Fills the sample with one unit, its index and its start and end times. A unit that cannot be
// read is no failure: the sample is still stamped and the result is success, but its size is not
// set here.
FBCMovieKitResult FBCMovieKitAudioSourceTask::ReadAudioSample(const CUSharedPtr<FBCMovieKitMediaSample>& sample,
                                                              std::int64_t index) {
  CUSharedPtr<VRAudioTrackReader> audio;
  {
    CUAutoLock hold(&m_sampleLock);
    // The copied reference keeps the track alive while it is read without the lock.
    audio = m_audio;
  }
  if (!sample || !audio || m_frameDuration == 0) return ResultFailed;
  void* data = sample->GetData();
  const std::int32_t capacity = sample->GetCapacity();
  sample->outputFormat = kOutputPCM;
  if (data == nullptr || capacity <= 0) return ResultFailed;
  std::int32_t delivered = -1;
  std::int64_t firstFrame = 0;
  const bool read = index >= 0 && audio->readFrame != nullptr &&
                    audio->readFrame(audio.Get(), static_cast<std::uint64_t>(index), static_cast<std::uint8_t*>(data),
                                     static_cast<std::uint32_t>(capacity), &delivered, &firstFrame);
  if (!read) {
    // The failed read may have changed the count already; -1 makes sure that SetSize is skipped
    // below.
    delivered = -1;
    // The next read starts cleanly.
    if (audio->decoder) audio->ResetDecoder();
  }
  sample->frameIndex = index;
  // Stamped with the unit's place in the track (its first sample frame for
  // PCM), so the multiplexer cuts it by position.
  YbxSampleRecord record;
  const bool placed = index >= 0 && audio->streamInfo &&
                      audio->streamInfo->GetRecordByIndex(static_cast<std::uint64_t>(index), &record);
  // Without a record the time follows from a constant unit length: index 3 with a duration of 1024
  // runs from 3072 to 4096.
  const std::int64_t start = placed ? static_cast<std::int64_t>(record.decodeTime) : index * audio->sampleDuration;
  const std::int64_t length = placed ? static_cast<std::int64_t>(record.duration) : audio->sampleDuration;
  CUSharedPtr<FBCMovieKitTimeStamp> startStamp = FBCMovieKitTimeStamp::Create(start, static_cast<std::int32_t>(audio->timeScale));
  CUSharedPtr<FBCMovieKitTimeStamp> endStamp =
      FBCMovieKitTimeStamp::Create(start + length, static_cast<std::int32_t>(audio->timeScale));
  if (!startStamp || !endStamp) return ResultFailed;
  sample->SetTimeStamps(startStamp, endStamp);
  // A count larger than the buffer is not taken over as the size.
  if (delivered >= 0 && delivered <= capacity) sample->SetSize(delivered);
  return ResultSuccess;
}

// Prefers the audio interface of the downstream unit and falls back to the general ReceiveSample.
// Process calls it without the lock.
FBCMovieKitResult FBCMovieKitAudioSourceTask::Deliver(FBCMovieKitMovieBaseUnit& downstream,
                                                      const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
  if (auto* receiver = dynamic_cast<FBCMovieKitAudioReceiver*>(&downstream)) return receiver->ReceiveAudioSample(sample);
  return downstream.ReceiveSample(CUSharedPtr<CUObject>(sample));
}

// Handles one unit per call. The lock is given up and taken back by hand several times, and hold
// unlocks once more at the end, so every path must hold the lock again when it returns.
FBCMovieKitResult FBCMovieKitAudioSourceTask::Process() {
  CUAutoLock hold(&m_sampleLock);
  if (IsDraining()) return ResultNoMoreData;
  FBCMovieKitResult result = ResultSuccess;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  if (downstream) {
    CUSharedPtr<FBCMovieKitMemAllocator> pool = m_pool;
    // Getting a buffer, reading and delivering all happen unlocked, so Seek, SetRange and the
    // getters need not wait for them.
    m_sampleLock.Unlock();
    CUSharedPtr<FBCMovieKitMediaSample> sample = FBCMovieKitMediaSample::Create(pool);
    m_sampleLock.Lock();
    // Without a sample nothing is read and m_current stays, so the next pass tries the same unit.
    if (sample) {
      const std::int64_t index = m_current;
      m_sampleLock.Unlock();
      result = ReadAudioSample(sample, index);
      m_sampleLock.Lock();
      // Moves on even after a failed read, so a bad unit is not read again on the next pass.
      m_current = index + 1;
      // Fetched again because the connection may have changed while the lock was released. The
      // reference held here keeps the unit alive during Deliver.
      downstream = DownstreamReference();
      if (!MovieKitSucceeded(result)) return result;
      if (downstream) {
        m_sampleLock.Unlock();
        result = Deliver(*downstream, sample);
        m_sampleLock.Lock();
      }
    }
  }
  // Checked after delivery, with m_current already on the next unit: for a range of 5 to 9, the
  // pass delivering 9 leaves 10 and ends the audio.
  if (MovieKitSucceeded(result) && (!downstream || m_current < m_range.first || m_current > m_range.last)) {
    // Past the range's last unit: the receiver waits for no more.
    if (downstream && m_current > m_range.last) {
      if (auto* receiver = dynamic_cast<FBCMovieKitAudioReceiver*>(downstream.Get())) {
        // Read while the lock is still held, then passed on after its release.
        const std::int32_t stream = DeliveredStream();
        m_sampleLock.Unlock();
        receiver->EndOfAudio(stream);
        m_sampleLock.Lock();
      }
    }
    return ResultNoMoreData;
  }
  return result;
}

CUSharedPtr<FBCMovieKitAudioSourceTask> FBCMovieKitAudioSourceTask2::Create(const std::u16string& path,
                                                                            std::int32_t stream, bool rawClip,
                                                                            FBCMovieKitResult* why) {
  CUSharedPtr<FBCMovieKitAudioSourceTask2> task(new (std::nothrow) FBCMovieKitAudioSourceTask2());
  const FBCMovieKitResult made = task ? task->InitializeStream(path, stream, rawClip) : ResultOutOfResources;
  if (why) *why = made;
  if (!MovieKitSucceeded(made)) return {};
  return CUSharedPtr<FBCMovieKitAudioSourceTask>(task);
}

// Terminates here and not only in the base destructor: by then m_streamInfo is gone and Deliver
// would resolve to the base version, so Process must have stopped earlier.
FBCMovieKitAudioSourceTask2::~FBCMovieKitAudioSourceTask2() { Terminate(); }

FBCMovieKitResult FBCMovieKitAudioSourceTask2::InitializeStream(const std::u16string& path, std::int32_t stream,
                                                                bool rawClip) {
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  std::shared_ptr<VRMovieSourceReader2> mp4;
  std::shared_ptr<VRRAWMovieSourceReader2> raw;
  if (rawClip) {
    raw = VRRAWMovieSourceReader2::Create(path);
  } else {
    mp4 = VRMovieSourceReader2::Create(path);
  }
  if (!mp4 && !raw) return ResultFailed;
  // The number indexes the reader's per-stream arrays below, so it is limited to 0 to 3 first.
  if (stream < 0 || stream > 3) return ResultFailed;
  CUSharedPtr<VRAudioTrackReader> audio;
  std::shared_ptr<VRMovieSourceReader> reader;
  const auto at = static_cast<std::size_t>(stream);
  if (mp4) {
    audio = mp4->streamAudioReaders[at];
    m_streamInfo = mp4->streamAudioInfos[at];
    m_bigEndian = BigEndianByRecord(m_streamInfo);
    reader = mp4;
  } else {
    audio = raw->streamAudioReaders[at];
    m_streamInfo = raw->streamAudioInfos[at];
    reader = raw;
  }
  if (!audio) return ResultFailed;
  // Set before Adopt, since the thread started there passes m_stream on with each delivery.
  m_stream = stream;
  return Adopt(reader, audio, kStreamBlockSize);
}

BasicAudioInfo FBCMovieKitAudioSourceTask2::GetAudioInfo() {
  CUAutoLock hold(&m_sampleLock);
  return m_streamInfo;
}

// Adds the stream number, so that a receiver fed by several tasks can tell them apart. The general
// ReceiveSample gets the sample without it.
FBCMovieKitResult FBCMovieKitAudioSourceTask2::Deliver(FBCMovieKitMovieBaseUnit& downstream,
                                                       const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
  if (auto* receiver = dynamic_cast<FBCMovieKitAudioReceiver*>(&downstream))
    return receiver->ReceiveStreamAudioSample(m_stream, sample);
  return downstream.ReceiveSample(CUSharedPtr<CUObject>(sample));
}
