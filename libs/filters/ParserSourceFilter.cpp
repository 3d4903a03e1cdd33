/*
 * Keeps a source filter's pins in step on positions counted in video frames, and converts them to
 * 100-ns times where DirectShow asks for time. SetPositions stores the new start and stop under
 * the filter's data lock, lets go of it, and has RestartPins stop the streaming threads, hand the
 * seeking pin's start around and run them again. A new run enters OnThreadStartPlay, which resets
 * the counters and sends a segment; NextAudioUnit and StampAudioSample then choose and time audio
 * samples from those counters, and Advance moves them on. Beside this stand the lateness rule for
 * skipping, the writers of media type format blocks and the copy-out of frames, groups and report
 * lines.
 */
#include "libs/filters/ParserSourceFilter.h"

#include <algorithm>
#include <limits>
#include <new>

#include "libs/filters/MeasureReport.h"

namespace tvrflts {

using namespace hlx::dshow;

namespace {

// Samples smaller than this cannot come from the allocator anyway.
constexpr std::int64_t kLargestBuffer = std::numeric_limits<LONG>::max();

}  // namespace

// Callers multiply in 128 bits and narrow here as the last step, so a huge product ends at the
// nearest 64-bit limit instead of wrapping to the other sign.
std::int64_t SaturateToInt64(__int128 v) {
  if (v > std::numeric_limits<std::int64_t>::max()) return std::numeric_limits<std::int64_t>::max();
  if (v < std::numeric_limits<std::int64_t>::min()) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// ---- the renderer's lateness ----

void LateHistory::Reset() {
  state_ = kInTime;
  averageMs_ = 0;
  std::fill(std::begin(ring_), std::end(ring_), 0);
  next_ = 0;
}

void LateHistory::Record(REFERENCE_TIME late) {
  // 10,000 units of 100 ns make one millisecond; the division drops the fraction, so 19,999 counts
  // as 1 ms.
  ring_[next_] = static_cast<std::int32_t>(late / 10000);
  next_ = (next_ + 1) % 3;
  // The divisor is three even while slots still hold the zeros from Reset, so a first message of
  // 30 ms averages 10 and does not yet pass the limit in Decide, while 33 ms averages 11 and does.
  averageMs_ = (ring_[0] + ring_[1] + ring_[2]) / 3;
}

// Skipping does not begin here: the caller has to call Skipping() once it acts on the answer.
// Until then even an average of 5000 ms yields kNextKey, since kFar is reached from the skipping
// state alone. When skipping, 99 ends it, 100 to 399 gives kNextKey and 400 gives kFar.
LateHistory::Skip LateHistory::Decide() {
  if (state_ == kInTime) return averageMs_ > 10 ? Skip::kNextKey : Skip::kNone;
  if (state_ != kSkipping) return Skip::kNone;
  if (averageMs_ < 100) {
    state_ = kInTime;
    return Skip::kNone;
  }
  return averageMs_ < 400 ? Skip::kNextKey : Skip::kFar;
}

// ---- the frame pin ----

ParserFramePin::ParserFramePin(const char16_t* objectName, HRESULT* result, ParserSourceFilter* filter,
                               const char16_t* pinName, std::uint32_t kind)
    : TVRSeekingOutputPin(objectName, result, filter, pinName), owner_(filter), kind_(kind) {}

// The mutex is recursive, so a hook that SetPositions or OnThreadStartPlay calls under it may take
// it again on the same thread.
std::recursive_mutex& ParserFramePin::PositionLock() const { return owner_->DataLock(); }

// First come, first served: the test and the store share one lock, so two pins asked at the same
// moment cannot both win. A pin that gets false leaves the IMediaSeeking request to its base
// class.
bool ParserFramePin::ClaimSeeking() {
  std::lock_guard lock(owner_->SeekingPinLock());
  TVRSeekingOutputPin*& seeking = owner_->SeekingPin();
  if (!seeking) seeking = this;
  return seeking == this;
}

HRESULT ParserFramePin::RestartAfterSeek() { return owner_->RestartPins(this); }

HRESULT ParserFramePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  if (!allocator || !request) return E_POINTER;
  request->cBuffers = BufferCount();
  // The size is 64-bit while cbBuffer is a LONG, so it is capped before the cast; casting first
  // could turn a large size negative.
  request->cbBuffer = static_cast<LONG>(std::min(BufferBytes(), kLargestBuffer));
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

// Takes the data lock itself. The values are stored and nothing more; a run picks up its start
// when OnThreadStartPlay calls PlaceStreamStart.
void ParserFramePin::SetStartAndPreroll(std::int64_t start, std::int64_t prerollOffset) {
  std::lock_guard lock(owner_->DataLock());
  start_ = start;
  prerollOffset_ = prerollOffset;
}

HRESULT ParserFramePin::OnThreadStartPlay() {
  REFERENCE_TIME segmentStart = 0, segmentStop = 0;
  {
    std::lock_guard lock(owner_->DataLock());
    // The counters are reset before PlaceStreamStart, in the same locked block, so a seek cannot
    // change the start or stop between the two halves of the segment.
    delivered_ = 0;
    discontinuity_ = true;
    endReached_ = false;
    segmentStart = FramesToTime(PlaceStreamStart());
    // An unbounded stop saturates to the largest 64-bit time at ordinary frame rates.
    segmentStop = FramesToTime(stop_);
  }
  // Sent after the lock is released: the call runs downstream code, and holding the data lock
  // through it would block the other pins' reads and any seek.
  return DeliverNewSegment(segmentStart, segmentStop, 1.0);
}

// With prerollCounter_ at -2, two calls bring it to 0 and the third raises delivered_ to 1. Their
// sum grows by one per call, which NextAudioUnit relies on, while sample times, built on
// delivered_ alone, start at 0 after the preroll.
void ParserFramePin::Advance() {
  if (prerollCounter_ < 0) ++prerollCounter_;
  else ++delivered_;
}

// With 500 frames, 1000 units and a stream start of 100, the first sample maps to 1000 * 100 / 500
// = 200 and leaves indexOffset_ at 100; with delivered_ at 1 the next is 101 + 100 = 201. After
// the mapping, units therefore advance one by one and not by the frame ratio.
bool ParserFramePin::NextAudioUnit(std::int64_t units, std::int64_t& unit, bool& last) {
  unit = streamStart_ + prerollCounter_ + delivered_;
  // Preroll can reach back before the clip: a start of 1 with a counter of -3 gives -2, which is
  // read as unit 0.
  if (unit < 0) {
    unit = 0;
    indexOffset_ = 0;
  }
  // The mapping is worked out anew as long as delivered_ is 0, preroll samples included. An empty
  // clip maps to unit 0, which avoids a division by zero.
  if (delivered_ == 0) {
    const std::int64_t frames = FrameCount();
    const std::int64_t mapped = frames > 0 ? SaturateToInt64(static_cast<__int128>(units) * unit / frames) : 0;
    indexOffset_ = mapped - unit;
    unit = mapped;
  } else {
    unit += indexOffset_;
  }
  // With 48 units, a position of 60 is pulled back to 47 and returned once with `last` set. After
  // that, or after 47 was reached in the normal way, the next position past the end finds
  // endReached_ set and ends the stream.
  if (units <= unit) {
    if (endReached_) return false;
    unit = units - 1;
  }
  last = unit == units - 1;
  if (last) endReached_ = true;
  return true;
}

HRESULT ParserFramePin::StampAudioSample(IMediaSample* sample, bool preroll, bool last, std::uint64_t payload,
                                         std::uint64_t channels, std::uint64_t rate) {
  HRESULT hr = S_OK;
  if (preroll) {
    hr = sample->SetTime(nullptr, nullptr);
    sample->SetPreroll(true);
  } else {
    // The start is the count of samples before this one times their size, so a short last unit
    // must use the size of the full ones. If it is the run's first sample, delivered_ is 0 and the
    // start is 0 whatever size is remembered.
    const std::uint64_t before = last ? lastFullPayload_ : payload;
    if (!last) lastFullPayload_ = payload;
    // With no channels or no rate the times are left alone and the call still succeeds, which
    // keeps the division below from meeting a zero.
    if (channels != 0 && rate != 0) {
      // `per` is bits per second, and 80,000,000 is 8 bits times 10,000,000 units per second. Two
      // channels at 48,000 Hz give 1,536,000; the fourth sample (delivered_ 3) of 8192 bytes
      // starts at 1,280,000 and lasts 426,666. A last unit of 2048 bytes in its place has the same
      // start and lasts 106,666.
      const __int128 per = static_cast<__int128>(channels) * 16 * rate;
      const REFERENCE_TIME start = SaturateToInt64(static_cast<__int128>(delivered_) * before * 80'000'000 / per);
      const REFERENCE_TIME stop = start + SaturateToInt64(static_cast<__int128>(payload) * 80'000'000 / per);
      hr = sample->SetTime(&start, &stop);
    }
    sample->SetPreroll(false);
    sample->SetSyncPoint(true);
  }
  MarkDiscontinuity(sample, hr);
  // The position moves on even when setting the times failed, so a retry by the caller gets the
  // following unit.
  Advance();
  return FAILED(hr) ? hr : S_OK;
}

// A sample whose times could not be set leaves the flag standing, so the mark passes to the next
// one that succeeds. Preroll samples count too, and may take the mark.
void ParserFramePin::MarkDiscontinuity(IMediaSample* sample, HRESULT timed) {
  if (SUCCEEDED(timed) && discontinuity_) {
    sample->SetDiscontinuity(true);
    discontinuity_ = false;
  }
}

// ---- the pins' media types ----

void WriteParserVideoHeader(MediaType& type, std::uint32_t width, std::uint32_t height, std::uint32_t division,
                            REFERENCE_TIME frameTime) {
  // The shift rounds down: 1080 becomes 540 in mode 1 and 270 in mode 2. An unknown mode gives a
  // zero size, not an error.
  const auto divided = [division](std::uint32_t v) -> std::int32_t {
    switch (division) {
      case 0: return static_cast<std::int32_t>(v);
      case 1: return static_cast<std::int32_t>(v >> 1);
      case 2: return static_cast<std::int32_t>(v >> 2);
      default: return 0;
    }
  };
  // The offsets follow VIDEOINFOHEADER2, whose bitmap header begins at byte 72. Nothing is
  // allocated here, so the caller must supply a format block that reaches at least byte 92, and
  // must fill the fields not written below, such as biSize.
  type.Write<std::int32_t>(8, divided(width));    // rcSource right
  type.Write<std::int32_t>(12, divided(height));  // rcSource bottom
  type.Write<std::int64_t>(40, frameTime);        // AvgTimePerFrame
  type.Write<std::int32_t>(76, divided(width));   // biWidth
  type.Write<std::int32_t>(80, divided(height));  // biHeight
  type.Write<std::uint16_t>(84, 1);               // biPlanes
  type.Write<std::uint16_t>(86, 32);              // biBitCount
  type.Write<std::uint32_t>(88, 0x3231564Eu);     // biCompression 'NV12'
}

void WriteParserWaveFormat(MediaType& type, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                           std::uint32_t validBits, const GUID& subFormat) {
  // Bytes for one sample across the channels: 16 bits and 2 channels give 4, and at 48,000 Hz the
  // byte rate written below is 192,000.
  const std::uint32_t blockAlign = bits * channels / 8;
  // The whole type is replaced, so anything a caller wants to add must be set after this function
  // returns.
  type = MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx);
  type.bFixedSizeSamples = true;
  type.lSampleSize = 1;
  // 40 bytes are the 18 of WAVEFORMATEX plus the 22 announced in cbSize; the sub-format GUID at 24
  // fills the last 16. The block must exist before the writes.
  type.AllocFormatBuffer(40);
  type.Write<std::uint16_t>(0, 0xFFFE);  // WAVE_FORMAT_EXTENSIBLE
  type.Write<std::uint16_t>(2, static_cast<std::uint16_t>(channels));
  type.Write<std::uint32_t>(4, rate);
  type.Write<std::uint32_t>(8, rate * blockAlign);
  type.Write<std::uint16_t>(12, static_cast<std::uint16_t>(blockAlign));
  type.Write<std::uint16_t>(14, static_cast<std::uint16_t>(bits));
  type.Write<std::uint16_t>(16, 22);  // cbSize
  type.Write<std::uint16_t>(18, static_cast<std::uint16_t>(validBits));
  // 51 is 0x33: front left and right plus back left and right. 3 is the front pair.
  type.Write<std::uint32_t>(20, channels == 4 ? 51u : 3u);  // channel mask
  type.Write<GUID>(24, subFormat);
}

// The position is checked before the pointer, so an enumeration past the one type ends with
// VFW_S_NO_MORE_ITEMS, a success code, even when `type` is null.
HRESULT ParserTimecodeType(int position, MediaType* type, const GUID& major, const GUID& sub) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  if (!type) return E_UNEXPECTED;
  *type = MediaType(major, sub, FORMAT_None);
  type->bFixedSizeSamples = true;
  type->lSampleSize = 1;
  type->AllocFormatBuffer(4);
  type->Write<std::uint32_t>(0, 1);
  return S_OK;
}

