/*
 * Opens a movie file as a chain of tasks, source first, that decode, convert and transform its
 * frames, and steers that chain through seeking, rate changes, stopping and calibration. Open
 * builds and links the tasks in OpenChain, then Prepare reads the frame count and duration;
 * FBCRAWMovie replaces the steps that depend on the kind of source. m_chainLock serialises the
 * long operations, while m_lock guards the members for short steps. Tasks are called without
 * m_lock, because a failing task calls OnTaskFailed with its own lock held and that takes m_lock.
 * Calibration makes up to three attempts and reports its end through Complete.
 */
#include "app/playback/FBCMovie.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <system_error>

#include "app/foundation/CUAutoLock.h"
#include "app/moviekit/FBCMovieKitFrameTime.h"
#include "app/playback/VRMemmoryDeviceUtils.h"
#include "platform/debug/Debug.h"

namespace {

// Frame sizes beyond what a block of the kit can hold give no chain.
bool FitsBlock(std::int64_t bytes) { return bytes > 0 && bytes <= INT32_MAX; }

std::int32_t BufferCount() { return VRMemmoryDeviceUtils::Create()->GetBufferCount(); }

// The raw tasks and the MP4 tasks both connect through their units.
template <class A, class B>
void Connect(const CUSharedPtr<A>& upstream, const CUSharedPtr<B>& downstream) {
  // A task that could not be created is not linked, which leaves a gap in the chain; IsComplete
  // tells whether there is one.
  if (upstream && downstream) upstream->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(downstream));
}

template <class T>
void AddTask(FBCMovie::Chain& chain, const CUSharedPtr<T>& task);

}  // namespace

// ---------------------------------------------------------------------------

CUSharedPtr<FBCMovie> FBCMovie::Create() {
  CUSharedPtr<FBCMovie> movie(new (std::nothrow) FBCMovie());
  if (!movie || !movie->m_wakeEvent) return {};
  return movie;
}

FBCMovie::FBCMovie() : m_wakeEvent(CUMakeShared<CUAutoResetEvent>()) {}

FBCMovie::~FBCMovie() {
  // A subclass has released its own tasks in its destructor; this ends the
  // shared ones.
  MarkReleased();
  // Complete runs the callback with m_callbackLock held, so this waits for a report in progress,
  // and none reaches the owner afterwards, not even while Stop drains the chain.
  SetCompletionCallback(nullptr, nullptr);
  Stop(true);
}

void FBCMovie::MarkReleased() {
  CUAutoLock hold(&m_lock);
  m_released = true;
}

// Only stored here. The tasks get the setting when OpenChain builds them, so it has to be set
// before Open; the same goes for the SDK table below.
void FBCMovie::SetProcessorSetting(const VRProcessorSetting& setting) {
  CUAutoLock hold(&m_lock);
  m_processor = setting;
}

void FBCMovie::SetKrxSdkFunc(const KrxSdkFunc& table) {
  CUAutoLock hold(&m_lock);
  m_sdk = table;
}

void FBCMovie::SetCompletionCallback(FBCMovieCompletionCallback callback, void* userData) {
  std::lock_guard<std::mutex> hold(m_callbackLock);
  m_callback = callback;
  m_callbackUserData = userData;
}

void FBCMovie::Complete(std::int32_t code) {
  // Held during the call, so the callback must not call SetCompletionCallback: a std::mutex cannot
  // be taken twice by one thread.
  std::lock_guard<std::mutex> hold(m_callbackLock);
  if (m_callback != nullptr) m_callback(code, m_callbackUserData);
}

bool FBCMovie::Open(const std::u16string& path) {
  std::lock_guard<std::recursive_mutex> chain(m_chainLock);
  {
    CUAutoLock hold(&m_lock);
    m_frameCount = 0;
    m_attempts = 0;
    // Stop(true) leaves this set, which blocks retries; clearing it lets the new file's
    // calibration have them again.
    m_released = false;
    m_calibratedFrames.clear();
    m_path = path;
    m_pathString = CUStringWin::CreateWithText(path);
  }
  {
    CUAutoLock hold(&m_frameLock);
    m_currentFrame = 0;
  }
  // An empty path fails only after the reset above, so no frame count, attempt or calibrated frame
  // of an earlier file remains.
  if (path.empty()) return false;
  if (!OpenChain(path)) return false;
  return Prepare();
}

CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> FBCMovie::MakeOptraParameters(const std::u16string& path, bool raw,
                                                                               std::int32_t bufferBytes,
                                                                               std::int32_t bufferCount) {
  // A failed allocation gives an empty pointer. OpenChain then goes on without the transform task.
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> p(new (std::nothrow) FBCMovieKitMovieOptraIFTaskInitParam());
  if (!p) return {};
  CUAutoLock hold(&m_lock);
  p->sourcePath = CUStringWin::CreateWithText(path);
  p->rawSource = raw;
  // RGB24 frames, transformed at the input's size for the renderer.
  p->format = GetExportFormatTraits(kExportH264);
  p->blockSize = bufferBytes;
  p->blockCount = bufferCount;
  p->SetProcessorSetting(m_processor);
  p->sdk = m_sdk;
  return p;
}

bool FBCMovie::OpenChain(const std::u16string& path) {
  CUSharedPtr<FBCMovieKitMovieSourceTask> source = FBCMovieKitMovieSourceTask::Create(path);
  if (!source) return false;
  const BasicVideoInfo video = source->GetVideoInfo();
  // Taken in 64 bits and checked before the cast, since the block size is an int32. For 1920 x
  // 1080 a frame has 6,220,800 bytes, and the block, twice that, 12,441,600.
  const std::int64_t frameBytes = std::int64_t{video.width} * video.height * 3;
  if (!FitsBlock(2 * frameBytes)) return false;
  const auto bufferBytes = static_cast<std::int32_t>(2 * frameBytes);
  const std::int32_t bufferCount = BufferCount();
  const std::int32_t transfer = video.GetTransferKind();
  // The flag goes to the decoder now and is kept in m_lutFlag, from which StartCalibration sets
  // the converter's LUT on the first attempt.
  const bool logCurve = transfer >= 3 && transfer <= 5;

  CUSharedPtr<FBCMovieKitMovieDecoderTask> decoder =
      FBCMovieKitMovieDecoderTask::Create(source->IsIntraOnly(), logCurve, 2);
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> converter;
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> pixels(
      new (std::nothrow) FBCMovieKitMovieImagePixelConverterTaskInitParam());
  if (pixels) {
    pixels->colorPrimariesKind = video.GetColorPrimariesKind();
    pixels->transferKind = transfer;
    pixels->fullRange = video.fullRange != 0;
    pixels->blockSize = bufferBytes;
    pixels->blockCount = bufferCount;
    pixels->videoInfo = video;
    converter = FBCMovieKitMovieImagePixelConverterTask::Create(pixels);
  }
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> optraParameters =
      MakeOptraParameters(path, false, bufferBytes, bufferCount);
  if (optraParameters) optraParameters->videoInfo = video;
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> optra =
      optraParameters ? FBCMovieKitMovieOptraIFTask::Create(optraParameters) : CUSharedPtr<FBCMovieKitMovieOptraIFTask>();

  // RGB of 8 bits a component: what the calibration reads.
  if (converter) converter->SetOutputFormat(kOutputRGB8);
  if (optra) optra->SetOutputFormat(kOutputRGB8);
  Connect(source, decoder);
  Connect(decoder, converter);
  Connect(converter, optra);
  {
    CUAutoLock hold(&m_lock);
    m_source = source;
    m_decoder = decoder;
    m_converter = converter;
    m_optra = optra;
    m_optraParameters = optraParameters;
    m_lutFlag = logCurve;
  }
  // GetChain reads the members, so this has to follow their assignment. The result is true even
  // when a task after the source is missing.
  ShareWakeEvent(GetChain());
  return true;
}

