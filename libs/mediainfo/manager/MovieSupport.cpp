// What the movie manager answers from the records its analysis filled: the
// property and display lists, the support checks with their reasons, and
// the stabilisation answers.
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/container/YbxBytes.h"
#include "libs/mediainfo/manager/MovieInformationManager.h"
#include "libs/mediainfo/manager/PNXVPPParserMetadataManager.h"
#include "libs/mediainfo/manager/Timecode.h"
#include "libs/mediainfo/manager/VideoKinds.h"
#include "libs/mediainfo/sidecar/StabParamSidecar.h"
#include "libs/mediainfo/tables/AOVSize.h"
#include "libs/mediainfo/tables/CameraIdentities.h"
#include "platform/bytes/ByteReader.h"
#include "platform/text/Text.h"

namespace hlx::mediainfo {

namespace {

using hlx::bytes::LoadBE32;
using ybx::FourCC;

constexpr std::uint32_t kModelBit30 = 1u << 30;
// These two words mean "no flags recorded" although most of their bits are ones. FlagsWordSet
// compares against them first; otherwise bits 6 and 7 of 0x09FFFFFF would read as set.
constexpr std::uint32_t kFlagsANone = 0x09FFFFFF;
constexpr std::uint32_t kFlagsBNone = 0x0AFFFFFF;
constexpr std::size_t kTimecodeTextLength = 128;  // terminator included

// The trailing box a raw movie may carry after the size the camera recorded.
constexpr std::uint8_t kTrailingBoxUuid[16] = {0x21, 0x0F, 0x16, 0x87, 0x91, 0x49, 0x11, 0xE4,
                                               0x81, 0x11, 0x00, 0x24, 0x21, 0x31, 0xFC, 0xE4};

bool HasModelBit30(std::uint32_t model) { return (model & kModelBit30) != 0; }

// False when the word is absent or equals its "none" pattern. With a present word of 0x40 and the
// pattern 0x09FFFFFF, bit 6 answers true and bit 7 false.
bool FlagsWordSet(bool present, std::uint32_t word, std::uint32_t none, std::uint32_t bit) {
  return present && word != none && (word & (1u << bit)) != 0;
}

// Looks for an exact row on width, height and image type; the frame rate plays no part here.
bool TableHasRow(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height, std::uint32_t type) {
  for (const ImageSizeRow& row : SelectImageSizeTable(model, lens))
    if (row.width == width && row.height == height && row.imageType == type) return true;
  return false;
}

// Either lookup is enough. A size that fails together with its frame rate still passes when the
// table for this model and lens has a row for it.
bool SizeAccepted(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height, std::uint32_t type,
                  FrameRatePair frameRate) {
  const auto imageType = static_cast<HLXCameraLensInfo::EImageType>(type);
  return HasFrameRateImageSize(model, lens, width, height, imageType, frameRate) ||
         TableHasRow(model, lens, width, height, type);
}

// "HH:MM:SS:FF" (":" or, for drop-frame counting, "." before the frames);
// empty for a rate or drop-frame combination that has no timecode.
std::u16string TimecodeText(std::uint64_t frames, std::uint32_t framesPerSecond, bool dropFrame) {
  // Nominal whole rates, so 30000/1001 must arrive here as 30. Drop-frame counting is accepted for
  // a subset: 24, 25 and 50 are among the rates without it.
  static constexpr std::uint32_t kRates[] = {24, 25, 30, 50, 60, 100, 120, 150, 180, 200, 240};
  static constexpr std::uint32_t kDropRates[] = {30, 60, 120, 180, 240};
  const auto in = [](std::uint32_t r, const auto& list) {
    for (const std::uint32_t x : list)
      if (x == r) return true;
    return false;
  };
  // The empty text goes on to the display list as it is, since the callers add their entry without
  // testing it.
  if (!in(framesPerSecond, kRates) || (dropFrame && !in(framesPerSecond, kDropRates))) return {};
  TimecodeFields t;
  FramesToTimecode(frames, framesPerSecond, dropFrame ? kTimecodeDropFrame : 0, t);
  char16_t text[kTimecodeTextLength];
  hlx::text::FormatBounded(text, kTimecodeTextLength, u"%02u%s%02u%s%02u%s%02u", unsigned{t.hours}, u":",
                           unsigned{t.minutes}, u":", unsigned{t.seconds}, dropFrame ? u"." : u":",
                           unsigned{t.frames});
  return text;
}

// The frame count of the clip's last time code. A track of one sample (as
// most writers store a continuous time code) stamps every frame it lasts:
// its last frame is that many frames on from the sample's own.
std::uint64_t LastTimecodeFrame(const BasicTimecodeInfo& t) {
  const std::uint64_t last = LoadBE32(t.lastSample);
  if (t.sampleCount != 1 || t.frameDuration == 0 || t.timeScale == 0) return last;
  // Prefers the time scale of the time code itself and falls back to the track's. Example: a
  // sample lasting 300300 units at track scale 30000, with time code scale 30000 and frame
  // duration 1001, spans 300300 * 30000 / (30000 * 1001) = 300 frames, so the last frame is the
  // stored number plus 299.
  const std::uint64_t scale = t.timecodeTimeScale != 0 ? t.timecodeTimeScale : t.timeScale;
  const std::uint64_t frames =
      std::uint64_t{t.firstSampleDuration} * scale / (std::uint64_t{t.timeScale} * t.frameDuration);
  // The sample's own number already counts as the first frame, hence the minus one. A result of 0
  // must not reach the subtraction, which would wrap in unsigned arithmetic.
  return frames > 1 ? last + frames - 1 : last;
}

bool AudioMatches(const BasicAudioInfo& a, std::uint32_t entry, std::uint32_t rate, int channels, int bits) {
  return a.sampleEntryType == entry && a.sampleRate == rate && a.channelCount == channels && a.bitsPerSample == bits;
}

// A track without a stream counts as alike, so silent slots do not fail a four-track layout. The
// sample entry type is not compared.
bool AudioLike(const BasicAudioInfo& a, const BasicAudioInfo& first) {
  return !a.HasStream() ||
         (a.sampleRate == first.sampleRate && a.channelCount == first.channelCount &&
          a.bitsPerSample == first.bitsPerSample);
}

}  // namespace

// ---- Properties and display texts ----

bool MovieInformationManager::BuildPropertyList() {
  const BasicVideoInfo& v = video_;
  const bool raw = IsRawMovie();
  AddProperty(kPropertyFileSize, common_.fileSize);

  // The sources are tried in order of precedence and the first usable one wins; 0 remains when
  // none matches. Gamut tag code 0x8003 is tested last, after the colour description: a movie with
  // that code and colour primaries 9 reports 9, and 1002 appears when the earlier sources give
  // nothing.
  std::uint64_t gamut = 0;
  if (raw) {
    gamut = 3001;
  } else if (v.hasGamutTag && (v.gamutTagCode == 1 || v.gamutTagCode == 2 ||
                               static_cast<std::uint16_t>(v.gamutTagCode) == 0x8002)) {
    gamut = v.gamutTagCode == 1 ? 1 : v.gamutTagCode == 2 ? 9 : 1001;
  } else if (v.hasColorTag && v.colorTagGamut <= 2) {
    gamut = v.colorTagGamut == 0 ? 1 : v.colorTagGamut == 1 ? 9 : 1001;
  } else if (v.hasFileGamutItems && v.fileGamutItem1 == 1 && v.hasFileGammaItems && v.fileGammaItem1 == 1 &&
             v.fileGamutItem2 == 1) {
    gamut = 1001;
  } else if (v.hasColourDescription && (v.colourPrimaries == 1 || v.colourPrimaries == 9)) {
    gamut = static_cast<std::uint64_t>(v.colourPrimaries);
  } else if (v.hasGamutTag && static_cast<std::uint16_t>(v.gamutTagCode) == 0x8003) {
    gamut = 1002;
  }
  AddProperty(kPropertyColorGamut, gamut);

  std::uint64_t codec = 0;
  if (raw) {
    codec = FourCC("QRAW");
  } else if (v.sampleEntryType == FourCC("hvc1") || v.sampleEntryType == FourCC("avc1")) {
    codec = v.sampleEntryType;
  }
  AddProperty(kPropertyCodec, codec);

  // Starts at 0, which is also the answer for a tag4026Mode other than 0 or 2, and for 2 with an
  // unlisted setting3. Mode 2 with setting3 0x85 gives 2, with 0x82 it gives 3.
  std::uint64_t mode = 0;
  if (v.tag4026Mode == 0) {
    mode = 1;
  } else if (v.tag4026Mode == 2) {
    mode = v.setting3 == 0x83 || v.setting3 == 0x85 ? 2 : v.setting3 == 0x82 ? 3 : 0;
  }
  AddProperty(kPropertyMode, mode);

  std::uint64_t transfer = 0;
  if (raw) {
    transfer = HasModelBit30(common_.modelId) ? 3002 : 3001;
  } else {
    // Tells whether a source has settled the curve, so that the next one is consulted after an
    // unknown code and not just after a missing tag. The order is gamma tag, colour tag, file
    // items, colour description.
    bool found = false;
    if (v.hasGammaTag) {
      found = true;
      switch (v.gammaTagCode) {
        case 14: transfer = 1005; break;
        case 16: transfer = 1006; break;
        case 21: transfer = 1004; break;
        case 24: transfer = 1001; break;
        case 25: transfer = 1002; break;
        case 36: transfer = 1003; break;
        case 38:
        case 44: transfer = 16; break;
        case 39:
        case 45: transfer = v.gammaTagVariant == 2 ? 1008 : v.gammaTagVariant == 3 ? 1009 : 18; break;
        case 43: transfer = 1007; break;
        case 46: transfer = 1010; break;
        case 47: transfer = 1011; break;
        case 48: transfer = 1012; break;
        case 49: transfer = 1013; break;
        // An unlisted code hands the decision on to the sources below instead of reporting 0 at
        // once.
        default: found = false; break;
      }
    }
    if (!found && v.hasColorTag && v.colorTagGamma >= 1 && v.colorTagGamma <= 3) {
      found = true;
      transfer = 1000 + v.colorTagGamma;
    }
    if (!found && v.hasFileGammaItems && v.fileGammaItem1 == 1 && v.fileGammaItem2 <= 4) {
      found = true;
      // One entry for each item value from 0 to 4, with 0 and 1 sharing a curve. The limit in the
      // condition above must change together with this table.
      static constexpr std::uint64_t kCurves[] = {1001, 1001, 1002, 1003, 1012};
      transfer = kCurves[v.fileGammaItem2];
    }
    if (!found && v.hasColourDescription) {
      const auto tc = v.transferCharacteristics;
      transfer = tc == 1 || tc == 16 || tc == 18 ? static_cast<std::uint64_t>(tc) : 0;
    }
  }
  AddProperty(kPropertyTransfer, transfer);
  AddProperty(kPropertyVideoFormat, static_cast<std::uint64_t>(GetVideoFormatClass(v)));

  if (!audio_.empty()) {
    const BasicAudioInfo& a = audio_.front();
    std::int64_t channels = a.channelCount;
    // The first track speaks for the others: four mono tracks report 4 channels, a single stereo
    // track reports 2.
    if (audio_.size() >= 2) channels *= static_cast<std::int64_t>(audio_.size());
    AddProperty(kPropertyAudioChannels, static_cast<std::uint64_t>(channels));
    AddProperty(kPropertyAudioSamplingRate, a.sampleRate);
    AddProperty(kPropertyAudioBitsPerSample, static_cast<std::uint64_t>(std::int64_t{a.bitsPerSample}));
  }

  if (common_.fileKind == kMediaFileKindMP4) {
    // Widens with the sign kept, so -1 is stored as 64 one bits. The 16-bit casts below instead
    // keep the low 16 bits, giving 65535 for -1; readers of the properties depend on which form
    // was used.
    const auto signedValue = [](std::int64_t x) { return static_cast<std::uint64_t>(x); };
    AddProperty(kPropertyPicturePreset, static_cast<std::uint16_t>(v.presetCode));
    AddProperty(kPropertyPresetValueA, static_cast<std::uint16_t>(v.presetValueA));
    AddProperty(kPropertyPresetValueB, signedValue(v.setting13));
    // Presets 129 to 136 carry extra values. Preset 134 takes its pair from tag 0093 and stores it
    // under separate property ids, so the two kinds of pair cannot be mixed up.
    if (v.presetCode >= 129 && v.presetCode <= 136) {
      if (v.presetCode == 134) {
        AddProperty(kPropertyPresetValue134A, static_cast<std::uint16_t>(v.tag0093Value14));
        AddProperty(kPropertyPresetValue134B, static_cast<std::uint16_t>(v.tag0093Value15));
      } else {
        AddProperty(kPropertyPresetValueC, signedValue(v.setting14));
        AddProperty(kPropertyPresetValueD, signedValue(v.setting42));
      }
    }
    // Three states: 0xFFFF for a missing tag, 1 for a non-zero value, 0 for zero.
    AddProperty(kPropertyTag4025State, !v.hasTag4025 ? 0xFFFF : v.tag4025Value != 0 ? 1 : 0);
    if (v.hasTag34Value38) AddProperty(kPropertyTag34Value38, v.tag34Value38);
    if (makerValue93_38_.present) AddProperty(kPropertyMakerValue93_38, makerValue93_38_.value);
    if (v.hasFlagsA) {
      // A present word equal to the "none" pattern still adds both properties, with value 0; an
      // absent word adds neither.
      AddProperty(kPropertyFlagsABit6, FlagsWordSet(true, v.flagsA, kFlagsANone, 6) ? 1 : 0);
      AddProperty(kPropertyFlagsABit7, FlagsWordSet(true, v.flagsA, kFlagsANone, 7) ? 1 : 0);
    }
    if (v.hasFlagsB) {
      AddProperty(kPropertyFlagsBBit6, v.GetFlagsBBit6() ? 1 : 0);
      AddProperty(kPropertyFlagsBBit7, v.GetFlagsBBit7() ? 1 : 0);
    }
  }
  return true;
}

bool MovieInformationManager::BuildDisplayInformation() {
  if (!BaseInformationManager::BuildDisplayInformation()) return false;
  const BasicVideoInfo& v = video_;
  const bool hasTimecode = timecode_.HasStream();
  // Without a time code track the rate comes from the video time scale, taken as thousandths:
  // 30000 gives 30. A scale of 90000 gives 90, which TimecodeText does not know, so the duration
  // text is then empty.
  const std::uint32_t framesPerSecond = hasTimecode ? timecode_.framesPerSecond : v.timeScale / 1000;
  // A sample duration of 1001 is read as drop-frame, as in 30000/1001. The 24000 scale is excluded
  // because 24 has no drop-frame counting and its duration would come out empty.
  const bool dropFrame =
      hasTimecode ? (timecode_.timecodeFlags & 1) != 0 : v.firstSampleDuration == 1001 && v.timeScale != 24000;
  // The length is written as the time code that follows that many frames from zero: 300 samples at
  // 30 without drop-frame show 00:00:10:00.
  AddDisplayEntry(kDisplayDuration, TimecodeText(v.sampleCount, framesPerSecond, dropFrame).c_str());

  if (hasTimecode) {
    const bool timecodeDrop = (timecode_.timecodeFlags & 1) != 0;
    AddDisplayEntry(kDisplayFirstTimecode,
                    TimecodeText(LoadBE32(timecode_.firstSample), timecode_.framesPerSecond, timecodeDrop).c_str());
    AddDisplayEntry(kDisplayLastTimecode,
                    TimecodeText(LastTimecodeFrame(timecode_), timecode_.framesPerSecond, timecodeDrop).c_str());
    AddDisplayEntry(kDisplayDropFrame, timecodeDrop ? u"DF" : u"NDF");
  }

  if (!audio_.empty()) {
    const std::uint32_t entry = audio_.front().sampleEntryType;
    const char16_t* codec = u"Unknown";
    if (entry == FourCC("in24") || entry == FourCC("ipcm") || entry == FourCC("twos")) codec = u"LPCM";
    if (entry == FourCC("mp4a")) codec = u"AAC";
    AddDisplayEntry(kDisplayAudioCodec, codec);
  }

  if (v.hasCaptureRate) {
    // The dash stays when either flag bit is set or when the rate or scale is zero; that test also
    // guards the division below against a zero scale.
    std::u16string text = u"-";
    if (!v.GetFlagsBBit6() && !v.GetFlagsBBit7() && v.captureRate != 0 && v.captureScale != 0) {
      // Treating 1001 as 1000 yields the nominal rate: 120000/1001 shows as 120. A remainder is
      // logged and then dropped by the whole-number division.
      const std::uint32_t scale = v.captureScale == 1001 ? 1000 : v.captureScale;
      if (v.captureRate % scale != 0)
        DebugPrint("Warning : captureRate=%u, captureScale=%u \n", v.captureRate, v.captureScale);
      text = hlx::text::Format(u"%d", static_cast<int>(v.captureRate / scale));
    }
    AddDisplayEntry(kDisplayCaptureFrameRate, text.c_str());
  }

  if (v.presetCode >= 65 && v.presetCode <= 67) {
    // The name may fill its array without a terminator, so the length is bounded by the array
    // size.
    const std::u16string name = hlx::text::Utf8ToUtf16(
        std::string_view(v.userPresetName, strnlen(v.userPresetName, sizeof v.userPresetName)));
    AddDisplayEntry(kDisplayUserPresetName, name.c_str());
  }
  return true;
}

void MovieInformationManager::AddBrandAdditions() {
  // Reads the movie again through a separate parser on the same path. If that load fails nothing
  // is added, not even the settings value at the end, which comes from the records.
  PNXVPPParserMetadataManagerImpl parser(path_);
  if (!parser.Load()) return;
  std::u16string text;
  std::uint16_t u16 = 0;
  std::uint32_t u32 = 0;
  std::int32_t i32 = 0;
  std::uint8_t u8 = 0;
  if (parser.GetIdText(text)) AddDisplayEntry(kDisplayClipId, text.c_str());
  if (parser.GetCodePrefixText(text)) AddDisplayEntry(kDisplayCodePrefix, text.c_str());
  if (parser.GetSwappedValue16(u16)) AddProperty(kPropertyClipValue16, u16);
  if (parser.GetTextB(text)) AddDisplayEntry(kDisplayClipTextB, text.c_str());
  if (parser.GetTextC(text)) AddDisplayEntry(kDisplayClipTextC, text.c_str());
  if (parser.GetCodeSuffixText(text)) AddDisplayEntry(kDisplayCodeSuffix, text.c_str());
  if (parser.GetLinkState(i32)) AddProperty(kPropertyClipLinkState, static_cast<std::uint64_t>(std::int64_t{i32}));
  if (parser.GetValue8(u8)) AddProperty(kPropertyClipValue8, u8);
  if (parser.GetThumbShort7(u16)) AddProperty(kPropertyThumbShort7, u16);
  if (parser.GetThumbFlag(u32)) AddProperty(kPropertyThumbFlag, u32);
  if (parser.GetThumbLong6(u32)) AddProperty(kPropertyThumbLong6, u32);
  if (parser.GetThumbLong15(u32)) AddProperty(kPropertyThumbLong15, u32);
  if (parser.GetThumbLong7(u32)) AddProperty(kPropertyThumbLong7, u32);
  const bool short18 = parser.GetThumbShort18(u16);
  if (short18) AddProperty(kPropertyThumbShort18, u16);
  if (parser.GetThumbShort19(u16)) {
    AddProperty(kPropertyThumbShort19, u16);
  } else if (short18) {
    // Keeps the two properties together: when the first value was read but the second was not, the
    // second is reported as 0.
    AddProperty(kPropertyThumbShort19, 0);
  }
  if (settingsValue57_.present) AddProperty(kPropertySettingsValue57, settingsValue57_.value);
}

// ---- Support checks ----

EModelID MovieInformationManager::EffectiveModel() const {
  // The recorded id takes precedence; the model name is looked up when the id is 0. Most support
  // checks go through this method and so also work for files that carry just the name.
  if (common_.modelId != 0) return static_cast<EModelID>(common_.modelId);
  return LookUpModelID(common_.modelName);
}

std::uint32_t MovieInformationManager::MovieImageType() const {
  // The order matters, as several conditions can hold at once: raw comes before the shared
  // setting, and that before flag bit 6. The result selects the table rows used by both the image
  // check and the lens reasons.
  if (IsRawMovie()) return HLXCameraLensInfo::kImageTypeRawMovie;
  if (video_.hasSetting53 && video_.setting53 == 1) return HLXCameraLensInfo::kImageTypeMovieShared;
  if (FlagsWordSet(video_.hasFlagsA, video_.flagsA, kFlagsANone, 6)) return HLXCameraLensInfo::kImageTypeMovieReadout2;
  return HLXCameraLensInfo::kImageTypeMovie;
}

FrameRatePair MovieInformationManager::FrameRateOfImageCheck() const {
  // The pair holds the duration first and the scale second, for example {1001, 120000}. A capture
  // rate, where present, replaces the playback rate in the size checks.
  if (video_.hasCaptureRate) return FrameRatePair{video_.captureScale, video_.captureRate};
  return FrameRatePair{video_.firstSampleDuration, video_.timeScale};
}

bool MovieInformationManager::RecordedSizeMatches() const {
  // An exact match settles it. A larger file is accepted for raw movies alone, and only if the
  // surplus is one known trailing box: with 1000 bytes recorded and 1100 on disk, the box must
  // start at offset 1000 and state a size of 100.
  if (recordedFileSize_ == common_.fileSize) return true;
  if (!IsRawMovie() || common_.fileSize <= recordedFileSize_) return false;
  const std::uint64_t tail = common_.fileSize - recordedFileSize_;
  // The identifying fields take up 32 bytes, and the box must be longer than that.
  if (tail <= 32) return false;
  std::ifstream file(std::filesystem::path(path_), std::ios::binary);
  if (!file) return false;
  file.seekg(static_cast<std::streamoff>(recordedFileSize_));
  std::array<std::uint8_t, 32> box{};
  if (!file.read(reinterpret_cast<char*>(box.data()), box.size())) return false;
  // Layout checked, big-endian: size at 0, type at 4, the 16-byte id at 8, a further code at 28.
  // Requiring the size to equal the whole surplus rules out extra data after the box.
  return LoadBE32(box.data()) == tail && LoadBE32(box.data() + 4) == FourCC("uuid") &&
         std::memcmp(box.data() + 8, kTrailingBoxUuid, 16) == 0 && LoadBE32(box.data() + 28) == FourCC("QZOP");
}

bool MovieInformationManager::BrandTextMatches() const {
  // The text expected of every movie that is not raw; for raw movies the model decides.
  std::string_view expected = "TovinMP4_002";
  if (IsRawMovie()) {
    switch (EffectiveModel()) {
      case kModelB:
      case kModelH:
      case kModelJ:
      case kModelL: expected = "TovinKRX0001"; break;
      case kModelA:
      case kModelC:
      case kModelG:
      case kModelI:
      case kModelK:
      case kModelM: expected = "TovinKRX0002"; break;
      default: expected = "Unknown"; break;
    }
  }
  const std::string_view brand(reinterpret_cast<const char*>(brandText_.data()), brandText_.size());
  // The payload must be longer than the expected text: exactly these characters with nothing after
  // them fail. The view carries its own length, so the payload needs no terminator.
  return brand.size() > expected.size() && brand.substr(0, expected.size()) == expected;
}

bool MovieInformationManager::ImageCheck() const {
  const BasicVideoInfo& v = video_;
  if (!v.HasStream()) return false;
  const EModelID model = EffectiveModel();
  const auto lens = static_cast<ELensID>(common_.lensId);
  const std::uint32_t type = MovieImageType();
  const FrameRatePair rate = FrameRateOfImageCheck();
  // Raw movies are decided here by codec and size; the transfer and brand rules below do not apply
  // to them.
  if (IsRawMovie()) return v.sampleEntryType == FourCC("QRAW") && SizeAccepted(model, lens, v.width, v.height, type, rate);
  if (v.sampleEntryType != FourCC("avc1") && v.sampleEntryType != FourCC("hvc1")) return false;
  // A shared-type movie gets a second chance as an ordinary movie. That lookup goes by size alone,
  // so its frame rate is not considered.
  const bool sized = SizeAccepted(model, lens, v.width, v.height, type, rate) ||
                     (type == HLXCameraLensInfo::kImageTypeMovieShared &&
                      HasImageSize(model, lens, v.width, v.height, HLXCameraLensInfo::kImageTypeMovie));
  if (!sized) return false;
  const int transfer = GetSupportTransferKind(v);
  if (transfer == 0) return false;
  // For brand kind 1, PQ and HLG are accepted only from models with bit 30 set; other transfer
  // kinds are unaffected.
  if (v.brandKind == 1 && !HasModelBit30(model) && (transfer == kTransferKindPQ || transfer == kTransferKindHLG))
    return false;
  return true;
}

bool MovieInformationManager::AudioCheck() const {
  const std::size_t n = audio_.size();
  // Reads audio_[0] to audio_[3], so the caller must have established that there are four tracks.
  // The first must be 48 kHz mono in the given format; the rest must resemble it or have no
  // stream.
  const auto fourLike = [this](std::uint32_t entry, int bits) {
    const BasicAudioInfo& first = audio_[0];
    if (!AudioMatches(first, entry, 48000, 1, bits)) return false;
    for (std::size_t i = 1; i < 4; ++i)
      if (!AudioLike(audio_[i], first)) return false;
    return true;
  };
  if (IsRawMovie()) {
    if (n == 1) return AudioMatches(audio_[0], FourCC("twos"), 48000, 2, 16);
    return n == 4 && fourLike(FourCC("in24"), 24);
  }
  const bool bit30 = HasModelBit30(EffectiveModel());
  if (bit30 || video_.brandKind == 2) {
    if (n == 1) return AudioMatches(audio_[0], FourCC("mp4a"), 48000, 2, 16);
    if (n != 4) return false;
    // Each four-track layout belongs to its own condition: 16-bit "twos" needs model bit 30,
    // 24-bit "ipcm" needs brand kind 2. A movie meeting both conditions may use either.
    return (bit30 && fourLike(FourCC("twos"), 16)) || (video_.brandKind == 2 && fourLike(FourCC("ipcm"), 24));
  }
  return n == 1 && (AudioMatches(audio_[0], FourCC("mp4a"), 48000, 2, 16) ||
                    AudioMatches(audio_[0], FourCC("twos"), 48000, 2, 16));
}

bool MovieInformationManager::IsSupportedFile() {
  try {
    if (!common_.analyzed) {
      AddReason(1);
      return false;
    }
    // The result is not tested because each failure it reports has also been added to reasons_,
    // which decides the answer below. The checks run on after a failure so that every one of them
    // can contribute.
    CollectUnsupportReasons();
    if (analysisIncomplete_) AddReason(1);
    if (!RecordedSizeMatches()) AddReason(1);
    if (!BrandTextMatches()) AddReason(1);
    if (!ImageCheck()) AddReason(1);
    // A movie without audio tracks passes; the check applies once there is at least one.
    if (!audio_.empty() && !AudioCheck()) AddReason(1);
    return reasons_.empty();
  } catch (...) {
    // An exception from any check makes the file unsupported instead of reaching the caller.
    AddReason(1);
    return false;
  }
}

bool MovieInformationManager::CollectUnsupportReasons() {
  if (std::string_view(common_.make, strnlen(common_.make, sizeof common_.make)) != kCameraMakerName) AddReason(1);
  const EModelID model = EffectiveModel();
  // With no model the lens and settings lookups have nothing to work from, so the collection stops
  // here and their reasons are not added.
  if (model == kModelNone) {
    AddReason(1);
    return false;
  }
  const auto lens = static_cast<ELensID>(common_.lensId);
  AddLensReasons(model, lens, video_.width, video_.height,
                 static_cast<HLXCameraLensInfo::EImageType>(MovieImageType()), FrameRateOfImageCheck());
  if (settingsFlagA_ || settingsFlagB_) AddReason(1);
  // Bit 0 of this word is a reason unless the video record names one of two models together with
  // one of two lenses. Both must match: kModelN with another lens still adds the reason.
  if (FlagsWordSet(video_.hasFlagsB, video_.flagsB, kFlagsBNone, 0)) {
    const auto m = static_cast<EModelID>(video_.modelId);
    const auto l = static_cast<ELensID>(video_.lensId);
    if (!((m == kModelN || m == kModelO) && (l == kLens2 || l == kLens3))) AddReason(1);
  }
  AddSettingsValueReasons(model, lens);
  // Has its own code, 3, where the other direct additions here use 1. A value that is present but
  // 0 adds nothing.
  if (makerValue93_38_.present && makerValue93_38_.value != 0) AddReason(3);
  return reasons_.empty();
}

// ---- Stabilisation ----

std::uint32_t MovieInformationManager::FrameRate() const {
  // Gives the nominal whole rate. Durations of 1001 count as 1000, so 30000/1001 becomes 30; other
  // fractions round up, so 2997/100 is also 30. A zero duration returns 0 before the division.
  const std::uint32_t duration = video_.firstSampleDuration == 1001 ? 1000 : video_.firstSampleDuration;
  if (duration == 0) return 0;
  // In 64 bits: a time scale near 2^32 would wrap and give a rate of 0.
  return static_cast<std::uint32_t>((std::uint64_t{video_.timeScale} + duration - 1) / duration);
}

bool MovieInformationManager::IsLongerThanTenSeconds() {
  // Strictly longer: at rate 30, 300 samples answer false and 301 true. An unknown rate of 0 makes
  // the limit 0, so one sample is then enough.
  return video_.HasStream() && std::uint64_t{video_.sampleCount} > 10ull * FrameRate();
}

bool MovieInformationManager::CanStabilize(std::int32_t mode) {
  if (mode == 0 || !video_.HasStream() || common_.lensId == kLens101 || !IsLongerThanTenSeconds()) return false;
  // Any of four bits, 6 and 7 in either word, rules out use of the recorded stabilisation
  // metadata. A word holding its "none" pattern blocks nothing.
  const bool blocked = FlagsWordSet(video_.hasFlagsA, video_.flagsA, kFlagsANone, 6) ||
                       FlagsWordSet(video_.hasFlagsA, video_.flagsA, kFlagsANone, 7) ||
                       FlagsWordSet(video_.hasFlagsB, video_.flagsB, kFlagsBNone, 6) ||
                       FlagsWordSet(video_.hasFlagsB, video_.flagsB, kFlagsBNone, 7);
  const bool usable = timedMetadata_.hasStabilizationMetadata && !blocked;
  // Mode 1 is the counterpart of modes 2 and 3: it applies when the metadata is missing or
  // blocked, they apply when it is usable. A movie past the first test therefore qualifies for one
  // group, not both.
  if (mode == 1) return !usable;
  if (mode == 2 || mode == 3) return usable;
  return false;
}

std::uint32_t MovieInformationManager::HasStabilizationData(std::int32_t mode) {
  try {
    if (!CanStabilize(mode)) return 0;
    // The top bit says the mode is possible, the lowest that a matching sidecar was found:
    // 0x80000000 without one, 0x80000001 with one. Plain 0 means the mode is unavailable or the
    // lookup threw.
    return 0x80000000u + (HasStabParamSidecar(path_.c_str(), mode, video_.sampleCount) ? 1u : 0u);
  } catch (...) {
    return 0;
  }
}

std::uint32_t MovieInformationManager::HasStabilizationDataForMode1() { return HasStabilizationData(1); }

}  // namespace hlx::mediainfo
