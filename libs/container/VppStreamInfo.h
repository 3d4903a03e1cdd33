#pragma once
// The door through which clients open a clip: one MP4 or raw-movie file,
// or the consecutive files of a clip the camera split. It reads each
// file's file-type, movie and top-level uuid boxes once, closes the file,
// and builds the per-stream objects on request.
#include "libs/container/YbxVariant.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class YbxDescriptor;
class YbxMediaDataHandler;
class YbxMediaStreamInfo;
class YbxMetadata;
class YbxMovieBox;
class YbxUuidBox;
struct YbxTrackEntry;

class YbxStreamInfo {
 public:
  virtual ~YbxStreamInfo() = default;
  virtual uint32_t GetTimeScale() = 0;
  virtual uint64_t GetDuration() = 0;
  virtual uint32_t GetStreamCount() = 0;
  virtual uint32_t GetLastFileIndex() = 0;
  virtual uint32_t GetStreamType(uint32_t stream) = 0;
  virtual YbxMediaStreamInfo* CreateMediaStreamInfo(uint32_t stream) = 0;
  virtual YbxMetadata* CreateMetadata(uint32_t fileIndex) = 0;
  virtual YbxMediaDataHandler* CreateMediaDataHandler(uint32_t stream, bool openNow) = 0;
  virtual YbxDescriptor* CreateDescriptor(uint32_t stream, uint32_t fileIndex) = 0;
  virtual bool GetUuidBox(uint32_t reserved, YbxVAR* out, uint32_t fileSelector, const YbxVAR& uuid) = 0;
  virtual bool GetLocation(uint32_t fileIndex, uint32_t* kind, YbxVAR* value) = 0;
  virtual uint32_t GetMajorBrand() = 0;
};

// The file selector of GetUuidBox that means file 0.
inline constexpr uint32_t kYbxSelectorUuid = 0x75756964;

struct YbxFileRecord {
  std::vector<std::shared_ptr<YbxUuidBox>> uuidBoxes;
  std::vector<YbxTrackEntry> entries;
  std::shared_ptr<YbxMovieBox> movie;
  uint32_t fileIndex = 0;
};

struct VppStreamInfoState {
  uint32_t majorBrand = 0;
  std::vector<YbxFileRecord> files;
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  uint32_t lastFileIndex = 0;
};

class VppStreamInfo : public YbxStreamInfo {
 public:
  VppStreamInfo();
  ~VppStreamInfo() override;

  bool Open(const YbxLocationList& locations);
  bool OpenFile(std::u16string_view path, uint32_t fileIndex);

  uint32_t GetTimeScale() override;
  uint64_t GetDuration() override;
  uint32_t GetStreamCount() override;
  uint32_t GetLastFileIndex() override;
  uint32_t GetStreamType(uint32_t stream) override;
  YbxMediaStreamInfo* CreateMediaStreamInfo(uint32_t stream) override;
  YbxMetadata* CreateMetadata(uint32_t fileIndex) override;
  YbxMediaDataHandler* CreateMediaDataHandler(uint32_t stream, bool openNow) override;
  YbxDescriptor* CreateDescriptor(uint32_t stream, uint32_t fileIndex) override;
  bool GetUuidBox(uint32_t reserved, YbxVAR* out, uint32_t fileSelector, const YbxVAR& uuid) override;
  bool GetLocation(uint32_t fileIndex, uint32_t* kind, YbxVAR* value) override;
  uint32_t GetMajorBrand() override;

  const VppStreamInfoState& State() const { return *state_; }

 private:
  const YbxFileRecord* FileRecord(uint32_t fileIndex) const;

  std::unique_ptr<VppStreamInfoState> state_;
};
