#pragma once
// Media types, buffers and samples of the media transform layer. Objects are
// shared (std::shared_ptr): a sample keeps its buffers alive, and a caller
// keeps what it was handed for as long as it holds the pointer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

#include "platform/mf/MFTypes.h"

namespace hlx::mf {

// An attribute bag: each key holds one value of one kind.
class Attributes {
 public:
  virtual ~Attributes() = default;

  HRESULT SetUInt32(AttributeKey key, std::uint32_t value);
  HRESULT SetUInt64(AttributeKey key, std::uint64_t value);
  HRESULT SetFormat(AttributeKey key, FormatId value);
  HRESULT SetBlob(AttributeKey key, const std::uint8_t* data, std::uint32_t size);

  // MF_E_ATTRIBUTENOTFOUND when the key is missing, MF_E_INVALIDMEDIATYPE
  // when it holds another kind of value.
  HRESULT GetUInt32(AttributeKey key, std::uint32_t* value) const;
  HRESULT GetUInt64(AttributeKey key, std::uint64_t* value) const;
  HRESULT GetFormat(AttributeKey key, FormatId* value) const;
  HRESULT GetBlobSize(AttributeKey key, std::uint32_t* size) const;
  // MF_E_BUFFERTOOSMALL when capacity is less than the blob.
  HRESULT GetBlob(AttributeKey key, std::uint8_t* data, std::uint32_t capacity, std::uint32_t* size) const;

  bool Has(AttributeKey key) const { return values_.count(key) != 0; }
  HRESULT DeleteItem(AttributeKey key);
  void CopyAllItemsTo(Attributes& other) const { other.values_ = values_; }
  std::size_t Count() const { return values_.size(); }

 private:
  using Value = std::variant<std::uint32_t, std::uint64_t, FormatId, std::vector<std::uint8_t>>;
  std::map<AttributeKey, Value> values_;
};

class MediaType : public Attributes {
 public:
  // Shorthands over the attribute bag.
  FormatId MajorType() const;
  FormatId Subtype() const;
  std::uint32_t UInt32Or(AttributeKey key, std::uint32_t fallback) const;
  // Splits a u64 attribute into its high and low halves; false when missing.
  bool GetPair(AttributeKey key, std::uint32_t* high, std::uint32_t* low) const;
};

// A block of bytes with a maximum and a current length.
class MediaBuffer {
 public:
  MediaBuffer(std::uint32_t maxLength, std::uint32_t alignment);
  MediaBuffer(const MediaBuffer&) = delete;
  MediaBuffer& operator=(const MediaBuffer&) = delete;

  // Gives the bytes until Unlock. Locks nest; Unlock without Lock fails.
  HRESULT Lock(std::uint8_t** data, std::uint32_t* maxLength, std::uint32_t* currentLength);
  HRESULT Unlock();
  HRESULT GetCurrentLength(std::uint32_t* length) const;
  // E_INVALIDARG when the length exceeds the maximum.
  HRESULT SetCurrentLength(std::uint32_t length);
  HRESULT GetMaxLength(std::uint32_t* length) const;

  // Direct access for the layer's own transforms.
  std::uint8_t* Data() { return data_; }
  const std::uint8_t* Data() const { return data_; }
  std::uint32_t CurrentLength() const { return current_; }
  std::uint32_t MaxLength() const { return max_; }

 private:
  std::unique_ptr<std::uint8_t[]> storage_;
  std::uint8_t* data_ = nullptr;
  std::uint32_t max_ = 0;
  std::uint32_t current_ = 0;
  int locks_ = 0;
};

// A media sample: a time and duration in 100 ns units, buffers in order,
// and attributes (picture type, clean point).
class Sample : public Attributes {
 public:
  HRESULT SetSampleTime(std::int64_t time);
  HRESULT GetSampleTime(std::int64_t* time) const;  // MF_E_NO_SAMPLE_TIMESTAMP when unset
  HRESULT SetSampleDuration(std::int64_t duration);
  HRESULT GetSampleDuration(std::int64_t* duration) const;  // MF_E_NO_SAMPLE_DURATION when unset

  HRESULT AddBuffer(std::shared_ptr<MediaBuffer> buffer);
  HRESULT RemoveAllBuffers();
  std::uint32_t GetBufferCount() const { return static_cast<std::uint32_t>(buffers_.size()); }
  HRESULT GetBufferByIndex(std::uint32_t index, std::shared_ptr<MediaBuffer>& buffer) const;
  HRESULT GetTotalLength(std::uint32_t* length) const;
  // One buffer holding all bytes: the only buffer itself, or a new buffer
  // that replaces several (E_FAIL for a sample without buffers).
  HRESULT ConvertToContiguousBuffer(std::shared_ptr<MediaBuffer>& buffer);

  // Set by the sample's maker: `taken` runs once a transform says, inside
  // ProcessInput, that it has copied the sample's bytes and keeps no hold
  // on its buffers. That may be long before the call returns (the H.264
  // encoder copies a picture first, then waits for a frame thread), so the
  // maker can hand the buffers out again meanwhile. It runs on the thread
  // that called ProcessInput, at most once; a transform that cannot tell
  // never runs it.
  void SetBuffersTaken(std::function<void()> taken) { taken_ = std::move(taken); }
  // By a transform inside ProcessInput, once it holds nothing of the
  // buffers; it does not touch the sample afterwards, whose maker may then
  // remove them.
  void TellBuffersTaken() {
    if (std::function<void()> taken = std::exchange(taken_, nullptr)) taken();
  }

 private:
  std::function<void()> taken_;
  std::vector<std::shared_ptr<MediaBuffer>> buffers_;
  std::int64_t time_ = 0;
  std::int64_t duration_ = 0;
  bool hasTime_ = false;
  bool hasDuration_ = false;
};

HRESULT CreateMediaType(std::shared_ptr<MediaType>& type);
HRESULT CreateSample(std::shared_ptr<Sample>& sample);
HRESULT CreateMemoryBuffer(std::uint32_t maxLength, std::shared_ptr<MediaBuffer>& buffer);
// alignment in bytes (16) or as a mask (15); 0 for none.
HRESULT CreateAlignedMemoryBuffer(std::uint32_t maxLength, std::uint32_t alignment,
                                  std::shared_ptr<MediaBuffer>& buffer);
// A buffer that holds `duration` (100 ns) of the type's audio, or one
// picture of the type's video format, and at least minLength bytes.
HRESULT CreateMediaBufferFromMediaType(const MediaType* type, std::int64_t duration, std::uint32_t minLength,
                                       std::uint32_t alignment, std::shared_ptr<MediaBuffer>& buffer);

// Byte size of one picture of a raw video format (0 when unknown or odd).
std::uint64_t PictureBytes(FormatId subtype, std::uint32_t width, std::uint32_t height);

}  // namespace hlx::mf
