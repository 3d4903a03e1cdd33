#pragma once
// The WAV writer behind the exported interface: samples go to a temporary
// file in the work folder behind a 44-byte gap; Finish pads with silence,
// writes the RIFF header and puts the file at the target.
#include <cstdint>
#include <memory>
#include <string>

#include "libs/dpx/HLXDPXExporter.h"

class CUtlFileStream;

class HLXWaveFileWriterImpl : public HLXWaveFileWriter {
 public:
  static constexpr uint64_t kHeaderSize = 44;

  HLXWaveFileWriterImpl();
  ~HLXWaveFileWriterImpl() override;

  bool Open(const Param& param, const char16_t* targetPath) override;
  bool Write(const void* samples, std::size_t length) override;
  bool Finish() override;

  const std::string& TemporaryPath() const { return temporaryPath_; }
  uint64_t FramesWritten() const { return framesWritten_; }

 private:
  uint32_t BlockSize() const { return uint32_t{param_.nChannels} * (param_.wBitsPerSample / 8); }
  bool WriteHeader();
  // Closes the file and removes the temporary file.
  void Discard();
  bool PlaceAtTarget();

  Param param_;
  std::string targetPath_;
  std::string temporaryPath_;
  std::unique_ptr<CUtlFileStream> file_;
  uint64_t framesWritten_ = 0;
  bool used_ = false;  // Open was called once; the writer is not reused
};
