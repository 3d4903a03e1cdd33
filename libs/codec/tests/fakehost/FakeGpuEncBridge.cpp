// The scripted host module (see FakeGpuEncBridge.h). Built twice: once
// complete, once without FreeGpuEncBridge.
#include "libs/codec/tests/fakehost/FakeGpuEncBridge.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/hlx_export.h"

namespace fakehost {

namespace {

// The one record behind every bridge in this module. It outlives them, so a test can still read
// freed after the last is deleted. Until Reset runs it is all zero: gpuCount is 0 and the per-GPU
// queries refuse.
State g_state;

// Widens a pointer to 64 bits, so that addresses and numbers fit the same Call words.
std::uint64_t Word(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Holds no state of its own: answers are read from g_state and arguments are written there, so
// several bridges share one script and overwrite each other's last call.
class FakeBridge final : public gpuenc::Bridge {
 public:
  FakeBridge() { ++g_state.created; }
  ~FakeBridge() override { ++g_state.freed; }

  // Reports the scripted number uncapped, while Valid also stops at kMaxGpus: with gpuCount 6,
  // GPUs 4 and 5 are counted but refuse queries.
  int GetGpuCount(std::int32_t* count) override {
    *count = g_state.gpuCount;
    return 0;
  }
  int BeginEnumeration() override {
    ++g_state.enumerations;
    return g_state.beginResult;
  }
  void EndEnumeration() override {}
  void GetGpuName(std::int32_t gpu, char* buffer, std::uint32_t capacity) override {
    // Zero capacity must be ruled out first, because capacity - 1 is unsigned and would wrap. An
    // invalid GPU leaves the buffer untouched.
    if (!Valid(gpu) || capacity == 0) return;
    // Cuts the name to leave room for the terminator: capacity 5 turns "Fake GPU" into "Fake".
    const std::size_t length = std::min<std::size_t>(std::strlen(g_state.gpus[gpu].name), capacity - 1);
    std::memcpy(buffer, g_state.gpus[gpu].name, length);
    buffer[length] = '\0';
  }
  bool GetCapability(std::int32_t gpu, std::int32_t, std::int32_t capability, std::int32_t* value) override {
    // The checks run left to right, so both indexes are known to be in range before the arrays are
    // read. On refusal, value is not written.
    if (!Valid(gpu) || capability < 0 || capability >= kCapabilityCount || !g_state.gpus[gpu].answered[capability]) {
      return false;
    }
    *value = g_state.gpus[gpu].capability[capability];
    return true;
  }
  bool GetInputFormatCount(std::int32_t gpu, std::int32_t, std::int32_t* count) override {
    if (!Valid(gpu) || !g_state.gpus[gpu].formatCountOk) return false;
    *count = g_state.gpus[gpu].formatCount;
    return true;
  }
  bool GetInputFormats(std::int32_t gpu, std::int32_t, std::int32_t count, std::int32_t* formats) override {
    if (!Valid(gpu) || !g_state.gpus[gpu].formatsOk) return false;
    // The caller's count decides, not formatCount, capped at the size of the array. Asked for 10,
    // it writes 8, leaves the rest alone and still returns true.
    const std::int32_t n = std::min<std::int32_t>(count, 8);
    for (std::int32_t i = 0; i < n; ++i) formats[i] = g_state.gpus[gpu].formats[i];
    return true;
  }
  bool IsHevcSupported(std::int32_t gpu, bool* supported) override {
    if (!Valid(gpu) || !g_state.gpus[gpu].hevcQueryOk) return false;
    *supported = g_state.gpus[gpu].hevc;
    return true;
  }
  bool LoadPreset(std::int32_t mode, void* config) override {
    ++g_state.presetCalls;
    g_state.presetMode = mode;
    // Taken before the GOP length is written, so atPreset shows the config as the caller passed
    // it. config must hold at least kConfigSize bytes.
    std::memcpy(g_state.atPreset, config, gpuenc::kConfigSize);
    // A scripted failure is still counted and recorded, but leaves the caller's config unchanged.
    if (!g_state.presetResult) return false;
    auto* record = static_cast<std::uint8_t*>(config);
    std::memcpy(record + gpuenc::cfg::kGopLength, &g_state.presetGopLength, 4);
    return true;
  }
  int OpenEncoder(std::uint32_t gpu, std::uint32_t width, std::uint32_t height, std::int32_t inputFormat,
                  const void* config, gpuenc::OutputCallback callback, void* context) override {
    ++g_state.openCalls;
    g_state.openGpu = gpu;
    g_state.openWidth = width;
    g_state.openHeight = height;
    g_state.openFormat = inputFormat;
    // A copy, so later changes to the caller's config do not show. The callback and context below
    // are only stored; the fake never calls back by itself, and a test can do so through the
    // state.
    std::memcpy(g_state.atOpen, config, gpuenc::kConfigSize);
    g_state.callback = callback;
    g_state.context = context;
    return g_state.openResult;
  }
  int EncodePicture(const void* picture, std::int32_t count, std::int64_t a, std::int64_t b) override {
    ++g_state.encodeCalls;
    // Keeps only the latest call. A negative count is sign-extended, so -1 is stored as 64 one
    // bits.
    g_state.encode = {{Word(picture), static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(a),
                       static_cast<std::uint64_t>(b)}};
    return g_state.encodeResult;
  }
  void* AcquireSurface(std::uint32_t* pitch, std::uint32_t width, std::uint32_t height) override {
    Record(12, pitch, width, height);
    *pitch = 4096;
    // A recognisable non-null address, not pixel memory: it points at the record itself.
    // surfaceResult has no effect here.
    return &g_state;
  }
  int EndStream(bool withFrame, std::int64_t a, std::int64_t b) override {
    ++g_state.endStreamCalls;
    g_state.endStream = {{withFrame ? 1u : 0u, static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(b), 0}};
    return g_state.endStreamResult;
  }
  void CloseEncoder() override { ++g_state.closeCalls; }
  // These five only log their arguments and return surfaceResult; no memory is copied, allocated
  // or freed. CopyHostToDevice(d, s, 64) leaves surfaceOp 15 and the words d, s, 64, 0.
  int CopyHostToDevice(void* d, const void* s, std::uint64_t n) override { return Record(15, d, Word(s), n); }
  int CopyDeviceToDevice(void* d, const void* s, std::uint64_t n) override { return Record(16, d, Word(s), n); }
  int CopyDeviceToHost(void* d, const void* s, std::uint64_t n) override { return Record(17, d, Word(s), n); }
  // Records the address of the caller's pointer and does not write through it.
  int AllocateDeviceMemory(void** p, std::uint64_t n, std::uint64_t r) override { return Record(18, p, n, r); }
  int FreeDeviceMemory(void* p, std::uint64_t a, std::uint64_t b) override { return Record(19, p, a, b); }
  void* LockSurface(void* s, std::uint64_t a, std::uint64_t b, std::uint64_t c, std::int32_t* format,
                    std::uint64_t* pitch) override {
    g_state.surfaceOp = 20;
    // Filled in directly because Record takes three values and sets the fourth word to 0, whereas
    // this call has four to keep.
    g_state.surface = {{Word(s), a, b, c}};
    *format = g_state.lockFormat;
    *pitch = 4096;
    return s;
  }

 private:
  static bool Valid(std::int32_t gpu) { return gpu >= 0 && gpu < kMaxGpus && gpu < g_state.gpuCount; }
  static int Record(int op, const void* first, std::uint64_t second, std::uint64_t third) {
    g_state.surfaceOp = op;
    g_state.surface = {{Word(first), second, third, 0}};
    return g_state.surfaceResult;
  }
};

}  // namespace

// Assigns field by field because the atomic counters make State non-assignable as a whole. A field
// added to State needs a line here, or its value carries over into the next test.
void Reset(State& state) {
  state.gpuCount = 1;
  state.beginResult = 0;
  // Fills all kMaxGpus entries although gpuCount is 1, so a test that raises gpuCount to 3 gets
  // usable GPUs at once.
  for (Gpu& gpu : state.gpus) {
    gpu = Gpu{};
    std::strcpy(gpu.name, "Fake GPU");
    gpu.hevcQueryOk = true;
    gpu.hevc = true;
    const std::pair<int, std::int32_t> answers[] = {{gpuenc::kCapMaxBFrames, 4},
                                                    {gpuenc::kCapMaxWidth, 8192},
                                                    {gpuenc::kCapMaxHeight, 8192},
                                                    {gpuenc::kCapMaxMacroblocks, 262144},
                                                    {gpuenc::kCapMaxMacroblocksPerSecond, 983040},
                                                    {gpuenc::kCapMinWidth, 145},
                                                    {gpuenc::kCapMinHeight, 49}};
    // Capabilities outside this list stay unanswered after Gpu{}, so GetCapability returns false
    // for them.
    for (auto [cap, value] : answers) {
      gpu.answered[cap] = true;
      gpu.capability[cap] = value;
    }
    gpu.formatCountOk = true;
    gpu.formatCount = 2;
    gpu.formatsOk = true;
    gpu.formats[0] = gpuenc::kFormatNV12;
    gpu.formats[1] = gpuenc::kFormatYUV444_10;
  }
  state.presetResult = true;
  state.presetGopLength = 1;
  state.openResult = 0;
  state.encodeResult = 0;
  state.endStreamResult = 0;
  state.surfaceResult = 0;
  state.lockFormat = gpuenc::kFormatNV12;
  state.created = 0;
  state.freed = 0;
  state.enumerations = 0;
  state.presetCalls = 0;
  state.presetMode = 0;
  std::memset(state.atPreset, 0, sizeof state.atPreset);
  state.openCalls = 0;
  state.openGpu = state.openWidth = state.openHeight = 0;
  state.openFormat = 0;
  std::memset(state.atOpen, 0, sizeof state.atOpen);
  state.callback = nullptr;
  state.context = nullptr;
  state.encodeCalls = 0;
  state.encode = {};
  state.endStreamCalls = 0;
  state.endStream = {};
  state.closeCalls = 0;
  state.surfaceOp = 0;
  state.surface = {};
}

}  // namespace fakehost

// Returns null when memory runs out instead of letting an exception leave the C entry point.
HLX_EXTERN_C gpuenc::Bridge* CreateGpuEncBridge() { return new (std::nothrow) fakehost::FakeBridge(); }

#ifndef FAKE_HOST_WITHOUT_FREE
// Deletes through the base class's virtual destructor, so ~FakeBridge runs and adds to freed. Null
// does nothing.
HLX_EXTERN_C void FreeGpuEncBridge(gpuenc::Bridge* bridge) { delete bridge; }
#endif

HLX_EXTERN_C fakehost::State* FakeGpuEncBridgeState() { return &fakehost::g_state; }

// Clears the record only; existing bridges live on, and one deleted later counts in freed without
// a matching created.
HLX_EXTERN_C void FakeGpuEncBridgeReset() { fakehost::Reset(fakehost::g_state); }
