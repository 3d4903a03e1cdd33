/*
 * Builds the test clips in memory and writes them out. WriteClip turns a ClipPlan either into a
 * patterned JPEG with the maker's Exif or into a movie: MakerPayload packs the identity and
 * settings tags, MoviePlan lays out the tracks, and PatchSamples then overwrites the samples whose
 * content matters. MoviePlan keys those bytes by track position, and PatchSamples relies on the
 * same order to find them. A movie is built twice, because its tags record the size of the
 * finished file. EncodedVideoEntry runs ffmpeg for real codec configurations and keeps the results
 * for the life of the process.
 */
#include "libs/mediainfo/manager/tests/ClipFixtures.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "libs/mediainfo/tables/CameraIdentities.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/klv/KlvWriter.h"
#include "tests/support/maker/MakerBoxes.h"
#include "tests/support/tools/GeneratedClips.h"
#include "tests/support/tools/OutsideTools.h"

namespace mi_clips {

namespace tb = hlx::testsupport;
namespace tj = hlx::testjpeg;
namespace tm = hlx::testmaker;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::uint32_t BE32At(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Overwrites four existing bytes in place, highest first, whereas PutLE32 appends, lowest first:
// 32 goes in there as 20 00 00 00.
void PutBE32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

void PutLE32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

const char* ModelName(EModelID model) {
  for (const auto& row : hlx::mediainfo::kCameraModelNames)
    if (row.id == model) return row.name;
  return "Unknown Body";
}

const char* LensName(ELensID lens) {
  for (const auto& row : hlx::mediainfo::kCameraLensNames)
    if (row.id == lens) return row.name;
  return "Unknown Lens";
}

// The camera's Exif: identity from the shared table, the movie's maker
// tags (rates, the flags word, the recorded size, the gamma tag).
tj::ExifBuilder ClipExif(const ClipPlan& plan, std::uint32_t recordedSize) {
  tj::CameraStillOptions options;
  options.width = plan.width;
  options.height = plan.height;
  options.lensBlock = plan.lensBlock;
  options.colorSpace = plan.colorSpace;
  options.thumbnail = plan.kind == ClipKind::Jpeg;
  tj::ExifBuilder exif = tj::CameraExif(options);
  exif.Ascii(tj::Ifd::Ifd0, 0x0110, ModelName(plan.model))
      .Longs(tj::Ifd::MakerNote, 0x0010, {plan.model})
      .Ascii(tj::Ifd::MakerNote, 0x0095, LensName(plan.lens))
      .Ascii(tj::Ifd::Exif, 0xA434, LensName(plan.lens))
      .Ascii(tj::Ifd::Exif, 0x9011, plan.timeZoneText);
  if (plan.qmtPadding != 0) exif.Undefined(tj::Ifd::MakerNote, 0x4F00, Bytes(plan.qmtPadding, 0x5A));
  std::vector<std::uint16_t> settings(80, 0);
  settings[53] = plan.setting53;
  settings[57] = plan.settings57;
  settings[75] = 0x12;
  exif.Shorts(tj::Ifd::MakerNote, 0x0001, settings);
  std::vector<std::uint16_t> values93(40, 0);
  values93[28] = 5;
  values93[29] = 6;
  exif.Shorts(tj::Ifd::MakerNote, 0x0093, values93);
  // Stills stop here, so the plan's flags word, rates, preset and gamma fields have no effect on
  // them.
  if (plan.kind == ClipKind::Jpeg) return exif;

  std::vector<std::uint32_t> values34(42, 0);
  values34[1] = 1;  // one flags word follows
  values34[2] = plan.flagsWord;
  values34[17] = plan.timeScale;
  values34[18] = plan.frameDuration;
  values34[19] = plan.timeScale;
  values34[20] = plan.frameDuration;
  // Takes 32 bits whatever the size is, so filling it in on the second build leaves the file's
  // length unchanged.
  values34[28] = recordedSize;
  values34[38] = 7;
  exif.Longs(tj::Ifd::MakerNote, 0x0034, values34);
  if (!plan.presetTag.empty()) exif.Shorts(tj::Ifd::MakerNote, 0x00A0, plan.presetTag);
  if (!plan.userPresetName.empty()) exif.Ascii(tj::Ifd::MakerNote, 0x4010, plan.userPresetName);
  // The code sits at index 1 and the variant at index 7. Without a gamma code the whole tag is
  // left out, and the variant with it.
  if (plan.gammaCode) exif.Longs(tj::Ifd::MakerNote, 0x4032, {0, *plan.gammaCode, 0, 0, 0, 0, 0, plan.gammaVariant});
  return exif;
}

Bytes Jpeg(const tj::ExifBuilder& exif, std::uint32_t width, std::uint32_t height) {
  const Bytes tiff = exif.Tiff();
  return tj::AssembleJpeg(tj::EncodePatternJpeg(width, height, 60), &tiff);
}

// Puts a camera unit packet and a user-defined packet in a row. The flag changes nothing but the
// 0xE21E item, and the matrix test expects hasStabilizationMetadata to follow it, while
// acquisition metadata must be found either way.
Bytes KlvStream(bool stabilizationItems) {
  using namespace hlx::testsupport;
  Bytes halves;
  for (int i = 0; i < 63; ++i) halves = Concat({halves, BE16(0x3C00)});
  const Bytes cameraUnit = KlvItem(0x8109, Concat({BE32(1), BE32(2)}));
  Bytes user = Concat({KlvUserLabelItem(2), KlvItem(0xE21F, halves), KlvItem(0xE220, halves), KlvItem(0xE222, {1}),
                       KlvItem(0xE20B, {1})});
  if (stabilizationItems) user = Concat({user, KlvItem(0xE21E, {16, 2, 0})});
  return Concat({KlvPacket(KlvSetKey::CameraUnit, cameraUnit), KlvPacket(KlvSetKey::UserDefined, user)});
}

// MP4 and raw clips wrap the same KLV stream in different containers. A raw sample may start with
// a 32-byte state record: 4 bytes of length, 4 of type and a 24-byte body, so body[21] is byte 8 +
// 21 = 29.
Bytes TimedMetadataSample(const ClipPlan& plan) {
  const Bytes klv = KlvStream(plan.stabilizationItems);
  if (plan.kind == ClipKind::Mp4) return tb::KlvContainer1Record(2, klv);
  Bytes sample;
  if (plan.stateRecord) {
    PutLE32(sample, 32);
    PutLE32(sample, 0x04000007);
    Bytes body(24, 0);
    body[21] = 0x11;  // bytes 29, 30 and 31 of the record
    body[22] = 0x22;
    body[23] = 0x33;
    sample.insert(sample.end(), body.begin(), body.end());
  }
  const Bytes record = tb::KlvContainer2Record(13, klv);
  sample.insert(sample.end(), record.begin(), record.end());
  return sample;
}

Bytes BE32Bytes(std::uint32_t v) { return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }

// The plan of the movie and the bytes that its samples must carry.
struct Movie {
  tb::MovieSpec plan;
  // The track number is the position in plan.tracks, counted from 0, and not the trackId, which
  // starts at 1. Samples without an entry here keep their pattern.
  std::map<std::pair<std::size_t, std::uint32_t>, Bytes> sampleBytes;  // (track, sample) -> bytes
};

Movie MoviePlan(const ClipPlan& plan, const Bytes& makerPayload) {
  Movie movie;
  tb::MovieSpec& m = movie.plan;
  const bool raw = plan.kind == ClipKind::Krx;
  m.majorBrand = raw ? "qrx " : plan.majorBrand;
  m.compatibleBrands = raw ? std::vector<std::string>{"qrx "} : std::vector<std::string>{"isom", "QAEP", plan.majorBrand};
  std::uint32_t id = 1;

  tb::TrackPlan video;
  video.trackId = id++;
  video.timeScale = plan.timeScale;
  video.width = plan.width;
  video.height = plan.height;
  if (raw) {
    tm::Qmp1 qmp1;
    qmp1.u16 = {0, 0, 0x1234, 0};
    tm::Qraw qraw;
    qraw.width = plan.width;
    qraw.height = plan.height;
    tm::Iad1 area;
    area.image = {tm::Rect{{0, 0, plan.width, plan.height}}};
    qraw.children = {qmp1.Write(), tm::Qdi1(area.Write())};
    video.sampleEntries = {qraw.Write()};
  } else {
    video.sampleEntries = {EncodedVideoEntry(plan.stream, plan.width, plan.height)};
  }
  video.sizes.assign(plan.frames, 64);
  video.timeToSample = {{plan.frames, plan.frameDuration}};
  m.tracks.push_back(video);
  if (plan.extraVideoWidth != 0) {
    tb::TrackPlan second = video;
    second.trackId = id++;
    second.width = plan.extraVideoWidth;
    second.sampleEntries = {EncodedVideoEntry(plan.stream, plan.extraVideoWidth, plan.height)};
    // One sample more than the first track, so a reader's choice of track shows in the sample
    // count as well as in the width: 13 against 12 for the default plan.
    second.sizes.assign(plan.frames + 1, 64);
    second.timeToSample = {{plan.frames + 1, plan.frameDuration}};
    m.tracks.push_back(second);
  }

  for (const AudioTrack& a : plan.audio) {
    tb::TrackPlan sound;
    sound.handler = "soun";
    sound.trackId = id++;
    sound.timeScale = a.rate;
    Bytes entry = tb::SoundSampleEntry(a.format, 0, a.channels, a.bits, a.rate);
    if (a.pcmConfig) {
      const Bytes pcmC = {0, 0, 0, 14, 'p', 'c', 'm', 'C', 0, 0, 0, 0, 1, static_cast<std::uint8_t>(a.bits)};
      entry.insert(entry.end(), pcmC.begin(), pcmC.end());
      // The entry's own size field was written before the 14-byte pcmC box was added, so it must
      // be raised, or a parser would end the entry before that box.
      PutBE32(entry, 0, static_cast<std::uint32_t>(entry.size()));
    }
    sound.sampleEntries = {entry};
    sound.sizes = {256, 256};
    sound.timeToSample = {{2, 1024}};
    m.tracks.push_back(sound);
  }
  if (plan.timecode) {
    tb::TrackPlan tc;
    tc.handler = "tmcd";
    tc.trackId = id++;
    tc.timeScale = plan.timeScale;
    const bool drop = plan.frameDuration == 1001;
    // Rounds up to the nominal rate: (30000 + 1001 - 1) / 1001 = 30 for 29.97, and 25999 / 1000 =
    // 25 for an exact 25.
    const auto fps = static_cast<std::uint8_t>((plan.timeScale + plan.frameDuration - 1) / plan.frameDuration);
    tc.sampleEntries = {tb::TimecodeSampleEntry(drop ? 1 : 0, plan.timeScale, plan.frameDuration, fps)};
    if (plan.continuousTimecode) {
      tc.sizes = {4};
      // The track shares the video's time scale, so one sample of 150 x 1001 units spans a clip of
      // 150 frames.
      tc.timeToSample = {{1, plan.frames * plan.frameDuration}};
      // The key is taken before the track is pushed, when tracks.size() is the index the track is
      // about to get. One hour is 108000 nominal frames, less 2 for each of the 54 minutes that
      // skip numbers, which gives 107892.
      movie.sampleBytes[{m.tracks.size(), 0}] = BE32Bytes(107892);  // 01:00:00;00 at 29.97 DF
    } else {
      tc.sizes = {4, 4};
      tc.timeToSample = {{2, plan.frameDuration}};
      movie.sampleBytes[{m.tracks.size(), 0}] = BE32Bytes(1800);  // 00:01:00;02 at 29.97 DF
      // 1811 plus the 2 skipped numbers is 1813 = 60 x 30 + 13, so this is 00:01:00;13.
      movie.sampleBytes[{m.tracks.size(), 1}] = BE32Bytes(1811);
    }
    m.tracks.push_back(tc);
  }
  if (plan.timedMetadata) {
    tb::TrackPlan meta;
    meta.handler = "meta";
    meta.trackId = id++;
    meta.timeScale = plan.timeScale;
    meta.sampleEntries = {tb::PlainSampleEntry(raw ? "QTMD" : "qzdm")};
    const Bytes sample = TimedMetadataSample(plan);
    meta.sizes = {static_cast<std::uint32_t>(sample.size())};
    meta.timeToSample = {{1, plan.frameDuration}};
    movie.sampleBytes[{m.tracks.size(), 0}] = sample;
    m.tracks.push_back(meta);
  }
  m.moovExtra = tm::MakerUuidBox(makerPayload);
  return movie;
}

// Writes the wanted bytes over the pattern of the samples that need them;
// the fixture's media data holds each track's samples in turn.
void PatchSamples(const Movie& movie, Bytes& file) {
  std::size_t at = 0;
  while (at + 8 <= file.size() && BE32At(file, at + 4) != 0x6D646174u /* mdat */) at += BE32At(file, at);
  std::size_t position = at + 8;
  for (std::size_t t = 0; t < movie.plan.tracks.size(); ++t) {
    const tb::TrackPlan& track = movie.plan.tracks[t];
    for (std::uint32_t s = 0; s < track.sizes.size(); ++s) {
      const auto wanted = movie.sampleBytes.find({t, s});
      if (wanted != movie.sampleBytes.end()) std::copy(wanted->second.begin(), wanted->second.end(), file.begin() + position);
      // The position moves on for patched and unpatched samples alike. With the default MP4 plan
      // the timecode starts 12 x 64 + 2 x 256 = 1280 bytes into the media data.
      position += track.sizes[s];
    }
  }
}

// Raw movies carry the Exif as TIFF blocks in QMT boxes, with the time zone also in a block of its
// own. MP4 movies carry it only inside the thumbnail JPEG, so without a thumbnail the model, lens
// and recorded size tags are absent too.
Bytes MakerPayload(const ClipPlan& plan, std::uint32_t recordedSize) {
  const tj::ExifBuilder exif = ClipExif(plan, recordedSize);
  if (plan.kind == ClipKind::Krx) {
    tj::ExifBuilder offset;
    offset.Ascii(tj::Ifd::Exif, 0x9011, plan.timeZoneText);
    return tm::Concat({tm::Qzcv(plan.brandText), tm::Qmt(2, offset.Tiff()), tm::Qmt(3, exif.Tiff())});
  }
  std::array<std::uint8_t, 32> id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(0xA0 + i);
  const Bytes qzop = tm::Qzop({tm::Qzfb("CLIP-IDENT-0001", "", "CLIP-IDENT-0003"), tm::Qzlg(0, 0), tm::Qzlc(0, 0),
                               tm::Qzcm("ZR-FIXTURE", "1.0.2", plan.qzcmSerial, 0x0102, 5), tm::Qzid(id)});
  if (!plan.thumbnail) return tm::Concat({tm::Qzcv(plan.brandText), qzop});
  return tm::Concat({tm::Qzcv(plan.brandText), qzop, tm::Qzth({tm::Qzda(Jpeg(exif, 160, 120))})});
}

}  // namespace

bool HaveFfmpeg() { return hlx::testtools::HaveTool("ffmpeg"); }

std::vector<std::uint8_t> EncodedVideoEntry(const std::string& stream, std::uint16_t width, std::uint16_t height) {
  static std::map<std::string, Bytes> cache;
  // operator[] creates an empty slot, and the failure paths return without filling it, so a failed
  // encode is tried again on the next call.
  Bytes& entry = cache[stream];
  if (entry.empty()) {
    std::string codec;
    if (stream == "avc1") {
      codec = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709";
    } else if (stream == "hvc1") {
      codec = "-c:v libx265 -preset ultrafast -x265-params log-level=none -pix_fmt yuv420p -tag:v hvc1";
    } else {
      codec = "-c:v libx265 -preset ultrafast -x265-params log-level=none -pix_fmt yuv422p10le -tag:v hvc1 "
              "-color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc";
    }
    const std::string path = std::filesystem::temp_directory_path() /
                             ("mi_entry_" + std::to_string(::getpid()) + "_" + stream + ".mp4");
    if (!hlx::testtools::MakeGeneratedClip("-v error -y -f lavfi -i testsrc=size=64x64:rate=25 -frames:v 1 " + codec, path)) {
      return {};
    }
    const Bytes file = ReadAll(path);
    std::filesystem::remove(path);
    // The first entry of the stsd box: after its header, version and count.
    for (std::size_t i = 4; i + 24 < file.size(); ++i) {
      if (file[i] != 's' || file[i + 1] != 't' || file[i + 2] != 's' || file[i + 3] != 'd') continue;
      // The match is at the type field, so 4 bytes of type, 4 of version and flags and 4 of entry
      // count come before the first entry.
      const std::size_t at = i + 12;
      const std::uint32_t size = BE32At(file, at);
      if (size < 86 || at + size > file.size()) return {};
      entry.assign(file.begin() + at, file.begin() + at + size);
      break;
    }
  }
  // Only the copy is changed, so one encode serves all sizes. Width and height sit at bytes 32 to
  // 35, big-endian: 3840 becomes 0F 00. The codec configuration behind them still describes the
  // 64x64 picture.
  Bytes sized = entry;
  if (sized.size() >= 36) {
    sized[32] = static_cast<std::uint8_t>(width >> 8);
    sized[33] = static_cast<std::uint8_t>(width);
    sized[34] = static_cast<std::uint8_t>(height >> 8);
    sized[35] = static_cast<std::uint8_t>(height);
  }
  return sized;
}

bool WriteClip(const ClipPlan& plan, const std::string& path) {
  if (plan.kind == ClipKind::Jpeg) return tj::WriteFile(path, Jpeg(ClipExif(plan, 0), plan.width, plan.height));
  // Stops before MoviePlan would put an empty entry into the video track.
  if (plan.kind == ClipKind::Mp4 && EncodedVideoEntry(plan.stream, plan.width, plan.height).empty()) return false;
  // The recorded size is a fixed-width tag value, so a first build tells
  // the size that the second one records.
  Movie first = MoviePlan(plan, MakerPayload(plan, 0));
  const std::size_t size = tb::BuildMovie(first.plan).size();
  Movie movie = MoviePlan(plan, MakerPayload(plan, plan.recordedSizeOverride.value_or(static_cast<std::uint32_t>(size))));
  Bytes file = tb::BuildMovie(movie.plan);
  // The first build needs no patching, because patching replaces bytes in place and cannot change
  // the size.
  PatchSamples(movie, file);
  file.insert(file.end(), plan.trailer.begin(), plan.trailer.end());
  return tb::WriteFile(path, file);
}

}  // namespace mi_clips
