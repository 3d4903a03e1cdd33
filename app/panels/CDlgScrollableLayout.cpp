// The placement of the settings content's controls: one table per page,
// read by one placement routine. Numbers are 96-dpi units scaled by the
// screen factors at the time of the call; W is the content's width.
#include "app/panels/CDlgScrollable.h"

#include "app/shell/models/SettingModel.h"
#include "app/ui/VRSlider.h"
#include "platform/ui/Dpi.h"

#include <QComboBox>

#include <algorithm>
#include <map>

namespace {

using C = CDlgScrollable;
using X = C::XRule;
using Y = C::YRule;

// Horizontal part of a row as the tables write it. The length n is unscaled and may be negative;
// ref is a control id and stays 0 for rules that measure from the content's own edges.
struct XRule {
  X rule;
  int n;
  std::int32_t ref;
};
struct YRule {
  Y rule;
  int n;
  std::int32_t ref;
};
struct WRule {
  bool fromWindow;
  int n;
};
// What the cursor does once a row is placed. The default ref of 0 leaves the cursor where it was,
// which is how several rows come to share one line.
struct After {
  std::int32_t ref = 0;
  int n = 0;
};

constexpr XRule At(int n) { return {X::kAt, n, 0}; }
constexpr XRule FromRight(int n) { return {X::kFromRight, n, 0}; }
constexpr XRule RightOf(std::int32_t ref, int n = 0) { return {X::kRightOf, n, ref}; }
constexpr YRule AtY(int n) { return {Y::kAt, n, 0}; }
constexpr YRule Cur() { return {Y::kCursor, 0, 0}; }
constexpr YRule CurPlus(int n) { return {Y::kCursorPlus, n, 0}; }
constexpr YRule TopOf(std::int32_t ref) { return {Y::kTopOf, 0, ref}; }
constexpr WRule W(int n) { return {false, n}; }
// The width is what remains of the content's width after n scaled units, so these controls stretch
// with the pane while those of W(n) keep their size.
constexpr WRule WLess(int n) { return {true, n}; }
constexpr After Below(std::int32_t ref, int n = 0) { return {ref, n}; }

constexpr C::LayoutRow Row(std::int32_t id, XRule x, YRule y, WRule w, int h, After after = {}) {
  return C::LayoutRow{id, x.rule, x.n, x.ref, y.rule, y.n, y.ref, w.fromWindow, w.n, h, after.ref, after.n};
}
// In 2D format the row goes n units below the bottom of ref, whatever its own vertical rule gave.
// This closes the gap left above it by rows that the 2D format does not use.
constexpr C::LayoutRow Alt2D(C::LayoutRow row, std::int32_t ref, int n) {
  row.alt2DRef = ref;
  row.alt2DOffset = n;
  return row;
}
constexpr C::LayoutRow BlurMode2Only(C::LayoutRow row) {
  row.blurMode2Only = true;
  return row;
}
// A negative mode or max means that PlaceRows leaves that property of the slider alone, so -1 must
// not be used as a real value for either.
constexpr C::LayoutRow SliderOf(C::LayoutRow row, std::int32_t mode, std::int32_t max) {
  row.sliderMode = mode;
  row.sliderMax = max;
  return row;
}

constexpr std::int32_t kCentreZero = kVRSliderCentreZero;

// Row order matters, as each row starts from the cursor the earlier ones left. At factor 1 the
// first row covers 20 to 40 and moves the cursor to 45. Rows 9938, 9980, 1041 and 1042 all start
// at 45, the two pairs sharing the same places, and 1042 then moves it to 45 + 64 + 27 = 136. Row
// 9636 measures from 1042 again, so 9908 starts at 129. Later, 9306 lies at 280, or in 2D at 212 +
// 40 = 252, the place of 1236.
constexpr C::LayoutRow kVideoRows[] = {
    Row(9905, At(20), AtY(20), WLess(40), 20, Below(9905, 5)),
    Row(9938, At(20), Cur(), W(66), 64),
    Row(9980, RightOf(9938, 4), Cur(), W(66), 64),
    Row(1041, At(20), Cur(), W(66), 64),
    Row(1042, RightOf(1041, 4), Cur(), W(66), 64, Below(1042, 27)),
    Row(9635, At(40), Cur(), W(18), 18),
    Row(9636, RightOf(9635, 5), Cur(), WLess(63), 20, Below(1042, 20)),
    Row(9908, At(40), Cur(), WLess(40), 20, Below(9908, 4)),
    Row(1043, At(40), Cur(), W(194), 24),
    Row(9981, At(40), Cur(), W(194), 24, Below(9981, 17)),
    Row(1044, FromRight(230), Cur(), W(18), 18),
    Row(9909, RightOf(1044, 5), Cur(), WLess(63), 20, Below(1044, 40)),
    Row(1236, At(20), Cur(), W(18), 18),
    Row(9305, RightOf(1236, 5), Cur(), WLess(63), 20, Below(1236, 10)),
    Alt2D(Row(9306, At(19), Cur(), WLess(63), 20, Below(9306, 10)), 1044, 40),
    Row(9927, At(39), Cur(), W(18), 18),
    Row(9928, RightOf(9927, 5), Cur(), WLess(63), 20, Below(9927, 10)),
    Row(9929, At(39), Cur(), W(18), 18),
    Row(9930, RightOf(9929, 5), Cur(), WLess(63), 20, Below(9929, 48)),
    Row(9307, At(19), Cur(), WLess(40), 20, Below(9307, 10)),
    Row(9308, At(39), Cur(), WLess(150), 20, Below(9308, 5)),
    SliderOf(Row(1202, At(30), Cur(), W(154), 24), kCentreZero, -1),
    Row(1206, RightOf(1202, 2), Cur(), W(45), 24),
    Row(9103, RightOf(1206, -36), TopOf(9308), W(36), 20, Below(1206, 10)),
    Row(9309, At(39), Cur(), WLess(150), 20, Below(9309, 5)),
    SliderOf(Row(1200, At(30), Cur(), W(154), 24), kCentreZero, -1),
    Row(1205, RightOf(1200, 2), Cur(), W(45), 24),
    Row(9104, RightOf(1205, -36), TopOf(9309), W(36), 20, Below(1205, 10)),
    Row(9310, At(39), Cur(), WLess(150), 20, Below(9310, 5)),
    SliderOf(Row(1204, At(30), Cur(), W(154), 24), kCentreZero, -1),
    Row(1207, RightOf(1204, 2), Cur(), W(45), 24),
    Row(9105, RightOf(1207, -36), TopOf(9310), W(36), 20, Below(1204, 49)),
    Row(9702, At(20), Cur(), W(18), 18),
    Row(9700, RightOf(9702, 5), Cur(), WLess(63), 20, Below(9702, 12)),
    BlurMode2Only(Row(9746, FromRight(230), Cur(), WLess(40), 20, Below(9746, 5))),
    BlurMode2Only(Row(9754, FromRight(230), Cur(), W(12), 32)),
    BlurMode2Only(Row(9741, RightOf(9754, 5), CurPlus(6), WLess(63), 20, Below(9754))),
    BlurMode2Only(Row(9755, FromRight(230), Cur(), W(12), 32)),
    BlurMode2Only(Row(9742, RightOf(9755, 5), CurPlus(6), WLess(63), 20, Below(9755, 20))),
    Row(9747, FromRight(230), Cur(), WLess(40), 20, Below(9747, 5)),
    Row(9729, FromRight(230), Cur(), W(12), 32),
    Row(9701, RightOf(9729, 5), CurPlus(6), WLess(63), 20, Below(9729)),
    Row(9728, FromRight(230), Cur(), W(12), 32),
    Row(9711, RightOf(9728, 5), CurPlus(6), WLess(63), 20),
};

// Same reading as the table above. Row 9506 covers 48 to 66 and puts the cursor at 114. The rows
// from 9748 to 9744 push it on to 236, where 9519 normally starts; in 2D that row is measured from
// 9506 instead and starts at 66 + 48 = 114, the place of 9748.
constexpr C::LayoutRow kDevelopmentRows[] = {
    Row(9613, At(20), AtY(21), WLess(63), 20, Below(9613, 7)),
    Row(9506, At(20), Cur(), W(18), 18),
    Row(9521, RightOf(9506, 5), Cur(), WLess(63), 20, Below(9506, 48)),
    Row(9748, At(20), Cur(), WLess(63), 20, Below(9748, 12)),
    Row(1038, FromRight(230), Cur(), W(18), 18),
    Row(9743, RightOf(1038, 5), Cur(), WLess(63), 20, Below(1038, 12)),
    Row(1039, FromRight(230), Cur(), W(18), 18),
    Row(9744, RightOf(1039, 5), Cur(), WLess(63), 20, Below(1039, 42)),
    Alt2D(Row(9519, At(20), Cur(), W(210), 20, Below(9519, 5)), 9506, 48),
    Row(9513, FromRight(230), Cur(), W(194), 24, Below(9513, 10)),
    Row(9520, At(20), Cur(), W(210), 20, Below(9520, 5)),
    Row(9514, FromRight(230), Cur(), W(194), 24, Below(9514, 48)),
    Row(9518, At(20), Cur(), W(175), 20),
    Row(9509, FromRight(72), Cur(), W(36), 20, Below(9518, 5)),
    Row(9512, FromRight(230), Cur(), W(194), 24, Below(9512, 5)),
    Row(9510, At(40), Cur(), W(36), 20, Below(9510, 10)),
    Row(9515, At(20), Cur(), W(210), 20, Below(9515, 5)),
    SliderOf(Row(9501, At(30), Cur(), W(154), 24), -1, 130),
    Row(9502, RightOf(9501), Cur(), W(50), 24),
    Row(9522, RightOf(9502), Cur(), W(10), 20, Below(9501, 10)),
    Row(9516, At(20), Cur(), W(210), 20, Below(9516, 5)),
    SliderOf(Row(9500, At(30), Cur(), W(154), 24), kCentreZero, 200),
    Row(9503, RightOf(9500), Cur(), W(50), 24, Below(9500, 42)),
    Row(9600, At(20), Cur(), W(175), 20),
    Row(9622, FromRight(72), Cur(), W(36), 20, Below(9600, 5)),
    Row(9604, FromRight(230), Cur(), W(194), 24, Below(9604, 5)),
    SliderOf(Row(9602, At(30), Cur(), W(154), 24), -1, 30),
    Row(9603, RightOf(9602), Cur(), W(50), 24, Below(9602, 10)),
    Row(9517, At(20), Cur(), W(175), 20),
    Row(9511, FromRight(72), Cur(), W(36), 20, Below(9517, 5)),
    SliderOf(Row(9505, At(30), Cur(), W(154), 24), kCentreZero, 600),
    Row(9504, RightOf(9505), Cur(), W(50), 24, Below(9505, 17)),
    Row(9703, At(20), Cur(), W(18), 18),
    Row(9605, RightOf(9703, 5), Cur(), W(175), 20, Below(9605, 10)),
    Row(9708, At(40), Cur(), W(155), 20),
    Row(9714, FromRight(72), Cur(), W(36), 20, Below(9708, 5)),
    SliderOf(Row(9607, At(30), Cur(), W(154), 24), -1, 10),
    Row(9608, RightOf(9607), Cur(), W(50), 24, Below(9607, 10)),
    Row(9709, At(40), Cur(), W(155), 20),
    Row(9715, FromRight(72), Cur(), W(36), 20, Below(9709, 5)),
    SliderOf(Row(9706, At(30), Cur(), W(154), 24), -1, 10),
    Row(9704, RightOf(9706), Cur(), W(50), 24, Below(9706, 10)),
    Row(9710, At(40), Cur(), W(155), 20),
    Row(9716, FromRight(72), Cur(), W(36), 20, Below(9710, 5)),
    SliderOf(Row(9707, At(30), Cur(), W(154), 24), -1, 10),
    Row(9705, RightOf(9707), Cur(), W(50), 24, Below(9707, 10)),
    Row(9609, At(20), Cur(), W(175), 20),
    Row(9610, FromRight(72), Cur(), W(36), 20, Below(9609, 5)),
    SliderOf(Row(9611, At(30), Cur(), W(154), 24), -1, 3),
    Row(9612, RightOf(9611), Cur(), W(50), 24),
};

// A scaled length: plus 0.5, truncated; below 0 it becomes 0 (W - 40 in a
// pane narrower than 40 units).
int Length(double value) { return std::max(0, static_cast<int>(value + 0.5)); }
// Not limited to 0 as Length is, since a control may start left of the content's edge. The cast
// truncates towards zero, so 10.5 becomes 11 but -3.2 becomes -2.
int Position(double value) { return static_cast<int>(value + 0.5); }

}  // namespace

