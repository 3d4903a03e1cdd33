#include "app/playback/VRPlayer.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/playback/VRDirectShowOptraParts.h"
#include "app/shell/common/HalvistaCommon.h"
#include "platform/debug/Debug.h"
#include "platform/ui/MessagePoster.h"

namespace hlx::playback {

using hlx::com::ComPtr;
using hlx::com::GUID;
using hlx::dshow::AM_SEEKING_AbsolutePositioning;
using hlx::dshow::AM_SEEKING_NoPositioning;
using hlx::dshow::LONGLONG;
using hlx::dshow::OAFilterState;
using hlx::dshow::State_Paused;
using hlx::dshow::State_Running;
using hlx::dshow::State_Stopped;
using hlx::dshow::TIME_FORMAT_FRAME;
using hlx::dshow::TIME_FORMAT_MEDIA_TIME;

namespace {

// StatusMovie's answers.
constexpr std::int32_t kStatusNone = 0;
constexpr std::int32_t kStatusRunning = 3;
constexpr std::int32_t kStatusStopped = 4;
constexpr std::int32_t kStatusPaused = 5;
// The loader's report codes and the detail of a discarded graph.
constexpr std::int32_t kReportDiscarded = 2;
constexpr std::int32_t kReportLoaded = 3;
constexpr std::int32_t kReportNoFile = 4;
constexpr std::int32_t kDetailDiscarded = 4;
// The loader sets a reported request's done event right after it posted the
// report; this long it may take at most on a loaded machine.
constexpr std::uint32_t kReportedRequestBoundMs = 5'000;

void Trace(const std::string& text) { hlx::debug::Output("VRPlayer: " + text + "\n"); }

// The state without waiting (an intermediate state reads as its target).
HRESULT ReadState(hlx::dshow::IMediaControl* control, OAFilterState& state) {
  state = State_Stopped;
  return control->GetState(0, &state);
}

HRESULT SeekTo(hlx::dshow::IMediaSeeking* seeking, LONGLONG frame) {
  return seeking->SetPositions(&frame, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT Stop(hlx::dshow::IMediaControl* control) { return WaitForStateChange(control->Stop(), control); }

}  // namespace

// What a graph's filters and posted reports reach the player through. It
// outlives every graph that was handed to the player: the reports and the
// filter statuses hold it, and `player` is cleared (on the user-interface
// thread) when the player goes.
struct VRPlayer::Relay : std::enable_shared_from_this<Relay> {
  VRPlayer* player = nullptr;
};

// One loader report on its way to the user-interface thread. The relay is
// declared first so it outlives the graph the report may still own.
struct VRPlayer::LoadReport {
  std::shared_ptr<Relay> relay;
  std::u16string path;
  std::int32_t code = 0;
  std::int32_t detail = 0;
  bool hasValues = false;
  VRCalibValues values{};
  bool hasRecord = false;
  HLXOptraCalibResult record;
  std::unique_ptr<VRDirectShowGraph> graph;  // codes 2, 3, 4: the player's

  ~LoadReport() { DropGraph(std::move(graph)); }
};

VRPlayerInterfaces VRPlayerInterfaces::Of(const VRDirectShowGraph& graph) {
  VRPlayerInterfaces ifs;
  ifs.display = graph.DisplayControl();
  ifs.control = graph.Control();
  ifs.seeking = graph.Seeking();
  ifs.dev = graph.RawDevFilter();
  ifs.decompress = graph.RawDecompressFilter();
  if (VRDirectShowOptraParts* parts = graph.OptraParts()) ifs.optra = parts->optra;
  ifs.rawParser = graph.RawParserFilter();
  ifs.parser = graph.ParserFilter();
  ifs.lut = graph.LUTFilter();
  ifs.graph = true;
  return ifs;
}

VRPlayer& VRPlayer::GetInstance() {
  static VRPlayer player;
  return player;
}

VRPlayer::VRPlayer() : m_relay(std::make_shared<Relay>()), m_timeFormat(TIME_FORMAT_MEDIA_TIME) {
  m_relay->player = this;
}

VRPlayer::~VRPlayer() {
  // The loader first: a build it still runs ends (cancelled) and its report
  // goes to a player that is no more, which deletes its graph.
  if (m_loader) {
    m_loader->ClearQueue();
    m_loader->Cancel();
  }
  m_loader.reset();
  GiveUpGraph();
  m_unloader.reset();
  m_relay->player = nullptr;
}

void VRPlayer::SetWindows(VRVideoWindow videoWindow, hlx::ui::WindowId timecodeWindow) {
  m_videoWindow = videoWindow;
  m_timecodeWindow = timecodeWindow;
}

bool VRPlayer::Initialize(VRDSLoader::GraphFactory factory, VRDSLoader::HandOverSource handOver) {
  if (!m_unloader) m_unloader = VRDSUnloader::Create();
  if (!m_loader)
    m_loader = VRDSLoader::Create(this, m_videoWindow, m_timecodeWindow, std::move(factory), std::move(handOver));
  if (!m_unloader || !m_loader) Trace("the loader threads cannot be made");
  return m_unloader && m_loader;
}

// ---- opening and closing ----

void VRPlayer::OpenVideo(VRDSLoadRequest request, VideoAgent* sink) {
  ++m_openCloseSerial;
  m_sink = sink;
  if (m_graph) {
    // Installed means reported: the loader lets go of the request right
    // after posting the report, without this thread's help.
    if (m_doneEvent && !m_doneEvent->WaitWithTimeout(kReportedRequestBoundMs))
      Trace("the loader still held the shown clip's request after " + std::to_string(kReportedRequestBoundMs) +
            " ms; its graph goes all the same");
    GiveUpGraph();
  }
  if (!m_loader && !Initialize()) {
    m_doneEvent = nullptr;
    return;
  }
  request.statusCallback = &VRPlayer::ForwardFilterStatus;
  request.statusUser = m_relay.get();
  m_doneEvent = request.doneEvent;
  m_loader->AddNewVideoToLoad(request);
}

bool VRPlayer::CloseMovie() {
  const std::uint64_t serial = ++m_openCloseSerial;
  if (m_loader && m_doneEvent && !m_doneEvent->WaitWithTimeout(0)) {
    // A load is running or waiting. The waiting requests are dropped, and
    // the wait is for a close request of no clip behind them: the loader
    // takes it only once it has let go of the build in progress, and
    // reports it with code 4, which stays here. A close or open made by
    // posted work during the wait (a selection's notification, a rescan)
    // drops or overtakes this request in turn, which sets its done event
    // as well.
    m_loader->ClearQueue();
    m_loader->Cancel();
    VRDSLoadRequest close;
    close.statusCallback = &VRPlayer::ForwardFilterStatus;
    close.statusUser = m_relay.get();
    m_loader->AddNewVideoToLoad(close);
    // The build being let go may take a while to notice the cancel, and may
    // be showing the user a message meanwhile: the window stays alive.
    const CUSharedPtr<CUManualResetEvent> done = close.doneEvent;
    hlx::ui::WaitForEnd([done](int milliseconds) { return done->WaitWithTimeout(static_cast<std::uint32_t>(milliseconds)); },
                        std::chrono::milliseconds(m_closeBoundMs), "VRPlayer::CloseMovie: the loader letting go of its load");
    if (serial != m_openCloseSerial) {
      // That later open or close stands: its request is the one the player
      // follows now, and any graph it installed is the one to show.
      return false;
    }
  }
  // Any report of what was abandoned is stale from here on.
  m_doneEvent = nullptr;
  if (!m_graph) return false;
  GiveUpGraph();
  return true;
}

void VRPlayer::GiveUpGraph() {
  ClearInterfaces();
  if (!m_graph) return;
  m_graph->DeliverTerminateToRender();
  m_graph->Unload();
  m_graph.reset();
}

void VRPlayer::DropGraph(std::unique_ptr<VRDirectShowGraph> graph) {
  if (!graph) return;
  graph->Unload();
  graph.reset();
}

void VRPlayer::InstallGraph(std::unique_ptr<VRDirectShowGraph> graph, const VRPlayerInterfaces& interfaces) {
  {
    std::lock_guard hold(m_lock);
    m_ifs = interfaces;
    m_ifs.graph = graph != nullptr;
    m_timeFormat = TIME_FORMAT_MEDIA_TIME;  // a new graph's pins start there
  }
  m_graph = std::move(graph);
}

VRPlayerInterfaces VRPlayer::InterfacesOf(const VRDirectShowGraph& graph) { return VRPlayerInterfaces::Of(graph); }

HRESULT VRPlayer::ReconnectOptraFilter() { return m_graph ? m_graph->ReconnectOptraFilter() : E_FAIL; }

VRPlayerInterfaces VRPlayer::Interfaces() const {
  std::lock_guard hold(m_lock);
  return m_ifs;
}

void VRPlayer::ClearInterfaces() {
  std::lock_guard hold(m_lock);
  m_ifs = VRPlayerInterfaces();
  m_timeFormat = TIME_FORMAT_MEDIA_TIME;
}

bool VRPlayer::HasGraph() const { return m_graph != nullptr; }

// ---- reports ----

void VRPlayer::VideoLoadedCallbackStatus(const std::u16string& clipPath, std::int32_t code, std::int32_t detail,
                                         const VRCalibValues* values, const HLXOptraCalibResult* record,
                                         VRDirectShowGraph* graph) {
  auto report = std::make_shared<LoadReport>();
  report->relay = m_relay;
  report->path = clipPath;
  report->code = code;
  report->detail = detail;
  if (values) {
    report->hasValues = true;
    report->values = *values;
  }
  if (record) {
    report->hasRecord = true;
    report->record = *record;
  }
  // With codes 0 and 1 the loader keeps its graph; with the others it is
  // handed over (code 4 brings none from this loader).
  if (code == kReportDiscarded || code == kReportLoaded || code == kReportNoFile) report->graph.reset(graph);
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  const bool posted = poster && poster->PostTask([report] {
    if (VRPlayer* player = report->relay->player) player->TakeReport(*report);
  });
  // Without a user-interface thread nobody can take the graph: it goes with
  // the report, here.
  if (!posted) Trace("no user-interface thread for the report " + std::to_string(code));
}

void VRPlayer::TakeReport(LoadReport& report) {
  switch (report.code) {
    case kReportDiscarded:
      DropGraph(std::move(report.graph));
      PassOn(report, kReportDiscarded, report.detail);
      break;
    case kReportLoaded:
      if (!report.graph || !m_doneEvent || report.graph->Request().doneEvent.Get() != m_doneEvent.Get()) {
        // A newer request was handed on, or the clip was closed, after this
        // one was built: its graph is not kept.
        DropGraph(std::move(report.graph));
        PassOn(report, kReportDiscarded, kDetailDiscarded);
        break;
      }
      Install(report);
      break;
    case kReportNoFile:
      DropGraph(std::move(report.graph));
      // A request of no clip is only ever a close's own: the application
      // always names the clip it opens.
      if (report.path.empty()) break;
      PassOn(report, kReportNoFile, report.detail);
      break;
    default:
      PassOn(report, report.code, report.detail);
      break;
  }
}

void VRPlayer::Install(LoadReport& report) {
  GiveUpGraph();  // none is current: the open gave it up
  const VRPlayerInterfaces ifs = InterfacesOf(*report.graph);
  InstallGraph(std::move(report.graph), ifs);
  if (ifs.seeking) UseTimeFormat(ifs.seeking.Get(), TIME_FORMAT_FRAME);
  if (ifs.control) WaitForStateChange(ifs.control->Pause(), ifs.control.Get());
  PassOn(report, kReportLoaded, report.detail);
  if (m_pendingResumeFrame >= 1 && m_graph) {
    if (ifs.rawParser)
      ifs.rawParser->SetVideoStopped(false);
    else if (ifs.parser)
      ifs.parser->SetHoldVideo(0);
    SeekMovie(static_cast<std::int64_t>(m_pendingResumeFrame));
    m_pendingResumeFrame = 0;
  }
}

void VRPlayer::PassOn(const LoadReport& report, std::int32_t code, std::int32_t detail) {
  if (!m_sink) return;
  m_sink->VideoCallBackStatus(report.path, code, detail, report.hasValues ? report.values.data() : nullptr,
                              report.hasRecord ? report.record.status : -1);
}

void VRPlayer::ForwardFilterStatus(std::int32_t code, void* relay) {
  auto* target = static_cast<Relay*>(relay);
  if (!target) return;
  std::shared_ptr<Relay> keep = target->weak_from_this().lock();
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  if (!keep || !poster) return;
  poster->PostTask([keep, code] {
    VRPlayer* player = keep->player;
    if (player && player->m_sink) player->m_sink->RecordPlaybackError(std::u16string(), code, 0, 0);
  });
}

// ---- transport ----

HRESULT VRPlayer::UseTimeFormat(hlx::dshow::IMediaSeeking* seeking, const GUID& format) {
  {
    std::lock_guard hold(m_lock);
    if (m_timeFormat == format) return S_OK;
  }
  const HRESULT hr = seeking->SetTimeFormat(&format);
  if (SUCCEEDED(hr)) {
    std::lock_guard hold(m_lock);
    m_timeFormat = format;
  }
  return hr;
}

std::int32_t VRPlayer::PlayMovie() { return Play(Interfaces()); }

HRESULT VRPlayer::Play(const VRPlayerInterfaces& ifs) {
  if (!ifs.control || !ifs.seeking) return E_FAIL;
  hlx::dshow::IMediaControl* control = ifs.control.Get();
  OAFilterState state;
  HRESULT hr = ReadState(control, state);
  if (FAILED(hr)) return hr;
  hr = UseTimeFormat(ifs.seeking.Get(), TIME_FORMAT_FRAME);
  if (FAILED(hr)) return hr;
  LONGLONG current = 0, stop = 0;
  hr = ifs.seeking->GetPositions(&current, &stop);
  if (FAILED(hr)) return hr;
  if (current == stop) {
    // At the end: from the start, cued while stopped.
    SeekTo(ifs.seeking.Get(), 0);
    WaitForStateChange(control->StopWhenReady(), control);
    return WaitForStateChange(control->Run(), control);
  }
  if (current + 1 == stop) {
    SeekTo(ifs.seeking.Get(), 0);
    return WaitForStateChange(control->Run(), control);
  }
  if (state == State_Running) return Pause(ifs, true);
  return WaitForStateChange(control->Run(), control);
}

std::int32_t VRPlayer::PauseMovie(bool reseek) { return Pause(Interfaces(), reseek); }

HRESULT VRPlayer::Pause(const VRPlayerInterfaces& ifs, bool reseek) {
  if (!ifs.control) return E_FAIL;
  const HRESULT paused = WaitForStateChange(ifs.control->Pause(), ifs.control.Get());
  if (FAILED(paused) || !reseek) return paused;
  return Seek(ifs, 6, 0);
}

std::int32_t VRPlayer::StatusMovie() {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph || !ifs.control) return kStatusNone;
  OAFilterState state;
  if (FAILED(ReadState(ifs.control.Get(), state))) return kStatusNone;
  switch (state) {
    case State_Stopped:
      return kStatusStopped;
    case State_Paused:
      return kStatusPaused;
    case State_Running:
      return kStatusRunning;
    default:
      return kStatusNone;
  }
}

std::int32_t VRPlayer::SeekMovie(std::int32_t kind, std::int64_t frame) { return Seek(Interfaces(), kind, frame); }

HRESULT VRPlayer::Seek(const VRPlayerInterfaces& ifs, std::int32_t kind, std::int64_t frame) {
  if (!ifs.control || !ifs.seeking || !ifs.graph) return E_FAIL;
  OAFilterState state;
  ReadState(ifs.control.Get(), state);
  const HRESULT paused = Pause(ifs, false);
  if (kind < 0 || kind > 6) return paused;
  if ((kind == 0 || kind == 1) && FAILED(paused)) return paused;
  HRESULT hr = UseTimeFormat(ifs.seeking.Get(), TIME_FORMAT_FRAME);
  if (FAILED(hr)) return hr;
  LONGLONG current = 0, stop = 0;
  hr = ifs.seeking->GetPositions(&current, &stop);
  if (FAILED(hr)) return hr;
  LONGLONG target = current;
  switch (kind) {
    case 0:
      target = 0;
      break;
    case 1:
      target = stop;
      break;
    case 2:
      if (current <= 0) return S_OK;  // nothing before the first frame
      target = current - 1;
      break;
    case 3:
      if (current >= stop) return S_OK;  // nothing past the stop position
      target = current + 1;
      break;
    case 4:
    case 5:
      target = frame;
      break;
    default:
      break;  // 6: the shown frame again
  }
  if (kind != 6 && target == current) return S_OK;
  return SeekTo(ifs.seeking.Get(), target);
}

std::int32_t VRPlayer::SeekMovie(std::int64_t frame) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.control || !ifs.seeking || !ifs.graph) return E_FAIL;
  HRESULT hr = UseTimeFormat(ifs.seeking.Get(), TIME_FORMAT_FRAME);
  if (FAILED(hr)) return hr;
  LONGLONG current = 0, stop = 0;
  hr = ifs.seeking->GetPositions(&current, &stop);
  if (FAILED(hr)) return hr;
  if (frame == current) return S_OK;
  return SeekTo(ifs.seeking.Get(), frame);
}

