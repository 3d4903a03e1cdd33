#pragma once
// The top level of an MP4 or raw-movie file: the file-type box and its brand
// check, the movie box with its header and tracks, each track's header,
// media box and edit list, and the uuid boxes at the top level.
#include <cstdint>
#include <memory>
#include <vector>

class YbxBox;
class YbxDataHandler;
class YbxEditListBox;
class YbxMediaBox;
class YbxUuidBox;

class YbxFileTypeBox {
 public:
  virtual ~YbxFileTypeBox() = default;
  // Reads the box at the file's current position.
  virtual bool Read(std::shared_ptr<YbxDataHandler> handler);

  uint32_t majorBrand = 0;
  uint32_t minorVersion = 0;
  std::vector<uint32_t> compatibleBrands;
};

// True when the brands name a file the parser accepts.
bool YbxCheckFileType(std::shared_ptr<YbxFileTypeBox> fileType);

// Movie header (mvhd), host order. Version 0 stores 32-bit times, version 1
// 64-bit ones; both land here.
struct YbxMovieHeader {
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t versionAndFlags = 0;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  uint32_t rate = 0;
  uint16_t volume = 0;
  uint16_t reserved1 = 0;
  uint32_t reserved2[2] = {};
  uint32_t matrix[9] = {};
  uint32_t preDefined[6] = {};
  uint32_t nextTrackId = 0;
};

// Track header (tkhd), host order, both versions as for the movie header.
struct YbxTrackHeader {
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t versionAndFlags = 0;  // the flags are the low 24 bits
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t trackId = 0;
  uint32_t reserved1 = 0;
  uint64_t duration = 0;
  uint32_t reserved2[2] = {};
  int16_t layer = 0;
  int16_t alternateGroup = 0;
  int16_t volume = 0;
  uint16_t reserved3 = 0;
  uint32_t matrix[9] = {};
  uint32_t width = 0;   // 16.16 fixed point
  uint32_t height = 0;  // 16.16 fixed point

  static constexpr uint32_t kEnabled = 0x000001;
  bool IsEnabled() const { return (versionAndFlags & kEnabled) != 0; }
};

class YbxTrackBox {
 public:
  virtual ~YbxTrackBox() = default;
  virtual bool Parse(const uint8_t* bytes, uint32_t size, uint32_t movieTimeScale);

  std::shared_ptr<YbxTrackHeader> trackHeader;
  std::shared_ptr<YbxMediaBox> mediaBox;
  std::shared_ptr<YbxEditListBox> editList;  // empty without edts
  uint32_t movieTimeScale = 0;
};

class YbxMovieBox {
 public:
  virtual ~YbxMovieBox() = default;
  // Finds the moov box from the file's current position and parses it.
  virtual bool Read(std::shared_ptr<YbxDataHandler> handler);
  // Parses a moov box held in memory.
  virtual bool Parse(const uint8_t* bytes, uint32_t size);

  // The first uuid child whose extended type equals the 16 bytes given.
  std::shared_ptr<YbxUuidBox> FindUuidBox(const uint8_t* uuid16) const;

  std::vector<std::shared_ptr<YbxTrackBox>> tracks;
  std::vector<std::shared_ptr<YbxUuidBox>> uuidBoxes;
  std::vector<std::shared_ptr<YbxBox>> otherBoxes;
  std::shared_ptr<YbxMovieHeader> movieHeader;  // empty without mvhd
};

// The uuid boxes at the top level of the file, in file order.
std::vector<std::shared_ptr<YbxUuidBox>> YbxReadTopLevelUuidBoxes(std::shared_ptr<YbxDataHandler> handler);
