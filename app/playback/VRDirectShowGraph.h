#pragma once
// The filter graph that plays one clip in the main window. Built on the
// loader thread from a VRDSLoadRequest, handed to the playback service,
// driven through the playback filters' own interfaces and finally unloaded
// and deleted.
//
// Every filter of the library comes from CoCreateInstance of its class (the
// library is a registered in-process server the program never links); the
// video renderer, the graph and the audio renderer are the filter-graph
// layer's own classes. Raw movies are the clips whose last path component
// ends in ".KRX" (any case), MP4 movies every other path.
//
// Messages: 40808 (graph event) to the video window and 40807 (time code,
// the event record as payload) to the time-code window through the process
// poster; 40818 (the clip cannot be opened) to the main window.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/playback/CUICustomPresenter.h"
#include "app/playback/VRDSLoadRequest.h"
#include "libs/filters/CMovieDecodeFilter.h"
#include "libs/filters/CRawDecompressFilter.h"
#include "libs/filters/CRawDevelopFilter.h"
#include "libs/filters/CRawParseFilter.h"
#include "libs/filters/TVRLUTFilter.h"
#include "libs/filters/TVRParseFilter.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "libs/optra/dll/HLXOptraIF.h"
#include "platform/audio/AudioRenderer.h"
#include "platform/dshow/Interfaces.h"
#include "platform/dshow/VideoPresenter.h"
#include "platform/ui/MessagePoster.h"

namespace hlx::playback {

using hlx::dshow::IBaseFilter;
using hlx::dshow::IGraphBuilder;
using hlx::dshow::IMediaControl;
using hlx::dshow::IMediaEventEx;
using hlx::dshow::IMediaSeeking;
using hlx::dshow::IPin;
using hlx::dshow::PIN_DIRECTION;
using tvrflts::RawHeaderEntry;

inline constexpr std::uint32_t kVRMsgTimecode = 40807;
inline constexpr std::uint32_t kVRMsgGraphEvent = 40808;

// The window the renderer draws into: its surface, and its id for the
// graph's event messages.
struct VRVideoWindow {
  hlx::dshow::IVideoSurface* surface = nullptr;
  hlx::ui::WindowId id = hlx::ui::kNoWindow;
};

// The calibration values and record of one calibration (neutral: zero
// values, status -1 and four -1.0).
using VRCalibValues = std::array<double, 8>;
HLXOptraCalibResult NeutralCalibRecord();

// Decode levels the filters take: 2 and 4 stay, anything else is 1.
std::uint32_t NormalisedDecodeLevel(std::uint32_t level);
// The development mode of a raw clip's settings (1 full, 2 quick).
std::uint32_t DevelopmentMode(const VRRAWDevelopSetting& setting);
// True when the path's last component ends in ".KRX", without regard to
// case.
bool IsRawClipPath(const std::u16string& path);

// Pin functions.
// Among the filter's pins of `direction`, skips the first `skip`, then the
// first that is not connected; E_POINTER without a filter, E_FAIL when none.
HRESULT GetUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin, int skip = 0);
// The first free output pin offering a type of `majorType`; E_FAIL when none.
HRESULT FindOutputPinByMajorType(IBaseFilter* filter, IPin** pin, const GUID& majorType);
// The upstream filter's first free output pin to the downstream filter's
// first free input pin that takes it.
HRESULT ConnectFilters(IGraphBuilder* graph, IBaseFilter* upstream, IBaseFilter* downstream);
// With S_FALSE, asks the state (200 ms) until it is no longer intermediate,
// sleeping 20 ms between, at most five more times; then gives up with
// VFW_S_STATE_INTERMEDIATE. Any other result is returned unchanged.
HRESULT WaitForStateChange(HRESULT result, IMediaControl* control);

class VRDirectShowCalibEntry;
struct VRDirectShowOptraParts;

class VRDirectShowGraph {
 public:
  VRDirectShowGraph(const VRDSLoadRequest& request, VRVideoWindow videoWindow, hlx::ui::WindowId timecodeWindow);
  virtual ~VRDirectShowGraph();
  VRDirectShowGraph(const VRDirectShowGraph&) = delete;
  VRDirectShowGraph& operator=(const VRDirectShowGraph&) = delete;

