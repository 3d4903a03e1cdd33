// The still export dialog: its lists and tables, the trackbars and their
// value texts, the model binding, the name field, the hiding by mode and
// kind and the layout at two scales; with the real controller over a
// scripted thread.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <functional>

#include "app/exportui/VRExportImageDlg.h"
#include "app/exportui/tests/StillExportRig.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/CComboBoxSeparator.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

namespace {

using D = VRExportImageDlg;
using stilltest::StillRecord;
using stilltest::U16;

class Environment final : public ::testing::Environment {
 public:
  void SetUp() override {
    GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
    VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
    hlx::ui::SetMessagePoster(std::make_shared<hlx::ui::Poster>());
  }
  void TearDown() override { hlx::ui::SetMessagePoster(nullptr); }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

QString Text(int id) { return QString::fromStdU16String(LoadResString(static_cast<std::uint32_t>(id))); }

void Deliver() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void Pick(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  emit list->activated(index);
  Deliver();
}

struct DialogRig : stilltest::Rig {
  ~DialogRig() {
    delete dialog;
    Deliver();
  }
  D& Open(int kind = 2, bool twoD = false, int stills = 1) {
    List().Is2DFormat = twoD;
    for (int i = 0; i < stills; ++i)
      AddStill(StillRecord(U16("R00" + std::to_string(i) + ".JPG"), 8192, 4096, twoD ? 3 : 1));
    SelectAll();
    dialog = new D;
    dialog->BindModels(app.get(), &Controller());
    dialog->SetSelectionKind(kind);
    dialog->SetShowMainWindow([] {});
    dialog->Initialize();
    Deliver();
    return *dialog;
  }
  QWidget* W(int id) const { return dialog->Control(id); }
  D* dialog = nullptr;
};

TEST(StillExportDialog, ListsHoldTheirItems) {
  DialogRig rig;
  D& d = rig.Open(2, false);
  const auto items = [](QComboBox* list) {
    std::vector<QString> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->itemText(i));
    return texts;
  };
  EXPECT_EQ(items(d.List(D::kVRImageType)), (std::vector<QString>{"3D 180°", Text(9717)}));
  EXPECT_EQ(items(d.List(D::kVRResolution)),
            (std::vector<QString>{Text(9038), "16384x8192", "12288x6144", "8192x4096", "6144x3072", "5760x2880",
                                  "4096x2048"}));
  EXPECT_EQ(items(d.List(D::kSideBySideResolution)), (std::vector<QString>{"3840", "1920"}));
  EXPECT_EQ(items(d.List(D::k2DImageType)), (std::vector<QString>{"2D 180°", Text(9964)}));
  EXPECT_EQ(d.windowTitle(), Text(9961));
  for (int id : {D::kVRQuality, D::kSideBySideQuality, D::k2DQuality}) {
    EXPECT_EQ(d.Trackbar(id)->minimum(), 1);
    EXPECT_EQ(d.Trackbar(id)->maximum(), 10);
  }
}

TEST(StillExportDialog, AnImageTypeChangeKeepsTheSizeId) {
  DialogRig rig;
  rig.Model().ImgResolutionValue = 9;
  D& d = rig.Open(0, false);
  EXPECT_EQ(d.List(D::kVRResolution)->currentText(), "16384x8192");
  Pick(d.List(D::kVRImageType), 1);
  EXPECT_EQ(rig.Model().ImgImageType, 1);
  EXPECT_EQ(d.List(D::kVRResolution)->currentText(), "16384x16384");
  EXPECT_EQ(rig.Model().ImgResolutionValue, 9);
  // Picking a size writes its id at once.
  Pick(d.List(D::kVRResolution), 3);
  EXPECT_EQ(rig.Model().ImgResolutionValue, 1);
  EXPECT_EQ(d.List(D::kVRResolution)->currentText(), "8192x8192");
}

TEST(StillExportDialog, ATwoDTypeChangeRewritesTheIdFromThePosition) {
  struct Row {
    int from;       // the id selected under 2D type 0
    int to;         // the id written under type 1
    const char* shown;
  };
  const Row rows[] = {{2, 8, "12288x6144"}, {1, 9, "16384x8192"}, {12, 4, "4096x2048"}, {0, 0, nullptr}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from);
    DialogRig rig;
    rig.Model().ImgResolution2DValue = row.from;
    D& d = rig.Open(0, true);
    Pick(d.List(D::k2DImageType), 1);
    EXPECT_EQ(rig.Model().ImgImage2DType, 1);
    EXPECT_EQ(rig.Model().ImgResolution2DValue, row.to);
    EXPECT_EQ(d.List(D::k2DResolution)->currentText(), row.shown != nullptr ? QString(row.shown) : Text(9038));
  }
}

