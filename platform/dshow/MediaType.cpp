#include "platform/dshow/MediaType.h"

namespace hlx::dshow {

BYTE* MediaType::AllocFormatBuffer(std::size_t size) {
  format_.assign(size, 0);
  return pbFormat();
}

void MediaType::SetFormat(const void* bytes, std::size_t size) {
  if (!bytes) size = 0;
  const auto* p = static_cast<const BYTE*>(bytes);
  format_.assign(p, p + size);
}

HRESULT MediaType::QuerySideRecord(REFIID iid, void** object) const {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!side_) return E_NOINTERFACE;
  return side_->QueryInterface(iid, object);
}

bool MediaType::IsPartiallySpecified() const {
  return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

bool MediaType::MatchesPartial(const MediaType& partial) const {
  if (partial.majortype != GUID_NULL && partial.majortype != majortype) return false;
  if (partial.subtype != GUID_NULL && partial.subtype != subtype) return false;
  if (partial.formattype != GUID_NULL) {
    if (partial.formattype != formattype) return false;
    if (partial.cbFormat() != 0 && partial.format_ != format_) return false;
  }
  return true;
}

bool MediaType::operator==(const MediaType& other) const {
  return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
         bFixedSizeSamples == other.bFixedSizeSamples && bTemporalCompression == other.bTemporalCompression &&
         lSampleSize == other.lSampleSize && format_ == other.format_;
}

}  // namespace hlx::dshow
