// The clip list pane with 5,000 clips.
//
// Refill: the pane's refill of both views (the list view's rows and icon
// ids, the grid's prototype cell and reload) for a new list, beside the
// peer that inserts the same 5,000 rows with their icon ids into a list
// view directly. Thumbnails: 5,000 thumbnail events through the pane, each
// the record the thumbnail thread posts (made beforehand, as the thread
// makes it on its own thread), or by path alone; beside the peer that
// writes the same 5,000 states at indices it already knows, in list order,
// and asks the grid for a repaint after each. The pane asks for one repaint
// until the grid's paint begins; no paint runs between the events here, so
// these cases measure a burst of thumbnails between two paints. Each pair
// runs in the same process, one after the other.
#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRThumbnailCreatedRecord.h"
#include "app/panels/ClipListStandIns.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"
#include "app/ui/CUICellViewInternal.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Poster.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kClips = 5000;

QApplication& App() {
  static int argc = 1;
  static char name[] = "panels_cliplist_bench";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* made = new QApplication(argc, argv);
    GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
    VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
    return made;
  }();
  return *app;
}

std::vector<MediaFileInfo> Clips() {
  std::vector<MediaFileInfo> list;
  list.reserve(kClips);
  for (int i = 0; i < kClips; ++i) {
    MediaFileInfo info;
    info.fileName = u"A001C" + QString::number(i).rightJustified(5, u'0').toStdU16String() + u"_240512.MP4";
    info.kind = kClipKindMP4Movie;
    info.clipCategory = 1;
    info.stabStatus = i % 16 - 2;
    list.push_back(info);
  }
  return list;
}

// A bound pane with the 5,000 clips in the model's shown movie list.
struct Pane {
  Pane() {
    App();
    poster = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster);
    app = std::make_unique<AppModel>();
    app->FolderSelectPath = u"/media/card/DCIM";
    clips = Clips();
    app->categorizeListModel->setMovieList(clips);
    app->categorizeListModel->updateListMP4({});
    control = std::make_shared<VRSelectOnlyClipListControl>();
    // Cells left unfilled: the figures are the pane's work alone.
    control->delegate = std::make_shared<VRShownListCells>(&app->categorizeListModel->listMP4, false);
    pane = std::make_unique<VRCategoryListPanel>();
    pane->resize(300, 800);
    pane->show();
    pane->BindModels(app.get(), control, VRCategoryListSides{});
    QCoreApplication::processEvents();
  }
  ~Pane() {
    pane.reset();
    app.reset();
    hlx::ui::SetMessagePoster(nullptr);
  }
  std::shared_ptr<hlx::ui::Poster> poster;
  std::unique_ptr<AppModel> app;
  std::vector<MediaFileInfo> clips;
  std::shared_ptr<VRSelectOnlyClipListControl> control;
  std::unique_ptr<VRCategoryListPanel> pane;
};


void BM_ListViewInsertRows(benchmark::State& state) {
  Pane p;
  BaseListView& list = *p.pane->ListView();
  for (auto _ : state) {
    list.vrStatusKeys.clear();
    list.fileTypeKeys.clear();
    list.lensTypeKeys.clear();
    list.model()->removeRows(0, list.model()->rowCount());
    list.setUpdatesEnabled(false);
    for (const MediaFileInfo& clip : p.clips) {
      list.InserRow({clip.fileName, std::u16string()});
      list.vrStatusKeys.push_back(clip.stabStatus);
      list.fileTypeKeys.push_back(clip.kind);
      list.lensTypeKeys.push_back(clip.clipCategory);
    }
    list.setUpdatesEnabled(true);
    benchmark::DoNotOptimize(list.RowCount());
  }
  state.counters["rows"] = list.RowCount();
}

void BM_PaneRefillBothViews(benchmark::State& state) {
  Pane p;
  for (auto _ : state) {
    p.pane->ReloadThumbnailCells(p.clips);
    p.pane->UpdateCategorizeList(p.clips);
    benchmark::DoNotOptimize(p.pane->ListView()->RowCount());
  }
  if (p.pane->ListView()->RowCount() != kClips || p.pane->CellView()->Engine()->CellCount() != kClips)
    state.SkipWithError("the views were not filled");
}

// The thumbnail cases and their peer share one pane, filled once: the cost
// of the grid's repaint request depends on where Qt's objects of a pane lie
// in memory, and differed by up to a fifth between panes made one after the
// other.
Pane& ThumbnailPane() {
  static Pane* made = [] {
    auto* pane = new Pane();  // lives until the process ends, as the application does
    pane->pane->UpdateCategorizeList(pane->clips);
    return pane;
  }();
  return *made;
}

void BM_ThumbnailStatesAtKnownIndices(benchmark::State& state) {
  Pane& p = ThumbnailPane();
  std::vector<std::int32_t> states(kClips, 0);
  std::int32_t value = 0;
  for (auto _ : state) {
    ++value;
    for (int i = 0; i < kClips; ++i) {
      states[static_cast<std::size_t>(i)] = value;
      p.pane->CellView()->update();
    }
    benchmark::DoNotOptimize(states.data());
  }
}

// The thumbnail thread's order (list order, as it works through the
// visible range), or a shuffled one that defeats the pane's next-entry
// guess. Each event is the thread's record (the clip's index in the
// request list, which the controller fills in list order, and the hash of
// its path), or only the path, which the pane hashes and looks up.
void BM_PaneThumbnailEvents(benchmark::State& state) {
  Pane& p = ThumbnailPane();
  const bool shuffled = state.range(0) != 0;
  const bool records = state.range(1) != 0;
  std::vector<std::int32_t> order(p.clips.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
  if (shuffled) {
    std::mt19937 random(93);
    std::shuffle(order.begin(), order.end(), random);
  }
  // Each event brings its own path, made just before it is posted: the
  // texts lie in memory in the order of the events, as in the ordered
  // case, so that the shuffle changes only the order of the entries.
  std::vector<VRThumbnailCreatedRecord> events;
  events.reserve(order.size());
  for (std::int32_t i : order) {
    std::u16string path = p.app->FolderSelectPath + u"/" + p.clips[static_cast<std::size_t>(i)].fileName;
    events.push_back(records ? VRThumbnailCreatedRecord::For(std::move(path), 0, i)
                             : VRThumbnailCreatedRecord{std::move(path)});
  }
  std::int32_t value = 0;
  for (auto _ : state) {
    ++value;
    if (records) {
      for (VRThumbnailCreatedRecord& event : events) {
        event.key = static_cast<std::uint32_t>(value);
        p.pane->HandleThumbnailRecord(event);
      }
    } else {
      for (const VRThumbnailCreatedRecord& event : events) p.pane->HandleThumbnailCreated(event.path, value);
    }
  }
  for (int i = 0; i < kClips; ++i)
    if (p.pane->ThumbnailState(0, i) != value) {
      state.SkipWithError("the events were not taken");
      break;
    }
}

}  // namespace

BENCHMARK(BM_ListViewInsertRows)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_PaneRefillBothViews)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ThumbnailStatesAtKnownIndices)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_PaneThumbnailEvents)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->ArgNames({"shuffled", "record"})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(0.5);
