/*
 * Runs still exports on one worker thread, two passes for each signal. StartExport copies its
 * arguments into members under m_lock and sets the event; Run wakes, and ThreadFunc calls
 * CalibrationPass, then MainPass. The first pass writes calibrated settings back into m_items and
 * the second copies them out again. m_planned and m_done carry the progress of both passes,
 * counted in stills in the first and in item weights in the second. m_running asks for an early
 * end, while m_busy keeps StartExport from changing the members until the last report is out.
 */
#include "app/export/VRStillExportThread.h"

#include <unistd.h>

#include <chrono>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "platform/text/Text.h"

namespace {

std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

CUSharedPtr<VRImageExportThread> VRImageExportThread::Create() {
  CUSharedPtr<VRImageExportThread> thread(new (std::nothrow) VRImageExportThread());
  if (!thread) return {};
  thread->m_event = CUSharedPtr<CUAutoResetEvent>(new (std::nothrow) CUAutoResetEvent());
  if (!thread->m_event) return {};
  return thread;
}

VRImageExportThread::~VRImageExportThread() {
  // m_keep falls before the event is set, because Run tests it just after waking. In the other
  // order the thread could wake, still see true, and then go back to a wait that nothing ends.
  m_keep.store(false);
  if (m_event) m_event->Set();
  Wait();
}

void VRImageExportThread::SetService(VRImageExportService* service) {
  CUAutoLock hold(&m_lock);
  m_service = service;
}

void VRImageExportThread::SetDisk(VRStillExportDisk* disk) {
  CUAutoLock hold(&m_lock);
  m_disk = disk;
}

bool VRImageExportThread::StartExport(const std::vector<VRImageExportItem>& items,
                                      const VRImageProcessorValues& processor, VRImageExportObserver* observer) {
  {
    // The busy test and the raising of m_busy share one hold of the lock, so of two simultaneous
    // calls only one gets past; the other returns false with the members untouched.
    CUAutoLock hold(&m_lock);
    if (m_busy.load()) return false;
    m_items = items;
    m_done = 0;
    m_planned = 0;
    for (const VRImageExportItem& item : items) m_planned += item.weight;
    m_processor = processor;
    m_observer = observer;
    m_written.clear();
    m_busy.store(true);
    m_running.store(true);
  }
  // The first export starts the thread and later ones reuse it. If it cannot start, both flags
  // drop again; otherwise every later call would be refused as busy.
  if (!IsStarted()) Start(nullptr);
  if (!IsStarted()) {
    m_running.store(false);
    m_busy.store(false);
    return false;
  }
  m_event->Set();
  return true;
}

std::vector<VRImageExportItem> VRImageExportThread::GetItems() {
  CUAutoLock hold(&m_lock);
  return m_items;
}

std::vector<std::u16string> VRImageExportThread::GetWrittenPaths() {
  CUAutoLock hold(&m_lock);
  return m_written;
}

std::uint32_t VRImageExportThread::Run() {
  // One export per signal, until the owner lets go.
  while (true) {
    m_event->Wait();
    if (!m_keep.load()) return 0;
    // Also an export cancelled before it got here runs, to report so.
    ThreadFunc();
  }
}

std::uint32_t VRImageExportThread::ThreadFunc() {
  CalibrationPass();
  const bool finished = MainPass();
  // Only an unfinished export with m_running down is reported as cancelled. A cancel that arrives
  // after the last still was saved changes nothing, and a failure has sent its own report from
  // MainPass.
  if (!finished && !m_running.load()) Report({}, 0, 0, 10, 0);
  // m_busy falls last. Once it is false StartExport may raise both flags for the next export, and
  // clearing m_running after that would cancel the new export.
  m_running.store(false);
  m_busy.store(false);
  return 0;
}

void VRImageExportThread::Report(const std::u16string& text, std::int32_t percent, std::int64_t remaining,
                                 std::uint8_t kind, std::int32_t code) {
  VRImageExportObserver* observer = nullptr;
  VRImageExportService* service = nullptr;
  {
    // The pointers are copied under the lock and the callback is made after its release, on the
    // export thread, so a slow observer does not hold up GetItems or StartExport on another
    // thread.
    CUAutoLock hold(&m_lock);
    observer = m_observer;
    service = m_service;
  }
  if (observer == nullptr) return;
  VRStillExportProgressInfo info;
  info.text = text;
  info.percent = percent;
  info.remaining = remaining;
  info.kind = kind;
  const std::vector<std::u16string> list;
  if (service != nullptr) service->HandleServiceExportCallBack(observer, info, list, code);
  else observer->ImgExportProgressCallback(info, list, code);
}

std::u16string VRImageExportThread::StillName(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Scales the elapsed milliseconds by planned over done: with 10 planned, 2 done and 4000 ms gone
// the whole is 20000, so 16000 remain. Nothing done yet gives 0, which also avoids a division by
// zero, and the upper bound keeps the cast within 64 bits.
std::int64_t VRImageExportThread::Remaining(std::int64_t start) const {
  const std::int64_t elapsed = (SteadyNanoseconds() - start) / 1000000;
  if (m_done <= 0 || elapsed <= 0) return 0;
  const double whole = m_planned / m_done * static_cast<double>(elapsed);
  const double remaining = whole - static_cast<double>(elapsed);
  return remaining > 0 && remaining < 9.0e18 ? static_cast<std::int64_t>(remaining) : 0;
}

// The fraction is cut off, not rounded: 1 of 3 gives 33.
std::int32_t VRImageExportThread::Percent() const {
  if (m_planned <= 0) return 0;
  const double percent = m_done * 100.0 / m_planned;
  return percent > 0 ? static_cast<std::int32_t>(percent) : 0;
}

void VRImageExportThread::CalibrationPass() {
  std::vector<VRImageExportItem> items;
  VRImageProcessorValues processor;
  VRStillExportDisk* disk = nullptr;
  double planned = 0;
  {
    CUAutoLock hold(&m_lock);
    items = m_items;
    processor = m_processor;
    disk = m_disk;
    planned = m_planned;
    // Progress counts stills during this pass, so the total of the weights is set aside in
    // planned. It is put back at the end, after a cancel too, because MainPass needs it for the
    // disk space check.
    m_planned = static_cast<double>(items.size());
    m_done = 0;
  }
  const std::int64_t start = SteadyNanoseconds();
  std::int64_t remaining = 0;
  for (std::size_t i = 0; i < items.size() && m_running.load(); ++i) {
    VRImageExportItem& item = items[i];
    const std::uint8_t kind = i == 0 ? 1 : 2;
    const std::u16string name = StillName(item.setting.path);
    Report(name, Percent(), remaining, kind, 0);
    if (!item.setting.skipCalibration1 && !item.setting.skipCalibration2) {
      {
        // Failures of this pass are not reported: the still is exported
        // with the values it has.
        ImageExporter exporter(item, disk);
        if (exporter.LoadRawImage() == kStillOK && exporter.CreateOptraIF(processor) == kStillOK)
          (void)exporter.CalibOptra(item);
      }
      m_done += 1;
      remaining = Remaining(start);
      Report(name, Percent(), remaining, kind, 0);
    }
    // The item goes back even when its calibration was skipped or failed. MainPass copies m_items
    // only after this pass, which is how new lens values reach the saved still.
    CUAutoLock hold(&m_lock);
    if (i < m_items.size()) m_items[i] = item;
  }
  CUAutoLock hold(&m_lock);
  m_done = 0;
  m_planned = planned;
}

bool VRImageExportThread::MainPass() {
  std::vector<VRImageExportItem> items;
  VRImageProcessorValues processor;
  VRStillExportDisk* disk = nullptr;
  VRImageExportObserver* observer = nullptr;
  {
    CUAutoLock hold(&m_lock);
    items = m_items;
    processor = m_processor;
    disk = m_disk;
    observer = m_observer;
  }
  VRStillExportDisk& drive = disk != nullptr ? *disk : VRStillExportSystemDisk::GetInstance();
  const std::int64_t start = SteadyNanoseconds();
  std::int64_t remaining = 0;
  bool lastSaved = false;
  std::int32_t failure = kStillOK;
  std::u16string failedName;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const VRImageExportItem& item = items[i];
    const std::u16string name = StillName(item.setting.path);
    Report(name, Percent(), remaining, i == 0 ? 7 : 0, 0);
    ImageExporter exporter(item, &drive);
    std::u16string written;
    // Each step runs only while the export is not cancelled.
    const auto step = [&](auto&& call) -> bool {
      // The first error code stays in failure and blocks the steps after it. A cancel leaves
      // failure at kStillOK, so the loop ends without a failure report and ThreadFunc reports the
      // cancel.
      if (!m_running.load() || failure != kStillOK) return false;
      failure = call();
      return failure == kStillOK;
    };
    const bool saved = step([&] { return exporter.LoadRawImage(); }) &&
                       step([&] { return exporter.CreateOptraIF(processor); }) &&
                       step([&] { return exporter.SetCalibOptraParam(); }) &&
                       step([&] { return exporter.ApplyOptra(); }) &&
                       step([&] { return exporter.SavingFile(written); });
    if (failure != kStillOK) {
      failedName = name;
      break;
    }
    if (!saved || !m_running.load()) break;
    m_done += item.weight;
    // The weights still to come are compared with the free gigabytes. With 5 planned, 2 done and
    // 2.5 free, the 3 to come do not fit and the export fails here rather than in the middle of a
    // later save.
    if (m_planned - m_done > drive.FreeGigabytes(item.outputFolder)) {
      // What is still to come no longer fits: the still just written goes
      // with the export.
      ::unlink(hlx::text::Utf16ToUtf8(written).c_str());
      failure = kStillNoDiskSpace;
      failedName = name;
      break;
    }
    {
      CUAutoLock hold(&m_lock);
      m_written.push_back(written);
    }
    remaining = Remaining(start);
    const bool last = i + 1 == items.size();
    Report(name, Percent(), remaining, last ? 9 : 8, 0);
    if (last) lastSaved = true;
    if (observer != nullptr) observer->ImgExportDoneCallback();
  }
  if (failure != kStillOK) Report(failedName, -1, remaining, 0, failure);
  CUAutoLock hold(&m_lock);
  m_planned = 0;
  m_done = 0;
  return lastSaved;
}
