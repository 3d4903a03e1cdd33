// halvista-demo-clips [FOLDER]: makes the folder of sample clips once (by
// default "Halvista demo clips" in the user's documents folder) and prints
// its path, for `scripts/run --demo` to start the program on.
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/demo/DemoFolder.h"

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [FOLDER]\n", argv[0]);
    return 2;
  }
  const std::string folder = argc == 2 ? std::string(argv[1]) : hlx::testdemo::DefaultDemoFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "halvista-demo-clips: no home folder to keep the sample clips in (HOME is not set)\n");
    return 1;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    std::fprintf(stderr, "Making the sample clips in %s (once; it takes a minute)...\n", folder.c_str());
  std::string error;
  if (!hlx::testdemo::EnsureDemoFolder(folder, &error)) {
    std::fprintf(stderr, "halvista-demo-clips: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", folder.c_str());
  return 0;
}
