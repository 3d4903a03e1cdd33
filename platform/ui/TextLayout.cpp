/*
 * Measuring and drawing both run the same Layout, so a size measured for a font, width and text
 * matches what is drawn with them.
 */
#include "platform/ui/TextLayout.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace hlx::ui {
namespace {

// One QTextLayout per paragraph (a line feed ends a paragraph), lines laid
// out one below the other from y = 0.
struct WrappedText {
  std::vector<std::unique_ptr<QTextLayout>> paragraphs;
  QSize size;
};

WrappedText Layout(const QFont& font, int width, const QString& text) {
  WrappedText wrapped;
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // A zero or negative width is laid out as 1 pixel.
  const qreal lineWidth = std::max(1, width);
  qreal y = 0;
  qreal widest = 0;
  // Empty parts are kept: "a\n\nb" gives three paragraphs, and the empty one still takes a line's
  // height.
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    auto layout = std::make_unique<QTextLayout>(paragraph, font);
    layout->setTextOption(option);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(lineWidth);
      line.setPosition(QPointF(0, y));
      y += line.height();
      // The width the text really uses, which can be less than lineWidth.
      widest = std::max(widest, line.naturalTextWidth());
    }
    layout->endLayout();
    wrapped.paragraphs.push_back(std::move(layout));
  }
  // Rounded up so that no fraction is cut off: a height of 41.2 becomes 42.
  wrapped.size = QSize(static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(y)));
  return wrapped;
}

}  // namespace

QSize MeasureWrappedText(const QFont& font, int width, const QString& text) {
  return Layout(font, width, text).size;
}

void DrawWrappedText(QPainter& painter, const QRect& rect, const QFont& font, const QString& text) {
  const WrappedText wrapped = Layout(font, rect.width(), text);
  painter.save();
  painter.setFont(font);
  // The same origin serves all paragraphs, because their lines already carry the running y.
  for (const auto& paragraph : wrapped.paragraphs) paragraph->draw(&painter, rect.topLeft());
  painter.restore();
}

}  // namespace hlx::ui
