#pragma once
// Wrapped text as the dialogs measure and draw it: broken at word
// boundaries, and a word longer than the width broken anywhere (the way an
// edit control breaks lines). Measuring and drawing use the same layout, so
// a text always fits the rectangle measured for it.
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace hlx::ui {

// The size of `text` wrapped at `width` pixels: the widest line's width and
// the height of all lines. An empty text is one empty line.
QSize MeasureWrappedText(const QFont& font, int width, const QString& text);

// Draws `text` wrapped at the rectangle's width from its top-left corner,
// in the painter's pen.
void DrawWrappedText(QPainter& painter, const QRect& rect, const QFont& font, const QString& text);

}  // namespace hlx::ui
