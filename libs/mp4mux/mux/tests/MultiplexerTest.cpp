// The multiplexer end to end: files written from video tracks of ffmpeg's
// elementary streams and of our own H.264 writer, with PCM or AAC audio and a
// timecode track, read back box by box against the size pass, by the
// container parser, and judged by Debian's ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMovieBox.h"
#include "libs/mp4mux/mux/CMP4MultiplexerImpl.h"
#include "libs/mp4mux/mux/tests/MuxTestSupport.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/text/Text.h"

namespace {

using namespace mux_test;

constexpr uint32_t kFrames = 20;  // a full chunk of 15 and a remainder of 5 at 30000/1001
// Audio exactly as long as the pictures: 32032 frames, or 0.667333 seconds at 48000 per second.
// The 64-bit first factor keeps the product from overflowing an int, and the division comes last
// so that nothing is rounded.
constexpr uint64_t kAudioFrames = uint64_t{kFrames} * 1001 * 48000 / 30000;

enum class Audio { kNone, kAAC, kPCM16, kPCM24 };

// The text goes into test names and file names, so it must keep to letters, digits and
// underscores, which is what GoogleTest accepts in a parameter name.
const char* AudioName(Audio a) {
  switch (a) {
    case Audio::kNone: return "none";
    case Audio::kAAC: return "aac";
    case Audio::kPCM16: return "pcm16";
    case Audio::kPCM24: return "pcm24";
  }
  return "?";
}

// One hour of frames at 30 per second: "01:00:00:00".
constexpr uint32_t kFirstTimecodeFrame = 108000;

// Returning 0 lets the run go on. `user` is used without a check and must point to an int that
// outlives the Multiplex call.
uint32_t CountCalls(uint32_t, void* user) {
  ++*static_cast<int*>(user);
  return 0;
}

// The costly inputs are made once for a suite and shared through static pointers. `dir_` doubles
// as the flag for a usable environment: it stays null when a tool, the metadata core or the source
// movie is missing, and SetUp then skips each test. GoogleTest also runs the suite set-up for the
// derived fixture, so that suite gets its own folder and stream cache.
class MultiplexerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves `dir_` null, which turns into a skip and not a failure on machines without the tools.
    if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) return;
    // The information manager reads the source movie through the metadata core.
    if (!PNXMXKManagerDLL::InitializeMXK(std::filesystem::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()))
      return;
    dir_ = new TempDir();
    streams_ = new std::map<std::string, FFmpegStream>();
    source_ = new std::string(dir_->File("source.mp4"));
    // Set-up has got half way here. Tearing down at once puts `dir_` back to null, so the tests
    // skip instead of running without a source movie.
    if (!WriteSourceMovie(*source_, kFrames)) {
      TearDownTestSuite();
      return;
    }
  }
  // May run twice, after a failed set-up and again at the end of the suite; deleting a null
  // pointer does nothing, so setting each one to null makes that harmless. The folder goes last,
  // after the objects that name files in it.
  static void TearDownTestSuite() {
    delete streams_;
    streams_ = nullptr;
    delete source_;
    source_ = nullptr;
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (dir_ == nullptr) GTEST_SKIP() << "needs ffmpeg, ffprobe and the metadata core";
  }

  // The stream for a codec and coded size, made once per run.
  static const FFmpegStream* Stream(const std::string& codec, uint32_t w, uint32_t h, uint32_t bFrames) {
    // Every property that shapes the stream has to be part of the key, for example h264_64x64_b2.
    // One left out would hand a test the stream of another shape.
    const std::string key = codec + "_" + std::to_string(w) + "x" + std::to_string(h) + "_b" + std::to_string(bFrames);
    auto it = streams_->find(key);
    // The pointer stays valid while further streams are added, because std::map does not move its
    // entries. It ends with the suite, when the map is deleted.
    if (it != streams_->end()) return &it->second;
    FFmpegStream s;
    // A failure is not remembered: the map gets an entry only after the stream exists, so the next
    // caller tries again.
    if (!MakeFFmpegStream(dir_->File(""), key, codec, w, h, kFrames, "30000/1001", bFrames, s)) return nullptr;
    auto& slot = (*streams_)[key];
    slot = s;
    return &slot;
  }

  // Width and height are those of one view, while the stream may be coded twice as wide or high.
  // The colour values of 1 and the limited range are what the probe test later expects to read
  // back as bt709 and tv.
  static HLXVideoTrackWriterParam Param(bool hevc, uint32_t imageType, uint32_t w, uint32_t h, uint32_t gopMode) {
    HLXVideoTrackWriterParam p;
    p.width = w;
    p.height = h;
    p.layout = imageType;
    p.colourPrimaries = 1;
    p.transferCharacteristics = 1;
    p.matrixCoefficients = 1;
    p.ycbcrFullRange = 0;
    p.rateNumerator = 30000;
    p.rateDenominator = 1001;
    p.codec = hevc ? 2 : 1;
    p.gopMode = gopMode;
    p.bitDepth = 8;
    return p;
  }

  // A video track of view size 64 x 64 for the image type, from ffmpeg.
  static std::unique_ptr<FixtureVideoTrack> Video(bool hevc, uint32_t imageType, uint32_t bFrames,
                                                  const FFmpegStream** stream = nullptr) {
    // The coded size for a 64 x 64 view: type 101 is twice as wide and type 2 twice as high. The
    // other types keep 64 x 64, including 3 to 6, which also carry two views. The stream must have
    // the size the boxes will announce, or the probed dimensions disagree.
    const uint32_t w = imageType == 101 ? 128 : 64;
    const uint32_t h = imageType == 2 ? 128 : 64;
    const FFmpegStream* s = Stream(hevc ? "hevc" : "h264", w, h, bFrames);
    if (s == nullptr) return nullptr;
    auto video = std::make_unique<FixtureVideoTrack>();
    // The GOP mode has to match the stream: 3 goes with B frames, 2 without. The view size goes in
    // here, not the coded size `w` x `h`.
    if (!video->LoadFromFFmpeg(s->mp4, s->annexB, Param(hevc, imageType, 64, 64, bFrames > 0 ? 3 : 2))) {
      return nullptr;
    }
    // Set on success only, so a caller looks at it after checking the returned track. It points
    // into the cache and is not owned.
    if (stream != nullptr) *stream = s;
    return video;
  }

  static CMP4Multiplexer::InitParam InitFor(const std::string& source) {
    CMP4Multiplexer::InitParam p;
    hlx::text::CopyBounded(p.sourceMoviePath, 260, Wide(source));
    p.useGivenTimes = 1;
    p.creationTime = 3786912000u;  // 2024-01-01
    p.modificationTime = 3786912001u;
    return p;
  }

  static TempDir* dir_;
  static std::map<std::string, FFmpegStream>* streams_;
  static std::string* source_;  // a source movie of kFrames frames
};

