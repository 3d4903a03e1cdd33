// Every export the dialogs offer, through the export manager as the
// program runs it (the exporters' driver, one process a row): each source
// kind, format, image type, trimming type and size choice at least once,
// judged by the outside tools (ffprobe, ffmpeg, iinfo, soxi, exiftool) and
// by a look at every eye's region of the first and last picture. Frames are
// small and few; one row runs at the 4096 x 2048 size choice. Rows this
// machine cannot run (a CUDA device is needed) are listed as skipped with
// the reason.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/raw/RawExportClips.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "tests/support/fisheye/FisheyeScene.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/krx/ReaderClips.h"
#include "tests/support/movies/MakerClips.h"

namespace {

namespace fs = std::filesystem;
using exporttest::ShellQuote;

// The sources: a maker MP4 in H.264 8-bit with AAC and time code, one in
// HEVC 10-bit 4:2:2 with PCM (a QuickTime file; one trimmed row takes the
// same clip with AAC in an MP4), and a raw movie; clips of the maker's
// camera, whose own lens images the two fisheye circles of their pictures
// into both eyes: 3840 x 2160 (the raw movie 4096 x 2160), 6 frames (the
// raw movie 8), time code from 01:00:00;00 drop frame.
constexpr int kClipFrames = 6;
constexpr int kRawFrames = 8;

bool WriteSource(const std::string& name, const std::string& path, std::string* error) {
  if (name == "CLIP0003.KRX") return exporttest::WriteRawExportClip(exporttest::RawExportClipPlan(), path, error);
  if (name == "CAM0005.KRX") {
    if (hlx::testkrx::WriteKrxClip(hlx::testkrx::CameraKrxClip(kRawFrames), path)) return true;
    if (error != nullptr) *error = "the raw movie cannot be written: " + path;
    return false;
  }
  exporttest::ExportClipPlan plan;
  plan.frames = kClipFrames;
  plan.gop = kClipFrames;
  plan.width = 3840;
  plan.height = 2160;
  plan.camera = true;
  if (name == "HEVC0001.MP4") {
    plan.hevc422 = true;
  } else if (name == "HEVCPCM1.MP4") {
    plan.hevc422 = true;
    plan.aac = false;
    plan.pcm = true;
  }
  return exporttest::WriteExportClip(plan, path, error);
}

std::string Shell(const std::string& command, bool* ok = nullptr) { return hlx::testmovies::RunCommand(command, ok); }

std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t at = text.rfind('\n');
  return at == std::string::npos ? text : text.substr(at + 1);
}

bool HaveCudaDevice() { return fs::exists("/dev/nvidia0"); }

// kSmallRaw: a raw movie of no camera (256 x 128, 12 frames), transformed
// through a lens of another file.
enum class Source { kH264, kHEVC422, kHEVC422Pcm, kRaw, kSmallRaw };

struct Row {
  const char* name;
  Source source;
  int format;
  int projection;
  const char* options;  // more driver options (size, resolution, range, arrangement, processor)
  int width, height;    // the frame the file holds (both views of a stacked layout)
  int first = 0, last = -1;  // the trimmed range; -1: to the clip's end
  bool gpu = false;
};

// Side data a viewer needs, by projection mode: 3D 180 left-right on half a
// sphere, 3D 360 top-bottom on the whole sphere, 3D theater left-right
// without a projection, the 2D VR outputs mono with their projection, the
// 2D theater outputs neither.
struct Metadata {
  const char* stereo;      // ffprobe's Stereo 3D type, or null for none
  const char* projection;  // ffprobe's Spherical Mapping projection, or null
};
Metadata MetadataOf(int projection) {
  switch (projection) {
    case 1: return {"side by side", "tiled equirectangular"};  // bounds: the middle half of the width
    case 2:
    case 3: return {"top and bottom", "equirectangular"};
    case 4:
    case 5:
    case 6: return {"side by side", nullptr};
    // Mono declared as such: 2D 180 on half a sphere, the 2D 360 picture of
    // twice its height in width on the whole sphere.
    case 100: return {"2D", "tiled equirectangular"};
    case 101: return {"2D", "equirectangular"};
    default: return {nullptr, nullptr};
  }
}

