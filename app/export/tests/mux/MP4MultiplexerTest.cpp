// The MP4 multiplexer fed by synthetic RGB frames and PCM blocks for a range
// of a clip made by ffmpeg: ffprobe and ffmpeg judge the file; the output
// names; cancel while the file is being joined.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>

#include "app/export/tests/mux/MP4ExportFixture.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriterNVEnc.h"
#include "platform/fs/WorkFolder.h"

namespace {
namespace mp4_multiplexer_test {

using namespace mp4test;
namespace fs = std::filesystem;

// The names in a folder, sorted; none when it cannot be read.
std::vector<std::string> SortedNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

const auto* const g_core = ::testing::AddGlobalTestEnvironment(new MetadataCore);

TEST_F(MP4Export, ARangeBecomesAFileFfmpegReads) {
  std::ofstream(root + "/CLIP0001.vr.MP4") << "someone else's";
  // The sink outlives the multiplexer, whose thread reports until it ends.
  Sink sink;
  auto mux = RUDA4ExportMultiplexer::Create(Parameters(5, 14));
  ASSERT_TRUE(mux);
  EXPECT_FALSE(mux->IsHardwareMode());
  mux->SetSinkCallback(Sink::Callback, &sink);
  Feed(*mux, 5, 14);
  ASSERT_TRUE(WaitFor([&] { return sink.Has(SinkFinished) || sink.Has(SinkError, 3.0); }));
  ASSERT_TRUE(sink.Has(SinkFinished));
  EXPECT_TRUE(sink.Has(SinkError, 6.0));  // asked once before the file is written
  EXPECT_EQ(mux->GetBaseName(), u"CLIP0001_2.vr.MP4");
  std::ifstream kept(root + "/CLIP0001.vr.MP4");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "someone else's");

