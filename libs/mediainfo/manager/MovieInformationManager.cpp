// The movie manager's analysis: the stream pass over the container, the
// file-level metadata, the maker notes and the reads of each track kind.
#include "libs/mediainfo/manager/MovieInformationManager.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMp4Descriptors.h"
#include "libs/container/bitstream/VppAVC1Entry.h"
#include "libs/container/bitstream/VppHEVCEntry.h"
#include "libs/container/maker/VppTHM.h"
#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"
#include "libs/mediainfo/manager/MakerTagQuery.h"
#include "libs/mediainfo/manager/MovieMetadataAccess.h"
#include "platform/bytes/ByteReader.h"
#include "platform/text/Text.h"

namespace hlx::mediainfo {

namespace {

using hlx::bytes::LoadBE16;
using hlx::bytes::LoadBE32;
using hlx::bytes::LoadLE32;
using ybx::FourCC;

constexpr std::uint32_t kBrandMp42 = FourCC("mp42");
constexpr std::uint32_t kBrandZrvc = FourCC("ZRVC");
constexpr std::uint32_t kEntryHvc1 = FourCC("hvc1");
constexpr std::uint32_t kEntryAvc1 = FourCC("avc1");
constexpr std::uint32_t kEntryQraw = FourCC("QRAW");
// Raw movies whose model id has this bit get their first timed-metadata sample searched for the
// state record.
constexpr std::uint32_t kModelBit30 = 1u << 30;

// The older QuickTime form of an HEVC entry's colour box ('colr' of type
// 'nclc': primaries, transfer and matrix, no range flag, so video range),
// which QuickTime-structured files carry in place of 'nclx'. False when
// the entry has no such box.
bool ReadQuickTimeColour(const std::vector<std::uint8_t>& entry, std::uint16_t& primaries, std::uint16_t& transfer,
                         std::uint16_t& matrix) {
  // Child boxes start after the fixed part of a visual sample entry: 8 bytes of box header and 78
  // of fields.
  constexpr std::size_t kVisualEntryHead = 86;
  // 8 bytes of box header, 4 of colour type and three 16-bit values.
  constexpr std::uint32_t kNclcSize = 18;
  std::size_t at = kVisualEntryHead;
  // The caller must have checked that the entry holds at least its size field; ReadVideoTrack
  // requires more than 85 bytes. The walk stays within both the declared size and the bytes held.
  const std::size_t end = std::min<std::size_t>(entry.size(), LoadBE32(entry.data()));
  while (at + 8 <= end) {
    const std::uint32_t size = LoadBE32(entry.data() + at);
    // A size of 0 would keep the walk on the same box for ever. The subtraction cannot wrap,
    // because the loop condition keeps at below end.
    if (size < 8 || size > end - at) return false;
    if (LoadBE32(entry.data() + at + 4) == FourCC("colr") && size >= kNclcSize &&
        LoadBE32(entry.data() + at + 8) == FourCC("nclc")) {
      primaries = LoadBE16(entry.data() + at + 12);
      transfer = LoadBE16(entry.data() + at + 14);
      matrix = LoadBE16(entry.data() + at + 16);
      return true;
    }
    at += size;
  }
  return false;
}
// The record of the first timed-metadata sample of a raw movie that
// carries three bytes of the camera's state.
constexpr std::uint32_t kTimedMetaStateRecord = 0x04000007;

// The owners of what the stream info hands out.
using DescriptorPtr = std::unique_ptr<YbxDescriptor>;
using DataHandlerPtr = std::unique_ptr<YbxMediaDataHandler>;
using MetadataPtr = std::unique_ptr<YbxMetadata>;

// A track's stream head: entry bytes and type from its descriptor, the
// stream values from its media data handler.
struct TrackHead {
  // Owns the descriptor. The image, sound and timecode views the track readers get from QueryKind
  // are used only while this head is alive.
  DescriptorPtr descriptor;
  // Non-null once ReadTrackHead has returned true; StoreHead relies on that.
  DataHandlerPtr data;
  std::vector<std::uint8_t> entry;
  std::uint32_t entryType = 0;
};

// Fails only without a descriptor or a data handler. A missing sample description leaves entry
// empty and a missing type leaves entryType 0, and the track reader decides what that means.
bool ReadTrackHead(VppStreamInfo& streams, std::uint32_t track, TrackHead& head) {
  head.descriptor.reset(streams.CreateDescriptor(track, 0));
  if (!head.descriptor) return false;
  YbxVAR entry;
  if (head.descriptor->GetProperty(kYbxPropRawSampleDescription, entry, 0, nullptr)) BytesOf(entry, head.entry);
  YbxVAR type;
  if (head.descriptor->GetProperty(kYbxPropSampleEntryType, type, 0, nullptr) && YbxCellIsNumeric(type.Cell()))
    head.entryType = type.GetUInt32();
  head.data.reset(streams.CreateMediaDataHandler(track, false));
  return head.data != nullptr;
}

// Saturates instead of wrapping: 0x100000000 becomes 0xFFFFFFFF, where a plain cast would give 0.
std::uint32_t Clamp32(std::uint64_t v) {
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(v);
}

// Fills the fields common to the track kinds, and may be called only after ReadTrackHead
// succeeded. An empty entry is passed as null with size 0.
void StoreHead(const TrackHead& head, std::uint32_t track, BasicMediaInfo& info) {
  info.buffer.Assign(head.entry.empty() ? nullptr : head.entry.data(), head.entry.size());
  info.streamIndex = track;
  info.sampleEntryType = head.entryType;
  info.timeScale = head.data->GetTimeScale();
  info.firstSampleDuration = Clamp32(head.data->GetSampleDuration(0));
  info.sampleCount = Clamp32(head.data->GetSampleCount());
}

// Reads one sample into a buffer of the largest record size; false when the
// read fails. A record larger than the whole file is refused before any
// buffer is made for it.
bool ReadSample(YbxMediaDataHandler& data, std::uint64_t sample, std::uint64_t fileSize,
                std::vector<std::uint8_t>& bytes) {
  // The size must also fit a signed 32-bit number, the type in which ReadSamples is given the
  // buffer size.
  const std::uint32_t largest = data.GetLargestRecordSize();
  if (largest == 0 || largest > fileSize ||
      largest > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    return false;
  bytes.assign(largest, 0);
  std::uint32_t read = 0;
  if (!data.ReadSamples(sample, 1, bytes.data(), static_cast<std::int32_t>(largest), &read)) return false;
  // Cuts the buffer to the bytes delivered, so callers can check size() for what is really there.
  // The minimum keeps the reported count from growing the buffer.
  bytes.resize(std::min<std::uint32_t>(read, largest));
  return true;
}

// The H.264 profiles whose SPS carries chroma_format_idc and the bit depths.
bool AvcProfileCodesChromaFormat(std::uint32_t profile) {
  for (const std::uint32_t p : {100u, 110u, 122u, 244u, 44u, 83u, 86u, 118u, 128u, 138u, 139u, 134u, 135u})
    if (p == profile) return true;
  return false;
}

// A property that is missing and one that is not a number both give nullopt, so callers keep their
// default in either case.
std::optional<std::uint32_t> PropertyU32(YbxDescriptor& descriptor, std::uint32_t id) {
  YbxVAR out;
  if (!descriptor.GetProperty(id, out, 0, nullptr) || !YbxCellIsNumeric(out.Cell())) return std::nullopt;
  return out.GetUInt32();
}

}  // namespace

MovieInformationManager::MovieInformationManager(const char16_t* path, const char16_t* lensParameterPath,
                                                 std::uint32_t fileKind)
    : BaseInformationManager(path, lensParameterPath, fileKind) {}

MovieInformationManager::~MovieInformationManager() = default;

bool MovieInformationManager::IsRawMovie() const { return common_.fileKind == kMediaFileKindKRX; }

// Out of memory ends the analysis as a failure: no exception leaves the
// library.
bool MovieInformationManager::Analyze() {
  try {
    if (!ReadCommonMetadata()) return false;
    // Set before the container is opened and cleared only at the end, so each failure or exception
    // in between leaves it true. A failure in ReadCommonMetadata returns before it is touched.
    analysisIncomplete_ = true;
    // The stream info lives only for this call, so whatever is needed afterwards has to be stored
    // in members during the stream pass.
    const std::unique_ptr<VppStreamInfo> streams = OpenMovieStreams(path_);
    if (!streams) return false;
    if (!RunStreamPass(*streams)) return false;
    if (!BuildPropertyList() || !BuildDisplayInformation()) return false;
    // Kind 2 stands for the ZRVC major brand, as set in RunStreamPass.
    if (common_.brandKind == 2) AddBrandAdditions();
    analysisIncomplete_ = false;
    return true;
  } catch (...) {
    return false;
  }
}

// Reads the file-level metadata first and then the tracks in container order. The order matters,
// because ReadVideoTrack starts from a copy of video_ and carries over what the file-level read
// put there. The first track that fails ends the pass.
bool MovieInformationManager::RunStreamPass(VppStreamInfo& streams) {
  if (common_.fileKind == kMediaFileKindMP4) {
    const std::uint32_t brand = streams.GetMajorBrand();
    // mp42 gives 1, ZRVC gives 2 and another brand gives 0; a file that is not MP4 gets -1 below.
    common_.brandKind = brand == kBrandMp42 ? 1 : brand == kBrandZrvc ? 2 : 0;
  } else {
    common_.brandKind = -1;
  }
  video_.brandKind = common_.brandKind;

  const MetadataPtr metadata(streams.CreateMetadata(0));
  if (!metadata || !ReadFileMetadata(*metadata)) return false;

  const std::uint32_t count = streams.GetStreamCount();
  for (std::uint32_t track = 0; track < count; ++track) {
    bool ok = true;
    switch (streams.GetStreamType(track)) {
      case kYbxKindVideo: ok = ReadVideoTrack(streams, track); break;
      case kYbxKindSound: ok = ReadAudioTrack(streams, track); break;
      case kYbxKindTimecode: ok = ReadTimecodeTrack(streams, track); break;
      case kYbxKindMetadata: ok = ReadTimedMetadataTrack(streams, track); break;
      // Tracks of other kinds are skipped without failing the pass.
      default: break;
    }
    if (!ok) return false;
  }
  // Stored even if there was no video track. The flag tells a setting of 0 from no setting at all.
  video_.clearSetting = static_cast<std::int16_t>(clearSetting_.value);
  video_.hasClearSetting = clearSetting_.present ? 1 : 0;
  return true;
}

// Missing items are not errors: their fields and flags just stay as they were. Only a file kind
// other than MP4 or KRX makes this return false.
bool MovieInformationManager::ReadFileMetadata(YbxMetadata& metadata) {
  std::vector<std::uint8_t> bytes;
  if (ReadPropertyBytes(metadata, 0x40007, bytes)) brandText_ = bytes;

  const auto gamma1 = ReadPropertyNumber(metadata, 0x40004), gamma2 = ReadPropertyNumber(metadata, 0x40005);
  // The two items count only as a pair; with one missing, neither is stored. The gamut items below
  // follow the same rule.
  if (gamma1 && gamma2) {
    video_.hasFileGammaItems = 1;
    video_.fileGammaItem1 = *gamma1;
    video_.fileGammaItem2 = *gamma2;
  }
  const auto gamut1 = ReadPropertyNumber(metadata, 0x40009), gamut2 = ReadPropertyNumber(metadata, 0x4000A);
  if (gamut1 && gamut2) {
    video_.hasFileGamutItems = 1;
    video_.fileGamutItem1 = *gamut1;
    video_.fileGamutItem2 = *gamut2;
  }

  // The three clip identifiers: arrays of 16 unsigned bytes each.
  bool identifiers = true;
  // Gathered here first and copied to common_ only when all three pass, so the stored identifiers
  // are never partly filled.
  std::uint8_t ids[3][16] = {};
  for (std::uint32_t i = 0; i < 3 && identifiers; ++i) {
    YbxVAR out;
    YbxVAR index;
    // Fetched before the call but inspected only after GetProperty has succeeded, which the order
    // of the && terms ensures.
    const YbxValueCell* cell = out.Cell();
    identifiers = metadata.GetProperty(0x40001 + i, out, 0, &index) && cell->kind == kYbxKindBytes &&
                  cell->extra == kYbxKindU8 && cell->elementSize == 1 && cell->count == 16 && cell->bytes != nullptr;
    if (identifiers) std::memcpy(ids[i], cell->bytes, 16);
  }
  if (identifiers) {
    std::memcpy(common_.clipIdentifiers, ids, sizeof ids);
    common_.hasClipIdentifiers = 1;
  }

  if (common_.fileKind == kMediaFileKindMP4) {
    // The upper bound keeps the cast to the 32-bit length of Parse exact.
    if (ReadPropertyBytes(metadata, 0x40008, bytes) && !bytes.empty() && bytes.size() <= UINT32_MAX) {
      VppTHM thumbnail;
      // A thumbnail that does not parse leaves the maker-note fields unset and the file is still
      // accepted.
      if (thumbnail.Parse(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        ThumbnailTagQuery tags(thumbnail);
        ReadMakerNotes(tags);
      }
    }
    return true;
  }
  if (common_.fileKind != kMediaFileKindKRX) return false;

  // The QMT boxes carry whole TIFF streams after their 8-byte header; they
  // are read as they are, so blocks of any length work.
  YbxVAR box;
  YbxVAR index;
  // Needs at least one byte after the box header; a 108-byte box hands Parse a 100-byte stream. A
  // missing box or a stream that fails to parse is passed over.
  if (metadata.GetProperty(0, box, FourCC("QMT3"), &index) && BytesOf(box, bytes) && bytes.size() > 8) {
    TiffStreamTagQuery tags;
    if (tags.Parse(bytes.data() + 8, bytes.size() - 8)) ReadMakerNotes(tags);
  }
  YbxVAR box2;
  // Read after QMT3, so a time zone offset found here replaces the one ReadMakerNotes may have
  // stored.
  if (metadata.GetProperty(0, box2, FourCC("QMT2"), &index) && BytesOf(box2, bytes) && bytes.size() > 8) {
    TiffStreamTagQuery tags;
    if (tags.Parse(bytes.data() + 8, bytes.size() - 8)) {
      const auto offset = QueryText(tags, 0x9011);
      // Six characters is the length of an offset such as +09:00; text of another length is
      // dropped.
      if (offset && offset->size() == 6) hlx::text::CopyBounded(video_.timeZoneOffset, sizeof video_.timeZoneOffset, *offset);
    }
  }
  return true;
}

// Works the same for a thumbnail and a TIFF stream. Each group of tags stands alone: if it is
// missing or has the wrong form, its fields and flag keep their values and reading goes on. The
// gamma tag must be read before ResolvePreset, which tests it.
void MovieInformationManager::ReadMakerNotes(ExifTagQuery& tags) {
  BasicVideoInfo& v = video_;
  if (const auto size = QueryElement(tags, 0x0034, 28)) {
    // Zero in element 28 sends the read to a 64-bit size in two words. With low word 16 and high
    // word 1 the result is 4294967312. Both words must be present, or the size is left alone.
    if (*size != 0) {
      recordedFileSize_ = *size;
    } else {
      const auto low = QueryElement(tags, 0x0034, 40), high = QueryElement(tags, 0x0034, 41);
      if (low && high) recordedFileSize_ = (std::uint64_t{*high} << 32) | *low;
    }
  }
  if (const auto value = QueryElement(tags, 0x0034, 25)) v.recordedValue25 = *value;
  if (const auto offset = QueryText(tags, 0x9011); offset && offset->size() == 6)
    hlx::text::CopyBounded(v.timeZoneOffset, sizeof v.timeZoneOffset, *offset);
  if (const auto mode = QueryElement(tags, 0x4026, 4)) {
    v.hasTag4026Mode = 1;
    v.tag4026Mode = *mode;
  }
  // The code and its variant are stored together or not at all.
  const auto gamma = QueryElement(tags, 0x4032, 1), variant = QueryElement(tags, 0x4032, 7);
  if (gamma && variant) {
    v.hasGammaTag = 1;
    v.gammaTagCode = *gamma;
    v.gammaTagVariant = *variant;
  }
  if (const auto gamut = QueryElement(tags, 0x4041, 0)) {
    v.hasGamutTag = 1;
    v.gamutTagCode = static_cast<std::int16_t>(*gamut);
  }
  // Element 11 is the last one read, hence at least 12 values. A tag of 16-bit elements is ignored
  // whatever its length.
  if (const auto color = QueryArray(tags, 0x4026); color && color->Is32BitWithAtLeast(12)) {
    v.hasColorTag = 1;
    v.colorTagGamut = color->values[9];
    v.colorTag10 = color->values[10];
    v.colorTagGamma = color->values[11];
  }
  struct Setting {
    std::uint32_t element;
    std::uint8_t* flag;
    std::int16_t* value;
  };
  // Each row ties one element of tag 0x0001 to its flag and value in video_. An element that is
  // missing leaves both alone.
  for (const Setting& s : {Setting{3, &v.hasSetting3, &v.setting3}, Setting{53, &v.hasSetting53, &v.setting53},
                           Setting{66, &v.hasSetting66, &v.setting66}, Setting{11, &v.hasSetting11, &v.setting11}}) {
    if (const auto value = QueryElement(tags, 0x0001, s.element)) {
      *s.flag = 1;
      *s.value = static_cast<std::int16_t>(*value);
    }
  }
  if (const auto value = QueryElement(tags, 0x404B, 0)) {
    v.hasTag404B = 1;
    v.tag404B = static_cast<std::int16_t>(*value);
  }
  // The flags words: a count, then that many words (at most 15).
  if (const auto count = QueryElement(tags, 0x0034, 1); count && *count <= 15) {
    // The words start at element 2, after the count in element 1: a count of 3 reads elements 2, 3
    // and 4.
    for (std::uint32_t i = 2; i < *count + 2; ++i) {
      const auto word = QueryElement(tags, 0x0034, i);
      if (!word) continue;
      // The top byte selects the field, so 0x09000012 goes to flagsA and 0x0A000001 to flagsB. The
      // word is stored whole, and a later word of the same group replaces an earlier one.
      if (*word >= 0x09000000 && *word <= 0x09FFFFFF) {
        v.hasFlagsA = 1;
        v.flagsA = *word;
      } else if (*word >= 0x0A000000 && *word <= 0x0AFFFFFF) {
        v.hasFlagsB = 1;
        v.flagsB = *word;
      }
    }
  }
  // Needs elements up to 38. The rate, the scale and the last value are taken together, so a
  // shorter array gives none of them.
  if (const auto rates = QueryArray(tags, 0x0034); rates && rates->Is32BitWithAtLeast(39)) {
    v.hasCaptureRate = 1;
    v.captureRate = rates->values[19];
    v.captureScale = rates->values[20];
    v.hasTag34Value38 = 1;
    v.tag34Value38 = rates->values[38];
  }
  ResolvePreset(tags);
  if (const auto tag = QueryArray(tags, 0x4025); tag && tag->Is32BitWithAtLeast(2)) {
    v.hasTag4025 = 1;
    v.tag4025Value = tag->values[1];
  }
  if (const auto tag = QueryArray(tags, 0x4018); tag && tag->Is32BitWithAtLeast(4)) {
    v.hasTag4018 = 1;
    v.tag4018Value = tag->values[3];
  }
}

// Records the preset only if its code is known and nothing else in the maker notes overrides it;
// otherwise it returns before writing to video_. It depends on the gamma fields that
// ReadMakerNotes filled before the call.
void MovieInformationManager::ResolvePreset(ExifTagQuery& tags) {
  BasicVideoInfo& v = video_;
  const auto preset = QueryArray(tags, 0x00A0);
  if (!preset || !preset->Is16BitWithAtLeast(11)) return;
  const std::uint32_t valueA = preset->values[2];
  std::uint32_t code = preset->values[10];
  // Shorter arrays lack element 18. They count as 0, which does not block the preset.
  const bool hasElement18 = preset->values.size() >= 19;
  const std::uint32_t element18 = hasElement18 ? preset->values[18] : 0;
  // Codes 33 to 35 point into the three user presets of tag 0x4008.
  if (code >= 33 && code <= 35) {
    const auto user = QueryArray(tags, 0x4008);
    // Code 34 takes the second user value. If the tag is missing or has the wrong form, 0xFFFF
    // falls outside the known ranges below and ends the method. The value found is not followed
    // again, so another 33 to 35 is rejected too.
    code = user && user->elementSize == 2 && user->values.size() == 3 ? user->values[code - 33] : 0xFFFF;
  }
  const bool known = (code >= 129 && code <= 136) || (code >= 65 && code <= 67);
  // A nonzero gamma code, or an element 18 other than 0 and 0xFFFF, rules the preset out even when
  // its code is known.
  if (!known || (v.hasGammaTag && v.gammaTagCode != 0) || (hasElement18 && element18 != 0 && element18 != 0xFFFF))
    return;
  v.presetCode = static_cast<std::int16_t>(code);
  // Only these codes have a name read for them, whether they came directly or through a user
  // preset.
  if (code >= 65 && code <= 67) {
    if (const auto name = QueryText(tags, 0x4010))
      hlx::text::CopyBounded(v.userPresetName, sizeof v.userPresetName, *name);
  }
  v.presetValueA = static_cast<std::int16_t>(valueA);
  // Element 42 is the highest one read, hence 43 values. Code 134 takes only element 13 from here
  // and gets two values from tag 0x0093 below.
  if (const auto settings = QueryArray(tags, 0x0001); settings && settings->Is16BitWithAtLeast(43)) {
    v.setting13 = static_cast<std::int16_t>(settings->values[13]);
    if (code != 134) {
      v.setting14 = static_cast<std::int16_t>(settings->values[14]);
      v.setting42 = static_cast<std::int16_t>(settings->values[42]);
    }
  }
  if (code == 134) {
    if (const auto values = QueryArray(tags, 0x0093); values && values->Is16BitWithAtLeast(16)) {
      v.tag0093Value14 = static_cast<std::int16_t>(values->values[14]);
      v.tag0093Value15 = static_cast<std::int16_t>(values->values[15]);
    }
  }
}

// Collects everything in a local copy and assigns it to video_ at the end, so a track that fails
// leaves video_ unchanged. With several video tracks the last one read determines the per-track
// fields.
bool MovieInformationManager::ReadVideoTrack(VppStreamInfo& streams, std::uint32_t track) {
  TrackHead head;
  if (!ReadTrackHead(streams, track, head)) return false;
  auto* image = dynamic_cast<YbxImageDescriptor*>(head.descriptor->QueryKind(kYbxKindVideo));
  if (image == nullptr) return false;

  BasicVideoInfo v;
  // What the file-level read and the maker notes filled stays.
  v = video_;
  // The per-track fields are reset so that a second video track cannot inherit values from the
  // first.
  v.hasColourDescription = 0;
  v.colourPrimaries = v.transferCharacteristics = v.matrixCoefficients = -1;
  v.fullRange = 0;
  // 255 marks an unknown value. It matches none of the recording mode tests below, so an entry
  // without these details keeps mode -1.
  v.chromaFormat = v.bitDepthLumaMinus8 = 255;
  v.recordingMode = -1;
  v.formatFlags = 0;
  v.vps.Clear();
  v.sps.Clear();
  v.pps.Clear();
  v.rawCompressionValue = 0;

  const std::vector<std::uint8_t>& e = head.entry;
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(e.size(), UINT32_MAX));
  switch (head.entryType) {
    case kEntryHvc1: {
      VppHEVCEntryInfo hevc;
      // The length test comes first, because the loads after it and ReadQuickTimeColour depend on
      // it. An entry that fails here keeps the unknown markers but does not fail the track.
      if (length > 85 && LoadBE32(e.data()) <= length && LoadBE32(e.data() + 4) == kEntryHvc1 &&
          VppParseHEVCEntry(&hevc, e.data(), length)) {
        if (hevc.nclxRead) {
          v.hasColourDescription = 1;
          v.colourPrimaries = static_cast<std::int16_t>(hevc.colourPrimaries);
          v.transferCharacteristics = static_cast<std::int16_t>(hevc.transferCharacteristics);
          v.matrixCoefficients = static_cast<std::int16_t>(hevc.matrixCoefficients);
          v.fullRange = hevc.fullRangeFlag ? 1 : 0;
        } else if (std::uint16_t p = 0, t = 0, m = 0; ReadQuickTimeColour(e, p, t, m)) {
          // Without it such a clip has no colour description, and no
          // conversion to RGB fits it.
          v.hasColourDescription = 1;
          v.colourPrimaries = static_cast<std::int16_t>(p);
          v.transferCharacteristics = static_cast<std::int16_t>(t);
          v.matrixCoefficients = static_cast<std::int16_t>(m);
          v.fullRange = 0;
        }
        if (hevc.hvcCRead) {
          v.chromaFormat = hevc.chromaFormatIdc;
          v.bitDepthLumaMinus8 = hevc.bitDepthLumaMinus8;
        }
        // Only the first parameter set of each kind is kept.
        if (!hevc.vps.empty()) v.vps.Assign(hevc.vps[0].data(), hevc.vps[0].size());
        if (!hevc.sps.empty()) v.sps.Assign(hevc.sps[0].data(), hevc.sps[0].size());
        if (!hevc.pps.empty()) v.pps.Assign(hevc.pps[0].data(), hevc.pps[0].size());
      }
      break;
    }
    case kEntryAvc1: {
      const VppAVC1Entry avc(e.empty() ? nullptr : e.data(), length, nullptr);
      v.hasColourDescription = 1;
      // A property that is not numeric counts as absent, so the field keeps the unknown marker set
      // above.
      const auto number = [&avc](std::uint32_t id) -> std::optional<std::uint32_t> {
        YbxVAR out;
        avc.GetProperty(id, out);
        if (!YbxCellIsNumeric(out.Cell())) return std::nullopt;
        return out.GetUInt32();
      };
      if (const auto x = number(kVppAvcColourPrimaries)) v.colourPrimaries = static_cast<std::int16_t>(*x);
      if (const auto x = number(kVppAvcTransferCharacteristics))
        v.transferCharacteristics = static_cast<std::int16_t>(*x);
      if (const auto x = number(kVppAvcMatrixCoefficients)) v.matrixCoefficients = static_cast<std::int16_t>(*x);
      if (const auto x = number(kVppAvcFullRange)) v.fullRange = *x ? 1 : 0;
      if (const auto x = number(kVppAvcChromaFormatIdc)) v.chromaFormat = static_cast<std::uint8_t>(*x);
      if (const auto x = number(kVppAvcBitDepthLumaMinus8)) v.bitDepthLumaMinus8 = static_cast<std::uint8_t>(*x);
      // Profiles without the chroma fields in their SPS (baseline, main,
      // extended) are 4:2:0 at 8 bits; the parser leaves the fields 0 there.
      if (avc.HasConfiguration() && !AvcProfileCodesChromaFormat(avc.Parser().Sps().profile_idc)) {
        v.chromaFormat = 1;
        v.bitDepthLumaMinus8 = 0;
      }
      if (!avc.Sps().empty()) v.sps.Assign(avc.Sps().data(), avc.Sps().size());
      if (!avc.Pps().empty()) v.pps.Assign(avc.Pps().data(), avc.Pps().size());
      break;
    }
    case kEntryQraw:
      // The compression value sits in the QMP1 box that follows the 90-byte
      // entry head.
      if (length > 104 && LoadBE32(e.data() + 94) == FourCC("QMP1") && LoadBE32(e.data() + 90) > 14)
        v.rawCompressionValue = LoadBE16(e.data() + 102);
      break;
    // An entry type not handled above fails the track, and with it the whole analysis.
    default: return false;
  }
  // The recording mode the camera's configuration shows: its 10-bit streams
  // are decoded to X210, a 4:2:0 one by doubling its chroma.
  if (v.bitDepthLumaMinus8 == 2 && (v.chromaFormat == 1 || v.chromaFormat == 2)) {
    v.recordingMode = 2;
    if (v.chromaFormat == 1) v.formatFlags |= BasicVideoInfo::kFormatFlagX210;
  } else if (v.bitDepthLumaMinus8 == 0 && v.chromaFormat == 1) {
    v.recordingMode = 1;
  }
  StoreHead(head, track, v);
  v.width = image->GetWidth();
  v.height = image->GetHeight();
  v.modelId = common_.modelId;
  v.lensId = common_.lensId;
  // Nothing can fail after this point, so video_ receives a complete result.
  video_ = v;
  return true;
}

// Accepts mono or stereo at 16 or 24 bits and 48000 Hz. Another format returns false, which ends
// the analysis instead of skipping the track.
bool MovieInformationManager::ReadAudioTrack(VppStreamInfo& streams, std::uint32_t track) {
  TrackHead head;
  if (!ReadTrackHead(streams, track, head)) return false;
  auto* sound = dynamic_cast<YbxSoundDescriptor*>(head.descriptor->QueryKind(kYbxKindSound));
  if (sound == nullptr) return false;
  BasicAudioInfo a;
  StoreHead(head, track, a);
  YbxRatio rate;
  sound->GetSampleRate(&rate);
  // A denominator of 0 or 1 leaves the numerator as it is, which also avoids a division by zero;
  // 96000/2 gives 48000.
  a.sampleRate = rate.denominator > 1 ? rate.numerator / rate.denominator : rate.numerator;
  a.channelCount = static_cast<std::int16_t>(sound->GetChannelCount());
  a.bitsPerSample = static_cast<std::int16_t>(sound->GetSampleSize());
  if ((a.channelCount != 1 && a.channelCount != 2) || (a.bitsPerSample != 16 && a.bitsPerSample != 24) ||
      a.sampleRate != 48000)
    return false;

  // A 'pcmC' child box of 14 bytes gives the PCM format flags and sample size.
  const std::vector<std::uint8_t>& e = head.entry;
  // The fixed part of the sound entry takes 36 bytes and the box 14, so at least 50 are needed.
  if (e.size() > 49 && LoadBE32(e.data()) > 49) {
    const std::size_t end = std::min<std::size_t>(e.size(), LoadBE32(e.data()));
    std::size_t at = 36;
    // The first test keeps the unsigned subtraction from wrapping, since a box size is added
    // without checking it against the end.
    while (end > at && end - at > 13) {
      const std::uint32_t size = LoadBE32(e.data() + at);
      if (size == 14 && LoadBE32(e.data() + at + 4) == FourCC("pcmC")) {
        a.hasPcmConfig = 1;
        // Bytes 8 to 11 of the box are its version and flags, so the format flags follow at 12 and
        // the sample size at 13.
        a.pcmFormatFlags = e[at + 12];
        a.pcmSampleSize = e[at + 13];
        break;
      }
      // A box smaller than its own header would stall or misalign the walk.
      if (size < 8) break;
      at += size;
    }
  }
  // Sound tracks are collected in track order, while the video, timecode and timed-metadata
  // results each hold a single track.
  audio_.push_back(std::move(a));
  return true;
}

bool MovieInformationManager::ReadTimecodeTrack(VppStreamInfo& streams, std::uint32_t track) {
  TrackHead head;
  if (!ReadTrackHead(streams, track, head)) return false;
  YbxDescriptor* descriptor = head.descriptor->QueryKind(kYbxKindTimecode);
  if (descriptor == nullptr) return false;
  BasicTimecodeInfo t;
  StoreHead(head, track, t);
  // Properties the descriptor does not have leave the defaults of the fresh record.
  if (const auto x = PropertyU32(*descriptor, kYbxPropTimecodeFlags)) t.timecodeFlags = *x;
  if (const auto x = PropertyU32(*descriptor, kYbxPropTimecodeTimeScale)) t.timecodeTimeScale = *x;
  if (const auto x = PropertyU32(*descriptor, kYbxPropTimecodeFrameDuration)) t.frameDuration = *x;
  if (const auto x = PropertyU32(*descriptor, kYbxPropTimecodeFrames)) t.framesPerSecond = static_cast<std::uint8_t>(*x);
  std::vector<std::uint8_t> sample;
  // A sample that cannot be read or is shorter than 4 bytes does not fail the track. The bytes are
  // copied in file order, without swapping.
  if (t.sampleCount > 0 && ReadSample(*head.data, 0, common_.fileSize, sample) && sample.size() >= 4)
    std::memcpy(t.firstSample, sample.data(), 4);
  // The count test also keeps the index from wrapping for an empty track. With a single sample,
  // first and last are the same.
  if (t.sampleCount > 0 && ReadSample(*head.data, t.sampleCount - 1, common_.fileSize, sample) && sample.size() >= 4)
    std::memcpy(t.lastSample, sample.data(), 4);
  timecode_ = t;
  return true;
}

bool MovieInformationManager::ReadTimedMetadataTrack(VppStreamInfo& streams, std::uint32_t track) {
  TrackHead head;
  if (!ReadTrackHead(streams, track, head)) return false;
  BasicTimedMetadataInfo m;
  StoreHead(head, track, m);
  std::vector<std::uint8_t> sample;
  // Unlike in the timecode track, a first sample that cannot be read fails the track and so the
  // analysis.
  if (!ReadSample(*head.data, 0, common_.fileSize, sample)) return false;

  if (IsRawMovie() && (common_.modelId & kModelBit30) != 0) {
    // Records of a 32-bit little-endian total size and type; a size of 0 or
    // one that runs past the sample ends the walk.
    std::size_t at = 0;
    // The offset never passes the end, because each size is checked before it is added, so the
    // subtraction cannot wrap.
    while (sample.size() - at >= 8) {
      const std::uint32_t size = LoadLE32(sample.data() + at);
      const std::uint32_t type = LoadLE32(sample.data() + at + 4);
      if (size < 8 || size > sample.size() - at) break;
      if (type == kTimedMetaStateRecord) {
        // The three bytes lie at offsets 29 to 31, so the record needs 32. A shorter one still
        // ends the walk, with nothing stored.
        if (size >= 32) {
          video_.hasTimedMetaBytes = 1;
          std::memcpy(video_.timedMetaBytes, sample.data() + at + 29, 3);
        }
        break;
      }
      at += size;
    }
  }

  QAM::TovinAcquisitionMetadataParserImpl parser;
  // Raw movies and MP4 files are parsed in different modes, 2 and 1. A sample that does not parse
  // leaves both flags at their defaults and the track is still accepted.
  if (parser.Parse(IsRawMovie() ? 2 : 1, sample.data(), sample.size()) == QAM::kQAMParsed) {
    m.hasAcquisitionMetadata = 1;
    QAM::QAMVAR value;
    bool stabilization = parser.GetValue(2, 0x8109, value);
    QAM::QAMVAR moving;
    if (stabilization && parser.GetValue(4, 0xE21E, moving) && moving.GetKind() == 6) {
      const std::vector<std::uint8_t>& bytes = moving.GetUInt8Array();
      // Exactly three bytes are expected and the first two must be nonzero: 1, 1, 0 passes while
      // 1, 0, 1 does not.
      stabilization = bytes.size() == 3 && bytes[0] != 0 && bytes[1] != 0;
    } else {
      stabilization = false;
    }
    // All four items must be present as well; after the first one missing, the rest are no longer
    // asked for. Their values are not used.
    for (const std::uint16_t tag : {0xE21F, 0xE220, 0xE222, 0xE20B}) {
      QAM::QAMVAR item;
      if (stabilization) stabilization = parser.GetValue(4, tag, item);
    }
    m.hasStabilizationMetadata = stabilization ? 1 : 0;
  }
  // A later timed-metadata track replaces the result of an earlier one.
  timedMetadata_ = m;
  return true;
}

}  // namespace hlx::mediainfo
