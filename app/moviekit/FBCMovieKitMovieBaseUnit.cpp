/*
 * Stores a unit's neighbours and reference time as raw addresses under one lock, and places a time
 * stamp against a sample's span. The setters drop their shared pointer on return, so something
 * else must keep the target alive. A caller that uses a link while it may be cleared needs the
 * counted variant, not the plain getter.
 */
#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"

#include "app/foundation/CUAutoLock.h"

FBCMovieKitMovieBaseUnit::~FBCMovieKitMovieBaseUnit() = default;

FBCMovieKitResult FBCMovieKitMovieBaseUnit::SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUAutoLock hold(&m_unitLock);
  m_downstream = unit.Get();
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieBaseUnit::SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUAutoLock hold(&m_unitLock);
  m_upstream = unit.Get();
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieBaseUnit::SyncToReferenceTime(std::int32_t latenessMilliseconds) {
  (void)latenessMilliseconds;
  return ResultNotSupported;
}

FBCMovieKitMovieBaseUnit* FBCMovieKitMovieBaseUnit::GetDownstream() {
  CUAutoLock hold(&m_unitLock);
  return m_downstream;
}

FBCMovieKitMovieBaseUnit* FBCMovieKitMovieBaseUnit::GetUpstream() {
  CUAutoLock hold(&m_unitLock);
  return m_upstream;
}

FBCMovieKitResult FBCMovieKitMovieBaseUnit::SetReferenceTime(CUSharedPtr<FBCMovieKitMovieReferenceTime> referenceTime) {
  CUAutoLock hold(&m_unitLock);
  m_referenceTime = referenceTime.Get();
  return ResultSuccess;
}

FBCMovieKitMovieReferenceTime* FBCMovieKitMovieBaseUnit::GetReferenceTimePtr() {
  CUAutoLock hold(&m_unitLock);
  return m_referenceTime;
}

CUSharedPtr<FBCMovieKitMovieBaseUnit> FBCMovieKitMovieBaseUnit::DownstreamReference() {
  CUAutoLock hold(&m_unitLock);
  // The reference is counted before the lock is released, so a SetDownstream on another thread
  // takes effect either before the read or after this caller has its own hold.
  return CUSharedPtr<FBCMovieKitMovieBaseUnit>(m_downstream);
}

CUSharedPtr<FBCMovieKitMovieReferenceTime> FBCMovieKitMovieBaseUnit::ReferenceTimeReference() {
  CUAutoLock hold(&m_unitLock);
  return CUSharedPtr<FBCMovieKitMovieReferenceTime>(m_referenceTime);
}

std::uint32_t ClassifyTimeStampInRange(const CUSharedPtr<FBCMovieKitMediaSample>& sample,
                                       const CUSharedPtr<FBCMovieKitTimeStamp>& time) {
  if (!sample || !time) return 0;
  const CUSharedPtr<FBCMovieKitTimeStamp>& start = sample->GetStartTime();
  const CUSharedPtr<FBCMovieKitTimeStamp>& end = sample->GetEndTime();
  if (!start || !end) return 0;
  CUSharedPtr<FBCMovieKitTimeStamp> fromStart = time->Subtract(start);
  if (!fromStart) return 0;
  if (fromStart->GetValue() < 0) return 1;
  CUSharedPtr<FBCMovieKitTimeStamp> fromEnd = time->Subtract(end);
  if (!fromEnd) return 0;
  // The end is exclusive, so a stamp shared by two adjoining samples belongs to the later one. For
  // a sample from 100 to 200, 99 gives 1, 100 and 199 give 2, and 200 gives 3.
  return fromEnd->GetValue() < 0 ? 2 : 3;
}
