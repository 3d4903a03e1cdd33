#pragma once
// The metadata front ends over the maker's boxes: VppMetadata reads the QZ
// boxes of an MP4 file (in the maker's uuid box or in udta) and its Exif
// thumbnail; YbvMetadata wraps the maker's metadata box of a raw movie.
#include "libs/container/YbxDescriptor.h"
#include "libs/container/maker/VppTHM.h"
#include "libs/container/maker/YbvBoxCopy.h"
#include "libs/container/maker/YbvTovinMetadataBox.h"

#include <cstdint>
#include <memory>

class VppMetadata : public YbxMetadata {
 public:
  VppMetadata(const uint8_t* bytes, uint32_t size, bool* ok = nullptr);
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) override;
  ~VppMetadata() override;
  VppMetadata(const VppMetadata&) = delete;
  VppMetadata& operator=(const VppMetadata&) = delete;

  virtual bool ParseQZOP(const uint8_t* box, uint32_t size);
  virtual bool ParseQZTH(const uint8_t* box, uint32_t size);
  virtual bool Parse(const uint8_t* bytes, uint32_t size);

  const VppTHM* Thumbnail() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

class YbvMetadata : public YbxMetadata {
 public:
  YbvMetadata(const uint8_t* payload, uint32_t size, bool* ok = nullptr);
  bool GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) override;
  ~YbvMetadata() override;

 private:
  struct Holder {
    std::unique_ptr<YbvTovinMetadataBox> box;
  };
  std::unique_ptr<Holder> holder_;
};

// The metadata object of a file's maker box or udta payload: a YbvMetadata
// for a raw movie, else a VppMetadata; null when the payload does not parse.
// The caller owns the result.
YbxMetadata* YbvCreateMakerMetadata(const uint8_t* payload, uint32_t size, bool rawMovie);
