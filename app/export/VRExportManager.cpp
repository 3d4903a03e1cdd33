/*
 * Runs an export job through three phases: opening clips, stabilising clips, and exporting the
 * queued files one at a time, which can already begin during the second phase. Events from the
 * neighbours enter through public methods that take m_lock and call a "Locked" twin; the twin
 * changes the state and collects reports and a possible file start in a Pending. Run then delivers
 * these after the lock is released, so that the agent and the exporters can call back in. A
 * running exporter reports through VideoExportCallBack, and a finished file leads to the next one
 * by a message posted to the main window.
 */
#include "app/export/VRExportManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/export/VRRAWMovieExporter.h"
#include "app/foundation/CUPerformanceCounter.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint32_t kFlagReady = 1;
// The value of the failure reported for a file whose exporter cannot be
// made or built: the source could not be read into a chain.
constexpr double kExporterNotMade = 2.0;

void Trace(const char* text) { hlx::debug::Output(std::string_view(text)); }

// A null text reads as an empty string, so callers can compare and copy paths without a check of
// their own.
std::u16string TextOf(const CUSharedPtr<CUStringWin>& text) {
  return text ? std::u16string(text->View()) : std::u16string();
}

// ".KRX" as the last four characters, ignoring case (a path of four
// characters or fewer is compared whole).
bool IsRawPath(const std::u16string& path) {
  static constexpr char16_t kRaw[] = u".KRX";
  const std::u16string tail = path.size() < 5 ? path : path.substr(path.size() - 4);
  if (tail.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char16_t c = tail[i];
    // Folds ASCII letters alone, which is enough for this ending: "a.krx" has the tail ".krx",
    // which becomes ".KRX" and matches.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    if (c != kRaw[i]) return false;
  }
  return true;
}

// A rate of -1.0 stands for "not measured yet"; CancelExport puts both rates back to it.
bool RateKnown(double rate) { return std::fabs(rate - -1.0) >= 1e-15; }

// An unsigned difference that stops at 0.
std::uint64_t Left(std::uint64_t total, std::uint64_t done) { return total > done ? total - done : 0; }

}  // namespace

// ---- the services' program forms ----

VRProcessExportLog::VRProcessExportLog(std::shared_ptr<ProcessLogWriter> writer, VRUITextSource texts)
    : m_writer(std::move(writer)), m_texts(std::move(texts)) {}

// Without a writer the log counts as off, and the manager then skips its log calls.
bool VRProcessExportLog::IsEnabled() { return m_writer && m_writer->IsEnabled(); }

void VRProcessExportLog::AddExportLog(const VRExportParam& job, const std::u16string& path) {
  // The leading :: is needed: inside this class the plain name finds the member, which hides the
  // free function.
  if (m_writer) ::AddExportLog(*m_writer, job, path, m_texts);
}

void VRProcessExportLog::EndProcess(const std::u16string& path, std::int32_t status) {
  if (!m_writer) return;
  const std::string key = hlx::text::Utf16ToUtf8(path);
  // The status goes in before the entry is ended, under the same UTF-8 key that AddExportLog used.
  m_writer->SetEntryStatus(kProcessLogExport, key, status);
  m_writer->EndProcess(kProcessLogExport, key);
}

void VRProcessExportLog::WriteLogFile() {
  if (m_writer) m_writer->WriteLogFile(kProcessLogExport);
}

VRDefaultExporterFactory& VRDefaultExporterFactory::GetInstance() {
  static VRDefaultExporterFactory factory;
  return factory;
}

namespace {

// An exporter made and built for the job, or null; why it is null goes to
// the debug output.
CUSharedPtr<VRMovieExporter> Built(CUSharedPtr<VRMovieExporter> exporter, const CUSharedPtr<VRExportParam>& job,
                                   const char* kind) {
  // The 0 for a missing exporter is only a filler; the test below looks at the pointer as well, so
  // null still ends in the failure branch.
  const std::uint32_t result = exporter ? exporter->Export(job) : 0;
  if (exporter && result == 0) return exporter;
  char text[96];
  if (exporter) {
    std::snprintf(text, sizeof text, "VRDefaultExporterFactory: the %s exporter's chain was not built (0x%x)", kind,
                  static_cast<unsigned>(result));
  } else {
    std::snprintf(text, sizeof text, "VRDefaultExporterFactory: no memory for the %s exporter", kind);
  }
  Trace(text);
  return {};
}

}  // namespace

CUSharedPtr<VRMovieExporter> VRDefaultExporterFactory::MakeMovieExporter(const CUSharedPtr<VRExportParam>& job) {
  // The nothrow form gives null when memory runs out, which Built reports and passes on as an
  // empty pointer.
  return Built(CUSharedPtr<VRMovieExporter>(new (std::nothrow) VRMovieExporter()), job, "movie");
}

CUSharedPtr<VRMovieExporter> VRDefaultExporterFactory::MakeFourStreamMovieExporter(
    const CUSharedPtr<VRExportParam>& job) {
  return VRMovieExporter2::Create(job);
}

CUSharedPtr<VRMovieExporter> VRDefaultExporterFactory::MakeRawExporter(const CUSharedPtr<VRExportParam>& job) {
  return Built(CUSharedPtr<VRMovieExporter>(new (std::nothrow) VRRAWMovieExporter()), job, "raw movie");
}

CUSharedPtr<VRMovieExporter> VRDefaultExporterFactory::MakeFourStreamRawExporter(
    const CUSharedPtr<VRExportParam>& job) {
  return VRRAWMovieExporter2::Create(job);
}

