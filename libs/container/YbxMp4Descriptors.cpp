/*
 * Gives access to the sample entries of MP4 tracks through one descriptor class per media kind.
 * Init checks the handler type of the media box, fetches one entry by index and keeps it in
 * record_, which the getters and GetProperty then read. GetProperty first answers the ids common
 * to the entries, then those of its own kind, and reports success by whether the output now holds
 * a value. Without a record, the plain getters in this code answer zero, false or an empty value.
 */
#include "libs/container/YbxMp4Descriptors.h"

using ybx::FourCC;

namespace {

// The setter chosen fixes the width at which a property is stored, 16, 32 or 8 bits. A wider
// argument would be narrowed silently to the parameter type.
void SetU16(YbxVAR& out, uint16_t v) { out.Variant().SetKind3(&v); }
void SetU32(YbxVAR& out, uint32_t v) { out.Variant().SetKind4(&v); }
void SetU8(YbxVAR& out, uint8_t v) { out.Variant().SetKind2(&v); }

// True when out holds a value: unknown ids leave it as it was.
bool Holds(const YbxVAR& out) { return out.Kind() != kYbxKindEmpty; }

// Entry index counted from 0, as the media box's position counted from 1.
uint32_t PositionOf(uint32_t entryIndex) { return entryIndex + 1; }

// Leaves out alone for other ids, so callers run it ahead of their own switch without looking at a
// result.
void SetHeadProperty(const tagYBX_SAMPLE_DESCRIPTION& head, uint32_t id, YbxVAR& out) {
  if (id == kYbxPropDataReferenceIndex) SetU16(out, head.dataReferenceIndex);
  if (id == kYbxPropSampleEntryType) SetU32(out, head.format);
}

}  // namespace

// ---- video ----

uint16_t YbxVisualEntryDescriptor::GetWidth() const { return record_ ? record_->width : 0; }
uint16_t YbxVisualEntryDescriptor::GetHeight() const { return record_ ? record_->height : 0; }

// The record plays no part here: the caller gets a default YbxRatio whatever the entry says.
void YbxVisualEntryDescriptor::GetPixelAspect(YbxRatio* aspect) const {
  if (aspect != nullptr) *aspect = YbxRatio{};
}

YbxVAR YbxVisualEntryDescriptor::GetCodingName() const {
  YbxVAR name;
  // The name is the entry's four-character format as a 32-bit number, not as text.
  if (record_) SetU32(name, record_->head.format);
  return name;
}

YbxVAR YbxVisualEntryDescriptor::GetCompressorName() const {
  YbxVAR name;
  // The length passed is that of the whole field, taken with sizeof. This works only while
  // compressorName is an array inside the record; for a pointer it would give the pointer's size.
  if (record_) YbxCellSetText8(record_->compressorName, sizeof(record_->compressorName), name.Cell());
  return name;
}

uint32_t YbxVisualEntryDescriptor::GetHorizontalResolution() const {
  return record_ ? record_->horizontalResolution : 0;
}
uint32_t YbxVisualEntryDescriptor::GetVerticalResolution() const { return record_ ? record_->verticalResolution : 0; }
uint16_t YbxVisualEntryDescriptor::GetDepth() { return record_ ? record_->depth : 0; }

// The result depends only on whether out is empty at the end, so out has to arrive empty for an
// unknown id to give false.
bool YbxVisualEntryDescriptor::AnswerVisualProperty(uint32_t id, YbxVAR& out) const {
  if (!record_) return false;
  const tagYBX_STSD_V& r = *record_;
  SetHeadProperty(r.head, id, out);
  switch (id) {
    case kYbxPropWidth: SetU16(out, r.width); break;
    case kYbxPropHeight: SetU16(out, r.height); break;
    case kYbxPropHorizontalResolution: SetU32(out, r.horizontalResolution); break;
    case kYbxPropVerticalResolution: SetU32(out, r.verticalResolution); break;
    case kYbxPropFrameCount: SetU16(out, r.frameCount); break;
    case kYbxPropCompressorName: YbxCellSetText8(r.compressorName, sizeof(r.compressorName), out.Cell()); break;
    case kYbxPropDepth: SetU16(out, r.depth); break;
    case kYbxPropVisualPreDefined: SetU16(out, r.preDefined3); break;
    default: break;
  }
  return Holds(out);
}

