/*
 * Makes the movies that tests read: ffmpeg encodes a synthetic pattern with optional tones, then
 * the finished file is edited to look like the maker's. MakeClip runs the edits in a fixed order:
 * brands, timed-metadata track, enabled flags, maker's box. The steps share nothing but the file
 * on disk, which each one opens anew, and they find their places by walking boxes with 32-bit
 * sizes. Edits that grow the movie box need it to be the last box of the file, so that media data
 * and chunk offsets stay valid. RunCommand and FrameHashes serve to check results through outside
 * programs.
 */
#include "tests/support/movies/MakerClips.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "libs/mediainfo/tables/CameraIdentities.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/maker/MakerBoxes.h"
#include "tests/support/tools/GeneratedClips.h"
#include "tests/support/tools/OutsideTools.h"

namespace hlx::testmovies {

namespace {

std::string EncoderArguments(const ClipShape& shape) {
  const std::string x265Quiet = " -x265-params log-level=error";
  switch (shape.kind) {
    case ClipKind::kH264WithBFrames:
      // The fixed key frame distance of 12 and scenecut=0 keep the picture content from adding key
      // frames, so their places are known from the frame number alone.
      return "-c:v libx264 -pix_fmt yuv420p -g 12 -bf 2 -x264-params keyint=12:min-keyint=12:scenecut=0";
    case ClipKind::kHevcWithBFrames:
      return "-c:v libx265 -pix_fmt yuv420p -tag:v hvc1 -x265-params log-level=error:keyint=12:min-keyint=12:"
             "scenecut=0:bframes=2";
    case ClipKind::kHevc422x10:
      return "-c:v libx265 -pix_fmt yuv422p10le -tag:v hvc1 -x265-params log-level=error:keyint=12:min-keyint=12:"
             "scenecut=0";
    case ClipKind::kH264AllIntra:
      return "-c:v libx264 -pix_fmt yuv420p -g 1 -bf 0";
  }
  // A kind without a case above names no encoder and leaves the choice to ffmpeg.
  return "";
}

// The movie header's creation time of every clip (1796120430 seconds
// since 1970).
constexpr const char* kCreationTime = "2026-12-01T10:20:30Z";

namespace tj = hlx::testjpeg;
namespace tm = hlx::testmaker;

// The stereo lens block of a 7680 x 2160 frame, scaled to the clip's.
tj::StereoLensBlock ScaledLensBlock(int width, int height) {
  tj::StereoLensBlock lens;
  // The product is formed in 64 bits and divided last, so it neither overflows nor loses the
  // fraction early: 3840 becomes 3840 * 1920 / 7680 = 960 for a clip 1920 wide. The diameter below
  // follows the width as well, so in another aspect ratio the circles scale with the width and not
  // the height.
  const auto x = [width](std::int64_t v) { return static_cast<std::int32_t>(v * width / 7680); };
  const auto y = [height](std::int64_t v) { return static_cast<std::int32_t>(v * height / 2160); };
  lens.leftCenterX = x(lens.leftCenterX);
  lens.rightCenterX = x(lens.rightCenterX);
  lens.leftCenterY = y(lens.leftCenterY);
  lens.rightCenterY = y(lens.rightCenterY);
  lens.diameter = x(lens.diameter);
  return lens;
}

// The payload of the maker's metadata box: brand text, the clip record
// (QZOP) and the Exif JPEG (QZTH/QZDA) that carries the identity, the lens
// data and the movie's maker tags.
tm::Bytes MakerPayload(const ClipShape& shape, std::uint32_t fileSize) {
  // fileSize is the only input that differs between the two calls AppendMakerBox makes; everything
  // else must come out the same length for both.
  const int width = shape.width, height = shape.height;
  tj::CameraStillOptions options;
  options.width = static_cast<std::uint32_t>(width);
  options.height = static_cast<std::uint32_t>(height);
  options.lens = ScaledLensBlock(width, height);
  if (shape.imagingLens) {
    // A quarter of the width from the centre, in the block's units: the
    // angle-of-view size below makes 1000 of them a pixel.
    options.lens.leftCenterX = width * 250;
    // For a clip 1920 wide the centres are +480000 and -480000, which is 480 pixels either side of
    // the middle. The diameter keeps its scaled value.
    options.lens.rightCenterX = -width * 250;
    options.lens.leftCenterY = options.lens.rightCenterY = 0;
  }
  options.lensNumbers = {0, 0, static_cast<std::uint32_t>(width) * 1000, static_cast<std::uint32_t>(height) * 1000,
                         shape.cameraRoll, shape.cameraPsi};
  options.thumbnail = false;
  // shape.camera is used directly as an index into the model table, so it has to be a valid one.
  // The model name and id come from the same entry and therefore agree.
  const auto& model = hlx::mediainfo::kCameraModelNames[shape.camera];
  const auto& lens = hlx::mediainfo::kCameraLensNames[0];
  tj::ExifBuilder exif = tj::CameraExif(options);
  exif.Ascii(tj::Ifd::Ifd0, 0x0110, model.name)
      .Longs(tj::Ifd::MakerNote, 0x0010, {static_cast<std::uint32_t>(model.id)})
      .Ascii(tj::Ifd::MakerNote, 0x0095, lens.name)
      .Ascii(tj::Ifd::Exif, 0xA434, lens.name);
  std::vector<std::uint32_t> movie(42, 0);
  movie[1] = 1;           // one flags word follows
  movie[2] = 0x09FFFFFF;  // the flags word
  // The rate is stored twice, as time scale and frame duration, in elements 17/18 and again in
  // 19/20. Both pairs must match the rate the video was encoded at.
  movie[17] = movie[19] = static_cast<std::uint32_t>(shape.timeScale);
  movie[18] = movie[20] = static_cast<std::uint32_t>(shape.frameDuration);
  movie[28] = fileSize;   // the recorded size of the whole file
  movie[38] = 7;
  exif.Longs(tj::Ifd::MakerNote, 0x0034, movie);
  if (shape.supportedByManager) {
    // The still camera's values with element 38 cleared: a value there is
    // a setting the information manager does not support.
    std::vector<std::uint16_t> values93(40, 0);
    values93[28] = 5;
    values93[29] = 6;
    exif.Shorts(tj::Ifd::MakerNote, 0x0093, values93);
  }
  const tm::Bytes tiff = exif.Tiff();
  // A supplied thumbnail must hold 160 x 90 RGB pixels, 43200 bytes; without one a 160 x 120
  // pattern is encoded.
  const tm::Bytes jpeg = tj::AssembleJpeg(
      shape.thumbnailRgb.empty() ? tj::EncodePatternJpeg(160, 120, 60) : tj::EncodeRgbJpeg(shape.thumbnailRgb, 160, 90, 70),
      &tiff);
  std::array<std::uint8_t, 32> id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<std::uint8_t>(0xA0 + i);
  const tm::Bytes clip = tm::Qzop({tm::Qzfb("CLIP-IDENT-0001", "", "CLIP-IDENT-0003"), tm::Qzlg(0, 0), tm::Qzlc(0, 0),
                                   tm::Qzcm("ZR-FIXTURE", "1.0.2", "AB0123456789", 0x0102, 5), tm::Qzid(id)});
  return tm::Concat({tm::Qzcv("TovinMP4_002_fixture"), clip, tm::Qzth({tm::Qzda(jpeg)})});
}

// Does no bounds check: the caller makes sure that four bytes exist at `at`.
std::uint32_t LoadBE32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Calls `visit` with the offset of each child box of [begin, end) with
// 32-bit sizes; false when a size does not fit.
template <class Visit>
bool ForEachBox(const std::vector<std::uint8_t>& file, std::size_t begin, std::size_t end, Visit visit) {
  // An empty range counts as a good walk. Sizes 0 (to the end of the file) and 1 (a 64-bit size
  // follows) are below 8 and end the walk with false. Boxes before a bad one have been visited by
  // then, so callers must look at the result before they use what `visit` found.
  for (std::size_t at = begin; at < end;) {
    if (end - at < 8) return false;
    const std::uint32_t size = LoadBE32(file, at);
    if (size < 8 || size > end - at) return false;
    visit(at, size);
    at += size;
  }
  return true;
}

// Compares the four bytes after the size field; the array's closing zero is left out. Needs 8
// readable bytes at `at`, which ForEachBox has checked before it calls `visit`.
bool HasType(const std::vector<std::uint8_t>& file, std::size_t at, const char (&type)[5]) {
  return std::equal(type, type + 4, file.begin() + static_cast<std::ptrdiff_t>(at) + 4);
}

}  // namespace

// Walks moov, trak and tkhd in three nested passes and sets one bit in place, so no size or offset
// changes. The file is written back only when every walk succeeded; a broken box leaves it as it
// was.
bool EnableEveryTrack(const std::string& path) {
  std::vector<std::uint8_t> file = tj::ReadFile(path);
  bool ok = true;
  const bool walked = ForEachBox(file, 0, file.size(), [&](std::size_t moov, std::uint32_t moovSize) {
    if (!HasType(file, moov, "moov")) return;
    ok = ok && ForEachBox(file, moov + 8, moov + moovSize, [&](std::size_t trak, std::uint32_t trakSize) {
      if (!HasType(file, trak, "trak")) return;
      ok = ok && ForEachBox(file, trak + 8, trak + trakSize, [&](std::size_t tkhd, std::uint32_t tkhdSize) {
        // Byte 11 is the low byte of the 24-bit flags, after size, type and version; hence the
        // minimum of 12 bytes.
        if (HasType(file, tkhd, "tkhd") && tkhdSize >= 12) file[tkhd + 11] |= 0x01;  // track_enabled
      });
    });
  });
  return walked && ok && tj::WriteFile(path, file);
}

// The sample is 'meta', k in big-endian and k % 5 filler bytes, so it identifies its frame and
// neighbouring samples differ in length. For k = 7 that is 10 bytes, the last two 0xA2.
std::vector<unsigned char> ClipMetadataSample(int k) {
  std::vector<unsigned char> bytes = {'m', 'e', 't', 'a', static_cast<unsigned char>(k >> 24),
                                      static_cast<unsigned char>(k >> 16), static_cast<unsigned char>(k >> 8),
                                      static_cast<unsigned char>(k)};
  bytes.insert(bytes.end(), static_cast<std::size_t>(k % 5), static_cast<unsigned char>(0xA0 + k % 5));
  return bytes;
}

bool AddTimedMetadataTrack(const std::string& path, int frames) {
  return AddTimedMetadataTrack(path, frames, 30000, 1001);
}

// Adds a track without moving existing media: the new samples take the place of the movie box,
// which shifts towards the end and grows by the track. This works only when the movie box ends the
// file; otherwise the result is false and the file is untouched.
bool AddTimedMetadataTrack(const std::string& path, int frames, int timeScale, int frameDuration) {
  if (timeScale <= 0 || frameDuration <= 0) return false;
  namespace tb = hlx::testsupport;
  std::vector<std::uint8_t> file = tj::ReadFile(path);
  std::size_t moov = 0, moovSize = 0;
  if (!ForEachBox(file, 0, file.size(), [&](std::size_t at, std::uint32_t size) {
        if (HasType(file, at, "moov")) moov = at, moovSize = size;
      }) ||
      moovSize == 0 || moov + moovSize != file.size())
    return false;
  std::size_t mvhd = 0, mvhdSize = 0;
  if (!ForEachBox(file, moov + 8, moov + moovSize, [&](std::size_t at, std::uint32_t size) {
        if (HasType(file, at, "mvhd")) mvhd = at, mvhdSize = size;
      }) ||
      mvhdSize < 108 || file[mvhd + 8] != 0)
    return false;
  const std::uint32_t movieScale = LoadBE32(file, mvhd + 20);
  const std::size_t nextIdAt = mvhd + mvhdSize - 4;  // next_track_ID ends the version 0 header
  const std::uint32_t trackId = LoadBE32(file, nextIdAt);

  // The samples, in a media data box where the movie box was.
  tb::BoxWriter data;
  data.Begin("mdat");
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint64_t> offsets;
  for (int k = 0; k < frames; ++k) {
    const std::vector<unsigned char> sample = ClipMetadataSample(k);
    // The media data box will start at the old offset of the movie box, so a sample's file offset
    // is that plus its position in the box; the first lies at moov + 8.
    offsets.push_back(moov + data.Position());
    sizes.push_back(static_cast<std::uint32_t>(sample.size()));
    data.Bytes(sample.data(), sample.size());
  }
  data.End();

  const auto count = static_cast<std::uint32_t>(frames);
  const auto scale = static_cast<std::uint32_t>(timeScale);
  const auto step = static_cast<std::uint32_t>(frameDuration);
  const std::uint64_t duration = std::uint64_t{count} * step;
  tb::BoxWriter track;
  track.Begin("trak");
  // The track header counts in the movie's time scale and the media header in the track's own. 30
  // frames of 1001 at 30000 last 30030 there, and 30030 * 1000 / 30000 = 1001 in a movie scale of
  // 1000.
  tb::WriteTkhd(track, 0, 0x000003, trackId, duration * movieScale / scale, 0, 0);
  track.Begin("mdia");
  tb::WriteMdhd(track, 0, scale, duration);
  tb::WriteHdlr(track, "meta", "Timed metadata");
  track.Begin("minf").BeginFull("nmhd", 0, 0).End();
  tb::WriteDinf(track);
  track.Begin("stbl");
  tb::WriteStsd(track, {tb::PlainSampleEntry("qzdm")});
  tb::WriteStts(track, {{count, step}});
  // One sample per chunk, which is why the chunk offset table takes one offset for each sample.
  tb::WriteStsc(track, {{1, 1, 1}});
  tb::WriteStsz(track, 0, count, sizes);
  tb::WriteStco(track, offsets, false);
  track.End().End().End().End();  // stbl, minf, mdia, trak

  // The new track took the id stored here, so the next free one is one higher.
  for (int i = 0; i < 4; ++i) file[nextIdAt + i] = static_cast<std::uint8_t>((trackId + 1) >> (24 - 8 * i));
  const std::vector<std::uint8_t>& trak = track.Data();
  const auto grown = static_cast<std::uint32_t>(moovSize + trak.size());
  for (int i = 0; i < 4; ++i) file[moov + i] = static_cast<std::uint8_t>(grown >> (24 - 8 * i));
  file.insert(file.end(), trak.begin(), trak.end());
  const std::vector<std::uint8_t>& mdat = data.Data();
  // This insertion has to come last: it shifts everything from moov on, and the patches above use
  // offsets from before the shift. The track could simply be appended because the movie box still
  // ended the file.
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(moov), mdat.begin(), mdat.end());
  return tj::WriteFile(path, file);
}

