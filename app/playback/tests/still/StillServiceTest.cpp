// The still-image service with its render and setting threads, over the
// recording transform: failures and their reports, the calibration steps,
// setting updates, and which stills a burst of requests renders.
#include <gtest/gtest.h>

#include "app/playback/tests/still/StillFakes.h"
#include "tests/support/EndsWithin.h"

namespace {

using namespace stilltest;
using Calls = std::vector<std::string>;

// The recorded text of the lens call when a setting leaves its eight values at 0. It is compared
// as a whole string, so it has to match the recorder's formatting exactly.
constexpr const char* kNoAdjust = "SetLensImageAdjustParam(0,0,0,0,0,0,0,0)";

// Holds one service together with everything its threads use. The service is made by Start and not
// by SetUp, so a test can change the script first, or skip Start and build its own render or
// service. The window, poster and agent are declared before the service because it is given
// pointers to them and must not outlive them.
class StillService : public ::testing::Test {
 protected:
  void SetUp() override {
    still = Still(256, 128);
    ASSERT_FALSE(still.empty());
    // The script has to name the still's real size: the recording transform refuses to convert a
    // still of another size, and the render then ends with code 6.
    script.inputWidth = 256;
    script.inputHeight = 128;
  }
  void Start() {
    // The recording scope comes before the service, so the first transform the render thread makes
    // is already a recording one.
    scope = std::make_unique<RecordingScope>(script);
    service = std::make_unique<VRImageService>();
    ASSERT_TRUE(service->GetRenderThread());
    // RepaintImage(true) takes its requested width from this window, here 2000.
    service->SetWindow(&window);
  }
  VRImageSetting Setting(const std::u16string& path) const {
    VRImageSetting s;
    s.path = path;
    s.requestedWidth = 30;  // a quarter of the nominal 4096: 1024 wide
    return s;
  }
  // Renders the still and waits for its picture.
  void ShowStill(VRImageSetting setting) {
    // The count is taken before the request, since the picture may arrive as soon as the task is
    // added.
    const std::size_t before = agent.Count();
    service->AddRenderTask(setting, &agent);
    ASSERT_TRUE(agent.WaitForPictures(before + 1));
    ASSERT_TRUE(agent.Last().present);
    // Dropping the calls of the full render leaves the record to the update that follows.
    TheRecord().ClearCalls();
  }
  // Waits for the next picture of a setting update and returns the calls
  // that made it.
  Calls UpdateCalls(std::size_t pictures) {
    // The argument is the total number of pictures so far, not the number of new ones. ASSERT
    // needs a function returning void, so after a timeout the calls recorded up to then are
    // returned and compared.
    EXPECT_TRUE(agent.WaitForPictures(pictures));
    return TheRecord().Calls();
  }
  void TearDown() override {
    // The service goes first: its threads may still be calling the transform, which belongs to the
    // scope.
    service.reset();
    scope.reset();
  }

