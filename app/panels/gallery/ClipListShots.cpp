// The clip list pane for the gallery: eight movies of the working folder
// in the thumbnail grid with two of them selected, and the same clips in
// the list view, each row with its stabilisation, file-kind and lens icons.
#include "app/panels/ClipListStandIns.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <memory>

namespace {

void Deliver() {
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
}

std::vector<MediaFileInfo> GalleryClips() {
  struct Clip {
    const char16_t* name;
    std::int32_t kind, category, status;
  };
  const Clip clips[] = {
      {u"A001C001_240512_R1KM.MP4", kClipKindMP4Movie, 1, 13},
      {u"A001C002_240512_R1KM.MP4", kClipKindMP4Movie, 1, 14},
      {u"A001C003_240512_R1KM.KRX", kClipKindRawMovie, 1, -1},
      {u"A001C004_240512_R1KM.MP4", kClipKindMP4Movie, 1, 7},
      {u"A001C005_240512_R1KM.MP4", kClipKindMP4Movie, 3, -2},
      {u"A001C006_240512_R1KM.KRX", kClipKindRawMovie, 1, 0},
      {u"A001C007_240512_R1KM.MP4", kClipKindMP4Movie, 1, 12},
      {u"A001C008_240512_R1KM.MP4", kClipKindMP4Movie, 1, -1},
  };
  std::vector<MediaFileInfo> list;
  for (const Clip& c : clips) {
    MediaFileInfo info;
    info.fileName = c.name;
    info.kind = c.kind;
    info.clipCategory = c.category;
    info.stabStatus = c.status;
    list.push_back(info);
  }
  return list;
}

bool Render(const QString& file, bool rows) {
  auto poster = std::make_shared<hlx::ui::Poster>();
  hlx::ui::SetMessagePoster(poster);
  bool saved = false;
  {
    AppModel app;
    app.FolderSelectPath = u"/clips";
    CategorizeListModel& lists = *app.categorizeListModel;
    auto control =
        std::make_shared<VRSelectOnlyClipListControl>([&lists](std::int32_t index) { lists.setFileSelectedIndex(index); });
    // The cells filled as the clip list controller does.
    control->delegate = std::make_shared<VRShownListCells>(&lists.listMP4, true);
    VRCategoryListPanel pane;
    // 300 x 520 at 96 dpi, scaled as the program's panes are.
    const double sx = hlx::ui::Dpi()->HorizontalFactor();
    const double sy = hlx::ui::Dpi()->VerticalFactor();
    pane.resize(static_cast<int>(300 * sx + 0.5), static_cast<int>(520 * sy + 0.5));
    pane.show();
    VRCategoryListSides sides;
    Qt::KeyboardModifiers held;
    sides.keyboardModifiers = [&held] { return held; };
    pane.BindModels(&app, control, sides);
    Deliver();
    lists.setMovieList(GalleryClips());
    lists.updateListMP4({});
    Deliver();
    pane.SelectListRow(1);
    held = Qt::ControlModifier;
    pane.SelectListRow(3);
    if (rows) {
      pane.OnBnClickedListView();
    } else {
      // The grid shows the model's selection as the view tab would.
      auto set = CUMutableIndexSet::Create();
      for (std::int32_t i : lists.selection) set->AddIndex(i);
      pane.CellView()->SetCurrentIndex(lists.fileSelectedIndex);
      pane.CellView()->SetSelectedIndexes(set);
    }
    Deliver();
    const QImage shot = pane.grab().toImage();
    saved = !shot.isNull() && shot.save(file, "PNG");
    pane.UnbindModels();
  }
  hlx::ui::SetMessagePoster(nullptr);
  return saved;
}

}  // namespace

bool RenderClipListThumbnails(const QString& file) { return Render(file, false); }
bool RenderClipListRows(const QString& file) { return Render(file, true); }