TempDir* MultiplexerTest::dir_ = nullptr;
std::map<std::string, FFmpegStream>* MultiplexerTest::streams_ = nullptr;
std::string* MultiplexerTest::source_ = nullptr;

// Writes one file; the multiplexer stays alive for inspection.
struct MuxRun {
  // Held by pointer so that the object keeps its address when the run is returned; references
  // taken from GetCore stay good as long as the MuxRun lives.
  std::unique_ptr<CMP4MultiplexerImpl> mux = std::make_unique<CMP4MultiplexerImpl>();
  // A value that is none of the results the multiplexer gives (0, 1, 2), so a run that never
  // happened cannot pass for a success.
  uint32_t result = 99;
  std::vector<uint8_t> file;
};

// With the parameter block's defaults: the frame range check of Initialize
// has its own tests.
MuxRun Multiplex(HLXVideoTrackWriter* video, HLXAudioTrackWriter* audio, HLXTimecodeTrackWriter* timecode,
                 const std::string& out) {
  // The tracks stay with the caller and must live through this call. The attach is checked with
  // EXPECT because ASSERT cannot be used in a function that returns a value; after a refusal the
  // run goes on and reports 2, which the callers' check of `result` catches.
  MuxRun run;
  EXPECT_TRUE(run.mux->AttachTracks(video, audio, timecode));
  int calls = 0;
  run.result = run.mux->Multiplex(Wide(out).c_str(), &CountCalls, &calls);
  // Read back whatever the result was, so a failed run can leave the vector partly filled or
  // empty.
  run.file = ReadWholeFile(out);
  return run;
}

