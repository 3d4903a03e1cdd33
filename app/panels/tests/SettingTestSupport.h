/*
 * Turns the effects of settings code into short texts that a test can compare. A test changes a
 * model or calls a controller, the real VRAppControl passes the work on, and the recorders append
 * to one of two lists: player calls go to calls, while clip list, survey and message calls go to
 * log. The order is therefore kept within each list but not between the two. Posted notifications
 * need Deliver() or another running event loop before their effects can be checked. Only one
 * ControlRig may live at a time, since it installs and clears the shared message poster.
 */
#pragma once
// What the settings handler and pane tests share: the real application and
// settings controllers over a bare application model, a player that
// records every call as one text, recording neighbours for the clip list
// and the usage survey, and the GUI's poster so model notifications arrive
// as they do in the program (after processEvents).
#include "app/panels/VRSettingContent.h"
#include "app/panels/VRSettingControllerBridge.h"
#include "app/panels/tests/PanelsTestSupport.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/controllers/VRSettingController.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "platform/text/Text.h"
#include "platform/ui/Poster.h"

#include <QCoreApplication>

#include <cstdio>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace settings_test {

inline std::string B(bool v) { return v ? "1" : "0"; }
// The wide parameter takes both signed and unsigned 32-bit values without loss, so a large
// std::uint32_t is not recorded as a negative number.
inline std::string N(long long v) { return std::to_string(v); }
// The recorded calls read the same under every locale (the window's start-up
// sets the user's locale, which printf would follow).
inline std::string F(double v) {
  // to_chars writes no terminator, so the string is cut at the returned end, and a value has to
  // fit in 32 characters. One decimal is kept: 3 becomes "3.0", and 1.04 reads the same as 1.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 1).ptr;
  return std::string(text, end);
}
inline std::string U(const std::u16string& t) { return hlx::text::Utf16ToUtf8(t); }

// Implements both player interfaces in one object, so ordinary and develop calls land in a single
// sequence. Arguments are written in call order with flags as 1 or 0:
// SetSharpness2Parameters(true, 2, 0, 5) gives "sharpness(1,2,0,5)".
struct RecordingPlayer final : VRSettingPlayer, VRSettingDevelopPlayer {
  std::vector<std::string> calls;
  void Add(std::string call) { calls.push_back(std::move(call)); }
  void SetParallaxCorrection(bool on) override { Add("parallax(" + B(on) + ")"); }
  void SetEquirectangularConversion(bool on) override { Add("equirect(" + B(on) + ")"); }
  void SetEquirectangularConversion2D(bool on) override { Add("equirect2D(" + B(on) + ")"); }
  void SetManualHorizontalCorrectionParams(const std::array<std::int32_t, 3>& v) override {
    Add("horizon(" + N(v[0]) + "," + N(v[1]) + "," + N(v[2]) + ")");
  }
  void SetLensMaskState(bool on) override { Add("lensMask(" + B(on) + ")"); }
  void SetLensImageAdjust(bool on) override { Add("lensAdjust(" + B(on) + ")"); }
  void SetAutoHorizontalCorrectionTilt(bool on) override { Add("tilt(" + B(on) + ")"); }
  void SetAutoHorizontalCorrectionRoll(bool on) override { Add("roll(" + B(on) + ")"); }
  void SetWhiteBalanceFilter(const std::u16string& mode) override { Add("wb(" + U(mode) + ")"); }
  void SetColorTempFilter(std::uint32_t kelvin) override { Add("kelvin(" + N(kelvin) + ")"); }
  void SetWBShiftFilter(float shift) override { Add("shift(" + F(shift) + ")"); }
  void SetBrightnessFilter(float brightness) override { Add("brightness(" + F(brightness) + ")"); }
  void SetColorSpaceFilter(std::int32_t code) override { Add("colorSpace(" + N(code) + ")"); }
  void SetGammaFilter(std::int32_t code) override { Add("gamma(" + N(code) + ")"); }
  void SetISOSettingFilter(const std::u16string& setting) override { Add("isoSetting(" + U(setting) + ")"); }
  void SetISOSpeedFilter(std::uint32_t speed) override { Add("iso(" + N(speed) + ")"); }
  void SetNR(std::uint32_t level) override { Add("nr(" + N(level) + ")"); }
  void SetSharpness2Parameters(bool on, std::int32_t s, std::int32_t f, std::int32_t t) override {
    Add("sharpness(" + B(on) + "," + N(s) + "," + N(f) + "," + N(t) + ")");
  }
  void ApplyOptraStab(bool on, std::int32_t strength, std::int32_t mode) override {
    Add("stab(" + B(on) + "," + N(strength) + "," + N(mode) + ")");
  }
  void SetFormatOutputChange(bool format, bool equirect, std::int32_t kind, bool adjust) override {
    Add("format(" + B(format) + "," + B(equirect) + "," + N(kind) + "," + B(adjust) + ")");
  }
  void SetTrimmingImageType(std::int32_t type, bool adjust) override {
    Add("trimming(" + N(type) + "," + B(adjust) + ")");
  }
  // The setting is not recorded, so a test can tell that the call came but not what it carried.
  // The same holds for CloseMovie below.
  void ApplyChangeProcessor(const VRProcessorSetting&) override { Add("processor"); }
  void CloseMovie(std::int32_t) override { Add("close"); }
  void ExecuteQuickDevFilter(std::int32_t quick, std::int32_t ratio) override {
    Add("quick(" + N(quick) + "," + N(ratio) + ")");
  }
  void SetChromaticState(bool on) override { Add("chromatic(" + B(on) + ")"); }
  void SetAmbientState(bool on) override { Add("ambient(" + B(on) + ")"); }
};