// The last two parameters are unnamed because a visual entry is answered by id alone.
bool YbxMp4VideoDescriptor::GetProperty(uint32_t id, YbxVAR& out, uint32_t, const YbxVAR*) {
  return AnswerVisualProperty(id, out);
}

// Index 0 asks the media box for position 1. record_ is replaced only when an entry is found, so a
// repeated Init that finds none keeps the earlier record and still returns true.
bool YbxMp4VideoDescriptor::Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex) {
  if (!media || media->HandlerType() != kYbxKindVideo) return false;
  if (auto entry = media->GetVisualSampleDescription(PositionOf(entryIndex))) record_ = std::move(entry);
  return true;
}

// ---- sound ----

YbxMp4SoundDescriptor* YbxMp4SoundDescriptor::Create(std::shared_ptr<YbxMediaBox> media) {
  // Describes the first entry only. The caller owns the returned object and has to delete it; null
  // means that the media is not sound or has no such entry.
  auto* descriptor = new YbxMp4SoundDescriptor();
  if (!descriptor->Init(std::move(media), 0)) {
    delete descriptor;
    return nullptr;
  }
  return descriptor;
}

// Stricter than the video Init: the result is false as long as no record is held.
bool YbxMp4SoundDescriptor::Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex) {
  if (!media || media->HandlerType() != kYbxKindSound) return false;
  std::shared_ptr<tagYBX_STSD_S> entry = media->GetSoundSampleDescription(PositionOf(entryIndex));
  if (entry) {
    // The version-1 fields are kept only for a version-1 description.
    if (entry->version != 1) {
      // Any version other than 1 ends up with four zeros, so Record() shows no stray values in
      // these fields.
      entry->samplesPerPacket = entry->bytesPerPacket = entry->bytesPerFrame = entry->bytesPerSample = 0;
    }
    record_ = std::move(entry);
  }
  return record_ != nullptr;
}

bool YbxMp4SoundDescriptor::GetProperty(uint32_t id, YbxVAR& out, uint32_t, const YbxVAR*) {
  if (!record_) return false;
  const tagYBX_STSD_S& r = *record_;
  // For other versions the four ids guarded by this flag leave out empty, so the caller gets false
  // and not a value of 0.
  const bool v1 = r.version == 1;
  SetHeadProperty(r.head, id, out);
  switch (id) {
    case kYbxPropSampleSizeBits: SetU16(out, r.sampleSize); break;
    case kYbxPropPacketSize: SetU16(out, r.packetSize); break;
    case kYbxPropSampleRate: SetU32(out, r.sampleRate); break;
    case kYbxPropSamplesPerPacket: if (v1) SetU32(out, r.samplesPerPacket); break;
    case kYbxPropBytesPerPacket: if (v1) SetU32(out, r.bytesPerPacket); break;
    case kYbxPropBytesPerFrame: if (v1) SetU32(out, r.bytesPerFrame); break;
    case kYbxPropBytesPerSample: if (v1) SetU32(out, r.bytesPerSample); break;
    case kYbxPropChannelCount: SetU16(out, r.channelCount); break;
    case kYbxPropSoundVersion: SetU16(out, r.version); break;
    default: break;
  }
  return Holds(out);
}

uint32_t YbxMp4SoundDescriptor::GetBytesPerSample() const {
  if (!record_) return 0;
  if (record_->version == 1) return record_->bytesPerPacket;
  // Rounds bits up to whole bytes: 16 bits give 23 / 8 = 2 and 20 bits give 27 / 8 = 3.
  return (GetSampleSize() + 7u) / 8u;
}

uint32_t YbxMp4SoundDescriptor::GetBytesPerFrame() const {
  if (!record_) return 0;
  if (record_->version == 1) return record_->bytesPerFrame;
  // One frame holds one sample for each channel: 20-bit stereo gives 3 * 2 = 6 bytes.
  return GetBytesPerSample() * GetChannelCount();
}

