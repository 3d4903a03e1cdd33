#pragma once
// The MP4 multiplexer: takes the finished video, audio and timecode track
// writers of one export and writes the MP4 file from their temporary tracks.
//
// Calling order: CreateMultiplexer, Initialize, AttachTracks (after each
// writer's Finish), Multiplex once, then delete. After AttachTracks the
// writers may be released: the multiplexer works on copies of their state.
#include <cstdint>

#include "platform/hlx_export.h"

class HLXVideoTrackWriter;
class HLXAudioTrackWriter;
class HLXTimecodeTrackWriter;

// Called after every write with the progress in percent (0 to 100); returns
// 0 to go on, 1 to stop, anything else to fail. A null callback goes on.
using CMP4MultiplexerProgressCallback = uint32_t (*)(uint32_t percent, void* user);

class HLX_EXPORT CMP4Multiplexer {
 public:
  struct InitParam {
    uint8_t useGivenTimes = 0;         // 1: the two times below go into the file
    uint32_t creationTime = 0;         // seconds since 1904-01-01 00:00 UTC
    uint32_t modificationTime = 0;
    uint8_t writeSphericalMetadata = 1;
    uint32_t startFrame = 0;           // first frame of the range in the source movie
    uint32_t frameCount = 0;           // 0: the whole movie
    char16_t sourceMoviePath[260] = {};
    uint32_t pixelAspectMode = 1;      // 0 to 3
  };

  // Results of Multiplex.
  static constexpr uint32_t kWritten = 0;
  static constexpr uint32_t kStopped = 1;
  static constexpr uint32_t kFailed = 2;

  virtual ~CMP4Multiplexer();
  // Checks the frame range against the source movie and keeps the block.
  virtual bool Initialize(const InitParam& param) = 0;
  // Copies the finished writers; audio and timecode may be null.
  virtual bool AttachTracks(HLXVideoTrackWriter* video, HLXAudioTrackWriter* audio,
                            HLXTimecodeTrackWriter* timecode) = 0;
  // Writes the file: kWritten, kStopped (the callback asked) or kFailed. A
  // stopped or failed file is left as it is, with the mdat size still all
  // one-bits; deleting it is the caller's decision.
  virtual uint32_t Multiplex(const char16_t* outputPath, CMP4MultiplexerProgressCallback callback, void* user) = 0;

  // A new multiplexer (null only when memory ran out); the caller deletes it.
  static CMP4Multiplexer* CreateMultiplexer();

 protected:
  CMP4Multiplexer() = default;

 public:
  CMP4Multiplexer(const CMP4Multiplexer&) = default;
  CMP4Multiplexer& operator=(const CMP4Multiplexer&) = default;
};
