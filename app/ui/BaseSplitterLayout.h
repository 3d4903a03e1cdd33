#pragma once
// The size rules of the static two-pane splitters of the main window, in
// plain C++: where the two panes and the bar between them lie, how a drag
// of the bar is held to the panes' minimum sizes, how a collapsible pane is
// shut (its size kept) and reopened, and how a shut pane stays shut while
// the window changes size. BaseSplitter lays its widgets out from it.
//
// Lengths are pixels in the splitter's client coordinates. The panes sit
// inside a border, with a gap (where the bar is drawn) between them; the
// first pane's size is what a drag and the shut rules set, the second takes
// the rest. A pane that is itself a splitter is laid over the border around
// its place, so that its own border lands there: its window is its place
// grown by the border on every side.
#include <cstdint>

struct VRSplitRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const VRSplitRect&) const = default;
};

class BaseSplitterLayout {
 public:
  // Which pane can be shut.
  enum Kind : std::int32_t {
    kShutNone = 0,
    kShutLeft = 1,
    kShutRight = 2,
    kShutTop = 3,
    kShutBottom = 4,
  };
  // What becomes of the focus after ToggleShut.
  enum class FocusAfterToggle { kUnchanged, kRemove, kRestore };

  // Designed figures at 96 dpi.
  static constexpr int kBaseBar = 5;
  static constexpr int kBaseGap = 5;
  static constexpr int kBaseBorder = 2;

  // Two columns side by side, or two rows one above the other.
  explicit BaseSplitterLayout(bool twoColumns) : columns_(twoColumns) {}
  virtual ~BaseSplitterLayout() = default;

  bool HasTwoColumns() const { return columns_; }
  bool HasTwoRows() const { return !columns_; }

  // The figures at the screen's factors: bar and gap 5, border 2, unless
  // the owner set other figures.
  void ScaleFigures(double horizontalFactor, double verticalFactor);
  // Figures at 96 dpi that a derived splitter uses instead of the base
  // ones: bar, gap and border, across columns (x) and rows (y).
  struct Figures {
    int barX = kBaseBar;
    int barY = kBaseBar;
    int gapX = kBaseGap;
    int gapY = kBaseGap;
    int borderX = kBaseBorder;
    int borderY = kBaseBorder;
  };
  void SetFigures(const Figures& figures) { figures_ = figures; }
  const Figures& DesignedFigures() const { return figures_; }
  int BarWidth() const { return barWidth_; }
  int BarHeight() const { return barHeight_; }
  int GapX() const { return gapX_; }
  int GapY() const { return gapY_; }
  int BorderX() const { return borderX_; }
  int BorderY() const { return borderY_; }

  void SetClientSize(int width, int height);
  int ClientWidth() const { return width_; }
  int ClientHeight() const { return height_; }
  // Pane 1 (the second) or pane 0 laid over the border (a splitter).
  void SetPaneInflated(int pane, bool inflated);

  // The first pane's size (column 0 or row 0), before it is fitted to the
  // room there is.
  void SetFirstPaneSize(int size) { firstSize_ = size < 0 ? 0 : size; }
  int FirstPaneSize() const { return firstSize_; }

  // Where pane 0 and pane 1 are placed, and their windows (grown by the
  // border for an inflated pane); the bar between them.
  VRSplitRect PanePlace(int pane) const;
  VRSplitRect PaneWindow(int pane) const;
  VRSplitRect BarRect() const;
  // The bar's position the panes give: its left (columns) or top (rows).
  int BarPosition() const;

  // One step of a drag: `proposed` is where the bar's left (or top) edge
  // would go. Held to the minimum sizes and applied at once; false when
  // the collapsible pane is shut (the step is ignored).
  bool TrackTo(int proposed);
  // The position a drag step to `proposed` lands on.
  int ClampTrack(int proposed) const;

  // A size change: a shut pane stays shut (0, or the whole length for the
  // second pane's side). Nothing for an empty size.
  void Resize(int width, int height);

  // Shuts the collapsible pane of the kind when it is open, else reopens it
  // with its kept size.
  FocusAfterToggle ToggleShut();

  // The lower pane keeps the minimum bottom height (the view-control
  // splitter). True when the rows were laid out again.
  bool KeepLowerPaneFixed();

  // Set by the owner.
  std::int32_t kind = kShutNone;
  std::int32_t subclassFlag = 0;
  int minLeftWidth = 0;
  int minRightWidth = 0;
  int minTopHeight = 0;
  int minBottomHeight = 0;

  // Kept while a pane is shut.
  int keptColumnSize = 0;
  int keptRowSize = 0;
  int keptBottomRemainder = 0;
  int keptRightRemainder = 0;
  bool columnShut = false;
  int columnSide = 0;  // 0: the left column was shut; 1: the right one
  bool rowShut = false;
  int rowSide = 0;  // 0: the top row was shut; 1: the bottom one

 private:
  bool PaneShut() const;
  int Inside() const;
  int Gap() const { return columns_ ? gapX_ : gapY_; }
  int Border() const { return columns_ ? borderX_ : borderY_; }
  // Pane 0's window origin along the split: what "pane 0's client
  // coordinates" start at.
  int FirstPaneOrigin() const;
  // The sizes the layout gives the two panes along the split.
  int FirstPaneLength() const;
  int SecondPaneLength() const;

  bool columns_;
  Figures figures_;
  bool inflated_[2] = {false, false};
  int width_ = 0;
  int height_ = 0;
  int firstSize_ = 0;
  int barWidth_ = kBaseBar;
  int barHeight_ = kBaseBar;
  int gapX_ = kBaseGap;
  int gapY_ = kBaseGap;
  int borderX_ = kBaseBorder;
  int borderY_ = kBaseBorder;
};
