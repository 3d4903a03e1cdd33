/*
 * Sorts a clip's streams into fixed slots by media kind, then answers record queries from those
 * slots. Open must succeed first: it fills the index, entry and count tables and sets the flag
 * that the record getters check. The getters ask the descriptors and metadata for properties
 * through small helpers that accept numeric or byte values and turn down the rest. For the two
 * codecs whose sample entries are parsed here, the video getter also hands the raw entry bytes to
 * a reader that adds colour, bit depth and parameter set size.
 */
#include "libs/filters/VppParserUtil.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMp4Descriptors.h"
#include "libs/container/bitstream/VppAVC1Entry.h"
#include "libs/container/bitstream/VppDatedLabel.h"
#include "libs/container/bitstream/VppHEVCEntry.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "platform/text/Text.h"

namespace tvrflts {
namespace {

using ybx::FourCC;

constexpr std::uint32_t kItemClipNameDate = 0x40007;
// Flag and value ids work in pairs: 0x40004 gates 0x40005, and 0x40009 gates 0x4000a.
constexpr std::uint32_t kItemFirstFlag = 0x40004;
constexpr std::uint32_t kItemFirstValue = 0x40005;
constexpr std::uint32_t kItemSecondFlag = 0x40009;
constexpr std::uint32_t kItemSecondValue = 0x4000a;
// Bytes of a visual sample entry before its child boxes.
constexpr std::uint32_t kVisualEntryHead = 86;

// Copies the bytes out, so the result outlives the value. A cell of another kind or without a
// buffer gives an empty vector, which callers treat as no data.
std::vector<std::uint8_t> BytesOf(const YbxVAR& value) {
  const YbxValueCell* cell = value.Cell();
  if (cell->kind != kYbxKindBytes || !cell->bytes) return {};
  // Widened before the multiplication, so two large 32-bit factors cannot wrap to a short length.
  const std::uint64_t length = std::uint64_t{cell->elementSize} * cell->count;
  return std::vector<std::uint8_t>(cell->bytes, cell->bytes + length);
}

// Writes out only on success. Callers rely on this to preset a default or to try a second
// descriptor after the first has failed.
bool NumberProperty(YbxDescriptor& descriptor, std::uint32_t id, std::uint32_t& out) {
  YbxVAR value;
  if (!descriptor.GetProperty(id, value, 0, nullptr) || !YbxCellIsNumeric(value.Cell())) return false;
  out = value.GetUInt32();
  return true;
}

// One flag-and-value pair of the maker items. A flag item that does not
// answer leaves the pair as it was.
void ReadFlagAndValue(YbxMetadata& metadata, std::uint32_t flagItem, std::uint32_t valueItem, std::uint32_t& flag,
                      std::uint32_t& value) {
  YbxVAR answer;
  if (!metadata.GetProperty(flagItem, answer, 0, nullptr)) return;
  // An answer that is not a number counts as a cleared flag, unlike no answer at all, which
  // changes nothing.
  if (!YbxCellIsNumeric(answer.Cell())) {
    flag = 0;
    value = 0;
    return;
  }
  const std::uint32_t number = answer.GetUInt32();
  // Any non-zero number is stored as 1, so an answer of 5 gives flag 1 and the 5 itself is
  // dropped.
  flag = number != 0 ? 1 : 0;
  if (number == 0) {
    value = 0;
    return;
  }
  // The value item is asked only when the flag is set. If it does not answer, value keeps what the
  // caller had; if it answers with something other than a number, value becomes 0.
  YbxVAR second;
  if (metadata.GetProperty(valueItem, second, 0, nullptr))
    value = YbxCellIsNumeric(second.Cell()) ? second.GetUInt32() : 0;
}

// Colour and parameter sets of an 'avc1' entry; false unless it parses
// with exactly one SPS and one PPS.
bool ReadAvcEntry(const std::vector<std::uint8_t>& entry, ParserVideoRecord& out) {
  bool ok = false;
  const VppAVC1Entry avc(entry.empty() ? nullptr : entry.data(), static_cast<std::uint32_t>(entry.size()), &ok);
  // The size below adds up one set of each type, so entries with several sets are turned down
  // before anything is written to the record.
  if (!ok || !avc.HasConfiguration() || avc.SpsCount() != 1 || avc.PpsCount() != 1) return false;
  // Two sets with four bytes added for each: an SPS of 30 bytes and a PPS of 4 give 30 + 4 + 8 =
  // 42.
  out.parameterSetSize = static_cast<std::uint32_t>(avc.Sps().size() + avc.Pps().size() + 8);
  const VppAVC1EntryState& s = avc.State();
  // The nclx values win when both were read, and only they carry a range flag. With neither, all
  // four fields are cleared so that a reused record keeps no colour from an earlier clip.
  if (s.nclxRead) {
    out.colourPrimaries = s.nclxPrimaries;
    out.transferCharacteristics = s.nclxTransfer;
    out.matrixCoefficients = s.nclxMatrix;
    out.fullRange = s.nclxFullRange ? 1 : 0;
  } else if (s.colrRead) {
    out.colourPrimaries = s.colrPrimaries;
    out.transferCharacteristics = s.colrTransfer;
    out.matrixCoefficients = s.colrMatrix;
    out.fullRange = 0;
  } else {
    out.colourPrimaries = out.transferCharacteristics = out.matrixCoefficients = 0;
    out.fullRange = 0;
  }
  // The property holds the depth minus 8, so 2 means 10 bits. A property that is missing or not
  // numeric gives 8.
  const auto depth = [&avc](std::uint32_t id) {
    YbxVAR value;
    avc.GetProperty(id, value);
    return YbxCellIsNumeric(value.Cell()) ? value.GetUInt32() + 8 : 8u;
  };
  out.lumaBitDepth = depth(kVppAvcBitDepthLumaMinus8);
  out.chromaBitDepth = depth(kVppAvcBitDepthChromaMinus8);
  return true;
}

// The same of an 'hvc1' entry: one VPS, SPS and PPS; colour only from an
// 'nclx' box.
bool ReadHevcEntry(const std::vector<std::uint8_t>& entry, ParserVideoRecord& out) {
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(entry.size(), UINT32_MAX));
  // The length test must come first, since it guarantees the eight bytes that the two loads read.
  // A box size larger than the buffer means a truncated entry: a size field of 200 with 150 bytes
  // present is rejected.
  if (length < kVisualEntryHead || ybx::LoadBE32(entry.data()) > length ||
      ybx::LoadBE32(entry.data() + 4) != FourCC("hvc1"))
    return false;
  VppHEVCEntryInfo hevc;
  if (!VppParseHEVCEntry(&hevc, entry.data(), length) || !hevc.hvcCRead) return false;
  if (hevc.vps.size() != 1 || hevc.sps.size() != 1 || hevc.pps.size() != 1) return false;
  // Three sets with four bytes added for each: 24 + 40 + 7 + 12 = 83.
  out.parameterSetSize = static_cast<std::uint32_t>(hevc.vps[0].size() + hevc.sps[0].size() + hevc.pps[0].size() + 12);
  if (hevc.nclxRead) {
    out.colourPrimaries = hevc.colourPrimaries;
    out.transferCharacteristics = hevc.transferCharacteristics;
    out.matrixCoefficients = hevc.matrixCoefficients;
    out.fullRange = hevc.fullRangeFlag ? 1 : 0;
  }
  out.lumaBitDepth = hevc.bitDepthLumaMinus8 + 8u;
  out.chromaBitDepth = hevc.bitDepthChromaMinus8 + 8u;
  return true;
}

}  // namespace

