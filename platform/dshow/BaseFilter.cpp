/*
 * Moves filters between stopped, paused and running, connects their pins, and passes samples and
 * stream control from output pin to input pin. A connection is made only while the filter is
 * stopped and settles the peer, the media type and the allocator. Leaving the stopped state then
 * has output pins commit that allocator, and stopping has both kinds of pin decommit it. The
 * recursive state lock covers connecting and state changes, while connectionMutex_ covers the
 * pointers that streaming threads need. Delivery calls copy a counted pointer under that mutex and
 * call out after releasing it. Seeking requests travel the other way, from an input pin to its
 * upstream peer.
 */
#include "platform/dshow/BaseFilter.h"

namespace hlx::dshow {

// ---- CBaseFilter ----

CBaseFilter::CBaseFilter(const char16_t* name, REFCLSID clsid, std::recursive_mutex* lock)
    : CUnknown(name), lock_(lock ? lock : &ownLock_), clsid_(clsid) {}

CBaseFilter::~CBaseFilter() = default;

HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IBaseFilter || iid == IID_IMediaFilter)
    return GetInterface(static_cast<IBaseFilter*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = clsid_;
  return S_OK;
}

// A pin that fails does not end the loop: the remaining connected pins are still made inactive,
// the filter still ends up stopped, and the first failure is returned.
HRESULT CBaseFilter::Stop() {
  std::lock_guard lock(*lock_);
  HRESULT result = S_OK;
  if (State() != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Inactive();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  // Stored after the pins are inactive, so IsStopped() stays false, and Connect and Disconnect
  // stay refused, until the shutdown is done.
  state_.store(State_Stopped, std::memory_order_release);
  return result;
}

// Only the step up from stopped activates pins. Coming down from running just changes the state,
// because the pins are already active.
HRESULT CBaseFilter::Pause() {
  std::lock_guard lock(*lock_);
  if (State() == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Active();
        // Returns before state_ is stored, so a filter whose pin fails to activate still reports
        // stopped.
        if (FAILED(hr)) return hr;
      }
    }
  }
  state_.store(State_Paused, std::memory_order_release);
  return S_OK;
}

// From stopped this goes through Pause first, so pins see Active and then Run. A call while
// already running reaches no pin and only replaces the start time.
HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
  std::lock_guard lock(*lock_);
  // Stored before any pin is started, so a thread that begins work in Active or Run already
  // computes stream time from the new start.
  start_.store(start, std::memory_order_release);
  if (State() == State_Stopped) {
    // Pause takes the state lock again on this thread, which works because the lock is recursive.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (State() != State_Running) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin && pin->IsConnected()) {
        const HRESULT hr = pin->Run(start);
        if (FAILED(hr)) return hr;
      }
    }
  }
  state_.store(State_Running, std::memory_order_release);
  return S_OK;
}

// The timeout is ignored: the current state is returned at once, with no waiting for a change in
// progress.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (!state) return E_POINTER;
  *state = State();
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  std::lock_guard lock(linkMutex_);
  clock_ = clock;
  return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (!clock) return E_POINTER;
  std::lock_guard lock(linkMutex_);
  clock_.CopyTo(clock);
  return S_OK;
}

HRESULT CBaseFilter::StreamTime(REFERENCE_TIME& time) {
  ComPtr<IReferenceClock> clock;
  {
    std::lock_guard lock(linkMutex_);
    // The counted copy keeps the clock alive if SetSyncSource replaces it meanwhile, and lets
    // GetTime run without linkMutex_ held.
    clock = clock_;
  }
  if (!clock) return E_FAIL;
  REFERENCE_TIME now = 0;
  const HRESULT hr = clock->GetTime(&now);
  if (FAILED(hr)) return hr;
  // Both times are in 100 ns units: a clock at 5,000,000 and a start of 2,000,000 give 3,000,000,
  // or 0.3 s into the run. The value is written even when the result is S_FALSE, and it is
  // negative before the start time is reached.
  time = now - RunStart();
  return State() == State_Running ? S_OK : S_FALSE;
}

HRESULT CBaseFilter::EnumPins(std::vector<ComPtr<IPin>>* pins) {
  if (!pins) return E_POINTER;
  pins->clear();
  for (int i = 0; i < GetPinCount(); ++i) {
    // Null pins are skipped, so an index in the list can differ from the index given to GetPin.
    // The references held by the list count on the filter.
    if (CBasePin* pin = GetPin(i)) pins->emplace_back(static_cast<IPin*>(pin));
  }
  return S_OK;
}

