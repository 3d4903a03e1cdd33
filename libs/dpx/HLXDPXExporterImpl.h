#pragma once
// The DPX exporter behind the exported interface: keeps the checked
// parameters, and per frame prepares the pixel data and the frame metadata,
// has the generator build the whole file in memory and writes it in one go.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "libs/dpx/HLXDPXExporter.h"
#include "libs/dpx/VPPFrameData.h"

class HLXImageObject;

class HLXDPXExporterImpl : public HLXDPXExporter {
 public:
  HLXDPXExporterImpl();
  ~HLXDPXExporterImpl() override;

  bool Open(const Param& param) override;
  bool WriteKRXFrameBuffer(const void* buffer, std::size_t rowBytes, std::size_t size, const void* timecode,
                           std::size_t timecodeSize, const void* records, std::size_t recordsSize, uint32_t frameIndex,
                           uint32_t frameNumber, const char16_t* path) override;
  bool WriteMP4FrameBuffer(const void* buffer, std::size_t size, const void* timecode, std::size_t timecodeSize,
                           uint32_t frameIndex, uint32_t frameNumber, const char16_t* path) override;
  bool WriteKRXFrame(const HLXImageObject_RGB48* image, const void* timecode, std::size_t timecodeSize,
                     const void* records, std::size_t recordsSize, uint32_t frameIndex, uint32_t frameNumber,
                     const char16_t* path) override;
  bool WriteMP4Frame(const HLXImageObject_RGB48* image, const void* timecode, std::size_t timecodeSize,
                     uint32_t frameIndex, uint32_t frameNumber, const char16_t* path) override;
  bool Finish() override { return true; }

  // The parameters in force (the defaults before a successful Open).
  const Param& CurrentParam() const { return param_; }

 private:
  struct Records {
    bool raw = false;
    const uint8_t* bytes = nullptr;
    std::size_t size = 0;
  };

  // Width and lines of a frame buffer after the layout doubling; both 0 for
  // a layout outside 1-6 and 100-105.
  void FrameGeometry(uint64_t& width, uint64_t& lines) const;
  bool WriteBufferAsImage(const void* buffer, std::size_t size, std::size_t stride, const void* timecode,
                          std::size_t timecodeSize, const Records& records, uint32_t frameIndex,
                          uint32_t frameNumber, const char16_t* path);
  bool WriteImage(const HLXImageObject* image, const void* timecode, std::size_t timecodeSize,
                  const Records& records, uint32_t frameIndex, uint32_t frameNumber, const char16_t* path);
  std::unique_ptr<CVPPRGBDataImpl> MakePixelData(const HLXImageObject& image);

  Param param_;
  std::unique_ptr<CHLXDPXFileDataGeneratorImpl> generator_;
  std::unique_ptr<CVPPImageInfo> imageInfo_;
  VPP::CUReusableBlock pixelBlock_;  // compacted or packed rows, frame after frame
};

// Name and extension of the last path component (255 units each at most,
// 259 together); false when the path is null, has no file name or a part
// does not fit.
bool SplitFileName(const char16_t* path, std::u16string& nameAndExtension);

// Creates or replaces the file's content with the bytes, written in pieces
// of at most 2^31 - 1; false when any step fails (a failed write leaves
// what was written).
bool WriteWholeFile(const std::string& path, const uint8_t* bytes, uint64_t length);
