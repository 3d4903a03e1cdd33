/*
 * Turns samples that carry a frame count into hours, minutes, seconds and frames and reports them
 * through a callback. PrepareReceive drops preroll, then DoRenderSample has the derived class's
 * ReadSample pick the fields out of the bytes, chooses a frame rate, converts the count into
 * current_ and calls back. The two derived renderers differ in media type, interface and byte
 * layout. The clip description and the callback are stored under the lock that rendering holds, so
 * a change takes effect between samples.
 */
#include "libs/filters/TVRTimecodeRenderer.h"

#include <new>

#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/RawFramePayload.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"
#include "platform/bytes/ByteReader.h"

namespace tvrflts {

using namespace hlx::dshow;

namespace {

using hlx::bytes::LoadBE32;
using hlx::bytes::LoadLE32;
using hlx::bytes::LoadLE64;

// The renderers' input pin "Input": the renderer's lateness reports are of
// no use to a timecode stream, so they stop here.
class CTimecodeInputPin final : public CRendererInputPin {
 public:
  CTimecodeInputPin(CBaseRenderer* renderer, HRESULT* result) : CRendererInputPin(renderer, result, u"Input") {}
  HRESULT Notify(IBaseFilter* sender, Quality /*quality*/) override { return sender ? S_OK : E_POINTER; }
};

// Raw timecode payload: fields of the 104-byte header, then the count.
constexpr std::size_t kRawFrameIndex = 64;
constexpr std::size_t kRawFrameDuration = 72;
constexpr std::size_t kRawTimeScale = 76;
constexpr std::size_t kRawClipFrames = 84;

}  // namespace

std::uint32_t TimecodeFrameRate(std::uint32_t timeScale, std::uint32_t frameDuration) {
  if (frameDuration == 0) return 0;
  if (frameDuration == 1) return timeScale;
  // The result is the nominal rate: 60000/1001 gives 60, not 59.94. ConvertTimecodeFrames relies
  // on this, because it recognises drop-frame rates only as exactly 30, 60 or 120.
  if (frameDuration == 1000 || frameDuration == 1001) return timeScale / 1000;
  return static_cast<std::uint32_t>((std::uint64_t{timeScale} + frameDuration / 2) / frameDuration);
}

bool ConvertTimecodeFrames(std::uint32_t frameCount, std::uint32_t rate, bool dropFrame, TimecodeInfoEX& out) {
  if (rate == 0) return false;
  const std::uint64_t n = frameCount;
  const std::uint64_t perMinute = std::uint64_t{rate} * 60;
  // Half the labels drop-frame counting skips at each minute not divisible
  // by ten: 2 at 29.97, 4 at 59.94, 8 at 119.88 frames a second.
  const bool dropping = dropFrame && (rate == 30 || rate == 60 || rate == 120);
  const std::uint64_t d = dropping ? rate / 30 : 0;
  // At 30 with drop-frame, d is 1, so a later minute holds (900 - 1) * 2 = 1798 frames and ten
  // minutes hold 1800 + 9 * 1798 = 17982. Without dropping, d is 0 and each minute holds 1800, so
  // the same steps count plainly.
  const std::uint64_t perLaterMinute = dropping ? (std::uint64_t{rate} * 30 - d) * 2 : perMinute;
  const std::uint64_t perTenMinutes = perMinute + 9 * perLaterMinute;
  const std::uint64_t tens = n / perTenMinutes;
  const std::uint64_t r = n % perTenMinutes;
  std::uint64_t minute = 0, remainder = r;
  // The first minute of each ten is full length; later ones start 2 * d labels in. At 30
  // drop-frame, count 1799 is 0:59 frame 29, and count 1800 gives minute 1 with remainder 2, so it
  // reads 1:00 frame 2.
  if (r >= perMinute) {
    minute = (r - perMinute) / perLaterMinute + 1;
    remainder = (r - perMinute) % perLaterMinute + 2 * d;
  }
  out.seconds = static_cast<std::uint8_t>(remainder / rate);
  out.frames = static_cast<std::uint8_t>(remainder % rate);
  // The minute within the ten runs from 0 to 9 and tens % 6 supplies the other digit. Count 107892
  // at 30 drop-frame gives tens = 6, which is one hour and minute 0.
  out.minutes = static_cast<std::uint8_t>(minute + (tens % 6) * 10);
  out.hours = static_cast<std::uint8_t>(tens / 6);
  out.furtherData[1] = out.frames;
  out.furtherData[3] = static_cast<std::uint8_t>(tens % 6);
  return true;
}

CTimecodeRendererBase::CTimecodeRendererBase(const CLSID& clsid, const GUID& major, const GUID& sub, HRESULT* result)
    : CBaseRenderer(clsid, nullptr, nullptr, result), major_(major), sub_(sub) {
  HRESULT pin = S_OK;
  m_pInputPin = new CTimecodeInputPin(this, &pin);
  if (result && FAILED(pin)) *result = pin;
}

CTimecodeRendererBase::~CTimecodeRendererBase() = default;

HRESULT CTimecodeRendererBase::CheckMediaType(const MediaType& type) {
  return type.majortype == major_ && type.subtype == sub_ ? S_OK : E_INVALIDARG;
}

// IsPreroll answers no with S_FALSE, which is also a success code, so it has to be compared with
// S_OK.
HRESULT CTimecodeRendererBase::PrepareReceive(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  // Preroll frames are never shown, so they give no timecode.
  if (sample->IsPreroll() == S_OK) return VFW_E_SAMPLE_REJECTED;
  return CBaseRenderer::PrepareReceive(sample);
}

void CTimecodeRendererBase::OnReceiveFirstSample(IMediaSample* sample) {
  // A paused graph shows this frame: its timecode is reported at once.
  DoRenderSample(sample);
}

HRESULT CTimecodeRendererBase::DoRenderSample(IMediaSample* sample) {
  if (!sample) return E_POINTER;
  BYTE* bytes = nullptr;
  if (FAILED(sample->GetPointer(&bytes)) || !bytes) return S_OK;
  const LONG length = sample->GetActualDataLength();
  SampleFields fields;
  if (length <= 0 || !ReadSample(bytes, static_cast<std::size_t>(length), fields)) {
    TraceEntry(1, "CTimecodeRendererBase::DoRenderSample[%d]", __LINE__);
    return S_OK;
  }
  // The lock stays held through the callback and isn't recursive, so the callback must not call
  // SetTimecodeInfo, SetCallback or CurrentTimecode on this renderer.
  std::lock_guard hold(lock_);
  // A timecode track's sample usually spans the whole clip, so its
  // duration is no frame duration; the clip's description carries the
  // per-frame pair when there is a track.
  std::uint32_t timeScale = fields.timeScale, duration = fields.frameDuration;
  // Both values must be set for the description to win. A sample at scale 30000 spanning 3000
  // frames has duration 3003000, which alone would round to a rate of 0; the description's
  // 30000/1001 gives 30.
  if (description_.timecodeTimeScale != 0 && description_.frameDuration != 0) {
    timeScale = description_.timecodeTimeScale;
    duration = description_.frameDuration;
  }
  const std::uint32_t rate = TimecodeFrameRate(timeScale, duration);
  // A rate of 0 leaves current_ as it was, so the callback then gets the previous timecode again.
  // Bit 0 of the flags asks for drop-frame counting.
  ConvertTimecodeFrames(fields.frameCount, rate, (description_.timecodeFlags & 1) != 0, current_);
  if (!callback_) return S_OK;
  TimecodeRenderEvent event;
  event.first = fields.first;
  // The description's fifth 32-bit value (its sample count).
  event.second = fields.secondFromDescription ? description_.sampleCount : fields.second;
  event.timecode = current_;
  callback_(window_, event);
  return S_OK;
}

void CTimecodeRendererBase::StoreNotifyWindow(TimecodeNotifyWindow window, std::uint32_t message) {
  window_ = window;
  message_ = message;
}

void CTimecodeRendererBase::StoreTimecodeInfo(const BasicTimecodeInfo& info) {
  std::lock_guard hold(lock_);
  description_ = info;
}

// A null callback turns reports off while conversion goes on. Because rendering holds the same
// lock, the old callback is no longer running once this returns.
void CTimecodeRendererBase::StoreCallback(TimecodeCallback callback) {
  std::lock_guard hold(lock_);
  callback_ = callback;
}

TimecodeInfoEX CTimecodeRendererBase::CurrentTimecode() {
  std::lock_guard hold(lock_);
  return current_;
}

// ---- MP4 ----

TVRTimecodeRenderer::TVRTimecodeRenderer(HRESULT* result)
    : CTimecodeRendererBase(CLSID_TVRTimecodeRenderer, MEDIATYPE_TVRTimecode, MEDIASUBTYPE_TVRTimecode, result) {}

CUnknown* TVRTimecodeRenderer::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  HRESULT hr = S_OK;
  auto* renderer = new TVRTimecodeRenderer(&hr);
  if (result) *result = hr;
  return renderer;
}

