// The installer's registration step: loads an in-process server library by
// its absolute path and calls its DllRegisterServer, which records the
// library's classes in the current user's settings.
//
//   RegisterComServer /absolute/path/libName.so
//
// Exit status 0 on success, 2 for a wrong command line, 3 when the library
// cannot be loaded or has no DllRegisterServer, 4 when the library's own
// registration fails (its result is printed).
#include <cstdio>
#include <string>

#include "platform/com/Results.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

using RegisterFunction = hlx::com::HRESULT (*)();

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] != '/') {
    std::fprintf(stderr, "usage: %s /absolute/path/of/the/library.so\n", argc > 0 ? argv[0] : "RegisterComServer");
    return 2;
  }
  const std::string path = argv[1];
  hlx::dynlib::Library library;
  if (!library.Open(path)) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), library.LastError().c_str());
    return 3;
  }
  const auto registerServer = library.Function<RegisterFunction>("DllRegisterServer");
  if (!registerServer) {
    std::fprintf(stderr, "%s has no DllRegisterServer\n", path.c_str());
    return 3;
  }
  const hlx::com::HRESULT hr = registerServer();
  if (hlx::com::FAILED(hr)) {
    std::fprintf(stderr, "registering %s failed: 0x%08X\n", path.c_str(), static_cast<unsigned>(hr));
    return 4;
  }
  // The server's libraries made process-lifetime tables at load; closing it
  // before exit would run their destructors twice in some libraries.
  library.KeepLoaded();
  std::printf("registered %s\n", path.c_str());
  return 0;
}
