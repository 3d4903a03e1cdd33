/*
 * Implements the object set so that failed allocations and refused arguments come back as a null
 * pointer, false, zero or empty text. Streams hold a malloc buffer, which the destructor frees
 * only when ownsBuffer_ is set. Text takes one route: ToText picks a format, CUString::Format
 * fills it in as UTF-16, and CUArray::Description joins what its elements' own Description
 * returns. Write keeps length_ within capacity_ and may replace the buffer, so a pointer from
 * Data() holds only until the next growing write.
 */
#include "libs/dpx/VPPObjects.h"

#include <cxxabi.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>

#include "platform/text/Text.h"

namespace VPP {

namespace {

// The demangler returns malloc memory, so the name is copied before the free. On failure the
// mangled name is used, and freeing null does nothing.
std::string ClassName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}

// Arguments are forwarded by reference, so the string copy for CUString::Description is made
// inside the try, and its failure gives null too.
template <typename T, typename... Args>
std::shared_ptr<T> MakeShared(Args&&... args) {
  try {
    return std::make_shared<T>(std::forward<Args>(args)...);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

CUObject::~CUObject() = default;

std::shared_ptr<CUString> CUObject::Description() const {
  char text[256];
  hlx::text::FormatBounded(text, sizeof text, "%s(0x%p)", ClassName(typeid(*this)).c_str(),
                           static_cast<const void*>(this));
  return MakeShared<CUString>(text, CUString::kUtf8);
}

CUString::CUString(const char* text, int /*codePage*/) {
  // Both code pages are UTF-8 here; bad sequences become U+FFFD.
  if (text == nullptr) return;
  try {
    text_ = hlx::text::Utf8ToUtf16(text);
  } catch (...) {
    text_.clear();
  }
}

std::shared_ptr<CUString> CUString::Create(const char* text) {
  if (text == nullptr || *text == '\0') return nullptr;
  return MakeShared<CUString>(text, kAnsi);
}

std::shared_ptr<CUString> CUString::Format(const CUString* format, ...) {
  if (format == nullptr) return nullptr;
  std::u16string out;
  va_list args;
  // The format comes as a pointer because va_start must not be given a reference parameter. The
  // catch ends before va_end, which therefore runs even when FormatV throws.
  va_start(args, format);
  bool ok = false;
  try {
    ok = hlx::text::FormatV(out, format->text_.c_str(), args);
  } catch (...) {
    ok = false;
  }
  va_end(args);
  if (!ok) return nullptr;
  return MakeShared<CUString>(std::move(out));
}

std::shared_ptr<CUString> CUString::Append(const CUString& other) const {
  try {
    return std::make_shared<CUString>(text_ + other.text_);
  } catch (...) {
    return nullptr;
  }
}

std::shared_ptr<CUString> CUString::Description() const { return MakeShared<CUString>(text_); }

std::shared_ptr<CUMemoryStream> CUMemoryStream::Create(uint64_t capacity) {
  if (capacity == 0 || capacity > SIZE_MAX) return nullptr;
  std::shared_ptr<CUMemoryStream> stream;
  try {
    // The constructor is private, so make_shared cannot reach it. ownsBuffer_ is still false, so
    // an early return frees no buffer.
    stream.reset(new CUMemoryStream());
    stream->lock_ = std::make_shared<CURecursiveLock>();
  } catch (...) {
    return nullptr;
  }
  stream->buffer_ = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(capacity)));
  if (stream->buffer_ == nullptr) return nullptr;
  stream->capacity_ = capacity;
  stream->ownsBuffer_ = true;
  return stream;
}

std::shared_ptr<CUMemoryStream> CUMemoryStream::CreateOver(uint8_t* buffer, uint64_t capacity) {
  if (buffer == nullptr || capacity == 0) return nullptr;
  std::shared_ptr<CUMemoryStream> stream;
  try {
    stream.reset(new CUMemoryStream());
    stream->lock_ = std::make_shared<CURecursiveLock>();
  } catch (...) {
    return nullptr;
  }
  stream->buffer_ = buffer;
  stream->capacity_ = capacity;
  stream->ownsBuffer_ = false;
  return stream;
}

CUMemoryStream::~CUMemoryStream() {
  if (ownsBuffer_) std::free(buffer_);
}

uint64_t CUMemoryStream::Write(const void* data, uint64_t length, uint64_t position) {
  if (length == 0) return 0;
  // Refuses a sum that would wrap, so end is exact below.
  if (data == nullptr || position > UINT64_MAX - length) return 0;
  const uint64_t end = position + length;
  if (end <= length_) {
    std::memcpy(buffer_ + position, data, static_cast<std::size_t>(length));
    return length;
  }
  CUAutoLock hold(lock_);
  if (end > capacity_) {
    if (end > SIZE_MAX) return 0;
    uint8_t* grown = nullptr;
    // Only a block from malloc may go to realloc; a caller's buffer is copied instead and stays
    // the caller's to release.
    if (ownsBuffer_) {
      grown = static_cast<uint8_t*>(std::realloc(buffer_, static_cast<std::size_t>(end)));
    } else {
      grown = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(end)));
      if (grown != nullptr && length_ > 0) std::memcpy(grown, buffer_, static_cast<std::size_t>(length_));
    }
    if (grown == nullptr) return 0;
    buffer_ = grown;
    capacity_ = end;
    ownsBuffer_ = true;
  }
  // With capacity 4 and nothing written, 3 bytes at position 5 give end 8: the buffer grows to 8,
  // bytes 0 to 4 are zeroed, 5 to 7 filled, and length_ becomes 8.
  if (position > length_) std::memset(buffer_ + length_, 0, static_cast<std::size_t>(position - length_));
  std::memcpy(buffer_ + position, data, static_cast<std::size_t>(length));
  length_ = end;
  return length;
}

