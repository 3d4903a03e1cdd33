#pragma once
// Linear luma data files: the frames of a movie as the frame reader hands
// them to the stabiliser, one 32-bit float per pixel, rows top first, frame
// after frame, no header. Width, height and frame rate are not stored.
#include <cstdint>
#include <memory>
#include <string>

#include "libs/stabparam/StabRun.h"
#include "libs/stabreader/HLXReaderForStab.h"

namespace hlx::stab {

// A frame reader over a linear luma data file.
class HLXLinearLumaDataReader final : public HLXReader {
 public:
  // Null for a width or height below 1 or a file that cannot be opened.
  static std::unique_ptr<HLXLinearLumaDataReader> Open(const std::u16string& path, std::int32_t width,
                                                       std::int32_t height, double frameRate);
  ~HLXLinearLumaDataReader() override;

  void release() override { delete this; }
  std::uint32_t getWidth() override { return static_cast<std::uint32_t>(width_); }
  std::uint32_t getHeight() override { return static_cast<std::uint32_t>(height_); }
  double getFrameRate() override { return frameRate_; }
  bool isOpened() override { return fd_ >= 0; }
  // Index below 0: 1; 0: 5 (one float channel); any other: -1.
  std::int32_t getChannelFormat(std::int32_t index) override;
  // 0; 18 for an index outside the file, 13 for no image, 14 for an image
  // of another type or size, or a frame that cannot be read whole.
  std::int32_t readFrame(std::int32_t index, tu::IImg* image) override;

  std::uint64_t getFrameCount() override { return frameCount_; }
  bool hasFrameMetadata() override { return false; }
  bool getFrameMetadata(tu::FrameMetadataRecord*, std::int32_t) override { return false; }
  bool setStartFrame(std::uint64_t) override { return true; }
  // Copies the path with its terminator; a path that does not fit is cut
  // to length - 1 characters and false is returned (0: nothing written, a
  // length above 0x7FFFFFFF: an empty text).
  bool getFilePath(char16_t* buffer, std::uint64_t length) override;
  const HLXTimingRecord* getDecodeTiming() override { return nullptr; }
  const HLXTimingRecord* getConvertTiming() override { return nullptr; }
  const HLXTimingRecord* getImageTiming() override { return nullptr; }

 private:
  HLXLinearLumaDataReader() = default;

  std::u16string path_;
  std::int32_t width_ = 0, height_ = 0;
  double frameRate_ = 0.0;
  std::uint64_t fileSize_ = 0;
  std::uint64_t frameCount_ = 0;
  int fd_ = -1;
};

// HLXWriteLinearLumaDataFile over the given reader maker.
std::int32_t WriteLinearLumaDataFile(const ReaderMaker& makeReader, const char16_t* moviePath,
                                     const char* outputPath, std::int64_t frameCount);

// HLXMakeStabParamFromLumaDataFile over the given core.
std::int32_t MakeStabParamFromLumaDataFile(const StabCoreEntryPoints& core, const char16_t* lumaPath,
                                           std::int32_t width, std::int32_t height, double frameRate,
                                           const char* frameMetadataPath, const char* lensPath,
                                           const char* paramPath, HLXStabProgressCallback progress, void* context,
                                           char* result, std::uint64_t resultSize);

}  // namespace hlx::stab
