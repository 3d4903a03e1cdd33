/*
 * Builds the descriptor for one track from its media box and wraps it so that the box can answer
 * some properties itself. A factory needs a successful Initialize first; CreateDescriptor then
 * picks the inner descriptor by handler type and passes it to Wrapped, which hands a failure on as
 * null. The wrapper shares ownership of the media box, so it does not depend on the factory
 * staying alive. GetProperty tries the box for the raw sample description and the key-frame
 * interval and leaves the rest to the inner descriptor.
 */
#include "libs/container/YbxDescriptorFactory.h"

#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMp4Descriptors.h"
#include "libs/container/maker/YbvQRAWDescriptor.h"

#include <vector>

using ybx::FourCC;

namespace {

// Runs Init of a descriptor made empty; null when it fails.
template <class D>
YbxDescriptor* MadeWithInit(const std::shared_ptr<YbxMediaBox>& media) {
  auto descriptor = std::make_unique<D>();
  // On failure the unique_ptr destroys the descriptor; on success release passes ownership to the
  // caller.
  if (!descriptor->Init(media, 0)) return nullptr;
  return descriptor.release();
}

// Takes over inner, so the make call can be nested directly in the argument list.
YbxDescriptor* Wrapped(YbxDescriptor* inner, std::shared_ptr<YbxMediaBox> media) {
  if (inner == nullptr) return nullptr;
  return new YbxMp4DescriptorWithMedia(inner, std::move(media));
}

}  // namespace

bool YbxTrackDescriptorFactory::Initialize(std::shared_ptr<YbxMediaBox> media, uint32_t trackPosition) {
  // A refused call leaves the box and position of an earlier call in place.
  if (!media) return false;
  media_ = std::move(media);
  trackPosition_ = trackPosition;
  return true;
}

YbxDescriptor* YbxMp4DescriptorFactory::CreateDescriptor() {
  if (!media_ || !media_->handler) return nullptr;
  switch (media_->HandlerType()) {
    case kYbxKindVideo: return Wrapped(MadeWithInit<YbxMp4VideoDescriptor>(media_), media_);
    case kYbxKindSound: return Wrapped(YbxMp4SoundDescriptor::Create(media_), media_);
    case kYbxKindTimecode: return Wrapped(YbxMp4TimecodeDescriptor::Create(media_), media_);
    case kYbxKindMetadata: return Wrapped(MadeWithInit<YbxMp4TimedMetadataDescriptor>(media_), media_);
    default: return nullptr;
  }
}

// Sound and timecode tracks get the same descriptors as in the MP4 factory; only metadata and
// video differ.
YbxDescriptor* YbvKRXDescriptorFactory::CreateDescriptor() {
  if (!media_ || !media_->handler) return nullptr;
  switch (media_->HandlerType()) {
    case kYbxKindMetadata: return Wrapped(MadeWithInit<YbvTovinTimedMetaDescriptor>(media_), media_);
    case kYbxKindSound: return Wrapped(YbxMp4SoundDescriptor::Create(media_), media_);
    case kYbxKindTimecode: return Wrapped(YbxMp4TimecodeDescriptor::Create(media_), media_);
    case kYbxKindVideo: return Wrapped(MadeWithInit<YbvQRAWDescriptor>(media_), media_);
    default: return nullptr;
  }
}

YbxMp4DescriptorWithMedia::YbxMp4DescriptorWithMedia(YbxDescriptor* inner, std::shared_ptr<YbxMediaBox> media)
    : holder_(std::make_unique<Holder>()) {
  holder_->inner.reset(inner);
  holder_->media = std::move(media);
}

YbxMp4DescriptorWithMedia::~YbxMp4DescriptorWithMedia() = default;

uint32_t YbxMp4DescriptorWithMedia::GetKind() const { return Inner() ? Inner()->GetKind() : 0; }

YbxDescriptor* YbxMp4DescriptorWithMedia::QueryKind(uint32_t kind) {
  return Inner() ? Inner()->QueryKind(kind) : nullptr;
}

// Asks for the size with a null buffer first, then copies into a vector of exactly that size.
// entryIndex counts from 0; when there is no such entry the size is 0 and out stays untouched.
bool YbxMp4DescriptorWithMedia::CopyRawSampleDescription(uint32_t entryIndex, YbxVAR& out) const {
  const YbxMediaBox* media = holder_->media.get();
  if (media == nullptr) return false;
  const uint32_t size = media->CopySampleDescriptionEntry(entryIndex, nullptr, 0);
  if (size == 0) return false;
  std::vector<uint8_t> bytes(size);
  if (media->CopySampleDescriptionEntry(entryIndex, bytes.data(), size) != size) return false;
  YbxCellSetBytes(bytes.data(), 1, size, 0, out.Cell());
  return true;
}

// Derives the interval from the first two sync samples: entries 1, 31, 61 give 31 - 1 = 30.
// Without a sync table, or with an empty one, the answer is 1.
uint32_t YbxMp4DescriptorWithMedia::KeyFrameInterval() const {
  const YbxMediaBox* media = holder_->media.get();
  if (media == nullptr || !media->syncSamples) return 1;
  const std::vector<uint32_t>& sync = media->syncSamples->entries;
  if (sync.size() == 1) {
    // One key frame: the whole first run of samples.
    if (!media->timeToSample || media->timeToSample->entries.empty()) return 1;
    return media->timeToSample->entries[0].sampleCount;
  }
  if (sync.size() >= 2) return sync[1] - sync[0];
  return 1;
}

bool YbxMp4DescriptorWithMedia::GetProperty(uint32_t id, YbxVAR& out, uint32_t entryIndex, const YbxVAR* index) {
  if (id == kYbxPropRawEntryRequest && holder_->media) {
    auto first = holder_->media->GetSampleDescription(1);
    // The changed id stays in force below: if the raw copy then fails, the inner descriptor is
    // asked for id 0, not for the id the caller passed.
    if (first && first->format == FourCC("QRAW")) id = kYbxPropRawSampleDescription;
  }
  if (id == kYbxPropRawSampleDescription && CopyRawSampleDescription(entryIndex, out)) return true;
  if (id == kYbxPropKeyFrameInterval) {
    const uint32_t interval = KeyFrameInterval();
    out.Variant().SetKind4(&interval);
    return true;
  }
  return Inner() ? Inner()->GetProperty(id, out, entryIndex, index) : false;
}
