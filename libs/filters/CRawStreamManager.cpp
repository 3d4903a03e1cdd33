#include "libs/filters/CRawStreamManager.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "app/foundation/CUAutoLock.h"
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/TVRFltsTrace.h"
#include "platform/bytes/ByteReader.h"

namespace tvrflts {
namespace {

// The maker's metadata box: uuid 85c0b687-820f-11e0-8111-f4ce462b6a48.
constexpr std::uint8_t kMakerBoxUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                            0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
// The first KrxCreateHeaderPack call, without a destination, expects this.
constexpr std::int32_t kKrxPackSizeAnswer = static_cast<std::int32_t>(0x80000025u);
constexpr std::size_t kTimecodeValueBytes = 4;

std::vector<std::uint8_t> ByteArrayOf(const YbxVAR& value) {
  const YbxValueCell* cell = value.Cell();
  if (cell->kind != kYbxKindBytes || cell->elementSize != 1 || !cell->bytes) return {};
  return std::vector<std::uint8_t>(cell->bytes, cell->bytes + cell->count);
}

std::int32_t ClampToInt32(std::uint64_t v) {
  return static_cast<std::int32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

using hlx::bytes::LoadBE32;
void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

CRawStreamManager::CRawStreamManager() {
  std::memset(entries_, 0, sizeof entries_);
  entries_[0].kind = kKrxHeaderMetadataBox;
  entries_[1].kind = kKrxHeaderSampleEntry;
  entries_[2].kind = kKrxHeaderTimedMetadata;
}

CRawStreamManager::~CRawStreamManager() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  util_.reset();
  sdk_ = KrxSdkFunc();
}

void* CRawStreamManager::Allocate(std::uint32_t size) {
  if (size == 0 || !sdk_.KrxAllocate) return nullptr;
  void* block = nullptr;
  if (sdk_.KrxAllocate(&block, size, format_.memoryKind) != 0) return nullptr;
  return block;
}

void CRawStreamManager::Release(void* block) {
  if (block && sdk_.KrxDeallocate) sdk_.KrxDeallocate(block, format_.memoryKind);
}

bool CRawStreamManager::LoadWithPath(std::u16string path, KrxSdkFunc sdk) {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  TraceEntry(0, "CRawStreamManager::LoadWithPath[%d]", __LINE__);
  KRXStatic::GetInstance().SetSdkTable(sdk);
  sdk_ = sdk;
  if (path.empty()) return false;

  auto util = std::make_unique<VppParserUtil>();
  if (!util->Open(path)) {
    TraceEntry(3, "CRawStreamManager::LoadWithPath[%d]", __LINE__);
    return false;
  }
  // The new clip replaces every description of the old one.
  path_ = std::move(path);
  util_ = std::move(util);
  video_ = ParserVideoRecord();
  makerItems_ = MakerItemRecord();
  audio_ = RawAudioDescription();
  format_ = RawFormatRecord();
  hasMetadata_ = false;
  metadataCount_ = 0;
  largestMetadata_ = 0;
  makerBox_.clear();
  sampleEntry_.clear();
  timecode_ = util_->timecodeInfo;

  ParserAudioRecord audio;
  if (util_->GetAudioRecord(0, audio) && audio.hasAudio) {
    audio_.present = true;
    audio_.sampleEntry = audio.format;
    audio_.rateNumerator = audio.sampleRateNumerator;
    audio_.rateDenominator = audio.sampleRateDenominator;
    audio_.largestSample = audio.largestSampleSize;
    audio_.trackCount = audio.audioStreamCount;
    audio_.unitCount = audio.entryCount;
    // Two tracks are interleaved into one stream (the third and fourth are
    // not played): it carries both tracks' channels.
    audio_.channels = audio.channelCount * (audio.audioStreamCount > 1 ? 2u : 1u);
  }

  util_->GetVideoRecord(0, video_);
  util_->GetMakerItems(makerItems_);
  if (util_->GetStreamIndex(kStreamTimedMetadata) != kNoStream) {
    const auto info = util_->StreamInfoOf(kStreamTimedMetadata);
    const auto data = util_->DataHandlerOf(kStreamTimedMetadata);
    hasMetadata_ = info && data;
    if (hasMetadata_) {
      metadataCount_ = info->GetSampleCount();
      largestMetadata_ = data->GetLargestRecordSize();
    }
  }
  timeScale_ = video_.timescale;
  frameDuration_ = video_.frameDuration;

  if (VppStreamInfo* streams = util_->Streams()) {
    YbxVAR uuid;
    YbxCellSetBytes(kMakerBoxUuid, 1, 16, 0, uuid.Cell());
    YbxVAR box;
    if (streams->GetUuidBox(0, &box, kYbxSelectorUuid, uuid)) makerBox_ = ByteArrayOf(box);
  }
  if (const auto info = util_->StreamInfoOf(kStreamVideo)) {
    std::unique_ptr<YbxDescriptor> description(info->CreateDescriptor(0));
    YbxVAR entry;
    if (description && description->GetProperty(kYbxPropRawEntryRequest, entry, 0, nullptr))
      sampleEntry_ = ByteArrayOf(entry);
  }
  if (makerBox_.empty()) DebugTraceW(u"[ERROR][CRawStreamManager::LoadWithPath] no maker metadata box");
  if (sampleEntry_.empty()) DebugTraceW(u"[ERROR][CRawStreamManager::LoadWithPath] no raw sample entry");
  if (largestMetadata_ == 0) DebugTraceW(u"[ERROR][CRawStreamManager::LoadWithPath] no per-frame metadata");

  BuildHeader();
  return true;
}

void CRawStreamManager::BuildHeader() {
  // The entries carry heap copies; the SDK sees them through its own
  // buffers only while the pack is made.
  entryData_[0] = makerBox_;
  entryData_[1] = sampleEntry_;
  entryData_[2].clear();
  if (hasMetadata_ && largestMetadata_ > 0) {
    entryData_[2].resize(largestMetadata_);
    std::uint32_t read = 0;
    const auto data = util_->DataHandlerOf(kStreamTimedMetadata);
    if (data && data->ReadSamples(0, 1, entryData_[2].data(), ClampToInt32(largestMetadata_), &read))
      entryData_[2].resize(read);
    else
      entryData_[2].clear();
  }
  for (std::size_t i = 0; i < kRawHeaderEntryCount; ++i) {
    entries_[i].data = entryData_[i].empty() ? nullptr : entryData_[i].data();
    entries_[i].length = static_cast<std::uint32_t>(entryData_[i].size());
  }
  if (!sdk_.KrxAllocate || !sdk_.KrxDeallocate || !sdk_.KrxCreateHeaderPack || !sdk_.KrxGetFormatId) {
    DebugTraceW(u"[ERROR][CRawStreamManager::LoadWithPath] no raw SDK table");
    return;
  }

  RawHeaderEntry sdkEntries[kRawHeaderEntryCount];
  void* blocks[kRawHeaderEntryCount] = {};
  for (std::size_t i = 0; i < kRawHeaderEntryCount; ++i) {
    sdkEntries[i] = entries_[i];
    if (entryData_[i].empty()) continue;
    blocks[i] = Allocate(entries_[i].length);
    if (!blocks[i]) {
      DebugTraceW(u"[ERROR][CRawStreamManager::LoadWithPath] KrxAllocate failed");
      sdkEntries[i].data = nullptr;
      sdkEntries[i].length = 0;
      continue;
    }
    std::memcpy(blocks[i], entryData_[i].data(), entryData_[i].size());
    sdkEntries[i].data = blocks[i];
  }
  std::uint32_t size = 0;
  KrxError e = sdk_.KrxCreateHeaderPack(sdkEntries, 3, nullptr, 0, &size);
  if (e != kKrxPackSizeAnswer && e != 0)
    DebugTraceW(u"[ERROR][CRawStreamManager::LoadWithPath] KrxCreateHeaderPack (size) %d", e);
  void* pack = Allocate(size);
  if (!pack) {
    DebugTraceW(u"[ERROR][CRawStreamManager::LoadWithPath] KrxAllocate of the pack failed");
  } else if ((e = sdk_.KrxCreateHeaderPack(sdkEntries, 3, pack, size, &size)) != 0) {
    DebugTraceW(u"[ERROR][CRawStreamManager::LoadWithPath] KrxCreateHeaderPack %d", e);
  } else {
    std::uint32_t formatId = format_.formatId;
    if ((e = sdk_.KrxGetFormatId(pack, size, &formatId)) != 0)
      DebugTraceW(u"[ERROR][CRawStreamManager::LoadWithPath] KrxGetFormatId %d", e);
    else
      format_.formatId = formatId;
  }
  for (void* block : blocks) Release(block);
  Release(pack);
}

bool CRawStreamManager::ReadSample(std::uint32_t kind, std::uint64_t index, void* buffer, std::uint32_t capacity,
                                   std::uint32_t* read) {
  *read = 0;
  const auto data = util_ ? util_->DataHandlerOf(kind) : nullptr;
  return data && data->ReadSamples(index, 1, buffer, ClampToInt32(capacity), read);
}

bool CRawStreamManager::ReadUnit(std::uint32_t kind, std::uint64_t index, void* buffer, std::uint32_t capacity,
                                 std::uint32_t* read) {
  *read = 0;
  const auto data = util_ ? util_->DataHandlerOf(kind) : nullptr;
  return data && data->ReadRecord(index, buffer, ClampToInt32(capacity), read);
}

bool CRawStreamManager::GetFrameData(std::uint32_t kind, std::uint64_t index, RawFrameHeader& header,
                                     std::vector<std::uint8_t>& out) {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  if (!util_) return false;
  switch (kind) {
    case kRawKindVideo: {
      void* video = Allocate(video_.largestSampleSize);
      if (!video) {
        TraceEntry(3, "CRawStreamManager::GetFrameData[%d]", __LINE__);
        return false;
      }
      std::uint32_t videoSize = 0;
      bool ok = ReadSample(kStreamVideo, index, video, video_.largestSampleSize, &videoSize);
      void* metadata = nullptr;
      std::uint32_t metadataSize = 0;
      if (ok && hasMetadata_) {
        metadata = Allocate(largestMetadata_);
        ok = metadata && ReadSample(kStreamTimedMetadata, index, metadata, largestMetadata_, &metadataSize);
      }
      if (ok) {
        header.frameIndex = index;
        header.metadataSize = metadataSize;
        header.dataSize = videoSize;
        header.payloadSize = CopiedPayloadSize(metadataSize, videoSize);
        out.resize(static_cast<std::size_t>(header.payloadSize));
        WriteRawFrameHeader(header, out.data());
        if (metadataSize) std::memcpy(out.data() + kRawFrameHeaderSize, metadata, metadataSize);
        if (videoSize) std::memcpy(out.data() + kRawFrameHeaderSize + metadataSize, video, videoSize);
      } else {
        TraceEntry(3, "CRawStreamManager::GetFrameData[%d]", __LINE__);
      }
      Release(metadata);
      Release(video);
      return ok;
    }
    case kRawKindAudio1:
    case kRawKindAudio2: {
      const std::uint32_t stream = kind == kRawKindAudio1 ? kStreamAudio1 : kStreamAudio2;
      const auto data = util_->DataHandlerOf(stream);
      const std::uint32_t largest = data ? data->GetLargestRecordSize() : 0;
      void* unit = Allocate(largest);
      if (!unit) {
        TraceEntry(3, "CRawStreamManager::GetFrameData[%d]", __LINE__);
        return false;
      }
      std::uint32_t size = 0;
      const bool ok = ReadUnit(stream, index, unit, largest, &size);
      if (ok) {
        header.frameIndex = index;
        header.metadataSize = 0;
        header.dataSize = size;
        header.payloadSize = CopiedPayloadSize(0, size);
        out.resize(static_cast<std::size_t>(header.payloadSize));
        WriteRawFrameHeader(header, out.data());
        if (size) std::memcpy(out.data() + kRawFrameHeaderSize, unit, size);
      }
      Release(unit);
      return ok;
    }
    case kRawKindTimecode:
      return ReadTimecode(index, header, out);
    default:
      TraceEntry(3, "CRawStreamManager::GetFrameData[%d]", __LINE__);
      return false;
  }
}

bool CRawStreamManager::ReadTimecode(std::uint64_t index, RawFrameHeader& header, std::vector<std::uint8_t>& out) {
  const auto info = util_->StreamInfoOf(kStreamTimecode);
  const auto data = util_->DataHandlerOf(kStreamTimecode);
  if (!info || !data) return false;
  // A timecode track usually holds one sample for the whole clip: later
  // frames count on from its last sample.
  const std::uint64_t count = info->GetSampleCount();
  if (count == 0) return false;
  const std::uint64_t sample = std::min(index, count - 1);
  const std::uint64_t framesPast = index - sample;
  // The buffer is sized from the timecode track itself.
  const std::uint32_t largest = data->GetLargestRecordSize();
  void* buffer = Allocate(largest);
  if (!buffer) {
    TraceEntry(3, "CRawStreamManager::GetFrameData[%d]", __LINE__);
    return false;
  }
  std::uint32_t size = 0;
  const bool ok = ReadSample(kStreamTimecode, sample, buffer, largest, &size);
  if (ok) {
    header.frameIndex = index;
    header.metadataSize = 0;
    header.dataSize = size;
    header.frameDuration = frameDuration_;
    header.timeScale = timeScale_;
    header.frameCount = static_cast<std::uint32_t>(video_.frameCount);
    header.payloadSize = CopiedPayloadSize(0, size);
    out.resize(static_cast<std::size_t>(header.payloadSize));
    WriteRawFrameHeader(header, out.data());
    std::uint8_t* value = out.data() + kRawFrameHeaderSize;
    if (size) std::memcpy(value, buffer, size);
    if (size >= kTimecodeValueBytes && framesPast != 0)
      StoreBE32(value, static_cast<std::uint32_t>(LoadBE32(value) + framesPast));
  }
  Release(buffer);
  return ok;
}

bool CRawStreamManager::GetFrameData(std::uint64_t index, RawFrameHeader& header, std::uint8_t* out,
                                     std::size_t capacity) {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  if (!util_ || !out) return false;
  void* video = Allocate(video_.largestSampleSize);
  if (!video) {
    TraceEntry(3, "CRawStreamManager::GetFrameData[%d]", __LINE__);
    return false;
  }
  std::uint32_t videoSize = 0;
  bool ok = ReadSample(kStreamVideo, index, video, video_.largestSampleSize, &videoSize);
  void* metadata = nullptr;
  std::uint32_t metadataSize = 0;
  if (ok && hasMetadata_) {
    // Without its metadata the frame cannot be developed: the read fails.
    metadata = Allocate(largestMetadata_);
    ok = metadata && ReadSample(kStreamTimedMetadata, index, metadata, largestMetadata_, &metadataSize);
  }
  if (ok) {
    header.frameIndex = index;
    header.metadataSize = metadataSize;
    header.dataSize = videoSize;
    // The payload must fit the caller's buffer before anything is written.
    ok = WriteReferencePayload(out, capacity, header, static_cast<const std::uint8_t*>(metadata), video) != 0;
    if (ok) header.payloadSize = ReferencePayloadSize(metadataSize);
  }
  if (!ok) TraceEntry(3, "CRawStreamManager::GetFrameData[%d]", __LINE__);
  Release(metadata);
  if (!ok) Release(video);
  return ok;
}

std::pair<std::uint32_t, std::uint32_t> CRawStreamManager::GetFrameRate() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  return {timeScale_, frameDuration_};
}

std::uint32_t CRawStreamManager::GetAudioTrackCount() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  return audio_.trackCount;
}

