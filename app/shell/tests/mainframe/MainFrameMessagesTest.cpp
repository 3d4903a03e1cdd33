// The application messages the main frame receives, each with recording
// neighbours, posted through the real poster.
#include <QTest>
#include <QMenu>

#include <atomic>
#include <fstream>
#include <iterator>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/exportui/VROptraStabHelper.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/shell/tests/mainframe/MainFrameFixture.h"
#include "app/shell/common/VRUIText.h"
#include "app/ui/VRMessageDialog.h"
#include "app/ui/VRParallaxCalculatingDLG.h"

using namespace mainframe_test;

namespace {

// Posts application messages to the main frame and checks what it does to the models, the side-car
// files and the log of its neighbours' calls. A message is a number with an optional lParam and an
// optional payload that owns its record, and it is handled when Deliver runs. The
// calculating-dialog tests post nothing: they change a model flag, announce it by address and
// deliver. Side-cars are created beforehand and read back as plain text. The counter here rises
// when a counted record is destroyed, which lets the last test follow payload ownership.
std::atomic<int> gRecordsFreed{0};

// A clip-open result that counts its own end.
struct CountedOpenResult : VRMovieOpenResultRecord {
  // The base destructor is virtual, so the count also rises when the record is deleted through a
  // base pointer, as happens inside a payload.
  ~CountedOpenResult() override { ++gRecordsFreed; }
};

// Converts the record to its common base before wrapping it, so the payload holds the same pointer
// type whatever the record is. The export stop information further down is wrapped as its own type
// instead.
template <typename Record>
hlx::ui::Payload AsMainWindowRecord(std::unique_ptr<Record> record) {
  return hlx::ui::Payload(std::unique_ptr<VRMainWindowRecord>(std::move(record)));
}

// A side-car beside the clip holding only a result.
void WriteSideCar(VRAppControl&, const std::filesystem::path& clip) {
  // Clips may lie in a subfolder that does not exist yet, and the write needs it. The side-car
  // takes the clip's whole name, so x.MP4 gets x.MP4.XML.
  std::filesystem::create_directories(clip.parent_path());
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  ASSERT_TRUE(sideCar->SetValue(u"0", CUStringWin::CreateWithText(u"Result")));
  ASSERT_EQ(sideCar->WriteFile(U16(clip.string() + ".XML"), 0), kSideCarSuccess);
}

// A file that cannot be opened gives an empty string, in which no search finds anything.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a new world. Post hands the payload over to the poster and delivers at once, so
// the effects can be checked on the next line. The payload is moved, which means a record must be
// built anew for each message.
class Messages : public ::testing::Test {
 protected:
  void Post(std::uint32_t message, std::uintptr_t lParam = 0, hlx::ui::Payload payload = {}) {
    ASSERT_TRUE(world.poster->Post(world.frame->Window(), message, 0, lParam, std::move(payload)));
    Deliver();
  }
  FrameWorld world;
};

}  // namespace

TEST_F(Messages, ClipOpenedWithARecordWritesTheSideCarAndTellsTheExport) {
  TempFolder folder;
  // The clip lies below the temporary folder, so the side-car can only be found through the path
  // in the record.
  const std::filesystem::path clip = folder.path() / "sub" / "x.MP4";
  WriteSideCar(*world.control, clip);
  struct Case {
    bool forExport;
    std::vector<std::string> events;
  };
  const std::string path = clip.string();
  // Opening for the export adds two calls, the load before the calibration. In both cases the
  // queue moves on last, after the record has been dealt with.
  const Case cases[] = {
      {false, {"open.next"}},
      {true, {"export.load(2," + path + ")", "export.calibration(" + path + ")", "open.next"}},
  };
  for (const Case& c : cases) {
    world.log.events.clear();
    world.openForExport = c.forExport;
    auto record = std::make_unique<VRMovieOpenResultRecord>();
    record->clipPath = U16(path);
    record->values = {0.5, 0.25, 1, 2, 3, 4, 5, 6};
    // This status must appear in the side-car as Result 2, in place of the 0 written beforehand.
    record->record.status = -997;
    Post(kVRMsgClipOpened, 0, AsMainWindowRecord(std::move(record)));
    EXPECT_EQ(world.log.events, c.events) << c.forExport;
    const std::string sideCar = ReadFile(path + ".XML");
    EXPECT_NE(sideCar.find("Result>2<"), std::string::npos) << sideCar;
    EXPECT_NE(sideCar.find(">0.5<"), std::string::npos) << sideCar;
  }
}

TEST_F(Messages, ClipOpenedWithoutARecordOnlyMovesTheQueueOn) {
  // Even with the export waiting, a message without a record names no clip, so the export is told
  // nothing. The queue still has to move on, or the next clip would never be opened.
  world.openForExport = true;
  Post(kVRMsgClipOpened);
  EXPECT_EQ(world.log.events, std::vector<std::string>{"open.next"});
}

