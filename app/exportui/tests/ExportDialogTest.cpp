// The movie export dialog's lists, its resolution and upscale rules, its
// layout at two screen factors and its binding to the export model.
#include <QTest>

#include <set>

#include "app/exportui/tests/ExportDialogSupport.h"
#include "app/ui/VRMessageDialog.h"
#include "platform/ui/Dpi.h"

namespace dialogtest {
namespace {

// Checks what the dialog shows and what it writes, mostly with tables of rows that each get a
// fresh rig, because the dialog loads its controls from the model when it is opened. A test sets
// model fields first, opens the dialog, then acts through Pick, clicks or notifications and reads
// both sides. Where an export is pressed just to see the values written, the folder is usually a
// missing one, so the controller refuses and the dialog stays open. The list functions are static
// and are tested on a bare list.
const auto* const kDialogEnvironment = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

// The data value that marks a heading row; short so that the expected lists below read as they
// appear on screen.
constexpr int H = CComboBoxSeparator::kSeparatorData;

// The expected data gives the order as well as the content. With the 4:4:4 flag alone the main
// table drops 10 and 11 and puts 4 straight after the second heading: H 2 3 H 4 0 1. An empty
// `texts` leaves the wording of that row unchecked.
TEST(ExportDialogLists, FormatListsByEncoderFlags) {
  struct Row {
    const char* table;
    std::span<const ExportFormatEntry> entries;
    bool hevc420, hevc444;
    std::vector<int> data;
    std::vector<int> texts;  // 0 where the list's text is not checked
  } rows[] = {
      {"main", FormatTableMain, false, false, {H, 2, 3, H, 0, 1}, {9978, 9965, 9090, 9979, 9967, 9968}},
      {"main", FormatTableMain, true, false, {H, 2, 3, 10, 11, H, 0, 1}, {9978, 9965, 9090, 9971, 9972, 9979, 0, 0}},
      {"main", FormatTableMain, false, true, {H, 2, 3, H, 4, 0, 1}, {9978, 0, 0, 9979, 9966, 0, 0}},
      {"main", FormatTableMain, true, true, {H, 2, 3, 10, 11, H, 4, 0, 1}, {}},
      {"2D theater", FormatTable2DTheater, false, false, {H, 2, 3, H, 0, 1}, {9978, 9973, 9974, 9979, 9967, 9968}},
      {"2D theater", FormatTable2DTheater, true, false, {H, 2, 3, 10, 11, H, 0, 1}, {0, 0, 0, 9975, 9976, 0, 0, 0}},
      {"2D theater", FormatTable2DTheater, false, true, {H, 2, 3, H, 4, 0, 1}, {0, 0, 0, 0, 9977, 0, 0}},
      {"2D theater", FormatTable2DTheater, true, true, {H, 2, 3, 10, 11, H, 4, 0, 1}, {}},
      // No group 2 at all: no second heading, whatever the flags.
      {"3D theater", FormatTable3DTheater, false, false, {H, 2, 3}, {9978, 9965, 9090}},
      {"3D theater", FormatTable3DTheater, true, false, {H, 2, 3, 10, 11}, {}},
      {"3D theater", FormatTable3DTheater, false, true, {H, 2, 3}, {}},
      {"3D theater", FormatTable3DTheater, true, true, {H, 2, 3, 10, 11}, {}},
  };
  CComboBoxSeparator list;
  // This entry must be gone after the first fill; the list is then reused for each row, so a fill
  // that appended would fail.
  list.AddEntry(QStringLiteral("left over"), 99);
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.table) + (row.hevc420 ? " 4:2:0" : "") + (row.hevc444 ? " 4:4:4" : ""));
    VR_UI_ExportVideo::FillFormatList(list, row.entries, row.hevc420, row.hevc444);
    EXPECT_EQ(ItemData(&list), row.data);
    for (std::size_t i = 0; i < row.texts.size(); ++i)
      if (row.texts[i] != 0) {
        EXPECT_EQ(list.itemText(static_cast<int>(i)), Text(row.texts[i])) << i;
      }
    // Checked in both directions: a heading is a separator, and a format entry is not one.
    for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list.IsSeparator(i), list.itemData(i).toInt() == H) << i;
  }
}

