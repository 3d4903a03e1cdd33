/*
 * Drives a pane from both sides: a test changes real models and notifies them, and what the pane
 * asks for in return lands in plain vectors to compare. BoundPane builds the parts in dependency
 * order and hands the pane a RecordingClipControl that works on the same CategorizeListModel.
 * Notifications travel through the poster, so their effects are read after Deliver has run the
 * event loop. ShowMovies and Notify call it themselves; a direct call on the control does not.
 */
#pragma once
// What the clip list pane tests share: a controller that records what the
// pane asks of it (and, as the real one does, makes the asked clip current
// and refills the shown lists for a category), recording neighbours, and a
// pane bound to real models through the GUI's poster.
#include "app/panels/VRCategoryListPanel.h"
#include "app/panels/tests/PanelsTestSupport.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/ui/BaseCellView.h"
#include "app/ui/BaseListView.h"
#include "app/ui/CUICellViewInternal.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

#include <QCoreApplication>
#include <QMenu>

#include <map>
#include <memory>
#include <string>
#include <vector>

// The grid's delegate: as many cells as the shown list has entries.
class CountingDelegate final : public CUICellViewDelegateIF {
 public:
  // The list is borrowed and must outlive the delegate. Its size is read at each call, so the
  // count follows every refill made in place.
  explicit CountingDelegate(const std::vector<MediaFileInfo>* shown) : shown_(shown) {}
  std::uint32_t NumberOfCells(std::int32_t, std::int32_t) override {
    ++asked;
    return static_cast<std::uint32_t>(shown_->size());
  }
  int asked = 0;

 private:
  const std::vector<MediaFileInfo>* shown_;
};

class RecordingClipControl final : public VRClipListPaneControl {
 public:
  // Keeps references to the app and its list model, so both must outlive this object.
  RecordingClipControl(AppModel& app) : app_(app), lists_(*app.categorizeListModel) {}
  void handleFileSelect(std::int32_t index, bool) override {
    calls.push_back("select(" + std::to_string(index) + ")");
    lists_.setFileSelectedIndex(index);
  }
  void LoadSelectedClipSettings(std::int32_t index, bool store) override {
    calls.push_back((store ? "store(" : "load(") + std::to_string(index) + ")");
  }
  void CommitSelectionSettings() override { calls.push_back("commit"); }
  void ShowListsOfFormat(bool twoD) override {
    calls.push_back(twoD ? "format(2D)" : "format(3D)");
    // Assigned in place because the member's address names what changed, and the delegate points
    // at this same vector. The category lists are copied and stay intact.
    lists_.listMP4 = twoD ? lists_.moviesList2D : lists_.moviesList;
    lists_.NotifyDataChanged(&lists_.listMP4);
  }
  bool RebuildClipArray() override {
    calls.push_back("rebuild");
    return true;
  }
  // Copies the batch, so later edits by the caller don't alter the record. Batches are kept apart
  // from calls, so their order relative to those is not recorded.
  void HandleFolderChanged(std::vector<VRFileSystemChange>& changes) override { batches.push_back(changes); }
  void ApplySettingChangesToClips(const std::vector<std::int32_t>& indices) override {
    std::string text = "apply(";
    // Indices 0 and 2 give "apply(0,2)"; an empty list gives "apply()".
    for (std::size_t i = 0; i < indices.size(); ++i) text += (i ? "," : "") + std::to_string(indices[i]);
    calls.push_back(text + ")");
  }
  std::shared_ptr<CUICellViewDelegateIF> CellDelegate() override { return delegate; }
  void SetPanel(VRClipListPanel* p) override { panel = p; }

  std::shared_ptr<CountingDelegate> delegate;
  std::vector<std::string> calls;
  std::vector<std::vector<VRFileSystemChange>> batches;
  VRClipListPanel* panel = nullptr;

 private:
  AppModel& app_;
  CategorizeListModel& lists_;
};

// `count` movies named CLIP_0000.MP4 ... of the 3D category.
inline std::vector<MediaFileInfo> Movies(int count, std::int32_t category = 1, const char16_t* prefix = u"CLIP_") {
  std::vector<MediaFileInfo> list;
  for (int i = 0; i < count; ++i) {
    MediaFileInfo info;
    // Pads to at least four digits: 7 becomes 0007, while 12345 keeps all five.
    std::u16string digits = QString::number(i).rightJustified(4, u'0').toStdU16String();
    info.fileName = prefix + digits + u".MP4";
    info.kind = kClipKindMP4Movie;
    info.clipCategory = category;
    info.stabStatus = -1;
    info.isStabCompatible = true;
    list.push_back(info);
  }
  return list;
}