void FBCMovie::ShareWakeEvent(const Chain& chain) {
  for (const CUSharedPtr<FBCMovieKitMovieTask>& task : chain.tasks) {
    task->SetIdleEvent(m_wakeEvent);
    // The task keeps a bare pointer to this movie, so Stop(true) has to clear the callback before
    // the movie goes. The one event is shared by the whole chain, and Stop hands it to
    // DrainTaskChain.
    task->SetCallback(&FBCMovie::OnTaskFailed, this);
  }
}

bool FBCMovie::IsComplete() {
  CUAutoLock hold(&m_lock);
  return m_source && m_decoder && m_converter && m_optra;
}

// Lists the existing tasks from the source down to the renderer, with references of its own.
// Callers can work on them without m_lock, and a release on another thread cannot destroy a task
// in use. ResumeSource relies on the source being first.
FBCMovie::Chain FBCMovie::GetChain() {
  CUAutoLock hold(&m_lock);
  Chain chain;
  AddTask(chain, m_source);
  AddTask(chain, m_decoder);
  AddTask(chain, m_converter);
  AddTask(chain, m_optra);
  AddTask(chain, m_renderer);
  return chain;
}

// The same tasks as in GetChain, but with the renderer ahead of the converter and the transform.
// IsIdle asks them in this order and stops at the first busy one.
std::vector<CUSharedPtr<FBCMovieKitMovieTask>> FBCMovie::IdleOrder() {
  CUAutoLock hold(&m_lock);
  std::vector<CUSharedPtr<FBCMovieKitMovieTask>> order;
  for (CUSharedPtr<FBCMovieKitMovieTask> task :
       {CUSharedPtr<FBCMovieKitMovieTask>(m_source), CUSharedPtr<FBCMovieKitMovieTask>(m_decoder),
        CUSharedPtr<FBCMovieKitMovieTask>(m_renderer), CUSharedPtr<FBCMovieKitMovieTask>(m_converter),
        CUSharedPtr<FBCMovieKitMovieTask>(m_optra)})
    if (task) order.push_back(task);
  return order;
}

bool FBCMovie::IsIdle() {
  for (const CUSharedPtr<FBCMovieKitMovieTask>& task : IdleOrder())
    if (!task->IsIdle()) return false;
  return true;
}

void FBCMovie::SourceTiming(std::int64_t& frameCount, CUSharedPtr<FBCMovieKitTimeStamp>& duration) {
  CUSharedPtr<FBCMovieKitMovieSourceTask> source;
  {
    CUAutoLock hold(&m_lock);
    source = m_source;
  }
  frameCount = source ? source->GetFrameCount() : 0;
  duration = source ? source->GetTimeStamp() : CUSharedPtr<FBCMovieKitTimeStamp>();
}

// Reads the source before taking m_lock, then stores what it got even when the result is false, so
// a file without frames leaves a count of 0.
bool FBCMovie::Prepare() {
  std::int64_t count = 0;
  CUSharedPtr<FBCMovieKitTimeStamp> duration;
  SourceTiming(count, duration);
  CUAutoLock hold(&m_lock);
  m_frameCount = count;
  m_frameDuration = duration;
  return count > 0 && duration;
}

FBCMovieKitResult FBCMovie::SeekSource(std::int64_t frame) {
  CUSharedPtr<FBCMovieKitMovieSourceTask> source;
  {
    CUAutoLock hold(&m_lock);
    source = m_source;
  }
  return source ? source->Seek(frame) : ResultFailed;
}

void FBCMovie::SetSourceRate(float rate) {
  CUSharedPtr<FBCMovieKitMovieSourceTask> source;
  {
    CUAutoLock hold(&m_lock);
    source = m_source;
  }
  if (source) source->SetPlaybackRate(rate);
}

void FBCMovie::ResumeSource() {
  const Chain chain = GetChain();
  if (!chain.tasks.empty()) chain.tasks.front()->Resume();
}

void FBCMovie::SwitchLut(bool apply) {
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> converter;
  {
    CUAutoLock hold(&m_lock);
    converter = m_converter;
  }
  // A raw movie has no converter, so this does nothing for it.
  if (converter) converter->SetApplyLUT(apply);
}

