// Chunk plans of every track and the tables derived from the video samples.
#include <gtest/gtest.h>

#include <vector>

#include "libs/mp4mux/mux/MP4ChunkPlan.h"

namespace {

using Stsc = std::vector<std::vector<uint32_t>>;

// MP4StscEntry has no equality operator, so entries become plain number lists that can be compared
// as a whole.
Stsc Entries(const MP4ChunkList& list) {
  Stsc out;
  for (const MP4StscEntry& e : list.Stsc()) out.push_back({e.firstChunk, e.samplesPerChunk, e.descriptionIndex});
  return out;
}

TEST(ChunkPlan, FixedChunks) {
  struct Case {
    const char* name;
    uint64_t samples;
    uint32_t perChunk;
    uint32_t groups;
    uint32_t chunks;
    Stsc stsc;
    // Empty when the plan has no chunks, otherwise a single value: the group of the last chunk.
    std::vector<uint32_t> groupOfLast;
  };
  // 100 frames by 12 make eight full chunks and one of 4, hence a second stsc entry from chunk 9.
  // For PCM, 24024 sample frames are 15 video frames at 30000/1001 and 48 kHz. 100000 of them make
  // four full chunks and one of 3904; with two groups, chunks 2 to 5 all land in group 1.
  const Case cases[] = {
      {"24000/1001, 100 frames", 100, 12, 9, 9, {{1, 12, 1}, {9, 4, 1}}, {8}},
      {"fewer frames than a chunk", 5, 12, 1, 1, {{1, 5, 1}}, {0}},
      {"a multiple of the chunk", 48, 12, 4, 4, {{1, 12, 1}}, {3}},
      {"one frame", 1, 15, 1, 1, {{1, 1, 1}}, {0}},
      {"PCM 30000/1001, 1 s", 48000, 24024, 2, 2, {{1, 24024, 1}, {2, 23976, 1}}, {1}},
      {"PCM longer than the video", 100000, 24024, 2, 5, {{1, 24024, 1}, {5, 3904, 1}}, {1}},
      {"PCM shorter than the video", 30000, 24024, 4, 2, {{1, 24024, 1}, {2, 5976, 1}}, {1}},
      {"nothing", 0, 12, 0, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MP4ChunkList list;
    ASSERT_TRUE(PlanFixedChunks(c.samples, c.perChunk, c.groups, list));
    EXPECT_EQ(list.ChunkCount(), c.chunks);
    EXPECT_EQ(Entries(list), c.stsc);
    uint64_t total = 0;
    for (uint32_t i = 0; i < list.ChunkCount(); ++i) {
      // Each chunk has to start where the previous one ended, so together with the total below no
      // sample is skipped or counted twice.
      EXPECT_EQ(list.first[i], total);
      EXPECT_LT(list.group[i], c.groups);
      total += list.count[i];
    }
    EXPECT_EQ(total, c.samples);
    if (!c.groupOfLast.empty()) {
      EXPECT_EQ(list.group.back(), c.groupOfLast[0]);
    }
  }
}

TEST(ChunkPlan, NoChunkLengthIsRefused) {
  MP4ChunkList list;
  EXPECT_FALSE(PlanFixedChunks(10, 0, 1, list));
  // A chunk length of 0 is harmless as long as there is nothing to cut.
  EXPECT_TRUE(PlanFixedChunks(0, 0, 0, list));
}

TEST(ChunkPlan, AACFramesFollowTheVideoChunks) {
  struct Case {
    const char* name;
    uint32_t aacFrames, rate, videoSamples, perChunk, timescale, duration;
    std::vector<uint32_t> counts;
    std::vector<uint32_t> groups;
  };
  // A video chunk of 15 frames ends at audio sample 24024, and 24024 / 1024 is 23.46, so AAC
  // frames 0 to 23 start before it: 24 frames. The second ends at 48048, or 46.92 frames, which
  // gives 47 - 24 = 23. In the 25 fps case the second chunk ends at 46080, exactly 45 frames;
  // frame 45 starts on the edge and belongs to the next group, so the count is 22.
  const Case cases[] = {
      {"30000/1001, 6 chunks", 142, 48000, 90, 15, 30000, 1001, {24, 23, 24, 23, 24, 24}, {0, 1, 2, 3, 4, 5}},
      {"remainder chunk takes the rest", 50, 48000, 20, 15, 30000, 1001, {24, 26}, {0, 1}},
      {"audio ends early", 30, 48000, 90, 15, 30000, 1001, {24, 6}, {0, 1}},
      {"audio ends at a chunk edge", 47, 48000, 60, 15, 30000, 1001, {24, 23}, {0, 1}},
      {"25 fps", 100, 48000, 36, 12, 25000, 1000, {23, 22, 55}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MP4ChunkList list;
    ASSERT_TRUE(PlanAACChunks(c.aacFrames, c.rate, c.videoSamples, c.perChunk, c.timescale, c.duration, list));
    EXPECT_EQ(list.count, c.counts);
    EXPECT_EQ(list.group, c.groups);
    uint64_t total = 0;
    for (uint32_t count : list.count) total += count;
    EXPECT_LE(total, c.aacFrames);
    // Every frame must be placed, also when the audio outlasts or falls short of the video.
    EXPECT_EQ(total, c.aacFrames);
  }
}

TEST(ChunkPlan, AlternatingAACCountsGiveOneStscEntryPerChunk) {
  MP4ChunkList list;
  // Six groups with counts 24, 23, 24, 23, 24 and the remaining 882: no two neighbours are equal,
  // so nothing can be merged.
  ASSERT_TRUE(PlanAACChunks(1000, 48000, 90, 15, 30000, 1001, list));
  EXPECT_EQ(list.Stsc().size(), list.ChunkCount());
}

// Presentation time minus offset is the decode time, which in the lists of the next test advances
// by 1001 per record.
VideoSampleRecord Sample(uint64_t pts, int32_t offset, bool sync) { return VideoSampleRecord{pts, offset, 100, sync ? uint8_t{1} : uint8_t{0}}; }

TEST(VideoTables, ByGopMode) {
  // I P B B decode order with offsets as the writer records them.
  const std::vector<VideoSampleRecord> reordered = {Sample(0, 0, true), Sample(3003, 2002, false),
                                                    Sample(1001, -1001, false), Sample(2002, -1001, false)};
  const std::vector<VideoSampleRecord> plain = {Sample(0, 0, true), Sample(1001, 0, false), Sample(2002, 0, true)};
  // Decode times are 0, 1001 and 2002, but the earliest picture is shown at 2002; that becomes the
  // edit-list media time.
  const std::vector<VideoSampleRecord> shifted = {Sample(2002, 2002, true), Sample(5005, 4004, false),
                                                  Sample(3003, 1001, false)};
  struct Case {
    const char* name;
    const std::vector<VideoSampleRecord>* records;
    uint32_t gopMode;
    bool stss;
    std::vector<uint32_t> sync;
    size_t runs;
    int32_t minimumOffset;
    uint64_t edit;
  };
  // The mode decides, not the records: the intra-only case has no stss although one record is not
  // a sync sample, and mode 2 writes no ctts in spite of non-zero offsets. In the shifted case the
  // smallest offset is 1001, yet minimumOffset stays 0 because it only drops for negative offsets.
  const Case cases[] = {
      {"intra only", &plain, 1, false, {}, 0, 0, 0},
      {"I and P", &plain, 2, true, {1, 3}, 0, 0, 0},
      {"reordered without offsets", &plain, 3, true, {1, 3}, 0, 0, 0},
      {"reordered, negative offsets", &reordered, 3, true, {1}, 3, -1001, 0},
      {"reordered, later first picture", &shifted, 3, true, {1}, 3, 0, 2002},
      {"offsets ignored without B frames", &reordered, 2, true, {1}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MP4VideoTables t;
    ASSERT_TRUE(MakeVideoTables(*c.records, c.gopMode, t));
    EXPECT_EQ(t.hasStss, c.stss);
    EXPECT_EQ(t.syncSamples, c.sync);
    EXPECT_EQ(t.ctts.size(), c.runs);
    EXPECT_EQ(t.minimumOffset, c.minimumOffset);
    EXPECT_EQ(t.editMediaTime, c.edit);
  }
}

TEST(VideoTables, EqualOffsetsFormOneRun) {
  const std::vector<VideoSampleRecord> records = {Sample(1001, 1001, true), Sample(2002, 1001, false),
                                                  Sample(3003, 1001, false), Sample(3003, 0, false)};
  MP4VideoTables t;
  ASSERT_TRUE(MakeVideoTables(records, 3, t));
  ASSERT_EQ(t.ctts.size(), 2u);
  EXPECT_EQ(t.ctts[0].count, 3u);
  EXPECT_EQ(t.ctts[0].offset, 1001);
  EXPECT_EQ(t.ctts[1].count, 1u);
  // The smallest presentation time, not the offset of a run; here both happen to be 1001.
  EXPECT_EQ(t.editMediaTime, 1001u);
}

}  // namespace
