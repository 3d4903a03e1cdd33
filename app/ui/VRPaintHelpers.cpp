/*
 * Keeps numbers on widgets as a dynamic property and uses them to find a child whose rectangle is
 * cut from a painter's clip; a separate helper shifts the brush origin for a child. The clip
 * change stays on the painter, so a caller has to exclude children before it paints the
 * background.
 */
#include "app/ui/VRPaintHelpers.h"

#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QVariant>
#include <QWidget>

namespace {
constexpr const char* kControlIdProperty = "controlId";
}  // namespace

void SetControlId(QWidget* control, int id) {
  if (control) control->setProperty(kControlIdProperty, id);
}

int ControlIdOf(const QWidget* control) {
  if (!control) return 0;
  const QVariant value = control->property(kControlIdProperty);
  return value.isValid() ? value.toInt() : 0;
}

QWidget* FindChildControl(const QWidget* parent, int id) {
  // Id 0 is refused because ControlIdOf answers 0 for widgets without an id, so the first such
  // child would match.
  if (!parent || id == 0) return nullptr;
  const QList<QWidget*> children = parent->findChildren<QWidget*>();
  for (QWidget* child : children)
    if (ControlIdOf(child) == id) return child;
  return nullptr;
}

void ExcludeChildFromClip(QWidget* parent, QPainter* painter, int controlId) {
  if (!parent || !painter || !painter->isActive()) return;
  QWidget* child = FindChildControl(parent, controlId);
  // Visible as far as the parent is concerned: the pane paints while it is
  // being shown, and an off-screen rendering of it counts the same.
  if (!child || !child->isVisibleTo(parent)) return;
  const QRect area(child->mapTo(parent, QPoint(0, 0)), child->size());
  QRegion clip;
  // Without clipping the painter has no region to cut from, so the whole device is the start.
  if (painter->hasClipping()) {
    clip = painter->clipRegion();
  } else {
    const QPaintDevice* device = painter->device();
    clip = QRegion(0, 0, device->width(), device->height());
  }
  painter->setClipRegion(clip.subtracted(QRegion(area)));
}

void AlignBrushOriginToParent(QWidget* control, QPainter* painter) {
  if (!control || !painter) return;
  QWidget* parent = control->parentWidget();
  if (!parent) return;
  const QPoint controlTopLeft = control->mapToGlobal(QPoint(0, 0));
  const QPoint parentTopLeft = parent->mapToGlobal(QPoint(0, 0));
  // A control 30 px right of and 10 px below its parent's corner gets the origin (-30, -10).
  painter->setBrushOrigin(parentTopLeft - controlTopLeft);
}
