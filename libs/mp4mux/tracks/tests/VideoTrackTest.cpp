/*
 * Takes the video track writer from RGB or NV12 pictures to stored samples and checks the outcome
 * directly and, where installed, with ffprobe and ffmpeg. Open fixes size, rate, GOP mode and
 * colour; frames go in next, and the records, parameter sets and temporary file are compared once
 * Finish has ended the encoding. A copy of the finished writer, opened for reading, returns the
 * samples as length-prefixed slices. The writer's allocator can also lend a picture, which the
 * caller fills and passes back for encoding. CloseAndDelete comes last, since it removes the file
 * that the checks read.
 */
#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <sstream>

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"
#include "libs/mp4mux/media/HLXMemoryAllocator.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/mp4mux/tracks/H264SPSUpdater.h"
#include "libs/mp4mux/tracks/tests/TrackTestSupport.h"

namespace {

using tracks_test::HaveTool;
using tracks_test::TempDir;

// A moving gradient, RGB24, rows of `stride` bytes.
std::vector<uint8_t> Frame(uint32_t width, uint32_t height, uint64_t stride, uint32_t n) {
  // Each row is stride bytes long, and whatever lies past width x 3 stays zero as padding.
  std::vector<uint8_t> rgb(stride * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &rgb[y * stride + x * 3];
      // The casts wrap modulo 256. Red rises by 4 per pixel and by 8 per frame, so its pattern
      // moves two pixels to the left with each frame: x = 12 in frame 0 and x = 10 in frame 1 both
      // give 48.
      p[0] = static_cast<uint8_t>(x * 4 + n * 8);
      p[1] = static_cast<uint8_t>(y * 4);
      p[2] = static_cast<uint8_t>((x + y) * 2 + n * 3);
    }
  }
  return rgb;
}

// Settings shared by the tests: 30000/1001 frames per second, and the H.264 colour codes 9, 16 and
// 9 for BT.2020 primaries, the PQ transfer and the BT.2020 matrix. Fields not set here stay as the
// struct makes them, so a test changes only what it is about.
HLXVideoTrackWriterParam Param(uint32_t width, uint32_t height, uint32_t gopMode = 3) {
  HLXVideoTrackWriterParam param;
  param.width = width;
  param.height = height;
  param.rateNumerator = 30000;
  param.rateDenominator = 1001;
  param.gopMode = gopMode;
  param.colourPrimaries = 9;
  param.transferCharacteristics = 16;
  param.matrixCoefficients = 9;
  param.ycbcrFullRange = 0;
  return param;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

// The rate is looked up as a pair, not as a quotient: 30000/1001 gives 15 while 30000/1000 is
// refused. Nor is the length simply half the rate, since 50000/1000 gives 24 and not 25. A refused
// pair also sets the length to 0, which the start value of 99 makes visible.
TEST(GOPLength, HalfASecondAtTheExportRates) {
  struct Case {
    uint32_t num, den, frames;
  } cases[] = {{24000, 1000, 12}, {24000, 1001, 12}, {25000, 1000, 12},  {30000, 1001, 15},
               {50000, 1000, 24}, {60000, 1001, 30}, {100000, 1000, 48}, {120000, 1001, 60},
               {30000, 1000, 0},  {60000, 1000, 0},  {25000, 1001, 0},   {0, 0, 0}};
  for (const Case& c : cases) {
    uint32_t frames = 99;
    EXPECT_EQ(HLXVideoTrackWriter::GetGOPLength(c.num, c.den, &frames), c.frames != 0);
    EXPECT_EQ(frames, c.frames) << c.num << "/" << c.den;
  }
}

TEST(NalUnits, SplitAtStartCodesWithoutTrailingZeros) {
  // Three units: 09 10 and 65 88 84 behind 4-byte start codes, 41 9A behind a 3-byte one. The type
  // is the low five bits of the first byte, so 0x65 gives 5 and 0x41 gives 1. The extra zero of a
  // 4-byte start code must not count towards the unit before it, which is why the first size is 2.
  auto data = Bytes({0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x65, 0x88, 0x84, 0, 0, 1, 0x41, 0x9A, 0, 0});
  std::vector<NalUnitSpan> units = SplitNalUnits(data.data(), data.size(), false);
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].type, 9u);
  EXPECT_EQ(units[0].offset, 4u);
  EXPECT_EQ(units[0].size, 2u);
  EXPECT_EQ(units[1].type, 5u);
  EXPECT_EQ(units[1].size, 3u);
  EXPECT_EQ(units[2].type, 1u);
  EXPECT_EQ(units[2].size, 2u);
  // The first three bytes are all zero and hold no complete start code, so there is no unit to
  // report.
  EXPECT_TRUE(SplitNalUnits(data.data(), 3, false).empty());
  EXPECT_TRUE(SplitNalUnits(nullptr, 0, false).empty());

  // An HEVC header keeps the type in the six bits above the lowest one: 0x40 >> 1 is 32, a VPS,
  // and 0x26 >> 1 is 19, an IDR slice. The last argument selects this reading.
  auto hevc = Bytes({0, 0, 1, 0x40, 0x01, 0x0C, 0, 0, 1, 0x26, 0x01, 0xAF});
  units = SplitNalUnits(hevc.data(), hevc.size(), true);
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].type, 32u);
  EXPECT_EQ(units[1].type, 19u);
}

