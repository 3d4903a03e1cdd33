// The clip information opener on clips that Debian's ffmpeg encoded and on
// raw movies and MP4s written by the box writer; the measurement report and
// the affine scaling beside it.
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CUIAffineScale.h"
#include "libs/filters/MeasureReport.h"
#include "libs/filters/VppParserUtil.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/maker/MakerBoxes.h"
#include "tests/support/movies/MakerClips.h"

using namespace tvrflts;
namespace tb = hlx::testsupport;
namespace tmk = hlx::testmaker;
namespace tv = hlx::testmovies;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Packs the first letter into the highest byte, so "avcC" becomes 0x61766343, the value BE32 reads
// from the same four letters in a file. The cast to an unsigned byte comes before the widening;
// otherwise a character above 0x7F could be sign-extended and set all the higher bits. The array
// reference of length five admits four characters plus the terminator, and other literal lengths
// do not compile.
std::uint32_t FourCC(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}
// Inverse of FourCC: the shifts run 24, 16, 8, 0, so 0x61766331 gives "avc1", in the same letter
// order as the tags ffprobe prints.
std::string FourCCText(std::uint32_t v) {
  std::string s;
  for (int i = 3; i >= 0; --i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// `ffprobe -show_streams -of flat` as a map: "0.codec_type" -> "video".
std::map<std::string, std::string> Probe(const std::string& path) {
  bool ok = false;
  const std::string text =
      tv::RunCommand("ffprobe -v error -show_streams -of flat '" + path + "'", &ok);
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::string prefix = "streams.stream.";
    const auto eq = line.find('=');
    // Lines without the prefix or without '=' carry no field and are passed over, so a failed or
    // empty run yields an empty map instead of an error here.
    if (line.rfind(prefix, 0) != 0 || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // ffprobe quotes strings and leaves numbers bare, so the quotes go only where they are
    // present: streams.stream.0.codec_type="video" is stored as "0.codec_type" -> video, while a
    // width stays as its digits.
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    fields[line.substr(prefix.size(), eq - prefix.size())] = value;
  }
  return fields;
}

// A missing key gives 0xFFFFFFFF, which makes the comparison with a real record field fail without
// ending the test. The text must begin with a number: std::stoul throws on a value such as N/A,
// and it stops at the first non-digit, so a fraction would yield just its numerator.
std::uint32_t ProbeNumber(const std::map<std::string, std::string>& p, const std::string& key) {
  const auto it = p.find(key);
  return it == p.end() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(std::stoul(it->second));
}

// The largest packet of the stream, from ffprobe.
std::uint32_t LargestPacket(const std::string& path, int stream) {
  const std::string text = tv::RunCommand("ffprobe -v error -select_streams " + std::to_string(stream) +
                                          " -show_entries packet=size -of csv=p=0 '" + path + "'");
  // Stays 0 when ffprobe prints nothing. The tests compare this maximum with largestSampleSize,
  // which relies on ffprobe delivering one packet for each sample stored in the container.
  std::uint32_t largest = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) largest = std::max<std::uint32_t>(largest, static_cast<std::uint32_t>(std::stoul(line)));
  return largest;
}

// Owns one uniquely named temporary folder for the length of a test. If the folder cannot be made,
// root_ stays empty, and that empty string is the sole failure signal: Ok() reports it and the
// destructor then removes nothing.
class Folder {
 public:
  Folder() {
    std::string base;
    if (!hlx::fs::GetUserTemporaryFolder(base)) return;
    std::string pattern = base + "/tvrflts-clips-XXXXXX";
    // mkdtemp replaces the six X characters in place, which is why it gets the string's own
    // writable buffer; afterwards pattern holds the real path. root_ is assigned only on success,
    // so it never names a folder that was not created here.
    if (mkdtemp(pattern.data())) root_ = pattern;
  }
  ~Folder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the test program.
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  // Only meaningful after Ok(): with an empty root_ the result would be "/name", directly under
  // the file system root.
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  bool Ok() const { return !root_.empty(); }

 private:
  std::string root_;
};

// GoogleTest builds a new fixture for each test, so each one works in its own folder_ and file
// names may repeat between tests. A skip or a fatal failure in SetUp keeps the test body from
// running, so bodies can use folder_ without checking it again.
class ParserUtil : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, ahead of any Open call.
  static void SetUpTestSuite() { tv::LoadMetadataCore(); }
  void SetUp() override {
    if (!tv::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    ASSERT_TRUE(folder_.Ok());
  }
  Folder folder_;
};

// Most expected values come from ffprobe on the same file, so the test does not fix what the
// encoder is free to choose, such as packet sizes. Numbers written out here are those the clip's
// settings are expected to determine.
TEST_F(ParserUtil, FfmpegH264ClipAgreesWithFfprobe) {
  tv::ClipShape layout;
  layout.kind = tv::ClipKind::kH264WithBFrames;
  layout.audio = tv::ClipShape::Audio::kAAC;
  layout.timecode = true;
  std::string error;
  const std::string path = tv::MakeClip(layout, &error);
  // An empty path means that the clip could not be made; the error text is then shown with the
  // failure.
  ASSERT_FALSE(path.empty()) << error;
  const auto probe = Probe(path);

  VppParserUtil util;
  EXPECT_FALSE(util.IsOpened());
  ParserVideoRecord video;
  EXPECT_FALSE(util.GetVideoRecord(0, video));  // not opened
  ASSERT_TRUE(util.Open(hlx::text::Utf8ToUtf16(path)));
  EXPECT_EQ(util.FileKind(), std::uint32_t{kFileMp4});
  // Every stream ffprobe lists sits at its index under its kind.
  for (int i = 0; probe.count(std::to_string(i) + ".codec_type"); ++i) {
    const std::string type = probe.at(std::to_string(i) + ".codec_type");
    const std::string tag = probe.count(std::to_string(i) + ".codec_tag_string")
                                ? probe.at(std::to_string(i) + ".codec_tag_string") : "";
    SCOPED_TRACE(type + " " + tag);
    // kStreamKindCount serves as "no kind expected". The time-code check depends on the tag, since
    // ffprobe does not list such a stream as video or audio; a stream that matches none of the
    // three tests is left unchecked.
    std::uint32_t kind = kStreamKindCount;
    if (type == "video") kind = kStreamVideo;
    if (type == "audio") kind = kStreamAudio1;
    if (tag == "tmcd") kind = kStreamTimecode;
    if (kind != kStreamKindCount) {
      EXPECT_EQ(util.GetStreamIndex(kind), static_cast<std::uint32_t>(i));
    }
  }
  // A kind this clip lacks and the number 7 both give kNoStream, so a caller has to compare with
  // that value before using the result as an index.
  EXPECT_EQ(util.GetStreamIndex(kStreamAudio2), kNoStream);
  EXPECT_EQ(util.GetStreamIndex(7), kNoStream);
  // The argument of StreamCount is a group, not one of the kStream kinds: all sound streams share
  // group 1, as the count of four in the raw movie test shows.
  EXPECT_EQ(util.StreamCount(0), 1u);
  EXPECT_EQ(util.StreamCount(1), 1u);
  EXPECT_EQ(util.StreamCount(2), 1u);

  ASSERT_TRUE(util.GetVideoRecord(0, video));
  EXPECT_EQ(video.hasVideo, 1);
  EXPECT_EQ(FourCCText(video.codec), probe.at("0.codec_tag_string"));
  EXPECT_EQ(video.width, ProbeNumber(probe, "0.width"));
  EXPECT_EQ(video.height, ProbeNumber(probe, "0.height"));
  EXPECT_EQ(video.frameCount, ProbeNumber(probe, "0.nb_frames"));
  // ffprobe prints the time base as a fraction, so a timescale of 30000 has to match the text
  // "1/30000".
  EXPECT_EQ("1/" + std::to_string(video.timescale), probe.at("0.time_base"));
  EXPECT_EQ(video.frameDuration, 1001u);
  EXPECT_EQ(video.largestSampleSize, LargestPacket(path, 0));
  EXPECT_EQ(video.lumaBitDepth, 8u);
  EXPECT_EQ(video.chromaBitDepth, 8u);
  // First confirms that ffprobe sees bt709 in the file; the three codes below would otherwise be
  // compared with a clip that was not tagged as intended.
  EXPECT_EQ(probe.at("0.color_primaries"), "bt709");
  EXPECT_EQ(video.colourPrimaries, 1);
  EXPECT_EQ(video.transferCharacteristics, 1);
  EXPECT_EQ(video.matrixCoefficients, 1);
  // ffprobe writes "pc" for full range; any other text expects 0.
  EXPECT_EQ(video.fullRange, probe.at("0.color_range") == "pc" ? 1 : 0);
  // Just a lower bound, because the size of the parameter sets depends on the encoder.
  EXPECT_GT(video.parameterSetSize, 8u);

  ParserAudioRecord audio;
  ASSERT_TRUE(util.GetAudioRecord(0, audio));
  EXPECT_EQ(audio.hasAudio, 1);
  EXPECT_EQ(FourCCText(audio.format), probe.at("1.codec_tag_string"));
  EXPECT_EQ(audio.channelCount, ProbeNumber(probe, "1.channels"));
  EXPECT_EQ(audio.sampleRateNumerator, ProbeNumber(probe, "1.sample_rate"));
  EXPECT_EQ(audio.sampleRateDenominator, 1u);
  EXPECT_EQ(audio.largestSampleSize, LargestPacket(path, 1));
  EXPECT_EQ(audio.audioStreamCount, 1u);
  EXPECT_GT(audio.entryCount, 0u);

  // The drop-frame time code through the information manager.
  EXPECT_EQ(util.timecodeInfo.timecodeTimeScale, 30000u);
  EXPECT_EQ(util.timecodeInfo.frameDuration, 1001u);
  // Looks at the lowest bit alone, so other flags may be set without failing the test.
  EXPECT_EQ(util.timecodeInfo.timecodeFlags & 1u, 1u);
}

TEST_F(ParserUtil, FfmpegHevcClipTakesItsColourAndDepthsFromTheEntry) {
  tv::ClipShape layout;
  layout.kind = tv::ClipKind::kHevc422x10;
  layout.bt2020Hlg = true;
  std::string error;
  const std::string path = tv::MakeClip(layout, &error);
  ASSERT_FALSE(path.empty()) << error;
  const auto probe = Probe(path);
  VppParserUtil util;
  ASSERT_TRUE(util.Open(hlx::text::Utf8ToUtf16(path)));
  ParserVideoRecord video;
  ASSERT_TRUE(util.GetVideoRecord(0, video));
  EXPECT_EQ(FourCCText(video.codec), "hvc1");
  EXPECT_EQ(video.width, ProbeNumber(probe, "0.width"));
  EXPECT_EQ(video.frameCount, ProbeNumber(probe, "0.nb_frames"));
  // Confirms that the encoder really kept ten bits per component, so the two depths below are
  // compared with a clip of that depth.
  EXPECT_EQ(probe.at("0.pix_fmt"), "yuv422p10le");
  EXPECT_EQ(video.lumaBitDepth, 10u);
  EXPECT_EQ(video.chromaBitDepth, 10u);
  EXPECT_EQ(video.colourPrimaries, 9);
  EXPECT_EQ(video.transferCharacteristics, 18);
  EXPECT_EQ(video.matrixCoefficients, 9);
  EXPECT_GT(video.parameterSetSize, 12u);
  ParserAudioRecord audio;
  // Set to 1 beforehand so that the 0 below can only come from the call. For a clip without sound
  // GetAudioRecord succeeds and clears the flag; a true result alone does not mean that there is
  // audio.
  audio.hasAudio = 1;
  ASSERT_TRUE(util.GetAudioRecord(0, audio));
  EXPECT_EQ(audio.hasAudio, 0);  // a clip without sound
}

// A raw movie of five sound tracks, a time-code and a timed-metadata track.
TEST_F(ParserUtil, RawMovieWithFiveSoundTracksKeepsFour) {
  mi_clips::ClipPlan plan;
  plan.kind = mi_clips::ClipKind::Krx;
  plan.width = 1024;
  plan.height = 512;
  // Five equal tracks, one more than there are sound kinds; they take the track indices 1 to 5
  // after the video at 0.
  plan.audio.assign(5, mi_clips::AudioTrack{"twos", 2, 16, 48000});
  plan.brandText = "ABCDEFGH0042/24.02.29/13.05.59";
  const std::string path = folder_.Path("A001C002.KRX");
  ASSERT_TRUE(mi_clips::WriteClip(plan, path));

  VppParserUtil util;
  ASSERT_TRUE(util.Open(hlx::text::Utf8ToUtf16(path)));
  EXPECT_EQ(util.FileKind(), std::uint32_t{kFileRawMovie});
  // Index 5 is absent: the fifth sound track has no kind to hold it. Time code and metadata still
  // report 6 and 7, so the indices are positions in the file, not positions among the streams that
  // were kept.
  const std::uint32_t expected[kStreamKindCount] = {0, 1, 2, 3, 4, 6, 7};
  for (std::uint32_t k = 0; k < kStreamKindCount; ++k) EXPECT_EQ(util.GetStreamIndex(k), expected[k]) << k;
  EXPECT_EQ(util.StreamCount(1), 4u);
  EXPECT_EQ(util.StreamCount(2), 1u);
  EXPECT_EQ(util.StreamCount(3), 1u);

  ParserVideoRecord video;
  // A marker value that shows whether the call writes these fields. A caller who reuses a record
  // must therefore reset the colour fields before reading a raw clip.
  video.colourPrimaries = video.transferCharacteristics = video.matrixCoefficients = 0x7777;
  ASSERT_TRUE(util.GetVideoRecord(0, video));
  EXPECT_EQ(FourCCText(video.codec), "QRAW");
  EXPECT_EQ(video.width, 1024u);
  EXPECT_EQ(video.height, 512u);
  EXPECT_EQ(video.frameCount, 12u);
  EXPECT_EQ(video.frameDuration, 1001u);
  EXPECT_EQ(video.timescale, 30000u);
  EXPECT_EQ(video.largestSampleSize, 64u);
  EXPECT_EQ(video.colourPrimaries, 0x7777);  // a raw entry leaves the colour fields alone

  ParserAudioRecord audio;
  ASSERT_TRUE(util.GetAudioRecord(0, audio));
  EXPECT_EQ(FourCCText(audio.format), "twos");
  EXPECT_EQ(audio.channelCount, 2u);
  EXPECT_EQ(audio.bitsPerSample, 16u);
  EXPECT_EQ(audio.sampleRateNumerator, 48000u);
  EXPECT_EQ(audio.entryCount, 2u);
  EXPECT_EQ(audio.largestSampleSize, 256u);
  // Counts the sound streams that were kept, so it agrees with StreamCount(1) and not with the
  // five tracks in the file.
  EXPECT_EQ(audio.audioStreamCount, 4u);

  std::shared_ptr<YbxMetadata> metadata;
  util.GetMetadata(metadata);
  ASSERT_TRUE(metadata);
  ClipNameDateRecord name;
  util.GetClipNameDate(metadata, name);
  // The brand text splits into eight characters of name, four of number and then the date and
  // time: "0042" is read as 42 and "24" stays a two-digit year.
  EXPECT_STREQ(name.name, "ABCDEFGH");
  EXPECT_EQ(name.number, 42);
  EXPECT_EQ(name.year, 24);
  EXPECT_EQ(name.month, 2);
  EXPECT_EQ(name.day, 29);
  EXPECT_EQ(name.hour, 13);
  EXPECT_EQ(name.minute, 5);
  EXPECT_EQ(name.second, 59);
}

// MP4 files of the box writer: one video track with the given entry and the
// maker's box with the given payload.
std::string WriteMp4(const std::string& path, const Bytes& entry, const Bytes& makerPayload) {
  tb::MovieSpec m;
  m.compatibleBrands = {"isom", "QAEP", "mp42"};
  tb::TrackPlan video;
  video.timeScale = 30000;
  video.width = 128;
  video.height = 64;
  video.sampleEntries = {entry};
  // Three samples, the largest of 90 bytes; the tests expect a frameCount of 3 and a
  // largestSampleSize of 90 from this list.
  video.sizes = {40, 90, 64};
  // Two samples last 1001 units and the third 1002. With no single duration for all frames, the
  // record's frameDuration is expected to be 0.
  video.timeToSample = {{2, 1001}, {1, 1002}};
  m.tracks.push_back(video);
  m.moovExtra = tmk::MakerUuidBox(makerPayload);
  // Returns an empty path when writing fails, which the callers notice when Open refuses it.
  return tb::WriteFile(path, tb::BuildMovie(m)) ? path : std::string();
}

// The text becomes the payload as it stands, with neither a length nor a terminator, so a reader
// has only the box size to tell where it ends.
Bytes QzcvBox(const std::string& text) {
  return tb::BoxWriter().Box("QZCV", Bytes(text.begin(), text.end())).Take();
}

// Reads four bytes without a bounds check; the caller makes sure that at + 4 does not pass the
// end.
std::uint32_t BE32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
void PutBE32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

// The encoded 'avc1' entry with its avcC box holding the first SPS twice.
Bytes WithTwoSps(Bytes entry) {
  // The child boxes of a video sample entry start at 86, after the box header and the fixed
  // fields. The loop moves from child to child by the size in each one's first four bytes until it
  // meets avcC.
  std::size_t at = 86;
  while (at + 8 <= entry.size() && BE32(entry, at + 4) != FourCC("avcC")) at += BE32(entry, at);
  // No avcC found: the empty result trips the check for an empty entry in the test.
  if (at + 8 > entry.size()) return {};
  const std::size_t body = at + 8;
  // Within avcC the byte at body + 5 holds the number of SPS, and the first one follows at body +
  // 6 as a two-byte length and its data.
  const std::size_t spsAt = body + 6;
  const std::size_t spsLength = (std::size_t{entry[spsAt]} << 8) | entry[spsAt + 1];
  // Copied together with its length prefix, and into a separate buffer, because a vector may not
  // insert a range of its own elements.
  const Bytes sps(entry.begin() + spsAt, entry.begin() + spsAt + 2 + spsLength);
  // The count uses the low five bits; the mask keeps the upper three, so 0xE1 becomes 0xE2.
  entry[body + 5] = static_cast<std::uint8_t>((entry[body + 5] & 0xE0) | 2);
  entry.insert(entry.begin() + spsAt, sps.begin(), sps.end());
  // Both enclosing sizes must grow with the insertion, or a reader would stop before the end of
  // the box. For an SPS of 20 bytes, avcC and the entry each gain 22. The entry's size is taken
  // from the vector, so the vector must hold exactly one box.
  PutBE32(entry, at, BE32(entry, at) + static_cast<std::uint32_t>(sps.size()));
  PutBE32(entry, 0, static_cast<std::uint32_t>(entry.size()));
  return entry;
}

// Both rows use the same encoded entry, once as it is and once with the doubled SPS. Size, codec
// and timing are expected in either case, so a false result does not mean an untouched record; the
// bit depths are what is lost.
TEST_F(ParserUtil, AvcEntryWithTwoSpsFailsAfterTheCommonFields) {
  const Bytes entry = mi_clips::EncodedVideoEntry("avc1", 128, 64);
  ASSERT_FALSE(entry.empty());
  const Bytes payload = QzcvBox("ABCDEFGH");
  struct Row {
    const char* name;
    Bytes entry;
    bool result;
  };
  const Row rows[] = {{"one.MP4", entry, true}, {"two.MP4", WithTwoSps(entry), false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.entry.empty());
    const std::string path = WriteMp4(folder_.Path(r.name), r.entry, payload);
    VppParserUtil util;
    ASSERT_TRUE(util.Open(hlx::text::Utf8ToUtf16(path)));
    ParserVideoRecord video;
    EXPECT_EQ(util.GetVideoRecord(0, video), r.result);
    EXPECT_EQ(video.hasVideo, 1);
    EXPECT_EQ(FourCCText(video.codec), "avc1");
    EXPECT_EQ(video.width, 128u);
    EXPECT_EQ(video.height, 64u);
    EXPECT_EQ(video.frameCount, 3u);
    EXPECT_EQ(video.frameDuration, 0u);  // the deltas differ
    EXPECT_EQ(video.timescale, 30000u);
    EXPECT_EQ(video.largestSampleSize, 90u);
    EXPECT_EQ(video.lumaBitDepth, r.result ? 8u : 0u);
  }
}

// A complete text has 30 characters: 12 for name and number, '/', 8 for the date, '/', 8 for the
// time. Of the number field the first run of digits counts, so "  42" gives 42 and "x7y9" gives 7.
TEST_F(ParserUtil, NameAndDateOfAnMp4) {
  const Bytes entry = mi_clips::EncodedVideoEntry("avc1", 128, 64);
  ASSERT_FALSE(entry.empty());
  struct Row {
    std::string text;
    bool read;
    const char* name;
    std::uint16_t number;
    // In the order year, month, day, hour, minute, second, as the array named got below is filled.
    std::uint8_t date[6];
  };
  const Row rows[] = {
      {"ABCDEFGH0042", true, "ABCDEFGH", 42, {0, 0, 0, 0, 0, 0}},
      {"ABCDEFGH  42/24.02.29/13.05.59", true, "ABCDEFGH", 42, {24, 2, 29, 13, 5, 59}},
      {"ABCDEFGHx7y9/99.12.31/23.59.58", true, "ABCDEFGH", 7, {99, 12, 31, 23, 59, 58}},
      {"ABCDEFGH0042/24.02", true, "ABCDEFGH", 42, {0, 0, 0, 0, 0, 0}},  // short: ends after the number
      {"ABCDEFG", false, "", 0, {}},                                     // shorter than 12
      {"ABC/EFGH0042", false, "", 0, {}},                                // '/' among the first 12
      {"ABCDEFGH0042/24.02.29-13.05.59", false, "", 0, {}},              // wrong separator
      {"ABCDEFGH0042/24.0..29/13.05.59", false, "", 0, {}},              // '.' inside a field
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.text);
    const std::string path = WriteMp4(folder_.Path("name" + std::to_string(i) + ".mp4"), entry, QzcvBox(r.text));
    VppParserUtil util;
    ASSERT_TRUE(util.Open(hlx::text::Utf8ToUtf16(path)));
    std::shared_ptr<YbxMetadata> metadata;
    util.GetMetadata(metadata);
    ASSERT_TRUE(metadata);
    ClipNameDateRecord record;
    // Marker values: GetClipNameDate returns no result here, so an unchanged record is how the
    // test recognises a refused text. A malformed date also discards a name and number that could
    // have been read.
    std::strcpy(record.name, "untouch");
    record.number = 9999;
    util.GetClipNameDate(metadata, record);
    if (!r.read) {
      EXPECT_STREQ(record.name, "untouch");
      EXPECT_EQ(record.number, 9999);
      continue;
    }
    EXPECT_STREQ(record.name, r.name);
    EXPECT_EQ(record.number, r.number);
    const std::uint8_t got[6] = {record.year, record.month, record.day, record.hour, record.minute, record.second};
    EXPECT_EQ(std::memcmp(got, r.date, 6), 0);
  }
}