// Moves the source, the clock and the current frame, then puts the clock's rate back. A frame
// below 0 or above the count is ignored and changes nothing. With 300 frames, Seek(300) sends 299
// to the source, while the current frame and the clock stand at 300.
void FBCMovie::Seek(std::int64_t frame) {
  std::lock_guard<std::recursive_mutex> chain(m_chainLock);
  std::int64_t count = 0;
  CUSharedPtr<FBCMovieKitTimeStamp> duration;
  CUSharedPtr<FBCMovieKitMovieReferenceTime> clock;
  {
    CUAutoLock hold(&m_lock);
    count = m_frameCount;
    duration = m_frameDuration;
    clock = m_referenceTime;
  }
  if (frame < 0 || frame > count) return;
  {
    CUAutoLock hold(&m_frameLock);
    // Set before SetRate runs at the end: at rate 0 that method compares this value with the
    // clock's frame, and a stale one would start another Seek.
    m_currentFrame = frame;
  }
  const float rate = clock ? clock->GetRate() : 0.0f;
  Stop(false);
  // The frame count itself stands for the end: the last frame is shown.
  SeekSource(frame == count ? count - 1 : frame);
  if (clock && duration) clock->SetTime(FBCMovieKitFrameTime(*duration, frame));
  SetRate(rate);
}

// Passes the rate to the source and the clock. At rate 0 it also brings the picture to where the
// clock stands: with the clock at frame 120 and the current frame 100, it calls Seek(120). Seek
// calls back here, but the two frames are then equal and the nesting ends; m_chainLock is
// recursive, so the nested calls can take it.
void FBCMovie::SetRate(float rate) {
  std::lock_guard<std::recursive_mutex> chain(m_chainLock);
  CUSharedPtr<FBCMovieKitTimeStamp> duration;
  CUSharedPtr<FBCMovieKitMovieReferenceTime> clock;
  {
    CUAutoLock hold(&m_lock);
    duration = m_frameDuration;
    clock = m_referenceTime;
  }
  SetSourceRate(rate);
  if (clock) clock->SetRate(rate);
  // A rate within a millionth of 0 counts as a pause. Without a clock or a frame duration there is
  // no position to compare.
  if (std::fabs(rate) >= 1e-6f || !clock || !duration) return;
  CUSharedPtr<FBCMovieKitTimeStamp> now = clock->GetTime();
  if (!now) return;
  const std::int64_t frame = now->DivideBy(duration);
  if (frame != GetCurrentFrame()) Seek(frame);
}

// With `release` false the chain is only drained and stays linked; with true it is also taken
// apart, and the movie needs a new Open. The retries are joined before m_chainLock is taken,
// because a retry takes that lock in StartCalibration. So a caller that passes true must not hold
// m_chainLock.
void FBCMovie::Stop(bool release) {
  if (release) {
    // No retry starts from now on; those started are waited for (a retry
    // holds a reference, so this may run on one of them: that one is let
    // go instead).
    std::vector<std::thread> retries;
    {
      CUAutoLock hold(&m_lock);
      m_released = true;
      // Swapped out so that the joins run without m_lock, which the retries need. Threads are
      // added only under m_lock and after a test of m_released, so none can slip into the list
      // behind this swap.
      retries.swap(m_retryThreads);
    }
    for (std::thread& retry : retries) {
      if (retry.get_id() == std::this_thread::get_id()) retry.detach();
      else if (retry.joinable()) retry.join();
    }
  }
  std::lock_guard<std::recursive_mutex> lock(m_chainLock);
  const Chain chain = GetChain();
  // Also the way out for the base destructor when a subclass has already released the tasks.
  if (chain.tasks.empty()) return;
  std::vector<FBCMovieKitMovieTask*> tasks;
  // Bare pointers are enough for the call: `chain` keeps the tasks alive until this method
  // returns, even past ReleaseTasks.
  for (const CUSharedPtr<FBCMovieKitMovieTask>& task : chain.tasks) tasks.push_back(task.Get());
  DrainTaskChain(tasks, m_wakeEvent, kDefaultDrainBound, "FBCMovie::Stop: the movie's task chain");
  if (!release) return;
  for (const CUSharedPtr<FBCMovieKitMovieBaseUnit>& unit : chain.units) {
    unit->SetDownstream({});
    unit->SetReferenceTime({});
  }
  for (const CUSharedPtr<FBCMovieKitMovieTask>& task : chain.tasks) {
    task->SetIdleEvent({});
    // Cleared before Terminate, so a task that fails while ending no longer reaches this movie
    // through OnTaskFailed.
    task->SetCallback(nullptr, nullptr);
    task->Terminate();
  }
  ReleaseTasks();
}