HRESULT VRPlayer::GetPositions(LONGLONG* current, LONGLONG* stop, const GUID& timeFormat) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph || !current || !stop || !ifs.seeking) return E_FAIL;
  const HRESULT hr = UseTimeFormat(ifs.seeking.Get(), timeFormat);
  if (FAILED(hr)) return hr;
  return ifs.seeking->GetPositions(current, stop);
}

std::int32_t VRPlayer::GetPositions(std::int64_t& current, std::int64_t& stop) {
  return GetPositions(&current, &stop, TIME_FORMAT_FRAME);
}

void VRPlayer::RepaintVideo() {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.display) {
    Trace("no display control to repaint");
    return;
  }
  const HRESULT hr = ifs.display->RepaintVideo();
  if (FAILED(hr)) Trace("the repaint failed: " + std::to_string(hr));
}

// ---- settings ----

HRESULT VRPlayer::ReSeek(const VRPlayerInterfaces& ifs) {
  if (!ifs.control || !ifs.seeking || !ifs.graph) return E_FAIL;
  OAFilterState state;
  ReadState(ifs.control.Get(), state);
  HRESULT hr = Pause(ifs, false);
  if (FAILED(hr)) return hr;
  hr = UseTimeFormat(ifs.seeking.Get(), TIME_FORMAT_FRAME);
  if (FAILED(hr)) return hr;
  LONGLONG current = 0, stop = 0;
  hr = ifs.seeking->GetPositions(&current, &stop);
  if (FAILED(hr)) return hr;
  return SeekTo(ifs.seeking.Get(), current);
}

