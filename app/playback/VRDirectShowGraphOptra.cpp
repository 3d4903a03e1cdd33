// The playback graph's optical-transform filter and time-code renderer.
#include "app/playback/VRDirectShowOptraParts.h"
#include "libs/filters/TVRFltsUids.h"
#include "platform/debug/Debug.h"

namespace hlx::playback {

using namespace hlx::dshow;
using hlx::com::ComPtr;

// Raw clips and other clips go to separate entry points of the filter, which take the same
// arguments. The frame number is narrowed to 32 bits, and values and record are passed by address
// so the filter can fill them in for the caller.
bool VROptraFilterCalibEntry::Calibrate(bool raw, std::int64_t frame, bool lastAttempt,
                                        const std::vector<std::uint8_t>& picture, std::array<double, 8>& values,
                                        HLXOptraCalibResult& record) {
  const auto index = static_cast<std::uint32_t>(frame);
  return raw ? m_filter->setupCalibrationParametersRaw(index, lastAttempt, picture, &values, &record)
             : m_filter->setupCalibrationParameters(index, lastAttempt, picture, &values, &record);
}

void VROptraFilterCalibEntry::Install(const std::array<double, 8>& values, const HLXOptraCalibResult& record) {
  m_filter->SetLensImageAdjustParam(&values, &record);
}

// The window argument is not a real pointer: AddTimeCodeRenderFilter packed a window id into it,
// and the first cast takes it out again. The event is moved to the heap because it must outlive
// this call. With no poster, or when the post is refused, the time code is dropped with a debug
// line.
void PostTimecodeInfo(tvrflts::TimecodeNotifyWindow window, tvrflts::TimecodeRenderEvent event) {
  const auto target = static_cast<hlx::ui::WindowId>(reinterpret_cast<std::uintptr_t>(window));
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  auto copy = std::make_unique<tvrflts::TimecodeRenderEvent>(std::move(event));
  if (!poster || !poster->Post(target, kVRMsgTimecode, 0, static_cast<std::uintptr_t>(target),
                               hlx::ui::Payload(std::move(copy))))
    hlx::debug::Output("VRDirectShowGraph: a time code found no window\n");
}

// An entry set through SetCalibEntry wins. Otherwise the filter's entry is made on first use and
// kept; the result is null until AddOptraFilter has stored the interface. The returned pointer
// belongs to the optra parts and dies with them.
VRDirectShowCalibEntry* VRDirectShowGraph::CalibEntry() {
  if (m_calibOverride) return m_calibOverride;
  std::lock_guard guard(m_optraLock);
  if (!m_optraParts || !m_optraParts->optra) return nullptr;
  if (!m_optraParts->calibEntry)
    m_optraParts->calibEntry = std::make_unique<VROptraFilterCalibEntry>(m_optraParts->optra.Get());
  return m_optraParts->calibEntry.get();
}

bool VRDirectShowGraph::AddOptraFilter(const VROptraSetting& optra, const OptraProcessorChoice& processor,
                                       std::int32_t calibrate) {
  if (FAILED(CreateFilter(tvrflts::CLSID_TVROptraFilter, m_optraFilter, nullptr))) return false;
  ComPtr<IPin> input;
  if (FAILED(GetUnconnectedPin(m_optraFilter.Get(), PINDIR_INPUT, input.ReleaseAndGetAddressOf()))) return false;
  ComPtr<tvrflts::ITVROptraFilter> filter;
  if (FAILED(m_optraFilter->QueryInterface(tvrflts::IID_ITVROptraFilter, filter.ReleaseAndGetVoidAddress())))
    return false;
  {
    // Either this method or AddTimeCodeRenderFilter may be the first to need the parts, so both
    // create them on demand under the lock.
    std::lock_guard guard(m_optraLock);
    if (!m_optraParts) m_optraParts = std::make_unique<VRDirectShowOptraParts>();
    m_optraParts->optra = filter;
  }
  filter->SetRawSource(m_raw);
  // The source kind is set before the pins connect, and the settings follow once the connection
  // stands. Without an upstream video pin from the earlier steps, the build fails here.
  if (!m_videoPin || FAILED(m_graph->Connect(m_videoPin.Get(), input.Get()))) return false;
  filter->updateOptra(&optra, &processor, calibrate != 0, m_raw);
  // The graph travels as an integer, so it has to outlive the filter's notifications.
  filter->SetNotifyCallback(&VRDirectShowGraph::FilterStatus, reinterpret_cast<std::int64_t>(this));
  return SUCCEEDED(GetUnconnectedPin(m_optraFilter.Get(), PINDIR_OUTPUT, m_optraOutputPin.ReleaseAndGetAddressOf()));
}

bool VRDirectShowGraph::AddTimeCodeRenderFilter() {
  if (FAILED(CreateFilter(m_raw ? tvrflts::CLSID_CRawTimecodeRenderer : tvrflts::CLSID_TVRTimecodeRenderer,
                          m_timecodeRenderer, nullptr)))
    return false;
  // The id is widened to pointer size for the filter interface; PostTimecodeInfo reverses this.
  auto* window = reinterpret_cast<tvrflts::TimecodeNotifyWindow>(static_cast<std::uintptr_t>(m_timecodeWindow));
  {
    // The lock ends before the pins are connected. The mutex is not recursive, and
    // ForwardDevelopedSize takes it too.
    std::lock_guard guard(m_optraLock);
    if (!m_optraParts) m_optraParts = std::make_unique<VRDirectShowOptraParts>();
    VRDirectShowOptraParts& parts = *m_optraParts;
    if (m_raw) {
      if (FAILED(m_timecodeRenderer->QueryInterface(tvrflts::IID_ICRawTimecodeRenderer,
                                                    parts.rawTimecode.ReleaseAndGetVoidAddress())))
        return false;
      parts.rawTimecode->SetNotifyWindow(window, kVRMsgTimecode);
      parts.rawTimecode->SetTimecodeInfo(m_timecodeInfo);
      parts.rawTimecode->SetCallback(&PostTimecodeInfo);
    } else {
      if (FAILED(m_timecodeRenderer->QueryInterface(tvrflts::IID_ITVRTimecodeRenderer,
                                                    parts.timecode.ReleaseAndGetVoidAddress())))
        return false;
      parts.timecode->SetNotifyWindow(window, kVRMsgTimecode);
      parts.timecode->SetTimecodeInfo(m_timecodeInfo);
      parts.timecode->SetCallback(&PostTimecodeInfo);
    }
  }
  ComPtr<IPin> input;
  if (FAILED(GetUnconnectedPin(m_timecodeRenderer.Get(), PINDIR_INPUT, input.ReleaseAndGetAddressOf()))) return false;
  return SUCCEEDED(m_graph->Connect(m_parserTimecodePin.Get(), input.Get()));
}

void VRDirectShowGraph::StopOptraThread() {
  std::lock_guard guard(m_optraLock);
  if (m_optraParts && m_optraParts->optra) m_optraParts->optra->StopApplyThread();
}

// Members are destroyed in reverse order, so calibEntry goes before the interface whose raw
// pointer it holds.
void VRDirectShowGraph::ReleaseOptraParts() { m_optraParts.reset(); }

// A size that arrives before the filter exists is dropped, not kept for later.
void VRDirectShowGraph::ForwardDevelopedSize(std::uint32_t width, std::uint32_t height) {
  std::lock_guard guard(m_optraLock);
  if (m_optraParts && m_optraParts->optra) m_optraParts->optra->SetInputImageSize(width, height);
}

void VRDirectShowGraph::StoreOptraDecodeLevel(std::uint32_t level) {
  std::lock_guard guard(m_optraLock);
  if (m_optraParts && m_optraParts->optra) m_optraParts->optra->StoreDecodeLevel(level);
}

}  // namespace hlx::playback
