// The movie exporters end to end on clips of the maker: MP4 and DPX from a
// clip with AAC sound and time code, checked with ffprobe, ffmpeg and
// iinfo; the build's decisions (sizes, ranges, formats, LUT) on the same
// clips without running the chain.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/export/VRMovieExporter.h"
#include "app/export/tests/exporter/ExportChecks.h"
#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/moviekit/tests/ThreadRefusal.h"
#include "platform/text/Text.h"
#include "tests/support/movies/MakerClips.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ShellQuote;

// The clips, each written when a test first asks for it.
bool WriteClip(const std::string& name, const std::string& path, std::string* error) {
  exporttest::ExportClipPlan plan;
  if (name == "CLIP0002.MP4") {
    plan.aac = false;
    plan.fourTwos = true;
  } else if (name == "SILENT.MP4") {
    plan.aac = false;
  } else if (name == "GOP30.MP4") {
    plan.aac = false;
    plan.frames = 75;
    plan.gop = 30;
  } else if (name == "HLG.MP4") {
    plan.bt2020Hlg = true;
  } else if (name == "LONG.MP4") {
    plan.frames = 150;
    plan.source = "testsrc2";
  }
  return exporttest::WriteExportClip(plan, path, error);
}

std::string FixtureClip(const std::string& name) {
  static exporttest::ExportClipSet clips(HLX_BIN_DIR, "exporter-clips", WriteClip);
  std::string error;
  const std::string path = clips.Clip(name, &error);
  EXPECT_TRUE(error.empty()) << error;
  return path;
}

class MovieExport : public exporttest::ExportOutputTest {
 protected:
  void SetUp() override {
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    MakeOutputFolder("exporter-out");
  }
  static std::string Clip(const char* name) { return FixtureClip(name); }
  exporttest::MovieExportJob Job(const char* clip, std::int32_t format) const {
    return exporttest::MovieJob(Clip(clip), format, out);
  }
};

TEST_F(MovieExport, Mp4HasH264TwelveFramesAacAndTheClipsTimecode) {
  exporttest::MovieExportJob job = Job("CLIP0001.MP4", 2);
  const auto outcome = exporttest::RunMovieExport(job);
  ASSERT_EQ(outcome.buildResult, 0u);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.Count(SinkFinished), 1);
  EXPECT_EQ(outcome.progress, 12);
  const std::string file = outcome.outputPath;
  ASSERT_TRUE(fs::exists(file)) << file;
  EXPECT_EQ(fs::path(file).parent_path(), fs::path(out));
  const std::string q = ShellQuote(file);
  EXPECT_EQ(Run("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=codec_name,width,height,nb_read_frames "
                "-of csv=p=0 " + q).substr(0, 16),
            "h264,256,128,12,");
  EXPECT_EQ(Run("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " + q),
            "aac,48000,2\n");
  EXPECT_NE(Run("ffprobe -v error -show_entries stream=codec_tag_string -of csv=p=0 " + q).find("tmcd"),
            std::string::npos);
  EXPECT_NE(Run("ffprobe -v error -show_entries format_tags=timecode:stream_tags=timecode -of default=nw=1 " + q)
                .find("01:00:00;00"),
            std::string::npos);
  EXPECT_EQ(Run("ffmpeg -nostdin -v error -i " + q + " -f null - 2>&1"), "");
}


TEST(MovieExporterSizes, RoundOutputWidth) {
  VRMovieExporter exporter;
  const std::pair<std::uint32_t, std::uint32_t> rows[] = {
      {3840, 4096}, {4096, 4096}, {5952, 5760}, {6000, 6144}, {7680, 8192}, {8192, 8192}, {5000, 5000}, {256, 256}};
  for (const auto& [width, rounded] : rows) EXPECT_EQ(exporter.RoundOutputWidth(width), rounded) << width;
  // Without a source the GOP alignment changes nothing.
  EXPECT_EQ(exporter.AlignEndToGop(59), 59);
}

