#pragma once
// Descriptor factories (one per track of one file) and the wrapper that
// keeps a track's media box beside its descriptor.
#include "libs/container/YbxDescriptor.h"

#include <cstdint>
#include <memory>

class YbxMediaBox;

// Property ids the wrapper answers from the media box itself.
inline constexpr uint32_t kYbxPropRawSampleDescription = 0;
inline constexpr uint32_t kYbxPropRawEntryRequest = 0x8008000;
inline constexpr uint32_t kYbxPropKeyFrameInterval = 0x8010001;

class YbxDescriptorFactory {
 public:
  virtual ~YbxDescriptorFactory() = default;
  // A new descriptor the caller owns, or null.
  virtual YbxDescriptor* CreateDescriptor() = 0;
};

// What both factories keep: the track's media box and its position.
class YbxTrackDescriptorFactory : public YbxDescriptorFactory {
 public:
  // False for an empty media box; otherwise stores both.
  virtual bool Initialize(std::shared_ptr<YbxMediaBox> media, uint32_t trackPosition);

  const std::shared_ptr<YbxMediaBox>& MediaBox() const { return media_; }
  uint32_t TrackPosition() const { return trackPosition_; }

 protected:
  std::shared_ptr<YbxMediaBox> media_;
  uint32_t trackPosition_ = 0;
};

class YbxMp4DescriptorFactory : public YbxTrackDescriptorFactory {
 public:
  YbxDescriptor* CreateDescriptor() override;
};

class YbvKRXDescriptorFactory : public YbxTrackDescriptorFactory {
 public:
  YbxDescriptor* CreateDescriptor() override;
  // The raw movie's track is always made at position 1.
  bool Initialize(std::shared_ptr<YbxMediaBox> media, uint32_t trackPosition = 1) override {
    return YbxTrackDescriptorFactory::Initialize(std::move(media), trackPosition);
  }
};

class YbxMp4DescriptorWithMedia : public YbxDescriptor {
 public:
  // Takes ownership of inner.
  YbxMp4DescriptorWithMedia(YbxDescriptor* inner, std::shared_ptr<YbxMediaBox> media);
  ~YbxMp4DescriptorWithMedia() override;

  uint32_t GetKind() const override;
  YbxDescriptor* QueryKind(uint32_t kind) override;
  // The raw sample description (id 0, or 0x8008000 on a QRAW track: the
  // third argument is the entry index), the key-frame interval
  // (0x8010001); every other id goes to the inner descriptor.
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t entryIndex, const YbxVAR* index) override;

  YbxDescriptor* Inner() const { return holder_->inner.get(); }

 private:
  struct Holder {
    std::unique_ptr<YbxDescriptor> inner;
    std::shared_ptr<YbxMediaBox> media;
  };
  bool CopyRawSampleDescription(uint32_t entryIndex, YbxVAR& out) const;
  uint32_t KeyFrameInterval() const;

  std::unique_ptr<Holder> holder_;
};
