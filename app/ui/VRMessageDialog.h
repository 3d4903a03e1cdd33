#pragma once
// The program's own modal message box. Every message the user sees goes
// through one of the four show operations below; each builds a dialog,
// sizes it to its text at the screen's scale, runs it and answers with the
// result code of its button set (see MessageResultCode).
//
// The show operations may be called from any thread: off the GUI thread
// the dialog runs on the GUI thread; a caller with a choice to make waits
// for the answer, one with a one-button message goes on at once (answer 0). Without a GUI
// application nothing is shown and the answer is 1 ("not shown").
#include "app/ui/VRMessageTable.h"

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QSize>

#include <memory>
#include <string>

class QLabel;
class QPushButton;
class VRMessageText;

class VRMessageDialog : public QDialog {
 public:
  // Control ids of the dialog's layout.
  enum ControlId { kIconControl = 1034, kTextControl = 1035, kFirstButton = 1036, kSecondButton = 1037 };

  VRMessageDialog(int buttonSet, const std::u16string& text, int iconKind, QWidget* owner = nullptr);
  ~VRMessageDialog() override;

  // Title, icon, captions, size and position; run once before the dialog is
  // shown (the show operations do).
  void InitDialog();
  // Sizes the text control and the dialog to the text at the current width.
  void ChangeSizeForString(const QString& text);

  int ButtonSet() const { return buttonSet_; }
  int IconKind() const { return iconKind_; }
  QString MessageText() const { return text_; }
  // The text's measured size of the last ChangeSizeForString.
  QSize MeasuredTextSize() const { return measured_; }
  QWidget* Control(int id) const;
  QPushButton* Button(int id) const;
  bool HasIcon() const { return !icon_.isNull(); }

 protected:
  // Fills the client area white but for the bottom band that carries the
  // buttons, which keeps the dialog's own background.
  virtual void PaintBackground(QPainter& painter);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;  // Escape and the close box: result 2

 private:
  void ResizeWindow(int width, int height);
  void LayoutControls(int cx, int cy);

  int buttonSet_;
  int iconKind_;
  QString text_;
  QFont dialogFont_;    // "MS Shell Dlg", 9 points
  QFont templateFont_;  // "MS Shell Dlg", 8 points: the layout's dialog units
  QIcon icon_;
  QSize measured_;
  QLabel* iconControl_ = nullptr;
  VRMessageText* textControl_ = nullptr;
  QPushButton* firstButton_ = nullptr;
  QPushButton* secondButton_ = nullptr;
};

// Shows prepared dialogs. The default presenter runs them modally; tests
// install one that answers as scripted and never waits for a person.
class VRMessagePresenter {
 public:
  virtual ~VRMessagePresenter() = default;
  // Runs the initialised dialog; its result: 1, 2, or other when not shown.
  virtual int Present(VRMessageDialog& dialog) = 0;
};
// Null restores the modal presenter.
void SetMessagePresenter(std::shared_ptr<VRMessagePresenter> presenter);

// The message of a number in the message table; a number without a record
// shows nothing and returns 1.
int ShowMessageByNumber(int number);
// One table record; null shows nothing and returns 1.
int ShowMessageEntry(const MessageTableEntry* entry);
// A ready text.
int ShowMessageDialog(const std::u16string& text, int buttonSet, int iconKind);
// Text 9073 followed directly by the text of `textId`; one button, warning.
int ShowMessageByTextId(int textId);
// The disk-space warning: text 9067, then 9068 with the drive text, 9069
// with the first size and 9070 with the second, each put in place of the
// "%1" its text holds; sizes in gigabytes with two decimals. One button,
// warning icon.
int ShowDiskSpaceMessage(const std::u16string& drive, double firstSize, double secondSize);

// The pieces of the disk-space text, for the callers that log it.
std::u16string DiskSpaceMessageText(const std::u16string& drive, double firstSize, double secondSize);
// Every "%1" of `text` replaced by `value` (the value itself is not searched).
std::u16string SubstituteFirstArgument(const std::u16string& text, const std::u16string& value);
// A size with two decimals, locale-free ("12.50").
std::u16string FormatSizeTwoDecimals(double size);
