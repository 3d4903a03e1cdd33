// The movie view as the main frame's pane: registered under its name, made
// with the program's player and texts, and reachable from the application
// control as the window the rendered stills go to.
#include <QLabel>

#include "app/playback/tests/view/ViewFakes.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/program/CMovieViewPane.h"

namespace hlx::playback::viewtest {
namespace {

TEST(MovieViewPane, IsRegisteredAndMadeWithTheProgramsServices) {
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  auto poster = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster);
  {
    std::unique_ptr<AppModel> app = MakeBareAppModel();
    VRServiceManager services;
    VRAppControl control(app.get(), &services, VRAppControlNeighbours{});
    RegisterMovieViewPane();
    ASSERT_TRUE(VRPaneFactory::Instance().IsRegistered("MovieView"));

    QWidget parent;
    QWidget* pane = VRPaneFactory::Instance().Make("MovieView", VRPaneContext{&control, &parent});
    auto* view = dynamic_cast<CMovieView*>(pane);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(pane->parentWidget(), &parent);
    EXPECT_NE(VRPaneAs<VRMovieViewPaneIF>(pane), nullptr) << "the frame hands it the stabilisation records";
    ASSERT_TRUE(control.movieViewWindowOf);
    EXPECT_EQ(control.movieViewWindowOf(), view->Window());
    EXPECT_NE(view->Window(), hlx::ui::kNoWindow);
    EXPECT_EQ(control.viewController->movieView, view);

    // The corner labels take the UI texts of the text library.
    parent.resize(800, 500);
    view->resize(800, 500);
    parent.show();
    view->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(LoadResString(9303), u"L");
    EXPECT_EQ(view->LeftLabel()->text(), QStringLiteral("L"));
    EXPECT_EQ(view->RightLabel()->text(), QStringLiteral("R"));

    delete pane;
    EXPECT_EQ(control.movieViewWindowOf(), hlx::ui::kNoWindow) << "a view that went is no window";
  }
  hlx::ui::SetMessagePoster(nullptr);
}

}  // namespace
}  // namespace hlx::playback::viewtest
