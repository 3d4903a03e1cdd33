// Every sample record of movies made by Debian's ffmpeg, read through the
// stream-info front end, against ffprobe's packets of the same files.
#include "libs/container/VppStreamInfo.h"
#include "libs/container/YbxBox.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMp4MediaDataHandler.h"
#include "libs/container/YbxMp4MediaStreamInfo.h"

#include "ContainerTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace containertest;

namespace {

// Times are in the stream's time base, and pos is the packet's byte offset in the file. Decode
// times are signed because they can start below zero.
struct Packet {
  int64_t pts = 0;
  int64_t dts = 0;
  uint32_t size = 0;
  uint64_t pos = 0;
  bool key = false;
  bool discard = false;
};

// ffprobe's packets per stream, in decode order.
std::vector<std::vector<Packet>> Packets(const std::string& path) {
  std::vector<std::vector<Packet>> streams;
  std::istringstream lines(RunCommand("ffprobe -v error -show_entries packet=stream_index,pts,dts,size,pos,flags "
                                      "-of csv=p=0 '" + path + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) f.push_back(cell);
    // The fields are stream index, pts, dts, size, pos and flags, in ffprobe's order.
    if (f.size() < 6) continue;
    const std::size_t index = std::stoul(f[0]);
    // Packets of different streams are interleaved, so the list grows when a higher index first
    // appears; existing packets stay where they are.
    if (streams.size() <= index) streams.resize(index + 1);
    Packet p;
    p.pts = std::stoll(f[1]);
    p.dts = std::stoll(f[2]);
    p.size = static_cast<uint32_t>(std::stoul(f[3]));
    p.pos = std::stoull(f[4]);
    // The flags are one string with a letter for each flag that is set, so the letter is searched
    // for and not expected at a fixed place.
    p.key = f[5].find('K') != std::string::npos;
    p.discard = f[5].find('D') != std::string::npos;
    streams[index].push_back(p);
  }
  return streams;
}

// ffmpeg writes its own brands; the parser opens only the maker's files, so
// the first compatible brand becomes the maker's.
bool MarkAsMakersFile(const std::string& path) {
  // Opening for both reading and writing leaves the rest of the file in place. The brands are
  // overwritten byte for byte, so the file keeps its length, and the chunk offsets and the packet
  // positions already read stay valid.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // These 20 bytes are the box size, "ftyp", the major brand at 8, the minor version at 12 and the
  // first compatible brand at 16.
  std::vector<char> head(20);
  if (!f.read(head.data(), 20) || std::string(head.data() + 4, 4) != "ftyp") return false;
  const std::string major(head.data() + 8, 4);
  f.seekp(8);
  // A QuickTime major brand is kept and any other becomes mp42.
  f.write(major == "qt  " ? "qt  " : "mp42", 4);
  f.seekp(16);
  f.write("QAEP", 4);
  return static_cast<bool>(f);
}

// The order of the paths is the order of the files in the clip. The length given with the text
// counts UTF-16 units, not the bytes of the UTF-8 path.
bool OpenClip(VppStreamInfo& info, const std::vector<std::string>& paths) {
  YbxLocationList list;
  for (const std::string& p : paths) {
    YbxLocation location;
    const std::u16string u = hlx::text::Utf8ToUtf16(p);
    YbxCellSetText16(u.data(), true, static_cast<uint32_t>(u.size()), location.value.Cell());
    list.Append(location);
  }
  return info.Open(list);
}

int64_t FirstEditMediaTime(const YbxTrackEntry& entry) {
  if (!entry.editList || entry.editList->Entries().empty()) return 0;
  // An empty edit has a media time of -1, which is taken as 0 so that it does not shift the decode
  // times.
  return std::max<int64_t>(entry.editList->Entries()[0].mediaTime, 0);
}

// Compares every record of stream `s` of a one-file clip with the packets.
void CheckStream(YbxMp4MediaStreamInfo& stream, const std::vector<Packet>& packets) {
  const YbxTrackEntry& entry = stream.Entries()[0];
  const uint32_t handler = stream.GetHandlerType();
  // Sample descriptions count from 1, so this is the first one.
  const auto first = entry.mediaBox->GetSampleDescription(1);
  ASSERT_NE(first, nullptr);
  if (handler == Code("soun") && first->format != Code("mp4a")) {
    // PCM: one record per chunk, which ffprobe cuts into packets of its own;
    // each packet must lie in the record that holds its first frame.
    const uint32_t frameBytes = entry.mediaBox->GetSampleSize(0);
    uint64_t packetBytes = 0;
    for (const Packet& p : packets) {
      YbxSampleRecord r;
      // The pts can serve as a sample number because a PCM track's clock ticks once per frame.
      ASSERT_TRUE(stream.GetRecordBySample(static_cast<uint64_t>(p.pts), &r)) << p.pts;
      // The distance into the record is counted in frames: a packet at pts 2048 in a record
      // starting at sample 1024, with 4-byte frames, lies 1024 * 4 = 4096 bytes behind the
      // record's offset.
      EXPECT_EQ(p.pos, r.fileOffset + (static_cast<uint64_t>(p.pts) - r.firstSample) * frameBytes) << p.pts;
      packetBytes += p.size;
    }
    // The positions alone would not show a gap or an overlap, so the byte totals are compared as
    // well.
    EXPECT_EQ(stream.GetTotalBytes(), packetBytes);
    EXPECT_EQ(stream.GetSampleCount() * frameBytes, packetBytes);
    return;
  }
  // AAC: ffprobe marks the priming frames it drops; the records start
  // behind them. Video: ffprobe shifts decode times by the edit's start.
  std::size_t skip = 0;
  while (skip < packets.size() && packets[skip].discard) ++skip;
  // With an edit starting at media time 1024, a stored decode time of 0 is compared as 0 - 1024 =
  // -1024. Presentation times need no such shift.
  const int64_t shift = handler == Code("vide") ? FirstEditMediaTime(entry) : 0;
  // Ten packets of which one is priming must leave nine records. The check stops the test because
  // the loop reads packets[i + skip].
  ASSERT_EQ(stream.GetRecordCount() + skip, packets.size());
  for (uint64_t i = 0; i < stream.GetRecordCount(); ++i) {
    YbxSampleRecord r;
    ASSERT_TRUE(stream.GetRecordByIndex(i, &r));
    const Packet& p = packets[i + skip];
    ASSERT_EQ(r.fileOffset, p.pos) << "record " << i;
    ASSERT_EQ(r.size, p.size) << "record " << i;
    ASSERT_EQ(static_cast<int64_t>(r.presentTime), p.pts) << "record " << i;
    // The cast to a signed type comes before the subtraction, since the first results can be
    // negative and would wrap round in an unsigned one.
    ASSERT_EQ(static_cast<int64_t>(r.decodeTime) - shift, p.dts) << "record " << i;
    ASSERT_EQ(r.isSync != 0, p.key) << "record " << i;
  }
}

// The extension selects ffmpeg's container, so a case chooses between MP4 and QuickTime with it.
struct PacketCase {
  const char* name;
  std::string ffmpegArgs;
  std::string extension;
};

class FfmpegPackets : public ::testing::TestWithParam<PacketCase> {};

// The order matters: ffprobe reads the file as ffmpeg wrote it, then the brands are changed, and
// only then can the front end open it. The streams are matched with ffprobe's by index.
TEST_P(FfmpegPackets, EveryRecordMatches) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  const std::string path = TempPath(std::string(GetParam().name) + GetParam().extension);
  const std::string make = "ffmpeg -v error -y " + GetParam().ffmpegArgs + " '" + path + "' 2>&1";
  ASSERT_EQ(RunCommand(make), "") << make;
  const auto packets = Packets(path);
  ASSERT_TRUE(MarkAsMakersFile(path));
  VppStreamInfo info;
  ASSERT_TRUE(OpenClip(info, {path}));
  ASSERT_EQ(info.GetStreamCount(), packets.size());
  for (uint32_t s = 0; s < info.GetStreamCount(); ++s) {
    SCOPED_TRACE("stream " + std::to_string(s));
    std::unique_ptr<YbxMediaStreamInfo> stream(info.CreateMediaStreamInfo(s));
    ASSERT_NE(stream, nullptr);
    CheckStream(*dynamic_cast<YbxMp4MediaStreamInfo*>(stream.get()), packets[s]);
  }
  ::unlink(path.c_str());
}

