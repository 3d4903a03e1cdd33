#pragma once
// The base filter and its pins.
//
// Pins are parts of their filter: a reference to a pin is a reference to
// the filter, and the filter deletes its pins. Connecting runs in this
// order: the output pin checks the type, the input pin receives it, the
// output pin decides the allocator (the input pin's first, else its own),
// then both complete the connection.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/Allocator.h"
#include "platform/dshow/Interfaces.h"

namespace hlx::dshow {

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
 public:
  // `lock` is the filter's state lock (recursive); null uses the filter's own.
  CBaseFilter(const char16_t* name, REFCLSID clsid, std::recursive_mutex* lock = nullptr);
  ~CBaseFilter() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  virtual int GetPinCount() = 0;
  virtual CBasePin* GetPin(int index) = 0;

  // IMediaFilter
  HRESULT GetClassID(CLSID* clsid) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  HRESULT EnumPins(std::vector<ComPtr<IPin>>* pins) override;
  HRESULT FindPin(const char16_t* id, IPin** pin) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, const char16_t* name) override;

  FILTER_STATE State() const { return state_.load(std::memory_order_acquire); }
  bool IsStopped() const { return State() == State_Stopped; }
  bool IsActive() const { return State() != State_Stopped; }
  std::recursive_mutex* StateLock() { return lock_; }
  // Stream time now: reference time minus the run's start time; VFW_E_NO_CLOCK
  // (E_FAIL here) without a clock, S_FALSE when not running.
  virtual HRESULT StreamTime(REFERENCE_TIME& time);
  REFERENCE_TIME RunStart() const { return start_.load(std::memory_order_acquire); }
  // Reports an event to the graph (EC_COMPLETE and EC_ERRORABORT carry the
  // filter as the second parameter).
  HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
  IFilterGraph* Graph() const { return graph_; }

 protected:
  std::recursive_mutex ownLock_;
  std::recursive_mutex* lock_;
  // Guards the clock, the graph and its event sink, which streaming threads
  // read while a state change may hold the state lock.
  mutable std::mutex linkMutex_;
  std::atomic<FILTER_STATE> state_{State_Stopped};
  std::atomic<REFERENCE_TIME> start_{0};
  ComPtr<IReferenceClock> clock_;
  IFilterGraph* graph_ = nullptr;      // not referenced: the graph owns the filter
  IMediaEventSink* sink_ = nullptr;    // the graph's, likewise
  std::u16string name_;
  CLSID clsid_;
};

class CBasePin : public CUnknown, public IPin, public IQualityControl {
 public:
  CBasePin(const char16_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* result,
           const char16_t* pinName, PIN_DIRECTION direction);
  ~CBasePin() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  ULONG NonDelegatingAddRef() override;   // the filter's count
  ULONG NonDelegatingRelease() override;