bool AppendMakerBox(const std::string& path, int width, int height) {
  ClipShape shape;
  shape.width = width;
  shape.height = height;
  return AppendMakerBox(path, shape);
}

// Builds the box twice, since it records the size of the file that contains it: once with 0 to
// learn its length, then with the true total. For a supported clip the box becomes the last child
// of the movie box, otherwise the last top-level box. A total above 32 bits is refused, as the tag
// could not hold it.
bool AppendMakerBox(const std::string& path, const ClipShape& shape) {
  if (shape.timeScale <= 0 || shape.frameDuration <= 0) return false;
  std::vector<std::uint8_t> file = tj::ReadFile(path);
  if (file.size() < 8) return false;
  std::size_t moov = 0, moovSize = 0;
  if (shape.supportedByManager &&
      (!ForEachBox(file, 0, file.size(), [&](std::size_t at, std::uint32_t size) {
         if (HasType(file, at, "moov")) moov = at, moovSize = size;
       }) ||
       moovSize == 0 || moov + moovSize != file.size()))
    return false;
  // The recorded size is a fixed-width tag value: the box is as long
  // whatever size it records.
  const std::size_t boxSize = tm::MakerUuidBox(MakerPayload(shape, 0)).size();
  const std::uint64_t total = file.size() + boxSize;
  if (total > 0xFFFFFFFFu) return false;
  const tm::Bytes box = tm::MakerUuidBox(MakerPayload(shape, static_cast<std::uint32_t>(total)));
  file.insert(file.end(), box.begin(), box.end());
  if (shape.supportedByManager) {
    // At the end of the movie box, which ends the file: no chunk moves.
    const auto grown = static_cast<std::uint32_t>(moovSize + box.size());
    for (int i = 0; i < 4; ++i) file[moov + i] = static_cast<std::uint8_t>(grown >> (24 - 8 * i));
  }
  return tj::WriteFile(path, file);
}

