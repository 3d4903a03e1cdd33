#pragma once
// Exports a list of JPEG stills on a thread of its own: a first pass
// calibrates the lens of every still that needs it, a second transforms and
// saves each still with an ImageExporter. Progress, the remaining time, the
// end, a failure or a cancellation reach the observer through the image
// service's export callback. The export stops early when the planned output
// still to come no longer fits on the output folder's drive.
//
// The image service owns the one thread object; the still export
// controller fills it and starts it (StartExport) and cancels it (Cancel)
// on the user-interface thread. One export runs at a time; the thread waits
// for the next between exports.
//
// Report kinds: 1 and 2 the calibration pass (first and later stills,
// before and after each calibration); 7 and 0 the main pass before the
// first and every later still; 8 a still saved that is not the last, 9
// the last one saved; 0 with percent -1 and a code the end of a failed
// export; 10 a cancelled export.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/export/VRStillImageExporter.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"

// One progress report of the still export thread (the progress dialog has
// a record of its own).
struct VRStillExportProgressInfo {
  std::u16string text;          // the still's file name
  std::int32_t percent = 0;     // -1 in the report of a failed export
  std::int64_t remaining = 0;   // milliseconds
  std::uint8_t kind = 0;
  std::int32_t reserved = 0;
};

// The receiver of the reports (the still export controller).
class VRImageExportObserver {
 public:
  virtual ~VRImageExportObserver() = default;
  virtual void ImgExportProgressCallback(const VRStillExportProgressInfo& info, const std::vector<std::u16string>& list,
                                         std::int32_t code) = 0;
  // After each saved still.
  virtual void ImgExportDoneCallback() = 0;
};

// The image service's relay of the reports to the observer.
class VRImageExportService {
 public:
  virtual ~VRImageExportService() = default;
  virtual void HandleServiceExportCallBack(VRImageExportObserver* observer, const VRStillExportProgressInfo& info,
                                           const std::vector<std::u16string>& list, std::int32_t code) = 0;
};

class VRImageExportThread : public CUThread {
 public:
  // Empty when the thread's event cannot be made.
  static CUSharedPtr<VRImageExportThread> Create();
  // Stops waiting for exports and joins the thread (after the export in
  // work, if any).
  ~VRImageExportThread() override;

  // The relay and the disk answers; the observer is called directly and the
  // system is asked when they are null. Set before the first export.
  void SetService(VRImageExportService* service);
  void SetDisk(VRStillExportDisk* disk);

  // Starts an export of copies of the items; false while one is in work.
  bool StartExport(const std::vector<VRImageExportItem>& items, const VRImageProcessorValues& processor,
                   VRImageExportObserver* observer);
  // Cancels the export at its next check.
  void Cancel() { m_running.store(false); }
  bool IsRunning() const { return m_running.load(); }
  // An export is in work: started and not yet past its last report (a
  // cancelled one too, until it has said so).
  bool IsBusy() const { return m_busy.load(); }
  // The items as the last export left them (with what the calibration
  // changed in them).
  std::vector<VRImageExportItem> GetItems();
  // The files the last export wrote (for the controller's diagnostics).
  std::vector<std::u16string> GetWrittenPaths();

  std::uint32_t Run() override;
  std::uint32_t ThreadFunc();

 private:
  VRImageExportThread() = default;
  void CalibrationPass();
  // True when the last still was saved.
  bool MainPass();
  void Report(const std::u16string& text, std::int32_t percent, std::int64_t remaining, std::uint8_t kind,
              std::int32_t code);
  static std::u16string StillName(const std::u16string& path);
  std::int64_t Remaining(std::int64_t start) const;
  std::int32_t Percent() const;

  std::atomic<bool> m_keep{true};
  CURecursiveLock m_lock;
  CUSharedPtr<CUAutoResetEvent> m_event;
  double m_planned = 0;
  double m_done = 0;
  std::vector<VRImageExportItem> m_items;
  std::vector<std::u16string> m_written;
  VRImageExportObserver* m_observer = nullptr;
  std::atomic<bool> m_running{false};
  std::atomic<bool> m_busy{false};
  VRImageProcessorValues m_processor;
  VRImageExportService* m_service = nullptr;
  VRStillExportDisk* m_disk = nullptr;
};
