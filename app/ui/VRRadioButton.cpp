/*
 * Lets QRadioButton paint itself and then draws over the result according to two flags. The focus
 * handlers set one and SetEnabledState the other, and each change asks for a repaint.
 */
#include "app/ui/VRRadioButton.h"

#include <QPainter>

VRRadioButton::VRRadioButton(QWidget* parent) : QRadioButton(parent) {}
VRRadioButton::VRRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

void VRRadioButton::SetEnabledState(bool enable) {
  setEnabled(enable);
  // Kept apart from isEnabled(): a button disabled through its parent gets no veil.
  disabled_ = !enable;
  update();
}

void VRRadioButton::paintEvent(QPaintEvent* event) {
  QRadioButton::paintEvent(event);
  if (!hasFocus_ && !disabled_) return;
  QPainter painter(this);
  if (hasFocus_) {
    painter.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the rectangle's size, so the rectangle is shrunk
    // to stay inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  if (disabled_) painter.fillRect(rect(), QColor(64, 64, 64, 128));
}

void VRRadioButton::focusInEvent(QFocusEvent* event) {
  QRadioButton::focusInEvent(event);
  hasFocus_ = true;
  update();
}

void VRRadioButton::focusOutEvent(QFocusEvent* event) {
  QRadioButton::focusOutEvent(event);
  hasFocus_ = false;
  update();
}
