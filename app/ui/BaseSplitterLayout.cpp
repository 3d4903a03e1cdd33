#include "app/ui/BaseSplitterLayout.h"

#include "platform/ui/Dpi.h"

#include <algorithm>

using hlx::ui::ScaleRounded;

namespace {

// The room inside the border on both sides.
int InsideOf(int length, int border) { return std::max(length - 2 * border, 0); }

}  // namespace

void BaseSplitterLayout::ScaleFigures(double horizontalFactor, double verticalFactor) {
  barWidth_ = ScaleRounded(figures_.barX, horizontalFactor);
  barHeight_ = ScaleRounded(figures_.barY, verticalFactor);
  gapX_ = ScaleRounded(figures_.gapX, horizontalFactor);
  gapY_ = ScaleRounded(figures_.gapY, verticalFactor);
  borderX_ = ScaleRounded(figures_.borderX, horizontalFactor);
  borderY_ = ScaleRounded(figures_.borderY, verticalFactor);
}

void BaseSplitterLayout::SetClientSize(int width, int height) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
}

void BaseSplitterLayout::SetPaneInflated(int pane, bool inflated) {
  if (pane == 0 || pane == 1) inflated_[pane] = inflated;
}

int BaseSplitterLayout::Inside() const {
  const int length = columns_ ? width_ - 2 * borderX_ : height_ - 2 * borderY_;
  return std::max(length, 0);
}

int BaseSplitterLayout::FirstPaneLength() const { return std::min(firstSize_, Inside()); }

int BaseSplitterLayout::SecondPaneLength() const { return std::max(Inside() - FirstPaneLength() - Gap(), 0); }

VRSplitRect BaseSplitterLayout::PanePlace(int pane) const {
  VRSplitRect r;
  const int first = FirstPaneLength();
  const int start = pane == 0 ? Border() : Border() + first + Gap();
  const int length = pane == 0 ? first : SecondPaneLength();
  if (columns_) {
    r.left = start;
    r.right = start + length;
    r.top = borderY_;
    r.bottom = borderY_ + InsideOf(height_, borderY_);
  } else {
    r.top = start;
    r.bottom = start + length;
    r.left = borderX_;
    r.right = borderX_ + InsideOf(width_, borderX_);
  }
  return r;
}

VRSplitRect BaseSplitterLayout::PaneWindow(int pane) const {
  VRSplitRect r = PanePlace(pane);
  if ((pane == 0 || pane == 1) && inflated_[pane]) {
    r.left -= borderX_;
    r.top -= borderY_;
    r.right += borderX_;
    r.bottom += borderY_;
  }
  return r;
}

int BaseSplitterLayout::BarPosition() const { return Border() + FirstPaneLength(); }

VRSplitRect BaseSplitterLayout::BarRect() const {
  const int start = BarPosition();
  if (columns_) return VRSplitRect{start, borderY_, start + gapX_, borderY_ + InsideOf(height_, borderY_)};
  return VRSplitRect{borderX_, start, borderX_ + InsideOf(width_, borderX_), start + gapY_};
}

int BaseSplitterLayout::FirstPaneOrigin() const {
  const VRSplitRect window = PaneWindow(0);
  return columns_ ? window.left : window.top;
}

bool BaseSplitterLayout::PaneShut() const {
  if (kind == kShutLeft || kind == kShutRight) return columnShut;
  if (kind == kShutTop || kind == kShutBottom) return rowShut;
  return false;
}

int BaseSplitterLayout::ClampTrack(int proposed) const {
  const VRSplitRect first = PaneWindow(0);
  const VRSplitRect second = PaneWindow(1);
  int p = proposed;
  if (!columns_) {
    const int topLimit = first.top + minTopHeight + borderY_;
    if (p <= topLimit) p = topLimit + borderY_;
    const int bottomLimit = second.bottom - minBottomHeight;
    if (p - borderY_ + barHeight_ >= bottomLimit) p = bottomLimit + borderY_ - barHeight_;
    return p;
  }
  const int leftLimit = first.left + minLeftWidth + borderX_;
  if (p <= leftLimit) p = leftLimit + borderX_ - 1;
  const int rightLimit = second.right - minRightWidth;
  // The right pane of a right splitter keeps its width: its bar always
  // stands at the limit.
  if (kind == kShutRight || p + barWidth_ - borderX_ >= rightLimit) p = rightLimit + borderX_ - barWidth_ - 3;
  return p;
}

