// The header pane over the real models and application controller: the
// enabling of the page buttons and the check box as one table of model
// steps, the selection cleared while the export dialog runs, the image
// wait, the check box's look and command, the mode and page buttons, the
// layout at 96 dpi and at 1.5, and the header's own size in and out of a
// splitter.
#include "app/panels/VRHeaderPanel.h"
#include "app/panels/tests/HeaderMetaTestSupport.h"
#include "app/ui/VRSmallControls.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// Puts a header over the fixture's models and checks that its buttons, check box, label and layout
// follow them. Notify sets a model value and announces it, and the header's state is read back
// right after; a click or a value changed through a setter needs Deliver first. Clicks go the
// other way: they change the model, and the notification that follows changes the look.
// BoundHeader shows the header before it binds it, and destroys it ahead of the models, which
// belong to the base class.
struct BoundHeader : ShellFixture {
  explicit BoundHeader(double scale = 1.0, int width = 900) : ShellFixture(scale) {
    header = std::make_unique<VRHeaderPanel>();
    // The base constructor has taken the scale by now, so the height comes out as 40 at 1.0 and 60
    // at 1.5, while the width is given in pixels and stays as passed.
    header->resize(width, hlx::ui::ScaleY(40));
    header->show();
    header->BindModels(control.get());
    Deliver();
  }
  ~BoundHeader() { header.reset(); }
  bool Enabled(std::int32_t id) const { return header->Control(id)->isEnabled(); }
  std::unique_ptr<VRHeaderPanel> header;
};

// The clip's state a row sets before its steps, and what it expects.
struct EnableCase {
  const char* name;
  std::u16string file;
  std::int32_t mode;
  // The two format flags are written without a notification, so a row that sets one shows that the
  // header reads the flag itself when a step's notification arrives, not just its change.
  bool formatOutput;
  bool formatOutput2D;
  std::function<void(BoundHeader&)> steps;
  bool developmentPage;
  bool videoPage;
  bool check;
};

// False ends the wait for the movie. The row that sends true instead expects the two page buttons
// and the check box to be off.
void MovieShown(BoundHeader& h) { h.Notify(*h.app, h.app->RequireVideo, false); }
void StillShown(BoundHeader& h) { h.Notify(*h.app, h.app->RequireImage, false); }

TEST(HeaderPanel, PageButtonsAndCheckBoxFollowTheClipKindPlaybackAndFormat) {
  const EnableCase cases[] = {
      {"raw movie shown", u"A001.KRX", kVRVideoMode, false, false, MovieShown, true, true, true},
      {"raw name in lower case", u"a001.krx", kVRVideoMode, false, false, MovieShown, true, true, true},
      {"raw movie playing", u"A001.KRX", kVRVideoMode, false, false,
       [](BoundHeader& h) {
         MovieShown(h);
         h.Notify(*h.app->viewModel, h.app->viewModel->VideoState, 2);
       },
       true, true, false},
      {"raw movie paused again", u"A001.KRX", kVRVideoMode, false, false,
       [](BoundHeader& h) {
         MovieShown(h);
         h.Notify(*h.app->viewModel, h.app->viewModel->VideoState, 2);
         // Back from 2 to 1 the box must return, so the header has to work it out anew from the
         // state and not just switch it off once.
         h.Notify(*h.app->viewModel, h.app->viewModel->VideoState, 1);
       },
       true, true, true},
      {"raw movie in side-by-side format", u"A001.KRX", kVRVideoMode, false, false,
       [](BoundHeader& h) {
         MovieShown(h);
         h.Notify(h.settings(), h.settings().FormatOutput, true);
       },
       true, true, false},
      {"raw movie paused in side-by-side format", u"A001.KRX", kVRVideoMode, true, false,
       [](BoundHeader& h) {
         MovieShown(h);
         h.Notify(*h.app->viewModel, h.app->viewModel->VideoState, 1);
       },
       true, true, false},
      {"MP4 movie shown", u"A001.MP4", kVRVideoMode, false, false, MovieShown, false, true, false},
      {"MP4 movie paused", u"A001.MP4", kVRVideoMode, false, false,
       [](BoundHeader& h) {
         MovieShown(h);
         h.Notify(*h.app->viewModel, h.app->viewModel->VideoState, 1);
         h.Notify(h.settings(), h.settings().FormatOutput, false);
       },
       false, true, false},
      {"movie still loading", u"A001.KRX", kVRVideoMode, false, false,
       [](BoundHeader& h) { h.Notify(*h.app, h.app->RequireVideo, true); }, false, false, false},
      {"still shown", u"S001.JPG", kVRImageMode, false, false, StillShown, false, true, true},
      {"still in theater format", u"S001.JPG", kVRImageMode, false, true, StillShown, false, true, false},
  };
  for (const EnableCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoundHeader h;
    h.app->CurrentMode = c.mode;
    h.SelectClip(c.file);
    h.settings().FormatOutput = c.formatOutput;
    h.settings().FormatOutput2D = c.formatOutput2D;
    c.steps(h);
    EXPECT_EQ(h.Enabled(kVRIdHeaderDevelopmentPage), c.developmentPage);
    EXPECT_EQ(h.Enabled(kVRIdHeaderVideoPage), c.videoPage);
    EXPECT_EQ(h.Enabled(kVRIdHeaderEquirectangular), c.check);
    EXPECT_EQ(h.header->m_lblEquirectangular->IsHighlighted(), c.check);
  }
}

