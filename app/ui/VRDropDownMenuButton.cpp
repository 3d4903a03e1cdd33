/*
 * Draws a button whose face shows the chosen entry, and a popup menu whose entries the button
 * measures and paints itself. A click runs the menu modally; the chosen action carries an index
 * into items_, which becomes selectedIndex and is reported to the delegate. The popup's style asks
 * the button for the entry size, and its paint event calls back into DrawMenuItem. Both sides
 * depend on actions and items_ staying in the same order. The face is picked from the enabled,
 * menu-open and hover states at each paint.
 */
#include "app/ui/VRDropDownMenuButton.h"

#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>

#include <algorithm>

namespace {

// The gaps of a menu entry, in pixels.
constexpr int kIconLeft = 4;
constexpr int kTextAfterIcon = 4;
constexpr int kTextLeftWithoutIcon = 8;
constexpr int kItemRightGap = 4;
constexpr int kItemHeightGap = 8;
// A lower bound for the entry width, not a fixed width: wider content still widens the menu.
constexpr int kMenuNarrowerThanButton = 20;
// The face text's left edge, and the system's edge width the focus
// rectangle keeps inside the face.
constexpr int kFaceTextLeft = 8;
constexpr int kEdge = 2;

// A null pointer or an empty image counts as 0 x 0, so callers can take maxima without checking
// first.
QSize SizeOf(const QImage* image) { return image && !image->isNull() ? image->size() : QSize(0, 0); }

}  // namespace

// The popup: every entry has the button's measured size and is painted by
// the button; no frame and no margins, so entries fill the menu.
class VRDropDownMenuButton::PopupMenu final : public QMenu {
 public:
  // QWidget::setStyle doesn't take ownership, so the style is parented to the menu and deleted
  // with it. The menu is in turn a child of the button.
  explicit PopupMenu(VRDropDownMenuButton* owner) : QMenu(owner), owner_(owner), style_(new Style(owner)) {
    style_->setParent(this);
    setStyle(style_);
  }

 protected:
  // A press over the button that closes the menu is not delivered to the
  // button again (Qt clears the attribute whenever the menu opens), so the
  // click that closes the menu does not open it once more. A press anywhere
  // else still reaches the window under it.
  void mousePressEvent(QMouseEvent* event) override {
    // Compared in global coordinates, because the event's local position is relative to the popup
    // and not to the button.
    const QRect button(owner_->mapToGlobal(QPoint(0, 0)), owner_->size());
    if (!rect().contains(event->position().toPoint()) && button.contains(event->globalPosition().toPoint()))
      setAttribute(Qt::WA_NoMouseReplay);
    QMenu::mousePressEvent(event);
  }

  // Replaces QMenu's own painting completely, so whatever an entry should show has to be drawn by
  // DrawMenuItem. The action's data tells it which item to draw.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), owner_->menuBackground);
    const QList<QAction*> list = actions();
    for (QAction* action : list) {
      const QRect r = actionGeometry(action);
      if (r.isEmpty()) continue;
      owner_->DrawMenuItem(painter, action->data().toInt(), r, activeAction() == action);
    }
  }

 private:
  class Style final : public QProxyStyle {
   public:
    explicit Style(VRDropDownMenuButton* owner) : owner_(owner) {}
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
      // QMenu asks this for each entry while laying out, so all entries get one common size
      // whatever their own text or icon.
      if (type == CT_MenuItem) return owner_->MenuItemSize();
      if (type == CT_Menu) return size;
      return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
      switch (metric) {
        case PM_MenuHMargin:
        case PM_MenuVMargin:
        case PM_MenuPanelWidth:
        case PM_MenuTearoffHeight:
        case PM_MenuScrollerHeight:
          return 0;
        default:
          return QProxyStyle::pixelMetric(metric, option, widget);
      }
    }

   private:
    VRDropDownMenuButton* owner_;
  };

  VRDropDownMenuButton* owner_;
  Style* style_;
};

VRDropDownMenuButton::VRDropDownMenuButton(QWidget* parent) : QAbstractButton(parent) {
  menu_ = new PopupMenu(this);
  // Without tracking, moves arrive only while a mouse button is held, and the hover face would not
  // appear on a plain pass over the button.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // The clicked signal also covers keyboard activation, so both ways open the menu through the
  // same code.
  connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

VRDropDownMenuButton::~VRDropDownMenuButton() = default;

QMenu* VRDropDownMenuButton::Menu() const { return menu_; }

void VRDropDownMenuButton::AddMenuItem(const DropDownMenuItem& item) {
  QAction* action = menu_->addAction(PathToQString(item.text));
  if (!action) return;
  // Taken before the push, so the number is the index the item is about to get: the first entry
  // carries 0. The item's icons are plain pointers read at each paint, so the images must outlive
  // the entry.
  action->setData(static_cast<int>(items_.size()));
  items_.push_back(item);
}

void VRDropDownMenuButton::SetItemEnabled(int index, bool enabled) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  // The flag selects the marked or unmarked icon, while the action's own state decides whether the
  // entry can be chosen. Both are set together here.
  items_[static_cast<std::size_t>(index)].marked = enabled;
  const QList<QAction*> list = menu_->actions();
  if (index < list.size()) list[index]->setEnabled(enabled);
  menu_->update();
}

