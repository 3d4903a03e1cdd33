/*
 * Sends debug texts to an installed capture, to stderr, or to both. One mutex guards the capture
 * and keeps texts from different threads apart. UTF-16 texts are converted first and then take the
 * same path.
 */
#include "platform/debug/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/text/Text.h"

namespace hlx::debug {
namespace {

std::mutex& SinkMutex() {
  static std::mutex m;
  return m;
}

std::function<void(std::string_view)>& Capture() {
  static std::function<void(std::string_view)> capture;
  return capture;
}

bool EnvironmentEnabled() {
  // Evaluated on first use and then kept, so later changes to the variable have no effect.
  static const bool on = [] {
    const char* v = std::getenv("HALVISTA_DEBUG");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return on;
}

}  // namespace

bool Enabled() {
  std::lock_guard<std::mutex> lock(SinkMutex());
  return EnvironmentEnabled() || static_cast<bool>(Capture());
}

void Output(std::string_view text) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  // Runs with the mutex held, so a capture must not call back into Enabled, Output or SetCapture.
  if (Capture()) Capture()(text);
  if (EnvironmentEnabled()) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
  }
}

void Output(std::u16string_view text) { Output(text::Utf16ToUtf8(text)); }

void SetCapture(std::function<void(std::string_view)> capture) {
  // Waits for a running Output, so the old capture is no longer in use once this returns.
  std::lock_guard<std::mutex> lock(SinkMutex());
  Capture() = std::move(capture);
}

}  // namespace hlx::debug