TEST_F(Messages, StillCalibrationWritesItsSideCar) {
  TempFolder folder;
  const std::filesystem::path still = folder.path() / "s.JPG";
  WriteSideCar(*world.control, still);
  auto record = std::make_unique<VRStillCalibrationRecord>();
  record->sourcePath = U16(still.string());
  record->pairs = {1, 2, 3, 4, 5, 6, 7, 8};
  // Status 0 becomes Result 1, again replacing the 0 written beforehand.
  record->status = 0;
  Post(kVRMsgStillCalibrated, 0, AsMainWindowRecord(std::move(record)));
  EXPECT_NE(ReadFile(still.string() + ".XML").find("Result>1<"), std::string::npos);
}

TEST_F(Messages, SmallMessagesReachTheirModels) {
  auto raw = std::make_unique<VRRawImageInfoRecord>();
  raw->values = {7, 8, 9};
  Post(kVRMsgRawDecodingValues, 0, AsMainWindowRecord(std::move(raw)));
  // The three values are kept by the frame itself, in the order they came.
  EXPECT_EQ(world.frame->RawImageInfo(), (std::array<std::int32_t, 3>{7, 8, 9}));

  world.model->settingModel->StabGeneratingPaths = {u"/a.MP4", u"/b.MP4"};
  auto missing = std::make_unique<StabParamMissingClipInfo>();
  missing->path = u"/a.MP4";
  Post(kVRMsgStabilisationParameterRequest, 0, AsMainWindowRecord(std::move(missing)));
  // Only the path named in the message is dropped; the other clip stays in the list.
  EXPECT_EQ(world.model->settingModel->StabGeneratingPaths, std::vector<std::u16string>{u"/b.MP4"});

  // Pairs each message with the model string it must set, through pointers to members, so that one
  // loop covers the four.
  const std::pair<std::uint32_t, std::u16string CollectionModel::*> errors[] = {
      {kVRMsgErrorClipRead, &CollectionModel::ERR_ClipRead},
      {kVRMsgErrorDisplayProcess, &CollectionModel::ERR_DisplayProcess},
      {kVRMsgErrorLensProcess, &CollectionModel::ERR_LensProcess},
      {kVRMsgErrorRawProcess, &CollectionModel::ERR_RawProcess},
  };
  for (auto [message, member] : errors) {
    // Checked before posting, so the value after it comes from this message and not from an
    // earlier one in the loop.
    EXPECT_TRUE(((*world.model->collectionModel).*member).empty()) << message;
    Post(message);
    EXPECT_EQ((*world.model->collectionModel).*member, u"yes") << message;
  }
  Post(kVRMsgContinueExport);
  // The whole log is compared: none of the messages before this one called a neighbour.
  EXPECT_EQ(world.log.events, std::vector<std::string>{"export.continue"});
}

TEST_F(Messages, TheMovieExportsMessagesReachItsControllerAndTheClipList) {
  // The current clip is 2 and the selection holds 2 and 1. The reselections below go to 1, so they
  // follow the selection and not the current index.
  world.ShowClips(2, {2, 1});
  Post(kVRMsgExportError, 0, hlx::ui::Payload::Make<std::int32_t>(26));
  Post(kVRMsgExportError);
  auto stop = std::make_unique<VRExportStopInfo>();
  stop->reason = 25;
  Post(kVRMsgExportEnd, 0, hlx::ui::Payload(std::move(stop)));
  Post(kVRMsgExportEnd);
  Post(kVRMsgExportReselect, 1);
  Post(kVRMsgExportReselect, 0);
  world.model->categorizeListModel->selection.clear();
  Post(kVRMsgExportReselect, 1);
  // An error is passed on with its number, or as none, and then reselects with a reload. An end
  // with a payload reports reason 25, one without reports a plain end, and neither reselects. For
  // a reselection, lParam 1 asks for the reload and 0 leaves it out; an emptied selection gives
  // -1.
  EXPECT_EQ(world.log.events,
            (std::vector<std::string>{"export.error(26)", "select(1,reload)", "export.error(none)",
                                      "select(1,reload)", "export.stopped(25)", "export.ended", "select(1,reload)",
                                      "select(1)", "select(-1,reload)"}));
}

TEST_F(Messages, ClosingTellsTheExportControllerTheWindowIsGone) {
  EXPECT_TRUE(world.frame->CloseFrame());
  // Only the last event is compared, as closing may log others before it.
  EXPECT_EQ(world.log.events.back(), "export.window(none)");
}