template <class Change>
void VRPlayer::Setting(Change&& change) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph) return;
  if (change(ifs)) ReSeek(ifs);
}

template <class Change>
HRESULT VRPlayer::SettingAroundState(const VRPlayerInterfaces& ifs, Change&& change) {
  hlx::dshow::IMediaControl* control = ifs.control.Get();
  OAFilterState state;
  const bool running = SUCCEEDED(ReadState(control, state)) && state == State_Running;
  if (!running) Stop(control);
  const HRESULT result = change() ? ReSeek(ifs) : S_OK;
  if (running) Play(Interfaces());
  return result;
}

template <class Change>
void VRPlayer::Reconfigure(const VRPlayerInterfaces& ifs, Change&& change) {
  if (ifs.control) Stop(ifs.control.Get());
  change();
  ReconnectOptraFilter();
  Pause(ifs, true);
}

bool VRPlayer::setDivisionMode(std::uint32_t division) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph) return false;
  if (ifs.optra) Reconfigure(ifs, [&] { ifs.optra->SetDecodeLevel(division); });
  return true;
}

bool VRPlayer::SetDecodeLevelFilter(std::int32_t level, std::uint32_t division) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph) {
    Trace("no graph for the decode level");
    return false;
  }
  if (!ifs.decompress && !ifs.dev && !ifs.optra) return true;
  Reconfigure(ifs, [&] {
    if (ifs.decompress) ifs.decompress->SetDecodeOption(static_cast<std::uint32_t>(level));
    if (ifs.dev) ifs.dev->SetDecodeLevel(level);
    if (ifs.optra) ifs.optra->SetDecodeLevel(division);
  });
  return true;
}

