#pragma once
// Helpers of the multiplexer tests: a walk over the boxes of a written file,
// big-endian reads, video tracks made from elementary streams of Debian's
// ffmpeg, the audio and timecode writers fed with test signals, and the
// ffprobe and framemd5 readers.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libs/mp4mux/tracks/HLXAudioTrackWriter.h"
#include "libs/mp4mux/tracks/HLXTimecodeTrackWriter.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"
#include "libs/mp4mux/tracks/tests/TrackTestSupport.h"
#include "platform/text/Text.h"

namespace mux_test {

using tracks_test::HaveTool;
using tracks_test::ReadWholeFile;
using tracks_test::Run;
using tracks_test::TempDir;
using tracks_test::WriteWholeFile;

inline uint32_t U32(const std::vector<uint8_t>& b, uint64_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
inline uint64_t U64(const std::vector<uint8_t>& b, uint64_t at) { return uint64_t{U32(b, at)} << 32 | U32(b, at + 4); }

// One box of a file: its path of types ("moov/trak/mdia"), where it starts
// and its size.
struct FileBox {
  std::string path;
  uint64_t offset;
  uint64_t size;
};

// Every box of the file down to the sample entries' children. `exact` stays
// true only when every box's children fill it to the byte and the top-level
// boxes fill the file.
std::vector<FileBox> WalkBoxes(const std::vector<uint8_t>& file, bool& exact);
// The boxes whose path ends with `suffix`.
std::vector<FileBox> Find(const std::vector<FileBox>& boxes, const std::string& suffix);

// A video track made from an elementary stream: the access units of the
// stream parked in a temporary file of the writers' work folder, with the
// records a video writer would have kept.
class FixtureVideoTrack : public HLXVideoTrackReaderWriter {
 public:
  // From ffmpeg's MP4 (decode order, pts, sync flags) and its Annex B copy
  // (split at access unit delimiters). False when a step fails.
  bool LoadFromFFmpeg(const std::string& mp4, const std::string& annexB, const HLXVideoTrackWriterParam& param);
  // Replaces the records and parameter sets as they are.
  void SetRecords(const std::vector<VideoSampleRecord>& records) { records_ = records; }
  void SetParameterSets(const std::vector<uint8_t>& vps, const std::vector<uint8_t>& sps,
                        const std::vector<uint8_t>& pps) {
    vps_ = vps;
    sps_ = sps;
    pps_ = pps;
  }
  void SetParam(const HLXVideoTrackWriterParam& param) { param_ = param; }
  // Writes the samples given as they are, one record each.
  bool LoadSamples(const std::vector<std::vector<uint8_t>>& samples, const HLXVideoTrackWriterParam& param);
};

// An elementary stream made by ffmpeg from its test pattern: the MP4 it wrote
// and its Annex B copy with access unit delimiters.
struct FFmpegStream {
  std::string mp4;
  std::string annexB;
};
// codec "h264" or "hevc"; rate as "30000/1001".
bool MakeFFmpegStream(const std::string& folder, const std::string& name, const std::string& codec, uint32_t width,
                      uint32_t height, uint32_t frames, const std::string& rate, uint32_t bFrames,
                      FFmpegStream& out);

// A source movie of the camera's kind with `frames` video samples, as the
// information manager reads it.
bool WriteSourceMovie(const std::string& path, uint32_t frames);

// A finished PCM or AAC writer holding `frames` sample frames of a tone.
HLXAudioTrackWriter* MakeAudioWriter(bool aac, uint16_t bits, uint64_t frames);
// A finished timecode writer counting from `first`.
HLXTimecodeTrackWriter* MakeTimecodeWriter(const HLXTimecodeDescription& description, uint32_t first,
                                           uint32_t count);
// The 29.97 frames per second timecode the multiplexer tests write.
inline HLXTimecodeDescription Timecode30() {
  HLXTimecodeDescription d{};
  d.flags = 0;
  d.timeScale = 30000;
  d.frameDuration = 1001;
  d.framesPerSecond = 30;
  return d;
}

inline std::u16string Wide(const std::string& s) { return hlx::text::Utf8ToUtf16(s); }

// ffprobe's streams and format as key=value lines: "streams.stream.0.codec_name".
std::map<std::string, std::string> Probe(const std::string& file);
// The picture hashes of the first video stream, in output order.
std::vector<std::string> FrameHashes(const std::string& file);
// What `ffmpeg -v error -i file -f null -` prints.
std::string DecodeErrors(const std::string& file);

}  // namespace mux_test
