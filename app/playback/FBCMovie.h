#pragma once
// A clip opened as a chain of movie-kit tasks instead of a playback graph,
// for the clip-open queue: the chain decodes (or develops) the clip,
// converts and transforms frames, and the optical-transform task estimates
// the clip's lens calibration on a chosen frame, retrying on other frames
// when that fails. FBCMovie plays MP4 clips (source, decoder, pixel
// converter, optical transform); FBCRAWMovie raw clips (raw source,
// decompress, developer, optical transform). The view renderer that the
// queue attaches ends either chain and owns its clock.
//
// Threads: the tasks run their own; the calibration's end is reported on
// the optical-transform task's thread, and a retry runs on a fresh thread
// that holds a reference to the movie. Stop with release waits for every
// retry thread. Chain operations (seek, stop, calibration start) are
// serialised by one lock; the current frame has a lock of its own.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/moviekit/VRProcessorSetting.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"
#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"
#include "app/moviekit/FBCMovieKitMovieImagePixelConverterTask.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/moviekit/FBCMovieKitMovieSourceTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieDecompressTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieDeveloperTask.h"
#include "app/moviekit/FBCMovieKitRAWMovieSourceTask.h"
#include "app/moviekit/FBCMovieKitTimeStamp.h"
#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VRClickWBAdaptor.h"
#include "app/playback/FBCMovieKitMovieViewRenderer.h"

// The end of a movie's calibration: 0 done (also after three failed
// attempts), 1 cancelled.
using FBCMovieCompletionCallback = void (*)(std::int32_t code, void* userData);

class FBCMovie : public CUObject {
 public:
  static CUSharedPtr<FBCMovie> Create();
  ~FBCMovie() override;

  // Resets the frame count, current frame and attempt count; for a path
  // that is not empty opens the source, builds the chain and prepares.
  // False when the movie has no usable chain.
  virtual bool Open(const std::u16string& path);
  // Ignored beyond the frame count; the frame count itself seeks the source
  // to the last frame. Stops the chain, seeks, sets the reference time and
  // restarts at the rate the reference time had.
  virtual void Seek(std::int64_t frame);
  // The source's and the reference time's rate; at rate 0 the frame the
  // reference time points at is sought when it is not the current one.
  virtual void SetRate(float rate);
  // Brings every task to rest; with release also detaches, ends and lets
  // go of every task (waiting for the retry threads first).
  virtual void Stop(bool release);
  // Every existing task at rest.
  virtual bool IsIdle();
  // Takes the frame count and frame duration from the source; true when
  // both exist.
  virtual bool Prepare();

  // Handed to the tasks when the chain is built (set before Open).
  void SetProcessorSetting(const VRProcessorSetting& setting);
  void SetKrxSdkFunc(const KrxSdkFunc& table);
  // Null removes it; waits for a report in progress.
  void SetCompletionCallback(FBCMovieCompletionCallback callback, void* userData);

  // Connects the renderer behind the optical-transform task and gives it
  // the movie's wake event as its idle event; false without a transform.
  bool AttachViewRenderer(const CUSharedPtr<FBCMovieKitMovieViewRenderer>& renderer);
  // The chain's clock, given to every task.
  void SetReferenceTime(const CUSharedPtr<FBCMovieKitMovieReferenceTime>& time);
  // Wakes the source task.
  void ResumeSource();

  // Calibrates on frame count / (attempt + 2): the transform task is asked
  // for that frame and the chain sought there. A failed attempt is retried
  // on a fresh thread, at most twice; the callback hears 0 after a success
  // or the third failure, 1 when cancelled or when nothing can be
  // calibrated.
  void StartCalibration();
  // Marks the movie cancelled (its calibration then ends with code 1).
  void SetCancel() { m_cancel.store(true); }
  bool IsCancelled() const { return m_cancel.load(); }
  // Asks the transform to stop a running calibration (0 told, 2 none).
  std::int32_t CancelCalibration();

  // False for a movie whose source did not open.
  bool HasTasks();
  // Every link of the chain up to the transform exists, so a calibration
  // can reach its frame.
  virtual bool IsComplete();
  std::int64_t GetFrameCount();
  std::int64_t GetCurrentFrame();
  std::u16string GetPath();
  std::int32_t GetAttemptCount();
  // The frames the transform task reported each attempt's end on, in order.
  std::vector<std::int64_t> GetCalibratedFrames();
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> GetOptraTask();
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> GetOptraParameters();
  CUSharedPtr<FBCMovieKitMovieViewRenderer> GetViewRenderer();
  CUSharedPtr<FBCMovieKitMovieReferenceTime> GetReferenceTime();
  CUSharedPtr<CUAutoResetEvent> GetWakeEvent() const { return m_wakeEvent; }

