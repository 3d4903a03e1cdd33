/*
 * Builds the inputs of the multiplexer tests and takes written files apart again to check them.
 * Elementary streams and probes come from running ffmpeg and ffprobe through Run, whose text
 * output is cut up by Lines and Fields. A video fixture joins two views of one clip, packet times
 * from the MP4 and bytes from the Annex B copy, so both must list the same pictures in the same
 * order. Box checks work on a file held in memory and report offsets from its start.
 */
#include "libs/mp4mux/mux/tests/MuxTestSupport.h"

#include <cmath>
#include <set>

#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/tools/GeneratedClips.h"

namespace mux_test {

namespace {

// Bytes of payload before the first child, for boxes with children.
bool ChildrenStart(const std::string& type, uint64_t& skip) {
  // Types not listed count as leaves: they are recorded but not entered. The skip counts from the
  // end of the box header, so the children of an avc1 box at offset 100 with an 8-byte header
  // start at 100 + 8 + 78 = 186.
  static const std::map<std::string, uint64_t> kContainers = {
      {"moov", 0}, {"trak", 0}, {"mdia", 0}, {"minf", 0}, {"stbl", 0}, {"dinf", 0}, {"edts", 0},
      {"sv3d", 0}, {"proj", 0}, {"stsd", 8}, {"dref", 8}, {"avc1", 78}, {"hvc1", 78}, {"mp4a", 28},
  };
  auto it = kContainers.find(type);
  if (it == kContainers.end()) return false;
  skip = it->second;
  return true;
}

// Lists boxes depth first, each parent before its children. `exact` is only ever cleared here, so
// a fault deep in the tree survives while the outer levels go on with the next sibling.
void Walk(const std::vector<uint8_t>& file, uint64_t begin, uint64_t end, const std::string& parent,
          std::vector<FileBox>& out, bool& exact) {
  uint64_t at = begin;
  while (at < end) {
    // Must come before the reads below, since U32 and U64 index the vector without a bounds check.
    if (end - at < 8) {
      exact = false;
      return;
    }
    uint64_t size = U32(file, at);
    const std::string type(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8);
    uint64_t header = 8;
    // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
    // header 16 bytes long.
    if (size == 1) {
      if (end - at < 16) {
        exact = false;
        return;
      }
      size = U64(file, at + 8);
      header = 16;
    }
    // Comparing with end - at avoids the overflow that at + size could have with a huge 64-bit
    // size. The lower bound also keeps the loop moving: a size of 0 ends the walk as inexact.
    if (size < header || size > end - at) {
      exact = false;
      return;
    }
    const std::string path = parent.empty() ? type : parent + "/" + type;
    out.push_back(FileBox{path, at, size});
    uint64_t skip = 0;
    if (ChildrenStart(type, skip)) {
      // The box itself stays in the list, but the siblings after it are not visited.
      if (size < header + skip) {
        exact = false;
        return;
      }
      Walk(file, at + header + skip, at + size, path, out, exact);
    }
    at += size;
  }
  if (at != end) exact = false;
}

// Blank lines are dropped, so callers may read the first character of any line returned.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A trailing comma adds no empty field: "0,K__" gives two fields, "0," only one.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

// Access unit delimiters start every access unit of the streams made here.
bool IsDelimiter(const NalUnitSpan& unit, bool hevc) { return unit.type == (hevc ? 35u : 9u); }

// The slot is the index into the VPS, SPS, PPS array of LoadFromFFmpeg. HEVC types 32, 33 and 34
// give 0, 1 and 2; H.264 types 7 and 8 give 1 and 2, as H.264 has no VPS.
bool IsParameterSet(uint32_t type, bool hevc, int& slot) {
  if (hevc) {
    if (type < 32 || type > 34) return false;
    slot = static_cast<int>(type - 32);
    return true;
  }
  if (type != 7 && type != 8) return false;
  slot = type == 7 ? 1 : 2;
  return true;
}

}  // namespace

std::vector<FileBox> WalkBoxes(const std::vector<uint8_t>& file, bool& exact) {
  exact = true;
  std::vector<FileBox> out;
  Walk(file, 0, file.size(), "", out, exact);
  return out;
}

std::vector<FileBox> Find(const std::vector<FileBox>& boxes, const std::string& suffix) {
  std::vector<FileBox> found;
  for (const FileBox& box : boxes) {
    const bool whole = box.path == suffix;
    // The match must begin at a path separator: "trak" finds "moov/trak", while "ak" does not. The
    // length test comes first because the subtractions are unsigned.
    const bool tail = box.path.size() > suffix.size() &&
                      box.path.compare(box.path.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                      box.path[box.path.size() - suffix.size() - 1] == '/';
    if (whole || tail) found.push_back(box);
  }
  return found;
}

bool FixtureVideoTrack::LoadSamples(const std::vector<std::vector<uint8_t>>& samples,
                                    const HLXVideoTrackWriterParam& param) {
  param_ = param;
  if (!track_.Create()) return false;
  records_.clear();
  for (size_t i = 0; i < samples.size(); ++i) {
    if (!track_.Write(samples[i].data(), samples[i].size())) return false;
    // Times step by the rate's denominator, so 1001 gives 0, 1001, 2002. Only the first sample is
    // marked as sync, and the composition offset is always 0.
    records_.push_back(VideoSampleRecord{i * uint64_t{param.rateDenominator}, 0,
                                         static_cast<uint32_t>(samples[i].size()), uint8_t{i == 0}});
  }
  track_.Close();
  return true;
}

// Packet i of the MP4 is paired with access unit i of the Annex B copy, which works because both
// are in decode order.
bool FixtureVideoTrack::LoadFromFFmpeg(const std::string& mp4, const std::string& annexB,
                                       const HLXVideoTrackWriterParam& param) {
  param_ = param;
  const bool hevc = param.codec == 2;
  std::string text;
  if (Run("ffprobe -v error -select_streams v:0 -show_entries stream=time_base -of csv=p=0 '" + mp4 + "'", &text) != 0)
    return false;
  const std::vector<std::string> base = Lines(text);
  if (base.empty()) return false;
  const size_t slash = base[0].find('/');
  if (slash == std::string::npos) return false;
  // The time base is printed as a fraction: "1/30000" gives 1 and 30000.
  const uint64_t tbNum = std::stoull(base[0].substr(0, slash));
  const uint64_t tbDen = std::stoull(base[0].substr(slash + 1));
  if (Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of csv=p=0 '" + mp4 + "'", &text) != 0)
    return false;
  const std::vector<std::string> packets = Lines(text);

  const std::vector<uint8_t> stream = ReadWholeFile(annexB);
  std::vector<uint64_t> starts;
  for (const NalUnitSpan& unit : SplitNalUnits(stream.data(), stream.size(), hevc)) {
    // Steps back from the unit to its three-byte start code. If the code has four bytes, its
    // leading zero stays at the end of the previous access unit.
    if (IsDelimiter(unit, hevc)) starts.push_back(unit.offset - 3);
  }
  // The first access unit may lack its delimiter; the parameter sets the copy
  // put in front of it belong to it in any case.
  if (starts.size() + 1 == packets.size()) starts.insert(starts.begin(), 0);
  // Any other difference in count would give samples the times and flags of their neighbours, so
  // the load fails.
  if (starts.empty() || starts.size() != packets.size()) return false;
  starts[0] = 0;
  // The stream's end serves as a last boundary, so every size below is the distance to the next
  // start.
  starts.push_back(stream.size());

  vps_.clear();
  sps_.clear();
  pps_.clear();
  records_.clear();
  if (!track_.Create()) return false;
  for (size_t i = 0; i + 1 < starts.size(); ++i) {
    const uint8_t* au = stream.data() + starts[i];
    const uint64_t size = starts[i + 1] - starts[i];
    if (i == 0) {
      for (const NalUnitSpan& unit : SplitNalUnits(au, size, hevc)) {
        int slot = 0;
        if (!IsParameterSet(unit.type, hevc, slot)) continue;
        std::vector<uint8_t>* target[3] = {&vps_, &sps_, &pps_};
        // The first set of each kind wins, and it is stored without its start code.
        if (target[slot]->empty()) target[slot]->assign(au + unit.offset, au + unit.offset + unit.size);
      }
    }
    if (!track_.Write(au, size)) return false;
    const std::vector<std::string> fields = Fields(packets[i]);
    if (fields.size() < 2) return false;
    // Converts from the stream's time base to ticks of rateNumerator per second, multiplying first
    // to keep precision. With a time base of 1/15360 and a numerator of 30000, pts 512 becomes
    // 1000.
    const uint64_t pts = static_cast<uint64_t>(std::stoll(fields[0])) * param.rateNumerator * tbNum / tbDen;
    // Presentation time minus decode time, signed because a reordered picture can come out
    // negative: packet 2 with pts 1001 and a denominator of 1001 gives 1001 - 2002 = -1001. Only
    // gopMode 3 stores it.
    const int64_t offset = static_cast<int64_t>(pts) - static_cast<int64_t>(i * uint64_t{param.rateDenominator});
    records_.push_back(VideoSampleRecord{pts, param.gopMode == 3 ? static_cast<int32_t>(offset) : 0,
                                         static_cast<uint32_t>(size),
                                         uint8_t{fields[1].find('K') != std::string::npos}});
  }
  track_.Close();
  return true;
}

bool MakeFFmpegStream(const std::string& folder, const std::string& name, const std::string& codec, uint32_t width,
                      uint32_t height, uint32_t frames, const std::string& rate, uint32_t bFrames,
                      FFmpegStream& out) {
  const bool hevc = codec == "hevc";
  out.mp4 = folder + "/" + name + ".mp4";
  out.annexB = folder + "/" + name + (hevc ? ".hevc" : ".h264");
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string b = std::to_string(bFrames);
  // LoadFromFFmpeg splits at access unit delimiters, so both encoders must be told to write them
  // (aud=1).
  std::string encoder = hevc ? "-c:v libx265 -tag:v hvc1 -x265-params log-level=error:aud=1:keyint=15:min-keyint=15:bframes=" + b
                             : "-c:v libx264 -profile:v high -bf " + b + " -g 15 -x264-params aud=1";
  const std::string make = "-v error -y -f lavfi -i testsrc=size=" + size + ":rate=" + rate + " -frames:v " +
                           std::to_string(frames) + " -pix_fmt yuv420p " + encoder +
                           " -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv";
  if (!hlx::testtools::MakeGeneratedClip(make, out.mp4)) return false;
  // Copying without encoding again keeps the pictures and their order equal to the MP4's packets;
  // the filter replaces length prefixes with start codes.
  const std::string copy = "ffmpeg -v error -y -i '" + out.mp4 + "' -c copy -bsf:v " +
                           (hevc ? "hevc_mp4toannexb -f hevc '" : "h264_mp4toannexb -f h264 '") + out.annexB +
                           "' 2>&1";
  return Run(copy) == 0;
}

bool WriteSourceMovie(const std::string& path, uint32_t frames) {
  hlx::testsupport::MovieSpec movie;
  hlx::testsupport::TrackPlan video;
  video.timeScale = 30000;
  video.sampleEntries = {hlx::testsupport::VisualSampleEntry("avc1", 64, 64)};
  video.constantSize = 16;
  video.constantCount = frames;
  // One run covers all samples: 30 frames of 1001 ticks last 30030 ticks, or 1.001 seconds at
  // 30000 per second.
  video.timeToSample = {{frames, 1001}};
  movie.tracks = {video};
  return hlx::testsupport::WriteFile(path, hlx::testsupport::BuildMovie(movie));
}

// The caller owns the writer returned; null means that creating, opening, writing or finishing
// failed. The tone's amplitude distinguishes only 16 bits from everything else, which gets the
// 24-bit scale.
HLXAudioTrackWriter* MakeAudioWriter(bool aac, uint16_t bits, uint64_t frames) {
  HLXAudioTrackWriter* writer = aac ? HLXAudioTrackWriter::CreateWriter_AAC() : HLXAudioTrackWriter::CreateWriter();
  HLXAudioTrackFormat format;
  format.channels = 2;
  format.bitsPerSample = bits;
  format.sampleRate = 48000;
  format.totalSampleFrames = frames;
  if (writer == nullptr || !writer->Open(format)) {
    delete writer;
    return nullptr;
  }
  const uint32_t width = bits / 8;
  std::vector<uint8_t> pcm(frames * 2 * width);
  for (uint64_t i = 0; i < frames; ++i) {
    // A 440 Hz tone at a quarter of full scale, little-endian.
    const int32_t value = static_cast<int32_t>(std::lround(std::sin(i * 2 * M_PI * 440 / 48000) * 0.25 *
                                                           (bits == 16 ? 32767 : 8388607)));
    for (int c = 0; c < 2; ++c) {
      // Both channels carry the same value. With 24 bits, frame 1 of channel 1 starts at byte (1 *
      // 2 + 1) * 3 = 9.
      for (uint32_t k = 0; k < width; ++k) pcm[(i * 2 + c) * width + k] = static_cast<uint8_t>(value >> (8 * k));
    }
  }
  if (!writer->Write(pcm.data(), pcm.size()) || !writer->Finish()) {
    delete writer;
    return nullptr;
  }
  return writer;
}

// The caller owns the writer returned. A first of 100 and a count of 3 write 100, 101 and 102.
HLXTimecodeTrackWriter* MakeTimecodeWriter(const HLXTimecodeDescription& description, uint32_t first,
                                           uint32_t count) {
  HLXTimecodeTrackWriter* writer = HLXTimecodeTrackWriter::CreateWriter();
  if (writer == nullptr) return nullptr;
  writer->Open(description);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t frame = first + i;
    // The frame number is passed as four bytes in the machine's own byte order.
    writer->Write(&frame, 4);
  }
  writer->Finish();
  return writer;
}

std::map<std::string, std::string> Probe(const std::string& file) {
  std::string text;
  std::map<std::string, std::string> values;
  if (Run("ffprobe -v error -show_streams -show_format -of flat '" + file + "'", &text) != 0) return values;
  for (const std::string& line : Lines(text)) {
    // Splits at the first equals sign, so a value that contains one stays whole.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // The flat format quotes strings but not numbers; the length test keeps a lone quote from
    // counting as a pair.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    values[line.substr(0, eq)] = value;
  }
  return values;
}

// Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so the hashes
// match the decoded pictures one for one. A failed run gives an empty list, so two failures would
// compare equal.
std::vector<std::string> FrameHashes(const std::string& file) {
  std::string text;
  std::vector<std::string> hashes;
  if (Run("ffmpeg -v error -i '" + file + "' -map 0:v:0 -fps_mode passthrough -f framemd5 - 2>/dev/null", &text) != 0)
    return hashes;
  for (const std::string& line : Lines(text)) {
    if (line[0] == '#') continue;
    // The hash is the last comma-separated column, padded with spaces that are stripped below.
    const size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string hash = line.substr(comma + 1);
    while (!hash.empty() && hash.front() == ' ') hash.erase(hash.begin());
    hashes.push_back(hash);
  }
  return hashes;
}

// The exit status is not looked at; the text is the whole result, and ffmpeg's messages reach it
// only because stderr is joined to stdout.
std::string DecodeErrors(const std::string& file) {
  std::string text;
  Run("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1", &text);
  return text;
}

}  // namespace mux_test
