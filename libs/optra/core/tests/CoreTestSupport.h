#pragma once
// A clip source for the core's tests: what the information manager and the
// metadata library would say about a clip, set by the test.
#include <cstring>
#include <optional>
#include <string>

#include "libs/optra/core/HLXOptraCore.h"

namespace hlx::optra::test {

class FakeClipSource final : public HLXOptraClipSource {
 public:
  // A still of width x height, analysed, with the lens and model given.
  FakeClipSource(std::uint32_t lensId, std::uint32_t width = 128, std::uint32_t height = 64,
                 std::uint32_t model = kModelA) {
    facts.analysed = true;
    facts.common.fileKind = 0x4A504547;  // 'JPEG'
    facts.common.lensId = lensId;
    facts.common.modelId = model;
    facts.analysis[0] = 1;
    facts.analysis[2] = width;
    facts.analysis[3] = height;
  }

  void Analyse(const std::u16string&, HLXOptraClipFacts& out) override {
    ++analyseCalls;
    out = facts;
  }
  bool LoadLensMetadata(const std::u16string&, bool, OPTRA_T& record) override {
    std::memset(&record, 0, sizeof record);
    if (!metadata) return false;
    record = *metadata;
    return true;
  }
  // The sensor area behind the image, in nanometres: a 2:1 image 36 mm wide
  // holds both image circles of the built-in lens models.
  static bool FakeAOV(EModelID, ELensID, std::uint32_t width, std::uint32_t height, HLXCameraLensInfo::EImageType,
                      std::uint32_t, std::uint32_t, double& aovWidth, double& aovHeight) {
    const double perPixel = width != 0 ? 36e6 / width : 0.0;
    aovWidth = width * perPixel;
    aovHeight = height * perPixel;
    return width != 0 && height != 0;
  }
  AOVSizeFunction AOVSize() override { return FakeAOV; }

  HLXOptraClipFacts facts;
  std::optional<OPTRA_T> metadata;
  int analyseCalls = 0;
};

// A lens record that the image-size defaults would make for the clip.
inline OPTRA_T DefaultRecordFor(FakeClipSource& source) {
  DefaultLensClip clip;
  OPTRA_T record{};
  DescribeDefaultLensClip(source.facts.common, source.facts.video, source.facts.analysis, clip);
  if (source.facts.common.lensId == kLens101)
    MakeDefaultSingleLensParams(clip, 0, FakeClipSource::FakeAOV, record);
  else
    MakeDefaultLensParams(clip, FakeClipSource::FakeAOV, record);
  return record;
}

}  // namespace hlx::optra::test
