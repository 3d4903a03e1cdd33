#pragma once
// The media info records: what the information manager learns about one
// media file, handed to its users by value. The stream records share the
// head BasicMediaInfo; BasicCommonInfo describes the file as a whole and
// BasicImageInfo a still. Readers test streamIndex against kNoStream,
// BasicCommonInfo::analyzed and BasicImageInfo::valid before using a record.
//
// Text arrays are NUL-terminated and filled by bounded copies that truncate.
// Four-character codes are 32-bit numbers whose most significant byte is the
// first character ('MP4 ' is 0x4D503420).
#include <cstddef>
#include <cstdint>

// An owned block from the process heap. Copies are independent blocks.
class MediaInfoBuffer {
 public:
  MediaInfoBuffer() = default;
  ~MediaInfoBuffer();
  MediaInfoBuffer(const MediaInfoBuffer& other);
  MediaInfoBuffer(MediaInfoBuffer&& other) noexcept;
  MediaInfoBuffer& operator=(const MediaInfoBuffer& other);
  MediaInfoBuffer& operator=(MediaInfoBuffer&& other) noexcept;

  // Frees the current block; for a non-zero size allocates a new one
  // (uninitialised) and returns it. Null, with the buffer empty, when the
  // size is 0 or memory runs out.
  std::uint8_t* Allocate(std::uint64_t size);
  // Null and 0 empty the buffer; data and size copy the bytes (false when
  // memory runs out). A size of 2^32 or more is refused and empties the
  // buffer. Any other combination is refused and changes nothing.
  bool Assign(const void* data, std::uint64_t size);
  void Clear();

  std::uint8_t* data = nullptr;
  std::uint64_t size = 0;  // 0 when data is null
};

// The head of every stream record.
class BasicMediaInfo {
 public:
  static constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

  BasicMediaInfo() = default;
  virtual ~BasicMediaInfo() = default;
  BasicMediaInfo(const BasicMediaInfo&) = default;
  BasicMediaInfo(BasicMediaInfo&&) noexcept = default;
  BasicMediaInfo& operator=(const BasicMediaInfo&) = default;
  BasicMediaInfo& operator=(BasicMediaInfo&&) noexcept = default;

  bool HasStream() const { return streamIndex != kNoStream; }

  MediaInfoBuffer buffer;                // the sample entry as stored, with its 8-byte box header
  std::uint32_t streamIndex = kNoStream; // track index in the container's stream list
  std::uint32_t sampleEntryType = 0;     // four-character code ('avc1', 'hvc1', 'QRAW', 'mp4a', 'tmcd', ...)
  std::uint32_t timeScale = 0;           // ticks per second
  std::uint32_t firstSampleDuration = 0; // sample 0, in ticks (frame rate = timeScale / this)
  std::uint32_t sampleCount = 0;
};

class BasicVideoInfo : public BasicMediaInfo {
 public:
  // Colour primaries: 0 unknown, 1 BT.709, 2 BT.2020, 3 the Kinora gamut.
  int GetColorPrimariesKind() const;
  // Transfer: 0 unknown, 1 BT.709, 2 PQ, 3 to 5 the maker's log curve
  // (first, second, third version), 6 HLG.
  int GetTransferKind() const;
  // Bits 6 and 7 of flagsB; false when there is no word or it says "no flag" (0x0AFFFFFF).
  bool GetFlagsBBit6() const;
  bool GetFlagsBBit7() const;

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t hasColourDescription = 0;
  std::int16_t colourPrimaries = -1;          // ISO/IEC 23091-2: 1 BT.709, 9 BT.2020
  std::int16_t transferCharacteristics = -1;  // 1 BT.709, 16 PQ, 18 HLG
  std::int16_t matrixCoefficients = -1;
  std::uint8_t fullRange = 0;
  std::uint8_t hasFileGammaItems = 0;
  std::uint32_t fileGammaItem1 = 0;  // 1 marks the maker's log family
  std::uint32_t fileGammaItem2 = 0xFFFFFFFF;
  std::uint8_t hasFileGamutItems = 0;
  std::uint32_t fileGamutItem1 = 0;
  std::uint32_t fileGamutItem2 = 0xFFFFFFFF;
  std::uint8_t hasGammaTag = 0;
  std::uint32_t gammaTagCode = 0;
  std::uint32_t gammaTagVariant = 0;
  std::uint8_t hasGamutTag = 0;
  std::int16_t gamutTagCode = -1;
  std::uint8_t hasColorTag = 0;
  std::uint32_t colorTagGamut = 0x7FFFFFFF;
  std::uint32_t colorTag10 = 0x7FFFFFFF;
  std::uint32_t colorTagGamma = 0x7FFFFFFF;
  std::uint8_t hasTimedMetaBytes = 0;
  std::uint8_t timedMetaBytes[3] = {255, 255, 255};
  std::uint8_t hasTag404B = 0;
  std::int16_t tag404B = -1;
  std::uint8_t chromaFormat = 255;        // chroma_format_idc: 1 4:2:0, 2 4:2:2
  std::uint8_t bitDepthLumaMinus8 = 255;  // 0 for 8-bit, 2 for 10-bit
  // How the camera recorded the stream, as the frame reader picks its
  // decoder output by: -1 unknown, 1 the ordinary 8-bit mode, 2 the 10-bit
  // mode whose pictures the decoder delivers as X210.
  std::int32_t recordingMode = -1;
  // Bit 30 (kFormatFlagX210): the stream is delivered as X210 though its
  // chroma format is not 4:2:2 (a 10-bit 4:2:0 recording).
  std::uint32_t formatFlags = 0;
  static constexpr std::uint32_t kFormatFlagX210 = 0x40000000;
  MediaInfoBuffer vps;                    // HEVC only
  MediaInfoBuffer sps;
  MediaInfoBuffer pps;
  std::uint16_t rawCompressionValue = 0;
  std::uint8_t hasTag4026Mode = 0;
  std::uint32_t tag4026Mode = 0xFFFFFFFF;
  std::uint8_t hasSetting3 = 0;
  std::int16_t setting3 = -1;
  std::uint8_t hasSetting53 = 0;
  std::int16_t setting53 = -1;  // 1 selects image type 5
  std::uint8_t hasSetting66 = 0;
  std::int16_t setting66 = -1;
  std::uint8_t hasTag4018 = 0;
  std::uint32_t tag4018Value = 0;
  std::uint8_t hasSetting11 = 0;
  std::int16_t setting11 = -1;
  std::uint64_t recordedValue25 = ~std::uint64_t{0};
  char timeZoneOffset[8] = {};  // such as "+09:00"
  std::uint8_t hasFlagsA = 0;
  std::uint32_t flagsA = 0;  // 0x09FFFFFF: no flag set
  std::uint8_t hasFlagsB = 0;
  std::uint32_t flagsB = 0;  // 0x0AFFFFFF: no flag set
  std::uint32_t modelId = 0;
  std::int32_t brandKind = 0;
  std::uint8_t hasCaptureRate = 0;
  std::uint32_t captureRate = 0;   // capture frame-rate numerator
  std::uint32_t captureScale = 0;  // and denominator
  std::int16_t presetCode = -1;
  char userPresetName[32] = {};
  std::int16_t presetValueA = -1;
  std::int16_t setting13 = 0x7FFF;
  std::int16_t setting14 = 0x7FFF;
  std::int16_t setting42 = 0x7FFF;
  std::int16_t tag0093Value14 = -1;
  std::int16_t tag0093Value15 = -1;
  std::uint8_t hasTag4025 = 0;
  std::uint32_t tag4025Value = 0;
  std::uint8_t hasTag34Value38 = 0;
  std::uint32_t tag34Value38 = 0;
  std::uint32_t lensId = 0;
  std::int16_t clearSetting = -1;
  std::uint8_t hasClearSetting = 0;
};

