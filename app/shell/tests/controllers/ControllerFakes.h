/*
 * Turns calls made by the controllers into short texts that a test can compare as strings. Fakes
 * given the same CallLog write into one sequence, so the order between player, image service and
 * queues can be checked as well as the calls themselves. ControllerFixture supplies the log, the
 * control, a clip list and a usage survey; a test creates the other fakes it needs with that log.
 * It then fills the lists, sets a selection, runs a controller and reads the log and the notified
 * numbers.
 */
#pragma once
// Recording fakes of what the settings, menu and header controllers drive:
// every call goes as one text into a shared log, in call order.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "platform/text/Text.h"

// The fakes keep a reference to the log, not a copy, so it has to outlive them.
struct CallLog {
  std::vector<std::string> calls;
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // The calls beginning with the prefix, in order.
  std::vector<std::string> Of(const std::string& prefix) const {
    // A call matches only if the prefix stands at its very start. "player.equirect" therefore also
    // finds the equirect2D calls, while "player.equirect(" finds just the plain ones. An empty
    // prefix returns the whole log.
    std::vector<std::string> found;
    for (const std::string& call : calls)
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }
};

inline std::string B(bool value) { return value ? "1" : "0"; }
// The wide parameter lets signed and unsigned 32-bit values share one helper without changing: -1
// gives "-1" and 4294967295 keeps all its digits.
inline std::string N(long long value) { return std::to_string(value); }
// Rounds to one decimal, so 1.26 is logged as "1.3" and smaller differences can't be told apart in
// the log.
inline std::string F(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}
inline std::string U(const std::u16string& text) { return hlx::text::Utf16ToUtf8(text); }

// Each entry is "player.", a short name and the arguments in parameter order, with booleans as 1
// or 0: SetParallaxCorrection(true) gives "player.parallax(1)".
struct RecordingPlayer final : VRSettingPlayer {
  explicit RecordingPlayer(CallLog& log_) : log(log_) {}
  void SetParallaxCorrection(bool on) override { log.Add("player.parallax(" + B(on) + ")"); }
  void SetEquirectangularConversion(bool on) override { log.Add("player.equirect(" + B(on) + ")"); }
  void SetEquirectangularConversion2D(bool on) override { log.Add("player.equirect2D(" + B(on) + ")"); }
  // The three values keep their array order and sign: {10, -5, 0} gives "player.horizon(10,-5,0)".
  void SetManualHorizontalCorrectionParams(const std::array<std::int32_t, 3>& v) override {
    log.Add("player.horizon(" + N(v[0]) + "," + N(v[1]) + "," + N(v[2]) + ")");
  }
  void SetLensMaskState(bool on) override { log.Add("player.lensMask(" + B(on) + ")"); }
  void SetLensImageAdjust(bool on) override { log.Add("player.lensAdjust(" + B(on) + ")"); }
  void SetAutoHorizontalCorrectionTilt(bool on) override { log.Add("player.tilt(" + B(on) + ")"); }
  void SetAutoHorizontalCorrectionRoll(bool on) override { log.Add("player.roll(" + B(on) + ")"); }
  void SetWhiteBalanceFilter(const std::u16string& mode) override { log.Add("player.wb(" + U(mode) + ")"); }
  void SetColorTempFilter(std::uint32_t kelvin) override { log.Add("player.kelvin(" + N(kelvin) + ")"); }
  void SetWBShiftFilter(float shift) override { log.Add("player.shift(" + F(shift) + ")"); }
  void SetBrightnessFilter(float brightness) override { log.Add("player.brightness(" + F(brightness) + ")"); }
  void SetColorSpaceFilter(std::int32_t colorSpace) override { log.Add("player.colorSpace(" + N(colorSpace) + ")"); }
  void SetGammaFilter(std::int32_t gamma) override { log.Add("player.gamma(" + N(gamma) + ")"); }
  void SetISOSettingFilter(const std::u16string& setting) override { log.Add("player.isoSetting(" + U(setting) + ")"); }
  void SetISOSpeedFilter(std::uint32_t speed) override { log.Add("player.iso(" + N(speed) + ")"); }
  void SetNR(std::uint32_t level) override { log.Add("player.nr(" + N(level) + ")"); }
  void SetSharpness2Parameters(bool on, std::int32_t s, std::int32_t f, std::int32_t t) override {
    log.Add("player.sharpness(" + B(on) + "," + N(s) + "," + N(f) + "," + N(t) + ")");
  }
  void ApplyOptraStab(bool on, std::int32_t strength, std::int32_t mode) override {
    log.Add("player.stab(" + B(on) + "," + N(strength) + "," + N(mode) + ")");
  }
  // Four values are logged here, whereas the image service's format entry has one, so expected
  // texts can't be shared between the two.
  void SetFormatOutputChange(bool format, bool equirect, std::int32_t kind, bool adjust) override {
    log.Add("player.format(" + B(format) + "," + B(equirect) + "," + N(kind) + "," + B(adjust) + ")");
  }
  void SetTrimmingImageType(std::int32_t type, bool adjust) override {
    log.Add("player.trimming(" + N(type) + "," + B(adjust) + ")");
  }
  void ApplyChangeProcessor(const VRProcessorSetting& s) override {
    log.Add("player.processor(" + N(s.mode) + "," + N(s.deviceMask) + "," + N(s.deviceNumber) + ")");
    // The log text carries three fields; the whole setting is kept so that a test can check the
    // rest. It holds the latest call only.
    lastSetting = s;
  }
  void CloseMovie(std::int32_t reserved) override { log.Add("player.close(" + N(reserved) + ")"); }
  CallLog& log;
  VRProcessorSetting lastSetting;
};

