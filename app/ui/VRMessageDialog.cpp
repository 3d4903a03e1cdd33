#include "app/ui/VRMessageDialog.h"

#include "app/shell/common/VRUIText.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Shell.h"
#include "platform/ui/TextLayout.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>

#include <charconv>
#include <cmath>
#include <mutex>

namespace {

constexpr int kTitleText = 9051;
constexpr int kLeadInText = 9073;
constexpr int kFirstCaption = 9047;   // sets 0 and 1
constexpr int kSecondCaption = 9048;
constexpr int kYesCaption = 9049;     // set 2
constexpr int kNoCaption = 9050;
constexpr int kDiskSpaceTexts[] = {9067, 9068, 9069, 9070};

// The dialog's own layout in dialog units of its 8-point template font.
struct DluRect {
  int x, y, w, h;
};
constexpr DluRect kIconRect{7, 9, 20, 20};
constexpr DluRect kTextRect{38, 14, 351, 105};
constexpr DluRect kFirstButtonRect{282, 143, 50, 14};
constexpr DluRect kSecondButtonRect{339, 143, 50, 14};
constexpr DluRect kDialogRect{0, 0, 396, 164};

// Pixel figures at 96 dpi.
constexpr int kStartWidth = 345;
constexpr int kStartHeight = 180;
constexpr int kMargin = 11;
constexpr int kExtraHeightOneParagraph = 144;
constexpr int kExtraHeightParagraphs = 125;
constexpr int kExtraWidth = 120;
constexpr int kEmptyExtraWidth = 135;
constexpr int kEmptyExtraHeight = 160;
constexpr int kButtonBand = 44;
constexpr int kLargeIcon = 32;

QString Text(int id) { return QString::fromStdU16String(LoadResString(static_cast<std::uint32_t>(id))); }

}  // namespace

// The text control: black text, transparent background, wrapped the way it
// was measured.
class VRMessageText final : public QWidget {
 public:
  explicit VRMessageText(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }
  void SetText(const QString& text) {
    text_ = text;
    update();
  }
  const QString& Text() const { return text_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QColor(0, 0, 0));
    hlx::ui::DrawWrappedText(painter, rect(), font(), text_);
  }

 private:
  QString text_;
};

VRMessageDialog::VRMessageDialog(int buttonSet, const std::u16string& text, int iconKind, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      buttonSet_(buttonSet),
      iconKind_(iconKind),
      text_(QString::fromStdU16String(text)) {
  setModal(true);
  const double fy = hlx::ui::Dpi()->VerticalFactor();
  templateFont_ = hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 8, fy);
  setFont(templateFont_);
  const hlx::ui::DialogBaseUnits base = hlx::ui::BaseUnitsOf(templateFont_);
  const auto place = [&](QWidget* w, const DluRect& r) {
    w->setGeometry(hlx::ui::DialogUnitsToPixelsX(r.x, base), hlx::ui::DialogUnitsToPixelsY(r.y, base),
                   hlx::ui::DialogUnitsToPixelsX(r.w, base), hlx::ui::DialogUnitsToPixelsY(r.h, base));
  };
  iconControl_ = new QLabel(this);
  iconControl_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  place(iconControl_, kIconRect);
  textControl_ = new VRMessageText(this);
  place(textControl_, kTextRect);
  firstButton_ = new QPushButton(this);
  firstButton_->setDefault(true);
  place(firstButton_, kFirstButtonRect);
  secondButton_ = new QPushButton(this);
  place(secondButton_, kSecondButtonRect);
  connect(firstButton_, &QPushButton::clicked, this, [this] { done(1); });
  connect(secondButton_, &QPushButton::clicked, this, [this] { done(2); });
  resize(hlx::ui::DialogUnitsToPixelsX(kDialogRect.w, base), hlx::ui::DialogUnitsToPixelsY(kDialogRect.h, base));
}

VRMessageDialog::~VRMessageDialog() = default;

QWidget* VRMessageDialog::Control(int id) const {
  switch (id) {
    case kIconControl: return iconControl_;
    case kTextControl: return textControl_;
    case kFirstButton: return firstButton_;
    case kSecondButton: return secondButton_;
    default: return nullptr;
  }
}

QPushButton* VRMessageDialog::Button(int id) const {
  return id == kFirstButton ? firstButton_ : id == kSecondButton ? secondButton_ : nullptr;
}

