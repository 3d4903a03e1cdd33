// A multiplexer whose thread the system refuses is not made: handed out, it
// would never take a frame and the export would never end. What it had
// opened goes with it: no working folder or file in the output folder, no
// track or sound file in the work folder.
#include <algorithm>

#include "app/export/VRDPXExportMultiplexer.h"
#include "app/export/tests/mux/MP4ExportFixture.h"
#include "app/moviekit/tests/ThreadRefusal.h"
#include "platform/fs/WorkFolder.h"

namespace {
namespace multiplexer_thread_refused_test {

using namespace mp4test;
using threadrefusal::Made;
namespace fs = std::filesystem;

const auto* const g_core = ::testing::AddGlobalTestEnvironment(new MetadataCore);

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

struct MuxCase {
  const char* name;
  std::int32_t formatCode;
  bool (*create)(const CUSharedPtr<VRExportMultiplexerInitParam>& p);
};
void PrintTo(const MuxCase& c, std::ostream* out) { *out << c.name; }

// The video writer converts colours on workers of its own when more than
// one processor is usable; on one it has none.
bool MakeMP4(const CUSharedPtr<VRExportMultiplexerInitParam>& p) {
  threadrefusal::UseOneProcessor();
  return static_cast<bool>(RUDA4ExportMultiplexer::Create(p));
}
bool MakeDPX(const CUSharedPtr<VRExportMultiplexerInitParam>& p) {
  return static_cast<bool>(VRDPXExportMultiplexer::Create(p));
}

class MultiplexerWithoutThread : public MP4Export, public ::testing::WithParamInterface<MuxCase> {};

TEST_P(MultiplexerWithoutThread, IsNotMadeAndLeavesNothing) {
  CUSharedPtr<VRExportMultiplexerInitParam> p = Parameters(0, 9);
  p->format = GetExportFormatTraits(GetParam().formatCode);
  const auto create = GetParam().create;
  const std::string output = root;
  threadrefusal::ExpectRefused([&] {
    std::string work;
    if (!hlx::fs::GetLargeWorkFolder(work)) return Made::kLeftBehind;
    const std::vector<std::string> before = Entries(work);
    if (create(p)) return Made::kYes;
    return Entries(output).empty() && Entries(work) == before ? Made::kNo : Made::kLeftBehind;
  }, output);
}

INSTANTIATE_TEST_SUITE_P(Formats, MultiplexerWithoutThread,
                         ::testing::Values(MuxCase{"MP4", 2, &MakeMP4}, MuxCase{"DPX", 0, &MakeDPX}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace multiplexer_thread_refused_test
}  // namespace
