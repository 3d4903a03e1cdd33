#pragma once
// One track's media box: host-order copies of the media header, handler,
// first data reference and sample tables, and the questions answered from
// them (sample descriptions, sample sizes, the chunk of a sample).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Media header (mdhd). Version 0 stores 32-bit times, version 1 64-bit ones;
// both land here.
struct YbxMediaHeader {
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t versionAndFlags = 0;
  uint64_t creationTime = 0;
  uint64_t modificationTime = 0;
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  uint16_t language = 0;
  uint16_t quality = 0;
};

// Handler (hdlr); the name stays as stored.
struct YbxHandlerBox {
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t versionAndFlags = 0;
  uint32_t preDefined = 0;
  uint32_t handlerType = 0;
  uint32_t reserved[3] = {};
  std::vector<uint8_t> name;
};

// Data reference (dref): the header and the first entry's header; the box
// as stored holds the further entries.
struct YbxDataReferenceBox {
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t versionAndFlags = 0;
  uint32_t entryCount = 0;
  uint32_t firstEntrySize = 0;
  uint32_t firstEntryType = 0;
  uint32_t firstEntryVersionAndFlags = 0;
  std::vector<uint8_t> stored;
};

// Size, type, version and flags, entry count: the head of every table.
struct YbxTableHeader {
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t versionAndFlags = 0;
  uint32_t entryCount = 0;
};

// Sample descriptions (stsd): the entries stay as stored (big-endian) in
// `stored`, the whole box; the first entry starts 16 bytes in.
struct YbxSampleDescriptionTable : YbxTableHeader {
  std::vector<uint8_t> stored;
};

struct YbxTimeToSampleEntry {
  uint32_t sampleCount = 0;
  uint32_t sampleDelta = 0;
};
struct YbxTimeToSampleTable : YbxTableHeader {
  std::vector<YbxTimeToSampleEntry> entries;
};

// Sync samples (stss): sample numbers counted from 1.
struct YbxSyncSampleTable : YbxTableHeader {
  std::vector<uint32_t> entries;
};

struct YbxSampleToChunkEntry {
  uint32_t firstChunk = 0;
  uint32_t samplesPerChunk = 0;
  uint32_t sampleDescriptionIndex = 0;
};
struct YbxSampleToChunkTable : YbxTableHeader {
  std::vector<YbxSampleToChunkEntry> entries;
};

// Chunk offsets of stco (32-bit) and co64 (64-bit) alike; the type tells
// which box they came from.
struct YbxChunkOffsetTable : YbxTableHeader {
  std::vector<uint64_t> entries;
};

// Sample sizes (stsz): entries only when sampleSize is 0.
struct YbxSampleSizeTable {
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t versionAndFlags = 0;
  uint32_t sampleSize = 0;
  uint32_t sampleCount = 0;
  std::vector<uint32_t> entries;
};

// Composition offsets (ctts); offsets are signed in version 1.
struct YbxCompositionOffsetEntry {
  uint32_t sampleCount = 0;
  uint32_t sampleOffset = 0;
};
struct YbxCompositionOffsetTable : YbxTableHeader {
  std::vector<YbxCompositionOffsetEntry> entries;
};

// Sample dependencies (sdtp): one byte per sample as stored.
struct YbxSampleDependencyTable {
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t versionAndFlags = 0;
  std::vector<uint8_t> flags;
};

// Sample description records in host order, mirroring the entry's layout in
// the file field for field.
#pragma pack(push, 1)
struct tagYBX_SAMPLE_DESCRIPTION {
  uint32_t size;    // +0
  uint32_t format;  // +4
  uint32_t reserved1;
  uint16_t reserved2;
  uint16_t dataReferenceIndex;  // +14
};

struct tagYBX_STSD_V {
  tagYBX_SAMPLE_DESCRIPTION head;
  uint16_t preDefined1;  // +16
  uint16_t reserved3;
  uint32_t preDefined2[3];
  uint16_t width;                 // +32
  uint16_t height;                // +34
  uint32_t horizontalResolution;  // +36, 16.16 fixed point
  uint32_t verticalResolution;    // +40
  uint32_t reserved4;
  uint16_t frameCount;          // +48
  uint8_t compressorName[32];   // +50: a length byte and the name
  uint16_t depth;               // +82
  uint16_t preDefined3;         // +84
};

struct tagYBX_STSD_S {
  tagYBX_SAMPLE_DESCRIPTION head;
  uint16_t version;  // +16
  uint16_t revisionLevel;
  uint32_t vendor;
  uint16_t channelCount;  // +24
  uint16_t sampleSize;    // +26, bits
  uint16_t compressionId;
  uint16_t packetSize;  // +30
  uint32_t sampleRate;  // +32, 16.16 fixed point
  // Version 1 only.
  uint32_t samplesPerPacket;  // +36
  uint32_t bytesPerPacket;    // +40
  uint32_t bytesPerFrame;     // +44
  uint32_t bytesPerSample;    // +48
};

