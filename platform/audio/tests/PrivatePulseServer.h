#pragma once
// A PulseAudio server of the test's own: no configuration of the machine's,
// a native-protocol socket in a temporary folder and one null sink of
// 48 kHz, s16le, two channels ("halvista_null"), whose monitor records what
// was played. PULSE_SERVER points this process's clients at it while it
// runs; it is stopped by its process id at the end.
#include <sys/types.h>

#include <string>

namespace hlx::audio::testing {

class PrivatePulseServer {
 public:
  PrivatePulseServer() = default;
  ~PrivatePulseServer() { Stop(); }
  PrivatePulseServer(const PrivatePulseServer&) = delete;
  PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

  // False, with `error` telling why (a missing program names its package),
  // when the server does not come up within a few seconds.
  bool Start(std::string& error);
  void Stop();

  const std::string& Address() const { return address_; }

 private:
  std::string folder_;
  std::string address_;
  pid_t pid_ = -1;
};

}  // namespace hlx::audio::testing
