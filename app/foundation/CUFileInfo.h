#pragma once
// A file: delete, copy and move with progress and cancel, size, existence.
// Failures are thrown as the foundation's codes unless said otherwise.
#include <cstdint>

#include "app/foundation/CUFileSysytemInfo.h"
#include "app/foundation/CUResult.h"

class CUFileInfo;

// What the caller of a copy or move supplies. The callback receives the
// file's total size and the bytes transferred so far; true goes on, false
// stops the transfer.
struct CUTransferProgress {
  bool (*callback)(std::uint64_t total, std::uint64_t transferred, void* userData) = nullptr;
  void* userData = nullptr;
  CUFileInfo* fileInfo = nullptr;  // filled in by the transfer
};

class CUFileInfo : public CUFileSysytemInfo {
 public:
  explicit CUFileInfo(CUSharedPtr<CUStringWin> path);
  ~CUFileInfo() override;

  static void DeleteAtPath(CUSharedPtr<CUStringWin> path);
  // True for a path that exists and is not a folder.
  static bool IsExistingFile(const CUStringWin* path);

  // Nothing when nothing is at the path; a folder throws 7; a refusal 8.
  virtual void Delete();
  // Check the transfer (codes reach the caller), then transfer. 0 when done;
  // 0x10003 (copy) or 0x10004 (move) when refused or cancelled, and a
  // cancelled transfer also sets the cancelled flag. A cancelled copy leaves
  // no partial file and an existing destination as it was.
  virtual CUResult CopyTo(CUSharedPtr<CUStringWin> destination, CUTransferProgress* progress, bool overwrite);
  virtual CUResult MoveTo(CUSharedPtr<CUStringWin> destination, CUTransferProgress* progress, bool overwrite);
  // The size in bytes; throws 9 when the file cannot be opened or measured.
  virtual std::uint64_t GetSize();
  virtual bool Exists();
  virtual CUResult Transfer(CUSharedPtr<CUStringWin> destination, CUTransferProgress* progress, bool overwrite,
                            bool copy);
  // Throws 2 for no destination or record, 1 for an empty path, 7 when no
  // stream can be made, 9 for a source that cannot be read, and 4 when the
  // destination exists and may not be overwritten.
  virtual void CheckTransfer(CUSharedPtr<CUStringWin> destination, CUTransferProgress* progress, bool overwrite);
  // Waits up to `tries` times 100 ms for nothing to be at the path; false
  // when something still is, or on any failure.
  virtual bool WaitUntilGone(CUSharedPtr<CUStringWin> path, int tries);

  // Set when the last copy or move was stopped by its callback.
  bool IsCancelled() const { return m_cancelled != 0; }

 private:
  std::uint8_t m_cancelled = 0;
};