// Null stands for no audio track, which AttachTracks accepts. Tests that want sound must therefore
// assert the pointer, or a writer that failed to open would pass as video only.
std::unique_ptr<HLXAudioTrackWriter> MakeAudio(Audio a) {
  switch (a) {
    case Audio::kNone: return nullptr;
    case Audio::kAAC: return std::unique_ptr<HLXAudioTrackWriter>(MakeAudioWriter(true, 16, kAudioFrames));
    case Audio::kPCM16: return std::unique_ptr<HLXAudioTrackWriter>(MakeAudioWriter(false, 16, kAudioFrames));
    case Audio::kPCM24: return std::unique_ptr<HLXAudioTrackWriter>(MakeAudioWriter(false, 24, kAudioFrames));
  }
  return nullptr;
}

// A missing box counts as size 0. The size pass is compared the same way, so a box left out, such
// as ctts without B frames, must be 0 on both sides. `index` counts the matches over the whole
// file: minf/stbl with index 1 is the one of the second track.
uint32_t BoxSize(const std::vector<FileBox>& boxes, const std::string& path, size_t index = 0) {
  std::vector<FileBox> found = Find(boxes, path);
  return index < found.size() ? static_cast<uint32_t>(found[index].size) : 0;
}

// ---------------------------------------------------------------------------