std::int32_t VRDefaultExporterFactory::AudioStreamCount(const std::u16string& path) {
  // A clip that cannot be analysed gives -1. ExportOneFile compares the count with 4, so such a
  // clip goes to the single-stream exporters.
  std::unique_ptr<HLXInformationManager3> manager(HLXInformationManagerDLL::CreateManager3(path.c_str()));
  if (!manager || !manager->Analyze()) return -1;
  return static_cast<std::int32_t>(manager->GetAudioStreamCount());
}

// ---- the manager ----

VRExportVideoManager& VRExportVideoManager::GetInstance() {
  static VRExportVideoManager manager;
  return manager;
}

VRExportVideoManager::VRExportVideoManager() { m_currentItem.state = kFlagReady; }

VRExportVideoManager::~VRExportVideoManager() {
  CUSharedPtr<VRMovieExporter> exporter;
  {
    Lock hold(m_lock);
    // The exporter holds this object as a plain pointer in its callback, so it must be detached
    // before the manager is gone. It is taken out under the lock and detached after the lock is
    // released.
    exporter = std::move(m_currentExporter);
  }
  if (exporter) exporter->SetCallback(nullptr, nullptr);
}

void VRExportVideoManager::SetServices(const VRExportManagerServices& services) {
  Lock hold(m_lock);
  m_services = services;
}

VRExportManagerServices VRExportVideoManager::GetServices() {
  Lock hold(m_lock);
  return m_services;
}

void VRExportVideoManager::SetClock(std::function<std::int64_t()> clock) {
  Lock hold(m_lock);
  m_clock = std::move(clock);
}

std::int64_t VRExportVideoManager::Now() const {
  // Time differences are divided by 1000000 to get milliseconds, so a clock given to SetClock has
  // to count in nanoseconds.
  return m_clock ? m_clock() : CUPerformanceCounter::QueryCounter();
}

VRExportExporterFactory& VRExportVideoManager::Exporters() const {
  if (m_services.exporters != nullptr) return *m_services.exporters;
  return VRDefaultExporterFactory::GetInstance();
}

double VRExportVideoManager::GetRatePlain() {
  Lock hold(m_lock);
  return m_ratePlain;
}

double VRExportVideoManager::GetRateUpscaled() {
  Lock hold(m_lock);
  return m_rateUpscaled;
}

// Rates are milliseconds per pixel, -1.0 when unknown. Given values serve as a start: once pixels
// of a kind are done in phase 3, UpdateRemainingTime replaces that kind's rate with its own
// measurement.
void VRExportVideoManager::SetRates(double plain, double upscaled) {
  Lock hold(m_lock);
  m_ratePlain = plain;
  m_rateUpscaled = upscaled;
}

std::int32_t VRExportVideoManager::GetPhase() {
  Lock hold(m_lock);
  return m_phase;
}

std::vector<std::u16string> VRExportVideoManager::GetOutputPaths() {
  Lock hold(m_lock);
  return m_outputPaths;
}

std::vector<std::u16string> VRExportVideoManager::GetOpenList() {
  Lock hold(m_lock);
  // The copy is made under the lock, so the caller holds a snapshot that later events do not
  // change.
  return {m_openList.begin(), m_openList.end()};
}

std::vector<std::u16string> VRExportVideoManager::GetStabList() {
  Lock hold(m_lock);
  return {m_stabList.begin(), m_stabList.end()};
}

std::size_t VRExportVideoManager::GetQueueLength() {
  Lock hold(m_lock);
  return m_queue.size();
}

bool VRExportVideoManager::IsFileInProgress() {
  Lock hold(m_lock);
  return m_fileInProgress;
}

CUSharedPtr<VRMovieExporter> VRExportVideoManager::GetCurrentExporter() {
  Lock hold(m_lock);
  return m_currentExporter;
}

std::int32_t VRExportVideoManager::GetQueuedReadyFlag(const std::u16string& path) {
  Lock hold(m_lock);
  const VRExportQueueItem* item = FindQueued(path);
  // The answer is 0 for a file that still waits for opening or stabilising, 1 for one that may be
  // exported, and -1 for a path that is not in the queue, which includes the file now being
  // exported.
  return item != nullptr ? item->state : -1;
}

CUSharedPtr<VRExportParam> VRExportVideoManager::GetCurrentParameters() {
  Lock hold(m_lock);
  return m_currentItem.param;
}

// Call with m_lock held, and use the pointer no longer than that, since it points into m_queue. A
// found item has parameters, which is why callers use item->param unchecked. If a source is queued
// twice, the first entry is returned.
VRExportQueueItem* VRExportVideoManager::FindQueued(const std::u16string& path) {
  for (VRExportQueueItem& item : m_queue)
    if (item.param && TextOf(item.param->sourcePath) == path) return &item;
  return nullptr;
}

std::uint64_t VRExportVideoManager::PixelCount(const CUSharedPtr<VRExportParam>& parameters) {
  if (!parameters) return 0;
  // The range includes both ends: frames 0 to 99 at 3840 x 1920 give 100 x 7,372,800 = 737,280,000
  // pixels. An empty range or a size of zero or less counts as no work.
  const std::int64_t frames = parameters->endFrame - parameters->startFrame + 1;
  if (frames <= 0 || parameters->outputWidth <= 0 || parameters->outputHeight <= 0) return 0;
  return static_cast<std::uint64_t>(frames) * static_cast<std::uint64_t>(parameters->outputWidth) *
         static_cast<std::uint64_t>(parameters->outputHeight);
}

