#pragma once
// A clip's main properties, read through the information manager library
// into its clip record: whether it is supported (and why not), its kind of
// lens, its media values, its metadata entries and the flags the clip list
// and the usage statistics count. The clip list fills every entry with it,
// the start-up a clip named on the command line. Touches only its own
// manager and record, so it may run on any thread.
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/clips/MediaFileInfo.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

class HLXInformationManager3;

// The software name the maker's photo software writes into the stills it
// develops.
inline constexpr std::string_view kVRMakerPhotoSoftware = "Lumidesk";

// A file's size and modification time: what tells that a file read earlier
// is still as it was.
struct VRMediaFileStamp {
  std::uint64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool operator==(const VRMediaFileStamp&) const = default;
};

// The stamp of the file now; nothing when it cannot be read.
std::optional<VRMediaFileStamp> VRMediaFileStampOf(std::u16string_view path);

// What the analysis of a supported movie tells of its stabilisation, kept so
// that the clip list need not analyse the clip again to ask it: the modes
// it can be stabilised in (index 1 to 3) and its frame count, with the
// file's stamp from before it was read.
struct VRMediaStabFacts {
  bool modes[4] = {};
  std::uint32_t sampleCount = 0;
  VRMediaFileStamp stamp;
};

class VRHLXMediaInfor {
 public:
  // Reads the records of a supported file from the manager (owned by the
  // caller).
  explicit VRHLXMediaInfor(HLXInformationManager3* manager);

  // Fills the record for the file at `path`; always 1. The record's
  // supported, unsupported and not-BT.709 flags are cleared first; a path
  // the library does not serve changes nothing else.
  static int GetVRMediaMainProperty(std::u16string_view path, MediaFileInfo& record);
  // The same, and for a supported movie its stabilisation facts from the
  // same analysis into `stab` (left empty otherwise).
  static int GetVRMediaMainProperty(std::u16string_view path, MediaFileInfo& record,
                                    std::optional<VRMediaStabFacts>& stab);

  HLXInformationManager3* manager;
  BasicCommonInfo common;
  BasicVideoInfo video;
  std::uint32_t audioStreamCount = 0;
  BasicAudioInfo audio;  // stream 0
  BasicImageInfo image;

 private:
  static int MainProperty(std::u16string_view path, MediaFileInfo& record, std::optional<VRMediaStabFacts>* stab);
};
