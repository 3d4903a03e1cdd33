/*
 * Builds the error text, throws it, and turns failed CUDA codes into the same exception.
 */
#include "libs/dlupscale/kernels/HLXDLError.h"

#include <cstring>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"

std::string HLXDLErrorText(const char* file, int line, const std::string& what) {
  const char* slash = std::strrchr(file, '/');
  return std::string(slash ? slash + 1 : file) + ":" + std::to_string(line) + ": " + what;
}

void HLXDLRaise(const char* file, int line, const std::string& what) {
  throw HLXDLError(HLXDLErrorText(file, line, what));
}

void HLXDLCheckCuda(int code, const char* file, int line) {
  if (code == kHLXCudaSuccess) return;
  const char* text = HLXActiveCudaRuntime().errorString(code);
  HLXDLRaise(file, line, text ? text : "unknown error");
}
