#pragma once
// The usage statistics of one run: counters of user actions and exports,
// the PC information, and texts naming the most used camera, lens, sizes
// and settings. Code that performs an action raises its counter; the
// usage-survey component fills the PC information and the texts and, when
// it writes the usage report, walks Fields() and writes each member under
// its report key. Nothing is declared or notified, nothing is saved: every
// run starts from zero.
//
// Members are named by their report keys; where a key holds "." or "-" the
// member drops the "." and writes "_" for "-" ("EXP_H.264Num" is
// EXP_H264Num, "VMode_All-I" is VMode_All_I).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/shell/models/BaseModel.h"

// Every member as (kind, member, report key), in the model's order: one
// list that makes the members and the report's table.
#define HLX_COLLECTION_MODEL_FIELDS(TEXT, INT64, INT32)                         \
  /* PC information */                                                          \
  TEXT(SIW_csproductName, "SIW_csproductName")                                  \
  TEXT(SIW_csproductVendor, "SIW_csproductVendor")                              \
  TEXT(SIW_baseboardManufacturer, "SIW_baseboardManufacturer")                  \
  TEXT(SIW_baseboardProduct, "SIW_baseboardProduct")                            \
  TEXT(SIW_CPU, "SIW_CPU")                                                      \
  INT64(SIW_CPU_NUM, "SIW_CPU_NUM")                                             \
  INT64(SIW_RAM, "SIW_RAM")                                                     \
  TEXT(SIW_GPU1, "SIW_GPU1")                                                    \
  TEXT(SIW_GPU2, "SIW_GPU2")                                                    \
  INT64(SIW_GPU1_VRAM, "SIW_GPU1_VRAM")                                         \
  INT64(SIW_GPU2_VRAM, "SIW_GPU2_VRAM")                                         \
  INT32(SIW_GPU_NUM, "SIW_GPU_NUM")                                             \
  /* the most used values */                                                    \
  TEXT(MostCameraName, "MostCameraName")                                        \
  TEXT(MostLensName, "MostLensName")                                            \
  TEXT(MostCameraSerialNumber, "MostCameraSerialNumber")                        \
  TEXT(MostLensSerialNumber, "MostLensSerialNumber")                            \
  TEXT(MostVideoTime, "MostVideoTime")                                          \
  TEXT(MostVideoSize, "MostVideoSize")                                          \
  TEXT(MostVideoFps, "MostVideoFps")                                            \
  TEXT(MostStillSize, "MostStillSize")                                          \
  TEXT(MostCodec, "MostCodec")                                                  \
  TEXT(MostAudioType, "MostAudioType")                                          \
  TEXT(AvailableGpuAcceleration, "AvailableGpuAcceleration")                    \
  TEXT(EXP_MostLongestTime, "EXP_MostLongestTime")                              \
  TEXT(EXP_MostSize, "EXP_MostSize")                                            \
  TEXT(EXP_Most3DTrmSetting, "EXP_Most3DTrmSetting")                            \
  TEXT(EXP_MostSize2D, "EXP_MostSize2D")                                        \
  TEXT(EXP_MostSizeTrm2D, "EXP_MostSizeTrm2D")                                  \
  TEXT(EXP_MostSize2DStill, "EXP_MostSize2DStill")                              \
  TEXT(EXP_MostSizeTrm2DStill, "EXP_MostSizeTrm2DStill")                        \
  TEXT(ListCameraLens_1, "ListCameraLens_1")                                    \
  TEXT(ListCameraLens_2, "ListCameraLens_2")                                    \
  TEXT(ListCameraLens_3, "ListCameraLens_3")                                    \
  TEXT(EXP_CameraLens_1, "EXP_CameraLens_1")                                    \
  TEXT(EXP_CameraLens_2, "EXP_CameraLens_2")                                    \
  TEXT(EXP_CameraLens_3, "EXP_CameraLens_3")                                    \
  /* errors */                                                                  \
  TEXT(ERR_ClipRead, "ERR_ClipRead")                                            \
  TEXT(ERR_DisplayProcess, "ERR_DisplayProcess")                                \
  TEXT(ERR_AudioProcess, "ERR_AudioProcess")                                    \
  TEXT(ERR_LensProcess, "ERR_LensProcess")                                      \
  TEXT(ERR_RawProcess, "ERR_RawProcess")                                        \
  TEXT(ERR_ExportProcess, "ERR_ExportProcess")                                  \
  /* clip lists */                                                              \
  INT32(ListMovieNum, "ListMovieNum")                                           \
  INT32(ListStillNum, "ListStillNum")                                           \
  INT32(NoLensMetaClipNum, "NoLensMetaClipNum")                                 \
  INT32(UI_OpenHPNum, "UI_OpenHPNum")                                           \
  /* exports by duration, source and format */                                  \
  INT32(EXP_2MinOverTryNum, "EXP_2MinOverTryNum")                               \
  INT32(EXP_2MinOverSuccessNum, "EXP_2MinOverSuccessNum")                       \
  INT32(EXP_Within2MinNum, "EXP_Within2MinNum")                                 \
  INT32(EXP_FromStilFileNum, "EXP_FromStilFileNum")                             \
  INT32(EXP_H264Num, "EXP_H.264Num")                                            \
  INT32(EXP_HEVCforEditNum, "EXP_HEVCforEditNum")                               \
  INT32(EXP_ProResNum, "EXP_ProResNum")                                         \
  INT32(EXP_DPXNum, "EXP_DPXNum")                                               \
  /* exports by setting */                                                      \
  INT32(EXP_ParallaxOffNum, "EXP_ParallaxOffNum")                               \
  INT32(EXP_HorizontalOnNum, "EXP_HorizontalOnNum")                             \
  INT32(EXP_PanNonZeroNum, "EXP_PanNonZeroNum")                                 \
  INT32(EXP_TiltNonZeroNum, "EXP_TiltNonZeroNum")                               \
  INT32(EXP_RollNonZeroNum, "EXP_RollNonZeroNum")                               \
  INT32(EXP_LensMaskOffNum, "EXP_LensMaskOffNum")                               \
  /* stabilisation and output */                                                \
  INT32(UI_AntiVRNum, "UI_AntiVRNum")                                           \
  INT32(UI_AntiVRCancelNum, "UI_AntiVRCancelNum")                               \
  INT32(EXP_AntiVROnNum, "EXP_AntiVROnNum")                                     \
  INT32(EXP_VR360Num, "EXP_VR360Num")                                           \
  INT32(EXP_SharpnessOnNum, "EXP_SharpnessOnNum")                               \
  INT32(UnSupportVRLensClipNum, "UnSupportVRLensClipNum")                       \
  INT32(LMDCnvJPGNum, "LMDCnvJPGNum")                                           \
  INT32(OthCnvJPGNum, "OthCnvJPGNum")                                           \
  /* settings pane use */                                                       \
  INT32(UI_ParallaxNum, "UI_ParallaxNum")                                       \
  INT32(UI_HorizontalNum, "UI_HorizontalNum")                                   \
  INT32(UI_EquirectanrularNum, "UI_EquirectanrularNum")                         \
  INT32(UI_LensMaskNum, "UI_LensMaskNum")                                       \
  /* previews and sources */                                                    \
  INT32(PreviewMovieNum, "PreviewMovieNum")                                     \
  INT32(PreviewStillNum, "PreviewStillNum")                                     \
  INT32(UI_CheckVerUpNum, "UI_CheckVerUpNum")                                   \
  INT32(EXP_FromVideoFileNum, "EXP_FromVideoFileNum")                           \
  INT32(EXP_FromMP4FileNum, "EXP_FromMP4FileNum")                               \
  INT32(EXP_FromKRXFileNum, "EXP_FromKRXFileNum")                               \
  INT32(H264Num, "H.264Num")                                                    \
  INT32(HevcNum, "HevcNum")                                                     \
  INT32(KrxNum, "KrxNum")                                                       \
  INT32(M_LogOnNum, "M_LogOnNum")                                               \
  INT32(M_MostYUV420_8bitNum, "M_MostYUV420-8bitNum")                           \
  INT32(M_MostYUV420_10bitNum, "M_MostYUV420-10bitNum")                         \
  INT32(M_MostYUV422_8bitNum, "M_MostYUV422-8bitNum")                           \
  INT32(M_MostYUV422_10bitNum, "M_MostYUV422-10bitNum")                         \
  /* raw development and edits at export */                                     \
  INT32(EXP_RawUseGpuNum, "EXP_RawUseGpuNum")                                   \
  INT32(EXP_RawUseCpuNum, "EXP_RawUseCpuNum")                                   \
  INT32(EXP_WhiteBalanceEdit, "EXP_WhiteBalanceEdit")                           \
  INT32(EXP_ClickWhiteBalanceEdit, "EXP_ClickWhiteBalanceEdit")                 \
  INT32(EXP_WBShiftEdit, "EXP_WBShiftEdit")                                     \
  INT32(EXP_ISOEdit, "EXP_ISOEdit")                                             \
  INT32(EXP_BrightnessEdit, "EXP_BrightnessEdit")                               \
  INT32(EXP_SharpnessEdit, "EXP_SharpnessEdit")                                 \
  INT32(EXP_NREdit, "EXP_NREdit")                                               \
  INT32(EXP_ColorSpaceEdit, "EXP_ColorSpaceEdit")                               \
  INT32(EXP_GammaEdit, "EXP_GammaEdit")                                         \
  /* recording modes of the clips */                                            \
  INT32(VMode_All_I, "VMode_All-I")                                             \
  INT32(VMode_IPB, "VMode_IPB")                                                 \
  INT32(VMode_RAW, "VMode_RAW")                                                 \
  INT32(VMode_Timelapse, "VMode_Timelapse")                                     \
  INT32(NuvelOnFFCamera, "NuvelOnFFCamera")                                     \
  INT32(ListCameraDlusStillNum, "ListCameraDlusStillNum")                       \
  /* 3D output */                                                               \
  INT32(EXP_VR180Num, "EXP_VR180Num")                                           \
  INT32(EXP_3DNum, "EXP_3DNum")                                                 \
  INT32(EXP_3DTrm16_9Num, "EXP_3DTrm16-9Num")                                   \
  INT32(EXP_3DTrm8_9Num, "EXP_3DTrm8-9Num")                                     \
  INT32(EXP_3DTrmNoneNum, "EXP_3DTrmNoneNum")                                   \
  INT32(UI_ChgExpSetting, "UI_ChgExpSetting")                                   \
  INT32(UI_3DTrmChgNum, "UI_3DTrmChgNum")                                       \
  INT32(EXP_MostSize3DTrm16_9, "EXP_MostSize3DTrm16-9")                         \
  INT32(EXP_MostSize3DTrm8_9, "EXP_MostSize3DTrm8-9")                           \
  INT32(EXP_MostSize3DTrmNone, "EXP_MostSize3DTrmNone")                         \
  INT32(EXP_3DMode1Num, "EXP_3DMode1Num")                                       \
  INT32(EXP_3DMode2Num, "EXP_3DMode2Num")                                       \
  /* stabilisation kinds */                                                     \
  INT32(EXP_AntiVRPictureNum, "EXP_AntiVRPictureNum")                           \
  INT32(EXP_AntiVRHybridNum, "EXP_AntiVRHybridNum")                             \
  INT32(EXP_AntiVRHybridPM1Num, "EXP_AntiVRHybridPM1Num")                       \
  INT32(EXP_AntiVRHybridPM2Num, "EXP_AntiVRHybridPM2Num")                       \
  INT32(EXP_AntiVRHybridPS1Num, "EXP_AntiVRHybridPS1Num")                       \
  INT32(EXP_AntiVRHybridPS2Num, "EXP_AntiVRHybridPS2Num")                       \
  /* horizon correction */                                                      \
  INT32(UI_HorizontalTiltNum, "UI_HorizontalTiltNum")                           \
  INT32(UI_HorizontalRollNum, "UI_HorizontalRollNum")                           \
  /* upscaling and list composition */                                          \
  INT32(EXP_DlgDlupOnNum, "EXP_DlgDlupOnNum")                                   \
  INT32(ListMovie2DNum, "ListMovie2DNum")                                       \
  INT32(ListMovie3DNum, "ListMovie3DNum")                                       \
  INT32(ListStill2DNum, "ListStill2DNum")                                       \
  INT32(ListStill3DNum, "ListStill3DNum")                                       \
  /* output projections */                                                      \
  INT32(EXP_2D180Num, "EXP_2D180Num")                                           \
  INT32(EXP_2D180StillNum, "EXP_2D180StillNum")                                 \
  INT32(EXP_VR180Still_Num, "EXP_VR180Still_Num")                               \
  INT32(EXP_3DStill_Num, "EXP_3DStill_Num")                                     \
  INT32(EXP_2D360Num, "EXP_2D360Num")                                           \
  INT32(EXP_2D360StillNum, "EXP_2D360StillNum")                                 \
  INT32(EXP_VR360Still_Num, "EXP_VR360Still_Num")                               \
  INT32(EXP_F2CentralNum, "EXP_F2CentralNum")                                   \
  INT32(EXP_F2EquirectNum, "EXP_F2EquirectNum")                                 \
  INT32(EXP_F2CentralStillNum, "EXP_F2CentralStillNum")                         \
  INT32(EXP_F2EquirectStillNum, "EXP_F2EquirectStillNum")                       \
  INT32(EXP_S2CentralNum, "EXP_S2CentralNum")                                   \
  INT32(EXP_S2EquirectNum, "EXP_S2EquirectNum")                                 \
  INT32(EXP_S2CentralStillNum, "EXP_S2CentralStillNum")                         \
  INT32(EXP_S2EquirectStillNum, "EXP_S2EquirectStillNum")                       \
  /* stabilisation modes */                                                     \
  INT32(EXP_AntiVRMode1Num, "EXP_AntiVRMode1Num")                               \
  INT32(EXP_AntiVRMode2Num, "EXP_AntiVRMode2Num")                               \
  /* view and processor */                                                      \
  INT32(UI_PanNum, "UI_PanNum")                                                 \
  INT32(UI_TiltNum, "UI_TiltNum")                                               \
  INT32(UI_RollNum, "UI_RollNum")                                               \
  INT32(UI_CpuGpuSwitchNum, "UI_CpuGpuSwitchNum")                               \
  /* export formats */                                                          \
  INT32(EXP_HEVCNum, "EXP_HEVCNum")                                             \
  INT32(EXP_DPX10bitNum, "EXP_DPX10bitNum")                                     \
  INT32(EXP_DPX16bitNum, "EXP_DPX16bitNum")                                     \
  INT32(EXP_QlogLutOff, "EXP_QlogLutOff")                                       \
  INT32(EXP_QlogLutOn, "EXP_QlogLutOn")                                         \
  INT32(BraskOnFFCamera, "BraskOnFFCamera")                                     \
  /* 2D output */                                                               \
  INT32(EXP_2DNum, "EXP_2DNum")                                                 \
  INT32(UI_2DTrmChgNum, "UI_2DTrmChgNum")                                       \
  INT32(EXP_2DStillNum, "EXP_2DStillNum")                                       \
  INT32(UI_2DStillTrmChgNum, "UI_2DStillTrmChgNum")                             \
  /* clear mode */                                                              \
  INT32(ListVRClearModeMovieNum, "ListVRClearModeMovieNum")                     \
  INT32(ListVRClearModeStillNum, "ListVRClearModeStillNum")

