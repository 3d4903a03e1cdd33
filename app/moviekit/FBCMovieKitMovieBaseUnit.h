#pragma once
// The link between two tasks of a chain. Through its unit a task learns what
// its upstream delivers, borrows an empty sample from its downstream, hands
// the filled sample over and finds the chain's reference time.
//
// Links hold no reference: the chain's owner holds every task and clears the
// links before it releases them. While a step uses its downstream it holds a
// reference of its own (DownstreamReference), so clearing a link and then
// releasing the task is safe while the step is still running.
#include <cstdint>

#include "app/foundation/CUObject.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMediaSample.h"
#include "app/moviekit/FBCMovieKitMemAllocator.h"
#include "app/moviekit/FBCMovieKitResult.h"
#include "app/moviekit/FBCMovieKitTimeStamp.h"

// Output kinds producers and consumers agree on.
enum FBCMovieKitOutputKind : std::uint32_t {
  kOutputH264 = 1,
  kOutputHEVC = 2,
  kOutputNV12 = 5,
  kOutputX210 = 6,
  kOutputRGB8 = 12,
  kOutputRGB16 = 16,
  kOutputPCM = 21,
};

class FBCMovieKitMovieBaseUnit : public virtual CUObject {
 public:
  ~FBCMovieKitMovieBaseUnit() override;

  virtual std::uint32_t GetOutputFormat() { return 0; }
  virtual void SetOutputFormat(std::uint32_t kind) { (void)kind; }
  virtual std::int32_t GetOutputWidth() { return 0; }
  virtual std::int32_t GetOutputHeight() { return 0; }
  // The duration of one delivered frame.
  virtual CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() { return {}; }
  // An empty sample of this unit's input pool for the upstream to fill;
  // blocks while the pool is exhausted, empty when a drain aborts it.
  virtual CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() = 0;
  virtual FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> sample) = 0;
  virtual FBCMovieKitResult SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit);
  virtual FBCMovieKitResult SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit);
  // A new pool sized for what the unit delivers.
  virtual CUSharedPtr<FBCMovieKitMemAllocator> GetAllocator() { return {}; }
  virtual CUSharedPtr<FBCMovieKitMovieReferenceTime> GetReferenceTime() { return {}; }
  // ResultNotSupported unless the unit does something with the lateness.
  virtual FBCMovieKitResult SyncToReferenceTime(std::int32_t latenessMilliseconds);

  FBCMovieKitMovieBaseUnit* GetDownstream();
  FBCMovieKitMovieBaseUnit* GetUpstream();
  FBCMovieKitResult SetReferenceTime(CUSharedPtr<FBCMovieKitMovieReferenceTime> referenceTime);
  FBCMovieKitMovieReferenceTime* GetReferenceTimePtr();

 protected:
  FBCMovieKitMovieBaseUnit() = default;

  // The downstream with a reference taken under the unit lock; empty at the
  // end of the chain.
  CUSharedPtr<FBCMovieKitMovieBaseUnit> DownstreamReference();
  CUSharedPtr<FBCMovieKitMovieReferenceTime> ReferenceTimeReference();

 private:
  CURecursiveLock m_unitLock;
  FBCMovieKitMovieBaseUnit* m_downstream = nullptr;
  FBCMovieKitMovieBaseUnit* m_upstream = nullptr;
  FBCMovieKitMovieReferenceTime* m_referenceTime = nullptr;
};

// Where time stamp T lies against a sample: 0 not comparable (a stamp
// missing, or no difference can be formed), 1 before the sample's start,
// 2 inside it, 3 at or after its end. Stamps of different time scales
// compare on their common scale.
std::uint32_t ClassifyTimeStampInRange(const CUSharedPtr<FBCMovieKitMediaSample>& sample,
                                       const CUSharedPtr<FBCMovieKitTimeStamp>& time);
