// The player's and the still service's callbacks arrive on their own
// threads: each returns having changed nothing, and its work runs on the
// GUI thread (here the test's thread running the poster's tasks), where the
// models change and message 6 is shown.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/seams/VRRenderedImage.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/ModelTestSupport.h"

namespace {

// These are the numbers under which the poster records changes of the app model's
// IsCalibCalculating, RequireImage and RequireVideo. They are written out as literals, so
// renumbering the messages fails these tests.
constexpr std::uint32_t kCalibCalculating = 33771, kRequireImage = 33772, kRequireVideo = 33773;
// The eight values differ from one another and are exact in binary, so a byte compare with memcmp
// finds a swapped, missing or rounded parameter.
constexpr double kLens[8] = {1.5, -2.25, 3.0, 4.125, -5.5, 6.0, 7.75, 8.0};

// Each test hands a callback to FromWorker, which checks that nothing happened yet, and then calls
// poster->RunTasks() on its own thread to carry out the queued work. What is expected after
// RunTasks is therefore the work of the GUI side.
class AgentCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    app = MakeBareAppModel();
    control = std::make_unique<VRAppControl>(app.get(), &services, VRAppControlNeighbours{});
    // Stands in for the dialog and answers 0. The && keeps shownOnGui false once a single message
    // came from another thread, so one check at the end of a test covers all its cases.
    control->showMessage = [this](int number) {
      shown.push_back(number);
      shownOnGui = shownOnGui && std::this_thread::get_id() == gui;
      return 0;
    };
    // Changes are posted to registered windows, so without this the message lists would stay
    // empty. Window 3 watches the app model; the setting model gets no window here.
    app->RegisterMonitorAllModel(3);
  }
  // Runs the callback on a worker; nothing may have changed when it returns.
  template <typename F>
  void FromWorker(F callback) {
    // The join comes before the checks, so the worker's writes are visible and reading `shown` is
    // no race. Both lists must be empty on entry, which is why cases that produce messages clear
    // them first.
    std::thread worker(callback);
    worker.join();
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(poster->Messages().empty());
  }
  SettingModel& setting() { return *app->settingModel; }

  // Members are destroyed in reverse order: the controller goes before the services and the app
  // model it points to, and the poster goes last.
  ScopedPayloadPoster poster;
  std::unique_ptr<AppModel> app;
  VRServiceManager services;
  std::unique_ptr<VRAppControl> control;
  std::vector<int> shown;
  std::thread::id gui = std::this_thread::get_id();
  bool shownOnGui = true;
};

TEST_F(AgentCallbacks, CalibrationReports) {
  struct Case {
    std::int32_t status, result;
    bool message;
  };
  // Status 0 gives kind 1 and -997 gives kind 2, both silently. Other statuses give kind 3 with
  // message 6, whether positive (5) or negative (-1).
  for (const Case& c : {Case{0, 1, false}, Case{-997, 2, false}, Case{5, 3, true}, Case{-1, 3, true}}) {
    SCOPED_TRACE(c.status);
    shown.clear();
    poster->Clear();
    app->IsCalibCalculating = true;
    setting().calibrationNone = true;
    FromWorker([&] { control->VideoCallBackStatus(u"/c/A.MP4", 1, 0, kLens, c.status); });
    EXPECT_TRUE(app->IsCalibCalculating);  // not yet: the GUI thread writes it
    poster->RunTasks();
    EXPECT_FALSE(app->IsCalibCalculating);
    EXPECT_FALSE(setting().calibrationNone);
    EXPECT_EQ(setting().calibrationKind, c.result);
    EXPECT_EQ(std::memcmp(setting().calibrationParameters.data(), kLens, sizeof kLens), 0);
    EXPECT_EQ(shown, c.message ? std::vector<int>{6} : std::vector<int>{});
    // Exactly one message is expected, for the flag falling from true to false. The calibration
    // members also change, but no window watches their model.
    EXPECT_EQ(poster->Messages(), std::vector<std::uint32_t>{kCalibCalculating});
  }
  EXPECT_TRUE(shownOnGui);
}