// The maker's option box with the given children and the two it must hold.
Bytes Qzop(std::vector<Bytes> children) {
  // The required boxes go behind the row's own children, in a vector taken by value, so the
  // caller's list is not changed.
  children.push_back(tmk::Qzcm("FIXTURE", "1.0", "SERIAL", 1, 1));
  children.push_back(tmk::Qzid({}));
  return tmk::Qzop(children);
}

TEST_F(ParserUtil, MakerFlagsAndValues) {
  const Bytes entry = mi_clips::EncodedVideoEntry("avc1", 128, 64);
  ASSERT_FALSE(entry.empty());
  struct Row {
    Bytes payload;
    MakerItemRecord expected;
  };
  // Four different numbers, so that a field left alone can be told from a written one and a swap
  // between fields shows.
  const MakerItemRecord kept{7, 8, 9, 10};
  // Any non-zero flag is reported as 1, as the 3 and the 5 show, and a flag of 0 also turns its
  // value to 0: 250 and 77 both disappear. A missing box leaves its pair as the caller set it.
  const Row rows[] = {
      {tmk::Concat({QzcvBox("ABCDEFGH0001"), Qzop({tmk::Qzlg(1, 250), tmk::Qzlc(3, 77)})}), {1, 250, 1, 77}},
      {tmk::Concat({QzcvBox("ABCDEFGH0001"), Qzop({tmk::Qzlg(0, 250), tmk::Qzlc(0, 77)})}), {0, 0, 0, 0}},
      {tmk::Concat({QzcvBox("ABCDEFGH0001"), Qzop({tmk::Qzlc(5, 6)})}), {7, 8, 1, 6}},  // no QZLG: kept
      {QzcvBox("ABCDEFGH0001"), kept},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const std::string path = WriteMp4(folder_.Path("items" + std::to_string(i) + ".MP4"), entry, rows[i].payload);
    VppParserUtil util;
    MakerItemRecord record = kept;
    // The same record goes on into the next call, so the rows that expect kept values would also
    // reveal a refused call that had changed it.
    EXPECT_FALSE(util.GetMakerItems(record));  // not opened
    ASSERT_TRUE(util.Open(hlx::text::Utf8ToUtf16(path)));
    // Succeeds even for the last row, which has no option box at all; true means that the clip was
    // open, not that any item was found.
    ASSERT_TRUE(util.GetMakerItems(record));
    EXPECT_EQ(record.firstFlag, rows[i].expected.firstFlag);
    EXPECT_EQ(record.firstValue, rows[i].expected.firstValue);
    EXPECT_EQ(record.secondFlag, rows[i].expected.secondFlag);
    EXPECT_EQ(record.secondValue, rows[i].expected.secondValue);
  }
}

