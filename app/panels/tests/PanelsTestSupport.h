#pragma once
// What the settings content tests share: the built text library and
// control images, a content of a given size at fixed screen factors, a
// settings controller that records its calls, and giving a control the focus.
#include "app/panels/CDlgScrollable.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

inline void UseBuiltResources() {
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
}

// Gives `w` the keyboard focus as a click would, and checks it took it.
inline void FocusOn(QWidget* w) {
  w->window()->activateWindow();
  w->setFocus(Qt::OtherFocusReason);
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), w);
}

class RecordingSettingController : public VRSettingControllerIF {
 public:
  void SetManualHorizontalCorrection() override { calls.emplace_back("SetManualHorizontalCorrection", 0, 0); }
  void HandleSliderEndDrag(std::int32_t id, std::int32_t position) override {
    calls.emplace_back("HandleSliderEndDrag", id, position);
  }
  void ResetDevelopSettings() override { calls.emplace_back("ResetDevelopSettings", 0, 0); }
  void SetWhiteBalanceMode(std::int32_t index) override { calls.emplace_back("SetWhiteBalanceMode", 0, index); }
  void SetISOSetting(std::int32_t index) override { calls.emplace_back("SetISOSetting", 0, index); }
  void SetColorSpace(std::int32_t index) override { calls.emplace_back("SetColorSpace", 0, index); }
  void SetGamma(std::int32_t index) override { calls.emplace_back("SetGamma", 0, index); }
  void SetTrimming(std::int32_t index) override { calls.emplace_back("SetTrimming", 0, index); }
  void SetTrimming2D(std::int32_t index) override { calls.emplace_back("SetTrimming2D", 0, index); }
  void SetColorTempValue(const std::u16string& text) override { calls.emplace_back("SetColorTempValue", 0, 0, text); }
  void SetWhiteBalanceShiftValue(const std::u16string& text) override {
    calls.emplace_back("SetWhiteBalanceShiftValue", 0, 0, text);
  }
  void SetBrightnessValue(const std::u16string& text) override {
    calls.emplace_back("SetBrightnessValue", 0, 0, text);
  }
  void SetSharpnessValue(std::int32_t id, const std::u16string& text) override {
    calls.emplace_back("SetSharpnessValue", id, 0, text);
  }
  void SetNR(const std::u16string& text) override { calls.emplace_back("SetNR", 0, 0, text); }
  void ApplySharpness2() override { calls.emplace_back("ApplySharpness2", 0, 0); }
  void SetISOSpeedFilter(std::int32_t speed) override { calls.emplace_back("SetISOSpeedFilter", 0, speed); }
  struct Call {
    Call(std::string n, std::int32_t i, std::int32_t p, std::u16string t = {})
        : name(std::move(n)), id(i), position(p), text(std::move(t)) {}
    std::string name;
    std::int32_t id;
    std::int32_t position;
    std::u16string text;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
};

// A shown content of width x height pixels made at the factor `scale`.
struct ContentAt {
  ContentAt(double scale, int width, int height) : dpi(scale) {
    UseBuiltResources();
    content = std::make_unique<CDlgScrollable>();
    content->resize(width, height);
    content->show();
    QCoreApplication::processEvents();
  }
  hlx::ui::ScopedDpi dpi;
  std::unique_ptr<CDlgScrollable> content;
};

// A content bound to real models through the GUI's poster, so notifications
// arrive as they do in the application (after processEvents), with a clip
// list of one movie whose facts the test chooses.
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "platform/ui/Poster.h"

struct BoundContent {
  explicit BoundContent(int height = 400) : poster(InstallPoster()), at(1.0, 300, height) {
    content().BindModels(&app, &controller);
  }
  ~BoundContent() {
    content().DetachModels();
    hlx::ui::SetMessagePoster(nullptr);
  }
  static std::shared_ptr<hlx::ui::Poster> InstallPoster() {
    auto p = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(p);
    return p;
  }
  CDlgScrollable& content() { return *at.content; }
  SettingModel& settings() { return *app.settingModel; }
  // One movie of that lens kind, selected (not notified).
  void SelectClip(std::int32_t lensKind, bool stabilisation = false, bool secondMode = false) {
    MediaFileInfo info;
    info.clipCategory = lensKind;
    info.hasStabData = stabilisation;
    info.isStabCompatible = secondMode;
    app.categorizeListModel->listMP4 = {info};
    app.categorizeListModel->fileSelectedIndex = 0;
  }
  template <typename Model, typename T>
  void Notify(Model& model, T& member, T value) {
    member = value;
    model.NotifyDataChanged(&member);
    Deliver();
  }
  static void Deliver() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  std::shared_ptr<hlx::ui::Poster> poster;
  AppModel app;
  ContentAt at;
  RecordingSettingController controller;
};