bool VRPlayer::SetLensMaskState(bool on) {
  if (!HasInstalledGraph()) return false;
  Setting([&](const VRPlayerInterfaces& ifs) { return ifs.optra && (ifs.optra->SetLensMaskState(on), true); });
  return true;
}

bool VRPlayer::SetWhiteBalanceFilter(const std::u16string& state) {
  bool done = false;
  Setting([&](const VRPlayerInterfaces& ifs) {
    if (!ifs.dev) return false;
    ifs.dev->SetWhiteBalance(HalvistaCommon::ConvertWBStateTextToEnum(state));
    done = true;
    return true;
  });
  return done;
}

template <class Call>
void VRPlayer::DevSetting(Call&& call) {
  Setting([&](const VRPlayerInterfaces& ifs) {
    if (!ifs.dev) return false;
    call(*ifs.dev.Get());
    return true;
  });
}

template <class Call>
void VRPlayer::OptraSetting(Call&& call) {
  Setting([&](const VRPlayerInterfaces& ifs) {
    if (!ifs.optra) return false;
    call(*ifs.optra.Get());
    return true;
  });
}

void VRPlayer::SetWBPointFilter(std::int64_t frame, std::int32_t x, std::int32_t y) {
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetWBPoint(frame, x, y); });
}
void VRPlayer::SetColorTempFilter(std::int32_t kelvin) {
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetColorTemp(kelvin); });
}
void VRPlayer::SetWBShiftFilter(float shift) {
  // The pane steps the shift in tenths, the development in halves: a step
  // within the same half develops nothing new and is not shown again.
  Setting([&](const VRPlayerInterfaces& ifs) { return ifs.dev && ifs.dev->SetWBShift(shift); });
}
void VRPlayer::SetBrightnessFilter(float brightness) {
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetBrightness(brightness); });
}
void VRPlayer::SetColorSpaceFilter(std::int32_t space) {
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetColorSpace(space); });
}
void VRPlayer::SetGammaFilter(std::int32_t gamma) {
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetGamma(gamma); });
}
void VRPlayer::SetISOSettingFilter(const std::u16string& setting) {
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetISOSetting(setting == u"Custom" ? 1 : 0); });
}
void VRPlayer::SetISOSpeedFilter(std::int32_t speed) {
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetISOSpeed(speed); });
}
void VRPlayer::SetNR(std::int32_t level) {
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetNR(level); });
}

