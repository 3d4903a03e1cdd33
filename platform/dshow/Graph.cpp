/*
 * Runs a filter graph: it holds the filters, connects their pins, moves them between stopped,
 * paused and running, and answers seeking and event calls on their behalf. State changes walk the
 * filters downstream first, and the start time handed to Run is what positions are later computed
 * from. Seeking calls are forwarded to the renderers, while Notify merges the renderers'
 * completion reports into one event for GetEvent. lock_ guards the filters and the state,
 * eventMutex_ the event queue and completion sets; where both are held, lock_ is taken first.
 */
#include "platform/dshow/Graph.h"
#include "platform/dshow/VideoRenderer.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

#include "platform/com/Runtime.h"
#include "platform/dshow/FilterMapper.h"

namespace hlx::dshow {
namespace {

// Time the filters get to start streaming before stream time 0 is due.
constexpr REFERENCE_TIME kStartDelay = 10 * 10'000;  // 10 ms
// Upper bounds of the waits the graph does itself.
constexpr DWORD kSeekSettleMs = 500;
constexpr DWORD kStopWhenReadyMs = 10'000;

// The reference clock that the graph hands to each filter it adds. It reads the same steady clock
// as SteadyClockNow, so graph and filters measure on one time line.
class CSystemClock final : public CUnknown, public IReferenceClock {
 public:
  CSystemClock() : CUnknown(u"CSystemClock") {}
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetTime(REFERENCE_TIME* time) override {
    if (!time) return E_POINTER;
    *time = SteadyClockNow();
    return S_OK;
  }
};

// A queued notification. The parameters are passed through as plain numbers, and the queue owns
// nothing they may refer to.
struct Event {
  LONG code;
  LONG_PTR param1;
  LONG_PTR param2;
};

class CFilterGraph final : public CUnknown,
                           public IGraphBuilder,
                           public IMediaControl,
                           public IMediaSeeking,
                           public IMediaEventEx,
                           public IMediaEventSink {
 public:
  CFilterGraph() : CUnknown(u"CFilterGraph") {
    auto* clock = new CSystemClock;
    // The reference from this query, held by clock_, is what keeps the clock alive; the raw
    // pointer is not used afterwards.
    clock->NonDelegatingQueryInterface(IID_IReferenceClock, clock_.ReleaseAndGetVoidAddress());
  }

  ~CFilterGraph() override {
    // The filters are stopped before their pins are disconnected, and they leave the graph before
    // the list drops its references, so none keeps a pointer to a graph that is gone.
    StopFilters();
    // Connected pins hold each other's filters: break every connection.
    for (auto& entry : filters_) {
      std::vector<ComPtr<IPin>> pins;
      entry.filter->EnumPins(&pins);
      for (auto& pin : pins) pin->Disconnect();
    }
    for (auto& entry : filters_) entry.filter->JoinFilterGraph(nullptr, nullptr);
    filters_.clear();
  }

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IFilterGraph || iid == IID_IGraphBuilder)
      return GetInterface(static_cast<IGraphBuilder*>(this), object);
    if (iid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), object);
    if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
    if (iid == IID_IMediaEvent || iid == IID_IMediaEventEx)
      return GetInterface(static_cast<IMediaEventEx*>(this), object);
    if (iid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  // ---- IFilterGraph / IGraphBuilder ----

  HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) override {
    if (!filter) return E_POINTER;
    std::lock_guard lock(lock_);
    // Only the same filter object is refused as a duplicate. Two filters may share a name, and
    // FindFilterByName then returns the one added first.
    for (const auto& entry : filters_)
      if (entry.filter.Get() == filter) return E_INVALIDARG;
    std::u16string given = name ? name : u"";
    // The filter joins before it is listed, so a refusal leaves filters_ as it was.
    const HRESULT joined = filter->JoinFilterGraph(this, given.c_str());
    if (FAILED(joined)) return joined;
    filter->SetSyncSource(clock_.Get());
    filters_.push_back({ComPtr<IBaseFilter>(filter), std::move(given)});
    return S_OK;
  }