// The eye regions of a frame: left and right halves for the side-by-side
// pictures, top and bottom halves for the stacked ones, the whole frame
// for 2D.
struct Region {
  int x, y, w, h;
};
std::vector<Region> EyeRegions(int projection, int width, int height) {
  switch (projection) {
    case 1:
    case 4:
    case 5:
    case 6:
    case 101: return {{0, 0, width / 2, height}, {width / 2, 0, width / 2, height}};
    case 2:
    case 3: return {{0, 0, width, height / 2}, {0, height / 2, width, height / 2}};
    default: return {{0, 0, width, height}};
  }
}

// The mean luma of each region of each of the pictures (8-bit grey as
// ffmpeg scales it), -1 for every region when the pictures cannot be read.
// One ffmpeg run reads every picture asked for: the frames of a movie, in
// order, or the one picture of a still file (`frames` {-1}). The selected
// frames pass as they are: at a constant rate ffmpeg would fill the gap
// between two of them with copies of the first. With `decodeMessages` the
// same run also decodes the whole file, pictures and sound, to nothing and
// leaves there what ffmpeg said (nothing when the file decodes cleanly);
// the pictures then go through a file beside `file`, removed once read.
std::vector<std::vector<double>> RegionLuma(const std::string& file, const std::vector<int>& frames, int width,
                                            int height, const std::vector<Region>& regions,
                                            std::string* decodeMessages = nullptr) {
  std::string select;
  for (const int frame : frames) {
    if (frame < 0) continue;
    select += (select.empty() ? "select=" : "+") + std::string("eq(n\\,") + std::to_string(frame) + ")";
  }
  const std::string filter = select.empty() ? "format=gray" : select + ",format=gray";
  const std::string pictures = " -vf " + ShellQuote(filter) + " -fps_mode passthrough -frames:v " +
                               std::to_string(frames.size()) + " -f rawvideo -pix_fmt gray ";
  std::string bytes;
  if (decodeMessages == nullptr) {
    bytes = Shell("ffmpeg -nostdin -v error -i " + ShellQuote(file) + pictures + "- 2>/dev/null");
  } else {
    const std::string grey = file + ".grey";
    *decodeMessages =
        Shell("ffmpeg -nostdin -v error -i " + ShellQuote(file) + " -f null -" + pictures + ShellQuote(grey) + " 2>&1");
    std::ifstream in(grey, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    in.close();
    std::error_code ignored;
    fs::remove(grey, ignored);
  }
  const std::size_t picture = static_cast<std::size_t>(width) * height;
  if (bytes.size() != picture * frames.size())
    return std::vector<std::vector<double>>(frames.size(), std::vector<double>(regions.size(), -1.0));
  std::vector<std::vector<double>> means(frames.size());
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const char* pixels = bytes.data() + f * picture;
    for (const Region& r : regions) {
      double sum = 0;
      for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) sum += static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]);
      means[f].push_back(sum / (static_cast<double>(r.w) * r.h));
    }
  }
  return means;
}

// The first eye's region (the whole frame for 2D), or every eye's, of each
// of the frames (distinct, ascending; {-1}: a still file's picture).
void ExpectEyesLit(const std::string& file, const std::vector<int>& frames, const Row& row, bool everyEye,
                   std::string* decodeMessages = nullptr) {
  std::vector<Region> regions = EyeRegions(row.projection, row.width, row.height);
  if (!everyEye) regions.resize(1);
  const std::vector<std::vector<double>> means =
      RegionLuma(file, frames, row.width, row.height, regions, decodeMessages);
  for (std::size_t f = 0; f < frames.size(); ++f)
    for (std::size_t i = 0; i < means[f].size(); ++i)
      EXPECT_GT(means[f][i], 8.0) << "eye region " << i << " of frame " << frames[f] << " of " << file << " is black";
}

std::string Entry(const std::string& probe, const std::string& key) {
  const std::size_t at = probe.find("\n" + key + "=");
  if (at == std::string::npos) return "(none)";
  const std::size_t from = at + key.size() + 2;
  return probe.substr(from, probe.find('\n', from) - from);
}

// The drop-frame time code of a frame counted from 01:00:00;00 (the frames
// of the first second only).
std::string TimecodeAt(int frame) {
  char text[16];
  std::snprintf(text, sizeof text, "01:00:00;%02d", frame);
  return text;
}