TEST(StillExportDialog, TrackbarsWriteAtOnceAndShowTheirValue) {
  for (const bool twoD : {false, true}) {
    SCOPED_TRACE(twoD);
    DialogRig rig;
    D& d = rig.Open(2, twoD);
    QSlider* first = d.Trackbar(twoD ? D::k2DQuality : D::kVRQuality);
    first->setValue(7);
    EXPECT_EQ(d.Label(D::kQualityValue)->text(), "7");
    EXPECT_EQ(twoD ? rig.Model().ImgSlider2DValue : rig.Model().ImgSliderValue, 7);
    EXPECT_EQ(twoD ? rig.Model().ImgSliderValue : rig.Model().ImgSlider2DValue, 10);
    d.Trackbar(D::kSideBySideQuality)->setValue(3);
    EXPECT_EQ(d.Label(D::kSideBySideQualityValue)->text(), "3");
    EXPECT_EQ(rig.Model().ImgSliderSBSValue, 3);
    EXPECT_EQ(d.Label(D::kQualityValue)->text(), "7");
    // The model moves a trackbar without writing back or changing its text.
    rig.Model().ImgSliderSBSValue = 6;
    rig.Model().NotifyDataChanged(&rig.Model().ImgSliderSBSValue);
    Deliver();
    EXPECT_EQ(d.Trackbar(D::kSideBySideQuality)->value(), 6);
    EXPECT_EQ(d.Label(D::kSideBySideQualityValue)->text(), "3");
  }
}

// Each member of the export model the dialog shows moves its control when
// it is notified; the controls start elsewhere.
TEST(StillExportDialog, EachNotifiedMemberMovesItsControl) {
  struct Row {
    const char* name;
    bool twoD;
    std::function<void*(VRExportImageModel&)> write;  // the member written
    std::function<bool(D&, const QString& before)> shown;
    int list = 0;  // the control whose text "before" holds, if any
  };
  const Row rows[] = {
      {"Folder", false, [](auto& m) { m.ImgSelectFolderPath = u"/x/out"; return &m.ImgSelectFolderPath; },
       [](D& d, auto&) { return d.FolderEdit()->text() == "/x/out"; }},
      {"FileName", false, [](auto& m) { m.ImgSelectFileNameImage = u"OTHER"; return &m.ImgSelectFileNameImage; },
       [](D& d, auto&) { return d.FileNameEdit()->text() == "OTHER"; }},
      {"VRQuality", false, [](auto& m) { m.ImgSliderValue = 4; return &m.ImgSliderValue; },
       [](D& d, auto&) { return d.Trackbar(D::kVRQuality)->value() == 4; }},
      {"SideBySideQuality", false, [](auto& m) { m.ImgSliderSBSValue = 6; return &m.ImgSliderSBSValue; },
       [](D& d, auto&) { return d.Trackbar(D::kSideBySideQuality)->value() == 6; }},
      {"TwoDQuality", true, [](auto& m) { m.ImgSlider2DValue = 5; return &m.ImgSlider2DValue; },
       [](D& d, auto&) { return d.Trackbar(D::k2DQuality)->value() == 5; }},
      {"VRResolution", false, [](auto& m) { m.ImgResolutionValue = 9; return &m.ImgResolutionValue; },
       [](D& d, auto&) { return d.List(D::kVRResolution)->currentText() == "16384x8192"; }},
      {"SideBySideResolution", false, [](auto& m) { m.ImgResolutionSBSValue = 6; return &m.ImgResolutionSBSValue; },
       [](D& d, auto&) { return d.List(D::kSideBySideResolution)->currentText() == "1920"; }},
      {"VRImageType", false, [](auto& m) { m.ImgImageType = 1; return &m.ImgImageType; },
       [](D& d, auto&) { return d.List(D::kVRImageType)->currentIndex() == 1; }},
      {"TwoDImageType", true, [](auto& m) { m.ImgImage2DType = 1; return &m.ImgImage2DType; },
       [](D& d, auto&) { return d.List(D::k2DImageType)->currentIndex() == 1; }},
      {"TwoDResolution", true, [](auto& m) { m.ImgResolution2DValue = 2; return &m.ImgResolution2DValue; },
       [](D& d, const QString& before) { return d.List(D::k2DResolution)->currentText() != before; }, D::k2DResolution},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DialogRig rig;
    D& d = rig.Open(2, row.twoD);
    const QString before = row.list != 0 ? d.List(row.list)->currentText() : QString();
    rig.Model().NotifyDataChanged(row.write(rig.Model()));
    Deliver();
    EXPECT_TRUE(row.shown(d, before));
  }
}

