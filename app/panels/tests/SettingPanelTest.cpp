// The settings pane: the export button's enabling and place, and the export
// it starts over side-car fixtures in build/test-output/export-button.
#include "app/panels/VRSettingPanel.h"
#include "app/panels/tests/SettingTestSupport.h"

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/exportui/VRExportImageDlg.h"
#include "app/exportui/VR_UI_ExportVideo.h"
#include "app/foundation/CUArray.h"
#include "app/foundation/CUDictionary.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/ui/BaseButton.h"
#include "app/ui/VRSmallControls.h"

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using namespace settings_test;
namespace fs = std::filesystem;

namespace {

// What the dialog hook saw when the dialog was to run.
struct DialogSeen {
  std::string type;  // "movie", "still" or "other"
  // Stays -1 when the dialog is not a VRExportDialogFrame, a value that none of the expected kinds
  // use.
  int kind = -1;
  bool paneVisible = true;
  bool dialogOpen = false;
  std::u16string folder;
};

// Adds a live settings pane to the controller rig and swaps two export hooks, so a click on export
// ends in a DialogSeen record instead of a window that waits for the user. The hooks hold this, so
// the rig has to stay where it was built for as long as the pane lives.
struct PaneRig : ControlRig {
  explicit PaneRig(double scale = 1.0, int width = 300, int height = 600) : dpi(scale) {
    hooks = VRSettingPanel::DefaultExportHooks();
    // The member is read on each call, not when the hook is made, so a test can set defaultFolder
    // after the rig is built. Left empty, it stands for having no default folder.
    hooks.defaultExportFolder = [this] { return defaultFolder; };
    hooks.runDialog = [this](QDialog* dialog) {
      DialogSeen s;
      s.type = dynamic_cast<VR_UI_ExportVideo*>(dialog)   ? "movie"
               : dynamic_cast<VRExportImageDlg*>(dialog) ? "still"
                                                          : "other";
      if (auto* frame = dynamic_cast<VRExportDialogFrame*>(dialog)) s.kind = frame->SelectionKind();
      s.paneVisible = pane->isVisible();
      s.dialogOpen = settings().ExportDialogOpen;
      // Read at the moment the dialog would run, from the model of the current mode, so it shows
      // the folder as the export's own folder check left it.
      s.folder = app->CurrentMode == kVRImageMode ? app->exportImageModel->ImgSelectFolderPath
                                                  : app->exportVideoModel->VideoSelecFolder;
      seen.push_back(s);
      // The hook takes over the dialog it is given, so everything needed from it is copied into s
      // first. Without the delete each recorded export would leak one dialog.
      delete dialog;
      return 0;
    };
    pane = std::make_unique<VRSettingPanel>(nullptr, hooks);
    pane->resize(width, height);
    pane->show();
    pane->AttachModels(control.get());
    // The notifications from attaching the models are handled here, so they cannot arrive later
    // and overwrite the state a test sets up.
    Deliver();
  }
  // The pane goes first, while the controller it was attached to still exists; the base destructor
  // then takes down the controller and the poster.
  ~PaneRig() { pane.reset(); }
  bool ButtonEnabled() const { return pane->ExportButton()->isEnabled(); }

