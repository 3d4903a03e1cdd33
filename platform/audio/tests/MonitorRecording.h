#pragma once
// What a private server's null sink played, recorded from its monitor, and
// how it is compared with the samples that were sent: 16-bit PCM of two
// channels at 48 kHz, the null sink's format.
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace hlx::audio::testing {

inline constexpr std::uint32_t kMonitorRate = 48000;
inline constexpr std::size_t kMonitorChannels = 2;

// Records the null sink's monitor on a thread of its own until stopped.
class MonitorRecording {
 public:
  // True once the monitor delivers: what plays before that is not recorded,
  // so the caller starts playing after the first 100 ms have come.
  bool Start() {
    const pa_sample_spec format{PA_SAMPLE_S16LE, kMonitorRate, static_cast<std::uint8_t>(kMonitorChannels)};
    // Small fragments: a recording stream asking for a long latency would
    // have the sink take its input in long strides.
    pa_buffer_attr attr;
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = kBlockFrames * kMonitorChannels * 2;
    int error = 0;
    simple_ = pa_simple_new(nullptr, "Halvista test", PA_STREAM_RECORD, "halvista_null.monitor", "Monitor", &format,
                            nullptr, &attr, &error);
    if (simple_ == nullptr) return false;
    thread_ = std::thread([this] {
      std::vector<std::int16_t> block(kBlockFrames * kMonitorChannels);
      int readError = 0;
      while (!stop_) {
        if (pa_simple_read(simple_, block.data(), block.size() * 2, &readError) < 0) break;
        std::lock_guard hold(lock_);
        samples_.insert(samples_.end(), block.begin(), block.end());
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard hold(lock_);
        if (samples_.size() >= kMonitorRate / 10 * kMonitorChannels) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<std::int16_t> Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (simple_ != nullptr) pa_simple_free(simple_);
    simple_ = nullptr;
    std::lock_guard hold(lock_);
    return samples_;
  }
  ~MonitorRecording() { Stop(); }

 private:
  static constexpr std::size_t kBlockFrames = 480;  // 10 ms
  pa_simple* simple_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  std::vector<std::int16_t> samples_;
};

inline bool SilentFrame(const std::vector<std::int16_t>& pcm, std::size_t frame) {
  return pcm[frame * kMonitorChannels] == 0 && pcm[frame * kMonitorChannels + 1] == 0;
}

inline bool FrameWithin(const std::int16_t* a, const std::int16_t* b, int tolerance) {
  for (std::size_t c = 0; c < kMonitorChannels; ++c) {
    if (std::abs(int{a[c]} - int{b[c]}) > tolerance) return false;
  }
  return true;
}

// The frame of `recorded` where `sent` from its frame `from` on begins: the
// first place where 4800 frames agree within `tolerance`; -1 when none.
inline long Align(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& sent, std::size_t from,
                  int tolerance) {
  constexpr std::size_t kProbe = 4800;
  if (sent.size() / kMonitorChannels < from + kProbe) return -1;
  for (std::size_t f = 0; f + kProbe <= recorded.size() / kMonitorChannels; ++f) {
    std::size_t i = 0;
    while (i < kProbe && FrameWithin(&recorded[(f + i) * kMonitorChannels], &sent[(from + i) * kMonitorChannels],
                                     tolerance)) {
      ++i;
    }
    if (i == kProbe) return static_cast<long>(f);
  }
  return -1;
}

// Whether every frame of `sent` from `from` to its end lies in `recorded`,
// in order and within `tolerance`, once aligned. Silence between them is
// allowed: a renderer starved by a busy machine stops the stream until it
// holds enough again, so the sink plays silence, but nothing may be lost,
// repeated or changed. `differsAt` is the first frame of `sent` that was
// not found (its size when all were).
struct PlayedCheck {
  bool aligned = false;
  std::size_t differsAt = 0;
  std::size_t silentGaps = 0;
};
inline PlayedCheck ComparePlayed(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& sent,
                                 std::size_t from, int tolerance) {
  PlayedCheck check;
  const long at = Align(recorded, sent, from, tolerance);
  if (at < 0) return check;
  check.aligned = true;
  const std::size_t sentFrames = sent.size() / kMonitorChannels, recordedFrames = recorded.size() / kMonitorChannels;
  std::size_t i = from, j = static_cast<std::size_t>(at);
  bool inGap = false;
  while (i < sentFrames && j < recordedFrames) {
    if (FrameWithin(&recorded[j * kMonitorChannels], &sent[i * kMonitorChannels], tolerance)) {
      ++i, ++j;
      inGap = false;
    } else if (SilentFrame(recorded, j)) {
      if (!inGap) ++check.silentGaps;
      inGap = true;
      ++j;
    } else {
      break;
    }
  }
  check.differsAt = i;
  return check;
}

}  // namespace hlx::audio::testing