// Builds without starting: the chain's decisions.
class MovieExportBuild : public MovieExport {
 protected:
  std::uint32_t Build(VRMovieExporter& exporter, const char* clip, std::int32_t format, std::int64_t first,
                      std::int64_t last) {
    exporttest::MovieExportJob job = Job(clip, format);
    job.first = first;
    job.last = last;
    return exporter.Export(exporttest::MakeExportParam(job));
  }
};

TEST_F(MovieExportBuild, RangeIsClampedToTheClipAndAnEmptyRangeIsRefused) {
  struct Row {
    std::int64_t first, last;
    std::uint32_t result;
    std::int64_t builtFirst, builtLast;
  };
  const Row rows[] = {
      {0, -1, 0, 0, 11}, {-4, 10000, 0, 0, 11}, {3, 7, 0, 3, 7}, {11, 11, 0, 11, 11},
      {12, -1, 0x210001, 0, 0}, {8, 4, 0x210001, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.first << ".." << row.last);
    VRMovieExporter exporter;
    ASSERT_EQ(Build(exporter, "CLIP0001.MP4", 2, row.first, row.last), row.result);
    if (row.result != 0) continue;
    EXPECT_EQ(exporter.GetFirstFrame(), row.builtFirst);
    EXPECT_EQ(exporter.GetLastFrame(), row.builtLast);
    EXPECT_EQ(exporter.GetOutputWidth(), 256);
    EXPECT_EQ(exporter.GetOutputHeight(), 128);
    EXPECT_EQ(exporter.GetSource()->GetRangeFirst(), row.builtFirst);
    ASSERT_TRUE(exporter.GetAudioSource());
  }
}

TEST_F(MovieExportBuild, EachStageHoldsTwoFramesAndTheDecodersPicturesFourWhateverTheMachinesMemory) {
  // Every block is a whole frame of the clip or the output (at 4K 12 to
  // 50 MB): two per stage let the stages overlap; more only held frames
  // waiting for the encoder, and made a 4K export's peak memory. The
  // decoder's pictures get two more, to ride out its uneven pace.
  for (const std::int32_t format : {2, 1}) {
    SCOPED_TRACE(format);
    VRMovieExporter exporter;
    ASSERT_EQ(Build(exporter, "CLIP0001.MP4", format, 0, -1), 0u);
    ASSERT_TRUE(exporter.GetConverter() && exporter.GetTransform() && exporter.GetMultiplexer());
    EXPECT_EQ(exporter.GetConverter()->GetInputPool()->GetBlockCount(), 4);
    EXPECT_EQ(exporter.GetTransform()->GetAllocator()->GetBlockCount(), 2);
    EXPECT_EQ(exporter.GetMultiplexer()->GetInputPool()->GetBlockCount(), 2);
  }
}

TEST_F(MovieExportBuild, LastFrameMovesToTheNextGopStartCappedAtTheClipsEnd) {
  const std::pair<std::int64_t, std::int64_t> rows[] = {{59, 60}, {60, 74}, {0, 30}, {74, 74}};
  for (const auto& [last, aligned] : rows) {
    VRMovieExporter exporter;
    ASSERT_EQ(Build(exporter, "GOP30.MP4", 2, 0, last), 0u) << last;
    EXPECT_EQ(exporter.AlignEndToGop(last), aligned) << last;
    EXPECT_EQ(exporter.GetSource()->GetRangeLast(), aligned) << last;
    // The multiplexer keeps the unaligned range.
    EXPECT_EQ(exporter.GetLastFrame(), last);
    EXPECT_FALSE(exporter.GetAudioSource());  // a clip without sound
  }
}

TEST_F(MovieExportBuild, UnsupportedFormatsAndOverlongTextsEndTheBuild) {
  for (const std::int32_t format : {5, -1, 12}) {
    VRMovieExporter exporter;
    EXPECT_EQ(Build(exporter, "CLIP0001.MP4", format, 0, -1), 0x210001u) << format;
    EXPECT_FALSE(exporter.GetMultiplexer()) << format;
  }
  exporttest::MovieExportJob job = Job("CLIP0001.MP4", 2);
  job.outputName = std::string(256, 'n');
  VRMovieExporter exporter;
  EXPECT_EQ(exporter.Export(exporttest::MakeExportParam(job)), 0x210001u);
  EXPECT_EQ(VRMovieExporter().Export(CUSharedPtr<VRExportParam>()), 0x210001u);
  // The per-track exporter writes DPX only.
  VRMovieExporter2 perTrack;
  EXPECT_EQ(Build(perTrack, "CLIP0002.MP4", 4, 0, -1), 0x210001u);
  EXPECT_EQ(Build(perTrack, "CLIP0002.MP4", 2, 0, -1), 0x210001u);
}