bool VRDropDownMenuButton::IsItemEnabled(int index) const {
  const QList<QAction*> list = menu_->actions();
  return index >= 0 && index < list.size() && list[index]->isEnabled();
}

// ---------------------------------------------------------------- menu

QPoint VRDropDownMenuButton::MenuPosition(QSize menuSize) const {
  // For a button at (100, 200) of 80 x 24 and a menu of 60 x 50, above left gives (100, 150) and
  // below right gives (120, 224), before menuOffset is added.
  const QPoint topLeft = mapToGlobal(QPoint(0, 0));
  // Edges as the system gives them: right and bottom just outside.
  const int left = topLeft.x();
  const int top = topLeft.y();
  const int right = left + width();
  const int bottom = top + height();
  QPoint corner;
  switch (menuAnchor) {
    case kMenuAboveLeft:
      corner = QPoint(left, top - menuSize.height());
      break;
    case kMenuAboveRight:
      corner = QPoint(right - menuSize.width(), top - menuSize.height());
      break;
    case kMenuBelowLeft:
      corner = QPoint(left, bottom);
      break;
    default:
      corner = QPoint(right - menuSize.width(), bottom);
      break;
  }
  return corner + menuOffset;
}

void VRDropDownMenuButton::OnClicked() {
  // exec runs a nested event loop, so another click can arrive before the first one has returned.
  if (menuShowing_) return;
  menuShowing_ = true;
  update();
  // The button may be destroyed while the menu is open. After exec, no member may be touched until
  // this pointer has been checked.
  QPointer<VRDropDownMenuButton> alive(this);
  menu_->ensurePolished();
  // The size is needed before the menu is shown, since the above and right anchors are computed
  // back from it.
  const QPoint at = MenuPosition(menu_->sizeHint());
  QAction* chosen = menu_->exec(at);
  if (!alive) return;
  // Cleared before the command is handled, so the delegate meets a button whose menu is closed. A
  // dismissed menu returns no action and leaves the selection as it was.
  menuShowing_ = false;
  update();
  if (chosen) OnCommand(chosen->data().toInt());
}

void VRDropDownMenuButton::OnCommand(int id) {
  if (id < 0 || id >= static_cast<int>(items_.size())) return;
  selectedIndex = id;
  update();
  // Called last, after selectedIndex has changed, so the delegate can read the new selection.
  // Choosing the current entry again is reported too.
  if (delegate) delegate->OnMenuItemSelected(id, ControlIdOf(this));
}

QSize VRDropDownMenuButton::MenuItemSize() {
  // The first size with two non-zero sides is reused while it stays in itemSize_; entries, font
  // and button width are not measured again until then.
  if (itemSize_.width() != 0 && itemSize_.height() != 0) return itemSize_;
  int iconWidth = 0;
  int iconHeight = 0;
  int textWidth = 0;
  int textHeight = 0;
  const QFontMetrics metrics(font());
  for (const DropDownMenuItem& item : items_) {
    // Both the plain and the highlighted icon are measured, so highlighting an entry never needs
    // more room than it has.
    const QImage* first = item.marked ? item.markedIcon : item.unmarkedIcon;
    const QImage* second = item.marked ? item.markedHighlightedIcon : item.unmarkedIcon;
    for (const QImage* icon : {first, second}) {
      iconWidth = std::max(iconWidth, SizeOf(icon).width());
      iconHeight = std::max(iconHeight, SizeOf(icon).height());
    }
    const QSize text = metrics.size(Qt::TextSingleLine, PathToQString(item.text));
    textWidth = std::max(textWidth, text.width());
    textHeight = std::max(textHeight, text.height());
  }
  // A 16 px icon and 60 px text need 16 + 4 + 60 + 4 + 4 = 88. A 100 px button asks for at least
  // 80, so 88 stands; a 120 px button raises it to 100.
  const int contentWidth = iconWidth + kIconLeft + (textWidth > 0 ? textWidth + kTextAfterIcon : 0) + kItemRightGap;
  itemSize_ = QSize(std::max(contentWidth, width() - kMenuNarrowerThanButton),
                    std::max(iconHeight, textHeight) + kItemHeightGap);
  return itemSize_;
}

