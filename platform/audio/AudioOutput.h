#pragma once
// Whether the machine can play sound: a PulseAudio server (or one speaking
// its protocol) answers without being started for the asking, and names a
// default sink that exists. Answers within the limit whatever the server
// does.
#include <chrono>

namespace hlx::audio {

bool HasAudioOutput(std::chrono::milliseconds limit = std::chrono::milliseconds(1000));

}  // namespace hlx::audio
