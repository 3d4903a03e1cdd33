/*
 * Reads one clip through the information manager library and turns its records into a clip record.
 * MainProperty serves both public overloads: it clears the verdict flags, stamps a movie file if
 * facts are wanted, then opens and analyses the file. A supported file goes through a
 * VRHLXMediaInfor snapshot into FillSupported; a refused one has its reason codes collected and
 * traced. The manager lives for that one call only, and the snapshot merely borrows it. Every path
 * returns 1, so the outcome is told by the record's flags.
 */
#include "app/shell/services/VRHLXMediaInfor.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/dlupscale/HLXDLUpscaleIF.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "platform/bytes/ByteReader.h"
#include "platform/fs/FileStatus.h"
#include "platform/text/Text.h"

namespace {

struct ManagerDeleter {
  void operator()(HLXInformationManager3* manager) const { delete manager; }
};

// The movie-mode flags word of the maker's tag when no flag is set.
constexpr std::uint32_t kNoMovieModeFlags = 0x09FFFFFF;
constexpr std::uint32_t kTimelapseBit = 0x40;
// GOP kinds of the recording-mode tag.
constexpr std::uint32_t kGopAllIntra = 0;
constexpr std::uint32_t kGopIPB = 2;
// The colour primaries and transfer kind of BT.709.
constexpr int kKindBT709 = 1;

// strnlen stops at the array's size, so a name that fills the array without a terminating zero is
// still read within bounds. The view points into `common` and is valid only as long as that record
// lives.
std::string_view SoftwareName(const BasicCommonInfo& common) {
  return std::string_view(common.software, strnlen(common.software, sizeof common.software));
}

// The size test must come first: for a text shorter than the suffix the subtraction would wrap and
// substr would throw. For "a.krx" and ".krx" the comparison starts at index 1.
bool EndsWithIgnoringCase(std::u16string_view text, std::u16string_view suffix) {
  return text.size() >= suffix.size() &&
         hlx::text::EqualsIgnoreAsciiCase(text.substr(text.size() - suffix.size()), suffix);
}

// The software name this program writes into its stills, and the endings
// of its movie exports' names.
constexpr std::string_view kOwnSoftware = "Halvista";
constexpr std::u16string_view kOwnMovieEndings[] = {u".vr.mp4", u".sbs.mp4", u".pi.mp4"};

// The software name must match exactly, while the endings ignore case. With an empty software name
// the path alone decides.
bool IsOwnOutput(std::u16string_view path, std::string_view software) {
  if (software == kOwnSoftware) return true;
  for (std::u16string_view ending : kOwnMovieEndings)
    if (EndsWithIgnoringCase(path, ending)) return true;
  return false;
}

// The reason codes of an unsupported file, for the trace.
std::string ReasonText(const std::vector<std::uint32_t>& codes) {
  if (codes.empty()) return "no reason given";
  std::string text = codes.size() == 1 ? "reason " : "reasons ";
  // Codes 4 and 7 give "reasons 4, 7"; code 4 alone gives "reason 4".
  for (std::size_t i = 0; i < codes.size(); ++i) text += (i ? ", " : "") + std::to_string(codes[i]);
  return text;
}

using hlx::bytes::LoadBE32;

// The fields a supported file's records give the clip record.
void FillSupported(VRHLXMediaInfor& info, bool movie, bool raw, MediaFileInfo& record) {
  HLXInformationManager3& manager = *info.manager;
  for (std::uint64_t i = 0, count = manager.GetDisplayInformationCount(); i < count; ++i) {
    DisplayInformationEntry entry;
    // An entry the manager fails to deliver is skipped and the rest are still added.
    if (manager.GetDisplayInformation(i, entry)) record.AddDisplayInformation(entry);
  }
  // The numeric properties come after the texts: one with a text's key
  // replaces the text.
  for (std::uint64_t i = 0, count = manager.GetPropertyCount(); i < count; ++i) {
    PropertyEntry entry;
    if (manager.GetProperty(i, entry)) record.AddProperty(entry);
  }

  const BasicCommonInfo& common = info.common;
  record.SetClipCategoryFromFamily(common.lensId);
  // A file without the stereo lens metadata is a no-lens clip; it is never
  // counted as the camera's own file or as a developed still.
  const bool noLens = common.hasLensMetadata == 0;
  record.isNoLens = noLens;
  const std::string_view software = SoftwareName(common);
  // With lens metadata a movie counts by its kind alone, but a still also needs the model tag and
  // an empty software name. Any other kind leaves the flag as the record had it.
  if (noLens) {
    record.isCameraFile = false;
  } else if (common.fileKind == kMediaFileKindMP4 || common.fileKind == kMediaFileKindKRX) {
    record.isCameraFile = true;
  } else if (common.fileKind == kMediaFileKindJPEG) {
    record.isCameraFile = common.hasModelIdTag != 0 && software.empty();
  }
  // The video record's setting wins over the image record's; -1 says that neither has one.
  if (info.video.hasClearSetting)
    record.vrClearMode = info.video.clearSetting;
  else if (info.image.hasClearSetting)
    record.vrClearMode = info.image.clearSetting;
  else
    record.vrClearMode = -1;  // 0xFFFF

  if (movie) {
    const BasicVideoInfo& video = info.video;
    record.canDLUpscale = HLXDLUpscaleDLL::CanDLUpscale(common, video);
    // Either value differing from 1 is enough to set the flag, so primaries 1 with transfer 3 sets
    // it. A raw movie never gets it.
    record.isNotBT709 =
        !raw && !(video.GetColorPrimariesKind() == kKindBT709 && video.GetTransferKind() == kKindBT709);
    // The rate is kept as a fraction, time units per second over the first sample's duration:
    // 30000 over 1001 is about 29.97 frames a second.
    record.frameRateNumerator = video.timeScale;
    record.frameRateDenominator = video.firstSampleDuration;
    record.frameCount = video.sampleCount;
    record.width = video.width;
    record.height = video.height;
    BasicTimedMetadataInfo timed;
    manager.GetBasicTimedMetadataInfo(timed);
    const int transfer = video.GetTransferKind();
    // Both conditions are needed: a transfer kind of 3, 4 or 5 without a timed metadata stream
    // does not make a log clip.
    record.isLogClip = timed.HasStream() && transfer >= 3 && transfer <= 5;
    const bool mp4 = common.fileKind == kMediaFileKindMP4;
    // All-intra is the value 0, so the presence flag is what tells it from a tag that is absent.
    record.videoModeAllI = mp4 && video.hasTag4026Mode && video.tag4026Mode == kGopAllIntra;
    record.videoModeIPB = mp4 && video.hasTag4026Mode && video.tag4026Mode == kGopIPB;
    record.videoModeRaw = common.fileKind == kMediaFileKindKRX;
    // The no-flags word 0x09FFFFFF has bit 0x40 set itself, so without the comparison a clip with
    // no flag set would count as a timelapse.
    record.videoModeTimelapse =
        mp4 && video.hasFlagsA && video.flagsA != kNoMovieModeFlags && (video.flagsA & kTimelapseBit) != 0;

    record.hasAudio = info.audio.HasStream();
    if (record.hasAudio) {
      record.audioSampleRate = info.audio.sampleRate;
      record.audioChannels = info.audio.channelCount;
      record.audioBitsPerSample = static_cast<std::uint16_t>(info.audio.bitsPerSample);
    }
    BasicTimecodeInfo timecode;
    manager.GetBasicTimecodeInfo(timecode);
    if (timecode.HasStream()) {
      // The sample is a big-endian 32-bit number: the bytes 00 00 0E 10 give 3600.
      record.startTimecode = LoadBE32(timecode.firstSample);
      record.isDropFrame = (timecode.timecodeFlags & 1u) != 0;
    } else {
      record.startTimecode = 0;
    }
    return;
  }

  record.width = info.image.width;
  record.height = info.image.height;
  // A JPEG without lens metadata gets neither conversion flag. Otherwise the two exclude each
  // other, and an empty software name sets neither.
  const bool jpeg = common.fileKind == kMediaFileKindJPEG && !noLens;
  record.convertedByLumidesk = jpeg && software == kVRMakerPhotoSoftware;
  // The records hold one software name: a still is another program's when
  // it names a program other than the maker's.
  record.convertedByOtherSoftware = jpeg && !software.empty() && software != kVRMakerPhotoSoftware;
  record.dlusStill = info.image.valid != 0 && info.image.makerFlag4060 != 0;
}

}  // namespace

