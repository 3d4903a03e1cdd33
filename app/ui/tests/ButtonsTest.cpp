// The owner-drawn buttons under the offscreen platform: state images loaded
// once per key at the button's size, the veiled disabled image, the press
// and release rules of the click and the check mode, hover and leave, Enter
// as Space, the switch's latch, the radio button's veil, and the drop-down
// button's menu: its corners, its entries, its delegate, the closing click
// and the face without a selected entry.
#include "app/ui/BaseButton.h"
#include "app/ui/VRDropDownMenuButton.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRRadioButton.h"
#include "platform/fs/WorkFolder.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Colours are compared within the rounding of premultiplied blending.
void ExpectNear(QColor got, QColor want, int tolerance = 2) {
  EXPECT_NEAR(got.red(), want.red(), tolerance);
  EXPECT_NEAR(got.green(), want.green(), tolerance);
  EXPECT_NEAR(got.blue(), want.blue(), tolerance);
  EXPECT_NEAR(got.alpha(), want.alpha(), tolerance);
}

// One blended channel: `top` at alpha a over `bottom`.
int Over(int top, int bottom, int alpha) { return (top * alpha + bottom * (255 - alpha) + 127) / 255; }

class ButtonFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string work;
    ASSERT_TRUE(hlx::fs::GetWorkFolder(work));
    folder = work;
  }
  // A 20 x 10 PNG in one colour whose last column is clear.
  static std::u16string MakeImage(const std::string& name, QColor colour) {
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(colour);
    for (int y = 0; y < 10; ++y) image.setPixelColor(19, y, QColor(0, 0, 0, 0));
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
    return std::u16string(path.begin(), path.end());
  }
  void SetUp() override {
    parent = std::make_unique<QWidget>();
    parent->resize(300, 200);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    parent->setPalette(palette);
    parent->setAutoFillBackground(true);
  }
  void TearDown() override { parent.reset(); }
  void Show() {
    parent->show();
    parent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.get()));
  }
  static void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease || type == QEvent::MouseMove
                                      ? Qt::MouseButtons()
                                      : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  static QColor PixelOf(QWidget* w, int x, int y) { return w->grab().toImage().pixelColor(x, y); }

  static inline std::string folder;
  std::unique_ptr<QWidget> parent;
};

const QColor kRed(200, 40, 40);
const QColor kGreen(40, 200, 40);
const QColor kBlue(40, 40, 200);

TEST_F(ButtonFiles, ImagesAreLoadedOncePerKeyAtTheButtonsSize) {
  const auto normal = MakeImage("btn_n.png", kRed);
  const auto hover = MakeImage("btn_r.png", kGreen);
  const auto pressed = MakeImage("btn_c.png", kBlue);
  BaseButton button(parent.get());
  button.resize(40, 20);
  button.SetStateImages(normal, hover, pressed, u"", 1, kVRButtonDisabledVeil);
  const BaseButton::ImageSet* set = button.Images(1);
  ASSERT_NE(set, nullptr);
  for (const QImage& image : *set) EXPECT_EQ(image.size(), QSize(40, 20));
  ExpectNear((*set)[BaseButton::kImageNormal].pixelColor(10, 10), kRed);
  ExpectNear((*set)[BaseButton::kImageHover].pixelColor(10, 10), kGreen);
  ExpectNear((*set)[BaseButton::kImagePressed].pixelColor(10, 10), kBlue);

  // The same key again keeps what it has, even when the file changed.
  MakeImage("btn_n.png", kBlue);
  button.SetStateImages(normal, hover, pressed, u"", 1, kVRButtonDisabledVeil);
  ExpectNear(button.Images(1)->at(BaseButton::kImageNormal).pixelColor(10, 10), kRed);
  // A resize keeps the images; a new key loads at the new size.
  button.resize(60, 30);
  EXPECT_EQ(button.Images(1)->at(BaseButton::kImageNormal).size(), QSize(40, 20));
  button.SetStateImages(normal, u"", u"", u"", 2, kVRButtonDisabledVeil);
  EXPECT_EQ(button.Images(2)->at(BaseButton::kImageNormal).size(), QSize(60, 30));
  ExpectNear(button.Images(2)->at(BaseButton::kImageNormal).pixelColor(10, 10), kBlue);
  EXPECT_TRUE(button.Images(2)->at(BaseButton::kImageHover).isNull());
  EXPECT_EQ(button.Images(3), nullptr);
  // A file that cannot be decoded leaves its image empty.
  button.SetStateImages(u"/no/such/file.png", u"", u"", u"", 3, kVRButtonDisabledVeil);
  EXPECT_TRUE(button.Images(3)->at(BaseButton::kImageNormal).isNull());
}

