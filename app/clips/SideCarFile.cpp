/*
 * Keeps side-car bytes in memory on their way to and from the disk. One stream collects written
 * bytes and the other serves bytes it was given, both tracking position and length in the fields
 * of their base class. Replacing a file is handed to the platform layer, whose results are mapped
 * to the side-car's own. Bytes that could not be written are kept in one process-wide store, keyed
 * by path and guarded by its own mutex.
 */
#include "app/clips/SideCarFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "app/foundation/CUAutoLock.h"
#include "platform/fs/AtomicReplace.h"

// Turns an offset and origin into an absolute position, refusing unknown origins, overflow and
// anything outside 0 to the current size. The size itself is allowed, so appending works but a gap
// cannot be made: with 10 bytes held, end - 4 gives 6 and end + 1 is refused.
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
    // The text only ever grows: 4 bytes written at 6 into a text of 20 overwrite in place and
    // leave 20. Growing comes before the copy, so a failed allocation leaves bytes, position and
    // length as they were.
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
  // A refused target leaves the position alone, so the caller learns of it only by comparing the
  // returned value.
  return m_position;
}

std::uint64_t SideCarTextStream::WriteFromIStream(CUSourceStream* source, std::int64_t offset, int origin) {
  // Seek and Write take this same lock again while it is held here, so the code relies on a lock
  // that its owning thread can re-enter.
  CUAutoLock lock(LockPointer());
  std::uint64_t start = 0;
  if (source == nullptr || !source->GetPosition(&start)) return 0;
  Seek(offset, origin);
  std::uint64_t total = 0;
  char buffer[4096];
  while (true) {
    std::uint32_t read = 0;
    // A count larger than the buffer ends the copy, as Write would otherwise read past the
    // buffer's end.
    if (!source->Read(buffer, sizeof buffer, &read) || read == 0 || read > sizeof buffer) break;
    const std::uint64_t written = Write(buffer, read, 0, kCUStreamOriginCurrent);
    total += written;
    if (written != read) break;
  }
  // The source goes back to where it stood on entry, also after a copy that ended early.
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

namespace {

// A card holds a few thousand clips at most; past that the oldest held
// side-car goes first.
constexpr std::size_t kHeldSideCarLimit = 8192;

// The maps describe the same set of paths: bytes by path, path by age, and age by path. Ages come
// from next, which only counts up, so the first entry of order is the path held longest.
struct HeldSideCars {
  std::mutex lock;
  std::map<std::string, std::string> bytes;
  std::map<std::uint64_t, std::string> order;  // age to path
  std::map<std::string, std::uint64_t> ageOf;
  std::uint64_t next = 0;
};

// The function-local static is built on first use, and the language makes that first use
// thread-safe.
HeldSideCars& Held() {
  static HeldSideCars held;
  return held;
}

// The caller must already hold held.lock, which is not recursive. A path without an age is not
// held, and nothing happens.
void DropLocked(HeldSideCars& held, const std::string& path) {
  const auto age = held.ageOf.find(path);
  if (age == held.ageOf.end()) return;
  held.order.erase(age->second);
  held.ageOf.erase(age);
  held.bytes.erase(path);
}

}  // namespace

void HoldUnwrittenSideCar(const std::string& path, const std::string& bytes) {
  HeldSideCars& held = Held();
  std::lock_guard<std::mutex> hold(held.lock);
  // Dropping an earlier copy first leaves one age per path and makes a path held again the newest:
  // held as 0, then again after two others, it gets age 3.
  DropLocked(held, path);
  while (held.bytes.size() >= kHeldSideCarLimit && !held.order.empty()) DropLocked(held, held.order.begin()->second);
  held.bytes[path] = bytes;
  held.order[held.next] = path;
  // The increment comes last, so order and ageOf record the same number.
  held.ageOf[path] = held.next++;
}

void ForgetHeldSideCar(const std::string& path) {
  HeldSideCars& held = Held();
  std::lock_guard<std::mutex> hold(held.lock);
  DropLocked(held, path);
}

bool HeldSideCar(const std::string& path, std::string* bytes) {
  HeldSideCars& held = Held();
  std::lock_guard<std::mutex> hold(held.lock);
  const auto found = held.bytes.find(path);
  if (found == held.bytes.end()) return false;
  // The bytes are copied out under the lock, so the caller's text is unaffected by later changes
  // to the store. A null pointer merely asks whether the path is held.
  if (bytes != nullptr) *bytes = found->second;
  return true;
}

bool SideCarPresent(const std::string& path) {
  struct stat st {};
  // A held copy answers without touching the disk. stat also succeeds for a folder, so true does
  // not prove that a regular file is there.
  return HeldSideCar(path) || (!path.empty() && ::stat(path.c_str(), &st) == 0);
}

SideCarBytesStream::SideCarBytesStream(std::string bytes) : m_bytes(std::move(bytes)) {
  // Taken from the member, because the parameter has been moved from by now.
  m_length = static_cast<std::int64_t>(m_bytes.size());
  m_windowLength = m_bytes.size();
}

std::uint64_t SideCarBytesStream::Read(void* buffer, std::uint64_t count, std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  std::int64_t base = 0;
  if (origin == kCUStreamOriginCurrent) base = m_position;
  else if (origin == kCUStreamOriginEnd) base = m_length;
  else if (origin != kCUStreamOriginBegin) return 0;
  std::int64_t at = 0;
  // Position m_length is allowed and reads 0 bytes; a refused call leaves the position unchanged.
  if (buffer == nullptr || __builtin_add_overflow(base, offset, &at) || at < 0 || at > m_length) return 0;
  // Clips the request to what is left: with 10 bytes, asking for 5 at position 8 gives 2.
  const std::uint64_t n = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(m_length - at));
  std::memcpy(buffer, m_bytes.data() + at, static_cast<std::size_t>(n));
  m_position = at + static_cast<std::int64_t>(n);
  return n;
}
