#pragma once
// Small helpers shared by the container parser tests.
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMediaBox.h"
#include "platform/text/Text.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/tools/OutsideTools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace containertest {

using hlx::testsupport::BoxWriter;

// The process's own folder in the test's temporary folder, made at the
// first use and removed with what it holds when the process ends.
class ProcessTempFolder {
 public:
  static const std::string& Path() {
    static ProcessTempFolder folder;
    return folder.path_;
  }
  ~ProcessTempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

 private:
  ProcessTempFolder() {
    std::string pattern = ::testing::TempDir() + "/cont_" + std::to_string(::getpid()) + "_XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  std::string path_;
};

// A fresh path in the process's temporary folder.
inline std::string TempPath(const std::string& name) {
  static std::atomic<int> counter{0};
  return ProcessTempFolder::Path() + "/" + std::to_string(counter++) + "_" + name;
}

// Writes bytes to a temporary file and opens it.
inline std::shared_ptr<YbxDataHandler> OpenBytes(const std::vector<uint8_t>& bytes, std::string* pathOut = nullptr) {
  const std::string path = TempPath("file.mp4");
  if (!hlx::testsupport::WriteFile(path, bytes)) return nullptr;
  if (pathOut != nullptr) *pathOut = path;
  auto handler = ybx_make_shared_helper<YbxDataHandler>();
  if (!handler || !handler->Open(hlx::text::Utf8ToUtf16(path))) return nullptr;
  return handler;
}

// An mdia box: mdhd, hdlr and a minf whose stbl holds stsd (the entries
// given) followed by `tables`.
inline std::vector<uint8_t> Mdia(const std::string& handler, const std::vector<std::vector<uint8_t>>& entries,
                                 const std::vector<uint8_t>& tables, uint32_t timeScale = 1000,
                                 uint64_t duration = 0) {
  BoxWriter w;
  w.Begin("mdia");
  hlx::testsupport::WriteMdhd(w, 0, timeScale, duration);
  hlx::testsupport::WriteHdlr(w, handler, "h");
  w.Begin("minf");
  hlx::testsupport::WriteDinf(w);
  w.Begin("stbl");
  hlx::testsupport::WriteStsd(w, entries);
  w.Bytes(tables);
  w.End().End().End();
  return w.Take();
}

inline std::shared_ptr<YbxMediaBox> MediaBoxOf(const std::vector<uint8_t>& mdia) {
  return ybx_make_shared_helper<YbxMediaBox>(mdia.data(), static_cast<uint32_t>(mdia.size()));
}

inline std::vector<uint8_t> Table(void (*write)(BoxWriter&)) {
  BoxWriter w;
  write(w);
  return w.Take();
}

constexpr uint32_t Code(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// True when Debian's ffmpeg and ffprobe can be run.
inline bool HaveFfmpegTools() { return hlx::testtools::HaveTools({"ffmpeg", "ffprobe"}); }

// The standard output of a shell command.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

inline uint32_t CodeOf(std::string_view s) {
  uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | (i < s.size() ? uint8_t(s[i]) : uint8_t(' '));
  return v;
}

}  // namespace containertest
