#pragma once
// The upscaler's internal errors: a text of the form "<file>:<line>: <what>"
// that travels as an exception up to the exported functions, which turn it
// into a false or null result.
#include <stdexcept>
#include <string>

class HLXDLError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "<file name>:<line>: <what>", the file name without its folders.
std::string HLXDLErrorText(const char* file, int line, const std::string& what);

[[noreturn]] void HLXDLRaise(const char* file, int line, const std::string& what);
// Raises with the CUDA runtime's text for a non-zero code.
void HLXDLCheckCuda(int code, const char* file, int line);

#define HLX_DL_RAISE(what) HLXDLRaise(__FILE__, __LINE__, (what))
#define HLX_CUDA_CHECK(call) HLXDLCheckCuda((call), __FILE__, __LINE__)