TEST(NalUnits, LengthPrefixedSamplesKeepOnlyTheSlices) {
  HLXVideoTrackReaderWriter writer;
  std::vector<uint8_t> out;
  // The access unit delimiter, type 9, is dropped without replacement. The slice keeps its four
  // bytes, and its start code gives way to the big-endian length 0 0 0 4.
  auto avc = Bytes({0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21});
  ASSERT_TRUE(writer.ToLengthPrefixedAVC(avc.data(), avc.size(), out));
  EXPECT_EQ(out, Bytes({0, 0, 0, 4, 0x65, 0x88, 0x84, 0x21}));

  // An unexpected unit type is reported and left out.
  tracks_test::DebugCapture capture;
  auto odd = Bytes({0, 0, 1, 0x0E, 0x01, 0, 0, 1, 0x41, 0x9A});
  ASSERT_TRUE(writer.ToLengthPrefixedAVC(odd.data(), odd.size(), out));
  EXPECT_EQ(out, Bytes({0, 0, 0, 2, 0x41, 0x9A}));
  EXPECT_NE(capture.Text().find("unexpected nal_unit_type = 14 \n"), std::string::npos);

  // 0x40 is a VPS (type 32) and 0x4E a prefix SEI (type 39); both are left out, and the IDR slice
  // of three bytes is what remains.
  auto hevc = Bytes({0, 0, 0, 1, 0x40, 0x01, 0x0C, 0, 0, 1, 0x4E, 0x01, 0x05, 0, 0, 1, 0x26, 0x01, 0xAF});
  ASSERT_TRUE(writer.ToLengthPrefixedHEVC(hevc.data(), hevc.size(), out));
  EXPECT_EQ(out, Bytes({0, 0, 0, 3, 0x26, 0x01, 0xAF}));
}

TEST(NalUnits, ManyShortStartCodesGrowTheSample) {
  // Every unit behind a 3-byte start code gets a 4-byte length: 300 of them
  // make the sample 300 bytes longer than its input.
  HLXVideoTrackReaderWriter writer;
  for (bool hevc : {false, true}) {
    SCOPED_TRACE(hevc ? "HEVC" : "AVC");
    // Each unit takes 6 bytes in and 7 out, so 1800 bytes become 2100. An output buffer sized by
    // the input alone would be too small.
    const std::vector<uint8_t> unit = hevc ? Bytes({0, 0, 1, 0x26, 0x01, 0xAF}) : Bytes({0, 0, 1, 0x41, 0x9A, 0x5C});
    std::vector<uint8_t> sample, expected;
    for (int i = 0; i < 300; ++i) {
      sample.insert(sample.end(), unit.begin(), unit.end());
      expected.insert(expected.end(), {0, 0, 0, 3});
      expected.insert(expected.end(), unit.begin() + 3, unit.end());
    }
    std::vector<uint8_t> out;
    if (hevc) {
      ASSERT_TRUE(writer.ToLengthPrefixedHEVC(sample.data(), sample.size(), out));
    } else {
      ASSERT_TRUE(writer.ToLengthPrefixedAVC(sample.data(), sample.size(), out));
    }
    EXPECT_EQ(out.size(), sample.size() + 300);
    EXPECT_EQ(out, expected);
  }
}

