#pragma once
// A media type: major type, subtype, sample flags, format type and the
// format block as bytes. Copies are deep: each copy owns its bytes, which
// are read and written by byte offset. In-process objects that belong to a
// type ride beside the bytes in a side record: an immutable object shared by
// every copy and found by interface identifier, so no pointer is ever kept
// inside the format bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dshow/Types.h"

namespace hlx::dshow {

class MediaType {
 public:
  GUID majortype = GUID_NULL;
  GUID subtype = GUID_NULL;
  bool bFixedSizeSamples = true;
  bool bTemporalCompression = false;
  std::uint32_t lSampleSize = 1;
  GUID formattype = GUID_NULL;

  MediaType() = default;
  MediaType(const GUID& major, const GUID& sub, const GUID& format = GUID_NULL)
      : majortype(major), subtype(sub), formattype(format) {}

  // Format block.
  std::size_t cbFormat() const { return format_.size(); }
  const BYTE* pbFormat() const { return format_.empty() ? nullptr : format_.data(); }
  BYTE* pbFormat() { return format_.empty() ? nullptr : format_.data(); }
  // Replaces the block by `size` zero bytes and returns it.
  BYTE* AllocFormatBuffer(std::size_t size);
  void SetFormat(const void* bytes, std::size_t size);
  void ResetFormatBuffer() { format_.clear(); }

  // Typed reads and writes at a byte offset; a read outside the block gives
  // `fallback`, a write outside it returns false and changes nothing.
  template <class T>
  T Read(std::size_t offset, T fallback = T{}) const {
    if (offset > format_.size() || format_.size() - offset < sizeof(T)) return fallback;
    T value;
    std::memcpy(&value, format_.data() + offset, sizeof(T));
    return value;
  }
  template <class T>
  bool Write(std::size_t offset, const T& value) {
    if (offset > format_.size() || format_.size() - offset < sizeof(T)) return false;
    std::memcpy(format_.data() + offset, &value, sizeof(T));
    return true;
  }

  // Side record shared by the copies (may be null).
  IUnknown* SideRecord() const { return side_.Get(); }
  void SetSideRecord(IUnknown* record) { side_ = record; }
  // The side record's interface `iid`, with a reference; E_NOINTERFACE when
  // there is no record or it lacks the interface.
  HRESULT QuerySideRecord(REFIID iid, void** object) const;

  // A type is partially specified when its major type, subtype or format
  // type is GUID_NULL; MatchesPartial compares only what `partial` names.
  bool IsPartiallySpecified() const;
  bool MatchesPartial(const MediaType& partial) const;
  // Same identifiers, flags and bytes (the side record takes no part).
  bool operator==(const MediaType& other) const;

 private:
  std::vector<BYTE> format_;
  ComPtr<IUnknown> side_;
};

}  // namespace hlx::dshow
