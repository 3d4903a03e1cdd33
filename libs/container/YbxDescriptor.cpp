#include "libs/container/YbxDescriptor.h"

#include "libs/container/YbxMediaBox.h"

uint32_t YbxIndexFrom(const YbxVAR* index) {
  if (index == nullptr || !YbxCellIsNumeric(index->Cell())) return 0;
  return index->GetUInt32();
}

YbxDescriptor* YbxImageDescriptor::QueryKind(uint32_t kind) {
  return kind == kYbxKindVideo || kind == 0 ? this : nullptr;
}

YbxDescriptor* YbxSoundDescriptor::QueryKind(uint32_t kind) {
  return kind == kYbxKindSound || kind == 0 ? this : nullptr;
}

YbxDescriptor* YbxTimecodeDescriptor::QueryKind(uint32_t kind) {
  return kind == kYbxKindTimecode || kind == 0 ? this : nullptr;
}

bool YbxAnswerTimedMetadataProperty(const tagYBX_TMSD_T* record, uint32_t id, YbxVAR& out) {
  if (record == nullptr) return false;
  if (id == kYbxPropDataReferenceIndex) {
    const uint16_t v = record->head.dataReferenceIndex;
    out.Variant().SetKind3(&v);
  } else if (id == kYbxPropSampleEntryType) {
    const uint32_t v = record->head.format;
    out.Variant().SetKind4(&v);
  }
  return out.Kind() != kYbxKindEmpty;
}

bool YbvTovinTimedMetaDescriptor::GetProperty(uint32_t id, YbxVAR& out, uint32_t, const YbxVAR*) {
  return YbxAnswerTimedMetadataProperty(record_.get(), id, out);
}

bool YbvTovinTimedMetaDescriptor::Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex) {
  if (!media || media->HandlerType() != kYbxKindMetadata) return false;
  std::shared_ptr<tagYBX_SAMPLE_DESCRIPTION> entry = media->GetSampleDescription(entryIndex + 1);
  if (entry && entry->format == ybx::FourCC("QTMD")) {
    auto record = std::make_shared<tagYBX_TMSD_T>();
    record->head = *entry;
    record_ = std::move(record);
  }
  return record_ != nullptr;
}
