/*
 * Makes the folder of sample clips and finds where it belongs by default. EnsureDemoFolder encodes
 * the two movies on the calling thread while a second thread writes the raw movie and the still,
 * all into a hidden folder named after the process id. Renaming that folder comes last, so this
 * code gives the final name only to a full set of clips. The writers return false with the reason
 * in an error string, and each thread has its own until the join. The position of a name in
 * DemoClipNames decides which writer gets it.
 */
#include "tests/support/demo/DemoFolder.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/demo/DemoScene.h"
#include "tests/support/fisheye/FisheyeScene.h"
#include "tests/support/krx/ReaderClips.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/tools/OutsideTools.h"

namespace hlx::testdemo {

namespace fs = std::filesystem;

namespace {

// The camera model's smallest movie size for its lens, its raw movies'
// size and its stills' size.
constexpr std::uint32_t kMovieWidth = 3840, kMovieHeight = 2160;
constexpr std::uint32_t kRawWidth = 4096, kRawHeight = 2160;
constexpr std::uint32_t kStillWidth = 3840, kStillHeight = 2160;
// Three seconds at 30000/1001 frames a second.
constexpr int kMovieFrames = 90;
// Raw frames are large (about 10 MB each): a third of a second.
constexpr std::uint32_t kRawFrames = 10;

std::string Tail(const fs::path& log) {
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

// One of the maker's MP4 movies: the scene's frames piped into ffmpeg with
// a tone of `pitch` Hz, then the maker's brands, tracks and metadata box.
bool WriteMovie(const fs::path& path, double turn, int pitch, const char* timecode, std::string* error) {
  const fs::path log = path.string() + ".log";
  // The tone has no end of its own, so -t ends it: (1000 * 90 * 1001 + 29999) / 30000 is 3003 ms,
  // rounded up so that the video is not cut short.
  std::ostringstream cmd;
  cmd << "ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s " << kMovieWidth << "x" << kMovieHeight
      << " -framerate 30000/1001 -i pipe:0 -f lavfi -i sine=frequency=" << pitch << ":sample_rate=48000"
      << " -map 0:v -map 1:a -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 12 -bf 2"
      << " -x264-params keyint=12:min-keyint=12:scenecut=0:log-level=error"
      // As long as the video, in whole milliseconds.
      << " -t " << (1000LL * kMovieFrames * 1001 + 29999) / 30000 << "ms -ac 2 -ar 48000 -c:a aac -b:a 128k"
      << " -color_primaries bt709 -color_trc bt709 -colorspace bt709 -timecode " << timecode
      << " -metadata creation_time=2026-12-01T10:20:30Z -video_track_timescale 30000 -f mp4 "
      << hlx::testtools::ShellQuoted(path.string()) << " >" << hlx::testtools::ShellQuoted(log.string()) << " 2>&1";
  FILE* pipe = ::popen(cmd.str().c_str(), "w");
  if (pipe == nullptr) {
    *error = "ffmpeg cannot be started";
    return false;
  }
  bool written = true;
  // The last moment is worked out just as the loop does for k = 89, about 2.97 s. A frame past it
  // would be rendered in full by FrameRgb8 instead of from the prepared pixels.
  const DemoMovie movie(kMovieWidth, kMovieHeight, turn, (kMovieFrames - 1) * 1001.0 / 30000.0);
  std::vector<std::uint8_t> frame;
  for (int k = 0; k < kMovieFrames && written; ++k) {
    movie.FrameRgb8(k * 1001.0 / 30000.0, frame);
    written = std::fwrite(frame.data(), 1, frame.size(), pipe) == frame.size();
  }
  // Called whether or not the writes worked: it ends the encoder's input, waits for it and gives
  // its exit status, so the log is read only after the encoder has ended.
  const int status = ::pclose(pipe);
  if (!written || status != 0) {
    *error = "ffmpeg could not encode " + path.filename().string() + ": " + Tail(log);
    return false;
  }
  std::error_code ec;
  // The log lies beside the movie and would otherwise end up in the finished folder.
  fs::remove(log, ec);
  testmovies::ClipShape shape;
  shape.width = static_cast<int>(kMovieWidth);
  shape.height = static_cast<int>(kMovieHeight);
  shape.frames = kMovieFrames;
  shape.timecode = true;
  shape.audio = testmovies::ClipShape::Audio::kAAC;
  shape.supportedByManager = true;
  shape.imagingLens = true;
  shape.thumbnailRgb = DemoFrameRgb8(160, 90, SceneMoment{0, turn});
  if (!testmovies::MarkAsMakersFile(path.string()) || !testmovies::EnableEveryTrack(path.string()) ||
      !testmovies::AppendMakerBox(path.string(), shape)) {
    *error = "the maker's boxes could not be added to " + path.filename().string();
    return false;
  }
  return true;
}

bool WriteRawMovie(const fs::path& path, std::string* error) {
  testkrx::KrxClip clip = testkrx::CameraKrxClip(kRawFrames);
  const SceneMoment moment{0.8, -30};
  // The scene is 16-bit linear light, the thumbnail 8-bit with a 2.2 gamma: a light of 0.5 becomes
  // 32768 here and 186 there.
  clip.scene = DemoFrameRgb16(kRawWidth, kRawHeight, moment);
  clip.thumbnailRgb = DemoFrameRgb8(160, 90, moment);
  if (!testkrx::WriteKrxClip(clip, path.string())) {
    *error = "the raw movie could not be written";
    return false;
  }
  return true;
}

bool WriteStill(const fs::path& path, std::string* error) {
  const SceneMoment moment{0.55, 35};
  if (!testfisheye::WriteFisheyeStill(path.string(), kStillWidth, kStillHeight,
                                      DemoFrameRgb8(kStillWidth, kStillHeight, moment),
                                      DemoFrameRgb8(160, 90, moment))) {
    *error = "the still could not be written";
    return false;
  }
  return true;
}

// The hidden folders of runs that were stopped before they finished
// (their process is gone), with what they made so far.
void RemoveEndedRunsFolders(const fs::path& parent, const std::string& prefix) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(parent, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    // Nine digits at most keep the number within a 32-bit process id; names with anything but
    // digits after the prefix are left alone.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 only asks whether the process exists. A failure other than ESRCH, such as EPERM for
    // another user's process, does not show that it is gone, so its folder stays.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code removed;
    fs::remove_all(entry.path(), removed);
  }
}

}  // namespace

const std::vector<std::string>& DemoClipNames() {
  static const std::vector<std::string> names = {"DEMO0001.MP4", "DEMO0002.MP4", "DEMO0003.KRX", "DEMO0004.JPG"};
  return names;
}

std::string DocumentsFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return {};
  const std::string homeFolder = home;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path dirs = (config != nullptr && *config != '\0' ? fs::path(config) : fs::path(homeFolder) / ".config") /
                        "user-dirs.dirs";
  std::string documents;
  std::ifstream in(dirs);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    // Without the length check, a line that stops right after the opening quote would pass, as
    // that quote is also its last character, and the length taken below would wrap round.
    if (line.rfind(key, 0) != 0 || line.size() <= key.size() || line.back() != '"') continue;
    documents = line.substr(key.size(), line.size() - key.size() - 1);
    if (documents.rfind("$HOME", 0) == 0) documents = homeFolder + documents.substr(5);
  }
  while (documents.size() > 1 && documents.back() == '/') documents.pop_back();
  // The documents folder the desktop names, unless it is the home folder
  // itself (what an unset name falls back to).
  std::error_code ec;
  // Emptiness is tested first because front() needs a character. When the named folder does not
  // exist, equivalent returns false, so the name is kept.
  if (documents.empty() || documents.front() != '/' || fs::equivalent(documents, homeFolder, ec))
    documents = (fs::path(homeFolder) / "Documents").string();
  return documents;
}

