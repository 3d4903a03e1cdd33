#pragma once
// The model of the main menu: the processor choice and the GPU the start-up
// probe found. It declares nothing and sends no notifications; the menu
// reads it when it is shown.
#include <cstdint>
#include <string>

#include "app/shell/models/BaseModel.h"

// The GPU menu entry exists from this much GPU memory on (decimal GB).
inline constexpr std::int64_t kGpuMenuMinimumMemoryGB = 4;

class MenuModel : public BaseModel {
 public:
  explicit MenuModel(AppModel* owner) : BaseModel(owner, "MenuModel") {}

  std::int32_t processor = 0;  // 1 processing on the GPU, 0 on the CPU
  std::u16string gpuName;
  // The usage-survey country of the settings; the consent command is
  // disabled for China's code.
  std::u16string surveyCountry;
  std::int64_t gpuMemoryGB = 0;  // bytes / 1,000,000,000
};