  // Declared ahead of the pane, so the scale is already in force when the constructor body builds
  // and sizes it, and is held until the pane is gone.
  hlx::ui::ScopedDpi dpi;
  std::u16string defaultFolder;
  VRSettingPanel::ExportHooks hooks;
  std::vector<DialogSeen> seen;
  std::unique_ptr<VRSettingPanel> pane;
};

std::string Output() { return HLX_EXPORT_BUTTON_OUTPUT; }

// A fresh folder for one case.
std::string FreshFolder(const std::string& name) {
  const fs::path folder = fs::path(Output()) / name;
  std::error_code ignored;
  // Left-overs must go, because a side-car from an earlier run would turn a "no side-car" case
  // into a different one. A folder that is not there yet is no error, while a failure to create it
  // throws and fails the test.
  fs::remove_all(folder, ignored);
  fs::create_directories(folder);
  return folder.string();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A side-car of the form the reader takes, holding only the export keys.
std::string SideCarText(const std::string& exportFormat, const std::string& olderExport) {
  std::string text = "<?xml version=\"1.0\"?>\n<VideoClip>\n<Configuration>\n";
  // An empty argument leaves its element out altogether. SideCarText("", "3DSBS") gives a side-car
  // with only the older Export key. The texts are inserted unescaped, so they must not hold XML
  // markup characters.
  if (!exportFormat.empty()) text += "<ExportFormat>" + exportFormat + "</ExportFormat>\n";
  if (!olderExport.empty()) text += "<Export>" + olderExport + "</Export>\n";
  return text + "</Configuration>\n</VideoClip>\n";
}

struct Clip {
  const char* name;
  // An empty string differs from null: the side-car is then written, but without an ExportFormat
  // element.
  const char* exportFormat;  // null: no side-car
  const char* olderExport = "";
};

MediaFileInfo RecordOf(const char* name, std::int32_t kind) {
  MediaFileInfo info = MediaFileInfo::MediaFileInfoFromPath(hlx::text::Utf8ToUtf16(name), 0, 4096, u"");
  info.kind = kind;
  // The stereo lens: the lists shown outside the 2D view hold only its clips.
  info.clipCategory = 1;
  if (kind != kClipKindJPEGStill) {
    // 30000/1001 is about 29.97 frames a second, so 90 frames make a movie of about three seconds.
    // Stills keep the values they got from MediaFileInfoFromPath.
    info.frameRateNumerator = 30000;
    info.frameRateDenominator = 1001;
    info.frameCount = 90;
  }
  return info;
}

int XmlLint(const std::string& path) {
  // With --noout only the exit status matters: 0 means the file is well-formed XML. A missing
  // xmllint also gives a non-zero status, so the tests that call this need the tool installed. The
  // quotes keep a path with spaces in one piece, and the path itself must hold no single quote.
  const std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
  return std::system(command.c_str());
}

}  // namespace

TEST(SettingPaneButton, EnablingFollowsTheMessages) {
  struct Case {
    const char* name;
    bool startEnabled;
    std::function<void(PaneRig&)> notify;
    bool enabled;
  };
  // Builds a step that writes one AppModel field and then announces it. The changed field is named
  // by its address, so the notification must pass the address of the member inside this rig's
  // model, not that of the captured value.
  const auto app = [](auto member, auto value) {
    return [member, value](PaneRig& r) {
      r.app.get()->*member = value;
      r.app->NotifyDataChanged(&(r.app.get()->*member));
    };
  };
  // Where a message should change the button, it starts in the opposite state, so a message that
  // is ignored fails the case. Selecting a clip is tried from both states, because it must leave
  // the button as it was; a changed setting must also leave an enabled button alone.
  const std::vector<Case> cases = {
      {"working mode", true, app(&AppModel::CurrentMode, kVRImageMode), false},
      {"folder", true, app(&AppModel::FolderSelectPath, std::u16string(u"/tmp")), false},
      {"still rendered", false, app(&AppModel::RequireImage, false), true},
      {"still waits", true, app(&AppModel::RequireImage, true), false},
      {"movie previewed", false, app(&AppModel::RequireVideo, false), true},
      {"movie waits", true, app(&AppModel::RequireVideo, true), false},
      {"nothing selected", true,
       [](PaneRig& r) {
         r.lists().fileSelectedIndex = -1;
         r.lists().NotifyDataChanged(&r.lists().fileSelectedIndex);
       },
       false},
      {"a clip selected, disabled", false,
       [](PaneRig& r) {
         r.lists().fileSelectedIndex = 3;
         r.lists().NotifyDataChanged(&r.lists().fileSelectedIndex);
       },
       false},
      {"a clip selected, enabled", true,
       [](PaneRig& r) {
         r.lists().fileSelectedIndex = 3;
         r.lists().NotifyDataChanged(&r.lists().fileSelectedIndex);
       },
       true},
      {"playing", true,
       [](PaneRig& r) {
         r.app->viewModel->VideoState = 2;
         r.app->viewModel->NotifyDataChanged(&r.app->viewModel->VideoState);
       },
       false},
      {"paused", false,
       [](PaneRig& r) {
         r.app->viewModel->VideoState = 1;
         r.app->viewModel->NotifyDataChanged(&r.app->viewModel->VideoState);
       },
       true},
      {"a setting", true,
       [](PaneRig& r) {
         r.settings().PanValue = 10;
         r.settings().NotifyDataChanged(&r.settings().PanValue);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaneRig rig;
    // Set only after the rig is complete, since the pane's first set-up disables the button.
    rig.pane->ExportButton()->setEnabled(c.startEnabled);
    c.notify(rig);
    // Notifications are posted, not called directly, so without this the check would still see the
    // starting state.
    PaneRig::Deliver();
    EXPECT_EQ(rig.ButtonEnabled(), c.enabled);
  }
  // The first set-up leaves the button disabled, with its text.
  PaneRig rig;
  EXPECT_FALSE(rig.ButtonEnabled());
  EXPECT_EQ(rig.pane->ExportButton()->text().toStdString(), "Export");
}

TEST(SettingPaneButton, PlacedCentredAboveTheBottom) {
  struct Case {
    double scale;
    int width;
    int height;
    QRect button;
    int contentHeight;
  };
  // The button is 230 by 32 at scale 1, with a gap of 20 below it and another between it and the
  // content. For 300 by 600 that gives x = (300 - 230) / 2 = 35, y = 600 - 20 - 32 = 548 and a
  // content height of 548 - 20 = 528. The other rows pin the rounding of halves: 52.5 becomes 53
  // and 0.5 becomes 1.
  const Case cases[] = {
      {1.0, 300, 600, QRect(35, 548, 230, 32), 528},
      {1.5, 450, 900, QRect(53, 822, 345, 48), 792},
      {1.0, 231, 400, QRect(1, 348, 230, 32), 328},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    PaneRig rig(c.scale, c.width, c.height);
    EXPECT_EQ(rig.pane->ExportButton()->geometry(), c.button);
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the + 1. At scale 1.5 this is 822 + 48 = 870, which equals 900 - 30.
    EXPECT_EQ(rig.pane->ExportButton()->geometry().bottom() + 1, c.height - static_cast<int>(20 * c.scale));
    EXPECT_EQ(rig.pane->Content()->geometry(), QRect(0, 0, c.width, c.contentHeight));
    // The button's images were made at its size.
    const BaseButton::ImageSet* images = rig.pane->ExportButton()->Images(0);
    ASSERT_NE(images, nullptr);
    EXPECT_EQ((*images)[BaseButton::kImageNormal].size(), c.button.size());
  }
}

TEST(SettingPaneExport, SelectionKindsOverSideCarFixtures) {
  struct Case {
    const char* name;
    std::int32_t mode;
    std::vector<Clip> clips;
    std::vector<int> selection;
    // 0 is VR only, 1 side-by-side only, 3 2D theater only, and 2 a mix or an empty selection.
    int kind;
    std::vector<std::string> sideCarsMade;  // default side-cars expected afterwards
    std::vector<std::string> sideCarsNotMade = {};
  };
  // A clip without a side-car is given a default one, which counts as VR. In "the walk stops at a
  // mix" A001 is VR and A002 side-by-side, so the answer is settled as 2 before A003 is reached,
  // and A003 must not gain a side-car.
  const std::vector<Case> cases = {
      {"no side-car gets the default", kVRVideoMode, {{"A001.MP4", nullptr}}, {0}, 0, {"A001.MP4.XML"}},
      {"VR and side-by-side", kVRVideoMode, {{"A001.MP4", "VR"}, {"A002.MP4", "3DSBS"}}, {0, 1}, 2, {}},
      {"side-by-side only", kVRVideoMode, {{"A001.MP4", "3DSBS"}, {"A002.KRX", "3DSBS"}}, {0, 1}, 1, {}},
      {"a movie's 2D theater is VR", kVRVideoMode, {{"A001.MP4", "2DTheater"}}, {0}, 0, {}},
      {"lower case is VR", kVRVideoMode, {{"A001.MP4", "3dsbs"}, {"A002.MP4", "vr"}}, {0, 1}, 0, {}},
      {"older Export key", kVRVideoMode, {{"A001.MP4", "", "3DSBS"}}, {0}, 1, {}},
      {"ExportFormat before Export", kVRVideoMode, {{"A001.MP4", "VR", "3DSBS"}}, {0}, 0, {}},
      {"nothing selected", kVRVideoMode, {{"A001.MP4", "VR"}}, {}, 2, {}},
      {"the walk stops at a mix", kVRVideoMode,
       {{"A001.MP4", "VR"}, {"A002.MP4", "3DSBS"}, {"A003.MP4", nullptr}}, {0, 1, 2}, 2, {}, {"A003.MP4.XML"}},
      {"selection order", kVRVideoMode, {{"A001.MP4", "3DSBS"}, {"A002.MP4", nullptr}}, {1, 0}, 2,
       {"A002.MP4.XML"}},
      {"stills: 2D theater only", kVRImageMode, {{"S001.JPG", "2DTheater"}}, {0}, 3, {}},
      {"a still's side-by-side is VR", kVRImageMode, {{"S001.JPG", "3DSBS"}}, {0}, 0, {}},
      {"stills: VR and 2D theater", kVRImageMode, {{"S001.JPG", "VR"}, {"S002.JPG", "2DTheater"}}, {0, 1}, 2, {}},
      {"a still without side-car", kVRImageMode, {{"S001.JPG", nullptr}}, {0}, 0, {"S001.JPG.XML"}},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = FreshFolder("kinds-" + std::to_string(number++));
    std::vector<MediaFileInfo> records;
    for (const Clip& clip : c.clips) {
      const std::string name = clip.name;
      const bool still = name.ends_with(".JPG");
      const bool raw = name.ends_with(".KRX");
      WriteFile(folder + "/" + name, "clip");
      // Tests the pointer, not the text, so the "older Export key" case with its empty format
      // still gets a file.
      if (clip.exportFormat)
        WriteFile(folder + "/" + name + ".XML", SideCarText(clip.exportFormat, clip.olderExport));
      records.push_back(RecordOf(clip.name, still ? kClipKindJPEGStill : raw ? kClipKindRawMovie : kClipKindMP4Movie));
    }
    PaneRig rig;
    rig.app->CurrentMode = c.mode;
    rig.app->FolderSelectPath = hlx::text::Utf8ToUtf16(folder);
    // Both export folders point at a folder that exists, so the folder check has nothing to
    // replace and cannot affect the result.
    rig.app->settings.ExportFolderPathVideo = hlx::text::Utf8ToUtf16(folder);
    rig.app->settings.ExportFolderPathImage = hlx::text::Utf8ToUtf16(folder);
    if (c.mode == kVRImageMode)
      rig.SetStills(records);
    else
      rig.SetMovies(records);
    rig.lists().selection.assign(c.selection.begin(), c.selection.end());
    // Keeps the single selected index in step with the selection: the last entry, or -1 when
    // nothing is selected.
    rig.lists().fileSelectedIndex = c.selection.empty() ? -1 : c.selection.back();
    // The handler is called directly, so the export runs whether or not the button is enabled. The
    // mode and folder above were set without a notification, so the handler has to read them from
    // the model.
    rig.pane->OnBnClickedBtnPnExport();
    // Stops the test here if no dialog ran, since the next checks index seen[0].
    ASSERT_EQ(rig.seen.size(), 1u);
    EXPECT_EQ(rig.seen[0].kind, c.kind);
    EXPECT_EQ(rig.seen[0].type, c.mode == kVRImageMode ? "still" : "movie");
    for (const std::string& made : c.sideCarsMade) {
      const std::string path = folder + "/" + made;
      ASSERT_TRUE(fs::exists(path)) << made;
      EXPECT_EQ(XmlLint(path), 0) << made;
    }
    for (const std::string& notMade : c.sideCarsNotMade) EXPECT_FALSE(fs::exists(folder + "/" + notMade)) << notMade;
  }
}

TEST(SettingPaneExport, ClassificationRules) {
  struct Case {
    std::int32_t mediaType;
    std::optional<std::u16string> text;
    VRExportClass result;
  };
  // Types 1 and 2 accept only "3DSBS" as a special form and type 3 only "2DTheater"; every other
  // pairing here falls back to VR, as do a null text and an empty one. The match is exact: "3DSBS
  // " with a trailing space is VR.
  const Case cases[] = {
      {1, std::nullopt, VRExportClass::kVR},  {1, u"3DSBS", VRExportClass::kSideBySide},
      {2, u"3DSBS", VRExportClass::kSideBySide}, {2, u"2DTheater", VRExportClass::kVR},
      {3, u"2DTheater", VRExportClass::kTheater}, {3, u"3DSBS", VRExportClass::kVR},
      {0, u"3DSBS", VRExportClass::kVR},       {2, u"3DSBS ", VRExportClass::kVR},
      {2, u"", VRExportClass::kVR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mediaType);
    // An absent text is passed as a null pointer, which is a different input from the empty string
    // in the last row.
    EXPECT_EQ(VRClassifyExportFormat(c.mediaType, c.text ? &*c.text : nullptr), c.result);
  }
  struct Kind {
    bool vr, sbs, theater;
    int kind;
  };
  // VR together with either other class is a mix, 2. Side-by-side with theater gives 1, not 2; no
  // single media type in the table above yields both of those classes.
  const Kind kinds[] = {{false, false, false, 2}, {true, false, false, 0}, {false, true, false, 1},
                        {false, false, true, 3},  {true, true, false, 2},  {true, false, true, 2},
                        {false, true, true, 1}};
  for (const Kind& k : kinds) EXPECT_EQ(VRSelectionKindOf(k.vr, k.sbs, k.theater), k.kind);

  // A value under "ExportFormat" that is not a text gives way to "Export".
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  ASSERT_TRUE(sideCar);
  auto values = sideCar->GetValues().DynamicCast<CUMutableDictionary>();
  ASSERT_TRUE(values);
  // The value comes first and the key second. Changing the dictionary from GetValues() must change
  // the side-car itself, as the reads below go through sideCar.
  values->SetObjectForKey(CUMutableArray::Create(), CUStringWin::CreateWithText(u"ExportFormat"));
  std::u16string text;
  EXPECT_FALSE(VRExportFormatTextOf(*sideCar, text));
  // The array stays under ExportFormat, so the text found next can only have come from the older
  // key.
  values->SetObjectForKey(CUStringWin::CreateWithText(u"3DSBS"), CUStringWin::CreateWithText(u"Export"));
  ASSERT_TRUE(VRExportFormatTextOf(*sideCar, text));
  EXPECT_EQ(U(text), "3DSBS");
}

TEST(SettingPaneExport, ExportFolderCheck) {
  struct Case {
    const char* name;
    bool folderExists;
    bool haveDefault;
    bool defaultExists;
    bool expectDefault;  // the model holds the default folder afterwards
  };
  const Case cases[] = {
      {"existing folder kept", true, true, false, false},
      {"removed folder replaced by the created default", false, true, false, true},
      {"removed folder replaced by the existing default", false, true, true, true},
      {"no default: the folder stays", false, false, false, false},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = FreshFolder("folders-" + std::to_string(number++));
    const std::string chosen = base + "/chosen";
    // The default folder lies inside the case's own folder, so its creation can be checked without
    // touching the user's documents.
    const std::string standard = base + "/Documents/Tovin/Halvista";
    if (c.folderExists) fs::create_directories(chosen);
    if (c.defaultExists) fs::create_directories(standard);
    WriteFile(base + "/A001.MP4", "clip");
    WriteFile(base + "/A001.MP4.XML", SideCarText("VR", ""));
    // Both modes share one base folder. In the second case the movie pass creates the default
    // folder and the still pass then finds it in place; the expected result is the same for both.
    for (std::int32_t mode : {kVRVideoMode, kVRImageMode}) {
      SCOPED_TRACE(mode);
      PaneRig rig;
      rig.defaultFolder = c.haveDefault ? hlx::text::Utf8ToUtf16(standard) : std::u16string();
      rig.app->CurrentMode = mode;
      rig.app->FolderSelectPath = hlx::text::Utf8ToUtf16(base);
      rig.app->settings.ExportFolderPathVideo = hlx::text::Utf8ToUtf16(chosen);
      rig.app->settings.ExportFolderPathImage = hlx::text::Utf8ToUtf16(chosen);
      // No clip is listed or selected here. The dialog opens all the same, and only the folder it
      // would start with matters.
      rig.pane->OnBnClickedBtnPnExport();
      ASSERT_EQ(rig.seen.size(), 1u);
      EXPECT_EQ(U(rig.seen[0].folder), c.expectDefault ? standard : chosen);
      // The default folder may be created only when it is needed. With the chosen folder present
      // and no default on disk, this gives true && (false || false), so the export must not have
      // made one.
      EXPECT_EQ(fs::is_directory(standard), c.haveDefault && (c.defaultExists || !c.folderExists));
    }
  }
}

TEST(SettingPaneExport, TheMovieDialogRunsWhileThePaneStaysShown) {
  const std::string folder = FreshFolder("movie-dialog");
  WriteFile(folder + "/A001.MP4", "clip");
  WriteFile(folder + "/A001.MP4.XML", SideCarText("3DSBS", ""));
  WriteFile(folder + "/A002.MP4", "clip");
  PaneRig rig;
  // The mode is not set here, so the test relies on the bare model starting in the movie mode.
  rig.app->FolderSelectPath = hlx::text::Utf8ToUtf16(folder);
  rig.app->settings.ExportFolderPathVideo = hlx::text::Utf8ToUtf16(folder);
  rig.SetMovies({RecordOf("A001.MP4", kClipKindMP4Movie), RecordOf("A002.MP4", kClipKindMP4Movie)});
  rig.lists().selection = {0, 1};
  // This index comes back as the first number of "list.load(1,1)" in the log checked at the end.
  rig.lists().fileSelectedIndex = 1;
  // Set to true so that the check for false after the export proves that the export cleared it.
  rig.settings().WBState = true;
  // The real helper runs the dialog; the dialog is closed from inside the
  // run, as the export controller ends it.
  std::optional<DialogSeen> during;
  VRSettingPanel::ExportHooks hooks = rig.hooks;
  hooks.runDialog = [&](QDialog* dialog) {
      // The real helper blocks until the dialog closes, so the observation is queued beforehand
      // and runs once the dialog's event loop turns. With the dialog as context, the timer is
      // dropped if the dialog is destroyed first.
      QTimer::singleShot(0, dialog, [&, dialog] {
        DialogSeen s;
        s.type = dynamic_cast<VR_UI_ExportVideo*>(dialog) ? "movie" : "other";
        s.kind = dynamic_cast<VRExportDialogFrame*>(dialog)->SelectionKind();
        s.paneVisible = rig.pane->isVisible();
        s.dialogOpen = rig.settings().ExportDialogOpen;
        // The folder field is borrowed here to carry whether the dialog itself was on screen.
        s.folder = dialog->isVisible() ? u"shown" : u"hidden";
        during = s;
        // A notification posted while the dialog runs is handled by the
        // dialog's loop, before the click returns.
        rig.settings().PanValue = 30;
        rig.settings().NotifyDataChanged(&rig.settings().PanValue);
        // Closing is queued as well, not done at once, which gives the loop a turn to handle the
        // notification posted just above.
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
      });
      return VRSettingPanel::DefaultExportHooks().runDialog(dialog);
  };
  rig.pane->SetExportHooks(hooks);
  rig.pane->OnBnClickedBtnPnExport();
  ASSERT_TRUE(during.has_value());
  // The box shows tenths, so 30 reads "3.0". No Deliver() follows the click, so the text can only
  // be right if the notification was handled during the dialog's run.
  EXPECT_EQ(rig.pane->Content()->ControlAs<VRBaseEditbox>(1206)->text().toStdString(), "3.0");
  EXPECT_EQ(during->type, "movie");
  EXPECT_EQ(during->kind, 2);
  EXPECT_TRUE(during->paneVisible) << "the pane stays drawn under the dialog";
  EXPECT_TRUE(during->dialogOpen);
  EXPECT_EQ(U(during->folder), "shown");
  EXPECT_TRUE(rig.pane->isVisible());
  EXPECT_FALSE(rig.settings().ExportDialogOpen);
  EXPECT_FALSE(rig.settings().WBState);
  // The settings were saved and the pending counts dropped; the clip
  // without side-car got the default one (VR), which made the mix.
  EXPECT_EQ(rig.log, (std::vector<std::string>{"list.load(1,1)", "survey.clearPending"}));
  EXPECT_EQ(XmlLint(folder + "/A002.MP4.XML"), 0);
}

TEST(SettingPaneExport, ImageModeOpensTheStillDialogAndOtherModesNone) {
  const std::string folder = FreshFolder("still-dialog");
  WriteFile(folder + "/S001.JPG", "clip");
  {
    // Each rig has a block of its own, because a rig's destructor clears the shared message poster
    // and would take it away from a second rig still alive.
    PaneRig rig;
    rig.app->CurrentMode = kVRImageMode;
    rig.app->FolderSelectPath = hlx::text::Utf8ToUtf16(folder);
    rig.app->settings.ExportFolderPathImage = hlx::text::Utf8ToUtf16(folder);
    rig.SetStills({RecordOf("S001.JPG", kClipKindJPEGStill)});
    rig.lists().selection = {0};
    rig.lists().fileSelectedIndex = 0;
    rig.pane->OnBnClickedBtnPnExport();
    ASSERT_EQ(rig.seen.size(), 1u);
    EXPECT_EQ(rig.seen[0].type, "still");
    EXPECT_EQ(rig.seen[0].kind, 0);
    EXPECT_TRUE(rig.seen[0].paneVisible) << "the pane stays drawn under the dialog";
    EXPECT_TRUE(rig.seen[0].dialogOpen);
    EXPECT_TRUE(rig.pane->isVisible());
    EXPECT_FALSE(rig.settings().ExportDialogOpen);
  }
  {
    PaneRig rig;
    // A mode that is neither movie nor still: the click must leave no trace, neither a dialog nor
    // a raised ExportDialogOpen.
    rig.app->CurrentMode = 5;
    rig.pane->OnBnClickedBtnPnExport();
    EXPECT_TRUE(rig.seen.empty());
    EXPECT_TRUE(rig.pane->isVisible());
    EXPECT_FALSE(rig.settings().ExportDialogOpen);
  }
}

TEST(SettingPaneExport, FactoryMakesThePaneUnderItsName) {
  RegisterSettingPanel();
  ASSERT_TRUE(VRPaneFactory::Instance().IsRegistered("SettingPanel"));
  // Not used by name, but it keeps the message poster and the built resources in place while the
  // factory makes its own pane.
  PaneRig rig;
  // Owns the pane made below, as Qt parents delete their children. Declared after the rig, it is
  // destroyed first, so that pane goes while the poster is still set.
  QWidget parent;
  QWidget* made = VRPaneFactory::Instance().Make("SettingPanel", {nullptr, &parent});
  EXPECT_NE(dynamic_cast<VRSettingPanel*>(made), nullptr);
  EXPECT_NE(VRPaneAs<VRSettingPaneIF>(made), nullptr);
  EXPECT_EQ(made->parent(), &parent);
}
