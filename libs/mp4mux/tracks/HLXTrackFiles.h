#pragma once
// What every track writer shares: the work folder and unique temporary files
// in it, the raw file stream the encoded bytes are parked in and read back
// from, and the growable byte block the multiplexer assembles boxes in.
//
// The work folder is the private per-user folder of this process (mode
// 0700), so a temporary track is never readable by another user and its name
// cannot be taken over in advance.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The folder the track writers keep their temporary files in, without a
// trailing slash; false when there is none.
bool MakeTemporaryFolder(std::string& folder);

// Creates a new, empty "HLX<number>.tmp" in the work folder (exclusively,
// mode 0600) and gives its full path; false when that cannot be done.
bool MakeTemporaryFile(std::string& path);

// Removes a temporary file; a failure prints "DeleteFileW Error : %u \n" with
// the system error number and is otherwise ignored.
void DeleteTemporaryFile(const std::string& path);

class CUtlStream {
 public:
  virtual ~CUtlStream();
  virtual bool Read(void* buffer, uint64_t count, uint64_t* countRead) = 0;
};

// One open file. While open it holds an exclusive advisory lock, so a second
// opener (another writer or reader of the same track) is refused.
class CUtlFileStream : public CUtlStream {
 public:
  static constexpr int kNoFile = -1;

  CUtlFileStream() = default;
  CUtlFileStream(const CUtlFileStream&) = delete;
  CUtlFileStream& operator=(const CUtlFileStream&) = delete;
  ~CUtlFileStream() override;

  // Write-only, created when missing and truncated; the new file gets mode
  // 0600. "Open Error \n" on failure.
  bool OpenForWriting(const std::string& path);
  // Read-only. "Open Error \n" on failure.
  bool OpenForReading(const std::string& path);
  // Closes the file; false when the close reports an error (a late write
  // error of a network file system or a full quota shows there).
  bool Close();
  // Flushes what was written to the disk.
  bool Sync();
  bool IsOpen() const { return fd_ != kNoFile; }
  int Descriptor() const { return fd_; }

  // Reads until count bytes are in or the file ends; countRead receives the
  // bytes read. False only for a read error.
  bool Read(void* buffer, uint64_t count, uint64_t* countRead) override;
  // Writes every byte (short writes are continued); on an error prints
  // "FileStream _write errno(%d).\n" and returns false.
  bool Write(const void* bytes, uint64_t count);
  // Moves to an absolute byte offset.
  bool Seek(uint64_t offset);
  // The file's length in bytes; false when it cannot be had.
  bool GetLength(uint64_t* length) const;

 private:
  bool OpenLocked(const std::string& path, int flags);

  int fd_ = kNoFile;
};

// The temporary file of one track: made and written by a writer, read back
// and deleted through the multiplexer's copy. A copy knows the path only.
class CTemporaryTrackFile {
 public:
  CTemporaryTrackFile() = default;
  CTemporaryTrackFile(const CTemporaryTrackFile& other) : path_(other.path_) {}
  CTemporaryTrackFile& operator=(const CTemporaryTrackFile&) = delete;

  // Makes a new file in the work folder and opens it for writing.
  bool Create();
  // Writes all bytes; a failure prints "Write Error \n" and closes the file,
  // so every later write fails as well.
  bool Write(const void* bytes, uint64_t count);
  // Opens the file read-only ("Open Error \n" on failure).
  bool OpenForReading();
  void Close() { stream_.reset(); }
  // Closes the file and deletes it.
  void CloseAndDelete();

  bool IsOpen() const { return stream_ != nullptr; }
  // The open file, or null.
  CUtlFileStream* Stream() { return stream_.get(); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<CUtlFileStream> stream_;
  bool made_ = false;  // this object made the file at path_ and has not deleted it
};

// A heap buffer with a size and a capacity. Allocation failures are reported
// as false, never thrown.
class CDataBlock {
 public:
  explicit CDataBlock(uint64_t capacity = 0);
  CDataBlock(const CDataBlock&) = delete;
  CDataBlock& operator=(const CDataBlock&) = delete;
  virtual ~CDataBlock();

  // Replaces the content; the buffer is replaced by one of max(count,
  // minimumCapacity) bytes when the present one is smaller than either.
  bool Assign(const void* bytes, uint64_t count, uint64_t minimumCapacity);
  // Adds at the end, growing the buffer to exactly the new size when needed.
  bool Append(const void* bytes, uint64_t count);

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  uint64_t Size() const { return size_; }
  uint64_t Capacity() const { return capacity_; }

 private:
  uint8_t* data_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;
};
