/*
 * Loads one raw clip into a stream manager, binds the video, audio and timecode pins to it, and
 * answers the program's questions from the same manager. The manager is made together with the
 * pins and lent to them as a plain pointer, so it has to outlive them. LoadClip comes before the
 * pins have frames to deliver. Reading a single frame takes two calls, one that fetches the
 * payload into a member and one that copies it out.
 */
#include "libs/filters/CRawParseFilter.h"

#include <cstring>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"

namespace tvrflts {

using namespace hlx::dshow;

CRawParseFilter::CRawParseFilter() : ParserSourceFilter(u"CRawParseFilter", CLSID_CRawParseFilter) {}

CUnknown* CRawParseFilter::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  return CreateWithPins<CRawParseFilter>(result);
}

bool CRawParseFilter::MakePins() {
  HRESULT hr = S_OK;
  manager_.reset(new (std::nothrow) CRawStreamManager);
  video_ = new (std::nothrow) CRawVideoOutputPin(&hr, this);
  audio_ = new (std::nothrow) CRawAudioOutputPin(&hr, this);
  timecode_ = new (std::nothrow) CRawTimecodeOutputPin(&hr, this);
  // The three constructors share one HRESULT, and the nothrow allocations report failure as null,
  // so both have to be tested.
  return manager_ && video_ && audio_ && timecode_ && SUCCEEDED(hr);
}

CRawParseFilter::~CRawParseFilter() {
  TraceEntry(0, "CRawParseFilter::~CRawParseFilter[%d]", __LINE__);
  // The pins keep a plain pointer to the manager, so they go first.
  DeletePins();
  manager_.reset();
}

HRESULT CRawParseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_ICRawParserFilter) return GetInterface(static_cast<ICRawParserFilter*>(this), object);
  return ParserSourceFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT CRawParseFilter::Load(const char16_t*, const MediaType*) { return S_OK; }
HRESULT CRawParseFilter::GetCurFile(std::u16string*, MediaType*) { return E_FAIL; }

HRESULT CRawParseFilter::LoadClip(const char16_t* path, KrxSdkFunc sdk) {
  std::u16string clip = path ? std::u16string(path) : std::u16string();
  if (!manager_) return E_FAIL;
  if (!manager_->LoadWithPath(std::move(clip), sdk)) return E_FAIL;
  HRESULT hr = S_OK;
  // The first pin that fails ends the loop: pins before it stay bound to the manager, pins after
  // it are not told of the clip.
  for (CRawParserOutputPin* pin : {static_cast<CRawParserOutputPin*>(video_), static_cast<CRawParserOutputPin*>(audio_),
                                   static_cast<CRawParserOutputPin*>(timecode_)}) {
    hr = pin->StreamLoaded(manager_.get());
    if (FAILED(hr)) break;
  }
  return hr;
}

void CRawParseFilter::SetPinsFlushing(bool flushing) { video_->SetFlushing(flushing); }

// ---- ICRawParserFilter ----

HRESULT CRawParseFilter::SetReductionMode(std::uint32_t mode) {
  video_->SetReductionMode(mode);
  return S_OK;
}

bool CRawParseFilter::HasAudio() { return manager_ && manager_->Audio().present; }

HRESULT CRawParseFilter::GetTimecodeInfo(BasicTimecodeInfo* info) {
  if (!info) return E_POINTER;
  if (!manager_) return E_FAIL;
  *info = manager_->TimecodeInfo();
  return S_OK;
}

std::int64_t CRawParseFilter::PrepareVideoBuffer(std::int64_t frame) {
  // Cleared before any check, so after a failure getVideoBuffer cannot hand out the payload of an
  // earlier frame.
  preparedFrame_.clear();
  if (frame < 0 || !manager_) return 0;
  RawFrameHeader header;
  if (!manager_->GetFrameData(kRawKindVideo, static_cast<std::uint64_t>(frame), header, preparedFrame_)) {
    TraceEntry(3, "CRawParseFilter::GetFrameData[%d]", __LINE__);
    preparedFrame_.clear();
    return 0;
  }
  return static_cast<std::int64_t>(preparedFrame_.size());
}

bool CRawParseFilter::getVideoBuffer(std::int64_t /*frame*/, std::vector<std::uint8_t>* buffer) {
  return CopyFrameOut(preparedFrame_, buffer);
}

std::int64_t CRawParseFilter::GetKeyFrameIndex(std::int64_t frame) {
  if (!manager_ || frame < 0) return 0;
  // One hold covers the open check and the lookup, so the clip cannot change between them under
  // this lock.
  CUAutoLock hold(static_cast<CULockAbstract*>(manager_.get()));
  std::int32_t offset = 0;
  if (!manager_->IsOpened() || !manager_->GetKeyFrameOffset(static_cast<std::uint64_t>(frame), &offset)) return 0;
  // The manager gives a distance, not an index: frame 100 with an offset of -4 yields 96. A result
  // of 0 can mean frame 0 or a failed lookup.
  return frame + offset;
}

HRESULT CRawParseFilter::ClearIPBGroup() {
  groupList_.clear();
  return S_OK;
}

HRESULT CRawParseFilter::GetIPBGroupToFrame(std::int64_t /*frame*/, std::vector<std::int64_t>* frames) {
  CopyGroupOut(frames);
  return S_OK;
}

std::int64_t CRawParseFilter::GetReportLineCount() { return TakeReportLines(); }

HRESULT CRawParseFilter::GetReportLines(char16_t (*lines)[kReportLineChars]) {
  CopyReportLines(lines);
  return S_OK;
}

std::uint32_t CRawParseFilter::GetHeaderEntrySizes(RawHeaderEntry* entries) {
  if (!entries || !manager_) return 0;
  const RawHeaderEntry* ours = manager_->HeaderEntries();
  for (std::size_t i = 0; i < kRawHeaderEntryCount; ++i) entries[i].length = ours[i].length;
  return ours[2].length;
}

HRESULT CRawParseFilter::GetHeaderEntries(RawHeaderEntry* entries) {
  if (!entries) return E_POINTER;
  if (!manager_) return E_FAIL;
  const RawHeaderEntry* ours = manager_->HeaderEntries();
  HRESULT hr = S_OK;
  // Entries are handled one by one: a short buffer makes the result E_INVALIDARG, but the others
  // are still copied.
  for (std::size_t i = 0; i < kRawHeaderEntryCount; ++i) {
    // The caller's buffer holds what its entry says it holds, no more.
    const bool fits = ours[i].length == 0 || (entries[i].data && entries[i].length >= ours[i].length);
    entries[i].kind = ours[i].kind;
    if (fits && ours[i].length)
      std::memcpy(const_cast<void*>(entries[i].data), ours[i].data, ours[i].length);
    else if (!fits)
      hr = E_INVALIDARG;
    // Overwritten even when nothing was copied: a caller offering 100 bytes for a 160-byte entry
    // reads back 160. It must enlarge the buffer before calling again, because this length then
    // counts as its capacity.
    entries[i].length = ours[i].length;
  }
  return hr;
}

HRESULT CRawParseFilter::SetVideoStopped(bool stopped) {
  video_->SetVideoStopped(stopped);
  return S_OK;
}

HRESULT CRawParseFilter::SetEndCallback(ParserCallback callback, void* user) {
  // Only the video and audio pins get the callback; the timecode pin ends silently.
  video_->SetEndCallback(callback, user);
  audio_->SetEndCallback(callback, user);
  return S_OK;
}

}  // namespace tvrflts