TEST(VideoTrackOpen, RefusesRatesAndModesOutsideTheTables) {
  // The rate 30000/1000 is refused in mode 1 as well as in mode 3. Modes 0 and 4 are refused with
  // a good rate, so rate and mode each have to pass.
  struct Case {
    uint32_t num, den, gopMode;
    bool ok;
  } cases[] = {{30000, 1001, 3, true}, {30000, 1000, 3, false}, {30000, 1000, 1, false},
               {30000, 1001, 0, false}, {30000, 1001, 4, false}, {25000, 1000, 2, true}};
  for (const Case& c : cases) {
    HLXVideoTrackReaderWriter writer;
    HLXVideoTrackWriterParam param = Param(32, 32, c.gopMode);
    param.rateNumerator = c.num;
    param.rateDenominator = c.den;
    EXPECT_EQ(writer.Open(param), c.ok) << c.num << "/" << c.den << " mode " << c.gopMode;
    // An accepted Open leaves a temporary file behind, which has to be deleted even though no
    // frame was written.
    if (c.ok) {
      writer.Finish();
      writer.CloseAndDelete();
    }
  }
  // Odd picture sizes have no NV12 conversion.
  HLXVideoTrackReaderWriter writer;
  EXPECT_FALSE(writer.Open(Param(33, 32)));
}

// Six frames of 64 x 48 with two B frames, finished.
class EncodedTrack : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 64;
  static constexpr uint32_t kHeight = 48;
  static constexpr uint32_t kFrames = 6;

  void SetUp() override {
    ASSERT_TRUE(writer.Open(Param(kWidth, kHeight)));
    // 64 x 3 = 192 bytes of pixels and 16 of padding make rows of 208 bytes, so the writer has to
    // step by the stride it is given and not by the width.
    const uint64_t stride = kWidth * 3 + 16;  // padded rows
    for (uint32_t n = 0; n < kFrames; ++n) {
      std::vector<uint8_t> rgb = Frame(kWidth, kHeight, stride, n);
      ASSERT_TRUE(writer.EncodeFrame(rgb.data(), stride, rgb.size())) << n;
    }
    // With B frames the encoder may hold pictures back for reordering; the tests look at the
    // records only after this call has brought out the rest.
    ASSERT_TRUE(writer.Finish());
  }
  void TearDown() override { writer.CloseAndDelete(); }

  // The stored samples as one Annex B stream with the kept parameter sets.
  std::vector<uint8_t> AnnexB(HLXVideoTrackReaderWriter& reader, const std::vector<uint8_t>& sps) {
    std::vector<uint8_t> stream = tracks_test::AnnexB(reader, sps);
    // The shared helper returns an empty stream when a sample cannot be read; the check reports
    // that here, before a tool is run on the result.
    EXPECT_FALSE(stream.empty());
    return stream;
  }

  HLXVideoTrackReaderWriter writer;
};

TEST_F(EncodedTrack, RecordsEverySampleInDecodingOrder) {
  ASSERT_EQ(writer.GetStoredCount(), kFrames);
  EXPECT_EQ(writer.GetSubmittedCount(), kFrames);
  const std::vector<VideoSampleRecord>& records = writer.GetRecords();
  EXPECT_EQ(records[0].sync, 1);
  // With B frames the encoder reports times from one frame on, so that no
  // sample shows before it is decoded; the records keep what it reports.
  const uint64_t shift = records[0].presentationTime;
  EXPECT_TRUE(shift == 0 || shift == 1001) << shift;
  std::vector<bool> seen(kFrames, false);
  uint64_t total = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    // Turns a time back into a frame index: with a shift of 1001, a time of 4004 gives frame 3. A
    // time below the shift would wrap to a huge number and fail the next check, which also keeps
    // the index into seen within bounds.
    uint64_t frame = (records[i].presentationTime - shift) / 1001;
    ASSERT_LT(frame, kFrames);
    seen[frame] = true;
    // Sample i is decoded at 1001 x i, and the offset is the distance from there to its
    // presentation time. With a shift of 1001, record 1 shows frame 3 at 4004 and is decoded at
    // 1001, which leaves 3003.
    EXPECT_EQ(records[i].compositionOffset, static_cast<int64_t>(records[i].presentationTime) - 1001 * int64_t(i));
    total += records[i].size;
  }
  // Six records that cover six frames also mean that no frame was stored twice.
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool s) { return s; }));
  // The encoder sends I, P, B, B: the P picture shows two frames later.
  EXPECT_EQ(records[1].compositionOffset, static_cast<int64_t>(2 * 1001 + shift));
  // The temporary file has no bytes beyond the recorded samples: its length is the sum of their
  // sizes, and the estimate below reports the same number.
  EXPECT_EQ(std::filesystem::file_size(writer.GetTemporaryPath()), total);
  uint64_t fileSize = 0;
  // Outputs the caller does not want may be null.
  ASSERT_TRUE(writer.GetBitRateEstimate(nullptr, nullptr, nullptr, &fileSize));
  EXPECT_EQ(fileSize, total);

  // The kept SPS carries the wanted colour description.
  H264SPSUpdater::CH264 sps;
  ASSERT_TRUE(sps.ParseNAL(writer.GetSPS().data(), writer.GetSPS().size()));
  EXPECT_EQ(sps.colour_primaries, 9u);
  EXPECT_EQ(sps.transfer_characteristics, 16u);
  EXPECT_EQ(sps.matrix_coefficients, 9u);
  EXPECT_EQ(sps.video_full_range_flag, 0u);
  // The parameter sets are kept without a start code, so byte 0 is the NAL header; its low five
  // bits give 8, the type of a PPS.
  EXPECT_EQ(writer.GetPPS()[0] & 0x1F, 8);
}

