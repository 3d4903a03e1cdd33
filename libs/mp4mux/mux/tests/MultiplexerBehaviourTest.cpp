// What the multiplexer does around the file: progress and its answers,
// stops and failures, refused tracks, the track set written, the settings
// of the box writer, and the frame range check against the source movie.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mp4mux/mux/CMP4MultiplexerImpl.h"
#include "libs/mp4mux/mux/tests/MuxTestSupport.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/text/Text.h"

namespace {

using namespace mux_test;
namespace fs = std::filesystem;

// A made-up H.264 stream: one IDR picture, then non-IDR pictures.
const std::vector<uint8_t> kSps = {0x67, 0x64, 0x00, 0x1f, 0xac, 0xd9, 0x40, 0x44, 0x02, 0x27, 0x84};
const std::vector<uint8_t> kPps = {0x68, 0xeb, 0xe3, 0xcb, 0x22, 0xc0};

// Builds one access unit: a four-byte start code, a NAL header byte and 10 to 16 filler bytes.
// Picture 0 is 15 bytes long, picture 6 is 21 and picture 7 is 15 again, so neighbouring samples
// differ in size and a shifted size table would show. The filler starts at 0x80 + index and stays
// non-zero while index + k is below 128, so no start code can turn up inside the payload.
std::vector<uint8_t> Picture(uint32_t index) {
  std::vector<uint8_t> au = {0, 0, 0, 1, static_cast<uint8_t>(index == 0 ? 0x65 : 0x41)};
  for (uint32_t k = 0; k < 10 + index % 7; ++k) au.push_back(static_cast<uint8_t>(0x80 + index + k));
  return au;
}

// Width and height are those of one view, not of the coded picture: layouts 2 and 101 double one
// of them in the written boxes. The audio lengths and chunk counts expected in the tests are
// worked out from the 30000/1001 rate, so a change here moves them too.
HLXVideoTrackWriterParam Param(uint32_t layout = 1) {
  HLXVideoTrackWriterParam p;
  p.width = 64;
  p.height = 64;
  p.layout = layout;
  p.rateNumerator = 30000;
  p.rateDenominator = 1001;
  p.codec = 1;
  p.gopMode = 2;
  p.ycbcrFullRange = 0;
  return p;
}

// Gives null when the track refuses the samples, so callers assert the pointer first. Zero frames
// still yield a track, which lets the refusal of an empty track be tested at AttachTracks. The
// parameter sets are the H.264 ones whatever codec `param` names; an HEVC test has to replace them
// afterwards.
std::unique_ptr<FixtureVideoTrack> Synthetic(uint32_t frames, const HLXVideoTrackWriterParam& param = Param()) {
  auto video = std::make_unique<FixtureVideoTrack>();
  std::vector<std::vector<uint8_t>> samples;
  for (uint32_t i = 0; i < frames; ++i) samples.push_back(Picture(i));
  if (!video->LoadSamples(samples, param)) return nullptr;
  video->SetParameterSets({}, kSps, kPps);
  return video;
}

// Serves as the `user` pointer of the progress callback: it keeps what was reported and scripts
// one answer. With answerAt left at SIZE_MAX no call matches, so the run is told to go on
// throughout.
struct Recorder {
  std::vector<uint32_t> percents;
  size_t answerAt = SIZE_MAX;  // the call (from 0) that gets `answer`
  uint32_t answer = 0;
};
// The percent is stored before the test, so size() - 1 is the index of the current call: with
// answerAt 3 the fourth call gets the answer. An answer of 0 goes on, 1 ends Multiplex with result
// 1, and 7 ends it with result 2.
uint32_t Record(uint32_t percent, void* user) {
  auto* r = static_cast<Recorder*>(user);
  r->percents.push_back(percent);
  return r->percents.size() - 1 == r->answerAt ? r->answer : 0;
}

// What the 64-bit mdat size holds between the writing of the header and the final patch. Finding
// it in a file shows that the run ended before that patch.
constexpr uint64_t kAllOnes = UINT64_MAX;

// Offset of the mdat size field of a file whose header was written.
uint64_t MdatSizeField(const std::vector<uint8_t>& file) {
  // The field is found from the end of moov and not through an mdat entry, because an unpatched
  // size gives the box walk no usable length. The mdat header follows moov directly: 4 bytes of
  // short size, 4 bytes of type, then the 64-bit size, hence the 8.
  bool exact = false;
  const std::vector<FileBox> boxes = WalkBoxes(file, exact);
  for (const FileBox& b : boxes) {
    if (b.path == "moov") return b.offset + b.size + 8;
  }
  // No moov was found. Zero cannot be a real position, since moov comes before the field, so
  // callers can test for it.
  return 0;
}

// Identifiers come back in file order. In a version 0 tkhd the identifier follows 8 bytes of box
// header, 4 of version and flags and two 4-byte times, which makes offset 20.
std::vector<uint32_t> TrackIds(const std::vector<FileBox>& boxes, const std::vector<uint8_t>& file) {
  std::vector<uint32_t> ids;
  for (const FileBox& b : Find(boxes, "trak/tkhd")) ids.push_back(U32(file, b.offset + 20));
  return ids;
}

class MultiplexerBehaviourTest : public ::testing::Test {
 protected:
  std::string Out(const std::string& name) { return dir_.File(name); }
  TempDir dir_;
};

TEST_F(MultiplexerBehaviourTest, ProgressRisesToOneHundred) {
  auto video = Synthetic(40);
  ASSERT_TRUE(video);
  // The timecode track gets exactly as many frames as the video; AttachTracks refuses a difference
  // of one.
  std::unique_ptr<HLXTimecodeTrackWriter> timecode(MakeTimecodeWriter(Timecode30(), 0, 40));
  // Audio as long as 40 pictures: 40 * 1001 * 48000 / 30000 = 64064 frames. The multiplications
  // must come first, as 48000 / 30000 alone is 1 in integers. The product is an int and fits up to
  // 44 pictures; more need a 64-bit operand.
  std::unique_ptr<HLXAudioTrackWriter> audio(MakeAudioWriter(false, 16, 40 * 1001 * 48000 / 30000));
  ASSERT_TRUE(audio);
  CMP4MultiplexerImpl mux;
  ASSERT_TRUE(mux.AttachTracks(video.get(), audio.get(), timecode.get()));
  Recorder r;
  ASSERT_EQ(mux.Multiplex(Wide(Out("p.mp4")).c_str(), &Record, &r), 0u);
  // Header, 40 video samples, 3 PCM and 3 timecode chunks, then five patches.
  EXPECT_EQ(r.percents.size(), 1u + 40 + 3 + 3 + 5);
  // Equal neighbours are allowed: progress comes in whole percents, and one call may not be worth
  // a full one.
  for (size_t i = 1; i < r.percents.size(); ++i) EXPECT_GE(r.percents[i], r.percents[i - 1]);
  EXPECT_EQ(r.percents.back(), 100u);
  EXPECT_LE(r.percents.front(), 5u);
  EXPECT_TRUE(mux.GetCore().IsComplete());
}

TEST_F(MultiplexerBehaviourTest, StopsAndFailuresLeaveTheFileUnpatched) {
  // `answerAt` counts callback calls from 0, where call 0 is the one for the header. `headerOnly`
  // says whether the file must end right behind the mdat size field.
  struct Case {
    const char* name;
    size_t answerAt;
    uint32_t answer;
    uint32_t result;
    bool headerOnly;
  };
  const Case cases[] = {
      {"stop after the header", 0, 1, 1, true},
      {"stop in the sample pass", 3, 1, 1, false},
      {"fail in the sample pass", 3, 7, 2, false},
      {"stop at the first patch", 20, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto video = Synthetic(20);
    ASSERT_TRUE(video);
    // Asked for before Multiplex, which deletes the file; the path is needed afterwards to look
    // for it.
    const std::string temporary = video->GetTemporaryPath();
    CMP4MultiplexerImpl mux;
    ASSERT_TRUE(mux.AttachTracks(video.get(), nullptr, nullptr));
    Recorder r;
    r.answerAt = c.answerAt;
    r.answer = c.answer;
    const std::string out = Out("stop.mp4");
    EXPECT_EQ(mux.Multiplex(Wide(out).c_str(), &Record, &r), c.result);
    // The call that got the answer must be the last one: after a stop or a failure the callback is
    // not called again. With answerAt 3 that makes four recorded percents.
    EXPECT_EQ(r.percents.size(), c.answerAt + 1);
    const std::vector<uint8_t> file = ReadWholeFile(out);
    const uint64_t field = MdatSizeField(file);
    // Both checks guard the read below, which takes 8 bytes at `field`; a file without moov or cut
    // short ends the test here.
    ASSERT_GT(field, 0u);
    ASSERT_GE(file.size(), field + 8);
    EXPECT_EQ(U64(file, field), kAllOnes);
    // The 64-bit size is the last part of the header, so a file that ends 8 bytes behind `field`
    // holds no sample data. The other cases must have written some.
    EXPECT_EQ(file.size() == field + 8, c.headerOnly);
    EXPECT_FALSE(mux.GetCore().IsComplete());
    // The temporary track is gone on every path.
    EXPECT_FALSE(fs::exists(temporary));
  }
}

TEST_F(MultiplexerBehaviourTest, NullCallbackGoesOn) {
  auto video = Synthetic(5);
  ASSERT_TRUE(video);
  CMP4MultiplexerImpl mux;
  ASSERT_TRUE(mux.AttachTracks(video.get(), nullptr, nullptr));
  EXPECT_EQ(mux.Multiplex(Wide(Out("null.mp4")).c_str(), nullptr, nullptr), 0u);
  const std::vector<uint8_t> file = ReadWholeFile(Out("null.mp4"));
  // Success is read from the file too: the placeholder has been replaced, so the patches ran
  // without a callback to answer them.
  EXPECT_NE(U64(file, MdatSizeField(file)), kAllOnes);
  // One multiplex per object.
  EXPECT_EQ(mux.Multiplex(Wide(Out("again.mp4")).c_str(), nullptr, nullptr), 2u);
}

TEST_F(MultiplexerBehaviourTest, FailuresReportTwo) {
  {
    SCOPED_TRACE("temporary track gone");
    auto video = Synthetic(20);
    ASSERT_TRUE(video);
    CMP4MultiplexerImpl mux;
    ASSERT_TRUE(mux.AttachTracks(video.get(), nullptr, nullptr));
    // Removed after AttachTracks has accepted the track, so the failure has to come from Multiplex
    // when it goes to read the samples.
    fs::remove(video->GetTemporaryPath());
    EXPECT_EQ(mux.Multiplex(Wide(Out("gone.mp4")).c_str(), nullptr, nullptr), 2u);
    const std::vector<uint8_t> file = ReadWholeFile(Out("gone.mp4"));
    // The header had been written by the time the track turned out to be missing, so a file with
    // an unpatched size stays behind.
    EXPECT_EQ(U64(file, MdatSizeField(file)), kAllOnes);
  }
  {
    SCOPED_TRACE("sample shorter than its record");
    auto video = Synthetic(20);
    ASSERT_TRUE(video);
    std::vector<VideoSampleRecord> records = video->GetRecords();
    // Just the last record claims 100 bytes more than are stored. The 19 samples before it can
    // still be read, so the shortage appears at the end of the temporary file, and a short read
    // must count as a failure.
    records.back().size += 100;
    video->SetRecords(records);
    CMP4MultiplexerImpl mux;
    ASSERT_TRUE(mux.AttachTracks(video.get(), nullptr, nullptr));
    EXPECT_EQ(mux.Multiplex(Wide(Out("short.mp4")).c_str(), nullptr, nullptr), 2u);
  }
  {
    SCOPED_TRACE("no such folder");
    auto video = Synthetic(5);
    ASSERT_TRUE(video);
    // The output file cannot be created here, so no sample is read; the temporary track has to be
    // deleted on this early way out as well.
    const std::string temporary = video->GetTemporaryPath();
    CMP4MultiplexerImpl mux;
    ASSERT_TRUE(mux.AttachTracks(video.get(), nullptr, nullptr));
    EXPECT_EQ(mux.Multiplex(Wide(Out("missing/x.mp4")).c_str(), nullptr, nullptr), 2u);
    EXPECT_FALSE(fs::exists(temporary));
  }
  {
    SCOPED_TRACE("HEVC with two temporal sub-layers");
    HLXVideoTrackWriterParam p = Param();
    p.codec = 2;
    auto video = Synthetic(5, p);
    ASSERT_TRUE(video);
    // VPS and PPS as they come; the SPS says max_sub_layers_minus1 = 1.
    const std::vector<uint8_t> vps = {0x40, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x01, 0x60, 0x00, 0x00, 0x03,
                                      0x00, 0x90, 0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x5d, 0x95};
    const std::vector<uint8_t> sps = {0x42, 0x01, 0x03, 0x01, 0x60, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00,
                                      0x00, 0x03, 0x00, 0x00, 0x03, 0x00, 0x5d, 0xa0, 0x02, 0x00, 0x80};
    // Replaces the H.264 sets that Synthetic put in. The pictures stay H.264-shaped, which does
    // not matter because the run fails before a sample is written.
    video->SetParameterSets(vps, sps, {0x44, 0x01, 0xc1, 0x72, 0xb4, 0x62, 0x40});
    CMP4MultiplexerImpl mux;
    ASSERT_TRUE(mux.AttachTracks(video.get(), nullptr, nullptr));
    EXPECT_EQ(mux.Multiplex(Wide(Out("layers.mp4")).c_str(), nullptr, nullptr), 2u);
    // Unlike the case of the missing temporary track, not even a header is left in the output: the
    // parameter sets are judged before the first byte is written.
    EXPECT_TRUE(ReadWholeFile(Out("layers.mp4")).empty());
  }
}

TEST_F(MultiplexerBehaviourTest, VideoTrackThatCannotBeReopenedTakesTheAudioTrackAlong) {
  // The video track's temporary file is gone before the pass: the pass fails
  // and the audio track's temporary file goes too.
  auto video = Synthetic(20);
  ASSERT_TRUE(video);
  std::unique_ptr<HLXAudioTrackWriter> audio(MakeAudioWriter(false, 16, 48000));
  ASSERT_TRUE(audio);
  // The temporary path is asked of the base class of the stored audio tracks, so the cast gives
  // null for a writer of another kind.
  const auto* pcm = dynamic_cast<HLXAudioTrackReaderWriter_Base*>(audio.get());
  ASSERT_NE(pcm, nullptr);
  const std::string audioFile = pcm->GetTemporaryPath();
  // Without this check the last expectation would also hold for a file that had never been there.
  ASSERT_TRUE(fs::exists(audioFile));
  CMP4MultiplexerImpl mux;
  ASSERT_TRUE(mux.AttachTracks(video.get(), audio.get(), nullptr));
  fs::remove(video->GetTemporaryPath());
  EXPECT_EQ(mux.Multiplex(Wide(Out("no_video.mp4")).c_str(), nullptr, nullptr), 2u);
  EXPECT_FALSE(fs::exists(audioFile));
}

TEST_F(MultiplexerBehaviourTest, RefusedTracks) {
  // Each refused row departs from the accepted one in the property its name gives, apart from
  // timecode being left out where it plays no part.
  struct Case {
    const char* name;
    uint32_t frames;
    uint32_t rateNumerator, rateDenominator;
    int timecodeDelta;  // timecode frames minus video frames; 100 for none
    bool video;
  };
  const Case cases[] = {
      {"accepted", 10, 30000, 1001, 0, true},
      {"no video", 10, 30000, 1001, 100, false},
      {"one timecode frame too many", 10, 30000, 1001, 1, true},
      {"one timecode frame too few", 10, 30000, 1001, -1, true},
      {"frame rate outside the GOP table", 10, 30000, 1000, 100, true},
      {"frame rate with a zero duration", 10, 30000, 0, 100, true},
      {"no samples", 0, 30000, 1001, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HLXVideoTrackWriterParam p = Param();
    p.rateNumerator = c.rateNumerator;
    p.rateDenominator = c.rateDenominator;
    auto video = Synthetic(c.frames, p);
    // Holds for the row with 0 frames and for the odd rates too: the fixture takes them all, so
    // the refusal is left to AttachTracks.
    ASSERT_TRUE(video);
    std::unique_ptr<HLXTimecodeTrackWriter> timecode;
    // The sum is unsigned, and a delta of -1 still works because it wraps: 10 + 4294967295 is 9 in
    // 32 bits. A row with 0 frames must therefore not use a negative delta.
    if (c.timecodeDelta != 100) timecode.reset(MakeTimecodeWriter(Timecode30(), 0, c.frames + c.timecodeDelta));
    CMP4MultiplexerImpl mux;
    // The expectation hangs on the row's name, so a further row that should be accepted needs more
    // than a new name here.
    const bool expected = std::string(c.name) == "accepted";
    EXPECT_EQ(mux.AttachTracks(c.video ? video.get() : nullptr, nullptr, timecode.get()), expected);
    if (!expected) {
      // After a refusal the object has nothing to write, and Multiplex has to answer with its
      // failure code instead of running on half-attached tracks.
      EXPECT_EQ(mux.Multiplex(Wide(Out("refused.mp4")).c_str(), nullptr, nullptr), 2u);
    }
  }
}

// An audio writer of neither kind the multiplexer knows.
class OtherAudioWriter : public HLXAudioTrackWriter {
 public:
  // Each step reports success, so the writer cannot be told from a working one by its results,
  // only by its type. The multiplexer leaves such a track out and still writes the file.
  bool Open(const HLXAudioTrackFormat&) override { return true; }
  bool Write(const void*, uint64_t) override { return true; }
  bool Finish() override { return true; }
};

TEST_F(MultiplexerBehaviourTest, TrackSetAndIdentifiers) {
  // Identifiers belong to the kind of track and do not close up: video is 1, audio 2, timecode 3.
  // Without audio the set is {1, 3}, and `nextId` is one more than the highest in use, so 4.
  struct Case {
    const char* name;
    int audio;  // 0 none, 1 other kind, 2 PCM never opened, 3 PCM
    bool timecode;
    std::vector<uint32_t> ids;
    uint32_t nextId;
  };
  const Case cases[] = {
      {"video only", 0, false, {1}, 2},
      {"video and timecode", 0, true, {1, 3}, 4},
      {"unknown audio kind", 1, true, {1, 3}, 4},
      {"audio without samples", 2, false, {1}, 2},
      {"video, PCM and timecode", 3, true, {1, 2, 3}, 4},
      {"video and PCM", 3, false, {1, 2}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto video = Synthetic(20);
    ASSERT_TRUE(video);
    std::unique_ptr<HLXAudioTrackWriter> audio;
    if (c.audio == 1) audio = std::make_unique<OtherAudioWriter>();
    // Never opened, so it holds no samples. Such a track is dropped like an unknown kind, and the
    // run still succeeds.
    if (c.audio == 2) audio.reset(HLXAudioTrackWriter::CreateWriter());
    if (c.audio == 3) audio.reset(MakeAudioWriter(false, 16, 20 * 1001 * 48000 / 30000));
    std::unique_ptr<HLXTimecodeTrackWriter> timecode(c.timecode ? MakeTimecodeWriter(Timecode30(), 108000, 20)
                                                                : nullptr);
    CMP4MultiplexerImpl mux;
    ASSERT_TRUE(mux.AttachTracks(video.get(), audio.get(), timecode.get()));
    const std::string out = Out("ids.mp4");
    ASSERT_EQ(mux.Multiplex(Wide(out).c_str(), nullptr, nullptr), 0u);
    const std::vector<uint8_t> file = ReadWholeFile(out);
    bool exact = false;
    const std::vector<FileBox> boxes = WalkBoxes(file, exact);
    EXPECT_TRUE(exact);
    EXPECT_EQ(TrackIds(boxes, file), c.ids);
    const std::vector<FileBox> mvhd = Find(boxes, "moov/mvhd");
    ASSERT_EQ(mvhd.size(), 1u);
    // next_track_ID is the last field of a version 0 mvhd: the box is 108 bytes long, so the field
    // starts at 104.
    EXPECT_EQ(U32(file, mvhd[0].offset + 104), c.nextId);
    // ftyp: mp42, minor 1, mp42 avc1.
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 24), std::string("mp42\0\0\0\1mp42avc1", 16));
    // The mdat payload starts 16 bytes into the box, behind the short header and the 64-bit size.
    // The start frame of 108000 makes the sample easy to tell from zeroed bytes.
    if (c.timecode) {
      // The first chunk group starts with the timecode sample, big-endian.
      const uint64_t mdat = Find(boxes, "mdat")[0].offset;
      EXPECT_EQ(U32(file, mdat + 16), 108000u);
    }
  }
}

TEST_F(MultiplexerBehaviourTest, AACTrackTablesAndEditList) {
  auto video = Synthetic(30);
  ASSERT_TRUE(video);
  std::unique_ptr<HLXAudioTrackWriter> audio(MakeAudioWriter(true, 16, 30 * 1001 * 48000 / 30000));
  ASSERT_TRUE(audio);
  const auto* aac = dynamic_cast<HLXAudioTrackReaderWriter_AAC*>(audio.get());
  ASSERT_NE(aac, nullptr);
  CMP4MultiplexerImpl mux;
  ASSERT_TRUE(mux.AttachTracks(video.get(), audio.get(), nullptr));
  const std::string out = Out("aac.mp4");
  ASSERT_EQ(mux.Multiplex(Wide(out).c_str(), nullptr, nullptr), 0u);
  const std::vector<uint8_t> file = ReadWholeFile(out);
  bool exact = false;
  const std::vector<FileBox> boxes = WalkBoxes(file, exact);
  ASSERT_TRUE(exact);
  const std::vector<FileBox> mdhd = Find(boxes, "mdia/mdhd");
  ASSERT_EQ(mdhd.size(), 2u);
  // Index 1 is the audio track, which follows the video in moov. The time scale sits at 20, behind
  // the header, version and two 4-byte times; at 48000 one tick is one audio sample.
  EXPECT_EQ(U32(file, mdhd[1].offset + 20), 48000u);
  const std::vector<FileBox> stts = Find(boxes, "stbl/stts");
  // The first stts entry starts at 16, behind the entry count: a number of samples, then their
  // duration. A single entry covers the whole track because each AAC frame lasts 1024 ticks.
  EXPECT_EQ(U32(file, stts[1].offset + 16), aac->GetStoredCount());
  EXPECT_EQ(U32(file, stts[1].offset + 20), 1024u);
  const std::vector<FileBox> elst = Find(boxes, "edts/elst");
  ASSERT_EQ(elst.size(), 1u);  // no B frames: the video has none
  // Offset 20 is the media time of the first edit, behind the entry count and a 4-byte duration.
  // Starting at the encoder delay makes a player skip the samples the encoder put in front, which
  // keeps sound and picture together.
  EXPECT_EQ(U32(file, elst[0].offset + 20), aac->GetEncoderDelay());
  // The chunk plan of 30000/1001 video: 24 then 23 frames, the rest last.
  const MP4ChunkList& chunks = mux.GetCore().GetAudioChunks();
  // Fifteen pictures last 24024 audio samples, or about 23.5 AAC frames. A chunk holds whole
  // frames, so the first one takes 24, and 30 pictures make two chunks.
  ASSERT_EQ(chunks.ChunkCount(), 2u);
  EXPECT_EQ(chunks.count[0], 24u);
}

TEST_F(MultiplexerBehaviourTest, AudioShorterOrLongerThanTheVideo) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  // 64064 audio frames for 40 pictures. A third of that is 21354, rounded down, and twice as much
  // is 128128.
  const uint64_t videoFrames = 40 * 1001 * 48000 / 30000;
  struct Case {
    const char* name;
    bool aac;
    uint64_t frames;
  };
  const Case cases[] = {
      {"PCM for a third of the video", false, videoFrames / 3},
      {"PCM twice as long", false, videoFrames * 2},
      {"AAC for a third of the video", true, videoFrames / 3},
      {"AAC twice as long", true, videoFrames * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto video = Synthetic(40);
    ASSERT_TRUE(video);
    std::unique_ptr<HLXAudioTrackWriter> audio(MakeAudioWriter(c.aac, 16, c.frames));
    ASSERT_TRUE(audio);
    CMP4MultiplexerImpl mux;
    ASSERT_TRUE(mux.AttachTracks(video.get(), audio.get(), nullptr));
    const std::string out = Out("audio_length.mp4");
    ASSERT_EQ(mux.Multiplex(Wide(out).c_str(), nullptr, nullptr), 0u);
    const std::vector<uint8_t> file = ReadWholeFile(out);
    bool exact = false;
    const std::vector<FileBox> boxes = WalkBoxes(file, exact);
    EXPECT_TRUE(exact);
    // Every sample of the audio is in the file once, and every chunk offset
    // points inside mdat.
    const MP4ChunkList& chunks = mux.GetCore().GetAudioChunks();
    // The sum must reach the stored count even when the audio runs past the last picture: the
    // surplus has to land in some chunk and not be dropped.
    uint64_t total = 0;
    for (uint32_t n : chunks.count) total += n;
    const auto* base = dynamic_cast<HLXAudioTrackReaderWriter_Base*>(audio.get());
    EXPECT_EQ(total, base->GetStoredCount());
    // The second co64 belongs to the audio, as the video track comes first. Its count is at 12 and
    // its 8-byte offsets start at 16.
    const FileBox co64 = Find(boxes, "stbl/co64")[1];
    const FileBox mdat = Find(boxes, "mdat")[0];
    ASSERT_EQ(U32(file, co64.offset + 12), chunks.ChunkCount());
    for (uint32_t i = 0; i < chunks.ChunkCount(); ++i) {
      const uint64_t offset = U64(file, co64.offset + 16 + 8 * i);
      // The lower bound is the first payload byte, behind the 16-byte mdat header. An offset still
      // at zero from before the patch would fail here.
      EXPECT_GE(offset, mdat.offset + 16);
      EXPECT_LT(offset, mdat.offset + mdat.size);
    }
    // ffprobe reads the audio stream's samples without complaint.
    std::string text;
    // The edit list ends the audio with the video; every stored frame counts.
    mux_test::Run("ffprobe -v error -ignore_editlist 1 -select_streams a:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + out +
            "' 2>/dev/null",
        &text);
    // An AAC packet is one stored frame, so the counts must agree. ffprobe groups PCM samples into
    // larger packets of its own choosing, so for PCM the output is just required to be a number
    // and not a message.
    if (c.aac) {
      EXPECT_EQ(text, std::to_string(total) + "\n");
    } else {
      EXPECT_EQ(text.find_first_not_of("0123456789\n"), std::string::npos) << text;
    }
    // The made-up pictures are no H.264: only the audio is decoded, and the
    // video decoder's complaints while the streams are probed are left out.
    mux_test::Run("ffmpeg -nostdin -v error -i '" + out + "' -map 0:a -f null - 2>&1 | grep -v '^\\[h264 @'", &text);
    EXPECT_EQ(text, "");
  }
}

// The box writer on its own, with the settings the parameter block gives.
class MuxCoreTest : public ::testing::Test {
 protected:
  // Stands in for the output file. Growing on demand serves appended data, and copying at a given
  // offset serves the patches, which rewrite bytes already there: 8 bytes at offset 24 of a
  // 24-byte file make it 32 long, and a later write inside it leaves the length alone. Returning 0
  // tells the core to go on.
  static uint32_t Sink(const void* data, uint64_t size, uint64_t offset, uint32_t, void* context) {
    auto* file = static_cast<std::vector<uint8_t>*>(context);
    if (file->size() < offset + size) file->resize(offset + size);
    std::memcpy(file->data() + offset, data, size);
    return 0;
  }
  // Takes the core through the order it needs: attach, bind the sink, header, samples, patches.
  // InterleavePCM is called without audio as well, since it is the pass that writes the video
  // samples. `video` and `file` are used by reference until PatchTables returns, so both must live
  // that long.
  std::vector<uint8_t> Write(const CMP4MuxSettings& settings, uint32_t layout) {
    auto video = Synthetic(16, Param(layout));
    EXPECT_TRUE(video);
    CMP4MuxCore core;
    EXPECT_TRUE(core.Attach(settings, *video, nullptr, nullptr, nullptr));
    std::vector<uint8_t> file;
    core.BindSink(&Sink, &file);
    EXPECT_EQ(core.WriteHeader(), 0u);
    EXPECT_EQ(core.InterleavePCM(), 0u);
    EXPECT_EQ(core.PatchTables(), 0u);
    return file;
  }
  static CMP4MuxSettings Settings() {
    CMP4MuxSettings s;
    // With the 16 pictures of Write this gives a full chunk of 15 and one of a single picture.
    s.framesPerChunk = 15;
    return s;
  }
};

TEST_F(MuxCoreTest, PixelAspectAndSphericalSwitch) {
  // An aspect of 0:0 puts a `free` box where `pasp` would be, so the entry keeps a box in that
  // place. The full sphere has `sv3d` there and no `pasp`, even at 1:1. With the metadata switched
  // off `colr` is what remains.
  struct Case {
    const char* name;
    uint32_t layout;
    uint8_t spherical;
    uint32_t h, v;
    std::vector<std::string> boxes;  // children of the sample entry after avcC
  };
  const Case cases[] = {
      {"side by side, 1:1", 5, 1, 1, 1, {"colr", "st3d", "pasp"}},
      {"side by side, 2:1", 5, 1, 2, 1, {"colr", "st3d", "pasp"}},
      {"side by side, no aspect", 5, 1, 0, 0, {"colr", "st3d", "free"}},
      {"sphere", 1, 1, 1, 1, {"colr", "st3d", "sv3d"}},
      {"sphere, metadata off", 1, 0, 1, 1, {"colr"}},
      {"over-under, metadata off", 2, 0, 1, 1, {"colr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMP4MuxSettings s = Settings();
    s.writeSphericalMetadata = c.spherical;
    s.pixelAspectH = c.h;
    s.pixelAspectV = c.v;
    const std::vector<uint8_t> file = Write(s, c.layout);
    bool exact = false;
    const std::vector<FileBox> boxes = WalkBoxes(file, exact);
    EXPECT_TRUE(exact);
    std::vector<std::string> children;
    for (const FileBox& b : boxes) {
      // rfind with position 0 is a test for the prefix. A direct child such as
      // moov/trak/mdia/minf/stbl/stsd/avc1/colr has seven slashes; the count keeps out boxes
      // nested deeper, for example those inside sv3d.
      if (b.path.rfind("moov/trak/mdia/minf/stbl/stsd/avc1/", 0) == 0 && b.path.find("avcC") == std::string::npos &&
          std::count(b.path.begin(), b.path.end(), '/') == 7) {
        children.push_back(b.path.substr(b.path.rfind('/') + 1));
      }
    }
    EXPECT_EQ(children, c.boxes);
    EXPECT_EQ(Find(boxes, "trak/uuid").size(), c.layout == 2 && c.spherical ? 1u : 0u);
    // Runs zero times for rows without `pasp`; whether the box is there has been settled by the
    // list comparison above. The two spacings follow the 8-byte header directly, as pasp has no
    // version field.
    for (const FileBox& b : Find(boxes, "avc1/pasp")) {
      EXPECT_EQ(U32(file, b.offset + 8), c.h);
      EXPECT_EQ(U32(file, b.offset + 12), c.v);
    }
  }
}

TEST_F(MuxCoreTest, GivenTimesGoIntoEveryHeader) {
  CMP4MuxSettings s = Settings();
  s.useGivenTimes = 1;
  // Both times lie above 2^31 and still fit an unsigned 32-bit field. They differ by 61 seconds,
  // so swapped fields would be noticed.
  s.creationTime = 3786912000u;
  s.modificationTime = 3786912061u;
  const std::vector<uint8_t> file = Write(s, 1);
  bool exact = false;
  const std::vector<FileBox> boxes = WalkBoxes(file, exact);
  for (const char* box : {"moov/mvhd", "trak/tkhd", "mdia/mdhd"}) {
    SCOPED_TRACE(box);
    const std::vector<FileBox> found = Find(boxes, box);
    ASSERT_FALSE(found.empty());
    // In a version 0 box the two 32-bit times come right behind the version and flags, at 12 and
    // 16, in all three headers.
    EXPECT_EQ(U32(file, found[0].offset + 12), s.creationTime);
    EXPECT_EQ(U32(file, found[0].offset + 16), s.modificationTime);
  }
}

TEST_F(MuxCoreTest, CodedSizeFollowsTheLayout) {
  // The track is opened with a 64 x 64 view. Layout 1 keeps that size, layout 2 stacks two views
  // to 64 x 128 and layout 101 doubles the width to 128 x 64.
  struct Case {
    uint32_t layout, width, height;
  };
  for (const Case& c : {Case{1, 64, 64}, Case{2, 64, 128}, Case{101, 128, 64}}) {
    SCOPED_TRACE(c.layout);
    const std::vector<uint8_t> file = Write(Settings(), c.layout);
    bool exact = false;
    const std::vector<FileBox> boxes = WalkBoxes(file, exact);
    const FileBox tkhd = Find(boxes, "trak/tkhd")[0];
    // tkhd holds its size as 16.16 fixed point, so 64 is stored as 64 << 16.
    EXPECT_EQ(U32(file, tkhd.offset + 84), c.width << 16);
    EXPECT_EQ(U32(file, tkhd.offset + 88), c.height << 16);
    const FileBox entry = Find(boxes, "stsd/avc1")[0];
    // The sample entry has plain 16-bit numbers side by side, read here as one word: 64 x 128
    // gives 0x00400080.
    EXPECT_EQ(U32(file, entry.offset + 32), c.width << 16 | c.height);
  }
}

// ---------------------------------------------------------------------------

class InitializeTest : public ::testing::Test {
 protected:
  // Loaded once for the suite and kept as a flag instead of asserted, so that a missing core fails
  // the range test, which needs it, and not the refusals.
  static void SetUpTestSuite() {
    coreLoaded_ = PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
  }
  static CMP4Multiplexer::InitParam Block(const std::string& path, uint32_t start, uint32_t count) {
    CMP4Multiplexer::InitParam p;
    hlx::text::CopyBounded(p.sourceMoviePath, 260, Wide(path));
    p.startFrame = start;
    p.frameCount = count;
    return p;
  }
  // Whether the information manager reads the fixture movie at all.
  static bool ManagerReads(const std::string& path) {
    // Separates the two causes of a failed Initialize: if this holds, a refusal comes from the
    // range check and not from an unreadable movie. The manager may be null, so it is tested
    // before Analyze.
    std::unique_ptr<PNXInformationManager> m(PNXInformationManagerDLL::CreateManager(Wide(path).c_str()));
    return m && m->Analyze();
  }
  static bool coreLoaded_;
  TempDir dir_;
};
bool InitializeTest::coreLoaded_ = false;

TEST_F(InitializeTest, RefusedWithoutAReadableMovie) {
  const std::string text = dir_.File("clip.txt");
  WriteWholeFile(text, {1, 2, 3});
  // A start and count of 0 ask for the whole movie, which is a valid range, so in the last three
  // rows the path alone is to blame.
  const struct {
    const char* name;
    std::string path;
    uint32_t start, count;
  } cases[] = {
      {"start without a count", dir_.File("none.mp4"), 5, 0},
      {"no manager for the extension", text, 0, 0},
      {"no such movie", dir_.File("none.mp4"), 0, 0},
      {"empty path", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMP4MultiplexerImpl mux;
    EXPECT_FALSE(mux.Initialize(Block(c.path, c.start, c.count)));
  }
}

TEST_F(InitializeTest, FrameRangeAgainstTheSourceMovie) {
  // A clip of the maker with 20 frames, which the information manager reads
  // (its stream comes from ffmpeg).
  const std::string source = dir_.File("C0001.MP4");
  mi_clips::ClipPlan plan;
  plan.frames = 20;
  plan.audio.clear();
  if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_TRUE(mi_clips::WriteClip(plan, source));
  ASSERT_TRUE(coreLoaded_);
  ASSERT_TRUE(ManagerReads(source));
  // A range fits when start + count is at most 20: 19 + 1 passes and 19 + 2 does not. A count of 0
  // from frame 0 stands for the whole movie and is stored as 20. The last row guards against
  // overflow: 5 + 0xFFFFFFFF wraps to 4 in 32 bits, which would look like a valid end.
  const struct {
    uint32_t start, count;
    bool accepted;
    uint32_t stored;
  } cases[] = {{0, 0, true, 20}, {19, 1, true, 1}, {19, 2, false, 0}, {20, 1, false, 0}, {0, 20, true, 20},
               {0, 21, false, 0}, {5, 0xFFFFFFFFu, false, 0}};
  for (const auto& c : cases) {
    // Packs both numbers into the trace: start 19 with count 2 shows as 1902.
    SCOPED_TRACE(c.start * 100 + c.count);
    CMP4MultiplexerImpl mux;
    EXPECT_EQ(mux.Initialize(Block(source, c.start, c.count)), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(mux.GetParam().frameCount, c.stored);
    }
  }
}

}  // namespace
