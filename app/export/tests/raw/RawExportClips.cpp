/*
 * Plans one small dated clip with stereo sound and hands it to the clip writer, turning a failed
 * write into false and a message.
 */
#include "app/export/tests/raw/RawExportClips.h"

namespace exporttest {

hlx::testkrx::KrxClip RawExportClipPlan() {
  hlx::testkrx::KrxClip plan;
  plan.width = 256;
  plan.height = 128;
  plan.frames = 12;
  plan.metadataSamples = 12;
  // An hour at 30 labels a second is 108000, less the 108 that drop frame skips: 2 in each of 54
  // minutes.
  plan.firstTimecode = 107892;  // 01:00:00;00 at 29.97 drop frame
  plan.soundChannels = {2};
  for (std::uint32_t k = 0; k < plan.frames; ++k) {
    hlx::testkrx::FrameDate date;
    date.second = static_cast<std::uint8_t>(30 + k);
    plan.frameDates.push_back(date);
  }
  return plan;
}

bool WriteRawExportClip(const hlx::testkrx::KrxClip& plan, const std::string& path, std::string* error) {
  if (hlx::testkrx::WriteKrxClip(plan, path)) return true;
  if (error != nullptr) *error = "the raw clip cannot be written: " + path;
  return false;
}

bool WriteRawExportFixtures(const std::string& folder, std::string* error) {
  return WriteRawExportClip(RawExportClipPlan(), folder + "/CLIP0003.KRX", error);
}

}  // namespace exporttest
