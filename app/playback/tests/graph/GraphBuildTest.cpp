// The playback graph over the registered filter library: the path rule, the
// pin functions, the state wait, clips that cannot be opened and unloading.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>

#include "app/playback/VRDirectShowGraph.h"
#include "app/playback/tests/graph/GraphTestSupport.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "libs/filters/TVRFltsUids.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/registry/Registry.h"

using namespace hlx::playback;
using namespace hlx::dshow;
using namespace graphtest;

namespace {

// Checks the graph's small rules with tables of inputs and expected results, then builds real
// graphs, and last runs the registration program as a process of its own. ScriptedControl replaces
// a graph's media control, so the state wait can be timed without any filters. The GraphBuild
// tests share a fixture that registers the filter library, starts COM and puts recorders in place
// of the message posters, so that a test can count what a failed load reports. The table tests
// need none of this.
TEST(GraphRules, TheRawExtensionIsTheLastComponentsAndIgnoresCase) {
  struct Row {
    const char16_t* path;
    bool raw;
  } rows[] = {
      {u"/media/card/CLIP0001.KRX", true},
      {u"/media/card/clip0001.krx", true},
      {u"/media/card/Clip.KrX", true},
      {u"C:\\card\\CLIP.KRX", true},
      {u"/media/card/CLIP0001.MP4", false},
      {u"/media/card/CLIP0001", false},           // no dot: an MP4 clip
      {u"/media/card.KRX/CLIP0001", false},       // the dot of a folder does not count
      {u"/media/card/CLIP0001.KRX.MP4", false},
      {u"/media/card/CLIP0001.KRXX", false},
      {u"", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(IsRawClipPath(row.path), row.raw) << hlx::text::Utf16ToUtf8(row.path);
}

// Other levels are not moved to the nearest allowed one: 3 becomes 1 rather than 2 or 4, and 8
// becomes 1 rather than 4.
TEST(GraphRules, DecodeLevelsOtherThanTwoAndFourBecomeOne) {
  const std::pair<std::uint32_t, std::uint32_t> rows[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 4}, {8, 1}, {~0u, 1}};
  for (const auto& [level, expected] : rows) EXPECT_EQ(NormalisedDecodeLevel(level), expected) << level;
}

// A control whose state answers come from a script; each GetState waits
// its time-out as a graph still pausing does.
class ScriptedControl final : public hlx::com::CUnknown, public IMediaControl {
 public:
  explicit ScriptedControl(std::vector<HRESULT> answers) : answers_(std::move(answers)) {}
  HRESULT Run() override { return S_OK; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Stop() override { return S_OK; }
  HRESULT GetState(LONG timeoutMs, OAFilterState* state) override {
    *state = State_Paused;
    // The last answer repeats once the script is used up, so a script of one entry describes a
    // graph that never finishes. The list must not be empty, because back() needs an element.
    const HRESULT answer = calls_ < answers_.size() ? answers_[calls_] : answers_.back();
    ++calls_;
    // Only the intermediate answer takes up the time-out. This makes the measured time of the
    // "never done" row depend on the time-outs that the wait passes in.
    if (answer == VFW_S_STATE_INTERMEDIATE) std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return answer;
  }
  HRESULT StopWhenReady() override { return S_OK; }
  std::size_t Calls() const { return calls_; }

 private:
  std::vector<HRESULT> answers_;
  std::size_t calls_ = 0;
};

TEST(GraphRules, TheStateWaitAsksSixTimesAtMostAndGivesUpWithinTheLimit) {
  struct Row {
    const char* name;
    // The result of the state change itself. S_OK and E_FAIL come back unchanged without a single
    // GetState call; S_FALSE, a change still under way, starts the asking.
    HRESULT first;
    std::vector<HRESULT> answers;
    HRESULT expected;
    std::size_t calls;
  } rows[] = {
      {"done at once", S_OK, {S_OK}, S_OK, 0},
      {"a failure", E_FAIL, {S_OK}, E_FAIL, 0},
      {"pausing, then done", S_FALSE, {VFW_S_STATE_INTERMEDIATE, VFW_S_STATE_INTERMEDIATE, S_OK}, S_OK, 3},
      {"never done", S_FALSE, {VFW_S_STATE_INTERMEDIATE}, VFW_S_STATE_INTERMEDIATE, 6},
  };
  for (Row& row : rows) {
    // A new control for each row, because the position in the script and the number of calls are
    // kept in the object.
    ComPtr<ScriptedControl> control(new ScriptedControl(row.answers));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForStateChange(row.first, control.Get()), row.expected) << row.name;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(control->Calls(), row.calls) << row.name;
    // Six waits of 200 ms and five pauses of 20 ms.
    EXPECT_LE(took, std::chrono::milliseconds(1300 + 150)) << row.name;
  }
}

// Graphs of clips of Debian's ffmpeg and of the raw fixture writer.
class GraphBuild : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadOutsideLibraries(); }
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterFilterLibrary(error)) << error;
    hlx::com::CoInitializeEx(nullptr, hlx::com::COINIT_APARTMENTTHREADED);
    // Also kept as members, so that a test can read the recorded messages while the posters are
    // installed.
    poster_ = std::make_shared<RecordingPoster>();
    mainPoster_ = std::make_shared<RecordingMainPoster>();
    hlx::ui::SetMessagePoster(poster_);
    VRSetMainWindowPoster(mainPoster_);
  }
  void TearDown() override {
    // Takes the recorders out again, so that nothing posted after this test ends up in them.
    hlx::ui::SetMessagePoster(nullptr);
    VRSetMainWindowPoster(nullptr);
    hlx::com::CoUninitialize();
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.File(name);
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the path is handed to a graph.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  TempFolder folder_;
  std::shared_ptr<RecordingPoster> poster_;
  std::shared_ptr<RecordingMainPoster> mainPoster_;
};

