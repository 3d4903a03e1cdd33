#pragma once
// The holder of one open file through which the box readers and the media
// data handler read. Reads behave like the host's file reads: a read at the
// end of the file succeeds with fewer bytes.
#include <cstdint>
#include <memory>
#include <string_view>

class YbxDataHandler {
 public:
  YbxDataHandler();
  virtual ~YbxDataHandler();
  virtual bool Init() { return true; }

  YbxDataHandler(const YbxDataHandler&) = delete;
  YbxDataHandler& operator=(const YbxDataHandler&) = delete;

  // Opens an existing regular file for reading; false for anything else
  // (missing file, folder, pipe, device). An open file is closed first.
  bool Open(std::u16string_view path);
  void Close();
  bool IsOpen() const;

  bool GetFileSize(uint64_t* size) const;
  bool GetPosition(uint64_t* position) const;
  bool SeekTo(uint64_t offset);
  bool SeekBy(int64_t delta);
  // Reads up to size bytes; false only on a read error. bytesRead gets what came.
  bool Read(void* buffer, uint32_t size, uint32_t* bytesRead);
  // Reads exactly size bytes or fails.
  bool ReadExactly(void* buffer, uint32_t size);

 private:
  std::unique_ptr<int> handle_;  // the file descriptor, -1 when none
};
