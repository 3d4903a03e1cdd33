#pragma once
// What the targets' set-up (LLVMFuzzerInitialize) shares: the libraries the
// program loads by path, as built for fuzzing, and a set-up that fails
// ending the run, so that a target whose core is missing cannot pass its
// corpus while reaching none of it.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace hlx_fuzz {

#ifdef HLX_FUZZ_OUTSIDE_DIR
// lib<name>.so, built with the targets' instrumentation (fuzz/CMakeLists.txt).
inline std::filesystem::path OutsideLibrary(const char* name) {
  return std::filesystem::path(HLX_FUZZ_OUTSIDE_DIR) / (std::string("lib") + name + ".so");
}
#endif

// Aborts with `what` when a set-up step failed.
inline void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz target set-up failed: %s\n", what);
  std::abort();
}

}  // namespace hlx_fuzz
