#pragma once
// The interfaces of the filter-graph layer. Filters, pins, samples and the
// graph reach each other only through these, found by identifier.
#include <string>
#include <vector>

#include "platform/dshow/MediaType.h"
#include "platform/dshow/Types.h"

namespace hlx::dshow {

class IBaseFilter;
class IFilterGraph;
class IMemAllocator;

// AM_SAMPLE2_PROPERTIES as laid out in 64 bytes.
struct AM_SAMPLE2_PROPERTIES {
  DWORD cbData = 0;  // bytes of this record the caller fills or wants
  DWORD dwTypeSpecificFlags = 0;
  DWORD dwSampleFlags = 0;
  LONG lActual = 0;
  REFERENCE_TIME tStart = 0;
  REFERENCE_TIME tStop = 0;
  DWORD dwStreamId = 0;
  MediaType* pMediaType = nullptr;  // not taken by SetProperties
  BYTE* pbBuffer = nullptr;
  LONG cbBuffer = 0;
};

class IMediaSample : public virtual IUnknown {
 public:
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual LONG GetSize() = 0;
  // S_OK with both times, VFW_S_NO_STOP_TIME with the start only (the stop
  // is then start + 1), VFW_E_SAMPLE_TIME_NOT_SET without times.
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  // A null start clears both times; a null stop keeps the start only.
  virtual HRESULT SetTime(const REFERENCE_TIME* start, const REFERENCE_TIME* stop) = 0;
  virtual HRESULT IsSyncPoint() = 0;  // S_OK or S_FALSE, like the other flags
  virtual HRESULT SetSyncPoint(bool value) = 0;
  virtual HRESULT IsPreroll() = 0;
  virtual HRESULT SetPreroll(bool value) = 0;
  virtual LONG GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(LONG length) = 0;  // VFW_E_BUFFER_OVERFLOW above GetSize
  // A new copy of the type the sample changes to, or S_FALSE and null.
  virtual HRESULT GetMediaType(MediaType** type) = 0;
  virtual HRESULT SetMediaType(const MediaType* type) = 0;
  virtual HRESULT IsDiscontinuity() = 0;
  virtual HRESULT SetDiscontinuity(bool value) = 0;
};

class IMediaSample2 : public IMediaSample {
 public:
  virtual HRESULT GetProperties(DWORD size, BYTE* properties) = 0;
  virtual HRESULT SetProperties(DWORD size, const BYTE* properties) = 0;
};

class IMemAllocator : public virtual IUnknown {
 public:
  virtual HRESULT SetProperties(const ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT Commit() = 0;
  virtual HRESULT Decommit() = 0;
  // Waits for a free buffer; VFW_E_NOT_COMMITTED when the allocator is not
  // (or no longer) committed.
  virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop, DWORD flags) = 0;
  virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

class IReferenceClock : public virtual IUnknown {
 public:
  // 100-ns units of a clock that runs steadily with real time.
  virtual HRESULT GetTime(REFERENCE_TIME* time) = 0;
};

struct PIN_INFO {
  IBaseFilter* pFilter = nullptr;  // with a reference
  PIN_DIRECTION dir = PINDIR_INPUT;
  std::u16string achName;
};

class IPin : public virtual IUnknown {
 public:
  // Output pins: connect to `receiver`, with `type` (may be null or partial)
  // limiting what is tried.
  virtual HRESULT Connect(IPin* receiver, const MediaType* type) = 0;
  // Input pins: accept a connection offered by `connector`.
  virtual HRESULT ReceiveConnection(IPin* connector, const MediaType& type) = 0;
  virtual HRESULT Disconnect() = 0;
  virtual HRESULT ConnectedTo(IPin** pin) = 0;  // VFW_E_NOT_CONNECTED when free
  virtual HRESULT ConnectionMediaType(MediaType* type) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
  virtual HRESULT QueryAccept(const MediaType& type) = 0;
  // Every type the pin offers, in order of preference.
  virtual HRESULT EnumMediaTypes(std::vector<MediaType>* types) = 0;
  virtual HRESULT EndOfStream() = 0;
  virtual HRESULT BeginFlush() = 0;
  virtual HRESULT EndFlush() = 0;
  virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

class IMemInputPin : public virtual IUnknown {
 public:
  virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* allocator, bool readOnly) = 0;
  virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  virtual HRESULT ReceiveCanBlock() = 0;
};

class IQualityControl : public virtual IUnknown {
 public:
  virtual HRESULT Notify(IBaseFilter* sender, Quality quality) = 0;
  virtual HRESULT SetSink(IQualityControl* sink) = 0;
};

struct FILTER_INFO {
  std::u16string achName;
  IFilterGraph* pGraph = nullptr;  // with a reference
};

class IMediaFilter : public virtual IUnknown {
 public:
  virtual HRESULT GetClassID(CLSID* clsid) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  // `start` is the reference-clock time of stream time 0.
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  virtual HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
  virtual HRESULT SetSyncSource(IReferenceClock* clock) = 0;
  virtual HRESULT GetSyncSource(IReferenceClock** clock) = 0;
};

class IBaseFilter : public IMediaFilter {
 public:
  virtual HRESULT EnumPins(std::vector<ComPtr<IPin>>* pins) = 0;
  virtual HRESULT FindPin(const char16_t* id, IPin** pin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
  // The graph is not referenced by the filter (it owns the filter).
  virtual HRESULT JoinFilterGraph(IFilterGraph* graph, const char16_t* name) = 0;
};

class IMediaEventSink : public virtual IUnknown {
 public:
  virtual HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

class IFilterGraph : public virtual IUnknown {
 public:
  virtual HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
  virtual HRESULT EnumFilters(std::vector<ComPtr<IBaseFilter>>* filters) = 0;
  virtual HRESULT FindFilterByName(const char16_t* name, IBaseFilter** filter) = 0;
  virtual HRESULT ConnectDirect(IPin* output, IPin* input, const MediaType* type) = 0;
  // Breaks the connection of `pin` and makes it again, negotiating anew.
  virtual HRESULT Reconnect(IPin* pin) = 0;
  virtual HRESULT Disconnect(IPin* pin) = 0;
  virtual HRESULT SetDefaultSyncSource() = 0;
};

class IGraphBuilder : public IFilterGraph {
 public:
  // A direct connection of the two pins (no filters are inserted).
  virtual HRESULT Connect(IPin* output, IPin* input) = 0;
};

class IMediaControl : public virtual IUnknown {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // VFW_S_STATE_INTERMEDIATE while a renderer still waits for its first
  // sample after `timeoutMs`.
  virtual HRESULT GetState(LONG timeoutMs, OAFilterState* state) = 0;
  virtual HRESULT StopWhenReady() = 0;
};

class IMediaSeeking : public virtual IUnknown {
 public:
  virtual HRESULT GetCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT CheckCapabilities(DWORD* capabilities) = 0;
  virtual HRESULT IsFormatSupported(const GUID* format) = 0;
  virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
  virtual HRESULT GetTimeFormat(GUID* format) = 0;
  virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
  virtual HRESULT SetTimeFormat(const GUID* format) = 0;
  virtual HRESULT GetDuration(LONGLONG* duration) = 0;
  virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
  virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
  virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                    const GUID* sourceFormat) = 0;
  virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) = 0;
  virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
  virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
  virtual HRESULT SetRate(double rate) = 0;
  virtual HRESULT GetRate(double* rate) = 0;
  virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;
};

// The graph calls this when it queues an event and a window was named
// (it never posts itself): the program posts `message` to `window`.
using GraphNotifyCallback = void (*)(void* context, LONG_PTR window, LONG message, LONG_PTR instance);

class IMediaEventEx : public virtual IUnknown {
 public:
  // E_ABORT when no event arrives within `timeoutMs`.
  virtual HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) = 0;
  virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
  // A zero window stops the notifications.
  virtual HRESULT SetNotifyWindow(LONG_PTR window, LONG message, LONG_PTR instance) = 0;
  virtual HRESULT SetNotifyCallback(GraphNotifyCallback callback, void* context) = 0;
};

class IFileSourceFilter : public virtual IUnknown {
 public:
  virtual HRESULT Load(const char16_t* fileName, const MediaType* type) = 0;
  virtual HRESULT GetCurFile(std::u16string* fileName, MediaType* type) = 0;
};

}  // namespace hlx::dshow
