/*
 * Samples and stream events arriving at the renderer are copied or counted under one mutex, and
 * waiting test threads are woken through a condition variable. Tests read the record through
 * accessors that return copies, so they can look at it while streaming goes on. The free functions
 * at the end work on such copies alone: they turn them into framemd5 lines, or pick the data lines
 * out of ffmpeg's text for the comparison.
 */
#include "tests/support/recording/RecordingRenderer.h"

#include <openssl/evp.h>

#include <cstdio>
#include <sstream>

namespace hlx::testing {

// Class of the recording renderer; it is never registered.
constexpr CLSID CLSID_RecordingRenderer = MakeGuid("{5C2E4A1B-7D3F-4B6A-9E8D-0C1B2A394857}");

CRecordingRenderer::CRecordingRenderer(const GUID& majortype, const GUID& subtype, HRESULT* result)
    : CBaseRenderer(CLSID_RecordingRenderer, u"Recording renderer", nullptr, result),
      major_(majortype),
      sub_(subtype) {}

CRecordingRenderer* CRecordingRenderer::Create(const GUID& majortype, const GUID& subtype) {
  HRESULT hr = S_OK;
  return new CRecordingRenderer(majortype, subtype, &hr);
}

// The two filters are independent and both must pass: a GUID_NULL member skips its test, so a
// renderer given only a subtype takes that subtype under whatever major type is offered.
HRESULT CRecordingRenderer::CheckMediaType(const MediaType& type) {
  if (major_ != GUID_NULL && type.majortype != major_) return VFW_E_TYPE_NOT_ACCEPTED;
  if (sub_ != GUID_NULL && type.subtype != sub_) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

// Takes a deep copy because a sample's buffer normally goes back to its allocator and is refilled,
// while the record must outlive it.
RecordedSample CRecordingRenderer::Copy(IMediaSample* sample) {
  RecordedSample r;
  BYTE* data = nullptr;
  if (SUCCEEDED(sample->GetPointer(&data)) && data) {
    // The actual data length is used rather than the buffer's size, so unused space at the end is
    // not recorded. A negative length counts as zero.
    const LONG length = sample->GetActualDataLength();
    r.bytes.assign(data, data + (length > 0 ? length : 0));
  }
  const HRESULT timed = sample->GetTime(&r.start, &r.stop);
  // GetTime has two successful answers: S_OK when both times are set and VFW_S_NO_STOP_TIME when
  // only the start is. The stop value is meaningful only when hasStop is true.
  r.hasTime = timed == S_OK || timed == VFW_S_NO_STOP_TIME;
  r.hasStop = timed == S_OK;
  // These queries answer no with S_FALSE, which is also a success code, so SUCCEEDED would take
  // every no for a yes.
  r.syncPoint = sample->IsSyncPoint() == S_OK;
  r.preroll = sample->IsPreroll() == S_OK;
  r.discontinuity = sample->IsDiscontinuity() == S_OK;
  void* two = nullptr;
  // The type-specific flags are reachable only through IMediaSample2; a sample without it keeps 0.
  // The successful query adds a reference, which the Release below gives back.
  if (SUCCEEDED(sample->QueryInterface(IID_IMediaSample2, &two)) && two) {
    auto* sample2 = static_cast<IMediaSample2*>(two);
    AM_SAMPLE2_PROPERTIES properties;
    if (SUCCEEDED(sample2->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties))))
      r.typeSpecificFlags = properties.dwTypeSpecificFlags;
    sample2->Release();
  }
  return r;
}

HRESULT CRecordingRenderer::DoRenderSample(IMediaSample* sample) {
  // The copy and the stream time are taken before the lock, so a test thread reading the record is
  // not held up by them.
  RecordedSample r = Copy(sample);
  REFERENCE_TIME now = 0;
  r.renderedRunning = StreamTime(now) == S_OK;
  r.renderedAt = now;
  std::lock_guard lock(mutex_);
  samples_.push_back(std::move(r));
  changed_.notify_all();
  return S_OK;
}

void CRecordingRenderer::OnReceiveFirstSample(IMediaSample* sample) {
  RecordedSample r = Copy(sample);
  std::lock_guard lock(mutex_);
  // Kept in a list of its own, so these samples do not count towards Samples or WaitForSamples.
  firstSamples_.push_back(std::move(r));
  changed_.notify_all();
}

HRESULT CRecordingRenderer::EndOfStream() {
  {
    // The inner block releases the mutex before the base class runs. std::mutex is not recursive,
    // so a call back into this object with the lock held would deadlock.
    std::lock_guard lock(mutex_);
    ++endOfStream_;
    changed_.notify_all();
  }
  return CBaseRenderer::EndOfStream();
}

HRESULT CRecordingRenderer::BeginFlush() {
  {
    std::lock_guard lock(mutex_);
    // No notification is needed, as none of the wait methods watches the flush count. Samples
    // recorded earlier stay in the list.
    ++flushes_;
  }
  return CBaseRenderer::BeginFlush();
}

