/*
 * Provides a media sample over bytes the test chooses, whose destructor raises a counter the test
 * owns. Make hands out the first reference, code under test may add its own, and the release of
 * the last one ends the sample and shows in the counter. The other answers are fixed, and the
 * setters accept values without storing them.
 */
#pragma once
// Samples the tests make themselves: each counts its own end, so a test
// sees exactly which samples a queue or a thread has let go.
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/dshow/Interfaces.h"

namespace tvrflts::testing {

using namespace hlx::dshow;

class CountedSample final : public CUnknown, public IMediaSample {
 public:
  // A new sample holding `bytes`, with one reference for the caller.
  static CountedSample* Make(const std::vector<BYTE>& bytes, std::atomic<int>* ended = nullptr) {
    auto* sample = new CountedSample(bytes, ended);
    // This is the reference the caller must release.
    sample->NonDelegatingAddRef();
    return sample;
  }
  ~CountedSample() override {
    // The counter is optional and must outlive the sample. It is atomic because the last release
    // may happen on another thread.
    if (ended_) ++*ended_;
  }

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // The cast selects the IMediaSample part of the object, whose address can differ from that of
    // the CUnknown part.
    if (iid == IID_IMediaSample) return GetInterface(static_cast<IMediaSample*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetPointer(BYTE** buffer) override {
    *buffer = bytes_.data();
    return S_OK;
  }
  LONG GetSize() override { return static_cast<LONG>(bytes_.size()); }
  HRESULT GetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return VFW_E_SAMPLE_TIME_NOT_SET; }
  HRESULT SetTime(const REFERENCE_TIME*, const REFERENCE_TIME*) override { return S_OK; }
  HRESULT IsSyncPoint() override { return S_OK; }
  HRESULT SetSyncPoint(bool) override { return S_OK; }
  HRESULT IsPreroll() override { return S_FALSE; }
  HRESULT SetPreroll(bool) override { return S_OK; }
  LONG GetActualDataLength() override { return static_cast<LONG>(bytes_.size()); }
  // Changes nothing: the reported length stays that of the bytes given to Make.
  HRESULT SetActualDataLength(LONG) override { return S_OK; }
  HRESULT GetMediaType(MediaType** type) override {
    *type = nullptr;
    return S_FALSE;
  }
  HRESULT SetMediaType(const MediaType*) override { return S_OK; }
  HRESULT IsDiscontinuity() override { return S_FALSE; }
  HRESULT SetDiscontinuity(bool) override { return S_OK; }

 private:
  CountedSample(const std::vector<BYTE>& bytes, std::atomic<int>* ended)
      : CUnknown(u"CountedSample"), bytes_(bytes), ended_(ended) {}
  std::vector<BYTE> bytes_;
  std::atomic<int>* ended_;
};

}  // namespace tvrflts::testing