// Call with m_lock held, since it reads the current item. Events 1 to 3 belong to opening, 4 to 6
// to stabilising, 7 to 9 to exporting, and 10 is a stop. Kind 0 is ordinary progress, 1 a failure,
// 2 the end of the job and 3 a stop.
VRExportVideoManager::Report VRExportVideoManager::MakeReport(bool current, std::u16string text, std::uint32_t percent,
                                                              std::int64_t time, std::int32_t event, std::int32_t kind,
                                                              double value) const {
  Report report;
  if (current) report.parameters = m_currentItem.param;
  report.text = std::move(text);
  report.percent = percent;
  report.time = time;
  report.event = event;
  report.kind = kind;
  report.value = value;
  return report;
}

// Call without m_lock: the agent may call the manager from its callback. The agent's answers are
// dropped here, so failure reports, whose answer decides whether the job ends, are sent directly
// instead.
void VRExportVideoManager::Emit(const Reports& reports) {
  VideoExportAgent* agent = nullptr;
  {
    Lock hold(m_lock);
    agent = m_agent;
  }
  if (agent == nullptr) return;
  for (const Report& r : reports)
    agent->VRVideoExportCallBack(r.parameters, r.text, r.percent, r.time, r.event, r.kind, r.value);
}

// ---- progress and time ----

std::uint32_t VRExportVideoManager::GetProgressPercent() const {
  // Phase 3 measures pixels, plain and upscaled together; the other phases measure m_workDone
  // against m_totalWork. The result is cut to a whole number: one of three clips opened gives
  // 33.3, so 33. A total of 0 gives 0 and avoids the division.
  float done = 0;
  float total = 0;
  if (m_phase == 3) {
    done = static_cast<float>(m_pixelsDonePlain + m_pixelsDoneUpscaled);
    total = static_cast<float>(m_totalPixelsPlain + m_totalPixelsUpscaled);
  } else {
    done = static_cast<float>(m_workDone);
    total = static_cast<float>(m_totalWork);
  }
  if (total <= 0.0f) return 0;
  const float percent = done * 100.0f / total;
  return percent <= 0.0f ? 0 : static_cast<std::uint32_t>(percent);
}

// Scales the elapsed time up to the whole work and takes off what has passed. With 10 of 40 units
// done in 5000 ms, the estimate is 40 / 10 x 5000 = 20000 ms, so 15000 ms remain. The answer is 0
// while there is nothing to measure by.
std::int64_t VRExportVideoManager::RemainingTimeForWork(std::uint64_t totalWork, std::uint64_t workDone,
                                                        std::int64_t start, std::int64_t now) {
  const std::int64_t elapsed = (now - start) / 1000000;
  if (workDone == 0 || elapsed <= 0) return 0;
  const float estimate = static_cast<float>(totalWork) / static_cast<float>(workDone) * static_cast<float>(elapsed);
  // Written as a negated comparison so that a NaN also ends here; an infinite estimate is refused
  // before the cast to an integer.
  if (!(estimate > static_cast<float>(elapsed)) || !std::isfinite(estimate)) return 0;
  return static_cast<std::int64_t>(estimate) - elapsed;
}

std::int64_t VRExportVideoManager::GetRemainingTime(std::int64_t start, std::int64_t now) const {
  return RemainingTimeForWork(m_totalWork, m_workDone, start, now);
}

// Books the elapsed time on the current file's kind, plain or upscaled, and derives that kind's
// milliseconds per pixel; the two are kept apart because the queue can mix them. The pixels left
// of each kind are then multiplied by its rate. For example, 2000 ms for 1,000,000 plain pixels is
// 0.002 ms each, so 3,000,000 plain pixels left need 6000 ms.
std::int64_t VRExportVideoManager::UpdateRemainingTime(std::int64_t start, std::int64_t now) {
  const std::int64_t elapsed = (now - start) / 1000000;
  const bool upscaled = m_currentItem.param && m_currentItem.param->upscale != 0;
  if (upscaled && m_pixelsDoneUpscaled != 0) {
    m_millisecondsUpscaled += static_cast<double>(elapsed);
    m_rateUpscaled = m_millisecondsUpscaled / static_cast<double>(m_pixelsDoneUpscaled);
  } else if (!upscaled && m_pixelsDonePlain != 0) {
    m_millisecondsPlain += static_cast<double>(elapsed);
    m_ratePlain = m_millisecondsPlain / static_cast<double>(m_pixelsDonePlain);
  }
  // While one kind has not been measured, the other kind's rate stands in for it; using the -1.0
  // mark itself would make the sum negative.
  const double rateUp = RateKnown(m_rateUpscaled) ? m_rateUpscaled : m_ratePlain;
  const double ratePlain = RateKnown(m_ratePlain) ? m_ratePlain : m_rateUpscaled;
  // Neither rate known yet: nothing can be told.
  if (!RateKnown(rateUp) || !RateKnown(ratePlain)) return 0;
  // Left stops at 0, because an unsigned subtraction would wrap to a huge number if more pixels
  // were reported than were planned.
  const double remaining = static_cast<double>(Left(m_totalPixelsUpscaled, m_pixelsDoneUpscaled)) * rateUp +
                           static_cast<double>(Left(m_totalPixelsPlain, m_pixelsDonePlain)) * ratePlain;
  if (!(remaining > 0.0) || !std::isfinite(remaining)) return 0;
  // The cap lies just under the largest 64-bit signed value, about 9.22e18, so the cast stays in
  // range.
  return static_cast<std::int64_t>(std::min(remaining, 9.0e18));
}