void VRPlayer::SetSharpness2Parameters(std::int32_t on, std::int32_t strength, std::int32_t first,
                                       std::int32_t second) {
  Setting([&](const VRPlayerInterfaces& ifs) {
    if (!ifs.dev) return false;
    ifs.dev->SetSharpness(on == 1 ? strength : 0);
    ifs.dev->SetSharpnessParameter1(first);
    ifs.dev->SetSharpnessParameter2(second);
    return true;
  });
}

bool VRPlayer::SetChromaticState(bool on) {
  if (!HasInstalledGraph()) return false;
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetChromaticState(on); });
  return true;
}

bool VRPlayer::SetAmbientState(bool on) {
  if (!HasInstalledGraph()) return false;
  DevSetting([&](tvrflts::ICRawDevFilter& dev) { dev.SetAmbientState(on); });
  return true;
}

void VRPlayer::ExecuteQuickDevFilter(std::int32_t quick, std::int32_t ratio) {
  // A developer setting: nothing without the raw developer.
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph || !ifs.dev) return;
  if (quick == 1) ratio = 0;  // quick development always at full size
  if (ratio != 0) {
    Reconfigure(ifs, [&] {
      // The view ratio's division for the transform, its decode level for
      // the raw filters.
      const int division = HalvistaCommon::ConvertMovieResizeModeToSizeDivision(ratio);
      const int level = HalvistaCommon::ConvertRatioValueToEnum(ratio);
      if (ifs.optra) ifs.optra->SetDecodeLevel(static_cast<std::uint32_t>(division));
      if (ifs.decompress) ifs.decompress->SetDecodeOption(static_cast<std::uint32_t>(level));
      ifs.dev->SetDecodeLevel(level);
      ifs.dev->SetQuickDevelop(quick);
    });
  } else {
    ifs.dev->SetQuickDevelop(quick);
  }
  ReSeek(ifs);
}