// Filling the counts with kNoStream as well lets a caller tell a clip not yet opened from one that
// has no streams of a kind, whose count is 0.
VppParserUtil::VppParserUtil() {
  std::fill(std::begin(indices_), std::end(indices_), kNoStream);
  std::fill(std::begin(counts_), std::end(counts_), kNoStream);
}

// Defined here because the header only forward-declares VppStreamInfo, and unique_ptr needs the
// complete type to delete it.
VppParserUtil::~VppParserUtil() = default;

// Cuts the path down to its last component first, so a dot in a folder name is not taken for an
// extension. For "a.b/clip.x.mp4:s" the name is "clip.x.mp4:s", the last dot gives ".mp4:s", and
// dropping the suffix leaves ".mp4", an MP4 file.
std::uint32_t VppParserUtil::FileKindOfPath(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
  if (name == u"." || name == u"..") return kFileUnknown;
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos) return kFileUnknown;
  std::u16string extension = name.substr(dot);
  // A stream suffix ("clip.MP4:stream") is not part of the extension.
  if (const std::size_t colon = extension.find(u':'); colon != std::u16string::npos) extension.resize(colon);
  if (hlx::text::EqualsIgnoreAsciiCase(extension, u".MP4")) return kFileMp4;
  if (hlx::text::EqualsIgnoreAsciiCase(extension, u".KRX")) return kFileRawMovie;
  return kFileUnknown;
}