// In this list the indexes are 0 H, 1 code 2, 2 code 3, 3 H, 4 code 0, 5 code 1. A code that is
// not found must select index 1, the first real entry, and return false. H itself is present as
// data at 0 and 3 and still counts as not found.
TEST(ExportDialogLists, SelectItemByDataNeverSelectsAHeading) {
  CComboBoxSeparator list;
  VR_UI_ExportVideo::FillFormatList(list, FormatTableMain, false, false);  // H 2 3 H 0 1
  struct Row {
    int code;
    bool found;
    int index;
  } rows[] = {{1, true, 5}, {0, true, 4}, {3, true, 2}, {H, false, 1}, {10, false, 1}, {4, false, 1}};
  for (const Row& row : rows) {
    // Starting at the last entry makes the fallback to index 1 visible as a move.
    list.setCurrentIndex(5);
    EXPECT_EQ(VR_UI_ExportVideo::SelectItemByData(list, row.code), row.found) << row.code;
    EXPECT_EQ(list.currentIndex(), row.index) << row.code;
  }
}

TEST(ExportDialogLists, AStoredHevcCodeWithoutTheEncoderShowsTheFirstMp4Entry) {
  DialogRig rig;
  // Codes 10 and 11 need the 4:2:0 encoder and 4 needs the 4:4:4 one, so with both flags off none
  // of the three stored codes is in its list.
  rig.Model().ExportVideoTypeFormat = 10;
  rig.Model().ExportVideoTypeFormat2D = 11;
  rig.Model().ExportVideoTypeTheater = 4;
  rig.Model().CanUseNVEncHEVC420 = false;
  rig.Model().CanUseNVEncHEVC444 = false;
  rig.Open(2);
  for (int id : {VR_UI_ExportVideo::kVRFormat, VR_UI_ExportVideo::k2DFormat, VR_UI_ExportVideo::kTheaterFormat}) {
    // Index 0 is the heading, so the first entry that can be chosen is at 1 and has code 2.
    EXPECT_EQ(rig.List(id)->currentIndex(), 1) << id;
    EXPECT_EQ(rig.List(id)->currentData().toInt(), 2) << id;
  }
  // With the encoder the stored code is shown.
  DialogRig with;
  with.Model().ExportVideoTypeFormat = 10;
  with.Model().CanUseNVEncHEVC420 = true;
  with.Open(2);
  EXPECT_EQ(with.List(VR_UI_ExportVideo::kVRFormat)->currentData().toInt(), 10);
}

// ---------------------------------------------------------------- resolutions

TEST(ExportDialogResolutions, AnImageTypeChangeKeepsThePosition) {
  // The VR resolution is stored as a position, not as a size. Position 1 reads 8192x4096 under
  // image type 0 and 8192x8192 under type 1, and the model's number stays the same.
  DialogRig rig;
  rig.Model().ExportVideoImageType = 0;
  rig.Model().ExportVideoResolutionType = 1;
  rig.Open(0);
  CComboBoxSeparator* sizes = rig.List(VR_UI_ExportVideo::kVRResolution);
  EXPECT_EQ(sizes->currentText(), QStringLiteral("8192x4096"));
  EXPECT_EQ(sizes->itemText(0), Text(9038));
  Pick(rig.List(VR_UI_ExportVideo::kVRImageType), 1);
  EXPECT_EQ(rig.Model().ExportVideoImageType, 1);  // written at once
  EXPECT_EQ(sizes->currentText(), QStringLiteral("8192x8192"));
  EXPECT_EQ(sizes->itemText(4), QStringLiteral("4096x4096"));
  // Position 3 is chosen under type 1; back under type 0 the same position reads 5760x2880.
  Pick(sizes, 3);
  EXPECT_EQ(rig.Model().ExportVideoResolutionType, 3);
  Pick(rig.List(VR_UI_ExportVideo::kVRImageType), 0);
  EXPECT_EQ(sizes->currentText(), QStringLiteral("5760x2880"));
}

// The 2D resolution is stored as an id whose meaning depends on the image type. Id 4 is 4096x4096
// under type 0 but 4096x2048 under type 1. Keeping the id would therefore jump to another row, so
// the position is kept and the id is rewritten: 4 becomes 1, which is 8192x4096.
TEST(ExportDialogResolutions, The2DTypeChangeRewritesTheIdFromTheOldPosition) {
  struct Row {
    int fromType, fromId;
    // Null stands for the first entry, whose text comes from the string resources and not from a
    // size.
    const char* fromText;
    int toType, toId;
    const char* toText;
  } rows[] = {
      {0, 4, "4096x4096", 1, 1, "8192x4096"},
      {0, 12, "2048x2048", 1, 4, "4096x2048"},
      {1, 2, "6144x3072", 0, 10, "3072x3072"},
      {1, 0, nullptr, 0, 0, nullptr},  // the first entry stays the first entry
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fromId);
    DialogRig rig;
    rig.Model().ExportVideoImageType2D = row.fromType;
    rig.Model().ExportVideoResolution2D = row.fromId;
    rig.Open(0, true);
    CComboBoxSeparator* sizes = rig.List(VR_UI_ExportVideo::k2DResolution);
    EXPECT_EQ(sizes->currentText(), row.fromText ? QString::fromLatin1(row.fromText) : Text(9038));
    Pick(rig.List(VR_UI_ExportVideo::k2DImageType), row.toType);
    EXPECT_EQ(rig.Model().ExportVideoImageType2D, row.toType);
    EXPECT_EQ(rig.Model().ExportVideoResolution2D, row.toId);
    EXPECT_EQ(sizes->currentText(), row.toText ? QString::fromLatin1(row.toText) : Text(9038));
    // Both image types list five entries, so a position from one is valid in the other.
    EXPECT_EQ(sizes->count(), 5);
  }
}

