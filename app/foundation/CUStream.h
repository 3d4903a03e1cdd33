#pragma once
// The byte-stream interface of the foundation library. Offsets are resolved
// by an origin: 0 from the start, 1 from the current position, 2 from the
// length. Every operation of a stream runs under the stream's own recursive
// lock, so one stream may be shared between threads.
#include <cstdint>

#include "app/foundation/CULockAbstract.h"
#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"

inline constexpr int kCUStreamOriginBegin = 0;
inline constexpr int kCUStreamOriginCurrent = 1;
inline constexpr int kCUStreamOriginEnd = 2;

// A source of bytes that WriteFromIStream copies from (the XML engine's
// serialised document, for one).
class CUSourceStream {
 public:
  virtual ~CUSourceStream() = default;
  // Up to `count` bytes into `buffer`; false on a failure. 0 bytes read is the end.
  virtual bool Read(void* buffer, std::uint32_t count, std::uint32_t* read) = 0;
  virtual bool GetPosition(std::uint64_t* position) = 0;
  virtual bool SetPosition(std::uint64_t position) = 0;
};

class CUStream : public CUObject {
 public:
  CUStream();
  ~CUStream() override;

  virtual bool CanRead();
  virtual bool CanWrite();
  virtual bool CanSeek();
  // The base stream supports none of these: they throw code 5.
  virtual std::uint64_t Read(void* buffer, std::uint64_t count, std::int64_t offset, int origin);
  virtual std::uint64_t Write(const void* buffer, std::uint64_t count, std::int64_t offset, int origin);
  virtual std::int64_t Seek(std::int64_t offset, int origin);
  // Copies the source from its current position to its end into this stream
  // at the resolved offset, in 4 MiB pieces; the source's position is put
  // back afterwards. Returns the bytes written.
  virtual std::uint64_t WriteFromIStream(CUSourceStream* source, std::int64_t offset, int origin);
  // Zeroes the window, length and position. The stream lock stays: it is
  // made with the stream and kept for its whole life, so that a thread
  // resetting the stream never pulls the lock from under another.
  virtual void ResetState();

  std::int64_t GetLength();
  std::int64_t GetPosition();

 protected:
  // The stream lock, the same object for the stream's whole life.
  CUSharedPtr<CULockAbstract> LockPointer();

  std::uint64_t m_windowStart = 0;   // first byte that may be read
  std::uint64_t m_windowLength = 0;  // bytes that may be read from there
  std::int64_t m_length = 0;
  std::int64_t m_position = 0;
  const CUSharedPtr<CULockAbstract> m_lock;
};
