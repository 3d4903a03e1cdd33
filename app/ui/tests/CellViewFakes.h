#pragma once
// A template cell and a delegate for cell view tests: the cell fills its
// frame (selected cells in another colour) and records what it was asked;
// the delegate reports a count and records every notification.
#include "app/ui/CUICellViewInternal.h"

#include <QColor>
#include <QPainter>

#include <memory>
#include <vector>

class FakeCell final : public CUICell {
 public:
  FakeCell(float w, float h) {
    cellWidth = w;
    cellHeight = h;
  }
  void Draw(CUIRect rect, CUSharedPtr<CUIRenderTarget> target) override {
    drawn.push_back(index);
    drawnRects.push_back(rect);
    drawnSelected.push_back(selected);
    drawnDisabled.push_back(target && target->cellDisabled);
    if (!target || !target->Target() || !target->Target()->Painter()) return;
    const QColor c = selected ? selectedColour : fillColour;
    // Wider than the frame on purpose: the host must clip.
    target->Target()->Painter()->fillRect(QRectF(rect.x - 20, rect.y - 20, rect.width + 40, rect.height + 40),
                                          overdraw ? c : QColor(0, 0, 0, 0));
    target->Target()->Painter()->fillRect(QRectF(rect.x, rect.y, rect.width, rect.height), c);
  }
  void ClearContents() override { ++clears; }
  void ReleaseDeviceResources() override { ++releases; }
  bool HitTest(CUIPoint p) override {
    return p.x >= contentLeft && p.x < boundsWidth && p.y >= 0 && p.y < boundsHeight;
  }

  // Set by the delegate for the index being drawn.
  int index = -1;
  std::vector<int> drawn;
  std::vector<CUIRect> drawnRects;
  std::vector<bool> drawnSelected;
  std::vector<bool> drawnDisabled;
  int clears = 0;
  int releases = 0;
  // Content starts this far from the left edge (so a press can miss it).
  float contentLeft = 0;
  bool overdraw = false;
  QColor fillColour = QColor(0, 128, 255);
  QColor selectedColour = QColor(255, 128, 0);
};

class FakeDelegate final : public CUICellViewDelegateIF {
 public:
  explicit FakeDelegate(std::uint32_t n) : count(n) {}
  std::uint32_t NumberOfCells(std::int32_t, std::int32_t) override { return count; }
  void SetupCellForIndex(std::int32_t, std::shared_ptr<CUICell> cell, std::int32_t index) override {
    ++setups;
    if (auto* fake = dynamic_cast<FakeCell*>(cell.get())) fake->index = index;
  }
  void VisibleIndexesDidChange(std::int32_t, CUSharedPtr<CUIndexSet> visible) override {
    visibleNotes.push_back(Indexes(visible));
  }
  void SelectedIndexesDidChange(std::int32_t, CUSharedPtr<CUIndexSet> selected) override {
    selectedNotes.push_back(Indexes(selected));
  }
  void CurrentIndexDidChange(std::int32_t, std::int32_t current) override { currentNotes.push_back(current); }
  bool HandleKeyDown(std::int32_t, std::shared_ptr<CUIEventInfo>, std::int32_t) override {
    ++keysAsked;
    return consumeKeys;
  }

  static std::vector<int> Indexes(const CUSharedPtr<CUIndexSet>& set) {
    std::vector<int> out;
    if (set)
      for (int i : *set) out.push_back(i);
    return out;
  }

  std::uint32_t count;
  int setups = 0;
  int keysAsked = 0;
  bool consumeKeys = false;
  std::vector<std::vector<int>> visibleNotes;
  std::vector<std::vector<int>> selectedNotes;
  std::vector<int> currentNotes;
};

inline CUSharedPtr<CUIndexSet> MakeSet(std::initializer_list<int> indexes) {
  auto set = CUMutableIndexSet::Create();
  for (int i : indexes) set->AddIndex(i);
  return CUSharedPtr<CUIndexSet>(set);
}

inline std::vector<int> ToVector(const CUSharedPtr<CUIndexSet>& set) { return FakeDelegate::Indexes(set); }
