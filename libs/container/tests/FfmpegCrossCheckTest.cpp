// Movies made by Debian's ffmpeg at test time, read by the parser and
// compared with what ffprobe reports for the same file.
#include "libs/container/YbxBox.h"
#include "libs/container/YbxDescriptorFactory.h"
#include "libs/container/YbxMovieBox.h"
#include "libs/container/YbxMp4Descriptors.h"

#include "ContainerTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

using namespace containertest;

namespace {

// Empty lines are dropped, but an empty field between two commas is kept, so the later columns
// stay at their positions. "0,video,1/12800,12800" becomes four fields.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, ',')) fields.push_back(cell);
    rows.push_back(fields);
  }
  return rows;
}

// The first ffprobe run in Probe fills the type, time scale and duration, the second adds the
// packets. Both durations count in units of the stream's time base.
struct ProbedStream {
  std::string codecType;
  uint32_t timeScale = 0;
  uint64_t durationTs = 0;
  std::vector<uint32_t> packetSizes;
  uint64_t packetDurations = 0;
};

// The columns come in ffprobe's own order, which the indices below rely on. Streams are stored in
// the order of their rows, and the packet rows then find their stream by its index.
std::vector<ProbedStream> Probe(const std::string& path) {
  std::vector<ProbedStream> streams;
  for (const auto& row : CsvRows(RunCommand("ffprobe -v error -show_entries stream=index,codec_type,time_base,duration_ts "
                                     "-of csv=p=0 '" + path + "'"))) {
    if (row.size() < 4) continue;
    ProbedStream s;
    s.codecType = row[1];
    // A time base such as "1/48000" is cut behind the slash, which leaves 48000 as ticks per
    // second.
    s.timeScale = static_cast<uint32_t>(std::stoul(row[2].substr(row[2].find('/') + 1)));
    // std::stoull throws on text that is no number, such as "N/A", which ends the test as a
    // failure instead of comparing a made-up duration.
    s.durationTs = std::stoull(row[3]);
    streams.push_back(s);
  }
  for (const auto& row :
       CsvRows(RunCommand("ffprobe -v error -show_entries packet=stream_index,duration,size -of csv=p=0 '" + path + "'"))) {
    if (row.size() < 3) continue;
    const std::size_t index = std::stoul(row[0]);
    if (index >= streams.size()) continue;
    streams[index].packetDurations += std::stoull(row[1]);
    streams[index].packetSizes.push_back(static_cast<uint32_t>(std::stoul(row[2])));
  }
  return streams;
}

// The file type box is read first from the same handler and then dropped; it only has to be
// readable. A failure at any of the three steps gives null.
std::shared_ptr<YbxMovieBox> ReadMovie(const std::string& path) {
  auto handler = ybx_make_shared_helper<YbxDataHandler>();
  if (!handler->Open(hlx::text::Utf8ToUtf16(path))) return nullptr;
  if (!ybx_make_shared_helper<YbxFileTypeBox>(handler)) return nullptr;
  return ybx_make_shared_helper<YbxMovieBox>(handler);
}

// The track's duration after its edits, in its media time scale.
uint64_t EditedDuration(const YbxMovieBox& movie, const YbxTrackBox& track) {
  const YbxMediaBox& media = *track.mediaBox;
  // Without edits the media header's duration stands as it is. The check for a zero movie time
  // scale also keeps the division below from dividing by zero.
  if (!track.editList || track.editList->Entries().empty() || movie.movieHeader->timeScale == 0)
    return media.mediaHeader->duration;
  uint64_t total = 0;
  for (const YbxEditEntry& e : track.editList->Entries()) total += e.segmentDuration;
  // Segment durations count in the movie's time scale. Multiplying first keeps the fraction: 1500
  // units at 1000 per second become 1500 * 48000 / 1000 = 72000 at 48000, while dividing first
  // would give 48000.
  return total * media.mediaHeader->timeScale / movie.movieHeader->timeScale;
}

// The arguments go between ffmpeg's global options and the output path. The name serves as both
// the test's name and the file's.
struct MovieCase {
  const char* name;
  std::string ffmpegArgs;
};

class FfmpegMovie : public ::testing::TestWithParam<MovieCase> {};

