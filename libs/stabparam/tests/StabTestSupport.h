#pragma once
// Small fixtures of the stabilisation library's tests: a fresh folder in
// this process's private temporary folder (removed with its contents), and
// files written into it.
// The tests reach the file system through these includes as well.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/debug/Debug.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/folder/TempFolder.h"

namespace hlx::stab::test {

class TestFolder : public hlx::testfolder::TempFolder {
 public:
  TestFolder() : TempFolder("stabparam") {}
};

// What the library sends to the debug trace while one lives: its timing
// and reading lines are texts for the developer's eye, never the terminal's.
class TraceText {
 public:
  TraceText() {
    hlx::debug::SetCapture([this](std::string_view text) {
      std::lock_guard<std::mutex> hold(lock_);
      text_ += text;
    });
  }
  ~TraceText() { hlx::debug::SetCapture({}); }
  TraceText(const TraceText&) = delete;
  TraceText& operator=(const TraceText&) = delete;

  // The texts so far, and a fresh start.
  std::string Take() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(text_, {});
  }

 private:
  std::mutex lock_;
  std::string text_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A lens parameter text of the oldest format that gives only the input
// size the lens was made for.
inline std::string LensText(int width, int height) {
  return "[OPTRA]\nformat_version = \"1.0\";\ninput_width = " + std::to_string(width) +
         ";\ninput_height = " + std::to_string(height) + ";\n";
}

}  // namespace hlx::stab::test
