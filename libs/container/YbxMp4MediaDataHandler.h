#pragma once
// Reads the bytes of samples of one stream, keeping one open file per
// segment of the clip.
#include "libs/container/YbxDescriptor.h"

#include <cstdint>
#include <map>
#include <memory>

class YbxDataHandler;
class YbxMediaStreamInfo;
struct YbxSampleRecord;

class YbxMp4MediaDataHandler : public YbxMediaDataHandler {
 public:
  // With openNow the file of every segment is opened at once.
  YbxMp4MediaDataHandler(std::shared_ptr<YbxMediaStreamInfo> streamInfo, bool openNow);
  ~YbxMp4MediaDataHandler() override;

  uint32_t GetTimeScale() override;
  int64_t GetDuration() override;
  uint32_t GetLargestRecordSize() override;
  uint64_t GetSampleCount() override;
  uint64_t GetSampleDuration(uint64_t sample) override;
  uint64_t GetSamplePresentTime(uint64_t sample) override;
  // Reads samples [first, first + count) into buffer. A record that does not
  // fit in what is left of the buffer ends the read with false; bytesRead
  // then tells what was read before it.
  bool ReadSamples(uint64_t first, uint32_t count, void* buffer, int32_t bufferSize, uint32_t* bytesRead) override;
  bool ReadRecord(uint64_t position, void* buffer, int32_t bufferSize, uint32_t* bytesRead) override;
  YbxMediaStreamInfo* GetMediaStreamInfo() override;
  virtual bool Unnamed() { return false; }
  virtual void OpenFiles();

 private:
  struct State {
    uint32_t currentFileIndex = 0;
    std::shared_ptr<YbxDataHandler> currentFile;
    std::map<uint32_t, std::shared_ptr<YbxDataHandler>> openFiles;
    std::shared_ptr<YbxMediaStreamInfo> streamInfo;
  };
  bool OpenSegment(uint32_t fileIndex);
  bool MakeCurrent(uint32_t fileIndex);

  std::unique_ptr<State> state_;
};
