// The main frame's menu: its popups from the texts, enabling and check
// marks as a popup opens, refresh, the open-folder loop and the titles.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QMenu>
#include <QMenuBar>

#include <QFontMetrics>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Fonts.h"
#include "app/shell/tests/mainframe/MainFrameFixture.h"

using namespace mainframe_test;

namespace {

// Drives the main frame's menu through a FrameWorld, which brings together the frame, its model
// and a log of the calls the frame makes to its neighbours. A test sets model fields, then either
// emits a popup's aboutToShow, which brings the actions' states up to date, or runs a command by
// number, and then compares the actions, the log or the window title. Expected labels are loaded
// by text number instead of being spelled out, so they follow the texts in use. Tests that replace
// frame services build the world with false and call Create once the services are set.
QString Text(std::uint32_t id) { return QString::fromStdU16String(LoadResString(id)); }

// A separator becomes "-", so a missing or misplaced one fails the comparison like a wrong text
// would. An entry with a submenu gives its own title only; the submenu has to be listed by a
// second call.
std::vector<QString> EntryTexts(QMenu* menu) {
  std::vector<QString> texts;
  for (QAction* action : menu->actions()) texts.push_back(action->isSeparator() ? QString("-") : action->text());
  return texts;
}

}  // namespace

TEST(MainFrameMenu, FourPopupsInFrontWithTheirEntriesFromTheTexts) {
  FrameWorld world;
  const QList<QAction*> bar = world.frame->menuBar()->actions();
  // Fatal, because the loop below indexes the first four actions.
  ASSERT_EQ(bar.size(), 4);
  // The order on the bar is not numeric: 9630 stands third, between 9401 and 9402. The same
  // positions are the indexes that Popup takes.
  const std::uint32_t titles[] = {9400, 9401, 9630, 9402};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bar[i]->text(), Text(titles[i])) << i;

  EXPECT_EQ(EntryTexts(world.frame->Popup(0)),
            (std::vector<QString>{Text(9403), Text(9404), "-", Text(9405)}));
  EXPECT_EQ(EntryTexts(world.frame->Popup(1)),
            (std::vector<QString>{Text(9406), Text(9407), Text(9408), Text(9409)}));
  EXPECT_EQ(EntryTexts(world.frame->Popup(2)), (std::vector<QString>{Text(9631), Text(9632)}));
  // The first entry of the third popup, text 9631, carries the processor submenu. With no graphics
  // processor entry appended it holds the single entry 9624.
  QMenu* processor = world.frame->Popup(2)->actions().front()->menu();
  ASSERT_NE(processor, nullptr);
  EXPECT_EQ(EntryTexts(processor), (std::vector<QString>{Text(9624)}));
  EXPECT_EQ(EntryTexts(world.frame->Popup(3)),
            (std::vector<QString>{Text(9410), Text(9633), Text(9926), Text(9634)}));
  // Texts that failed to load would be empty on both sides and still compare equal; this check
  // rules that out for one of them.
  EXPECT_FALSE(Text(9403).isEmpty());
}

TEST(MainFrameMenu, EnablingAndChecksFollowTheModelsWhenAPopupOpens) {
  // The first three fields are what the model is given, the other five what the actions must show
  // afterwards.
  struct Case {
    std::int32_t mode;
    bool clipShown;
    std::int32_t zoom;
    bool video, image, exportCmd, fullView, fullViewChecked;
  };
  // In video mode with no clip shown, only the switch to image mode is enabled. The last row has
  // image mode, a clip shown and zoom 1: the switch to video mode, export and full view are
  // enabled, and full view is checked.
  const Case cases[] = {
      {kVRVideoMode, false, 0, false, true, false, false, false},
      {kVRImageMode, false, 0, true, false, false, false, false},
      {kVRVideoMode, true, 0, false, true, true, true, false},
      {kVRImageMode, true, 1, true, false, true, true, true},
  };
  FrameWorld world;
  // One world serves all the rows, so the two mode entries must flip back and forth instead of
  // keeping the state of the row before.
  for (const Case& c : cases) {
    world.model->CurrentMode = c.mode;
    // This one flag stands for a shown clip and decides both export and full view; the zoom alone
    // decides the check mark.
    world.model->categorizeListModel->ExportEnabled = c.clipShown;
    world.model->viewModel->ZoomMode = c.zoom;
    // Opening the popup sets the states.
    emit world.frame->Popup(1)->aboutToShow();
    const std::string label = "mode " + std::to_string(c.mode) + " shown " + std::to_string(c.clipShown);
    EXPECT_EQ(world.frame->Action(kVRCmdVideoMode)->isEnabled(), c.video) << label;
    EXPECT_EQ(world.frame->Action(kVRCmdImageMode)->isEnabled(), c.image) << label;
    EXPECT_EQ(world.frame->Action(kVRCmdExport)->isEnabled(), c.exportCmd) << label;
    EXPECT_EQ(world.frame->Action(kVRCmdFullView)->isEnabled(), c.fullView) << label;
    EXPECT_EQ(world.frame->Action(kVRCmdFullView)->isChecked(), c.fullViewChecked) << label;
  }
}