TEST(HeaderPanel, ClearedSelectionKeepsThePageWhileTheExportDialogRuns) {
  struct Case {
    bool dialogOpen;
    std::int32_t modeAfter;
  };
  for (const Case c : {Case{true, 1}, Case{false, 0}}) {
    SCOPED_TRACE(c.dialogOpen ? "export dialog open" : "no export dialog");
    BoundHeader h;
    h.SelectClip(u"A001.KRX");
    MovieShown(h);
    // The page is moved to 1 so that a reset to 0 can be seen; 0 is expected without the dialog, 1
    // with it.
    h.Notify(h.settings(), h.settings().SettingMode, 1);
    h.settings().ExportDialogOpen = c.dialogOpen;
    // Index -1 clears the selection. Both page buttons go off in either case; what the dialog
    // decides is whether SettingMode is reset.
    h.lists().setFileSelectedIndex(-1);
    ShellFixture::Deliver();
    EXPECT_EQ(h.settings().SettingMode, c.modeAfter);
    EXPECT_FALSE(h.Enabled(kVRIdHeaderDevelopmentPage));
    EXPECT_FALSE(h.Enabled(kVRIdHeaderVideoPage));
  }
}

TEST(HeaderPanel, AWaitingStillForcesTheVideoPageAndItsEndEnablesOnlyThatPage) {
  BoundHeader h;
  h.SelectClip(u"A001.KRX");
  MovieShown(h);
  h.Notify(h.settings(), h.settings().SettingMode, 1);
  ASSERT_TRUE(h.Enabled(kVRIdHeaderDevelopmentPage));
  h.Notify(*h.app, h.app->RequireImage, true);
  EXPECT_EQ(h.settings().SettingMode, 0);
  EXPECT_FALSE(h.Enabled(kVRIdHeaderDevelopmentPage));
  EXPECT_FALSE(h.Enabled(kVRIdHeaderVideoPage));
  // The video page button shows the page the model now holds.
  EXPECT_TRUE(h.header->m_btnVideoPage->SelectedFlag());
  EXPECT_FALSE(h.header->m_btnDevelopmentPage->SelectedFlag());
  // The selected clip is still the raw movie, for which MovieShown enabled both buttons, yet the
  // end of an image wait enables the video page button alone.
  h.Notify(*h.app, h.app->RequireImage, false);
  EXPECT_FALSE(h.Enabled(kVRIdHeaderDevelopmentPage));
  EXPECT_TRUE(h.Enabled(kVRIdHeaderVideoPage));
}

