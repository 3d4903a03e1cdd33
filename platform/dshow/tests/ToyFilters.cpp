/*
 * Generates numbered, patterned video frames on up to four pins and lets one of those pins seek
 * the whole source. Positions are kept as frame numbers in the source, shared by its pins under
 * its mutex, and are converted to media time where callers ask for it. When a pin's thread starts,
 * OnThreadStartPlay copies the start position, and FillBuffer then makes one frame per call until
 * the stop position. A seek changes the shared positions, then flushes, stops and restarts the
 * connected pins so that they pick up the new start.
 */
#include "platform/dshow/tests/ToyFilters.h"

#include <algorithm>

namespace hlx::dshow::testing {

// The stop position starts at the frame count, so an unseeked source plays to its end. A request
// for more than four pins yields four, the number of names in the table.
ToySource* ToySource::Create(int frames, int fps, int width, int height, int pins, int buffers) {
  auto* source = new ToySource;
  source->frames = frames;
  source->stop = frames;
  source->fps = fps;
  source->width = width;
  source->height = height;
  source->buffers = buffers;
  static const char16_t* kNames[] = {u"Out0", u"Out1", u"Out2", u"Out3"};
  HRESULT hr = S_OK;
  for (int i = 0; i < pins && i < 4; ++i) new ToyPin(source, kNames[i], &hr);  // the filter owns its pins
  return source;
}

ToyPin::ToyPin(ToySource* source, const char16_t* name, HRESULT* hr)
    : CSourceStream(u"Toy pin", hr, source, name), source_(source) {}

HRESULT ToyPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IMediaSeeking) {
    std::lock_guard lock(source_->mutex);
    // The first pin asked for seeking claims it, and the others then refuse. A seek restarts all
    // connected pins, so one entry point is enough. The mutex keeps two pins from claiming it at
    // once.
    if (!source_->seekingPin) source_->seekingPin = this;
    if (source_->seekingPin != this) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    return GetInterface(static_cast<IMediaSeeking*>(this), object);
  }
  return CSourceStream::NonDelegatingQueryInterface(iid, object);
}

HRESULT ToyPin::CheckMediaType(const MediaType& type) {
  MediaType ours;
  GetMediaType(0, &ours);
  // The whole type must equal the one on offer, so a peer cannot negotiate another size or
  // subtype.
  return type == ours ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT ToyPin::GetMediaType(int position, MediaType* type) {
  if (position < 0) return E_INVALIDARG;
  // This is a success code, so a caller listing types has to compare against S_OK to notice the
  // end.
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = source_->rgb32 ? Rgb32VideoType(source_->width, source_->height, source_->FrameTime(1))
                         : VideoType(source_->width, source_->height);
  return S_OK;
}

HRESULT ToyPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // Count and size replace whatever the request held, while its alignment and prefix pass through
  // unchanged.
  request->cBuffers = source_->buffers;
  request->cbBuffer = static_cast<LONG>(source_->FrameBytes());
  ALLOCATOR_PROPERTIES actual;
  return allocator->SetProperties(request, &actual);
}

HRESULT ToyPin::GetDeliveryBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                                  DWORD flags) {
  // The flag is up for exactly as long as the base call may block, which lets a test see that this
  // pin is waiting for a buffer.
  waitingForBuffer = true;
  const HRESULT hr = CSourceStream::GetDeliveryBuffer(sample, start, stop, flags);
  waitingForBuffer = false;
  lastBufferResult = hr;
  if (FAILED(hr)) ++bufferFailures;
  return hr;
}

// Quality messages are only recorded. Returning S_OK marks them as handled, but the frame rate
// does not change.
HRESULT ToyPin::Notify(IBaseFilter*, Quality quality) {
  lastLate = quality.Late;
  lastTimeStamp = quality.TimeStamp;
  lastQualityType = quality.Type;
  ++qualityMessages;
  return S_OK;
}