TEST_F(AgentCallbacks, LoadStateAndLoadedReports) {
  struct Case {
    std::int32_t type, value;
    bool before, after;
    bool notified;
  };
  // Type 2 sets the flag to whether the value is 4, type 3 clears it, and type 0 leaves it alone.
  // A message is due only when the flag really changes: 4 on a flag already true gives none.
  for (const Case& c : {Case{2, 4, false, true, true}, Case{2, 3, true, false, true}, Case{2, 4, true, true, false},
                        Case{3, 0, true, false, true}, Case{3, 0, false, false, false}, Case{0, 4, false, false, false}}) {
    SCOPED_TRACE(c.type * 10 + c.value);
    poster->Clear();
    // Written straight to the member without a notification, so the message list is still empty
    // when FromWorker checks it.
    app->RequireVideo = c.before;
    FromWorker([&] { control->VideoCallBackStatus(u"/c/A.MP4", c.type, c.value, nullptr, 0); });
    poster->RunTasks();
    EXPECT_EQ(app->RequireVideo, c.after);
    const std::vector<std::uint32_t> messages = poster->Messages();
    // Just the first message is compared; others may follow it without failing the case.
    EXPECT_EQ(!messages.empty() && messages.front() == kRequireVideo, c.notified);
  }
}

TEST_F(AgentCallbacks, LoadedMovieReachesTheViewController) {
  app->currentClip.hasAudio = false;
  app->viewModel->AudioValid = true;
  // Starts at 2 so that the 1 expected below must have been written by the load report. Likewise
  // AudioValid starts true and has to follow the clip, which has no audio.
  app->viewModel->VideoState = 2;
  app->RequireVideo = true;
  FromWorker([&] { control->VideoCallBackStatus(u"/c/A.MP4", 3, 0, nullptr, 0); });
  EXPECT_TRUE(app->viewModel->AudioValid);
  poster->RunTasks();
  EXPECT_FALSE(app->RequireVideo);
  EXPECT_FALSE(app->viewModel->AudioValid);
  EXPECT_EQ(app->viewModel->VideoState, 1);
}

TEST_F(AgentCallbacks, ImageModeOnlyClearsTheCalibrationFlag) {
  app->CurrentMode = kVRImageMode;
  app->IsCalibCalculating = true;
  app->RequireVideo = true;
  // In movie mode this same report, with status 5, would store kind 3 and show message 6. In image
  // mode the parameters are dropped, so calibrationNone keeps its initial true.
  FromWorker([&] { control->VideoCallBackStatus(u"/c/A.MP4", 1, 0, kLens, 5); });
  poster->RunTasks();
  EXPECT_FALSE(app->IsCalibCalculating);
  EXPECT_TRUE(app->RequireVideo);
  EXPECT_TRUE(setting().calibrationNone);
  EXPECT_TRUE(shown.empty());
}

TEST_F(AgentCallbacks, PlaybackErrorKinds) {
  struct Case {
    std::int32_t code;
    bool clip, display, audio, lens, raw;
  };
  // Codes 3, 4 and 5 each mark one text. Codes 6 and 7 mark the display text as well as their own,
  // and 2 and 8, on either side of the range, mark none.
  for (const Case& c : {Case{2, 0, 0, 0, 0, 0}, Case{3, 1, 0, 0, 0, 0}, Case{4, 0, 1, 0, 0, 0}, Case{5, 0, 0, 1, 0, 0},
                        Case{6, 0, 1, 0, 1, 0}, Case{7, 0, 1, 0, 0, 1}, Case{8, 0, 0, 0, 0, 0}}) {
    SCOPED_TRACE(c.code);
    CollectionModel& counters = *app->collectionModel;
    // Emptied for each case, since a "yes" left by the case before would otherwise be taken for
    // this one's.
    for (std::u16string* text : {&counters.ERR_ClipRead, &counters.ERR_DisplayProcess, &counters.ERR_AudioProcess,
                                 &counters.ERR_LensProcess, &counters.ERR_RawProcess})
      text->clear();
    FromWorker([&] { control->RecordPlaybackError(u"/c/A.MP4", c.code, 1, 2); });
    poster->RunTasks();
    EXPECT_EQ(counters.ERR_ClipRead == u"yes", c.clip);
    EXPECT_EQ(counters.ERR_DisplayProcess == u"yes", c.display);
    EXPECT_EQ(counters.ERR_AudioProcess == u"yes", c.audio);
    EXPECT_EQ(counters.ERR_LensProcess == u"yes", c.lens);
    EXPECT_EQ(counters.ERR_RawProcess == u"yes", c.raw);
  }
}