CUReusableBlock::~CUReusableBlock() { std::free(data_); }

uint8_t* CUReusableBlock::Reserve(uint64_t size) {
  // Without this, a first Reserve(0) would pass the capacity test and return null, which means out
  // of memory.
  if (size == 0) size = 1;
  if (size <= capacity_) return data_;
  if (size > SIZE_MAX) return nullptr;
  // Freed before the new malloc, so the two blocks never exist together and the old contents are
  // lost. capacity_ is 0 meanwhile, so after a failed malloc the next call allocates again.
  std::free(data_);
  capacity_ = 0;
  data_ = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(size)));
  if (data_ != nullptr) capacity_ = size;
  return data_;
}

std::shared_ptr<CUString> CUArray::Description() const {
  std::u16string text = u"{\r\n";
  try {
    for (const auto& element : elements_) {
      text += u'\t';
      std::shared_ptr<CUString> inner = element ? element->Description() : nullptr;
      text += inner ? inner->Text() : std::u16string(u"<NULL>");
      text += u"\r\n";
    }
    text += u'}';
  } catch (...) {
    return nullptr;
  }
  return MakeShared<CUString>(std::move(text));
}

std::shared_ptr<CUMutableArray> CUMutableArray::Create() { return MakeShared<CUMutableArray>(); }

bool CUMutableArray::Add(std::shared_ptr<CUObject> element) {
  try {
    elements_.push_back(std::move(element));
  } catch (...) {
    return false;
  }
  return true;
}

float FrameRateFromRational(const std::shared_ptr<CKrxRational>& rate) {
  if (!rate || rate->denominator == 0) return 0.0f;
  // Rounded once from the exact quotient: 24000/1001 gives 23.976025
  // (0x41BFCEE6), 30000/1001 29.97003, 60000/1001 59.94006.
  return static_cast<float>(static_cast<double>(rate->numerator) / static_cast<double>(rate->denominator));
}

std::shared_ptr<CUString> CKrxXsdDateAndTime::ToText() const {
  const char* form = "%04d:%02d:%02d:%02d:%02d:%02d";
  // utc wins over zoneSign. The zone arguments are passed in each case, and forms without a zone
  // leave them unread. zoneSign 1 with 9 hours and 30 minutes ends the text in +0930.
  if (utc != 0) {
    form = "%04d:%02d:%02d:%02d:%02d:%02dZ";
  } else if (zoneSign == 1) {
    form = "%04d:%02d:%02d:%02d:%02d:%02d+%02d%02d";
  } else if (zoneSign == 255) {
    form = "%04d:%02d:%02d:%02d:%02d:%02d-%02d%02d";
  }
  CUString format(form, CUString::kUtf8);
  return CUString::Format(&format, int{year}, int{month}, int{day}, int{hour}, int{minute}, int{second},
                          int{zoneHours}, int{zoneMinutes});
}

}  // namespace VPP
