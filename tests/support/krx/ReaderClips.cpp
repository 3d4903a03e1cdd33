/*
 * Writes complete camera clips to disk, raw movies coded here and MP4s whose pictures come from
 * ffmpeg, with metadata tracks and the maker's box. Each writer prepares its sample bytes once,
 * then describes the file as a Movie: a plan of tracks plus the bytes wanted for their samples.
 * The movie builder lays the plan out with pattern data, and BuildPatched overwrites that data
 * sample by sample. The whole file is built twice, because the Exif inside it states the file's
 * own size.
 */
#include "tests/support/krx/ReaderClips.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxDescriptor.h"
#include "libs/mediainfo/tables/CameraIdentities.h"
#include "outside/krxsdk/KrxFrameWriter.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/fisheye/FisheyeScene.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/klv/KlvWriter.h"
#include "tests/support/maker/MakerBoxes.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/tools/GeneratedClips.h"

namespace hlx::testkrx {

namespace tb = hlx::testsupport;
namespace tj = hlx::testjpeg;
namespace tm = hlx::testmaker;

namespace {

constexpr std::size_t kCameraClipModelRow = 6;

// Reads four bytes without a bounds check; callers make sure that at + 4 lies within the buffer.
std::uint32_t BE32At(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The camera's Exif: the shared identity table's first model and lens, the
// rates and the recorded size of the movie.
// A camera clip names the model whose lens 1 records raw movies of
// 4096 x 2160 (the seventh row) and carries the imaging lens block.
tj::ExifBuilder ClipExif(std::uint32_t width, std::uint32_t height, std::uint32_t timeScale,
                         std::uint32_t frameDuration, std::uint32_t recordedSize, bool cameraClip = false) {
  tj::CameraStillOptions options;
  options.width = width;
  options.height = height;
  options.thumbnail = false;
  // The lens has to be set before CameraExif, which builds the tags from these options.
  if (cameraClip) hlx::testfisheye::SetImagingLens(options);
  tj::ExifBuilder exif = tj::CameraExif(options);
  const auto& model = hlx::mediainfo::kCameraModelNames[cameraClip ? kCameraClipModelRow : 0];
  const auto& lens = hlx::mediainfo::kCameraLensNames[0];
  exif.Ascii(tj::Ifd::Ifd0, 0x0110, model.name)
      .Longs(tj::Ifd::MakerNote, 0x0010, {static_cast<std::uint32_t>(model.id)})
      .Ascii(tj::Ifd::MakerNote, 0x0095, lens.name)
      .Ascii(tj::Ifd::Exif, 0xA434, lens.name)
      .Ascii(tj::Ifd::Exif, 0x9011, "+09:00");
  std::vector<std::uint16_t> settings(80, 0);
  settings[57] = 3;
  settings[75] = 0x12;
  exif.Shorts(tj::Ifd::MakerNote, 0x0001, settings);
  std::vector<std::uint32_t> values34(42, 0);
  values34[1] = 1;
  values34[2] = 0x09FFFFFF;  // no capture flag set
  values34[17] = timeScale;
  values34[18] = frameDuration;
  values34[19] = timeScale;
  values34[20] = frameDuration;
  // This is the one value that differs between the two builds of a file. As a 32-bit element of a
  // 42-element list it takes the same room whether it is 0 or the real size.
  values34[28] = recordedSize;
  values34[38] = 7;
  exif.Longs(tj::Ifd::MakerNote, 0x0034, values34);
  if (cameraClip) {
    // The camera's values with element 38 cleared: a value there is a
    // setting the information manager does not support.
    std::vector<std::uint16_t> values93(40, 0);
    values93[28] = 5;
    values93[29] = 6;
    exif.Shorts(tj::Ifd::MakerNote, 0x0093, values93);
  }
  return exif;
}

// The time zone offset travels alone in QMT2 and the full Exif in QMT3. Only a camera clip gets a
// THMB, made from the caller's pixels or, when there are none, from the fisheye scene. Pixels
// passed in must be packed RGB24 of 160 x 90, which is 43200 bytes.
Bytes RawMakerPayload(const tj::ExifBuilder& exif, bool cameraClip = false, const Bytes& thumbnailRgb = {}) {
  tj::ExifBuilder offset;
  offset.Ascii(tj::Ifd::Exif, 0x9011, "+09:00");
  // The camera's own brand text for its raw movies.
  const char* brand = cameraClip ? "TovinKRX0002_fixture" : "TovinRAW_001_fixture";
  if (!cameraClip) return tm::Concat({tm::Qzcv(brand), tm::Qmt(2, offset.Tiff()), tm::Qmt(3, exif.Tiff())});
  // The camera's thumbnail of its two circles.
  const Bytes thumbnail =
      tj::EncodeRgbJpeg(thumbnailRgb.empty() ? hlx::testfisheye::FisheyeRgb8(160, 90) : thumbnailRgb, 160, 90, 70);
  return tm::Concat(
      {tm::Qzcv(brand), tm::Qmt(2, offset.Tiff()), tm::Qmt(3, exif.Tiff()), tm::Thmb(160, 90, thumbnail)});
}

// The width and height are those of the JPEG that carries the Exif, not of the movie.
Bytes Mp4MakerPayload(const tj::ExifBuilder& exif, std::uint32_t width, std::uint32_t height) {
  std::array<std::uint8_t, 32> id{};
  // Gives the 32 distinct bytes 0xA0 to 0xBF, so a shifted or shortened read shows up in a
  // comparison.
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(0xA0 + i);
  const Bytes qzop = tm::Qzop({tm::Qzfb("CLIP-IDENT-0001", "", "CLIP-IDENT-0003"), tm::Qzlg(0, 0), tm::Qzlc(0, 0),
                               tm::Qzcm("ZR-FIXTURE", "1.0.2", "AB0123456789", 0x0102, 5), tm::Qzid(id)});
  const Bytes tiff = exif.Tiff();
  const Bytes jpeg = tj::AssembleJpeg(tj::EncodePatternJpeg(width, height, 60), &tiff);
  return tm::Concat({tm::Qzcv("TovinMP4_002_fixture"), qzop, tm::Qzth({tm::Qzda(jpeg)})});
}

// A movie plan and the bytes its samples carry, by (track, sample).
struct Movie {
  tb::MovieSpec plan;
  std::map<std::pair<std::size_t, std::uint32_t>, Bytes> samples;
};

// Adds a track whose samples are the given bytes.
void AddTrack(Movie& movie, tb::TrackPlan track, const std::vector<Bytes>& samples, std::uint32_t frameDuration) {
  // The plan is taken by value, and its sizes and timing are rewritten from the samples, so
  // callers need not fill them in.
  track.sizes.clear();
  for (std::uint32_t s = 0; s < samples.size(); ++s) {
    track.sizes.push_back(static_cast<std::uint32_t>(samples[s].size()));
    // The key uses the track count before the push_back below, which is the index this track is
    // about to get. Pushing the track first would file its samples under the next track.
    movie.samples[{movie.plan.tracks.size(), s}] = samples[s];
  }
  // One run covers the track: every sample lasts frameDuration units of the track's time scale.
  track.timeToSample = {{static_cast<std::uint32_t>(samples.size()), frameDuration}};
  movie.plan.tracks.push_back(track);
}

// The fixture's media data holds each track's samples in turn; the wanted
// bytes replace the pattern.
Bytes BuildPatched(const Movie& movie) {
  Bytes file = tb::BuildMovie(movie.plan);
  // Walks the top-level boxes by their 32-bit sizes until the type at offset 4 is mdat. The first
  // sample starts 8 bytes on, after the size and type, so the walk relies on plain 8-byte box
  // headers.
  std::size_t at = 0;
  while (at + 8 <= file.size() && BE32At(file, at + 4) != 0x6D646174u /* mdat */) at += BE32At(file, at);
  std::size_t position = at + 8;
  for (std::size_t t = 0; t < movie.plan.tracks.size(); ++t) {
    const tb::TrackPlan& track = movie.plan.tracks[t];
    for (std::uint32_t s = 0; s < track.sizes.size(); ++s) {
      const auto wanted = movie.samples.find({t, s});
      if (wanted != movie.samples.end()) std::copy(wanted->second.begin(), wanted->second.end(), file.begin() + position);
      // The position moves on even when a sample has no wanted bytes, which keeps later samples
      // aligned. Tracks 0 and 1 with sizes {100, 80} and {40} put the second track's sample 180
      // bytes into the media data.
      position += track.sizes[s];
    }
  }
  return file;
}

// Builds twice: the recorded size is a fixed-width tag value.
template <typename MakePlan>
bool WriteTwoPass(const std::string& path, MakePlan make) {
  // The first build, with size 0, only measures. Its length equals that of the second build as
  // long as make returns the same layout for any argument, so make must not use up what it
  // captures.
  const std::size_t size = BuildPatched(make(0)).size();
  return tb::WriteFile(path, BuildPatched(make(static_cast<std::uint32_t>(size))));
}

Bytes Repeated(std::uint16_t half, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) out = tb::Concat({out, tb::BE16(half)});
  return out;
}

}  // namespace

// Yields two packets back to back: a camera-unit set with the exposure as an 8-byte fraction, then
// a user-defined set. The label item has to come first in the second one, since it tells which
// user set the following items belong to. The two repeated items hold 63 half-words, 126 bytes
// each.
Bytes FrameKlv(const FrameItems& items) {
  const Bytes cameraUnit = tb::KlvItem(0x8109, tb::Concat({tb::BE32(items.exposureNumerator), tb::BE32(items.exposureDenominator)}));
  const Bytes user = tb::Concat({tb::KlvUserLabelItem(2), tb::KlvItem(0xE21E, {items.motion[0], items.motion[1], items.motion[2]}),
                                 tb::KlvItem(0xE21F, Repeated(items.gyroHalf, 63)),
                                 tb::KlvItem(0xE220, Repeated(items.extraHalf, 63)), tb::KlvItem(0xE222, {items.itemE222}),
                                 tb::KlvItem(0xE20B, {items.itemE20B})});
  return tb::Concat({tb::KlvPacket(tb::KlvSetKey::CameraUnit, cameraUnit), tb::KlvPacket(tb::KlvSetKey::UserDefined, user)});
}

Bytes FrameDateRecord(const FrameDate& date) {
  Bytes record(24, 0);
  record[0] = 24;
  record[4] = 1;
  const bool west = date.zoneMinutes < 0;
  const int magnitude = west ? -date.zoneMinutes : date.zoneMinutes;
  // The zone is stored as sign and magnitude, with 0x40 in the minutes byte marking west. Minutes
  // stay below 60, so they cannot reach that bit. For -330 the magnitude is 330, giving 0x40 | 30
  // = 0x5E here and 5 hours in the next byte.
  record[12] = static_cast<std::uint8_t>((west ? 0x40 : 0) | (magnitude % 60));
  record[13] = static_cast<std::uint8_t>(magnitude / 60);
  // The year is little-endian: 2024 is 0x07E8 and is stored as E8 07.
  record[14] = static_cast<std::uint8_t>(date.year);
  record[15] = static_cast<std::uint8_t>(date.year >> 8);
  record[16] = date.month;
  record[17] = date.day;
  record[18] = date.hour;
  record[19] = date.minute;
  record[20] = date.second;
  return record;
}

// Codes frame k of the clip. A scene counts only when it holds exactly width x height x 3 values,
// and then it is the picture for any k. Otherwise the frame is a flat grey.
Bytes KrxFrame(const KrxClip& clip, std::uint32_t k) {
  const std::size_t words = std::size_t(clip.width) * clip.height * 3;
  if (clip.scene.size() == words) {
    const std::vector<std::uint16_t> plane =
        krx::MosaicRggb(clip.scene.data(), clip.width, clip.height, clip.black, clip.white);
    return krx::EncodeFrame(plane.data(), clip.width, clip.height, clip.coding);
  }
  // The grey levels repeat over the frames: with levels {100, 200}, frame 3 takes index 3 % 2 = 1
  // and is 200. With no levels the frame is 0.
  const std::uint16_t grey = clip.greyLevels.empty() ? 0 : clip.greyLevels[k % clip.greyLevels.size()];
  const std::vector<std::uint16_t> rgb(words, grey);
  const std::vector<std::uint16_t> plane = krx::MosaicRggb(rgb.data(), clip.width, clip.height, clip.black, clip.white);
  return krx::EncodeFrame(plane.data(), clip.width, clip.height, clip.coding);
}

KrxClip CameraKrxClip(std::uint32_t frames) {
  KrxClip clip;
  clip.cameraClip = true;
  clip.width = 4096;
  clip.height = 2160;
  clip.frames = clip.metadataSamples = frames;
  // One hour at 30 numbers a second is 108000; drop frame skips 2 numbers in 54 of the 60 minutes,
  // and 108000 - 108 = 107892.
  clip.firstTimecode = 107892;  // 01:00:00;00 at 29.97 drop frame
  clip.soundChannels = {2};
  clip.soundFormat = "twos";
  for (std::uint32_t k = 0; k < frames; ++k) {
    FrameDate date;
    // The seconds advance by one per frame so that neighbouring frames can be told apart. They run
    // from 30 to 59 and start again at frame 30, so they stay valid.
    date.second = static_cast<std::uint8_t>(30 + k % 30);
    clip.frameDates.push_back(date);
  }
  clip.scene = hlx::testfisheye::FisheyeRgb16(clip.width, clip.height);
  return clip;
}

Bytes KrxSampleEntry(const KrxClip& clip) {
  tm::Qmp1 qmp1;
  qmp1.u16 = {0, 0, 0x1234, 0};
  tm::Qraw qraw;
  qraw.width = clip.width;
  qraw.height = clip.height;
  tm::Iad1 area;
  area.image = {tm::Rect{{0, 0, clip.width, clip.height}}};
  // The levels box states the same black and white that KrxFrame passes to the mosaic, so a reader
  // can scale the samples back.
  qraw.children = {qmp1.Write(), tm::Qdi1(area.Write()), krx::LevelsBox(clip.black, clip.white, clip.bits)};
  return qraw.Write();
}

bool WriteKrxClip(const KrxClip& clip, const std::string& path) {
  std::vector<Bytes> frames, metadata;
  // A scene is the picture of every frame: it is coded once.
  const bool oneScene = clip.scene.size() == std::size_t(clip.width) * clip.height * 3;
  // Frames and metadata are made outside the lambda below, so both builds use identical bytes and
  // the costly coding is done once.
  frames.reserve(clip.frames);
  for (std::uint32_t k = 0; k < clip.frames; ++k) frames.push_back(oneScene && k > 0 ? frames.front() : KrxFrame(clip, k));
  for (std::uint32_t k = 0; k < clip.metadataSamples; ++k) {
    const Bytes klv = tb::KlvContainer2Record(13, FrameKlv(clip.items));
    // The date record goes in front of the KLV record, and only while dates last: with 2 dates and
    // 5 samples, samples 0 and 1 carry one.
    metadata.push_back(k < clip.frameDates.size() ? tb::Concat({FrameDateRecord(clip.frameDates[k]), klv}) : klv);
  }
  return WriteTwoPass(path, [&](std::uint32_t recordedSize) {
    Movie movie;
    movie.plan.majorBrand = "qrx ";
    movie.plan.compatibleBrands = {"qrx "};
    tb::TrackPlan video;
    video.trackId = 1;
    video.timeScale = clip.timeScale;
    video.width = clip.width;
    video.height = clip.height;
    video.sampleEntries = {KrxSampleEntry(clip)};
    AddTrack(movie, video, frames, clip.frameDuration);
    if (clip.metadataTrack) {
      tb::TrackPlan meta;
      meta.handler = "meta";
      meta.trackId = 2;
      meta.timeScale = clip.timeScale;
      meta.sampleEntries = {tb::PlainSampleEntry("QTMD")};
      AddTrack(movie, meta, metadata, clip.frameDuration);
    }
    // Starts at 3 even without a metadata track, so the later track ids do not depend on that
    // option.
    std::uint32_t nextId = 3;
    if (clip.firstTimecode) {
      tb::TrackPlan tc;
      tc.handler = "tmcd";
      tc.trackId = nextId++;
      tc.timeScale = clip.timeScale;
      tc.sampleEntries = {tb::TimecodeSampleEntry(1, clip.timeScale, clip.frameDuration, 30)};
      // The timecode track has a single sample, the first frame number, lasting as long as the
      // whole clip.
      AddTrack(movie, tc, {tb::BE32(*clip.firstTimecode)}, clip.frames * clip.frameDuration);
    }
    // Sound last: its constant-size samples are not patched.
    const std::uint64_t soundFrames =
        (std::uint64_t{clip.frames} * clip.frameDuration * 48000 + clip.timeScale - 1) / clip.timeScale;
    // The sound length is rounded up so that it covers the last picture. One frame of 1001 at time
    // scale 30000 needs 1601.6 sound frames and gets 1602. Each entry in soundChannels makes its
    // own track.
    for (const std::uint16_t channels : clip.soundChannels) {
      tb::TrackPlan sound;
      sound.handler = "soun";
      sound.trackId = nextId++;
      sound.timeScale = 48000;
      sound.sampleEntries = {tb::SoundSampleEntry(clip.soundFormat, 0, channels, clip.soundBits, 48000)};
      // The size of one sound frame over its channels: 16 bits and 2 channels give 4 bytes.
      sound.constantSize = clip.soundBits / 8u * channels;
      sound.constantCount = static_cast<std::uint32_t>(soundFrames);
      sound.samplesPerChunk = 1024;
      movie.plan.tracks.push_back(sound);
    }
    movie.plan.moovExtra = tm::MakerUuidBox(RawMakerPayload(
        ClipExif(clip.width, clip.height, clip.timeScale, clip.frameDuration, recordedSize, clip.cameraClip),
        clip.cameraClip, clip.thumbnailRgb));
    return movie;
  });
}

namespace {

// The sample entry and samples of the video track of an ffmpeg file.
bool ReadEncodedStream(const std::string& path, Bytes& entry, std::vector<Bytes>& samples) {
  const Bytes file = tj::ReadFile(path);
  // Searches for the first stsd type bytes instead of walking the box tree. The first entry lies
  // 12 bytes after them, past the type itself, the version and flags, and the entry count. The
  // loop bound keeps the size read inside the file.
  for (std::size_t i = 4; i + 24 < file.size() && entry.empty(); ++i) {
    if (file[i] != 's' || file[i + 1] != 't' || file[i + 2] != 's' || file[i + 3] != 'd') continue;
    const std::size_t at = i + 12;
    const std::uint32_t size = BE32At(file, at);
    // A visual sample entry has 86 bytes of fixed fields with its box header, so a smaller size
    // cannot be one.
    if (size < 86 || at + size > file.size()) return false;
    entry.assign(file.begin() + at, file.begin() + at + size);
  }
  if (entry.empty()) return false;
  YbxLocationList locations;
  YbxLocation location;
  const std::u16string wide = std::filesystem::path(path).u16string();
  YbxCellSetText16(wide.data(), true, static_cast<std::uint32_t>(wide.size()), location.value.Cell());
  locations.Append(location);
  VppStreamInfo streams;
  if (!streams.Open(locations) || streams.GetStreamCount() == 0) return false;
  std::unique_ptr<YbxMediaDataHandler> handler(streams.CreateMediaDataHandler(0, true));
  if (!handler) return false;
  const std::uint32_t largest = handler->GetLargestRecordSize();
  for (std::uint64_t s = 0; s < handler->GetSampleCount(); ++s) {
    // The buffer has room for the largest record and is cut to the bytes actually read, as the
    // sample sizes of the new track come from these vectors.
    Bytes sample(largest);
    std::uint32_t read = 0;
    if (!handler->ReadSamples(s, 1, sample.data(), static_cast<std::int32_t>(largest), &read)) return false;
    sample.resize(read);
    samples.push_back(std::move(sample));
  }
  return !samples.empty();
}

}  // namespace

// Encodes a test pattern, reads its stream back and packs it into a new movie with the metadata
// track and maker's box. The error text is set when encoding or reading back fails; a failed write
// of the final file just returns false.
bool WriteMp4Clip(const Mp4Clip& clip, const std::string& path, std::string* error) {
  const std::string encoded =
      (std::filesystem::temp_directory_path() / ("stabreader_h264_" + std::to_string(::getpid()) + ".mp4")).string();
  // The ultrafast preset codes no B-frames, so decoding order is display order and the rebuilt
  // track needs no composition offsets.
  const std::string arguments = "-v error -y -f lavfi -i testsrc=size=" + std::to_string(clip.width) + "x" +
                                std::to_string(clip.height) + ":rate=30000/1001 -frames:v " +
                                std::to_string(clip.frames) +
                                " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -color_primaries bt709 "
                                "-color_trc bt709 -colorspace bt709";
  if (!hlx::testtools::MakeGeneratedClip(arguments, encoded)) {
    if (error) *error = "ffmpeg could not encode the H.264 stream";
    return false;
  }
  // The container parser opens files of the maker's brands only.
  Bytes entry;
  std::vector<Bytes> frames;
  // The file must be marked before it is read, and the && keeps that order.
  const bool read = hlx::testmovies::MarkAsMakersFile(encoded) && ReadEncodedStream(encoded, entry, frames);
  // The samples are in memory by now, so the temporary file goes whether or not the reading
  // worked.
  std::filesystem::remove(encoded);
  if (!read || frames.size() != clip.frames) {
    if (error) *error = "the encoded stream could not be read back";
    return false;
  }
  std::vector<Bytes> metadata;
  for (std::uint32_t k = 0; k < clip.metadataSamples; ++k)
    metadata.push_back(tb::KlvContainer1Record(2, FrameKlv(clip.items)));
  return WriteTwoPass(path, [&](std::uint32_t recordedSize) {
    Movie movie;
    movie.plan.majorBrand = clip.majorBrand;
    movie.plan.compatibleBrands = {"isom", "QAEP", clip.majorBrand};
    tb::TrackPlan video;
    video.trackId = 1;
    video.timeScale = 30000;
    video.width = clip.width;
    video.height = clip.height;
    // The encoder's sample entry is taken over whole, because it holds the decoder configuration
    // the copied frames need.
    video.sampleEntries = {entry};
    // 1001 units at time scale 30000 match the 30000/1001 rate given to ffmpeg.
    AddTrack(movie, video, frames, 1001);
    tb::TrackPlan meta;
    meta.handler = "meta";
    meta.trackId = 2;
    meta.timeScale = 30000;
    meta.sampleEntries = {tb::PlainSampleEntry("qzdm")};
    AddTrack(movie, meta, metadata, 1001);
    movie.plan.moovExtra =
        tm::MakerUuidBox(Mp4MakerPayload(ClipExif(clip.width, clip.height, 30000, 1001, recordedSize), 160, 120));
    return movie;
  });
}

}  // namespace hlx::testkrx