class ExportMatrix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!hlx::testmovies::HaveFfmpeg()) return;
    RemoveFoldersOfEndedRuns();
    std::string pattern =
        (fs::temp_directory_path() / ("export-matrix-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder = pattern;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
    folder.clear();
    written.clear();
  }
  // A run that was killed (a time-out ends it without its tear-down) leaves
  // its folder of some hundred megabytes: the next run removes the folders
  // whose process has ended.
  static void RemoveFoldersOfEndedRuns() {
    std::error_code error;
    const std::string prefix = "export-matrix-";
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const std::size_t dash = name.find('-', prefix.size());
      if (dash == std::string::npos || dash == prefix.size()) continue;
      const std::string digits = name.substr(prefix.size(), dash - prefix.size());
      if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t owner = static_cast<pid_t>(std::stol(digits));
      if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running, or not ours to judge
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
    }
  }
  void SetUp() override {
    if (folder.empty()) GTEST_SKIP() << "ffmpeg missing or the fixtures' folder cannot be made";
  }
  static std::string Driver() { return ShellQuote(std::string(HLX_BIN_DIR) + "/../tests/export_harness"); }
  // The sources are written when a row first needs one: each test runs in
  // a process of its own, and most need one or two of them.
  static bool WriteSourceOnce(Source s, std::string* error) {
    if (written.count(s) != 0) return true;
    const std::string path = SourcePath(s);
    if (!WriteSource(fs::path(path).filename().string(), path, error)) return false;
    written.insert(s);
    return true;
  }
  static std::string SourcePath(Source s) {
    switch (s) {
      case Source::kH264: return folder + "/CLIP0001.MP4";
      case Source::kHEVC422: return folder + "/HEVC0001.MP4";
      case Source::kHEVC422Pcm: return folder + "/HEVCPCM1.MP4";
      case Source::kRaw: return folder + "/CAM0005.KRX";
      case Source::kSmallRaw: return folder + "/CLIP0003.KRX";
    }
    return {};
  }

 public:
  // Runs the row through the driver; the written path, or empty.
  static std::string Export(const Row& row, const std::string& out) {
    std::string error;
    if (!WriteSourceOnce(row.source, &error)) {
      ADD_FAILURE() << "the source cannot be written: " << error;
      return {};
    }
    fs::create_directories(out);
    bool ok = false;
    const std::string output = Shell(Driver() + " movie " + ShellQuote(SourcePath(row.source)) + " " +
                                       std::to_string(row.format) + " " + ShellQuote(out) + " --projection " +
                                       std::to_string(row.projection) + " " + row.options + " 2>&1",
                                   &ok);
    EXPECT_TRUE(ok) << output;
    return ok ? LastLine(output) : std::string();
  }

 public:
  static std::string folder;
  static std::set<Source> written;
};
std::string ExportMatrix::folder;
std::set<Source> ExportMatrix::written;

int FramesOf(const Row& row) {
  const int clip = row.source == Source::kRaw ? kRawFrames : row.source == Source::kSmallRaw ? 12 : kClipFrames;
  const int last = row.last < 0 ? clip - 1 : row.last;
  return last - row.first + 1;
}

// Each stream's section of ffprobe's default output, between its [STREAM]
// and [/STREAM] lines, with a line break before its first key as Entry
// looks for.
std::vector<std::string> StreamSections(const std::string& probe) {
  std::vector<std::string> sections;
  const std::string open = "[STREAM]\n", close = "[/STREAM]\n";
  for (std::size_t at = probe.find(open); at != std::string::npos; at = probe.find(open, at)) {
    const std::size_t from = at + open.size();
    const std::size_t end = probe.find(close, from);
    if (end == std::string::npos) break;
    sections.push_back("\n" + probe.substr(from, end - from));
    at = end + close.size();
  }
  return sections;
}

// The first stream of the type ("video", "audio"), empty without one.
std::string FirstStream(const std::vector<std::string>& sections, const std::string& type) {
  for (const std::string& section : sections)
    if (Entry(section, "codec_type") == type) return section;
  return {};
}

