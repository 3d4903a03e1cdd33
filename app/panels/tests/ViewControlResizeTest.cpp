// The resize menu of the bar: FULL selected and the button off after
// set-up, the width rule of the 1/4 entry, the choice through the view
// controller and back, and the images loaded at the screen's factors.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/panels/tests/ViewControlTestSupport.h"

namespace {

// No movie is loaded here, so this is the state straight after BindModels.
TEST(ViewControlResize, FullIsSelectedAndTheButtonOffAfterSetUp) {
  BoundBar b;
  VRDropDownMenuButton& menu = *b.bar->m_btnResizeMenu;
  EXPECT_EQ(menu.selectedIndex, 0);
  EXPECT_FALSE(menu.isEnabled());
  EXPECT_EQ(menu.CurrentFaceState(), VRDropDownMenuButton::kFaceDisabled);
  ASSERT_EQ(menu.Items().size(), 3u);
  EXPECT_EQ(menu.menuAnchor, VRDropDownMenuButton::kMenuBelowRight);
  EXPECT_EQ(menu.menuOffset, QPoint(0, 0));
  // Each entry's seven images and the four backgrounds were found.
  for (int entry = 0; entry < 3; ++entry)
    for (const QImage& image : b.bar->ResizeEntryImages(entry)) EXPECT_FALSE(image.isNull()) << entry;
  for (const QImage& image : b.bar->ResizeFaceBackgrounds()) EXPECT_FALSE(image.isNull());
  // Compares addresses, not pixels: the menu item points at the bar's own image, the last of the
  // entry's seven, so the bar must keep those images in place while the menu uses them.
  EXPECT_EQ(menu.Items()[0].faceDisabled, &b.bar->ResizeEntryImages(0)[6]);
}

// The limit is strict: a width of 1920 leaves the last entry off and 1921 turns it on. The other
// two entries stay on at every width tried.
TEST(ViewControlResize, TheQuarterNeedsMoreThanFullHd) {
  BoundBar b;
  VRDropDownMenuButton& menu = *b.bar->m_btnResizeMenu;
  struct Case {
    std::uint32_t width;
    bool quarter;
  };
  // The 7680 case comes last on purpose of the check after the loop: it leaves the entry on, so a
  // reset by the empty selection would show.
  for (const Case& c : {Case{1920, false}, Case{1921, true}, Case{1280, false}, Case{7680, true}}) {
    SCOPED_TRACE(c.width);
    // SelectMovie changes the list without notifying; the bar reacts to the Notify that follows.
    b.SelectMovie(u"A.MP4", c.width);
    b.Notify(*b.app->categorizeListModel, b.app->categorizeListModel->fileSelectedIndex, 0);
    EXPECT_EQ(menu.IsItemEnabled(2), c.quarter);
    EXPECT_EQ(menu.Items()[2].marked, c.quarter);
    EXPECT_TRUE(menu.IsItemEnabled(1));
    EXPECT_TRUE(menu.IsItemEnabled(0));
  }
  // An empty selection keeps the last state.
  b.Notify(*b.app->categorizeListModel, b.app->categorizeListModel->fileSelectedIndex, -1);
  EXPECT_TRUE(menu.IsItemEnabled(2));
}

TEST(ViewControlResize, ChoosingAnEntrySetsTheResizeModeAndTheModeTheEntry) {
  BoundBar b;
  // Loading enables the button, which is off without a movie. The default width of 3840 also keeps
  // the third entry available.
  b.LoadMovie(100);
  VRDropDownMenuButton& menu = *b.bar->m_btnResizeMenu;
  ASSERT_TRUE(menu.isEnabled());
  // The user opens the menu and takes the second entry by the keyboard.
  QTimer::singleShot(0, [&menu] {
    QMenu* popup = menu.Menu();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
  });
  QTimer::singleShot(3000, [&menu] { menu.Menu()->close(); });  // never hang on a menu left open
  QTest::mouseClick(&menu, Qt::LeftButton);
  BoundBar::Deliver();
  EXPECT_EQ(b.view().ResizeMode, 1);
  EXPECT_EQ(menu.selectedIndex, 1);
  // From elsewhere.
  b.control->viewController->handleResizeModeChanged(2);
  BoundBar::Deliver();
  EXPECT_EQ(menu.selectedIndex, 2);
  b.control->viewController->handleResizeModeChanged(7);  // taken as FULL
  BoundBar::Deliver();
  EXPECT_EQ(b.view().ResizeMode, 0);
  EXPECT_EQ(menu.selectedIndex, 0);
  // Calls the handler directly with an entry index. The mode was just back at 0, so the 1 expected
  // below must come from this call.
  b.bar->OnMenuItemSelected(1, kVRIdResizeMenu);
  BoundBar::Deliver();
  EXPECT_EQ(b.view().ResizeMode, 1);
}

TEST(ViewControlResize, ImagesAreLoadedAtTheScreensFactors) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Writes a one-colour image and returns its path. It uses EXPECT because ASSERT cannot be used
  // in a function that returns a value. The colour is opaque, so premultiplying leaves its
  // channels unchanged.
  auto make = [&](const char* name, int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 255));
    const QString path = QDir(dir.path()).filePath(QString::fromLatin1(name));
    EXPECT_TRUE(image.save(path));
    return path.toStdU16String();
  };
  const std::u16string wide = make("a.png", 40, 20);
  const std::u16string odd = make("b.png", 27, 27);
  struct Case {
    double scale;
    std::u16string path;
    QSize size;
  };
  // Sizes are cut down to whole pixels, not rounded: 27 * 1.25 = 33.75 gives 33. A factor of 0
  // gives an empty size, for which a null image is expected.
  const Case cases[] = {{1.5, wide, QSize(60, 30)},
                        {1.25, odd, QSize(33, 33)},
                        {1.0, wide, QSize(40, 20)},
                        {1.25, wide, QSize(50, 25)},
                        {0.0, wide, QSize(0, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    // Sets the factor for this pass only, and must be in place before the image is loaded.
    hlx::ui::ScopedDpi dpi(c.scale);
    QImage target;
    LoadScaledImage(target, c.path);
    if (c.size.isEmpty()) {
      EXPECT_TRUE(target.isNull());
    } else {
      EXPECT_EQ(target.size(), c.size);
    }
    if (!target.isNull()) {
      EXPECT_EQ(target.format(), QImage::Format_ARGB32_Premultiplied);
      // The middle pixel is read so that blending at the edges while scaling cannot affect the
      // colour.
      EXPECT_EQ(QColor(target.pixel(target.width() / 2, target.height() / 2)), QColor(10, 200, 30));
    }
  }
  // Starts as a valid image, so the null result proves that a failed load clears the target
  // instead of leaving the old picture in it.
  QImage kept(5, 5, QImage::Format_ARGB32);
  LoadScaledImage(kept, QDir(dir.path()).filePath("missing.png").toStdU16String());
  EXPECT_TRUE(kept.isNull());
}

}  // namespace