  const std::string file = root + "/CLIP0001_2.vr.MP4";
  const std::string video = Probe(file, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames,codec_name,color_primaries,color_transfer,color_space,width,height");
  EXPECT_NE(video.find("nb_read_frames=\"10\""), std::string::npos) << video;
  EXPECT_NE(video.find("codec_name=\"h264\""), std::string::npos) << video;
  EXPECT_NE(video.find("color_primaries=\"bt709\""), std::string::npos) << video;
  EXPECT_NE(video.find("width=128"), std::string::npos) << video;
  const std::string audio = Probe(file, "-select_streams a:0 -show_entries stream=codec_name,duration");
  EXPECT_NE(audio.find("codec_name=\"aac\""), std::string::npos) << audio;
  const std::size_t at = audio.find("duration=\"");
  ASSERT_NE(at, std::string::npos) << audio;
  const double duration = std::stod(audio.substr(at + 10));
  EXPECT_NEAR(duration, 10 * 1001 / 30000.0, 1024 / 48000.0 + 1e-6);  // within one AAC frame
  const std::string timecode = Probe(file, "-show_entries stream_tags=timecode");
  EXPECT_NE(timecode.find("01:00:00;05"), std::string::npos) << timecode;
  EXPECT_EQ(hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");
}

TEST_F(MP4Export, CancelWhileTheFileIsJoinedLeavesNoFile) {
  // The sink outlives the multiplexer, whose thread reports until it ends.
  Sink sink;
  auto mux = RUDA4ExportMultiplexer::Create(Parameters(0, 9));
  ASSERT_TRUE(mux);
  std::thread canceller;
  std::atomic<bool> cancelStarted{false};  // the thread object is the callback's until set
  // When the final file is about to be written, another thread cancels; the
  // running join stops at its next progress question and the cancel returns.
  sink.answer = [&](std::int32_t kind, double value) {
    if (kind == SinkError && value == 6.0) {
      canceller = std::thread([&] { mux->Abort(); });
      cancelStarted.store(true);
      WaitFor([&] { return mux->IsAborted(); }, 10);
    }
    return 0;
  };
  mux->SetSinkCallback(Sink::Callback, &sink);
  const auto start = std::chrono::steady_clock::now();
  Feed(*mux, 0, 9);
  ASSERT_TRUE(WaitFor([&] { return cancelStarted.load(); }));
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(sink.Has(SinkFinished));
  // Its thread ends before the answer's captures go.
  mux.Reset();
  for (const auto& entry : fs::directory_iterator(root)) ADD_FAILURE() << "left behind: " << entry.path();
}

// A process killed while the final file is joined (here by the file-size
// limit's signal, at a write partway through the file) leaves nothing under
// an export's name, and the earlier file of that name is untouched.
TEST_F(MP4Export, KilledWhileTheFileIsJoinedLeavesNoFileUnderAnExportsName) {
  std::ofstream(root + "/CLIP0001.vr.MP4") << "an earlier export";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto mux = RUDA4ExportMultiplexer::Create(Parameters(0, 29));
    if (!mux) ::_exit(2);
    Sink sink;
    sink.answer = [&](std::int32_t kind, double value) {
      // The tracks are written; the final file may not grow past 4 KiB.
      if (kind == SinkError && value == 6.0) {
        const rlimit cap{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &cap);
      }
      return 0;
    };
    mux->SetSinkCallback(Sink::Callback, &sink);
    Feed(*mux, 0, 29);
    WaitFor([&] { return sink.Has(SinkFinished) || sink.Has(SinkError, 3.0); });
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended with " << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  std::vector<std::string> shown;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.path().filename().string()[0] != '.') shown.push_back(entry.path().filename());
  EXPECT_EQ(shown, std::vector<std::string>{"CLIP0001.vr.MP4"});
  std::ifstream kept(root + "/CLIP0001.vr.MP4");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "an earlier export");
}

// A cancelled export takes its track files with it: nothing of it is left
// in the work folder.
TEST_F(MP4Export, ACancelledExportLeavesNoTrackFiles) {
  std::string work;
  ASSERT_TRUE(hlx::fs::GetLargeWorkFolder(work));
  auto files = [&] { return SortedNames(work); };
  const std::vector<std::string> before = files();
  // The sink outlives the multiplexer, whose thread reports until it ends.
  Sink sink;
  auto mux = RUDA4ExportMultiplexer::Create(Parameters(0, 29));
  ASSERT_TRUE(mux);
  mux->SetSinkCallback(Sink::Callback, &sink);
  Feed(*mux, 0, 9);  // a third of the range
  EXPECT_NE(files(), before);  // the tracks so far
  mux->Abort();
  mux.Reset();
  EXPECT_EQ(files(), before);
}

// Every way the finish can go removes the track files: the join when it
// runs, the finish itself when the join never starts.
struct FinishBranch {
  const char* name;
  bool folderGoneBeforeTheEnd;  // the export folder is removed while the frames come
  // The answer to the question before the file is written; it may remove
  // the folder after it was found there.
  std::function<std::int32_t(const std::string& folder)> answerBeforeWriting;
  bool finished;
};

void PrintTo(const FinishBranch& c, std::ostream* os) { *os << c.name; }

const FinishBranch kFinishBranches[] = {
    {"Written", false, [](const std::string&) { return 0; }, true},
    {"FolderGoneBeforeTheEnd", true, [](const std::string&) { return 0; }, false},
    {"FolderGoneBeforeTheJoinStarts",
     false,
     [](const std::string& folder) {
       std::error_code ignored;
       fs::remove_all(folder, ignored);  // the temporary beside the final name cannot be made
       return 0;
     },
     false},
    {"NotToBeWritten", false, [](const std::string&) { return 1; }, false},
};

class MP4ExportFinish : public MP4Export, public ::testing::WithParamInterface<FinishBranch> {};

TEST_P(MP4ExportFinish, LeavesNoTrackFiles) {
  const FinishBranch& c = GetParam();
  std::string work;
  ASSERT_TRUE(hlx::fs::GetLargeWorkFolder(work));
  auto files = [&] { return SortedNames(work); };
  const std::vector<std::string> before = files();
  // The sink outlives the multiplexer, whose thread reports until it ends.
  Sink sink;
  auto mux = RUDA4ExportMultiplexer::Create(Parameters(0, 9));
  ASSERT_TRUE(mux);
  std::atomic<bool> asked{false};
  sink.answer = [&](std::int32_t kind, double value) {
    if (kind != SinkError || value != 6.0) return 0;
    const std::int32_t answer = c.answerBeforeWriting(root);
    asked = true;
    return answer;
  };
  mux->SetSinkCallback(Sink::Callback, &sink);
  if (c.folderGoneBeforeTheEnd) fs::remove_all(root);
  Feed(*mux, 0, 9);
  ASSERT_TRUE(WaitFor([&] { return c.finished ? sink.Has(SinkFinished) : sink.Has(SinkError, 3.0) || asked.load(); }));
  // The export itself is still there: nothing waits for its release.
  EXPECT_TRUE(WaitFor([&] { return files() == before; }, 10)) << "track files left in " << work;
  EXPECT_EQ(sink.Has(SinkFinished), c.finished);
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(root, ignored))
    if (entry.path().filename().string()[0] == '.') ADD_FAILURE() << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Branches, MP4ExportFinish, ::testing::ValuesIn(kFinishBranches),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MP4Export, NamesAndRefusals) {
  struct Case {
    bool sideBySide, twoD;
    std::vector<std::string> existing;
    const char16_t* name;
  } cases[] = {
      {false, false, {}, u"CLIP0001.vr.MP4"},
      {false, false, {"CLIP0001.vr.MP4"}, u"CLIP0001_2.vr.MP4"},
      {false, false, {"CLIP0001.vr.MP4", "CLIP0001_2.vr.MP4"}, u"CLIP0001_3.vr.MP4"},
      {true, true, {}, u"CLIP0001.sbs.MP4"},
      {false, true, {}, u"CLIP0001.pi.MP4"},
  };
  for (const Case& c : cases) {
    for (const std::string& e : c.existing) std::ofstream(root + "/" + e) << "x";
    EXPECT_EQ(ChooseMP4OutputName(fs::path(root).u16string(), u"CLIP0001", c.sideBySide, c.twoD), c.name);
    for (const std::string& e : c.existing) fs::remove(root + "/" + e);
  }
  // Past 100 the numbers go on until a name is free.
  std::ofstream(root + "/CLIP0001.vr.MP4") << "x";
  for (int n = 2; n <= 100; ++n) std::ofstream(root + "/CLIP0001_" + std::to_string(n) + ".vr.MP4") << "x";
  EXPECT_EQ(ChooseMP4OutputName(fs::path(root).u16string(), u"CLIP0001", false, false), u"CLIP0001_101.vr.MP4");

  for (const char16_t* refused : {u"a/b", u".", u".."}) {
    auto p = Parameters(0, 9);
    p->outputName = refused;
    EXPECT_FALSE(RUDA4ExportMultiplexer::Create(p));
  }
  // The H.264 writer refuses 30000/1000: the factory fails instead of an
  // export that would never end.
  auto p = Parameters(0, 9);
  p->videoInfo.firstSampleDuration = 1000;
  EXPECT_FALSE(RUDA4ExportMultiplexer::Create(p));
  // Nor is one made without its frames' pool: the chain would wait for ever
  // for a frame to fill.
  auto huge = Parameters(0, 9);
  huge->bufferSize = INT32_MAX;
  huge->bufferCount = INT32_MAX;
  EXPECT_FALSE(RUDA4ExportMultiplexer::Create(huge));
}

TEST_F(MP4Export, EncodeParametersByFormat) {
  struct Case {
    std::int32_t format, hevc;
    bool lut;
    std::uint32_t codec, gop, depth;
    std::uint8_t primaries, transfer, matrix, ycbcrFull;
    bool raw = false;
  } cases[] = {
      // A raw clip's colour pair (3, 131331) through MapColorDescription.
      {2, 0, false, 1, 3, 8, 9, 18, 9, 1, true},
      {2, 0, false, 1, 3, 8, 1, 1, 1, 0},  // BT.709 in video range
      {3, 0, true, 1, 3, 8, 1, 1, 1, 0},   // through the LUT
      // H.264 asked for with the HEVC flag: the software writer, with the
      // format's defaults.
      {2, 1, false, 1, 3, 8, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " hevc " << c.hevc);
    auto p = Parameters(0, 9);
    p->format = GetExportFormatTraits(c.format);
    p->hevc = c.hevc;
    p->lutApplied = c.lut;
    p->rawSource = c.raw;
    p->gamutKind = 3;
    p->gammaKind = 131331;
    auto mux = RUDA4ExportMultiplexer::Create(p);
    ASSERT_TRUE(mux);
    EXPECT_FALSE(mux->IsHardwareMode());
    const HLXVideoTrackWriterParam& e = mux->GetEncodeParameters();
    EXPECT_EQ(e.codec, c.codec);
    EXPECT_EQ(e.gopMode, c.gop);
    EXPECT_EQ(e.bitDepth, c.depth);
    EXPECT_EQ(e.colourPrimaries, c.primaries);
    EXPECT_EQ(e.transferCharacteristics, c.transfer);
    EXPECT_EQ(e.matrixCoefficients, c.matrix);
    EXPECT_EQ(e.ycbcrFullRange, c.ycbcrFull);
    EXPECT_EQ(e.width, std::uint32_t{kW});
    EXPECT_EQ(e.rateNumerator, 30000u);
    EXPECT_EQ(e.rateDenominator, 1001u);
    mux->Abort();
  }
}

// Without an encoder that makes HEVC the HEVC formats are refused: the
// software writer would give an H.264 file under an HEVC format's name.
TEST_F(MP4Export, HEVCFormatsWithoutAnHEVCEncoderAreRefused) {
  ASSERT_FALSE(HLXVideoTrackWriterStuffs::CanUseNVEnc(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB));
  for (const std::int32_t format : {4, 10, 11}) {
    auto p = Parameters(0, 9);
    p->format = GetExportFormatTraits(format);
    p->hevc = 1;
    EXPECT_FALSE(RUDA4ExportMultiplexer::Create(p)) << format;
  }
  EXPECT_TRUE(fs::is_empty(root)) << "nothing is written for a refused export";
}

}  // namespace mp4_multiplexer_test
}  // namespace