// Uses the player's short names under the prefix "image.", so a test can check that a setting
// reached both sides, or just one of them.
struct RecordingImageService final : VRSettingImageService {
  explicit RecordingImageService(CallLog& log_) : log(log_) {}
  void SetImgCalibrationCorrectionFlag(bool on) override { log.Add("image.parallax(" + B(on) + ")"); }
  void SetImgEquirectangularConvertFlag(bool on) override { log.Add("image.equirect(" + B(on) + ")"); }
  void SetImgManualHorizontalCorrectionParameters(const std::array<std::int32_t, 3>& v) override {
    log.Add("image.horizon(" + N(v[0]) + "," + N(v[1]) + "," + N(v[2]) + ")");
  }
  void SetLensMaskState(bool on) override { log.Add("image.lensMask(" + B(on) + ")"); }
  void SetImgLensImageAdjust(bool on) override { log.Add("image.lensAdjust(" + B(on) + ")"); }
  void SetImgAutoHorizontalCorrectionTiltFlag(bool on) override { log.Add("image.tilt(" + B(on) + ")"); }
  void SetImgAutoHorizontalCorrectionRollFlag(bool on) override { log.Add("image.roll(" + B(on) + ")"); }
  void SetImgTrimmingImageType(std::int32_t type) override { log.Add("image.trimming(" + N(type) + ")"); }
  void SetImgFormatOutputChange(bool format) override { log.Add("image.format(" + B(format) + ")"); }
  // Logs the same three fields as the player but keeps no copy of the setting.
  void ApplyChangeProcessor(const VRProcessorSetting& s) override {
    log.Add("image.processor(" + N(s.mode) + "," + N(s.deviceMask) + "," + N(s.deviceNumber) + ")");
  }
  // Has no arguments and so no parentheses; search for it as "image.terminate".
  void TerminateRenderImage() override { log.Add("image.terminate"); }
  CallLog& log;
};

// Paths are logged by file name only.
inline std::string NameOf(const std::u16string& path) {
  // Only a forward slash separates folders. "/tmp/x/A.MP4" becomes "A.MP4", a path without a slash
  // stays whole, and one ending in a slash gives an empty name. This keeps the random part of a
  // temporary folder out of expected texts, but equal names in different folders look alike.
  const std::size_t slash = path.rfind(u'/');
  return U(slash == std::u16string::npos ? path : path.substr(slash + 1));
}

