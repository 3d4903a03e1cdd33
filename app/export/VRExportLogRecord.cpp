/*
 * Turns an export job into the record the process log writes: format and projection in words,
 * length in seconds, the upscaling switch and the processor. AddExportLog is the way in; it takes
 * the record from MakeExportLogData, which calls the text and duration functions. No state is kept
 * between calls, and a clip that cannot be analysed costs the record its duration, not the entry.
 */
#include "app/export/VRExportLogRecord.h"

#include <memory>

#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "platform/text/Text.h"

namespace {

// An empty std::function throws when called, so a caller without a text source gets blank text
// instead.
std::string Text(const VRUITextSource& texts, std::uint32_t id) {
  return texts ? hlx::text::Utf16ToUtf8(texts(id)) : std::string();
}

bool IsFlatMode(std::int32_t projectionMode) { return projectionMode >= 102 && projectionMode <= 105; }

}  // namespace

std::string ExportLogProjectionText(std::int32_t projectionMode, std::int32_t stereoArrangement,
                                    const VRUITextSource& texts) {
  switch (projectionMode) {
    case 1: return "3D 180\u00B0";
    case 2:
    case 3: return Text(texts, 9717);
    case 4:
    case 5:
    case 6:
      // Within this function the stereo arrangement matters for modes 4 to 6 alone; a value other
      // than 0 or 1 leaves the cell empty.
      if (stereoArrangement == 0) return Text(texts, 9921);
      if (stereoArrangement == 1) return Text(texts, 9922);
      return {};
    case 100: return "2D 180\u00B0";
    case 101: return Text(texts, 9964);
    default: return {};
  }
}

std::string ExportLogFormatText(std::int32_t formatCode, std::int32_t projectionMode, const VRUITextSource& texts) {
  const bool flat = IsFlatMode(projectionMode);
  std::uint32_t id = 0;
  switch (formatCode) {
    case 0: id = 9967; break;
    case 1: id = 9968; break;
    case 2: id = flat ? 9973 : 9965; break;
    case 3: id = flat ? 9974 : 9090; break;
    case 4: id = flat ? 9977 : 9966; break;
    case 10: id = flat ? 9975 : 9971; break;
    case 11: id = flat ? 9976 : 9972; break;
    default: id = 0; break;
  }
  return Text(texts, id);
}

double ExportLogDuration(const VRExportParam& job) {
  if (!job.sourcePath) return 0.0;
  const std::u16string path(job.sourcePath->View());
  std::unique_ptr<HLXInformationManager3> manager(HLXInformationManagerDLL::CreateManager3(path.c_str()));
  if (!manager || !manager->Analyze()) return 0.0;
  BasicVideoInfo video;
  manager->GetBasicVideoInfo(video);
  if (video.timeScale == 0) return 0.0;
  // The frame difference in 32 bits, the rest in double precision.
  const auto frames = static_cast<std::int32_t>(static_cast<std::int32_t>(job.endFrame) -
                                                static_cast<std::int32_t>(job.startFrame) + 1);
  // Both ends of the range count: frames 0 to 299 are 300, and a sample duration of 1001 at time
  // scale 30000 then gives 10.01 seconds.
  return static_cast<double>(video.firstSampleDuration) / static_cast<double>(video.timeScale) * frames;
}

ExportLogData MakeExportLogData(const VRExportParam& job, const VRUITextSource& texts) {
  ExportLogData record;
  record.status = kProcessLogSuccess;
  record.targetDuration = ExportLogDuration(job);
  // The log's header names column 8 "File Format" and column 9 "VR Format":
  // the format's words go under the first, the projection's under the second.
  record.fileFormat = ExportLogFormatText(job.formatCode, job.projectionMode, texts);
  record.vrFormat = ExportLogProjectionText(job.projectionMode, job.stereoArrangement, texts);
  record.useDlus = job.upscale ? "ON" : "OFF";
  const VRProcessorSetting setting = job.GetProcessorSetting();
  record.processor = setting.mode == 1 ? std::string("CPU") : hlx::text::Utf16ToUtf8(setting.deviceName);
  return record;
}

bool AddExportLog(ProcessLogWriter& writer, const VRExportParam& job, const std::u16string& path,
                  const VRUITextSource& texts) {
  if (!writer.IsEnabled()) return false;
  // VRProcessExportLog::EndProcess builds this UTF-8 key again to set the entry's status, so both
  // places must convert the path alike.
  const std::string utf8 = hlx::text::Utf16ToUtf8(path);
  if (utf8.empty()) return false;
  writer.AddExportLog(utf8, MakeExportLogData(job, texts));
  return true;
}
