/*
 * Builds input clips for the tests and reads results back as bytes. WriteClip describes one track,
 * adds the maker's uuid box and writes the finished movie to a path, which ScratchFolder can
 * supply and later remove. The value readers work on a vector such as ReadBytes returns and do no
 * bounds check, so a test has to check the size first.
 */
#pragma once
// Shared pieces of the exporter library's tests: a scratch folder in the
// work folder, small clips the information manager accepts, file reading and
// running the outside judges (ffmpeg, iinfo, soxi).
#include <stdlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/tools/OutsideTools.h"

namespace dpx_test {

namespace fs = std::filesystem;

// Removes the folder and its contents at the end of the scope. An empty path() means that no
// folder could be made.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string work;
    if (!hlx::fs::GetWorkFolder(work)) return;
    std::string pattern = work + "/dpx-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name only after
    // success.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    // Errors go into ec, because an exception leaving a destructor would end the test program.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::u16string Wide(const std::string& path) { return fs::path(path).u16string(); }

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators keep whitespace bytes, which formatted reading would skip. A file that
  // cannot be opened gives an empty vector.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  // Each byte is widened before its shift, so a top byte of 0x80 or more does not reach the sign
  // bit of an int.
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
inline uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}
inline uint32_t U32BEAt(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | uint32_t{b[at + 3]};
}
inline float FloatAt(const std::vector<uint8_t>& b, size_t at) {
  const uint32_t bits = U32At(b, at);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}
inline std::string TextAt(const std::vector<uint8_t>& b, size_t at, size_t length) {
  std::string s(reinterpret_cast<const char*>(b.data() + at), length);
  // Without a zero byte, find gives npos and the whole field is returned, as for a text that fills
  // it.
  return s.substr(0, s.find('\0'));
}

// Runs a shell command of fixed words and quoted paths; the output in `out`.
inline int Run(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::array<char, 4096> chunk{};
  std::string text;
  size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) text.append(chunk.data(), n);
  // This is a wait status and not the plain exit code: 0 is success, but on Linux an exit code of
  // 1 arrives as 256.
  const int status = ::pclose(pipe);
  if (out != nullptr) *out = text;
  return status;
}

using hlx::testtools::HaveTool;

inline bool LoadMetadataCore() {
  // The static runs the load once per process; a failure is remembered too and not tried again.
  static const bool loaded =
      PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
  return loaded;
}

// The maker's metadata box that the information manager reads a movie by.
inline constexpr uint8_t kMakerUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                           0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// An MP4 clip of the maker with `frames` video samples at 30000/1001; with
// `video` false, only a sound track.
inline bool WriteClip(const std::string& path, uint32_t frames, bool video = true) {
  hlx::testsupport::MovieSpec movie;
  hlx::testsupport::TrackPlan track;
  if (video) {
    track.timeScale = 30000;
    track.sampleEntries = {hlx::testsupport::VisualSampleEntry("avc1", 64, 64)};
    track.constantSize = 16;
    track.constantCount = frames;
    // Each frame lasts 1001 units of 1/30000 second, so 30 frames take 1.001 seconds.
    track.timeToSample = {{frames, 1001}};
  } else {
    track.handler = "soun";
    track.timeScale = 48000;
    track.sampleEntries = {hlx::testsupport::SoundSampleEntry("twos", 0, 2, 16, 48000)};
    // One sample is 2 channels of 16 bits, thus 4 bytes. `frames` has no effect on this branch.
    track.constantSize = 4;
    track.constantCount = 4800;
  }
  movie.tracks = {track};
  hlx::testjpeg::MakerMovieOptions options;
  options.qzdaJpeg = hlx::testjpeg::BuildCameraStill();
  hlx::testsupport::BoxWriter box;
  hlx::testsupport::WriteUuid(box, kMakerUuid, hlx::testjpeg::MakerBoxPayload(options));
  movie.moovExtra = box.Take();
  return hlx::testsupport::WriteFile(path, hlx::testsupport::BuildMovie(movie));
}

}  // namespace dpx_test
