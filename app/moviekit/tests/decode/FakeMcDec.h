#pragma once
// A scripted decoder library with the stand-in's C interface, linked into
// the tests: it decodes nothing, but gives one picture per fed call after a
// set delay, with the error bit, a size too large for the caller, or
// nothing taken, as the script says. Every Y byte of a picture holds the
// number of the feed call that made it (from 1), so tests see which input a
// picture came from. Every control request is logged.
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "outside/mcdec/McDecApi.h"

namespace fakemcdec {

struct Script {
  int delay = 0;                       // pictures wait for this many later feeds (or the flush)
  std::set<int> errorOn;               // feed numbers whose picture carries the error bit
  std::set<int> largeOn;               // feed numbers whose picture is twice as wide and high
  bool consumeNothing = false;         // feed takes 0 bytes
  std::uint32_t takeAtMost = 0;        // feed takes at most this many bytes (0: all)
  std::uint32_t width = 16;
  std::uint32_t height = 8;
  std::uint32_t failRequest = 0;       // this request code answers 1
  bool refuseCreate = false;           // the entry points return null
  bool loseAtFlush = false;            // the flush forgets held pictures instead of giving them
};

struct Log {
  std::vector<std::pair<std::int64_t, std::uint32_t>> requests;  // (value, request) in order
  int created = 0;
  int released = 0;
  int feeds = 0;
  std::vector<void*> callbacks;        // first argument of every creation
  std::vector<void*> callbacks2;
};

inline std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
inline Script& TheScript() {
  static Script s;
  return s;
}
inline Log& TheLog() {
  static Log l;
  return l;
}
inline void Reset() {
  std::lock_guard<std::mutex> hold(Mutex());
  TheScript() = Script{};
  TheLog() = Log{};
}

struct Pending {
  int number;
  int wait;
};

struct FakeStream {
  mc_stream base;
  int fed = 0;
  std::deque<Pending> held;
  std::deque<int> ready;
  int current = 0;  // feed number of the current event, 0 none
  std::uint32_t info[4] = {};
};

inline FakeStream* Self(mc_stream* s) { return reinterpret_cast<FakeStream*>(s); }

inline void Age(FakeStream* s) {
  for (Pending& p : s->held) --p.wait;
  while (!s->held.empty() && s->held.front().wait < 0) {
    s->ready.push_back(s->held.front().number);
    s->held.pop_front();
  }
}

inline std::uint32_t Feed(mc_stream* stream, const std::uint8_t* bytes, std::uint32_t length) {
  std::lock_guard<std::mutex> hold(Mutex());
  FakeStream* s = Self(stream);
  ++TheLog().feeds;
  if (!bytes || length == 0) {
    if (!TheScript().loseAtFlush)
      for (const Pending& p : s->held) s->ready.push_back(p.number);
    s->held.clear();
    return 0;
  }
  const Script& script = TheScript();
  if (script.consumeNothing) return 0;
  std::uint32_t taken = length;
  if (script.takeAtMost != 0 && taken > script.takeAtMost) taken = script.takeAtMost;
  ++s->fed;
  s->held.push_back({s->fed, script.delay});
  Age(s);
  return taken;
}

inline std::int32_t Control(mc_stream* stream, std::int64_t value, std::uint32_t request, void* pointer,
                            std::uint32_t size) {
  std::lock_guard<std::mutex> hold(Mutex());
  FakeStream* s = Self(stream);
  const Script& script = TheScript();
  TheLog().requests.emplace_back(value, request);
  if (request == script.failRequest && request != 0) return 1;
  switch (request) {
    case MC_REQ_NEXT_EVENT:
      s->current = 0;
      if (s->ready.empty()) return 0;
      s->current = s->ready.front();
      s->ready.pop_front();
      return static_cast<std::int32_t>(MC_STATUS_PICTURE |
                                       (script.errorOn.count(s->current) ? static_cast<std::uint32_t>(MC_STATUS_ERROR) : 0u));
    case MC_REQ_PICTURE_INFO: {
      if (s->current == 0 || !pointer || size < 48) return MC_ERR_NO_PICTURE;
      const bool large = script.largeOn.count(s->current) != 0;
      s->info[0] = script.width * (large ? 2 : 1);
      s->info[1] = script.height * (large ? 2 : 1);
      const void* address = s->info;
      std::memcpy(pointer, &address, sizeof address);
      return 0;
    }
    case MC_REQ_FILL_FRAME: {
      if (s->current == 0 || !pointer) return MC_ERR_NO_PICTURE;
      const auto* desc = static_cast<const mc_frame_desc*>(pointer);
      for (std::uint32_t y = 0; y < desc->height; ++y)
        std::memset(desc->plane[0] + static_cast<std::size_t>(y) * desc->stride[0], s->current & 0xFF, desc->stride[0]);
      s->current = 0;
      return 0;
    }
    case MC_REQ_RESET:
      s->held.clear();
      s->ready.clear();
      s->current = 0;
      return 0;
    default:
      return 0;
  }
}

inline std::int32_t Reserved(mc_stream*) { return MC_ERR_UNSUPPORTED; }
inline std::int32_t Finish(mc_stream*, std::int32_t) { return 0; }
inline void Release(mc_stream* stream) {
  {
    std::lock_guard<std::mutex> hold(Mutex());
    ++TheLog().released;
  }
  delete Self(stream);
}

inline const mc_stream_ops kOps = {Reserved, Reserved, Reserved, Feed, Reserved, Control, Reserved, Finish, Release};

inline mc_stream* Create(void* callbacks, void* callbacks2) {
  std::lock_guard<std::mutex> hold(Mutex());
  if (TheScript().refuseCreate) return nullptr;
  ++TheLog().created;
  TheLog().callbacks.push_back(callbacks);
  TheLog().callbacks2.push_back(callbacks2);
  auto* s = new FakeStream();
  s->base.ops = &kOps;
  return &s->base;
}

inline mc_stream* CreateAvc(void* callbacks, void* reserved, const void*) { return Create(callbacks, reserved); }
inline mc_stream* CreateHevc(void* callbacks, void* callbacks2, const void*) { return Create(callbacks, callbacks2); }

}  // namespace fakemcdec