TEST_F(Messages, ExportEndInImageModeCancelsTheStillExport) {
  // The mode decides who gets the message: the same number without a payload ends the movie export
  // in the test above.
  world.model->CurrentMode = kVRImageMode;
  Post(kVRMsgExportEnd);
  EXPECT_EQ(world.log.events, std::vector<std::string>{"still.cancelled"});
}

TEST_F(Messages, StabilisationEventsGoThroughTheQueueAndEndTheClipsEntry) {
  world.ShowClips(0, {0});
  world.stab.current = u"/work/clips/a.MP4";
  world.model->settingModel->StabGeneratingPaths = {u"/work/clips/a.MP4"};
  // State 2 is only noted. State 3 is noted too, then the selection is stored and the clip's path
  // leaves the list of running jobs.
  for (std::int32_t state : {2, 3}) {
    auto record = std::make_unique<StabParamProgressInfo>();
    record->requestHandle = 77;
    record->state = state;
    record->progress = 40;
    Post(kVRMsgStabilisationEvent, 0, AsMainWindowRecord(std::move(record)));
  }
  EXPECT_EQ(world.log.events, (std::vector<std::string>{"stab.note(77,2,40)", "stab.note(77,3,40)", "store(0)"}));
  EXPECT_TRUE(world.model->settingModel->StabGeneratingPaths.empty());
}

// The dialogs the frame shows, answered at once.
class TextPresenter final : public VRMessagePresenter {
 public:
  // Keeps the text and answers without showing anything, so a test never waits for a click.
  int Present(VRMessageDialog& dialog) override {
    texts.push_back(dialog.MessageText().toStdU16String());
    return 1;
  }
  std::vector<std::u16string> texts;
};

TEST_F(Messages, AFailedStabilisationJobIsToldWithTheClipsName) {
  // Shared, so the texts can still be read after the presenter has been taken out again.
  auto presenter = std::make_shared<TextPresenter>();
  SetMessagePresenter(presenter);
  world.ShowClips(0, {0});
  world.stab.current = u"/work/clips/a.MP4";
  world.model->settingModel->StabGeneratingPaths = {u"/work/clips/a.MP4"};
  // Three states are sent for the same clip, and exactly one message may come of them.
  for (std::int32_t state : {2, 4, 5}) {
    auto record = std::make_unique<StabParamProgressInfo>();
    record->requestHandle = 78;
    record->state = state;
    Post(kVRMsgStabilisationEvent, 0, AsMainWindowRecord(std::move(record)));
  }
  // Removed before the checks, so that later tests do not run with this presenter.
  SetMessagePresenter(nullptr);
  // Only the failure is told, not progress or a cancellation.
  EXPECT_EQ(presenter->texts, std::vector<std::u16string>{LoadResString(9724) + u"\na.MP4"});
  EXPECT_TRUE(world.model->settingModel->StabGeneratingPaths.empty());
  // No data was made: the clip's icon no longer tells of the job.
  EXPECT_EQ(world.model->categorizeListModel->listMP4[0].stabStatus, -1);
}

TEST_F(Messages, CalibrationEndWritesTheCurrentClipsSideCarOnlyAfterTheDialogShowed) {
  TempFolder folder;
  world.ShowClips(1, {1});
  world.model->FolderSelectPath = U16(folder.path().string());
  // The current clip lies in a subfolder: its side-car is written there.
  const std::filesystem::path clip = folder.path() / "sub" / "b.MP4";
  WriteSideCar(*world.control, clip);
  // The first value, 1.5, is the mark searched for in the side-car; the file written beforehand
  // does not contain it.
  world.model->settingModel->calibrationParameters = {1.5, 2.5, 3, 4, 5, 6, 7, 8};
  world.model->settingModel->calibrationKind = 1;

  // Ending a calibration the dialog never showed writes nothing.
  world.model->IsCalibCalculating = false;
  // Announces the end without a start before it, so no dialog has been up.
  world.model->NotifyDataChanged(&world.model->IsCalibCalculating);
  Deliver();
  EXPECT_EQ(ReadFile(clip.string() + ".XML").find(">1.5<"), std::string::npos);

  world.model->IsCalibCalculating = true;
  world.model->NotifyDataChanged(&world.model->IsCalibCalculating);
  Deliver();
  ASSERT_NE(world.frame->CalculatingDialog(), nullptr);
  EXPECT_TRUE(world.frame->CalculatingDialog()->isVisible());
  // The menu is blocked for as long as the dialog is up, and must be free again after the end.
  EXPECT_FALSE(world.frame->Popup(0)->menuAction()->isEnabled());

  world.model->IsCalibCalculating = false;
  world.model->NotifyDataChanged(&world.model->IsCalibCalculating);
  Deliver();
  // The end does more than hide the dialog: the frame no longer has one.
  EXPECT_EQ(world.frame->CalculatingDialog(), nullptr);
  EXPECT_TRUE(world.frame->Popup(0)->menuAction()->isEnabled());
  const std::string sideCar = ReadFile(clip.string() + ".XML");
  EXPECT_NE(sideCar.find(">1.5<"), std::string::npos) << sideCar;
  // Nothing lands beside the folder's name.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / ".XML"));
  // The side-car must go beside the clip in its subfolder, not beside a clip of the same name in
  // the working folder.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "b.MP4.XML"));
}

