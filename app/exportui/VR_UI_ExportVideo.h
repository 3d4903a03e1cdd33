#pragma once
// The movie export dialog: the file name (one clip only), the export
// folder and, per kind of output, the format, image type, resolution and,
// for VR output, the deep-learning upscale option. Most list changes go
// into the export model at once; the VR and 2D formats, the side-by-side
// resolution, the name, the folder (except through Browse) and the upscale
// choice only at Export. The export controller starts the export, and ends
// the hidden dialog through its view when the export ends. UI thread only.
#include <cstdint>
#include <span>
#include <string>

#include <QFont>

#include "app/exportui/VRExportDialogFrame.h"
#include "app/exportui/VRExportVideoController.h"

class BaseButton;
class CComboBoxSeparator;
class QLabel;
class VRAppControl;
class VRExportVideoModel;

// One row of a format table: the format code, its text, its group (1 or
// 2) and what it needs: 'A' the HEVC 4:2:0 encoder, 'B' the HEVC 4:4:4
// encoder, 0 nothing.
struct ExportFormatEntry {
  std::int32_t code;
  int text;
  int group;
  char condition;
};

extern const ExportFormatEntry FormatTableMain[7];
extern const ExportFormatEntry FormatTable2DTheater[7];
extern const ExportFormatEntry FormatTable3DTheater[4];

class VR_UI_ExportVideo final : public VRExportDialogFrame, public VRExportVideoView {
 public:
  enum MovieControl {
    kVRFormat = 1229,
    kVRImageType = 9730,
    kVRResolution = 1230,
    kUpscaleBox = 9933,
    kTheaterMode = 9803,
    kTheaterFormat = 9804,
    kTheaterResolution = 9801,
    k2DFormat = 9945,
    k2DImageType = 9944,
    k2DResolution = 9946,
    kFirstHeading = 9916,
    kSecondHeading = 9917,
    kFormatLabel = 9083,
    kImageTypeLabel = 9726,
    kResolutionLabel = 9084,
    kUpscaleText = 9934,
    kUpscaleNote = 9935,
    kTheaterModeLabel = 9924,
    kTheaterModeNote = 9925,
    kTheaterFormatLabel = 9923,
    kTheaterResolutionLabel = 9800,
  };

  explicit VR_UI_ExportVideo(QWidget* parent = nullptr);
  ~VR_UI_ExportVideo() override;

  // BaseViewModel: the application controller's movie export controller
  // and the application model's export and clip list models.
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;
  // The same with the parts given directly.
  void BindModels(AppModel* appModel, VRExportVideoController* controller);

  // The list operations.
  static void FillFormatList(CComboBoxSeparator& list, std::span<const ExportFormatEntry> table, bool hevc420,
                             bool hevc444);
  static bool SelectItemByData(CComboBoxSeparator& list, std::int32_t code);

  CComboBoxSeparator* List(int id) const;
  BaseButton* UpscaleBox() const { return upscaleBox_; }
  // 1 ticked, 0 not.
  int UpscaleState() const { return upscaleState_; }
  void OnUpscaleClicked();

  // VRExportVideoView: the controller ends the hidden dialog.
  void OnCancel() override;
  void OnCancelButton() override;

 protected:
  void OnInitDialog() override;
  void WriteToModel() override;
  bool StartExport() override;
  void AfterExportStarted() override;
  void StoreFolder(const std::u16string& folder) override;
  void AfterBrowse() override;
  void OnDataModelChanged(const ModelDataRecord* record) override;

 private:
  void InitOptionCheckBox();
  void InitFormatLists();
  void LoadFromModel();
  void ShowFileName();
  void UpdateResolutionList();
  void SelectResolution(int id);
  void ApplyUpscaleRule();
  void UpdateTheaterFormatList();
  void Update2DResolutionList();
  int Current2DId() const;
  const VRSizeIdTable& Table2DFor(int imageType) const;
  void HideOtherGroups();
  void LayoutControls();
  void LayoutVRFirstGroup(int top);
  void LayoutVRSecondGroup(int top);
  void Layout2DFirstGroup(int top);
  void Layout2DSecondGroup(int top, int headingHeight);
  bool PlacesNoGroup() const;
  void ConnectHandlers();
  int SelectedClipCount() const;
  QWidget* W(int id) const { return Control(id); }

  VRExportVideoController* controller_ = nullptr;
  VRExportVideoModel* model_ = nullptr;
  AppModel* appModel_ = nullptr;
  BaseButton* upscaleBox_ = nullptr;
  int upscaleState_ = 0;
  QFont smallFont_;
  // The name Browse had the controller store, until its notification.
  std::u16string clipNameEcho_;
};