  HRESULT RemoveFilter(IBaseFilter* filter) override {
    if (!filter) return E_POINTER;
    std::lock_guard lock(lock_);
    const auto it = std::find_if(filters_.begin(), filters_.end(),
                                 [&](const FilterEntry& e) { return e.filter.Get() == filter; });
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    filter->Stop();
    std::vector<ComPtr<IPin>> pins;
    filter->EnumPins(&pins);
    for (auto& pin : pins) {
      ComPtr<IPin> peer;
      // Both ends are disconnected, since each pin keeps its own record of the connection and the
      // peer stays in the graph.
      if (SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) peer->Disconnect();
      pin->Disconnect();
    }
    filter->JoinFilterGraph(nullptr, nullptr);
    filter->SetSyncSource(nullptr);
    // Erasing comes last because it drops the graph's reference, which may be the one keeping the
    // filter alive for the calls above.
    filters_.erase(it);
    return S_OK;
  }

  HRESULT EnumFilters(std::vector<ComPtr<IBaseFilter>>* filters) override {
    if (!filters) return E_POINTER;
    std::lock_guard lock(lock_);
    filters->clear();
    for (const auto& entry : filters_) filters->push_back(entry.filter);
    return S_OK;
  }

  HRESULT FindFilterByName(const char16_t* name, IBaseFilter** filter) override {
    if (!name || !filter) return E_POINTER;
    *filter = nullptr;
    std::lock_guard lock(lock_);
    for (const auto& entry : filters_) {
      if (entry.name == name) {
        entry.filter.CopyTo(filter);
        return S_OK;
      }
    }
    return VFW_E_NOT_FOUND;
  }

  HRESULT ConnectDirect(IPin* output, IPin* input, const MediaType* type) override {
    if (!output || !input) return E_POINTER;
    std::lock_guard lock(lock_);
    // Connections are made only while stopped. The two pins must also be given in the right order;
    // they are not swapped when the directions are reversed.
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION out, in;
    if (FAILED(output->QueryDirection(&out)) || FAILED(input->QueryDirection(&in))) return E_FAIL;
    if (out != PINDIR_OUTPUT || in != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    return output->Connect(input, type);
  }

  // Connects the two pins directly, with no media type proposed; no filter is inserted between
  // them when they do not agree.
  HRESULT Connect(IPin* output, IPin* input) override { return ConnectDirect(output, input, nullptr); }

  HRESULT Reconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    std::lock_guard lock(lock_);
    if (state_ != State_Stopped) return VFW_E_NOT_STOPPED;
    ComPtr<IPin> peer;
    if (FAILED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) return VFW_E_NOT_CONNECTED;
    PIN_DIRECTION direction;
    if (FAILED(pin->QueryDirection(&direction))) return E_FAIL;
    // The caller may pass either end, so the pair is sorted by direction first: Connect has to be
    // called on the output pin. The ComPtrs also hold both pins while the connection is taken down
    // and rebuilt.
    ComPtr<IPin> output = direction == PINDIR_OUTPUT ? ComPtr<IPin>(pin) : peer;
    ComPtr<IPin> input = direction == PINDIR_OUTPUT ? peer : ComPtr<IPin>(pin);
    HRESULT hr = output->Disconnect();
    if (FAILED(hr)) return hr;
    hr = input->Disconnect();
    if (FAILED(hr)) return hr;
    return output->Connect(input.Get(), nullptr);
  }

  HRESULT Disconnect(IPin* pin) override {
    if (!pin) return E_POINTER;
    std::lock_guard lock(lock_);
    return pin->Disconnect();
  }

  HRESULT SetDefaultSyncSource() override {
    std::lock_guard lock(lock_);
    for (auto& entry : filters_) entry.filter->SetSyncSource(clock_.Get());
    return S_OK;
  }

  // ---- IMediaControl ----

  HRESULT Run() override {
    std::lock_guard lock(lock_);
    return RunLocked();
  }

  HRESULT Pause() override {
    std::lock_guard lock(lock_);
    return PauseLocked();
  }

  HRESULT Stop() override {
    std::lock_guard lock(lock_);
    return StopFilters();
  }

