#pragma once
// What the movie and the raw exporters' end-to-end tests both check: a
// test's own output folder, removed with all it holds at its end; grey
// patches of a DPX frame; the WAV file beside a DPX sequence; the DPX
// sequence of a four-track clip with one mono WAV file per track; a stop
// half way; and a run whose transform cannot be made.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "app/export/VRExportMultiplexer.h"
#include "app/export/VRMovieExporter.h"
#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "libs/optra/dll/HLXOptraIF.h"
#include "tests/support/movies/MakerClips.h"

namespace exporttest {

// A test with an output folder of its own under the temporary folder.
class ExportOutputTest : public ::testing::Test {
 protected:
  // Makes `out` as <temporary folder>/<stem>-XXXXXX.
  void MakeOutputFolder(const char* stem) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    out = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!out.empty()) std::filesystem::remove_all(out, ignored);
  }
  static std::string Run(const std::string& command, bool* ok = nullptr) { return hlx::testmovies::RunCommand(command, ok); }
  std::string out;
};

// Two 4 x 4 patches inside the lens image (the lower part of the left view
// for the fixtures' lens) of a 16-bit DPX frame: every sample within
// `tolerance` of `level`.
inline void ExpectGreyPatches(const std::string& dpxFile, double level, double tolerance) {
  const std::string first = ShellQuote(dpxFile);
  for (const auto& [x, y] : {std::pair{60, 90}, std::pair{20, 110}}) {
    SCOPED_TRACE(x);
    const std::string raw = hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i " + first + " -vf crop=4:4:" +
                                                        std::to_string(x) + ":" + std::to_string(y) +
                                                        " -f rawvideo -pix_fmt rgb48le -");
    ASSERT_EQ(raw.size(), 4u * 4 * 6);
    for (std::size_t i = 0; i < raw.size(); i += 2) {
      const int v = static_cast<unsigned char>(raw[i]) | static_cast<unsigned char>(raw[i + 1]) << 8;
      EXPECT_NEAR(v, level, tolerance);
    }
  }
}

// The sound beside the twelve frames of a DPX export: 48 kHz, two
// channels, 16 bits, 19219 samples.
inline void ExpectTwelveFramesOfStereoSound(const std::string& waveFile) {
  const std::string wave = ShellQuote(waveFile);
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -r " + wave), "48000\n");
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -c " + wave), "2\n");
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -b " + wave), "16\n");
  EXPECT_EQ(hlx::testmovies::RunCommand("soxi -s " + wave), "19219\n");
}

// A four-track clip's DPX folder: twelve frames and four mono WAV files
// of 19219 samples.
inline void ExpectTwelveFramesAndFourMonoWaves(const std::string& folder) {
  std::size_t dpx = 0, waves = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    dpx += entry.path().extension() == ".DPX";
    if (entry.path().extension() == ".WAV") {
      ++waves;
      const std::string q = ShellQuote(entry.path().string());
      EXPECT_EQ(hlx::testmovies::RunCommand("soxi -c " + q), "1\n") << entry.path();
      EXPECT_EQ(hlx::testmovies::RunCommand("soxi -s " + q), "19219\n") << entry.path();
    }
  }
  EXPECT_EQ(dpx, 12u);
  EXPECT_EQ(waves, 4u);
}

// A run stopped part way: one abort report, fewer than `progressBelow`
// progress reports, and nothing left in the output folder `out`.
inline void ExpectStoppedPartWay(const MovieExportOutcome& outcome, int progressBelow, const std::string& out) {
  ASSERT_EQ(outcome.buildResult, 0u);
  EXPECT_TRUE(outcome.stopped);
  EXPECT_FALSE(outcome.finished);
  EXPECT_FALSE(outcome.timedOut);
  EXPECT_EQ(outcome.Count(SinkAborted), 1);
  EXPECT_LT(outcome.progress, progressBelow);
  EXPECT_TRUE(std::filesystem::is_empty(out)) << std::filesystem::directory_iterator(out)->path();
}

// A transform that cannot be made fails every frame it is given.
inline HLXOptraIF* NoTransform(const char16_t*, std::uint32_t, std::uint32_t) { return nullptr; }
inline HLXOptraIF* NoCudaTransform(const char16_t*, std::uint32_t, std::uint32_t, std::int32_t) { return nullptr; }
inline constexpr FBCMovieKitOptraFactory kNoTransform = {NoTransform, NoCudaTransform};

// Runs `job` with no transform to be had (the lens still's factory again
// afterwards): the run fails with one processing-failure report.
inline void ExpectTransformFailureReportedOnce(const MovieExportJob& job) {
  FBCMovieKitMovieOptraIFTask::SetTransformFactory(&kNoTransform);
  const MovieExportOutcome outcome = RunMovieExport(job);
  FBCMovieKitMovieOptraIFTask::SetTransformFactory(LensStillFactory());
  ASSERT_EQ(outcome.buildResult, 0u);
  EXPECT_FALSE(outcome.finished);
  EXPECT_FALSE(outcome.timedOut);
  ASSERT_EQ(outcome.Count(SinkError), 1);
  EXPECT_EQ(outcome.reports[0].second, kExporterProcessingFailure);
}

}  // namespace exporttest