class CollectionModel;

// One row of the report's table: the key and the member it reads.
struct CollectionModelField {
  std::string_view key;
  std::variant<std::u16string CollectionModel::*, std::int64_t CollectionModel::*, std::int32_t CollectionModel::*>
      member;
};

class CollectionModel : public BaseModel {
 public:
  explicit CollectionModel(AppModel* owner) : BaseModel(owner, "CollectionModel") {}

  // Every member with its report key, in the model's order; each key once.
  static std::span<const CollectionModelField> Fields();

  // Accessors of the usage report; reading changes nothing.
  std::int32_t getUIHorizontalRollNum() const { return UI_HorizontalRollNum; }
  std::u16string getListCameraLens1() const { return ListCameraLens_1; }
  std::u16string getListCameraLens2() const { return ListCameraLens_2; }
  std::u16string getListCameraLens3() const { return ListCameraLens_3; }
  std::u16string getExpCameraLens1() const { return EXP_CameraLens_1; }
  std::u16string getExpCameraLens2() const { return EXP_CameraLens_2; }
  std::u16string getExpCameraLens3() const { return EXP_CameraLens_3; }
  std::u16string getExpMostSize2D() const { return EXP_MostSize2D; }
  std::u16string getExpMostSizeTrm2D() const { return EXP_MostSizeTrm2D; }
  std::u16string getExpMostSize2DStill() const { return EXP_MostSize2DStill; }
  std::u16string getExpMostSizeTrm2DStill() const { return EXP_MostSizeTrm2DStill; }

#define HLX_COLLECTION_TEXT(member, key) std::u16string member;
#define HLX_COLLECTION_INT64(member, key) std::int64_t member = 0;
#define HLX_COLLECTION_INT32(member, key) std::int32_t member = 0;
  HLX_COLLECTION_MODEL_FIELDS(HLX_COLLECTION_TEXT, HLX_COLLECTION_INT64, HLX_COLLECTION_INT32)
#undef HLX_COLLECTION_TEXT
#undef HLX_COLLECTION_INT64
#undef HLX_COLLECTION_INT32
};
