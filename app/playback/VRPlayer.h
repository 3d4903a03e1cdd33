#pragma once
// The one playback service of video mode. The shell's controllers and the
// movie view open and close clips through it, play, pause, step and seek,
// and change the per-clip settings while a clip is shown: each call becomes
// calls on the current playback graph and its filters' own interfaces, and
// after a setting change the paused graph is sought to the frame it shows
// so that the frame is processed again with the new value (the re-seek).
//
// Threads: every operation runs on the user-interface thread. The loader's
// reports arrive on its thread and are only handed on from there: the
// poster runs them on the user-interface thread, which alone installs,
// replaces and gives up the current graph and its interfaces. A report for
// a request older than the newest one handed to the loader is stale: its
// graph is deleted, never installed. The interfaces are copied under a lock
// for each call, so the movie view's picker thread may map points and set
// the white-balance point too.
//
// Positions are frames: before any position call the seeking interface is
// switched to the frame format when the cache says otherwise. Every state
// change is completed with WaitForStateChange (at most about 1.3 s).
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/playback/VRDSLoadRequest.h"
#include "app/playback/VRDSLoader.h"
#include "app/playback/VRDirectShowGraph.h"
#include "app/shell/seams/VRAgents.h"
#include "app/shell/seams/VRPlayerControl.h"
#include "libs/filters/TVROptraFilter.h"

namespace hlx::playback {

// The interfaces of a graph that the player drives; any may be absent.
struct VRPlayerInterfaces {
  hlx::com::ComPtr<hlx::dshow::IMFVideoDisplayControl> display;
  hlx::com::ComPtr<hlx::dshow::IMediaControl> control;
  hlx::com::ComPtr<hlx::dshow::IMediaSeeking> seeking;
  hlx::com::ComPtr<tvrflts::ICRawDevFilter> dev;
  hlx::com::ComPtr<tvrflts::IRawDecompressFilter> decompress;
  hlx::com::ComPtr<tvrflts::ITVROptraFilter> optra;
  hlx::com::ComPtr<tvrflts::ICRawParserFilter> rawParser;
  hlx::com::ComPtr<tvrflts::ITVRParserFilter> parser;
  hlx::com::ComPtr<tvrflts::ITVRLUTFilter> lut;
  bool graph = false;  // copied from a current graph

  static VRPlayerInterfaces Of(const VRDirectShowGraph& graph);
};

class VRPlayer : public VRDSLoaderCaller, public VRPlayerControl {
 public:
  // The process's player, made on first use and destroyed at process exit.
  static VRPlayer& GetInstance();

  // A player of its own (the process uses GetInstance).
  VRPlayer();
  ~VRPlayer() override;
  VRPlayer(const VRPlayer&) = delete;
  VRPlayer& operator=(const VRPlayer&) = delete;

  // --- Start-up (user-interface thread) ---
  // The windows the graphs draw into and post time codes to; before
  // Initialize.
  void SetWindows(VRVideoWindow videoWindow, hlx::ui::WindowId timecodeWindow);
  // First call only: makes the unloader and the loader, whose caller the
  // player is (drawing needs no process-wide factories or device here).
  // Without a factory the graphs are VRDirectShowGraph; without a hand-over
  // source the process's open queue is asked. False when a thread cannot
  // be made.
  bool Initialize(VRDSLoader::GraphFactory factory = nullptr, VRDSLoader::HandOverSource handOver = nullptr);
  // The frame the next loaded clip returns to (0 for none); the shell sets
  // it before it reloads a clip.
  void SetPendingResumeFrame(std::int32_t frame) { m_pendingResumeFrame = frame; }
  std::int32_t PendingResumeFrame() const { return m_pendingResumeFrame; }

