// The export chain's size and layout rules, each export run to its end as
// the export manager drives it: every layout (one frame of two views side
// by side, the views stacked, the 2D 360 picture of two halves) at 8 and at
// 16 bits, over the whole clip and over a range that ends inside the
// clip's group of pictures. The views are the clip's own size, so that a
// stacked frame is larger than the decoded picture and only the layout's
// rule sizes its blocks. Judged on the written frames (count, size, the
// first eye's view lit) and on the work done: which frames the transform
// converted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/export/VRExportParam.h"
#include "app/export/tests/exporter/CountingTransform.h"
#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "tests/support/movies/MakerClips.h"

namespace export_layouts {
namespace {

namespace fs = std::filesystem;
using exporttest::ShellQuote;

// The clip: 256 x 128, 12 flat grey frames in one group of pictures, AAC
// and time code.
constexpr int kClipWidth = 256;
constexpr int kClipHeight = 128;
constexpr int kClipFrames = 12;

bool WriteLayoutClip(const std::string&, const std::string& path, std::string* error) {
  exporttest::ExportClipPlan plan;
  plan.width = kClipWidth;
  plan.height = kClipHeight;
  plan.frames = kClipFrames;
  plan.gop = kClipFrames;
  return exporttest::WriteExportClip(plan, path, error);
}

std::string LayoutClip() {
  static exporttest::ExportClipSet clips(HLX_BIN_DIR, "layout-clips", WriteLayoutClip);
  std::string error;
  const std::string path = clips.Clip("CLIP0001.MP4", &error);
  EXPECT_TRUE(error.empty()) << error;
  return path;
}

struct Layout {
  const char* name;
  std::int32_t projection;
  int widthFactor, heightFactor;  // the frame in views
  bool stacked;                   // the views one above the other
  bool twoEyes;                   // a view per eye (else two halves of one sphere)
};
constexpr Layout kSingle{"SideBySideIn180", 1, 1, 1, false, true};
constexpr Layout kTopBottom{"TopBottom360", 2, 1, 2, true, true};
constexpr Layout kSideBySide{"TwoHalves2D360", 101, 2, 1, false, false};

struct Depth {
  const char* name;
  std::int32_t format;
  bool dpx;
};
constexpr Depth kEightBit{"H264EightBit", 2, false};
constexpr Depth kSixteenBit{"Dpx16Bit", 1, true};

struct Trim {
  const char* name;
  std::int64_t first, last;  // last -1: to the clip's end
};
constexpr Trim kWhole{"WholeClip", 0, -1};
constexpr Trim kInside{"Frames2To7", 2, 7};

struct LayoutCase {
  Layout layout;
  Depth depth;
  Trim trim;
};
void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.layout.name << "_" << c.depth.name << "_" << c.trim.name;
}

std::string Shell(const std::string& command, bool* ok = nullptr) { return hlx::testmovies::RunCommand(command, ok); }

// The mean 8-bit grey of each view of one picture (frame `frame` of a
// movie, or the one picture of a file when `frame` is negative); empty
// when it cannot be read at that size.
std::vector<double> ViewLuma(const std::string& file, int frame, int width, int height, bool stacked) {
  const std::string filter =
      frame < 0 ? "format=gray" : "select=eq(n\\," + std::to_string(frame) + "),format=gray";
  const std::string bytes = Shell("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -vf " + ShellQuote(filter) +
                                " -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
  if (bytes.size() != static_cast<std::size_t>(width) * height) return {};
  std::vector<double> means;
  for (int view = 0; view < 2; ++view) {
    const int x0 = stacked ? 0 : view * width / 2, y0 = stacked ? view * height / 2 : 0;
    const int w = stacked ? width : width / 2, h = stacked ? height / 2 : height;
    double sum = 0;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) sum += static_cast<unsigned char>(bytes[static_cast<std::size_t>(y) * width + x]);
    means.push_back(sum / (static_cast<double>(w) * h));
  }
  return means;
}

// The fixture's clip is no camera's: its transform takes the lens of a
// still whose lens images the first eye only, so the first eye's view is
// lit and the second stays black, and the 2D 360 picture, which that lens
// does not image, is read at its size only (the export matrix judges it
// lit on a camera's clip).
void ExpectLit(const std::string& file, int frame, int width, int height, const Layout& layout) {
  const std::vector<double> means = ViewLuma(file, frame, width, height, layout.stacked);
  ASSERT_EQ(means.size(), 2u) << "picture " << frame << " of " << file << " is not " << width << "x" << height;
  if (layout.twoEyes) {
    EXPECT_GT(means[0], 8.0) << "the first eye's view of picture " << frame << " of " << file << " is black";
  }
}

// The value of `key` in ffprobe's "key=value" lines.
std::string Entry(const std::string& probe, const std::string& key) {
  const std::size_t at = ("\n" + probe).find("\n" + key + "=");
  if (at == std::string::npos) return "(none)";
  const std::size_t from = at + key.size() + 1;
  return probe.substr(from, probe.find('\n', from) - from);
}

class ExportLayouts : public ::testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override {
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    std::string pattern = (fs::temp_directory_path() / "export-layouts-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    out_ = pattern;
  }
  void TearDown() override {
    FBCMovieKitMovieOptraIFTask::SetTransformFactory(exporttest::LensStillFactory());
    std::error_code ignored;
    if (!out_.empty()) fs::remove_all(out_, ignored);
  }
  std::string out_;
};

TEST_P(ExportLayouts, FramesAndWorkFollowTheLayoutDepthAndRange) {
  const LayoutCase& c = GetParam();
  const std::string clip = LayoutClip();
  ASSERT_FALSE(clip.empty());
  // After the clip set bound the libraries and installed its factory.
  FBCMovieKitMovieOptraIFTask::SetTransformFactory(exporttest::CountingFactory());
  exporttest::Converted().Clear();

  exporttest::MovieExportJob job = exporttest::MovieJob(clip, c.depth.format, out_);
  job.first = c.trim.first;
  job.last = c.trim.last;
  job.timeoutSeconds = 120;
  const std::int32_t projection = c.layout.projection;
  job.adjust = [projection](VRExportParam& p) {
    p.projectionMode = projection;
    p.outputWidth = kClipWidth;
    p.outputHeight = kClipHeight;
  };
  const exporttest::MovieExportOutcome outcome = exporttest::RunMovieExport(job);
  ASSERT_EQ(outcome.buildResult, 0u);
  ASSERT_TRUE(outcome.finished) << "the export did not finish";

  const int width = kClipWidth * c.layout.widthFactor, height = kClipHeight * c.layout.heightFactor;
  const std::int64_t last = c.trim.last < 0 ? kClipFrames - 1 : c.trim.last;
  const int frames = static_cast<int>(last - c.trim.first + 1);
  if (c.depth.dpx) {
    const fs::path folder = outcome.outputPath;
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".DPX") written.push_back(entry.path().string());
    std::sort(written.begin(), written.end());
    ASSERT_EQ(written.size(), static_cast<std::size_t>(frames));
    for (const std::string& file : {written.front(), written.back()}) {
      SCOPED_TRACE(file);
      const std::string info = Shell("iinfo -v " + ShellQuote(file) + " | tr -s ' '");
      const std::string shape = std::to_string(width) + " x " + std::to_string(height) + ", 3 channel, uint16 dpx";
      EXPECT_NE(info.find(shape), std::string::npos) << shape << "\n" << info;
      ExpectLit(file, -1, width, height, c.layout);
    }
  } else {
    const std::string q = ShellQuote(outcome.outputPath);
    const std::string probe = Shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                    "stream=width,height,nb_read_frames -of default=nw=1 " + q);
    EXPECT_EQ(Entry(probe, "width"), std::to_string(width));
    EXPECT_EQ(Entry(probe, "height"), std::to_string(height));
    EXPECT_EQ(Entry(probe, "nb_read_frames"), std::to_string(frames));
    ExpectLit(outcome.outputPath, 0, width, height, c.layout);
    ExpectLit(outcome.outputPath, frames - 1, width, height, c.layout);
  }

  // Every frame of the range was transformed, once. The source reads on to
  // the next group's start; neither sink lends a sample after the last
  // frame, so none past the range's end is transformed for nothing.
  std::vector<std::int64_t> converted = exporttest::Converted().Frames();
  std::sort(converted.begin(), converted.end());
  std::vector<std::int64_t> inRange;
  for (std::int64_t f : converted)
    if (f >= c.trim.first && f <= last) inRange.push_back(f);
  std::vector<std::int64_t> expected;
  for (std::int64_t f = c.trim.first; f <= last; ++f) expected.push_back(f);
  EXPECT_EQ(inRange, expected);
  for (std::int64_t f : converted) EXPECT_LE(f, last) << "frame " << f << " was transformed past the range";
}

std::vector<LayoutCase> AllCases() {
  std::vector<LayoutCase> cases;
  for (const Layout& layout : {kSingle, kTopBottom, kSideBySide})
    for (const Depth& depth : {kEightBit, kSixteenBit})
      for (const Trim& trim : {kWhole, kInside}) cases.push_back({layout, depth, trim});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Chain, ExportLayouts, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           const LayoutCase& c = info.param;
                           return std::string(c.layout.name) + "_" + c.depth.name + "_" + c.trim.name;
                         });

}  // namespace
}  // namespace export_layouts
