#pragma once
// The program's windows as the end-to-end tests drive them: where a
// clip's cell lies in the clip list, for a click as a person makes one, and
// the frame closed as the user closes it.
#include <QApplication>
#include <QPoint>

#include "app/panels/VRCategoryListPanel.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/program/CHalvista.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/CUICellViewInternal.h"

namespace hlx::e2e {

// The centre of the cell of the clip at `index` in the list's cell view, in
// the view's coordinates; null while the cells are not laid out.
inline QPoint ClipCellCentre(VRCategoryListPanel* list, int index) {
  BaseCellView* cells = list->CellView();
  if (!cells->Engine()) return {};
  const CUSharedPtr<CUICellProxy> proxy = cells->Engine()->CellProxyAtIndex(index);
  if (!proxy) return {};
  const CUIRect frame = proxy->frame;
  return QPoint(static_cast<int>(frame.x + frame.width / 2),
                static_cast<int>(frame.y + frame.height / 2) - cells->ScrollPosition());
}

// The frame's closing sequence as the user closes the program (player
// closed, settings stored); the application object goes afterwards.
inline void CloseTheFrame(CHalvista& program) {
  if (VRMainFrame* frame = program.Frame()) {
    frame->close();
    QApplication::processEvents();
  }
}

}  // namespace hlx::e2e
