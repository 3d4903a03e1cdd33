#pragma once
// The part every presenter of the renderer tests shares: it answers the
// presenter's interfaces and holds the renderer's mixer from the renderer's
// InitServicePointers to its ReleaseServicePointers. mutex_ guards mixer_
// and whatever a derived presenter keeps of the frames it takes.
#include <memory>
#include <mutex>

#include "platform/com/Runtime.h"
#include "platform/dshow/VideoRenderer.h"

namespace hlx::dshow::testing {

class MixerPresenter : public CUnknown, public IMFVideoPresenter, public IMFTopologyServiceLookupClient {
 public:
  explicit MixerPresenter(const char16_t* name) : CUnknown(name) {}

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IMFVideoPresenter || iid == IID_IMFClockStateSink)
      return GetInterface(static_cast<IMFVideoPresenter*>(this), object);
    if (iid == IID_IMFTopologyServiceLookupClient)
      return GetInterface(static_cast<IMFTopologyServiceLookupClient*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT InitServicePointers(IMFTopologyServiceLookup* lookup) override {
    DWORD count = 1;
    IUnknown* found = nullptr;
    const HRESULT hr = lookup->LookupService(MF_SERVICE_LOOKUP_GLOBAL, 0, MR_VIDEO_MIXER_SERVICE, IID_IMFTransform,
                                             reinterpret_cast<void**>(&found), &count);
    if (FAILED(hr)) return hr;
    std::lock_guard guard(mutex_);
    mixer_.Attach(reinterpret_cast<IMFTransform*>(found));
    return S_OK;
  }
  HRESULT ReleaseServicePointers() override {
    std::lock_guard guard(mutex_);
    mixer_.Reset();
    return S_OK;
  }
  HRESULT GetCurrentMediaType(std::shared_ptr<mf::MediaType>&) override { return E_NOTIMPL; }

 protected:
  std::mutex mutex_;
  ComPtr<IMFTransform> mixer_;
};

}  // namespace hlx::dshow::testing