bool LoadMetadataCore() {
  // Runs once per process, on the first call; later calls return the same result, so a failed load
  // is not tried again.
  static const bool loaded = PNXMXKManagerDLL::InitializeMXK(u"" HLX_TEST_MOVIES_BIN_DIR "/libipTovinMXK.so");
  return loaded;
}

// Returns the standard output even when the command fails. `ok` may be null; it becomes true only
// for a normal exit with status 0, so a command ended by a signal counts as failed.
std::string RunCommand(const std::string& command, bool* ok) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (ok != nullptr) *ok = false;
    return out;
  }
  std::array<char, 4096> chunk;
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  if (ok != nullptr) *ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

bool HaveFfmpeg() { return hlx::testtools::HaveTools({"ffmpeg", "ffprobe"}); }

// Overwrites the major brand at 8 and the first compatible brand at 16 with values of equal
// length, so no box moves. A QuickTime file keeps its 'qt  ' brand; any other becomes 'mp42'.
bool MarkAsMakersFile(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  char head[20] = {};
  if (!file.read(head, sizeof head) || std::string(head + 4, 4) != "ftyp") return false;
  const bool quickTime = std::string(head + 8, 4) == "qt  ";
  // The seek is also what lets the stream change from reading to writing.
  file.seekp(8);
  file.write(quickTime ? "qt  " : "mp42", 4);
  file.seekp(16);
  file.write("QAEP", 4);
  return static_cast<bool>(file);
}

