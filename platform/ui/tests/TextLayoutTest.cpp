// Wrapped text: word boundaries, overlong words, paragraphs, and that what
// is drawn stays inside what was measured.
#include "platform/ui/Fonts.h"
#include "platform/ui/TextLayout.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace hlx::ui {
namespace {

// One font shared by the whole file, so that the expected sizes and the measured ones come from
// the same metrics.
const QFont kFont = DialogFont(kShellDialogFontName, 9, 1.0);
// Ascent plus descent without leading: n wrapped lines are expected to measure exactly n times
// this.
int LineHeight() {
  const QFontMetrics m(kFont);
  return m.ascent() + m.descent();
}

TEST(TextLayout, LinesAndWidths) {
  const int line = LineHeight();
  // The fractional advance is rounded up, as the measured width must be a whole number of pixels
  // that still holds the word.
  const int wordWidth = static_cast<int>(std::ceil(QFontMetricsF(kFont).horizontalAdvance(QStringLiteral("word"))));
  struct Case {
    const char* text;
    int width;
    int lines;
  };
  // Empty text still takes one line, and each newline opens another even with nothing after it:
  // "A\n" gives 2 lines and "A\n\nB" gives 3.
  const Case cases[] = {
      {"", 200, 1},
      {"word", 200, 1},
      {"word word word word", 1000, 1},
      {"A\nB", 200, 2},
      {"A\n\nB", 200, 3},
      {"A\n", 200, 2},
  };
  for (const Case& c : cases) {
    const QSize size = MeasureWrappedText(kFont, c.width, QString::fromUtf8(c.text));
    EXPECT_EQ(size.height(), c.lines * line) << c.text;
    EXPECT_LE(size.width(), c.width) << c.text;
  }
  // Empty text has the height of a line but no width.
  EXPECT_EQ(MeasureWrappedText(kFont, 200, QString()).width(), 0);
  EXPECT_EQ(MeasureWrappedText(kFont, 200, QStringLiteral("word")).width(), wordWidth);
  // Words wrap at the width: four words at the width of two-and-a-bit.
  const int narrow = QFontMetrics(kFont).horizontalAdvance(QStringLiteral("word word w"));
  // Two words fit into `narrow` and a third does not, so four words make two lines of two.
  EXPECT_EQ(MeasureWrappedText(kFont, narrow, QStringLiteral("word word word word")).height(), 2 * line);
}

TEST(TextLayout, AnOverlongWordBreaksAnywhereAndStaysInside) {
  const QString word(200, QLatin1Char('m'));
  const QSize size = MeasureWrappedText(kFont, 100, word);
  EXPECT_LE(size.width(), 100);
  // A loose bound, because how many letters fit into 100 pixels depends on the font.
  EXPECT_GT(size.height(), 5 * LineHeight());
  // Words that fit are not broken: "short" keeps its line.
  const QSize mixed = MeasureWrappedText(kFont, 100, QStringLiteral("short ") + word);
  // The long word starts below "short" and needs as many lines as it did alone, hence at least one
  // line more.
  EXPECT_GE(mixed.height(), size.height() + LineHeight());
}

TEST(TextLayout, DrawsInsideTheMeasuredRectangle) {
  const QString text = QStringLiteral("The export folder cannot be used. Choose a folder that exists.\nSecond paragraph.");
  const int width = 150;
  const QSize size = MeasureWrappedText(kFont, width, text);
  // A margin of 20 pixels on each side catches ink that leaves the rectangle; without it such ink
  // would be clipped and go unnoticed.
  QImage image(width + 40, size.height() + 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The painter ends with this scope, before the pixels are read.
    QPainter painter(&image);
    painter.setPen(Qt::black);
    DrawWrappedText(painter, QRect(20, 20, width, size.height()), kFont, text);
  }
  int inked = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == qRgb(255, 255, 255)) continue;
      ++inked;
      // One pixel of tolerance on each side. The check uses the measured width, which may be
      // smaller than the width offered for wrapping.
      EXPECT_TRUE(QRect(19, 19, size.width() + 2, size.height() + 2).contains(x, y)) << x << "," << y;
    }
  }
  // Without this, a call that draws nothing would pass the loop above.
  EXPECT_GT(inked, 100);
}

}  // namespace
}  // namespace hlx::ui
