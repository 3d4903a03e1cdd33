#pragma once
// What the DPX exporter hands the file-data generator for each frame — the
// pixel data, the frame metadata of an MP4 or a raw-movie source — and what
// it gets back: the complete file bytes. The generator fills the frame's
// property set and runs the DPX writer over a memory stream.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libs/dpx/HLXSMPTE12MTimecode.h"
#include "libs/dpx/PNXDPXExporter.h"

class CVPPImageInfo {
 public:
  static constexpr int32_t kPixelKindRGB = 6;  // three components, the only kind made here

  CVPPImageInfo(uint16_t bitDepth, int32_t pixelKind) : bitDepth_(bitDepth), pixelKind_(pixelKind) {}
  virtual ~CVPPImageInfo() = default;
  virtual uint16_t BitDepth() const { return bitDepth_; }
  virtual int32_t PixelKind() const { return pixelKind_; }
  virtual int32_t Value1() const { return value1_; }
  virtual int32_t Value2() const { return value2_; }

 private:
  uint16_t bitDepth_;
  int32_t pixelKind_;
  int32_t value1_ = 0;
  int32_t value2_ = 0;
};

// Components per pixel of a pixel kind: 3 for kinds 3 and 6, 4 for 1, 2, 4
// and 5, 0 otherwise.
uint32_t ComponentsOfPixelKind(int32_t kind);

class CVPPRGBData {
 public:
  virtual ~CVPPRGBData() = default;
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  virtual uint32_t ComponentsPerPixel() const = 0;
  virtual uint32_t BitDepth() const = 0;
  virtual int32_t PixelKind() const = 0;
  virtual const uint8_t* Pixels() const = 0;
  virtual uint64_t DataSize() const = 0;
  virtual uint32_t RowBytes() const = 0;
  virtual int32_t Value1() const = 0;
  virtual int32_t Value2() const = 0;
  virtual const CVPPImageInfo* ImageInfo() const = 0;
};

class CVPPRGBDataImpl : public CVPPRGBData {
 public:
  enum EError { kOk = 0, kRowBytesTooSmall = 1, kNoMemory = 2 };

  // A copy of `height` rows of `rowBytes` bytes, read `sourceStride` bytes
  // apart (rows longer than rowBytes are cut to it). Row bytes below what
  // the pixel kind needs give error 1; no memory gives error 2.
  static std::unique_ptr<CVPPRGBDataImpl> Create(uint32_t width, uint32_t height, uint32_t rowBytes,
                                                 const CVPPImageInfo* info, const void* source,
                                                 uint64_t sourceStride, int* error);
  // The same checks over rows the caller keeps alive and unchanged for the
  // object's life (borrowed, not copied).
  static std::unique_ptr<CVPPRGBDataImpl> Wrap(uint32_t width, uint32_t height, uint32_t rowBytes,
                                               const CVPPImageInfo* info, const uint8_t* pixels, int* error);
  ~CVPPRGBDataImpl() override;
  CVPPRGBDataImpl(const CVPPRGBDataImpl&) = delete;
  CVPPRGBDataImpl& operator=(const CVPPRGBDataImpl&) = delete;

  uint32_t Width() const override { return width_; }
  uint32_t Height() const override { return height_; }
  uint32_t ComponentsPerPixel() const override { return ComponentsOfPixelKind(PixelKind()); }
  uint32_t BitDepth() const override;
  int32_t PixelKind() const override;
  const uint8_t* Pixels() const override { return pixels_; }
  uint64_t DataSize() const override { return uint64_t{rowBytes_} * height_; }
  uint32_t RowBytes() const override { return rowBytes_; }
  int32_t Value1() const override;
  int32_t Value2() const override;
  const CVPPImageInfo* ImageInfo() const override { return hasInfo_ ? &info_ : nullptr; }

 private:
  CVPPRGBDataImpl(uint32_t width, uint32_t height, uint32_t rowBytes, const CVPPImageInfo* info);

