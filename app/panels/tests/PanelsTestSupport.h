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
