/*
 * Paints buttons from prescaled images and turns Qt's mouse, keyboard, focus and timer events into
 * the flags that pick what is drawn. Images are decoded and stretched once when assigned, so
 * painting is only a lookup and a copy. Whether a button looks held comes from Qt's own down
 * state, while pressed_ separately decides if a mouse release belongs to this button. hover_
 * follows move and leave events and affects drawing; inside_ follows the widget actually under the
 * cursor and is rechecked by a timer. State changes call update() and leave the drawing to
 * paintEvent.
 */
#include "app/ui/BaseButton.h"

#include "app/ui/VRResourceImages.h"
#include "platform/ui/Timers.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {

bool IsEnterKey(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// The same key event with Enter turned into Space, so Enter presses a
// focused button.
QKeyEvent AsSpace(const QKeyEvent* event) {
  // The auto-repeat flag is carried over because QAbstractButton ignores repeated keys; a held
  // Enter therefore presses once.
  return QKeyEvent(event->type(), Qt::Key_Space, event->modifiers(), QStringLiteral(" "), event->isAutoRepeat(),
                   static_cast<quint16>(event->count()));
}

}  // namespace

BaseButton::BaseButton(QWidget* parent) : QAbstractButton(parent) {
  timers_ = new hlx::ui::TimerSet([this](std::uint32_t id) { OnTimer(id); }, this);
  // Without tracking, Qt sends moves only while a mouse button is held, and hover_ would not be
  // set by mere pointing.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
}

BaseButton::~BaseButton() = default;

// ---------------------------------------------------------------- images

QImage BaseButton::LoadStateImage(const std::u16string& file, const QColor* veil) const {
  QImage picture = DecodeImageFile(PathToQString(file));
  if (picture.isNull()) return {};
  // The veil is blended over the whole picture, clear areas included, before scaling. With
  // kVRButtonDisabledVeil (48 at alpha 127) an opaque channel of 200 becomes about 124.
  if (veil) {
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), *veil);
  }
  QImage image(size(), QImage::Format_ARGB32_Premultiplied);
  // A button with zero width or height gives a null image here, so the slot stays empty and a
  // later SetStateImages call can fill it.
  if (image.isNull()) return {};
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(image.rect(), picture);
  return image;
}

void BaseButton::SetStateImages(const std::u16string& normalFile, const std::u16string& hoverFile,
                                const std::u16string& pressedFile, const std::u16string& disabledFile,
                                std::uint32_t stateKey, QColor veil) {
  ImageSet& set = imageSets_[stateKey];
  const std::u16string* files[4] = {&normalFile, &hoverFile, &pressedFile, &disabledFile};
  // A null slot means "not loaded": failed loads are retried on the next call, but a filled slot
  // keeps its picture even if another file is passed.
  for (int i = 0; i < 4; ++i)
    if (!files[i]->empty() && set[i].isNull()) set[i] = LoadStateImage(*files[i], nullptr);
  if (disabledFile.empty() && set[kImageDisabled].isNull()) set[kImageDisabled] = LoadStateImage(normalFile, &veil);
  update();
}

// A key without a set is allowed; the button then draws its caption and no image.
void BaseButton::SetImageState(std::uint32_t stateKey) {
  if (stateKey == stateKey_) return;
  stateKey_ = stateKey;
  update();
}

void BaseButton::SetStateTextIds(std::int32_t normal, std::int32_t hover, std::int32_t pressed,
                                 std::int32_t disabled) {
  textIds_ = {normal, hover, pressed, disabled};
  update();
}

const BaseButton::ImageSet* BaseButton::Images(std::uint32_t stateKey) const {
  const auto it = imageSets_.find(stateKey);
  return it == imageSets_.end() ? nullptr : &it->second;
}

const QImage& BaseButton::ImageFor(const ItemState& state) const {
  // Static because the function returns a reference, which must outlive the call.
  static const QImage kNone;
  const ImageSet* set = Images(stateKey_);
  if (!set) return kNone;
  if (state.selected) return (*set)[kImagePressed];
  if (state.disabled) return (*set)[kImageDisabled];
  if (hover_) return (*set)[kImageHover];
  return (*set)[kImageNormal];
}

// ---------------------------------------------------------------- drawing

void BaseButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  ItemState state;
  // isDown() also covers keyboard presses, which never set pressed_.
  state.selected = isDown();
  state.disabled = !isEnabled();
  state.focused = hasFocus();
  DrawItem(painter, state);
}

void BaseButton::DrawItem(QPainter& painter, const ItemState& state) {
  // The parent's background shows through wherever the image is clear.
  const QImage& image = ImageFor(state);
  if (!image.isNull()) painter.drawImage(QPoint(0, 0), image);
  if (!text().isEmpty()) {
    painter.setPen(state.disabled || hover_ ? QColor(255, 255, 255) : QColor(230, 230, 230));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
  }
  if (state.focused) DrawFocusRect(painter, rect());
}

void BaseButton::DrawFocusRect(QPainter& painter, const QRect& itemRect) {
  const int inset = FocusRectInset();
  // The extra 1 allows for drawRect painting one pixel beyond the rectangle's width and height.
  // For a 100 by 30 button and inset 2, r is 95 by 25 at (2, 2), and the outline ends at column
  // 97, leaving two pixels on each side.
  const QRect r = itemRect.adjusted(inset, inset, -inset - 1, -inset - 1);
  if (r.width() < 0 || r.height() < 0) return;
  painter.save();
  painter.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r);
  painter.restore();
}

