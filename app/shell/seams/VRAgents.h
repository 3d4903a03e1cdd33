#pragma once
// The callback interfaces through which the player and the still-image
// service report back, in their slot order. They run on those services'
// threads; the application controller implements both.
#include <cstdint>
#include <string>

// A still the image service rendered; the movie view takes it over.
struct VRRenderedImage;

// One step report of the still-image service: a step number, a text and a
// data block with its size, all owned by the receiver.
struct VRImageProcStep {
  std::int32_t step = 0;
  std::int32_t code = 0;  // the step's result, 0 for success
  std::u16string text;
  std::uint8_t* data = nullptr;  // freed with delete[] by the receiver
  std::uint32_t size = 0;
};

class VideoAgent {
 public:
  virtual ~VideoAgent() = default;
  // Progress and results of a movie load (report types 0 to 3) and of its
  // lens calibration.
  virtual void VideoCallBackStatus(const std::u16string& path, std::int32_t type, std::int32_t value,
                                   const double calibration[8], std::int32_t calibrationStatus) = 0;
  // A playback error of the clip: its code (the error kind) and the two
  // values the player adds.
  virtual void RecordPlaybackError(const std::u16string& path, std::int32_t code, std::int64_t first,
                                   std::int64_t second) = 0;
};

class ImageAgent {
 public:
  virtual ~ImageAgent() = default;
  // The image (or null) and the render's result code, 0 for success.
  virtual void ImageDataCallBack(VRRenderedImage* image, std::int32_t code) = 0;
  virtual void ImageProcStepCb(VRImageProcStep* step) = 0;
  virtual void ImgExportProgressCallback(std::u16string* path, void* list) = 0;
  virtual void ImageAgentReserved() {}
};