struct tagYBX_TCSD_T {
  tagYBX_SAMPLE_DESCRIPTION head;
  uint32_t reserved3;      // +16
  uint32_t flags;          // +20, bit 0: drop frame
  uint32_t timeScale;      // +24
  uint32_t frameDuration;  // +28
  uint8_t numberOfFrames;  // +32
  uint16_t field33;
  uint8_t field35;
};

// The generic timed-metadata entry: the head alone.
struct tagYBX_TMSD_T {
  tagYBX_SAMPLE_DESCRIPTION head;
};
#pragma pack(pop)

static_assert(sizeof(tagYBX_SAMPLE_DESCRIPTION) == 16);
static_assert(sizeof(tagYBX_STSD_V) == 86);
static_assert(sizeof(tagYBX_STSD_S) == 52);
static_assert(sizeof(tagYBX_TCSD_T) == 36);
static_assert(sizeof(tagYBX_TMSD_T) == 16);

// A zeroed block of `size` bytes for a sample description; empty below 16.
std::shared_ptr<uint8_t[]> YbxMakeSampleDescriptionBuffer(uint32_t size);

class YbxMediaBox : public std::enable_shared_from_this<YbxMediaBox> {
 public:
  bool Parse(const uint8_t* bytes, uint32_t size);
  bool ParseMediaInformation(const uint8_t* bytes, uint32_t size);

  // The record for sample description `position` (1 for the first), chosen
  // by the handler type; empty when there is no such entry.
  std::shared_ptr<tagYBX_SAMPLE_DESCRIPTION> GetSampleDescription(uint32_t position) const;
  // The same record typed; empty when the handler type gives another record.
  std::shared_ptr<tagYBX_STSD_V> GetVisualSampleDescription(uint32_t position) const;
  std::shared_ptr<tagYBX_STSD_S> GetSoundSampleDescription(uint32_t position) const;
  std::shared_ptr<tagYBX_TCSD_T> GetTimecodeSampleDescription(uint32_t position) const;

  // The stored size of entry `index` (0 for the first); the entry is copied
  // unchanged into buffer when it fits in capacity. 0 without such an entry.
  uint32_t CopySampleDescriptionEntry(uint32_t index, void* buffer, uint32_t capacity) const;
  uint32_t GetSampleSize(uint32_t sample) const;
  // The chunk (1 for the first) that holds `sample` (0 for the first), or 0
  // when the sample lies past the last chunk or the tables cannot tell.
  uint32_t GetChunkForSample(uint32_t sample, uint32_t* indexInChunk, uint32_t* samplesLeftInChunk,
                             uint32_t* sampleDescriptionIndex) const;

  // The handler type, or 0 without a handler box.
  uint32_t HandlerType() const { return handler ? handler->handlerType : 0; }

  std::shared_ptr<YbxMediaHeader> mediaHeader;
  std::shared_ptr<YbxHandlerBox> handler;
  std::shared_ptr<YbxDataReferenceBox> dataReference;
  std::shared_ptr<YbxSampleDescriptionTable> sampleDescriptions;
  std::shared_ptr<YbxTimeToSampleTable> timeToSample;
  std::shared_ptr<YbxSyncSampleTable> syncSamples;
  std::shared_ptr<YbxSampleToChunkTable> sampleToChunk;
  std::shared_ptr<YbxChunkOffsetTable> chunkOffsets;
  std::shared_ptr<YbxSampleSizeTable> sampleSizes;
  std::shared_ptr<YbxCompositionOffsetTable> compositionOffsets;
  std::shared_ptr<YbxSampleDependencyTable> sampleDependencies;

  // Sample data lies in the first dataLimit bytes of its file (the file's
  // size once the movie box was read from a file); the sample lists refuse
  // samples beyond it, which bounds them by what the file can hold.
  uint64_t dataLimit = UINT64_MAX;

 private:
  bool ParseSampleTable(const uint8_t* bytes, uint32_t size);
  bool ParseDataInformation(const uint8_t* bytes, uint32_t size);
  // The stored bytes of entry `index` (0 for the first), or null.
  const uint8_t* FindEntry(uint32_t index, uint32_t* entrySize) const;
};

// Reads chunk offsets of a media box: chunk n (from 1) of stco or co64.
class YbxChunkOffsetTableAccessor {
 public:
  explicit YbxChunkOffsetTableAccessor(std::shared_ptr<const YbxMediaBox> media);
  virtual ~YbxChunkOffsetTableAccessor() = default;

  // 0 when the media has no chunk offsets or chunk n is not in the table.
  uint64_t GetChunkOffset(uint32_t chunk) const;
  uint32_t GetChunkCount() const;
  bool Is64Bit() const { return is64_; }

 private:
  std::shared_ptr<const YbxMediaBox> media_;
  bool is64_ = false;
};
