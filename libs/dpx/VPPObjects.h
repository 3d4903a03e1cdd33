#pragma once
// The exporter library's own small object set: a root class, a wide string,
// an in-memory stream, arrays, locks, a rational number and a date-time
// value. Every object is owned through std::shared_ptr and made by a factory
// that reports failure as an empty pointer, never by an exception.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VPP {

class CUString;

class CUObject {
 public:
  virtual ~CUObject();
  // "<class name>(0x<address>)"; a debug text.
  virtual std::shared_ptr<CUString> Description() const;
};

class CUString : public virtual CUObject {
 public:
  enum ECodePage { kUtf8 = 0, kAnsi = 2 };  // ANSI is UTF-8 on this platform

  CUString() = default;
  explicit CUString(std::u16string text) : text_(std::move(text)) {}
  CUString(const char* text, int codePage);

  // Converted from the ANSI code page; null or empty gives an empty pointer.
  static std::shared_ptr<CUString> Create(const char* text);
  // Formatted like the C library's wide printf (locale-free); an empty
  // pointer without a format or for a bad one.
  static std::shared_ptr<CUString> Format(const CUString* format, ...);

  std::shared_ptr<CUString> Append(const CUString& other) const;
  std::shared_ptr<CUString> Description() const override;

  const std::u16string& Text() const { return text_; }

 private:
  std::u16string text_;
};

class CULockAbstract : public virtual CUObject {
 public:
  virtual void Lock() {}
  virtual void Unlock() {}
};

class CURecursiveLock : public CULockAbstract {
 public:
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class CUAutoLock : public virtual CUObject {
 public:
  explicit CUAutoLock(std::shared_ptr<CULockAbstract> lock) : lock_(std::move(lock)) {
    if (lock_) lock_->Lock();
  }
  ~CUAutoLock() override {
    if (lock_) lock_->Unlock();
  }
  CUAutoLock(const CUAutoLock&) = delete;
  CUAutoLock& operator=(const CUAutoLock&) = delete;

 private:
  std::shared_ptr<CULockAbstract> lock_;
};

// A heap block kept from one frame to the next: fresh pages cost a fault
// each on first touch, which for frames of tens of megabytes outweighs the
// copies themselves. Not shared between threads.
class CUReusableBlock {
 public:
  CUReusableBlock() = default;
  ~CUReusableBlock();
  CUReusableBlock(const CUReusableBlock&) = delete;
  CUReusableBlock& operator=(const CUReusableBlock&) = delete;

  // At least `size` bytes (contents unspecified), or null when memory runs out.
  uint8_t* Reserve(uint64_t size);

 private:
  uint8_t* data_ = nullptr;
  uint64_t capacity_ = 0;
};

// A growable byte buffer written at positions. Only growing takes the lock.
class CUMemoryStream : public virtual CUObject {
 public:
  // A stream owning a new buffer of `capacity` bytes; empty for 0 or when
  // memory runs out.
  static std::shared_ptr<CUMemoryStream> Create(uint64_t capacity);
  // A stream over a buffer it does not own (kept by the caller for longer
  // than the stream); growing beyond it moves the bytes to a buffer of the
  // stream's own.
  static std::shared_ptr<CUMemoryStream> CreateOver(uint8_t* buffer, uint64_t capacity);
  ~CUMemoryStream() override;
  CUMemoryStream(const CUMemoryStream&) = delete;
  CUMemoryStream& operator=(const CUMemoryStream&) = delete;

  virtual uint64_t GetCapacity() const { return capacity_; }
  virtual uint64_t GetLength() const { return length_; }
  // Writes `length` bytes at `position`; the result is the bytes written (0
  // when the buffer cannot grow; it is then kept as it was). A gap between
  // the length and the position reads as zero bytes.
  virtual uint64_t Write(const void* data, uint64_t length, uint64_t position);

  const uint8_t* Data() const { return buffer_; }

 private:
  CUMemoryStream() = default;

  uint8_t* buffer_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t length_ = 0;
  bool ownsBuffer_ = false;
  std::shared_ptr<CURecursiveLock> lock_;
};

class CUArray : public virtual CUObject {
 public:
  std::shared_ptr<CUString> Description() const override;
  std::size_t Count() const { return elements_.size(); }
  const std::shared_ptr<CUObject>& At(std::size_t index) const { return elements_[index]; }

 protected:
  std::vector<std::shared_ptr<CUObject>> elements_;
};

class CUMutableArray : public CUArray {
 public:
  static std::shared_ptr<CUMutableArray> Create();
  // False when memory runs out.
  bool Add(std::shared_ptr<CUObject> element);
  void RemoveAll() { elements_.clear(); }
};

struct _KrxRational {
  int32_t numerator = 0;
  uint32_t denominator = 0;
};

class CKrxRational : public CUObject, public _KrxRational {
 public:
  CKrxRational(int32_t n, uint32_t d) {
    numerator = n;
    denominator = d;
  }
};

// Frames per second of a rate; the three NTSC rates take their exact float.
float FrameRateFromRational(const std::shared_ptr<CKrxRational>& rate);

struct _KrxXsdDateAndTime {
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint8_t zoneSign = 0;  // 1 east "+", 255 west "-", anything else: no zone
  uint8_t zoneHours = 0, zoneMinutes = 0;
  uint8_t utc = 0;  // set: the time is UTC ("Z")
};

class CKrxXsdDateAndTime : public CUObject, public _KrxXsdDateAndTime {
 public:
  // "YYYY:MM:DD:hh:mm:ss" followed by "Z", "+hhmm", "-hhmm" or nothing.
  std::shared_ptr<CUString> ToText() const;
};

}  // namespace VPP
