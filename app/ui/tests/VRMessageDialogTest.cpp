// The message dialog: what each show operation puts in it, its sizes at
// 1.0 and 1.5, its painting, and the real modal run ended by the keyboard.
// A scripted presenter answers for the user, so no test waits on a dialog.
#include "app/ui/VRMessageDialog.h"
#include "app/ui/tests/UiTestTexts.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Shell.h"
#include "platform/ui/TextLayout.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <functional>
#include <thread>
#include <vector>

namespace {

const auto* const kTexts = ::testing::AddGlobalTestEnvironment(new UiTextsEnvironment);

// What a presented dialog looked like.
struct Shown {
  QString title;
  QString text;
  int buttonSet = -1;
  int iconKind = -1;
  bool hasIcon = false;
  bool secondVisible = false;
  QString firstCaption;
  QString secondCaption;
  QSize size;
  QSize measured;
  QRect textRect;
  QRect firstRect;
  QRect secondRect;
  bool onGuiThread = false;
};

class ScriptedPresenter final : public VRMessagePresenter {
 public:
  int answer = 1;
  std::vector<Shown> shown;
  std::function<void(VRMessageDialog&)> inspect;

  int Present(VRMessageDialog& d) override {
    // Layout runs on resize events; a hidden dialog gets them when shown or
    // when they are sent, so send them the way showing would.
    d.ensurePolished();
    Shown s;
    s.title = d.windowTitle();
    s.text = d.MessageText();
    s.buttonSet = d.ButtonSet();
    s.iconKind = d.IconKind();
    s.hasIcon = d.HasIcon();
    s.secondVisible = !d.Button(VRMessageDialog::kSecondButton)->isHidden();
    s.firstCaption = d.Button(VRMessageDialog::kFirstButton)->text();
    s.secondCaption = d.Button(VRMessageDialog::kSecondButton)->text();
    s.size = d.size();
    s.measured = d.MeasuredTextSize();
    s.textRect = d.Control(VRMessageDialog::kTextControl)->geometry();
    s.firstRect = d.Button(VRMessageDialog::kFirstButton)->geometry();
    s.secondRect = d.Button(VRMessageDialog::kSecondButton)->geometry();
    s.onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    shown.push_back(s);
    if (inspect) inspect(d);
    return answer;
  }
};

class MessageDialog : public ::testing::Test {
 protected:
  void SetUp() override { SetMessagePresenter(presenter_); }
  void TearDown() override { SetMessagePresenter(nullptr); }
  std::shared_ptr<ScriptedPresenter> presenter_ = std::make_shared<ScriptedPresenter>();
};

QString Res(int id) { return QString::fromStdU16String(LoadResString(static_cast<std::uint32_t>(id))); }

TEST_F(MessageDialog, EachNumberShowsItsTextButtonsAndIcon) {
  for (const MessageTableEntry* e = MessageTableBegin(); e != MessageTableEnd() - 1; ++e) {
    presenter_->shown.clear();
    ShowMessageByNumber(e->number);
    ASSERT_EQ(presenter_->shown.size(), 1u) << e->number;
    const Shown& s = presenter_->shown[0];
    EXPECT_EQ(s.title, QStringLiteral("Halvista"));
    EXPECT_FALSE(s.text.isEmpty()) << e->number;
    EXPECT_EQ(s.text, Res(e->textId)) << e->number;
    EXPECT_EQ(s.buttonSet, e->buttonSet);
    EXPECT_EQ(s.iconKind, e->iconKind);
    EXPECT_TRUE(s.hasIcon) << e->number;
    EXPECT_EQ(s.secondVisible, e->buttonSet != 0) << e->number;
    EXPECT_EQ(s.firstCaption, Res(e->buttonSet == 2 ? 9049 : 9047)) << e->number;
    EXPECT_EQ(s.secondCaption, Res(e->buttonSet == 2 ? 9050 : 9048)) << e->number;
  }
}

TEST_F(MessageDialog, NumbersWithoutARecordShowNothingAndAnswerOne) {
  for (int number : {54, 25, 35, 56, 57, 100, 1000, -1}) {
    EXPECT_EQ(ShowMessageByNumber(number), 1) << number;
  }
  EXPECT_EQ(ShowMessageEntry(nullptr), 1);
  EXPECT_TRUE(presenter_->shown.empty());

  presenter_->answer = 2;
  EXPECT_EQ(ShowMessageByNumber(55), 2);
  ASSERT_EQ(presenter_->shown.size(), 1u);
  EXPECT_EQ(presenter_->shown[0].text, Res(9740));
  EXPECT_EQ(presenter_->shown[0].buttonSet, 2);
  EXPECT_EQ(presenter_->shown[0].iconKind, 2);
}

TEST_F(MessageDialog, AnswersFollowTheButtonSet) {
  struct Case {
    int buttonSet;
    int dialogResult;
    int answer;
  };
  const Case cases[] = {{0, 1, 0}, {0, 2, 0}, {1, 1, 0}, {1, 2, 1}, {2, 1, 0}, {2, 2, 2},
                        {5, 1, 1}, {5, 2, 1}, {0, 0, 1}, {2, -1, 1}};
  for (const Case& c : cases) {
    presenter_->answer = c.dialogResult;
    EXPECT_EQ(ShowMessageDialog(u"text", c.buttonSet, 0), c.answer) << c.buttonSet << "/" << c.dialogResult;
  }
}

TEST_F(MessageDialog, OtherButtonSetsAndIconKinds) {
  ShowMessageDialog(u"text", 7, 4);
  ShowMessageDialog(u"text", 0, 3);
  ASSERT_EQ(presenter_->shown.size(), 2u);
  const Shown& odd = presenter_->shown[0];
  EXPECT_TRUE(odd.secondVisible);
  EXPECT_TRUE(odd.firstCaption.isEmpty());
  EXPECT_TRUE(odd.secondCaption.isEmpty());
  EXPECT_FALSE(odd.hasIcon);
  EXPECT_TRUE(presenter_->shown[1].hasIcon);
}

TEST_F(MessageDialog, TextIdMessagesFollowTheLeadIn) {
  ShowMessageByTextId(9091);
  ShowMessageByTextId(123456);  // unknown: the lead-in alone
  ASSERT_EQ(presenter_->shown.size(), 2u);
  EXPECT_EQ(presenter_->shown[0].text, Res(9073) + Res(9091));
  EXPECT_EQ(presenter_->shown[0].buttonSet, 0);
  EXPECT_EQ(presenter_->shown[0].iconKind, 1);
  EXPECT_EQ(presenter_->shown[1].text, Res(9073));
}

TEST_F(MessageDialog, DiskSpaceMessageSubstitutesPlainlyAndLocaleFree) {
  // A comma-decimal locale must not leak into the sizes.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  const std::string saved = previous ? previous : "C";
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  ShowDiskSpaceMessage(u"/media/card %s %1", 12.345, 0.5);
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(presenter_->shown.size(), 1u);
  const QString expected = Res(9067) + Res(9068).replace(QStringLiteral("%1"), QStringLiteral("/media/card %s %1")) +
                           Res(9069).replace(QStringLiteral("%1"), QStringLiteral("12.35")) +
                           Res(9070).replace(QStringLiteral("%1"), QStringLiteral("0.50"));
  EXPECT_EQ(presenter_->shown[0].text, expected);
  EXPECT_EQ(presenter_->shown[0].iconKind, 2);
  EXPECT_EQ(presenter_->shown[0].buttonSet, 0);
}

TEST(MessageText, SubstitutionAndSizes) {
  struct Case {
    std::u16string text;
    std::u16string value;
    std::u16string result;
  };
  const Case cases[] = {
      {u"Drive: %1", u"/mnt", u"Drive: /mnt"},
      {u"%1 and %1", u"x", u"x and x"},
      {u"no mark", u"x", u"no mark"},
      {u"%2 %s %d %", u"x", u"%2 %s %d %"},
      {u"%1", u"%1", u"%1"},  // the value is not searched again
      {u"100%1", u"", u"100"},
  };
  for (const Case& c : cases) EXPECT_EQ(SubstituteFirstArgument(c.text, c.value), c.result);
  EXPECT_EQ(FormatSizeTwoDecimals(0), u"0.00");
  EXPECT_EQ(FormatSizeTwoDecimals(1234.5678), u"1234.57");
  EXPECT_EQ(FormatSizeTwoDecimals(-0.004), u"-0.00");
  EXPECT_EQ(FormatSizeTwoDecimals(1e300).size(), 304u);
}

// Sizes: the figures scale with the injected factor.
class MessageDialogSizes : public MessageDialog, public ::testing::WithParamInterface<double> {};

TEST_P(MessageDialogSizes, FollowTheTextAndTheFactor) {
  const double f = GetParam();
  hlx::ui::ScopedDpi dpi(f);
  const auto px = [f](int v) { return hlx::ui::ScaleRounded(v, f); };
  // A one-paragraph text that wraps to exactly two lines at the width the
  // 345 px start size leaves the text control (whose left edge is 38 dialog
  // units of the 8-point template font), in the 9-point dialog font.
  const QFont font = hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 9, f);
  const hlx::ui::DialogBaseUnits base =
      hlx::ui::BaseUnitsOf(hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 8, f));
  const int startTextWidth = px(345) - px(11) - hlx::ui::DialogUnitsToPixelsX(38, base);
  const int lineHeight = hlx::ui::MeasureWrappedText(font, startTextWidth, QStringLiteral("x")).height();
  QString oneParagraph = QStringLiteral("word");
  while (hlx::ui::MeasureWrappedText(font, startTextWidth, oneParagraph).height() < 2 * lineHeight)
    oneParagraph += QStringLiteral(" word");
  ShowMessageDialog(u"", 0, 0);
  ShowMessageDialog(oneParagraph.toStdU16String(), 1, 1);
  ShowMessageDialog(u"First line\nsecond line", 2, 1);
  ASSERT_EQ(presenter_->shown.size(), 3u);
  const Shown& empty = presenter_->shown[0];
  const Shown& one = presenter_->shown[1];
  const Shown& two = presenter_->shown[2];

  EXPECT_EQ(empty.size, QSize(empty.measured.width() + px(135), empty.measured.height() + px(160)));
  EXPECT_EQ(one.size, QSize(one.measured.width() + px(120), one.measured.height() + px(144)));
  EXPECT_EQ(two.size, QSize(two.measured.width() + px(120), two.measured.height() + px(125)));
  ASSERT_EQ(one.measured.height(), two.measured.height()) << "both texts should take two lines";
  EXPECT_EQ(one.size.height() - two.size.height(), px(144) - px(125));
  if (f == 1.0) {
    EXPECT_EQ(px(144) - px(125), 19);
  }

  EXPECT_EQ(one.textRect.x(), hlx::ui::DialogUnitsToPixelsX(38, base));
  EXPECT_EQ(one.measured, hlx::ui::MeasureWrappedText(font, startTextWidth, oneParagraph));
  EXPECT_LE(one.measured.width(), startTextWidth);

  // Margins of 11 px (17 at 1.5) to the right and bottom, and between buttons.
  for (const Shown* s : {&empty, &one, &two}) {
    const QRect right = s->buttonSet == 0 ? s->firstRect : s->secondRect;
    EXPECT_EQ(s->size.width() - (right.x() + right.width()), px(11)) << s->buttonSet;
    EXPECT_EQ(s->size.height() - (right.y() + right.height()), px(11)) << s->buttonSet;
    EXPECT_EQ(s->textRect.x() + s->textRect.width(), s->size.width() - px(11));
    EXPECT_EQ(s->textRect.height(), s->measured.height());
  }
  EXPECT_EQ(one.secondRect.x() - (one.firstRect.x() + one.firstRect.width()), px(11));
  EXPECT_EQ(one.firstRect.y(), one.secondRect.y());
  if (f == 1.5) {
    EXPECT_EQ(px(11), 17);
  }
}

