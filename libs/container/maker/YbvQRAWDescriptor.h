#pragma once
// The image descriptor of a raw movie's video track: its "QRAW" sample entry
// (the visual entry, two more u16 fields, and the child boxes "QMP1" and
// "QDI1"), answering from its own record, then the entry and its boxes.
#include "libs/container/YbxMp4Descriptors.h"
#include "libs/container/maker/YbvDisplayInformationBox.h"
#include "libs/container/maker/YbvQRXCompressedVideoBox.h"

#include <cstdint>
#include <memory>

inline constexpr uint32_t kYbvQRAWFormat = ybx::FourCC("QRAW");
inline constexpr uint32_t kYbvPropQRAWValue86 = 0x8000008;

// The 90-byte head of a QRAW entry in host order.
#pragma pack(push, 1)
struct tagYBV_QRAW_HEAD {
  tagYBX_STSD_V visual;  // +0 .. +85
  uint16_t value86;      // +86
  uint16_t value88;      // +88
};
#pragma pack(pop)
static_assert(sizeof(tagYBV_QRAW_HEAD) == 90);

class YbvQRAWEntry {
 public:
  virtual ~YbvQRAWEntry() = default;
  // The entry as stored (big-endian) or as converted by an earlier parse.
  bool Parse(const uint8_t* bytes, uint32_t length);
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) const;

  const tagYBV_QRAW_HEAD& Head() const { return head_; }
  const std::shared_ptr<YbvQRXCompressedVideoBox>& CompressedVideo() const { return compressed_; }
  const std::shared_ptr<YbvDisplayInformationSpecificBox>& DisplayInformation() const { return display_; }

 private:
  tagYBV_QRAW_HEAD head_{};
  std::shared_ptr<YbvQRXCompressedVideoBox> compressed_;
  std::shared_ptr<YbvDisplayInformationSpecificBox> display_;
};

class YbvQRAWDescriptor : public YbxVisualEntryDescriptor {
 public:
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) override;
  uint16_t GetDepth() override;
  // The entry index is accepted for the factories' common form; the first
  // sample description is always the one read.
  virtual bool Init(std::shared_ptr<YbxMediaBox> media, uint32_t entryIndex = 0);

  const std::shared_ptr<YbvQRAWEntry>& Entry() const { return entry_; }

 private:
  std::shared_ptr<YbvQRAWEntry> entry_;
};