void JudgeMP4(const std::string& file, const Row& row, bool everyEye) {
  const std::string q = ShellQuote(file);
  // One ffprobe run over every stream answers the questions on the first
  // video stream (its frames counted), the first sound stream and the time
  // code tags.
  const std::vector<std::string> streams =
      StreamSections(Shell("ffprobe -v error -count_frames -show_streams -of default " + q));
  const std::string video = FirstStream(streams, "video");
  const bool hevc = row.format == 4 || row.format == 10 || row.format == 11;
  EXPECT_EQ(Entry(video, "codec_name"), hevc ? "hevc" : "h264");
  EXPECT_EQ(Entry(video, "profile"), row.format == 4 ? "Rext" : hevc ? "Main" : "High");
  EXPECT_EQ(Entry(video, "pix_fmt"), row.format == 4 ? "yuv444p10le" : "yuv420p");
  EXPECT_EQ(Entry(video, "width"), std::to_string(row.width));
  EXPECT_EQ(Entry(video, "height"), std::to_string(row.height));
  EXPECT_EQ(Entry(video, "nb_read_frames"), std::to_string(FramesOf(row)));
  EXPECT_EQ(Entry(video, "r_frame_rate"), "30000/1001");
  const Metadata meta = MetadataOf(row.projection);
  const bool stereo = video.find("side_data_type=Stereo 3D") != std::string::npos;
  const bool spherical = video.find("side_data_type=Spherical Mapping") != std::string::npos;
  EXPECT_EQ(stereo, meta.stereo != nullptr) << video;
  EXPECT_EQ(spherical, meta.projection != nullptr) << video;
  if (meta.stereo != nullptr) {
    EXPECT_NE(video.find(std::string("type=") + meta.stereo), std::string::npos) << video;
  }
  if (meta.projection != nullptr) {
    EXPECT_NE(video.find(std::string("projection=") + meta.projection), std::string::npos) << video;
  }
  const std::string sound = FirstStream(streams, "audio");
  EXPECT_EQ(sound.empty() ? std::string()
                          : Entry(sound, "codec_name") + "," + Entry(sound, "sample_rate") + "," +
                                Entry(sound, "channels") + "\n",
            "aac,48000,2\n");
  std::string timecodes;
  for (const std::string& stream : streams)
    if (stream.find("\nTAG:timecode=") != std::string::npos) timecodes += Entry(stream, "TAG:timecode") + "\n";
  EXPECT_NE(timecodes.find(TimecodeAt(row.first)), std::string::npos) << timecodes;
  // The whole file decodes without a word from ffmpeg, in the run that
  // reads the first and last frame.
  const int last = FramesOf(row) - 1;
  std::string messages;
  ExpectEyesLit(file, last > 0 ? std::vector<int>{0, last} : std::vector<int>{0}, row, everyEye, &messages);
  EXPECT_EQ(messages, "");
}

// The part of iinfo's output about `file`: from the line that starts with
// its path to the one that starts with `other`'s, or to the end.
std::string InfoPart(const std::string& info, const std::string& file, const std::string& other) {
  const auto header = [&info](const std::string& path) {
    const std::string line = path + " :";
    if (info.rfind(line, 0) == 0) return std::size_t{0};
    const std::size_t at = info.find("\n" + line);
    return at == std::string::npos ? at : at + 1;
  };
  const std::size_t from = header(file);
  if (from == std::string::npos) return {};
  const std::size_t to = other == file ? std::string::npos : header(other);
  return info.substr(from, to == std::string::npos || to < from ? std::string::npos : to - from);
}

void JudgeDPX(const std::string& dpxFolder, const Row& row, bool everyEye) {
  const std::string stem = fs::path(dpxFolder).filename().string();
  const int frames = FramesOf(row);
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dpxFolder)) count += entry.path().extension() == ".DPX";
  EXPECT_EQ(count, static_cast<std::size_t>(frames));
  const int ends[] = {row.first, row.first + frames - 1};
  std::string dpx[2];
  char name[64];
  for (int i = 0; i < 2; ++i) {
    std::snprintf(name, sizeof name, "_%08d.DPX", ends[i] + 1);
    dpx[i] = dpxFolder + "/" + stem + name;
  }
  // One iinfo run over both files; each file's part starts with its path
  // ("PATH : 256 x 128, ..."). iinfo pads the numbers: "256 x  128, 3
  // channel, uint16 dpx".
  const std::string both = Shell("iinfo -v " + ShellQuote(dpx[0]) + " " + ShellQuote(dpx[1]) + " | tr -s ' '");
  for (int i = 0; i < 2; ++i) {
    const std::string info = InfoPart(both, dpx[i], dpx[1 - i]);
    const std::string shape = std::to_string(row.width) + " x " + std::to_string(row.height) + ", 3 channel, uint" +
                              (row.format == 1 ? "16" : "10") + " dpx";
    EXPECT_NE(info.find(shape), std::string::npos) << shape << "\n" << info;
    const std::string code = "dpx:TimeCode: \"" + TimecodeAt(ends[i]) + "\"";
    EXPECT_NE(info.find(code), std::string::npos) << code << "\n" << info;
    ExpectEyesLit(dpx[i], {-1}, row, everyEye);
  }
  const std::string wave = ShellQuote(dpxFolder + "/" + stem + "_00000001.WAV");
  // The range's sample frames at 48 kHz: floor(end x 48000 x 1001 / 30000)
  // less floor(first x ...).
  const auto samples = [](long long frame) { return frame * 48000 * 1001 / 30000; };
  const long long expected = samples(row.first + frames) - samples(row.first);
  EXPECT_EQ(Shell("soxi -r " + wave) + Shell("soxi -c " + wave) + Shell("soxi -b " + wave) + Shell("soxi -s " + wave),
            "48000\n2\n16\n" + std::to_string(expected) + "\n");
}

