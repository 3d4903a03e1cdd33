// The small controls under the offscreen platform: the picture surface's
// loading ticks, fitting, letterboxing and message, the progress line, the
// label and edit box colours, the background window, and the separator
// combo box's keys, wheel and open list.
#include "app/shell/common/VRMessageNumbers.h"
#include "app/ui/CComboBoxSeparator.h"
#include "app/ui/CMyStatic.h"
#include "app/ui/VRResourceImages.h"
#include "app/ui/VRSmallControls.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <string>
#include <vector>

namespace {

// Expected wherever the picture surface has nothing to draw; the fixture's parent is black, so a
// pixel the surface leaves unpainted cannot pass for this colour.
const QColor kBackground(36, 36, 36);

// Controls built on the stack in a test body are destroyed before the fixture's members, so they
// leave the parent's child list before the parent deletes its children. The factor of 1.0 outlives
// the parent because members are destroyed in reverse order.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
    parent = std::make_unique<QWidget>();
    parent->resize(400, 300);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0, 0, 0));
    parent->setPalette(palette);
    parent->setAutoFillBackground(true);
  }
  void Show() {
    parent->show();
    QCoreApplication::processEvents();
  }
  // Grabbing renders the widget into a pixmap on demand, so it also works for a widget that was
  // never shown.
  static QImage Shot(QWidget* w) { return w->grab().toImage(); }

  hlx::ui::ScopedDpi dpi{1.0};
  std::unique_ptr<QWidget> parent;
};

TEST_F(Controls, LoadingTextsGoRoundOnTheTimer) {
  CMyStatic surface(parent.get());
  // Six ticks over five texts: the last one has tick 5, and 5 % 5 is 0, which proves the wrap.
  for (int tick = 0; tick < 6; ++tick) {
    surface.OnLoadingTick();
    EXPECT_EQ(surface.LastLoadingText(), QString::fromLatin1(CMyStatic::kLoadingTexts[tick % 5])) << tick;
  }
  // The sixth tick showed the first text again.
  EXPECT_EQ(surface.LastLoadingText(), QStringLiteral("Loading         "));
  // The index names the text for the next tick: the sixth showed text 0, so it now stands at 1.
  EXPECT_EQ(surface.LoadingIndex(), 1);
  for (const char* text : CMyStatic::kLoadingTexts) EXPECT_EQ(std::strlen(text), 16u);
  // Any timer of the owner's reaches the tick.
  CMyStatic timed(parent.get());
  // The timer is started on the widget from outside, so its id is one the class has not seen. The
  // wait ends as soon as a text appears and fails after two seconds.
  const int id = timed.startTimer(5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !timed.LastLoadingText().isEmpty(); }, 2000));
  timed.killTimer(id);
}

