// The Tab cycle through the panes' controls, and panes registered by name
// in place of the placeholders.
#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/clips/VRThumbnailThread.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/tests/mainframe/MainFrameFixture.h"

using namespace mainframe_test;

namespace {

// A pane with named buttons, some greyed or hidden, in its Tab order.
class ButtonPane final : public QWidget, public VRFocusCyclePaneIF, public VRCategoryListPaneIF {
 public:
  ButtonPane(QWidget* parent, const std::vector<std::string>& names, std::vector<std::string>& log)
      : QWidget(parent), log_(log) {
    auto* layout = new QVBoxLayout(this);
    for (const std::string& name : names) {
      auto* button = new QPushButton(QString::fromStdString(name), this);
      button->setObjectName(QString::fromStdString(name));
      button->setEnabled(name.find("grey") == std::string::npos);
      if (name.find("hidden") != std::string::npos) button->setVisible(false);
      layout->addWidget(button);
      buttons_.push_back(button);
    }
  }
  std::vector<QWidget*> FocusCycleControls() override { return buttons_; }
  void HandleThumbnailCreated(const std::u16string& path, std::int32_t value) override {
    log_.push_back("thumbnail(" + U8(path) + "," + std::to_string(value) + ")");
  }
  void HandleThumbnailRecord(const VRThumbnailCreatedRecord& record) override {
    log_.push_back("thumbnail(" + U8(record.path) + "," + std::to_string(record.key) + ",index " +
                   std::to_string(record.listIndex) + (record.pathHash == VRClipPathHash(record.path) ? ",hash)" : ")"));
  }
  void HandleStabParamGenerated(const VRMainWindowRecord&) override {}
  void SelectInitialEntry(std::int32_t index) override { log_.push_back("select(" + std::to_string(index) + ")"); }
  void SetKeysLocked(bool) override {}

 private:
  std::vector<QWidget*> buttons_;
  std::vector<std::string>& log_;
};

class FocusCycle : public ::testing::Test {
 protected:
  FocusCycle() {
    Register(VRFramePane::CategoryList, {"list"});
    Register(VRFramePane::ViewControl, {"play", "grey-stop", "seek"});
    Register(VRFramePane::Setting, {"hidden-raw", "parallax"});
    Register(VRFramePane::Header, {"video", "image"});
  }
  ~FocusCycle() override {
    for (std::string_view name : kVRFramePaneNames) VRPaneFactory::Instance().Register(name, {});
  }
  void Register(VRFramePane pane, std::vector<std::string> names) {
    VRPaneFactory::Instance().Register(VRFramePaneName(pane), [this, names](const VRPaneContext& context) {
      return new ButtonPane(context.parent, names, selects);
    });
  }
  std::string Focused(VRMainFrame& frame) {
    QWidget* focused = frame.focusWidget();
    return focused ? focused->objectName().toStdString() : "";
  }

  std::vector<std::string> selects;
};

}  // namespace

TEST_F(FocusCycle, TabWalksThePanesInOrderSkippingGreyedAndHiddenControlsAndWraps) {
  FrameWorld world;
  world.frame->show();
  Deliver();
  EXPECT_NE(dynamic_cast<ButtonPane*>(world.frame->Pane(VRFramePane::Setting)), nullptr);
  // Nothing focused yet: the walk starts at the first control.
  if (QWidget* focused = world.frame->focusWidget()) focused->clearFocus();
  std::vector<std::string> walk;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(world.frame->RouteShortcutKey(false));
    walk.push_back(Focused(*world.frame));
  }
  EXPECT_EQ(walk, (std::vector<std::string>{"list", "play", "seek", "parallax", "video", "image", "list"}));
  // Entering the clip list selects its first entry.
  EXPECT_EQ(selects, (std::vector<std::string>{"select(0)", "select(0)"}));

  walk.clear();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(world.frame->RouteShortcutKey(true));
    walk.push_back(Focused(*world.frame));
  }
  EXPECT_EQ(walk, (std::vector<std::string>{"image", "video", "parallax"}));
}

// Qt moves the focus on by the same road when the focused control is
// greyed or hidden (the settings pane's controls while an export runs).
// That is no Tab of the user's: the focus reaches the clip list without
// selecting its first entry, which would change the selection under a
// running export.
TEST_F(FocusCycle, AFocusedControlThatGoesMovesTheFocusOnWithoutSelectingAClip) {
  struct Case {
    const char* what;
    void (*leave)(QWidget&);
  };
  const Case cases[] = {
      {"greyed", [](QWidget& w) { w.setEnabled(false); }},
      {"hidden", [](QWidget& w) { w.setVisible(false); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameWorld world;
    world.frame->show();
    Deliver();
    auto* image = world.frame->findChild<QWidget*>("image");
    ASSERT_NE(image, nullptr);
    image->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(Focused(*world.frame), "image");
    selects.clear();
    c.leave(*image);
    EXPECT_EQ(Focused(*world.frame), "list");
    EXPECT_TRUE(selects.empty()) << selects.front();
    // The user's own Tab into the list still selects its first entry.
    world.frame->findChild<QWidget*>("video")->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(world.frame->RouteShortcutKey(false));
    EXPECT_EQ(Focused(*world.frame), "list");
    EXPECT_EQ(selects, (std::vector<std::string>{"select(0)"}));
  }
}

TEST_F(FocusCycle, WithNothingFocusableThereIsNoCycle) {
  for (std::string_view name : kVRFramePaneNames) VRPaneFactory::Instance().Register(name, {});
  FrameWorld world;
  world.frame->show();
  Deliver();
  EXPECT_FALSE(world.frame->RouteShortcutKey(false));
  EXPECT_NE(dynamic_cast<VRPanePlaceholder*>(world.frame->Pane(VRFramePane::Header)), nullptr);
}

TEST(PaneFactory, AMakerThatMakesNothingLeavesThePlaceholder) {
  VRPaneFactory factory;
  EXPECT_FALSE(factory.IsRegistered("MovieView"));
  factory.Register("MovieView", [](const VRPaneContext&) -> QWidget* { return nullptr; });
  EXPECT_TRUE(factory.IsRegistered("MovieView"));
  QWidget parent;
  std::unique_ptr<QWidget> pane(factory.Make("MovieView", VRPaneContext{nullptr, &parent}));
  pane.release();  // owned by the parent
  EXPECT_EQ(parent.findChildren<VRPanePlaceholder*>().size(), 1);
  factory.Register("MovieView", {});
  EXPECT_FALSE(factory.IsRegistered("MovieView"));
}

TEST_F(FocusCycle, ThumbnailsReachTheRegisteredClipListPane) {
  FrameWorld world;
  // The whole record, with the clip's list index and its path's hash.
  auto record = std::make_unique<VRThumbnailCreatedRecord>(VRThumbnailCreatedRecord::For(u"/work/clips/a.MP4", 42, 3));
  ASSERT_TRUE(world.poster->Post(world.frame->Window(), kVRMsgThumbnail, 0, 0, hlx::ui::Payload(std::move(record))));
  Deliver();
  EXPECT_EQ(selects, std::vector<std::string>{"thumbnail(/work/clips/a.MP4,42,index 3,hash)"});
}
