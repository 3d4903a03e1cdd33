#pragma once
// The chain link that applies the optical transform to every frame: takes
// RGB frames (from the pixel converter, the upscaler or the raw developer)
// and writes each transformed frame, at the export's output size and
// projection, into a sample of its downstream (the export multiplexer),
// with an image object over that sample's block. The transform object
// (HLXOptraIF, CPU or CUDA) is made and configured on the first frame. The
// task also answers a one-frame lens calibration request.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitInitParams.h"
#include "app/moviekit/FBCMovieKitMovieQueueTask.h"
#include "app/moviekit/FBCMovieKitSourceReadsLink.h"
#include "libs/optra/dll/HLXOptraIF.h"

// A raw clip's colour-space and gamma codes as ISO/IEC 23091-2 code points
// (all outputs bytes); false, nothing written, for a pair outside the table.
bool MapColorDescription(std::int32_t colorSpaceCode, std::int32_t gammaCode, std::uint8_t* colourPrimaries,
                         std::uint8_t* transferCharacteristics, std::uint8_t* matrixCoefficients,
                         std::uint8_t* rgbFullRange, std::uint8_t* ycbcrFullRange);

// The two counts a transform object is made with for `workers` workers:
// all of them, and at most half of them in flight (at least one).
struct OptraThreadCounts {
  std::uint32_t threads;
  std::uint32_t inFlight;
};
OptraThreadCounts OptraTaskThreadCounts(std::uint32_t workers);

// Bytes a pixel of an output format: 3 for 12 and 18, 4 for 13, 6 for 16
// and 19, 8 for 20, 0 otherwise.
std::int32_t OptraTaskBytesPerPixel(std::uint32_t outputFormat);

// How the task makes its transform objects; tests put a fake in place.
struct FBCMovieKitOptraFactory {
  HLXOptraIF* (*createCPU)(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight);
  HLXOptraIF* (*createCUDA)(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight, std::int32_t device);
};

// Called on the task thread when a calibration request ends.
using FBCMovieKitCalibrationCallback = void (*)(bool success, std::uint32_t frameIndex, void* userData);

struct FBCMovieKitCalibrationResult {
  std::array<double, 8> values{FBCMovieKitMovieOptraIFTaskInitParam::kUnsetCalibrationValue, 0, 0, 0, 0, 0, 0, 0};
  HLXOptraCalibResult status{-1, {-1.0, -1.0, -1.0, -1.0}};  // the last failure's until an answer is kept
  bool fallbackHeld = false;
};

class FBCMovieKitMovieOptraIFTask : public FBCMovieKitMovieQueueTask {
 public:
  // A task with its thread started idle; empty when initialisation fails.
  static CUSharedPtr<FBCMovieKitMovieOptraIFTask> Create(const CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam>& parameters);
  // Null restores the optical transform library's own factory.
  static void SetTransformFactory(const FBCMovieKitOptraFactory* factory);
  // The factory the tasks make their transform objects with (the library's
  // own unless a test put another in place); others that need a transform
  // object of the clip make theirs with it too.
  static const FBCMovieKitOptraFactory& TransformFactory();

  ~FBCMovieKitMovieOptraIFTask() override;

  // Set before the chain starts: the frame of that index is calibrated
  // instead of passed on, and the callback told the outcome.
  void RequestCalibration(std::uint32_t frameIndex, bool fallbackAccepted, FBCMovieKitCalibrationCallback callback,
                          void* userData);
  FBCMovieKitCalibrationResult GetCalibrationResult();
  // Asks the transform object to stop a calibration in progress (from any
  // thread; the request then ends as failed): 0 when one was told to stop,
  // 2 when none runs.
  std::int32_t CancelCalibration();

  // Makes the transform object and its maps now, on the task's thread,
  // instead of at the first frame (set the output format first): building
  // the maps of a 4K output takes a good part of a second, which the
  // upstream then spends decoding and converting the first frames.
  void PrepareTransform();

  // Set before the chain starts, with the converter before this task given
  // the same link: the transform tells it what its maps read of a source
  // frame, and takes the frames made in part. Not for a chain that
  // calibrates (a calibration reads the whole frame).
  void SetSourceReadsLink(std::shared_ptr<FBCMovieKitSourceReadsLink> link);

  // Task side.
  FBCMovieKitResult Process() override;
  // Clears the transform-made mark (the object lives until the task goes).
  void Terminate() override;
  FBCMovieKitResult RequestDrain() override;
  FBCMovieKitResult WaitDrained() override;

  // Unit side.
  std::uint32_t GetOutputFormat() override;
  void SetOutputFormat(std::uint32_t kind) override;
  std::int32_t GetOutputWidth() override;
  std::int32_t GetOutputHeight() override;
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override;
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override;
  FBCMovieKitResult SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;
  CUSharedPtr<FBCMovieKitMemAllocator> GetAllocator() override;

  // For the owner's diagnostics and tests.
  bool IsOnCUDA();
  bool HasTransform();

 private:
  FBCMovieKitMovieOptraIFTask() = default;
  FBCMovieKitResult Initialize(const CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam>& parameters);
  CUSharedPtr<FBCMovieKitMemAllocator> Pool();
  // Sample lock held from here on.
  bool CreateTransform();
  // CreateTransform, marked done; the first frame's size is then matched.
  void MakeTransform();
  bool ConfigureTransform();
  bool DescribeYCbCrInput(std::uint16_t& matrixCode, std::uint8_t& fullRange);
  FBCMovieKitResult TransformFrame(const CUSharedPtr<FBCMovieKitMediaSample>& input,
                                   const CUSharedPtr<FBCMovieKitMediaSample>& output);
  FBCMovieKitResult CalibrateFrame(const CUSharedPtr<FBCMovieKitMediaSample>& input);
  // What the transform reads of a source frame now; null when not known.
  std::shared_ptr<const hlx::optra::HLXSourceReads> CurrentReads();
  // Tells the link what the maps read now.
  void PublishReads();
  void EndCalibration(bool success);

  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> m_parameters;
  CUSharedPtr<CUStringWin> m_transformPath;
  // Host blocks, or SDK blocks for a raw clip. Its own lock, not the
  // sample lock, which is held while a frame is transformed: the upstream
  // borrows the next block meanwhile.
  CURecursiveLock m_poolLock;
  CUSharedPtr<FBCMovieKitMemAllocator> m_pool;
  std::uint32_t m_outputFormat = 0;
  std::int32_t m_outputFrameBytes = 0;
  // The output geometry the transform was configured with.
  std::uint32_t m_transformWidth = 0;
  std::uint32_t m_transformHeight = 0;
  bool m_transformCreated = false;
  bool m_prepareRequested = false;
  // The object was told the first frame's size (when it differs from the
  // clip's own).
  bool m_inputSizeMatched = false;
  std::shared_ptr<HLXOptraIF> m_transform;
  bool m_onCUDA = false;
  std::int32_t m_blockSize = 0;
  std::int32_t m_blockCount = 0;

  std::uint32_t m_calibrationFrame = 0;
  bool m_calibrationFallback = false;
  bool m_calibrationPending = false;
  void* m_calibrationUserData = nullptr;
  FBCMovieKitCalibrationCallback m_calibrationCallback = nullptr;
  FBCMovieKitCalibrationResult m_calibration;
  // The transform while it calibrates; the sample lock is held all that
  // time, so a cancel reaches it under a lock of its own.
  std::mutex m_calibratingLock;
  HLXOptraIF* m_calibrating = nullptr;
  std::shared_ptr<FBCMovieKitSourceReadsLink> m_readsLink;
};
