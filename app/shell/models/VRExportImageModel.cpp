/*
 * Gives the still export choices their keys and sets the two texts with a notification on change.
 * The integer choices have no setter here; whoever writes them notifies by the member's address.
 */
#include "app/shell/models/VRExportImageModel.h"

#include "app/shell/common/HalvistaCommon.h"

// The folder is filled in the initialiser list, before any member is declared, so it starts with
// the default without a notification.
VRExportImageModel::VRExportImageModel(AppModel* owner)
    : BaseModel(owner, "VRExportImageModel"), ImgSelectFolderPath(HalvistaCommon::GetDefaultExportFolder()) {
  DeclareData(&ImgSelectFolderPath, "ImgSelectFolderPath");
  DeclareData(&ImgSelectFileNameImage, "ImgSelectFileNameImage");
  DeclareData(&ImgSliderValue, "ImgSliderValue");
  DeclareData(&ImgResolutionValue, "ImgResolutionValue");
  DeclareData(&ImgResolutionSBSValue, "ImgResolutionSBSValue");
  DeclareData(&ImgImageType, "ImgImageType");
  DeclareData(&ImgSliderSBSValue, "ImgSliderSBSValue");
  DeclareData(&ImgSlider2DValue, "ImgSlider2DValue");
  DeclareData(&ImgImage2DType, "ImgImage2DType");
  DeclareData(&ImgResolution2DValue, "ImgResolution2DValue");
}

void VRExportImageModel::setImgSelectFolderPath(std::u16string_view text) {
  if (text == ImgSelectFolderPath) return;
  ImgSelectFolderPath = std::u16string(text);
  NotifyDataChanged(&ImgSelectFolderPath);
}

// An equal name returns early, so a field that writes back the text it was just given starts no
// second round.
void VRExportImageModel::setImgSelectFileNameImage(std::u16string_view text) {
  if (text == ImgSelectFileNameImage) return;
  ImgSelectFileNameImage = std::u16string(text);
  NotifyDataChanged(&ImgSelectFileNameImage);
}