// Stop still holds the tasks in its own chain, so they are not destroyed here under m_lock. The
// transform's parameters are kept, and GetOptraParameters still gives them after a release.
void FBCMovie::ReleaseTasks() {
  CUAutoLock hold(&m_lock);
  m_source.Reset();
  m_decoder.Reset();
  m_converter.Reset();
  m_optra.Reset();
  m_renderer.Reset();
}

// The renderer comes after Open, so ShareWakeEvent has not reached it and it gets the event and
// the callback here. If the transform refuses the link, the movie does not take the renderer.
bool FBCMovie::AttachViewRenderer(const CUSharedPtr<FBCMovieKitMovieViewRenderer>& renderer) {
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> optra = GetOptraTask();
  if (!optra || !renderer) return false;
  if (!MovieKitSucceeded(optra->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(renderer)))) return false;
  renderer->SetIdleEvent(m_wakeEvent);
  renderer->SetCallback(&FBCMovie::OnTaskFailed, this);
  CUAutoLock hold(&m_lock);
  m_renderer = renderer;
  return true;
}

// Keeps the clock for Seek and SetRate and gives it to the tasks that exist now.
// AttachViewRenderer does not pass it on, so attach the renderer first if it is to get the clock
// here.
void FBCMovie::SetReferenceTime(const CUSharedPtr<FBCMovieKitMovieReferenceTime>& time) {
  {
    CUAutoLock hold(&m_lock);
    m_referenceTime = time;
  }
  for (const CUSharedPtr<FBCMovieKitMovieBaseUnit>& unit : GetChain().units) unit->SetReferenceTime(time);
}

// Starts one attempt and returns; its end arrives later in EndAttempt, by the transform's report
// or by a failed task. RunRetry calls this again for the second and third attempts.
void FBCMovie::StartCalibration() {
  std::lock_guard<std::recursive_mutex> chain(m_chainLock);
  std::int32_t attempt = 0;
  std::int64_t count = 0;
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> optra;
  bool lut = false;
  {
    CUAutoLock hold(&m_lock);
    attempt = m_attempts;
    count = m_frameCount;
    optra = m_optra;
    lut = m_lutFlag;
  }
  // Only the first attempt starts afresh: a cancel that came during the
  // wait for a retry still counts.
  if (attempt == 0) {
    m_cancel.store(false);
  } else if (m_cancel.load()) {
    Complete(1);
    return;
  }
  if (!optra || count <= 0) {
    // Nothing to calibrate on: the end is reported at once, as no attempt
    // could report it later.
    Complete(1);
    return;
  }
  // The chain rests while the request changes, so no frame of the last
  // attempt is taken for the new one.
  Stop(false);
  if (attempt == 0) SwitchLut(lut);
  // Each attempt looks at another place in the clip: with 300 frames, frame 150, then 100, then
  // 75. A clip of one frame gives 0 each time.
  const std::int64_t frame = count / (attempt + 2);
  {
    CUAutoLock hold(&m_lock);
    // Set before the request and the seek: EndAttempt ignores a report that comes while this is
    // false, and the owner would then never hear of the end.
    m_attemptPending = true;
  }
  optra->RequestCalibration(static_cast<std::uint32_t>(frame), attempt == 2, &FBCMovie::OnCalibrationDone, this);
  Seek(frame);
}

void FBCMovie::OnCalibrationDone(bool success, std::uint32_t frame, void* user) {
  static_cast<FBCMovie*>(user)->EndAttempt(success, true, frame);
}

