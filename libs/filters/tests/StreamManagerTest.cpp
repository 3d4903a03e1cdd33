// The MP4 stream manager on clips that Debian's ffmpeg made, judged with
// ffprobe and ffmpeg, and its byte helpers on hand-made bytes.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/Mp4SampleBytes.h"
#include "libs/filters/tests/Mp4TestClips.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/boxes/MovieFixture.h"
#include "platform/text/Text.h"

using namespace tvrflts;
using namespace tvrflts::testclips;

namespace {

std::u16string Wide(const std::string& s) { return hlx::text::Utf8ToUtf16(s); }

// ---- byte helpers ----

TEST(Mp4SampleBytes, StartCodesInPlace) {
  struct Case {
    Bytes in;
    bool ok;
    Bytes out;
  };
  // In the first case the length 2 becomes 0 0 0 1 and the walk moves on by 4 + 2 bytes to the
  // second field, whose length 1 already reads as a start code. The last case shows that an empty
  // unit counts as success and is still converted.
  const Case cases[] = {
      {{0, 0, 0, 2, 0xAA, 0xBB, 0, 0, 0, 1, 0xCC}, true, {0, 0, 0, 1, 0xAA, 0xBB, 0, 0, 0, 1, 0xCC}},
      // The last length runs past the end: the first unit is converted.
      {{0, 0, 0, 1, 0xAA, 0, 0, 0, 9, 0xCC}, false, {0, 0, 0, 1, 0xAA, 0, 0, 0, 9, 0xCC}},
      // A tail shorter than a length field.
      {{0, 0, 0, 1, 0xAA, 0, 0}, false, {0, 0, 0, 1, 0xAA, 0, 0}},
      // A length that would wrap a 32-bit offset.
      {{0xFF, 0xFF, 0xFF, 0xFF, 1, 2}, false, {0xFF, 0xFF, 0xFF, 0xFF, 1, 2}},
      {{0, 0, 0, 0}, true, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    Bytes b = c.in;
    // The conversion rewrites the buffer itself, so it works on a copy; the bytes are compared for
    // the failing cases too, which pins how far a failed call gets.
    EXPECT_EQ(ConvertToStartCodes(b.data(), static_cast<std::uint32_t>(b.size())), c.ok);
    EXPECT_EQ(b, c.out);
  }
  EXPECT_FALSE(ConvertToStartCodes(nullptr, 4));
  Bytes one{0};
  EXPECT_FALSE(ConvertToStartCodes(one.data(), 0));
}

TEST(Mp4SampleBytes, StartCodesForEveryLengthSize) {
  const Bytes units[] = {{0x65, 1, 2}, {0x41}};
  for (unsigned size = 1; size <= 4; ++size) {
    Bytes in;
    for (const Bytes& u : units) {
      // Writes the length big-endian in exactly `size` bytes, top byte first: a unit of 3 bytes
      // with size 2 gives 0, 3.
      for (unsigned k = size; k-- > 0;) in.push_back(static_cast<std::uint8_t>(u.size() >> (8 * k)));
      in.insert(in.end(), u.begin(), u.end());
    }
    Bytes out;
    EXPECT_TRUE(AppendAsStartCodes(in.data(), in.size(), size, out)) << size;
    // The expected output is the same for each size, because a start code takes four bytes however
    // short the length field was.
    EXPECT_EQ(out, (Bytes{0, 0, 0, 1, 0x65, 1, 2, 0, 0, 0, 1, 0x41})) << size;
  }
  // An overrun keeps the rest unconverted, so no byte is lost.
  const Bytes bad{2, 0x65, 0x66, 5, 0x41};
  Bytes out;
  // With one-byte lengths the first unit (2 bytes) is converted. The next field says 5 but only
  // one byte follows, so the field and that byte, 5 and 0x41, are appended as they stand.
  EXPECT_FALSE(AppendAsStartCodes(bad.data(), bad.size(), 1, out));
  EXPECT_EQ(out, (Bytes{0, 0, 0, 1, 0x65, 0x66, 5, 0x41}));
  EXPECT_FALSE(AppendAsStartCodes(bad.data(), bad.size(), 5, out));
}

TEST(Mp4SampleBytes, InterleaveTakesTheShorterTrackAndTheTopBytes) {
  const Bytes a{1, 2, 3, 4, 5, 6, 7, 8, 9};  // three 24-bit samples
  const Bytes b{11, 12, 13, 14, 15, 16};     // two
  Bytes out;
  // Two frames come out, as the second track ends after two samples. Each 3-byte sample gives its
  // first two bytes: 1 2 with 11 12, then 4 5 with 14 15; the sample 7 8 9 has no partner and is
  // dropped.
  ASSERT_TRUE(AppendInterleavedPcm(a.data(), a.size(), b.data(), b.size(), 3, out));
  EXPECT_EQ(out, (Bytes{1, 2, 11, 12, 4, 5, 14, 15}));
  out.clear();
  // Now the first track is the shorter one: 4 bytes are two 16-bit samples against three.
  ASSERT_TRUE(AppendInterleavedPcm(a.data(), 4, b.data(), 6, 2, out));
  EXPECT_EQ(out, (Bytes{1, 2, 11, 12, 3, 4, 13, 14}));
  // One-byte samples are refused, since there are no two top bytes to take.
  EXPECT_FALSE(AppendInterleavedPcm(a.data(), a.size(), b.data(), b.size(), 1, out));
  out.clear();
  // Eight bytes hold two whole 24-bit samples; the leftover 7 and 8 are not output.
  AppendTopTwoBytes(a.data(), 8, 3, out);
  EXPECT_EQ(out, (Bytes{1, 2, 4, 5}));
}

// Builds one MP4 box: a big-endian size that counts its own 8 header bytes, the type, then the
// payload. The array parameter accepts only a four-letter literal with its terminator, so copying
// four bytes of the type stays in range.
Bytes Box(const char (&type)[5], const Bytes& payload) {
  const std::uint32_t size = static_cast<std::uint32_t>(payload.size() + 8);
  Bytes b(size);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
  std::memcpy(b.data() + 4, type, 4);
  if (!payload.empty()) std::memcpy(b.data() + 8, payload.data(), payload.size());
  return b;
}

TEST(Mp4SampleBytes, AudioDecoderConfigFromTheEsds) {
  const Bytes config{0x11, 0x90};
  // Thirteen fixed bytes, then tag 5 with length 2 announcing the configuration. With the
  // configuration appended this is 17 bytes, the number the next descriptor needs.
  Bytes decoderConfig{0x40, 0x15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x05, 2};
  decoderConfig.insert(decoderConfig.end(), config.begin(), config.end());
  // The outer length is 3 bytes of its own fields, 2 for the inner tag and length, and the 17
  // bytes of the inner body: 22. It has to be worked out before the body is appended.
  Bytes es{0x03, static_cast<std::uint8_t>(3 + 2 + decoderConfig.size()), 0, 1, 0, 0x04,
           static_cast<std::uint8_t>(decoderConfig.size())};
  es.insert(es.end(), decoderConfig.begin(), decoderConfig.end());
  Bytes esds{0, 0, 0, 0};
  esds.insert(esds.end(), es.begin(), es.end());
  // An audio sample entry has 28 bytes of fields between its box header and its first child box.
  Bytes entryFields(28, 0);
  const Bytes child = Box("esds", esds);
  entryFields.insert(entryFields.end(), child.begin(), child.end());
  const Bytes entry = Box("mp4a", entryFields);
  EXPECT_EQ(AudioDecoderConfig(entry.data(), entry.size()), config);
  // Cut anywhere, the entry gives nothing and reads nothing beyond the cut.
  for (std::size_t cut = 0; cut < entry.size(); ++cut) {
    const Bytes part(entry.begin(), entry.begin() + cut);
    // Empty or complete are the two answers allowed; a partly read configuration fails. The copy
    // holds just the bytes before the cut, so a read past them leaves the vector's own storage.
    EXPECT_TRUE(AudioDecoderConfig(part.data(), part.size()).empty() ||
                AudioDecoderConfig(part.data(), part.size()) == config);
  }
}

// ---- on clips ----

class StreamManagerClips : public ::testing::Test {
 protected:
  // Runs once, before the first clip of the suite is opened.
  static void SetUpTestSuite() { tv::LoadMetadataCore(); }
  void SetUp() override {
    if (!tv::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
  }
  // Opens the clip; the manager stays valid for the test.
  StreamManager& Open(Clip clip) {
    // The checks here don't stop the test, so a reference comes back even when loading failed. A
    // second call loads into the same manager and replaces path_, so probes of path_ must follow
    // the Open they belong to.
    std::string error;
    path_ = ClipPath(clip, &error);
    EXPECT_FALSE(path_.empty()) << error;
    EXPECT_TRUE(manager_.LoadWithPath(Wide(path_)));
    return manager_;
  }
  // Every video sample's payload after its header.
  std::vector<Bytes> VideoPayloads(std::uint64_t frames) {
    std::vector<Bytes> out;
    for (std::uint64_t f = 0; f < frames; ++f) {
      Bytes buffer;
      FrameDataSizes sizes;
      EXPECT_TRUE(manager_.GetFrameData(f, buffer, sizes, kFrameKindVideo)) << f;
      // The video size counts the header too, unlike the audio size in field[3], which the tests
      // below expect to be the payload alone.
      EXPECT_EQ(sizes.field[1], buffer.size());
      EXPECT_EQ(FrameDataHeader::ReadFrom(buffer.data()).frame, f);
      out.emplace_back(buffer.begin() + kFrameDataHeaderSize, buffer.end());
    }
    return out;
  }
  std::string path_;
  StreamManager manager_;
};

TEST_F(StreamManagerClips, KeyFrameQueriesOnAGop12Clip) {
  StreamManager& m = Open(Clip::kH264Gop12);
  ASSERT_EQ(m.GetSampleCount(0), 36u);
  MP4Wrapper& w = *m.Wrapper();
  EXPECT_EQ(w.GetGOPLength(), 12u);
  struct Case {
    std::uint64_t frame, atOrBefore;
    bool hasNext;
    std::uint64_t next;
  };
  // The keys are at 0, 12 and 24. Frame 100 lies past the last frame, 35, and still finds 24. The
  // 99 is the value put in before the call: with no later key the output must stay untouched.
  const Case cases[] = {{0, 0, true, 12},   {5, 0, true, 12},    {11, 0, true, 12},   {12, 12, true, 24},
                        {13, 12, true, 24}, {24, 24, false, 99}, {35, 24, false, 99}, {100, 24, false, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(m.GetDecodeStartFrame(c.frame), c.atOrBefore);
    std::uint64_t next = 99;
    EXPECT_EQ(m.GetNextKeyFrame(c.frame, &next), c.hasNext);
    EXPECT_EQ(next, c.next);
  }
  struct Step {
    std::uint64_t frame, step, result;
  };
  // a = next key after the frame, b = next key after frame + step.
  const Step steps[] = {{0, 3, 24}, {0, 12, 24}, {5, 20, 5}, {13, 1, 24}, {25, 5, 25}, {2, 30, 2}};
  for (const Step& s : steps) EXPECT_EQ(w.GetKeyFrameAfterStep(s.frame, s.step), s.result) << s.frame << "+" << s.step;

  struct Group {
    std::uint64_t frame, first;
  };
  // The last group, 24 to 35, is also followed by a next first frame, 36, although the clip ends
  // at 35. Users of the list must expect an entry one past the end.
  for (const Group& g : {Group{0, 0}, Group{11, 0}, Group{17, 12}, Group{35, 24}}) {
    // The 7 already in the list shows that the call appends and does not clear: 1 + 12 + 1 makes
    // 14.
    std::vector<std::uint64_t> list{7};
    w.GetIPBGroupToFrame(g.frame, list);
    ASSERT_EQ(list.size(), 14u) << g.frame;  // the earlier entry, the group and the next group's first frame
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_EQ(list[i], g.first + i - 1);
  }
}

// The GOP kind and the log flag from the fields of the video record.
struct RecordWrapper : MP4Wrapper {
  // Opens the video record to the tests, which can then set its fields without loading a clip.
  BasicVideoInfo& Video() { return video_; }
};

TEST(StreamManagerRecords, GopKindAndLogFlag) {
  struct Gop {
    std::uint32_t mode;
    std::int16_t setting;
    std::uint32_t kind;
  };
  // Mode 0 gives kind 1 whatever the setting is. Mode 2 depends on the setting: 131 gives 2, 130
  // gives 3, anything else tried gives 0. The other modes give 0 even with 131.
  for (const Gop& g : {Gop{0, -1, 1}, Gop{0, 131, 1}, Gop{2, 131, 2}, Gop{2, 130, 3}, Gop{2, 129, 0}, Gop{1, 131, 0},
                       Gop{0xFFFFFFFF, 131, 0}}) {
    CUSharedPtr<RecordWrapper> w(new RecordWrapper);
    w->Video().tag4026Mode = g.mode;
    w->Video().setting3 = g.setting;
    EXPECT_EQ(w->GetGOPKind(), g.kind) << g.mode << " " << g.setting;
  }
  CUSharedPtr<RecordWrapper> w(new RecordWrapper);
  EXPECT_FALSE(w->IsLogRecording());
  // A record that no clip has filled answers 1, not 0.
  EXPECT_EQ(w->GetGOPLength(), 1u);
}

TEST_F(StreamManagerClips, VideoPayloadsAreTheAnnexBStreamWithParameterSetsOnKeyFrames) {
  struct Case {
    Clip clip;
    const char* filter;
    const char* format;
    bool hevc;
  };
  for (const Case& c : {Case{Clip::kH264Gop12, "h264_mp4toannexb", "h264", false},
                        Case{Clip::kH264AllIntra, "h264_mp4toannexb", "h264", false},
                        Case{Clip::kHevc, "hevc_mp4toannexb", "hevc", true},
                        Case{Clip::kHevc422x10, "hevc_mp4toannexb", "hevc", true}}) {
    SCOPED_TRACE(c.format + std::string(" ") + std::to_string(static_cast<int>(c.clip)));
    StreamManager& m = Open(c.clip);
    const std::uint64_t frames = m.GetSampleCount(0);
    const std::vector<bool> keys = ProbeKeyFlags(path_, "v:0");
    ASSERT_EQ(keys.size(), frames);
    std::vector<Bytes> sets;
    m.Wrapper()->GetParameterSets(sets);
    // H.264 has two kinds of parameter set here (SPS, PPS), HEVC a third (VPS).
    ASSERT_EQ(sets.size(), c.hevc ? 3u : 2u);
    const std::vector<Bytes> payloads = VideoPayloads(frames);

    const auto isParameterSet = [&c](const Bytes& u) {
      if (u.empty()) return false;
      // The unit type is in the first byte: the low five bits in H.264, so 0x65 is 5, and the six
      // bits below the top one in HEVC, so 0x40 is 32.
      const int type = c.hevc ? (u[0] >> 1) & 0x3F : u[0] & 0x1F;
      // The HEVC configuration may also carry SEI units, which the bit-stream
      // filter hands on from it.
      return c.hevc ? (type >= 32 && type <= 34) || type == 39 : type == 7 || type == 8;
    };
    // Collects the units of all frames without parameter sets. Those are checked frame by frame
    // above the comparison, and the filter need not place them alike, so both sides leave them
    // out.
    std::vector<Bytes> ours;
    for (std::uint64_t f = 0; f < frames; ++f) {
      const std::vector<Bytes> units = SplitAtStartCodes(payloads[f]);
      ASSERT_FALSE(units.empty()) << f;
      // A key frame is led by its parameter sets, in order; no other frame is.
      bool led = true;
      for (std::size_t i = 0; i < sets.size(); ++i) led = led && i < units.size() && units[i] == sets[i];
      // Tests both directions: a key frame without its sets fails, and so does another frame that
      // starts with them.
      EXPECT_EQ(led, static_cast<bool>(keys[f])) << "frame " << f;
      for (const Bytes& u : units)
        if (!isParameterSet(u)) ours.push_back(u);
    }
    // The stream is copied, not encoded again, so the units must agree byte for byte.
    const Bytes annexB = CommandBytes("ffmpeg -nostdin -v error -i " + Quote(path_) + " -map 0:v:0 -c:v copy -bsf:v " +
                                      c.filter + " -f " + c.format + " -");
    std::vector<Bytes> theirs;
    for (const Bytes& u : SplitAtStartCodes(annexB))
      if (!isParameterSet(u)) theirs.push_back(u);
    EXPECT_EQ(ours.size(), theirs.size());
    // Compared inside EXPECT_TRUE, so a mismatch does not print whole video payloads; the size
    // check before it gives the first hint.
    EXPECT_TRUE(ours == theirs);
  }
}

TEST_F(StreamManagerClips, AacUnitsAndTheirConfiguration) {
  StreamManager& m = Open(Clip::kAac);
  MP4Wrapper& w = *m.Wrapper();
  ASSERT_TRUE(w.HasAudio());
  EXPECT_EQ(w.GetAudioFormat(), 0x6D703461u);  // 'mp4a'
  EXPECT_EQ(m.GetAudioChannels(), 2u);
  EXPECT_EQ(m.GetAudioSampleRate(), 48000u);
  // The container leaves out the encoder's priming unit, which the edit
  // list discards.
  const std::vector<std::uint64_t> sizes = ProbePacketSizes(path_, "a:0");
  // Only a lower bound: the count may be above the number of units ffprobe lists, while
  // GetFrameData must stop exactly at that number, as checked below.
  ASSERT_GE(m.GetSampleCount(kSampleCountAudio), sizes.size());
  for (std::uint64_t u = 0; u < sizes.size(); ++u) {
    Bytes buffer;
    FrameDataSizes fs;
    ASSERT_TRUE(m.GetFrameData(u, buffer, fs, kFrameKindAudio)) << u;
    EXPECT_EQ(fs.field[3], sizes[u]) << u;
    EXPECT_EQ(buffer.size(), sizes[u] + kFrameDataHeaderSize);
  }
  Bytes buffer;
  FrameDataSizes fs;
  EXPECT_FALSE(m.GetFrameData(sizes.size(), buffer, fs, kFrameKindAudio));
  std::vector<Bytes> config;
  w.GetAudioConfig(config);
  ASSERT_EQ(config.size(), 1u);
  ASSERT_GE(config[0].size(), 2u);
  // AAC LC (2), 48 kHz (index 3), two channels.
  EXPECT_EQ(config[0][0], 0x11);
  // The two bytes are the bits 00010 0011 0010 000: five for the object type, four for the rate
  // index, which runs across the byte border, and four for the channels.
  EXPECT_EQ(config[0][1], 0x90);
}

TEST_F(StreamManagerClips, TwosBlocksAreTheTrackAsS16be) {
  StreamManager& m = Open(Clip::kTwos);
  ASSERT_EQ(m.Wrapper()->GetAudioFormat(), 0x74776F73u);  // 'twos'
  const std::uint64_t samples = m.GetSampleCount(kSampleCountAudio);
  ASSERT_GT(samples, kPcmBlockSamples);
  // Rounds up, so a remainder of even one sample makes a last, shorter block.
  const std::uint64_t blocks = (samples + kPcmBlockSamples - 1) / kPcmBlockSamples;
  Bytes joined;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    Bytes buffer;
    FrameDataSizes fs;
    ASSERT_TRUE(m.GetFrameData(b, buffer, fs, kFrameKindAudio)) << b;
    // Four bytes a sample: 16 bits for each of two channels. The min gives the last block just
    // what is left.
    const std::uint64_t expected = std::min<std::uint64_t>(kPcmBlockSamples, samples - b * kPcmBlockSamples) * 4;
    EXPECT_EQ(fs.field[3], expected) << b;
    joined.insert(joined.end(), buffer.begin() + kFrameDataHeaderSize, buffer.end());
  }
  Bytes buffer;
  FrameDataSizes fs;
  // Block numbers start at 0, so `blocks` is the first one past the end.
  EXPECT_FALSE(m.GetFrameData(blocks, buffer, fs, kFrameKindAudio));
  const Bytes reference =
      CommandBytes("ffmpeg -nostdin -v error -i " + Quote(path_) + " -map 0:a:0 -f s16be -");
  EXPECT_EQ(joined.size(), reference.size());
  EXPECT_TRUE(joined == reference);
}

TEST_F(StreamManagerClips, FourMonoTracksInterleaveTheFirstTwo) {
  StreamManager& m = Open(Clip::kFourTracks);
  // A clip with four mono tracks must get the wrapper class that interleaves; the cast fails if
  // the plain one was chosen.
  ASSERT_NE(dynamic_cast<MP4Wrapper2*>(m.Wrapper().Get()), nullptr);
  EXPECT_EQ(m.GetAudioChannels(), 2u);
  const Bytes left = CommandBytes("ffmpeg -nostdin -v error -i " + Quote(path_) + " -map 0:a:0 -f s16be -");
  const Bytes right = CommandBytes("ffmpeg -nostdin -v error -i " + Quote(path_) + " -map 0:a:1 -f s16be -");
  ASSERT_EQ(left.size(), right.size());
  Bytes expected;
  // Steps by one 16-bit sample and takes left, then right, keeping the byte order within each
  // sample.
  for (std::size_t i = 0; i + 1 < left.size(); i += 2) {
    expected.insert(expected.end(), {left[i], left[i + 1], right[i], right[i + 1]});
  }
  Bytes joined;
  // Reads until the first refusal instead of working out a block count. Stopping too early shows
  // up in the size comparison after the loop.
  for (std::uint64_t b = 0;; ++b) {
    Bytes buffer;
    FrameDataSizes fs;
    if (!m.GetFrameData(b, buffer, fs, kFrameKindAudio)) break;
    EXPECT_EQ(fs.field[3], buffer.size() - kFrameDataHeaderSize);
    joined.insert(joined.end(), buffer.begin() + kFrameDataHeaderSize, buffer.end());
  }
  EXPECT_EQ(joined.size(), expected.size());
  EXPECT_TRUE(joined == expected);
}

TEST_F(StreamManagerClips, ATimecodeSampleForEveryFrame) {
  // The second clip stands for the case without a timecode track: samples still come for each
  // frame, counting from 0.
  for (const Clip clip : {Clip::kTimecode, Clip::kH264Gop12}) {
    StreamManager& m = Open(clip);
    const bool track = clip == Clip::kTimecode;
    BasicTimecodeInfo info;
    m.Wrapper()->GetTimecodeInfo(info);
    std::uint32_t first = 0;
    for (std::uint64_t f = 0; f < m.GetSampleCount(0); ++f) {
      Bytes buffer;
      FrameDataSizes fs;
      ASSERT_TRUE(m.GetFrameData(f, buffer, fs, kFrameKindTimecode)) << f;
      // 32 bytes of header and a four-byte big-endian frame number.
      ASSERT_EQ(buffer.size(), 36u);
      EXPECT_EQ(fs.field[7], 36u);
      EXPECT_EQ(FrameDataHeader::ReadFrom(buffer.data()).frame, f);
      // Widened before shifting, as a byte of 0x80 or more moved up by 24 would not fit a signed
      // int.
      const std::uint32_t value = std::uint32_t{buffer[32]} << 24 | std::uint32_t{buffer[33]} << 16 |
                                  std::uint32_t{buffer[34]} << 8 | buffer[35];
      if (f == 0) first = value;
      EXPECT_EQ(value, first + f) << f;
    }
    // 01:00:00;00 at 29.97 drop-frame is frame 107892.
    EXPECT_EQ(first, track ? 107892u : 0u);
  }
}

TEST_F(StreamManagerClips, NoClipGivesTheDefaults) {
  StreamManager m;
  // Starts at 5 so that the 0 checked below must have been written by the call.
  std::uint64_t rate = 5;
  EXPECT_EQ(m.GetFrameRate(&rate), &rate);
  EXPECT_EQ(rate, 0u);
  EXPECT_EQ(m.GetReservedValue(), 0xFFFFFFFFu);
  EXPECT_EQ(m.GetSampleCount(0), 0u);
  Bytes buffer;
  FrameDataSizes fs;
  EXPECT_FALSE(m.GetFrameData(0, buffer, fs, kFrameKindVideo));
  EXPECT_FALSE(m.LoadWithPath(u""));
  EXPECT_FALSE(m.LoadWithPath(u"/nonexistent/clip.MP4"));
  // Failed loads still leave a wrapper behind, and reading a frame through it has to fail cleanly.
  ASSERT_TRUE(m.Wrapper());
  EXPECT_FALSE(m.GetFrameData(0, buffer, fs, kFrameKindVideo));

  StreamManager& opened = Open(Clip::kH264Gop12);
  opened.GetFrameRate(&rate);
  // The rate is a fraction in one integer: denominator 1001 in the high 32 bits, numerator 30000
  // in the low ones, about 29.97 frames a second.
  EXPECT_EQ(rate, std::uint64_t{1001} << 32 | 30000);
  EXPECT_EQ(opened.GetVideoWidth(), 256u);
  EXPECT_EQ(opened.GetVideoHeight(), 128u);
  EXPECT_FALSE(opened.Wrapper()->HasAudio());
  std::vector<Bytes> config;
  opened.Wrapper()->GetAudioConfig(config);
  // Without audio the list holds one empty entry; it is not an empty list.
  EXPECT_EQ(config, std::vector<Bytes>{Bytes{}});
}

}  // namespace


namespace {

// The box writer's clips: 24-bit 'ipcm' tracks whose two samples of 256
// bytes follow the writer's byte pattern.
class StreamManagerIpcm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { tv::LoadMetadataCore(); }
  void SetUp() override {
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed for the video entry";
    std::string base;
    ASSERT_TRUE(hlx::fs::GetUserTemporaryFolder(base));
    std::string pattern = base + "/tvrflts-ipcm-XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs the string's own buffer.
    // folder_ is set only after it succeeds.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    // TearDown also runs after a skipped SetUp, when folder_ is still empty and there is nothing
    // to delete. The error code keeps a failed removal from throwing.
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  std::string Write(int tracks) {
    mi_clips::ClipPlan plan;
    plan.width = 256;
    plan.height = 128;
    plan.timecode = false;
    plan.timedMetadata = false;
    // The tracks share one format and differ only in their bytes, which depend on the track id;
    // that is how a test tells which tracks were read.
    plan.audio.assign(tracks, mi_clips::AudioTrack{"ipcm", 1, 24, 48000, true});
    const std::string path = folder_ + "/ipcm" + std::to_string(tracks) + ".MP4";
    EXPECT_TRUE(mi_clips::WriteClip(plan, path));
    return path;
  }
  // The raw bytes of the track with that id: two samples of 256.
  static Bytes TrackBytes(std::uint32_t trackId) {
    Bytes b;
    for (std::uint32_t s = 0; s < 2; ++s)
      for (std::uint32_t k = 0; k < 256; ++k) b.push_back(hlx::testsupport::SampleByte(0, trackId, s, k));
    return b;
  }
  std::string folder_;
};

TEST_F(StreamManagerIpcm, OneTrackIsReadInBlocksAsSixteenBits) {
  StreamManager m;
  ASSERT_TRUE(m.LoadWithPath(Wide(Write(1))));
  ASSERT_EQ(m.Wrapper()->GetAudioFormat(), 0x6970636Du);  // 'ipcm'
  // The reported depth is that of the file, although the data handed out below has 16 bits a
  // sample.
  EXPECT_EQ(m.GetAudioBitsPerSample(), 24u);
  Bytes buffer;
  FrameDataSizes fs;
  ASSERT_TRUE(m.GetFrameData(0, buffer, fs, kFrameKindAudio));
  Bytes expected;
  // The first audio track has id 2.
  const Bytes raw = TrackBytes(2);
  // 512 bytes are 170 whole 24-bit samples and two spare bytes, so 340 bytes come out. As 256 is
  // 85 times 3 plus 1, one sample lies across the two stored pieces: they must be joined before
  // being cut down.
  AppendTopTwoBytes(raw.data(), raw.size(), 3, expected);
  EXPECT_EQ(Bytes(buffer.begin() + kFrameDataHeaderSize, buffer.end()), expected);
  EXPECT_EQ(fs.field[3], expected.size());
  // The 170 samples all fit in block 0.
  EXPECT_FALSE(m.GetFrameData(1, buffer, fs, kFrameKindAudio));
}

TEST_F(StreamManagerIpcm, FourTracksInterleaveTheFirstTwoTopBytes) {
  StreamManager m;
  ASSERT_TRUE(m.LoadWithPath(Wide(Write(4))));
  ASSERT_NE(dynamic_cast<MP4Wrapper2*>(m.Wrapper().Get()), nullptr);
  Bytes buffer;
  FrameDataSizes fs;
  ASSERT_TRUE(m.GetFrameData(0, buffer, fs, kFrameKindAudio));
  // Ids 2 and 3 are the first two audio tracks; the other two must leave no trace in the output.
  const Bytes a = TrackBytes(2), b = TrackBytes(3);
  Bytes expected;
  ASSERT_TRUE(AppendInterleavedPcm(a.data(), a.size(), b.data(), b.size(), 3, expected));
  // The whole-number division comes first: 170 frames of two channels with two bytes each, 680
  // bytes.
  EXPECT_EQ(expected.size(), 4u * (512 / 3));
  EXPECT_EQ(Bytes(buffer.begin() + kFrameDataHeaderSize, buffer.end()), expected);
}

}  // namespace