TEST(HeaderPanel, CheckBoxReadsCheckedWithoutConversionAndItsClickTogglesTheModel) {
  BoundHeader h;
  h.SelectClip(u"A001.KRX");
  // The box reads inverted: Equirectangle false gives image state 1 and the selected look, true
  // gives state 0 and the plain look.
  h.settings().Equirectangle = false;
  MovieShown(h);
  VRHeaderCheckButton* box = h.header->m_chkEquirectangular;
  EXPECT_EQ(box->ImageState(), 1u);
  EXPECT_TRUE(box->SelectedFlag());

  QTest::mouseClick(box, Qt::LeftButton);
  ShellFixture::Deliver();
  EXPECT_TRUE(h.settings().Equirectangle);
  EXPECT_EQ(box->ImageState(), 0u);
  EXPECT_FALSE(box->SelectedFlag());
  EXPECT_EQ(h.counters().UI_EquirectanrularNum, 1);

  // With the survey off the setting still changes and nothing is counted.
  h.SetSurvey(true);
  QTest::mouseClick(box, Qt::LeftButton);
  ShellFixture::Deliver();
  EXPECT_FALSE(h.settings().Equirectangle);
  EXPECT_EQ(box->ImageState(), 1u);
  EXPECT_EQ(h.counters().UI_EquirectanrularNum, 1);

  // Without a settings controller the click does nothing.
  h.control->settingController.reset();
  QTest::mouseClick(box, Qt::LeftButton);
  ShellFixture::Deliver();
  EXPECT_FALSE(h.settings().Equirectangle);

  // A new folder shows the box unchecked and off.
  h.Notify(*h.app, h.app->FolderSelectPath, std::u16string(u"/clips"));
  // Equirectangle is still false, which reads as checked earlier in this test; a new folder sets
  // state 0 without regard to it.
  EXPECT_EQ(box->ImageState(), 0u);
  EXPECT_FALSE(box->isEnabled());
}

TEST(HeaderPanel, ModeAndPageButtonsShowTheModelAndSwitchIt) {
  BoundHeader h;
  h.Notify(*h.app, h.app->CurrentMode, kVRVideoMode);
  EXPECT_TRUE(h.header->m_btnVideoMode->SelectedFlag());
  EXPECT_EQ(h.header->m_btnVideoMode->ImageState(), 1u);
  EXPECT_FALSE(h.header->m_btnImageMode->SelectedFlag());
  EXPECT_EQ(h.header->m_btnImageMode->ImageState(), 0u);

  h.lists().ExportEnabled = true;
  QTest::mouseClick(h.header->m_btnImageMode, Qt::LeftButton);
  ShellFixture::Deliver();
  EXPECT_EQ(h.app->CurrentMode, kVRImageMode);
  EXPECT_FALSE(h.lists().ExportEnabled);
  EXPECT_TRUE(h.header->m_btnImageMode->SelectedFlag());
  EXPECT_FALSE(h.header->m_btnVideoMode->SelectedFlag());
  EXPECT_FALSE(h.Enabled(kVRIdHeaderEquirectangular));

  // The page buttons: a click sets the model, the notification the looks;
  // the same page again changes no look.
  h.app->CurrentMode = kVRVideoMode;
  h.SelectClip(u"A001.KRX");
  // The page button must be enabled before it is clicked, because Qt passes no mouse click to a
  // disabled widget.
  MovieShown(h);
  QTest::mouseClick(h.header->m_btnDevelopmentPage, Qt::LeftButton);
  ShellFixture::Deliver();
  EXPECT_EQ(h.settings().SettingMode, 1);
  EXPECT_TRUE(h.header->m_btnDevelopmentPage->SelectedFlag());
  EXPECT_EQ(h.header->m_btnDevelopmentPage->ImageState(), 1u);
  EXPECT_FALSE(h.header->m_btnVideoPage->SelectedFlag());
  // An equal count after the repeated notification shows that the button was left alone, and not
  // set to the same look once more.
  const int looks = h.header->m_btnDevelopmentPage->LookChanges();
  h.Notify(h.settings(), h.settings().SettingMode, 1);
  EXPECT_EQ(h.header->m_btnDevelopmentPage->LookChanges(), looks);
  QTest::mouseClick(h.header->m_btnVideoPage, Qt::LeftButton);
  ShellFixture::Deliver();
  EXPECT_EQ(h.settings().SettingMode, 0);
  EXPECT_TRUE(h.header->m_btnVideoPage->SelectedFlag());
  EXPECT_FALSE(h.header->m_btnDevelopmentPage->SelectedFlag());
}

