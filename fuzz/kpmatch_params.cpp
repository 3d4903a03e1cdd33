// Arbitrary bytes as a keypoint parameter text: loaded, then every section
// the engine reads is read for two image sizes and three parameter sets,
// with the per-level and string readers and the detector's own reading of
// its section (which draws the sampling chain). Nothing may crash, throw or
// grow without bound; what was read must be within the limits the readers
// promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/KpParams.h"
#include "libs/kpmatch/ParamDocument.h"
#include "libs/kpmatch/ParamReaders.h"
#include "libs/kpmatch/Veka.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadSections(const fpu::ParamDocument& doc, int width, int height) {
  fpu::Grid grid;
  grid.imageWidth = width;
  grid.imageHeight = height;
  if (grid.read(doc, 31 / 2 + 8, false)) {
    Check(grid.cellWidth() >= 1 && grid.cellHeight() >= 1);
    Check(grid.numHorzCell() >= 0 && grid.numVertCell() >= 0);
    Check(grid.maxNumDataInCell() >= 0);
    Check(grid.maxNumKpsInFrame() <= fpu::Grid::kMaxKpsInFrame);
    int index = -1;
    grid.cellOfPoint(grid.areaLeft(), grid.areaTop(), &index);
    grid.cellOfPoint(INT32_MIN, INT32_MAX, &index);
  }
  fpu::MatchingParams matching;
  matching.imageWidth = width;
  matching.imageHeight = height;
  fpu::ScoringParams scoring;
  scoring.kpsInCell = grid.maxNumDataInCell();
  fpu::CheckParams check;
  for (int set : {0, 1, -1}) {
    fpu::readMatching(matching, doc, set);
    Check(matching.k == 1 || matching.k == 2);
    Check(matching.outMode == 0 || matching.outMode == 2);
    fpu::readScoring(scoring, doc, set);
    Check(scoring.binWidth > 0 && (scoring.binWidth & (scoring.binWidth - 1)) == 0);
    Check(scoring.scoreMode >= 0 && scoring.scoreMode <= 12);
    fpu::readCheck(check, doc, fpu::sectionName("vdet", set));
  }

  const fpu::ParamNode veka = doc.section("VEKA");
  int32_t filters[20] = {};
  float thresholds[20] = {};
  fpu::readPerLevelInts(veka, "filter_type", filters, 20);
  fpu::readPerLevelFloats(veka, "fastThreshold", thresholds, 20);
  fpu::readPerLevelFloats(veka, "res_th", thresholds, 20);
  std::string seed;
  fpu::readStringValue(veka["rndSeedMake"], seed, "5489");
  fpu::readStringValue(veka["rndSeedSelect"], seed, "5489");
}

// The detector's own reading of its section, with the sampling chain it
// draws; a section it takes must give a chain it can describe with.
void ReadDetector(const fpu::ParamDocument& doc) {
  fpu::VEKA_Impl detector;
  if (!detector.read(doc.section("VEKA"))) return;
  Check(detector.nlevels >= 1 && detector.nlevels <= fpu::VEKA_Impl::kMaxLevels);
  Check(detector.chain().size() == static_cast<size_t>(2 * detector.descBytes() * 8 + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A parameter text always holds a line end; without one a short input
  // ending in ".yml" would be opened as a file of this machine.
  const char* bytes = reinterpret_cast<const char*>(data);
  std::string text(bytes, ::strnlen(bytes, size));  // the loader takes a C string
  text += '\n';
  fpu::ParamDocument doc;
  if (!doc.loadParameters(text.c_str())) return 0;
  ReadSections(doc, 1920, 1080);
  ReadSections(doc, 64, 16);
  ReadDetector(doc);
  return 0;
}
