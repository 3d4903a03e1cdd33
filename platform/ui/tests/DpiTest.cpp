// Scale factors, the pixel rules, and dialog units of the template font.
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Shell.h"

#include <QCursor>
#include <QFontInfo>
#include <QGuiApplication>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace hlx::ui {
namespace {

// ScaleRounded is expected to add 0.5 and truncate, ScaleTruncated just to truncate: 125 x 1.5 =
// 187.5 gives 188 and 187, while 345 x 1.25 = 431.25 gives 431 by both rules.
TEST(Dpi, PixelRulesAtOneAndOneAndAHalf) {
  struct Case {
    double px;
    double factor;
    int rounded;
    int truncated;
  };
  const Case cases[] = {
      {11, 1.0, 11, 11},   {11, 1.5, 17, 16},   // 16.5 + 0.5 truncated
      {44, 1.5, 66, 66},   {125, 1.5, 188, 187}, {144, 1.5, 216, 216},
      {345, 1.25, 431, 431}, {0, 1.5, 0, 0},    {135, 0.0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScaleRounded(c.px, c.factor), c.rounded) << c.px << " x " << c.factor;
    EXPECT_EQ(ScaleTruncated(c.px, c.factor), c.truncated) << c.px << " x " << c.factor;
  }
}

TEST(Dpi, AnInstalledProviderGovernsAndScopesNest) {
  {
    ScopedDpi outer(1.5);
    EXPECT_EQ(ScaleX(11), 17);
    EXPECT_EQ(ScaleY(11), 17);
    {
      // Two arguments set the axes apart, horizontal first. The end of this scope must bring back
      // the outer factor of 1.5, not the screen's own.
      ScopedDpi inner(1.0, 2.0);
      EXPECT_EQ(ScaleX(11), 11);
      EXPECT_EQ(ScaleY(11), 22);
    }
    EXPECT_EQ(ScaleX(11), 17);
  }
  // The offscreen screen reports 96 dpi, as a screen that Qt scales does.
  EXPECT_DOUBLE_EQ(Dpi()->HorizontalFactor(), 1.0);
  EXPECT_DOUBLE_EQ(Dpi()->VerticalFactor(), 1.0);
}

// 8 * 96 / 72 = 10.67 gives 11, and 3 * 1 / -2 = -1.5 gives -2, away from zero. A zero divisor
// answers -1, and 2000000000 * 3 / 3 comes out right only if the product is held in more than 32
// bits.
TEST(Dpi, MulDivRoundsHalfAwayFromZero) {
  struct Case {
    int a, b, c, result;
  };
  const Case cases[] = {{8, 96, 72, 11},  {9, 96, 72, 12},  {8, 144, 72, 16}, {9, 144, 72, 18},
                        {1, 1, 2, 1},     {-1, 1, 2, -1},   {3, 1, -2, -2},   {7, 6, 4, 11},
                        {5, 0, 3, 0},     {5, 3, 0, -1},    {2000000000, 3, 3, 2000000000}};
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
  EXPECT_EQ(PointsToPixels(8, 1.0), 11);
  // 9 points at 1.5 x 96 dpi are 9 * 144 / 72 = 18 pixels.
  EXPECT_EQ(PointsToPixels(9, 1.5), 18);
}

TEST(Fonts, TheShellDialogNameIsDejaVuSans) {
  const QFont font = DialogFont(kShellDialogFontName, 8, 1.0);
  // QFontInfo tells which font was really matched; the QFont itself would repeat the name asked
  // for.
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans")) << "is fonts-dejavu-core installed?";
  EXPECT_EQ(font.pixelSize(), 11);
  EXPECT_EQ(DialogFont(kShellDialogFontName, 9, 1.5).pixelSize(), 18);
  EXPECT_EQ(FontFamilyFor(QStringLiteral("Serif")), QStringLiteral("Serif"));
}

TEST(Fonts, DialogBaseUnitsOfTheTemplateFont) {
  // DejaVu Sans is wider than the faces the layouts were drawn with, so its
  // base units are larger; what matters is that they follow the rule.
  for (double factor : {1.0, 1.5}) {
    const QFont font = DialogFont(kShellDialogFontName, 8, factor);
    const QFontMetrics metrics(font);
    const DialogBaseUnits base = BaseUnitsOf(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The advance of 52 letters divided by 26 is twice their average width, so adding 1 and
    // halving rounds that average: an advance of 350 gives 13, then 14 / 2 = 7.
    EXPECT_EQ(base.x, (letters / 26 + 1) / 2) << factor;
    EXPECT_EQ(base.y, metrics.height()) << factor;
    // A base unit is 4 horizontal or 8 vertical dialog units, so these conversions must return the
    // base itself.
    EXPECT_EQ(DialogUnitsToPixelsX(4, base), base.x);
    EXPECT_EQ(DialogUnitsToPixelsY(8, base), base.y);
    EXPECT_EQ(DialogUnitsToPixelsX(0, base), 0);
  }
  // Fixed figures for 11 px DejaVu Sans, so a font change is noticed.
  const DialogBaseUnits base = BaseUnitsOf(DialogFont(kShellDialogFontName, 8, 1.0));
  EXPECT_EQ(base.x, 7);
  EXPECT_EQ(base.y, 13);
}

TEST(Shell, StockIconsExistForEveryKind) {
  for (StockIcon kind : {StockIcon::Information, StockIcon::Warning, StockIcon::Error})
    EXPECT_FALSE(StockIconOf(kind).pixmap(32, 32).isNull());
}

TEST(Shell, WaitCursorsNestAndRestore) {
  // A cursor left over from elsewhere would make the final null check meaningless.
  ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    WaitCursor outer;
    {
      WaitCursor inner;
      // Asserted rather than expected, since the next line dereferences the pointer.
      ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "the inner holder took the outer's cursor";
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Shell, OpenUrlRefusesWhatIsNoUrl) {
  EXPECT_FALSE(OpenUrl(QString()));
  EXPECT_FALSE(OpenUrl(QStringLiteral("   ")));
}

}  // namespace
}  // namespace hlx::ui