// The box needs two things at once: an entry that allows upscaling under the current image type,
// and a selection the controller accepts. Position 1 passes for both image types, while the last
// row fails on the clip alone.
TEST(ExportDialogResolutions, TheUpscaleBoxFollowsTheEntryAndTheController) {
  struct Row {
    int imageType, resolution;
    bool clipAllows;
    bool enabled;
  } rows[] = {
      {0, 1, true, true},    // 8192x4096
      {1, 1, true, true},    // 8192x8192
      {0, 2, true, false},   // 6144x3072
      {1, 4, true, false},   // 4096x4096 is not listed for type 1's upscaling
      {0, 0, true, false},   // the source's size
      {0, 1, false, false},  // the controller refuses the selection
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.imageType << " " << row.resolution << " " << row.clipAllows);
    DialogRig rig;
    MediaFileInfo clip = ClipRecord(u"A001.MP4");
    clip.canDLUpscale = row.clipAllows;
    rig.AddClip(clip);
    rig.Select();
    // The same for each row, so the outcome depends on the row's values alone.
    rig.app->menuModel->processor = 1;
    rig.Model().ExportVideoImageType = row.imageType;
    rig.Model().ExportVideoResolutionType = row.resolution;
    VR_UI_ExportVideo& d = rig.Open(0);
    // The box, its text and its note are separate controls and must change state together.
    for (int id : {VR_UI_ExportVideo::kUpscaleBox, VR_UI_ExportVideo::kUpscaleText, VR_UI_ExportVideo::kUpscaleNote})
      EXPECT_EQ(d.Control(id)->isEnabled(), row.enabled) << id;
  }
}

// The tick and the enabled state are independent. What is exported is the two combined: ticked and
// enabled gives true, ticked but disabled gives false.
TEST(ExportDialogResolutions, ADisabledTickedBoxExportsFalse) {
  DialogRig rig;
  rig.OneClip();
  rig.app->menuModel->processor = 1;
  // Position 1 is 8192x4096, an entry that allows upscaling, so the box can be clicked.
  rig.Model().ExportVideoResolutionType = 1;
  VR_UI_ExportVideo& d = rig.Open(0);
  ASSERT_TRUE(d.UpscaleBox()->isEnabled());
  d.UpscaleBox()->resize(d.UpscaleBox()->size());
  QTest::mouseClick(d.UpscaleBox(), Qt::LeftButton);
  ASSERT_EQ(d.UpscaleState(), 1);
  EXPECT_EQ(d.UpscaleBox()->ImageState(), 1u);
  rig.Model().VideoSelecFolder = U16(rig.root + "/gone");  // refused: nothing starts
  d.ExportButton()->click();
  // Export writes the dialog's values to the model before the controller checks the folder, so
  // they can be read after a refusal.
  EXPECT_TRUE(rig.Model().ExportVideoDLUpscale);

  Pick(rig.List(VR_UI_ExportVideo::kVRResolution), 2);  // 6144x3072
  EXPECT_FALSE(d.UpscaleBox()->isEnabled());
  // The tick is kept while the box is disabled and is not cleared by the change of size.
  EXPECT_EQ(d.UpscaleState(), 1);
  d.ExportButton()->click();
  EXPECT_FALSE(rig.Model().ExportVideoDLUpscale);
}

// ---------------------------------------------------------------- layout

