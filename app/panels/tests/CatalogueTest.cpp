// The settings content's controls after the first set-up: kind, text,
// images per state key, start state, visibility and enabling, the slider
// ranges, the dialog font and the tooltips, read from one table of ids.
#include "app/panels/tests/PanelsTestSupport.h"
#include "app/ui/VRPaintHelpers.h"
#include "app/ui/VRRadioButton.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"
#include "platform/ui/Fonts.h"

#include <QComboBox>

#include <set>

#include <gtest/gtest.h>

namespace {

using Kind = VRSettingControlKind;

// One row for a control in its state right after construction. The meaning of `state` depends on
// `kind`, and fields that a kind has no use for are not compared: the text of a button, radio or
// slider row and the state of a label or edit row are fillers.
struct Expected {
  std::int32_t id;
  Kind kind;
  const char* text;  // labels: the window text; combos: the items joined by "|"
  bool visible;
  bool enabled;
  int state;  // buttons: state key; radios: 1 checked; sliders: position; combos: current item
  // Only slider rows set this. {1202, kSlider, "", true, false, 200, 400} expects position 200 in
  // a range of 400; a slider row that left it out would be compared with -1.
  int max = -1;  // sliders
};

// The library's wording of the texts the catalogue names.
const Expected kExpected[] = {
    {9905, Kind::kLabel, "Output format", true, true, 0},
    {9938, Kind::kPushButton, "", false, true, 0},
    {9980, Kind::kPushButton, "", false, true, 1},
    {1041, Kind::kPushButton, "", true, true, 1},
    {1042, Kind::kPushButton, "", true, true, 1},
    {9635, Kind::kCheckBox, "", true, true, 1},
    {9908, Kind::kLabel, "Trimming", false, true, 0},
    {1043, Kind::kCombo, "16:9|8:9|None", false, true, 0},
    {9981, Kind::kCombo, "16:9|4:3|9:16|Full frame", false, true, 0},
    {1044, Kind::kCheckBox, "", false, true, 1},
    {9909, Kind::kLabel, "Lens mask (side by side)", false, true, 0},
    {1236, Kind::kCheckBox, "", true, true, 1},
    {9927, Kind::kCheckBox, "", true, true, 0},
    {9928, Kind::kLabel, "Automatic tilt correction", true, true, 0},
    {9930, Kind::kLabel, "Automatic roll correction", true, true, 0},
    {1202, Kind::kSlider, "", true, false, 200, 400},
    {1200, Kind::kSlider, "", true, false, 200, 400},
    {1204, Kind::kSlider, "", true, false, 200, 400},
    {1206, Kind::kEdit, "0.0", true, false, 0},
    {1207, Kind::kEdit, "0.0", true, false, 0},
    {9702, Kind::kCheckBox, "", true, true, 0},
    {9754, Kind::kRadio, "", false, true, 1},
    {9755, Kind::kRadio, "", false, true, 0},
    {9729, Kind::kRadio, "", true, true, 1},
    {9728, Kind::kRadio, "", true, true, 0},
    {9701, Kind::kLabel, "Smooth", true, true, 0},
    {9711, Kind::kLabel, "Strong", true, true, 0},
    {9506, Kind::kCheckBox, "", false, true, 1},
    {9513, Kind::kCombo, "Kinora Gamut|BT.2020|DCI-P3|BT.709", false, true, 0},
    {9514, Kind::kCombo, "", false, true, -1},
    {9512, Kind::kCombo, "As shot|Click white balance|Custom", false, true, 0},
    {9604, Kind::kCombo, "As shot|Custom", false, true, 0},
    {9501, Kind::kSlider, "", false, true, 50, 130},
    {9500, Kind::kSlider, "", false, false, 50, 200},
    {9505, Kind::kSlider, "", false, false, 50, 600},
    {9602, Kind::kSlider, "", false, true, 0, 30},
    {9611, Kind::kSlider, "", false, true, 0, 3},
    {9603, Kind::kReadOnlyEdit, "", false, true, 0},
    {9605, Kind::kLabel, "Sharpness", false, true, 0},
    {9609, Kind::kLabel, "Noise reduction", false, true, 0},
    {9703, Kind::kCheckBox, "", false, true, 1},
};

// Builds fresh content for each test, so a control changed by one test cannot affect the next.
class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { at = std::make_unique<ContentAt>(1.0, 300, 600); }
  // The font source is set on the class, not on one content object, so it would outlive the test
  // that replaced it. TearDown also runs after a failed ASSERT, so the reset happens on that path
  // too.
  void TearDown() override { CDlgScrollable::SetMenuFontSource({}); }
  CDlgScrollable& content() { return *at->content; }
  std::unique_ptr<ContentAt> at;
};