TEST_F(EncodedTrack, CopyReadsLengthPrefixedSlicesThatDecode) {
  HLXVideoTrackReaderWriter reader(writer);
  ASSERT_TRUE(reader.OpenForReading());
  std::vector<uint8_t> sample;
  for (uint32_t i = 0; i < reader.GetStoredCount(); ++i) {
    ASSERT_TRUE(reader.ReadSample(i, sample));
    size_t at = 0;
    // Steps through the sample by its 4-byte big-endian lengths. No length may run past the end,
    // and only slices of type 1 or 5 (IDR) may occur. One to three bytes left over would stop the
    // loop early and then fail the check that the position equals the sample size.
    while (at + 4 <= sample.size()) {
      size_t size = size_t{sample[at]} << 24 | size_t{sample[at + 1]} << 16 | size_t{sample[at + 2]} << 8 |
                    sample[at + 3];
      ASSERT_LE(at + 4 + size, sample.size());
      uint32_t type = sample[at + 4] & 0x1F;
      EXPECT_TRUE(type == 1 || type == 5) << type;
      at += 4 + size;
    }
    EXPECT_EQ(at, sample.size());
  }
  EXPECT_FALSE(reader.ReadSample(reader.GetStoredCount(), sample));
  // Skipping only at this point keeps the checks above in force on machines that lack the tool.
  if (!HaveTool("ffprobe")) GTEST_SKIP() << "no ffprobe";
  TempDir dir;
  std::string path = dir.File("track.h264");
  ASSERT_TRUE(tracks_test::WriteWholeFile(path, AnnexB(reader, reader.GetSPS())));
  std::string out;
  // Counting frames makes ffprobe decode the stream, so a count of 6 means six decoded pictures
  // and not merely six packets. The colour names it prints come from the codes 9 and 16 in the
  // SPS.
  ASSERT_EQ(tracks_test::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=nb_read_frames,width,height,color_primaries,color_transfer,color_space -of "
                "default=nw=1 '" + path + "'",
                &out),
            0);
  EXPECT_NE(out.find("nb_read_frames=6"), std::string::npos) << out;
  EXPECT_NE(out.find("width=64"), std::string::npos) << out;
  EXPECT_NE(out.find("color_primaries=bt2020"), std::string::npos) << out;
  EXPECT_NE(out.find("color_transfer=smpte2084"), std::string::npos) << out;
}

TEST_F(EncodedTrack, ShortReadOfAParkedSampleFails) {
  HLXVideoTrackReaderWriter reader(writer);
  ASSERT_TRUE(reader.OpenForReading());
  uint64_t size = std::filesystem::file_size(reader.GetTemporaryPath());
  // Samples lie in the file in record order, so cutting one byte off the end damages the last
  // record alone.
  ASSERT_EQ(::truncate(reader.GetTemporaryPath().c_str(), static_cast<off_t>(size - 1)), 0);
  std::vector<uint8_t> sample{7};
  EXPECT_FALSE(reader.ReadSample(kFrames - 1, sample));
  // Earlier samples are still whole, read in any order.
  EXPECT_TRUE(reader.ReadSample(2, sample));
  EXPECT_TRUE(reader.ReadSample(0, sample));
}

