#pragma once
// The window message numbers of the program, in one place: the model
// notifications (one per declared model member) and the application's own
// posted messages. Message numbers lie above WM_APP (32768) in blocks: the
// application model's at +1001, the clip list's at +4001, the metadata
// model's at +5001, the view model's at +6001, the settings model's at
// +7001 and the export models' at +8001. Qt-free.
#include <cstdint>
#include <string_view>

inline constexpr std::uint32_t kVRMsgAppBase = 32768;  // WM_APP

// One declared model member: its message number, its model's name and key.
struct VRModelMessage {
  std::uint32_t message;
  std::string_view model;
  std::string_view key;
};

// Every model notification, by model in declaration order. A number in a
// block that no row names is never sent.
inline constexpr VRModelMessage kVRModelMessages[] = {
    {33769, "AppModel", "CurrentMode"},
    {33770, "AppModel", "FolderSelectPath"},
    {33771, "AppModel", "IsCalibCalculating"},
    {33772, "AppModel", "RequireImage"},
    {33773, "AppModel", "RequireVideo"},

    {36769, "CategorizeListModel", "listMP4"},
    {36770, "CategorizeListModel", "listJPEG"},
    {36771, "CategorizeListModel", "fileSelectedIndex"},
    {36772, "CategorizeListModel", "ReDrawSelectedFiles"},
    {36773, "CategorizeListModel", "IndexWaitforLoading"},
    {36775, "CategorizeListModel", "CategoryViewMode"},
    {33774, "CategorizeListModel", "Is2DFormat"},

    {37769, "MetaDataModel", "metaDataOrdered"},

    {38769, "ViewModel", "VideoState"},
    {38770, "ViewModel", "SliderVidPosition"},
    {38771, "ViewModel", "SliderVidRange"},
    {38776, "ViewModel", "ResizeMode"},
    {38777, "ViewModel", "LutSupport"},
    {38778, "ViewModel", "LUTState"},
    {38779, "ViewModel", "TimeDuration"},
    {38780, "ViewModel", "TimeCurrent"},
    {38783, "ViewModel", "AudioValid"},
    {38784, "ViewModel", "MuteState"},
    {38785, "ViewModel", "ZoomMode"},
    {38786, "ViewModel", "DeviceAudioValid"},

    {39769, "SettingModel", "ParallaxCorrection"},
    {39771, "SettingModel", "HorizontalCorrectionTilt"},
    {39772, "SettingModel", "HorizontalCorrectionRoll"},
    {39773, "SettingModel", "Equirectangle"},
    {39774, "SettingModel", "PanValue"},
    {39775, "SettingModel", "TitlValue"},
    {39776, "SettingModel", "RollValue"},
    {39777, "SettingModel", "SettingMode"},
    {39778, "SettingModel", "WBState"},
    {39779, "SettingModel", "WhiteBalanceValue"},
    {39780, "SettingModel", "WBXValue"},
    {39781, "SettingModel", "WBYValue"},
    {39782, "SettingModel", "ColorTempValue"},
    {39783, "SettingModel", "WhiteBalanceShiftValue"},
    {39784, "SettingModel", "BrightnessValue"},
    {39785, "SettingModel", "ColorSpaceValue"},
    {39786, "SettingModel", "GammaValue"},
    {39787, "SettingModel", "QuickDevelopment"},
    {39788, "SettingModel", "ISOSetting"},
    {39789, "SettingModel", "ISOSpeed"},
    {39790, "SettingModel", "NR"},
    {39791, "SettingModel", "LensMask"},
    {39792, "SettingModel", "IsNoLens"},
    {39793, "SettingModel", "BlurState"},
    {39794, "SettingModel", "BlurMode"},
    {39795, "SettingModel", "BlurMode2"},
    {39796, "SettingModel", "SharpnessState"},
    {39797, "SettingModel", "SharpnessValueStrength"},
    {39798, "SettingModel", "SharpnessValueFineness"},
    {39799, "SettingModel", "SharpnessValueThreshold"},
    {39800, "SettingModel", "ChromaticAberratio"},
    {39801, "SettingModel", "AmbientLight"},
    {39802, "SettingModel", "ChromaticAberrationAvailable"},
    {39803, "SettingModel", "AmbientLightAvailable"},
    {40784, "SettingModel", "FormatOutput"},
    {40785, "SettingModel", "Trimming"},
    {40786, "SettingModel", "LensMask3DSBS"},
    {40793, "SettingModel", "Trimming2D"},
    {40794, "SettingModel", "FormatOutput2D"},

    {40769, "VRExportImageModel", "ImgSelectFolderPath"},
    {40770, "VRExportImageModel", "ImgSelectFileNameImage"},
    {40771, "VRExportImageModel", "ImgSliderValue"},
    {40772, "VRExportImageModel", "ImgResolutionValue"},
    {40773, "VRExportImageModel", "ImgResolutionSBSValue"},
    {40774, "VRExportImageModel", "ImgImageType"},
    {40789, "VRExportImageModel", "ImgSliderSBSValue"},
    {40790, "VRExportImageModel", "ImgSlider2DValue"},
    {40791, "VRExportImageModel", "ImgImage2DType"},
    {40792, "VRExportImageModel", "ImgResolution2DValue"},

    {40775, "VRExportVideoModel", "VideoSelecFolder"},
    {40776, "VRExportVideoModel", "VideoFileNameClip"},
    {40777, "VRExportVideoModel", "ExportVideoTypeFormat"},
    {40778, "VRExportVideoModel", "ExportVideoResolutionType"},
    {40779, "VRExportVideoModel", "ExportVideoResolutionSBS"},
    {40780, "VRExportVideoModel", "ExportVideoImageType"},
    {40781, "VRExportVideoModel", "ExportVideoTypeFormat2D"},
    {40782, "VRExportVideoModel", "ExportVideoImageType2D"},
    {40783, "VRExportVideoModel", "ExportVideoResolution2D"},
    {40787, "VRExportVideoModel", "ExportVideoMode3DTheater"},
    {40788, "VRExportVideoModel", "ExportVideoTypeTheater"},
};