TEST_F(MovieExportBuild, LutOnlyForCodes3And11OnAClipThatIsNotBT709) {
  struct Row {
    const char* clip;
    std::int32_t format;
    bool lut;
  };
  const Row rows[] = {{"CLIP0001.MP4", 3, false}, {"HLG.MP4", 3, true}, {"HLG.MP4", 2, false},
                      {"HLG.MP4", 1, false}, {"CLIP0001.MP4", 11, false}, {"HLG.MP4", 11, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.clip << " " << row.format);
    VRMovieExporter exporter;
    const std::uint32_t result = Build(exporter, row.clip, row.format, 0, -1);
    EXPECT_EQ(exporter.IsLutApplied(), row.lut);
    // HEVC needs the encoder host; without it the build fails after the decision.
    if (row.format == 11 && result != 0) continue;
    ASSERT_EQ(result, 0u);
    EXPECT_EQ(exporter.IsLutTagged(), row.lut);
  }
}

TEST_F(MovieExportBuild, UnstartedMultiplexerFailsTheBuildAndReleaseDoesNotWait) {
  // The DPX multiplexer cannot make its folder inside a plain file.
  const std::string file = out + "/plain";
  { std::ofstream(file) << "x"; }
  exporttest::MovieExportJob job = Job("CLIP0001.MP4", 1);
  job.outputFolder = file;
  CUSharedPtr<VRMovieExporter> exporter(new VRMovieExporter());
  EXPECT_EQ(exporter->Export(exporttest::MakeExportParam(job)), 0x210002u);
  EXPECT_EQ(exporter->GetMultiplexerStatus(), 5u);
  exporter->Drain();
  EXPECT_TRUE(exporter->IsAllIdle());
  exporter = {};  // returns: nothing waits for the unstarted multiplexer
}

// A chain task whose thread the system refuses ends the build: the export
// manager reports the file as failed, where a chain handed out with that
// task would wait for ever. Nothing is left in the output folder.
TEST_F(MovieExportBuild, ATaskWithoutItsThreadFailsTheBuildAndLeavesNothing) {
  const exporttest::MovieExportJob job = Job("CLIP0001.MP4", 2);
  const std::string output = out;
  threadrefusal::ExpectRefused([&] {
    threadrefusal::UseOneProcessor();
    CUSharedPtr<VRMovieExporter> exporter(new VRMovieExporter());
    if (exporter->Export(exporttest::MakeExportParam(job)) == 0) return threadrefusal::Made::kYes;
    exporter = {};
    return fs::is_empty(output) ? threadrefusal::Made::kNo : threadrefusal::Made::kLeftBehind;
  }, output);
}