struct RecordingStabQueue final : VRStabParamQueue {
  explicit RecordingStabQueue(CallLog& log_) : log(log_) {}
  // For "/tmp/x/A.MP4", mode 1, not for export and priority 2 the entry is
  // "stab.add(A.MP4,1,0,2)". The request is always accepted, and modes is left as it was, so a
  // later status query doesn't see it.
  bool AddFiletoList(const std::u16string& path, std::int32_t mode, bool forExport, std::int32_t priority) override {
    log.Add("stab.add(" + NameOf(path) + "," + N(mode) + "," + B(forExport) + "," + N(priority) + ")");
    return true;
  }
  // A plain query that leaves no log entry. The answer comes from modes by file name, and a name
  // not listed there gives 0.
  std::int32_t GetStabParamStatus(const std::u16string& path) override {
    const auto it = modes.find(NameOf(path));
    return it == modes.end() ? 0 : it->second;
  }
  bool CancelRequest(const std::u16string& path) override {
    log.Add("stab.cancel(" + NameOf(path) + ")");
    return true;
  }
  // The attempt is logged even when switchResult is false, so a test can check how the caller
  // handles a refused switch.
  bool CancelRequestToSwitchMode(const std::u16string& path, std::int32_t mode, std::int32_t priority) override {
    log.Add("stab.switch(" + NameOf(path) + "," + N(mode) + "," + N(priority) + ")");
    return switchResult;
  }
  void LowerQueuedPriorities() override { log.Add("stab.lower"); }
  void SetProcessorChoice(const VRStabProcessorChoice& c) override {
    log.Add("stab.processor(" + N(c.mode) + "," + N(c.deviceMask) + "," + N(c.device) + ")");
  }
  std::u16string GetCurrentFile() override { return currentFile; }
  std::u16string HandleStabParamNotification(std::uint64_t, std::int32_t, std::int32_t) override { return {}; }
  // Returns true immediately without waiting, so cancelling never blocks a test.
  bool WaitForCancelEvent(std::int64_t) override { return true; }
  CallLog& log;
  std::map<std::string, std::int32_t> modes;  // by file name
  // What GetCurrentFile returns; empty until a test sets it, and not changed by adding or
  // cancelling requests.
  std::u16string currentFile;
  bool switchResult = true;
};

// One object serves both the request side and the settings side of the open queue, so their
// entries share the prefix "open.".
struct RecordingOpenQueue final : VRClipOpenRequests, VRMovieOpenQueueSettings {
  explicit RecordingOpenQueue(CallLog& log_) : log(log_) {}
  bool AddRequest(const std::u16string& path, std::uint32_t flags) override {
    log.Add("open.add(" + NameOf(path) + "," + N(flags) + ")");
    return true;
  }
  // Answers false unless a test sets cancelResult, unlike the stabilisation queue's cancel, which
  // always answers true.
  bool CancelRequest(const std::u16string& path) override {
    log.Add("open.cancel(" + NameOf(path) + ")");
    return cancelResult;
  }
  // This setter and the next leave no trace in the log; of the settings, only the processor number
  // is recorded.
  void SetKrxSdkFunc(const KrxSdkFunc&) override {}
  void SetProcessorCapability(VRProcessorCapability*) override {}
  void SetProcessor(std::int32_t processor) override { log.Add("open.processor(" + N(processor) + ")"); }
  CallLog& log;
  bool cancelResult = false;
};

struct RecordingClipList final : VRClipListControl {
  explicit RecordingClipList(CallLog& log_) : log(log_) {}
  // Scans nothing and logs nothing, so tests fill the lists through the fixture instead.
  int handleFolderSelected(std::u16string) override { return 0; }
  void LoadSelectedClipSettings(std::int32_t index, bool store) override {
    log.Add("list.load(" + N(index) + "," + B(store) + ")");
  }
  CallLog& log;
};