// The id is the pin's name, compared exactly and with case. If two pins share a name, the one with
// the lower index is found. The caller releases the returned pin.
HRESULT CBaseFilter::FindPin(const char16_t* id, IPin** pin) {
  if (!id || !pin) return E_POINTER;
  *pin = nullptr;
  for (int i = 0; i < GetPinCount(); ++i) {
    CBasePin* p = GetPin(i);
    if (p && p->Name() == id) {
      *pin = p;
      p->AddRef();
      return S_OK;
    }
  }
  return VFW_E_NOT_FOUND;
}

HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (!info) return E_POINTER;
  std::lock_guard lock(linkMutex_);
  info->achName = name_;
  info->pGraph = graph_;
  // The filter itself holds no reference to the graph, so this one is taken for the caller, who
  // must release pGraph.
  if (graph_) graph_->AddRef();
  return S_OK;
}

// A null graph means leaving: graph_ and sink_ both become null, and NotifyEvent then answers
// E_NOTIMPL. A graph without an event sink is accepted and gives the same answer.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, const char16_t* name) {
  std::lock_guard lock(linkMutex_);
  graph_ = graph;
  sink_ = nullptr;
  if (graph) {
    void* sink = nullptr;
    // Runs with linkMutex_ held, and that mutex is not recursive, so the graph's QueryInterface
    // must not call back into methods such as QueryFilterInfo or GetSyncSource on this thread.
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, &sink)) && sink) {
      sink_ = static_cast<IMediaEventSink*>(sink);
      sink_->Release();  // the graph outlives its filters' membership
    }
  }
  name_ = name ? name : u"";
  return S_OK;
}

HRESULT CBaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = nullptr;
  {
    std::lock_guard lock(linkMutex_);
    // Only the pointer is read under the mutex. Notify runs without it, so the graph can query
    // this filter while handling the event.
    sink = sink_;
  }
  if (!sink) return E_NOTIMPL;
  // The caller's param2 is discarded for these two codes and replaced by this filter's IBaseFilter
  // pointer. No reference is added for it.
  if (code == EC_COMPLETE || code == EC_ERRORABORT)
    param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  return sink->Notify(code, param1, param2);
}

// ---- CBasePin ----

CBasePin::CBasePin(const char16_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock, HRESULT*,
                   const char16_t* pinName, PIN_DIRECTION direction)
    : CUnknown(objectName),
      filter_(filter),
      lock_(lock ? lock : filter->StateLock()),
      pinName_(pinName ? pinName : u""),
      direction_(direction) {}