HRESULT ToyPin::OnThreadStartPlay() {
  REFERENCE_TIME segmentStart, segmentStop;
  {
    std::lock_guard lock(source_->mutex);
    runStart_ = std::min<std::int64_t>(source_->start, source_->frames);
    // Preroll is a negative count that rises to zero. A start of 10 with 3 preroll frames gives
    // -3, so frames 7, 8 and 9 come first. A start of 2 limits it to -2, so no frame number falls
    // below zero.
    preroll_ = -std::min<std::int64_t>(source_->prerollFrames, runStart_);
    segmentStart = source_->FrameTime(runStart_);
    segmentStop = source_->FrameTime(source_->stop);
  }
  delivered_ = 0;
  discontinuity_ = true;
  // The downstream call is made after the lock is released, so a receiver that calls back into the
  // source's seeking methods does not block on it.
  return DeliverNewSegment(segmentStart, segmentStop, 1.0);
}

HRESULT ToyPin::FillBuffer(IMediaSample* sample) {
  // The wait comes before the lock, so a closed gate does not keep other threads from the source's
  // state.
  source_->WaitAtGate();
  std::int64_t frame, stop;
  std::size_t size;
  REFERENCE_TIME start = 0, end = 0;
  {
    std::lock_guard lock(source_->mutex);
    stop = source_->stop;
    size = source_->FrameBytes();
    frame = preroll_ < 0 ? runStart_ + preroll_ : runStart_ + delivered_;
    // Sample times count from the start of the run and not from the start of the stream. After a
    // seek to frame 10, that frame gets the times of frame 0.
    start = source_->FrameTime(delivered_);
    end = source_->FrameTime(delivered_ + 1);
  }
  // Preroll frames are exempt from the stop check. S_FALSE tells the base class that the stream
  // has ended.
  if (preroll_ >= 0 && frame >= stop) return S_FALSE;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  if (static_cast<std::size_t>(sample->GetSize()) < size) return E_FAIL;
  const std::uint32_t number = static_cast<std::uint32_t>(frame);
  // The frame number goes in front and the pattern behind it depends only on that number and the
  // byte's offset, so a receiver can check every byte.
  std::memcpy(data, &number, kHeader);
  for (std::size_t i = 0; i < size - kHeader; ++i) data[kHeader + i] = PatternByte(frame, i);
  sample->SetActualDataLength(static_cast<LONG>(size));
  sample->SetSyncPoint(true);
  // Preroll samples carry no times and do not count as delivered, so the first real frame still
  // starts at the beginning of the run.
  if (preroll_ < 0) {
    sample->SetTime(nullptr, nullptr);
    sample->SetPreroll(true);
    ++preroll_;
  } else {
    sample->SetTime(&start, &end);
    sample->SetPreroll(false);
    ++delivered_;
  }
  sample->SetDiscontinuity(discontinuity_);
  // Only the first sample of a run is marked, even if it is a preroll frame.
  discontinuity_ = false;
  return S_OK;
}

HRESULT ToyPin::GetCapabilities(DWORD* c) {
  *c = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
       AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
  return S_OK;
}

HRESULT ToyPin::CheckCapabilities(DWORD* c) {
  *c = 0;
  return E_FAIL;
}