// The settings page holds what applies to movies and stills alike: in
// image mode no header button speaks of the other mode.
TEST(HeaderPanel, InImageModeTheSettingsPageButtonDoesNotNameMovies) {
  BoundHeader h;
  h.Notify(*h.app, h.app->CurrentMode, kVRImageMode);
  const QString video = h.header->m_btnVideoMode->text();
  // An empty caption would be found in every string, so the check below would fail without saying
  // anything about the page button.
  ASSERT_FALSE(video.isEmpty());
  EXPECT_FALSE(h.header->m_btnVideoPage->text().isEmpty());
  EXPECT_FALSE(h.header->m_btnVideoPage->text().contains(video, Qt::CaseInsensitive))
      << h.header->m_btnVideoPage->text().toStdString();
}

TEST(HeaderPanel, LayoutAtTheScreenFactors) {
  struct Case {
    double scale;
    // The FromRight values run from the header's right edge to a button's left edge. At 1.0 and a
    // width of 1000 the video page button spans 742 to 842 and the development button 862 to 978,
    // which leaves 20 between them and 22 at the edge.
    int x1241, x1240, bw, bh, videoPageFromRight, videoPageWidth, developmentFromRight, developmentWidth;
  };
  const Case cases[] = {
      {1.0, 10, 100, 70, 30, 258, 100, 138, 116},
      {1.5, 15, 150, 105, 45, 387, 150, 207, 174},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    BoundHeader h(c.scale, 1000);
    const int W = h.header->width();
    const int H = h.header->height();
    EXPECT_EQ(H, static_cast<int>(40 * c.scale));
    const QRect image = h.header->m_btnImageMode->geometry();
    const QRect video = h.header->m_btnVideoMode->geometry();
    // Integer division centres the button: (40 - 30) / 2 is 5 at 1.0, and (60 - 45) / 2 is 7 at
    // 1.5, not 7.5.
    EXPECT_EQ(image, QRect(c.x1241, (H - c.bh) / 2, c.bw, c.bh));
    EXPECT_EQ(video, QRect(c.x1240, (H - c.bh) / 2, c.bw, c.bh));
    EXPECT_EQ(h.header->m_btnVideoPage->geometry(), QRect(W - c.videoPageFromRight, image.y(), c.videoPageWidth, c.bh));
    EXPECT_EQ(h.header->m_btnDevelopmentPage->geometry(),
              QRect(W - c.developmentFromRight, image.y(), c.developmentWidth, c.bh));
    // The box in the middle, the label five units to its right.
    const QRect box = h.header->m_chkEquirectangular->geometry();
    const QRect label = h.header->m_lblEquirectangular->geometry();
    // 18 units plus 0.5, truncated: 27.5 gives 27 at 1.5.
    EXPECT_EQ(box.size(), QSize(static_cast<int>(18 * c.scale + 0.5), static_cast<int>(18 * c.scale + 0.5)));
    // Here no half is added: the gap of 7.5 at 1.5 is truncated with the sum, so the label starts
    // 7 pixels after the box.
    EXPECT_EQ(label.x(), static_cast<int>(5 * c.scale + box.x() + box.width()));
    const int textW = QFontMetrics(h.header->HeaderFont()).horizontalAdvance(h.header->m_lblEquirectangular->text());
    // The box hangs on the width of the label text: a text 200 wide in a header of 1000 puts the
    // box at 390. The 10 is the same at both factors.
    EXPECT_EQ(box.x(), (W - textW) / 2 - 10);
    EXPECT_FALSE(h.header->m_lblEquirectangular->text().isEmpty());
    EXPECT_EQ(h.header->m_btnVideoMode->text().toStdU16String(), LoadResString(9082));
    EXPECT_EQ(h.header->m_btnDevelopmentPage->text().toStdU16String(), LoadResString(9529));
  }
}

// The colour a button's face is drawn in, read above its caption.
QColor FaceColour(const QImage& shot, const QWidget* button) {
  // The button's coordinates serve as pixel positions in the shot, which holds when the header is
  // its direct parent and one unit is one pixel; four pixels below the top edge stays clear of the
  // caption.
  return shot.pixelColor(button->x() + button->width() / 2, button->y() + 4);
}