// The B-frame case makes presentation and decode order differ. The PCM case is stereo with 16-bit
// samples, so a frame has 4 bytes, and it is the one that takes the chunk branch of CheckStream.
INSTANTIATE_TEST_SUITE_P(
    Codecs, FfmpegPackets,
    ::testing::Values(
        PacketCase{"h264_bframes_aac",
                   "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2 "
                   "-c:v libx264 -bf 3 -g 12 -c:a aac",
                   ".mp4"},
        PacketCase{"hevc", "-f lavfi -i testsrc=size=64x48:rate=30 -t 1 -c:v libx265 -x265-params log-level=none",
                   ".mp4"},
        PacketCase{"aac_only", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a aac", ".mp4"},
        PacketCase{"pcm", "-f lavfi -i sine=frequency=440:sample_rate=48000 -ac 2 -t 1 -c:a pcm_s16le", ".mov"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FfmpegPackets, ClipSplitOverThreeFiles) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  // The segment muxer cuts at key frames; "-g 25" at 25 frames per second puts one at each second,
  // so three seconds give files 0, 1 and 2. The timestamps start again in each file.
  const std::string stem = TempPath("split");
  const std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 3 -c:v libx264 -g 25 "
                           "-f segment -segment_time 1 -reset_timestamps 1 '" + stem + "%d.mp4' 2>&1";
  ASSERT_EQ(RunCommand(make), "") << make;
  std::vector<std::string> paths;
  std::vector<std::vector<Packet>> packets;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(stem + std::to_string(i) + ".mp4");
    // Each file has one video stream; at(0) throws if ffprobe listed no packets, which fails the
    // test.
    packets.push_back(Packets(paths.back()).at(0));
    ASSERT_TRUE(MarkAsMakersFile(paths.back()));
  }
  VppStreamInfo info;
  ASSERT_TRUE(OpenClip(info, paths));
  // File indices count from 0, so three files end at 2.
  EXPECT_EQ(info.GetLastFileIndex(), 2u);
  std::unique_ptr<YbxMediaStreamInfo> stream(info.CreateMediaStreamInfo(0));
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetEntryCount(), 3u);
  const uint64_t total = packets[0].size() + packets[1].size() + packets[2].size();
  EXPECT_EQ(stream->GetSampleCount(), total);
  ASSERT_EQ(stream->GetRecordCount(), total);
  // Runs on across the files without a reset, since the clip numbers its samples as one sequence,
  // while the packets are listed for each file.
  uint64_t sample = 0;
  for (uint32_t f = 0; f < 3; ++f) {
    for (const Packet& p : packets[f]) {
      YbxSampleRecord r;
      ASSERT_TRUE(stream->GetRecordBySample(sample, &r)) << sample;
      // The record tells its file in reserved1, and its offset counts from the start of that file,
      // not of the clip.
      EXPECT_EQ(r.reserved1, f);
      EXPECT_EQ(r.fileOffset, p.pos) << sample;
      EXPECT_EQ(r.size, p.size) << sample;
      ++sample;
    }
  }
  // The last frame of the first file and the first of the second in one read.
  std::unique_ptr<YbxMediaDataHandler> reader(info.CreateMediaDataHandler(0, false));
  // Samples count from 0, so size() - 1 is the last frame of the first file, and a read of two
  // samples from there has to go on into the second file.
  const uint64_t boundary = packets[0].size() - 1;
  // Exactly the two frames' bytes, so got must equal the whole buffer.
  std::vector<uint8_t> buffer(packets[0].back().size + packets[1].front().size);
  uint32_t got = 0;
  ASSERT_TRUE(reader->ReadSamples(boundary, 2, buffer.data(), int32_t(buffer.size()), &got));
  EXPECT_EQ(got, buffer.size());
  std::ifstream second(paths[1], std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(second)), std::istreambuf_iterator<char>());
  // The second frame follows the first in the buffer without a gap. It is compared with the bytes
  // read straight from the second file at the packet's own position.
  EXPECT_EQ(std::memcmp(buffer.data() + packets[0].back().size, bytes.data() + packets[1].front().pos,
                        packets[1].front().size),
            0);
  for (const auto& p : paths) ::unlink(p.c_str());
}

}  // namespace