CBasePin::~CBasePin() = default;

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IPin) return GetInterface(static_cast<IPin*>(this), object);
  if (iid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

ULONG CBasePin::NonDelegatingAddRef() { return filter_->AddRef(); }
ULONG CBasePin::NonDelegatingRelease() { return filter_->Release(); }

// Offers no types by default: position 0 already gives VFW_S_NO_MORE_ITEMS. That is a success
// code, so callers must compare with S_OK rather than use SUCCEEDED.
HRESULT CBasePin::GetMediaType(int position, MediaType*) {
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::SetMediaType(const MediaType& type) {
  mt_ = type;
  return S_OK;
}

// Two pins connect only if their directions differ: an output pin offered another output pin gets
// VFW_E_INVALID_DIRECTION.
HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION other;
  const HRESULT hr = pin->QueryDirection(&other);
  if (FAILED(hr)) return hr;
  return other == direction_ ? VFW_E_INVALID_DIRECTION : S_OK;
}

// Also called when an attempt fails early, even if CheckConnect itself refused, so an override
// must cope with a connection that was only partly set up.
HRESULT CBasePin::BreakConnect() { return S_OK; }
HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

bool CBasePin::IsConnected() const {
  std::lock_guard lock(connectionMutex_);
  return static_cast<bool>(connected_);
}

// Returns a counted copy, so the caller can use the peer after the mutex is released, even if the
// pins are disconnected meanwhile.
ComPtr<IPin> CBasePin::Peer() const {
  std::lock_guard lock(connectionMutex_);
  return connected_;
}

// A fully specified type is tried alone, with no fallback. A null or partial type starts a search,
// in which a partial type acts as a filter on the candidates.
HRESULT CBasePin::Connect(IPin* receiver, const MediaType* type) {
  if (!receiver) return E_POINTER;
  std::lock_guard lock(*lock_);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  if (type && !type->IsPartiallySpecified()) return AttemptConnection(receiver, *type);

  // The receiver's types first, then this pin's own.
  std::vector<MediaType> theirs;
  // The result is not checked: if the list stays empty, TryTypes returns VFW_E_NO_ACCEPTABLE_TYPES
  // and the search moves on to this pin's own types.
  receiver->EnumMediaTypes(&theirs);
  HRESULT hr = TryTypes(receiver, theirs, type);
  if (SUCCEEDED(hr)) return hr;
  std::vector<MediaType> ours;
  EnumMediaTypes(&ours);
  const HRESULT own = TryTypes(receiver, ours, type);
  if (SUCCEEDED(own)) return own;
  // The first real refusal tells more than "no type was acceptable".
  if (hr != VFW_E_NO_ACCEPTABLE_TYPES) return hr;
  return own;
}

// Stops at the first type that connects. Otherwise it returns the first failure other than
// VFW_E_TYPE_NOT_ACCEPTED: failures of VFW_E_TYPE_NOT_ACCEPTED, VFW_E_NO_ALLOCATOR and
// E_UNEXPECTED, in that order, give VFW_E_NO_ALLOCATOR. An empty list, or one filtered down to
// nothing, gives VFW_E_NO_ACCEPTABLE_TYPES.
HRESULT CBasePin::TryTypes(IPin* receiver, const std::vector<MediaType>& types, const MediaType* partial) {
  HRESULT first = VFW_E_NO_ACCEPTABLE_TYPES;
  for (const MediaType& candidate : types) {
    if (partial && !candidate.MatchesPartial(*partial)) continue;
    const HRESULT hr = AttemptConnection(receiver, candidate);
    if (SUCCEEDED(hr)) return hr;
    if (first == VFW_E_NO_ACCEPTABLE_TYPES && hr != VFW_E_TYPE_NOT_ACCEPTED) first = hr;
  }
  return first;
}

// Makes one complete attempt with one type and undoes it on failure, so TryTypes can go straight
// on to the next candidate. The caller holds the state lock and has checked that the pin is free
// and the filter stopped.
HRESULT CBasePin::AttemptConnection(IPin* receiver, const MediaType& type) {
  HRESULT hr = CheckConnect(receiver);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  // Anything but S_OK refuses the type, S_FALSE included. S_FALSE, E_FAIL and E_INVALIDARG are
  // reported as VFW_E_TYPE_NOT_ACCEPTED, which TryTypes treats as an ordinary refusal, while other
  // failure codes are passed on.
  if (hr != S_OK) {
    BreakConnect();
    return FAILED(hr) && hr != E_FAIL && hr != E_INVALIDARG ? hr : VFW_E_TYPE_NOT_ACCEPTED;
  }
  {
    std::lock_guard connection(connectionMutex_);
    // Set before SetMediaType and ReceiveConnection, so overrides and calls coming back from the
    // receiver already find the peer. The mutex is released first, because the hooks lock it
    // themselves.
    connected_ = receiver;
  }
  hr = SetMediaType(type);
  if (SUCCEEDED(hr)) {
    hr = receiver->ReceiveConnection(static_cast<IPin*>(this), type);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(receiver);
      if (SUCCEEDED(hr)) return S_OK;
      // The receiver has already recorded this pin as its peer. Without this it would stay
      // connected and answer VFW_E_ALREADY_CONNECTED to the next candidate.
      receiver->Disconnect();
    }
  }
  {
    std::lock_guard connection(connectionMutex_);
    connected_.Reset();
    mt_ = MediaType();
  }
  BreakConnect();
  return hr;
}

// The receiving half of AttemptConnection, run while the connector waits for the answer. On
// failure it clears only this pin, as the connector undoes its own side.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const MediaType& type) {
  if (!connector) return E_POINTER;
  std::lock_guard lock(*lock_);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  if (hr != S_OK) {
    BreakConnect();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  {
    std::lock_guard connection(connectionMutex_);
    connected_ = connector;
  }
  hr = SetMediaType(type);
  if (SUCCEEDED(hr)) hr = CompleteConnect(connector);
  if (SUCCEEDED(hr)) return S_OK;
  {
    std::lock_guard connection(connectionMutex_);
    connected_.Reset();
    mt_ = MediaType();
  }
  BreakConnect();
  return hr;
}