  uint32_t width_;
  uint32_t height_;
  uint32_t rowBytes_;
  bool hasInfo_;
  CVPPImageInfo info_;
  uint16_t fallbackBitDepth_ = 0;
  int32_t fallbackKind_ = 0;
  int32_t fallbackValue1_ = 0;
  int32_t fallbackValue2_ = 0;
  const uint8_t* pixels_ = nullptr;
  bool ownsPixels_ = false;
};

// 16 bytes: the numerator (u64), the rate (u32) and four zero bytes.
struct VPPTimeStamp {
  uint64_t numerator = 0;
  uint32_t rate = 0;
  uint32_t zero = 0;
};

class CVPPFrameMetadata {
 public:
  virtual ~CVPPFrameMetadata() = default;
  virtual VPPTimeStamp TimeStamp() const = 0;
};

class CHLXMP4FrameMetadata : public CVPPFrameMetadata {
 public:
  CHLXMP4FrameMetadata(uint32_t frameIndex, int32_t rate, int32_t scale, int64_t creationTime, int32_t zoneMinutes,
                       const uint8_t sample[4]);
  VPPTimeStamp TimeStamp() const override { return timeStamp_; }

  VPPTimeStamp timeStamp_;
  uint32_t frameIndex;
  int64_t creationTime;
  int32_t zoneMinutes;
  uint8_t sample[4];
};

class CVPPKRXFrameMetadataImple : public CVPPFrameMetadata {
 public:
  // `record` is the whole type-1 record with its 8-byte size and type.
  CVPPKRXFrameMetadataImple(uint32_t frameIndex, int32_t rate, int32_t scale, std::vector<uint8_t> record,
                            const uint8_t sample[4]);
  VPPTimeStamp TimeStamp() const override { return timeStamp_; }

  VPPTimeStamp timeStamp_;
  uint32_t frameIndex;
  std::vector<uint8_t> record;
  uint8_t sample[4];
};

class CVPPFrameFileData {
 public:
  virtual ~CVPPFrameFileData() = default;
  virtual VPPTimeStamp TimeStamp() const = 0;
  virtual uint32_t Count() const = 0;
  virtual const uint8_t* Bytes(uint64_t* length) const = 0;
};

class CVPPFrameFileDataImpl : public CVPPFrameFileData {
 public:
  // The bytes are those written to `stream`.
  CVPPFrameFileDataImpl(VPPTimeStamp stamp, std::shared_ptr<VPP::CUMemoryStream> stream)
      : stamp_(stamp), stream_(std::move(stream)) {}

  VPPTimeStamp TimeStamp() const override { return stamp_; }
  uint32_t Count() const override { return 1; }
  const uint8_t* Bytes(uint64_t* length) const override {
    if (length != nullptr) *length = stream_ ? stream_->GetLength() : 0;
    return stream_ ? stream_->Data() : nullptr;
  }

 private:
  VPPTimeStamp stamp_;
  std::shared_ptr<VPP::CUMemoryStream> stream_;
};

class CVPPFrameFileDataGenerator {
 public:
  virtual ~CVPPFrameFileDataGenerator() = default;
};

class CVPPDPXFileDataGenerator : public CVPPFrameFileDataGenerator {
 public:
  // A new file image (the caller owns it), or null. Its bytes may live in a
  // block the generator reuses: they are valid until its next frame.
  virtual std::unique_ptr<CVPPFrameFileDataImpl> CreateFrameFileData(const CVPPRGBData* pixels,
                                                                     const CVPPFrameMetadata* metadata,
                                                                     const char16_t* fileName,
                                                                     uint32_t framePosition) = 0;
};

class CHLXDPXFileDataGeneratorImpl : public CVPPDPXFileDataGenerator {
 public:
  // Null when memory runs out.
  static std::unique_ptr<CHLXDPXFileDataGeneratorImpl> Create(const char* creator, const char16_t* sourceFileName,
                                                              const char* serial, int32_t rate, int32_t scale,
                                                              int32_t timecodeRate, int32_t timecodeScale,
                                                              int32_t dropFrame, int32_t timecodeBase,
                                                              const uint8_t firstSample[4], int32_t frameCount,
                                                              int32_t bitDepth);