// Only the last extension of the last path component counts, in either case and after either kind
// of slash. ".mp4.bak" is therefore unknown, a dot in a folder name has no effect, and a ":stream"
// suffix is ignored. The test needs no fixture, so it also runs without ffmpeg.
TEST(ParserUtilPaths, FileKindFromTheExtension) {
  const std::pair<const char16_t*, std::uint32_t> rows[] = {
      {u"/media/card/CLIP0001.MP4", std::uint32_t{kFileMp4}}, {u"/a/b/clip.mp4", std::uint32_t{kFileMp4}},
      {u"/a/b/clip.mp4.bak", std::uint32_t{kFileUnknown}},  {u"/a/b/A001.krx", std::uint32_t{kFileRawMovie}},
      {u"C:\\clips\\A001.KRX", std::uint32_t{kFileRawMovie}}, {u"/a/b/clip.MP4:stream", std::uint32_t{kFileMp4}},
      {u"/a/b/..", std::uint32_t{kFileUnknown}},             {u"/a.mp4/noextension", std::uint32_t{kFileUnknown}},
  };
  for (const auto& [path, kind] : rows) EXPECT_EQ(VppParserUtil::FileKindOfPath(path), kind);

  VppParserUtil util;
  EXPECT_FALSE(util.Open(u"/nonexistent/clip.MP4"));
  EXPECT_FALSE(util.IsOpened());
  // Without an open file the count is kNoStream and not 0, so it must not be used as a loop bound
  // before IsOpened() has been checked.
  EXPECT_EQ(util.StreamCount(0), kNoStream);
  EXPECT_EQ(util.GetStreamIndex(kStreamVideo), kNoStream);
}

