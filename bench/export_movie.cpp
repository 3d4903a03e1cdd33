// A whole movie export beside the bare encoder. A clip of the maker's
// camera (3840 x 2160, made by the exporters' fixture builder) is exported
// to 3D 180 degrees H.264 through the export manager, as the program runs it
// (the exporters' driver, a child process), and in the same iteration
// Debian's ffmpeg
// - decodes the same clip, scales it to the same size and encodes it with
//   libx264 at the settings our encoder is given (preset veryfast, High, the
//   average bit rate of the level's maximum at the writer's ratio with a
//   buffer of one second, the writer's GOP, two B-frames, a look-ahead of
//   two, no scene cuts), and codes the clip's sound again as our export
//   does (AAC at 192 kbit/s): the bare road ("bare");
// - does the same with its v360 filter doing the fisheye to
//   half-equirectangular projection in place of the scale, at our output
//   size (both eyes side by side in the one frame of our size): with its own
//   default, bilinear sampling ("v360"), and once more with bicubic sampling,
//   as our transform samples ("v360_cubic");
// - encodes our own export's frames, decoded beforehand to raw NV12, with
//   libx264 at the same settings: the encoder alone, the bound no export of
//   these frames can pass ("enc").
//
// Two clips: the scene repeated ("static": x264 has almost nothing to code)
// and the scene with fresh noise in every frame, recorded at about a
// camera's rate ("moving": x264 codes near the asked rate). Each road runs
// pinned to 1, 2, 4 and 8 processors of EXPORT_BENCH_CPUS (default 7-14; a
// road on n processors gets the last n of the list), through taskset, so
// that our export and ffmpeg both size their teams to what they are given.
// Every output's size is checked against ours with ffprobe; a road that
// writes other pixels fails the benchmark.
//
// Counters per iteration: each road's frames per second ("*_fps") and the
// processor seconds its process and the processes it waited for spent
// ("*_cpu_s", user and system, from wait4), ours over the bare road
// ("x_bare"), over ffmpeg with v360 ("x_v360", "x_v360_cubic") and over the
// encoder alone ("x_enc"), our processor seconds over the bare road's
// ("cpu_x_bare"), the peak resident memory of our export's process and of
// the bare road's in MiB, the video bit rate of each output in Mbit/s beside
// the asked one ("asked_Mbps"), and which of the roads went first. The roads
// take turns at going first (our export leads every other iteration): the
// first process of an iteration meets the caches and the processor's clock
// as the previous iteration left them, and the ratios should not lean on
// which side that always is.
//
// Beside the table, BM_ExportPeakBesideTheBareRoad exports the clips at
// 8192 x 4096 (whose raw frames would not fit a scratch folder) beside the
// bare road alone, for the peak resident memory of both.
//
// Run with --benchmark_repetitions=3 and read the medians; the machine's
// load is not ours to control: each iteration also reports the one-minute
// load average at its end ("load_1min"), and `uptime` before and after
// belongs beside the figures. EXPORT_BENCH_FRAMES sets the clips' length
// (default 90 frames, three seconds: the whole table of sizes, clips and
// processor counts in a reasonable time; a longer clip weighs the
// transform's one-time set-up less). EXPORT_BENCH_FOLDER keeps the clips and
// the outputs in a folder of one's choosing; EXPORT_BENCH_HARNESS runs
// another build's driver (an earlier one, for a before-and-after
// comparison).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/export/tests/exporter/ExportClips.h"
#include "libs/codec/HLX_H264Stuffs.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"
#include "tests/support/fisheye/FisheyeScene.h"
#include "tests/support/movies/MakerClips.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kClipWidth = 3840;
constexpr int kClipHeight = 2160;

int Frames() {
  static const int frames = [] {
    const char* text = std::getenv("EXPORT_BENCH_FRAMES");
    const int asked = text != nullptr ? std::atoi(text) : 0;
    return asked > 0 ? asked : 90;
  }();
  return frames;
}

