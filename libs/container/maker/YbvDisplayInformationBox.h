#pragma once
// The display information of a raw movie track ("QDI1" inside the QRAW
// sample entry) and the image area description it holds ("IAD1"): the image
// areas, the OB areas and the available areas, each a list of rectangles.
#include "libs/container/YbxVariant.h"

#include <cstdint>
#include <memory>
#include <vector>

#pragma pack(push, 1)
struct tagIAD1_RECT {
  uint16_t values[4];
};
struct tagIAD1_IMAGE_AREA : tagIAD1_RECT {};
struct tagIAD1_OB_AREA : tagIAD1_RECT {};
struct tagIAD1_AVAILABLE_AREA : tagIAD1_RECT {};
#pragma pack(pop)

class YbvImageAreaDescriptionBox {
 public:
  virtual ~YbvImageAreaDescriptionBox() = default;
  bool Parse(const uint8_t* bytes, uint32_t available);
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) const;

  std::size_t ImageAreaCount() const { return imageAreas_.size(); }
  std::size_t ObAreaCount() const { return obAreas_.size(); }
  std::size_t AvailableAreaCount() const { return availableAreas_.size(); }

 private:
  uint32_t size_ = 0;
  uint32_t type_ = 0;
  uint8_t version_ = 0;
  uint8_t flags_[3] = {};
  // The u16 fields at 12, 14, the three counts at 16, 18, 20, and the one at 22.
  uint16_t values_[6] = {};
  std::vector<std::shared_ptr<tagIAD1_IMAGE_AREA>> imageAreas_;
  std::vector<std::shared_ptr<tagIAD1_OB_AREA>> obAreas_;
  std::vector<std::shared_ptr<tagIAD1_AVAILABLE_AREA>> availableAreas_;
};

class YbvDisplayInformationSpecificBox {
 public:
  virtual ~YbvDisplayInformationSpecificBox() = default;
  bool Parse(const uint8_t* box, uint32_t available);

  const std::shared_ptr<YbvImageAreaDescriptionBox>& ImageAreaDescription() const { return imageAreas_; }

 private:
  uint32_t size_ = 0;
  uint32_t type_ = 0;
  uint8_t version_ = 0;
  uint8_t flags_[3] = {};
  std::shared_ptr<YbvImageAreaDescriptionBox> imageAreas_;
};