// Escape and the window manager's close leave the calculating dialog up,
// and the end is handled even when the dialog was hidden meanwhile.
TEST_F(Messages, TheCalculatingDialogStaysUntilTheEndWhichIsHandledEitherWay) {
  TempFolder folder;
  world.ShowClips(1, {1});
  world.model->FolderSelectPath = U16(folder.path().string());
  const std::filesystem::path clip = folder.path() / "sub" / "b.MP4";
  WriteSideCar(*world.control, clip);
  world.model->settingModel->calibrationParameters = {1.5, 2.5, 3, 4, 5, 6, 7, 8};
  world.model->settingModel->calibrationKind = 1;
  world.model->IsCalibCalculating = true;
  world.model->NotifyDataChanged(&world.model->IsCalibCalculating);
  Deliver();
  // The plain pointer may be used until the end is announced below, after which the frame has
  // given the dialog up.
  VRParallaxCalculatingDLG* dialog = world.frame->CalculatingDialog();
  ASSERT_NE(dialog, nullptr);
  QTest::keyClick(dialog, Qt::Key_Escape);
  dialog->close();
  Deliver();
  EXPECT_TRUE(dialog->isVisible());
  // Hidden directly, which unlike Escape or close does take it off the screen. The end must
  // therefore not depend on the dialog being visible.
  dialog->hide();

  world.model->IsCalibCalculating = false;
  world.model->NotifyDataChanged(&world.model->IsCalibCalculating);
  Deliver();
  EXPECT_EQ(world.frame->CalculatingDialog(), nullptr);
  EXPECT_TRUE(world.frame->Popup(0)->menuAction()->isEnabled());
  // Writing the side-car is part of the end as well, so it must happen with a hidden dialog too.
  EXPECT_NE(ReadFile(clip.string() + ".XML").find(">1.5<"), std::string::npos);
}

TEST_F(Messages, CalibrationEndWithoutACurrentClipWritesNothing) {
  TempFolder folder;
  // Index -1 and an empty selection mean that there is no current clip to write for.
  world.ShowClips(-1, {});
  world.model->FolderSelectPath = U16(folder.path().string());
  // Runs a complete calibration, start and end, so that it is the missing clip and not a missing
  // dialog that prevents the write.
  for (bool calculating : {true, false}) {
    world.model->IsCalibCalculating = calculating;
    world.model->NotifyDataChanged(&world.model->IsCalibCalculating);
    Deliver();
  }
  // The folder started empty, so a side-car under any name would show here. No message is shown to
  // the user either.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
  EXPECT_TRUE(world.log.messages.empty());
}

TEST_F(Messages, APayloadForAFrameThatIsGoneIsFreed) {
  gRecordsFreed = 0;
  // Taken while the frame still exists; the message is posted to it and then outlives the frame.
  const hlx::ui::WindowId window = world.frame->Window();
  ASSERT_TRUE(world.poster->Post(window, kVRMsgClipOpened, 0, 0,
                                 AsMainWindowRecord(std::make_unique<CountedOpenResult>())));
  // Destroys the frame while the message is still waiting, so nobody is left to take the record.
  world.frame.reset();
  Deliver();
  // Exactly 1: the record is neither leaked nor freed twice.
  EXPECT_EQ(gRecordsFreed, 1);
  // And one the frame takes is freed once it is handled.
  world.log.events.clear();
  // Builds a new frame in the same world, so the next message has a window to go to.
  world.Create();
  ASSERT_TRUE(world.poster->Post(world.frame->Window(), kVRMsgClipOpened, 0, 0,
                                 AsMainWindowRecord(std::make_unique<CountedOpenResult>())));
  Deliver();
  EXPECT_EQ(gRecordsFreed, 2);
  // A record of the wrong kind is freed too, and changes nothing.
  ASSERT_TRUE(world.poster->Post(world.frame->Window(), kVRMsgStabilisationEvent, 0, 0,
                                 AsMainWindowRecord(std::make_unique<CountedOpenResult>())));
  Deliver();
  // The frame expects a stabilisation record here and gets a clip-open result. Ownership ends the
  // same way, which brings the count to 3.
  EXPECT_EQ(gRecordsFreed, 3);
}
