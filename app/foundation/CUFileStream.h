#pragma once
// A byte stream over a file. Opening follows the mode table below; while the
// stream is open, other streams (in this or another process) may open the
// file for reading only when this one only reads, and not at all when this
// one writes. Reads and writes report failure as 0 bytes.
#include <cstdint>

#include "app/foundation/CUStream.h"
#include "app/foundation/CUStringWin.h"

// Open modes.
inline constexpr int kCUFileModeAppend = 0;        // needs write access; created when missing, position at the end
inline constexpr int kCUFileModeCreate = 1;        // needs write access; emptied or created
inline constexpr int kCUFileModeCreateNew = 2;     // the file must not exist
inline constexpr int kCUFileModeOpen = 3;          // the file must exist
inline constexpr int kCUFileModeOpenOrCreate = 4;
inline constexpr int kCUFileModeTruncate = 5;      // needs write access; the file must exist and is emptied

// Access.
inline constexpr int kCUFileAccessRead = 0;
inline constexpr int kCUFileAccessReadWrite = 1;
inline constexpr int kCUFileAccessWrite = 2;

class CUFileStream : public CUStream {
 public:
  // Opens for reading in mode 3; a failure leaves the stream closed.
  explicit CUFileStream(CUStringWin* path);
  // Opens as asked. A failure throws its code (1, 2, 4, 5 or 9) unless
  // `noThrow` is set, in which case the stream stays closed.
  CUFileStream(CUSharedPtr<CUStringWin> path, int mode, int access, bool noThrow);
  ~CUFileStream() override;

  bool CanRead() override;
  bool CanWrite() override;
  bool CanSeek() override;
  std::uint64_t Read(void* buffer, std::uint64_t count, std::int64_t offset, int origin) override;
  std::uint64_t Write(const void* buffer, std::uint64_t count, std::int64_t offset, int origin) override;
  std::int64_t Seek(std::int64_t offset, int origin) override;

  void Close();
  // Sets the file's length (and, for a readable stream, the read window) to
  // `length`; a failure closes the stream.
  void SetLength(std::int64_t length);

 private:
  void Open(const CUStringWin* path, int mode, int access);
  void CloseLocked();
  // The offset an origin resolves to; nothing for an unknown origin.
  bool Resolve(std::int64_t offset, int origin, std::int64_t& target) const;

  bool m_canRead = false;
  bool m_canWrite = false;
  bool m_canSeek = false;
  int m_fd = -1;
  std::int64_t m_filePointer = 0;
};
