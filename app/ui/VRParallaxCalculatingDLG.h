#pragma once
// The small dialog without close box that the main frame shows, without
// blocking, while the parallax is calculated; only the frame ends it (Escape
// and the window manager's close do nothing while the job runs). The
// program's icon beside text 9314, title 9201. Main thread only.
#include <QDialog>

class QLabel;

class VRParallaxCalculatingDLG : public QDialog {
 public:
  enum ControlId { kTextControl = 1030, kIconControl = 1033 };
  explicit VRParallaxCalculatingDLG(QWidget* parent = nullptr);

  // The title and the text; true.
  bool InitDialog();
  QLabel* TextControl() const { return text_; }
  QLabel* IconControl() const { return icon_; }
  // Closes the dialog for the frame once the calculation ended.
  void Finish();

 protected:
  void reject() override {}
  void closeEvent(QCloseEvent* event) override;

 private:
  bool finishing_ = false;
  QLabel* icon_ = nullptr;
  QLabel* text_ = nullptr;
};
