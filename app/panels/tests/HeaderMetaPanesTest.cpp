// The pane factory makes the real header and metadata panes by their
// names once they are registered, bound to the given controller.
#include "app/panels/VRHeaderMetaPanes.h"
#include "app/panels/VRHeaderPanel.h"
#include "app/panels/VRMetaDataPanel.h"
#include "app/panels/tests/HeaderMetaTestSupport.h"
#include "app/shell/seams/VRMainFramePanes.h"
#include "app/ui/BaseListView.h"

#include <gtest/gtest.h>

namespace {

TEST(HeaderMetaPanes, TheFactoryMakesBothPanesByNameInsteadOfPlaceholders) {
  ShellFixture f;
  VRPaneFactory& factory = VRPaneFactory::Instance();
  RegisterHeaderAndMetaDataPanes();
  RegisterHeaderAndMetaDataPanes();
  QWidget splitter;
  std::unique_ptr<QWidget> header(factory.Make("HeaderPanel", VRPaneContext{f.control.get(), &splitter}));
  std::unique_ptr<QWidget> meta(factory.Make("MetaDataPanel", VRPaneContext{f.control.get(), &splitter}));
  ASSERT_NE(dynamic_cast<VRHeaderPanel*>(header.get()), nullptr);
  ASSERT_NE(dynamic_cast<VRMetaDataPanel*>(meta.get()), nullptr);
  EXPECT_EQ(header->parentWidget(), &splitter);
  EXPECT_NE(VRPaneAs<VRMetaDataPaneIF>(meta.get()), nullptr);
  EXPECT_NE(VRPaneAs<VRFocusCyclePaneIF>(header.get()), nullptr);
  EXPECT_EQ(f.control->metaDataController->view, dynamic_cast<BaseViewModel*>(meta.get()));
  // The frame binds the panes again after making them; that is harmless.
  dynamic_cast<BaseViewModel*>(header.get())->AttachModels(f.control.get());
  f.Notify(*f.app, f.app->CurrentMode, kVRImageMode);
  EXPECT_TRUE(dynamic_cast<VRHeaderPanel*>(header.get())->m_btnImageMode->SelectedFlag());
  EXPECT_EQ(dynamic_cast<VRMetaDataPanel*>(meta.get())->List()->RowCount(), 9);
  factory.Register("HeaderPanel", nullptr);
  factory.Register("MetaDataPanel", nullptr);
}

}  // namespace