TEST(ExportDialogLayout, HeightsRowsSeparatorsAndShownGroupsAtBothFactors) {
  using V = VR_UI_ExportVideo;
  struct Row {
    bool twoD;
    int kind;
    // In units at factor 1.0; the check scales it, so 410 becomes 615 at 1.5.
    int height;
    std::set<int> lists;  // the lists shown
    int firstRow;         // a label of a placed group, 0 for none
    int firstField;
  } rows[] = {
      {false, 0, 410, {V::kVRFormat, V::kVRImageType, V::kVRResolution}, V::kFormatLabel, V::kVRFormat},
      {false, 1, 367, {V::kTheaterMode, V::kTheaterFormat, V::kTheaterResolution}, V::kTheaterFormatLabel,
       V::kTheaterFormat},
      {false, 2, 631,
       {V::kVRFormat, V::kVRImageType, V::kVRResolution, V::kTheaterMode, V::kTheaterFormat, V::kTheaterResolution},
       V::kTheaterResolutionLabel, V::kTheaterResolution},
      {true, 0, 357, {V::k2DFormat, V::k2DImageType, V::k2DResolution}, V::kResolutionLabel, V::k2DResolution},
      {true, 2, 536, {V::k2DFormat, V::k2DImageType, V::k2DResolution, V::kTheaterFormat, V::kTheaterResolution},
       V::kTheaterFormatLabel, V::kTheaterFormat},
      {true, 3, 327, {V::kTheaterFormat, V::kTheaterResolution}, V::kTheaterResolutionLabel, V::kTheaterResolution},
      // No group placed: the template's height and look (both groups),
      // one separator line.
      {false, 3, 631,
       {V::kVRFormat, V::kVRImageType, V::kVRResolution, V::kTheaterMode, V::kTheaterFormat, V::kTheaterResolution},
       V::kFormatLabel, V::kVRFormat},
      {true, 1, 631, {V::k2DFormat, V::k2DImageType, V::k2DResolution, V::kTheaterFormat, V::kTheaterResolution},
       V::kTheaterResolutionLabel, V::kTheaterResolution},
  };
  const int allLists[] = {V::kVRFormat, V::kVRImageType, V::kVRResolution, V::kTheaterMode, V::kTheaterFormat,
                          V::kTheaterResolution, V::k2DFormat, V::k2DImageType, V::k2DResolution};
  for (const double factor : {1.0, 1.5}) {
    // Set before the rig is made, because the dialog takes its measures from the factor in force
    // when it is laid out.
    hlx::ui::ScopedDpi dpi(factor);
    for (const Row& row : rows) {
      SCOPED_TRACE(::testing::Message() << "factor " << factor << (row.twoD ? " 2D" : " VR") << " kind " << row.kind);
      DialogRig rig;
      VR_UI_ExportVideo& d = rig.Open(row.kind, row.twoD);
      // Most distances are rounded after scaling; the left edge and the top row are truncated
      // instead and are checked with ScaleTruncated.
      const auto px = [factor](int units) { return hlx::ui::ScaleRounded(units, factor); };
      EXPECT_EQ(d.height(), px(row.height));
      EXPECT_EQ(d.windowTitle(), Text(row.twoD ? 9957 : 9952));
      // The top rows: y 30 (truncated), then the 15-unit gap.
      QWidget* nameLabel = d.Control(V::kFileNameLabel);
      QWidget* folderLabel = d.Control(V::kFolderLabel);
      EXPECT_EQ(nameLabel->y(), hlx::ui::ScaleTruncated(30, factor));
      // 15 times 1.5 is 22.5, which is rounded up to 23. The number is written out here so that
      // the check does not lean on the scaling function.
      EXPECT_EQ(folderLabel->y() - (nameLabel->y() + nameLabel->height()), factor == 1.5 ? 23 : 15);
      EXPECT_EQ(d.FileNameEdit()->x(), px(200));
      // Anchored to the bottom right corner: 120 units from the right leave a margin of 20 beside
      // a button 100 wide.
      EXPECT_EQ(d.CancelButton()->geometry(), QRect(d.width() - px(120), d.height() - px(45), px(100), px(25)));
      EXPECT_EQ(d.ExportButton()->x(), d.CancelButton()->x() - px(115));
      if (row.firstRow != 0) {
        EXPECT_EQ(d.Control(row.firstRow)->x(), hlx::ui::ScaleTruncated(30, factor));
        EXPECT_EQ(d.Control(row.firstField)->x(), px(200));
        // A label and its field share the same top edge, so the two columns line up.
        EXPECT_EQ(d.Control(row.firstRow)->y(), d.Control(row.firstField)->y());
      }
      // VR with kind 3 and 2D with kind 1 place no group of controls.
      const bool noGroup = (!row.twoD && row.kind == 3) || (row.twoD && row.kind == 1);
      // The selection note shows for kind 2, and also where no group is placed, since the
      // template's look is then left as it is.
      if (row.kind == 2 || noGroup) {
        EXPECT_FALSE(d.Control(V::kSelectionNote)->isHidden());
      } else {
        EXPECT_TRUE(d.Control(V::kSelectionNote)->isHidden());
      }
      {
        std::set<int> shown;
        // isHidden gives a control's own state, even while the dialog is not on screen and
        // isVisible would be false for its children.
        for (int id : allLists)
          if (!d.Control(id)->isHidden()) shown.insert(id);
        EXPECT_EQ(shown, row.lists);
        // The upscale box belongs to the VR group, so it goes with it for kind 1. Kind 3 keeps the
        // template's look and with it the box.
        EXPECT_EQ(!d.UpscaleBox()->isHidden(), !row.twoD && row.kind != 1);
        // Every shown control of the groups ends above the buttons.
        for (QWidget* w : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
          if (w->isHidden() || w == d.ExportButton() || w == d.CancelButton()) continue;
          EXPECT_LE(w->y() + w->height(), d.ExportButton()->y()) << w->property("controlId").toInt();
        }
      }
      const VRExportDialogFrame::SeparatorLines lines = d.Separators();
      const int below9316 = folderLabel->y() + folderLabel->height();
      // The lines run from the left edge of the labels to the right edge of the Browse button.
      EXPECT_EQ(lines.x1, folderLabel->x());
      EXPECT_EQ(lines.x2, d.BrowseButton()->x() + d.BrowseButton()->width());
      // Kind 2 has both groups: one line above the first, one between them and one below the
      // second. Its first line also lies lower, 38 units under the folder label and not 16.
      if (row.kind == 2) {
        ASSERT_EQ(lines.ys.size(), 3u);
        EXPECT_EQ(lines.ys[0], below9316 + px(38));
        // The control that ends the first group differs: the resolution label in 2D, the upscale
        // note in VR.
        QWidget* firstEnd = d.Control(row.twoD ? V::kResolutionLabel : V::kUpscaleNote);
        EXPECT_EQ(lines.ys[1], firstEnd->y() + firstEnd->height() + px(16));
        QWidget* last = d.Control(V::kTheaterResolution);
        EXPECT_EQ(lines.ys[2], last->y() + last->height() + px(24));
      } else {
        EXPECT_EQ(lines.ys, std::vector<int>{below9316 + px(16)});
      }
    }
  }
}