// Checks the number in both directions: from id to widget through Control, and from widget back to
// id through ControlIdOf. FindChildControl, searching from the parent, must end at the same
// widget.
TEST_F(Catalogue, EveryIdIsOneControlOfItsKindCarryingItsNumber) {
  std::set<std::int32_t> ids;
  for (const CDlgScrollable::ControlEntry& entry : CDlgScrollable::Catalogue()) {
    // insert reports false for an id that is already in the set, which is how a duplicate entry
    // shows up.
    EXPECT_TRUE(ids.insert(entry.id).second) << entry.id << " twice";
    QWidget* w = content().Control(entry.id);
    ASSERT_NE(w, nullptr) << entry.id;
    EXPECT_EQ(ControlIdOf(w), entry.id);
    EXPECT_EQ(FindChildControl(&content(), entry.id), w);
  }
  // A control added to or removed from the catalogue has to change this total as well.
  EXPECT_EQ(ids.size(), 94u);  // 44 on the video page, 50 on the development page
  // Every control stands in one of the two layout tables, once.
  std::set<std::int32_t> placed;
  // Both tables feed one set, so an id fails here whether it is repeated within a table or shared
  // between the two.
  for (auto rows : {CDlgScrollable::VideoLayout(), CDlgScrollable::DevelopmentLayout()})
    for (const CDlgScrollable::LayoutRow& row : rows) EXPECT_TRUE(placed.insert(row.id).second) << row.id;
  // Set equality covers both directions: a control without a layout row fails, and so does a row
  // whose id has no control.
  EXPECT_EQ(placed, ids);
}

TEST_F(Catalogue, ControlsAfterTheFirstSetUp) {
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(e.id);
    const CDlgScrollable::ControlEntry* entry = CDlgScrollable::FindEntry(e.id);
    ASSERT_NE(entry, nullptr);
    // The casts in the switch go by the row's kind, so they rely on it matching the widget that
    // was really created.
    EXPECT_EQ(entry->kind, e.kind);
    QWidget* w = content().Control(e.id);
    // Qt reports a widget as visible only when its ancestors are shown too, so the rows with
    // `true` need the content itself to be on screen. Likewise, a disabled parent would make every
    // child read as disabled.
    EXPECT_EQ(w->isVisible(), e.visible);
    EXPECT_EQ(w->isEnabled(), e.enabled);
    switch (e.kind) {
      case Kind::kLabel:
        EXPECT_EQ(static_cast<VRBaseLabel*>(w)->text().toStdString(), e.text);
        break;
      case Kind::kPushButton:
      case Kind::kCheckBox:
        EXPECT_EQ(static_cast<BaseButton*>(w)->ImageState(), static_cast<std::uint32_t>(e.state));
        break;
      case Kind::kEdit:
      case Kind::kReadOnlyEdit:
        EXPECT_EQ(static_cast<VRBaseEditbox*>(w)->text().toStdString(), e.text);
        // Both edit kinds share this branch; the flag must be set for kReadOnlyEdit and clear for
        // kEdit.
        EXPECT_EQ(static_cast<VRBaseEditbox*>(w)->isReadOnly(), e.kind == Kind::kReadOnlyEdit);
        break;
      case Kind::kSlider:
        EXPECT_EQ(static_cast<VRSlider*>(w)->GetPosition(), e.state);
        EXPECT_EQ(static_cast<VRSlider*>(w)->GetRange(), e.max);
        break;
      // The items are joined in list order, so a reordered list fails as well as a missing item.
      // Combo 9514 starts without items: the join gives "" and Qt's current index is -1. The
      // braces keep the locals out of the radio case that follows.
      case Kind::kCombo: {
        auto* combo = static_cast<QComboBox*>(w);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        EXPECT_EQ(items.join(QLatin1Char('|')).toStdString(), e.text);
        EXPECT_EQ(combo->currentIndex(), e.state);
        break;
      }
      case Kind::kRadio:
        EXPECT_EQ(static_cast<VRRadioButton*>(w)->isChecked(), e.state == 1);
        break;
    }
  }
}

TEST_F(Catalogue, LabelsStartDimmedAndCarryTheirOwnBackground) {
  for (const CDlgScrollable::ControlEntry& entry : CDlgScrollable::Catalogue()) {
    if (entry.kind != Kind::kLabel) continue;
    auto* label = content().ControlAs<VRBaseLabel>(entry.id);
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->IsHighlighted()) << entry.id;
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(153, 153, 153)) << entry.id;
    EXPECT_FALSE(label->text().isEmpty()) << entry.id << " has no text in the library";
  }
}