// Sets the measure of the phase about to run, so m_phase must be set first. The units differ:
// clips in phase 1, pixels over all frames in phases 2 and 3.
void VRExportVideoManager::UpdateTotals() {
  switch (m_phase) {
    case 1:
      m_workDone = 0;
      m_totalWork = m_openList.size();
      break;
    case 2: {
      m_workDone = 0;
      m_totalWork = 0;
      VRExportUsageSurvey* survey = m_agent != nullptr ? m_agent->GetUsageSurveyController() : nullptr;
      std::u16string current;
      bool inWork = false;
      std::int64_t framesDone = -1;
      if (m_services.stabHelper != nullptr) {
        current = m_services.stabHelper->GetCurrentFile();
        inWork = m_services.stabHelper->IsRequestInWork();
        if (inWork) framesDone = m_services.stabHelper->GetFramesDone();
      }
      for (const std::u16string& path : m_stabList) {
        VRExportClipEntry clip;
        // A clip the survey does not know has no size to count, so it adds nothing to the total.
        if (survey == nullptr || !survey->FindClip(path, clip)) continue;
        // The clip in work is left out here because its remaining frames are added on their own
        // below.
        if (!current.empty() && path == current) continue;
        m_totalWork += clip.width * clip.height * clip.frameCount;
      }
      VRExportClipEntry clip;
      if (!current.empty() && survey != nullptr && survey->FindClip(current, clip)) {
        // The frames still to do of the clip in work (all of them, and one
        // more, before its job has started).
        const std::int64_t left = static_cast<std::int64_t>(clip.frameCount) - framesDone;
        // Counts only what is still ahead: with 300 frames and 120 done, 180 frames times the
        // frame size.
        if (left > 0) m_totalWork += clip.width * static_cast<std::uint64_t>(left) * clip.height;
      }
      break;
    }
    case 3:
      m_pixelsDonePlain = 0;
      m_pixelsDoneUpscaled = 0;
      m_totalPixelsPlain = 0;
      m_totalPixelsUpscaled = 0;
      // The totals are built anew from what is still to do. Files finished during phase 2 are no
      // longer in the queue, so phase 3 starts at 0 percent for the rest.
      for (const VRExportQueueItem& item : m_queue) {
        const std::uint64_t pixels = PixelCount(item.param);
        if (item.param && item.param->upscale) m_totalPixelsUpscaled += pixels;
        else m_totalPixelsPlain += pixels;
      }
      if (m_fileInProgress) {
        // A file begun in phase 2 counts with its remaining pixels: 737,280,000 in all with
        // 73,728,000 done leaves 663,552,000.
        const std::uint64_t pixels = Left(PixelCount(m_currentItem.param), m_filePixelsDone);
        if (m_currentItem.param && m_currentItem.param->upscale) m_totalPixelsUpscaled += pixels;
        else m_totalPixelsPlain += pixels;
      }
      break;
    default: break;
  }
}

// ---- the job ----

void VRExportVideoManager::SetupExportVideo(VideoExportAgent* agent, const VRExportQueue& items,
                                            const std::vector<std::u16string>& openPaths,
                                            const std::vector<std::u16string>& stabPaths) {
  // An empty job returns before any state is touched and sends the agent no report.
  if (items.empty()) {
    Trace("VRExportVideoManager::SetupExportVideo: no items\n");
    return;
  }
  Pending pending;
  {
    Lock hold(m_lock);
    m_openList.assign(openPaths.begin(), openPaths.end());
    m_stabList.assign(stabPaths.begin(), stabPaths.end());
    m_queue.assign(items.begin(), items.end());
    // Only a clip still to be opened or stabilised waits.
    for (VRExportQueueItem& item : m_queue) item.state = kFlagReady;
    m_agent = agent;
    // Both phases start as done, and the loops below clear the flag for a list that has entries.
    // An empty list thus skips its phase.
    m_phase1Done = true;
    m_phase2Done = true;
    m_exportStarted = false;
    m_fileInProgress = false;
    m_errorReported = false;
    m_stopReported = false;
    m_completed = false;
    m_clipWidth = 0;
    m_clipHeight = 0;
    m_outputPaths.clear();
  }
  // The neighbours are called without the lock: they may report back.
  for (const std::u16string& path : openPaths) {
    if (m_services.openQueue != nullptr) m_services.openQueue->AddRequest(path, kMovieOpenExportRequest);
    Lock hold(m_lock);
    // State 0 keeps TakeFirstReady from choosing the file until its opening or stabilising event
    // sets it ready.
    if (VRExportQueueItem* item = FindQueued(path)) item->state = 0;
    m_phase1Done = false;
  }
  if (m_services.openQueue != nullptr) m_services.openQueue->SetSuspended(true, false);
  for (const std::u16string& path : stabPaths) {
    std::int32_t mode = 0;
    {
      Lock hold(m_lock);
      if (VRExportQueueItem* item = FindQueued(path)) {
        item->state = 0;
        // The mode is copied under the lock because the helper is called after it is released. A
        // path that is not in the queue is passed on with mode 0.
        mode = item->param->stabilisationMode2;
      }
      m_phase2Done = false;
    }
    if (m_services.stabHelper != nullptr) m_services.stabHelper->AddFiletoList(path, mode, true, 1);
  }
  if (m_services.stabHelper != nullptr) m_services.stabHelper->SetExportFlag(true);
  {
    Lock hold(m_lock);
    AdvancePhaseLocked(pending);
  }
  Run(pending);
}

void VRExportVideoManager::AdvancePhase() {
  Pending pending;
  {
    Lock hold(m_lock);
    AdvancePhaseLocked(pending);
  }
  Run(pending);
}