// Maps "name = value" lines of trace_headers inside the SPS to their values.
std::map<std::string, std::string> TraceSps(const std::string& log) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(log);
  std::string line;
  bool inSps = false;
  while (std::getline(lines, line)) {
    // This test has to come before the one that ends the loop: the heading of the SPS itself
    // contains "Parameter Set" and would otherwise stop the search at once.
    if (line.find("Sequence Parameter Set") != std::string::npos) {
      inSps = true;
      continue;
    }
    if (!inSps) continue;
    if (line.find("Parameter Set") != std::string::npos || line.find("Slice") != std::string::npos ||
        line.find("Access Unit") != std::string::npos || line.find("Supplemental") != std::string::npos)
      break;
    // After the bracketed prefix a field line has five words: position, name, bits, an equals sign
    // and the value. "0 profile_idc 01100100 = 100" would map profile_idc to 100, and lines of
    // another shape are passed over. If there is no bracket, npos + 1 wraps to 0 and the whole
    // line is read.
    std::istringstream words(line.substr(line.find(']') + 1));
    std::string position, name, bits, equals, value;
    if (!(words >> position >> name >> bits >> equals >> value) || equals != "=") continue;
    fields[name] = value;
  }
  return fields;
}

TEST_F(EncodedTrack, RewrittenSpsChangesOnlyTheSignalFieldsForFfmpeg) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  std::vector<uint8_t> updated;
  ASSERT_TRUE(UpdateSPS(writer.GetSPS().data(), writer.GetSPS().size(), 1, 18, 1, 1, updated));
  TempDir dir;
  std::map<std::string, std::string> traces[2];
  // Trace 0 uses the kept SPS and trace 1 the rewritten one. The PPS and the slices behind them
  // are the same, so a difference between the traces can come only from the rewriting.
  const std::vector<uint8_t>* spss[2] = {&writer.GetSPS(), &updated};
  for (int k = 0; k < 2; ++k) {
    HLXVideoTrackReaderWriter reader(writer);
    ASSERT_TRUE(reader.OpenForReading());
    std::string path = dir.File("in" + std::to_string(k) + ".h264");
    ASSERT_TRUE(tracks_test::WriteWholeFile(path, AnnexB(reader, *spss[k])));
    std::string log;
    // The stream is copied, not encoded again, and the trace_headers filter logs each header field
    // on the way. ffmpeg logs to standard error, hence the redirection into the pipe that Run
    // reads.
    ASSERT_EQ(tracks_test::Run("ffmpeg -hide_banner -nostdin -loglevel info -i '" + path +
                      "' -c:v copy -bsf:v trace_headers -frames:v 1 -f null - 2>&1",
                  &log),
              0)
        << log;
    traces[k] = TraceSps(log);
    // Guards the comparison below: a log without a readable SPS would give two empty maps, and
    // those would agree.
    ASSERT_GT(traces[k].size(), 20u) << log;
  }
  const std::set<std::string> changed = {"video_full_range_flag", "colour_primaries", "transfer_characteristics",
                                         "matrix_coefficients", "video_format"};
  EXPECT_EQ(traces[1]["video_full_range_flag"], "1");
  EXPECT_EQ(traces[1]["transfer_characteristics"], "18");
  for (const auto& [name, value] : traces[1]) {
    if (changed.count(name) != 0) continue;
    ASSERT_TRUE(traces[0].count(name) != 0) << name << " is new";
    EXPECT_EQ(traces[0][name], value) << name;
  }
  // The loop has found each unlisted name of the second trace in the first; equal sizes then show
  // that no field was lost in the rewriting.
  EXPECT_EQ(traces[0].size(), traces[1].size());
}