INSTANTIATE_TEST_SUITE_P(Factors, MessageDialogSizes, ::testing::Values(1.0, 1.5),
                         [](const auto& info) { return "Scale" + std::to_string(static_cast<int>(info.param * 100)); });

TEST_F(MessageDialog, PaintsWhiteAboveTheButtonBandAndDrawsIconAndText) {
  hlx::ui::ScopedDpi dpi(1.0);
  QImage image;
  QRect textRect;
  QRect iconRect;
  presenter_->inspect = [&](VRMessageDialog& d) {
    image = d.grab().toImage().convertToFormat(QImage::Format_RGB32);
    textRect = d.Control(VRMessageDialog::kTextControl)->geometry();
    iconRect = d.Control(VRMessageDialog::kIconControl)->geometry();
  };
  ShowMessageDialog(u"Some words to see\nand a second paragraph", 1, 1);
  ASSERT_FALSE(image.isNull());
  const int band = 44;
  const QRgb white = qRgb(255, 255, 255);
  EXPECT_EQ(image.pixel(2, 2), white);
  EXPECT_EQ(image.pixel(image.width() - 3, image.height() - band - 2), white);
  EXPECT_NE(image.pixel(2, image.height() - band + 2), white) << "the button band keeps the dialog background";
  EXPECT_NE(image.pixel(image.width() / 2, image.height() - 3), white);
  const auto darkIn = [&](const QRect& r) {
    int dark = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (qGray(image.pixel(x, y)) < 100) ++dark;
    return dark;
  };
  EXPECT_GT(darkIn(textRect), 50) << "black text on white";
  EXPECT_GT(darkIn(iconRect.intersected(QRect(iconRect.topLeft(), QSize(32, 32)))), 10) << "the warning icon";
}

