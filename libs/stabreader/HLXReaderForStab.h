#pragma once
// The frame reader for stabilisation (libHLXReaderForStab.so): one reader
// per movie hands the stabiliser linear-luma float frames, decoded ahead on
// a worker thread, and the per-frame acquisition metadata. The library is
// loaded by path; its three entry points have C linkage and plain names.
#include <cstddef>
#include <cstdint>

#include "libs/kpmatch/XMat.h"
#include "libs/stabcore/FrameMetadataRecord.h"

// Error codes of the reader (shared with the stabiliser).
enum HLXReaderResult : std::int32_t {
  kReaderSucceeded = 0,
  kReaderUnsupported = 3,
  kReaderWrongType = 13,      // also a null image
  kReaderFrameFailed = 14,    // wrong size or kind, or a frame that did not decode
  kReaderNoSuchFrame = 18,    // outside the movie, or a frame the worker will not deliver
};

// One measured interval sum, in nanoseconds of the steady clock. Copied
// across the library boundary as 32 bytes: its layout is fixed.
struct HLXTimingRecord {
  std::int64_t totalTicks = 0;
  std::uint64_t count = 0;
  bool running = false;
  std::int64_t startTicks = 0;

  void start();
  void stop();
};
static_assert(sizeof(HLXTimingRecord) == 32);
static_assert(offsetof(HLXTimingRecord, startTicks) == 24);

namespace tu {

// The frame source of the stabiliser. Slot order matters.
class IFrameReader {
 public:
  virtual ~IFrameReader() = default;
  virtual void release() = 0;
  virtual std::uint32_t getWidth() = 0;
  virtual std::uint32_t getHeight() = 0;
  virtual double getFrameRate() = 0;
  virtual bool isOpened() = 0;
  // 2 for a negative index, 5 (one float channel) for 0, 16 for 1, else -1.
  virtual std::int32_t getChannelFormat(std::int32_t index) = 0;
  // Reads frame `index` into a float image (made when empty): 0, or one of
  // HLXReaderResult.
  virtual std::int32_t readFrame(std::int32_t index, IImg* image) = 0;
  virtual std::int32_t reserved8() { return 3; }
  virtual std::int32_t reserved9() { return 3; }
  virtual std::int32_t reserved10() { return 3; }
};

}  // namespace tu

class HLXReader : public tu::IFrameReader {
 public:
  virtual std::uint64_t getFrameCount() = 0;
  virtual bool hasFrameMetadata() = 0;
  // Fills the groups found for the frame and sets frameNumber to -1; false
  // when the frame's metadata sample cannot be read or parsed or its first
  // item is missing.
  virtual bool getFrameMetadata(tu::FrameMetadataRecord* record, std::int32_t index) = 0;
  // Starts decode-ahead: frames 0, step, 2 x step, ... and the last. False
  // when the worker did not start, or had been started already.
  virtual bool setStartFrame(std::uint64_t step) = 0;
  // Copies the path with its terminator; false when length is not above
  // the path's length.
  virtual bool getFilePath(char16_t* buffer, std::uint64_t length) = 0;
  virtual const HLXTimingRecord* getDecodeTiming() = 0;
  virtual const HLXTimingRecord* getConvertTiming() = 0;
  virtual const HLXTimingRecord* getImageTiming() = 0;
};

extern "C" {
// Binds the LUT library, keeps the folder of modulePath (where the decoder
// libraries are), initialises the metadata library and the raw-movie SDK.
// Always true.
__attribute__((visibility("default"))) bool InitializeHLXReaderDLL(const char16_t* mxkCorePath,
                                                                    const char16_t* modulePath,
                                                                    const char16_t* extraPath,
                                                                    const char16_t* lutDllPath,
                                                                    const char16_t* krxSdkPath);
// A reader for a ".mp4" or ".krx" path (any case), open or not; null for
// another extension. The caller releases it with release().
__attribute__((visibility("default"))) HLXReader* CreateHLXReaderW(const char16_t* path);
// The same for a UTF-8 path (resolved with realpath when it exists); null
// for invalid UTF-8.
__attribute__((visibility("default"))) HLXReader* CreateHLXReaderA(const char* path);
}

typedef bool (*InitializeHLXReaderDLL_fn)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                          const char16_t*);
typedef HLXReader* (*CreateHLXReaderW_fn)(const char16_t*);
typedef HLXReader* (*CreateHLXReaderA_fn)(const char*);
