// Arbitrary bytes as the calibration's parameter text: loaded, read for two
// frame widths, judged solvable or not, and each searched level's
// candidates and score table made. Nothing may crash, throw or grow without
// bound; what was read must be within the limits the reader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "libs/autocalib/CalibParams.h"
#include "libs/autocalib/CalibSearch.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Levels asking for more candidates than this are read but not listed.
constexpr double kListedCandidates = 20000;

double Candidates(const hlx::autocalib::CalibParams& p, int j, int l) {
  double n = 1.0;
  for (const auto* r : {&p.leftRanges[j][l], &p.rightRanges[j][l]}) {
    for (const auto* a : {&r->offsetX, &r->offsetY, &r->pan, &r->tilt, &r->roll}) n *= a->div > 0 ? a->div : 0;
  }
  return n * 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hlx::autocalib;
  // A parameter text always holds a line end, so no input names a file.
  const char* bytes = reinterpret_cast<const char*>(data);
  std::string text(bytes, ::strnlen(bytes, size));
  text += '\n';
  const fpu::ParamDocument document = LoadCalibYaml(text.c_str());
  for (const int width : {7680, 64}) {
    auto p = std::make_unique<CalibParams>();
    if (!ReadCalibParams(*p, document, width)) continue;
    Check(p->retryCount >= 0 && p->retryCount <= kMaxSearchLevels);
    Check(p->scoreTblSize >= 1 && p->scoreTblSize <= kMaxScoreTable);
    for (const int32_t k : p->knn) Check(k >= 0 && k <= kMaxSeeds);
    IsSolvable(*p);
    CalibCandidate seeds[kMaxSeeds];
    for (int j = 0; j <= p->retryCount; ++j) {
      Check(p->blocks[j].numLevels >= 0 && p->blocks[j].numLevels <= kMaxSearchLevels);
      for (int l = 0; l < p->blocks[j].numLevels; ++l) {
        Check(Candidates(*p, j, l) <= 3 * kMaxLevelCandidates);
        BuildScoreTable(*p, j, l);
        if (Candidates(*p, j, l) <= kListedCandidates) {
          Check(MakeLevelCandidates(*p, j, l, seeds).size() <= Candidates(*p, j, l));
        }
      }
    }
  }
  return 0;
}