TEST_F(Catalogue, ButtonsHoldTheImageSetsOfTheirStateKeys) {
  // An empty `disabled` means that the set names no file for that image, as for check box 9635.
  struct Case {
    std::int32_t id;
    std::uint32_t key;
    std::u16string normal;
    std::u16string disabled;
  };
  const Case cases[] = {
      {9938, 0, u"ExportType_2D_180deg_selected_n.png", u"ExportType_2D_180deg_selected_g.png"},
      {1042, 1, u"ExportType_3D_Theater_normal_n.png", u"ExportType_3D_Theater_normal_g.png"},
      {9635, 1, u"CHeckBox_On.tif", u""},
      {9927, 0, u"CHeckBox_Off.tif", u""},
      {9103, 0, u"BtnReset_n.tif", u"BtnReset_g.tif"},
      {9510, 1, u"BtnSpuit_c.tif", u"BtnSpuit_g.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const auto files = CDlgScrollable::ImageFilesOf(*CDlgScrollable::FindEntry(c.id), c.key);
    // Index 0 is the normal image and index 3 the disabled one; the two between them are not
    // compared here.
    EXPECT_EQ(files[0], c.normal);
    EXPECT_EQ(files[3], c.disabled);
  }
  // Every set of every button was loaded from the built images, disabled
  // images included (derived where no file is named), at the button's size.
  for (const CDlgScrollable::ControlEntry& entry : CDlgScrollable::Catalogue()) {
    if (entry.kind != Kind::kPushButton && entry.kind != Kind::kCheckBox) continue;
    auto* button = content().ControlAs<BaseButton>(entry.id);
    const auto keys = CDlgScrollable::ImageKeysOf(entry);
    // Without this check, a button with no keys would skip the loop below and pass with nothing
    // examined.
    EXPECT_FALSE(keys.empty()) << entry.id;
    for (std::uint32_t key : keys) {
      const BaseButton::ImageSet* set = button->Images(key);
      ASSERT_NE(set, nullptr) << entry.id << " key " << key;
      for (const QImage& image : *set) {
        EXPECT_FALSE(image.isNull()) << entry.id << " key " << key;
        EXPECT_EQ(image.size(), button->size()) << entry.id;
      }
    }
    // Three check boxes take their text number from another id: 1236 uses 9305, 9506 uses 9521 and
    // 9702 uses 9701. Any other button uses its own id, and all four states share the one number.
    const std::int32_t number = entry.id == 1236 ? 9305 : entry.id == 9506 ? 9521 : entry.id == 9702 ? 9701 : entry.id;
    EXPECT_EQ(button->StateTextIds(), (std::array<std::int32_t, 4>{number, number, number, number})) << entry.id;
  }
}

TEST_F(Catalogue, TooltipsByIdCutAt79Units) {
  // An empty text means that the id must yield no tooltip.
  const std::pair<std::int32_t, const char*> cases[] = {
      {1041, "3D 180° VR"}, {1042, "3D theater (side by side)"}, {9938, "2D 180°"}, {9980, "2D theater"},
      {9103, "Reset pan"},  {9510, "Pick the white point in the picture"},      {9716, "Reset threshold"},
      {9635, ""},           {9905, ""},                                        {4242, ""},
  };
  for (const auto& [id, text] : cases)
    EXPECT_EQ(QString::fromStdU16String(content().ToolTipTextFor(id)).toStdString(), text) << id;
  // The buttons ask the content for their tooltip.
  auto* button = content().ControlAs<BaseButton>(9105);
  ASSERT_NE(button->tooltipOwner, nullptr);
  // Follows the route from the button: its owner is handed the widget and must find the text for
  // id 9105 from it.
  EXPECT_EQ(button->tooltipOwner->TooltipTextFor(button), u"Reset roll");
}

TEST_F(Catalogue, TheMenuFontOrTheNinePointFallback) {
  // Any label shows the dialog font.
  const QFont shown = content().Control(9305)->font();
  EXPECT_EQ(shown, content().DialogFont());

  // An empty optional stands for a menu font that cannot be obtained. The source is set before the
  // content is constructed, and `fallback` is checked before the source changes again.
  CDlgScrollable::SetMenuFontSource([] { return std::optional<QFont>(); });
  CDlgScrollable fallback;
  // The family is compared with what the same request returns here, so the test does not depend on
  // that font being installed.
  const QFont expected = hlx::ui::DialogFont(QStringLiteral("MS Shell Dlg"), 9, 1.0);
  EXPECT_EQ(fallback.DialogFont().family(), expected.family());
  // Nine points at 96 dots per inch are 9 * 96 / 72 = 12 pixels.
  EXPECT_EQ(fallback.DialogFont().pixelSize(), 12);
  EXPECT_EQ(fallback.Control(9613)->font().pixelSize(), 12);

  // With a font supplied, its family must reach both the dialog font and a control, in place of
  // the fallback.
  CDlgScrollable::SetMenuFontSource([] { return std::optional<QFont>(QFont(QStringLiteral("DejaVu Serif"), 11)); });
  CDlgScrollable menu;
  EXPECT_EQ(menu.DialogFont().family(), QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(menu.Control(9613)->font().family(), QStringLiteral("DejaVu Serif"));
}

}  // namespace