  // Connection hooks.
  virtual HRESULT CheckMediaType(const MediaType& type) = 0;
  // The types this pin offers: S_OK, VFW_S_NO_MORE_ITEMS past the end,
  // E_INVALIDARG below 0.
  virtual HRESULT GetMediaType(int position, MediaType* type);
  virtual HRESULT SetMediaType(const MediaType& type);
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* receiver);
  // State hooks, called by the filter.
  virtual HRESULT Active() { return S_OK; }
  virtual HRESULT Inactive() { return S_OK; }
  virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

  // IPin
  HRESULT Connect(IPin* receiver, const MediaType* type) override;
  HRESULT ReceiveConnection(IPin* connector, const MediaType& type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(MediaType* type) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT QueryAccept(const MediaType& type) override;
  HRESULT EnumMediaTypes(std::vector<MediaType>* types) override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  // IQualityControl: the base pin takes no quality messages.
  HRESULT Notify(IBaseFilter* sender, Quality quality) override;
  HRESULT SetSink(IQualityControl* sink) override;

  bool IsConnected() const;
  IPin* GetConnected() const { return connected_.Get(); }  // no reference
  const MediaType& CurrentMediaType() const { return mt_; }
  const std::u16string& Name() const { return pinName_; }
  CBaseFilter* Filter() const { return filter_; }
  bool IsFlushing() const { return flushing_.load(std::memory_order_acquire); }
  REFERENCE_TIME CurrentStartTime() const { return segmentStart_; }
  REFERENCE_TIME CurrentStopTime() const { return segmentStop_; }
  double CurrentRate() const { return segmentRate_; }

 protected:
  HRESULT AttemptConnection(IPin* receiver, const MediaType& type);
  HRESULT TryTypes(IPin* receiver, const std::vector<MediaType>& types, const MediaType* partial);
  // Sends a quality message on upstream from an input pin: to the sink when
  // one is set, else to the connected output pin.
  HRESULT PassNotify(const Quality& quality);

  // The peer, the input pin and the allocators, read by the streaming
  // threads. Guarded by connectionMutex_ alone, never by the filter's state
  // lock: a state change holds that lock while it waits for a streaming
  // thread to stop.
  ComPtr<IPin> Peer() const;
  mutable std::mutex connectionMutex_;

  CBaseFilter* filter_;
  std::recursive_mutex* lock_;
  std::u16string pinName_;
  PIN_DIRECTION direction_;
  ComPtr<IPin> connected_;
  MediaType mt_;
  std::atomic<bool> flushing_{false};
  REFERENCE_TIME segmentStart_ = 0;
  REFERENCE_TIME segmentStop_ = 0x7FFFFFFFFFFFFFFF;
  double segmentRate_ = 1.0;
  IQualityControl* qualitySink_ = nullptr;  // not referenced
};

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const char16_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* result,
                 const char16_t* pinName);

  // The allocator request of this pin, written into the allocator.
  virtual HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) = 0;
  virtual HRESULT DecideAllocator(IMemInputPin* input, IMemAllocator** allocator);
  virtual HRESULT InitAllocator(IMemAllocator** allocator);

  HRESULT CheckConnect(IPin* pin) override;
  HRESULT BreakConnect() override;
  HRESULT CompleteConnect(IPin* receiver) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  // An empty sample of this pin's allocator; waits while all are in use.
  virtual HRESULT GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                    DWORD flags);
  virtual HRESULT Deliver(IMediaSample* sample);
  virtual HRESULT DeliverEndOfStream();
  virtual HRESULT DeliverBeginFlush();
  virtual HRESULT DeliverEndFlush();
  virtual HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  // Stream control reaches input pins only.
  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }

  IMemAllocator* Allocator() const { return allocator_.Get(); }

 protected:
  ComPtr<IMemInputPin> input_;
  ComPtr<IMemAllocator> allocator_;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const char16_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* result,
                const char16_t* pinName);

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT BreakConnect() override;
  HRESULT Inactive() override;

  // IMemInputPin. Receive checks the state (S_FALSE while flushing,
  // VFW_E_WRONG_STATE while stopped) and a changed sample type; derived
  // pins call it first and then handle the sample.
  HRESULT GetAllocator(IMemAllocator** allocator) override;
  HRESULT NotifyAllocator(IMemAllocator* allocator, bool readOnly) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveCanBlock() override { return S_OK; }

  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

  // S_OK when a sample or end of stream may pass now.
  HRESULT CheckStreaming();
  bool IsReadOnly() const { return readOnly_; }

 protected:
  ComPtr<IMemAllocator> allocator_;
  bool readOnly_ = false;
  std::atomic<bool> runtimeError_{false};
};

// IMediaSeeking answered by passing every call on to the output pin
// connected to an input pin (renderers and transform output pins).
class CSeekingPassThrough : public IMediaSeeking {
 public:
  HRESULT GetCapabilities(DWORD* capabilities) override;
  HRESULT CheckCapabilities(DWORD* capabilities) override;
  HRESULT IsFormatSupported(const GUID* format) override;
  HRESULT QueryPreferredFormat(GUID* format) override;
  HRESULT GetTimeFormat(GUID* format) override;
  HRESULT IsUsingTimeFormat(const GUID* format) override;
  HRESULT SetTimeFormat(const GUID* format) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                            const GUID* sourceFormat) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  HRESULT SetRate(double rate) override;
  HRESULT GetRate(double* rate) override;
  HRESULT GetPreroll(LONGLONG* preroll) override;

 protected:
  // The input pin whose upstream peer answers.
  virtual CBasePin* SeekingInputPin() = 0;

 private:
  HRESULT Upstream(ComPtr<IMediaSeeking>& seeking);
};

}  // namespace hlx::dshow