HRESULT CBasePin::Disconnect() {
  std::lock_guard lock(*lock_);
  if (!filter_->IsStopped()) return VFW_E_NOT_STOPPED;
  if (!IsConnected()) return S_FALSE;
  // Runs while connected_ is still set, so an override can still reach the peer. If it fails, the
  // connection stays in place.
  const HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  // Locked only now because IsConnected and possibly BreakConnect take this mutex themselves, and
  // it is not recursive.
  std::lock_guard connection(connectionMutex_);
  connected_.Reset();
  mt_ = MediaType();
  return S_OK;
}

HRESULT CBasePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  std::lock_guard lock(connectionMutex_);
  connected_.CopyTo(pin);
  return connected_ ? S_OK : VFW_E_NOT_CONNECTED;
}

HRESULT CBasePin::ConnectionMediaType(MediaType* type) {
  if (!type) return E_POINTER;
  std::lock_guard lock(connectionMutex_);
  if (!connected_) {
    *type = MediaType();
    return VFW_E_NOT_CONNECTED;
  }
  *type = mt_;
  return S_OK;
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (!info) return E_POINTER;
  info->pFilter = filter_;
  // The reference belongs to the caller, who must release pFilter.
  filter_->AddRef();
  info->dir = direction_;
  info->achName = pinName_;
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (!direction) return E_POINTER;
  *direction = direction_;
  return S_OK;
}

// Every refusal becomes S_FALSE, a success code, so callers must compare the result with S_OK.
HRESULT CBasePin::QueryAccept(const MediaType& type) {
  const HRESULT hr = CheckMediaType(type);
  return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(std::vector<MediaType>* types) {
  if (!types) return E_POINTER;
  types->clear();
  // Far more types than any pin offers: a pin that never ends its list
  // cannot hang the caller.
  for (int i = 0; i < 256; ++i) {
    MediaType type;
    // The end of the list is a success code, so a SUCCEEDED test here would go on adding blank
    // types up to the limit.
    if (GetMediaType(i, &type) != S_OK) break;
    types->push_back(std::move(type));
  }
  return S_OK;
}

HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  segmentStart_ = start;
  segmentStop_ = stop;
  segmentRate_ = rate;
  return S_OK;
}

HRESULT CBasePin::Notify(IBaseFilter*, Quality) { return E_NOTIMPL; }

// The sink is not referenced, so it must stay alive until it is replaced. Setting null sends
// quality messages to the connected peer again.
HRESULT CBasePin::SetSink(IQualityControl* sink) {
  std::lock_guard lock(connectionMutex_);
  qualitySink_ = sink;
  return S_OK;
}

HRESULT CBasePin::PassNotify(const Quality& quality) {
  IQualityControl* sink = nullptr;
  ComPtr<IPin> peer;
  {
    std::lock_guard lock(connectionMutex_);
    sink = qualitySink_;
    peer = connected_;
  }
  IBaseFilter* self = filter_;
  // A sink that is set takes the message alone: its result is returned and the peer is not tried,
  // even if the sink fails.
  if (sink) return sink->Notify(self, quality);
  if (!peer) return VFW_E_NOT_FOUND;
  ComPtr<IQualityControl> upstream;
  if (FAILED(peer.As(IID_IQualityControl, upstream))) return VFW_E_NOT_FOUND;
  return upstream->Notify(self, quality);
}

// ---- CBaseOutputPin ----

CBaseOutputPin::CBaseOutputPin(const char16_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock,
                               HRESULT* result, const char16_t* pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_OUTPUT) {}

// Besides the direction, the peer must offer IMemInputPin, the interface samples are delivered
// through. The pointer found is kept in input_ for CompleteConnect and Deliver, and BreakConnect
// drops it if the attempt fails later.
HRESULT CBaseOutputPin::CheckConnect(IPin* pin) {
  HRESULT hr = CBasePin::CheckConnect(pin);
  if (FAILED(hr)) return hr;
  void* input = nullptr;
  hr = pin->QueryInterface(IID_IMemInputPin, &input);
  if (FAILED(hr) || !input) return E_NOINTERFACE;
  std::lock_guard connection(connectionMutex_);
  // Attach takes over the reference that QueryInterface returned, so none is added here.
  input_.Attach(static_cast<IMemInputPin*>(input));
  return S_OK;
}

