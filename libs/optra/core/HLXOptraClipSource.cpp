// The clip facts and lens metadata from the information manager library and
// the metadata library front end.
#include <memory>

#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/optra/core/HLXOptraCore.h"

namespace hlx::optra {

namespace {

// Answers the transform core's questions about a clip by handing them to the information manager
// and the metadata front end. Analyse copies what it learns into a facts record owned by the
// caller, while the other two methods pass straight through. The class holds no state of its own,
// so one shared instance can serve each core that is constructed without a source.
class ManagerClipSource final : public HLXOptraClipSource {
 public:
  void Analyse(const std::u16string& mediaPath, HLXOptraClipFacts& facts) override {
    std::unique_ptr<HLXInformationManager4> manager(HLXInformationManagerDLL::CreateManager4(mediaPath.c_str()));
    // On any of these failures the facts stay as the caller passed them, so analysed is what tells
    // whether the rest counts.
    if (!manager || !manager->Analyze() || !manager->IsSupportedFile()) return;
    facts.analysed = true;
    manager->GetBasicCommonInfo(facts.common);
    manager->GetBasicVideoInfo(facts.video);
    // A still's size, as the image-size defaults take it.
    BasicImageInfo image;
    manager->GetBasicImageInfo(image);
    if (image.valid != 0 && image.width != 0 && image.height != 0) {
      facts.analysis[0] = 1;
      facts.analysis[2] = image.width;
      facts.analysis[3] = image.height;
    }
    facts.canStabilise[0] = manager->CanStabilize(1);
    facts.canStabilise[1] = manager->CanStabilize(2);
    std::int16_t first = 0;
    std::uint16_t second = 0;
    if (manager->GetMakerNotePair(first, second)) {
      facts.hasLensPosition = true;
      facts.lensPosition[0] = static_cast<std::uint16_t>(first);
      facts.lensPosition[1] = second;
    }
  }

  bool LoadLensMetadata(const std::u16string& mediaPath, bool check, OPTRA_T& record) override {
    return PNXMXKManagerDLL::LoadGorvinLensMetadata(mediaPath.c_str(), check, &record);
  }

  AOVSizeFunction AOVSize() override { return HLXInformationManagerDLL::GetAOVSizeFromImageSize; }
};

}  // namespace

HLXOptraClipSource& DefaultOptraClipSource() {
  static ManagerClipSource source;
  return source;
}

}  // namespace hlx::optra
