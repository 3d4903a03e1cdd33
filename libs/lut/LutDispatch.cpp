/*
 * Picks the kernel set for the running processor and reports each core's output bit depth. A
 * forced level, if set, replaces the detected one, but KernelsFor still lowers it to what the
 * processor supports.
 */
#include <atomic>

#include "libs/lut/LutKernels.h"

namespace hlx::lut {
namespace {

// Negative means no level is forced.
std::atomic<int> g_forced{-1};

SimdLevel DetectLevel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return SimdLevel::Avx2;
  if (__builtin_cpu_supports("sse4.1")) return SimdLevel::Sse41;
  return SimdLevel::Scalar;
}

}  // namespace

int CoreBits(CoreId id) {
  switch (id) {
    case CoreId::Plain8:
    case CoreId::Range8:
    case CoreId::Lut8:
    case CoreId::FullCoverage:
    case CoreId::L1:
    case CoreId::L2:
      return 8;
    case CoreId::A1:
    case CoreId::A2:
    case CoreId::A3:
    case CoreId::A4:
    case CoreId::D1:
    case CoreId::D2:
    case CoreId::D3:
      return 10;
    // B, C and E cores give 12-bit codes; E3, for one, clamps to 4095.
    default:
      return 12;
  }
}

SimdLevel BestSimdLevel() {
  static const SimdLevel level = DetectLevel();
  return level;
}

const KernelSet& KernelsFor(SimdLevel level) {
  // Relies on SimdLevel values rising with capability: Avx2 forced on an SSE4.1 processor yields
  // kSse41Kernels.
  if (static_cast<int>(level) > static_cast<int>(BestSimdLevel())) level = BestSimdLevel();
  switch (level) {
    case SimdLevel::Avx2: return kAvx2Kernels;
    case SimdLevel::Sse41: return kSse41Kernels;
    default: return kScalarKernels;
  }
}

const KernelSet& ActiveKernels() {
  // A single load, so the test and the cast see the same value.
  int forced = g_forced.load(std::memory_order_relaxed);
  return KernelsFor(forced < 0 ? BestSimdLevel() : static_cast<SimdLevel>(forced));
}

void ForceSimdLevel(SimdLevel level) { g_forced.store(static_cast<int>(level), std::memory_order_relaxed); }
void ClearForcedSimdLevel() { g_forced.store(-1, std::memory_order_relaxed); }

}  // namespace hlx::lut