TEST_F(Controls, PictureIsFittedAndLetterboxed) {
  QImage wide(200, 50, QImage::Format_ARGB32_Premultiplied);
  wide.fill(QColor(200, 30, 30));
  CMyStatic surface(parent.get());
  surface.setGeometry(0, 0, 100, 100);
  surface.SetBitmap(&wide);
  Show();
  QImage shot = Shot(&surface);
  // 200 x 50 fitted to a width of 100 is halved to 100 x 25; the spare height of 75 puts the top
  // at 37 (37.5 cut down). The picture covers rows 37 to 61, so rows 10 and 90 are letterbox and
  // row 50 is picture.
  EXPECT_EQ(surface.PictureRect(), QRect(0, 37, 100, 25));
  EXPECT_EQ(shot.pixelColor(50, 10), kBackground);
  EXPECT_EQ(shot.pixelColor(50, 90), kBackground);
  EXPECT_EQ(shot.pixelColor(50, 50), QColor(200, 30, 30));

  // Shown as it is: at the top-left corner, clear parts on the background.
  QImage half(40, 40, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the clear half has to be filled explicitly.
  half.fill(Qt::transparent);
  // The temporary painter ends with this statement, so the image is complete before it is handed
  // over.
  QPainter(&half).fillRect(0, 0, 20, 40, QColor(30, 200, 30));
  surface.SetBitmap(&half);
  surface.SetFitMode(false);
  shot = Shot(&surface);
  EXPECT_EQ(shot.pixelColor(10, 10), QColor(30, 200, 30));
  EXPECT_EQ(shot.pixelColor(30, 10), kBackground);

  // No picture, or an empty one: the background alone.
  const QImage empty;
  surface.SetBitmap(&empty);
  surface.SetFitMode(true);
  shot = Shot(&surface);
  EXPECT_EQ(shot.pixelColor(50, 50), kBackground);
  // Drawn straight onto a white image, without the widget's own painting: a grey result shows that
  // DrawScaledImage fills the background itself.
  QImage target(100, 100, QImage::Format_RGB32);
  target.fill(Qt::white);
  QPainter painter(&target);
  surface.DrawScaledImage(painter);
  painter.end();
  EXPECT_EQ(target.pixelColor(50, 50), kBackground);
}

TEST_F(Controls, MovieModeAsksThePlayerAndHandsOnTheMediaEvent) {
  CMyStatic surface;
  surface.mode = CMyStatic::kMovieMode;
  surface.resize(60, 40);
  int asked = 0;
  // The callback captures this by reference and reports it as the player's status.
  int status = 1;
  surface.repaintMovie = [&] {
    ++asked;
    return status;
  };
  EXPECT_EQ(Shot(&surface).pixelColor(30, 20), kBackground);  // no movie yet
  EXPECT_EQ(asked, 0);
  // Until movieState is set, painting does not call the callback; with 0, one grab calls it
  // exactly once, though the result is still plain background.
  surface.movieState = 0;
  EXPECT_EQ(Shot(&surface).pixelColor(30, 20), kBackground);  // stopped: background
  EXPECT_EQ(asked, 1);

  // 40808 reaches the parent's parent as 40809.
  struct Recorder : QWidget {
    std::vector<std::uint32_t> got;
    bool event(QEvent* e) override {
      if (e->type() == hlx::ui::PostedMessageEvent::EventType()) {
        got.push_back(static_cast<hlx::ui::PostedMessageEvent*>(e)->Message());
        return true;
      }
      return QWidget::event(e);
    }
  } grandparent;
  // The grandparent on the stack owns this widget and, through it, the child; neither is deleted
  // by hand.
  auto* middle = new QWidget(&grandparent);
  auto* child = new CMyStatic(middle);
  hlx::ui::PostedMessageEvent message(hlx::ui::kNoWindow, kVRMsgMediaEvent2, 0, 0, hlx::ui::Payload());
  EXPECT_TRUE(QApplication::sendEvent(child, &message));
  EXPECT_TRUE(grandparent.got.empty());  // posted, not sent
  QCoreApplication::processEvents();
  EXPECT_EQ(grandparent.got, (std::vector<std::uint32_t>{kVRMsgMediaEvent3}));
}

TEST_F(Controls, ProgressLineLabelAndEditBoxColours) {
  VRBaseProgressBar bar(parent.get());
  bar.setGeometry(0, 0, 200, 6);
  bar.SetPercentage(25);
  VRBaseLabel label(QStringLiteral("Label"), parent.get());
  label.setGeometry(0, 20, 100, 20);
  label.SetBackground(QColor(48, 48, 48));
  VRBaseEditbox edit(parent.get());
  edit.setGeometry(0, 50, 120, 22);
  edit.setText(QStringLiteral("1234"));
  Show();

  QImage shot = Shot(&bar);
  // A quarter of 200 pixels is 50, so column 20 lies in the filled part and column 100 in the
  // rest.
  EXPECT_EQ(shot.pixelColor(20, 0), QColor(0, 120, 215));
  EXPECT_EQ(shot.pixelColor(20, 1), QColor(0, 120, 215));
  EXPECT_EQ(shot.pixelColor(100, 1), QColor(137, 137, 137));
  EXPECT_EQ(shot.pixelColor(20, 3), QColor(0, 0, 0));  // below the line: the parent
  // Values above 100 are held to 100.
  bar.SetPercentage(150);
  EXPECT_EQ(bar.Percentage(), 100);

  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(153, 153, 153));
  label.SetHighlighted(true);
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(236, 236, 236));
  EXPECT_EQ(Shot(&label).pixelColor(98, 2), QColor(48, 48, 48));

  // White face, black text at the right.
  shot = Shot(&edit);
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(255, 255, 255));
  // Lowest red value in columns from to to - 1 over the full height; 255 means that nothing darker
  // than white was drawn there.
  auto darkest = [](const QImage& image, int from, int to) {
    int value = 255;
    for (int x = from; x < to; ++x)
      for (int y = 0; y < image.height(); ++y) value = std::min(value, image.pixelColor(x, y).red());
    return value;
  };
  // The text sits at the right: dark pixels in columns 80 to 116, none in 0 to 59. The last three
  // columns are left out.
  EXPECT_LT(darkest(shot, 80, 117), 100);
  EXPECT_EQ(darkest(shot, 0, 60), 255);
  edit.setEnabled(false);
  EXPECT_EQ(Shot(&edit).pixelColor(2, 2), QColor(255, 255, 255));
  // Disabling alone keeps the white face; the dark one needs this flag as well.
  edit.darkWhenDisabled = true;
  shot = Shot(&edit);
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(64, 64, 64));
  // Black text would fall below the face's 64, so this bound shows that the text colour changed
  // too.
  EXPECT_GE(darkest(shot, 80, 117), 64);  // grey text on the dark face
}