  // Reports the graph's own state and waits for the filters to reach theirs. The list is copied so
  // that this method does not hold lock_ while waiting, though StopWhenReady and SetPositions call
  // it with the lock already held.
  HRESULT GetState(LONG timeoutMs, OAFilterState* state) override {
    if (!state) return E_POINTER;
    std::vector<ComPtr<IBaseFilter>> filters;
    FILTER_STATE graphState;
    {
      std::lock_guard lock(lock_);
      for (const auto& entry : filters_) filters.push_back(entry.filter);
      graphState = state_;
    }
    *state = graphState;
    // All filters share one deadline: with 500 ms, a first filter that takes 300 leaves about 200
    // for the next. A negative timeout counts as 0 and so only polls.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<LONG>(timeoutMs, 0));
    HRESULT result = S_OK;
    for (auto& filter : filters) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      FILTER_STATE fs;
      const HRESULT hr = filter->GetState(static_cast<DWORD>(std::max<std::int64_t>(left.count(), 0)), &fs);
      if (FAILED(hr)) return hr;
      // One filter still in transition marks the whole answer as intermediate, but the loop goes
      // on so that a failure in a later filter is still returned.
      if (hr == VFW_S_STATE_INTERMEDIATE) result = VFW_S_STATE_INTERMEDIATE;
    }
    return result;
  }

  // Pauses before stopping so that the filters can process data from the current position. The
  // wait is bounded and its result ignored: the graph stops even if the filters never settle.
  HRESULT StopWhenReady() override {
    std::lock_guard lock(lock_);
    if (state_ == State_Stopped) return S_OK;
    const HRESULT hr = PauseLocked();
    if (FAILED(hr)) return hr;
    OAFilterState ignored;
    GetState(kStopWhenReadyMs, &ignored);
    return StopFilters();
  }

  // ---- IMediaSeeking: the renderers answer ----

  HRESULT GetCapabilities(DWORD* c) override {
    return First([&](IMediaSeeking* s) { return s->GetCapabilities(c); });
  }
  HRESULT CheckCapabilities(DWORD* c) override {
    return First([&](IMediaSeeking* s) { return s->CheckCapabilities(c); });
  }
  // S_FALSE means "no" here and in IsUsingTimeFormat, so exact is set and the first renderer's
  // "no" is returned instead of asking the next one.
  HRESULT IsFormatSupported(const GUID* f) override {
    return First([&](IMediaSeeking* s) { return s->IsFormatSupported(f); }, true);
  }
  HRESULT QueryPreferredFormat(GUID* f) override {
    return First([&](IMediaSeeking* s) { return s->QueryPreferredFormat(f); });
  }
  HRESULT GetTimeFormat(GUID* f) override {
    return First([&](IMediaSeeking* s) { return s->GetTimeFormat(f); });
  }
  HRESULT IsUsingTimeFormat(const GUID* f) override {
    return First([&](IMediaSeeking* s) { return s->IsUsingTimeFormat(f); }, true);
  }
  HRESULT SetTimeFormat(const GUID* f) override {
    // lock_ is held from the state check through the calls, so the graph cannot start running in
    // between. All locks it again, which the recursive mutex allows.
    std::lock_guard lock(lock_);
    if (state_ != State_Stopped && state_ != State_Paused) return VFW_E_WRONG_STATE;
    return All([&](IMediaSeeking* s) { return s->SetTimeFormat(f); });
  }
  HRESULT GetDuration(LONGLONG* d) override {
    return First([&](IMediaSeeking* s) { return s->GetDuration(d); });
  }
  HRESULT GetStopPosition(LONGLONG* p) override {
    return First([&](IMediaSeeking* s) { return s->GetStopPosition(p); });
  }
  HRESULT GetCurrentPosition(LONGLONG* p) override {
    if (!p) return E_POINTER;
    return Positions(p, nullptr);
  }
  HRESULT ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG v, const GUID* sf) override {
    return First([&](IMediaSeeking* s) { return s->ConvertTimeFormat(t, tf, v, sf); });
  }
  HRESULT GetPositions(LONGLONG* c, LONGLONG* p) override { return Positions(c, p); }
  HRESULT GetAvailable(LONGLONG* e, LONGLONG* l) override {
    return First([&](IMediaSeeking* s) { return s->GetAvailable(e, l); });
  }
  HRESULT SetRate(double r) override {
    return All([&](IMediaSeeking* s) { return s->SetRate(r); });
  }
  HRESULT GetRate(double* r) override {
    return First([&](IMediaSeeking* s) { return s->GetRate(r); });
  }
  HRESULT GetPreroll(LONGLONG* p) override {
    return First([&](IMediaSeeking* s) { return s->GetPreroll(p); });
  }

  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override {
    std::lock_guard lock(lock_);
    // Only a change of the current position interrupts playback. A call that sets just the stop
    // position leaves the filters running and the stream time untouched.
    const bool moves = (currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_NoPositioning;
    const bool wasRunning = state_ == State_Running;
    if (moves && wasRunning) {
      const HRESULT paused = PauseLocked();
      if (FAILED(paused)) return paused;
    }
    const HRESULT hr = All([&](IMediaSeeking* s) { return s->SetPositions(current, currentFlags, stop, stopFlags); });
    if (moves && SUCCEEDED(hr)) {
      // The new segment's times start at 0: so does stream time.
      ResetCompletion();
      // This replaces the value PauseLocked saved. If it were kept, Positions would add the time
      // played before the seek to the new start position.
      pausedStreamTime_ = 0;
      if (wasRunning) {
        OAFilterState ignored;
        // Gives the filters a bounded time to get data from the new position ready. Running
        // follows even when the wait times out.
        GetState(kSeekSettleMs, &ignored);
        RunLocked();
      }
    } else if (moves && wasRunning) {
      // The seek was refused, so playback resumes from the stream time that PauseLocked saved.
      RunLocked();
    }
    return hr;
  }

  // ---- IMediaEventEx ----

  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override {
    if (!code || !param1 || !param2) return E_POINTER;
    std::unique_lock lock(eventMutex_);
    const auto has = [&] { return !events_.empty(); };
    if (timeoutMs < 0) eventArrived_.wait(lock, has);
    else eventArrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), has);
    if (events_.empty()) {
      *code = 0;
      *param1 = *param2 = 0;
      return E_ABORT;
    }
    const Event event = events_.front();
    events_.pop_front();
    *code = event.code;
    *param1 = event.param1;
    *param2 = event.param2;
    return S_OK;
  }

  // Nothing to free: Notify queues the parameters as plain values and allocates nothing for them.
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

  HRESULT SetNotifyWindow(LONG_PTR window, LONG message, LONG_PTR instance) override {
    std::lock_guard lock(eventMutex_);
    window_ = window;
    message_ = message;
    instance_ = instance;
    return S_OK;
  }

  HRESULT SetNotifyCallback(GraphNotifyCallback callback, void* context) override {
    std::lock_guard lock(eventMutex_);
    callback_ = callback;
    callbackContext_ = context;
    return S_OK;
  }

  // ---- IMediaEventSink (the filters) ----

  HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override {
    std::unique_lock lock(eventMutex_);
    if (code == EC_COMPLETE) {
      auto* sender = reinterpret_cast<IBaseFilter*>(param2);
      // The sender is used only as a key and is not dereferenced. A completion from something that
      // is not a known renderer skips the merging and is queued unchanged.
      if (renderers_.count(sender)) {
        completed_.insert(sender);
        // With two renderers the first report is only recorded and the second one queues the
        // event. The set ignores repeats from one renderer, and completeSent_ blocks further
        // events until ResetCompletion.
        if (completeSent_ || completed_.size() < renderers_.size()) return S_OK;
        completeSent_ = true;
        param1 = S_OK;
        param2 = 0;
      }
    }
    events_.push_back({code, param1, param2});
    eventArrived_.notify_all();
    const GraphNotifyCallback callback = callback_;
    void* context = callbackContext_;
    const LONG_PTR window = window_;
    const LONG message = message_;
    const LONG_PTR instance = instance_;
    // The settings are copied and the mutex released before the call, because a callback that
    // calls GetEvent would otherwise lock the non-recursive eventMutex_ twice on one thread. The
    // callback runs on the notifying thread, and only when a window value is set.
    lock.unlock();
    if (callback && window) callback(context, window, message, instance);
    return S_OK;
  }

  static CUnknown* Create(IUnknown*, HRESULT* result) {
    *result = S_OK;
    return new CFilterGraph;
  }

 private:
  struct FilterEntry {
    ComPtr<IBaseFilter> filter;
    std::u16string name;
  };

  REFERENCE_TIME Now() {
    REFERENCE_TIME now = 0;
    clock_->GetTime(&now);
    return now;
  }

  static ComPtr<IBaseFilter> FilterOf(IPin* pin) {
    PIN_INFO info;
    ComPtr<IBaseFilter> filter;
    // Attach takes over the reference that QueryPinInfo returns in pFilter. Adding another one
    // would leak the filter.
    if (SUCCEEDED(pin->QueryPinInfo(&info))) filter.Attach(info.pFilter);
    return filter;
  }

  // Every filter after all the filters it feeds.
  std::vector<ComPtr<IBaseFilter>> DownstreamFirst() {
    std::vector<ComPtr<IBaseFilter>> order;
    std::set<IBaseFilter*> visited;
    std::function<void(IBaseFilter*)> visit = [&](IBaseFilter* filter) {
      // Marking on entry lists a filter once even when several branches lead to it, and ends the
      // walk if connections form a loop.
      if (!visited.insert(filter).second) return;
      std::vector<ComPtr<IPin>> pins;
      filter->EnumPins(&pins);
      for (auto& pin : pins) {
        PIN_DIRECTION direction;
        ComPtr<IPin> peer;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
        if (FAILED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) continue;
        if (ComPtr<IBaseFilter> next = FilterOf(peer.Get())) {
          // A peer that was not added to this graph is skipped, so the state methods never drive a
          // filter the graph does not hold.
          for (const auto& entry : filters_)
            if (entry.filter == next) visit(next.Get());
        }
      }
      order.emplace_back(filter);
    };
    for (const auto& entry : filters_) visit(entry.filter.Get());
    return order;
  }

  // Filters with a connected input pin and no output pin.
  std::vector<ComPtr<IBaseFilter>> Renderers() {
    std::vector<ComPtr<IBaseFilter>> renderers;
    for (const auto& entry : filters_) {
      std::vector<ComPtr<IPin>> pins;
      entry.filter->EnumPins(&pins);
      bool output = false, connectedInput = false;
      for (auto& pin : pins) {
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction))) continue;
        // Even an unconnected output pin rules a filter out as a renderer.
        if (direction == PINDIR_OUTPUT) output = true;
        ComPtr<IPin> peer;
        if (direction == PINDIR_INPUT && SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf())))
          connectedInput = true;
      }
      if (!output && connectedInput) renderers.push_back(entry.filter);
    }
    return renderers;
  }

  // Takes a fresh list of renderers and forgets earlier completions, so that a report from before
  // a stop or seek does not count towards the next one. The list is built before eventMutex_ is
  // taken, which keeps calls into filters outside that mutex.
  void ResetCompletion() {
    std::set<IBaseFilter*> renderers;
    for (auto& r : Renderers()) renderers.insert(r.Get());
    std::lock_guard lock(eventMutex_);
    renderers_ = std::move(renderers);
    completed_.clear();
    completeSent_ = false;
  }

  HRESULT PauseLocked() {
    // Has to be read while start_ still applies. The value is negative when the pause falls within
    // the start delay, and it is kept so, since RunLocked needs the exact value to resume
    // correctly.
    if (state_ == State_Running) pausedStreamTime_ = Now() - start_;
    if (state_ == State_Stopped) {
      ResetCompletion();
      pausedStreamTime_ = 0;
    }
    HRESULT result = S_OK;
    for (auto& filter : DownstreamFirst()) {
      const HRESULT hr = filter->Pause();
      if (FAILED(hr)) {
        // Some filters may be paused already, so a failure stops them all rather than leaving the
        // graph in a mixed state.
        StopFilters();
        return hr;
      }
      // S_FALSE says that a filter is still completing the change. It is passed on to the caller,
      // who can wait with GetState.
      if (hr == S_FALSE) result = S_FALSE;
    }
    state_ = State_Paused;
    return result;
  }

  HRESULT RunLocked() {
    if (state_ == State_Running) return S_OK;
    HRESULT result = S_OK;
    // Filters go from stopped to running by way of paused. An S_FALSE from that step is also what
    // Run returns in the end.
    if (state_ == State_Stopped) {
      result = PauseLocked();
      if (FAILED(result)) return result;
    }
    // Moves the start back by the time already played, so stream time continues where it was. At
    // clock time 5,000,000 with 2,000,000 played, start_ is 3,100,000, and stream time reaches
    // 2,000,000 again at 5,100,000, 10 ms from now.
    start_ = Now() + kStartDelay - pausedStreamTime_;
    for (auto& filter : DownstreamFirst()) {
      const HRESULT hr = filter->Run(start_);
      if (FAILED(hr)) {
        StopFilters();
        return hr;
      }
    }
    state_ = State_Running;
    return result;
  }

  // Goes through all filters even after one fails and returns the first failure. The graph counts
  // as stopped in either case, which lets the failure paths of PauseLocked and RunLocked rely on
  // it.
  HRESULT StopFilters() {
    HRESULT result = S_OK;
    for (auto& filter : DownstreamFirst()) {
      const HRESULT hr = filter->Stop();
      if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    state_ = State_Stopped;
    pausedStreamTime_ = 0;
    ResetCompletion();
    return result;
  }

  // Stream time: how far the graph has played since the last seek (or
  // start), by the reference clock; frozen while paused, 0 when stopped.
  REFERENCE_TIME StreamTime() {
    // Until the start delay has passed the clock is still before start_, so the negative
    // difference is held at 0.
    if (state_ == State_Running) return std::max<REFERENCE_TIME>(Now() - start_, 0);
    if (state_ == State_Paused) return std::max<REFERENCE_TIME>(pausedStreamTime_, 0);
    return 0;
  }

  // The seeking pin knows where the last seek put the stream and where it
  // stops; the graph adds the stream time played since, in the current time
  // format, no further than the stop position.
  HRESULT Positions(LONGLONG* current, LONGLONG* stop) {
    std::lock_guard lock(lock_);
    LONGLONG start = 0, end = 0;
    HRESULT hr = First([&](IMediaSeeking* s) { return s->GetPositions(&start, &end); });
    if (FAILED(hr)) return hr;
    if (stop) *stop = end;
    if (!current) return hr;
    *current = start;
    const REFERENCE_TIME played = StreamTime();
    if (played <= 0) return hr;
    GUID format = TIME_FORMAT_NONE;
    if (FAILED(First([&](IMediaSeeking* s) { return s->GetTimeFormat(&format); }))) return hr;
    LONGLONG advance = 0;
    if (format == TIME_FORMAT_MEDIA_TIME) {
      advance = played;
    } else if (format == TIME_FORMAT_FRAME) {
      advance = WholeFramesIn(played);
    }
    *current = start + advance;
    // The limit applies only when the stop lies at or after the start; otherwise it would pull the
    // position back before the start.
    if (end >= start) *current = std::min(*current, end);
    return hr;
  }

  // The frames wholly played in `time`: the seeking pin's own conversion,
  // taken down by one where it rounded up (the frame being shown is the
  // one that has begun, not the nearest).
  LONGLONG WholeFramesIn(REFERENCE_TIME time) {
    const auto convert = [&](LONGLONG* to, const GUID& toFormat, LONGLONG value, const GUID& fromFormat) {
      return First([&](IMediaSeeking* s) { return s->ConvertTimeFormat(to, &toFormat, value, &fromFormat); });
    };
    LONGLONG frames = 0;
    if (FAILED(convert(&frames, TIME_FORMAT_FRAME, time, TIME_FORMAT_MEDIA_TIME))) return 0;
    LONGLONG begins = 0;
    if (frames > 0 && SUCCEEDED(convert(&begins, TIME_FORMAT_MEDIA_TIME, frames, TIME_FORMAT_FRAME)) &&
        begins > time)
      --frames;
    return std::max<LONGLONG>(frames, 0);
  }

  // Built anew for each call, so it follows changes in connections. Renderers without
  // IMediaSeeking are left out.
  std::vector<ComPtr<IMediaSeeking>> Seekers() {
    std::vector<ComPtr<IMediaSeeking>> seekers;
    for (auto& renderer : Renderers()) {
      ComPtr<IMediaSeeking> seeking;
      if (SUCCEEDED(renderer.As(IID_IMediaSeeking, seeking))) seekers.push_back(seeking);
    }
    return seekers;
  }

  // The first renderer whose upstream answers; with `exact`, S_FALSE counts
  // as an answer too (questions answered yes or no).
  HRESULT First(const std::function<HRESULT(IMediaSeeking*)>& call, bool exact = false) {
    std::lock_guard lock(lock_);
    HRESULT failure = E_NOTIMPL;
    for (auto& seeking : Seekers()) {
      const HRESULT hr = call(seeking.Get());
      if (hr == S_OK || (SUCCEEDED(hr) && (exact || hr != S_FALSE))) return hr;
      // Without exact, S_FALSE is remembered while the next renderer is asked, and it is returned
      // if none gives a better answer. Later errors do not replace it.
      if (SUCCEEDED(hr)) failure = hr;
      else if (failure == E_NOTIMPL && hr != E_NOINTERFACE && hr != VFW_E_NOT_CONNECTED) failure = hr;
    }
    return failure;
  }

  // Every renderer; the first success is the answer, else the first real
  // refusal, else E_NOTIMPL.
  HRESULT All(const std::function<HRESULT(IMediaSeeking*)>& call) {
    // The lock is held across the calls, so filters cannot be added or removed through the graph
    // by another thread meanwhile.
    std::lock_guard lock(lock_);
    HRESULT success = E_NOTIMPL;
    bool answered = false;
    HRESULT failure = E_NOTIMPL;
    for (auto& seeking : Seekers()) {
      const HRESULT hr = call(seeking.Get());
      if (SUCCEEDED(hr)) {
        if (!answered) success = hr;
        // Later renderers are still called after a success, since each one has to receive the new
        // setting. Their failures do not show in the result once one has succeeded.
        answered = true;
      } else if (failure == E_NOTIMPL && hr != E_NOINTERFACE && hr != VFW_E_NOT_CONNECTED) {
        failure = hr;
      }
    }
    return answered ? success : failure;
  }

  // Recursive because public methods call each other and the locking helpers while holding it, as
  // SetPositions does with All and GetState.
  std::recursive_mutex lock_;
  std::vector<FilterEntry> filters_;
  ComPtr<IReferenceClock> clock_;
  FILTER_STATE state_ = State_Stopped;
  // Reference clock time at which stream time is 0; meaningful only while running.
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME pausedStreamTime_ = 0;

  std::mutex eventMutex_;
  std::condition_variable eventArrived_;
  std::deque<Event> events_;
  // Plain pointers without references, used only to compare identities. completed_ holds only
  // members of renderers_, so comparing the two sizes tells when all have finished.
  std::set<IBaseFilter*> renderers_;
  std::set<IBaseFilter*> completed_;
  bool completeSent_ = false;
  LONG_PTR window_ = 0;
  LONG message_ = 0;
  LONG_PTR instance_ = 0;
  GraphNotifyCallback callback_ = nullptr;
  void* callbackContext_ = nullptr;
};

}  // namespace

// Counts in units of 100 ns, so one second is 10,000,000 and 1.5 ms is 15,000. The steady clock
// does not jump when the system time is changed.
REFERENCE_TIME SteadyClockNow() {
  using Units = std::chrono::duration<REFERENCE_TIME, std::ratio<1, 10'000'000>>;
  return std::chrono::duration_cast<Units>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

CUnknown* CreateFilterGraph(IUnknown*, HRESULT* result) { return CFilterGraph::Create(nullptr, result); }

// Puts the graph and the mapper among the classes that CoCreateInstance can find.
// AMovieDllRegisterServer2 can make the mapper itself when registering, but when unregistering it
// depends on that lookup.
void RegisterBuiltInClasses() {
  AddBuiltInClass(CLSID_FilterGraph, &CreateFilterGraph);
  AddBuiltInClass(CLSID_FilterMapper2, &CreateFilterMapper);
  RegisterVideoRendererClass();
}

}  // namespace hlx::dshow
