// The stabilisation library's option reader on arbitrary parameter files:
// the first byte picks how the file is named on the argument list ("-param"
// or "-args") and its extension, the rest is the file. Both section readers
// run over it, then the core's optimisation-list reader and every kind of
// value lookup. Built with HLX_STAB_WRITE_SEEDS it writes the seed corpus
// instead: the parameter texts the program writes for each kind of run.
#ifdef HLX_STAB_WRITE_SEEDS

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "libs/optra/stabcreator/StabParamTexts.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  using hlx::optra::StabTextKind;
  fs::create_directories(argv[1]);
  const fs::path folder(argv[1]);
  const struct {
    StabTextKind kind;
    const char* name;
  } kinds[] = {{StabTextKind::A, "a"}, {StabTextKind::B, "b"}, {StabTextKind::C, "c"},
               {StabTextKind::H2, "h2"}, {StabTextKind::H3, "h3"}};
  for (const auto& k : kinds) {
    // Byte 0: "-param" with ".yml".
    const std::string text = hlx::optra::StabParamText(k.kind, "0.0000152");
    std::ofstream(folder / (std::string("param_") + k.name), std::ios::binary) << '\0' << text;
  }
  // "-args" with a key/value text of the same section.
  std::ofstream(folder / "args_kv", std::ios::binary)
      << '\x03' << "[gorvin_stab]\r\nmode = 2\r\ngyro_motion = 1\r\nopt_count = 1\r\n";
  return 0;
}

#else

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/stabcore/StabCtrlParams.h"
#include "libs/stabparam/StabOptions.h"
#include "fuzz/ScratchFolder.h"

// Answers land here so that no read is optimised away.
std::uint64_t g_stabFuzzSink = 0;

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = hlx_fuzz::MakeScratchFolder("stab_options_fuzz");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const kExtensions[] = {".yml", ".yaml", ".txt", ".ini"};
  const bool args = (data[0] & 1) != 0;
  const fs::path path = Folder() / (std::string("params") + kExtensions[(data[0] >> 1) & 3]);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(data + 1, 1, size - 1, f) == size - 1;
  std::fclose(f);
  if (!written) return 0;
  const std::vector<std::string> list = {"HLXStabDLL2", args ? "-args" : "-param", path.string()};

  hlx::stab::StabOptionParser control(list);
  gorvin::StabCtrlParams params;
  std::string paramPath;
  g_stabFuzzSink += static_cast<std::uint64_t>(hlx::stab::readStabCtrlParams(control, params, paramPath, read_opt_info));
  g_stabFuzzSink += static_cast<std::uint64_t>(params.opt_count + params.opt2_count);

  hlx::stab::StabOptionParser merger(list);
  gorvin::MotionMergerParams mergerParams;
  g_stabFuzzSink += static_cast<std::uint64_t>(hlx::stab::readMergerParams(merger, mergerParams, paramPath));

  for (const auto& [key, value] : merger.options()) {
    std::int64_t integer = 0;
    double real = 0;
    g_stabFuzzSink += hlx::stab::ParseInteger(value, integer) ? static_cast<std::uint64_t>(integer) : 0;
    g_stabFuzzSink += hlx::stab::ParseReal(value, real) ? 1 : 0;
    double triple[3] = {0, 0, 0};
    std::int32_t ints[3] = {0, 0, 0};
    merger.readRealTriple({key.c_str()}, triple, true);
    merger.readIntTriple({key.c_str()}, ints);
    g_stabFuzzSink += static_cast<std::uint64_t>(ints[0] + ints[1] + ints[2]);
  }
  gorvin::StabCtrlParams listOnly;
  g_stabFuzzSink += static_cast<std::uint64_t>(read_opt_info(path.c_str(), listOnly) + listOnly.opt_long_count);
  return 0;
}

#endif