  std::unique_ptr<CVPPFrameFileDataImpl> CreateFrameFileData(const CVPPRGBData* pixels,
                                                             const CVPPFrameMetadata* metadata,
                                                             const char16_t* fileName,
                                                             uint32_t framePosition) override;
  virtual std::unique_ptr<CVPPFrameFileDataImpl> CreateMP4FrameFileData(const CVPPRGBData* pixels,
                                                                        const CHLXMP4FrameMetadata* metadata,
                                                                        const char16_t* fileName,
                                                                        uint32_t framePosition);
  virtual std::unique_ptr<CVPPFrameFileDataImpl> CreateKRXFrameFileData(const CVPPRGBData* pixels,
                                                                        const CVPPKRXFrameMetadataImple* metadata,
                                                                        const char16_t* fileName,
                                                                        uint32_t framePosition);

  uint16_t FrameRateCode() const { return frameRateCode_; }

 private:
  CHLXDPXFileDataGeneratorImpl() = default;

  // The fields every frame shares; false when memory runs out.
  bool FillCommonProperty(PNXDPXExportFrameProperty& property, const CVPPRGBData& pixels,
                          const std::string& asciiName, uint32_t framePosition, uint32_t frameIndex,
                          const uint8_t sample[4]) const;
  std::shared_ptr<PNXDPXExportFrameProperty> MakeMP4FrameProperty(const CVPPRGBData& pixels,
                                                                  const CHLXMP4FrameMetadata& metadata,
                                                                  const std::string& asciiName,
                                                                  uint32_t framePosition) const;
  std::shared_ptr<PNXDPXExportFrameProperty> MakeKRXFrameProperty(const CVPPRGBData& pixels,
                                                                  const CVPPKRXFrameMetadataImple& metadata,
                                                                  const std::string& asciiName,
                                                                  uint32_t framePosition) const;
  std::optional<std::string> MakeFrameDateTimeText(const CHLXMP4FrameMetadata& metadata) const;
  std::unique_ptr<CVPPFrameFileDataImpl> BuildDPXFileStream(const CVPPRGBData& pixels,
                                                            const std::shared_ptr<PNXDPXExportFrameProperty>& property,
                                                            VPPTimeStamp stamp);

  std::string creator_;
  std::u16string sourceFileName_;
  std::string serial_;
  int32_t rate_ = 0;
  int32_t scale_ = 0;
  uint8_t progressive_ = 1;
  uint16_t frameRateCode_ = 0;
  int32_t timecodeRate_ = 0;
  int32_t timecodeScale_ = 0;
  int32_t dropFrame_ = 0;
  int32_t timecodeBase_ = 0;
  uint8_t firstSample_[4] = {};
  std::shared_ptr<CTimecodeConverter> converter_;
  int32_t frameCount_ = 0;
  int32_t bitDepth_ = 0;
  VPP::CUReusableBlock fileBlock_;  // the memory stream's buffer, frame after frame
};

// US-ASCII of a wide text: each character outside ASCII becomes '?'.
std::string WideToAscii(const char16_t* text);

// "YYYY:MM:DD:hh:mm:ss" of `seconds` since 1970 shifted by the zone, then
// "Z" for zone 0, else "+hh", "-hh", "+hhmm" or "-hhmm"; nothing when the
// time cannot be broken down.
std::optional<std::string> FormatDateTimeText(int64_t seconds, int32_t zoneMinutes);

// The date and zone of a raw-movie type-1 frame record; empty when the
// record is too short to hold them.
std::shared_ptr<VPP::CKrxXsdDateAndTime> KrxDateAndTimeFromRecord(const std::vector<uint8_t>& record);
