// Arbitrary bytes as a lens parameter file: plain, and unscrambled as a
// ".pin" file would be. Whatever the engine makes of them is read as an OPTRA
// section and written back; nothing may crash, hang or grow without bound.
#include "libs/optra/params/OptraParams.h"
#include "libs/optra/params/ParamFileWriter.h"
#include "libs/optra/params/ParamScramble.h"
#include "libs/optra/params/ParamScript.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using namespace hlx::optra;

int NullFd() {
  static const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

void RunOne(std::string_view text, const ConsoleSink& console) {
  ParamStore store;
  store.console = console;
  ParamTokenList tokens = TokenizeParamText(text, console);
  RunParamScript(store, tokens);
  tokens.Release();
  OPTRA_T record;
  std::memset(&record, 0, sizeof record);
  if (ReadOptraSection(record, store)) WriteOptraSection(record, NullFd(), console);
  FreeParamStore(store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ConsoleSink silent = ConsoleSink::Silent();
  std::string text(reinterpret_cast<const char*>(data), size);
  RunOne(text, silent);
  ScrambleParamBytes(text.data(), text.size());
  RunOne(text, silent);
  return 0;
}