TEST_F(AgentCallbacks, RenderedImageGoesToTheMovieView) {
  hlx::ui::WindowId movieView = hlx::ui::kNoWindow;
  // The hook captures the variable by reference, so setting movieView to 42 later changes its
  // answer without installing a new hook.
  control->movieViewWindowOf = [&] { return movieView; };
  app->RequireImage = true;
  // Nobody takes it: freed, nothing posted, the flag stays.
  FromWorker([&] { control->ImageDataCallBack(new VRRenderedImage{}, false); });
  poster->RunTasks();
  EXPECT_TRUE(poster->Posts().empty());
  EXPECT_TRUE(app->RequireImage);
  // The flag set: nothing either.
  movieView = 42;
  FromWorker([&] { control->ImageDataCallBack(new VRRenderedImage{}, true); });
  poster->RunTasks();
  EXPECT_TRUE(poster->Posts().empty());

  auto* image = new VRRenderedImage{};
  image->width = 4;
  FromWorker([&] { control->ImageDataCallBack(image, false); });
  poster->RunTasks();
  const std::vector<PostedMessage> posts = poster->Posts();
  // The order matters: the picture is posted first, then the change of RequireImage. The assertion
  // stops the test before the indexing below could run past the end.
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].target, 42u);
  EXPECT_EQ(posts[0].message, kVRMsgRenderedImage);
  EXPECT_EQ(posts[0].wParam, reinterpret_cast<std::uintptr_t>(image));
  EXPECT_EQ(posts[0].lParam, 42u);
  // The test never deletes the image: the pointer passed in comes back out of the message's
  // payload.
  EXPECT_EQ(posts[0].payload->Get<VRRenderedImage>(), image);
  EXPECT_EQ(posts[1].message, kRequireImage);
  EXPECT_FALSE(app->RequireImage);
}

// Builds a step on the heap and leaves it to the callback to free. The data holds the eight
// doubles in bytes 0 to 63 and the status in the four bytes from 64.
VRImageProcStep* Step(std::int32_t number, std::uint32_t size, std::int32_t status) {
  auto* step = new VRImageProcStep;
  step->step = number;
  step->text = u"step";
  step->size = size;
  step->data = new std::uint8_t[size == 0 ? 1 : size]{};
  // A 40-byte buffer has no room for the 68 bytes written here. The 112-byte one is filled as
  // usual, so its refusal rests on the size alone.
  if (size >= 104) {
    std::memcpy(step->data, kLens, sizeof kLens);
    std::memcpy(step->data + 64, &status, sizeof status);
  }
  return step;
}

TEST_F(AgentCallbacks, StillCalibrationSteps) {
  struct Case {
    std::int32_t step;
    std::uint32_t size;
    std::int32_t status;
    bool stored;
    std::int32_t result;
    bool cleared, message;
  };
  // Parameters are stored only from step 3 with exactly 104 bytes. With 40 or 112 bytes step 3
  // still ends the calculation but stores nothing, and step 2 changes nothing even with a full
  // buffer.
  for (const Case& c : {Case{3, 104, 0, true, 1, true, false}, Case{3, 104, -997, true, 2, true, false},
                        Case{3, 104, 4, true, 3, true, true}, Case{3, 40, 0, false, 0, true, false},
                        Case{3, 112, 0, false, 0, true, false}, Case{2, 104, 4, false, 0, false, false}}) {
    SCOPED_TRACE(c.step * 1000 + c.size);
    shown.clear();
    poster->Clear();
    app->IsCalibCalculating = true;
    setting().calibrationNone = true;
    // Reset so that a case storing nothing shows 0 and not the 3 left by an earlier one.
    setting().calibrationKind = 0;
    FromWorker([&] { control->ImageProcStepCb(Step(c.step, c.size, c.status)); });
    poster->RunTasks();
    EXPECT_EQ(!setting().calibrationNone, c.stored);
    EXPECT_EQ(setting().calibrationKind, c.result);
    EXPECT_EQ(!app->IsCalibCalculating, c.cleared);
    EXPECT_EQ(shown, c.message ? std::vector<int>{6} : std::vector<int>{});
  }
  // A null step, given directly on the test's thread, has to be tolerated.
  control->ImageProcStepCb(nullptr);
  EXPECT_TRUE(shownOnGui);
}

}  // namespace