// The span views a constant table with static storage, so callers may keep it.
std::span<const CDlgScrollable::LayoutRow> CDlgScrollable::VideoLayout() { return kVideoRows; }
std::span<const CDlgScrollable::LayoutRow> CDlgScrollable::DevelopmentLayout() { return kDevelopmentRows; }

// Works through the table once, top to bottom, and reads every reference from the live widgets. A
// row must therefore come after the rows it refers to, or it would be placed by their geometry
// from the previous layout. Each id must name an existing control, because the result of Control
// is used directly.
void CDlgScrollable::PlaceRows(std::span<const LayoutRow> rows, int windowWidth) {
  int cursor = 0;
  // The edges are position plus size, the first pixel past the control. QRect::right() and
  // bottom() give one less and would shift each dependent control by a pixel.
  const auto edgeRight = [this](std::int32_t id) {
    const QWidget* w = Control(id);
    return w->x() + w->width();
  };
  const auto edgeBottom = [this](std::int32_t id) {
    const QWidget* w = Control(id);
    return w->y() + w->height();
  };
  for (const LayoutRow& row : rows) {
    // A skipped row does not move the cursor either, so the rows after it close up: without the
    // second blur mode, 9747 takes the line where 9746 would have been.
    if (row.blurMode2Only && !m_bShowBlurMode2) continue;
    // The factors are read at every use, as the screen may change.
    const double sx = hlx::ui::Dpi()->HorizontalFactor();
    const double sy = hlx::ui::Dpi()->VerticalFactor();
    QWidget* control = Control(row.id);

    int x = 0;
    switch (row.xRule) {
      case XRule::kAt:
        x = Position(row.x * sx);
        break;
      case XRule::kFromRight:
        // windowWidth is already in screen pixels, so only the table's distance is scaled. With a
        // width of 500 and a factor of 1.5, a distance of 230 gives 500 - 345 = 155.
        x = Position(windowWidth - row.x * sx);
        break;
      case XRule::kRightOf:
        // The referenced edge comes from a widget that has been scaled already; only the gap still
        // needs the factor.
        x = Position(edgeRight(row.xRef) + row.x * sx);
        break;
    }
    int y = cursor;
    switch (row.yRule) {
      case YRule::kAt:
        y = Position(row.y * sy);
        break;
      case YRule::kCursor:
        break;
      case YRule::kCursorPlus:
        y = cursor + Position(row.y * sy);
        break;
      case YRule::kTopOf:
        y = Control(row.yRef)->y();
        break;
    }
    // Comes after the switch so that it overrides any vertical rule. The result is truncated where
    // Position would round, the same way the cursor is advanced below: a bottom of 100 plus 5
    // units at 1.5 gives 107, not 108.
    if (row.alt2DRef != 0 && m_bIs2DFormat) y = static_cast<int>(edgeBottom(row.alt2DRef) + row.alt2DOffset * sy);
    const int width = row.widthFromWindow ? Length(windowWidth - row.width * sx) : Length(row.width * sx);
    const int height = Length(row.height * sy);
    control->setGeometry(x, y, width, height);
    if (auto* combo = qobject_cast<QComboBox*>(control)) combo->update();

    // Any control may be named in a row, so the slider properties are applied only where the
    // widget really is a slider.
    if (auto* slider = dynamic_cast<VRSlider*>(control)) {
      if (row.sliderMode >= 0) {
        slider->mode = row.sliderMode;
        slider->Redraw();
      }
      if (row.sliderMax >= 0) slider->SetRange(row.sliderMax);
    }
    // Read after setGeometry because many rows name themselves here and need their new bottom
    // edge, not the old one.
    if (row.cursorRef != 0) cursor = static_cast<int>(edgeBottom(row.cursorRef) + row.cursorOffset * sy);
  }
}

