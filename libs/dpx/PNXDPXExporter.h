#pragma once
// The DPX V2.0 writer: one frame's property set and pixel rows become one
// complete file in a memory stream. The five header sections are filled in
// memory from the property set, then written field by field through a
// positioned writer that swaps 2- and 4-byte values for big-endian output,
// followed by the user data section and the rows; the total size is patched
// in at the end.
#include <cstdint>
#include <memory>

#include "libs/dpx/HLXSMPTE12MTimecode.h"
#include "libs/dpx/VPPObjects.h"

// Everything the header needs of one frame.
class PNXDPXExportFrameProperty : public VPP::CUObject {
 public:
  int32_t elementLayout = 2;  // 1-3 RGB; 1 and 2 filled to 32-bit words (method A)
  int32_t framePosition = 0;
  int32_t sequenceLength = 0;
  int32_t bitDepth = 0;
  int32_t pixelAspectHorizontal = 1;
  int32_t pixelAspectVertical = 1;
  int32_t width = 0;
  int32_t height = 0;
  std::shared_ptr<VPP::CKrxRational> frameRate;
  std::shared_ptr<VPP::HLXSMPTE12MTimecode> timecode;
  uint32_t shutterAngleBits = 0xFFFFFFFF;  // float bit pattern; undefined
  uint16_t orientation = 0;
  uint8_t interlace = 0;
  int32_t byteOrder = 0;  // 0 little-endian, 1 big-endian
  std::shared_ptr<VPP::CUString> imageFileName;
  std::shared_ptr<VPP::CUString> sourceImageFileName;
  std::shared_ptr<VPP::CUString> inputDeviceSerialNumber;
  std::shared_ptr<VPP::CKrxXsdDateAndTime> creationTime;  // not set by this library
  std::shared_ptr<VPP::CKrxXsdDateAndTime> sourceTime;
  std::shared_ptr<VPP::CUString> creationDateTimeText;
  std::shared_ptr<VPP::CUString> sourceDateTimeText;
  std::shared_ptr<VPP::CUString> creator;
  // Further texts, a keyed list and an array this library leaves empty.
  std::shared_ptr<VPP::CUString> projectName;
  std::shared_ptr<VPP::CUString> copyrightStatement;
  std::shared_ptr<VPP::CUMutableArray> extra;
};

// Writes values at a position of a memory stream, advancing it.
class PNXDPXDataStream : public VPP::CUObject {
 public:
  PNXDPXDataStream(std::shared_ptr<VPP::CUMemoryStream> stream, bool swap)
      : stream_(std::move(stream)), swap_(swap) {}

  void SetSwap(bool swap) { swap_ = swap; }
  void SetPosition(uint64_t position) { position_ = position; }
  uint64_t Position() const { return position_; }
  VPP::CUMemoryStream* Stream() const { return stream_.get(); }

  bool WriteU8(uint8_t value) { return WriteBytes(&value, 1); }
  bool WriteU16(uint16_t value);
  bool WriteU32(uint32_t value);
  // Texts and byte blocks go unchanged.
  bool WriteBytes(const void* bytes, uint64_t count);
  bool WriteFilled(uint8_t value, uint64_t count);

 private:
  std::shared_ptr<VPP::CUMemoryStream> stream_;
  uint64_t position_ = 0;
  bool swap_ = false;
};

// Header sections as kept in memory: each text one byte longer than in the
// file, so it always ends in a terminator.
struct DPXFileInformationHeader {
  uint32_t magic, imageOffset;
  char version[9];
  uint32_t fileSize, dittoKey, genericSize, industrySize, userDataSize;
  char imageFileName[101];
  char creationTime[25];
  char creator[101];
  char project[201];
  char copyright[201];
  uint32_t encryptionKey;
};