void VRDropDownMenuButton::DrawMenuItem(QPainter& painter, int index, const QRect& rect, bool highlighted) const {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  const DropDownMenuItem& item = items_[static_cast<std::size_t>(index)];
  painter.fillRect(rect, highlighted ? menuItemHighlightColour : menuItemColour);
  const QImage* icon = item.marked ? (highlighted ? item.markedHighlightedIcon : item.markedIcon) : item.unmarkedIcon;
  // Falls back to the marked icon when the chosen one is absent or empty; if that is missing too,
  // the text starts at the smaller left gap.
  if (!icon || icon->isNull()) icon = item.markedIcon;
  int textLeft = rect.left() + kTextLeftWithoutIcon;
  if (icon && !icon->isNull()) {
    const int x = rect.left() + kIconLeft;
    painter.drawImage(QPoint(x, rect.top() + (rect.height() - icon->height()) / 2), *icon);
    textLeft = x + icon->width() + kTextAfterIcon;
  }
  if (item.text.empty()) return;
  painter.setFont(font());
  painter.setPen(highlighted ? faceTextHover : faceTextNormal);
  // QRect::right() is the last pixel inside, hence the 1 added to get the full remaining width.
  painter.drawText(QRect(textLeft, rect.top(), rect.right() + 1 - textLeft, rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, PathToQString(item.text));
}

// ---------------------------------------------------------------- face

VRDropDownMenuButton::FaceState VRDropDownMenuButton::CurrentFaceState() const {
  // The order is the priority: disabled hides everything else, and an open menu wins over hover.
  // Pressed here means that the menu is showing, not that a mouse button is down.
  if (!isEnabled()) return kFaceDisabled;
  if (menuShowing_) return kFacePressed;
  return hover_ ? kFaceHover : kFaceNormal;
}

const QImage* VRDropDownMenuButton::FaceBackgroundFor(FaceState state) const {
  // Indexed by the state, so the order has to match the values of FaceState. The normal image it
  // falls back to can itself be null, which is why the caller checks again.
  const QImage* images[] = {faceBackgroundNormal, faceBackgroundPressed, faceBackgroundHover, faceBackgroundDisabled};
  const QImage* image = images[state];
  return image && !image->isNull() ? image : faceBackgroundNormal;
}

const QImage* VRDropDownMenuButton::FaceIconFor(const DropDownMenuItem& item, FaceState state) const {
  const QImage* images[] = {item.faceNormal, item.facePressed, item.faceHover, item.faceDisabled};
  const QImage* image = images[state];
  return image && !image->isNull() ? image : item.faceNormal;
}

QColor VRDropDownMenuButton::FaceTextColourFor(FaceState state) const {
  switch (state) {
    case kFacePressed:
      return faceTextPressed;
    case kFaceHover:
      return faceTextHover;
    case kFaceDisabled:
      return faceTextDisabled;
    default:
      return faceTextNormal;
  }
}

void VRDropDownMenuButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const FaceState state = CurrentFaceState();
  painter.fillRect(rect(), faceColour);
  const QImage* background = FaceBackgroundFor(state);
  if (background && !background->isNull()) painter.drawImage(QPoint(0, 0), *background);
  // Without a selected entry the face is its background alone.
  if (selectedIndex >= 0 && selectedIndex < static_cast<int>(items_.size())) {
    const DropDownMenuItem& item = items_[static_cast<std::size_t>(selectedIndex)];
    if (textMode == 1) {
      painter.setFont(font());
      painter.setPen(FaceTextColourFor(state));
      painter.drawText(rect().adjusted(kFaceTextLeft, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       PathToQString(item.text));
    } else if (const QImage* icon = FaceIconFor(item, state); icon && !icon->isNull()) {
      // One inset serves both axes: a 16 px icon on a 24 px high face sits 4 px from the top and 4
      // px from the left.
      const int inset = (height() - icon->height()) / 2;
      painter.drawImage(iconPlacement == 1 ? iconPoint : QPoint(inset, inset), *icon);
    }
  }
  if (hasFocus()) {
    painter.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen draws the right and bottom lines one pixel past the rectangle's size, so 1 more
    // is taken off there to keep the same gap on all four sides.
    painter.drawRect(rect().adjusted(kEdge, kEdge, -kEdge - 1, -kEdge - 1));
  }
}

void VRDropDownMenuButton::mouseMoveEvent(QMouseEvent* event) {
  // Repaints only on the first move after entering, not on every move; leaveEvent resets the flag.
  if (!hover_) {
    hover_ = true;
    update();
  }
  if (!tracking_) tracking_ = true;
  QAbstractButton::mouseMoveEvent(event);
}

void VRDropDownMenuButton::leaveEvent(QEvent* event) {
  hover_ = false;
  tracking_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}