bool VppParserUtil::Open(const std::u16string& path) {
  YbxLocationList locations;
  YbxLocation location;
  YbxCellSetText16(path.data(), true, static_cast<std::uint32_t>(path.size()), location.value.Cell());
  locations.Append(location);

  {
    std::unique_ptr<HLXInformationManager3> manager(HLXInformationManagerDLL::CreateManager3(path.c_str()));
    // Timecode is optional: when the manager cannot be made or its analysis fails, Open carries on
    // and timecodeInfo is not written. The enclosing block destroys the manager before the
    // container parser opens the clip.
    if (manager && manager->Analyze()) manager->GetBasicTimecodeInfo(timecodeInfo);
  }

  fileKind_ = FileKindOfPath(path);

  // Opened in a local first, so streams_ is replaced only by a parser that has opened its clip.
  auto streams = std::make_unique<VppStreamInfo>();
  if (!streams->Open(locations)) return false;
  streams_ = std::move(streams);

  std::fill(std::begin(counts_), std::end(counts_), 0);
  std::fill(std::begin(indices_), std::end(indices_), kNoStream);
  for (StreamEntry& entry : entries_) entry = {};
  for (std::uint32_t i = 0; i < streams_->GetStreamCount(); ++i) {
    std::shared_ptr<YbxMediaStreamInfo> info(streams_->CreateMediaStreamInfo(i));
    std::shared_ptr<YbxMediaDataHandler> data(streams_->CreateMediaDataHandler(i, false));
    std::unique_ptr<YbxDescriptor> descriptor(info ? info->CreateDescriptor(0) : nullptr);
    if (!info || !data || !descriptor) return false;
    const StreamEntry entry{info, data};
    // The counts have four slots against seven stream kinds, because the four audio kinds share
    // slot 1. Timecode is therefore kind 5 but count 2, and timed metadata kind 6 but count 3.
    switch (descriptor->GetKind()) {
      case kYbxKindVideo:
        // A later video stream takes the slot over while the count still rises: video at streams 0
        // and 2 leaves index 2 and count 2. Timecode and timed metadata behave the same way.
        indices_[kStreamVideo] = i;
        entries_[kStreamVideo] = entry;
        ++counts_[0];
        break;
      case kYbxKindSound:
        // A fifth and further sound streams are neither kept nor counted.
        for (std::uint32_t k = kStreamAudio1; k <= kStreamAudio4; ++k) {
          // Takes the first free slot, so sound streams keep their container order. A third one
          // finds slots 1 and 2 taken and lands in kStreamAudio3.
          if (indices_[k] != kNoStream) continue;
          indices_[k] = i;
          entries_[k] = entry;
          ++counts_[1];
          break;
        }
        break;
      case kYbxKindTimecode:
        indices_[kStreamTimecode] = i;
        entries_[kStreamTimecode] = entry;
        ++counts_[2];
        break;
      case kYbxKindMetadata:
        indices_[kStreamTimedMetadata] = i;
        entries_[kStreamTimedMetadata] = entry;
        ++counts_[3];
        break;
      default:
        break;
    }
  }
  opened_ = true;
  return true;
}

// kNoStream stands both for a kind without a stream and for a kind out of range.
std::uint32_t VppParserUtil::GetStreamIndex(std::uint32_t kind) const {
  return kind < kStreamKindCount ? indices_[kind] : kNoStream;
}

void VppParserUtil::GetMetadata(std::shared_ptr<YbxMetadata>& out) {
  if (!opened_ || !streams_) return;
  // The caller's pointer takes ownership of the new object and lets go of what it held. Before a
  // successful open it is left alone.
  out.reset(streams_->CreateMetadata(0));
}