  // The chain's tasks, as references taken under the movie's lock.
  struct Chain {
    std::vector<CUSharedPtr<FBCMovieKitMovieTask>> tasks;  // chain order, source first
    std::vector<CUSharedPtr<FBCMovieKitMovieBaseUnit>> units;
  };

 protected:
  FBCMovie();

  // From here on no retry starts (the first thing a destructor does).
  void MarkReleased();
  // What the two twins do differently.
  virtual bool OpenChain(const std::u16string& path);
  virtual Chain GetChain();
  // Tasks in the order IsIdle asks them.
  virtual std::vector<CUSharedPtr<FBCMovieKitMovieTask>> IdleOrder();
  virtual FBCMovieKitResult SeekSource(std::int64_t frame);
  virtual void SetSourceRate(float rate);
  virtual void SourceTiming(std::int64_t& frameCount, CUSharedPtr<FBCMovieKitTimeStamp>& duration);
  virtual void SwitchLut(bool apply);
  virtual void ReleaseTasks();

  // Gives every task the wake event as its idle event.
  void ShareWakeEvent(const Chain& chain);
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> MakeOptraParameters(const std::u16string& path, bool raw,
                                                                          std::int32_t bufferBytes,
                                                                          std::int32_t bufferCount);

  CURecursiveLock m_lock;  // the tasks, settings and counters
  std::recursive_mutex m_chainLock;
  CUSharedPtr<CUAutoResetEvent> m_wakeEvent;
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> m_optra;
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> m_optraParameters;
  CUSharedPtr<FBCMovieKitMovieViewRenderer> m_renderer;
  CUSharedPtr<FBCMovieKitMovieReferenceTime> m_referenceTime;
  CUSharedPtr<FBCMovieKitTimeStamp> m_frameDuration;
  std::int64_t m_frameCount = 0;
  std::u16string m_path;
  CUSharedPtr<CUStringWin> m_pathString;
  // Switches the pixel converter's LUT at the first calibration: a clip
  // recorded with one of the maker's log curves.
  bool m_lutFlag = false;
  VRProcessorSetting m_processor;
  KrxSdkFunc m_sdk;

 private:
  static void OnCalibrationDone(bool success, std::uint32_t frame, void* movie);
  // A task's step failed: the frame of a pending calibration may never
  // come, so the attempt ends as failed.
  static void OnTaskFailed(void* movie);
  void EndAttempt(bool success, bool reported, std::uint32_t frame);
  void Complete(std::int32_t code);
  void RunRetry();

  CURecursiveLock m_frameLock;
  std::int64_t m_currentFrame = 0;

  CUSharedPtr<FBCMovieKitMovieSourceTask> m_source;
  CUSharedPtr<FBCMovieKitMovieDecoderTask> m_decoder;
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> m_converter;

  std::int32_t m_attempts = 0;  // 0 to 2
  std::atomic<bool> m_cancel{false};
  bool m_attemptPending = false;  // an attempt was asked for and has not ended
  bool m_released = false;  // no retry starts once set
  std::vector<std::int64_t> m_calibratedFrames;
  std::vector<std::thread> m_retryThreads;

  std::mutex m_callbackLock;
  FBCMovieCompletionCallback m_callback = nullptr;
  void* m_callbackUserData = nullptr;
};

class FBCRAWMovie : public FBCMovie {
 public:
  static CUSharedPtr<FBCRAWMovie> Create();
  ~FBCRAWMovie() override;

  CUSharedPtr<VRClickWBAdaptor> GetClickWBAdaptor();

 protected:
  bool OpenChain(const std::u16string& path) override;
  Chain GetChain() override;
  std::vector<CUSharedPtr<FBCMovieKitMovieTask>> IdleOrder() override;
  FBCMovieKitResult SeekSource(std::int64_t frame) override;
  void SetSourceRate(float rate) override;
  void SourceTiming(std::int64_t& frameCount, CUSharedPtr<FBCMovieKitTimeStamp>& duration) override;
  void SwitchLut(bool) override {}
  bool IsComplete() override;
  void ReleaseTasks() override;

 private:
  FBCRAWMovie() = default;

  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> m_rawSource;
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> m_decompress;
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> m_developer;
  CUSharedPtr<VRClickWBAdaptor> m_clickWB;
};