TEST_F(GraphBuild, AClipThatCannotBeOpenedPostsTheReadErrorAndCodeThree) {
  // The file exists and is not empty, so what fails is reading it as a clip, not finding it.
  const std::string junk(4096, '\x5A');
  struct Row {
    const char* name;
    bool raw;
  } rows[] = {{"NOTAMOVIE.MP4", false}, {"NOTAMOVIE.KRX", true}};
  for (const Row& row : rows) {
    if (row.raw && !RawSdk()) {
      // Counts as a failure, not a skip, but the loop goes on, so the result of the MP4 row is not
      // lost.
      ADD_FAILURE() << "no raw SDK stand-in in " << HLX_BIN_DIR;
      continue;
    }
    StatusLog log;
    // Both rows post to the same recorder; the second row starts with the first row's message in
    // it, so only the growth is checked.
    const std::size_t before = mainPoster_->Messages().size();
    VRDirectShowGraph graph(Request(WriteFile(row.name, junk), 10, &log), VRVideoWindow{}, 0);
    EXPECT_EQ(graph.IsRaw(), row.raw);
    std::atomic<bool> cancel{false};
    EXPECT_FALSE(graph.LoadMovie(&cancel, &StatusLog::Record, &log)) << row.name;
    const std::vector<std::uint32_t> messages = mainPoster_->Messages();
    ASSERT_EQ(messages.size(), before + 1) << row.name;
    EXPECT_EQ(messages.back(), kVRMsgErrorClipRead) << row.name;
    // The log belongs to this row alone, so comparing the whole list also shows that no other
    // status was reported before or after the 3.
    EXPECT_EQ(log.Codes(), std::vector<std::int32_t>{3}) << row.name;
    // The parser stays in the graph; nothing after it was made.
    EXPECT_TRUE(graph.Graph());
    EXPECT_FALSE(graph.MovieDecodeFilter());
    EXPECT_FALSE(graph.RawDecompressFilter());
    EXPECT_FALSE(graph.Control());
    // Without a control the stop fails; the second unload does nothing.
    EXPECT_EQ(graph.Unload(), E_FAIL);
    // The graph counts as unloaded even though its stop failed. That is why the next Unload
    // returns S_OK and does not repeat the error.
    EXPECT_TRUE(graph.IsUnloaded());
    EXPECT_EQ(graph.Unload(), S_OK);
  }
  EXPECT_EQ(poster_->All().size(), 0u);
}