TEST(MainFrameMenu, SurveyConsentIsGreyedOnlyForChinasUpperCaseCode) {
  // The match is exact: lower case, a longer code and no code at all leave the entry enabled. The
  // greyed case comes first, so the next row also shows that the entry is enabled again.
  const std::pair<std::u16string, bool> cases[] = {{u"CN", false}, {u"cn", true}, {u"CNX", true}, {u"", true},
                                                   {u"JP", true}};
  FrameWorld world;
  for (const auto& [country, enabled] : cases) {
    world.model->menuModel->surveyCountry = country;
    emit world.frame->Popup(2)->aboutToShow();
    EXPECT_EQ(world.frame->Action(kVRCmdSurveyConsent)->isEnabled(), enabled) << U8(country);
  }
}

// The graphics entry exists only after AppendGpuMenuEntry, so it is added before the popup opens.
// Processor 1 then checks that entry and leaves the CPU entry unchecked.
TEST(MainFrameMenu, ProcessorEntriesTakeTheMenuControllersStates) {
  FrameWorld world;
  world.frame->AppendGpuMenuEntry("Test GPU");
  world.model->menuModel->gpuMemoryGB = 8;
  world.model->menuModel->processor = 1;
  emit world.frame->Popup(2)->aboutToShow();
  // Fatal, since the next lines dereference the action.
  ASSERT_NE(world.frame->Action(kVRCmdGPU), nullptr);
  EXPECT_TRUE(world.frame->Action(kVRCmdGPU)->isChecked());
  EXPECT_FALSE(world.frame->Action(kVRCmdCPU)->isChecked());
  // An export dialog running disables both.
  world.model->settingModel->ExportDialogOpen = true;
  // The flag is picked up as the popup opens, so it has to open once more before the states are
  // read.
  emit world.frame->Popup(2)->aboutToShow();
  EXPECT_FALSE(world.frame->Action(kVRCmdGPU)->isEnabled());
  EXPECT_FALSE(world.frame->Action(kVRCmdCPU)->isEnabled());
}

TEST(MainFrameMenu, OpenFolderAsksAgainForARefusedFolderAndStopsAtCancel) {
  FrameWorld world;
  world.model->FolderSelectPath = u"/start/here";
  // The clip list's answers in order: 0 refuses the first folder, 1 takes the second. They pair up
  // with the two picks on the next line.
  world.log.folderResults = {0, 1};
  world.picks = {"/refused", "/taken"};
  world.frame->RunCommand(kVRCmdOpenFolder);
  // After the refusal the picker starts from the working folder again, not from the folder that
  // was refused.
  EXPECT_EQ(world.log.events, (std::vector<std::string>{"picker(/start/here)", "folder(/refused)",
                                                        "picker(/start/here)", "folder(/taken)"}));

  world.log.events.clear();
  // An empty pick is a cancel. It must end the loop without offering a folder, so just the one
  // picker call is logged.
  world.picks = {""};
  world.frame->RunCommand(kVRCmdOpenFolder);
  EXPECT_EQ(world.log.events, (std::vector<std::string>{"picker(/start/here)"}));
}