// The message number of a model's key; 0 when the table has no such row.
constexpr std::uint32_t VRModelMessageNumber(std::string_view model, std::string_view key) {
  for (const VRModelMessage& row : kVRModelMessages) {
    if (row.model == model && row.key == key) return row.message;
  }
  return 0;
}

// The row of a message number; null when no model declares it.
constexpr const VRModelMessage* VRFindModelMessage(std::uint32_t message) {
  for (const VRModelMessage& row : kVRModelMessages) {
    if (row.message == message) return &row;
  }
  return nullptr;
}

// Posted application messages (not model notifications).
enum VRAppMessage : std::uint32_t {
  // Clip list model to the clip list pane: a movie entry's loading status
  // changed; the payload is a VRLoadingStatusRecord.
  kVRMsgLoadingStatus = 36774,
  // Thumbnail thread: a heap path and a heap 32-bit value.
  kVRMsgThumbnail = 36776,
  kVRMsgExportError = 40798,
  kVRMsgExportEnd = 40799,
  kVRMsgExportProgress = 40801,  // to the export progress dialog
  kVRMsgExportReselect = 40800,
  kVRMsgContinueExport = 40802,
  kVRMsgImageDataReady = 40803,  // to the movie view
  kVRMsgSliderPosition = 40804,  // sent by the slider control
  kVRMsgMediaEvent1 = 40807,  // to the movie view: media events
  kVRMsgMediaEvent2 = 40808,
  kVRMsgMediaEvent3 = 40809,
  kVRMsgPauseComplete = 40811,  // to the view-control panel
  kVRMsgClipOpened = 40812,
  kVRMsgStillCalibrated = 40813,
  kVRMsgRawDecodingValues = 40814,
  kVRMsgStabilisationEvent = 40815,
  kVRMsgStabilisationParameterRequest = 40816,
  kVRMsgErrorClipRead = 40818,
  kVRMsgErrorDisplayProcess = 40819,
  kVRMsgErrorLensProcess = 40820,
  kVRMsgErrorRawProcess = 40821,
};

// The record of kVRMsgLoadingStatus: {entry index, new status}. It travels
// as the message's payload, so it is freed also when the pane has gone or
// the index is outside the pane's list.
struct VRLoadingStatusRecord {
  std::int32_t index = 0;
  std::int32_t status = 0;
};