TEST(StillExportDialog, TheModelsValuesAreShownAtTheStart) {
  DialogRig rig;
  VRExportImageModel& m = rig.Model();
  m.ImgSlider2DValue = 4;
  m.ImgSliderValue = 8;
  m.ImgResolutionSBSValue = 6;
  m.ImgSliderSBSValue = 2;
  m.ImgImage2DType = 1;
  m.ImgResolution2DValue = 8;
  D& d = rig.Open(2, true);
  EXPECT_EQ(d.windowTitle(), Text(9960));
  EXPECT_EQ(d.Trackbar(D::k2DQuality)->value(), 4);
  EXPECT_EQ(d.Label(D::kQualityValue)->text(), "4");  // the 2D trackbar in 2D mode
  EXPECT_EQ(d.List(D::k2DResolution)->currentText(), "12288x6144");
  EXPECT_EQ(d.List(D::kSideBySideResolution)->currentText(), "1920");
  EXPECT_EQ(d.Label(D::kSideBySideQualityValue)->text(), "2");
  EXPECT_EQ(d.FolderEdit()->text().toStdU16String(), m.ImgSelectFolderPath);
  // One still: its name, enabled, and stored in the model.
  EXPECT_EQ(d.FileNameEdit()->text(), "R000");
  EXPECT_TRUE(d.FileNameEdit()->isEnabled());
  EXPECT_EQ(m.ImgSelectFileNameImage, u"R000");
}

TEST(StillExportDialog, TwoStillsDisableTheNameAndExportWritesItEmpty) {
  DialogRig rig;
  D& d = rig.Open(0, false, 2);
  EXPECT_FALSE(d.FileNameEdit()->isEnabled());
  EXPECT_TRUE(d.FileNameEdit()->text().isEmpty());
  d.OnExport();
  EXPECT_EQ(rig.Model().ImgSelectFileNameImage, u"");
  EXPECT_EQ(rig.thread.starts, 1);
  EXPECT_TRUE(d.isHidden());
  ASSERT_EQ(rig.thread.items.size(), 2u);
  EXPECT_EQ(rig.thread.items[0].outputName, u"R000");
  // The export's end closes the hidden dialog.
  rig.Controller().HandleExportFinished();
  EXPECT_TRUE(d.IsFinished());
}

TEST(StillExportDialog, ARefusedExportLeavesTheDialogOpen) {
  DialogRig rig;
  D& d = rig.Open(0, false);
  d.show();
  d.FileNameEdit()->setText("");
  d.OnExport();
  EXPECT_EQ(rig.shown, (std::vector<std::string>{"m13"}));
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(d.IsFinished());
  EXPECT_EQ(rig.thread.starts, 0);
}

TEST(StillExportDialog, AResolutionListWithoutSelectionWritesNothing) {
  DialogRig rig;
  rig.Model().ImgResolutionValue = 3;
  D& d = rig.Open(0, false);
  d.List(D::kVRResolution)->setCurrentIndex(-1);
  emit d.List(D::kVRResolution)->activated(-1);
  Deliver();
  EXPECT_EQ(rig.Model().ImgResolutionValue, 3);
  // The side-by-side list without a selection stores 5.
  Pick(d.List(D::kSideBySideResolution), 1);
  EXPECT_EQ(rig.Model().ImgResolutionSBSValue, 6);
  Pick(d.List(D::kSideBySideResolution), -1);
  EXPECT_EQ(rig.Model().ImgResolutionSBSValue, 5);
}

