#pragma once
// Two painting helpers that let child controls sit on a pane's background
// image without flicker: a pane leaves its visible controls out of the
// region it paints its background into, and a control starts its copy of
// the parent's background brush at the parent's origin, so the image runs
// on seamlessly behind it. Main thread only.
class QPainter;
class QWidget;

// A control's id within its parent, kept as the widget property
// "controlId"; 0 when none was given.
void SetControlId(QWidget* control, int id);
int ControlIdOf(const QWidget* control);
// The child of `parent` (at any depth) with that id; null when none.
QWidget* FindChildControl(const QWidget* parent, int id);

// When the child with `controlId` is visible within `parent`, its rectangle
// in the parent's coordinates is taken out of the painter's clip region.
// The painter paints on the parent (or an image of the parent's size).
void ExcludeChildFromClip(QWidget* parent, QPainter* painter, int controlId);

// Sets the painter's brush origin to the parent's top-left corner seen from
// the control: (parent left - control left, parent top - control top) in
// screen coordinates. Nothing for a null control or painter, or a control
// without a parent.
void AlignBrushOriginToParent(QWidget* control, QPainter* painter);