// A track file that can no longer be written (the file-size limit of a
// child process, as a full disk) ends the encoding at the next frames
// instead of taking every frame and failing only at the end.
TEST(VideoTrackFrames, AFailedTrackWriteStopsTheEncoding) {
  // The child reports through its exit status: 0 if a frame was refused and Finish failed as well,
  // 1 if either did not happen, 2 if the writer did not open. It leaves by _exit, so it runs none
  // of the exit handlers inherited from the test program.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past 4096 bytes fails with EFBIG instead of ending the
    // process. The limit covers the whole process, and an ordinary user cannot raise a hard limit
    // again, so it must not be set in the test program itself.
    const rlimit cap{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    HLXVideoTrackReaderWriter writer;
    if (!writer.Open(Param(64, 48))) ::_exit(2);
    constexpr uint32_t kFrames = 120;
    uint32_t refused = kFrames;
    // The value kFrames stands for "none refused yet"; the loop ends at the first refusal and
    // keeps the number of that frame.
    for (uint32_t n = 0; n < kFrames && refused == kFrames; ++n) {
      std::vector<uint8_t> rgb = Frame(64, 48, 64 * 3, n * 7919);  // frames unlike each other
      if (!writer.EncodeFrame(rgb.data(), 64 * 3, rgb.size())) refused = n;
    }
    const bool finished = writer.Finish();
    writer.CloseAndDelete();
    ::_exit(refused < kFrames && !finished ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(VideoTrackFrames, EncodeChecksTheFrameItIsGiven) {
  HLXVideoTrackReaderWriter writer;
  HLXVideoTrackWriterParam param = Param(16, 16, 1);
  param.layout = 101;  // two 16-pixel views side by side
  ASSERT_TRUE(writer.Open(param));
  EXPECT_EQ(writer.GetEncodedWidth(), 32u);
  std::vector<uint8_t> rgb = Frame(32, 16, 32 * 3, 0);
  EXPECT_TRUE(writer.EncodePackedFrame(rgb.data(), rgb.size()));
  // A packed frame takes 32 x 16 x 3 = 1536 bytes, and one byte less is refused. The call below
  // gives a stride of 93, short of the 96 bytes that a row of 32 pixels needs.
  EXPECT_FALSE(writer.EncodePackedFrame(rgb.data(), rgb.size() - 1));
  EXPECT_FALSE(writer.EncodeFrame(rgb.data(), 31 * 3, rgb.size()));
  EXPECT_FALSE(writer.EncodeFrame(nullptr, 32 * 3, rgb.size()));
  // Pixels of 48 bits are refused by this writer, here as plain rows and further down as an image
  // object.
  EXPECT_FALSE(writer.EncodeFrame48(rgb.data(), 32 * 6, rgb.size()));

  HLXMemoryAllocator* allocator = writer.GetAllocator();
  ASSERT_NE(allocator, nullptr);
  // The size is that of one view: 16 x 16 with layout 101 makes the 32 x 16 picture the writer
  // encodes.
  auto* image = allocator->CreateImageObject_RGB24(eMemoryType_Host, 16, 16, 0,
                                                   static_cast<EStereoscopicImageType>(101));
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(writer.EncodeImage(image));
  image->Release();
  // This image also covers 32 x 16 pixels, but as a single view, so equal dimensions are not
  // enough to be accepted.
  auto* single = allocator->CreateImageObject_RGB24(eMemoryType_Host, 32, 16, 0);
  ASSERT_NE(single, nullptr);
  EXPECT_FALSE(writer.EncodeImage(single));  // another layout
  single->Release();
  auto* deep = allocator->CreateImageObject_RGB48(eMemoryType_Host, 16, 16, 0,
                                                  static_cast<EStereoscopicImageType>(101));
  ASSERT_NE(deep, nullptr);
  EXPECT_FALSE(writer.EncodeImage(deep));
  deep->Release();
  EXPECT_FALSE(writer.EncodeImage(nullptr));

  ASSERT_TRUE(writer.Finish());
  // Two calls were accepted, one packed frame and one image; the count shows that the refused ones
  // left no sample behind.
  EXPECT_EQ(writer.GetStoredCount(), 2u);
  // Intra only: every sample is a key picture without reordering.
  for (const VideoSampleRecord& record : writer.GetRecords()) {
    EXPECT_EQ(record.sync, 1);
    EXPECT_EQ(record.compositionOffset, 0);
  }
  writer.CloseAndDelete();
}

// ---------------------------------------------------------------------------
// Pictures lent to the renderer.

// The track of six frames, given as RGB frames or written by the caller
// into lent pictures the way the multiplexer's converter writes them.
std::vector<uint8_t> EncodedStream(bool lent) {
  constexpr uint32_t kWidth = 64, kHeight = 48;
  HLXVideoTrackReaderWriter writer;
  EXPECT_TRUE(writer.Open(Param(kWidth, kHeight)));
  std::unique_ptr<HLXRGBtoYCbCrConverter> converter(CreateRGBtoYCbCrConverter(kWidth, kHeight, 2, true, false));
  std::set<const void*> pictures;
  for (uint32_t n = 0; n < 6; ++n) {
    const std::vector<uint8_t> rgb = Frame(kWidth, kHeight, kWidth * 3, n);
    if (!lent) {
      EXPECT_TRUE(writer.EncodePackedFrame(rgb.data(), rgb.size())) << n;
      continue;
    }
    HLXImageObject* picture = writer.GetAllocator()->CreateImageObject_NV12(
        eMemoryType_Host, kWidth, kHeight, 0, eStereoscopicImage_Single, eColorMatrix_BT2020, 0);
    // ASSERT macros need a function that returns void, so a missing picture is recorded as a
    // failure and the loop is left by hand before the pointer is used.
    if (picture == nullptr) {
      ADD_FAILURE() << "no picture for frame " << n;
      break;
    }
    EXPECT_EQ(picture->pixelFormat, eImagePixelFormat_NV12);
    // NV12 has a full luma plane and half as many chroma bytes: 3072 + 1536 = 4608 for 64 x 48.
    EXPECT_EQ(picture->GetSize(), kWidth * kHeight * 3 / 2);
    // The set collects buffer addresses, so a picture lent a second time does not raise the count.
    pictures.insert(picture->GetBuffer());
    EXPECT_TRUE(converter->ConvertRGBtoNV12Buffer(rgb.data(), kWidth * 3, static_cast<uint8_t*>(picture->GetBuffer())));
    EXPECT_TRUE(writer.EncodeImage(picture)) << n;
    // Released as the multiplexer releases it, while the encoder may still
    // hold the picture.
    picture->Release();
  }
  // The pictures come back: a few serve every frame.
  if (lent) {
    EXPECT_LE(pictures.size(), 4u);
  }
  EXPECT_TRUE(writer.Finish());
  // The file has to be read between Finish, which completes it, and CloseAndDelete, which removes
  // it.
  std::vector<uint8_t> stream = tracks_test::ReadWholeFile(writer.GetTemporaryPath());
  writer.CloseAndDelete();
  return stream;
}

TEST(VideoTrackLending, LentPicturesEncodeToTheTrackOfTheRGBFrames) {
  const std::vector<uint8_t> converted = EncodedStream(false);
  // Without this check, two runs that both stored nothing would compare as equal.
  ASSERT_FALSE(converted.empty());
  EXPECT_EQ(EncodedStream(true), converted);
}

// The encoder copies a picture as its call starts and then encodes for
// about a frame's time: the picture serves again meanwhile. A caller that
// gives each frame as soon as it is written needs two pictures, the one the
// encoder has waiting and the one being written, not a third held by the
// encoder's call.
TEST(VideoTrackLending, TwoPicturesServeACallerThatGivesEachFrameAtOnce) {
  constexpr uint32_t kWidth = 640, kHeight = 480;
  HLXVideoTrackReaderWriter writer;
  ASSERT_TRUE(writer.Open(Param(kWidth, kHeight)));
  std::set<const void*> pictures;
  for (uint32_t n = 0; n < 12; ++n) {
    HLXImageObject* picture = writer.GetAllocator()->CreateImageObject_NV12(
        eMemoryType_Host, kWidth, kHeight, 0, eStereoscopicImage_Single, eColorMatrix_BT2020, 0);
    ASSERT_NE(picture, nullptr) << n;
    pictures.insert(picture->GetBuffer());
    auto* bytes = static_cast<uint8_t*>(picture->GetBuffer());
    // Frame n is filled with 16 + 16 x n, from 16 up to 192 for n = 11, so the value stays within
    // a byte.
    std::fill(bytes, bytes + kWidth * kHeight * 3 / 2, static_cast<uint8_t>(16 + 16 * n));
    ASSERT_TRUE(writer.EncodeImage(picture)) << n;
    picture->Release();
  }
  EXPECT_EQ(pictures.size(), 2u);
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(writer.GetStoredCount(), 12u);
  writer.CloseAndDelete();
}

TEST(VideoTrackLending, LendsOnlyWhatTheConverterWouldMake) {
  HLXVideoTrackReaderWriter writer;
  HLXMemoryAllocator* allocator = writer.GetAllocator();
  const auto single = eStereoscopicImage_Single;
  // Nothing before the encoder is open.
  EXPECT_EQ(allocator->CreateImageObject_NV12(eMemoryType_Host, 64, 48, 0, single, eColorMatrix_BT2020, 0), nullptr);
  ASSERT_TRUE(writer.Open(Param(64, 48)));
  // The first row asks for exactly what the writer encodes, and each later row changes one thing.
  // A stride of 0 means packed rows, so giving 64 outright is the same request, while 72 would add
  // padding and is refused.
  struct Ask {
    const char* what;
    uint32_t memoryType, width, height;
    uint64_t stride;
    EStereoscopicImageType layout;
    uint32_t matrix;
    uint8_t fullRange;
    bool lent;
  } const asks[] = {
      {"the writer's picture", eMemoryType_Host, 64, 48, 0, single, eColorMatrix_BT2020, 0, true},
      {"its stride given", eMemoryType_Host, 64, 48, 64, single, eColorMatrix_BT2020, 0, true},
      {"device memory", eMemoryType_GPU, 64, 48, 0, single, eColorMatrix_BT2020, 0, false},
      {"another width", eMemoryType_Host, 32, 48, 0, single, eColorMatrix_BT2020, 0, false},
      {"another layout", eMemoryType_Host, 64, 48, 0, eStereoscopicImage_TopBottom, eColorMatrix_BT2020, 0, false},
      {"another matrix", eMemoryType_Host, 64, 48, 0, single, eColorMatrix_BT709, 0, false},
      {"another range", eMemoryType_Host, 64, 48, 0, single, eColorMatrix_BT2020, 1, false},
      {"padded rows", eMemoryType_Host, 64, 48, 72, single, eColorMatrix_BT2020, 0, false},
  };
  for (const Ask& a : asks) {
    HLXImageObject* picture =
        allocator->CreateImageObject_NV12(a.memoryType, a.width, a.height, a.stride, a.layout, a.matrix, a.fullRange);
    EXPECT_EQ(picture != nullptr, a.lent) << a.what;
    if (picture != nullptr) picture->Release();
  }
  // A picture of another writer is not taken for this one's.
  HLXVideoTrackReaderWriter other;
  ASSERT_TRUE(other.Open(Param(64, 48)));
  HLXImageObject* foreign =
      other.GetAllocator()->CreateImageObject_NV12(eMemoryType_Host, 64, 48, 0, single, eColorMatrix_BT2020, 0);
  ASSERT_NE(foreign, nullptr);
  // The foreign picture matches in size, format and colour, so the writer has to tell by its
  // origin that it did not lend it.
  EXPECT_FALSE(writer.EncodeImage(foreign));
  foreign->Release();
  EXPECT_TRUE(writer.Finish());
  EXPECT_TRUE(other.Finish());
  writer.CloseAndDelete();
  other.CloseAndDelete();
}

// Sets the state GetBitRateEstimate reads without encoding anything.
class EstimateProbe : public HLXVideoTrackReaderWriter {
 public:
  // The estimate takes the length of the clip from the number of records, so blank records are
  // enough to stand for encoded samples.
  void Set(const HLXVideoTrackWriterParam& param, uint32_t samples) {
    param_ = param;
    records_.assign(samples, VideoSampleRecord{});
  }
};

TEST(VideoTrackEstimate, UsesTheLevelLimitOfTheEncodedPicture) {
  EstimateProbe probe;
  HLXVideoTrackWriterParam param = Param(3840, 1920);
  probe.Set(param, 300);
  uint64_t maxBytes = 0;
  uint64_t average = 0;
  uint32_t ratio = 0;
  // 300 frames last 10.01 s. At 288 Mbit/s that makes 360360000 bytes as the maximum, and 55
  // percent of it, 198198000 bytes, as the average.
  ASSERT_TRUE(probe.GetBitRateEstimate(&maxBytes, &ratio, &average, nullptr));
  // 28800 macroblocks: level 5.1, 288 Mbit/s, for 300 x 1001 / 30000 s.
  const double seconds = 300.0 * 1001.0 / 30000.0;
  EXPECT_NEAR(static_cast<double>(maxBytes), 288e6 * seconds / 8, 1.0);
  EXPECT_EQ(ratio, 55u);
  EXPECT_NEAR(static_cast<double>(average), 158.4e6 * seconds / 8, 1.0);

  param.codec = 2;
  param.bitDepth = 10;
  probe.Set(param, 300);
  ASSERT_TRUE(probe.GetBitRateEstimate(&maxBytes, nullptr, nullptr, nullptr));
  // The rate is 10^9 x 7372800 / 2^25 bit/s cut to a whole number, where 7372800 is the pixel
  // count of 3840 x 1920.
  EXPECT_NEAR(static_cast<double>(maxBytes), 219726562.0 * seconds / 8, 1.0);

  param.codec = 3;
  probe.Set(param, 300);
  EXPECT_FALSE(probe.GetBitRateEstimate(&maxBytes, nullptr, nullptr, nullptr));
  // Starting again from Param drops the codec that was just refused, so this failure comes from
  // the size: 1024 x 1024 = 1048576 macroblocks are more than any H.264 level allows.
  param = Param(16384, 16384);
  probe.Set(param, 300);
  EXPECT_FALSE(probe.GetBitRateEstimate(&maxBytes, nullptr, nullptr, nullptr));
}

}  // namespace
