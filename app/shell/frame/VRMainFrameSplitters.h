#pragma once
// The main window's four derived splitters. Each keeps its panes at their
// minimum sizes when the window changes size or a bar is dragged, and
// remembers the size of its second pane (the settings pane's width, the
// metadata pane's height) so that the pane comes back to it. A splitter
// whose collapsible pane is shut makes no adjustments. Lengths are pixels
// of the splitter's client area. GUI thread only.
#include "app/ui/BaseSplitter.h"

// The two pane lengths along the split, as the layout places them.
struct VRPaneLengths {
  int first = 0;
  int second = 0;
  bool operator==(const VRPaneLengths&) const = default;
};

class VRDerivedSplitter : public BaseSplitter {
 public:
  using BaseSplitter::BaseSplitter;

  VRPaneLengths Lengths() const;
  // The collapsible pane of the splitter's kind is shut.
  bool IsPaneShut() const;
  int RememberedSize() const { return remembered_; }
  void SetRememberedSize(int size) { remembered_ = size; }
  // The lengths after the last adjustment.
  VRPaneLengths LastSeen() const { return lastSeen_; }

 protected:
  // The splitter's ground in the bars' colour first, so that no light
  // corner shows where a bar meets a border.
  void paintEvent(QPaintEvent* event) override;

  int Border() const { return HasTwoColumns() ? BorderX() : BorderY(); }
  int Gap() const { return HasTwoColumns() ? GapX() : GapY(); }
  int Client() const { return HasTwoColumns() ? ClientWidth() : ClientHeight(); }
  // One of the panes is shorter than when last seen (or longer).
  bool Shrank(const VRPaneLengths& now) const;
  bool Grew(const VRPaneLengths& now) const;
  void Record(const VRPaneLengths& now) { lastSeen_ = now; }

  int remembered_ = 0;
  VRPaneLengths lastSeen_;
};

// Header row over the rest; no rules of its own.
class VRSplitterTop final : public VRDerivedSplitter {
 public:
  explicit VRSplitterTop(QWidget* parent = nullptr) : VRDerivedSplitter(false, parent) {}
};

// The clip column beside the centre; the left column can be shut.
class VRSplitterLeft final : public VRDerivedSplitter {
 public:
  explicit VRSplitterLeft(QWidget* parent = nullptr) : VRDerivedSplitter(true, parent) {}
  void AdjustLeftPanes() override;
  void OnTrackMoved() override;
  void OnSizeEnd() override;
};

// The clip list over the metadata pane; the metadata pane can be shut.
class VRSplitterBottom final : public VRDerivedSplitter {
 public:
  explicit VRSplitterBottom(QWidget* parent = nullptr) : VRDerivedSplitter(false, parent) {}
  // The metadata pane's height: the wanted size, at least the minimum.
  void SetSecondPaneSize(int wanted);
  void AdjustBottomPanes() override;
  void OnTrackMoved() override;
};

// The centre beside the settings pane; the settings pane can be shut.
class VRSplitterRight final : public VRDerivedSplitter {
 public:
  explicit VRSplitterRight(QWidget* parent = nullptr) : VRDerivedSplitter(true, parent) {}
  // The settings pane's width: the wanted size, at least the minimum; below
  // the minimum the larger of the minimum and what the centre leaves.
  void SetSecondPaneSize(int wanted);
  // After every drag step: the settings pane keeps at least its minimum
  // and the centre keeps its own.
  void KeepMinimumPaneWidths();
  void AdjustRightPanes() override;
  void OnTrackMoved() override { KeepMinimumPaneWidths(); }
  void OnSizeEnd() override;
};