TEST(ExportDialogLayout, TheTemplateWidthFollowsTheDialogUnitRule) {
  for (const double factor : {1.0, 1.5}) {
    hlx::ui::ScopedDpi dpi(factor);
    DialogRig rig;
    VR_UI_ExportVideo& d = rig.Open(0);
    const hlx::ui::DialogBaseUnits base = hlx::ui::BaseUnitsOf(d.font());
    // The width is given in dialog units, which are converted with base units measured from the
    // dialog's font, and not by multiplying with the screen factor as the other distances are.
    EXPECT_EQ(d.width(), hlx::ui::DialogUnitsToPixelsX(423, base)) << factor;
    // W1: the fields end 20 + 100 + 15 units short of the right edge.
    EXPECT_EQ(d.FileNameEdit()->width(), d.width() - hlx::ui::ScaleRounded(335, factor));
  }
}

// ---------------------------------------------------------------- model binding

TEST(ExportDialogModel, NotificationsUpdateTheControls) {
  using V = VR_UI_ExportVideo;
  struct Row {
    const char* name;
    std::function<void(VRExportVideoModel&)> change;
    std::function<void(DialogRig&)> expect;
  } rows[] = {
      {"40775 folder", [](VRExportVideoModel& m) { m.setVideoSelecFolder(u"/media/card/out"); },
       [](DialogRig& r) { EXPECT_EQ(r.dialog->FolderEdit()->text(), QStringLiteral("/media/card/out")); }},
      {"40776 name", [](VRExportVideoModel& m) { m.setVideoFileNameClip(u"Take 5"); },
       [](DialogRig& r) { EXPECT_EQ(r.dialog->FileNameEdit()->text(), QStringLiteral("Take 5")); }},
      {"40777 format",
       [](VRExportVideoModel& m) {
         // Assigning a field directly announces nothing, so the row sends the notification itself
         // with the field's address. The folder and name rows above use setters, which notify on
         // their own.
         m.ExportVideoTypeFormat = 0;
         m.NotifyDataChanged(&m.ExportVideoTypeFormat);
       },
       [](DialogRig& r) { EXPECT_EQ(r.List(V::kVRFormat)->currentData().toInt(), 0); }},
      {"40778 resolution",
       [](VRExportVideoModel& m) {
         m.ExportVideoResolutionType = 3;
         m.NotifyDataChanged(&m.ExportVideoResolutionType);
       },
       [](DialogRig& r) { EXPECT_EQ(r.List(V::kVRResolution)->currentText(), QStringLiteral("5760x2880")); }},
      {"40779 side-by-side 1920",
       [](VRExportVideoModel& m) {
         // The side-by-side value is an id, not a position: 6 is the entry at index 1.
         m.ExportVideoResolutionSBS = 6;
         m.NotifyDataChanged(&m.ExportVideoResolutionSBS);
       },
       [](DialogRig& r) { EXPECT_EQ(r.List(V::kTheaterResolution)->currentText(), QStringLiteral("1920")); }},
      {"40779 no selection",
       [](VRExportVideoModel& m) {
         // No entry has the id 7, so the list shows no selection and does not fall back to another
         // entry.
         m.ExportVideoResolutionSBS = 7;
         m.NotifyDataChanged(&m.ExportVideoResolutionSBS);
       },
       [](DialogRig& r) { EXPECT_EQ(r.List(V::kTheaterResolution)->currentIndex(), -1); }},
      {"40780 image type",
       [](VRExportVideoModel& m) {
         // Besides its own list, this value has to refill the resolution list, whose sizes depend
         // on it.
         m.ExportVideoImageType = 1;
         m.NotifyDataChanged(&m.ExportVideoImageType);
       },
       [](DialogRig& r) {
         EXPECT_EQ(r.List(V::kVRImageType)->currentIndex(), 1);
         EXPECT_EQ(r.List(V::kVRResolution)->itemText(1), QStringLiteral("8192x8192"));
       }},
      {"40781 2D format",
       [](VRExportVideoModel& m) {
         m.ExportVideoTypeFormat2D = 1;
         m.NotifyDataChanged(&m.ExportVideoTypeFormat2D);
       },
       [](DialogRig& r) { EXPECT_EQ(r.List(V::k2DFormat)->currentData().toInt(), 1); }},
      {"40783 2D resolution",
       [](VRExportVideoModel& m) {
         // An id as well: 10 is 3072x3072 under 2D image type 0.
         m.ExportVideoResolution2D = 10;
         m.NotifyDataChanged(&m.ExportVideoResolution2D);
       },
       [](DialogRig& r) { EXPECT_EQ(r.List(V::k2DResolution)->currentText(), QStringLiteral("3072x3072")); }},
      {"40787 theater mode",
       [](VRExportVideoModel& m) {
         // Mode 1 swaps the theater formats for the shorter table without a second group. Code 3
         // is in both tables, so it stays selected through the refill.
         m.ExportVideoMode3DTheater = 1;
         m.NotifyDataChanged(&m.ExportVideoMode3DTheater);
       },
       [](DialogRig& r) {
         EXPECT_EQ(r.List(V::kTheaterMode)->currentIndex(), 1);
         EXPECT_EQ(ItemData(r.List(V::kTheaterFormat)), (std::vector<int>{H, 2, 3}));
         EXPECT_EQ(r.List(V::kTheaterFormat)->currentData().toInt(), 3);
       }},
      {"40788 theater format changes nothing",
       [](VRExportVideoModel& m) {
         // Code 0 is in the list and could be selected, so the unchanged 3 shows that the dialog
         // leaves this notification alone.
         m.ExportVideoTypeTheater = 0;
         m.NotifyDataChanged(&m.ExportVideoTypeTheater);
       },
       [](DialogRig& r) { EXPECT_EQ(r.List(V::kTheaterFormat)->currentData().toInt(), 3); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DialogRig rig;
    // Code 3 is not the first entry, so keeping the selection can be told from falling back to
    // code 2.
    rig.Model().ExportVideoTypeTheater = 3;
    // Kind 2 in VR hides the 2D lists, yet they are loaded and follow the model too, as the 2D
    // rows show.
    rig.Open(2);
    row.change(rig.Model());
    // Notifications are posted, so the controls still have their old values until the loop has
    // turned.
    Deliver();
    row.expect(rig);
  }
}

// Headings and encoder flags shift the positions, so tests look an entry up by its code. The
// result is -1 if the code is not listed.
int IndexOf(const QComboBox* list, int data) { return list->findData(data); }

// Shows which choices survive Cancel. The picks before the first check fall in two groups: those
// the model holds right away, and those that stay in the controls until Export and are lost here.
TEST(ExportDialogModel, ListsWrittenAtOnceKeepTheirValueAfterCancel) {
  using V = VR_UI_ExportVideo;
  DialogRig rig;
  rig.OneClip();
  rig.app->menuModel->processor = 1;
  VRExportVideoModel& m = rig.Model();
  m.ExportVideoTypeFormat = 2;
  m.ExportVideoTypeFormat2D = 2;
  m.ExportVideoTypeTheater = 2;
  m.ExportVideoResolutionType = 1;
  VR_UI_ExportVideo& d = rig.Open(2);
  // Written at once.
  Pick(rig.List(V::kVRImageType), 1);
  Pick(rig.List(V::kVRResolution), 2);
  Pick(rig.List(V::kTheaterMode), 1);
  // Looked up after the mode was changed, since that change refills this list.
  Pick(rig.List(V::kTheaterFormat), IndexOf(rig.List(V::kTheaterFormat), 3));
  Pick(rig.List(V::k2DImageType), 1);
  Pick(rig.List(V::k2DResolution), 2);
  // Only at Export.
  Pick(rig.List(V::kVRFormat), IndexOf(rig.List(V::kVRFormat), 0));
  Pick(rig.List(V::k2DFormat), IndexOf(rig.List(V::k2DFormat), 1));
  Pick(rig.List(V::kTheaterResolution), 1);
  d.FileNameEdit()->setText(QStringLiteral("Renamed"));
  // Position 1 under image type 1 is 8192x8192, which allows upscaling, so the click below can
  // tick the box. It also replaces the 2 picked earlier, so the model ends at 1.
  Pick(rig.List(V::kVRResolution), 1);
  QTest::mouseClick(d.UpscaleBox(), Qt::LeftButton);
  ASSERT_EQ(d.UpscaleState(), 1);

  d.CancelButton()->click();
  EXPECT_TRUE(d.IsFinished());
  EXPECT_EQ(m.ExportVideoImageType, 1);
  EXPECT_EQ(m.ExportVideoResolutionType, 1);
  EXPECT_EQ(m.ExportVideoMode3DTheater, 1);
  EXPECT_EQ(m.ExportVideoTypeTheater, 3);
  EXPECT_EQ(m.ExportVideoImageType2D, 1);
  EXPECT_EQ(m.ExportVideoResolution2D, 2);
  EXPECT_EQ(m.ExportVideoTypeFormat, 2);
  EXPECT_EQ(m.ExportVideoTypeFormat2D, 2);
  // The pick at index 1 would have stored 6; the 5 from before is still there.
  EXPECT_EQ(m.ExportVideoResolutionSBS, 5);
  EXPECT_EQ(m.VideoFileNameClip, u"A001.MP4");  // as the controller put it
  // Ticked on screen but not written, since nothing was exported.
  EXPECT_FALSE(m.ExportVideoDLUpscale);
  EXPECT_EQ(m.VideoSelecFolder, U16(rig.out));
}

// A refused export still leaves the dialog's values in the model, because they are written before
// the controller makes its checks.
TEST(ExportDialogModel, ExportWritesTheRestFirst) {
  using V = VR_UI_ExportVideo;
  DialogRig rig;
  rig.OneClip();
  VRExportVideoModel& m = rig.Model();
  m.ExportVideoResolutionSBS = 7;  // no selection in the side-by-side list
  VR_UI_ExportVideo& d = rig.Open(2);
  EXPECT_EQ(d.FileNameEdit()->text(), QStringLiteral("A001"));
  EXPECT_TRUE(d.FileNameEdit()->isEnabled());
  ASSERT_EQ(rig.List(V::kTheaterResolution)->currentIndex(), -1);
  Pick(rig.List(V::kVRFormat), IndexOf(rig.List(V::kVRFormat), 0));
  Pick(rig.List(V::k2DFormat), IndexOf(rig.List(V::k2DFormat), 1));
  d.FileNameEdit()->setText(QStringLiteral("Renamed"));
  const std::string gone = rig.root + "/gone";
  // Set by code and not typed, so the dialog's own folder check does not step in and the refusal
  // comes from the controller.
  d.FolderEdit()->setText(QString::fromStdString(gone));
  d.ExportButton()->click();  // refused: the folder is missing
  EXPECT_EQ(rig.messages, std::vector<int>{15});
  EXPECT_FALSE(d.IsFinished());
  EXPECT_EQ(m.ExportVideoTypeFormat, 0);
  EXPECT_EQ(m.ExportVideoTypeFormat2D, 1);
  // With no entry selected there is nothing to write, and the model keeps its 7.
  EXPECT_EQ(m.ExportVideoResolutionSBS, 7);
  EXPECT_EQ(m.VideoFileNameClip, u"Renamed");
  EXPECT_EQ(m.VideoSelecFolder, U16(gone));
  EXPECT_EQ(rig.mainWindowShown, 1);  // shown in every case

  // Once an entry is selected the next export does write it: index 1 stores 6.
  Pick(rig.List(V::kTheaterResolution), 1);
  d.ExportButton()->click();
  EXPECT_EQ(m.ExportVideoResolutionSBS, 6);
}

TEST(ExportDialogModel, TwoClipsDisableTheNameAndExportAnEmptyName) {
  DialogRig rig;
  rig.TwoClips();
  VR_UI_ExportVideo& d = rig.Open(2);
  EXPECT_FALSE(d.FileNameEdit()->isEnabled());
  EXPECT_TRUE(d.FileNameEdit()->text().isEmpty());
  // The model has a name although the field is empty, so the dialog must not show it when several
  // clips are selected.
  EXPECT_FALSE(rig.Model().VideoFileNameClip.empty());  // the controller's pick
  d.FolderEdit()->setText(QString::fromStdString(rig.root + "/gone"));
  d.ExportButton()->click();
  // Export writes the field as it is, so the empty text replaces the name the model had.
  EXPECT_EQ(rig.Model().VideoFileNameClip, u"");
}

TEST(ExportDialogFolders, TheFolderCheckerAnswersAsTheSharedCheck) {
  DialogRig rig;
  // Make without Initialize: the checks work before the dialog has been set up.
  VR_UI_ExportVideo& d = rig.Make();
  IFolderChecker& checker = d;
  const std::u16string folder = U16(rig.out);
  const std::u16string gone = U16(rig.root + "/gone");
  struct Row {
    std::u16string path;
    bool valid;
  } rows[] = {{u"", false}, {folder, true}, {gone, false}};
  for (const Row& row : rows) {
    // The parent window may be null, and both functions must give the same answer for an empty, an
    // existing and a missing folder.
    EXPECT_EQ(checker.IsValidFolder(nullptr, row.path), row.valid) << exporttest::Utf8(row.path);
    EXPECT_EQ(checker.IsValidFolderToo(nullptr, row.path), row.valid) << exporttest::Utf8(row.path);
  }
  EXPECT_TRUE(checker.CheckFolderAndWarn(nullptr, folder));  // usable: no message
  EXPECT_FALSE(checker.CheckFolderAndWarn(nullptr, u""));    // empty: refused before any check
}

// Keeps the text of every message the dialog itself shows.
struct RecordingPresenter final : VRMessagePresenter {
  // Records the text and returns at once, so a message cannot stop the test waiting for a click.
  int Present(VRMessageDialog& dialog) override {
    shown.push_back(dialog.MessageText());
    return 1;
  }
  std::vector<QString> shown;
};

TEST(ExportDialogFolders, ATypedFolderIsCheckedWhenTheExportStarts) {
  // The folder field takes typing; what was typed passes the checks a
  // picked folder does before the export's own, a set text only the
  // export's own.
  struct Row {
    const char* name;
    std::string text;
    bool typed;
    std::vector<int> dialogMessages;      // 15 is the only one
    std::vector<int> controllerMessages;  // the export's own checks
  };
  // Supplies the paths for the table and lives through the loop, so the folder of the usable row
  // exists when its turn comes.
  DialogRig probe;
  const std::vector<Row> rows = {
      {"empty", "", true, {15}, {}},
      {"relative", "out", true, {15}, {}},
      {"missing", probe.root + "/gone", true, {15}, {}},
      {"usable", probe.out, true, {}, {}},
      {"missing, set by the model", probe.root + "/gone", false, {}, {15}},
  };
  for (const Row& row : rows) {
    auto presenter = std::make_shared<RecordingPresenter>();
    // The presenter is shared by the program, so it is put in place before the dialog is made and
    // taken out again at the end of each row.
    SetMessagePresenter(presenter);
    DialogRig rig;
    rig.OneClip();
    VR_UI_ExportVideo& d = rig.Open(2);
    QLineEdit* folder = d.FolderEdit();
    EXPECT_TRUE(folder->isEnabled()) << row.name;
    // Taken after opening and before the field is touched, to prove later that a refused folder
    // did not reach the model.
    const std::u16string before = rig.Model().VideoSelecFolder;
    if (row.typed) {
      // Real key input makes a QLineEdit emit textEdited and mark itself modified, while setText
      // does neither. That is how the two kinds of row differ.
      folder->setFocus();
      folder->selectAll();
      // For the empty row this deletion is the whole edit, since keyClicks then sends nothing.
      QTest::keyClick(folder, Qt::Key_Delete);
      QTest::keyClicks(folder, QString::fromStdString(row.text));
    } else {
      folder->setText(QString::fromStdString(row.text));
    }
    d.ExportButton()->click();
    std::vector<QString> expected;
    // The table holds message numbers but the presenter records texts, so each number is turned
    // into the text expected for it.
    for (const int n : row.dialogMessages) {
      (void)n;
      expected.push_back(Text(9066));
    }
    EXPECT_EQ(presenter->shown, expected) << row.name;
    // The two sources exclude each other in these rows: a typed folder the dialog refuses does not
    // reach the controller's check.
    EXPECT_EQ(rig.messages, row.controllerMessages) << row.name;
    if (!row.dialogMessages.empty()) {
      EXPECT_EQ(rig.Model().VideoSelecFolder, before) << row.name << ": a refused folder is not stored";
      EXPECT_FALSE(d.IsFinished()) << row.name;
    } else {
      // Also holds for the missing folder set by code: it is stored first and then refused by the
      // controller.
      EXPECT_EQ(rig.Model().VideoSelecFolder, U16(row.text)) << row.name;
    }
    SetMessagePresenter(nullptr);
  }
}

}  // namespace
}  // namespace dialogtest