// Picks the first phase that is not done, sets its totals and restarts the clock. It is called at
// setup and again when a phase reports its end, so the done flag must be set before the call.
void VRExportVideoManager::AdvancePhaseLocked(Pending& pending) {
  if (!m_phase1Done) {
    m_phase = 1;
    UpdateTotals();
    m_measuringStart = Now();
    HandleMovieLoadEventLocked(LoadBegin, {}, pending);
    return;
  }
  if (!m_phase2Done) {
    m_phase = 2;
    UpdateTotals();
    m_measuringStart = Now();
    HandleStabParamEventLocked(StabBegin, {}, pending);
    // Files that need no stabilising, or already have it, are exported while the others are still
    // being stabilised.
    if (m_exportStarted) ContinueExportVideoLocked(pending);
    else StartExportLocked(pending);
    return;
  }
  m_phase = 3;
  UpdateTotals();
  // Its finish notification posts the message that starts the next file, so nothing has to be
  // started here.
  if (m_fileInProgress) return;
  // Files exported during phase 2 stay finished: the job goes on from
  // where it is instead of starting over.
  if (m_exportStarted) ContinueExportVideoLocked(pending);
  else StartExportLocked(pending);
}

void VRExportVideoManager::HandleMovieLoadEvent(std::int32_t event, const std::u16string& path) {
  Pending pending;
  {
    Lock hold(m_lock);
    HandleMovieLoadEventLocked(event, path, pending);
  }
  Run(pending);
}

void VRExportVideoManager::HandleMovieLoadEventLocked(std::int32_t event, const std::u16string& path,
                                                      Pending& pending) {
  // A lambda, so that the time is worked out at the moment of the report, after the event has
  // changed m_workDone.
  const auto remaining = [this] { return GetRemainingTime(m_measuringStart, Now()); };
  switch (event) {
    case LoadBegin:
      if (m_phase == 1) pending.reports.push_back(MakeReport(false, {}, 0, 0, 1, 0));
      break;
    case LoadOpening:
      if (m_phase == 1) pending.reports.push_back(MakeReport(false, path, GetProgressPercent(), remaining(), 2, 0));
      break;
    case LoadOpened:
      if (m_phase != 1) break;
      // Counted before the report is made, so that the percentage includes the clip just opened.
      ++m_workDone;
      if (auto it = std::find(m_openList.begin(), m_openList.end(), path); it != m_openList.end()) m_openList.erase(it);
      pending.reports.push_back(MakeReport(true, path, GetProgressPercent(), remaining(), 2, 0));
      break;
    case LoadDone:
      // Set whatever the phase is; the report and the move to the next phase follow in phase 1
      // alone.
      m_phase1Done = true;
      // The queue has opened all it will: a clip it could not open or
      // calibrate (no result came for it) waits no longer and is exported
      // without calibration values, unless its stabilisation is still due.
      for (VRExportQueueItem& item : m_queue) {
        const std::u16string source = item.param ? TextOf(item.param->sourcePath) : std::u16string();
        if (item.state == 0 && std::find(m_stabList.begin(), m_stabList.end(), source) == m_stabList.end())
          item.state = kFlagReady;
      }
      m_openList.clear();
      if (m_phase != 1) break;
      pending.reports.push_back(MakeReport(true, {}, GetProgressPercent(), remaining(), 3, 0));
      AdvancePhaseLocked(pending);
      break;
    case LoadCancel: pending.reports.push_back(MakeReport(true, {}, GetProgressPercent(), 0, 10, 3)); break;
    default: break;
  }
}

void VRExportVideoManager::ApplyMovieCalibration(const std::u16string& path) {
  std::array<double, 8> values{};
  std::int32_t result = -1;
  // The open queue is asked before the lock is taken; the values are then copied into the queued
  // item under the lock.
  const bool known =
      m_services.openQueue != nullptr && m_services.openQueue->GetCurrentCalibration(values, result);
  Lock hold(m_lock);
  VRExportQueueItem* item = FindQueued(path);
  if (item == nullptr) return;
  // Any other result leaves the item's calibration as it was; the file still goes on to the ready
  // check below.
  if (known && (result == 0 || result == -997)) {
    item->param->calibrationParams = values;
    item->param->calibrationValid = 1;
  }
  // A clip that is also on the stabilising list stays at state 0 until StabFinished releases it.
  if (std::find(m_stabList.begin(), m_stabList.end(), path) == m_stabList.end()) item->state = kFlagReady;
}

void VRExportVideoManager::HandleStabParamEvent(std::int32_t event, const std::u16string& path) {
  Pending pending;
  {
    Lock hold(m_lock);
    HandleStabParamEventLocked(event, path, pending);
  }
  Run(pending);
}