TEST_F(MessageDialog, FromAWorkerItRunsOnTheGuiThreadWhileTheCallerWaits) {
  presenter_->answer = 2;
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = ShowMessageByNumber(46); });
  while (answer == -1) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  worker.join();
  EXPECT_EQ(answer, 2);
  ASSERT_EQ(presenter_->shown.size(), 1u);
  EXPECT_TRUE(presenter_->shown[0].onGuiThread);
}

// Closing waits a bounded time for the workers; a worker with a message must
// not be waiting for the GUI thread then.
TEST_F(MessageDialog, AOneButtonMessageFromAWorkerDoesNotHoldTheWorker) {
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = ShowMessageByTextId(9712); });
  // The GUI thread waits for the worker without serving events, as a close
  // does; it would never end if the worker waited for the dialog.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (answer == -1 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  const bool ended = answer != -1;
  if (!ended) {
    while (answer == -1) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);  // lets it go
  }
  worker.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(answer, 0);
  // The message is still shown, on the GUI thread, once it serves events.
  for (int i = 0; i < 100 && presenter_->shown.empty(); ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  ASSERT_EQ(presenter_->shown.size(), 1u);
  EXPECT_TRUE(presenter_->shown[0].onGuiThread);
  EXPECT_EQ(presenter_->shown[0].buttonSet, kVRButtonsOne);
}