// The processors the roads are pinned to: "7-14", "3,5,7-9".
std::vector<int> Processors() {
  static const std::vector<int> list = [] {
    const char* text = std::getenv("EXPORT_BENCH_CPUS");
    std::string ranges = text != nullptr && *text != '\0' ? text : "7-14";
    std::vector<int> cpus;
    std::stringstream in(ranges);
    std::string item;
    while (std::getline(in, item, ',')) {
      const std::size_t dash = item.find('-');
      const int first = std::atoi(item.substr(0, dash).c_str());
      const int last = dash == std::string::npos ? first : std::atoi(item.substr(dash + 1).c_str());
      for (int c = first; c <= last; ++c) cpus.push_back(c);
    }
    return cpus;
  }();
  return list;
}

// The last `count` processors of the list, as taskset takes them; empty
// when the list is shorter.
std::string PinnedTo(int count) {
  const std::vector<int>& cpus = Processors();
  if (count > static_cast<int>(cpus.size())) return {};
  std::string list;
  for (std::size_t i = cpus.size() - static_cast<std::size_t>(count); i < cpus.size(); ++i) {
    list += (list.empty() ? "" : ",") + std::to_string(cpus[i]);
  }
  return list;
}

struct Run {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;  // user and system, the process and its waited-for children
  double peakMiB = 0;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// Runs the program with its output in `log`, pinned to `cpus` when given;
// the wall time, the processor time and the peak resident memory of its
// process (taskset becomes the program, so they are the program's).
Run Spawn(std::vector<std::string> args, const std::string& log, const std::string& cpus = {}) {
  if (!cpus.empty()) args.insert(args.begin(), {"taskset", "-c", cpus});
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  Run run;
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int spawned = posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return run;
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB on Linux
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// The one-minute load average; -1 when it cannot be read.
double LoadAverage() {
  double load = -1;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = -1;
    std::fclose(f);
  }
  return load;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string LastLine(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  const std::size_t at = text.rfind('\n');
  return at == std::string::npos ? text : text.substr(at + 1);
}

// The options libx264 writes into its stream.
std::string EncoderOptions(const std::string& file) {
  const std::string bytes = ReadFile(file);
  const std::size_t at = bytes.find("options: ");
  if (at == std::string::npos) return "(none)";
  return bytes.substr(at + 9, bytes.find('\0', at) - at - 9);
}

// What ffprobe finds in a file's first video stream.
struct Stream {
  int width = 0;
  int height = 0;
  double mbps = 0;
};
Stream Probe(const std::string& file) {
  bool ok = false;
  const std::string text = hlx::testmovies::RunCommand(
      "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,bit_rate -of default=nw=1 " +
          exporttest::ShellQuote(file) + " 2>&1",
      &ok);
  Stream stream;
  if (!ok) return stream;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "width") stream.width = std::atoi(value.c_str());
    if (key == "height") stream.height = std::atoi(value.c_str());
    if (key == "bit_rate") stream.mbps = std::atof(value.c_str()) / 1e6;
  }
  return stream;
}

// What our software writer gives its encoder for a 30000/1001 clip of this
// size in an H.264 format: the average bit rate (kbit/s, also the buffer
// and the peak) and the GOP length.
struct OurSettings {
  std::uint64_t kbps = 0;
  std::uint32_t gop = 0;
};
OurSettings OurEncoderSettings(int width, int height) {
  OurSettings ours;
  std::uint64_t maxBitRate = 0;
  HLX_H264Stuffs::GetMaxBitRate(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 30000, 1001,
                                &maxBitRate);
  const auto average =
      static_cast<std::uint64_t>(static_cast<double>(maxBitRate * HLXVideoTrackWriterParam{}.bitRateRatio) / 100.0);
  ours.kbps = average / 1000;
  HLXVideoTrackWriter::GetGOPLength(30000, 1001, &ours.gop);
  return ours;
}

struct Size {
  const char* name;
  int width, height;
  std::vector<std::string> choice;  // the driver's size option
};

const Size kSizes[] = {
    {"4K", 4096, 2048, {"--resolution", "4"}},  // the dialog's 4096 x 2048 choice
    {"1080p", 1920, 960, {"--size", "1920x960"}},
};

struct Clip {
  const char* name;
  bool moving;
};

const Clip kClips[] = {{"static", false}, {"moving", true}};