HRESULT CBaseOutputPin::BreakConnect() {
  ComPtr<IMemAllocator> allocator;
  ComPtr<IMemInputPin> input;
  {
    std::lock_guard connection(connectionMutex_);
    // Both pointers are moved into locals declared outside the locked scope, so Decommit and the
    // releases happen after the mutex is free.
    allocator = std::move(allocator_);
    input = std::move(input_);
  }
  if (allocator) allocator->Decommit();
  return S_OK;
}

// Runs once the receiver has accepted the connection. A failure to agree on an allocator fails the
// whole connection, and AttemptConnection then disconnects the receiver.
HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
  ComPtr<IMemInputPin> input;
  {
    std::lock_guard connection(connectionMutex_);
    input = input_;
  }
  if (!input) return E_UNEXPECTED;
  ComPtr<IMemAllocator> allocator;
  // Called without the mutex, since it calls into the input pin and into overridable hooks.
  const HRESULT hr = DecideAllocator(input.Get(), allocator.ReleaseAndGetAddressOf());
  std::lock_guard connection(connectionMutex_);
  allocator_ = allocator;
  return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** allocator) {
  CMemAllocator* made = CMemAllocator::Create();
  // Create returns an object with no reference, so this query takes the first one, and it goes to
  // the caller.
  return made->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(allocator));
}

// An allocator is chosen only if DecideBufferSize succeeds on it and the input pin then accepts it
// through NotifyAllocator. If both candidates fail, the output is null and the result is that of
// the second try.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* input, IMemAllocator** allocator) {
  *allocator = nullptr;
  ALLOCATOR_PROPERTIES request;
  // The result is ignored because requirements are optional: CBaseInputPin answers E_NOTIMPL and
  // leaves the request as it was. An alignment of 0 is raised to 1, meaning no constraint.
  input->GetAllocatorRequirements(&request);
  if (request.cbAlign == 0) request.cbAlign = 1;

  // The input pin's allocator first.
  HRESULT hr = input->GetAllocator(allocator);
  if (SUCCEEDED(hr) && *allocator) {
    // DecideBufferSize may change the request, so the first try works on a copy and the second
    // starts again from the input pin's requirements.
    ALLOCATOR_PROPERTIES theirs = request;
    hr = DecideBufferSize(*allocator, &theirs);
    if (SUCCEEDED(hr)) hr = input->NotifyAllocator(*allocator, false);
    if (SUCCEEDED(hr)) return S_OK;
  }
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  hr = InitAllocator(allocator);
  if (SUCCEEDED(hr)) {
    hr = DecideBufferSize(*allocator, &request);
    if (SUCCEEDED(hr)) hr = input->NotifyAllocator(*allocator, false);
    if (SUCCEEDED(hr)) return S_OK;
  }
  if (*allocator) {
    (*allocator)->Release();
    *allocator = nullptr;
  }
  return hr;
}

// The allocator must be committed before GetDeliveryBuffer can supply samples. A missing allocator
// is an error here, which makes the filter's Pause fail.
HRESULT CBaseOutputPin::Active() {
  ComPtr<IMemAllocator> allocator;
  {
    std::lock_guard connection(connectionMutex_);
    allocator = allocator_;
  }
  if (!allocator) return VFW_E_NO_ALLOCATOR;
  return allocator->Commit();
}