TEST_F(ButtonFiles, DisabledImageIsTheNormalOneUnderTheVeil) {
  const auto normal = MakeImage("veil_n.png", kRed);
  BaseButton button(parent.get());
  button.setGeometry(10, 10, 20, 10);
  button.SetStateImages(normal, u"", u"", u"", 1, kVRButtonDisabledVeil);
  button.SetImageState(1);
  const QImage& disabled = button.Images(1)->at(BaseButton::kImageDisabled);
  ASSERT_FALSE(disabled.isNull());
  const QColor veiled(Over(48, 200, 127), Over(48, 40, 127), Over(48, 40, 127));
  ExpectNear(disabled.pixelColor(5, 5), veiled);
  // The veil covers the clear column too.
  ExpectNear(disabled.pixelColor(19, 5), QColor(48, 48, 48, 127));

  // Drawn when the button is disabled, over the black parent.
  Show();
  ExpectNear(PixelOf(&button, 5, 5), kRed);
  button.setEnabled(false);
  ExpectNear(PixelOf(&button, 5, 5), veiled);
  ExpectNear(PixelOf(&button, 19, 5), QColor(Over(48, 0, 127), Over(48, 0, 127), Over(48, 0, 127)));
}

TEST_F(ButtonFiles, ClicksAndTheCheckMode) {
  BaseButton button(parent.get());
  button.setGeometry(10, 10, 40, 20);
  Show();
  QSignalSpy clicks(&button, &QAbstractButton::clicked);

  // A release without a press on the button does nothing at all.
  button.checkMode = 1;
  Mouse(&button, QEvent::MouseButtonRelease, {5, 5});
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_FALSE(button.IsCheckedState());

  // Released inside: a click and a toggle.
  Mouse(&button, QEvent::MouseButtonPress, {5, 5});
  EXPECT_TRUE(button.IsPressedFlag());
  Mouse(&button, QEvent::MouseButtonRelease, {5, 5});
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_TRUE(button.IsCheckedState());
  EXPECT_FALSE(button.IsPressedFlag());

  // Released outside: neither.
  Mouse(&button, QEvent::MouseButtonPress, {5, 5});
  Mouse(&button, QEvent::MouseButtonRelease, {100, 100});
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_TRUE(button.IsCheckedState());

  // A double click is one more press: two clicks, two toggles.
  Mouse(&button, QEvent::MouseButtonPress, {5, 5});
  Mouse(&button, QEvent::MouseButtonRelease, {5, 5});
  Mouse(&button, QEvent::MouseButtonDblClick, {5, 5});
  Mouse(&button, QEvent::MouseButtonRelease, {5, 5});
  EXPECT_EQ(clicks.count(), 3);
  EXPECT_TRUE(button.IsCheckedState());

  // Without check mode a click does not toggle.
  button.checkMode = 0;
  Mouse(&button, QEvent::MouseButtonPress, {5, 5});
  Mouse(&button, QEvent::MouseButtonRelease, {5, 5});
  EXPECT_EQ(clicks.count(), 4);
  EXPECT_TRUE(button.IsCheckedState());

  // Enter presses a focused button as Space does.
  button.setFocus();
  QTest::keyClick(&button, Qt::Key_Return);
  QTest::keyClick(&button, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 6);
}

TEST_F(ButtonFiles, HoverAndLeave) {
  const auto normal = MakeImage("hv_n.png", kRed);
  const auto hover = MakeImage("hv_r.png", kGreen);
  BaseButton button(parent.get());
  button.setGeometry(10, 10, 40, 20);
  button.SetStateImages(normal, hover, u"", u"", 1, kVRButtonDisabledVeil);
  button.SetImageState(1);
  Show();
  const QPoint inside(20, 10);
  QCursor::setPos(button.mapToGlobal(inside));
  Mouse(&button, QEvent::MouseMove, inside);
  EXPECT_TRUE(button.IsHover());
  EXPECT_TRUE(button.IsInside());
  ExpectNear(PixelOf(&button, 5, 5), kGreen);

  // The timer notices the cursor has gone elsewhere.
  QCursor::setPos(parent->mapToGlobal(QPoint(200, 150)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !button.IsInside(); }, 2000));

  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.IsHover());
  ExpectNear(PixelOf(&button, 5, 5), kRed);
}

class TooltipSource final : public VRButtonTooltipOwner {
 public:
  std::u16string TooltipTextFor(const QWidget* button) override {
    asked.push_back(button);
    return text;
  }
  std::u16string text = u"Export the clip";
  std::vector<const QWidget*> asked;
};