// The moving clip: the fixture builder's camera clip, but with the noise
// filter's fresh noise on every frame and at a fixed rate of about what a
// camera records, so that what survives its coding is still there for the
// export to code.
bool WriteMovingClip(const std::string& path, std::string* error) {
  const std::string scene = path + ".rgb";
  {
    const std::vector<std::uint8_t> rgb = hlx::testfisheye::FisheyeRgb8(kClipWidth, kClipHeight);
    std::ofstream out(scene, std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
      *error = "the scene cannot be written: " + scene;
      return false;
    }
  }
  const int frames = Frames();
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -video_size " << kClipWidth << "x" << kClipHeight
      << " -framerate 30000/1001 -stream_loop -1 -i " << exporttest::ShellQuote(scene)
      << " -f lavfi -i sine=frequency=440:sample_rate=48000 -map 0:v -map 1:a -frames:v " << frames
      << " -vf format=yuv420p,noise=alls=16:allf=t -c:v libx264 -preset veryfast -pix_fmt yuv420p"
      << " -b:v 100M -maxrate 100M -bufsize 100M -g 15 -bf 2 -x264-params keyint=15:min-keyint=15:scenecut=0"
      << " -t " << (frames * 1001 + 29) / 30 << "ms -ac 2 -ar 48000 -c:a aac -b:a 128k"
      << " -color_primaries bt709 -color_trc bt709 -colorspace bt709 -timecode 01:00:00\\;00"
      << " -metadata creation_time=2026-12-01T10:20:30Z -video_track_timescale 30000 -f mp4 "
      << exporttest::ShellQuote(path) << " 2>&1";
  bool ok = false;
  const std::string output = hlx::testmovies::RunCommand(cmd.str(), &ok);
  std::remove(scene.c_str());
  if (!ok) {
    *error = "ffmpeg failed: " + output;
    return false;
  }
  hlx::testmovies::ClipShape shape;
  shape.width = kClipWidth;
  shape.height = kClipHeight;
  shape.supportedByManager = shape.imagingLens = true;
  if (!hlx::testmovies::MarkAsMakersFile(path) || !hlx::testmovies::EnableEveryTrack(path) ||
      !hlx::testmovies::AppendMakerBox(path, shape)) {
    *error = "cannot mark the clip as the maker's: " + path;
    return false;
  }
  return true;
}

struct Bench {
  std::string folder;
  bool keep = false;
  std::string error;
  std::map<std::string, std::string> clips;  // by the clip's name
  std::map<std::string, std::string> raw;    // our frames as raw NV12, by size and clip
};

Bench* made = nullptr;

Bench& Setup() {
  static Bench bench = [] {
    Bench b;
    if (const char* kept = std::getenv("EXPORT_BENCH_FOLDER"); kept != nullptr && *kept != '\0') {
      b.folder = kept;
      b.keep = true;
      fs::create_directories(b.folder);
    } else {
      char pattern[] = "/tmp/export-movie-bench-XXXXXX";
      if (::mkdtemp(pattern) == nullptr) {
        b.error = "no scratch folder";
        return b;
      }
      b.folder = pattern;
    }
    return b;
  }();
  made = &bench;
  return bench;
}

// The clip's file, made on first use; empty with the reason in `error`.
std::string ClipFile(Bench& b, const Clip& clip, std::string* error) {
  if (b.folder.empty()) {
    *error = b.error;
    return {};
  }
  if (auto it = b.clips.find(clip.name); it != b.clips.end()) return it->second;
  const std::string folder = b.folder + "/" + clip.name + "-" + std::to_string(Frames());
  fs::create_directories(folder);
  const std::string path = folder + "/CLIP0001.MP4";
  if (!fs::exists(path)) {
    bool written = false;
    if (clip.moving) {
      written = WriteMovingClip(path, error);
    } else {
      exporttest::ExportClipPlan plan;
      plan.width = kClipWidth;
      plan.height = kClipHeight;
      plan.frames = Frames();
      plan.gop = 15;
      plan.camera = true;
      written = exporttest::WriteExportClip(plan, path, error);
    }
    if (!written) {
      fs::remove(path);
      return {};
    }
  }
  b.clips[clip.name] = path;
  return path;
}

