/*
 * Computes where each splitter's bar goes so that both panes keep their minimum sizes. The
 * adjusting methods measure the panes with Lengths, compare them with lastSeen_, move the bar with
 * SetFirstPane and record the result for the next comparison. Only the first pane's length is ever
 * set; the second gets what the borders and the gap leave. remembered_ carries a size from a drag
 * or an explicit request over to later adjustments.
 */
#include "app/shell/frame/VRMainFrameSplitters.h"

#include <QPainter>

#include <algorithm>

void VRDerivedSplitter::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before the base class paints, since Qt allows only one
    // active painter on a widget.
    QPainter painter(this);
    painter.fillRect(rect(), QColor(16, 16, 16));
  }
  BaseSplitter::paintEvent(event);
}

VRPaneLengths VRDerivedSplitter::Lengths() const {
  const VRSplitRect first = PanePlace(0);
  const VRSplitRect second = PanePlace(1);
  if (HasTwoColumns()) return {first.Width(), second.Width()};
  return {first.Height(), second.Height()};
}

// A kind outside these four has no collapsible pane and counts as open.
bool VRDerivedSplitter::IsPaneShut() const {
  if (kind == kShutLeft || kind == kShutRight) return columnShut;
  if (kind == kShutTop || kind == kShutBottom) return rowShut;
  return false;
}

// One pane is enough, so Shrank and Grew can both hold: a bar moved from 300/500 to 250/550
// shrinks the first pane and grows the second.
bool VRDerivedSplitter::Shrank(const VRPaneLengths& now) const {
  return now.first < lastSeen_.first || now.second < lastSeen_.second;
}

bool VRDerivedSplitter::Grew(const VRPaneLengths& now) const {
  return now.first > lastSeen_.first || now.second > lastSeen_.second;
}

// ---------------------------------------------------------------- left

void VRSplitterLeft::AdjustLeftPanes() {
  // Leaving before Record keeps the lengths seen while the pane was still open.
  if (IsPaneShut()) return;
  const VRPaneLengths now = Lengths();
  // If the window cannot hold both minimums, the panes are left as they are and only recorded.
  if (now.first + now.second >= minLeftWidth + minRightWidth && Shrank(now)) {
    if (now.second < minRightWidth + Border()) SetFirstPane(ClientWidth() - Gap() - Border() - minRightWidth - 1);
    // Checked after the right pane, so the left minimum wins when the two corrections conflict.
    if (Lengths().first < Border() + minLeftWidth) SetFirstPane(Border() + minLeftWidth);
    RecalcLayout();
    remembered_ = Lengths().first;
  }
  Record(Lengths());
}

void VRSplitterLeft::OnTrackMoved() {
  if (IsPaneShut()) return;
  RecalcLayout();
  const int left = Lengths().first;
  // With a minimum of 200 and a gap of 4, a drag to 203 is remembered as 200, one to 204 as 204.
  remembered_ = left < Gap() + minLeftWidth ? minLeftWidth : left;
}

void VRSplitterLeft::OnSizeEnd() {
  if (IsPaneShut()) return;
  if (Lengths().first < minLeftWidth) SetFirstPane(minLeftWidth);
  if (Lengths().second < minRightWidth) SetFirstPane(ClientWidth() - Border() - Gap() - minRightWidth - 1);
}

// ---------------------------------------------------------------- bottom

void VRSplitterBottom::SetSecondPaneSize(int wanted) {
  remembered_ = std::max(wanted, minBottomHeight);
  // With a client height of 800, borders of 2, a gap of 4 and 150 remembered, the first pane gets
  // 642.
  SetFirstPane(ClientHeight() - 2 * Border() - Gap() - remembered_);
}

void VRSplitterBottom::AdjustBottomPanes() {
  if (IsPaneShut()) return;
  const VRPaneLengths now = Lengths();
  const bool changed = Shrank(now) || Grew(now);
  if (now.first + now.second >= minTopHeight + minBottomHeight && changed) {
    const int toRemembered = ClientHeight() - 2 * Border() - Gap() - remembered_;
    if (now.first < minTopHeight + Border()) {
      // The top pane's minimum goes before the remembered height, which is tried only when the top
      // is tall enough. A second pane sitting at its minimum is left there unless something grew.
      SetFirstPane(minTopHeight + Border());
    } else if (remembered_ != 0 && (now.second != minBottomHeight || Grew(now)) && now.second != remembered_) {
      SetFirstPane(toRemembered);
    }
    RecalcLayout();
  }
  Record(Lengths());
}

void VRSplitterBottom::OnTrackMoved() {
  if (IsPaneShut()) return;
  const VRPaneLengths now = Lengths();
  remembered_ = std::max(now.second, minBottomHeight);
  if (now.first < minTopHeight) {
    SetFirstPane(minTopHeight);
    // The bar was pushed back, so the dragged height no longer holds; what the top's minimum
    // leaves is remembered instead.
    remembered_ = ClientHeight() - 2 * Border() - Gap() - minTopHeight;
  }
}

// ---------------------------------------------------------------- right

void VRSplitterRight::SetSecondPaneSize(int wanted) {
  remembered_ = std::max(wanted, minRightWidth);
  // With a client width of 1200, borders of 2, a gap of 4 and minimums of 500 and 300, a wanted 0
  // gives 692.
  if (wanted < minRightWidth)
    remembered_ = std::max(minRightWidth, ClientWidth() - 2 * Border() - minLeftWidth - Gap());
  SetFirstPane(ClientWidth() - 2 * Border() - Gap() - remembered_);
}

void VRSplitterRight::AdjustRightPanes() {
  if (IsPaneShut()) return;
  const VRPaneLengths now = Lengths();
  const bool changed = Shrank(now) || Grew(now);
  // Returning to the remembered width means that a widened window gives its extra space to the
  // centre.
  if (now.first + now.second >= minLeftWidth + minRightWidth && changed) {
    if (now.first < minLeftWidth + Border()) {
      SetFirstPane(minLeftWidth + Border());
    } else if (now.second != remembered_) {
      // A remembered size of 0 (none yet) only lays the panes out again.
      if (remembered_ != 0) SetFirstPane(ClientWidth() - 2 * Border() - Gap() - remembered_);
    }
    RecalcLayout();
  }
  Record(Lengths());
}

void VRSplitterRight::KeepMinimumPaneWidths() {
  if (IsPaneShut()) return;
  const VRPaneLengths now = Lengths();
  remembered_ = std::max(now.second, minRightWidth);
  if (now.first < minLeftWidth) {
    remembered_ = ClientWidth() - 2 * Border() - Gap() - minLeftWidth;
    SetFirstPane(minLeftWidth + 2 * Border());
  }
}

void VRSplitterRight::OnSizeEnd() {
  if (IsPaneShut()) return;
  const VRPaneLengths now = Lengths();
  remembered_ = now.second;
  // Either pane being too short puts the second one at its minimum and leaves the rest to the
  // first.
  if (now.second < minRightWidth || now.first < minLeftWidth)
    SetFirstPane(ClientWidth() - 2 * Border() - Gap() - minRightWidth);
}