HRESULT CBaseOutputPin::Inactive() {
  ComPtr<IMemAllocator> allocator;
  {
    std::lock_guard connection(connectionMutex_);
    allocator = allocator_;
  }
  if (!allocator) return VFW_E_NO_ALLOCATOR;
  return allocator->Decommit();
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                          DWORD flags) {
  if (!sample) return E_POINTER;
  *sample = nullptr;
  ComPtr<IMemAllocator> allocator;
  {
    std::lock_guard connection(connectionMutex_);
    allocator = allocator_;
  }
  if (!allocator) return VFW_E_NO_ALLOCATOR;
  // GetBuffer can wait for a free sample, so the mutex must not be held here. Inactive needs it to
  // reach the allocator, and its Decommit is what ends the wait.
  return allocator->GetBuffer(sample, start, stop, flags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  ComPtr<IMemInputPin> input;
  {
    std::lock_guard connection(connectionMutex_);
    input = input_;
  }
  if (!input) return VFW_E_NOT_CONNECTED;
  // Receive may block downstream. It runs on a counted copy without the mutex, so a state change
  // can still get at this pin's pointers meanwhile.
  return input->Receive(sample);
}

// Stream control goes to the peer's IPin, while samples go through input_. An unconnected pin
// gives VFW_E_NOT_CONNECTED in either case.
HRESULT CBaseOutputPin::DeliverEndOfStream() {
  const ComPtr<IPin> peer = Peer();
  return peer ? peer->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  const ComPtr<IPin> peer = Peer();
  return peer ? peer->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  const ComPtr<IPin> peer = Peer();
  return peer ? peer->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  const ComPtr<IPin> peer = Peer();
  return peer ? peer->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// ---- CBaseInputPin ----

CBaseInputPin::CBaseInputPin(const char16_t* objectName, CBaseFilter* filter, std::recursive_mutex* lock,
                             HRESULT* result, const char16_t* pinName)
    : CBasePin(objectName, filter, lock, result, pinName, PINDIR_INPUT) {}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), object);
  return CBasePin::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseInputPin::BreakConnect() {
  ComPtr<IMemAllocator> allocator;
  {
    std::lock_guard connection(connectionMutex_);
    allocator = std::move(allocator_);
  }
  if (allocator) allocator->Decommit();
  return S_OK;
}

// Clears the error and flush flags first, so neither carries over into the next run, even when
// there is no allocator to decommit.
HRESULT CBaseInputPin::Inactive() {
  runtimeError_.store(false);
  flushing_.store(false);
  ComPtr<IMemAllocator> allocator;
  {
    std::lock_guard connection(connectionMutex_);
    allocator = allocator_;
  }
  if (!allocator) return VFW_E_NO_ALLOCATOR;
  // Wakes an upstream producer waiting for a buffer of this allocator.
  return allocator->Decommit();
}

// Creates an allocator on the first request and keeps it, so repeated calls return the same one
// until NotifyAllocator replaces it or BreakConnect drops it.
HRESULT CBaseInputPin::GetAllocator(IMemAllocator** allocator) {
  if (!allocator) return E_POINTER;
  std::lock_guard connection(connectionMutex_);
  if (!allocator_) {
    const HRESULT hr = CMemAllocator::Create()->NonDelegatingQueryInterface(
        IID_IMemAllocator, allocator_.ReleaseAndGetVoidAddress());
    if (FAILED(hr)) return hr;
  }
  allocator_.CopyTo(allocator);
  return S_OK;
}

HRESULT CBaseInputPin::NotifyAllocator(IMemAllocator* allocator, bool readOnly) {
  if (!allocator) return E_POINTER;
  std::lock_guard connection(connectionMutex_);
  // Replaces any allocator this pin offered earlier, so Inactive and BreakConnect act on the one
  // actually chosen for the connection.
  allocator_ = allocator;
  readOnly_ = readOnly;
  return S_OK;
}

HRESULT CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }

// The order decides which answer wins: a pin that is flushing after a type error reports S_FALSE,
// not VFW_E_RUNTIME_ERROR. As S_FALSE is a success code, callers must go on only with S_OK.
HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (filter_->IsStopped()) return VFW_E_WRONG_STATE;
  if (IsFlushing()) return S_FALSE;
  if (runtimeError_.load()) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

// A sample can carry a new media type, which must be accepted and set before the sample itself is
// handled. Derived pins should handle the sample only if this returns S_OK.
HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  MediaType* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    hr = CheckMediaType(*changed);
    if (hr == S_OK) {
      hr = SetMediaType(*changed);
    } else {
      // The sample with the refused type gets VFW_E_INVALIDMEDIATYPE. Later ones get
      // VFW_E_RUNTIME_ERROR from CheckStreaming until EndFlush or Inactive clears the flag.
      runtimeError_.store(true);
      hr = VFW_E_INVALIDMEDIATYPE;
    }
    // GetMediaType hands over ownership of the type, so it is deleted before the result is tested,
    // on success and failure alike.
    delete changed;
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CBaseInputPin::EndOfStream() {
  const HRESULT hr = CheckStreaming();
  return hr == S_OK ? S_OK : hr;
}