TEST_P(FfmpegMovie, AgreesWithFfprobe) {
  if (!HaveFfmpegTools()) GTEST_SKIP() << "ffmpeg/ffprobe not installed";
  const std::string path = TempPath(std::string(GetParam().name) + ".mp4");
  // RunCommand returns only standard output and no exit status, so errors are redirected into it.
  // At this log level ffmpeg prints nothing when all goes well, and empty output counts as
  // success.
  const std::string make = "ffmpeg -v error -y " + GetParam().ffmpegArgs + " '" + path + "' 2>&1";
  ASSERT_EQ(RunCommand(make), "") << make;

  const std::vector<ProbedStream> probed = Probe(path);
  auto movie = ReadMovie(path);
  ASSERT_NE(movie, nullptr);
  // Must stop the test on a mismatch, because the loop uses one index for both lists.
  ASSERT_EQ(movie->tracks.size(), probed.size());
  const std::map<std::string, uint32_t> handlers = {{"video", Code("vide")}, {"audio", Code("soun")}};
  for (std::size_t i = 0; i < probed.size(); ++i) {
    SCOPED_TRACE("stream " + std::to_string(i));
    const YbxMediaBox& media = *movie->tracks[i]->mediaBox;
    EXPECT_EQ(media.HandlerType(), handlers.at(probed[i].codecType));
    EXPECT_EQ(media.mediaHeader->timeScale, probed[i].timeScale);
    // ffprobe's stream duration is the edited one; the packets' durations
    // add up to the media header's.
    EXPECT_EQ(media.mediaHeader->duration, probed[i].packetDurations);
    EXPECT_EQ(EditedDuration(*movie, *movie->tracks[i]), probed[i].durationTs);
    ASSERT_NE(media.sampleSizes, nullptr);
    // A nonzero sampleSize in the table means that all samples share that size.
    if (media.sampleSizes->sampleSize != 0 && media.HandlerType() == Code("soun")) {
      // Constant-size audio frames: ffprobe cuts the chunks into packets of
      // its own, so the bytes of all chunks are compared with all packets.
      uint64_t chunkBytes = 0, packetBytes = 0;
      uint32_t sample = 0;
      // Walks chunk by chunk: left is the number of samples from this one to the chunk's end, so
      // adding it lands on the first sample of the next chunk. That is why the position inside the
      // chunk must be 0 each time. With 1024 samples of 2 bytes left, the step adds 2048 bytes and
      // moves on by 1024.
      while (sample < media.sampleSizes->sampleCount) {
        uint32_t index = 0, left = 0, description = 0;
        ASSERT_NE(media.GetChunkForSample(sample, &index, &left, &description), 0u) << "sample " << sample;
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(description, 1u);
        chunkBytes += uint64_t(left) * media.GetSampleSize(sample);
        sample += left;
      }
      for (uint32_t packet : probed[i].packetSizes) packetBytes += packet;
      EXPECT_EQ(chunkBytes, packetBytes);
    } else {
      // Here a sample and a packet are the same thing, so counts must agree before the sizes are
      // compared by index.
      ASSERT_EQ(media.sampleSizes->sampleCount, probed[i].packetSizes.size());
      for (uint32_t s = 0; s < media.sampleSizes->sampleCount; ++s) {
        ASSERT_EQ(media.GetSampleSize(s), probed[i].packetSizes[s]) << "sample " << s;
        ASSERT_NE(media.GetChunkForSample(s, nullptr, nullptr, nullptr), 0u) << "sample " << s;
      }
    }
    // Every track has its descriptor.
    auto factory = ybx_make_shared_helper<YbxMp4DescriptorFactory>(movie->tracks[i]->mediaBox, uint32_t(i));
    std::unique_ptr<YbxDescriptor> d(factory->CreateDescriptor());
    ASSERT_NE(d, nullptr);
    // A query for another kind gives null, and dynamic_cast keeps it null, so each block runs only
    // for its own type of track. The expected sizes and rate are those in the ffmpeg arguments.
    if (auto* image = dynamic_cast<YbxImageDescriptor*>(d->QueryKind(Code("vide")))) {
      EXPECT_EQ(image->GetWidth(), 64);
      EXPECT_EQ(image->GetHeight(), 48);
    }
    if (auto* sound = dynamic_cast<YbxSoundDescriptor*>(d->QueryKind(Code("soun")))) {
      YbxRatio rate;
      sound->GetSampleRate(&rate);
      EXPECT_EQ(rate.numerator, 48000u);
    }
  }
  ::unlink(path.c_str());
}

// The PCM case reaches the branch for constant-size samples, and its "-f mov" overrides the
// container that the .mp4 name would select. The faststart case puts the movie box before the
// media data. x265 writes a log of its own, which has to be silenced for the empty-output check.
INSTANTIATE_TEST_SUITE_P(
    Codecs, FfmpegMovie,
    ::testing::Values(
        MovieCase{"h264_bframes_aac",
                  "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 "
                  "-c:v libx264 -bf 2 -g 10 -c:a aac"},
        MovieCase{"hevc", "-f lavfi -i testsrc=size=64x48:rate=25 -t 1 -c:v libx265 -x265-params log-level=none"},
        MovieCase{"pcm_in_mov",
                  "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -c:a pcm_s16le -f mov"},
        MovieCase{"h264_faststart",
                  "-f lavfi -i testsrc=size=64x48:rate=25 -t 2 -c:v libx264 -movflags +faststart"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