void VRExportVideoManager::HandleStabParamEventLocked(std::int32_t event, const std::u16string& path,
                                                      Pending& pending) {
  const auto remaining = [this] { return GetRemainingTime(m_measuringStart, Now()); };
  switch (event) {
    case StabBegin:
      if (m_phase == 2) pending.reports.push_back(MakeReport(false, {}, 0, 0, 4, 0));
      break;
    case StabStart:
      // Forgets the previous clip's frame size, so that the first progress event of this clip
      // looks up its own.
      m_clipWidth = 0;
      m_clipHeight = 0;
      if (m_phase != 2) break;
      pending.reports.push_back(MakeReport(false, path, GetProgressPercent(), remaining(), 5, 0));
      // The start of a clip's stabilising is also used as an occasion to export a ready file; when
      // one is already in progress, the continue call returns at once.
      if (m_exportStarted) ContinueExportVideoLocked(pending);
      else StartExportLocked(pending);
      break;
    case StabProgress: {
      if (m_phase != 2) break;
      if (m_clipWidth == 0 || m_clipHeight == 0) {
        VRExportUsageSurvey* survey = m_agent != nullptr ? m_agent->GetUsageSurveyController() : nullptr;
        VRExportClipEntry clip;
        if (survey != nullptr && survey->FindClip(path, clip)) {
          m_clipWidth = clip.width;
          m_clipHeight = clip.height;
        }
      }
      // One notification adds one frame's pixels, which matches the total built in UpdateTotals
      // from width, height and frame count.
      if (m_clipWidth != 0 && m_clipHeight != 0) m_workDone += m_clipWidth * m_clipHeight;
      pending.reports.push_back(MakeReport(false, path, GetProgressPercent(), remaining(), 5, 0));
      break;
    }
    case StabFinished:
      // Not tied to phase 2: the clip leaves the list and becomes ready whenever this event
      // arrives.
      if (auto it = std::find(m_stabList.begin(), m_stabList.end(), path); it != m_stabList.end()) m_stabList.erase(it);
      if (VRExportQueueItem* item = FindQueued(path)) item->state = kFlagReady;
      break;
    case StabDone:
      m_phase2Done = true;
      if (m_phase != 2) break;
      pending.reports.push_back(MakeReport(false, {}, GetProgressPercent(), remaining(), 6, 0));
      AdvancePhaseLocked(pending);
      break;
    case StabCancel: pending.reports.push_back(MakeReport(true, {}, GetProgressPercent(), 0, 10, 3)); break;
    default: break;
  }
}

void VRExportVideoManager::ClearCurrentItem() {
  m_currentItem = VRExportQueueItem();
  m_currentItem.state = kFlagReady;
}

// Takes the first file that is not waiting and keeps the order of the rest. With A waiting and B
// ready, B is moved to m_currentItem and A stays at the head. False means that nothing can be
// exported now, and the queue is unchanged.
bool VRExportVideoManager::TakeFirstReady() {
  for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
    if (it->state == 0) continue;
    m_currentItem = std::move(*it);
    m_queue.erase(it);
    return true;
  }
  return false;
}

void VRExportVideoManager::StartExport() {
  Pending pending;
  {
    Lock hold(m_lock);
    StartExportLocked(pending);
  }
  Run(pending);
}

void VRExportVideoManager::StartExportLocked(Pending& pending) {
  ClearCurrentItem();
  m_currentPath.clear();
  m_outputPaths.clear();
  m_filePixelsDone = 0;
  // When no file is ready, m_exportStarted stays false, so the next occasion comes through this
  // method again.
  if (!TakeFirstReady()) return;
  m_currentPath = m_currentItem.param ? TextOf(m_currentItem.param->sourcePath) : std::u16string();
  pending.startFile = true;
  pending.first = true;
  m_exportStarted = true;
  // Set under the lock, before Run builds the exporter, so that a continue call arriving in
  // between does not take a second file.
  m_fileInProgress = true;
}

void VRExportVideoManager::ContinueExportVideo() {
  Pending pending;
  {
    Lock hold(m_lock);
    ContinueExportVideoLocked(pending);
  }
  Run(pending);
}

void VRExportVideoManager::ContinueExportVideoLocked(Pending& pending) {
  // Exports run one at a time. This method is reached from stabilising events, phase changes and
  // the posted message, and this test makes surplus calls harmless.
  if (m_fileInProgress) return;
  m_filePixelsDone = 0;
  if (m_queue.empty()) {
    Trace("VRExportVideoManager::ContinueExportVideo: the queue is empty\n");
    return;
  }
  ClearCurrentItem();
  if (!TakeFirstReady()) return;
  m_currentPath = m_currentItem.param ? TextOf(m_currentItem.param->sourcePath) : std::u16string();
  const std::int64_t remaining = UpdateRemainingTime(m_measuringStart, Now());
  // During phase 2 the agent is being shown the stabilising progress, so a file started then is
  // not announced.
  if (m_phase == 3) pending.reports.push_back(MakeReport(true, m_currentPath, GetProgressPercent(), remaining, 8, 0));
  pending.startFile = true;
  pending.first = false;
  m_fileInProgress = true;
}

// Call without m_lock. The reports go out first, so the agent hears of the new phase or file
// before that file's exporter can send notifications.
void VRExportVideoManager::Run(Pending& pending) {
  Emit(pending.reports);
  if (!pending.startFile) return;
  CUSharedPtr<VRExportParam> parameters;
  {
    Lock hold(m_lock);
    parameters = m_currentItem.param;
  }
  ExportOneFile(parameters, pending.first);
}