const Row kRows[] = {
    // name, source, format, projection, options, frame width, height, range
    {"h264_3d180", Source::kH264, 2, 1, "--size 256x128", 256, 128},
    {"h264lut_3d360tb", Source::kH264, 3, 2, "--size 256x128", 256, 256},
    {"hevc8_3d180", Source::kH264, 10, 1, "--size 256x128", 256, 128},
    {"hevc8lut_2d180", Source::kH264, 11, 100, "--size 192x192", 192, 192},
    {"hevc10_3d360tb", Source::kH264, 4, 2, "--size 256x128", 256, 256},
    {"dpx10_3d180", Source::kH264, 0, 1, "--size 256x128", 256, 128},
    {"dpx16_3d360tb", Source::kH264, 1, 2, "--size 256x128", 256, 256},
    {"hevcpcm_h264_theater1", Source::kHEVC422Pcm, 2, 4, "--size 384x216", 384, 216},
    {"hevcpcm_hevc10_theater2", Source::kHEVC422Pcm, 4, 5, "--size 384x216", 384, 216},
    {"hevcpcm_dpx16_theater3", Source::kHEVC422Pcm, 1, 6, "--size 384x108 --arrangement 1", 384, 108},
    {"hevcpcm_hevc8_2d101", Source::kHEVC422Pcm, 10, 101, "--size 160x160", 320, 160},
    {"hevc422_dpx10_trim", Source::kHEVC422, 0, 1, "--size 256x128 --range 1:4", 256, 128, 1, 4},
    {"h264_2dtheater", Source::kH264, 2, 102, "--size 384x216", 384, 216},
    {"raw_dpx16_3d180_trim", Source::kRaw, 1, 1, "--size 256x128 --range 2:7", 256, 128, 2, 7},
    {"raw_hevc10_2dtheater916", Source::kRaw, 4, 103, "--size 216x384", 216, 384},
    {"h264_2dtheater_34_trim", Source::kH264, 2, 104, "--size 384x288 --range 1:3", 384, 288, 1, 3},
    {"h264lut_2dtheater_portrait34", Source::kH264, 3, 105, "--size 288x384", 288, 384},
    // The dialog's 4096 x 2048 choice, two frames.
    {"h264_3d180_4096", Source::kH264, 2, 1, "--resolution 4 --range 0:1", 4096, 2048, 0, 1},
    // The transform on the GPU writes straight into the encoder's pictures.
    {"gpu_hevc10_3d180", Source::kH264, 4, 1, "--size 256x128 --processor gpu", 256, 128, 0, -1, true},
    {"gpu_hevc8_3d180", Source::kH264, 10, 1, "--size 256x128 --processor gpu", 256, 128, 0, -1, true},
};

void ExportAndJudge(const Row& row, const std::string& out, bool everyEye) {
  const std::string written = ExportMatrix::Export(row, out + "/" + row.name);
  if (written.empty()) return;
  if (row.format == 0 || row.format == 1) {
    JudgeDPX(written, row, everyEye);
  } else {
    JudgeMP4(written, row, everyEye);
  }
}

TEST_F(ExportMatrix, EveryRowExportsAndTheOutsideToolsReadIt) {
  for (const Row& row : kRows) {
    if (row.gpu && !HaveCudaDevice()) {
      std::printf("[ SKIPPED  ] %s: the transform on the GPU needs a CUDA device, and this machine has none\n",
                  row.name);
      continue;
    }
    SCOPED_TRACE(row.name);
    std::printf("[ ROW      ] %s\n", row.name);
    std::fflush(stdout);
    ExportAndJudge(row, folder + "/out", true);
  }
  std::printf("[ SKIPPED  ] deep-learning upscaling: offered only with the GPU processor and a CUDA device\n");
}

