#pragma once
// Helpers shared by the exported functions.
#include <cstdint>

#include "libs/lut/LutHandle.h"
#include "libs/lut/LutKernels.h"
#include "libs/lut/PNXLUTUtil.h"

namespace hlx::lut {

inline LutHandle* AsHandle(void* h) { return static_cast<LutHandle*>(h); }

// Runs an entry point's body; nothing it throws leaves the library.
template <class Fn>
uint32_t Shielded(Fn&& fn) noexcept {
  try {
    return fn();
  } catch (...) {
    return PNXLUT_E_NOT_READY;
  }
}

// Components and their order for an output layout (1 B,G,R,A; 4 R,G,B;
// 5 B,G,R). False for any other layout.
inline bool LayoutPack(uint32_t layout, RowPack& p) {
  switch (layout) {
    case 1:
      p.components = 4;
      p.order[0] = 2, p.order[1] = 1, p.order[2] = 0;
      return true;
    case 4:
      p.components = 3;
      p.order[0] = 0, p.order[1] = 1, p.order[2] = 2;
      return true;
    case 5:
      p.components = 3;
      p.order[0] = 2, p.order[1] = 1, p.order[2] = 0;
      return true;
    default:
      return false;
  }
}

// The 8-bit table core the handle's switches ask for, or a status.
uint32_t Core8ForHandle(const LutHandle& h, bool lut, RowCore& core);

// The colour pipeline of the 10-bit entry points for the handle's settings.
uint32_t Pipeline10ForHandle(const LutHandle& h, RowCore& core);

}  // namespace hlx::lut