TEST_F(ButtonFiles, TooltipTextIsAskedOfItsOwnerEachTime) {
  BaseButton button(parent.get());
  button.setGeometry(10, 10, 40, 20);
  Show();
  auto tip = [&] {
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), button.mapToGlobal(QPoint(5, 5)));
    return QApplication::sendEvent(&button, &help);
  };
  // Without an owner there is nothing to show.
  tip();
  TooltipSource owner;
  button.tooltipOwner = &owner;
  EXPECT_TRUE(tip());
  owner.text = u"Another text";
  EXPECT_TRUE(tip());
  EXPECT_EQ(owner.asked, (std::vector<const QWidget*>{&button, &button}));
}

TEST_F(ButtonFiles, SwitchLatchesOnceDrawnPressed) {
  const auto normal = MakeImage("sw_n.png", kRed);
  const auto pressed = MakeImage("sw_c.png", kBlue);
  VRSwitchButton button(parent.get());
  button.setGeometry(10, 10, 40, 20);
  button.SetStateImages(normal, u"", pressed, u"", 1, kVRButtonDisabledVeil);
  button.SetImageState(1);
  Show();
  EXPECT_FALSE(button.IsLatched());
  button.setDown(true);
  ExpectNear(PixelOf(&button, 5, 5), kBlue);
  EXPECT_TRUE(button.IsLatched());
  button.setDown(false);
  ExpectNear(PixelOf(&button, 5, 5), kRed);
  EXPECT_TRUE(button.IsLatched());
}

TEST_F(ButtonFiles, RadioButtonIsVeiledWhileDisabledByItsOwner) {
  VRRadioButton radio(QStringLiteral("Radio"), parent.get());
  radio.setGeometry(10, 10, 80, 20);
  Show();
  const QImage before = radio.grab().toImage();
  radio.SetEnabledState(false);
  EXPECT_FALSE(radio.isEnabled());
  EXPECT_TRUE(radio.DisabledFlag());
  // The far right of the button is its background alone.
  const QColor under = before.pixelColor(78, 10);
  ExpectNear(radio.grab().toImage().pixelColor(78, 10),
             QColor(Over(64, under.red(), 128), Over(64, under.green(), 128), Over(64, under.blue(), 128)));
  radio.SetEnabledState(true);
  EXPECT_FALSE(radio.DisabledFlag());
  radio.setFocus();
  EXPECT_TRUE(radio.HasFocusFlag());
}

// ---------------------------------------------------------------- drop-down

class RecordingDelegate final : public VRDropDownMenuButtonDelegate {
 public:
  void OnMenuItemSelected(int index, int controlId) override { got.emplace_back(index, controlId); }
  std::vector<std::pair<int, int>> got;
};

QImage Solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

class DropDown : public ButtonFiles {
 protected:
  void SetUp() override {
    ButtonFiles::SetUp();
    parent->setGeometry(100, 100, 400, 300);
    button = new VRDropDownMenuButton(parent.get());
    SetControlId(button, 1432);
    button->setGeometry(150, 100, 100, 30);
    button->delegate = &delegate;
    markedIcon = Solid({16, 12}, kGreen);
    unmarkedIcon = Solid({10, 20}, kBlue);
    faceIcon = Solid({12, 12}, kRed);
    for (int i = 0; i < 3; ++i) {
      DropDownMenuItem item;
      item.marked = i == 1;
      item.text = i == 2 ? u"A longer entry" : u"Entry";
      item.markedIcon = &markedIcon;
      item.unmarkedIcon = &unmarkedIcon;
      item.faceNormal = &faceIcon;
      button->AddMenuItem(item);
    }
  }
  // Runs `inside` once the menu is open, on the menu's own event loop.
  void ClickAndThen(std::function<void(QMenu*)> inside) {
    QTimer::singleShot(50, [inside] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      inside(menu);
    });
    // Should the menu stay open, the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
      if (QWidget* popup = QApplication::activePopupWidget()) {
        ADD_FAILURE() << "the menu stayed open";
        popup->close();
      }
    });
    guard.start(2000);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 15));
  }

  VRDropDownMenuButton* button = nullptr;
  RecordingDelegate delegate;
  QImage markedIcon;
  QImage unmarkedIcon;
  QImage faceIcon;
};

TEST_F(DropDown, MenuOpensAtTheAnchorCornerPlusTheOffset) {
  Show();
  const QPoint g = button->mapToGlobal(QPoint(0, 0));
  const QSize menu(120, 60);
  button->menuOffset = QPoint(3, -2);
  const struct {
    int anchor;
    QPoint corner;
  } cases[] = {
      {0, {g.x(), g.y() - 60}},
      {1, {g.x() + 100 - 120, g.y() - 60}},
      {2, {g.x(), g.y() + 30}},
      {3, {g.x() + 100 - 120, g.y() + 30}},
      {9, {g.x() + 100 - 120, g.y() + 30}},
  };
  for (const auto& c : cases) {
    button->menuAnchor = c.anchor;
    EXPECT_EQ(button->MenuPosition(menu), c.corner + QPoint(3, -2)) << c.anchor;
  }
}