TEST(StillExportDialog, HideOtherGroupsByModeAndKind) {
  struct Row {
    bool twoD;
    int kind;
    std::vector<int> shown;
    std::vector<int> hidden;
  };
  const Row rows[] = {
      {false, 0, {9916, 9730, 1230, 1232, 1234}, {9944, 9947, 9948, 9940, 9917, 9800, 9941, 9943, 9801, 9942}},
      {false, 1, {9916, 9917, 9801, 9942, 9943}, {9940, 9726, 9730, 9084, 1230, 1233, 1234, 1232, 9948}},
      {false, 2, {9940, 9730, 1230, 1232, 9801, 9942}, {9944, 9947, 9948}},
      {false, 3, {9940, 9730, 9801}, {9944, 9947, 9948}},
      {true, 0, {9726, 9084, 1234, 9944, 9947, 9948}, {9730, 1230, 1232, 9940, 9917, 9801, 9942}},
      {true, 1, {9940, 9944, 9801}, {9730, 1230, 1232}},
      {true, 2, {9940, 9944, 9947, 9948, 9801, 9942}, {9730, 1230, 1232}},
      {true, 3, {9917, 9801, 9942, 9943}, {9944, 9947, 9948, 9940, 9726, 9730, 9084, 1230, 1233, 1234, 1232}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.twoD) + " kind " + std::to_string(row.kind));
    DialogRig rig;
    D& d = rig.Open(row.kind, row.twoD);
    d.show();
    for (int id : row.shown) EXPECT_TRUE(rig.W(id)->isVisible()) << id;
    for (int id : row.hidden) EXPECT_FALSE(rig.W(id)->isVisible()) << id;
  }
}

TEST(StillExportDialog, LayoutAtTwoScales) {
  struct Row {
    bool twoD;
    int kind;
    int height;  // units
    std::size_t lines;
  };
  const Row rows[] = {{false, 0, 361, 1}, {false, 1, 325, 1}, {false, 2, 535, 3},
                      {true, 0, 361, 1},  {true, 2, 535, 3},  {true, 3, 325, 1}};
  for (const double factor : {1.0, 1.5}) {
    hlx::ui::ScopedDpi dpi(factor);
    const auto px = [factor](double n) { return static_cast<int>(n * factor + 0.5); };
    const auto pxt = [factor](double n) { return static_cast<int>(n * factor); };
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(factor) + (row.twoD ? " 2D kind " : " VR kind ") + std::to_string(row.kind));
      DialogRig rig;
      D& d = rig.Open(row.kind, row.twoD);
      EXPECT_EQ(d.height(), px(row.height));
      EXPECT_EQ(d.Separators().ys.size(), row.lines);
      const int w1 = d.width() - px(335);
      // The quality rows: label at 30, trackbar at 192, value text at the
      // field's right less 30.
      const bool first = row.kind == 0 || row.kind == 2;
      const bool second = row.twoD ? (row.kind == 2 || row.kind == 3) : (row.kind == 1 || row.kind == 2);
      if (first) {
        QWidget* bar = rig.W(row.twoD ? D::k2DQuality : D::kVRQuality);
        QWidget* label = rig.W(D::kQualityLabel);
        EXPECT_EQ(label->x(), pxt(30));
        EXPECT_EQ(bar->x(), px(192));
        EXPECT_EQ(bar->y(), label->y());
        EXPECT_EQ(bar->width(), w1 - pxt(30));
        EXPECT_EQ(rig.W(D::kQualityValue)->x(), px(200) + w1 - pxt(30));
        EXPECT_EQ(rig.W(D::kQualityValue)->y(), label->y() + px(5));
        QWidget* resolution = rig.W(row.twoD ? D::k2DResolution : D::kVRResolution);
        EXPECT_EQ(label->y(), resolution->y() + resolution->height() + px(15));
        EXPECT_EQ(rig.W(D::kFirstHeading)->property("text").toString(), Text(row.twoD ? 9959 : 9913));
      }
      if (second) {
        QWidget* above = row.kind == 2 ? rig.W(D::kQualityLabel) : d.Control(9316);
        EXPECT_EQ(rig.W(D::kSecondHeading)->y(), above->y() + above->height() + px(32));
        EXPECT_EQ(rig.W(D::kSideBySideQuality)->x(), px(192));
      }
      if (row.kind == 2) {
        const auto ys = d.Separators().ys;
        QWidget* folder = d.Control(9316);
        EXPECT_EQ(ys[0], folder->y() + folder->height() + px(38));
        EXPECT_EQ(ys[1], rig.W(D::kQualityLabel)->y() + rig.W(D::kQualityLabel)->height() + px(16));
        EXPECT_EQ(ys[2], rig.W(D::kSideBySideQuality)->y() + rig.W(D::kSideBySideQuality)->height() + px(24));
      }
      // Every shown control ends above the buttons.
      d.show();
      for (QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible() || w == d.ExportButton() || w == d.CancelButton()) continue;
        EXPECT_LE(w->y() + w->height(), d.ExportButton()->y()) << ControlIdOf(w);
      }
    }
  }
}

}  // namespace
