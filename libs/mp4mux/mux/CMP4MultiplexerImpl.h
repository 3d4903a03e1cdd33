#pragma once
// The multiplexer behind the exported interface: checks the frame range,
// copies the writers into the box writer and drives its header, sample and
// patch passes over the output file.
#include <memory>

#include "libs/mp4mux/mux/CMP4Multiplexer.h"
#include "libs/mp4mux/mux/CMP4MuxCore.h"

class CUtlFileStream;

class CMP4MultiplexerImpl : public CMP4Multiplexer {
 public:
  CMP4MultiplexerImpl();
  ~CMP4MultiplexerImpl() override;

  bool Initialize(const InitParam& param) override;
  bool AttachTracks(HLXVideoTrackWriter* video, HLXAudioTrackWriter* audio,
                    HLXTimecodeTrackWriter* timecode) override;
  uint32_t Multiplex(const char16_t* outputPath, CMP4MultiplexerProgressCallback callback, void* user) override;

  const CMP4MuxCore& GetCore() const { return core_; }
  const InitParam& GetParam() const { return param_; }

 private:
  static uint32_t WriteAt(const void* data, uint64_t size, uint64_t offset, uint32_t percent, void* context);
  uint32_t RunPasses();

  CMP4MuxCore core_;
  InitParam param_;
  std::unique_ptr<CUtlFileStream> stream_;
  CMP4MultiplexerProgressCallback callback_ = nullptr;
  void* user_ = nullptr;
  bool attached_ = false;
  bool multiplexed_ = false;
};