std::string DefaultDemoFolder() {
  const std::string documents = DocumentsFolder();
  return documents.empty() ? std::string() : (fs::path(documents) / "Halvista demo clips").string();
}

bool EnsureDemoFolder(const std::string& folder, std::string* error) {
  std::error_code ec;
  const fs::path target(folder);
  const std::string makingPrefix = "." + target.filename().string() + ".making-";
  // Comes before the early return below, so leftovers go even when the finished folder is already
  // there.
  RemoveEndedRunsFolders(target.parent_path(), makingPrefix);
  if (fs::is_directory(target, ec)) return true;
  if (fs::exists(target, ec)) {
    *error = folder + " exists and is not a folder";
    return false;
  }
  if (!testmovies::HaveFfmpeg()) {
    *error = "ffmpeg and ffprobe are needed to make the sample movies";
    return false;
  }
  // The process id in the name keeps runs at the same time out of each other's files.
  const fs::path making = target.parent_path() / (makingPrefix + std::to_string(::getpid()));
  fs::create_directories(making, ec);
  if (ec) {
    *error = "cannot make " + making.string() + ": " + ec.message();
    return false;
  }
  const std::vector<std::string>& names = DemoClipNames();
  // The raw movie and the still are made while the movies are encoded,
  // into the time the encoder leaves a processor idle.
  bool stillsMade = false;
  std::string stillsError;
  std::thread stills([&] {
    stillsMade = WriteRawMovie(making / names[2], &stillsError) && WriteStill(making / names[3], &stillsError);
  });
  // WriteMovie puts the time code into the command unquoted, so the backslash keeps the shell from
  // ending the command at the semicolon, which ffmpeg reads as drop-frame.
  bool made = WriteMovie(making / names[0], 0, 330, "01:00:00\\;00", error) &&
              WriteMovie(making / names[1], 50, 440, "02:10:00\\;00", error);
  // Joined even when a movie failed: destroying a thread that is still joinable ends the program,
  // and its results may be read only from here on.
  stills.join();
  if (made && !stillsMade) *error = stillsError;
  made = made && stillsMade;
  // Renaming onto a folder that holds files fails, so a finished one is not overwritten.
  if (made) fs::rename(making, target, ec);
  // Another run that finished first named the folder: its clips are kept.
  if (made && ec && fs::is_directory(target)) {
    fs::remove_all(making, ec);
    return true;
  }
  if (!made || ec) {
    // Built before remove_all, which sets ec anew. When a clip failed, the error string already
    // holds the reason.
    if (made) *error = "cannot name the folder " + folder + ": " + ec.message();
    fs::remove_all(making, ec);
    return false;
  }
  return true;
}

}  // namespace hlx::testdemo