uint16_t YbxMp4SoundDescriptor::GetSampleSize() const { return record_ ? record_->sampleSize : 0; }
uint16_t YbxMp4SoundDescriptor::GetChannelCount() const { return record_ ? record_->channelCount : 0; }

// The sample rate is 16.16 fixed point, so the shift drops the fraction: 0xBB800000 becomes 48000.
// For a version-0 entry with 16-bit stereo the result is 48000 * 2 * 2 = 192000.
uint32_t YbxMp4SoundDescriptor::GetBytesPerSecond() const {
  if (!record_) return 0;
  return (record_->sampleRate >> 16) * GetBytesPerSample() * GetChannelCount();
}

// Gives whole hertz over 1, without the fraction of the stored rate. With no record the caller
// gets a default YbxRatio, which overwrites what was there before.
void YbxMp4SoundDescriptor::GetSampleRate(YbxRatio* rate) const {
  if (rate == nullptr) return;
  *rate = record_ ? YbxRatio{record_->sampleRate >> 16, 1} : YbxRatio{};
}

YbxVAR YbxMp4SoundDescriptor::GetCodingName() const {
  YbxVAR name;
  if (record_) SetU32(name, record_->head.format);
  return name;
}

// ---- timecode ----

YbxMp4TimecodeDescriptor* YbxMp4TimecodeDescriptor::Create(std::shared_ptr<YbxMediaBox> media) {
  // Same contract as for sound: first entry only, the caller deletes the object, and null stands
  // for a failed Init.
  auto* descriptor = new YbxMp4TimecodeDescriptor();
  if (!descriptor->Init(std::move(media), 0)) {
    delete descriptor;
    return nullptr;
  }
  return descriptor;
}

bool YbxMp4TimecodeDescriptor::Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex) {
  if (!media || media->HandlerType() != kYbxKindTimecode) return false;
  std::shared_ptr<tagYBX_TCSD_T> entry = media->GetTimecodeSampleDescription(PositionOf(entryIndex));
  // The handler type alone does not settle the layout, so an entry of another format is not taken
  // over and a first Init then returns false.
  if (entry && entry->head.format == FourCC("tmcd")) record_ = std::move(entry);
  return record_ != nullptr;
}

bool YbxMp4TimecodeDescriptor::GetProperty(uint32_t id, YbxVAR& out, uint32_t, const YbxVAR*) {
  if (!record_) return false;
  const tagYBX_TCSD_T& r = *record_;
  SetHeadProperty(r.head, id, out);
  switch (id) {
    case kYbxPropTimecodeFlags: SetU32(out, r.flags); break;
    case kYbxPropTimecodeTimeScale: SetU32(out, r.timeScale); break;
    case kYbxPropTimecodeFrameDuration: SetU32(out, r.frameDuration); break;
    case kYbxPropTimecodeFrames: SetU8(out, r.numberOfFrames); break;
    default: break;
  }
  return Holds(out);
}

// Only the lowest flag bit counts: flags of 3 give true, flags of 2 give false.
bool YbxMp4TimecodeDescriptor::IsDropFrame() const { return record_ && (record_->flags & 1) != 0; }
uint8_t YbxMp4TimecodeDescriptor::GetFramesPerSecond() const { return record_ ? record_->numberOfFrames : 0; }

// ---- timed metadata ----

bool YbxMp4TimedMetadataDescriptor::GetProperty(uint32_t id, YbxVAR& out, uint32_t, const YbxVAR*) {
  // Hands the record pointer on as it is, which is null until an Init has succeeded.
  return YbxAnswerTimedMetadataProperty(record_.get(), id, out);
}

bool YbxMp4TimedMetadataDescriptor::Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex) {
  if (!media || media->HandlerType() != kYbxKindMetadata) return false;
  std::shared_ptr<tagYBX_SAMPLE_DESCRIPTION> entry = media->GetSampleDescription(PositionOf(entryIndex));
  if (entry && entry->format == FourCC("qzdm")) {
    // The media box delivers only the common head for this kind. It is copied into a fresh record
    // whose other fields keep their initial values.
    auto record = std::make_shared<tagYBX_TMSD_T>();
    record->head = *entry;
    record_ = std::move(record);
  }
  return record_ != nullptr;
}