// A pane of width x height pixels at factor 1.0, bound to real models.
struct BoundPane {
  explicit BoundPane(int width = 300, int height = 400, double scale = 1.0) : dpi(scale) {
    UseBuiltResources();
    poster = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster);
    app = std::make_unique<AppModel>();
    app->FolderSelectPath = u"/clips";
    control = std::make_shared<RecordingClipControl>(*app);
    // Needs the app in place, since lists() dereferences it.
    control->delegate = std::make_shared<CountingDelegate>(&lists().listMP4);
    pane = std::make_unique<VRCategoryListPanel>();
    pane->resize(width, height);
    pane->show();
    VRCategoryListSides sides;
    // These callbacks capture this and read the fields when called, so a test can change stabFile,
    // modifiers or chooseEntry after construction.
    sides.clearPicture = [this] { log.push_back("clearPicture"); };
    sides.showEmptyMovieView = [this] { log.push_back("empty"); };
    sides.showMovieCaptions = [this](bool shown) { log.push_back(shown ? "captions(1)" : "captions(0)"); };
    sides.resetTimeText = [this] { log.push_back("resetTime"); };
    sides.runExport = [this] { log.push_back("export"); };
    sides.settingsContent = [this] { return content; };
    sides.showMessage = [this](int n) {
      messages.push_back(n);
      return 1;
    };
    sides.currentStabFile = [this] { return stabFile; };
    sides.isStabCompatible = [](const std::u16string&) { return true; };
    // Presence of the path decides; the mapped bool is not read.
    sides.hasStabParams = [this](const std::u16string& path, std::int32_t) { return withParams.count(path) > 0; };
    sides.keyboardModifiers = [this] { return modifiers; };
    sides.execMenu = [this](QMenu& menu) -> QAction* {
      // Stands in for a blocking menu: notes whether the first entry is enabled (false for an
      // empty menu), then returns that entry or null, as if dismissed.
      menuEnabled = !menu.actions().isEmpty() && menu.actions().front()->isEnabled();
      return chooseEntry && !menu.actions().isEmpty() ? menu.actions().front() : nullptr;
    };
    pane->BindModels(app.get(), control, sides);
    Deliver();
  }
  ~BoundPane() {
    // The pane goes first because it is bound to the control and the app; the control refers into
    // the app. The poster is cleared once none of them is left.
    pane.reset();
    control.reset();
    app.reset();
    hlx::ui::SetMessagePoster(nullptr);
  }
  static void Deliver() {
    // A fixed four rounds, not a wait for idle, so work queued by a handler gets further chances
    // to run.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  }
  CategorizeListModel& lists() { return *app->categorizeListModel; }
  // The 3D movie list of `count` entries shown, as a scan leaves it.
  void ShowMovies(int count) {
    lists().setMovieList(Movies(count));
    lists().updateListMP4({});
    Deliver();
  }
  template <typename Model, typename T, typename V>
  void Notify(Model& model, T& member, V value) {
    // The member must be a field of the model itself: its address identifies the change, so a copy
    // would not match.
    member = static_cast<T>(value);
    model.NotifyDataChanged(&member);
    Deliver();
  }
  // The index must lie within listMP4, as nothing checks it. After ShowMovies(5), index 3 gives
  // /clips/CLIP_0003.MP4.
  std::u16string PathOf(int index) const { return u"/clips/" + app->categorizeListModel->listMP4[index].fileName; }

  // Declared first so the factor is set before any widget exists and is released last.
  hlx::ui::ScopedDpi dpi;
  std::shared_ptr<hlx::ui::Poster> poster;
  std::unique_ptr<AppModel> app;
  std::shared_ptr<RecordingClipControl> control;
  std::unique_ptr<VRCategoryListPanel> pane;
  CDlgScrollable* content = nullptr;
  std::vector<std::string> log;
  std::vector<int> messages;
  std::u16string stabFile;
  std::map<std::u16string, bool> withParams;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  bool chooseEntry = false;
  bool menuEnabled = false;
};

inline std::vector<std::int32_t> ListRows(const BaseListView& list) { return list.selectedRows; }
