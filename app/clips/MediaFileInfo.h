#pragma once
// The record of one clip of the working folder, kept by the clip lists of
// the shell and copied freely between the models, panels, export jobs and
// playback requests. The folder scan makes it from the file's name, size and
// sub-folder (MediaFileInfoFromPath); the shell's information step fills the
// flags and media values later. A plain value: copies are deep, there is no
// lock, and it crosses threads by copy.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct DisplayInformationEntry;
struct PropertyEntry;

// Clip kinds, from the file-name extension.
inline constexpr std::int32_t kClipKindNone = 0;
inline constexpr std::int32_t kClipKindRawMovie = 1;  // ".krx"
inline constexpr std::int32_t kClipKindMP4Movie = 2;  // ".mp4"
inline constexpr std::int32_t kClipKindJPEGStill = 3; // ".jpg", ".jpeg"

// Keys of the property map that the side-car defaults read.
inline constexpr std::uint32_t kClipPropertyManufacturer = 3;
inline constexpr std::uint32_t kClipPropertyModelName = 4;
inline constexpr std::uint32_t kClipPropertyFirmVersion = 5;
inline constexpr std::uint32_t kClipPropertyLens = 7;
inline constexpr std::uint32_t kClipPropertySerialNo = 10;
inline constexpr std::uint32_t kClipPropertyDuration = 0x1000003;

struct MediaFileInfo {
  // Every field at its default below.
  MediaFileInfo() = default;

  // The folder scan's record of a file: name, size words and sub-folder
  // (empty for a file directly in the scanned folder); the colour-managed
  // and no-lens flags set, the kind taken from the extension, everything
  // else at its default.
  static MediaFileInfo MediaFileInfoFromPath(std::u16string_view fileName, std::uint32_t fileSizeHigh,
                                             std::uint32_t fileSizeLow, std::u16string_view subFolder);

  // Back to the values of a record the information step has not filled yet.
  // The stabilisation, usage and correction values, the file size, the
  // clip category and the property map are kept.
  void Reset();

  // The clip's path relative to the scanned folder: sub-folder "/" file
  // name, or the file name alone.
  std::u16string GetFullPath() const;

  // The clip list's order: file names, then sub-folders, each lower-cased
  // and compared unit by unit; then the size's low word, then its high word.
  // Two records name the same clip when neither is less than the other.
  bool operator<(const MediaFileInfo& other) const;

  // The information library's text entries and properties go into the
  // property map under their own keys, a later one replacing an earlier
  // one; a property's value is written in decimal.
  void AddDisplayInformation(const DisplayInformationEntry& entry);
  void AddProperty(const PropertyEntry& entry);

  // The clip category of the information library's lens family: families 1
  // and 2 give 1, family 3 gives 2, family 101 (the 2D lens) gives 3; any
  // other family leaves the category as it is.
  void SetClipCategoryFromFamily(std::uint32_t family);

  bool isSupported = false;              // analysable, camera model known, file supported
  bool isUnsupported = false;            // analysed and found unsupported (reasons below)
  bool isNotBT709 = false;               // an MP4 whose primaries or transfer is not BT.709
  bool hasAudio = false;
  bool isDropFrame = false;              // the timecode track counts drop-frame
  bool isNoLens = true;                  // from the common media record
  bool hasStabData = false;              // the stabilisation side-car holds data for the chosen mode
  bool isStabCompatible = false;         // can be stabilised in mode 2 or 3
  bool isCameraFile = false;
  bool convertedByLumidesk = false;      // a JPEG developed by the maker's raw-development product
  bool convertedByOtherSoftware = false; // a JPEG edited by other software
  bool isLogClip = false;                // transfer kind 3, 4 or 5
  bool videoModeAllI = false;            // MP4 mode value 0
  bool videoModeIPB = false;             // MP4 mode value 2
  bool videoModeRaw = false;             // the common record's kind is the raw movie
  bool videoModeTimelapse = false;       // MP4 attribute word with bit 0x40
  bool unsupportedReason4 = false;
  bool unsupportedReason7 = false;
  bool dlusStill = false;                // a still with both marks of its still record
  bool canDLUpscale = false;             // the neural upscaler accepts the movie
  bool unsupportedReason6 = false;
  bool isOwnOutput = false;              // written by this program's export (its name or its software tag)
  std::uint32_t chromaticAberrationAvailable = 0;  // 0: the correction is not available
  std::uint32_t ambientLightAvailable = 0;         // peripheral-illumination correction, the same
  // Progress of the stabilisation-parameter creation as the clip cell shows
  // it (-2 to 14; the shell writes -1 for a cancelled run), hence signed.
  std::int32_t stabStatus = 0;
  // The number the thumbnail cell keeps as its second text.
  std::int32_t mediaHeadValue = 0;
  std::u16string fileName;   // with extension, no folder
  std::u16string subFolder;  // relative to the scanned folder; empty directly in it
  std::uint32_t fileSizeHigh = 0;
  std::uint32_t fileSizeLow = 0;
  std::uint32_t frameRateNumerator = 0;    // 30000, ...
  std::uint32_t frameRateDenominator = 0;  // 1, 1000 or 1001
  std::uint32_t frameCount = 0;
  std::uint32_t startTimecode = 0;         // first timecode sample as a frame number; 0 without a track
  std::uint32_t audioSampleRate = 0;       // Hz, first audio stream
  std::int16_t audioChannels = 0;
  std::uint16_t audioBitsPerSample = 0;
  std::int16_t vrClearMode = -1;           // the video record's 16-bit value shown with the clip; -1 none
  std::int32_t kind = kClipKindNone;
  std::int32_t clipCategory = 0;           // 1, 2 or 3 (the 2D lens)
  std::map<std::uint32_t, std::u16string> propertyMap;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The kind a file name's extension gives, ignoring ASCII case.
std::int32_t ClipKindFromName(std::u16string_view fileName);
