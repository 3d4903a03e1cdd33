#include "platform/mf/MFObjects.h"

#include <cstring>
#include <new>

namespace hlx::mf {

namespace {

// The largest buffer the layer hands out; a picture of 8192 x 8192 in a
// 4:2:0 format is 96 MiB, so this leaves room without trusting any size.
constexpr std::uint64_t kMaxBufferBytes = 1ull << 30;

template <typename T>
HRESULT GetValue(const std::map<AttributeKey, T>& values, AttributeKey key, const T** out) {
  auto it = values.find(key);
  if (it == values.end()) return MF_E_ATTRIBUTENOTFOUND;
  *out = &it->second;
  return S_OK;
}

}  // namespace

HRESULT Attributes::SetUInt32(AttributeKey key, std::uint32_t value) {
  values_[key] = value;
  return S_OK;
}

HRESULT Attributes::SetUInt64(AttributeKey key, std::uint64_t value) {
  values_[key] = value;
  return S_OK;
}

HRESULT Attributes::SetFormat(AttributeKey key, FormatId value) {
  values_[key] = value;
  return S_OK;
}

HRESULT Attributes::SetBlob(AttributeKey key, const std::uint8_t* data, std::uint32_t size) {
  if (data == nullptr && size != 0) return E_POINTER;
  values_[key] = std::vector<std::uint8_t>(data, data + size);
  return S_OK;
}

HRESULT Attributes::DeleteItem(AttributeKey key) {
  values_.erase(key);
  return S_OK;
}

#define HLX_MF_GET(TYPE, NAME)                                            \
  HRESULT Attributes::NAME(AttributeKey key, TYPE* value) const {         \
    if (value == nullptr) return E_POINTER;                               \
    const Value* v = nullptr;                                             \
    if (HRESULT hr = GetValue(values_, key, &v); Failed(hr)) return hr;   \
    const TYPE* held = std::get_if<TYPE>(v);                              \
    if (held == nullptr) return MF_E_INVALIDMEDIATYPE;                    \
    *value = *held;                                                       \
    return S_OK;                                                          \
  }
HLX_MF_GET(std::uint32_t, GetUInt32)
HLX_MF_GET(std::uint64_t, GetUInt64)
HLX_MF_GET(FormatId, GetFormat)
#undef HLX_MF_GET

HRESULT Attributes::GetBlobSize(AttributeKey key, std::uint32_t* size) const {
  if (size == nullptr) return E_POINTER;
  const Value* v = nullptr;
  if (HRESULT hr = GetValue(values_, key, &v); Failed(hr)) return hr;
  const auto* blob = std::get_if<std::vector<std::uint8_t>>(v);
  if (blob == nullptr) return MF_E_INVALIDMEDIATYPE;
  *size = static_cast<std::uint32_t>(blob->size());
  return S_OK;
}

HRESULT Attributes::GetBlob(AttributeKey key, std::uint8_t* data, std::uint32_t capacity,
                            std::uint32_t* size) const {
  const Value* v = nullptr;
  if (HRESULT hr = GetValue(values_, key, &v); Failed(hr)) return hr;
  const auto* blob = std::get_if<std::vector<std::uint8_t>>(v);
  if (blob == nullptr) return MF_E_INVALIDMEDIATYPE;
  if (blob->size() > capacity) return MF_E_BUFFERTOOSMALL;
  if (!blob->empty()) {
    if (data == nullptr) return E_POINTER;
    std::memcpy(data, blob->data(), blob->size());
  }
  if (size != nullptr) *size = static_cast<std::uint32_t>(blob->size());
  return S_OK;
}

FormatId MediaType::MajorType() const {
  FormatId id = MF_FORMAT_NONE;
  GetFormat(MF_MT_MAJOR_TYPE, &id);
  return id;
}

FormatId MediaType::Subtype() const {
  FormatId id = MF_FORMAT_NONE;
  GetFormat(MF_MT_SUBTYPE, &id);
  return id;
}

std::uint32_t MediaType::UInt32Or(AttributeKey key, std::uint32_t fallback) const {
  std::uint32_t v = 0;
  return Succeeded(GetUInt32(key, &v)) ? v : fallback;
}

bool MediaType::GetPair(AttributeKey key, std::uint32_t* high, std::uint32_t* low) const {
  std::uint64_t v = 0;
  if (Failed(GetUInt64(key, &v))) return false;
  *high = static_cast<std::uint32_t>(v >> 32);
  *low = static_cast<std::uint32_t>(v);
  return true;
}

MediaBuffer::MediaBuffer(std::uint32_t maxLength, std::uint32_t alignment) : max_(maxLength) {
  // alignment is "bytes - 1"; over-allocate and round the start up.
  std::size_t extra = alignment;
  storage_.reset(new (std::nothrow) std::uint8_t[std::size_t{maxLength} + extra + 1]);
  if (!storage_) {
    max_ = 0;
    return;
  }
  auto address = reinterpret_cast<std::uintptr_t>(storage_.get());
  address = (address + extra) & ~static_cast<std::uintptr_t>(extra);
  data_ = reinterpret_cast<std::uint8_t*>(address);
}

HRESULT MediaBuffer::Lock(std::uint8_t** data, std::uint32_t* maxLength, std::uint32_t* currentLength) {
  if (data == nullptr) return E_POINTER;
  ++locks_;
  *data = data_;
  if (maxLength != nullptr) *maxLength = max_;
  if (currentLength != nullptr) *currentLength = current_;
  return S_OK;
}

HRESULT MediaBuffer::Unlock() {
  if (locks_ == 0) return E_UNEXPECTED;
  --locks_;
  return S_OK;
}

HRESULT MediaBuffer::GetCurrentLength(std::uint32_t* length) const {
  if (length == nullptr) return E_POINTER;
  *length = current_;
  return S_OK;
}

HRESULT MediaBuffer::SetCurrentLength(std::uint32_t length) {
  if (length > max_) return E_INVALIDARG;
  current_ = length;
  return S_OK;
}

HRESULT MediaBuffer::GetMaxLength(std::uint32_t* length) const {
  if (length == nullptr) return E_POINTER;
  *length = max_;
  return S_OK;
}

HRESULT Sample::SetSampleTime(std::int64_t time) {
  time_ = time;
  hasTime_ = true;
  return S_OK;
}

HRESULT Sample::GetSampleTime(std::int64_t* time) const {
  if (time == nullptr) return E_POINTER;
  if (!hasTime_) return MF_E_NO_SAMPLE_TIMESTAMP;
  *time = time_;
  return S_OK;
}

HRESULT Sample::SetSampleDuration(std::int64_t duration) {
  duration_ = duration;
  hasDuration_ = true;
  return S_OK;
}

HRESULT Sample::GetSampleDuration(std::int64_t* duration) const {
  if (duration == nullptr) return E_POINTER;
  if (!hasDuration_) return MF_E_NO_SAMPLE_DURATION;
  *duration = duration_;
  return S_OK;
}

HRESULT Sample::AddBuffer(std::shared_ptr<MediaBuffer> buffer) {
  if (!buffer) return E_POINTER;
  try {
    buffers_.push_back(std::move(buffer));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT Sample::RemoveAllBuffers() {
  buffers_.clear();
  return S_OK;
}

HRESULT Sample::GetBufferByIndex(std::uint32_t index, std::shared_ptr<MediaBuffer>& buffer) const {
  if (index >= buffers_.size()) return E_INVALIDARG;
  buffer = buffers_[index];
  return S_OK;
}

HRESULT Sample::GetTotalLength(std::uint32_t* length) const {
  if (length == nullptr) return E_POINTER;
  std::uint64_t total = 0;
  for (const auto& b : buffers_) total += b->CurrentLength();
  if (total > UINT32_MAX) return E_FAIL;
  *length = static_cast<std::uint32_t>(total);
  return S_OK;
}

HRESULT Sample::ConvertToContiguousBuffer(std::shared_ptr<MediaBuffer>& buffer) {
  if (buffers_.empty()) return E_FAIL;
  if (buffers_.size() == 1) {
    buffer = buffers_.front();
    return S_OK;
  }
  std::uint32_t total = 0;
  if (HRESULT hr = GetTotalLength(&total); Failed(hr)) return hr;
  std::shared_ptr<MediaBuffer> joined;
  if (HRESULT hr = CreateMemoryBuffer(total, joined); Failed(hr)) return hr;
  std::uint32_t at = 0;
  for (const auto& b : buffers_) {
    if (b->CurrentLength() != 0) std::memcpy(joined->Data() + at, b->Data(), b->CurrentLength());
    at += b->CurrentLength();
  }
  joined->SetCurrentLength(total);
  buffers_.clear();
  buffers_.push_back(joined);
  buffer = std::move(joined);
  return S_OK;
}

HRESULT CreateMediaType(std::shared_ptr<MediaType>& type) {
  type = std::shared_ptr<MediaType>(new (std::nothrow) MediaType);
  return type ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateSample(std::shared_ptr<Sample>& sample) {
  sample = std::shared_ptr<Sample>(new (std::nothrow) Sample);
  return sample ? S_OK : E_OUTOFMEMORY;
}

HRESULT CreateAlignedMemoryBuffer(std::uint32_t maxLength, std::uint32_t alignment,
                                  std::shared_ptr<MediaBuffer>& buffer) {
  buffer.reset();
  if (maxLength > kMaxBufferBytes) return E_OUTOFMEMORY;
  // The alignment may be given in bytes (16) or as a mask (15).
  std::uint32_t bytes = alignment == 0 ? 1 : ((alignment & (alignment - 1)) == 0 ? alignment : alignment + 1);
  if ((bytes & (bytes - 1)) != 0 || bytes > 4096) return E_INVALIDARG;
  auto made = std::shared_ptr<MediaBuffer>(new (std::nothrow) MediaBuffer(maxLength, bytes - 1));
  if (!made || made->Data() == nullptr) return E_OUTOFMEMORY;
  buffer = std::move(made);
  return S_OK;
}

HRESULT CreateMemoryBuffer(std::uint32_t maxLength, std::shared_ptr<MediaBuffer>& buffer) {
  return CreateAlignedMemoryBuffer(maxLength, 0, buffer);
}

std::uint64_t PictureBytes(FormatId subtype, std::uint32_t width, std::uint32_t height) {
  if (subtype != MFVideoFormat_NV12) return 0;
  if (width == 0 || height == 0 || (width & 1) != 0 || (height & 1) != 0) return 0;
  std::uint64_t luma = std::uint64_t{width} * height;
  return luma + luma / 2;
}

HRESULT CreateMediaBufferFromMediaType(const MediaType* type, std::int64_t duration, std::uint32_t minLength,
                                       std::uint32_t alignment, std::shared_ptr<MediaBuffer>& buffer) {
  buffer.reset();
  if (type == nullptr) return E_POINTER;
  if (duration < 0) return E_INVALIDARG;
  std::uint64_t bytes = 0;
  if (type->MajorType() == MFMediaType_Audio) {
    std::uint32_t rate = type->UInt32Or(MF_MT_AUDIO_SAMPLES_PER_SECOND, 0);
    std::uint32_t block = type->UInt32Or(MF_MT_AUDIO_BLOCK_ALIGNMENT, 0);
    if (block == 0) {
      block = type->UInt32Or(MF_MT_AUDIO_NUM_CHANNELS, 0) * (type->UInt32Or(MF_MT_AUDIO_BITS_PER_SAMPLE, 0) / 8);
    }
    // Whole sample frames covering the duration, rounded up; the 128-bit
    // product keeps a large duration from wrapping.
    unsigned __int128 frames =
        (static_cast<unsigned __int128>(duration) * rate + (kHundredNsPerSecond - 1)) / kHundredNsPerSecond;
    unsigned __int128 wanted = frames * block;
    bytes = wanted > kMaxBufferBytes ? kMaxBufferBytes + 1 : static_cast<std::uint64_t>(wanted);
  } else if (type->MajorType() == MFMediaType_Video) {
    std::uint32_t width = 0, height = 0;
    if (type->GetPair(MF_MT_FRAME_SIZE, &width, &height)) bytes = PictureBytes(type->Subtype(), width, height);
  }
  if (bytes < minLength) bytes = minLength;
  if (bytes > kMaxBufferBytes) return E_OUTOFMEMORY;
  return CreateAlignedMemoryBuffer(static_cast<std::uint32_t>(bytes), alignment, buffer);
}

}  // namespace hlx::mf
