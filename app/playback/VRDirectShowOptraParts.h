#pragma once
// The playback graph's own interfaces of the optical-transform filter and
// the time-code renderer.
#include "app/playback/VRDirectShowCalibHelper.h"
#include "app/playback/VRDirectShowGraph.h"
#include "libs/filters/TVROptraFilter.h"
#include "libs/filters/TVRTimecodeRenderer.h"

namespace hlx::playback {

// The transform filter's calibration entry (slots 3 and 4) and its
// installation (slot 5).
class VROptraFilterCalibEntry final : public VRDirectShowCalibEntry {
 public:
  explicit VROptraFilterCalibEntry(tvrflts::ITVROptraFilter* filter) : m_filter(filter) {}
  bool Calibrate(bool raw, std::int64_t frame, bool lastAttempt, const std::vector<std::uint8_t>& picture,
                 std::array<double, 8>& values, HLXOptraCalibResult& record) override;
  void Install(const std::array<double, 8>& values, const HLXOptraCalibResult& record) override;

 private:
  tvrflts::ITVROptraFilter* m_filter;
};

struct VRDirectShowOptraParts {
  hlx::com::ComPtr<tvrflts::ITVROptraFilter> optra;
  hlx::com::ComPtr<tvrflts::ITVRTimecodeRenderer> timecode;
  hlx::com::ComPtr<tvrflts::ICRawTimecodeRenderer> rawTimecode;
  std::unique_ptr<VROptraFilterCalibEntry> calibEntry;
};

// The time-code renderers' callback: a heap copy of the event goes to the
// time-code window with 40807 (lParam the window), owned by the message.
void PostTimecodeInfo(tvrflts::TimecodeNotifyWindow window, tvrflts::TimecodeRenderEvent event);

}  // namespace hlx::playback
