#pragma once
// A clip's main properties, read through the information manager library
// into its clip record: whether it is supported (and why not), its kind of
// lens, its media values, its metadata entries and the flags the clip list
// and the usage statistics count. The clip list fills every entry with it,
// the start-up a clip named on the command line. Touches only its own
// manager and record, so it may run on any thread.
#include <cstdint>
#include <string_view>

#include "app/clips/MediaFileInfo.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

class HLXInformationManager3;

// The software name the maker's photo software writes into the stills it
// develops.
inline constexpr std::string_view kVRMakerPhotoSoftware = "Lumidesk";

class VRHLXMediaInfor {
 public:
  // Reads the records of a supported file from the manager (owned by the
  // caller).
  explicit VRHLXMediaInfor(HLXInformationManager3* manager);

  // Fills the record for the file at `path`; always 1. The record's
  // supported, unsupported and not-BT.709 flags are cleared first; a path
  // the library does not serve changes nothing else.
  static int GetVRMediaMainProperty(std::u16string_view path, MediaFileInfo& record);

  HLXInformationManager3* manager;
  BasicCommonInfo common;
  BasicVideoInfo video;
  std::uint32_t audioStreamCount = 0;
  BasicAudioInfo audio;  // stream 0
  BasicImageInfo image;
};