HRESULT CRecordingRenderer::NewSegment(REFERENCE_TIME start, REFERENCE_TIME, double) {
  std::lock_guard lock(mutex_);
  ++segments_;
  segmentStart_ = start;
  changed_.notify_all();
  return S_OK;
}

std::vector<RecordedSample> CRecordingRenderer::Samples() const {
  std::lock_guard lock(mutex_);
  return samples_;
}

std::vector<RecordedSample> CRecordingRenderer::FirstSamples() const {
  std::lock_guard lock(mutex_);
  return firstSamples_;
}

int CRecordingRenderer::EndOfStreamCount() const {
  std::lock_guard lock(mutex_);
  return endOfStream_;
}

int CRecordingRenderer::FlushCount() const {
  std::lock_guard lock(mutex_);
  return flushes_;
}

int CRecordingRenderer::NewSegmentCount() const {
  std::lock_guard lock(mutex_);
  return segments_;
}

REFERENCE_TIME CRecordingRenderer::LastSegmentStart() const {
  std::lock_guard lock(mutex_);
  return segmentStart_;
}

MediaType CRecordingRenderer::ConnectedType() const {
  MediaType type;
  const_cast<CRecordingRenderer*>(this)->InputPin()->ConnectionMediaType(&type);
  return type;
}

void CRecordingRenderer::Clear() {
  // All counts start again from zero, so the counts given to the wait methods are relative to the
  // last Clear.
  std::lock_guard lock(mutex_);
  samples_.clear();
  firstSamples_.clear();
  endOfStream_ = 0;
  flushes_ = 0;
  segments_ = 0;
}

bool CRecordingRenderer::WaitForSamples(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping and after each wake-up, so samples that arrived
  // earlier count and spurious wake-ups do no harm. The count is a total: with 3 recorded, asking
  // for 5 waits for two more. On timeout the result is the predicate's last value.
  return changed_.wait_for(lock, timeout, [&] { return samples_.size() >= count; });
}

bool CRecordingRenderer::WaitForFirstSamples(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return firstSamples_.size() >= count; });
}

bool CRecordingRenderer::WaitForEndOfStream(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return endOfStream_ >= count; });
}

namespace {

std::string Md5Hex(const std::uint8_t* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  EVP_Digest(data, size, digest, &digestLength, EVP_md5(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned i = 0; i < digestLength; ++i) {
    // High half first, so the byte 0x3f gives "3f"; the 16 bytes of an MD5 make 32 digits.
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

// 100-ns units to timebase units, rounded to nearest.
std::int64_t ToTimebase(REFERENCE_TIME t, std::int64_t num, std::int64_t den) {
  // Floating point keeps the product from overflowing 64 bits. With a timebase of 1001/30000, t =
  // 333667 gives 10010010000 / 10010000000, about 1.000001, hence 1.
  const long double units = static_cast<long double>(t) * den / (static_cast<long double>(num) * 10'000'000);
  // The cast cuts towards zero, so half a unit is added away from zero first: 1.5 becomes 2 and
  // -1.5 becomes -2.
  return static_cast<std::int64_t>(units < 0 ? units - 0.5L : units + 0.5L);
}

std::string Padded(std::int64_t value, int width) {
  std::string digits = std::to_string(value);
  // Fills on the left with spaces and never shortens: a value wider than its column is written in
  // full.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

}  // namespace

std::vector<std::string> FrameMd5Lines(const std::vector<RecordedSample>& samples, std::size_t offset,
                                       std::size_t length, std::int64_t timebaseNum, std::int64_t timebaseDen) {
  std::vector<std::string> lines;
  std::int64_t next = 0;
  for (const RecordedSample& s : samples) {
    const std::int64_t pts = s.hasTime ? ToTimebase(s.start, timebaseNum, timebaseDen) : next;
    // The duration is the rounded stop minus the rounded start, so samples that meet in time also
    // meet in timebase units. At 1001/30000, 333667 to 667333 rounds to 1 and 2, a duration of 1.
    const std::int64_t duration =
        s.hasStop ? ToTimebase(s.stop, timebaseNum, timebaseDen) - pts : 1;
    next = pts + duration;
    // Clamping the offset first keeps the subtraction below from wrapping. Of 100 bytes, offset 90
    // and length 20 leave 10; an offset of 120 leaves an empty range.
    const std::size_t from = std::min(offset, s.bytes.size());
    const std::size_t count = std::min(length, s.bytes.size() - from);
    lines.push_back("0, " + Padded(pts, 10) + ", " + Padded(pts, 10) + ", " + Padded(duration, 8) + ", " +
                    Padded(static_cast<std::int64_t>(count), 8) + ", " + Md5Hex(s.bytes.data() + from, count));
  }
  return lines;
}

std::vector<std::string> FrameMd5DataLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // getline leaves the '\r' of a CRLF ending in place. It is removed before the emptiness test,
    // so a line holding nothing else is dropped as blank.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() != '#') lines.push_back(line);
  }
  return lines;
}

}  // namespace hlx::testing