void VRMessageDialog::InitDialog() {
  dialogFont_ = hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 9, hlx::ui::Dpi()->VerticalFactor());
  setWindowTitle(Text(kTitleText));
  // Fixes the width at which the text is measured.
  ResizeWindow(hlx::ui::ScaleX(kStartWidth), hlx::ui::ScaleY(kStartHeight));

  textControl_->SetText(text_);
  switch (iconKind_) {
    case kVRIconInformation: icon_ = hlx::ui::StockIconOf(hlx::ui::StockIcon::Information); break;
    case kVRIconWarning:
    case kVRIconWarning2: icon_ = hlx::ui::StockIconOf(hlx::ui::StockIcon::Warning); break;
    case kVRIconError: icon_ = hlx::ui::StockIconOf(hlx::ui::StockIcon::Error); break;
    default: icon_ = QIcon(); break;
  }
  if (!icon_.isNull()) {
    const QSize size(hlx::ui::ScaleX(kLargeIcon), hlx::ui::ScaleY(kLargeIcon));
    QPixmap pixmap = icon_.pixmap(size);
    // A style may hold smaller images only; the large icon has its size.
    if (!pixmap.isNull() && pixmap.deviceIndependentSize().toSize() != size)
      pixmap = pixmap.scaled(size * pixmap.devicePixelRatio(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    iconControl_->setPixmap(pixmap);
  }
  switch (buttonSet_) {
    case kVRButtonsOne:
      secondButton_->hide();
      firstButton_->setText(Text(kFirstCaption));
      secondButton_->setText(Text(kSecondCaption));
      break;
    case kVRButtonsOkCancel:
      secondButton_->show();
      firstButton_->setText(Text(kFirstCaption));
      secondButton_->setText(Text(kSecondCaption));
      break;
    case kVRButtonsYesNo:
      secondButton_->show();
      firstButton_->setText(Text(kYesCaption));
      secondButton_->setText(Text(kNoCaption));
      break;
    default:
      firstButton_->setText(QString());
      secondButton_->setText(QString());
      break;
  }
  ChangeSizeForString(text_);

  // Centred over the owner window, else over the screen.
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  QRect area;
  if (owner != nullptr && owner->isVisible())
    area = owner->frameGeometry();
  else if (const QScreen* screen = QGuiApplication::primaryScreen())
    area = screen->availableGeometry();
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
  firstButton_->setFocus();
}

void VRMessageDialog::ChangeSizeForString(const QString& text) {
  measured_ = hlx::ui::MeasureWrappedText(dialogFont_, textControl_->width(), text);
  const bool paragraphs = text.contains(QLatin1Char('\n'));
  const int extraHeight = hlx::ui::ScaleY(paragraphs ? kExtraHeightParagraphs : kExtraHeightOneParagraph);
  textControl_->resize(measured_);
  textControl_->setFont(dialogFont_);
  if (!text.isEmpty())
    ResizeWindow(measured_.width() + hlx::ui::ScaleX(kExtraWidth), measured_.height() + extraHeight);
  else
    ResizeWindow(measured_.width() + hlx::ui::ScaleX(kEmptyExtraWidth),
                 measured_.height() + hlx::ui::ScaleY(kEmptyExtraHeight));
}

void VRMessageDialog::ResizeWindow(int width, int height) {
  // The dialog is not resizable by the user. Its layout follows at once, as
  // the sizing steps rely on it (a hidden widget gets its resize event only
  // when shown).
  setFixedSize(width, height);
  if (!isMinimized() && width > 0 && height > 0) LayoutControls(width, height);
}

void VRMessageDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (isMinimized() || event->size().width() <= 0 || event->size().height() <= 0) return;
  LayoutControls(event->size().width(), event->size().height());
}

void VRMessageDialog::LayoutControls(int cx, int cy) {
  if (textControl_ == nullptr || buttonSet_ < 0 || buttonSet_ > 2) return;
  const int marginX = hlx::ui::ScaleX(kMargin);
  const int marginY = hlx::ui::ScaleY(kMargin);
  QPushButton* right = buttonSet_ == kVRButtonsOne ? firstButton_ : secondButton_;
  right->move(cx - marginX - right->width(), cy - marginY - right->height());
  right->update();
  if (buttonSet_ != kVRButtonsOne) {
    firstButton_->move(right->x() - marginX - right->width(), right->y());
    firstButton_->update();
  }
  textControl_->resize(cx - marginX - textControl_->x(), textControl_->height());
  textControl_->update();
}

void VRMessageDialog::PaintBackground(QPainter& painter) {
  QRect white = rect();
  white.setBottom(white.bottom() - hlx::ui::ScaleY(kButtonBand));
  painter.fillRect(white, QColor(255, 255, 255));
}

void VRMessageDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBackground(painter);
}

void VRMessageDialog::reject() { done(2); }