TEST_F(MovieExport, StopAfterTheOutputIsCompleteOnlyAbortsAndKeepsIt) {
  exporttest::MovieExportJob job = Job("CLIP0001.MP4", 2);
  job.last = 2;
  CUSharedPtr<VRMovieExporter> exporter(new VRMovieExporter());
  ASSERT_EQ(exporter->Export(exporttest::MakeExportParam(job)), 0u);
  std::atomic<int> finished{0};
  exporter->SetCallback(
      [](std::int32_t kind, double, void* user) -> std::int32_t {
        if (kind == SinkFinished) static_cast<std::atomic<int>*>(user)->fetch_add(1);
        return 0;
      },
      &finished);
  exporter->Start();
  for (int i = 0; i < 2000 && finished.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(finished.load(), 1);
  const CUSharedPtr<VRExportMultiplexer> multiplexer = exporter->GetMultiplexer();
  ASSERT_TRUE(multiplexer);
  multiplexer->SetCompleted(true);
  exporter->Stop();
  EXPECT_FALSE(multiplexer->IsAborted());
  EXPECT_EQ(exporter->GetSource()->GetPlaybackRate(), 1.0f);  // not stopped, not drained
  exporter->Drain();
  const std::string name = hlx::text::Utf16ToUtf8(exporter->GetOutputFileName());
  EXPECT_EQ(name, "CLIP0001.vr.MP4");
  EXPECT_TRUE(fs::exists(fs::path(out) / name));
  exporter->SetCallback(nullptr, nullptr);
}

TEST_F(MovieExport, DriverWritesFixturesAndPrintsTheWrittenPath) {
  const std::string driver = ShellQuote(std::string(HLX_BIN_DIR) + "/../tests/export_harness");
  bool ok = false;
  Run(driver + " fixture " + ShellQuote(out) + " 2>&1", &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(fs::exists(fs::path(out) / "CLIP0001.MP4"));
  EXPECT_TRUE(fs::exists(fs::path(out) / "CLIP0002.MP4"));
  const std::string written = Run(driver + " movie " + ShellQuote(out + "/CLIP0001.MP4") + " 2 " + ShellQuote(out), &ok);
  ASSERT_TRUE(ok) << written;
  EXPECT_EQ(written, out + "/CLIP0001.vr.MP4\n");
  // An unknown format is refused with a failing exit.
  Run(driver + " movie " + ShellQuote(out + "/CLIP0001.MP4") + " 5 " + ShellQuote(out) + " 2>/dev/null", &ok);
  EXPECT_FALSE(ok);
}

// The driver checks the free space as the export dialog does: an export
// that cannot fit on its drive (a 1 MiB tmpfs here, where mounting is
// allowed) is refused before anything is encoded or written there.
TEST_F(MovieExport, TheDriverRefusesAnExportThatDoesNotFitOnItsDrive) {
  const std::string driver = ShellQuote(std::string(HLX_BIN_DIR) + "/../tests/export_harness");
  bool ok = false;
  Run(driver + " fixture " + ShellQuote(out) + " 2>&1", &ok);
  ASSERT_TRUE(ok);
  const fs::path small = fs::path(out) / "small";
  fs::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1048576") != 0)
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
  const std::string said =
      Run(driver + " movie " + ShellQuote(out + "/CLIP0001.MP4") + " 1 " + ShellQuote(small.string()) + " 2>&1", &ok);
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(small)) written.push_back(entry.path().filename().string());
  ::umount2(small.c_str(), MNT_DETACH);
  EXPECT_FALSE(ok);
  EXPECT_NE(said.find("does not fit on " + small.string()), std::string::npos) << said;
  EXPECT_TRUE(written.empty()) << written.front();
}

TEST_F(MovieExport, DpxSequenceWithTimecodesAndTheRangesSound) {
  exporttest::MovieExportJob job = Job("CLIP0001.MP4", 1);
  const auto outcome = exporttest::RunMovieExport(job);
  ASSERT_EQ(outcome.buildResult, 0u);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.Count(SinkError), 1);  // only the question before the final output
  const fs::path folder = outcome.outputPath;
  EXPECT_EQ(folder, fs::path(out) / "CLIP0001");
  std::size_t dpx = 0;
  for (const auto& entry : fs::directory_iterator(folder)) dpx += entry.path().extension() == ".DPX";
  EXPECT_EQ(dpx, 12u);
  const std::string pattern = ShellQuote((folder / "CLIP0001_%08d.DPX").string());
  EXPECT_EQ(Run("ffprobe -v error -f image2 -start_number 1 -i " + pattern +
                " -count_frames -show_entries stream=width,height,nb_read_frames -of csv=p=0"),
            "256,128,12\n");
  std::string files;
  for (int k = 1; k <= 12; ++k) {
    char name[64];
    std::snprintf(name, sizeof name, "CLIP0001_%08d.DPX", k);
    files += " " + ShellQuote((folder / name).string());
  }
  const std::string info = Run("iinfo -v" + files);
  std::size_t at = 0;
  for (int k = 1; k <= 12; ++k) {
    SCOPED_TRACE(k);
    // Each file's block, in the order given.
    char name[64];
    std::snprintf(name, sizeof name, "CLIP0001_%08d.DPX :  256 x  128, 3 channel, uint16 dpx", k);
    at = info.find(name, at);
    ASSERT_NE(at, std::string::npos) << info;
    const std::size_t next = info.find(".DPX : ", at + std::strlen(name));
    const std::string block = info.substr(at, next == std::string::npos ? std::string::npos : next - at);
    char timecode[64];
    std::snprintf(timecode, sizeof timecode, "dpx:TimeCode: \"01:00:00;%02d\"", k - 1);
    EXPECT_NE(block.find(timecode), std::string::npos) << block;
    EXPECT_NE(block.find("dpx:FramePosition: " + std::to_string(k) + "\n"), std::string::npos);
    EXPECT_NE(block.find("dpx:SequenceLength: 12\n"), std::string::npos);
    at += 1;
  }
  // Grey in, grey out, inside the lens image (the lower part of the left
  // view for the fixture's lens).
  ASSERT_NO_FATAL_FAILURE(exporttest::ExpectGreyPatches((folder / "CLIP0001_00000001.DPX").string(), 32896, 65535 * 0.02));
  exporttest::ExpectTwelveFramesOfStereoSound((folder / "CLIP0001_00000001.WAV").string());
}

