#include "libs/filters/CRawParseFilter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/MeasureReport.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/filters/TVRFltsUids.h"

namespace tvrflts {

using namespace hlx::dshow;

CRawParseFilter::CRawParseFilter() : CSource(u"CRawParseFilter", CLSID_CRawParseFilter) {}

CUnknown* CRawParseFilter::CreateInstance(IUnknown* /*outer*/, HRESULT* result) {
  auto* filter = new (std::nothrow) CRawParseFilter;
  if (!filter) {
    if (result) *result = E_OUTOFMEMORY;
    return nullptr;
  }
  HRESULT hr = S_OK;
  filter->manager_.reset(new (std::nothrow) CRawStreamManager);
  filter->video_ = new (std::nothrow) CRawVideoOutputPin(&hr, filter);
  filter->audio_ = new (std::nothrow) CRawAudioOutputPin(&hr, filter);
  filter->timecode_ = new (std::nothrow) CRawTimecodeOutputPin(&hr, filter);
  if (!filter->manager_ || !filter->video_ || !filter->audio_ || !filter->timecode_ || FAILED(hr)) {
    delete filter;
    if (result) *result = E_FAIL;
    return nullptr;
  }
  if (result) *result = S_OK;
  return filter;
}

CRawParseFilter::~CRawParseFilter() {
  TraceEntry(0, "CRawParseFilter::~CRawParseFilter[%d]", __LINE__);
  MeasureReport::Instance().Clear();
  // The pins read the filter's locks and stream manager: they go first.
  while (!m_paStreams.empty()) delete m_paStreams.back();
  manager_.reset();
}

HRESULT CRawParseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), object);
  if (iid == IID_ICRawParserFilter) return GetInterface(static_cast<ICRawParserFilter*>(this), object);
  return CSource::NonDelegatingQueryInterface(iid, object);
}

HRESULT CRawParseFilter::Load(const char16_t*, const MediaType*) { return S_OK; }
HRESULT CRawParseFilter::GetCurFile(std::u16string*, MediaType*) { return E_FAIL; }

HRESULT CRawParseFilter::LoadClip(const char16_t* path, KrxSdkFunc sdk) {
  std::u16string clip = path ? std::u16string(path) : std::u16string();
  if (!manager_) return E_FAIL;
  if (!manager_->LoadWithPath(std::move(clip), sdk)) return E_FAIL;
  HRESULT hr = S_OK;
  for (CRawParserOutputPin* pin : {static_cast<CRawParserOutputPin*>(video_), static_cast<CRawParserOutputPin*>(audio_),
                                   static_cast<CRawParserOutputPin*>(timecode_)}) {
    hr = pin->StreamLoaded(manager_.get());
    if (FAILED(hr)) break;
  }
  return hr;
}

HRESULT CRawParseFilter::RestartStreaming(CRawParserOutputPin* from) {
  std::vector<CRawParserOutputPin*> pins;
  for (int i = 0; i < GetPinCount(); ++i) {
    auto* pin = static_cast<CRawParserOutputPin*>(static_cast<CSourceStream*>(GetPin(i)));
    if (pin && pin->IsConnected()) pins.push_back(pin);
  }
  const bool streaming = from->ThreadExists();
  if (streaming) {
    for (CRawParserOutputPin* pin : pins) pin->DeliverBeginFlush();
    video_->SetFlushing(true);
    for (CRawParserOutputPin* pin : pins)
      if (pin->ThreadExists()) pin->StopCommand();
    for (CRawParserOutputPin* pin : pins) pin->DeliverEndFlush();
    video_->SetFlushing(false);
  }
  // Every pin takes the new start, so that a pin started later runs in
  // step with the others.
  const std::int64_t start = from->StartPosition();
  const std::int64_t preroll = from->PrerollStart();
  for (CRawParserOutputPin* pin : {static_cast<CRawParserOutputPin*>(video_), static_cast<CRawParserOutputPin*>(audio_),
                                   static_cast<CRawParserOutputPin*>(timecode_)})
    pin->SetStartAndPreroll(start, preroll);
  {
    std::lock_guard lock(frameLock_);
    skipTarget_ = 0;
  }
  if (streaming) {
    for (CRawParserOutputPin* pin : pins)
      if (pin->ThreadExists()) pin->RestartCommand();
  }
  return S_OK;
}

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
  if (!buffer || buffer->size() != preparedFrame_.size()) {
    TraceEntry(3, "CRawParseFilter::getVideoBuffer[%d]", __LINE__);
    return false;
  }
  std::copy(preparedFrame_.begin(), preparedFrame_.end(), buffer->begin());
  preparedFrame_.clear();
  return true;
}

std::int64_t CRawParseFilter::GetKeyFrameIndex(std::int64_t frame) {
  if (!manager_ || frame < 0) return 0;
  CUAutoLock hold(static_cast<CULockAbstract*>(manager_.get()));
  std::int32_t offset = 0;
  if (!manager_->IsOpened() || !manager_->GetKeyFrameOffset(static_cast<std::uint64_t>(frame), &offset)) return 0;
  return frame + offset;
}

HRESULT CRawParseFilter::ClearIPBGroup() {
  groupList_.clear();
  return S_OK;
}

HRESULT CRawParseFilter::GetIPBGroupToFrame(std::int64_t /*frame*/, std::vector<std::int64_t>* frames) {
  if (frames && frames->size() == groupList_.size())
    std::copy(groupList_.begin(), groupList_.end(), frames->begin());
  else
    TraceEntry(3, "CRawParseFilter::GetIPBGroupToFrame[%d]", __LINE__);
  groupList_.clear();
  return S_OK;
}

std::int64_t CRawParseFilter::GetReportLineCount() {
  MeasureReport::Instance().Report(reportLines_);
  return static_cast<std::int64_t>(reportLines_.size());
}

HRESULT CRawParseFilter::GetReportLines(char16_t (*lines)[kReportLineChars]) {
  if (lines) {
    for (std::size_t i = 0; i < reportLines_.size(); ++i) {
      const std::size_t n = std::min(reportLines_[i].size(), kReportLineChars - 1);
      std::copy_n(reportLines_[i].data(), n, lines[i]);
      lines[i][n] = u'\0';
    }
  }
  reportLines_.clear();
  MeasureReport::Instance().Clear();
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
  for (std::size_t i = 0; i < kRawHeaderEntryCount; ++i) {
    // The caller's buffer holds what its entry says it holds, no more.
    const bool fits = ours[i].length == 0 || (entries[i].data && entries[i].length >= ours[i].length);
    entries[i].kind = ours[i].kind;
    if (fits && ours[i].length)
      std::memcpy(const_cast<void*>(entries[i].data), ours[i].data, ours[i].length);
    else if (!fits)
      hr = E_INVALIDARG;
    entries[i].length = ours[i].length;
  }
  return hr;
}

HRESULT CRawParseFilter::SetVideoStopped(bool stopped) {
  video_->SetVideoStopped(stopped);
  return S_OK;
}

HRESULT CRawParseFilter::SetEndCallback(ParserCallback callback, void* user) {
  video_->SetEndCallback(callback, user);
  audio_->SetEndCallback(callback, user);
  return S_OK;
}

}  // namespace tvrflts