std::int32_t VRPlayer::SetLUTMode(std::int32_t mode) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph || !ifs.control || !ifs.lut) return S_FALSE;
  return SettingAroundState(ifs, [&] {
    ifs.lut->SetLutMode(mode != 0);
    return true;
  });
}

void VRPlayer::SetEquirectangularConversion(bool on) {
  OptraSetting([&](tvrflts::ITVROptraFilter& optra) { optra.SetEquirectangularConversion(on); });
}
void VRPlayer::SetEquirectangularConversion2D(bool on) {
  OptraSetting([&](tvrflts::ITVROptraFilter& optra) { optra.SetEquirectangularConversion2D(on); });
}
void VRPlayer::SetParallaxCorrection(bool on) {
  OptraSetting([&](tvrflts::ITVROptraFilter& optra) { optra.SetCalibrationCorrectionFlag(on); });
}

void VRPlayer::SetManualHorizontalCorrectionParams(const std::array<std::int32_t, 3>& panTiltRoll) {
  // Re-seek only when the transform took a new value.
  Setting([&](const VRPlayerInterfaces& ifs) { return ifs.optra && ifs.optra->SetParamMHCr(panTiltRoll.data()); });
}

void VRPlayer::SetAutoHorizontalCorrectionTilt(bool on) {
  OptraSetting([&](tvrflts::ITVROptraFilter& optra) { optra.SetAutoHorizontalCorrectionTiltFlag(on); });
}
void VRPlayer::SetAutoHorizontalCorrectionRoll(bool on) {
  OptraSetting([&](tvrflts::ITVROptraFilter& optra) { optra.SetAutoHorizontalCorrectionRollFlag(on); });
}