void VppParserUtil::GetClipNameDate(const std::shared_ptr<YbxMetadata>& metadata, ClipNameDateRecord& out) const {
  if (!opened_ || !metadata) return;
  YbxVAR item;
  if (!metadata->GetProperty(kItemClipNameDate, item, 0, nullptr)) return;
  const std::vector<std::uint8_t> text = BytesOf(item);
  if (text.empty()) return;
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
  // Filled apart from out and copied over at the end, so a label that fails to parse cannot leave
  // a half-written record.
  ClipNameDateRecord record;
  if (fileKind_ == kFileMp4) {
    VppDatedLabelV1 label{};
    if (!VppParseDatedLabelV1(&label, text.data(), length)) return;
    std::memcpy(record.name, label.label, 8);
    record.number = label.number;
    record.year = label.year, record.month = label.month, record.day = label.day;
    record.hour = label.hour, record.minute = label.minute, record.second = label.second;
  } else if (fileKind_ == kFileRawMovie) {
    VppDatedLabelV2 label{};
    if (!VppParseDatedLabelV2(&label, text.data(), length)) return;
    std::memcpy(record.name, label.label, 8);
    // This label form has no separate number field here; the number is built from characters 8 to
    // 11, skipping non-digits. "0123" gives 123 and "12 7" gives 127. Four digits reach at most
    // 9999, which fits the 16-bit field.
    std::uint32_t number = 0;
    for (int i = 8; i < 12; ++i) {
      const char c = label.label[i];
      if (c >= '0' && c <= '9') number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    record.number = static_cast<std::uint16_t>(number);
    record.year = label.year, record.month = label.month, record.day = label.day;
    record.hour = label.hour, record.minute = label.minute, record.second = label.second;
  } else {
    return;
  }
  record.name[8] = 0;
  out = record;
}

// A clip without video is a valid answer: the result is true and only hasVideo is written. False
// can also come after fields were filled, when the sample entry does not parse, so callers must
// check the result before using the record.
bool VppParserUtil::GetVideoRecord(std::uint32_t /*index*/, ParserVideoRecord& out) {
  if (!opened_) return false;
  const StreamEntry& video = entries_[kStreamVideo];
  if (indices_[kStreamVideo] == kNoStream || !video.info) {
    out.hasVideo = 0;
    return true;
  }
  out.hasVideo = 1;
  std::unique_ptr<YbxDescriptor> description(video.info->CreateDescriptor(0));
  auto* image = description ? dynamic_cast<YbxImageDescriptor*>(description->QueryKind(kYbxKindVideo)) : nullptr;
  if (!image) return false;
  std::uint32_t codec = 0;
  // The image descriptor is asked first and the outer description second. If neither answers,
  // codec stays 0 and no sample entry is parsed.
  if (!NumberProperty(*image, kYbxPropSampleEntryType, codec)) NumberProperty(*description, kYbxPropSampleEntryType, codec);
  out.codec = codec;
  out.width = image->GetWidth();
  out.height = image->GetHeight();
  out.frameCount = video.info->GetSampleCount();
  out.frameDuration = video.info->GetConstantSampleDelta(0);
  out.timescale = video.info->GetTimeScale();
  std::uint32_t gop = 0;
  out.gopLength = NumberProperty(*description, kYbxPropKeyFrameInterval, gop) ? gop : 0;
  out.largestSampleSize = video.data->GetLargestRecordSize();

  // Other codecs succeed here, with parameter set size, bit depths and colour left as the caller
  // passed them.
  if (codec != FourCC("avc1") && codec != FourCC("hvc1")) return true;
  YbxVAR entryValue;
  description->GetProperty(kYbxPropRawSampleDescription, entryValue, 0, nullptr);
  // A property without bytes becomes an empty vector, which the HEVC reader turns down by its
  // length test.
  const std::vector<std::uint8_t> entry = BytesOf(entryValue);
  return codec == FourCC("avc1") ? ReadAvcEntry(entry, out) : ReadHevcEntry(entry, out);
}

// Describes the first sound stream only; the others show up just in audioStreamCount, which is at
// most 4.
bool VppParserUtil::GetAudioRecord(std::uint32_t /*index*/, ParserAudioRecord& out) {
  if (!opened_) return false;
  const StreamEntry& audio = entries_[kStreamAudio1];
  if (indices_[kStreamAudio1] == kNoStream || !audio.info) {
    out.hasAudio = 0;
    return true;
  }
  std::unique_ptr<YbxDescriptor> description(audio.info->CreateDescriptor(0));
  auto* sound = description ? dynamic_cast<YbxSoundDescriptor*>(description->QueryKind(kYbxKindSound)) : nullptr;
  if (!sound) return false;
  // Set only after the descriptor has been found, so a false result leaves the record untouched.
  out.hasAudio = 1;
  std::uint32_t format = 0;
  if (!NumberProperty(*sound, kYbxPropSampleEntryType, format)) NumberProperty(*description, kYbxPropSampleEntryType, format);
  out.format = format;
  out.channelCount = sound->GetChannelCount();
  YbxRatio rate;
  sound->GetSampleRate(&rate);
  out.sampleRateNumerator = rate.numerator;
  out.sampleRateDenominator = 1;
  out.bitsPerSample = sound->GetSampleSize();
  out.bytesPerSample = sound->GetBytesPerSample();
  out.bytesPerSecond = sound->GetBytesPerSecond();
  out.entryCount = audio.info->GetRecordCount();
  out.largestSampleSize = audio.info->GetLargestRecordSize();
  out.audioStreamCount = counts_[1];
  return true;
}

// True means that the metadata could be read, not that either pair was present. The pairs are read
// independently, so callers should pass a record with known starting values.
bool VppParserUtil::GetMakerItems(MakerItemRecord& out) {
  if (!opened_ || !streams_) return false;
  std::unique_ptr<YbxMetadata> metadata(streams_->CreateMetadata(0));
  if (!metadata) return false;
  ReadFlagAndValue(*metadata, kItemFirstFlag, kItemFirstValue, out.firstFlag, out.firstValue);
  ReadFlagAndValue(*metadata, kItemSecondFlag, kItemSecondValue, out.secondFlag, out.secondValue);
  return true;
}

}  // namespace tvrflts