std::optional<VRMediaFileStamp> VRMediaFileStampOf(std::u16string_view path) {
  const std::string file = hlx::text::Utf16ToUtf8(path);
  std::error_code error;
  // This overload reports failure through `error` instead of throwing; the size it returns then is
  // meaningless and is dropped by the test below.
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  const std::optional<hlx::fs::FileTime> modified = hlx::fs::LastWriteTime(file);
  if (error || !modified) return std::nullopt;
  return VRMediaFileStamp{size, modified->seconds, modified->nanoseconds};
}

// A null manager or an unsupported file leaves the records as they were constructed. MainProperty
// builds the object only after a successful Analyze.
VRHLXMediaInfor::VRHLXMediaInfor(HLXInformationManager3* owner) : manager(owner) {
  if (manager == nullptr || !manager->IsSupportedFile()) return;
  manager->GetBasicCommonInfo(common);
  manager->GetBasicVideoInfo(video);
  audioStreamCount = manager->GetAudioStreamCount();
  // Stream 0 is asked for only when there is one.
  if (audioStreamCount > 0) manager->GetAudioStreamInfo(0, audio);
  manager->GetBasicImageInfo(image);
}

// Null tells MainProperty that no facts are wanted, which spares the stamp and the stabilisation
// queries.
int VRHLXMediaInfor::GetVRMediaMainProperty(std::u16string_view path, MediaFileInfo& record) {
  return MainProperty(path, record, nullptr);
}