std::uint32_t CRawStreamManager::GetAudioChannelCount() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  return audio_.channels;
}

std::uint32_t CRawStreamManager::GetAudioSampleRate() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  return audio_.rateDenominator == 0 ? 0 : audio_.rateNumerator / audio_.rateDenominator;
}

std::uint64_t CRawStreamManager::GetAudioUnitCount() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  return audio_.unitCount;
}

bool CRawStreamManager::FindNextKeyFrame(std::uint64_t index, std::uint64_t* out) {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  const auto info = util_ ? util_->StreamInfoOf(kStreamVideo) : nullptr;
  if (!out || !info) return false;
  for (std::uint64_t i = index + 1;; ++i) {
    YbxSampleRecord r;
    if (!info->GetRecordBySample(i, &r)) return false;
    if (static_cast<std::int32_t>(r.syncDistance) == 0) {
      *out = i;
      return true;
    }
  }
}

bool CRawStreamManager::GetKeyFrameOffset(std::uint64_t index, std::int32_t* offset) {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  const auto info = util_ ? util_->StreamInfoOf(kStreamVideo) : nullptr;
  YbxSampleRecord r;
  if (!offset || !info || !info->GetRecordBySample(index, &r)) return false;
  *offset = static_cast<std::int32_t>(r.syncDistance);
  return true;
}

std::uint64_t CRawStreamManager::FrameCount() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  return video_.frameCount;
}

std::uint32_t CRawStreamManager::Width() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  return video_.width;
}

std::uint32_t CRawStreamManager::Height() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  return video_.height;
}

bool CRawStreamManager::IsOpened() {
  CUAutoLock hold(static_cast<CULockAbstract*>(this));
  return util_ && util_->IsOpened();
}

}  // namespace tvrflts