void FBCMovie::OnTaskFailed(void* user) {
  // Called with the failed task's lock held: the attempt is ended on a
  // thread of its own, as the report takes the transform task's locks.
  auto* movie = static_cast<FBCMovie*>(user);
  CUAutoLock hold(&movie->m_lock);
  // A failure in plain playback finds no attempt pending and is ignored here, as is one during the
  // release.
  if (!movie->m_attemptPending || movie->m_released) return;
  CUSharedPtr<FBCMovie> keep(movie);
  try {
    movie->m_retryThreads.emplace_back([keep] { keep->EndAttempt(false, false, 0); });
  } catch (const std::system_error&) {
    hlx::debug::Output("FBCMovie: no thread for a failed step\n");
  }
}

// Closes an attempt and either reports to the owner or starts the next one. A cancel counts before
// a success, and a success before a retry. Complete is called without m_lock, so the callback can
// use the movie's getters from whatever thread it runs on.
void FBCMovie::EndAttempt(bool success, bool reported, std::uint32_t frame) {
  {
    CUAutoLock hold(&m_lock);
    // Each attempt ends once: by the transform's report or by a failed step.
    if (!m_attemptPending) return;
    m_attemptPending = false;
    // A failed step passes 0 for the frame, which must not be listed as a calibrated one.
    if (reported) m_calibratedFrames.push_back(frame);
  }
  if (m_cancel.load()) {
    Complete(1);
    return;
  }
  if (success) {
    Complete(0);
    return;
  }
  {
    CUAutoLock hold(&m_lock);
    if (m_released) return;
    // Counts the retries: at 0 and 1 another attempt follows, at 2 the third has just failed.
    // StartCalibration reads the raised count to pick the next frame.
    if (m_attempts < 2) {
      ++m_attempts;
      // Never on this thread: the retry drains the chain this task is in.
      CUSharedPtr<FBCMovie> keep(this);
      try {
        m_retryThreads.emplace_back([keep] { keep->RunRetry(); });
        return;
      } catch (const std::system_error&) {
        hlx::debug::Output("FBCMovie: no thread for the calibration retry\n");
      }
    }
  }
  // Three failed attempts (or no thread for another) end like a success;
  // the record carries the failure's code.
  Complete(0);
}

void FBCMovie::RunRetry() {
  // Threads of the platform run at its normal priority; the retry's is not
  // raised.
  StartCalibration();
}

// Gives the transform task's own answer, or 2 when there is no such task.
std::int32_t FBCMovie::CancelCalibration() {
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> optra = GetOptraTask();
  return optra ? optra->CancelCalibration() : 2;
}

bool FBCMovie::HasTasks() { return !GetChain().tasks.empty(); }

std::int64_t FBCMovie::GetFrameCount() {
  CUAutoLock hold(&m_lock);
  return m_frameCount;
}

// Has a lock of its own, apart from m_lock. During a Seek it already names the target, before the
// source has moved.
std::int64_t FBCMovie::GetCurrentFrame() {
  CUAutoLock hold(&m_frameLock);
  return m_currentFrame;
}

std::u16string FBCMovie::GetPath() {
  CUAutoLock hold(&m_lock);
  return m_path;
}

std::int32_t FBCMovie::GetAttemptCount() {
  CUAutoLock hold(&m_lock);
  return m_attempts;
}

// A copy, in the order of the reports. An attempt ended by a failed step leaves no entry, so the
// list can be shorter than the number of attempts.
std::vector<std::int64_t> FBCMovie::GetCalibratedFrames() {
  CUAutoLock hold(&m_lock);
  return m_calibratedFrames;
}

CUSharedPtr<FBCMovieKitMovieOptraIFTask> FBCMovie::GetOptraTask() {
  CUAutoLock hold(&m_lock);
  return m_optra;
}

CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> FBCMovie::GetOptraParameters() {
  CUAutoLock hold(&m_lock);
  return m_optraParameters;
}