void VRExportVideoManager::ExportOneFile(const CUSharedPtr<VRExportParam>& parameters, bool first) {
  CUSharedPtr<VRMovieExporter> previous;
  {
    Lock hold(m_lock);
    // Moved out under the lock, then drained and detached without it, because the exporter's
    // notifications take the same lock.
    previous = std::move(m_currentExporter);
    m_completed = false;
  }
  if (previous) {
    previous->Drain();
    previous->SetCallback(nullptr, nullptr);
    // Gives up this reference before the next exporter is built, so the two chains need not exist
    // side by side.
    previous = {};
  }
  const std::u16string path = parameters ? TextOf(parameters->sourcePath) : std::u16string();
  CUSharedPtr<VRMovieExporter> exporter;
  if (parameters) {
    VRExportExporterFactory& exporters = Exporters();
    const bool raw = IsRawPath(path);
    bool fourStreams = false;
    // The stream count means analysing the clip, so it is asked only for formats that can carry
    // four-stream sound. A count other than exactly 4 takes the ordinary exporter.
    if (GetExportFormatTraits(parameters->formatCode).fourStreamSound)
      fourStreams = exporters.AudioStreamCount(path) == 4;
    if (fourStreams) {
      exporter = raw ? exporters.MakeFourStreamRawExporter(parameters) : exporters.MakeFourStreamMovieExporter(parameters);
    } else {
      exporter = raw ? exporters.MakeRawExporter(parameters) : exporters.MakeMovieExporter(parameters);
    }
  }

  Reports reports;
  {
    Lock hold(m_lock);
    if (!exporter) {
      Trace("VRExportVideoManager::ExportOneFile: no exporter for the file\n");
      // The job would wait for a cancel that nobody knows to give: the
      // file is reported as failed, and the agent ends the job.
      reports.push_back(MakeReport(true, m_currentPath, GetProgressPercent(), UpdateRemainingTime(m_measuringStart, Now()),
                                   8, 1, kExporterNotMade));
    } else {
      m_currentExporter = exporter;
      // The first file of a job started in phase 3 is announced with event 7 and restarts the
      // clock. Later files were announced with event 8 in ContinueExportVideoLocked.
      if (first && m_phase == 3) {
        m_measuringStart = Now();
        reports.push_back(MakeReport(true, m_currentPath, 0, 0, 7, 0));
      }
    }
  }
  if (!exporter) {
    VideoExportAgent* agent = nullptr;
    {
      Lock hold(m_lock);
      agent = m_agent;
    }
    const Report& r = reports.front();
    // Called directly instead of through Emit because the answer counts: 1 means that the agent
    // ends the job, and the flag then keeps a later abort from being reported as a stop too.
    if (agent != nullptr && agent->VRVideoExportCallBack(r.parameters, r.text, r.percent, r.time, r.event, r.kind,
                                                         r.value) == 1) {
      Lock hold(m_lock);
      m_errorReported = true;
    }
    return;
  }
  // The callback must be in place before Start, or early notifications would be lost. The log
  // entry is also made before Start, so that it exists when the finish or abort sets its status.
  exporter->SetCallback(&VRExportVideoManager::VideoExportCallBack, this);
  Emit(reports);
  if (m_services.log != nullptr && m_services.log->IsEnabled()) m_services.log->AddExportLog(*parameters, path);
  exporter->Start();
}

std::int32_t VRExportVideoManager::VideoExportCallBack(std::int32_t kind, double value, void* userData) {
  auto* manager = static_cast<VRExportVideoManager*>(userData);
  // userData is the manager that ExportOneFile handed to SetCallback; without one, the answer is
  // 1.
  return manager != nullptr ? manager->ServiceHandleCallback(kind, value) : 1;
}

// Handles one notification of the running exporter. State is read and changed in short locked
// sections, while the agent, the log and the exporter are called between them without the lock.
// The answer is 1 when the agent chose to end the job after an error, otherwise 0.
std::int32_t VRExportVideoManager::ServiceHandleCallback(std::int32_t kind, double value) {
  VRExportLog* log = m_services.log;
  const bool logging = log != nullptr && log->IsEnabled();
  Reports reports;
  switch (kind) {
    case SinkProgress: {
      {
        Lock hold(m_lock);
        // The value is the number of pixels just done; a negative number or NaN counts as 0, as
        // neither can be converted to an unsigned count.
        const auto pixels = static_cast<std::uint64_t>(value > 0 ? value : 0);
        // Counted in phase 2 as well, because UpdateTotals needs it to work out the rest of this
        // file when phase 3 begins.
        m_filePixelsDone += pixels;
        if (m_phase == 3) {
          if (m_currentItem.param && m_currentItem.param->upscale) m_pixelsDoneUpscaled += pixels;
          else m_pixelsDonePlain += pixels;
          const std::int64_t now = Now();
          const std::int64_t remaining = UpdateRemainingTime(m_measuringStart, now);
          // Moving the start here makes the next progress notification add only the time that
          // follows this one.
          m_measuringStart = now;
          reports.push_back(MakeReport(true, m_currentPath, GetProgressPercent(), remaining, 8, 0, value));
        }
      }
      Emit(reports);
      return 0;
    }
    case SinkError: {
      std::u16string key;
      VideoExportAgent* agent = nullptr;
      Report r;
      {
        Lock hold(m_lock);
        key = m_currentPath;
        agent = m_agent;
        r = MakeReport(true, m_currentPath, GetProgressPercent(), UpdateRemainingTime(m_measuringStart, Now()), 8, 1,
                       value);
      }
      const std::int32_t answer =
          agent != nullptr ? agent->VRVideoExportCallBack(r.parameters, r.text, r.percent, r.time, r.event, r.kind, r.value)
                           : 0;
      // Any answer but 1 leaves the log entry open and the error flag unset, and the exporter is
      // told 0.
      if (answer != 1) return 0;
      if (!key.empty() && logging) log->EndProcess(key, kProcessLogError);
      if (logging) log->WriteLogFile();
      Lock hold(m_lock);
      m_errorReported = true;
      return 1;
    }
    case SinkFinished: {
      std::u16string key;
      CUSharedPtr<VRMovieExporter> exporter;
      std::int32_t format = 0;
      {
        Lock hold(m_lock);
        key = m_currentPath;
        exporter = m_currentExporter;
        format = m_currentItem.param ? m_currentItem.param->formatCode : 0;
      }
      if (!key.empty() && logging) log->EndProcess(key, kProcessLogSuccess);
      // The output's path, asked of the exporter without the lock.
      std::u16string output;
      if (exporter) {
        output = exporter->GetOutputFolder();
        // Formats written as MP4 name the file, as in folder "out" and file "clip.mp4" giving
        // "out/clip.mp4"; the others give the folder alone.
        if (GetExportFormatTraits(format).IsMP4()) output += u"/" + exporter->GetOutputFileName();
      }
      const CUSharedPtr<VRExportMultiplexer> mux =
          exporter ? exporter->GetMultiplexer() : CUSharedPtr<VRExportMultiplexer>();
      bool last = false;
      VideoExportAgent* agent = nullptr;
      {
        Lock hold(m_lock);
        if (!output.empty()) m_outputPaths.push_back(output);
        last = m_queue.empty();
        agent = m_agent;
        if (last) {
          // Marked under the lock, so that a cancel sees the job as ended.
          m_completed = true;
          // CancelExport reads this mark under the same lock, after its Stop has returned, and
          // then leaves the finished job as it is.
          if (VRExportMultiplexer* sink = mux.Get()) sink->SetCompleted(true);
          if (m_phase == 3) reports.push_back(MakeReport(true, m_currentPath, GetProgressPercent(), 0, 9, 2));
        }
      }
      if (last) {
        if (logging) log->WriteLogFile();
        Emit(reports);
        return 0;
      }
      // The next file is not started from here: ExportOneFile drains and releases the current
      // exporter, which is the one making this call. The posted message lets the window continue
      // the job later.
      VRMainWindowPoster* window = agent != nullptr ? agent->GetMainFrameWindow() : nullptr;
      if (window == nullptr) {
        Trace("VRExportVideoManager: no main window to continue the export\n");
        return 0;
      }
      if (VRExportUsageSurvey* survey = agent->GetUsageSurveyController()) survey->CountExport(true);
      {
        Lock hold(m_lock);
        // Cleared before the message is posted, since ContinueExportVideoLocked returns at once
        // while a file is in progress.
        m_fileInProgress = false;
      }
      window->Post(kVRMsgContinueExportVideo, nullptr);
      return 0;
    }
    case SinkAborted: {
      std::u16string key;
      {
        Lock hold(m_lock);
        key = m_currentPath;
        // A stop is reported once: not after an error that ended the job, and not when
        // CancelExport has already reported it.
        if (!m_errorReported && !m_stopReported) {
          m_stopReported = true;
          reports.push_back(MakeReport(true, m_currentPath, GetProgressPercent(), 0, 10, 3));
        }
      }
      if (!key.empty() && logging) log->EndProcess(key, kProcessLogCancel);
      if (logging) log->WriteLogFile();
      Emit(reports);
      return 0;
    }
    default: Trace("VRExportVideoManager: an unknown notification\n"); return 0;
  }
}

