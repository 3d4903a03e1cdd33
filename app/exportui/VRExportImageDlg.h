#pragma once
// The still export dialog: the file name (one still only), the export
// folder and, per kind of output, the image type, the resolution and a
// JPEG quality from 1 to 10. Every list and trackbar change goes into the
// export model at once; the name and the folder (except through Browse)
// only at Export. The still export controller starts the export and ends
// the hidden dialog through its view when the export ends. UI thread only.
#include <cstdint>
#include <string>

#include "app/exportui/VRExportDialogFrame.h"
#include "app/exportui/VRExportImageController.h"

class CComboBoxSeparator;
class QLabel;
class QSlider;
class VRAppControl;

class VRExportImageDlg final : public VRExportDialogFrame, public VRExportImageView {
 public:
  enum StillControl {
    kVRImageType = 9730,
    kVRResolution = 1230,
    kVRQuality = 1232,
    kSideBySideResolution = 9801,
    kSideBySideQuality = 9942,
    k2DImageType = 9944,
    k2DResolution = 9947,
    k2DQuality = 9948,
    kFirstHeading = 9916,
    kSecondHeading = 9917,
    kImageTypeLabel = 9726,
    kResolutionLabel = 9084,
    kQualityLabel = 1233,
    kQualityValue = 1234,
    kSideBySideResolutionLabel = 9800,
    kSideBySideQualityLabel = 9941,
    kSideBySideQualityValue = 9943,
  };

  explicit VRExportImageDlg(QWidget* parent = nullptr);
  ~VRExportImageDlg() override;

  // BaseViewModel: the application controller's still export controller
  // and the application model's export and clip list models.
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;
  // The same with the parts given directly.
  void BindModels(AppModel* appModel, VRExportImageController* controller);

  CComboBoxSeparator* List(int id) const;
  QSlider* Trackbar(int id) const;
  QLabel* Label(int id) const;

  // VRExportImageView: the controller ends the hidden dialog.
  void OnCancel() override;

 protected:
  void OnInitDialog() override;
  void WriteToModel() override;
  bool StartExport() override;
  void StoreFolder(const std::u16string& folder) override;
  void OnDataModelChanged(const ModelDataRecord* record) override;

 private:
  void InitLists();
  void LoadFromModel();
  void UpdateResolutionList();
  void Update2DResolutionList();
  int Current2DId() const;
  const VRSizeIdTable& Table2DFor(int imageType) const;
  int CurrentSideBySideId() const;
  void HideOtherGroups();
  void LayoutControls();
  void LayoutFirstGroup(int top);
  void LayoutSecondGroup(int top, int headingHeight);
  int PlaceQualityRow(int label, int trackbar, int value, int y);
  bool PlacesNoGroup() const;
  void ConnectHandlers();
  // Moves a trackbar without its handler writing the model.
  void SetTrackbar(int id, int position);
  QWidget* W(int id) const { return Control(id); }

  VRExportImageController* controller_ = nullptr;
  VRExportImageModel* model_ = nullptr;
  AppModel* appModel_ = nullptr;
  bool settingTrackbar_ = false;
};