TEST_F(DropDown, EntriesAreMeasuredOnceFromIconsAndTexts) {
  const QFontMetrics metrics(button->font());
  const QSize text = metrics.size(Qt::TextSingleLine, QStringLiteral("A longer entry"));
  // The widest icon is the marked one (16), the highest the unmarked (20).
  const int content = 16 + 4 + text.width() + 4 + 4;
  const QSize expected(std::max(content, 100 - 20), std::max(20, text.height()) + 8);
  EXPECT_EQ(button->MenuItemSize(), expected);
  button->resize(400, 30);
  EXPECT_EQ(button->MenuItemSize(), expected);
}

TEST_F(DropDown, ChoosingAnEntryTellsTheDelegateAndShowsItOnTheFace) {
  Show();
  bool opened = false;
  QPoint menuAt;
  ClickAndThen([&](QMenu* menu) {
    opened = button->MenuShowing();
    EXPECT_EQ(button->CurrentFaceState(), VRDropDownMenuButton::kFacePressed);
    menuAt = menu->pos();
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  EXPECT_TRUE(opened);
  EXPECT_FALSE(button->MenuShowing());
  // Below the button, right edges aligned.
  const QSize size = button->Menu()->sizeHint();
  EXPECT_EQ(size.height(), 3 * button->MenuItemSize().height());
  EXPECT_EQ(menuAt, button->mapToGlobal(QPoint(100 - size.width(), 30)));
  EXPECT_EQ(delegate.got, (std::vector<std::pair<int, int>>{{1, 1432}}));
  EXPECT_EQ(button->selectedIndex, 1);

  // Escape chooses nothing.
  ClickAndThen([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
  EXPECT_EQ(delegate.got.size(), 1u);
  EXPECT_EQ(button->selectedIndex, 1);
}

// Counts the presses a widget is given.
class PressCounter final : public QObject {
 public:
  int presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) ++presses;
    return false;
  }
};

TEST_F(DropDown, TheClickThatClosesTheMenuOverTheButtonDoesNotReopenIt) {
  Show();
  PressCounter counter;
  button->installEventFilter(&counter);
  const QPoint overButton = button->mapToGlobal(QPoint(50, 15));
  ClickAndThen([&](QMenu* menu) {
    // A press over the button, outside the menu, as the window system
    // delivers it while the popup has the mouse.
    QTest::mousePress(menu->windowHandle(), Qt::LeftButton, {}, menu->mapFromGlobal(overButton));
  });
  // The release follows once the menu has closed.
  QTest::mouseRelease(button->window()->windowHandle(), Qt::LeftButton, {},
                      button->window()->mapFromGlobal(overButton));
  bool reopened = false;
  QTimer::singleShot(200, [&] {
    if (auto* again = QApplication::activePopupWidget()) {
      reopened = true;
      again->close();
    }
  });
  QTest::qWait(300);
  // Only the press that opened the menu reached the button. (The offscreen
  // platform grabs no mouse, so it never replays a press; under X the
  // attribute is what stops it.)
  EXPECT_TRUE(button->Menu()->testAttribute(Qt::WA_NoMouseReplay));
  EXPECT_EQ(counter.presses, 1);
  EXPECT_FALSE(reopened);
  EXPECT_FALSE(button->MenuShowing());
  EXPECT_TRUE(delegate.got.empty());
}

TEST_F(DropDown, FaceShowsTheSelectedEntryOrItsBackgroundAlone) {
  QImage background = Solid({100, 30}, QColor(90, 90, 90));
  button->faceBackgroundNormal = &background;
  Show();
  // No entry selected: the background alone.
  ExpectNear(PixelOf(button, 15, 15), QColor(90, 90, 90));
  button->selectedIndex = 0;
  button->update();
  // The face icon centred vertically, as far from the left edge.
  ExpectNear(PixelOf(button, 12, 15), kRed);
  ExpectNear(PixelOf(button, 60, 15), QColor(90, 90, 90));

  // Text mode draws the entry's text instead, 8 pixels in.
  button->textMode = 1;
  button->faceTextNormal = QColor(255, 255, 255);
  const QImage face = button->grab().toImage();
  EXPECT_NE(face.pixelColor(12, 15), kRed);
  int light = 0;
  for (int x = 8; x < 60; ++x)
    for (int y = 0; y < 30; ++y) light += face.pixelColor(x, y).red() > 200;
  EXPECT_GT(light, 10);

  // A button without entries draws only the face, whatever the index says.
  VRDropDownMenuButton empty(parent.get());
  empty.setGeometry(0, 0, 40, 20);
  empty.selectedIndex = 2;
  empty.show();
  ExpectNear(PixelOf(&empty, 20, 10), QColor(48, 48, 48));
}

}  // namespace
