#pragma once
// The program's own presenter for the video renderer: it answers the
// renderer's protocol (service lookup, output type negotiation, clock state,
// presenter messages) and hands samples, timing and drawing to its manager
// and render thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/playback/CUIEVRDirectManager.h"
#include "app/playback/CUIEVRRenderThread.h"

namespace hlx::playback {

inline constexpr IID IID_ICUICustomPresenter = MakeGuid("{6C1E3A52-8F0B-4D7E-9A41-2B5C7D9E0F13}");

// Wide characters in each buffer GetRenderReport fills.
inline constexpr int kRenderReportBufferChars = 256;

class ICUICustomPresenter : public virtual IUnknown {
 public:
  // No more mixer output is taken and nothing more is drawn.
  virtual HRESULT Terminate() = 0;
  virtual HRESULT SetMixerScaling(std::uint32_t flag) = 0;
  virtual HRESULT SetReferenceSize(std::uint32_t width, std::uint32_t height) = 0;
  // Collects the render report and returns the number of its lines.
  virtual int GetRenderReportCount() = 0;
  // Copies line i into buffers[i] (kRenderReportBufferChars each, cut to
  // fit), then empties the report.
  virtual HRESULT GetRenderReport(char16_t** buffers) = 0;
  virtual HRESULT SetEventCallback(PresenterEventCallback callback, std::int64_t user) = 0;
};

class CUICustomPresenter final : public CUnknown,
                                 public IMFGetService,
                                 public IMFTopologyServiceLookupClient,
                                 public IMFVideoDeviceID,
                                 public IMFVideoPresenter,
                                 public ICUICustomPresenter {
 public:
  // Null when the manager cannot be made. The new object holds one
  // reference.
  static CUICustomPresenter* Create();
  static CUICustomPresenter* Create(int sampleCount);
  ~CUICustomPresenter() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // IMFGetService
  HRESULT GetService(REFGUID service, REFIID iid, void** object) override;
  // IMFTopologyServiceLookupClient
  HRESULT InitServicePointers(IMFTopologyServiceLookup* lookup) override;
  HRESULT ReleaseServicePointers() override;
  // IMFVideoDeviceID
  HRESULT GetDeviceID(IID* deviceId) override;
  // IMFClockStateSink
  HRESULT OnClockStart(LONGLONG systemTime, LONGLONG startOffset) override;
  HRESULT OnClockStop(LONGLONG systemTime) override;
  HRESULT OnClockPause(LONGLONG systemTime) override;
  HRESULT OnClockRestart(LONGLONG systemTime) override;
  HRESULT OnClockSetRate(LONGLONG systemTime, float rate) override;
  // IMFVideoPresenter
  HRESULT ProcessMessage(DWORD message, ULONG_PTR param) override;
  HRESULT GetCurrentMediaType(std::shared_ptr<mf::MediaType>& type) override;
  // ICUICustomPresenter
  HRESULT Terminate() override;
  HRESULT SetMixerScaling(std::uint32_t flag) override;
  HRESULT SetReferenceSize(std::uint32_t width, std::uint32_t height) override;
  int GetRenderReportCount() override;
  HRESULT GetRenderReport(char16_t** buffers) override;
  HRESULT SetEventCallback(PresenterEventCallback callback, std::int64_t user) override;

  CUIEVRDirectManager* Manager() { return manager_.Get(); }
  int State();

 private:
  enum PresenterState { kStarted = 0, kPaused = 1, kStopped = 2, kShutdown = 3 };

  CUICustomPresenter();
  HRESULT RenegotiateMediaType();
  void ProcessInputNotify();
  void ReleaseServices();

  std::recursive_mutex lock_;
  ComPtr<CUIEVRDirectManager> manager_;
  std::unique_ptr<CUIEVRRenderThread> renderThread_;
  ComPtr<IMFTransform> mixer_;
  ComPtr<IMFClock> clock_;
  ComPtr<IMediaEventSink> sink_;
  std::shared_ptr<mf::MediaType> mediaType_;
  int state_ = kShutdown;
  std::vector<std::u16string> reportLines_;
};

}  // namespace hlx::playback