TEST_F(MovieExport, DpxFormat0WritesTenBitFiles) {
  exporttest::MovieExportJob job = Job("CLIP0001.MP4", 0);
  job.last = 1;
  const auto outcome = exporttest::RunMovieExport(job);
  ASSERT_TRUE(outcome.finished);
  const std::string info = Run("iinfo -v " + ShellQuote(outcome.outputPath + "/CLIP0001_00000001.DPX"));
  EXPECT_NE(info.find("oiio:BitsPerSample: 10\n"), std::string::npos) << info;
}

TEST_F(MovieExport, ClipWithoutSoundExportsVideoOnly) {
  exporttest::MovieExportJob job = Job("SILENT.MP4", 2);
  const auto outcome = exporttest::RunMovieExport(job);
  ASSERT_TRUE(outcome.finished);
  EXPECT_EQ(outcome.Count(SinkError), 1);  // the question only
  const std::string q = ShellQuote(outcome.outputPath);
  EXPECT_EQ(Run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + q).find("audio"), std::string::npos);
  EXPECT_EQ(Run("ffmpeg -nostdin -v error -i " + q + " -f null - 2>&1"), "");
}

TEST_F(MovieExport, FourTrackClipGivesOneWaveFilePerTrack) {
  exporttest::MovieExportJob job = Job("CLIP0002.MP4", 1);
  job.perTrack = true;
  const auto outcome = exporttest::RunMovieExport(job);
  ASSERT_EQ(outcome.buildResult, 0u);
  ASSERT_TRUE(outcome.finished);
  exporttest::ExpectTwelveFramesAndFourMonoWaves(outcome.outputPath);
}

TEST_F(MovieExport, StopHalfWayDrainsReportsOnceAndLeavesNoOutput) {
  for (const std::int32_t format : {1, 2}) {
    SCOPED_TRACE(format);
    exporttest::MovieExportJob job = Job("LONG.MP4", format);
    job.stopAfterFrames = 3;
    const auto outcome = exporttest::RunMovieExport(job);
    ASSERT_NO_FATAL_FAILURE(exporttest::ExpectStoppedPartWay(outcome, 150, out));
  }
}

TEST_F(MovieExport, TaskFailureIsReportedOnce) {
  // The clip first: making the first clip binds the libraries, and with them
  // the transform factory this test replaces.
  exporttest::MovieExportJob job = Job("CLIP0001.MP4", 2);
  job.timeoutSeconds = 20;
  ASSERT_NO_FATAL_FAILURE(exporttest::ExpectTransformFailureReportedOnce(job));
}

}  // namespace