class BasicAudioInfo : public BasicMediaInfo {
 public:
  std::uint32_t sampleRate = 0;  // Hz
  std::int16_t channelCount = 0;
  std::int16_t bitsPerSample = 0;
  std::uint8_t hasPcmConfig = 0;  // the entry holds a 'pcmC' box
  std::uint8_t pcmFormatFlags = 0;
  std::uint8_t pcmSampleSize = 0;
};

class BasicTimecodeInfo : public BasicMediaInfo {
 public:
  std::uint32_t timecodeFlags = 0;  // bit 0: drop frame
  std::uint32_t timecodeTimeScale = 0;
  std::uint32_t frameDuration = 0;
  std::uint8_t framesPerSecond = 0;
  std::uint8_t firstSample[4] = {};  // big-endian frame number of sample 0
  std::uint8_t lastSample[4] = {};
};

class BasicTimedMetadataInfo : public BasicMediaInfo {
 public:
  std::uint8_t hasAcquisitionMetadata = 0;
  std::uint8_t hasStabilizationMetadata = 0;
};

struct BasicImageInfo {
  std::uint8_t valid = 0;
  std::uint32_t imageKind = 0;  // 'jpeg' (0x6A706567)
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t colorSpace = 0;  // 1 sRGB, 2 Adobe RGB
  std::uint8_t makerFlag4060 = 0;
  std::int16_t clearSetting = -1;
  std::uint8_t hasClearSetting = 0;
};

struct BasicCommonInfo {
  static constexpr std::size_t kFileNameLength = 260;

  explicit BasicCommonInfo(std::uint32_t kind = 0) : fileKind(kind) {}
  BasicCommonInfo(const BasicCommonInfo& other);
  // Each text is copied up to its own terminator and length, so a copy is
  // always terminated even when the source array was not.
  BasicCommonInfo& operator=(const BasicCommonInfo& other);

  std::uint8_t analyzed = 0;  // found and of non-zero size
  char16_t fileName[kFileNameLength] = {};
  std::uint32_t fileKind = 0;  // 'MP4 ', 'KRX ' or 'JPEG'
  std::int32_t brandKind = 0;  // 1 'mp42', 2 'ZRVC', 0 other, -1 raw movie
  std::uint64_t fileSize = 0;
  char make[32] = {};
  char modelName[64] = {};
  std::uint32_t modelId = 0;
  std::uint8_t hasModelIdTag = 0;
  char bodySerialNumber[32] = {};
  std::uint8_t isLensKind3 = 0;
  std::int16_t lensKindValue = 0;
  char lensName[256] = {};
  std::uint32_t lensId = 0;
  char lensSerialNumber[32] = {};
  std::uint8_t hasLensMetadata = 0;
  char software[128] = {};
  std::uint8_t isMakerFile = 0;
  std::uint8_t hasClipIdentifiers = 0;
  std::uint8_t clipIdentifiers[3][16] = {};
};

struct DisplayInformationEntry {
  static constexpr std::size_t kTextLength = 260;

  DisplayInformationEntry() = default;
  DisplayInformationEntry(std::uint32_t entryId, const char16_t* entryText);
  DisplayInformationEntry(const DisplayInformationEntry& other);
  // The text is copied up to 259 units and always terminated.
  DisplayInformationEntry& operator=(const DisplayInformationEntry& other);

  std::uint32_t id = 0;
  char16_t text[kTextLength] = {};
};

struct PropertyEntry {
  std::uint32_t key = 0;
  std::uint64_t value = 0;  // unsigned sources zero-extended, signed ones sign-extended
};