// ffmpeg at our encoder's settings: `input` the arguments before the
// output's, `filter` (if any) in place of the transform.
std::vector<std::string> Ffmpeg(const std::vector<std::string>& input, const std::string& filter,
                                const std::string& pixelFormat, const OurSettings& ours, const std::string& out) {
  const std::string kbps = std::to_string(ours.kbps) + "k";
  const std::string gop = std::to_string(ours.gop);
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  args.insert(args.end(), input.begin(), input.end());
  // Our export codes the clip's sound too (AAC LC at the AAC encoder's 192
  // kbit/s, libavcodec's own coder), so a road from the clip does the same;
  // raw frames have none.
  if (std::find(input.begin(), input.end(), "rawvideo") == input.end())
    args.insert(args.end(), {"-map", "0:v:0", "-map", "0:a:0?", "-c:a", "aac", "-b:a", "192k"});
  else
    args.push_back("-an");
  if (!filter.empty()) args.insert(args.end(), {"-vf", filter});
  args.insert(args.end(),
              {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-pix_fmt", pixelFormat, "-b:v", kbps,
               "-maxrate", kbps, "-bufsize", kbps, "-g", gop, "-keyint_min", "1", "-sc_threshold", "0", "-bf", "2",
               "-b_strategy", "0", "-x264-params",
               "keyint=" + gop + ":min-keyint=1:scenecut=0:bframes=2:b-adapt=0:b-pyramid=none:open-gop=0:mbtree=0:"
               "sync-lookahead=0:rc-lookahead=2",
               "-f", "mp4", out});
  return args;
}

std::string Harness() {
  const char* other = std::getenv("EXPORT_BENCH_HARNESS");
  return other != nullptr && *other != '\0' ? std::string(other) : std::string(HLX_BIN_DIR) + "/../tests/export_harness";
}

// Our export of `clip` at `size` into `outFolder` (emptied first), pinned to
// `cpus`; the file it wrote in `written`.
Run ExportOurs(const std::string& clip, const Size& size, const std::string& outFolder, const std::string& log,
               const std::string& cpus, std::string* written) {
  fs::remove_all(outFolder);
  fs::create_directories(outFolder);
  std::vector<std::string> ours = {Harness(), "movie", clip, "2", outFolder, "--projection", "1"};
  ours.insert(ours.end(), size.choice.begin(), size.choice.end());
  Run run = Spawn(ours, log, cpus);
  *written = LastLine(ReadFile(log));
  if (!fs::exists(*written)) run.ok = false;
  return run;
}

// Our export's frames as raw NV12, made once by an export of its own on
// every processor of the list; empty with the reason in `error`.
std::string OurFrames(Bench& b, const std::string& clip, const Size& size, const Clip& kind, std::string* error) {
  const std::string key = std::string(size.name) + "-" + kind.name;
  if (auto it = b.raw.find(key); it != b.raw.end()) return it->second;
  const std::string raw = b.folder + "/ours-" + key + "-" + std::to_string(Frames()) + ".nv12";
  if (!fs::exists(raw)) {
    std::string written;
    const std::string log = b.folder + "/frames-" + key + ".log";
    if (!ExportOurs(clip, size, b.folder + "/frames-" + key, log, PinnedTo(static_cast<int>(Processors().size())),
                    &written)
             .ok) {
      *error = "the export failed: " + ReadFile(log);
      return {};
    }
    const Run decoded = Spawn({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", written, "-map", "0:v:0", "-pix_fmt",
                               "nv12", "-f", "rawvideo", raw},
                              log);
    fs::remove_all(b.folder + "/frames-" + key);
    if (!decoded.ok) {
      fs::remove(raw);
      *error = "our frames cannot be decoded: " + ReadFile(log);
      return {};
    }
  }
  b.raw[key] = raw;
  return raw;
}