  // Builds the graph (the cancel flag is only read). False when a step
  // failed; the filters already added stay until Unload.
  virtual bool LoadMovie(const std::atomic<bool>* cancel, VRDSStatusCallback callback, void* user);
  // Grabs real frames of the built, not running graph, calibrates the
  // optical transform on them and installs the best result. The return
  // value carries nothing (false).
  virtual bool CalibOptra(VRCalibValues& values, HLXOptraCalibResult& record, const std::atomic<bool>* cancel);
  // 0 when already unloaded, else the stop result.
  virtual HRESULT Unload();
  void DeliverTerminateToRender();
  HRESULT ReconnectOptraFilter();

  // For the playback service and the tests.
  const VRDSLoadRequest& Request() const { return m_request; }
  bool IsRaw() const { return m_raw; }
  bool HasAudio() const { return m_hasAudio; }
  bool HasAudioDevice() const { return m_audioDevice; }
  bool IsUnloaded() const { return m_unloaded; }
  IGraphBuilder* Graph() const { return m_graph.Get(); }
  IMediaControl* Control() const { return m_control.Get(); }
  IMediaSeeking* Seeking() const { return m_seeking.Get(); }
  IMediaEventEx* Events() const { return m_events.Get(); }
  hlx::dshow::IMFVideoDisplayControl* DisplayControl() const { return m_display.Get(); }
  hlx::dshow::IBasicAudio* BasicAudio() const { return m_basicAudio.Get(); }
  IPin* RendererInputPin() const { return m_rendererPin.Get(); }
  tvrflts::ITVRParserFilter* ParserFilter() const { return m_parserIf.Get(); }
  tvrflts::IMoveiDecodeFilter* MovieDecodeFilter() const { return m_decodeIf.Get(); }
  tvrflts::ITVRLUTFilter* LUTFilter() const { return m_lutIf.Get(); }
  tvrflts::ICRawParserFilter* RawParserFilter() const { return m_rawParserIf.Get(); }
  tvrflts::IRawDecompressFilter* RawDecompressFilter() const { return m_decompressIf.Get(); }
  tvrflts::ICRawDevFilter* RawDevFilter() const { return m_devIf.Get(); }
  ICUICustomPresenter* Presenter() const { return m_presenter.Get(); }
  IBaseFilter* AudioDecoder() const { return m_audioDecoder.Get(); }
  IBaseFilter* AudioRenderer() const { return m_audioRenderer.Get(); }
  IBaseFilter* OptraFilter() const { return m_optraFilter.Get(); }
  IBaseFilter* TimecodeRenderer() const { return m_timecodeRenderer.Get(); }
  IBaseFilter* VideoRenderer() const { return m_renderer.Get(); }
  VRDirectShowOptraParts* OptraParts() const { return m_optraParts.get(); }
  const BasicTimecodeInfo& TimecodeInfo() const { return m_timecodeInfo; }
  const std::array<RawHeaderEntry, 3>& HeaderEntries() const { return m_entries; }

  // The calibration entry of the optical-transform filter; tests put a
  // scripted one in its place (null restores the filter's).
  void SetCalibEntry(VRDirectShowCalibEntry* entry) { m_calibOverride = entry; }
  VRDirectShowCalibEntry* CalibEntry();

 private:
  bool BuilVRDirectShowGraph(VROptraSetting optra, VRRAWDevelopSetting develop, OptraProcessorChoice processor,
                             KrxSdkFunc sdk, std::int32_t resumeFrame, std::int32_t calibrate,
                             const std::atomic<bool>* cancel);
  bool CreateGraphBuilder();
  HRESULT CreateFilter(const GUID& clsid, hlx::com::ComPtr<IBaseFilter>& filter, const char16_t* name);
  bool AddParserFilter(const KrxSdkFunc& sdk, std::int32_t resumeFrame);
  bool AddDecoderFilter(const VROptraSetting& optra, const VRRAWDevelopSetting& develop, const KrxSdkFunc& sdk);
  bool AddDevelopFilter(const VROptraSetting& optra, const VRRAWDevelopSetting& develop,
                        const OptraProcessorChoice& processor, const KrxSdkFunc& sdk, std::int32_t calibrate);
  bool AddLUTFilter();
  bool AddRendererFilter();
  bool AddAudioDecoderFilter();
  bool AddAudioRenderFilter();
  void DropAudioFilters();
  bool SetupVideoDisplay(const std::atomic<bool>* cancel);
  void ReleaseDiagnosticTexts();
  void ReportOpenFailure();