// The stacked 3D 360 layout at the dialog's 4096 x 2048 choice, at 16 bits
// to DPX and in HEVC 10-bit: the whole frame, both eyes' views, each lit
// (the clip's own lens images both of its fisheye circles). And the 2D 360
// picture, two views side by side, in a frame larger than the clip's at 8
// and at 16 bits: the frames whose blocks the layout alone makes larger
// than the decoded picture's.
TEST_F(ExportMatrix, EveryEyeOfTheStereoRowsIsLit) {
  const Row rows[] = {
      {"dpx16_3d360tb_4096", Source::kHEVC422Pcm, 1, 2, "--resolution 4 --range 0:1", 4096, 4096, 0, 1},
      {"hevc10_3d360tb_4096", Source::kH264, 4, 2, "--resolution 4 --range 0:1", 4096, 4096, 0, 1},
      {"h264_2d360sbs_4096", Source::kH264, 2, 101, "--size 2048x2048 --range 0:1", 4096, 2048, 0, 1},
      {"dpx16_2d360sbs_4096", Source::kH264, 1, 101, "--size 2048x2048 --range 0:1", 4096, 2048, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExportAndJudge(row, folder + "/eyes", true);
  }
}

// A raw movie to the 8-bit formats, transformed through a lens of another
// file (the still's) like the other small fixtures: the transform reads the
// developed frame at its own size, not at the size of the lens's file.
TEST_F(ExportMatrix, RawMovieToTheEightBitFormats) {
  const Row rows[] = {
      {"raw_h264_3d180", Source::kSmallRaw, 2, 1, "--size 256x128", 256, 128},
      {"raw_hevc8_2dtheater", Source::kSmallRaw, 10, 102, "--size 384x216", 384, 216},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExportAndJudge(row, folder + "/raw8", false);
  }
}

// The maker's HEVC 10-bit 4:2:2 clip with PCM sound, a QuickTime file whose
// colour box has the older form: to an 8-bit and to a 16-bit format.
TEST_F(ExportMatrix, HevcWithPcmSound) {
  const Row rows[] = {
      {"hevcpcm_h264_3d180", Source::kHEVC422Pcm, 2, 1, "--size 256x128", 256, 128},
      {"hevcpcm_dpx16_3d180", Source::kHEVC422Pcm, 1, 1, "--size 256x128", 256, 128},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExportAndJudge(row, folder + "/pcm", false);
  }
}

TEST_F(ExportMatrix, StillToJpeg) {
  ASSERT_TRUE(hlx::testfisheye::WriteFisheyeStill(folder + "/STILL001.JPG")) << "the still cannot be written";
  const std::string out = folder + "/still";
  fs::create_directories(out);
  bool ok = false;
  const std::string still =
      LastLine(Shell(Driver() + " still " + ShellQuote(folder + "/STILL001.JPG") + " " + ShellQuote(out) + " 2>&1", &ok));
  ASSERT_TRUE(ok) << still;
  if (!hlx::testjpeg::HaveExiftool()) GTEST_SKIP() << "exiftool missing";
  EXPECT_EQ(Shell("exiftool -s -s -s -FileType -ImageWidth -ImageHeight " + ShellQuote(still)), "JPEG\n1024\n512\n");
  Row row{"still", Source::kH264, 0, 1, "", 1024, 512};
  ExpectEyesLit(still, {-1}, row, true);
}

// The formats the movie dialog offers on this machine, after the program's
// start-up: every one of them has a row that ran here.
TEST_F(ExportMatrix, EveryFormatTheDialogOffersHereHasARowThatRuns) {
  VROfferSoftwareHEVCEncoder();
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  const VRExportVideoModel model(nullptr);
  VRSetOutsideLibraryFolder("");
  std::vector<int> offered = {2, 3, 0, 1};
  if (model.CanUseNVEncHEVC420) offered.insert(offered.end(), {10, 11});
  if (model.CanUseNVEncHEVC444) offered.push_back(4);
  EXPECT_TRUE(model.CanUseNVEncHEVC420) << "HEVC 8-bit is made by the encoder host's software device";
  EXPECT_TRUE(model.CanUseNVEncHEVC444) << "HEVC 10-bit is made by the encoder host's software device";
  for (const int format : offered) {
    bool covered = false;
    for (const Row& row : kRows) covered |= row.format == format && (!row.gpu || HaveCudaDevice());
    EXPECT_TRUE(covered) << "format " << format << " is offered and no row runs it";
  }
}

}  // namespace