CUSharedPtr<FBCMovieKitMovieViewRenderer> FBCMovie::GetViewRenderer() {
  CUAutoLock hold(&m_lock);
  return m_renderer;
}

CUSharedPtr<FBCMovieKitMovieReferenceTime> FBCMovie::GetReferenceTime() {
  CUAutoLock hold(&m_lock);
  return m_referenceTime;
}

// ---------------------------------------------------------------------------

CUSharedPtr<FBCRAWMovie> FBCRAWMovie::Create() {
  CUSharedPtr<FBCRAWMovie> movie(new (std::nothrow) FBCRAWMovie());
  if (!movie || !movie->GetWakeEvent()) return {};
  return movie;
}

FBCRAWMovie::~FBCRAWMovie() {
  // The raw tasks go while this part of the object still exists.
  MarkReleased();
  SetCompletionCallback(nullptr, nullptr);
  // Here Stop still reaches this class's GetChain and ReleaseTasks. From the base destructor the
  // same calls would reach the FBCMovie versions, which do not know the raw source, decompress and
  // developer tasks.
  Stop(true);
}

// Builds the raw chain: source, decompress, developer, transform. It fails only for a missing
// source or reader or a frame size that does not fit; a later task that is missing still gives
// true.
bool FBCRAWMovie::OpenChain(const std::u16string& path) {
  const std::int32_t bufferCount = BufferCount();
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> source = FBCMovieKitRAWMovieSourceTask::Create(path, false, bufferCount);
  if (!source) return false;
  const std::shared_ptr<VRRAWMovieSourceReader> reader = source->GetReader();
  if (!reader) return false;
  const BasicVideoInfo video = reader->GetBasicVideoInfo();
  // At 6 bytes a pixel, 1920 x 1080 needs 12,441,600 bytes, as much as the doubled 3-byte frame of
  // the other chain.
  const std::int64_t frameBytes = std::int64_t{video.width} * video.height * 6;
  if (!FitsBlock(frameBytes)) return false;
  VRProcessorSetting processor;
  KrxSdkFunc sdk;
  {
    // Copied out so that the tasks below are created without m_lock held.
    CUAutoLock hold(&m_lock);
    processor = m_processor;
    sdk = m_sdk;
  }

  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> decompress;
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTaskInitParam> unpack(
      new (std::nothrow) FBCMovieKitRAWMovieDecompressTaskInitParam());
  if (unpack) {
    unpack->metadataBox = reader->GetMetadataBox();
    unpack->rawSampleEntry = reader->GetRawSampleEntry();
    unpack->timedMetadata = reader->ReadTimedMetadata(0);
    unpack->blockCount = 3;
    unpack->processorSetting = processor;
    unpack->sdk = sdk;
    decompress = FBCMovieKitRAWMovieDecompressTask::Create(unpack);
  }
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> developer;
  CUSharedPtr<VRClickWBAdaptor> clickWB;
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTaskInitParam> develop(
      new (std::nothrow) FBCMovieKitRAWMovieDeveloperTaskInitParam());
  // The developer is set up from what the decompress task gives, so without that task neither the
  // developer nor m_clickWB is made.
  if (develop && decompress) {
    develop->formatId = decompress->GetFormatId();
    develop->modeValue = decompress->GetSizeClass();
    develop->headerEntries = decompress->GetHeaderEntries();
    develop->blockSize = static_cast<std::int32_t>(frameBytes);
    develop->blockCount = bufferCount;
    develop->processorSetting = processor;
    develop->sdk = sdk;
    developer = FBCMovieKitRAWMovieDeveloperTask::Create(develop);
    clickWB = VRClickWBAdaptor::Create(path, *develop, sdk);
  }
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> optraParameters =
      MakeOptraParameters(path, true, static_cast<std::int32_t>(frameBytes), bufferCount);
  if (optraParameters) optraParameters->videoInfo = video;
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> optra =
      optraParameters ? FBCMovieKitMovieOptraIFTask::Create(optraParameters) : CUSharedPtr<FBCMovieKitMovieOptraIFTask>();

  if (developer) developer->SetOutputFormat(kOutputRGB8);
  if (optra) optra->SetOutputFormat(kOutputRGB8);
  Connect(source, decompress);
  Connect(decompress, developer);
  Connect(developer, optra);
  {
    CUAutoLock hold(&m_lock);
    m_rawSource = source;
    m_decompress = decompress;
    m_developer = developer;
    m_clickWB = clickWB;
    m_optra = optra;
    m_optraParameters = optraParameters;
  }
  ShareWakeEvent(GetChain());
  return true;
}

