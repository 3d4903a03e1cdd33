#pragma once
// The six panes of the main window and where they come from. Each pane is
// made by a maker registered under the pane's name; the movie view and the
// panels register theirs when they are linked in, and a pane nobody
// registered is a named placeholder. The frame never names a pane class:
// it reaches a pane's behaviour through the small interfaces below, which a
// pane widget implements when it has that behaviour (found by dynamic_cast;
// a placeholder implements none, so the frame's call does nothing).
// GUI thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "app/clips/VRThumbnailCreatedRecord.h"

class VRAppControl;
struct VRMainWindowRecord;

enum class VRFramePane : std::int32_t { Header, CategoryList, MetaData, MovieView, ViewControl, Setting };
inline constexpr std::size_t kVRFramePaneCount = 6;

// The registration names, in the order of VRFramePane.
inline constexpr std::array<std::string_view, kVRFramePaneCount> kVRFramePaneNames = {
    "HeaderPanel", "CategoryListPanel", "MetaDataPanel", "MovieView", "ViewControlPanel", "SettingPanel"};
inline std::string_view VRFramePaneName(VRFramePane pane) {
  return kVRFramePaneNames[static_cast<std::size_t>(pane)];
}

// What a maker receives: the controller (null in a bare frame) and the
// splitter the pane goes into.
struct VRPaneContext {
  VRAppControl* control = nullptr;
  QWidget* parent = nullptr;
};
using VRPaneMaker = std::function<QWidget*(const VRPaneContext&)>;

class VRPaneFactory {
 public:
  // The process's factory.
  static VRPaneFactory& Instance();

  // A later registration under the same name replaces the earlier one;
  // an empty maker removes it.
  void Register(std::string_view name, VRPaneMaker maker);
  bool IsRegistered(std::string_view name) const;
  // The registered pane, or the placeholder when nothing is registered or
  // the maker made nothing.
  QWidget* Make(std::string_view name, const VRPaneContext& context) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, VRPaneMaker, std::less<>> makers_;
};

// Registers a maker when a static object of it is made:
//   static VRPaneRegistration movieView("MovieView", [](auto& c) { ... });
struct VRPaneRegistration {
  VRPaneRegistration(std::string_view name, VRPaneMaker maker) {
    VRPaneFactory::Instance().Register(name, std::move(maker));
  }
};

// The pane a name stands for until its real one is registered: its name in
// light text on the panes' dark ground.
class VRPanePlaceholder final : public QWidget {
 public:
  VRPanePlaceholder(std::string_view name, QWidget* parent);
  const QString& PaneName() const { return name_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
};

// ---- What the frame asks of the panes.

// The settings pane.
class VRSettingPaneIF {
 public:
  virtual ~VRSettingPaneIF() = default;
  // The export command of the pane (its export button).
  virtual void OnBnClickedBtnPnExport() = 0;
  // The whole pane enabled or greyed.
  virtual void EnableSettingControls(bool enabled) = 0;
};

// The view-control pane.
class VRViewControlPaneIF {
 public:
  virtual ~VRViewControlPaneIF() = default;
  virtual void OnBnClickedFullView() = 0;
  // Greys the ten playback controls (video mode) or the one still control
  // (image mode).
  virtual void DisablePlaybackControls(std::int32_t mode) = 0;
  // The time texts back to "00:00:00:00".
  virtual void ResetTimeTexts() = 0;
};

// The category list pane.
class VRCategoryListPaneIF {
 public:
  virtual ~VRCategoryListPaneIF() = default;
  virtual void HandleThumbnailCreated(const std::u16string& path, std::int32_t value) = 0;
  // The thumbnail thread's record as it arrives; a pane that can use the
  // record's list index and path hash takes it whole.
  virtual void HandleThumbnailRecord(const VRThumbnailCreatedRecord& record) {
    HandleThumbnailCreated(record.path, static_cast<std::int32_t>(record.key));
  }
  // The 40815 record, before the frame's own bookkeeping.
  virtual void HandleStabParamGenerated(const VRMainWindowRecord& record) = 0;
  // Selects the entry when nothing is selected and takes the focus.
  virtual void SelectInitialEntry(std::int32_t index) = 0;
  // The busy mark of the cell view (keys locked) while a calibration runs.
  virtual void SetKeysLocked(bool locked) = 0;
};

// The metadata pane.
class VRMetaDataPaneIF {
 public:
  virtual ~VRMetaDataPaneIF() = default;
  virtual void ResetMetaDataList() = 0;
};

// The movie view.
class VRMovieViewPaneIF {
 public:
  virtual ~VRMovieViewPaneIF() = default;
  virtual void HandleStabParamGenerated(const VRMainWindowRecord& record) = 0;
};

// A pane's controls in the order the Tab key walks them.
class VRFocusCyclePaneIF {
 public:
  virtual ~VRFocusCyclePaneIF() = default;
  virtual std::vector<QWidget*> FocusCycleControls() = 0;
};

template <typename Interface>
Interface* VRPaneAs(QWidget* pane) {
  return dynamic_cast<Interface*>(pane);
}