// Returns the path of the new clip, or an empty string with the reason in `error` when that is not
// null. The atomic counter gives each call its own file name within the process, also across
// threads.
std::string MakeClip(const ClipShape& shape, std::string* error) {
  if (shape.timeScale <= 0 || shape.frameDuration <= 0) {
    if (error != nullptr) *error = "the rate needs a positive time scale and frame duration";
    return {};
  }
  static std::atomic<int> counter{0};
  std::string folder;
  if (!hlx::fs::GetWorkFolder(folder)) {
    if (error != nullptr) *error = "no work folder";
    return {};
  }
  const std::string path = folder + "/clip" + std::to_string(++counter) + ".MP4";
  std::ostringstream cmd;
  using Audio = ClipShape::Audio;
  cmd << "-nostdin -v error -y -f lavfi -i testsrc2=size=" << shape.width << "x" << shape.height
      << ":rate=" << shape.timeScale << "/" << shape.frameDuration;
  const int audioTracks = shape.audio == Audio::kNone ? 0 : shape.audioTracks;
  for (int t = 0; t < audioTracks; ++t) {
    // Each track gets its own pitch, 440, 550, 660 Hz and so on, so that tracks can be told apart.
    // The video is input 0, which makes track t input t + 1 in the mapping below.
    cmd << " -f lavfi -i sine=frequency=" << (440 + 110 * t) << ":sample_rate=48000";
  }
  cmd << " -map 0:v";
  for (int t = 0; t < audioTracks; ++t) cmd << " -map " << (t + 1) << ":a";
  // A frame limit would end the whole file when the video is done, cutting
  // the sound short; with sound the length is given as a time instead.
  if (audioTracks == 0) cmd << " -frames:v " << shape.frames;
  cmd << " " << EncoderArguments(shape);
  if (audioTracks > 0) {
    // As long as the video, in whole milliseconds (integers only: no locale).
    const long long units = 1000LL * shape.frames * shape.frameDuration;
    cmd << " -t " << (units + shape.timeScale - 1) / shape.timeScale << "ms -ac " << (shape.audioTracks == 4 ? 1 : 2)
        << " -ar 48000";
    switch (shape.audio) {
      case Audio::kAAC: cmd << " -c:a aac -b:a 128k"; break;
      case Audio::kTwos: cmd << " -c:a pcm_s16be"; break;
      case Audio::kSowt: cmd << " -c:a pcm_s16le"; break;
      case Audio::kIn24: cmd << " -c:a pcm_s24le"; break;
      case Audio::kSowt8: cmd << " -c:a pcm_s8"; break;
      case Audio::kNone: break;
    }
  }
  if (shape.bt2020Hlg) {
    cmd << " -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc";
  } else {
    cmd << " -color_primaries bt709 -color_trc bt709 -colorspace bt709";
  }
  // The backslash keeps a shell from ending the command at the semicolon, which marks the time
  // code as drop frame.
  if (shape.timecode) cmd << " -timecode 01:00:00\\;00";
  cmd << " -metadata creation_time=" << kCreationTime;
  const bool pcm = shape.audio == Audio::kTwos || shape.audio == Audio::kSowt || shape.audio == Audio::kIn24 ||
                   shape.audio == Audio::kSowt8;
  // A timed-metadata track is added behind the movie box, and a supported
  // clip's maker box inside it: the movie box must then be last.
  const bool movieLast = shape.timedMetadata || shape.supportedByManager;
  // The track's time scale is set to the rate's own, so a frame lasts exactly frameDuration units.
  // With +faststart ffmpeg would move the movie box to the front, where the later edits refuse it.
  cmd << " -video_track_timescale " << shape.timeScale << (movieLast ? "" : " -movflags +faststart")
      << (pcm ? " -f mov" : " -f mp4");
  std::string output;
  if (!hlx::testtools::MakeGeneratedClip(cmd.str(), path, &output)) {
    if (error != nullptr) *error = "ffmpeg failed: " + output;
    return {};
  }
  if (!MarkAsMakersFile(path)) {
    if (error != nullptr) *error = "not an MP4: " + path;
    return {};
  }
  // Must precede the maker's box: a box appended behind the movie box would make this step fail,
  // and any growth after it would falsify the file size it records.
  if (shape.timedMetadata && !AddTimedMetadataTrack(path, shape.frames, shape.timeScale, shape.frameDuration)) {
    if (error != nullptr) *error = "cannot add the timed-metadata track: " + path;
    return {};
  }
  if (shape.makerBox && !(EnableEveryTrack(path) && AppendMakerBox(path, shape))) {
    if (error != nullptr) *error = "cannot add the maker's box: " + path;
    return {};
  }
  return path;
}

// Decodes the first video stream and returns one MD5 per frame in output order. The exit status is
// not looked at: a failed run yields the hashes printed so far, possibly none, so callers should
// check the count too. rawFormat names the input format for streams that have no container.
std::vector<std::string> FrameHashes(const std::string& path, const std::string& rawFormat,
                                     const std::string& outputOptions) {
  std::string cmd = "ffmpeg -nostdin -v error ";
  if (!rawFormat.empty()) cmd += "-f " + rawFormat + " ";
  cmd += "-i " + hlx::testtools::ShellQuoted(path) + " -map 0:v:0 ";
  if (!outputOptions.empty()) cmd += outputOptions + " ";
  cmd += "-f framemd5 - 2>/dev/null";
  std::istringstream lines(RunCommand(cmd));
  std::vector<std::string> hashes;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The hash is the last comma-separated field of a framemd5 line, padded with spaces in front;
    // lines starting with '#' are headers.
    const std::size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string hash = line.substr(comma + 1);
    while (!hash.empty() && hash.front() == ' ') hash.erase(hash.begin());
    hashes.push_back(hash);
  }
  return hashes;
}

}  // namespace hlx::testmovies