struct DPXImageElement {
  uint32_t dataSign, lowData, lowQuantity, highData, highQuantity;  // quantities: float bits
  uint8_t descriptor, transfer, colorimetric, bitSize;
  uint16_t packing, encoding;
  uint32_t dataOffset, endOfLinePadding, endOfImagePadding;
  char description[33];
};

struct DPXImageInformationHeader {
  uint16_t orientation, elementCount;
  uint32_t pixelsPerLine, linesPerElement;
  DPXImageElement elements[8];
};

struct DPXOrientationHeader {
  uint32_t xOffset, yOffset, xCenter, yCenter, xOriginalSize, yOriginalSize;
  char sourceFileName[101];
  char sourceTime[25];
  char inputDeviceName[33];
  char inputDeviceSerial[33];
  uint16_t border[4];
  uint32_t aspectHorizontal, aspectVertical;
  uint32_t xScannedSize, yScannedSize;
};

struct DPXFilmIndustryHeader {
  char manufacturer[3], filmType[3], offsetPerfs[3], prefix[7], count[5], format[33];
  uint32_t framePosition, sequenceLength, heldCount;
  uint32_t frameRate, shutterAngle;  // float bits
  char frameId[33];
  char slate[101];
};

struct DPXTelevisionIndustryHeader {
  uint32_t timecode, userBits;
  uint8_t interlace, fieldNumber, videoSignal, zero;
  uint32_t horizontalRate, verticalRate, temporalRate, timeOffset, gamma, blackLevel, blackGain, breakpoint,
      whiteLevel, integrationTime;  // float bits
};

class PNXDPXExporter : public VPP::CUObject {
 public:
  static constexpr uint32_t kMagic = 0x53445058;  // "SDPX" read as a big-endian number
  static constexpr uint32_t kUndefined32 = 0xFFFFFFFF;
  static constexpr uint32_t kHeadersSize = 2048;    // the five sections
  static constexpr uint32_t kUserIdSize = 32;

  PNXDPXExporter() = default;
  ~PNXDPXExporter() override;

  virtual void SetPropertySet(std::shared_ptr<PNXDPXExportFrameProperty> property);
  virtual void SetOutputStream(std::shared_ptr<VPP::CUMemoryStream> stream);
  // 0 success, 1 failure, or the failing row write's result.
  virtual int Export(const uint8_t* pixels, uint32_t rowBytes);
  virtual int Close();
  virtual int WriteRow(const uint8_t* row, uint32_t rowBytes);
  virtual bool WriteUserDataFill();
  virtual void FillFileInformationHeader();
  virtual void FillImageInformationHeader();
  virtual void FillOrientationHeader();
  virtual void FillFilmIndustryHeader();
  virtual void FillTelevisionIndustryHeader();
  virtual void PrepareUserData();
  virtual bool WriteFileInformationHeader();
  virtual bool WriteImageInformationHeader();
  virtual bool WriteOrientationHeader();
  virtual bool WriteFilmIndustryHeader();
  virtual bool WriteTelevisionIndustryHeader();
  virtual bool WriteUserData();

 protected:
  std::shared_ptr<PNXDPXDataStream> writer_;
  std::shared_ptr<PNXDPXExportFrameProperty> property_;
  DPXFileInformationHeader file_{};
  DPXImageInformationHeader image_{};
  DPXOrientationHeader orientation_{};
  DPXFilmIndustryHeader film_{};
  DPXTelevisionIndustryHeader television_{};
  uint8_t userId_[kUserIdSize] = {};
  uint32_t userDataSize_ = 0;
};

// The writer this library uses: a user data section of 6112 bytes, so the
// image data begins at byte 8192.
class CVPPDPXExporter : public PNXDPXExporter {
 public:
  static constexpr uint32_t kUserDataSize = 6112;
  static constexpr uint32_t kImageOffset = kHeadersSize + kUserIdSize + kUserDataSize;  // 8192

  void FillFileInformationHeader() override;
  void PrepareUserData() override;

 private:
  uint32_t configuredUserDataSize_ = kUserDataSize;
};