struct RecordingSurvey final : VRUsageSurveyControl {
  RecordingSurvey(CallLog& log_, bool off_) : log(log_), off(off_) {}
  void Initialize(bool) override {}
  void SetSurveyProgramPath(std::u16string_view) override {}
  void WriteReportIfMissing() override {}
  void SendSurveyData() override {}
  // Logged whatever off says, so a count made while counting is off shows up in the log.
  void CountProcessorSetting(std::int32_t mode) override { log.Add("survey.mode(" + N(mode) + ")"); }
  bool IsCountingOff() const override { return off; }
  CallLog& log;
  bool off;
};

// An application controller over a bare application model, with the
// recording clip list and usage survey, a temporary working folder and a
// poster that keeps the notifications.
class ControllerFixture {
 public:
  explicit ControllerFixture(bool surveyOff = false) {
    app = MakeBareAppModel();
    VRAppControlNeighbours neighbours;
    // The factories give out fakes tied to this fixture's log, so their entries mix with those of
    // fakes the test adds.
    neighbours.makeClipList = [this](VRAppControl&) { return std::make_shared<RecordingClipList>(log); };
    neighbours.makeUsageSurvey = [this, surveyOff](VRAppControl&) {
      return std::make_unique<RecordingSurvey>(log, surveyOff);
    };
    control = std::make_unique<VRAppControl>(app.get(), &services, std::move(neighbours));
    control->showMessage = [this](int number) {
      log.Add("message(" + N(number) + ")");
      // Read when the message is shown, not when the hook is set, so a test can change answer
      // between two messages.
      return answer;
    };
    app->FolderSelectPath = hlx::text::Utf8ToUtf16(folder.Path());
    // The casts give the three models one common pointer type, which the braced list needs to be
    // deduced.
    for (BaseModel* model : {static_cast<BaseModel*>(app.get()), static_cast<BaseModel*>(app->settingModel.get()),
                             static_cast<BaseModel*>(app->viewModel.get())})
      model->RegisterMonitorAllModel(3);
  }
  // Movies of the working folder, shown in the movie list (the 2D lens's
  // while the 2D lists are shown).
  void SetMovies(std::vector<MediaFileInfo> movies) {
    // Both lists get the same records, and the shown list is updated last so that it is built from
    // the new ones.
    app->categorizeListModel->setMovieList2D(movies);
    app->categorizeListModel->setMovieList(movies);
    app->categorizeListModel->updateListMP4({});
  }
  void SetStills(std::vector<MediaFileInfo> stills) {
    app->categorizeListModel->setStillList2D(stills);
    app->categorizeListModel->setStillList(stills);
    app->categorizeListModel->updateListJPEG({});
  }
  // Writes both fields directly and doesn't check that current belongs to the selection or lies
  // within the list, so a test can set up unusual states too.
  void Select(std::vector<std::int32_t> selection, std::int32_t current) {
    app->categorizeListModel->selection = std::move(selection);
    app->categorizeListModel->fileSelectedIndex = current;
  }
  // Only builds the path; no file is created.
  std::string ClipPath(const std::string& name) const { return folder.Path() + "/" + name; }
  // The numbers notified since the last call.
  std::vector<std::uint32_t> Notified() {
    // The numbers are copied before the poster is cleared. Calling this once before the step under
    // test discards what the setup notified.
    std::vector<std::uint32_t> numbers = poster->Messages();
    poster->Clear();
    return numbers;
  }

  ScopedPayloadPoster poster;
  ScopedTempFolder folder;
  // Declared before the control, and so destroyed after it, because the clip list and survey made
  // for the control refer to this log.
  CallLog log;
  int answer = 0;
  std::unique_ptr<AppModel> app;
  VRServiceManager services;
  std::unique_ptr<VRAppControl> control;
};
