#include "app/clips/SideCarFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "app/foundation/CUAutoLock.h"
#include "platform/fs/AtomicReplace.h"

bool SideCarTextStream::Resolve(std::int64_t offset, int origin, std::uint64_t& at) const {
  std::int64_t base = 0;
  if (origin == kCUStreamOriginCurrent)
    base = m_position;
  else if (origin == kCUStreamOriginEnd)
    base = static_cast<std::int64_t>(m_bytes.size());
  else if (origin != kCUStreamOriginBegin)
    return false;
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return false;
  at = static_cast<std::uint64_t>(target);
  return at <= m_bytes.size();
}

std::uint64_t SideCarTextStream::Write(const void* buffer, std::uint64_t count, std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  std::uint64_t at = 0;
  if (buffer == nullptr || !Resolve(offset, origin, at)) return 0;
  try {
    if (at + count > m_bytes.size()) m_bytes.resize(static_cast<std::size_t>(at + count));
  } catch (...) {
    return 0;
  }
  std::memcpy(m_bytes.data() + at, buffer, static_cast<std::size_t>(count));
  m_position = static_cast<std::int64_t>(at + count);
  m_length = static_cast<std::int64_t>(m_bytes.size());
  return count;
}

std::int64_t SideCarTextStream::Seek(std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  std::uint64_t at = 0;
  if (Resolve(offset, origin, at)) m_position = static_cast<std::int64_t>(at);
  return m_position;
}

std::uint64_t SideCarTextStream::WriteFromIStream(CUSourceStream* source, std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  std::uint64_t start = 0;
  if (source == nullptr || !source->GetPosition(&start)) return 0;
  Seek(offset, origin);
  std::uint64_t total = 0;
  char buffer[4096];
  while (true) {
    std::uint32_t read = 0;
    if (!source->Read(buffer, sizeof buffer, &read) || read == 0 || read > sizeof buffer) break;
    const std::uint64_t written = Write(buffer, read, 0, kCUStreamOriginCurrent);
    total += written;
    if (written != read) break;
  }
  source->SetPosition(start);
  return total;
}

SideCarReplaceResult ReplaceSideCarFile(const std::string& path, const std::string& bytes) {
  switch (hlx::fs::ReplaceFileContents(path, bytes)) {
    case hlx::fs::ReplaceResult::Done: return SideCarReplaceResult::Done;
    case hlx::fs::ReplaceResult::NotSaved: return SideCarReplaceResult::NotSaved;
    case hlx::fs::ReplaceResult::NotCreated: break;
  }
  return SideCarReplaceResult::NotCreated;
}