// Ends the job in whatever phase it is. In phases 1 and 2 the stop is reported here; in phase 3
// the report comes from the exporter's abort notification.
void VRExportVideoManager::CancelExport() {
  Trace("VRExportVideoManager::CancelExport\n");
  Pending pending;
  CUSharedPtr<VRMovieExporter> exporter;
  {
    Lock hold(m_lock);
    if (m_phase == 1) pending.reports.push_back(MakeReport(true, {}, GetProgressPercent(), 0, 10, 3));
    else if (m_phase == 2) HandleStabParamEventLocked(StabCancel, {}, pending);
    // Set before Stop, so that an abort notification from a file begun in phase 2 does not report
    // the stop a second time.
    if (!pending.reports.empty()) m_stopReported = true;
    exporter = m_currentExporter;
  }
  Emit(pending.reports);
  if (exporter) {
    // Stop runs without the lock because the exporter's notifications need it.
    exporter->Stop();
    const CUSharedPtr<VRExportMultiplexer> mux = exporter->GetMultiplexer();
    bool completed = false;
    {
      Lock hold(m_lock);
      // The multiplexer's mark decides when there is one; m_completed covers an exporter that has
      // none.
      completed = mux ? mux->IsCompleted() : m_completed;
    }
    // The last file was already complete: the job is over and stays as it
    // ended.
    if (completed) return;
    {
      Lock hold(m_lock);
      // The lock was free during Stop, so the member is cleared only if it still holds the
      // exporter that was stopped.
      if (m_currentExporter.Get() == exporter.Get()) m_currentExporter = {};
    }
    exporter->SetCallback(nullptr, nullptr);
    exporter = {};
  }
  {
    Lock hold(m_lock);
    m_outputPaths.clear();
    m_queue.clear();
    m_openList.clear();
    ClearCurrentItem();
    m_currentPath.clear();
    m_totalWork = 0;
    m_workDone = 0;
    m_totalPixelsPlain = 0;
    m_totalPixelsUpscaled = 0;
    m_pixelsDonePlain = 0;
    m_pixelsDoneUpscaled = 0;
    m_filePixelsDone = 0;
    m_millisecondsPlain = 0;
    m_millisecondsUpscaled = 0;
    // Both rates and their times are dropped, so the next job estimates nothing until it has
    // measured pixels of its own or SetRates has been called.
    m_ratePlain = -1.0;
    m_rateUpscaled = -1.0;
  }
  if (m_services.stabHelper != nullptr) {
    // Takes back the export flag that SetupExportVideo set. A job that had already completed
    // returned above and does not reach this.
    m_services.stabHelper->SetExportFlag(false);
    m_services.stabHelper->ClearNotifyFlag();
  }
  if (m_services.openQueue != nullptr) m_services.openQueue->SetSuspended(false, true);
}
