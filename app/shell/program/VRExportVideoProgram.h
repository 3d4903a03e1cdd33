#pragma once
// The movie export controller as the program makes it: the export manager,
// the usage survey, the Qt progress dialog, the message boxes and the
// clip-list and stabilisation neighbours behind the controller's
// environment.
#include <QPointer>

#include <memory>
#include <vector>

#include "app/export/VRExportManager.h"
#include "app/exportui/VRExportVideoController.h"

class VRAppControl;
class VRUsageSurveyController;

// The manager's operations the controller uses.
class VRExportVideoManagerPort final : public VRVideoExportManagerPort {
 public:
  explicit VRExportVideoManagerPort(VRExportVideoManager& manager) : manager_(manager) {}
  void SetupExportVideo(VideoExportAgent* agent, const VRExportQueue& items,
                        const std::vector<std::u16string>& calibrationList,
                        const std::vector<std::u16string>& stabilisationList) override;
  void CancelExport() override { manager_.CancelExport(); }
  // The manager keeps a finished job as it ended and renews its lists at
  // the next set-up; the cancel stops a drained exporter and the figures
  // go back to unknown.
  void ResetForNextExport() override;
  void SetRates(double plain, double upscaled) override { manager_.SetRates(plain, upscaled); }
  double GetRatePlain() override { return manager_.GetRatePlain(); }
  double GetRateUpscaled() override { return manager_.GetRateUpscaled(); }
  std::u16string CurrentOutputPath() override;

 private:
  VRExportVideoManager& manager_;
};

// The usage survey's export queues.
class VRExportVideoUsagePort final : public VRVideoExportUsage {
 public:
  explicit VRExportVideoUsagePort(VRUsageSurveyController& survey) : survey_(survey) {}
  bool IsCountingOff() override;
  void SetMovieExportList(const VRExportQueue& items) override;
  void PushExportDuration(std::int32_t seconds) override;
  void CountExport(bool movie) override;

 private:
  VRUsageSurveyController& survey_;
  std::vector<std::int32_t> durations_;  // of the export being collected
};

// The Qt progress dialog (template 1110), centred over the main window.
class VRExportVideoProgressWindow final : public VRVideoExportProgress {
 public:
  ~VRExportVideoProgressWindow() override;
  bool Create(VRExportProgressOwner* owner) override;
  void ShowCentred() override;
  void Update(std::unique_ptr<VRExportProgressInfo> info) override;
  void Destroy() override;

 private:
  // The dialog deletes itself once destroyed, and a later export's dialog
  // deletes a leftover one: the guard forgets it either way.
  QPointer<VR_ProgressDiaglog> dialog_;
};

// The program's controller (a VRExportVideoController) over the application
// controller's models and neighbours and the process-wide export manager;
// its usage and manager ports live with it. The movie export dialog reaches
// the controller's own operations by casting.
std::unique_ptr<VRExportVideoControl> MakeProgramExportVideoController(VRAppControl& app);