namespace {

class ModalPresenter final : public VRMessagePresenter {
 public:
  int Present(VRMessageDialog& dialog) override { return dialog.exec(); }
};

std::mutex& PresenterMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<VRMessagePresenter>& InstalledPresenter() {
  static std::shared_ptr<VRMessagePresenter> presenter;
  return presenter;
}
std::shared_ptr<VRMessagePresenter> CurrentPresenter() {
  std::lock_guard lock(PresenterMutex());
  if (!InstalledPresenter()) return std::make_shared<ModalPresenter>();
  return InstalledPresenter();
}

// No parent is given: the program's frame, its main window, owns the
// dialog. Not the active window: that may be a dialog whose job closes it
// while the message runs (the progress dialog of an export, which the
// export's failure closes behind its own message), and it would take the
// message with it a few milliseconds after it appeared, before anyone
// could read it. Without a shown main window (a dialog on its own), the
// active window owns it.
QWidget* MessageOwner() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(widget) != nullptr && widget->isVisible()) return widget;
  return QApplication::activeWindow();
}

// Made on the heap: its owner may still end while it runs (the program
// closing) and take it with it; the dialog's result is then 0.
int PresentOwnedByTheFrame(const std::u16string& text, int buttonSet, int iconKind) {
  QPointer<VRMessageDialog> dialog = new VRMessageDialog(buttonSet, text, iconKind, MessageOwner());
  dialog->InitDialog();
  const int result = CurrentPresenter()->Present(*dialog);
  delete dialog.data();
  return result;
}

// Builds, runs and ends one dialog on the GUI thread; 0 as the dialog
// result when it could not be shown.
int RunDialog(const std::u16string& text, int buttonSet, int iconKind) {
  QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app == nullptr) return 0;
  int result = 0;
  const auto run = [&] { result = PresentOwnedByTheFrame(text, buttonSet, iconKind); };
  if (QThread::currentThread() == app->thread()) {
    run();
  } else if (buttonSet == kVRButtonsOne) {
    // A message with nothing to choose: the worker posts it and goes on, so
    // it never waits for a GUI thread that may be waiting for it (as while
    // closing). Its one answer is the first button's.
    QMetaObject::invokeMethod(
        app,
        [text, buttonSet, iconKind] { PresentOwnedByTheFrame(text, buttonSet, iconKind); },
        Qt::QueuedConnection);
    result = 1;
  } else {
    // The worker needs the answer; the GUI thread's own waits keep posted
    // work running (hlx::ui::WaitResponsively), so it is shown meanwhile.
    QMetaObject::invokeMethod(app, run, Qt::BlockingQueuedConnection);
  }
  return result;
}

}  // namespace

void SetMessagePresenter(std::shared_ptr<VRMessagePresenter> presenter) {
  std::lock_guard lock(PresenterMutex());
  InstalledPresenter() = std::move(presenter);
}

int ShowMessageDialog(const std::u16string& text, int buttonSet, int iconKind) {
  return MessageResultCode(buttonSet, RunDialog(text, buttonSet, iconKind));
}

int ShowMessageEntry(const MessageTableEntry* entry) {
  if (entry == nullptr) return 1;
  return ShowMessageDialog(LoadResString(static_cast<std::uint32_t>(entry->textId)), entry->buttonSet,
                           entry->iconKind);
}

int ShowMessageByNumber(int number) { return ShowMessageEntry(FindMessageEntry(number)); }

int ShowMessageByTextId(int textId) {
  const std::u16string text = LoadResString(kLeadInText) + LoadResString(static_cast<std::uint32_t>(textId));
  return ShowMessageDialog(text, kVRButtonsOne, kVRIconWarning);
}

std::u16string SubstituteFirstArgument(const std::u16string& text, const std::u16string& value) {
  std::u16string out;
  out.reserve(text.size() + value.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size() && text[i + 1] == u'1') {
      out += value;
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::u16string FormatSizeTwoDecimals(double size) {
  char buffer[400];  // the longest fixed form of a double fits
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, size, std::chars_format::fixed, 2);
  if (ec != std::errc()) return u"";
  return std::u16string(buffer, end);  // ASCII digits widen unit for unit
}

std::u16string DiskSpaceMessageText(const std::u16string& drive, double firstSize, double secondSize) {
  return LoadResString(kDiskSpaceTexts[0]) + SubstituteFirstArgument(LoadResString(kDiskSpaceTexts[1]), drive) +
         SubstituteFirstArgument(LoadResString(kDiskSpaceTexts[2]), FormatSizeTwoDecimals(firstSize)) +
         SubstituteFirstArgument(LoadResString(kDiskSpaceTexts[3]), FormatSizeTwoDecimals(secondSize));
}

int ShowDiskSpaceMessage(const std::u16string& drive, double firstSize, double secondSize) {
  return ShowMessageDialog(DiskSpaceMessageText(drive, firstSize, secondSize), kVRButtonsOne, kVRIconWarning2);
}