HRESULT TVRTimecodeRenderer::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_ITVRTimecodeRenderer) return GetInterface(static_cast<ITVRTimecodeRenderer*>(this), object);
  return CTimecodeRendererBase::NonDelegatingQueryInterface(iid, object);
}

// The minimum is 36 bytes, exactly what the MP4 parser's timecode pin sends.
bool TVRTimecodeRenderer::ReadSample(const std::uint8_t* bytes, std::size_t length, SampleFields& fields) {
  // The 32-byte sample header, then the big-endian frame count.
  if (length < kFrameDataHeaderSize + 4) return false;
  const FrameDataHeader header = FrameDataHeader::ReadFrom(bytes);
  fields.first = header.frame;
  fields.timeScale = header.timescale;
  fields.frameDuration = static_cast<std::uint32_t>(header.duration);
  fields.frameCount = LoadBE32(bytes + kFrameDataHeaderSize);
  fields.secondFromDescription = true;
  return true;
}

// ---- raw movies ----

CRawTimecodeRenderer::CRawTimecodeRenderer(HRESULT* result)
    : CTimecodeRendererBase(CLSID_CRawTimecodeRenderer, MEDIATYPE_QRAWTimecode, MEDIASUBTYPE_QRAWMovie, result) {}

CUnknown* CRawTimecodeRenderer::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  HRESULT hr = S_OK;
  auto* renderer = new CRawTimecodeRenderer(&hr);
  if (result) *result = hr;
  return renderer;
}

HRESULT CRawTimecodeRenderer::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_ICRawTimecodeRenderer) return GetInterface(static_cast<ICRawTimecodeRenderer*>(this), object);
  return CTimecodeRendererBase::NonDelegatingQueryInterface(iid, object);
}

// The header fields are little-endian but the frame count behind them is big-endian. The second
// word comes from the sample itself, so secondFromDescription stays false.
bool CRawTimecodeRenderer::ReadSample(const std::uint8_t* bytes, std::size_t length, SampleFields& fields) {
  if (length < kRawFrameHeaderSize + 4) return false;
  fields.first = LoadLE64(bytes + kRawFrameIndex);
  fields.frameDuration = LoadLE32(bytes + kRawFrameDuration);
  fields.timeScale = LoadLE32(bytes + kRawTimeScale);
  fields.second = LoadLE32(bytes + kRawClipFrames);
  fields.frameCount = LoadBE32(bytes + kRawFrameHeaderSize);
  return true;
}

}  // namespace tvrflts
