/*
 * Probes hardware encoding for two HEVC types while the model is built, then binds the movie
 * export choices to their keys. The probe results get no key, so readers take them straight from
 * the members. The two text setters notify only on a real change.
 */
#include "app/shell/models/VRExportVideoModel.h"

#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/shell/common/HalvistaCommon.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriterNVEnc.h"
#include "platform/text/Text.h"

// The bridge path is handed over before the type is looked at, so even a call with a rejected type
// sets it.
bool CanUseNVEncoder(std::int32_t encodeType) {
  const std::u16string path = hlx::text::Utf8ToUtf16(VROutsideLibraryPath("GpuEncBridge"));
  // The multiplexer keeps the first path it is given; its answer here is
  // the same as the query's.
  HLXVideoTrackWriterStuffs::SetNVEncFilepath(path.c_str());
  // Only these two values reach the cast below; any other integer, 0 or 3 for instance, answers
  // false without a probe.
  if (encodeType != HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB &&
      encodeType != HLXVideoTrackWriter::eNVEncEncodeType_HEVC10_IP)
    return false;
  return HLXVideoTrackWriterStuffs::CanUseNVEnc(static_cast<HLXVideoTrackWriter::ENVEncEncodeType>(encodeType));
}

// Members are initialised in the order the class declares them, so type 2 is probed before type 1,
// both before the body runs.
VRExportVideoModel::VRExportVideoModel(AppModel* owner)
    : BaseModel(owner, "VRExportVideoModel"),
      CanUseNVEncHEVC420(CanUseNVEncoder(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB)),
      CanUseNVEncHEVC444(CanUseNVEncoder(HLXVideoTrackWriter::eNVEncEncodeType_HEVC10_IP)) {
  // Assigned directly and not through the setter, because the member is not declared yet.
  VideoSelecFolder = HalvistaCommon::GetDefaultExportFolder();
  DeclareData(&VideoSelecFolder, "VideoSelecFolder");
  DeclareData(&VideoFileNameClip, "VideoFileNameClip");
  DeclareData(&ExportVideoTypeFormat, "ExportVideoTypeFormat");
  DeclareData(&ExportVideoResolutionType, "ExportVideoResolutionType");
  DeclareData(&ExportVideoResolutionSBS, "ExportVideoResolutionSBS");
  DeclareData(&ExportVideoImageType, "ExportVideoImageType");
  DeclareData(&ExportVideoMode3DTheater, "ExportVideoMode3DTheater");
  DeclareData(&ExportVideoTypeTheater, "ExportVideoTypeTheater");
  DeclareData(&ExportVideoTypeFormat2D, "ExportVideoTypeFormat2D");
  DeclareData(&ExportVideoImageType2D, "ExportVideoImageType2D");
  DeclareData(&ExportVideoResolution2D, "ExportVideoResolution2D");
}

void VRExportVideoModel::setVideoSelecFolder(std::u16string_view text) {
  if (text == VideoSelecFolder) return;
  VideoSelecFolder = std::u16string(text);
  NotifyDataChanged(&VideoSelecFolder);
}

void VRExportVideoModel::setVideoFileNameClip(std::u16string_view text) {
  if (text == VideoFileNameClip) return;
  VideoFileNameClip = std::u16string(text);
  NotifyDataChanged(&VideoFileNameClip);
}
