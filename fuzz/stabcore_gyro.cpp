// Arbitrary bytes as the motion merger's two gyro files: as a text table and
// as a per-frame metadata file, each merged into gyro motion and run through
// a few key intervals and a sync-frame search. Nothing may crash, hang or
// grow without bound.
#include <cstdint>
#include <string_view>
#include <vector>

#include "libs/stabcore/GyroFiles.h"
#include "libs/stabcore/MotionMerger.h"

namespace {

void Merge(const std::vector<gorvin::Triple>& samples, int perFrame) {
  gorvin::MotionMerger merger;
  gorvin::MergerParams params;
  params.timed_meta_per_frame = perFrame;
  if (merger.setup(params, 30000.0 / 1001.0, 1) != 0) return;
  const int frames = merger.mergeMotions(samples.data(), static_cast<int>(samples.size()));
  const gorvin::Triple candidates[] = {{0.01, -0.02, 0.003}, {0.5, 0.1, -0.2}};
  int count = 1;
  for (int frame = 1; frame <= frames + 1; frame += merger.params().img_motion_span) {
    merger.setImgMotion(frame, candidates, count);
    count = 3 - count;
  }
  int sync = 0;
  merger.findSyncFrame(frames / 2, &sync, 0);
  merger.findSyncFrame(frames / 2, &sync, 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::vector<gorvin::Triple> rates;
  gorvin::parseGyroTable(bytes, rates);
  Merge(rates, 20);

  const std::vector<tu::FrameMetadataRecord> records = gorvin::parseFrameMetadata(bytes);
  const int perFrame = gorvin::mostFrequentSampleCount(records);
  if (perFrame > 0) {
    const gorvin::MergerParams defaults;
    Merge(gorvin::alignedGyroSamples(records, perFrame, 30000.0 / 1001.0, defaults), perFrame);
  }
  return 0;
}