// Takes no lock, so it gets through while a streaming thread is busy in this pin. From here on
// CheckStreaming turns samples away with S_FALSE.
HRESULT CBaseInputPin::BeginFlush() {
  flushing_.store(true, std::memory_order_release);
  return S_OK;
}

HRESULT CBaseInputPin::EndFlush() {
  flushing_.store(false, std::memory_order_release);
  // A flush also ends the error state left by a refused type, so samples that follow are checked
  // afresh.
  runtimeError_.store(false);
  return S_OK;
}

// ---- CSeekingPassThrough ----

HRESULT CSeekingPassThrough::Upstream(ComPtr<IMediaSeeking>& seeking) {
  CBasePin* input = SeekingInputPin();
  if (!input) return E_NOTIMPL;
  ComPtr<IPin> peer;
  if (FAILED(input->ConnectedTo(peer.ReleaseAndGetAddressOf()))) return VFW_E_NOT_CONNECTED;
  return SUCCEEDED(peer.As(IID_IMediaSeeking, seeking)) ? S_OK : E_NOTIMPL;
}

// Expands to declarations and returns, so it must be the whole body of a method, and arguments
// must not be named upstream or found. The local ComPtr keeps the peer alive until the call
// returns.
#define HLX_PASS_SEEKING(call)                  \
  ComPtr<IMediaSeeking> upstream;               \
  const HRESULT found = Upstream(upstream);     \
  if (FAILED(found)) return found;              \
  return upstream->call

// Arguments are passed on unchecked, so null handling is up to the peer. If the peer is itself a
// pass-through, the request climbs on from filter to filter until a pin answers it.
HRESULT CSeekingPassThrough::GetCapabilities(DWORD* c) { HLX_PASS_SEEKING(GetCapabilities(c)); }
HRESULT CSeekingPassThrough::CheckCapabilities(DWORD* c) { HLX_PASS_SEEKING(CheckCapabilities(c)); }
HRESULT CSeekingPassThrough::IsFormatSupported(const GUID* f) { HLX_PASS_SEEKING(IsFormatSupported(f)); }
HRESULT CSeekingPassThrough::QueryPreferredFormat(GUID* f) { HLX_PASS_SEEKING(QueryPreferredFormat(f)); }
HRESULT CSeekingPassThrough::GetTimeFormat(GUID* f) { HLX_PASS_SEEKING(GetTimeFormat(f)); }
HRESULT CSeekingPassThrough::IsUsingTimeFormat(const GUID* f) { HLX_PASS_SEEKING(IsUsingTimeFormat(f)); }
HRESULT CSeekingPassThrough::SetTimeFormat(const GUID* f) { HLX_PASS_SEEKING(SetTimeFormat(f)); }
HRESULT CSeekingPassThrough::GetDuration(LONGLONG* d) { HLX_PASS_SEEKING(GetDuration(d)); }
HRESULT CSeekingPassThrough::GetStopPosition(LONGLONG* s) { HLX_PASS_SEEKING(GetStopPosition(s)); }
HRESULT CSeekingPassThrough::GetCurrentPosition(LONGLONG* c) { HLX_PASS_SEEKING(GetCurrentPosition(c)); }
HRESULT CSeekingPassThrough::ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf) {
  HLX_PASS_SEEKING(ConvertTimeFormat(t, tf, s, sf));
}
HRESULT CSeekingPassThrough::SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) {
  HLX_PASS_SEEKING(SetPositions(c, cf, s, sf));
}
HRESULT CSeekingPassThrough::GetPositions(LONGLONG* c, LONGLONG* s) { HLX_PASS_SEEKING(GetPositions(c, s)); }
HRESULT CSeekingPassThrough::GetAvailable(LONGLONG* e, LONGLONG* l) { HLX_PASS_SEEKING(GetAvailable(e, l)); }
HRESULT CSeekingPassThrough::SetRate(double r) { HLX_PASS_SEEKING(SetRate(r)); }
HRESULT CSeekingPassThrough::GetRate(double* r) { HLX_PASS_SEEKING(GetRate(r)); }
HRESULT CSeekingPassThrough::GetPreroll(LONGLONG* p) { HLX_PASS_SEEKING(GetPreroll(p)); }

#undef HLX_PASS_SEEKING

}  // namespace hlx::dshow