  // --- Opening and closing (user-interface thread) ---
  // Gives up the current graph (after the previous request's load has let
  // go of it) and hands a copy of the request to the loader; the sink gets
  // every report of it.
  void OpenVideo(VRDSLoadRequest request, VideoAgent* sink);
  // Abandons what the loader has, waits until it has let go of the last
  // request and gives up the current graph. False when none was current,
  // or when posted work run during the wait opened or closed a clip itself
  // (that later call's state stands). The wait is bounded by the close
  // bound: past it the trace tells of it and the close goes on; the load's
  // late report then only deletes its graph.
  bool CloseMovie();
  static constexpr std::chrono::milliseconds kDefaultCloseBound{20'000};
  void SetCloseBound(std::chrono::milliseconds bound) { m_closeBoundMs = bound.count(); }
  // Null until Initialize made it.
  VRDSLoader* Loader() const { return m_loader.get(); }

  // --- Reports ---
  // Loader thread: hands the report to the user-interface thread.
  void VideoLoadedCallbackStatus(const std::u16string& clipPath, std::int32_t code, std::int32_t detail,
                                 const VRCalibValues* values, const HLXOptraCalibResult* record,
                                 VRDirectShowGraph* graph) override;
  // The status callback of every filter (any thread); `relay` is the
  // request's user pointer, which the player sets.
  static void ForwardFilterStatus(std::int32_t code, void* relay);

  // --- Transport (results are HRESULTs) ---
  std::int32_t PlayMovie() override;
  std::int32_t PauseMovie(bool reseek) override;
  // 0 without a graph or state, 4 stopped, 5 paused, 3 running.
  std::int32_t StatusMovie() override;
  // Kind 0 frame 0, 1 the stop position, 2 one back, 3 one forward, 4 and 5
  // the frame, 6 the shown frame again; pauses first.
  std::int32_t SeekMovie(std::int32_t kind, std::int64_t frame) override;
  std::int32_t SeekMovie(std::int64_t frame) override;
  HRESULT GetPositions(hlx::dshow::LONGLONG* current, hlx::dshow::LONGLONG* stop, const hlx::com::GUID& timeFormat);
  std::int32_t GetPositions(std::int64_t& current, std::int64_t& stop) override;
  // Failures are traced only.
  void RepaintVideo() override;

  // --- Settings of the shown clip (re-seek after the call) ---
  bool setDivisionMode(std::uint32_t division);
  // The raw clip's decode level (decompress and developer) and the
  // transform's division; false without a graph.
  bool SetDecodeLevelFilter(std::int32_t level, std::uint32_t division);
  bool SetLensMaskState(bool on);
  bool SetWhiteBalanceFilter(const std::u16string& state);
  void SetWBPointFilter(std::int64_t frame, std::int32_t x, std::int32_t y);
  void SetColorTempFilter(std::int32_t kelvin);
  void SetWBShiftFilter(float shift);
  void SetBrightnessFilter(float brightness);
  void SetColorSpaceFilter(std::int32_t space);
  void SetGammaFilter(std::int32_t gamma);
  void ExecuteQuickDevFilter(std::int32_t quick, std::int32_t ratio);
  std::int32_t SetLUTMode(std::int32_t mode) override;
  void SetEquirectangularConversion(bool on);
  void SetEquirectangularConversion2D(bool on);
  void SetParallaxCorrection(bool on);
  void SetManualHorizontalCorrectionParams(const std::array<std::int32_t, 3>& panTiltRoll);
  void SetAutoHorizontalCorrectionTilt(bool on);
  void SetAutoHorizontalCorrectionRoll(bool on);
  bool SetLensImageAdjust(bool on);
  bool ApplyOptraStab(bool on, std::int32_t correction, std::int32_t mode);
  // Switches of the built graph's output (stop, the change, the transform
  // filter reconnected with its new size, pause with a re-seek); a trace
  // only without a graph. Lens kind 3 is the 2D lens: its output is the 2D
  // transform type; kinds 1 and 2 the VR one (kind 2 always equirectangular).
  void SetFormatOutputChange(bool format, bool equirectangular, std::int32_t lensKind, bool lensAdjust);
  void SetTrimmingImageType(std::int32_t imageType, bool lensAdjust);
  // The processor choice to the raw developer and the transform filter.
  void ApplyChangeProcessor(const OptraProcessorChoice& processor);
  // The frame the shown clip stands at, which a reload returns to; false
  // without a graph.
  bool GetPendingSeekFrame(std::int64_t& frame);
  void SetISOSettingFilter(const std::u16string& setting);
  void SetISOSpeedFilter(std::int32_t speed);
  void SetNR(std::int32_t level);
  void SetSharpness2Parameters(std::int32_t on, std::int32_t strength, std::int32_t first, std::int32_t second);
  bool SetChromaticState(bool on);
  bool SetAmbientState(bool on);
  // The point through the transform at the shown frame (the frame before
  // the stop position when the movie stands there); `frame` receives the
  // frame used. False without the transform filter.
  bool ConvertPointerCoordinates(std::int64_t& frame, std::uint32_t x, std::uint32_t y, double& outX, double& outY);
  // The transformed picture's size; 0 x 0 and false without the filter.
  bool GetOptralImageSize(std::uint32_t& width, std::uint32_t& height);
  // A point of the developed picture to the raw capture picture; nothing
  // is written without the developer or before its mapping exists.
  bool TransformPoint(std::int32_t x, std::int32_t y, std::int32_t& outX, std::int32_t& outY);

  // For the tests and the movie view.
  bool HasGraph() const;
  VRDirectShowGraph* CurrentGraph() const { return m_graph.get(); }

 protected:
  // Makes `graph` current with these interfaces (the code-3 step without
  // the report); the tests install graphs with recording interfaces.
  void InstallGraph(std::unique_ptr<VRDirectShowGraph> graph, const VRPlayerInterfaces& interfaces);
  // The interfaces a reported graph is driven through.
  virtual VRPlayerInterfaces InterfacesOf(const VRDirectShowGraph& graph);
  // The transform filter's output pin reconnected with the new size.
  virtual HRESULT ReconnectOptraFilter();

 private:
  struct Relay;
  struct LoadReport;

  VRPlayerInterfaces Interfaces() const;
  void ClearInterfaces();
  // Unloads and deletes the current graph (the interfaces are cleared).
  void GiveUpGraph();
  static void DropGraph(std::unique_ptr<VRDirectShowGraph> graph);
  void TakeReport(LoadReport& report);
  void Install(LoadReport& report);
  void PassOn(const LoadReport& report, std::int32_t code, std::int32_t detail);

  HRESULT UseTimeFormat(hlx::dshow::IMediaSeeking* seeking, const hlx::com::GUID& format);
  bool HasInstalledGraph() const;
  HRESULT Pause(const VRPlayerInterfaces& ifs, bool reseek);
  HRESULT Seek(const VRPlayerInterfaces& ifs, std::int32_t kind, std::int64_t frame);
  HRESULT Play(const VRPlayerInterfaces& ifs);
  HRESULT ReSeek(const VRPlayerInterfaces& ifs);
  // Runs `change` on the interfaces and re-seeks when it answers true.
  template <class Change>
  void Setting(Change&& change);
  // A setting of the raw developer or of the transform filter: the call,
  // then a re-seek; nothing without that filter.
  template <class Call>
  void DevSetting(Call&& call);
  template <class Call>
  void OptraSetting(Call&& call);
  // Stop unless running, the change, a re-seek when it answers true, and
  // play again when it was running; the re-seek's result.
  template <class Change>
  HRESULT SettingAroundState(const VRPlayerInterfaces& ifs, Change&& change);
  // Stop, the change, reconnect, pause with re-seek.
  template <class Change>
  void Reconfigure(const VRPlayerInterfaces& ifs, Change&& change);

  std::shared_ptr<Relay> m_relay;
  mutable std::mutex m_lock;  // the interfaces and the time-format cache
  VRPlayerInterfaces m_ifs;
  hlx::com::GUID m_timeFormat;
  std::unique_ptr<VRDirectShowGraph> m_graph;
  VideoAgent* m_sink = nullptr;
  std::shared_ptr<VRDSUnloader> m_unloader;
  std::shared_ptr<VRDSLoader> m_loader;
  VRVideoWindow m_videoWindow;
  hlx::ui::WindowId m_timecodeWindow = hlx::ui::kNoWindow;
  CUSharedPtr<CUManualResetEvent> m_doneEvent;  // of the request last handed to the loader
  std::int32_t m_pendingResumeFrame = 0;
  // Counts the opens and closes, so that a close can tell whether posted
  // work run during its wait opened or closed a clip itself.
  std::uint64_t m_openCloseSerial = 0;
  std::int64_t m_closeBoundMs = kDefaultCloseBound.count();
};

}  // namespace hlx::playback