bool VRPlayer::SetLensImageAdjust(bool on) {
  if (!HasInstalledGraph()) return false;
  OptraSetting([&](tvrflts::ITVROptraFilter& optra) { optra.SetLensImageAdjustState(on); });
  return true;
}

bool VRPlayer::ApplyOptraStab(bool on, std::int32_t correction, std::int32_t mode) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.optra || !ifs.control) return false;
  SettingAroundState(ifs, [&] { return ifs.optra->ApplyOptraStab(on, correction, mode); });
  return true;
}

void VRPlayer::SetFormatOutputChange(bool format, bool equirectangular, std::int32_t lensKind, bool lensAdjust) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph || !ifs.optra) {
    Trace("no transform filter for the output format");
    return;
  }
  Reconfigure(ifs, [&] {
    if (lensKind == 3) {
      ifs.optra->SetVRFormatOutput2DTransformType(format, equirectangular);
    } else {
      ifs.optra->SetVRFormatOutputTransformType(format, lensKind == 2 ? true : equirectangular);
      if (format) ifs.optra->SetLensImageAdjustState(lensAdjust);
    }
  });
}

void VRPlayer::SetTrimmingImageType(std::int32_t imageType, bool lensAdjust) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph || !ifs.optra) {
    Trace("no transform filter for the trimming");
    return;
  }
  Reconfigure(ifs, [&] {
    ifs.optra->Set3DSBSEStereoscopicImageType(imageType);
    ifs.optra->SetLensImageAdjustState(lensAdjust);
  });
}

