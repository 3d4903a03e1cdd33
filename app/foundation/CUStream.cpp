/*
 * Supplies the base stream's defaults: it reports no abilities, throws on direct reads, writes and
 * seeks, and keeps its state under one lock. Copying from a source is built on the virtual Seek
 * and Write, so a subclass that overrides those two gets it as well.
 */
#include "app/foundation/CUStream.h"

#include <memory>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUResult.h"

namespace {
constexpr std::uint32_t kCopyPiece = 0x400000;  // 4 MiB per read from the source
}

CUStream::CUStream() : m_lock(CUMakeShared<CURecursiveLock>()) {}

CUStream::~CUStream() = default;

CUSharedPtr<CULockAbstract> CUStream::LockPointer() { return m_lock; }

bool CUStream::CanRead() { return false; }
bool CUStream::CanWrite() { return false; }
bool CUStream::CanSeek() { return false; }

std::uint64_t CUStream::Read(void*, std::uint64_t, std::int64_t, int) { throw kCUThrowNotSupported; }

std::uint64_t CUStream::Write(const void*, std::uint64_t, std::int64_t, int) { throw kCUThrowNotSupported; }

std::int64_t CUStream::Seek(std::int64_t, int) { throw kCUThrowNotSupported; }

std::int64_t CUStream::GetLength() {
  CUAutoLock lock(LockPointer());
  return m_length;
}

std::int64_t CUStream::GetPosition() {
  CUAutoLock lock(LockPointer());
  return m_position;
}

std::uint64_t CUStream::WriteFromIStream(CUSourceStream* source, std::int64_t offset, int origin) {
  // Held for the whole copy; being recursive, it lets an overriding Seek or Write lock again.
  CUAutoLock lock(LockPointer());
  if (source == nullptr) return 0;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kCopyPiece]);
  if (!buffer) return 0;
  std::uint64_t start = 0;
  const bool haveStart = source->GetPosition(&start);
  std::uint64_t total = 0;
  try {
    Seek(offset, origin);
    while (haveStart) {
      std::uint32_t read = 0;
      if (!source->Read(buffer.get(), kCopyPiece, &read) || read == 0) break;
      // Offset 0 from the current position appends each piece, which relies on Write moving the
      // position on.
      const std::uint64_t written = Write(buffer.get(), read, 0, kCUStreamOriginCurrent);
      total += written;
      if (written != read) break;
    }
  } catch (unsigned int) {
    // a stream that cannot seek or write takes nothing more
  }
  // Runs after a throw as well, and total keeps the finished pieces: if the third full piece
  // throws, 8388608 is returned.
  if (haveStart) source->SetPosition(start);
  return total;
}

void CUStream::ResetState() {
  CUAutoLock lock(LockPointer());
  m_windowStart = 0;
  m_windowLength = 0;
  m_length = 0;
  m_position = 0;
}