bool BaseSplitterLayout::TrackTo(int proposed) {
  if (PaneShut()) return false;
  const int p = ClampTrack(proposed);
  // The first pane's size is the bar's position in that pane's own
  // coordinates.
  SetFirstPaneSize(p - FirstPaneOrigin());
  return true;
}

void BaseSplitterLayout::Resize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  SetClientSize(width, height);
  if (columns_ && columnShut) SetFirstPaneSize(columnSide == 0 ? 0 : width);
  if (!columns_ && rowShut) SetFirstPaneSize(rowSide == 0 ? 0 : height);
}

BaseSplitterLayout::FocusAfterToggle BaseSplitterLayout::ToggleShut() {
  const bool fitsColumns = columns_ && (kind == kShutLeft || kind == kShutRight);
  const bool fitsRows = !columns_ && (kind == kShutTop || kind == kShutBottom);
  if (!fitsColumns && !fitsRows) return FocusAfterToggle::kRemove;
  const VRSplitRect first = PaneWindow(0);
  const VRSplitRect second = PaneWindow(1);
  // A size in pane 0's coordinates taken to the splitter's.
  const int origin = FirstPaneOrigin();

  switch (kind) {
    case kShutLeft:
      if (!columnShut) {
        keptColumnSize = width_ - gapX_ - second.Width();
        SetFirstPaneSize(0);
        columnShut = true;
        columnSide = 0;
        return FocusAfterToggle::kRemove;
      }
      {
        // A kept width that would leave the right pane below its minimum
        // gives way to the minimum left width.
        const int x = width_ - keptColumnSize < minRightWidth ? minLeftWidth : keptColumnSize;
        SetFirstPaneSize(x + origin);
        columnShut = false;
        columnSide = 0;
        keptColumnSize = 0;
        return FocusAfterToggle::kRestore;
      }
    case kShutRight:
      columnSide = 1;
      if (!columnShut) {
        keptRightRemainder = width_ - first.Width();
        keptColumnSize = first.Width();
        SetFirstPaneSize(width_);
        columnShut = true;
        return FocusAfterToggle::kRemove;
      }
      {
        int x = width_ - minRightWidth;
        if (x >= keptColumnSize)
          x = keptColumnSize + keptRightRemainder < width_ ? width_ - keptRightRemainder : keptColumnSize - gapX_;
        SetFirstPaneSize(x + origin);
        columnShut = false;
        keptRightRemainder = 0;
        return FocusAfterToggle::kRestore;
      }
    case kShutTop:
      if (!rowShut) {
        keptRowSize = height_ - gapY_ - second.Height();
        SetFirstPaneSize(0);
        rowShut = true;
        rowSide = 0;
        return FocusAfterToggle::kRemove;
      }
      {
        const int y = height_ - keptRowSize < minBottomHeight ? minTopHeight : keptRowSize;
        SetFirstPaneSize(y + origin);
        rowShut = false;
        rowSide = 0;
        return FocusAfterToggle::kRestore;
      }
    default:  // kShutBottom
      rowSide = 1;
      if (!rowShut) {
        keptBottomRemainder = height_ - first.Height();
        keptRowSize = first.Height();
        SetFirstPaneSize(height_);
        rowShut = true;
        return FocusAfterToggle::kRemove;
      }
      {
        int y = height_ - minBottomHeight;
        if (y >= keptRowSize)
          y = keptRowSize + keptBottomRemainder < height_ ? height_ - keptBottomRemainder : keptRowSize;
        SetFirstPaneSize(y + origin);
        rowShut = false;
        return FocusAfterToggle::kRestore;
      }
  }
}

bool BaseSplitterLayout::KeepLowerPaneFixed() {
  if (columns_) return false;
  const int upper = PaneWindow(0).Height();
  const int lower = PaneWindow(1).Height();
  if (upper + lower < minTopHeight + minBottomHeight) return false;
  if (upper == 0 && lower == 0) return false;
  if (lower == minBottomHeight) return false;
  SetFirstPaneSize(height_ - borderY_ - gapY_ - minBottomHeight);
  return true;
}
