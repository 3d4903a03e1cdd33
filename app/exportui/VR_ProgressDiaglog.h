#pragma once
// The dialog that follows a running export (movies and stills alike). The
// export controller of the working mode makes it, sets its owner, creates
// and shows it, and ends it; the dialog only shows what message 40801
// brings, forwards a cancel request and, at the last phase, hands the end
// of the export to the controller. It never closes itself.
//
// On Qt: a window without parent, application-modal, so the main window
// stays blocked while the export settings dialog is hidden. Escape does
// nothing; Enter (the default button) and the close box ask to cancel. The
// controller ends the dialog from inside the dialog's own handler, so it is
// hidden and deleted later (DestroyDialog). UI thread only.
#include <QDialog>
#include <QElapsedTimer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/MessagePoster.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace hlx::ui {
class Poster;
}

// Message 40801's record: the sender allocates it, the dialog frees it.
struct VRExportProgressInfo {
  std::u16string name;
  std::int32_t percent = 0;            // 0 to 100
  std::uint64_t remainingTime = 0;     // milliseconds
  std::uint32_t phase = 0;
  bool flag = false;                   // the export upscales
};

inline constexpr std::uint32_t kVRMsgExportProgress = 40801;

// What the dialog calls on an export controller.
class VRExportProgressHandler {
 public:
  virtual ~VRExportProgressHandler() = default;
  // Ends the export; ends (DestroyDialog) the progress dialog before it
  // returns.
  virtual void HandleExportFinished() = 0;
  virtual void HandleCancelExportNotify() = 0;
};

// The owner: the application model's working mode tells which controller
// handles the dialog's calls (1 image mode: the still export controller,
// otherwise the movie export controller).
class VRExportProgressOwner {
 public:
  virtual ~VRExportProgressOwner() = default;
  virtual std::int32_t CurrentMode() = 0;
  virtual VRExportProgressHandler* VideoExportController() = 0;
  virtual VRExportProgressHandler* ImageExportController() = 0;
};

// A time format of the text library with "%1" (and "%2" when `second` is
// given) replaced by the numbers in one pass; what is put in is not
// searched again. A format without all its placeholders gives the bare
// numbers.
std::u16string VRFormatTimeText(const std::u16string& format, std::uint64_t first, const std::uint64_t* second);

// The time line during the export of the files (phase 8): the engine's
// estimate follows the speed of the last few frames, so it can leap (5, then
// 13, then 10 minutes) when a frame is slow or quick. A person expects the
// time left to count down steadily: each estimate is blended into the shown
// time counted down by the time since the last one, a fifth of the
// difference taken. An estimate that agrees with the count-down is shown as
// it is; the first estimate after a reset is shown as it is.
class VRRemainingTimeSmoother {
 public:
  void Reset() { known_ = false; }
  // The time to show for `estimate` milliseconds told at `now` (milliseconds
  // of a steady clock).
  std::uint64_t Next(std::uint64_t estimate, std::int64_t now);

 private:
  bool known_ = false;
  double shown_ = 0;
  std::int64_t at_ = 0;
};

class VR_ProgressDiaglog : public QDialog {
 public:
  enum ControlId {
    kNameText = 1245,
    kOverallBar = 1243,
    kTimeText = 1244,
    kPhaseBar = 9737,
    kPhaseText = 9739,
    kCancelButton = 9323,
  };

  VR_ProgressDiaglog();
  ~VR_ProgressDiaglog() override;

  void SetOwner(VRExportProgressOwner* owner) { owner_ = owner; }
  // Initialises the dialog and registers it for posted messages; true.
  bool Create();
  bool OnInitDialog();
  // Handles one 40801 record; 0. Null is ignored.
  std::intptr_t OnUpdateProgressBar(std::unique_ptr<VRExportProgressInfo> info);
  // The cancel button, Enter and the close box.
  void OnBnClickedCancel();
  // Hides the dialog and deletes it once control is back in the event loop.
  void DestroyDialog();

  // The remaining-time text: texts 9042 (seconds), 9043 (minutes) or 9044
  // (hours and minutes), "%1" and "%2" put in as plain text.
  static std::u16string FormatRemainingTime(std::uint64_t milliseconds);

  // Where senders post 40801; kNoWindow before Create or without a poster.
  hlx::ui::WindowId WindowId() const { return windowId_; }
  QWidget* Control(int id) const;
  QProgressBar* OverallBar() const { return overallBar_; }
  QProgressBar* PhaseBar() const { return phaseBar_; }
  QLabel* NameText() const { return nameControl_; }
  QLabel* TimeText() const { return timeControl_; }
  QLabel* PhaseText() const { return phaseControl_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape: nothing
  void accept() override;  // nothing either: Enter presses the cancel button

 private:
  // The controls from the members (the dialog's data exchange).
  void UpdateData();
  VRExportProgressHandler* Handler() const;

  VRExportProgressOwner* owner_ = nullptr;
  QString name_;
  QString time_;
  QString phase_;
  QProgressBar* overallBar_ = nullptr;
  QLabel* nameControl_ = nullptr;
  QLabel* timeControl_ = nullptr;
  QProgressBar* phaseBar_ = nullptr;
  QLabel* phaseControl_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  std::shared_ptr<hlx::ui::Poster> poster_;
  hlx::ui::WindowId windowId_ = hlx::ui::kNoWindow;
  bool destroying_ = false;
  VRRemainingTimeSmoother smoother_;
  QElapsedTimer clock_;
};