HRESULT ToyPin::IsFormatSupported(const GUID* f) {
  return f && (*f == TIME_FORMAT_FRAME || *f == TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

HRESULT ToyPin::QueryPreferredFormat(GUID* f) {
  *f = TIME_FORMAT_FRAME;
  return S_OK;
}

HRESULT ToyPin::GetTimeFormat(GUID* f) {
  std::lock_guard lock(source_->mutex);
  *f = source_->timeFormat;
  return S_OK;
}

HRESULT ToyPin::IsUsingTimeFormat(const GUID* f) {
  std::lock_guard lock(source_->mutex);
  return f && *f == source_->timeFormat ? S_OK : S_FALSE;
}

HRESULT ToyPin::SetTimeFormat(const GUID* f) {
  // A null format fails this check too, so the dereference below is reached only with a supported
  // format.
  if (IsFormatSupported(f) != S_OK) return E_NOTIMPL;
  std::lock_guard lock(source_->mutex);
  source_->timeFormat = *f;
  return S_OK;
}

HRESULT ToyPin::GetDuration(LONGLONG* d) {
  std::lock_guard lock(source_->mutex);
  *d = source_->timeFormat == TIME_FORMAT_FRAME ? source_->frames : source_->FrameTime(source_->frames);
  return S_OK;
}

HRESULT ToyPin::GetStopPosition(LONGLONG* s) {
  std::lock_guard lock(source_->mutex);
  *s = source_->timeFormat == TIME_FORMAT_FRAME ? source_->stop : source_->FrameTime(source_->stop);
  return S_OK;
}

HRESULT ToyPin::ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf) {
  GUID current;
  GetTimeFormat(&current);
  // A null format stands for the current one. Going from time to frames rounds down: at 25 frames
  // per second, 399999 units give frame 0 and 400000 give frame 1.
  const GUID to = tf ? *tf : current, from = sf ? *sf : current;
  if (to == from) *t = s;
  else if (from == TIME_FORMAT_FRAME && to == TIME_FORMAT_MEDIA_TIME) *t = source_->FrameTime(s);
  else if (from == TIME_FORMAT_MEDIA_TIME && to == TIME_FORMAT_FRAME) *t = s * source_->fps / kUnitsPerSecond;
  else return E_INVALIDARG;
  return S_OK;
}

HRESULT ToyPin::SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) {
  const bool moves = (cf & AM_SEEKING_PositioningBitsMask) != 0;
  if ((moves && !c) || ((sf & AM_SEEKING_PositioningBitsMask) && !s)) return E_POINTER;
  {
    std::lock_guard lock(source_->mutex);
    const bool frames = source_->timeFormat == TIME_FORMAT_FRAME;
    auto toFrames = [&](LONGLONG v) { return frames ? v : v * source_->fps / kUnitsPerSecond; };
    if (moves) {
      const LONGLONG value = toFrames(*c);
      source_->start = (cf & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_RelativePositioning
                           ? source_->start + value
                           : value;
      // With 100 frames, a relative move of 20 from frame 90 gives 110 and is cut to 100, which
      // leaves nothing to play.
      source_->start = std::clamp<std::int64_t>(source_->start, 0, source_->frames);
    }
    if (sf & AM_SEEKING_PositioningBitsMask) source_->stop = std::clamp<std::int64_t>(toFrames(*s), 0, source_->frames);
  }
  // A new stop position needs no restart, because FillBuffer reads it afresh for each frame.
  if (!moves) return S_OK;
  // Restart every pin: flush downstream, stop the threads, start again.
  std::vector<ToyPin*> pins;
  for (int i = 0; i < source_->GetPinCount(); ++i)
    if (source_->Pin(i)->IsConnected()) pins.push_back(source_->Pin(i));
  // The order matters. The flush frees threads blocked downstream so that they can be stopped, and
  // it ends only when no thread can still send old frames. The source's mutex must be free by now,
  // since those threads take it themselves.
  for (ToyPin* pin : pins) pin->DeliverBeginFlush();
  for (ToyPin* pin : pins)
    if (pin->ThreadExists()) pin->StopRun();
  for (ToyPin* pin : pins) pin->DeliverEndFlush();
  for (ToyPin* pin : pins)
    if (pin->ThreadExists()) pin->RestartRun();
  return S_OK;
}

// The current position reported is where the last seek put it. Delivering frames does not advance
// it.
HRESULT ToyPin::GetPositions(LONGLONG* c, LONGLONG* s) {
  std::lock_guard lock(source_->mutex);
  const bool frames = source_->timeFormat == TIME_FORMAT_FRAME;
  if (c) *c = frames ? source_->start : source_->FrameTime(source_->start);
  if (s) *s = frames ? source_->stop : source_->FrameTime(source_->stop);
  return S_OK;
}

}  // namespace hlx::dshow::testing