// No picks are queued here, so the log ends with the picker call that names the starting folder.
TEST(MainFrameMenu, OpenFolderStartsInDocumentsWithoutAWorkingFolder) {
  FrameWorld world;
  world.model->FolderSelectPath.clear();
  world.frame->RunCommand(kVRCmdOpenFolder);
  EXPECT_EQ(world.log.events,
            std::vector<std::string>{"picker(" + U8(HalvistaCommon::GetDocumentsFolder()) + ")"});
}

TEST(MainFrameMenu, OpenFolderWaitsForConsentWhileClipsAreStabilised) {
  FrameWorld world;
  // One path in this list is enough to make the command ask first, before the picker appears.
  world.model->settingModel->StabGeneratingPaths = {u"/work/clips/c.MP4"};
  world.log.messageAnswer = 1;  // declined
  world.frame->RunCommand(kVRCmdOpenFolder);
  EXPECT_EQ(world.log.messages, std::vector<int>{kVRMsgStopStabBeforeOpen});
  // Declining leaves everything as it was: no job is cancelled and no picker is opened.
  EXPECT_TRUE(world.log.events.empty());
}

// Agreed, the stop cancels the job of a clip that is not shown and
// switches its stabilisation off in its side-car.
TEST(MainFrameMenu, AnAgreedStopSwitchesTheOtherClipsStabilisationOff) {
  // Declared before the world, so the folder is removed only after the world has been destroyed.
  TempFolder folder;
  FrameWorld world;
  world.ShowClips(0, {0});
  world.model->FolderSelectPath = U16(folder.path().string());
  const std::string other = (folder.path() / "c.MP4").string();
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  ASSERT_TRUE(sideCar->SetValue(u"ON", CUStringWin::CreateWithText(u"STAB_Status")));
  ASSERT_EQ(sideCar->WriteFile(U16(other + ".XML"), kSideCarVideoMode), kSideCarSuccess);
  // Reads the file from disk at each call and returns the three characters after the opening tag.
  // ON is followed by its closing tag and so gives "ON<", while OFF fills all three. A missing tag
  // gives "(none)".
  const auto stabilisation = [&other] {
    std::ifstream in(other + ".XML");
    const std::string written((std::istreambuf_iterator<char>(in)), {});
    const std::string key = "<ImageStabilization><Status>";
    const std::size_t at = written.find(key);
    return at == std::string::npos ? std::string("(none)") : written.substr(at + key.size(), 3);
  };
  // Makes sure the file really starts as ON, so that OFF at the end can only come from the
  // command.
  ASSERT_EQ(stabilisation(), "ON<");
  world.model->settingModel->StabGeneratingPaths = {U16(other)};
  world.log.messageAnswer = 0;  // agreed; the picker is then left
  world.frame->RunCommand(kVRCmdOpenFolder);
  EXPECT_EQ(world.log.messages, std::vector<int>{kVRMsgStopStabBeforeOpen});
  ASSERT_FALSE(world.log.events.empty());
  // Only the first event is compared, because the picker call comes after the cancel.
  EXPECT_EQ(world.log.events.front(), "stab.cancel(" + other + ")");
  EXPECT_EQ(stabilisation(), "OFF");
}

TEST(MainFrameMenu, RefreshSavesTheSelectionClearsTheListsAndOpensTheFolderAgain) {
  FrameWorld world;
  world.ShowClips(1, {0, 1, 2});
  world.frame->RunCommand(kVRCmdRefresh);
  // The order matters: the selected index 1 is stored before the lists are cleared, as clearing
  // leaves the index at -1. The folder is opened again last.
  EXPECT_EQ(world.log.events, (std::vector<std::string>{"store(1)", "lists.clear", "folder(/work/clips)"}));
  EXPECT_EQ(world.model->categorizeListModel->fileSelectedIndex, -1);
  EXPECT_FALSE(world.model->categorizeListModel->ExportEnabled);
}