// ---- the filter ----

ParserSourceFilter::ParserSourceFilter(const char16_t* name, const CLSID& clsid) : CSource(name, clsid) {}

// The cast selects the IFileSourceFilter base, whose address differs from that of the CSource
// part; passing `this` uncast would hand out the wrong table of methods.
HRESULT ParserSourceFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), object);
  return CSource::NonDelegatingQueryInterface(iid, object);
}

// The loop depends on a pin's destruction removing it from m_paStreams; a pin that stayed in the
// list would be deleted again.
void ParserSourceFilter::DeletePins() {
  MeasureReport::Instance().Clear();
  while (!m_paStreams.empty()) delete m_paStreams.back();
}

// The order matters. Flushing begins on the connected pins first, so that a thread blocked in a
// delivery returns and can obey the stop; the flush ends once the threads are idle, so no old
// sample follows it. Positions change while nothing runs, and the restarted threads read them in
// OnThreadStartPlay.
HRESULT ParserSourceFilter::RestartPins(ParserFramePin* from) {
  std::vector<ParserFramePin*> pins;
  for (int i = 0; i < GetPinCount(); ++i) {
    // The casts are unchecked, so a filter built on this class may hold no pins but ParserFramePin
    // ones.
    auto* pin = static_cast<ParserFramePin*>(static_cast<CSourceStream*>(GetPin(i)));
    if (pin && pin->IsConnected()) pins.push_back(pin);
  }
  // Without a flush no thread is stopped or restarted; the new start is just stored and serves the
  // next run.
  const bool flush = !FlushesOnlyWhileStreaming() || from->ThreadExists();
  if (flush) {
    for (ParserFramePin* pin : pins) pin->DeliverBeginFlush();
    SetPinsFlushing(true);
    for (ParserFramePin* pin : pins)
      if (pin->ThreadExists()) pin->StopCommand();
    for (ParserFramePin* pin : pins) pin->DeliverEndFlush();
    SetPinsFlushing(false);
  }
  const std::int64_t start = from->StartPosition();
  const std::int64_t preroll = from->PrerollOffset();
  // Goes over m_paStreams, not `pins`, so unconnected pins receive the start as well.
  for (CSourceStream* pin : m_paStreams) static_cast<ParserFramePin*>(pin)->SetStartAndPreroll(start, preroll);
  {
    std::lock_guard lock(dataLock_);
    // A target chosen before the seek belongs to the old position and would misdirect the video
    // pin in its new run.
    skipTarget_ = 0;
  }
  if (flush) {
    for (ParserFramePin* pin : pins)
      if (pin->ThreadExists()) pin->RestartCommand();
  }
  return S_OK;
}