TEST_F(MultiplexerTest, BoxSizesEqualTheSizePass) {
  // The rows are mixed so that the optional parts are present in some and absent in others:
  // composition offsets, audio, timecode, and the boxes that depend on the image type.
  struct Case {
    const char* name;
    bool hevc;
    uint32_t imageType;
    uint32_t bFrames;
    Audio audio;
    bool timecode;
  };
  const Case cases[] = {
      {"h264 B frames, AAC, timecode, sphere", false, 1, 2, Audio::kAAC, true},
      {"hevc, PCM, no timecode, pasp", true, 5, 0, Audio::kPCM16, false},
      {"h264, 24-bit PCM, timecode, uuid", false, 101, 0, Audio::kPCM24, true},
      {"hevc B frames, video only, no metadata", true, 3, 2, Audio::kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto video = Video(c.hevc, c.imageType, c.bFrames);
    ASSERT_TRUE(video);
    auto audio = MakeAudio(c.audio);
    std::unique_ptr<HLXTimecodeTrackWriter> timecode(
        c.timecode ? MakeTimecodeWriter(Timecode30(), kFirstTimecodeFrame, kFrames) : nullptr);
    // The pointer difference is the row's index, giving sizes_0.mp4 to sizes_3.mp4, so the output
    // of a failing row is not overwritten by the next.
    const std::string out = dir_->File(std::string("sizes_") + std::to_string(&c - cases) + ".mp4");
    MuxRun run = Multiplex(video.get(), audio.get(), timecode.get(), out);
    ASSERT_EQ(run.result, 0u);
    bool exact = false;
    const std::vector<FileBox> boxes = WalkBoxes(run.file, exact);
    // The walk proves that sizes add up inside the file; the comparisons below prove that they are
    // the sizes calculated in advance. Both are needed, as the header is written from those
    // calculated sizes before the samples.
    EXPECT_TRUE(exact) << "a box does not hold exactly its children";

    const CMP4MuxCore& core = run.mux->GetCore();
    const MP4VideoTrackSizes& v = core.GetVideoSizes();
    // Fixed: an 8-byte header, the major brand, the minor version and two compatible brands of 4
    // bytes each.
    EXPECT_EQ(BoxSize(boxes, "ftyp"), 24u);
    EXPECT_EQ(BoxSize(boxes, "moov"), core.GetMovieSize());
    EXPECT_EQ(BoxSize(boxes, "moov/mvhd"), 108u);
    EXPECT_EQ(BoxSize(boxes, "moov/trak", 0), v.trak);
    EXPECT_EQ(BoxSize(boxes, "trak/mdia", 0), v.mdia);
    EXPECT_EQ(BoxSize(boxes, "mdia/minf", 0), v.minf);
    EXPECT_EQ(BoxSize(boxes, "minf/stbl", 0), v.stbl);
    EXPECT_EQ(BoxSize(boxes, "stbl/stsd", 0), v.stsd);
    EXPECT_EQ(BoxSize(boxes, c.hevc ? "stsd/hvc1" : "stsd/avc1"), v.sampleEntry);
    EXPECT_EQ(BoxSize(boxes, c.hevc ? "hvc1/hvcC" : "avc1/avcC"), v.configuration);
    EXPECT_EQ(BoxSize(boxes, "stbl/stsz", 0), v.stsz);
    EXPECT_EQ(BoxSize(boxes, "stbl/co64", 0), v.co64);
    EXPECT_EQ(BoxSize(boxes, "stbl/stsc", 0), v.stsc);
    EXPECT_EQ(BoxSize(boxes, "stbl/ctts"), v.ctts);
    EXPECT_EQ(BoxSize(boxes, "trak/uuid"), v.uuid);
    // The two conditions count as 0 or 1, so video with PCM and no timecode expects two tracks.
    EXPECT_EQ(Find(boxes, "moov/trak").size(), 1u + (c.audio != Audio::kNone) + c.timecode);
    // Position of the next track in file order, the video being 0. It moves on only when there is
    // audio, so the timecode track is looked up at 2 with audio and at 1 without.
    size_t track = 1;
    if (c.audio != Audio::kNone) {
      const MP4OtherTrackSizes& a = core.GetAudioSizes();
      EXPECT_EQ(BoxSize(boxes, "moov/trak", track), a.trak);
      EXPECT_EQ(BoxSize(boxes, "minf/stbl", track), a.stbl);
      EXPECT_EQ(BoxSize(boxes, "trak/mdia", track), a.mdia);
      EXPECT_EQ(BoxSize(boxes, "mdia/minf", track), a.minf);
      ++track;
    }
    if (c.timecode) {
      const MP4OtherTrackSizes& t = core.GetTimecodeSizes();
      EXPECT_EQ(BoxSize(boxes, "moov/trak", track), t.trak);
      EXPECT_EQ(BoxSize(boxes, "minf/stbl", track), t.stbl);
    }
    // The mdat size holds every sample byte.
    const std::vector<FileBox> mdat = Find(boxes, "mdat");
    ASSERT_EQ(mdat.size(), 1u);
    // mdat is the last box, and its patched size must reach the final byte of the file. A size one
    // sample short would leave bytes that belong to no box.
    EXPECT_EQ(mdat[0].offset + mdat[0].size, run.file.size());
    EXPECT_TRUE(core.IsComplete());

    // Our own parser reads the movie box and finds every patched sample size.
    const std::vector<FileBox> moov = Find(boxes, "moov");
    YbxMovieBox parsed;
    // The parser is given the complete box, its header included, and nothing behind it, so it
    // cannot lean on the sample data.
    ASSERT_TRUE(parsed.Parse(run.file.data() + moov[0].offset, static_cast<uint32_t>(moov[0].size)));
    ASSERT_EQ(parsed.tracks.size(), Find(boxes, "moov/trak").size());
    ASSERT_TRUE(parsed.tracks[0]->mediaBox);
    // Sample sizes are filled in by a patch after the samples are written; a zero would be an
    // entry the patch missed.
    for (uint32_t i = 0; i < kFrames; ++i) EXPECT_GT(parsed.tracks[0]->mediaBox->GetSampleSize(i), 0u) << i;
  }
}

// ---------------------------------------------------------------------------
// ffprobe and ffmpeg as judges.

struct ProbeCase {
  bool hevc;
  uint32_t imageType;
  uint32_t bFrames;
  Audio audio;
};

// Yields names such as h264_type1_b2_aac. They must differ for every case, since GoogleTest
// refuses duplicates and the test also names its output file this way.
std::string ProbeCaseName(const ::testing::TestParamInfo<ProbeCase>& info) {
  return std::string(info.param.hevc ? "hevc" : "h264") + "_type" + std::to_string(info.param.imageType) + "_b" +
         std::to_string(info.param.bFrames) + "_" + AudioName(info.param.audio);
}

// Takes over the shared streams and the skip from the fixture and adds the parameter. As a suite
// of its own it fills the stream cache anew.
class MultiplexerProbeTest : public MultiplexerTest, public ::testing::WithParamInterface<ProbeCase> {};

// What ffmpeg reports for the layout of each image type.
struct LayoutSideData {
  const char* stereo;      // side data "Stereo 3D" type, or null for none
  const char* projection;  // "Spherical Mapping" projection, or null for none
};
// Keyed by the same numbers as `layout` in the track parameters. Null is an expectation too: the
// test then requires that ffprobe shows no such entry. A type not listed expects neither, so a new
// one needs a row here.
LayoutSideData ExpectedSideData(uint32_t imageType) {
  switch (imageType) {
    // The spherical video box crops the picture to 180 degrees with its bounds.
    case 1: return {"side by side", "tiled equirectangular"};
    case 100: return {"2D", "tiled equirectangular"};
    case 4:
    case 5:
    case 6: return {"side by side", nullptr};
    case 2:
    case 3: return {"top and bottom", "equirectangular"};
    case 101: return {"2D", "equirectangular"};
    default: return {nullptr, nullptr};
  }
}

// The side data entries of stream 0: type -> index.
std::map<std::string, std::string> SideData(const std::map<std::string, std::string>& probe) {
  // The value is the full key prefix of the entry, ready for a field name such as "type" to be
  // appended. Entries are numbered without gaps, so the first missing number ends the search.
  // Looking entries up by type keeps the test free of the order in which ffprobe lists them.
  std::map<std::string, std::string> found;
  for (int i = 0; i < 8; ++i) {
    const std::string prefix = "streams.stream.0.side_data_list.side_data." + std::to_string(i) + ".";
    auto type = probe.find(prefix + "side_data_type");
    if (type == probe.end()) break;
    found[type->second] = prefix;
  }
  return found;
}

TEST_P(MultiplexerProbeTest, FFprobeAndFFmpegReadTheFile) {
  const ProbeCase& c = GetParam();
  const FFmpegStream* stream = nullptr;
  auto video = Video(c.hevc, c.imageType, c.bFrames, &stream);
  ASSERT_TRUE(video);
  auto audio = MakeAudio(c.audio);
  if (c.audio != Audio::kNone) {
    ASSERT_TRUE(audio);
  }
  std::unique_ptr<HLXTimecodeTrackWriter> timecode(MakeTimecodeWriter(Timecode30(), kFirstTimecodeFrame, kFrames));
  const std::string out = dir_->File(ProbeCaseName({GetParam(), 0}) + ".mp4");
  MuxRun run = Multiplex(video.get(), audio.get(), timecode.get(), out);
  ASSERT_EQ(run.result, 0u);

  const std::map<std::string, std::string> p = Probe(out);
  // The encoder chooses profile and level itself, so the expected values are read from the file
  // ffmpeg made of the same stream instead of being written down here.
  const std::map<std::string, std::string> source = Probe(stream->mp4);
  auto at = [&](const std::string& key) {
    auto it = p.find(key);
    return it == p.end() ? std::string("<none>") : it->second;
  };
  EXPECT_EQ(at("streams.stream.0.codec_name"), c.hevc ? "hevc" : "h264");
  EXPECT_EQ(at("streams.stream.0.profile"), source.at("streams.stream.0.profile"));
  EXPECT_EQ(at("streams.stream.0.level"), source.at("streams.stream.0.level"));
  EXPECT_EQ(at("streams.stream.0.width"), source.at("streams.stream.0.width"));
  EXPECT_EQ(at("streams.stream.0.height"), source.at("streams.stream.0.height"));
  EXPECT_EQ(at("streams.stream.0.nb_frames"), std::to_string(kFrames));
  EXPECT_EQ(at("streams.stream.0.r_frame_rate"), "30000/1001");
  // 20 pictures of 1001/30000 seconds each: 20020 / 30000 = 0.667333.
  EXPECT_EQ(at("streams.stream.0.duration"), "0.667333");
  EXPECT_EQ(at("streams.stream.0.color_primaries"), "bt709");
  EXPECT_EQ(at("streams.stream.0.color_transfer"), "bt709");
  EXPECT_EQ(at("streams.stream.0.color_space"), "bt709");
  EXPECT_EQ(at("streams.stream.0.color_range"), "tv");

  // Number of the next stream to look at, the video being 0. After the timecode stream has taken
  // its number, `next` equals the stream count: 3 with audio, 2 without.
  int next = 1;
  if (c.audio != Audio::kNone) {
    const std::string prefix = "streams.stream." + std::to_string(next++) + ".";
    const char* codec = c.audio == Audio::kAAC ? "aac" : c.audio == Audio::kPCM16 ? "pcm_s16be" : "pcm_s24be";
    EXPECT_EQ(at(prefix + "codec_name"), codec);
    EXPECT_EQ(at(prefix + "sample_rate"), "48000");
    EXPECT_EQ(at(prefix + "channels"), "2");
    // The same length as the video. For AAC this is a real check: 32032 samples are about 31.3
    // frames of 1024, so the stored frames are longer than the sound, and the surplus must not be
    // counted.
    EXPECT_EQ(at(prefix + "duration"), "0.667333");
  }
  const std::string tc = "streams.stream." + std::to_string(next++) + ".";
  EXPECT_EQ(at(tc + "codec_tag_string"), "tmcd");
  EXPECT_EQ(at(tc + "tags.timecode"), "01:00:00:00");
  EXPECT_EQ(at("format.nb_streams"), std::to_string(next));

  const std::map<std::string, std::string> side = SideData(p);
  const LayoutSideData want = ExpectedSideData(c.imageType);
  if (want.stereo != nullptr) {
    ASSERT_EQ(side.count("Stereo 3D"), 1u);
    EXPECT_EQ(at(side.at("Stereo 3D") + "type"), want.stereo);
  } else {
    EXPECT_EQ(side.count("Stereo 3D"), 0u);
  }
  if (want.projection != nullptr) {
    ASSERT_EQ(side.count("Spherical Mapping"), 1u);
    EXPECT_EQ(at(side.at("Spherical Mapping") + "projection"), want.projection);
  } else {
    EXPECT_EQ(side.count("Spherical Mapping"), 0u);
  }

  EXPECT_EQ(DecodeErrors(out), "");
  const std::vector<std::string> fed = FrameHashes(stream->annexB);
  // Without this, two failed decodes with empty lists would compare as equal.
  EXPECT_EQ(fed.size(), kFrames);
  // Decoding the multiplexed file must give the same pictures in the same order as decoding the
  // bare stream. A wrong sample size, chunk offset or parameter set would change a hash or lose a
  // frame.
  EXPECT_EQ(FrameHashes(out), fed);
}

// Gives 22 cases, 11 for each codec. Type 1 with two B frames goes through the four kinds of
// audio; the seven other types vary the layout alone, with AAC and no B frames, which avoids the
// full product of all properties.
std::vector<ProbeCase> ProbeCases() {
  std::vector<ProbeCase> cases;
  for (bool hevc : {false, true}) {
    for (Audio a : {Audio::kNone, Audio::kAAC, Audio::kPCM16, Audio::kPCM24}) cases.push_back({hevc, 1, 2, a});
    for (uint32_t type : {2u, 3u, 4u, 5u, 6u, 100u, 101u}) cases.push_back({hevc, type, 0, Audio::kAAC});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Layouts, MultiplexerProbeTest, ::testing::ValuesIn(ProbeCases()), ProbeCaseName);

}  // namespace

namespace {

using namespace mux_test;

// Our own H.264 writer end to end: RGB frames encoded through the codec
// library, its temporary track multiplexed beside PCM or AAC audio and a
// timecode track.
TEST_F(MultiplexerTest, OwnH264WriterEndToEnd) {
  for (Audio a : {Audio::kPCM16, Audio::kAAC}) {
    SCOPED_TRACE(AudioName(a));
    std::unique_ptr<HLXVideoTrackWriter> writer(HLXVideoTrackWriter::CreateWriter());
    ASSERT_TRUE(writer);
    HLXVideoTrackWriterParam p = Param(false, 1, 64, 64, 3);
    p.ycbcrFullRange = 0;
    ASSERT_TRUE(writer->Open(p));
    // One packed picture, three bytes to a pixel: 64 * 64 * 3 = 12288.
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (uint32_t f = 0; f < kFrames; ++f) {
      // The pattern shifts by 13 with each picture, so the 20 pictures differ and a dropped,
      // repeated or swapped one changes the list of hashes.
      for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 7 + f * 13) & 0xFF);
      ASSERT_TRUE(writer->EncodePackedFrame(rgb.data(), rgb.size()));
    }
    // Must come before the track is looked at: with B frames the encoder can still hold pictures
    // back, and the stored count is complete only after they have been flushed.
    ASSERT_TRUE(writer->Finish());
    // The same object seen as a stored track, not a second one; `writer` keeps the ownership and
    // has to outlive `track`.
    auto* track = dynamic_cast<HLXVideoTrackReaderWriter*>(writer.get());
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->GetStoredCount(), kFrames);
    // The elementary stream as the writer parked it, kept before the
    // multiplexer deletes it.
    const std::string fed = dir_->File(std::string("own_") + AudioName(a) + ".h264");
    ASSERT_TRUE(WriteWholeFile(fed, ReadWholeFile(track->GetTemporaryPath())));

    auto audio = MakeAudio(a);
    ASSERT_TRUE(audio);
    std::unique_ptr<HLXTimecodeTrackWriter> timecode(MakeTimecodeWriter(Timecode30(), kFirstTimecodeFrame, kFrames));
    const std::string out = dir_->File(std::string("own_") + AudioName(a) + ".mp4");
    MuxRun run = Multiplex(writer.get(), audio.get(), timecode.get(), out);
    ASSERT_EQ(run.result, 0u);
    const std::map<std::string, std::string> probe = Probe(out);
    // Here at() throws on a missing key, which GoogleTest reports as a failure of the test.
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "h264");
    EXPECT_EQ(probe.at("streams.stream.0.profile"), "High");
    EXPECT_EQ(probe.at("streams.stream.0.nb_frames"), std::to_string(kFrames));
    EXPECT_EQ(probe.at("streams.stream.0.color_primaries"), "bt709");
    EXPECT_EQ(probe.at("streams.stream.0.color_range"), "tv");
    EXPECT_EQ(probe.at("streams.stream.1.codec_name"), a == Audio::kAAC ? "aac" : "pcm_s16be");
    EXPECT_EQ(probe.at("streams.stream.2.tags.timecode"), "01:00:00:00");
    EXPECT_EQ(DecodeErrors(out), "");
    // The parked file is decoded as it stands, so the writer's own output is the measure and not
    // the RGB input, which lossy coding would not give back exactly.
    const std::vector<std::string> hashes = FrameHashes(fed);
    EXPECT_EQ(hashes.size(), kFrames);
    EXPECT_EQ(FrameHashes(out), hashes);
    // The path can still be asked for after the run, but the file behind it must be gone:
    // Multiplex uses up the temporary track on success as well.
    EXPECT_FALSE(std::filesystem::exists(track->GetTemporaryPath()));
  }
}

}  // namespace

