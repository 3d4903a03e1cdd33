/*
 * Probes PulseAudio on the calling thread: it connects, asks for the default sink's name, then
 * looks that sink up. The callbacks only set flags in a shared Probe, and they run while RunUntil
 * turns the main loop. Each step needs the one before it, and a failure at any step gives false.
 */
#include "platform/audio/AudioOutput.h"

#include <pulse/pulseaudio.h>

#include <string>

namespace hlx::audio {

namespace {

struct Probe {
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  std::string defaultSink;
  bool serverAnswered = false;
  bool sinkFound = false;
  bool sinkAnswered = false;

  // The context works through the loop's API, so it must be released before the loop is freed.
  ~Probe() {
    if (context != nullptr) {
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop != nullptr) pa_mainloop_free(loop);
  }
};

// Runs the loop until `done` or the deadline; false at the deadline or when
// the connection fails.
template <class Done>
bool RunUntil(Probe& p, std::chrono::steady_clock::time_point deadline, Done done) {
  // The condition is tested before the deadline, so an answer already dispatched counts even if
  // time has just run out.
  while (!done()) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(p.context))) return false;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (pa_mainloop_prepare(p.loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(p.loop) < 0 ||
        pa_mainloop_dispatch(p.loop) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool HasAudioOutput(std::chrono::milliseconds limit) {
  // One deadline covers all three waits: if connecting takes 300 of 1000 ms, 700 remain for both
  // queries.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  Probe p;
  p.loop = pa_mainloop_new();
  if (p.loop == nullptr) return false;
  p.context = pa_context_new(pa_mainloop_get_api(p.loop), "Halvista probe");
  if (p.context == nullptr || pa_context_connect(p.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  if (!RunUntil(p, deadline, [&] { return pa_context_get_state(p.context) == PA_CONTEXT_READY; })) return false;

  pa_operation* info = pa_context_get_server_info(
      p.context,
      [](pa_context*, const pa_server_info* i, void* self) {
        auto& probe = *static_cast<Probe*>(self);
        if (i != nullptr && i->default_sink_name != nullptr) probe.defaultSink = i->default_sink_name;
        // Set even without a sink name, so that such a reply ends the wait at once.
        probe.serverAnswered = true;
      },
      &p);
  if (info == nullptr) return false;
  const bool answered = RunUntil(p, deadline, [&] { return p.serverAnswered; });
  pa_operation_unref(info);
  if (!answered || p.defaultSink.empty()) return false;

  pa_operation* sink = pa_context_get_sink_info_by_name(
      p.context, p.defaultSink.c_str(),
      [](pa_context*, const pa_sink_info* i, int eol, void* self) {
        auto& probe = *static_cast<Probe*>(self);
        // A found sink arrives first with eol 0, then a closing call with eol nonzero; an unknown
        // name brings only the latter, leaving sinkFound false.
        if (eol != 0) {
          probe.sinkAnswered = true;
        } else if (i != nullptr) {
          probe.sinkFound = true;
        }
      },
      &p);
  if (sink == nullptr) return false;
  const bool listed = RunUntil(p, deadline, [&] { return p.sinkAnswered; });
  pa_operation_unref(sink);
  return listed && p.sinkFound;
}

}  // namespace hlx::audio
