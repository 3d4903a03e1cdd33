#pragma once
// Clips of the maker for the movie kit's tests, encoded at test time by
// Debian's ffmpeg, marked with the maker's brands so the container parser
// opens them, and closed by the maker's metadata box (a camera of the
// shared identity table, its lens and a lens block that fits the frame) so
// the information manager analyses them. The time scale reads 30000 with
// 1001 per frame unless the shape asks for another rate.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hlx::testmovies {

enum class ClipKind {
  kH264WithBFrames,    // 8-bit 4:2:0, GOP 12, two B-frames
  kHevcWithBFrames,    // 8-bit 4:2:0, GOP 12, B-frames
  kHevc422x10,         // 10-bit 4:2:2, GOP 12
  kH264AllIntra,       // every frame a key frame (no sync-sample table)
};

struct ClipShape {
  ClipKind kind = ClipKind::kH264WithBFrames;
  int width = 128;
  int height = 64;
  int frames = 30;
  bool bt2020Hlg = false;  // colour tags bt2020 / HLG instead of bt709
  bool timecode = false;   // a time-code track starting 01:00:00;00 (drop frame)
  // Sound: none, AAC at 48 kHz stereo, or PCM stored as 'twos' (16-bit
  // big-endian), 'sowt' (16-bit little-endian) or 'in24' (24-bit); PCM
  // clips are QuickTime files.
  enum class Audio { kNone, kAAC, kTwos, kSowt, kIn24, kSowt8 } audio = Audio::kNone;
  int audioTracks = 1;     // 4: four mono tracks instead of one stereo track
  bool makerBox = true;    // false: the file as ffmpeg wrote it (brands only, some tracks disabled)
  // A timed-metadata track ('meta') of one sample per frame, sample k
  // holding ClipMetadataSample(k).
  bool timedMetadata = false;
  // The rate: timeScale units a second, frameDuration units a frame (the
  // video track's time scale, the timed-metadata track's and the rates of
  // the maker's box). A low rate makes a clip of more than ten seconds out
  // of few frames.
  int timeScale = 30000;
  int frameDuration = 1001;
  // A clip the information manager supports: the maker's box at the end of
  // the movie box (written last), where the container parser reads the
  // clip's own metadata (brand text, maker tags, recorded size), and the
  // maker value 0x0093[38] 0. Otherwise the box follows the last box and
  // the value is the still camera's 1, as the movie kit's clips have them.
  bool supportedByManager = false;
  // The lens block of a pair of eyes a lens model can image through: the
  // circle centres, which the block gives from the sensor's centre, a
  // quarter of the frame either side of it (the left eye on the right
  // half) at its height. Otherwise the centres are the fixed test values
  // scaled to the frame, as the parsers' tests read them.
  bool imagingLens = false;
  // The picture of the maker's thumbnail, 160 x 90 RGB rows packed; empty:
  // a 160 x 120 test pattern.
  std::vector<unsigned char> thumbnailRgb;
  // The camera's attitude the lens number list records (elements 4 and 5,
  // tenths of a degree): roll and tilt. A level camera records 0 and 0, so a
  // clip whose picture is level carries no attitude unless a test asks.
  std::uint32_t cameraRoll = 0;
  std::uint32_t cameraPsi = 0;
  // The camera the maker's box names: an index into the model name table
  // (0: model A).
  std::size_t camera = 0;
};

// The bytes of the clip's timed-metadata sample k ("meta", k big-endian,
// then k % 5 bytes more, so the sizes differ).
std::vector<unsigned char> ClipMetadataSample(int k);

// Seconds since 1970 of the creation time every clip's movie header holds.
inline constexpr long long kClipCreationTime = 1796120430;

// Makes the clip in the private work folder; its path, or an empty string
// with the reason in `error` when ffmpeg is missing or fails.
std::string MakeClip(const ClipShape& shape, std::string* error);

// Rewrites the file type box of an ffmpeg file to the maker's brands
// (major 'mp42', the maker's compatible brand). False when the file does
// not start with a file type box.
bool MarkAsMakersFile(const std::string& path);

// Marks every track of the file enabled, as the maker's cameras write
// them (ffmpeg enables one track of each kind; the parser counts enabled
// tracks only). False when the boxes cannot be walked.
bool EnableEveryTrack(const std::string& path);

// Adds the timed-metadata track of `frames` samples to a file whose movie
// box is its last box: the samples in a media data box before it, the
// track at its end. False when the boxes cannot be walked.
bool AddTimedMetadataTrack(const std::string& path, int frames);
// The same at timeScale / frameDuration frames a second.
bool AddTimedMetadataTrack(const std::string& path, int frames, int timeScale, int frameDuration);

// Appends the maker's metadata box to the file: its Exif names the model
// and lens of the shared identity table's first rows, a lens block scaled
// to width x height, the rates 30000/1001 and the file's final size. False
// when the file cannot be read or written.
bool AppendMakerBox(const std::string& path, int width, int height);
// The same for a clip of that shape: its size, rate and lens block and,
// for a clip supportedByManager, its maker values with the box inside the
// movie box, which must then be the file's last box.
bool AppendMakerBox(const std::string& path, const ClipShape& shape);

// Loads the metadata core the information manager reads the maker's box
// through, from the binaries' folder; true once it is loaded.
bool LoadMetadataCore();

// True when ffmpeg and ffprobe can be run.
bool HaveFfmpeg();

// Runs a command line (fixed arguments, quoted paths) and returns what it
// wrote to its standard output; `ok` tells whether it exited with 0.
std::string RunCommand(const std::string& command, bool* ok = nullptr);

// The MD5 column of `ffmpeg -f framemd5` of the file's first video stream,
// or of a raw stream given its format ("h264", "hevc"); `outputOptions`
// (fixed words, e.g. "-pix_fmt nv12" or "-c:v v210") choose the form of
// the pictures hashed.
std::vector<std::string> FrameHashes(const std::string& path, const std::string& rawFormat = "",
                                     const std::string& outputOptions = "");

}  // namespace hlx::testmovies