#include "libs/mp4mux/tracks/HLXVideoTrackWriterNVEnc.h"

namespace {

using namespace mux_test;

// Our own HEVC writer on the encoder host stand-in's software device: 8-bit
// 4:2:0 with B frames and 10-bit 4:4:4 with P frames, BT.2020 and HLG.
TEST_F(MultiplexerTest, OwnHEVCWriterEndToEnd) {
  // Set before a writer is created, so that the encoder host finds it. The variable belongs to the
  // whole process and stays set for the tests that run later.
  setenv("HALVISTA_GPUENC_SOFTWARE", "1", 1);
  const std::string host = std::string(HLX_BIN_DIR) + "/libGpuEncBridge.so";
  if (!std::filesystem::exists(host)) GTEST_SKIP() << "no encoder host at " << host;
  // The path is set on the class and not on a writer, so it has to be in place before
  // CreateWriterUsingNVEncoder below.
  ASSERT_TRUE(HLXVideoTrackWriterStuffs::SetNVEncFilepath(Wide(host).c_str()));
  constexpr uint32_t kWidth = 160;  // the software device takes 145 x 49 and more
  constexpr uint32_t kHeight = 64;
  struct Case {
    HLXVideoTrackWriter::ENVEncEncodeType type;
    uint32_t bitDepth;
    const char* pixelFormat;
  };
  // The two rows differ in bit depth, chroma format and GOP together, so the depth is enough to
  // name a row in the trace and in the file names.
  for (const Case& c : {Case{HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB, 8, "yuv420p"},
                        Case{HLXVideoTrackWriter::eNVEncEncodeType_HEVC10_IP, 10, "yuv444p10le"}}) {
    SCOPED_TRACE(c.bitDepth);
    std::unique_ptr<HLXVideoTrackWriter> writer(HLXVideoTrackWriter::CreateWriterUsingNVEncoder(c.type));
    ASSERT_TRUE(writer);
    // The GOP mode follows the encode type: 3 for the IPBB row, 2 for the IP row. The choice is
    // made from the bit depth, so a further row with 8 bits and no B frames would need another
    // test here.
    HLXVideoTrackWriterParam p = Param(true, 1, kWidth, kHeight, c.bitDepth == 8 ? 3 : 2);
    p.bitDepth = c.bitDepth;
    // These three codes are what the probe must report as bt2020, arib-std-b67 and bt2020nc
    // further down; change them together.
    p.colourPrimaries = 9;
    p.transferCharacteristics = 18;
    p.matrixCoefficients = 9;
    ASSERT_TRUE(writer->Open(p));
    // At 10 bits each colour component takes two bytes, so a picture grows from 30720 to 61440
    // bytes.
    const uint32_t bytes = c.bitDepth == 8 ? 1 : 2;
    std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3 * bytes);
    for (uint32_t f = 0; f < kFrames; ++f) {
      // Dividing by `bytes` first gives both bytes of a 16-bit component the same value: at 10
      // bits, i = 2 and i = 3 both give 5 in picture 0. The step of 11 makes each picture differ
      // from the one before.
      for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i / bytes * 5 + f * 11) & 0xFF);
      ASSERT_TRUE(writer->EncodePackedFrame(rgb.data(), rgb.size())) << f;
    }
    ASSERT_TRUE(writer->Finish());
    auto* track = dynamic_cast<HLXVideoTrackReaderWriter*>(writer.get());
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->GetStoredCount(), kFrames);
    // The stream fed in: the parameter sets the writer kept, then its samples.
    std::vector<uint8_t> fedBytes;
    // The sets are kept without start codes, so each gets one here. Their order matters: an SPS
    // refers to a VPS and a PPS to an SPS. In the H.264 test the parked file could be decoded
    // alone; here the sets are put in front of the samples.
    for (const std::vector<uint8_t>* set : {&track->GetVPS(), &track->GetSPS(), &track->GetPPS()}) {
      fedBytes.insert(fedBytes.end(), {0, 0, 0, 1});
      fedBytes.insert(fedBytes.end(), set->begin(), set->end());
    }
    // Read before Multiplex, which deletes the temporary track.
    const std::vector<uint8_t> samples = ReadWholeFile(track->GetTemporaryPath());
    fedBytes.insert(fedBytes.end(), samples.begin(), samples.end());
    const std::string fed = dir_->File("own_hevc" + std::to_string(c.bitDepth) + ".hevc");
    ASSERT_TRUE(WriteWholeFile(fed, fedBytes));

    auto audio = MakeAudio(Audio::kAAC);
    ASSERT_TRUE(audio);
    std::unique_ptr<HLXTimecodeTrackWriter> timecode(MakeTimecodeWriter(Timecode30(), kFirstTimecodeFrame, kFrames));
    const std::string out = dir_->File("own_hevc" + std::to_string(c.bitDepth) + ".mp4");
    MuxRun run = Multiplex(writer.get(), audio.get(), timecode.get(), out);
    ASSERT_EQ(run.result, 0u);
    const std::map<std::string, std::string> probe = Probe(out);
    EXPECT_EQ(probe.at("streams.stream.0.codec_name"), "hevc");
    // Bit depth and chroma format come from the parameter sets, so this shows that the hvcC box
    // carries those of this writer.
    EXPECT_EQ(probe.at("streams.stream.0.pix_fmt"), c.pixelFormat);
    EXPECT_EQ(probe.at("streams.stream.0.nb_frames"), std::to_string(kFrames));
    EXPECT_EQ(probe.at("streams.stream.0.color_primaries"), "bt2020");
    EXPECT_EQ(probe.at("streams.stream.0.color_transfer"), "arib-std-b67");
    EXPECT_EQ(probe.at("streams.stream.0.color_space"), "bt2020nc");
    EXPECT_EQ(probe.at("streams.stream.1.codec_name"), "aac");
    EXPECT_EQ(probe.at("streams.stream.2.tags.timecode"), "01:00:00:00");
    EXPECT_EQ(DecodeErrors(out), "");
    const std::vector<std::string> hashes = FrameHashes(fed);
    EXPECT_EQ(hashes.size(), kFrames);
    // Compared with the stream put together above, so the sets that the file keeps in its sample
    // entry must lead to the same pictures as the sets in front of the samples.
    EXPECT_EQ(FrameHashes(out), hashes);
  }
}

}  // namespace