// A wait of the GUI thread for a worker that asks a question serves the
// question meanwhile, so both end.
TEST_F(MessageDialog, AResponsiveWaitForAWorkerThatAsksEnds) {
  presenter_->answer = 2;
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = ShowMessageByNumber(46); });
  hlx::ui::WaitResponsively([&](int) { return answer != -1; });
  worker.join();
  EXPECT_EQ(answer, 2);
  ASSERT_EQ(presenter_->shown.size(), 1u);
}

// The real modal run, ended by a key sent once the dialog is up; a guard
// ends it with 99 should the key not work, so the test never hangs.
int RunWithKey(int buttonSet, int key) {
  QTimer::singleShot(0, [key] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    QTimer::singleShot(3000, modal, [modal] { static_cast<QDialog*>(modal)->done(99); });
    QWidget* target = modal->focusWidget() ? modal->focusWidget() : modal;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
  });
  return ShowMessageDialog(u"Press a key", buttonSet, 0);
}

TEST(MessageDialogModal, EnterAndEscapeEndTheRealDialog) {
  SetMessagePresenter(nullptr);
  struct Case {
    int buttonSet;
    int key;
    int answer;
  };
  const Case cases[] = {{0, Qt::Key_Return, 0}, {0, Qt::Key_Escape, 0}, {1, Qt::Key_Return, 0},
                        {1, Qt::Key_Escape, 1}, {2, Qt::Key_Enter, 0},  {2, Qt::Key_Escape, 2}};
  for (const Case& c : cases) EXPECT_EQ(RunWithKey(c.buttonSet, c.key), c.answer) << c.buttonSet << " key " << c.key;
}