TEST(MeasureReportTest, TwoSeriesGiveAHeaderAndOneRowPerFrame) {
  MeasureReport& report = MeasureReport::Instance();
  // The report is one instance shared by the whole process, so records from elsewhere must go
  // before the lines can be compared, and this test's own are cleared at the end.
  report.Clear();
  std::vector<std::u16string> lines;
  report.Report(lines);
  EXPECT_TRUE(lines.empty());

  report.Record(u"a", 1, 10);
  report.Record(u"a", 2, 20);
  report.Record(u"b", 2, -7);
  report.Report(lines);
  // Each column is 20 characters wide and right-aligned. Series b has no value for frame 1 and
  // shows -1 there, which in the output looks the same as a recorded -1.
  const std::vector<std::u16string> expected = {
      u"               Frame                   a                   b\n",
      u"                   1                  10                  -1\n",
      u"                   2                  20                  -7\n",
  };
  EXPECT_EQ(lines, expected);
  report.Clear();
  // Still holds the three lines from before; emptied so that the last check sees only what Report
  // adds.
  lines.clear();
  report.Report(lines);
  EXPECT_TRUE(lines.empty());
}

TEST(AffineScale, ScalesTheRowsAndKeepsTheTranslation) {
  auto affine = CUIAffine::MakeScaleTranslation(2.0f, 3.0f, 5.0f, 7.0f);
  // Both off-diagonal fields are given values so that rows and columns can be told apart: the
  // first factor acts on m11 and m12, the second on m21 and m22. Scaling by columns would turn m12
  // into 50 instead of 5.
  affine->m12 = 0.5f;
  affine->m21 = 0.25f;
  Scale(*affine, 10.0f, 100.0f);
  // Exact comparison works because all these factors and products can be represented exactly as
  // floats.
  EXPECT_EQ(affine->m11, 20.0f);
  EXPECT_EQ(affine->m12, 5.0f);
  EXPECT_EQ(affine->m21, 25.0f);
  EXPECT_EQ(affine->m22, 300.0f);
  EXPECT_EQ(affine->dx, 5.0f);
  EXPECT_EQ(affine->dy, 7.0f);
}

}  // namespace
