/*
 * Paints four small widgets by hand instead of leaving their look to the style. What a widget
 * shows sits in plain members that its paintEvent reads, and the setters end in update(), so a
 * change appears at the next paint and not at once. The background window works differently: it
 * scales its picture once, on polish or show, and paints from that copy. The label and the edit
 * box still hand part of the painting to their Qt base class.
 */
#include "app/ui/VRSmallControls.h"

#include "app/ui/VRResourceImages.h"

#include <QEvent>
#include <QPainter>

// ---------------------------------------------------------------- background

VRTimeBackGround::VRTimeBackGround(std::u16string fileName, QWidget* parent)
    : QWidget(parent), fileName_(std::move(fileName)) {}

// Works once: a non-null image_ ends it, so after a later resize paintEvent stretches the copy
// made for the first size. An unreadable file or an empty widget leaves image_ null, and the next
// Polish or Show event tries again.
void VRTimeBackGround::LoadImage() {
  if (!image_.isNull()) return;
  const QImage picture = DecodeImageFile(PathToQString(GetResFolderFilePath(fileName_)));
  if (picture.isNull() || width() <= 0 || height() <= 0) return;
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(image.rect(), picture);
  painter.end();
  image_ = std::move(image);
}

bool VRTimeBackGround::event(QEvent* event) {
  if (event->type() == QEvent::Polish || event->type() == QEvent::Show) LoadImage();
  return QWidget::event(event);
}

void VRTimeBackGround::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QPainter painter(this);
  painter.fillRect(QRect(QPoint(0, 0), image_.size()), brush_);
  painter.drawImage(rect(), image_);
}

// ---------------------------------------------------------------- progress

void VRBaseProgressBar::SetPercentage(int percentage) {
  // Clamping keeps the blue part within the widget: 130 is stored as 100 and -5 as 0.
  percentage_ = percentage < 0 ? 0 : (percentage > 100 ? 100 : percentage);
  update();
}

void VRBaseProgressBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect line(0, 0, width(), 2);
  painter.fillRect(line, QColor(137, 137, 137));
  // Integer division rounds down: 200 px at 40 gives 80, while 50 px at 1 gives 0 and no blue part
  // is drawn.
  const int done = width() * percentage_ / 100;
  if (done > 0) painter.fillRect(QRect(0, 0, done, 2), QColor(0, 120, 215));
}

// ---------------------------------------------------------------- label

VRBaseLabel::VRBaseLabel(QWidget* parent) : QLabel(parent) { ApplyColours(); }
VRBaseLabel::VRBaseLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { ApplyColours(); }

void VRBaseLabel::SetHighlighted(bool highlighted) {
  highlighted_ = highlighted;
  ApplyColours();
}

void VRBaseLabel::SetBackground(QColor colour) {
  background_ = colour;
  update();
}

void VRBaseLabel::ApplyColours() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, highlighted_ ? QColor(236, 236, 236) : QColor(153, 153, 153));
  setPalette(palette);
  update();
}

void VRBaseLabel::paintEvent(QPaintEvent* event) {
  {
    // The inner block destroys this painter before QLabel::paintEvent opens its own, since a
    // widget takes one active painter at a time.
    QPainter painter(this);
    painter.fillRect(rect(), background_);
  }
  QLabel::paintEvent(event);
}

// ---------------------------------------------------------------- edit box

VRBaseEditbox::VRBaseEditbox(QWidget* parent) : QLineEdit(parent) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setFrame(false);
  setTextMargins(3, 0, 3, 0);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Base, QColor(255, 255, 255));
  palette.setColor(QPalette::Text, QColor(0, 0, 0));
  setPalette(palette);
}

void VRBaseEditbox::paintEvent(QPaintEvent* event) {
  // While it is being edited the standard face shows the caret and the
  // selection, in the same colours.
  if (hasFocus() && isEnabled()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter painter(this);
  // The flag counts for a disabled box alone; an enabled box without focus is painted black on
  // white.
  const bool dark = !isEnabled() && darkWhenDisabled;
  painter.fillRect(rect(), dark ? QColor(64, 64, 64) : QColor(255, 255, 255));
  painter.setFont(font());
  painter.setPen(isEnabled() ? QColor(0, 0, 0) : QColor(172, 172, 172));
  painter.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
