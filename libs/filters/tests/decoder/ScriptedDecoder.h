#pragma once
// A scripted decoder library for the decode thread's tests: it decodes
// "access units" of the form {id, length, filler...} into 16 x 8 NV12
// pictures whose every byte is the id, after a chosen delay of units, and
// can take each unit in pieces, fail a unit, or hold a feed until released.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "outside/mcdec/McDecApi.h"

namespace tvrflts::testing {

class ScriptedDecoder {
 public:
  static constexpr std::uint32_t kWidth = 16;
  static constexpr std::uint32_t kHeight = 8;
  static constexpr std::uint32_t kFrameBytes = kWidth * kHeight * 3 / 2;
  static constexpr std::uint8_t kFailingId = 0xEE;  // a unit that cannot be decoded
  static constexpr std::uint8_t kGateId = 0xCA;     // a unit whose feed waits for Open()
  // A unit that needs the ones before it, as a predicted picture does: it
  // fails when it is the first unit a freshly opened stream is fed.
  static constexpr std::uint8_t kDependentId = 0xDD;

  static ScriptedDecoder& Get() {
    static ScriptedDecoder instance;
    return instance;
  }

  // A new script: the delay in units and the most bytes one feed takes
  // (0: a whole unit).
  void Reset(std::size_t delay, std::uint32_t maxTake) {
    std::lock_guard hold(mutex_);
    delay_ = delay;
    maxTake_ = maxTake;
    feeds_ = 0;
    gateOpen_ = false;
    gateReached_ = false;
  }
  int Feeds() {
    std::lock_guard hold(mutex_);
    return feeds_;
  }
  bool WaitAtGate(std::chrono::milliseconds timeout) {
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, timeout, [&] { return gateReached_; });
  }
  void Open() {
    std::lock_guard hold(mutex_);
    gateOpen_ = true;
    changed_.notify_all();
  }

  static mc_stream* CreateAvc(void*, void*, const void*) { return Make(); }
  static mc_stream* CreateHevc(void*, void*, const void*) { return Make(); }

 private:
  struct Stream {
    mc_stream base;
    std::deque<std::uint8_t> inFlight;  // decoded, held back by the delay
    std::deque<std::uint8_t> events;
    bool haveCurrent = false;
    std::uint8_t current = 0;
    std::uint32_t unitLeft = 0;
    std::uint8_t unitId = 0;
    bool fedBefore = false;  // a unit was started since the stream was opened
    mc_picture_info info{kWidth, kHeight, 8, 1};
  };

  static mc_stream* Make() {
    auto* s = new Stream;
    s->base.ops = &kOps;
    return &s->base;
  }
  static Stream* Self(mc_stream* s) { return reinterpret_cast<Stream*>(s); }

  static std::uint32_t Feed(mc_stream* stream, const std::uint8_t* bytes, std::uint32_t length) {
    Stream* s = Self(stream);
    ScriptedDecoder& d = Get();
    std::unique_lock hold(d.mutex_);
    if (!bytes || length == 0) {
      for (std::uint8_t id : s->inFlight) s->events.push_back(id);
      s->inFlight.clear();
      return 0;
    }
    ++d.feeds_;
    if (s->unitLeft == 0) {
      s->unitId = bytes[0];
      s->unitLeft = length >= 2 ? bytes[1] : length;
      if (s->unitId == kDependentId && !s->fedBefore) s->unitId = kFailingId;
      s->fedBefore = true;
      if (s->unitId == kGateId) {
        d.gateReached_ = true;
        d.changed_.notify_all();
        d.changed_.wait(hold, [&] { return d.gateOpen_; });
      }
    }
    std::uint32_t take = std::min(length, s->unitLeft);
    if (d.maxTake_ != 0) take = std::min(take, d.maxTake_);
    s->unitLeft -= take;
    if (s->unitLeft == 0) {
      s->inFlight.push_back(s->unitId);
      while (s->inFlight.size() > d.delay_) {
        s->events.push_back(s->inFlight.front());
        s->inFlight.pop_front();
      }
    }
    return take;
  }

  static std::int32_t Control(mc_stream* stream, std::int64_t, std::uint32_t request, void* pointer, std::uint32_t) {
    Stream* s = Self(stream);
    switch (request) {
      case MC_REQ_NEXT_EVENT:
        s->haveCurrent = false;
        if (s->events.empty()) return 0;
        s->current = s->events.front();
        s->events.pop_front();
        s->haveCurrent = true;
        return static_cast<std::int32_t>(MC_STATUS_PICTURE | (s->current == kFailingId ? MC_STATUS_ERROR : 0));
      case MC_REQ_PICTURE_INFO: {
        if (!s->haveCurrent) return MC_ERR_NO_PICTURE;
        const mc_picture_info* address = &s->info;
        std::memcpy(pointer, &address, sizeof address);
        return 0;
      }
      case MC_REQ_FILL_FRAME: {
        if (!s->haveCurrent || s->current == kFailingId) return MC_ERR_NO_PICTURE;
        auto* desc = static_cast<mc_frame_desc*>(pointer);
        std::memset(desc->plane[0], s->current, kWidth * kHeight);
        std::memset(desc->plane[1], s->current, kWidth * kHeight / 2);
        s->haveCurrent = false;
        return 0;
      }
      case MC_REQ_RESET:
        s->inFlight.clear();
        s->events.clear();
        s->haveCurrent = false;
        s->unitLeft = 0;
        return 0;
      case 0x10008:
      case 0x10009:
        return MC_ERR_UNSUPPORTED;
      default:
        return 0;
    }
  }
  static std::int32_t Reserved(mc_stream*) { return MC_ERR_UNSUPPORTED; }
  static std::int32_t Finish(mc_stream*, std::int32_t) { return 0; }
  static void Release(mc_stream* stream) { delete Self(stream); }

  static constexpr mc_stream_ops kOps = {Reserved, Reserved, Reserved, Feed, Reserved, Control, Reserved, Finish,
                                         Release};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t delay_ = 0;
  std::uint32_t maxTake_ = 0;
  int feeds_ = 0;
  bool gateOpen_ = false;
  bool gateReached_ = false;
};

}  // namespace tvrflts::testing