void BM_ExportBesideTheBareEncoder(benchmark::State& state, const Size& size, const Clip& kind, int processors) {
  Bench& b = Setup();
  std::string error;
  const std::string clip = ClipFile(b, kind, &error);
  if (clip.empty()) {
    state.SkipWithError(("the clip cannot be made: " + error).c_str());
    return;
  }
  const std::string cpus = PinnedTo(processors);
  if (cpus.empty()) {
    state.SkipWithError("EXPORT_BENCH_CPUS lists fewer processors");
    return;
  }
  const std::string raw = OurFrames(b, clip, size, kind, &error);
  if (raw.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int frames = Frames();
  const std::string tag = std::string(size.name) + "-" + kind.name + "-" + std::to_string(processors);
  static std::set<std::string> told;
  static int iteration = 0;  // over every benchmark's repetitions
  const OurSettings settings = OurEncoderSettings(size.width, size.height);
  const std::string scale = "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height);
  // The camera's lens pair: two fisheye circles side by side, each taken
  // onto half a sphere, the two halves side by side in a frame of our size
  // (v360's width is that of one eye).
  const std::string v360 = "v360=input=fisheye:output=hequirect:in_stereo=sbs:out_stereo=sbs:ih_fov=190:iv_fov=190:w=" +
                           std::to_string(size.width / 2) + ":h=" + std::to_string(size.height);
  const std::vector<std::string> clipInput = {"-i", clip};
  const std::vector<std::string> rawInput = {"-f", "rawvideo", "-pix_fmt", "nv12", "-video_size",
                                             std::to_string(size.width) + "x" + std::to_string(size.height),
                                             "-framerate", "30000/1001", "-i", raw};
  auto output = [&](const std::string& road) { return b.folder + "/" + road + "-" + tag + ".mp4"; };
  auto logOf = [&](const std::string& road) { return b.folder + "/" + road + "-" + tag + ".log"; };
  const char* const kPeers[] = {"bare", "v360", "v360-cubic", "enc"};
  for (auto _ : state) {
    Run export_;
    std::string written;
    auto runOurs = [&] { export_ = ExportOurs(clip, size, b.folder + "/ours-" + tag, logOf("ours"), cpus, &written); };
    auto runFfmpeg = [&](const std::vector<std::string>& input, const std::string& filter, const std::string& format,
                         const std::string& road) {
      return Spawn(Ffmpeg(input, filter, format, settings, output(road)), logOf(road), cpus);
    };
    const bool oursFirst = iteration++ % 2 == 0;
    if (oursFirst) runOurs();
    const Run bare = runFfmpeg(clipInput, scale, "yuv420p", "bare");
    const Run projected = runFfmpeg(clipInput, v360, "yuv420p", "v360");
    const Run cubic = runFfmpeg(clipInput, v360 + ":interp=cubic", "yuv420p", "v360-cubic");
    const Run alone = runFfmpeg(rawInput, "", "nv12", "enc");
    if (!oursFirst) runOurs();
    if (!export_.ok) {
      state.SkipWithError(("the export failed: " + ReadFile(logOf("ours"))).c_str());
      return;
    }
    if (!bare.ok || !projected.ok || !cubic.ok || !alone.ok) {
      std::string logs;
      for (const char* road : kPeers) logs += ReadFile(logOf(road));
      state.SkipWithError(("ffmpeg failed: " + logs).c_str());
      return;
    }
    const Stream ours = Probe(written);
    std::map<std::string, Stream> peers;
    for (const char* road : kPeers) {
      peers[road] = Probe(output(road));
      if (peers[road].width != ours.width || peers[road].height != ours.height) {
        state.SkipWithError((std::string(road) + " wrote " + std::to_string(peers[road].width) + "x" +
                             std::to_string(peers[road].height) + ", ours " + std::to_string(ours.width) + "x" +
                             std::to_string(ours.height))
                                .c_str());
        return;
      }
    }
    state.SetIterationTime(export_.seconds);
    const double oursFps = frames / export_.seconds;
    const double bareFps = frames / bare.seconds;
    const double v360Fps = frames / projected.seconds;
    const double cubicFps = frames / cubic.seconds;
    const double aloneFps = frames / alone.seconds;
    state.counters["ours_fps"] = oursFps;
    state.counters["bare_fps"] = bareFps;
    state.counters["v360_fps"] = v360Fps;
    state.counters["v360_cubic_fps"] = cubicFps;
    state.counters["enc_fps"] = aloneFps;
    state.counters["x_bare"] = oursFps / bareFps;
    state.counters["x_v360"] = oursFps / v360Fps;
    state.counters["x_v360_cubic"] = oursFps / cubicFps;
    state.counters["x_enc"] = oursFps / aloneFps;
    state.counters["ours_cpu_s"] = export_.cpuSeconds;
    state.counters["bare_cpu_s"] = bare.cpuSeconds;
    state.counters["v360_cpu_s"] = projected.cpuSeconds;
    state.counters["v360_cubic_cpu_s"] = cubic.cpuSeconds;
    state.counters["enc_cpu_s"] = alone.cpuSeconds;
    state.counters["cpu_x_bare"] = export_.cpuSeconds / bare.cpuSeconds;
    state.counters["ours_peak_MiB"] = export_.peakMiB;
    state.counters["bare_peak_MiB"] = bare.peakMiB;
    state.counters["asked_Mbps"] = static_cast<double>(settings.kbps) / 1000.0;
    state.counters["ours_Mbps"] = ours.mbps;
    state.counters["bare_Mbps"] = peers["bare"].mbps;
    state.counters["v360_Mbps"] = peers["v360"].mbps;
    state.counters["enc_Mbps"] = peers["enc"].mbps;
    state.counters["ours_first"] = oursFirst ? 1 : 0;
    state.counters["load_1min"] = LoadAverage();
    if (told.insert(size.name).second) {
      std::fprintf(stderr, "%s: %llu kbit/s, GOP %u, %d frames; ffmpeg's libx264 states: %s\n", size.name,
                   static_cast<unsigned long long>(settings.kbps), settings.gop, frames,
                   EncoderOptions(output("bare")).c_str());
    }
    std::fprintf(stderr,
                 "%s %s on %s: ours %.1f fps (%.1f cpu-s, peak %.0f MiB, %.1f Mbit/s, %s), bare %.1f fps (%.1f cpu-s, "
                 "%.1f Mbit/s), v360 %.1f fps (%.1f cpu-s), bicubic %.1f fps (%.1f cpu-s), encoder alone %.1f fps "
                 "(%.1f cpu-s): %.2fx bare, %.2fx v360, %.2fx bicubic, %.2fx encoder, %.2fx bare's cpu (load %.1f)\n",
                 size.name, kind.name, cpus.c_str(), oursFps, export_.cpuSeconds, export_.peakMiB, ours.mbps,
                 oursFirst ? "first" : "last", bareFps, bare.cpuSeconds, peers["bare"].mbps, v360Fps,
                 projected.cpuSeconds, cubicFps, cubic.cpuSeconds, aloneFps, alone.cpuSeconds, oursFps / bareFps,
                 oursFps / v360Fps, oursFps / cubicFps, oursFps / aloneFps, export_.cpuSeconds / bare.cpuSeconds,
                 LoadAverage());
  }
}

// The peak resident memory of an export at a size whose raw frames would
// not fit the scratch folder (8192 x 4096 from the same clip): ours and the
// bare road only, each pinned to the same processors, with their frame
// rates and processor seconds beside the peaks.
void BM_ExportPeakBesideTheBareRoad(benchmark::State& state, const Size& size, const Clip& kind, int processors) {
  Bench& b = Setup();
  std::string error;
  const std::string clip = ClipFile(b, kind, &error);
  if (clip.empty()) {
    state.SkipWithError(("the clip cannot be made: " + error).c_str());
    return;
  }
  const std::string cpus = PinnedTo(processors);
  if (cpus.empty()) {
    state.SkipWithError("EXPORT_BENCH_CPUS lists fewer processors");
    return;
  }
  const int frames = Frames();
  const std::string tag = std::string(size.name) + "-" + kind.name + "-" + std::to_string(processors);
  const OurSettings settings = OurEncoderSettings(size.width, size.height);
  const std::string scale = "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height);
  const std::string bareOut = b.folder + "/bare-" + tag + ".mp4";
  const std::string oursLog = b.folder + "/ours-" + tag + ".log";
  const std::string bareLog = b.folder + "/bare-" + tag + ".log";
  for (auto _ : state) {
    std::string written;
    const Run ours = ExportOurs(clip, size, b.folder + "/ours-" + tag, oursLog, cpus, &written);
    const Run bare = Spawn(Ffmpeg({"-i", clip}, scale, "yuv420p", settings, bareOut), bareLog, cpus);
    if (!ours.ok) {
      state.SkipWithError(("the export failed: " + ReadFile(oursLog)).c_str());
      return;
    }
    if (!bare.ok) {
      state.SkipWithError(("ffmpeg failed: " + ReadFile(bareLog)).c_str());
      return;
    }
    const Stream mine = Probe(written);
    const Stream theirs = Probe(bareOut);
    if (mine.width != size.width || mine.height != size.height || theirs.width != mine.width ||
        theirs.height != mine.height) {
      state.SkipWithError(("ours wrote " + std::to_string(mine.width) + "x" + std::to_string(mine.height) +
                           ", the bare road " + std::to_string(theirs.width) + "x" + std::to_string(theirs.height))
                              .c_str());
      return;
    }
    fs::remove_all(b.folder + "/ours-" + tag);
    fs::remove(bareOut);
    state.SetIterationTime(ours.seconds);
    state.counters["ours_fps"] = frames / ours.seconds;
    state.counters["bare_fps"] = frames / bare.seconds;
    state.counters["x_bare"] = bare.seconds / ours.seconds;
    state.counters["ours_cpu_s"] = ours.cpuSeconds;
    state.counters["bare_cpu_s"] = bare.cpuSeconds;
    state.counters["cpu_x_bare"] = ours.cpuSeconds / bare.cpuSeconds;
    state.counters["ours_peak_MiB"] = ours.peakMiB;
    state.counters["bare_peak_MiB"] = bare.peakMiB;
    state.counters["peak_x_bare"] = ours.peakMiB / bare.peakMiB;
    state.counters["load_1min"] = LoadAverage();
    std::fprintf(stderr,
                 "%s %s on %s: ours %.1f fps (%.1f cpu-s, peak %.0f MiB), bare %.1f fps (%.1f cpu-s, peak %.0f MiB) "
                 "(load %.1f)\n",
                 size.name, kind.name, cpus.c_str(), frames / ours.seconds, ours.cpuSeconds, ours.peakMiB,
                 frames / bare.seconds, bare.cpuSeconds, bare.peakMiB, LoadAverage());
  }
}

const Size kPeakSizes[] = {
    {"8K", 8192, 4096, {"--resolution", "1"}},  // the dialog's 8192 x 4096 choice
};

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    if (made != nullptr && !made->keep && !made->folder.empty()) fs::remove_all(made->folder, ignored);
  }
};
Cleanup cleanup;