  std::u16string still;
  Script script;
  FixedWindow window{2000};
  PosterScope poster;
  RecordingAgent agent;
  std::unique_ptr<RecordingScope> scope;
  std::unique_ptr<VRImageService> service;
};

// A failure still arrives as a picture, one with a code and no image. The messages depend on the
// stage reached: a still that cannot be loaded gives 40818 and 40819, a failure from making the
// transform up to the lens adjustment gives 40819 and 40820, and a failed conversion has 40820 in
// front of those two. Their order is compared as well.
TEST_F(StillService, EveryFailureReachesThePictureCallbackAndTheMainWindow) {
  const struct {
    const char* name;
    std::function<void(Script&, VRImageSetting&)> arrange;
    std::int32_t code;
    std::vector<std::uint32_t> messages;
  } cases[] = {
      {"no path", [](Script&, VRImageSetting& s) { s.path.clear(); }, 1, {40818, 40819}},
      {"no transform", [](Script&, VRImageSetting& s) { s.processor.kind = 0; }, 2, {40819, 40820}},
      {"format refused", [](Script& c, VRImageSetting&) { c.formatResult = false; }, 3, {40819, 40820}},
      {"parameters refused", [](Script& c, VRImageSetting&) { c.applyResult = false; }, 3, {40819, 40820}},
      {"calibration failed",
       [](Script& c, VRImageSetting& s) {
         c.calibrationResult = false;
         s.skipCalibration1 = false;
       },
       4, {40819, 40820}},
      {"adjustment refused", [](Script& c, VRImageSetting&) { c.adjustResult = false; }, 4, {40819, 40820}},
      {"conversion refused", [](Script& c, VRImageSetting&) { c.convertResult = false; }, 6, {40820, 40819, 40820}},
      {"still of another size", [](Script& c, VRImageSetting&) { c.inputWidth = 512; }, 6, {40820, 40819, 40820}},
      {"not a JPEG", [](Script&, VRImageSetting& s) { s.path = NotAStill(); }, 7, {40818, 40819}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy, so what one case arranges does not leak into the next.
    Script caseScript = script;
    VRImageSetting setting = Setting(still);
    c.arrange(caseScript, setting);
    RecordingAgent caseAgent;
    PosterScope casePoster;
    RecordingScope caseScope(caseScript);
    // Declared last and so destroyed first: its threads end while the scope, poster and agent they
    // report to still exist.
    VRImageService caseService;
    caseService.AddRenderTask(setting, &caseAgent);
    ASSERT_TRUE(caseAgent.WaitForPictures(1));
    const Picture p = caseAgent.Pictures()[0];
    EXPECT_FALSE(p.present);
    EXPECT_EQ(p.code, c.code);
    EXPECT_EQ(casePoster->Messages(), c.messages);
    // Without a path the render stops before a transform is made, so the record stays empty.
    if (c.code == 1) {
      EXPECT_TRUE(TheRecord().Calls().empty());
    }
  }
}

// Kind 3 carries the result of the calibration and kind 5 that of handing the values to the
// transform; kinds 2 and 4 precede them with code 0. A calibration that finds nothing ends the
// sequence at kind 3, so kinds 4 and 5 never appear, and the picture gets the same code 4 as the
// failing step.
TEST_F(StillService, TheCalibrationStepsReportTheirResults) {
  const struct {
    const char* name;
    bool found, adjustAccepted;
    std::int32_t code;
    std::vector<std::pair<int, int>> steps;  // kind, code
  } cases[] = {
      {"found and applied", true, true, 0, {{2, 0}, {3, 0}, {4, 0}, {5, 0}}},
      {"not found", false, true, 4, {{2, 0}, {3, 4}}},
      {"found but refused", true, false, 4, {{2, 0}, {3, 0}, {4, 0}, {5, 4}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script caseScript = script;
    caseScript.calibrationResult = c.found;
    caseScript.adjustResult = c.adjustAccepted;
    caseScript.calibrationStatus = c.found ? 0 : -999;
    RecordingAgent caseAgent;
    RecordingScope caseScope(caseScript);
    VRImageService caseService;
    VRImageSetting setting = Setting(still);
    // The settings skip calibration by default; without this line no run takes place.
    setting.skipCalibration1 = false;
    caseService.AddRenderTask(setting, &caseAgent);
    ASSERT_TRUE(caseAgent.WaitForPictures(1));
    EXPECT_EQ(caseAgent.Pictures()[0].code, c.code);
    const std::vector<Step> steps = caseAgent.Steps();
    std::vector<std::pair<int, int>> seen;
    for (const Step& s : steps) seen.emplace_back(s.kind, s.code);
    EXPECT_EQ(seen, c.steps);
    for (const Step& s : steps) EXPECT_EQ(s.path, Narrow(still));
    // The calibration's report: the eight values found, then its result.
    ASSERT_GE(steps.size(), 2u);
    // Eight doubles take 64 bytes, and the remaining 40 hold the result, which is why it is copied
    // from offset 64 below.
    ASSERT_EQ(steps[1].payload.size(), 104u);
    double values[8];
    HLXOptraCalibResult result;
    // The payload is a plain run of bytes, so it is copied into typed objects instead of being
    // read through a cast pointer.
    std::memcpy(values, steps[1].payload.data(), sizeof values);
    std::memcpy(&result, steps[1].payload.data() + 64, sizeof result);
    // These values are checked in the failing cases too: the report carries what the run wrote
    // even when its status is -999.
    EXPECT_EQ(values[0], 12.5);
    EXPECT_EQ(values[7], 7.0);
    EXPECT_EQ(result.status, caseScript.calibrationStatus);
    EXPECT_EQ(result.values[3], 0.5);
    // A found calibration is what the transform gets.
    if (c.found) {
      const Calls calls = TheRecord().Calls();
      EXPECT_NE(std::find(calls.begin(), calls.end(), "SetLensImageAdjustParam(12.5,1,2,3,4,5,6,7)"), calls.end());
    }
  }
}

TEST_F(StillService, AFailedCalibrationKeepsTheStillsOwnLensValues) {
  // The run writes values even when it finds nothing; they are not kept.
  script.calibrationResult = false;
  // The render is driven directly, without a service or threads, so the setting can be read right
  // after the failed step.
  RecordingScope caseScope(script);
  VRImageSetting setting = Setting(still);
  setting.skipCalibration1 = false;
  setting.lensAdjustment = {1, -2, 3, -4, 0.5, 0.25, -0.5, 2};
  ImageRender render(setting, nullptr);
  ASSERT_EQ(render.LoadRawImage(), kImageRenderOK);
  ASSERT_EQ(render.CreateOptra(setting.processor), kImageRenderOK);
  EXPECT_EQ(render.CalibOptra(), kImageRenderCalibrationFailed);
  // The values the run wrote, starting with 12.5, must not replace the ones the setting came with.
  EXPECT_EQ(render.GetSetting().lensAdjustment, setting.lensAdjustment);
}

TEST_F(StillService, EachSettingIdReachesTheTransformAndRerendersThePicture) {
  // What a conversion usually repeats before it runs: the mask, the lens values and the
  // parameters. Cases 4 and 5 spell out their own list because they leave the mask off.
  const Calls tail = {"SetLensMaskState(1)", kNoAdjust, "ApplyParameters", "ConvertBufferWithLayout(1,-1)"};
  const struct {
    const char* name;
    std::function<void(VRImageService&)> change;
    // The order counts as much as the content, because the lists are compared as a whole. Case 5
    // gives 1024 * 9 / 16 = 576 rows. Case 6 keeps the plain 1024 by 512 output, since the
    // trimming code only becomes the layout when format output is on. Case 8 asks for the window's
    // 2000, and as a quarter of 4096 is too small it gets 2048.
    Calls calls;  // before the conversion's own
    Calls conversion;
  } cases[] = {
      {"1 calibration correction", [](VRImageService& s) { s.SetImgCalibrationCorrectionFlag(true); },
       {"SetCalibrationCorrectionFlag(1)", "ApplyParameters"}, tail},
      {"2 equirectangular", [](VRImageService& s) { s.SetImgEquirectangularConvertFlag(false); },
       {"SetLensMaskState(1)", "SetLensImageAdjustState(0)", "SetOutputImageInfo(1,1024,512,3072,1)",
        "ApplyParameters"},
       tail},
      {"3 manual horizon", [](VRImageService& s) { s.SetImgManualHorizontalCorrectionParameters({10, -20, 30}); },
       {"SetParamMHCr(10,-20,30)", "ApplyParameters"}, tail},
      {"4 lens mask", [](VRImageService& s) { s.SetLensMaskState(false); },
       {"SetLensMaskState(0)", kNoAdjust, "ApplyParameters", "ApplyParameters"},
       {"SetLensMaskState(0)", kNoAdjust, "ApplyParameters", "ConvertBufferWithLayout(1,-1)"}},
      {"5 format output", [](VRImageService& s) { s.SetImgFormatOutputChange(true); },
       {"SetLensMaskState(0)", "SetOutputImageInfo(5,1024,576,3072,1)", "ApplyParameters", "ApplyParameters"},
       {"SetLensMaskState(0)", "SetLensImageAdjustState(0)", kNoAdjust, "ApplyParameters",
        "ConvertBufferWithLayout(1,-1)"}},
      {"6 trimming", [](VRImageService& s) { s.SetImgTrimmingImageType(4); },
       {"SetLensImageAdjustState(0)", "SetOutputImageInfo(3,1024,512,3072,1)", "ApplyParameters", "ApplyParameters"},
       tail},
      {"7 lens image adjust", [](VRImageService& s) { s.SetImgLensImageAdjust(false); },
       {"SetLensImageAdjustState(0)", kNoAdjust, "ApplyParameters", "ApplyParameters"}, tail},
      {"8 requested width", [](VRImageService& s) { s.RepaintImage(true); },  // the window's 2000
       {"SetLensImageAdjustState(0)", "SetOutputImageInfo(3,2048,1024,6144,1)", "ApplyParameters"}, tail},
      {"9 auto tilt", [](VRImageService& s) { s.SetImgAutoHorizontalCorrectionTiltFlag(true); },
       {"Tilt(1)", "ApplyParameters"}, tail},
      {"10 auto roll", [](VRImageService& s) { s.SetImgAutoHorizontalCorrectionRollFlag(true); },
       {"Roll(1)", "ApplyParameters"}, tail},
  };
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A full render with a fresh setting comes before each change, so a flag switched by one case
    // is back at its default for the next.
    ShowStill(Setting(still));
    // Read before the change, for the update may deliver its picture before the next statement
    // runs.
    const std::size_t pictures = agent.Count();
    c.change(*service);
    Calls expected = c.calls;
    expected.insert(expected.end(), c.conversion.begin(), c.conversion.end());
    EXPECT_EQ(UpdateCalls(pictures + 1), expected);
    const Picture p = agent.Last();
    EXPECT_TRUE(p.present);
    EXPECT_TRUE(p.fromSettingUpdate);
    EXPECT_EQ(p.code, 0);
  }
}

TEST_F(StillService, ThePictureOfAnUpdateIsTheConvertedBufferInBlueGreenRedOrder) {
  Start();
  ShowStill(Setting(still));
  const Picture first = agent.Last();
  ASSERT_EQ(first.width, 1024u);
  ASSERT_EQ(first.height, 512u);
  ASSERT_EQ(first.pixels.size(), 1024u * 512 * 3);
  // The recording transform wrote each byte's offset modulo 251.
  for (std::size_t i : {std::size_t{0}, std::size_t{3}, std::size_t{3000}, first.pixels.size() - 3}) {
    // Byte k was written as k modulo 251, so swapped colors show as swapped offsets. At i = 3000
    // the transform wrote 239, 240, 241 and the picture has to hold 241, 240, 239. A row of 3072
    // bytes is no multiple of 251, so a picture shifted by a row would differ too.
    EXPECT_EQ(first.pixels[i], (i + 2) % 251) << i;
    EXPECT_EQ(first.pixels[i + 1], (i + 1) % 251) << i;
    EXPECT_EQ(first.pixels[i + 2], i % 251) << i;
  }
}

TEST_F(StillService, SettingsChangedBeforeTheThreadWakesAreAppliedOnceWithTheLastValues) {
  Start();
  VRImageSetting setting = Setting(still);
  setting.formatOutput = true;  // the layout is the trimming code
  ShowStill(setting);
  // The first update holds the setting thread at the transform.
  TheRecord().CloseGate("SetCalibrationCorrectionFlag");
  service->SetImgCalibrationCorrectionFlag(true);
  // Only once the setting thread is known to be held do the next requests pile up behind it; sent
  // earlier, they could join the first update.
  ASSERT_TRUE(TheRecord().WaitForGate());
  service->SetImgTrimmingImageType(4);
  service->SetImgTrimmingImageType(6);
  service->RepaintImage(true);
  // Clearing has to happen while the thread is still held, otherwise calls of the second update
  // could be lost.
  TheRecord().ClearCalls();
  TheRecord().OpenGate();
  // One picture from the full render, one from the held update and one for the three requests
  // together.
  ASSERT_TRUE(agent.WaitForPictures(3));
  Calls outputs;
  for (const std::string& call : TheRecord().Calls())
    if (call.rfind("SetOutputImageInfo", 0) == 0) outputs.push_back(call);
  // The width first (id 8 before the trimming requested earlier), then the
  // last trimming once; 4 never reached the transform.
  EXPECT_EQ(outputs, (Calls{"SetOutputImageInfo(5,2048,576,6144,6)", "SetOutputImageInfo(5,2048,576,6144,6)"}));
}

TEST_F(StillService, ABurstOfSelectionsDecodesAndRendersOnlyTheLast) {
  Start();
  const std::u16string missing1 = u"/nonexistent/A.JPG", missing2 = u"/nonexistent/B.JPG";
  {
    // The render thread cannot replace its render while this is held.
    CUAutoLock hold(&service->GetRenderThread()->RenderLock());
    // The three requests are queued within the lock's scope, so the first two are replaced before
    // the render thread can take them up. The closing brace lets it go on.
    service->AddRenderTask(Setting(missing1), &agent);
    service->AddRenderTask(Setting(missing2), &agent);
    service->AddRenderTask(Setting(still), &agent);
  }
  ASSERT_TRUE(agent.WaitForPictures(1));
  // A later still shows that nothing else was on its way.
  const std::u16string other = Still(256, 128, "B");
  service->AddRenderTask(Setting(other), &agent);
  ASSERT_TRUE(agent.WaitForPictures(2));
  const std::vector<Picture> pictures = agent.Pictures();
  // Exactly two pictures: a render of a missing still would have delivered a failed one in
  // between.
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[0].path, Narrow(still));
  EXPECT_EQ(pictures[1].path, Narrow(other));
  // The missing stills were never decoded (that would have posted 40818).
  EXPECT_TRUE(poster->Messages().empty());
  // The paths transforms were made for, which shows that the replaced requests did not get that
  // far either.
  EXPECT_EQ(TheRecord().paths, (std::vector<std::string>{Narrow(still), Narrow(other)}));
}

TEST_F(StillService, AnUpdateWhileAFullRenderIsQueuedDeliversNoPictureAndTheFormatChangeReturns) {
  Start();
  ShowStill(Setting(still));
  const std::u16string next = Still(256, 128, "B");
  {
    CUAutoLock hold(&service->GetRenderThread()->RenderLock());
    service->AddRenderTask(Setting(next), &agent);
    // Applied to the shown still, whose picture is no longer wanted.
    service->SetImgFormatOutputChange(true);
    // The setting thread does not need the lock held here, so the update reaches the transform
    // while the queued render waits.
    ASSERT_TRUE(TheRecord().WaitForCalls([](const Calls& calls) {
      return std::find(calls.begin(), calls.end(), "SetOutputImageInfo(5,1024,576,3072,1)") != calls.end();
    }));
    // The update above delivered nothing and still let a waiter go on, so
    // the next change does not wait for ever.
    ImageRender* shown = service->GetRenderThread()->CurrentRender();
    // The current render is looked up and used under the render lock, which keeps the render
    // thread from replacing it meanwhile.
    ASSERT_NE(shown, nullptr);
    // The wait is bounded, so an event that is never set fails the test instead of hanging it.
    ASSERT_TRUE(shown->RenderDoneEvent()->WaitWithTimeout(60000));
    service->SetImgFormatOutputChange(false);
  }
  ASSERT_TRUE(agent.WaitForPictures(2));
  const std::vector<Picture> pictures = agent.Pictures();
  // The first still's picture and the next still's full render; neither format change adds one.
  ASSERT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures[1].path, Narrow(next));
  EXPECT_FALSE(pictures[1].fromSettingUpdate);
}

TEST_F(StillService, AFormatSwitchDuringASlowUpdateReturnsAtOnceAndIsAppliedAfterIt) {
  Start();
  ShowStill(Setting(still));
  // The first switch's update is held at the transform.
  TheRecord().CloseGate("SetOutputImageInfo");
  service->SetImgFormatOutputChange(true);
  // From here on the first update is known to be inside the transform, so the second switch really
  // meets a busy setting thread.
  ASSERT_TRUE(TheRecord().WaitForGate());
  // The user-interface thread does not wait for that update.
  EXPECT_TRUE(hlx::testing::EndsWithin(std::chrono::seconds(10), [this] { service->SetImgFormatOutputChange(false); }));
  TheRecord().OpenGate();
  // The held update ends, and the second switch's after it.
  ASSERT_TRUE(TheRecord().WaitForCalls([](const Calls& calls) {
    // The record is examined while it grows, so a single output call is not yet enough. Type 5 is
    // the format output: the first call has it and the last must not, which shows that the second
    // switch was applied after the first.
    Calls outputs;
    for (const std::string& call : calls)
      if (call.rfind("SetOutputImageInfo", 0) == 0) outputs.push_back(call);
    return outputs.size() >= 2 && outputs.front().rfind("SetOutputImageInfo(5,", 0) == 0 &&
           outputs.back().rfind("SetOutputImageInfo(5,", 0) != 0;
  }));
  // The still's own picture and one for each of the two switches.
  ASSERT_TRUE(agent.WaitForPictures(3));
  EXPECT_TRUE(agent.Last().fromSettingUpdate);
}

TEST_F(StillService, TerminatingDuringARenderDeliversNothing) {
  Start();
  TheRecord().CloseGate("CreateCPU");
  service->AddRenderTask(Setting(still), &agent);
  // The render thread now stands at the creation of its transform, so the termination below falls
  // in the middle of a render and not before or after it.
  ASSERT_TRUE(TheRecord().WaitForGate());
  service->TerminateRenderImage();
  TheRecord().OpenGate();
  const std::u16string other = Still(256, 128, "B");
  // A second still proves the silence of the first: once its picture is there, an earlier one
  // would have been counted as well.
  service->AddRenderTask(Setting(other), &agent);
  ASSERT_TRUE(agent.WaitForPictures(1));
  const std::vector<Picture> pictures = agent.Pictures();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_EQ(pictures[0].path, Narrow(other));
  // The stopped render made its transform and went no further.
  const Calls calls = TheRecord().Calls();
  // The single conversion belongs to the second still.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ConvertBufferWithLayout(1,-1)"), 1);
}

TEST_F(StillService, SettingsBeforeTheFirstPictureAreDropped) {
  Start();
  TheRecord().CloseGate("CreateCPU");
  service->AddRenderTask(Setting(still), &agent);
  // The render has begun but no picture exists yet, which is the state in which changes are
  // dropped.
  ASSERT_TRUE(TheRecord().WaitForGate());
  service->SetImgTrimmingImageType(6);
  service->SetImgAutoHorizontalCorrectionTiltFlag(true);
  TheRecord().OpenGate();
  ASSERT_TRUE(agent.WaitForPictures(1));
  // Held to the end of the test, so the render cannot be replaced while its setting is read.
  CUAutoLock hold(&service->GetRenderThread()->RenderLock());
  ImageRender* render = service->GetRenderThread()->CurrentRender();
  ASSERT_NE(render, nullptr);
  // Trimming 1 and no automatic tilt are what the request came with; the 6 and the flag sent in
  // between left no trace.
  EXPECT_EQ(render->StoredSetting().trimming, 1u);
  EXPECT_FALSE(render->StoredSetting().autoTilt);
}

class Observer final : public VRImageExportObserver {
 public:
  void ImgExportProgressCallback(const VRStillExportProgressInfo& info, const std::vector<std::u16string>& list,
                                 std::int32_t code) override {
    // Keeps the length of the list rather than its entries, and the text in narrow form so it can
    // be compared with a literal.
    seen.push_back({Narrow(info.text), info.percent, info.kind, list.size(), code});
  }
  void ImgExportDoneCallback() override {}
  struct Seen {
    std::string text;
    std::int32_t percent;
    std::uint8_t kind;
    std::size_t list;
    std::int32_t code;
    // Compares member by member, which lets the test check a whole vector of reports at once.
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
};

TEST_F(StillService, RelaysTheExportThreadsReportsToTheObserver) {
  Start();
  ASSERT_TRUE(service->GetExportThread());
  Observer observer;
  VRStillExportProgressInfo info;
  info.text = u"STILL001.JPG";
  info.percent = 40;
  info.kind = 9;
  // Called on the test's own thread and checked without a wait, so the report has to reach the
  // observer before this returns.
  service->HandleServiceExportCallBack(&observer, info, {u"a", u"b"}, 3);
  // A null observer is accepted and gets no report, so the list below holds only the first one.
  service->HandleServiceExportCallBack(nullptr, info, {}, 0);
  EXPECT_EQ(observer.seen, (std::vector<Observer::Seen>{{"STILL001.JPG", 40, 9, 2, 3}}));
}

}  // namespace