TEST_F(GraphBuild, PinFunctionsFindFreePinsByDirectionAndType) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
  hlx::testmovies::ClipShape shape;
  shape.frames = 6;
  // Sound and time code are added so that the parser has three output pins to tell apart.
  shape.audio = hlx::testmovies::ClipShape::Audio::kAAC;
  shape.timecode = true;
  std::string error;
  const std::string path = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(path.empty()) << error;

  RegisterBuiltInClasses();
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(hlx::com::CoCreateInstance(CLSID_FilterGraph, nullptr, hlx::com::CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                       graph.ReleaseAndGetVoidAddress()),
            S_OK);
  ComPtr<IBaseFilter> parser, decoder;
  ASSERT_EQ(hlx::com::CoCreateInstance(tvrflts::CLSID_TVRParseFilter, nullptr, hlx::com::CLSCTX_INPROC_SERVER,
                                       IID_IBaseFilter, parser.ReleaseAndGetVoidAddress()),
            S_OK);
  ASSERT_EQ(hlx::com::CoCreateInstance(tvrflts::CLSID_CMovieDecodeFilter, nullptr, hlx::com::CLSCTX_INPROC_SERVER,
                                       IID_IBaseFilter, decoder.ReleaseAndGetVoidAddress()),
            S_OK);
  ASSERT_EQ(graph->AddFilter(parser.Get(), nullptr), S_OK);
  ASSERT_EQ(graph->AddFilter(decoder.Get(), nullptr), S_OK);
  ComPtr<IFileSourceFilter> source;
  ASSERT_EQ(parser->QueryInterface(IID_IFileSourceFilter, source.ReleaseAndGetVoidAddress()), S_OK);
  // Loaded before any pin is looked up, since the checks below expect pins that match the streams
  // of this clip.
  ASSERT_EQ(source->Load(hlx::text::Utf8ToUtf16(path).c_str(), nullptr), S_OK);

  ComPtr<IPin> pin;
  EXPECT_EQ(GetUnconnectedPin(nullptr, PINDIR_OUTPUT, pin.ReleaseAndGetAddressOf()), E_POINTER);
  // The parser reads its file itself and has no input pin, so the search ends with E_FAIL, unlike
  // the null filter above, which gives E_POINTER.
  EXPECT_EQ(GetUnconnectedPin(parser.Get(), PINDIR_INPUT, pin.ReleaseAndGetAddressOf()), E_FAIL);
  // The parser's pins: video, audio, time code.
  EXPECT_EQ(GetUnconnectedPin(parser.Get(), PINDIR_OUTPUT, pin.ReleaseAndGetAddressOf(), 3), E_FAIL);
  ASSERT_EQ(FindOutputPinByMajorType(parser.Get(), pin.ReleaseAndGetAddressOf(), MEDIATYPE_Audio), S_OK);
  ComPtr<IPin> second;
  // Index 1 is the second free output pin. The audio pin found by type must be the very same
  // object, and it is kept in second for the check after the connection.
  ASSERT_EQ(GetUnconnectedPin(parser.Get(), PINDIR_OUTPUT, second.ReleaseAndGetAddressOf(), 1), S_OK);
  EXPECT_EQ(pin.Get(), second.Get());
  EXPECT_EQ(FindOutputPinByMajorType(parser.Get(), pin.ReleaseAndGetAddressOf(), tvrflts::MEDIATYPE_TVRTimecode), S_OK);
  // This time code type does not occur on the parser of an MP4 clip, so a search by type must not
  // settle for the other time code pin.
  EXPECT_EQ(FindOutputPinByMajorType(parser.Get(), pin.ReleaseAndGetAddressOf(), tvrflts::MEDIATYPE_QRAWTimecode),
            E_FAIL);

  EXPECT_EQ(ConnectFilters(graph.Get(), nullptr, decoder.Get()), E_POINTER);
  EXPECT_EQ(ConnectFilters(graph.Get(), decoder.Get(), parser.Get()), E_FAIL);  // the parser has no input
  ASSERT_EQ(ConnectFilters(graph.Get(), parser.Get(), decoder.Get()), S_OK);
  // The video pin is taken now: the first free output pin is the audio pin.
  ASSERT_EQ(GetUnconnectedPin(parser.Get(), PINDIR_OUTPUT, pin.ReleaseAndGetAddressOf()), S_OK);
  // Free pins are counted anew after each connection: the audio pin was at index 1 and is now at
  // the default index.
  EXPECT_EQ(pin.Get(), second.Get());
  // The decoder's only input is taken: the audio pin finds no free input.
  EXPECT_TRUE(FAILED(ConnectFilters(graph.Get(), parser.Get(), decoder.Get())));
}

}  // namespace

namespace {

// Registers the library first and reads the paths back from the current user's registry, then
// starts the program with arguments it must refuse.
TEST(Registration, TheRegistrationProgramRecordsTheLibraryForTheUserAndRefusesBadArguments) {
  std::string error;
  ASSERT_TRUE(RegisterFilterLibrary(error)) << error;
  for (const CLSID& clsid : {tvrflts::CLSID_TVRParseFilter, tvrflts::CLSID_CRawParseFilter, tvrflts::CLSID_TVROptraFilter}) {
    const auto path = hlx::registry::GetString(hlx::registry::Hive::CurrentUser,
                                               hlx::com::ClassKeyPath(clsid) + "\\InprocServer32", "");
    ASSERT_TRUE(path);
    // The recorded path is compared in canonical form, so symbolic links or dots in HLX_BIN_DIR
    // make no difference.
    EXPECT_EQ(hlx::text::Utf16ToUtf8(*path), std::filesystem::canonical(HLX_BIN_DIR "/libTVRFlts.so").string());
  }
  const std::string program = Quote(HLX_BIN_DIR "/RegisterComServer");
  struct Row {
    const char* name;
    std::string arguments;
    // Exit status 2 stands for an argument refused as such, 3 for a library that cannot be loaded
    // or lacks the registration entry. The relative path gets 2 although a library of that name
    // exists in the output folder.
    int status;
  } rows[] = {
      {"no argument", "", 2},
      {"a relative path", "libTVRFlts.so", 2},
      {"no such library", Quote(HLX_BIN_DIR "/libNoSuchServer.so"), 3},
      {"a server without DllRegisterServer", Quote(HLX_BIN_DIR "/libhlx_com_test_server.so"), 3},
  };
  for (const Row& row : rows) {
    // system() goes through the shell, which is why the paths are quoted, and returns a wait
    // status. The exit code may be taken from it only once WIFEXITED has shown a normal end.
    const int status = std::system((program + " " + row.arguments + " >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status)) << row.name;
    EXPECT_EQ(WEXITSTATUS(status), row.status) << row.name;
  }
}

}  // namespace