// On a null or wrongly sized buffer the frame is kept, so the caller can try again with the right
// size.
bool ParserSourceFilter::CopyFrameOut(std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>* buffer) {
  if (!buffer || buffer->size() != frame.size()) return false;
  std::copy(frame.begin(), frame.end(), buffer->begin());
  frame.clear();
  return true;
}

// Unlike CopyFrameOut, the list is emptied even when the copy is refused, so a second try needs a
// new list.
bool ParserSourceFilter::CopyGroupOut(std::vector<std::int64_t>* frames) {
  const bool fits = frames && frames->size() == groupList_.size();
  if (fits) std::copy(groupList_.begin(), groupList_.end(), frames->begin());
  groupList_.clear();
  return fits;
}

// First of two steps: the lines are held in reportLines_ and their number returned, so the caller
// can provide that many buffers before calling CopyReportLines.
std::int64_t ParserSourceFilter::TakeReportLines() {
  MeasureReport::Instance().Report(reportLines_);
  return static_cast<std::int64_t>(reportLines_.size());
}

// `lines` must have room for the number TakeReportLines returned; null discards the report without
// copying.
void ParserSourceFilter::CopyReportLines(char16_t (*lines)[kReportLineChars]) {
  if (lines) {
    for (std::size_t i = 0; i < reportLines_.size(); ++i) {
      // One place is kept for the terminator: a line of 300 characters is cut to 255, with the
      // zero at index 255.
      const std::size_t n = std::min(reportLines_[i].size(), kReportLineChars - 1);
      std::copy_n(reportLines_[i].data(), n, lines[i]);
      lines[i][n] = u'\0';
    }
  }
  reportLines_.clear();
  MeasureReport::Instance().Clear();
}

