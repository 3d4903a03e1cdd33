// Arbitrary bytes as the parameter text of a keypoint engine, then the
// whole engine on small frames: set-up, detection of two textured frames,
// conversion, matching with both flag values and both parameter sets, and
// the copy-out. Whatever the text says, nothing may crash, read or write
// outside its lists, or give records that name keypoints the sets do not
// hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libs/kpmatch/KpEngine.h"
#include "libs/kpmatch/tests/KpTestImages.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr int kWidth = 96;
constexpr int kHeight = 64;

void Convert(const float* xy, void* converted, void*) { std::memcpy(converted, xy, 2 * sizeof(float)); }

bool EveryOther(const void* a, const void*, void*, const int32_t* cell) {
  return (*cell & 1) == 0 || static_cast<const uint8_t*>(a)[0] != 0;
}

void CheckRecords(MatchSetHandle* matches, KeypointSetHandle* first, KeypointSetHandle* second, int count) {
  const int n = fpu::engine::matchRecords(matches, nullptr, 0, 0);
  Check(n == count && n >= 0);
  std::vector<fpu::MatchRecord> records(static_cast<size_t>(n) + 1);
  Check(fpu::engine::matchRecords(matches, records.data(), n + 1, sizeof(fpu::MatchRecord)) == n);
  for (int i = 0; i < n; ++i) {
    const fpu::MatchRecord& r = records[static_cast<size_t>(i)];
    const int16_t a[2] = {static_cast<int16_t>(r.cellA), static_cast<int16_t>(r.slotA)};
    const int16_t b[2] = {static_cast<int16_t>(r.cellB), static_cast<int16_t>(r.slotB)};
    const bof_point pa = fpu::engine::keypointPoint(first, a);
    const bof_point pb = fpu::engine::keypointPoint(second, b);
    Check(std::memcmp(&pa.x, &r.xA, sizeof(float)) == 0 && std::memcmp(&pb.y, &r.yB, sizeof(float)) == 0);
    Check(r.reliable == 0 || r.reliable == 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const zve::XMatM frames[3] = {fpu::test::Texture(kWidth, kHeight), fpu::test::Texture(kWidth, kHeight, 3, -2),
                                       fpu::test::LinearTexture(kWidth, kHeight, 5, 1)};
  // A parameter text always holds a line end; without one a short input
  // ending in ".yml" would be opened as a file of this machine.
  const char* bytes = reinterpret_cast<const char*>(data);
  std::string text(bytes, ::strnlen(bytes, size));
  text += '\n';
  KeypointEngineHandle* engine = fpu::engine::create(text.c_str(), kWidth, kHeight, 0, 1);
  if (engine == nullptr) return 0;
  // Texts that ask for millions of slots are fine but make the run slow.
  if (fpu::engine::setup(engine) != 0 || engine->grid.maxNumKpsInFrame() > 20000) {
    fpu::engine::release(engine);
    return 0;
  }
  KeypointSetHandle* sets[2] = {fpu::engine::createKeypoints(engine), fpu::engine::createKeypoints(engine)};
  MatchSetHandle* matches[2] = {fpu::engine::createMatches(engine, 0), fpu::engine::createMatches(engine, 1)};
  Check(sets[0] != nullptr && sets[1] != nullptr && matches[0] != nullptr && matches[1] != nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    KeypointSetHandle* current = sets[frame & 1];
    KeypointSetHandle* previous = sets[(frame + 1) & 1];
    zve::XMatM& image = const_cast<zve::XMatM&>(frames[frame]);
    const fpu::KeypointImageView view{image.data(), image.rows(), image.cols(), image.type(), image.step(true)};
    const int found = fpu::engine::detect(current, &view);
    Check(found >= 0 && found <= engine->grid.maxNumKpsInFrame());
    fpu::engine::convert(current, Convert, nullptr);
    if (frame == 0) continue;
    for (int set = 0; set < 2; ++set) {
      const int n = fpu::engine::match(previous, current, matches[set], frame - 1, set == 0 ? nullptr : EveryOther,
                                       nullptr);
      CheckRecords(matches[set], previous, current, n);
      int32_t reliable = -1;
      Check(fpu::engine::getInfo(engine, "rel_match_count", &reliable, sizeof reliable, 2) == 0);
      Check(reliable >= 0 && reliable <= n);
    }
  }
  fpu::engine::moveKeypoints(sets[0], sets[1]);
  Check(fpu::engine::match(sets[0], sets[1], matches[0], 1, nullptr, nullptr) == 0);
  fpu::engine::copyKeypoints(sets[1], sets[0]);
  fpu::engine::releaseMatches(matches[1]);
  fpu::engine::releaseMatches(matches[0]);
  fpu::engine::releaseKeypoints(sets[1]);
  fpu::engine::releaseKeypoints(sets[0]);
  fpu::engine::release(engine);
  return 0;
}
