#pragma once
// Helpers of the track writer tests: the debug-output capture, running the
// reference media tools on files of our own making, and file access.
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"
#include "platform/debug/Debug.h"
#include "tests/support/tools/OutsideTools.h"

namespace tracks_test {

// Collects every debugger-output text while alive.
class DebugCapture {
 public:
  DebugCapture() {
    hlx::debug::SetCapture([this](std::string_view text) {
      std::lock_guard<std::mutex> lock(mutex_);
      text_.append(text);
    });
  }
  ~DebugCapture() { hlx::debug::SetCapture({}); }
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-tracks-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a command line built from our own paths; its exit status, with the
// standard output in *out.
inline int Run(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  int status = pclose(pipe);
  if (out != nullptr) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using hlx::testtools::HaveTool;

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The stored samples of a finished video track, read through `reader` (a
// copy of the writer opened for reading), as one Annex B stream behind the
// given SPS and the kept PPS; empty when a sample cannot be read.
inline std::vector<uint8_t> AnnexB(HLXVideoTrackReaderWriter& reader, const std::vector<uint8_t>& sps) {
  std::vector<uint8_t> stream;
  auto put = [&stream](const uint8_t* unit, size_t size) {
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), unit, unit + size);
  };
  put(sps.data(), sps.size());
  put(reader.GetPPS().data(), reader.GetPPS().size());
  std::vector<uint8_t> sample;
  for (uint32_t i = 0; i < reader.GetStoredCount(); ++i) {
    if (!reader.ReadSample(i, sample)) return {};
    for (size_t at = 0; at + 4 <= sample.size();) {
      size_t size = size_t{sample[at]} << 24 | size_t{sample[at + 1]} << 16 | size_t{sample[at + 2]} << 8 |
                    sample[at + 3];
      put(&sample[at + 4], size);
      at += 4 + size;
    }
  }
  return stream;
}

}  // namespace tracks_test