TEST(MainFrameMenu, TitlesFollowTheWorkingFolder) {
  FrameWorld world;
  const QString name = Text(9051);
  EXPECT_EQ(world.frame->windowTitle(), name);
  world.model->FolderSelectPath = u"/media/card";
  // The changed field is named by its address. The title is read only after Deliver has let the
  // notification through.
  world.model->NotifyDataChanged(&world.model->FolderSelectPath);
  Deliver();
  // With the name N and the label L the title reads "N - [L:/media/card]".
  EXPECT_EQ(world.frame->windowTitle(), name + " - [" + Text(9000) + ":/media/card]");
  world.model->FolderSelectPath.clear();
  world.model->NotifyDataChanged(&world.model->FolderSelectPath);
  Deliver();
  EXPECT_EQ(world.frame->windowTitle(), name);
}

TEST(MainFrameMenu, SavedWorkingFolderGivesTheTitleAndFallsBackToThePlainOne) {
  TempFolder folder;
  FrameWorld world;
  const QString name = Text(9051);
  // The path is put in the saved settings, not in the model's working folder, which is where the
  // command-driven tests put theirs.
  world.model->settings.WorkingFolderPath = U16(folder.path().string());
  world.frame->OpenSavedWorkingFolder();
  EXPECT_EQ(world.frame->windowTitle(),
            name + " - [" + Text(9000) + ":" + QString::fromStdString(folder.path().string()) + "]");
  // The folder is offered to the clip list exactly once.
  EXPECT_EQ(world.log.folders, std::vector<std::u16string>{U16(folder.path().string())});

  // A folder that is gone is not offered to the clip list.
  world.log.folders.clear();
  world.model->settings.WorkingFolderPath = U16((folder.path() / "gone").string());
  world.frame->OpenSavedWorkingFolder();
  // The title showed the folder a moment ago, so this also proves that it is taken back when the
  // saved folder is missing.
  EXPECT_EQ(world.frame->windowTitle(), name);
  EXPECT_TRUE(world.log.folders.empty());
}

TEST(MainFrameMenu, LocalDocumentsAndManualCountAUseAndOpenTheirTargets) {
  // False holds back the frame until Create, so the services below are in place when it is built.
  FrameWorld world(1.0, false);
  std::vector<QString> opened;
  world.frameServices.openUrl = [&](const QString& url) {
    opened.push_back(url);
    return true;
  };
  world.frameServices.localDocumentsFolder = "/home/tester/Documents/Tovin/Halvista";
  world.frameServices.manualUrl = "/opt/halvista/README.md";
  world.Create();
  world.frame->RunCommand(kVRCmdLocalDocuments);
  world.frame->RunCommand(kVRCmdManual);
  // Each of the two commands adds one use, hence 2.
  EXPECT_EQ(world.model->collectionModel->UI_OpenHPNum, 2);
  EXPECT_EQ(opened, (std::vector<QString>{"file:///home/tester/Documents/Tovin/Halvista",
                                          "file:///opt/halvista/README.md"}));
}

TEST(MainFrameMenu, HelpCommandsThatOpenNothingShowMessage39) {
  // Local Documents, the Web Manual and Check for Updates, with a program
  // that opens them and without one (the Usage Survey's is driven in the
  // whole program's window test).
  TempFolder noUpdater;
  struct Case {
    std::uint32_t command;
    bool opens;
    const char* target;
    std::vector<int> messages;
  };
  // With an empty target the opener would report success, yet message 39 is expected, so success
  // cannot be taken from the opener alone.
  const Case cases[] = {
      {kVRCmdLocalDocuments, true, "/home/tester/Documents", {}},
      {kVRCmdLocalDocuments, false, "/home/tester/Documents", {39}},
      {kVRCmdManual, true, "/opt/halvista/README.md", {}},
      {kVRCmdManual, false, "/opt/halvista/README.md", {39}},
      // Nothing to open names nothing that could be opened.
      {kVRCmdManual, true, "", {39}},
      {kVRCmdUpdater, true, "", {39}},
  };
  for (const Case& c : cases) {
    // Each row gets a new world, because the services must be set before Create and the message
    // log must start empty.
    FrameWorld world(1.0, false);
    world.frameServices.openUrl = [&](const QString&) { return c.opens; };
    // Both services get the same target, so one row format serves either command.
    world.frameServices.localDocumentsFolder = c.target;
    world.frameServices.manualUrl = c.target;
    world.Create();
    // The updater is looked for in a fresh temporary folder, which holds no program to start.
    world.control->menuController->programFolder = U16(noUpdater.path().string());
    world.frame->RunCommand(c.command);
    EXPECT_EQ(world.log.messages, c.messages) << c.command << " " << c.opens << " " << c.target;
  }
}

