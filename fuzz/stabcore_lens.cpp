// Arbitrary bytes as a lens parameter file loaded into the lens model, plain
// and unscrambled as a ".pin" file would be; a model that loads is turned
// back into its section text. Nothing may crash, hang or grow without bound.
#include "libs/optra/params/ParamScramble.h"
#include "libs/stabcore/LensParams.h"

#include <cstdint>
#include <string>

namespace {

void RunOne(std::string_view text, const hlx::optra::ConsoleSink& console) {
  gorvin::STEREO_FISHEYE_T model;
  if (!gorvin::loadLensText(model, text, gorvin::kLensSectionName, console)) return;
  if (auto record = gorvin::recordFromModel(model)) (void)record->text(gorvin::kLensSectionName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const hlx::optra::ConsoleSink silent = hlx::optra::ConsoleSink::Silent();
  std::string text(reinterpret_cast<const char*>(data), size);
  RunOne(text, silent);
  hlx::optra::ScrambleParamBytes(text.data(), text.size());
  RunOne(text, silent);
  return 0;
}