// With this list in place of the base one, Stop, ResumeSource and SetReferenceTime work on the raw
// tasks without versions of their own.
FBCMovie::Chain FBCRAWMovie::GetChain() {
  CUAutoLock hold(&m_lock);
  Chain chain;
  AddTask(chain, m_rawSource);
  AddTask(chain, m_decompress);
  AddTask(chain, m_developer);
  AddTask(chain, m_optra);
  AddTask(chain, m_renderer);
  return chain;
}

// As in the base class, the renderer is asked before the last two processing tasks.
std::vector<CUSharedPtr<FBCMovieKitMovieTask>> FBCRAWMovie::IdleOrder() {
  CUAutoLock hold(&m_lock);
  std::vector<CUSharedPtr<FBCMovieKitMovieTask>> order;
  for (CUSharedPtr<FBCMovieKitMovieTask> task :
       {CUSharedPtr<FBCMovieKitMovieTask>(m_rawSource), CUSharedPtr<FBCMovieKitMovieTask>(m_decompress),
        CUSharedPtr<FBCMovieKitMovieTask>(m_renderer), CUSharedPtr<FBCMovieKitMovieTask>(m_developer),
        CUSharedPtr<FBCMovieKitMovieTask>(m_optra)})
    if (task) order.push_back(task);
  return order;
}

FBCMovieKitResult FBCRAWMovie::SeekSource(std::int64_t frame) {
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> source;
  {
    CUAutoLock hold(&m_lock);
    source = m_rawSource;
  }
  return source ? source->Seek(frame) : ResultFailed;
}

void FBCRAWMovie::SetSourceRate(float rate) {
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> source;
  {
    CUAutoLock hold(&m_lock);
    source = m_rawSource;
  }
  if (source) source->SetPlaybackRate(rate);
}

// Without a source it gives 0 frames and no duration, and Prepare then returns false.
void FBCRAWMovie::SourceTiming(std::int64_t& frameCount, CUSharedPtr<FBCMovieKitTimeStamp>& duration) {
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> source;
  {
    CUAutoLock hold(&m_lock);
    source = m_rawSource;
  }
  frameCount = source ? source->GetFrameCount() : 0;
  duration = source ? source->GetTimeStamp() : CUSharedPtr<FBCMovieKitTimeStamp>();
}

void FBCRAWMovie::ReleaseTasks() {
  {
    CUAutoLock hold(&m_lock);
    m_rawSource.Reset();
    m_decompress.Reset();
    m_developer.Reset();
    m_clickWB.Reset();
  }
  // Called after the block above has let go of m_lock, which the base version takes itself to
  // release the transform and the renderer.
  FBCMovie::ReleaseTasks();
}

// m_clickWB is not asked for: the chain counts as complete without it.
bool FBCRAWMovie::IsComplete() {
  CUAutoLock hold(&m_lock);
  return m_rawSource && m_decompress && m_developer && m_optra;
}

CUSharedPtr<VRClickWBAdaptor> FBCRAWMovie::GetClickWBAdaptor() {
  CUAutoLock hold(&m_lock);
  return m_clickWB;
}

namespace {

// Puts the same task into both lists, under its two base types, so the lists stay equal in length
// and order. An empty task enters neither, and callers need no null test.
template <class T>
void AddTask(FBCMovie::Chain& chain, const CUSharedPtr<T>& task) {
  if (!task) return;
  chain.tasks.push_back(CUSharedPtr<FBCMovieKitMovieTask>(task));
  chain.units.push_back(CUSharedPtr<FBCMovieKitMovieBaseUnit>(task));
}

}  // namespace