// ---- the seeking pin ----

TVRSeekingOutputPin::TVRSeekingOutputPin(const char16_t* objectName, HRESULT* result, CSource* filter,
                                         const char16_t* pinName)
    : CSourceStream(objectName, result, filter, pinName), timeFormat_(TIME_FORMAT_MEDIA_TIME) {}

HRESULT TVRSeekingOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // The interface is compared first because ClaimSeeking has a side effect: a query for some other
  // interface must not make this pin the seeking pin.
  if (iid == IID_IMediaSeeking && ClaimSeeking()) return GetInterface(static_cast<IMediaSeeking*>(this), object);
  return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

// Adding half the divisor rounds to the nearest unit. At scale 30000 and duration 1001, frame 1 is
// 333,666.67 and becomes 333,667, which TimeToFrames turns back into 1; plain truncation there
// would give a lower frame for times rounded down. FrameRate must not report a scale of 0.
std::int64_t TVRSeekingOutputPin::FramesToTime(std::int64_t frames) const {
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  const __int128 units = static_cast<__int128>(frames) * kUnitsPerSecond * duration;
  return SaturateToInt64((2 * units + scale) / (2 * scale));
}

std::int64_t TVRSeekingOutputPin::TimeToFrames(std::int64_t time) const {
  std::int64_t scale = 1, duration = 1;
  FrameRate(scale, duration);
  // `per` is the divisor, so the hook must not report a duration of 0.
  const __int128 per = static_cast<__int128>(duration) * kUnitsPerSecond;
  return SaturateToInt64((2 * static_cast<__int128>(scale) * time + per) / (2 * per));
}