TEST(HeaderPanel, TheDrawnHeaderShowsTheSelectedModeAndPageLit) {
  BoundHeader h;
  h.SelectClip(u"A001.KRX");
  h.settings().Equirectangle = false;
  h.Notify(*h.app, h.app->CurrentMode, kVRVideoMode);
  MovieShown(h);
  h.Notify(h.settings(), h.settings().SettingMode, 0);
  const QImage shot = h.header->grab().toImage();
  // On a screen with a device pixel ratio other than 1 the shot would differ in size from the
  // widget, and the pixel positions below would miss their controls; the test stops here instead.
  ASSERT_EQ(shot.size(), h.header->size());
  // The ground, the lit video mode and video page, the unlit image mode
  // and development page.
  EXPECT_EQ(shot.pixelColor(2, 2), QColor(48, 48, 48));
  const QColor lit = FaceColour(shot, h.header->m_btnVideoMode);
  const QColor unlit = FaceColour(shot, h.header->m_btnImageMode);
  // Lit is told by a strong blue well above the red, unlit by red and blue nearly equal, so that
  // exact shades need not be fixed.
  EXPECT_GT(lit.blue(), 150);
  EXPECT_GT(lit.blue(), lit.red() + 100);
  EXPECT_LT(std::abs(unlit.red() - unlit.blue()), 10);
  EXPECT_EQ(FaceColour(shot, h.header->m_btnVideoPage), lit);
  EXPECT_EQ(FaceColour(shot, h.header->m_btnDevelopmentPage), unlit);
  // The checked box is lit inside as well.
  const QWidget* box = h.header->m_chkEquirectangular;
  EXPECT_GT(shot.pixelColor(box->x() + 4, box->y() + 4).blue(), 150);
}

TEST(HeaderPanel, InASplitterTheHeaderKeepsTheSizeItIsGiven) {
  ShellFixture f;
  QWidget splitter;
  splitter.resize(1000, 300);
  auto* header = new VRHeaderPanel(&splitter);
  splitter.show();
  // Heights of 44 and 38 differ from the header's own 40, so a header that forced its own height
  // would be caught here.
  for (const QRect given : {QRect(0, 0, 1000, 40), QRect(0, 0, 820, 44), QRect(0, 0, 1200, 38)}) {
    header->setGeometry(given);
    ShellFixture::Deliver();
    EXPECT_EQ(header->geometry(), given);
    // The controls follow the given size.
    EXPECT_EQ(header->m_btnDevelopmentPage->x(), given.width() - 138);
  }
  // Standing alone it takes 40 units of height and keeps its width.
  VRHeaderPanel alone;
  alone.resize(700, 120);
  alone.show();
  ShellFixture::Deliver();
  EXPECT_EQ(alone.size(), QSize(700, 40));
}

TEST(HeaderPanel, PageButtonsStartDisabledAndTheFactoryMakesABoundHeader) {
  ShellFixture f;
  std::unique_ptr<QWidget> made(VRMakeHeaderPanel(VRPaneContext{f.control.get(), nullptr}));
  auto* header = dynamic_cast<VRHeaderPanel*>(made.get());
  ASSERT_NE(header, nullptr);
  EXPECT_FALSE(header->m_btnDevelopmentPage->isEnabled());
  EXPECT_FALSE(header->m_btnVideoPage->isEnabled());
  EXPECT_EQ(header->m_chkEquirectangular->ImageState(), 1u);
  // The factory has bound the header already: binding registers it as the menu controller's view,
  // and DetachModels below clears that again.
  EXPECT_EQ(f.control->menuController->view, header);
  EXPECT_NE(header->WindowId(), hlx::ui::kNoWindow);
  // Each button holds both image sets, made at its laid-out size.
  for (std::int32_t id : {kVRIdHeaderVideoMode, kVRIdHeaderImageMode, kVRIdHeaderDevelopmentPage,
                          kVRIdHeaderVideoPage, kVRIdHeaderEquirectangular}) {
    auto* button = dynamic_cast<BaseButton*>(header->Control(id));
    ASSERT_NE(button, nullptr);
    for (std::uint32_t key : {0u, 1u}) {
      const BaseButton::ImageSet* set = button->Images(key);
      ASSERT_NE(set, nullptr) << id;
      EXPECT_FALSE((*set)[BaseButton::kImageNormal].isNull()) << id;
      EXPECT_FALSE((*set)[BaseButton::kImageDisabled].isNull()) << id;
    }
  }
  header->DetachModels();
  EXPECT_EQ(f.control->menuController->view, nullptr);
  // A notification after the unbinding reaches nothing.
  f.Notify(*f.app, f.app->CurrentMode, kVRImageMode);
  EXPECT_FALSE(header->m_btnImageMode->SelectedFlag());
}

}  // namespace
