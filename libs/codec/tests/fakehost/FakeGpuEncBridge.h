#pragma once
// A scripted GPU encoder host for the codec library's tests: what it answers
// and what it was asked live in one shared record that the test reaches
// through the module's FakeGpuEncBridgeState entry point.
#include <atomic>
#include <cstdint>

#include "outside/gpuencbridge/GpuEncBridge.h"

namespace fakehost {

inline constexpr int kMaxGpus = 4;
inline constexpr int kCapabilityCount = 64;

struct Gpu {
  char name[400];
  bool hevcQueryOk;
  bool hevc;
  bool answered[kCapabilityCount];
  std::int32_t capability[kCapabilityCount];
  bool formatCountOk;
  std::int32_t formatCount;
  bool formatsOk;
  std::int32_t formats[8];
};

struct Call {
  std::uint64_t words[4];
};

struct State {
  // Answers.
  std::int32_t gpuCount;
  int beginResult;
  Gpu gpus[kMaxGpus];
  bool presetResult;
  std::uint32_t presetGopLength;     // written at the GOP offset by the preset
  int openResult;
  int encodeResult;
  int endStreamResult;
  int surfaceResult;                 // of the five surface operations
  std::int32_t lockFormat;
  // Records.
  std::atomic<int> created;
  std::atomic<int> freed;
  int enumerations;
  int presetCalls;
  std::int32_t presetMode;
  std::uint8_t atPreset[gpuenc::kConfigSize];
  int openCalls;
  std::uint32_t openGpu, openWidth, openHeight;
  std::int32_t openFormat;
  std::uint8_t atOpen[gpuenc::kConfigSize];
  gpuenc::OutputCallback callback;
  void* context;
  std::atomic<int> encodeCalls;
  Call encode;
  int endStreamCalls;
  Call endStream;
  int closeCalls;
  int surfaceOp;                     // 15 to 19 as the host's operations count, 12 acquire, 20 lock
  Call surface;
};

// Clears the record and gives every GPU a full, usable set of answers
// (FakeGpuEncBridgeReset in the module).
void Reset(State& state);

}  // namespace fakehost

extern "C" {
using FakeGpuEncBridgeStateFn = fakehost::State* (*)();
using FakeGpuEncBridgeResetFn = void (*)();
}