struct RecordingClipList final : VRClipListControl {
  // Points at the rig's log and does not own it; the log has to outlive this object.
  std::vector<std::string>* log;
  explicit RecordingClipList(std::vector<std::string>* l) : log(l) {}
  // Answers 0 and leaves no entry, so selecting a folder does not show up in a compared log.
  int handleFolderSelected(std::u16string) override { return 0; }
  void LoadSelectedClipSettings(std::int32_t index, bool store) override {
    log->push_back("list.load(" + N(index) + "," + B(store) + ")");
  }
};

struct RecordingSurvey final : VRUsageSurveyControl {
  std::vector<std::string>* log;
  explicit RecordingSurvey(std::vector<std::string>* l) : log(l) {}
  // This and the next three do nothing and stay out of the log, so tests that compare the whole
  // log see only the clearing of pending exports.
  void Initialize(bool) override {}
  void SetSurveyProgramPath(std::u16string_view) override {}
  void WriteReportIfMissing() override {}
  void SendSurveyData() override {}
  void ClearPendingExports() override { log->push_back("survey.clearPending"); }
};

// The application controller with the recording neighbours and player.
struct ControlRig {
  ControlRig() : poster(std::make_shared<hlx::ui::Poster>()) {
    // Installed before the model and the controller are built, so that a notification posted while
    // they start up already has a poster.
    hlx::ui::SetMessagePoster(poster);
    UseBuiltResources();
    app = MakeBareAppModel();
    VRAppControlNeighbours neighbours;
    neighbours.makeClipList = [this](VRAppControl&) { return std::make_shared<RecordingClipList>(&log); };
    neighbours.makeUsageSurvey = [this](VRAppControl&) { return std::make_unique<RecordingSurvey>(&log); };
    control = std::make_unique<VRAppControl>(app.get(), &services, std::move(neighbours));
    // Stands in for the message window: the number is logged and 0 returned at once, so no test
    // stops to wait for an answer.
    control->showMessage = [this](int number) {
      log.push_back("message(" + N(number) + ")");
      return 0;
    };
    // A plain pointer to the rig's own member, which can be set only once the controller has made
    // its settingController.
    control->settingController->player = &player;
  }
  ~ControlRig() {
    // Must come before the poster is cleared. Left to the member destructors, the controller would
    // outlive the poster setting, as members are destroyed only after this body has run.
    control.reset();
    hlx::ui::SetMessagePoster(nullptr);
  }
  SettingModel& settings() { return *app->settingModel; }
  CollectionModel& counts() { return *app->collectionModel; }
  CategorizeListModel& lists() { return *app->categorizeListModel; }
  VRSettingController& controller() { return *control->settingController; }
  // Movies of the working folder, shown in the movie list.
  void SetMovies(std::vector<MediaFileInfo> movies) {
    // The same records go into the 2D list and the ordinary one, and the shown list is updated
    // last, once both are filled. Records need the stereo clipCategory, as RecordOf sets it, to
    // show outside the 2D view.
    lists().setMovieList2D(movies);
    lists().setMovieList(movies);
    lists().updateListMP4({});
  }
  void SetStills(std::vector<MediaFileInfo> stills) {
    lists().setStillList2D(stills);
    lists().setStillList(stills);
    lists().updateListJPEG({});
  }
  static void Deliver() {
    // Handling one notification may queue more work, so several passes are made. The fixed count
    // ends the wait even if handlers keep posting.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  std::shared_ptr<hlx::ui::Poster> poster;
  // The log, player, model and services are declared before control because it works with them by
  // address; members are destroyed in reverse order, so they outlast it.
  std::vector<std::string> log;
  RecordingPlayer player;
  std::unique_ptr<AppModel> app;
  VRServiceManager services;
  std::unique_ptr<VRAppControl> control;
};

}  // namespace settings_test
