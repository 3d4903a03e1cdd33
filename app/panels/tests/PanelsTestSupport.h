#pragma once
// What the settings content tests share: the built text library and
// control images, a content of a given size at fixed screen factors, and a
// settings controller that records its calls.
#include "app/panels/CDlgScrollable.h"
#include "app/shell/VRUIText.h"
#include "app/ui/VRResourceImages.h"
#include "platform/ui/Dpi.h"

#include <QCoreApplication>

#include <memory>
#include <string>
#include <utility>
#include <vector>

inline void UseBuiltResources() {
  GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  VRSetResFolder(std::string(HLX_BIN_DIR) + "/res");
}

class RecordingSettingController final : public VRSettingControllerIF {
 public:
  void SetManualHorizontalCorrection() override { calls.emplace_back("SetManualHorizontalCorrection", 0, 0); }
  void HandleSliderEndDrag(std::int32_t id, std::int32_t position) override {
    calls.emplace_back("HandleSliderEndDrag", id, position);
  }
  struct Call {
    Call(std::string n, std::int32_t i, std::int32_t p) : name(std::move(n)), id(i), position(p) {}
    std::string name;
    std::int32_t id;
    std::int32_t position;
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
