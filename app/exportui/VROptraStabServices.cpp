// The queue's neighbours in the program: the transform library's creator
// and transform objects, the clip's side-car and information, the export
// manager, the main window's poster, the processing log and the texts.
#include "app/exportui/VROptraStabHelper.h"

#include <chrono>
#include <thread>
#include <utility>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/export/VRExportManager.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/common/ProcessLogWriter.h"
#include "app/shell/common/VRUIText.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/fs/FileStatus.h"
#include "platform/ui/MessagePoster.h"
#include "platform/text/Text.h"

namespace {

// Length in seconds as the first sample's duration times the sample count, so each sample is taken
// to last as long as the first. With a duration of 1001, a time scale of 30000 and 300 samples
// this gives 10.01 seconds. A clip that gets no manager or fails the analysis gives 0, the queue's
// sign for a clip that cannot be analysed.
double ProgramClipDuration(const std::u16string& path) {
  std::unique_ptr<HLXInformationManager3> manager(HLXInformationManagerDLL::CreateManager3(path.c_str()));
  if (!manager || !manager->Analyze()) return 0.0;
  BasicVideoInfo video;
  manager->GetBasicVideoInfo(video);
  // A zero time scale would make the division below give infinity or NaN instead of the agreed 0.
  if (video.timeScale == 0) return 0.0;
  return static_cast<double>(video.firstSampleDuration) / static_cast<double>(video.timeScale) *
         static_cast<double>(video.sampleCount);
}

void ProgramReadSideCar(const std::u16string& sideCarPath, double (&params)[8], std::int32_t& strengthMode) {
  // Both outputs are set before anything can fail, so the early return still gives the zeros
  // promised for a missing side-car.
  for (double& value : params) value = 0.0;
  strengthMode = 0;
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  if (!sideCar) return;
  sideCar->ReadFile(CUStringWin::CreateWithText(sideCarPath));
  // Read into a local array and copied only on success, so a failed read cannot leave part of its
  // values in the caller's array.
  double read[8] = {};
  if (HalvistaCommon::GetSideCarParams(sideCar, read)) {
    for (int i = 0; i < 8; ++i) params[i] = read[i];
  }
  // The call fills three values, but the queue takes only the strength mode; the other two are
  // dropped here.
  bool on = false;
  std::int32_t detection = 0;
  HalvistaCommon::GetSideCarStabSettings(sideCar, on, strengthMode, detection);
}

}  // namespace

// None of the functions captures anything, so the table may be copied and may outlive this call.
// The creator, the export manager and the log writer are looked up at each call, not while the
// table is built. The wait's bound comes from the queue's own step count: 100 steps of 100 ms plus
// one second, 11 seconds in all.
VROptraStabServices VRProgramStabServices() {
  VROptraStabServices s;
  s.creator = [] { return HLXOptraDLL::GetCreator(); };
  s.isStabCompatible = [](const std::u16string& path, StabParamMode mode) {
    return HLXOptraDLL::IsStabCompatibleEx(path.c_str(), mode);
  };
  s.workerThreadCount = [] { return GetWorkerThreadCount(); };
  s.createCPU = [](const std::u16string& path, std::uint32_t workers, std::uint32_t active) {
    return HLXOptraDLL::CreateCPU(path.c_str(), workers, active);
  };
  s.createCUDA = [](const std::u16string& path, std::uint32_t workers, std::uint32_t active, std::int32_t device) {
    return HLXOptraDLL::CreateCUDA(path.c_str(), workers, active, device);
  };
  s.calibrationDone = [](const std::u16string& path) { return ReadClipMetaDataFile(path); };
  // The file layer takes UTF-8, while the queue keeps its paths in UTF-16.
  s.fileExists = [](const std::u16string& path) { return hlx::fs::Exists(hlx::text::Utf16ToUtf8(path)); };
  s.clipDuration = ProgramClipDuration;
  s.readSideCar = ProgramReadSideCar;
  s.exportEvent = [](std::int32_t event, const std::u16string& path) {
    VRExportVideoManager::GetInstance().HandleStabParamEvent(event, path);
  };
  s.post = [](std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) {
    VRPostToMainWindow(message, std::move(record));
  };
  s.logWriter = [] { return GetProcessLogWriter(); };
  s.text = [](std::uint32_t id) { return LoadResString(id); };
  s.sleep = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
  // The release's wait runs on the GUI thread: the window stays alive.
  s.wait = [](const std::function<bool(int)>& waitFor) {
    // The release looks at most kWaitSteps times, 100 ms apart.
    hlx::ui::WaitForEnd(waitFor, std::chrono::milliseconds(100) * VROptraStabHelper::kWaitSteps + std::chrono::seconds(1),
                        "VROptraStabHelper: the release of a finished request");
  };
  return s;
}

// Mode 3 is asked about only when mode 2 has been refused.
bool IsClipStabCompatible(const std::u16string& path) {
  return HLXOptraDLL::IsStabCompatibleEx(path.c_str(), StabParamMode_2) ||
         HLXOptraDLL::IsStabCompatibleEx(path.c_str(), StabParamMode_3);
}

VROptraStabHelper& VROptraStabHelper::GetInstance() {
  // Never destroyed: the creator's worker may report after static
  // destruction has begun.
  static VROptraStabHelper* const instance = new VROptraStabHelper(VRProgramStabServices());
  // The static pointer is set once, even when several threads make the first call together.
  return *instance;
}

