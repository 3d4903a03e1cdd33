// A whole movie export beside the bare encoder. One clip of the maker's
// camera (3840 x 2160, 300 frames, ten seconds, made by the exporters' fixture builder)
// is exported to 3D 180 degrees H.264 through the export manager, as the
// program runs it (the exporters' driver, a child process), and in the same
// iteration Debian's ffmpeg decodes the same clip, scales it to the same
// size and encodes it with libx264 at the settings our encoder is given
// (preset veryfast, High, the average bit rate of the level's maximum at the
// writer's ratio with a buffer of one second, the writer's GOP, two
// B-frames, a look-ahead of two, no scene cuts), and then does the same with
// its v360 filter doing the fisheye to half-equirectangular projection in
// place of the scale: with its own default, bilinear sampling, and once
// more with bicubic sampling, as our transform samples ("v360_cubic").
// ffmpeg's stream states its settings; they are printed once. The roads
// take turns at going first (our export leads every other iteration): the
// first process of an iteration meets the caches and the processor's clock
// as the previous iteration left them, and the ratios should not lean on
// which side that always is.
//
// Counters per iteration: each road's frames per second, ours over the bare
// encoder's ("x_bare", the target 0.95 or more), ours over ffmpeg with v360
// ("x_v360", the target 2 or more; "x_v360_cubic" beside the bicubic one),
// and the peak resident memory of our export's process in MiB. Run with --benchmark_repetitions=3 and read the
// medians; the machine's load is not ours to control: each iteration also
// reports the one-minute load average at its end ("load_1min"), and
// `uptime` before and after belongs beside the figures. EXPORT_BENCH_FOLDER
// keeps the clip and the outputs in a folder of one's choosing;
// EXPORT_BENCH_HARNESS runs another build's driver (an earlier one, for a
// before-and-after comparison).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/export/tests/exporter/ExportClips.h"
#include "libs/codec/HLX_H264Stuffs.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 300;

struct Run {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
};