  // In the optical-transform part.
  bool AddOptraFilter(const VROptraSetting& optra, const OptraProcessorChoice& processor, std::int32_t calibrate);
  bool AddTimeCodeRenderFilter();
  void StopOptraThread();
  void ReleaseOptraParts();
  void ForwardDevelopedSize(std::uint32_t width, std::uint32_t height);
  void StoreOptraDecodeLevel(std::uint32_t level);

  static void FilterStatus(std::int32_t code, std::int64_t graph);
  static void ParserStatus(std::uint32_t code, void* graph);
  static void PresenterStatus(std::int64_t code, std::int64_t graph);
  static void DevelopedSize(std::int64_t graph, std::uint32_t width, std::uint32_t height, std::uint32_t again);
  static void GraphNotify(void* graph, hlx::dshow::LONG_PTR window, hlx::dshow::LONG message,
                          hlx::dshow::LONG_PTR instance);
  void Status(std::int32_t code);

  VRDSLoadRequest m_request;
  std::u16string m_clipPath;
  VRVideoWindow m_videoWindow;
  hlx::ui::WindowId m_timecodeWindow;
  bool m_raw = false;
  bool m_unloaded = false;
  bool m_hasAudio = true;
  bool m_audioDevice = false;
  BasicTimecodeInfo m_timecodeInfo;
  std::vector<std::vector<std::uint8_t>> m_parameterSets;
  std::vector<std::vector<std::uint8_t>> m_audioConfigs;
  std::array<RawHeaderEntry, 3> m_entries{};

  std::mutex m_callbackLock;  // the callback and user pointer, read on filter threads
  VRDSStatusCallback m_callback = nullptr;
  void* m_callbackUser = nullptr;

  hlx::com::ComPtr<IGraphBuilder> m_graph;
  hlx::com::ComPtr<IBaseFilter> m_parser, m_decoder, m_developer, m_lut, m_optraFilter, m_renderer,
      m_timecodeRenderer, m_audioDecoder, m_audioRenderer;
  hlx::com::ComPtr<IPin> m_parserTimecodePin, m_parserAudioPin, m_decoderVideoPin, m_videoPin, m_optraOutputPin,
      m_rendererPin, m_audioDecoderOutputPin;
  hlx::com::ComPtr<ICUICustomPresenter> m_presenter;
  hlx::com::ComPtr<tvrflts::ITVRParserFilter> m_parserIf, m_parserIf2;
  hlx::com::ComPtr<tvrflts::IMoveiDecodeFilter> m_decodeIf;
  hlx::com::ComPtr<tvrflts::ITVRLUTFilter> m_lutIf;
  hlx::com::ComPtr<tvrflts::ICRawParserFilter> m_rawParserIf;
  hlx::com::ComPtr<tvrflts::IRawDecompressFilter> m_decompressIf;
  hlx::com::ComPtr<tvrflts::ICRawDevFilter> m_devIf;
  hlx::com::ComPtr<hlx::dshow::IMFVideoDisplayControl> m_display;
  hlx::com::ComPtr<hlx::dshow::IQualProp> m_qualProp;
  hlx::com::ComPtr<IMediaControl> m_control;
  hlx::com::ComPtr<IMediaSeeking> m_seeking;
  hlx::com::ComPtr<IMediaEventEx> m_events;
  hlx::com::ComPtr<hlx::dshow::IBasicAudio> m_basicAudio;

  std::unique_ptr<VRDirectShowOptraParts> m_optraParts;
  std::mutex m_optraLock;  // the developer's size callback may come before the filter exists
  VRDirectShowCalibEntry* m_calibOverride = nullptr;
};

}  // namespace hlx::playback
