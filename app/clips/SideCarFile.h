#pragma once
// The side-car's bytes between the XML document and the disk: a stream that
// collects what the document writes, and the replacement of a side-car by a
// complete new file.
#include <cstdint>
#include <string>

#include "app/foundation/CUStream.h"

// A write-only stream into memory.
class SideCarTextStream : public CUStream {
 public:
  bool CanRead() override { return false; }
  bool CanWrite() override { return true; }
  bool CanSeek() override { return true; }
  std::uint64_t Write(const void* buffer, std::uint64_t count, std::int64_t offset, int origin) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  // The base copies through a 4 MiB buffer; a side-car is a few kilobytes.
  std::uint64_t WriteFromIStream(CUSourceStream* source, std::int64_t offset, int origin) override;

  const std::string& Bytes() const { return m_bytes; }

 private:
  bool Resolve(std::int64_t offset, int origin, std::uint64_t& at) const;

  std::string m_bytes;
};

enum class SideCarReplaceResult {
  Done,
  NotCreated,  // no new file could be made or put in place (a read-only folder or card, a folder at the path)
  NotSaved,    // the new file could not be written; it is removed
};

// Writes the bytes to a new file beside `path`, flushes it to the disk and
// renames it over `path`, so a reader opens either the old side-car or the
// new one and a failure leaves the old one as it was. An existing side-car
// that may not be written is left alone, as an in-place rewrite would have
// been refused; its permission bits pass to the new file.
SideCarReplaceResult ReplaceSideCarFile(const std::string& path, const std::string& bytes);

// Side-cars that could not be written (a write-protected card, a full disk)
// are held here by path for the rest of the session, so the settings made
// for such a clip still reach the next reading of its side-car and the
// export. A side-car written to the disk again drops its held copy.
void HoldUnwrittenSideCar(const std::string& path, const std::string& bytes);
void ForgetHeldSideCar(const std::string& path);
// The held bytes of the path; false when none are held.
bool HeldSideCar(const std::string& path, std::string* bytes = nullptr);
// Whether the side-car exists on the disk or is held.
bool SideCarPresent(const std::string& path);

// A read-only stream over bytes in memory.
class SideCarBytesStream : public CUStream {
 public:
  explicit SideCarBytesStream(std::string bytes);
  bool CanRead() override { return true; }
  bool CanWrite() override { return false; }
  bool CanSeek() override { return true; }
  std::uint64_t Read(void* buffer, std::uint64_t count, std::int64_t offset, int origin) override;

 private:
  std::string m_bytes;
};