// ---- IMediaSeeking ----

HRESULT TVRSeekingOutputPin::GetCapabilities(DWORD* capabilities) {
  if (!capabilities) return E_POINTER;
  *capabilities = capabilities_;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::CheckCapabilities(DWORD* capabilities) {
  if (capabilities) *capabilities = 0;
  return E_FAIL;
}

HRESULT TVRSeekingOutputPin::IsFormatSupported(const GUID* format) {
  if (!format) return S_FALSE;
  return *format == TIME_FORMAT_FRAME || *format == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

// Frames are preferred although a new pin starts in media time; a client that wants frames has to
// call SetTimeFormat.
HRESULT TVRSeekingOutputPin::QueryPreferredFormat(GUID* format) {
  if (!format) return E_POINTER;
  *format = TIME_FORMAT_FRAME;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetTimeFormat(GUID* format) {
  if (!format) return E_POINTER;
  std::lock_guard lock(PositionLock());
  *format = timeFormat_;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::IsUsingTimeFormat(const GUID* format) {
  if (!format) return S_FALSE;
  std::lock_guard lock(PositionLock());
  return *format == timeFormat_ ? S_OK : S_FALSE;
}

HRESULT TVRSeekingOutputPin::SetTimeFormat(const GUID* format) {
  if (!format) return E_POINTER;
  if (*format != TIME_FORMAT_FRAME && *format != TIME_FORMAT_MEDIA_TIME) return E_NOTIMPL;
  std::lock_guard lock(PositionLock());
  // Only the unit spoken at the interface changes. Stored positions stay in frames, so nothing
  // needs converting.
  timeFormat_ = *format;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetDuration(LONGLONG* duration) {
  if (!duration) return E_POINTER;
  std::lock_guard lock(PositionLock());
  *duration = timeFormat_ == TIME_FORMAT_FRAME ? duration_ : FramesToTime(duration_);
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetStopPosition(LONGLONG* stop) {
  if (!stop) return E_POINTER;
  std::lock_guard lock(PositionLock());
  *stop = timeFormat_ == TIME_FORMAT_FRAME ? stop_ : FramesToTime(stop_);
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

HRESULT TVRSeekingOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                              const GUID* sourceFormat) {
  if (!target) return E_POINTER;
  GUID current;
  {
    std::lock_guard lock(PositionLock());
    current = timeFormat_;
  }
  // A null format means the pin's current one.
  const GUID to = targetFormat ? *targetFormat : current;
  const GUID from = sourceFormat ? *sourceFormat : current;
  // Equal formats are answered before either is checked, so the value comes back unchanged even
  // for a format the pin does not support.
  if (to == from) {
    *target = source;
    return S_OK;
  }
  if (from == TIME_FORMAT_FRAME && to == TIME_FORMAT_MEDIA_TIME) {
    *target = FramesToTime(source);
    return S_OK;
  }
  if (from == TIME_FORMAT_MEDIA_TIME && to == TIME_FORMAT_FRAME) {
    *target = TimeToFrames(source);
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT TVRSeekingOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  // All argument checks come before the lock and the first store, so a rejected call leaves both
  // positions as they were.
  const DWORD currentPositioning = currentFlags & AM_SEEKING_PositioningBitsMask;
  const DWORD stopPositioning = stopFlags & AM_SEEKING_PositioningBitsMask;
  if (currentPositioning != AM_SEEKING_NoPositioning) {
    if (!current) return E_POINTER;
    if (currentPositioning != AM_SEEKING_AbsolutePositioning &&
        currentPositioning != AM_SEEKING_RelativePositioning)
      return E_INVALIDARG;
  }
  // Any stop flag needs a positioning mode with it: asking for the returned time alone is refused
  // here, while for the current position it is allowed.
  if (stopFlags != 0) {
    if (!stop) return E_POINTER;
    if (stopPositioning == AM_SEEKING_NoPositioning) return E_INVALIDARG;
  }
  HRESULT result = S_FALSE;
  {
    std::lock_guard lock(PositionLock());
    const bool frames = timeFormat_ == TIME_FORMAT_FRAME;
    if (!frames && timeFormat_ != TIME_FORMAT_MEDIA_TIME) return E_INVALIDARG;
    const auto toFrames = [&](LONGLONG v) { return frames ? v : TimeToFrames(v); };
    std::int64_t newStart = start_;
    std::int64_t newStop = stop_;
    if (currentPositioning != AM_SEEKING_NoPositioning) {
      const std::int64_t v = toFrames(*current);
      // Relative means relative to the stored start, not to the frame now playing.
      newStart = currentPositioning == AM_SEEKING_AbsolutePositioning ? v : start_ + v;
    }
    if (stopPositioning != AM_SEEKING_NoPositioning) {
      const std::int64_t v = toFrames(*stop);
      if (stopPositioning == AM_SEEKING_AbsolutePositioning) newStop = v;
      else if (stopPositioning == AM_SEEKING_RelativePositioning) newStop = stop_ + v;
      else newStop = newStart + v;
    }
    // The upper end is the frame count itself, so the start may sit just past the last frame. The
    // inner max keeps the range valid for std::clamp should the count be negative. The stop is
    // left unclamped, and one given relative to the start was computed from the unclamped value.
    newStart = std::clamp<std::int64_t>(newStart, 0, std::max<std::int64_t>(FrameCount(), 0));
    if (newStart != start_ || newStop != stop_ || stopFlags != 0) result = S_OK;
    start_ = newStart;
    stop_ = newStop;
    // Returned in media time even if the client speaks frames: a seek to frame 30 at 30 frames per
    // second hands back 10,000,000.
    if ((currentFlags & AM_SEEKING_ReturnTime) && current) *current = FramesToTime(start_);
    if ((stopFlags & AM_SEEKING_ReturnTime) && stop) *stop = FramesToTime(stop_);
    PositionsChanged();
  }
  // The position lock is released by now. The restart waits for the streaming threads to stop, and
  // a thread in the middle of a frame may need that lock, so holding it could deadlock. A change
  // of the stop alone restarts nothing.
  if (currentPositioning == AM_SEEKING_NoPositioning) return result;
  // A seek restarts the pins even when it changes nothing.
  const HRESULT restarted = RestartAfterSeek();
  // If the restart fails, the new positions remain stored.
  return FAILED(restarted) ? restarted : result;
}

HRESULT TVRSeekingOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
  std::lock_guard lock(PositionLock());
  const bool frames = timeFormat_ == TIME_FORMAT_FRAME;
  // This is the start set by the last seek; it does not move as samples are delivered.
  if (current) *current = frames ? start_ : FramesToTime(start_);
  if (stop) *stop = frames ? stop_ : FramesToTime(stop_);
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetAvailable(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }
HRESULT TVRSeekingOutputPin::SetRate(double) { return E_NOTIMPL; }

HRESULT TVRSeekingOutputPin::GetRate(double* rate) {
  if (!rate) return E_POINTER;
  *rate = rate_;
  return S_OK;
}

HRESULT TVRSeekingOutputPin::GetPreroll(LONGLONG* preroll) {
  if (!preroll) return E_POINTER;
  *preroll = 0;
  return S_OK;
}

}  // namespace tvrflts
