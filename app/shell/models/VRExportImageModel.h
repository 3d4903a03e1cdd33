#pragma once
// The still export dialog's choices. The export information refresh fills
// it from the remembered choices before the dialog opens; the dialog
// observes it and writes the user's choices back; the still export
// controller reads it. GUI thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/models/BaseModel.h"

// The pixels the size table is measured at (4096 x 2160).
inline constexpr std::int64_t kVRStillSizeTablePixels = 8'847'360;

class VRExportImageModel : public BaseModel {
 public:
  explicit VRExportImageModel(AppModel* owner);

  // Store and notify when the text differs (exact comparison: a change of
  // letter case is a change).
  void setImgSelectFolderPath(std::u16string_view text);
  void setImgSelectFileNameImage(std::u16string_view text);

  // Expected bytes of an exported still of kVRStillSizeTablePixels at
  // quality 1 to 10.
  std::array<std::int32_t, 10> sizeTable{1734109, 2119122, 2781386, 3004962, 3596582,
                                         4037918, 4519430, 5109626, 6384555, 7539521};

  // Declared members, under their keys. The integers are written directly
  // by their writers, which notify when the value changed.
  std::u16string ImgSelectFolderPath;  // the default export folder at first
  std::u16string ImgSelectFileNameImage;
  std::int32_t ImgSliderValue = 10;  // quality 1 to 10
  std::int32_t ImgResolutionValue = 0;
  std::int32_t ImgResolutionSBSValue = 5;
  std::int32_t ImgImageType = 0;
  std::int32_t ImgSliderSBSValue = 10;  // quality of side-by-side output
  std::int32_t ImgSlider2DValue = 10;   // quality of 2D output
  std::int32_t ImgImage2DType = 0;
  std::int32_t ImgResolution2DValue = 0;
};