void VRSwitchButton::DrawItem(QPainter& painter, const ItemState& state) {
  QColor textColour;
  const ImageSet* set = Images(ImageState());
  const QImage* image = nullptr;
  if (state.selected) {
    // Latching happens while painting, so it takes a paint with the button down. Nothing in this
    // class clears it, and the caption keeps the brighter colour after release.
    if (!latched_) {
      latched_ = true;
      update();
    }
    textColour = QColor(236, 236, 236);
    if (set) image = &(*set)[kImagePressed];
  } else if (state.disabled) {
    textColour = QColor(153, 153, 153);
    if (set) image = &(*set)[kImageDisabled];
  } else {
    textColour = latched_ ? QColor(236, 236, 236) : QColor(193, 193, 193);
    if (set) image = &(*set)[hover_ ? kImageHover : kImageNormal];
  }
  QRect textRect = rect();
  if (image && !image->isNull()) {
    painter.drawImage(QPoint(0, 0), *image);
    // Images keep the size they were made at, so the caption is centred on the picture: an 80 wide
    // image in a 100 wide button centres it at 40, not 50.
    textRect = QRect(QPoint(0, 0), image->size());
  }
  if (text().isEmpty()) return;
  painter.setPen(textColour);
  painter.setFont(font());
  painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---------------------------------------------------------------- input

bool BaseButton::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const std::u16string text = tooltipOwner ? tooltipOwner->TooltipTextFor(this) : std::u16string();
    if (text.empty()) {
      QToolTip::hideText();
      // Returning true while ignoring the event skips the base class's tooltip handling and lets
      // Qt offer the request to the parent widget.
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), PathToQString(text), this, rect());
    }
    return true;
  }
  return QAbstractButton::event(event);
}

void BaseButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QAbstractButton::mousePressEvent(event);
}

void BaseButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click is one more press.
  mousePressEvent(event);
}

void BaseButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractButton::mouseReleaseEvent(event);
    return;
  }
  // A release that follows no press on this button is not ours at all.
  if (!pressed_) return;
  // The flip comes before the base call, which emits clicked, so a handler already reads the new
  // checked state.
  if (checkMode == 1 && rect().contains(event->position().toPoint())) {
    checked_ = !checked_;
    update();
  }
  pressed_ = false;
  QAbstractButton::mouseReleaseEvent(event);
  inside_ = false;
  update();
}

void BaseButton::mouseMoveEvent(QMouseEvent* event) {
  if (!hover_) {
    hover_ = true;
    update();
  }
  if (!tracking_) tracking_ = true;  // Qt reports the leave on its own
  QAbstractButton::mouseMoveEvent(event);
  // While a mouse button is held, moves keep arriving from outside the widget, so the widget under
  // the cursor is looked up instead of assumed.
  const bool over = QApplication::widgetAt(event->globalPosition().toPoint()) == this;
  if (over) timers_->SetTimer(kHoverTimer, kHoverPeriodMs);
  if (over != inside_) {
    inside_ = over;
    update();
  }
}

void BaseButton::leaveEvent(QEvent* event) {
  tracking_ = false;
  if (hover_) {
    hover_ = false;
    update();
  }
  QAbstractButton::leaveEvent(event);
}

void BaseButton::OnTimer(std::uint32_t id) {
  if (id != kHoverTimer) return;
  // While the cursor is still over the button the timer is left alone; the first tick that finds
  // it elsewhere stops it and clears inside_. hover_ is left to leaveEvent.
  if (QApplication::widgetAt(QCursor::pos()) == this) return;
  timers_->KillTimer(kHoverTimer);
  inside_ = false;
  update();
}

void BaseButton::keyPressEvent(QKeyEvent* event) {
  if (IsEnterKey(event->key())) {
    QKeyEvent space = AsSpace(event);
    QAbstractButton::keyPressEvent(&space);
    // The base class accepted or ignored only the copy; its verdict must reach the real event so
    // that an unused key can go on to the parent.
    event->setAccepted(space.isAccepted());
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void BaseButton::keyReleaseEvent(QKeyEvent* event) {
  const bool enter = IsEnterKey(event->key());
  if (enter) {
    QKeyEvent space = AsSpace(event);
    QAbstractButton::keyReleaseEvent(&space);
    event->setAccepted(space.isAccepted());
  } else {
    QAbstractButton::keyReleaseEvent(event);
  }
  if (checkMode == 1 && (enter || event->key() == Qt::Key_Space)) update();
}

void BaseButton::focusOutEvent(QFocusEvent* event) {
  inside_ = false;
  // Losing focus cancels a mouse click in progress, since mouseReleaseEvent drops a release when
  // pressed_ is false.
  pressed_ = false;
  update();
  QAbstractButton::focusOutEvent(event);
}

void BaseButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() != QEvent::EnabledChange) return;
  // A press begun before disabling must not be completed by a release after the button is enabled
  // again.
  if (!isEnabled()) {
    inside_ = false;
    pressed_ = false;
  }
  update();
}