TEST_F(Controls, BackgroundWindowShowsItsImageAtItsSize) {
  VRTimeBackGround missing(u"no-such.png", parent.get());
  VRTimeBackGround window(u"Halvista.png", parent.get());
  window.setGeometry(10, 10, 64, 64);
  Show();
  ASSERT_FALSE(window.Image().isNull());
  EXPECT_EQ(window.Image().size(), QSize(64, 64));
  EXPECT_TRUE(missing.Image().isNull());
  // The program icon's left lens, stretched to twice its size.
  EXPECT_EQ(Shot(&window).pixelColor(14, 32), QColor(0, 150, 230));
}

// Rows are 0 First, 1 separator, 2 Second, 3 and 4 separators, so only 0 and 2 can be chosen. The
// run of two at the end tests stepping past several separators with no entry behind them.
class Combo : public Controls {
 protected:
  void SetUp() override {
    // Must come first: it creates the parent that owns the combo box.
    Controls::SetUp();
    combo = new CComboBoxSeparator(parent.get());
    combo->setGeometry(10, 10, 150, 24);
    combo->AddEntry(QStringLiteral("First"), 1);
    combo->AddSeparator(QStringLiteral("----"));
    combo->AddEntry(QStringLiteral("Second"), 2);
    combo->AddSeparator(QStringLiteral("----"));
    combo->AddSeparator(QStringLiteral("----"));
    Show();
  }
  // Returns whether the key was swallowed. A key event starts out accepted, so it is ignored
  // first; true then means that a handler accepted it.
  bool Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    event.ignore();
    QApplication::sendEvent(combo, &event);
    return event.isAccepted();
  }
  // Works like Key; 120 is one notch of an ordinary wheel, and a negative delta turns it towards
  // the user.
  bool Wheel(int delta) {
    QWheelEvent event(QPointF(5, 5), QPointF(combo->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    event.ignore();
    QApplication::sendEvent(combo, &event);
    return event.isAccepted();
  }
  CComboBoxSeparator* combo = nullptr;
};

TEST_F(Combo, KeysAndWheelStepOverSeparators) {
  EXPECT_EQ(combo->EntryHeight(), 15);
  combo->SetCurSel(2);
  // Only separators after it: Down changes nothing and is swallowed.
  EXPECT_TRUE(Key(Qt::Key_Down));
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_TRUE(Key(Qt::Key_Up));
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_TRUE(Key(Qt::Key_Right));
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_TRUE(Key(Qt::Key_Home));
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_TRUE(Key(Qt::Key_Left));  // nothing before the first
  EXPECT_EQ(combo->currentIndex(), 0);
  // Minus is swallowed with or without the keypad modifier and leaves the selection alone.
  EXPECT_TRUE(Key(Qt::Key_Minus));
  EXPECT_TRUE(Key(Qt::Key_Minus, Qt::KeypadModifier));
  EXPECT_EQ(combo->currentIndex(), 0);

  // The wheel turned towards the user goes towards the end.
  EXPECT_TRUE(Wheel(-120));
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_TRUE(Wheel(-120));
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_TRUE(Wheel(120));
  EXPECT_EQ(combo->currentIndex(), 0);

  // At 1.5 the entries are 22 pixels high.
  hlx::ui::ScopedDpi larger(1.5);
  // Built after the factor changes, so its height follows 1.5: 15 * 1.5 is 22.5, and 22 is
  // expected, not 23.
  CComboBoxSeparator scaled;
  EXPECT_EQ(scaled.EntryHeight(), 22);
}

TEST_F(Combo, OpenListNeitherHighlightsNorChoosesASeparator) {
  combo->SetCurSel(0);
  combo->showPopup();
  QCoreApplication::processEvents();
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(list->isVisible());
  const auto rowCentre = [&](int row) { return list->visualRect(list->model()->index(row, 0)).center(); };
  // Item views take mouse input on their viewport, so positions are in its coordinates. A move
  // carries no button, and a release names the left button but reports none as held, as Qt does
  // for real input.
  const auto mouse = [&](QEvent::Type type, int row) {
    const QPoint at = rowCentre(row);
    QMouseEvent event(type, QPointF(at), QPointF(list->viewport()->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton),
                      Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &event);
  };
  EXPECT_EQ(list->currentIndex().row(), 0);
  mouse(QEvent::MouseMove, 1);
  EXPECT_EQ(list->currentIndex().row(), 0);
  mouse(QEvent::MouseMove, 2);
  EXPECT_EQ(list->currentIndex().row(), 2);
  // The highlight stays on the last real entry, row 2, instead of moving to the separator or
  // clearing.
  mouse(QEvent::MouseMove, 3);
  EXPECT_EQ(list->currentIndex().row(), 2);
  mouse(QEvent::MouseButtonPress, 3);
  mouse(QEvent::MouseButtonRelease, 3);
  // The click on the separator chooses nothing, not even the highlighted row 2: the combo box
  // keeps row 0.
  EXPECT_EQ(combo->currentIndex(), 0);
  combo->hidePopup();
}

}  // namespace