// Finds the lowest separator of the current page from the tables alone, without touching a widget,
// so the result does not depend on the screen factors or on an earlier Layout. It repeats the
// vertical half of PlaceRows; a change to a vertical rule there must be made here too, or the two
// will disagree.
int CDlgScrollable::LowestSeparatorUnits() const {
  // The vertical rules of PlaceRows at factor 1, where every length is the
  // table's own number.
  const bool development = m_pSettingModel && m_pSettingModel->SettingMode == 1;
  struct Span {
    int top;
    int bottom;
  };
  std::map<std::int32_t, Span> placed;
  // An id that has not been placed counts as 0. That covers rows left out by the blur condition
  // and ids that belong to the other page's table.
  const auto top = [&placed](std::int32_t id) {
    const auto it = placed.find(id);
    return it == placed.end() ? 0 : it->second.top;
  };
  const auto bottom = [&placed](std::int32_t id) {
    const auto it = placed.find(id);
    return it == placed.end() ? 0 : it->second.bottom;
  };
  int cursor = 0;
  for (const LayoutRow& row : development ? DevelopmentLayout() : VideoLayout()) {
    if (row.blurMode2Only && !m_bShowBlurMode2) continue;
    int y = cursor;
    switch (row.yRule) {
      case YRule::kAt:
        y = row.y;
        break;
      case YRule::kCursor:
        break;
      case YRule::kCursorPlus:
        y = cursor + row.y;
        break;
      case YRule::kTopOf:
        y = top(row.yRef);
        break;
    }
    if (row.alt2DRef != 0 && m_bIs2DFormat) y = bottom(row.alt2DRef) + row.alt2DOffset;
    // Stored before the cursor moves, since cursorRef is often the row's own id.
    placed[row.id] = {y, y + std::max(0, row.height)};
    if (row.cursorRef != 0) cursor = bottom(row.cursorRef) + row.cursorOffset;
  }
  int lowest = 0;
  // Separators whose condition is off are passed over. Starting from 0 means a page without active
  // separators yields 0.
  for (const SeparatorLine& line : SeparatorLines())
    if (line.when) lowest = std::max(lowest, bottom(line.id) + line.offset);
  return lowest;
}

// Both pages are placed on each call, whichever one is showing, so the hidden page has current
// geometry too. The scroll position is reset only after the controls have their new places.
void CDlgScrollable::Layout() {
  const int windowWidth = width();
  PlaceRows(VideoLayout(), windowWidth);
  PlaceRows(DevelopmentLayout(), windowWidth);
  ResetScroll(true);
  update();
}
