#pragma once
// The DPX and WAV exporter library: one DPX V2.0 file per exported frame,
// with its time code and dates, and the audio as PCM WAV files.
//
// Both classes are abstract interfaces made by their factories; the caller
// deletes an object through its virtual destructor. Every operation reports
// failure as false and never throws. The library starts no thread; one object
// is driven by one thread at a time.
//
// Wide texts are UTF-16 (char16_t); paths are POSIX paths.
#include <cstddef>
#include <cstdint>

#include "platform/hlx_export.h"

class HLXImageObject_RGB48;

class HLX_EXPORT HLXDPXExporter {
 public:
  // The parameter block of Open, filled by the caller on its stack. The
  // member defaults are those of a new exporter's own copy.
  struct HLX_EXPORT Param {
    int32_t nWidth = 0;   // width of one frame buffer, before the layout doubling
    int32_t nHeight = 0;  // lines, before the layout doubling
    int32_t nLayout = 1;  // 2 two views stacked, 101 side by side; 1, 3-6, 100, 102-105 plain
    int32_t nRate = 0;    // 24000, 25000, 30000, 50000, 60000, 100000 or 120000
    int32_t nScale = 0;   // 1000 or 1001
    int32_t nDropFrame = 0;              // 1: drop-frame time code
    uint8_t byTimecodeBase = 0;          // time-code frames per second; 0: from nRate
    uint8_t abyFirstTimecodeSample[4] = {};  // big-endian frame count of the clip's first sample
    int64_t tCreationTime = 0;           // seconds since 1970-01-01 UTC; -1: none
    int32_t nTimeZoneMinutes = 0;        // local time minus UTC, in minutes
    int32_t nStartFrame = 0;             // first clip frame of the export
    int32_t nFrameCount = 0;             // frames of the export; 0: all of the clip
    int32_t nBitDepth = 16;              // 10 or 16
    char szCreator[128] = {};
    char16_t wszSourceFileName[260] = {};   // name and extension of the clip
    char szInputDeviceSerial[16] = {};
    char16_t wszOriginalMP4Filename[260] = {};  // full path of the clip

    // Keeps the clip's path and its name with extension. False for a null
    // path, a path or name that does not fit (a long path is kept cut).
    bool InitOriginalMP4Filename(const char16_t* path);
    // Four bytes are copied; null and 0 change nothing and succeed; any
    // other shape is refused.
    bool InitFirstTimecodeSampleData(const void* data, uint64_t size);
  };

  static HLXDPXExporter* CreateExporter();

  HLXDPXExporter();
  HLXDPXExporter(const HLXDPXExporter&);
  HLXDPXExporter& operator=(const HLXDPXExporter&);
  virtual ~HLXDPXExporter();

  // Checks the parameters against the clip and keeps them. A failure leaves
  // the exporter as it was.
  virtual bool Open(const Param& param) = 0;

  // One frame each; the file at `path` is created or replaced. frameIndex is
  // the clip's 0-based frame index (time stamp, dates, time code, field
  // parity); frameNumber is that index + 1. `timecode` is the frame's 4-byte
  // time-code sample, or null and 0 to count from frameNumber - 1. `records`
  // are the raw-movie frame records of the frame. The caller's data is read
  // only and not kept.
  virtual bool WriteKRXFrameBuffer(const void* buffer, std::size_t rowBytes, std::size_t size,
                                   const void* timecode, std::size_t timecodeSize, const void* records,
                                   std::size_t recordsSize, uint32_t frameIndex, uint32_t frameNumber,
                                   const char16_t* path) = 0;
  virtual bool WriteMP4FrameBuffer(const void* buffer, std::size_t size, const void* timecode,
                                   std::size_t timecodeSize, uint32_t frameIndex, uint32_t frameNumber,
                                   const char16_t* path) = 0;
  virtual bool WriteKRXFrame(const HLXImageObject_RGB48* image, const void* timecode, std::size_t timecodeSize,
                             const void* records, std::size_t recordsSize, uint32_t frameIndex,
                             uint32_t frameNumber, const char16_t* path) = 0;
  virtual bool WriteMP4Frame(const HLXImageObject_RGB48* image, const void* timecode, std::size_t timecodeSize,
                             uint32_t frameIndex, uint32_t frameNumber, const char16_t* path) = 0;
  // Always true.
  virtual bool Finish() = 0;
};

class HLX_EXPORT HLXWaveFileWriter {
 public:
  struct Param {
    uint16_t nChannels = 2;
    uint16_t wBitsPerSample = 16;
    uint32_t nSamplesPerSec = 48000;
    uint8_t bBigEndian = 0;    // the samples given to Write are big-endian
    uint64_t nTotalFrames = 0; // sample frames the file will hold
  };

  static HLXWaveFileWriter* CreateWriter();

  HLXWaveFileWriter();
  HLXWaveFileWriter(const HLXWaveFileWriter&);
  HLXWaveFileWriter& operator=(const HLXWaveFileWriter&);
  virtual ~HLXWaveFileWriter();

  // Accepts 2 channels of 16 bits or 1 channel of 16 or 24 bits, at 48000 Hz,
  // and starts a temporary file in the work folder.
  virtual bool Open(const Param& param, const char16_t* targetPath) = 0;
  // Whole sample frames; frames beyond the announced count and a trailing
  // partial frame are dropped.
  virtual bool Write(const void* samples, std::size_t length) = 0;
  // Pads with silence, writes the header and puts the file at the target,
  // never replacing an existing file. The writer is done afterwards.
  virtual bool Finish() = 0;
};
