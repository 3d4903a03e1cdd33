#pragma once
// The base renderer: one input pin; each sample is held until its start
// time on the clock comes (at once when it has no time or there is no
// clock), then rendered. While paused the first sample is held and the
// filter counts as ready; until then GetState answers
// VFW_S_STATE_INTERMEDIATE. At the end of the stream, once running and
// nothing is left to render, the graph is sent EC_COMPLETE. After each
// timed sample rendered while running, one Famine quality message goes
// upstream: Late = stream time now - start (may be 0 or below), TimeStamp =
// start. Seeking calls pass upstream through the input pin.
#include <condition_variable>
#include <mutex>

#include "platform/dshow/BaseFilter.h"

namespace hlx::dshow {

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
 public:
  CRendererInputPin(CBaseRenderer* renderer, HRESULT* result, const char16_t* name);

  HRESULT CheckMediaType(const MediaType& type) override;
  HRESULT SetMediaType(const MediaType& type) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receiver) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // Quality messages of this renderer go upstream from here.
  HRESULT SendUpstream(const Quality& quality) { return PassNotify(quality); }

 protected:
  CBaseRenderer* renderer_;
};

class CBaseRenderer : public CBaseFilter, public CSeekingPassThrough {
 public:
  CBaseRenderer(REFCLSID clsid, const char16_t* name, IUnknown* outer, HRESULT* result);
  ~CBaseRenderer() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;

  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;

  // Hooks.
  virtual HRESULT CheckMediaType(const MediaType& type) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
  virtual HRESULT SetMediaType(const MediaType&) { return S_OK; }
  virtual void OnReceiveFirstSample(IMediaSample*) {}
  virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
  virtual HRESULT BreakConnect() { return S_OK; }
  virtual HRESULT OnStartStreaming() { return S_OK; }
  virtual HRESULT OnStopStreaming() { return S_OK; }
  // Checks the state and takes the sample as the one waiting to be
  // rendered: S_FALSE while flushing, VFW_E_WRONG_STATE when stopped,
  // E_UNEXPECTED when a sample already waits or the stream has ended.
  // VFW_E_SAMPLE_REJECTED from an override drops the sample quietly.
  virtual HRESULT PrepareReceive(IMediaSample* sample);

  // From the input pin.
  virtual HRESULT Receive(IMediaSample* sample);
  virtual HRESULT EndOfStream();
  virtual HRESULT BeginFlush();
  virtual HRESULT EndFlush();
  virtual HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) { return S_OK; }

  // The input pin; the default one ("In") is made on first use unless the
  // derived constructor has set m_pInputPin to a pin of its own.
  CRendererInputPin* InputPin();
  bool HaveCurrentSample();
  bool IsEndOfStream();

 protected:
  CBasePin* SeekingInputPin() override { return m_pInputPin; }
  // Waits until the held sample is due; false when a flush or stop took it.
  bool WaitForRenderTime(std::unique_lock<std::mutex>& lock, std::uint64_t generation);
  void SendEndOfStreamLocked();
  void SendQuality(REFERENCE_TIME start);

  std::recursive_mutex m_InterfaceLock;
  std::mutex m_RendererLock;
  std::condition_variable changed_;
  CRendererInputPin* m_pInputPin = nullptr;
  ComPtr<IMediaSample> m_pMediaSample;  // waiting to be rendered
  bool haveTime_ = false;
  REFERENCE_TIME sampleStart_ = 0;
  bool ready_ = false;       // paused with a sample or at the end of the stream
  bool eos_ = false;
  bool eosDelivered_ = false;
  std::uint64_t generation_ = 0;  // moves on at each flush and stop
};

}  // namespace hlx::dshow