// Runs the program with its output in `log`; the wall time and the peak
// resident memory of its process.
Run Spawn(const std::vector<std::string>& args, const std::string& log) {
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

struct Bench {
  std::string folder;
  std::string clip;
  bool keep = false;
  std::string error;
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
    b.clip = b.folder + "/CLIP0001.MP4";
    if (fs::exists(b.clip)) return b;
    exporttest::ExportClipPlan plan;
    plan.width = 3840;
    plan.height = 2160;
    plan.frames = kFrames;
    plan.gop = 15;
    plan.camera = true;
    if (!exporttest::WriteExportClip(plan, b.clip, &b.error)) b.clip.clear();
    return b;
  }();
  made = &bench;
  return bench;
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

// ffmpeg at our encoder's settings, with `filter` in place of the transform.
std::vector<std::string> Ffmpeg(const std::string& clip, const std::string& filter, const OurSettings& ours,
                                const std::string& out) {
  const std::string kbps = std::to_string(ours.kbps) + "k";
  const std::string gop = std::to_string(ours.gop);
  return {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", clip, "-an", "-vf", filter, "-c:v", "libx264", "-preset",
          "veryfast", "-profile:v", "high", "-pix_fmt", "yuv420p", "-b:v", kbps, "-maxrate", kbps, "-bufsize", kbps,
          "-g", gop, "-keyint_min", "1", "-sc_threshold", "0", "-bf", "2", "-b_strategy", "0", "-x264-params",
          "keyint=" + gop + ":min-keyint=1:scenecut=0:bframes=2:b-adapt=0:b-pyramid=none:open-gop=0:mbtree=0:"
          "sync-lookahead=0:rc-lookahead=2",
          "-f", "mp4", out};
}

void BM_ExportBesideTheBareEncoder(benchmark::State& state, const Size& size) {
  Bench& b = Setup();
  if (b.clip.empty()) {
    state.SkipWithError(("the clip cannot be made: " + b.error).c_str());
    return;
  }
  const char* other = std::getenv("EXPORT_BENCH_HARNESS");
  const std::string harness =
      other != nullptr && *other != '\0' ? std::string(other) : std::string(HLX_BIN_DIR) + "/../tests/export_harness";
  const std::string tag = size.name;
  static std::set<std::string> told;
  static int iteration = 0;  // over the repetitions of both sizes
  const OurSettings settings = OurEncoderSettings(size.width, size.height);
  const std::string scale = "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height);
  // The camera's lens pair: two fisheye circles side by side, each taken
  // onto half a sphere, the two halves side by side as our 3D 180 file.
  const std::string v360 = "v360=input=fisheye:output=hequirect:in_stereo=sbs:out_stereo=sbs:ih_fov=190:iv_fov=190:w=" +
                           std::to_string(size.width) + ":h=" + std::to_string(size.height);
  const std::string bareOut = b.folder + "/bare-" + tag + ".mp4";
  for (auto _ : state) {
    const std::string outFolder = b.folder + "/ours-" + tag;
    const std::string oursLog = b.folder + "/ours-" + tag + ".log";
    Run export_;
    auto runOurs = [&] {
      fs::remove_all(outFolder);
      fs::create_directories(outFolder);
      std::vector<std::string> ours = {harness, "movie", b.clip, "2", outFolder, "--projection", "1"};
      ours.insert(ours.end(), size.choice.begin(), size.choice.end());
      export_ = Spawn(ours, oursLog);
    };
    auto runFfmpeg = [&](const std::string& filter, const std::string& name) {
      return Spawn(Ffmpeg(b.clip, filter, settings, b.folder + "/" + name + "-" + tag + ".mp4"),
                   b.folder + "/" + name + "-" + tag + ".log");
    };
    const bool oursFirst = iteration++ % 2 == 0;
    if (oursFirst) runOurs();
    const Run bare = runFfmpeg(scale, "bare");
    const Run projected = runFfmpeg(v360, "v360");
    const Run cubic = runFfmpeg(v360 + ":interp=cubic", "v360-cubic");
    if (!oursFirst) runOurs();
    const std::string written = LastLine(ReadFile(oursLog));
    if (!export_.ok || !fs::exists(written)) {
      state.SkipWithError(("the export failed: " + ReadFile(oursLog)).c_str());
      return;
    }
    if (!bare.ok || !projected.ok || !cubic.ok) {
      std::string logs;
      for (const char* name : {"bare", "v360", "v360-cubic"}) logs += ReadFile(b.folder + "/" + name + "-" + tag + ".log");
      state.SkipWithError(("ffmpeg failed: " + logs).c_str());
      return;
    }
    state.SetIterationTime(export_.seconds);
    const double oursFps = kFrames / export_.seconds;
    const double bareFps = kFrames / bare.seconds;
    const double v360Fps = kFrames / projected.seconds;
    const double cubicFps = kFrames / cubic.seconds;
    state.counters["ours_fps"] = oursFps;
    state.counters["bare_fps"] = bareFps;
    state.counters["v360_fps"] = v360Fps;
    state.counters["v360_cubic_fps"] = cubicFps;
    state.counters["x_bare"] = oursFps / bareFps;
    state.counters["x_v360"] = oursFps / v360Fps;
    state.counters["x_v360_cubic"] = oursFps / cubicFps;
    state.counters["ours_first"] = oursFirst ? 1 : 0;
    state.counters["ours_peak_MiB"] = export_.peakMiB;
    state.counters["bare_peak_MiB"] = bare.peakMiB;
    state.counters["load_1min"] = LoadAverage();
    if (told.insert(tag).second) {
      std::fprintf(stderr, "%s: %llu kbit/s, GOP %u; ffmpeg's libx264 states: %s\n", size.name,
                   static_cast<unsigned long long>(settings.kbps), settings.gop, EncoderOptions(bareOut).c_str());
    }
    std::fprintf(stderr,
                 "%s: ours %.1f fps (%.2f s, peak %.0f MiB, %s), bare encoder %.1f fps, ffmpeg+v360 %.1f fps "
                 "(bicubic %.1f fps): %.2fx bare, %.2fx v360 (%.2fx bicubic) (load %.1f)\n",
                 size.name, oursFps, export_.seconds, export_.peakMiB, oursFirst ? "first" : "last", bareFps, v360Fps,
                 cubicFps, oursFps / bareFps, oursFps / v360Fps, oursFps / cubicFps, LoadAverage());
  }
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ignored;
    if (made != nullptr && !made->keep && !made->folder.empty()) fs::remove_all(made->folder, ignored);
  }
};
Cleanup cleanup;

BENCHMARK_CAPTURE(BM_ExportBesideTheBareEncoder, 4K, kSizes[0])->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_ExportBesideTheBareEncoder, 1080p, kSizes[1])
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
