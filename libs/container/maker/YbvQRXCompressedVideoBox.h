#pragma once
// The compression parameters of a raw movie track ("QMP1" inside the QRAW
// sample entry) and their optional main extension: buffer model, bit-depth
// transformation and user data.
#include "libs/container/YbxVariant.h"

#include <cstdint>
#include <memory>
#include <vector>

// Property ids of the QMP1 box and its main extension.
inline constexpr uint32_t kYbvPropQmp1Depth = 0x8008012;
inline constexpr uint32_t kYbvPropQmp1PlaneEntry = 0x800801b;

#pragma pack(push, 1)
struct tagQMP1_BUFFER_MODEL_INFO {
  uint32_t values[6];
};
struct tagQMP1_BIT_DEPTH_TRANSFORMATION_INFO {
  uint8_t value;
};
struct tagQMP1_USER_INFO {
  uint32_t length;
};
// One plane entry: two bytes and a u16 in host order.
struct tagQMP1_PLANE_ENTRY {
  uint8_t first;
  uint8_t second;
  uint16_t value;
};
#pragma pack(pop)

class YbvQRXMainExtension {
 public:
  virtual ~YbvQRXMainExtension() = default;
  bool Parse(const uint8_t* bytes, uint32_t length);
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) const;

 private:
  uint32_t value_ = 0;
  uint8_t flags4_ = 0;
  uint16_t kept_ = 0;
  uint8_t flags7_ = 0;
  std::shared_ptr<tagQMP1_BUFFER_MODEL_INFO> bufferModel_;
  std::shared_ptr<tagQMP1_BIT_DEPTH_TRANSFORMATION_INFO> bitDepth_;
  std::shared_ptr<tagQMP1_USER_INFO> userInfo_;
  std::vector<uint8_t> userData_;
};

class YbvQRXCompressedVideoBox {
 public:
  virtual ~YbvQRXCompressedVideoBox() = default;
  // box: the first byte of the box; available: what the caller holds from there.
  bool Parse(const uint8_t* box, uint32_t available);
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) const;

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::size_t PlaneCount() const { return planes_.size(); }

 private:
  uint32_t size_ = 0;
  uint32_t type_ = 0;
  uint16_t u16_[4] = {};
  uint32_t u32_[4] = {};
  uint8_t depth_ = 0;
  uint8_t byte33_ = 0, byte34_ = 0, byte35_ = 0;
  uint32_t value36_ = 0;
  uint8_t byte40_ = 0;
  uint8_t kept41_[3] = {};
  std::vector<std::shared_ptr<tagQMP1_PLANE_ENTRY>> planes_;
  std::unique_ptr<YbvQRXMainExtension> extension_;
  std::vector<uint8_t> bytes_;
};