TEST(MessageDialogModal, TheSecondButtonAndTheCloseBoxAnswerTwo) {
  SetMessagePresenter(nullptr);
  QTimer::singleShot(0, [] {
    auto* d = static_cast<VRMessageDialog*>(QApplication::activeModalWidget());
    if (d) d->Button(VRMessageDialog::kSecondButton)->click();
  });
  EXPECT_EQ(ShowMessageDialog(u"Second", 2, 0), 2);
  QTimer::singleShot(0, [] {
    if (QWidget* d = QApplication::activeModalWidget()) d->close();
  });
  EXPECT_EQ(ShowMessageDialog(u"Close", 1, 0), 1);
}

// A message shown while a dialog of its own is the active window (the
// progress dialog of an export whose failure it tells) belongs to the
// program's frame: the job that closes that dialog behind the message does
// not take the message with it, and it stays until it is answered.
TEST(MessageDialogModal, AMessageOutlivesTheActiveDialogItWasShownOver) {
  SetMessagePresenter(nullptr);
  QMainWindow frame;
  frame.resize(640, 400);
  frame.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
  auto* progress = new QDialog;  // no parent, application-modal, as the progress dialog
  progress->setWindowModality(Qt::ApplicationModal);
  progress->resize(300, 120);
  progress->show();
  progress->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(progress));
  ASSERT_EQ(QApplication::activeWindow(), progress);

  QPointer<QDialog> closing(progress);
  QPointer<QWidget> message;
  bool shownOverTheFrame = false, stayedAfterTheClose = false;
  QTimer::singleShot(0, [&] {
    message = QApplication::activeModalWidget();
    shownOverTheFrame = message != nullptr && message != progress && message->parentWidget() == &frame;
    // The job ends behind the message: its dialog is hidden and deleted
    // later, as the progress dialog is.
    progress->hide();
    progress->deleteLater();
    QTimer::singleShot(50, [&] {
      stayedAfterTheClose = closing.isNull() && message != nullptr && message->isVisible();
      if (message) static_cast<VRMessageDialog*>(message.data())->Button(VRMessageDialog::kSecondButton)->click();
    });
  });
  EXPECT_EQ(ShowMessageDialog(u"The export failed", 2, 0), 2) << "the message was not answered by its button";
  EXPECT_TRUE(shownOverTheFrame);
  EXPECT_TRUE(stayedAfterTheClose) << "the message went with the dialog that was active when it opened";
  EXPECT_TRUE(closing.isNull());
}

}  // namespace