// Where the tests keep the pictures of what they show, for looking at.
std::string ShotPath(const char* name) {
  // Does nothing when the folder already exists, so every caller may run it.
  std::filesystem::create_directories(HLX_SHOT_DIR);
  return std::string(HLX_SHOT_DIR) + "/" + name;
}

TEST(MainFrameMenu, AboutShowsItsTextsInTheDesignedLayout) {
  FrameWorld world(1.5);
  // Set before the program icon is loaded, since the icon comes from this folder, and reset at the
  // end so that later tests do not inherit it.
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
  const QImage programIcon = VRProgramIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_FALSE(programIcon.isNull()) << "the built program icon";
  QSize size;
  QRect ok;
  QString title, okText, firstText;
  bool okFont = false;
  std::vector<std::string> cut;
  QSize iconSize;
  bool ownIcon = false;
  // The About command blocks in the dialog's own event loop. The timer fires inside that loop,
  // copies what is needed into the locals, and closes the dialog so that the command can return.
  // The comparisons follow once the dialog is gone.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    size = dialog->size();
    title = dialog->windowTitle();
    // The controls are found by object name, which is their number as text.
    if (auto* button = dialog->findChild<QPushButton*>("9322")) {
      ok = button->geometry();
      okText = button->text();
    }
    if (auto* label = dialog->findChild<QLabel*>("9320")) firstText = label->text();
    okFont = dialog->findChild<QPushButton*>("9322")->font() ==
             hlx::ui::DialogFont(hlx::ui::kShellDialogFontName, 8, 1.5);
    for (const char* id : {"9320", "9720", "9041", "9321"}) {
      const auto* label = dialog->findChild<QLabel*>(id);
      ASSERT_NE(label, nullptr) << id;
      // Every text whole inside its own field.
      const QRect needed = QFontMetrics(label->font()).boundingRect(label->text());
      // Fields that are too small are collected rather than failing at once, so one run names all
      // of them.
      if (needed.width() > label->width() || needed.height() > label->height()) cut.push_back(id);
    }
    const auto* icon = dialog->findChild<QLabel*>("1246");
    iconSize = icon->pixmap().size();
    // Shrunk back to the image's own 32 x 32, the shown icon is that image.
    const QImage shown = icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32).scaled(
        32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Sums the absolute differences of red, green and blue over all the pixels; alpha is left out.
    long difference = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const QColor a = shown.pixelColor(x, y), b = programIcon.pixelColor(x, y);
        difference += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
      }
    // The limit is 73728, an average below 24 of 255 per colour channel. That leaves room for the
    // blur of scaling up and back down, but not for a different picture.
    ownIcon = difference < 32 * 32 * 3 * 24;
    dialog->grab().save(QString::fromStdString(ShotPath("about-1.5.png")));
    dialog->accept();
  });
  world.frame->RunCommand(kVRCmdAbout);
  // At scale 1.5 this is a design size of 374 x 168. The OK button's 108 x 36 comes from 72 x 24
  // in the same way.
  EXPECT_EQ(size, QSize(561, 252));
  EXPECT_EQ(ok, QRect(411, 147, 108, 36));
  EXPECT_EQ(title, Text(9203));
  EXPECT_EQ(okText, Text(9322));
  EXPECT_EQ(firstText, Text(9320));
  EXPECT_TRUE(okFont) << "the OK button has the dialog's font";
  EXPECT_EQ(cut, std::vector<std::string>{}) << "texts cut off";
  EXPECT_EQ(iconSize, QSize(72, 72)) << "the program's icon at 48 x 48, scaled";
  EXPECT_TRUE(ownIcon) << "the program's own icon, not a stock one";
  VRSetResFolder("");
}
