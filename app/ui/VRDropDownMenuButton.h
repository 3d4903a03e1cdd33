#pragma once
// A button that opens a popup menu of owner-drawn entries and reports the
// chosen entry to its delegate. The face shows the selected entry's icon
// (or its text in text mode) over a background image of the face's state;
// the menu opens at one of four corners of the button, and the click that
// closes it over the button does not open it again. Images are the owner's
// and must outlive the button. Main thread only.
#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <memory>
#include <string>
#include <vector>

class QMenu;
class QPainter;

// One menu entry; the button keeps its own copy.
struct DropDownMenuItem {
  std::u16string itemDataText;
  // Chooses the menu icons: marked and marked-and-highlighted, or unmarked.
  bool marked = false;
  // The face icon while this entry is selected, by face state.
  const QImage* faceNormal = nullptr;
  const QImage* facePressed = nullptr;
  const QImage* faceHover = nullptr;
  const QImage* faceDisabled = nullptr;
  std::u16string text;
  const QImage* markedIcon = nullptr;
  const QImage* unmarkedIcon = nullptr;
  const QImage* markedHighlightedIcon = nullptr;
};

class VRDropDownMenuButtonDelegate {
 public:
  virtual ~VRDropDownMenuButtonDelegate() = default;
  virtual void OnMenuItemSelected(int index, int controlId) {
    (void)index;
    (void)controlId;
  }
};

class VRDropDownMenuButton : public QAbstractButton {
 public:
  enum FaceState { kFaceNormal, kFacePressed, kFaceHover, kFaceDisabled };
  // Where the menu opens.
  enum MenuAnchor {
    kMenuAboveLeft = 0,   // bottom-left corner of the menu at the top-left corner
    kMenuAboveRight = 1,  // bottom-right corner at the top-right corner
    kMenuBelowLeft = 2,   // top-left corner at the bottom-left corner
    kMenuBelowRight = 3,  // top-right corner at the bottom-right corner (and every other value)
  };

  explicit VRDropDownMenuButton(QWidget* parent = nullptr);
  ~VRDropDownMenuButton() override;

  // Appends an entry with the item count as its command id.
  void AddMenuItem(const DropDownMenuItem& item);
  const std::vector<DropDownMenuItem>& Items() const { return items_; }
  // An entry that can be chosen draws its marked icons; one that cannot
  // draws its unmarked icon and is not offered by the menu.
  void SetItemEnabled(int index, bool enabled);
  bool IsItemEnabled(int index) const;

  // The face's state now: pressed while the menu shows, hover, normal;
  // disabled whenever the window is.
  FaceState CurrentFaceState() const;
  // The top-left corner the menu of that size opens at, in global
  // coordinates: the anchor corner plus the offset.
  QPoint MenuPosition(QSize menuSize) const;
  // The size of every menu entry, measured once.
  QSize MenuItemSize();
  bool MenuShowing() const { return menuShowing_; }
  bool IsHover() const { return hover_; }
  // The popup, for tests that drive it while it is open.
  QMenu* Menu() const;

  // Set by the owner before the first drawing.
  VRDropDownMenuButtonDelegate* delegate = nullptr;
  QColor faceTextNormal = QColor(0, 0, 0);
  QColor faceTextHover = QColor(0, 0, 0);
  QColor faceTextPressed = QColor(0, 0, 0);
  QColor faceTextDisabled = QColor(0, 0, 0);
  QColor menuItemColour = QColor(0, 0, 0);
  QColor menuItemHighlightColour = QColor(0, 0, 0);
  QColor menuBackground = QColor(16, 16, 16);
  QColor faceColour = QColor(48, 48, 48);
  int selectedIndex = -1;
  const QImage* faceBackgroundNormal = nullptr;
  const QImage* faceBackgroundPressed = nullptr;
  const QImage* faceBackgroundHover = nullptr;
  const QImage* faceBackgroundDisabled = nullptr;
  // 1: the face shows the selected entry's text instead of its icon.
  int textMode = 0;
  // 1: the face icon at iconPoint; else (face height - icon height) / 2 in
  // both directions.
  int iconPlacement = 0;
  QPoint iconPoint;
  int menuAnchor = kMenuBelowRight;
  QPoint menuOffset;

  // Draws one entry into `rect` of the menu.
  void DrawMenuItem(QPainter& painter, int index, const QRect& rect, bool highlighted) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  class PopupMenu;
  void OnClicked();
  void OnCommand(int id);
  const QImage* FaceIconFor(const DropDownMenuItem& item, FaceState state) const;
  const QImage* FaceBackgroundFor(FaceState state) const;
  QColor FaceTextColourFor(FaceState state) const;

  std::vector<DropDownMenuItem> items_;
  PopupMenu* menu_ = nullptr;  // owned
  QSize itemSize_{0, 0};
  bool menuShowing_ = false;
  bool hover_ = false;
  bool tracking_ = false;
};