void VRPlayer::ApplyChangeProcessor(const OptraProcessorChoice& processor) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph || (!ifs.dev && !ifs.optra)) {
    Trace("no filter for the processor choice");
    return;
  }
  Reconfigure(ifs, [&] {
    if (ifs.dev)
      ifs.dev->UpdateProcessRef(&processor);
    else
      Trace("no raw developer for the processor choice");
    if (ifs.optra)
      ifs.optra->UpdateProcessor(&processor);
    else
      Trace("no transform filter for the processor choice");
  });
}

bool VRPlayer::GetPendingSeekFrame(std::int64_t& frame) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.graph || !ifs.seeking) return false;
  if (FAILED(UseTimeFormat(ifs.seeking.Get(), TIME_FORMAT_FRAME))) return false;
  LONGLONG current = 0, stop = 0;
  if (FAILED(ifs.seeking->GetPositions(&current, &stop))) return false;
  frame = current;
  return true;
}

bool VRPlayer::ConvertPointerCoordinates(std::int64_t& frame, std::uint32_t x, std::uint32_t y, double& outX,
                                         double& outY) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.optra) return false;
  if (ifs.seeking && SUCCEEDED(UseTimeFormat(ifs.seeking.Get(), TIME_FORMAT_FRAME))) {
    LONGLONG current = 0, stop = 0;
    if (SUCCEEDED(ifs.seeking->GetPositions(&current, &stop))) {
      // The stop position is past the last frame: the point is on the one
      // before it.
      frame = current == stop ? std::max<LONGLONG>(stop - 1, 0) : current;
    }
  }
  return ifs.optra->ConvertPointerCoordinates(static_cast<std::uint64_t>(std::max<std::int64_t>(frame, 0)), x, y, &outX,
                                              &outY);
}

bool VRPlayer::GetOptralImageSize(std::uint32_t& width, std::uint32_t& height) {
  const VRPlayerInterfaces ifs = Interfaces();
  width = height = 0;
  if (!ifs.optra) {
    Trace("no transform filter for the image size");
    return false;
  }
  ifs.optra->GetOptralImageSize(&width, &height);
  return true;
}

bool VRPlayer::TransformPoint(std::int32_t x, std::int32_t y, std::int32_t& outX, std::int32_t& outY) {
  const VRPlayerInterfaces ifs = Interfaces();
  if (!ifs.dev) {
    Trace("no raw developer for the point");
    return false;
  }
  ifs.dev->TransformPoint(x, y, &outX, &outY);
  return true;
}

bool VRPlayer::HasInstalledGraph() const {
  std::lock_guard hold(m_lock);
  return m_ifs.graph;
}

}  // namespace hlx::playback