int VRHLXMediaInfor::GetVRMediaMainProperty(std::u16string_view path, MediaFileInfo& record,
                                            std::optional<VRMediaStabFacts>& stab) {
  return MainProperty(path, record, &stab);
}

int VRHLXMediaInfor::MainProperty(std::u16string_view path, MediaFileInfo& record,
                                  std::optional<VRMediaStabFacts>* stab) {
  record.isSupported = false;
  record.isUnsupported = false;
  record.isNotBT709 = false;
  if (stab != nullptr) stab->reset();
  // A view need not end in a zero, but the library takes a zero-terminated path, hence the copy.
  const std::u16string text(path);
  const bool raw = EndsWithIgnoringCase(text, u".krx");
  const bool movie = raw || EndsWithIgnoringCase(text, u".mp4");
  // Taken before the file is read: a file that changes while it is read
  // then no longer matches its facts.
  std::optional<VRMediaFileStamp> stamp;
  if (movie && stab != nullptr) stamp = VRMediaFileStampOf(text);
  // Judged by name first, so that the flag is set even if no manager can be made; after the
  // analysis it is judged again with the software name.
  record.isOwnOutput = IsOwnOutput(text, {});
  std::unique_ptr<HLXInformationManager3, ManagerDeleter> manager(HLXInformationManagerDLL::CreateManager3(text.c_str()));
  // Neither supported nor unsupported is set here, which tells this case from a refused file.
  if (!manager) {
    DebugPrint("Clip list: %s is left out: it cannot be read\n", hlx::text::Utf16ToUtf8(text).c_str());
    return 1;
  }

  const bool analysed = manager->Analyze();
  if (analysed) {
    BasicCommonInfo common;
    manager->GetBasicCommonInfo(common);
    record.isOwnOutput = IsOwnOutput(text, SoftwareName(common));
  }
  if (analysed && manager->IsSupportedLens()) record.isSupported = manager->IsSupportedFile();

  if (record.isSupported) {
    VRHLXMediaInfor info(manager.get());
    FillSupported(info, movie, raw, record);
    // A stamp exists only if the facts were asked for, so `stab` is not null here.
    if (stamp) {
      VRMediaStabFacts facts;
      // The index is the mode number itself; modes[0] stays false.
      for (std::int32_t mode = 1; mode <= 3; ++mode) facts.modes[mode] = manager->CanStabilize(mode);
      facts.sampleCount = info.video.sampleCount;
      facts.stamp = *stamp;
      *stab = facts;
    }
    return 1;
  }
  record.isUnsupported = true;
  std::vector<std::uint32_t> codes;
  // Declared after the manager, so the list is destroyed before it. A null list leaves the codes
  // empty.
  std::unique_ptr<HLXUnsupportReasonList> reasons(manager->CreateUnsupportReasonList());
  if (reasons) {
    for (std::size_t i = 0, count = reasons->GetCount(); i < count; ++i) {
      const std::uint32_t code = reasons->GetReason(i);
      codes.push_back(code);
      // Codes 4, 6 and 7 have flags of their own; others reach only the trace.
      if (code == 4) record.unsupportedReason4 = true;
      if (code == 7) record.unsupportedReason7 = true;
      if (code == 6) record.unsupportedReason6 = true;
    }
  }
  // Which files were left out and why: the debug trace tells.
  DebugPrint("Clip list: %s is left out: %s (%s)\n", hlx::text::Utf16ToUtf8(text).c_str(),
             record.isOwnOutput ? "an export of this program" : analysed ? "not supported" : "not analysable",
             ReasonText(codes).c_str());
  return 1;
}
