/*
 * Opens an MP4 clip through a StreamManager, hands that manager to the video, audio and timecode
 * pins, and answers the program's queries from the same object. Load opens the new clip completely
 * before swapping it in under the data lock, then StreamLoaded points the pins at it. Pin reads
 * come back through GetFrameData, which takes the same lock. Single frames and frame groups are
 * fetched in two steps: a Load call fills a member buffer and returns its size, and a get call
 * copies that buffer out.
 */
#include "libs/filters/TVRParseFilter.h"

#include <new>

#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"

namespace tvrflts {

using namespace hlx::dshow;

TVRParseFilter::TVRParseFilter() : ParserSourceFilter(u"TVRParseFilter", CLSID_TVRParseFilter) {}

CUnknown* TVRParseFilter::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  return CreateWithPins<TVRParseFilter>(result);
}

// The pins share one hr, so a failure reported by a constructor is caught along with a failed
// allocation in the final test.
bool TVRParseFilter::MakePins() {
  HRESULT hr = S_OK;
  video_ = new (std::nothrow) TVRVideoOutputPin(&hr, this);
  audio_ = new (std::nothrow) TVRAudioOutputPin(&hr, this);
  timecode_ = new (std::nothrow) TVRTimecodeOutputPin(&hr, this);
  return video_ && audio_ && timecode_ && SUCCEEDED(hr);
}

// The pins go first because StreamLoaded gave them a raw pointer to the manager, which must not
// outlive it.
TVRParseFilter::~TVRParseFilter() {
  DeletePins();
  manager_.reset();
}

HRESULT TVRParseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  // The cast selects the ITVRParserFilter base, whose address can differ from that of the filter
  // object.
  if (iid == IID_ITVRParserFilter) return GetInterface(static_cast<ITVRParserFilter*>(this), object);
  return ParserSourceFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT TVRParseFilter::Load(const char16_t* fileName, const MediaType* /*type*/) {
  const std::u16string path = fileName ? std::u16string(fileName) : std::u16string();
  // The pins read through the stream manager: a clip that is already
  // loaded stays until the new one is open, and is replaced only while no
  // pin streams.
  if (manager_ && !IsStopped()) return VFW_E_NOT_STOPPED;
  // Work goes into a local object, so a failed open returns E_FAIL with the current clip and pins
  // untouched.
  std::unique_ptr<StreamManager> opened(new (std::nothrow) StreamManager);
  if (!opened) return E_FAIL;
  if (!opened->LoadWithPath(path)) {
    TraceEntry(3, "TVRParseFilter::Load[%d]", __LINE__);
    return E_FAIL;
  }
  // Declared outside the lock's scope so that the old manager lives until Load returns, after
  // StreamLoaded has given the pins the new one.
  std::unique_ptr<StreamManager> previous;
  {
    std::lock_guard lock(DataLock());
    previous = std::move(manager_);
    manager_ = std::move(opened);
  }
  return StreamLoaded();
}

HRESULT TVRParseFilter::GetCurFile(std::u16string*, MediaType*) { return E_FAIL; }

HRESULT TVRParseFilter::StreamLoaded() {
  if (!manager_) return E_FAIL;
  MP4Wrapper* w = manager_->Wrapper().Get();
  // Without a wrapper the pins get length 1 and kind 1, whereas GetGOPKind answers 0 in that case.
  const std::uint32_t length = w ? w->GetGOPLength() : 1;
  const std::uint32_t kind = w ? w->GetGOPKind() : 1;
  // This one count, taken from index 0, goes to all three pins.
  const auto frames = static_cast<std::int64_t>(manager_->GetSampleCount(0));
  for (TVRParserOutputPin* pin : {static_cast<TVRParserOutputPin*>(video_), static_cast<TVRParserOutputPin*>(audio_),
                                  static_cast<TVRParserOutputPin*>(timecode_)})
    pin->StreamLoaded(manager_.get(), length, kind, frames);
  return S_OK;
}

int TVRParseFilter::GetFrameData(std::int64_t frame, std::vector<std::uint8_t>& out, std::uint32_t kind) {
  std::lock_guard lock(DataLock());
  // Negative frames are refused before the cast, since -1 would turn into the largest 64-bit
  // index.
  if (frame < 0 || !manager_) return 0;
  FrameDataSizes sizes;
  return manager_->GetFrameData(static_cast<std::uint64_t>(frame), out, sizes, kind) ? 1 : 0;
}