// BM_ExportBesideTheBareEncoder/<size>/<clip>/cores:<n>
const bool registered = [] {
  for (const Size& size : kSizes) {
    for (const Clip& clip : kClips) {
      for (const int processors : {1, 2, 4, 8}) {
        const std::string name = std::string("BM_ExportBesideTheBareEncoder/") + size.name + "/" + clip.name +
                                 "/cores:" + std::to_string(processors);
        benchmark::RegisterBenchmark(name.c_str(), [&size, &clip, processors](benchmark::State& state) {
          BM_ExportBesideTheBareEncoder(state, size, clip, processors);
        })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
      }
    }
  }
  // BM_ExportPeakBesideTheBareRoad/<size>/<clip>/cores:<n>
  for (const Size& size : kPeakSizes) {
    for (const Clip& clip : kClips) {
      for (const int processors : {4, 8}) {
        const std::string name = std::string("BM_ExportPeakBesideTheBareRoad/") + size.name + "/" + clip.name +
                                 "/cores:" + std::to_string(processors);
        benchmark::RegisterBenchmark(name.c_str(), [&size, &clip, processors](benchmark::State& state) {
          BM_ExportPeakBesideTheBareRoad(state, size, clip, processors);
        })
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
      }
    }
  }
  return true;
}();

}  // namespace