// ---- ITVRParserFilter ----

HRESULT TVRParseFilter::SetDivisionMode(std::uint32_t mode) {
  video_->SetDivisionMode(mode);
  return S_OK;
}

HRESULT TVRParseFilter::GetVideoParameterSets(std::vector<std::vector<std::uint8_t>>* sets) {
  if (!sets) return E_POINTER;
  if (!manager_ || !manager_->Wrapper()) return E_FAIL;
  manager_->Wrapper()->GetParameterSets(*sets);
  return S_OK;
}

HRESULT TVRParseFilter::GetAudioConfiguration(std::vector<std::vector<std::uint8_t>>* configs) {
  if (!configs) return E_POINTER;
  // A clip without audio gives S_OK and an empty list, so callers must test the list and not just
  // the result.
  configs->clear();
  if (!manager_ || !manager_->Wrapper() || !manager_->Wrapper()->HasAudio()) return S_OK;
  manager_->Wrapper()->GetAudioConfig(*configs);
  return S_OK;
}

bool TVRParseFilter::HasAudio() { return manager_ && manager_->Wrapper() && manager_->Wrapper()->HasAudio(); }

HRESULT TVRParseFilter::GetTimecodeInfo(BasicTimecodeInfo* info) {
  if (!info) return E_POINTER;
  if (!manager_ || !manager_->Wrapper()) return E_FAIL;
  manager_->Wrapper()->GetTimecodeInfo(*info);
  return S_OK;
}

std::int64_t TVRParseFilter::LoadVideoFrame(std::int64_t frame) {
  frameBuffer_.clear();
  if (frame < 0 || !manager_) return 0;
  FrameDataSizes sizes;
  if (!manager_->GetFrameData(static_cast<std::uint64_t>(frame), frameBuffer_, sizes, kFrameKindVideo)) {
    frameBuffer_.clear();
    return 0;
  }
  return static_cast<std::int64_t>(frameBuffer_.size());
}

bool TVRParseFilter::getVideoBuffer(std::int64_t /*frame*/, std::vector<std::uint8_t>* buffer) {
  // The frame number is ignored: after LoadVideoFrame(10), a request for frame 12 still copies
  // from the buffer of frame 10.
  return CopyFrameOut(frameBuffer_, buffer);
}

std::int64_t TVRParseFilter::GetKeyFrameIndex(std::int64_t frame) {
  if (!manager_) return 0;
  // Negative positions are clamped, so -5 asks for the decode start of frame 0.
  return static_cast<std::int64_t>(manager_->GetDecodeStartFrame(frame < 0 ? 0 : static_cast<std::uint64_t>(frame)));
}

std::int64_t TVRParseFilter::LoadIPBGroup(std::int64_t frame) {
  groupList_.clear();
  if (frame < 0 || !manager_ || !manager_->Wrapper()) return 0;
  std::vector<std::uint64_t> group;
  manager_->Wrapper()->GetIPBGroupToFrame(static_cast<std::uint64_t>(frame), group);
  // Converts the unsigned indices to the signed list that GetIPBGroupToFrame later copies out,
  // whatever frame that call names.
  groupList_.assign(group.begin(), group.end());
  return static_cast<std::int64_t>(groupList_.size());
}

HRESULT TVRParseFilter::GetIPBGroupToFrame(std::int64_t /*frame*/, std::vector<std::int64_t>* frames) {
  CopyGroupOut(frames);
  return S_OK;
}

std::uint32_t TVRParseFilter::GetGOPKind() {
  return manager_ && manager_->Wrapper() ? manager_->Wrapper()->GetGOPKind() : 0;
}

std::int64_t TVRParseFilter::GetMeasureReportCount() { return TakeReportLines(); }

HRESULT TVRParseFilter::GetMeasureReport(char16_t (*lines)[kReportLineChars]) {
  CopyReportLines(lines);
  return S_OK;
}

HRESULT TVRParseFilter::SetHoldVideo(std::uint8_t hold) {
  // Nonzero values all mean hold, so 2 acts like 1.
  video_->SetHold(hold != 0);
  return S_OK;
}

HRESULT TVRParseFilter::SetCallback(ParserCallback callback, void* user) {
  video_->SetCallback(callback, user);
  audio_->SetCallback(callback, user);
  return S_OK;
}

}  // namespace tvrflts
