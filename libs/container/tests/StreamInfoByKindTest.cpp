/*
 * Checks how sample tables turn into record lists for AAC sound, PCM sound, video and
 * constant-sample tracks. The tests write small table boxes, wrap them in an in-memory media box
 * through TimedMedia, hand that to a kind's Create, and compare the records with offsets and times
 * worked out by hand. No media bytes exist behind the offsets; where the end of the file matters,
 * a test sets dataLimit on the box before Create. A null box gives a null result, while tables
 * that cannot be used give an object with few or no records.
 */
#include "libs/container/YbxBox.h"
#include "libs/container/YbxStreamInfoByKind.h"

#include "ContainerTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace containertest;
using namespace hlx::testsupport;

namespace {

// The callback writes the sample table boxes into an empty writer, and their bytes go into the
// media box next to the single sample entry. Duration is passed separately from the tables, so a
// test can make the two disagree. A parse failure is only recorded here, since a function
// returning a value cannot use ASSERT; the null pointer still reaches the caller.
std::shared_ptr<YbxMediaBox> TimedMedia(const std::string& handler, const std::vector<uint8_t>& entry, uint64_t duration,
                                   const std::function<void(BoxWriter&)>& tables, uint32_t timeScale = 48000) {
  BoxWriter w;
  tables(w);
  auto media = MediaBoxOf(Mdia(handler, {entry}, w.Take(), timeScale, duration));
  EXPECT_NE(media, nullptr);
  return media;
}

// Builds a list of one edit in which only the media time varies. The same bytes can therefore
// stand for a delay of 1024 or for any other start.
std::shared_ptr<YbxEditListBox> Edits(int64_t mediaTime) {
  BoxWriter w;
  WriteElst(w, 0, {{1000, mediaTime}});
  const auto b = w.Take();
  return ybx_make_shared_helper<YbxEditListBox>(b.data(), static_cast<uint32_t>(b.size()), 1000u);
}

// Each frame has its own size, 100 + i, so a record's size tells which frame it came from. With
// ten frames the two chunks are filled exactly: frames 0 to 4 start at 1000 and frames 5 to 9 at
// 5000. The caller must pass frames * 1024 as duration for the tables to agree.
std::shared_ptr<YbxMediaBox> AacFrames(uint32_t frames, uint64_t duration) {
  std::vector<uint32_t> sizes(frames);
  for (uint32_t i = 0; i < frames; ++i) sizes[i] = 100 + i;
  return TimedMedia("soun", SoundSampleEntry("mp4a", 0, 2, 16, 48000), duration, [&](BoxWriter& w) {
    WriteStts(w, {{frames, 1024}});
    WriteStsc(w, {{1, 5, 1}});
    WriteStco(w, {1000, 5000}, false);
    WriteStsz(w, 0, frames, sizes);
  });
}

TEST(YbxAACSoundStreamInfo, DropsThePrimingFrame) {
  auto info = YbxAACSoundStreamInfo::Create(AacFrames(10, 10240), nullptr);
  ASSERT_NE(info, nullptr);
  // Ten frames go in and one is dropped. The remaining records are numbered and timed from zero
  // again, so record i describes frame i + 1.
  ASSERT_EQ(info->records.size(), 9u);
  EXPECT_TRUE(info->oneRecordPerSample);
  EXPECT_EQ(info->records[0].decodeTime, 0u);
  EXPECT_EQ(info->records[0].presentTime, 0u);
  EXPECT_EQ(info->records[1].presentTime, 1024u);
  EXPECT_EQ(info->records[0].fileOffset, 1100u);  // behind frame 0 (100 bytes) of chunk 1
  EXPECT_EQ(info->records[0].size, 101u);
  EXPECT_EQ(info->records[4].fileOffset, 5000u);  // frame 5 opens chunk 2
  EXPECT_EQ(info->records[8].firstSample, 8u);
  EXPECT_EQ(info->records[8].position, 8u);
  EXPECT_EQ(info->handlerType, Code("soun"));
  EXPECT_EQ(info->timescale, 48000u);
  // Frame 9, the last one, is the largest: 100 + 9 bytes.
  EXPECT_EQ(info->largestRecord, 109u);
}

// Inputs are the frame delta and the edit's media time; frames is the expected number of frames to
// drop.
struct PrimingCase {
  uint32_t delta;
  int64_t editMediaTime;
  uint32_t frames;
};

class AacPriming : public ::testing::TestWithParam<PrimingCase> {};

TEST_P(AacPriming, CountsTheEncoderDelayOnce) {
  EXPECT_EQ(YbxAACSoundStreamInfo::PrimingFrames(GetParam().delta, GetParam().editMediaTime), GetParam().frames);
}

// An edit of 2112 covers two whole frames of 1024 (2048) with 64 units left over, and two are
// expected. A zero delta must give zero frames even when the edit is not zero.
INSTANTIATE_TEST_SUITE_P(Delays, AacPriming,
                         ::testing::Values(PrimingCase{1024, 0, 1},      // no edit: the usual 2112 delay
                                           PrimingCase{1024, 1024, 1},   // the edit holds the delay
                                           PrimingCase{1024, 2112, 2},
                                           PrimingCase{1024, -1, 1},     // an empty edit holds nothing
                                           PrimingCase{960, 0, 1}, PrimingCase{0, 1024, 0}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so a
                           // negative media time is spelled with "Minus". Both inputs are in the
                           // name because delta 1024 alone would occur four times.
                           const PrimingCase& c = info.param;
                           return "Delta" + std::to_string(c.delta) + "_Edit" +
                                  (c.editMediaTime < 0 ? "Minus" + std::to_string(-c.editMediaTime)
                                                       : std::to_string(c.editMediaTime));
                         });

TEST(YbxAACSoundStreamInfo, EditListDelayIsNotCountedTwice) {
  // The edit already accounts for one frame of 1024, so again one frame goes and nine stay. Adding
  // the edit to the default delay would leave fewer.
  auto info = YbxAACSoundStreamInfo::Create(AacFrames(10, 10240), Edits(1024));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->records.size(), 9u);
}

TEST(YbxAACSoundStreamInfo, InconsistentTablesGiveNoRecords) {
  // Counts that do not add up to the sample count.
  auto media = TimedMedia("soun", SoundSampleEntry("mp4a", 0, 2, 16, 48000), 10240, [](BoxWriter& w) {
    // The time table covers nine samples while the chunk and size tables cover ten.
    WriteStts(w, {{9, 1024}});
    WriteStsc(w, {{1, 10, 1}});
    WriteStco(w, {1000}, false);
    WriteStsz(w, 0, 10, std::vector<uint32_t>(10, 5));
  });
  auto info = YbxAACSoundStreamInfo::Create(media, nullptr);
  // Unusable tables still give an object, so callers have to look at records and not just at the
  // pointer.
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->records.empty());
  EXPECT_FALSE(info->oneRecordPerSample);
  // A duration that is not the sum of the deltas.
  auto wrongDuration = YbxAACSoundStreamInfo::Create(AacFrames(10, 10000), nullptr);
  // Ten frames of 1024 make 10240 units, not the 10000 the box states, and that mismatch alone
  // empties the list.
  EXPECT_TRUE(wrongDuration->records.empty());
}

TEST(YbxPCMSoundStreamInfo, OneRecordPerChunk) {
  // The 2500 frames are split 1000, 1000 and 500 over three chunks. The second chunk run starts at
  // chunk 3, so chunk 2 still uses the first run's count of 1000.
  auto media = TimedMedia("soun", SoundSampleEntry("twos", 0, 2, 16, 48000), 2500, [](BoxWriter& w) {
    WriteStts(w, {{2500, 1}});
    WriteStsc(w, {{1, 1000, 1}, {3, 500, 1}});
    WriteStco(w, {100, 4100, 8100}, false);
    // The size table says one byte per sample, yet the records must come out at 4000 bytes for
    // 1000 frames. The byte count follows from the description, two channels of 16 bits, or 4
    // bytes a frame.
    WriteStsz(w, 1, 2500, {});
  });
  auto info = YbxPCMSoundStreamInfo::Create(media);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->records.size(), 3u);
  const uint32_t sizes[] = {4000, 4000, 2000};
  const uint64_t first[] = {0, 1000, 2000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(info->records[i].size, sizes[i]);
    EXPECT_EQ(info->records[i].firstSample, first[i]);
    // Every frame lasts one unit, so a chunk's first frame number is also its time.
    EXPECT_EQ(info->records[i].presentTime, first[i]);
    EXPECT_EQ(info->records[i].isSync, 1u);
  }
  EXPECT_EQ(info->records[1].sampleCount, 1000u);
  EXPECT_EQ(info->records[2].fileOffset, 8100u);
  EXPECT_EQ(info->records[2].duration, 500u);
  // 2500 frames of 4 bytes. Taking the size table at its word would give 2500.
  EXPECT_EQ(info->totalBytes, 10000u);
  EXPECT_FALSE(info->oneRecordPerSample);
}

// One frame per chunk, with chunks 10 bytes apart and frames 10 bytes long, so frame i lies at
// 1000 + 10 * i. A frame lasts 512 of 12800 units, which is 40 ms. The extra callback adds the
// optional tables, such as composition offsets or sync samples, after the required ones.
std::shared_ptr<YbxMediaBox> VideoMedia(uint32_t frames, const std::function<void(BoxWriter&)>& extra) {
  return TimedMedia("vide", VisualSampleEntry("avc1", 64, 48), uint64_t(frames) * 512, [&](BoxWriter& w) {
    WriteStts(w, {{frames, 512}});
    WriteStsc(w, {{1, 1, 1}});
    std::vector<uint64_t> offsets(frames);
    for (uint32_t i = 0; i < frames; ++i) offsets[i] = 1000 + 10 * i;
    WriteStco(w, offsets, false);
    WriteStsz(w, 10, frames, {});
    extra(w);
  }, 12800);
}

TEST(YbxVideoStreamInfo, CompositionOffsetsShiftedByTheEdit) {
  // The runs expand to offsets 1024, 3072, 1024, 1024 for the four frames. The edit's 1024 is
  // taken off each, so the first frame is presented at 0.
  auto media = VideoMedia(4, [](BoxWriter& w) { WriteCtts(w, 0, {{1, 1024}, {1, 3072}, {2, 1024}}); });
  auto info = YbxVideoStreamInfo::Create(media, Edits(1024));
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->records.size(), 4u);
  EXPECT_EQ(info->records[0].presentTime, 0u);
  // Decode time 512 plus offset 3072 less the edit's 1024 gives 2560. The decode time itself stays
  // unshifted.
  EXPECT_EQ(info->records[1].presentTime, 512u + 2048u);
  EXPECT_EQ(info->records[1].decodeTime, 512u);
  EXPECT_EQ(info->records[3].fileOffset, 1030u);
  EXPECT_EQ(info->constantDelta, 512u);
  EXPECT_EQ(info->sampleCount, 4u);
  EXPECT_EQ(info->videoTimescale, 12800u);
  EXPECT_TRUE(info->oneRecordPerSample);
}

TEST(YbxVideoStreamInfo, SyncSamplesAndDistance) {
  // The sync table counts samples from 1, records from 0, so entries 1 and 31 mark records 0 and
  // 30.
  auto media = VideoMedia(40, [](BoxWriter& w) { WriteStss(w, {1, 31}); });
  auto info = YbxVideoStreamInfo::Create(media, nullptr);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->records.size(), 40u);
  EXPECT_EQ(info->records[0].isSync, 1u);
  EXPECT_EQ(info->records[30].isSync, 1u);
  EXPECT_EQ(info->records[29].isSync, 0u);
  // The distance points back to the nearest sync sample at or before the record: 30 - 35 = -5. The
  // field is unsigned, so a negative distance has to be cast before it is compared.
  EXPECT_EQ(static_cast<int32_t>(info->records[35].syncDistance), -5);
  EXPECT_EQ(static_cast<int32_t>(info->records[5].syncDistance), -5);
  EXPECT_EQ(info->records[30].syncDistance, 0u);
}

// In this file format a missing sync table means that every sample can be decoded on its own.
TEST(YbxVideoStreamInfo, WithoutSyncTableEverySampleIsSync) {
  auto info = YbxVideoStreamInfo::Create(VideoMedia(3, [](BoxWriter&) {}), nullptr);
  ASSERT_NE(info, nullptr);
  for (const auto& r : info->records) EXPECT_EQ(r.isSync, 1u);
}

TEST(YbxConstantSampleStreamInfo, OneSampleCoveringTheDuration) {
  // A single 4-byte sample lasts all 250 units, ten seconds at 25 units a second. It must stay one
  // record and not be split by time unit.
  auto media = TimedMedia("tmcd", TimecodeSampleEntry(0, 25, 1, 25), 250, [](BoxWriter& w) {
    WriteStts(w, {{1, 250}});
    WriteStsc(w, {{1, 1, 1}});
    WriteStco(w, {48}, false);
    WriteStsz(w, 4, 1, {});
  }, 25);
  auto info = YbxConstantSampleStreamInfo::Create(media);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->records.size(), 1u);
  EXPECT_EQ(info->records[0].duration, 250u);
  EXPECT_EQ(info->records[0].fileOffset, 48u);
  EXPECT_EQ(info->records[0].size, 4u);
}

TEST(YbxConstantSampleStreamInfo, SamplesOfAChunkLieBackToBack) {
  auto media = TimedMedia("meta", PlainSampleEntry("QTMD"), 6, [](BoxWriter& w) {
    WriteStts(w, {{6, 1}});
    WriteStsc(w, {{1, 3, 1}});
    WriteStco(w, {100, 900}, false);
    WriteStsz(w, 0, 6, {10, 20, 30, 40, 50, 60});
  }, 25);
  auto info = YbxConstantSampleStreamInfo::Create(media);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->records.size(), 6u);
  // Within a chunk each offset is the one before plus that sample's size: 100, then 100 + 10, then
  // 110 + 20. Sample 3 opens the second chunk and starts again at 900.
  const uint64_t offsets[] = {100, 110, 130, 900, 940, 990};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(info->records[i].fileOffset, offsets[i]) << i;
  EXPECT_EQ(info->records[2].presentTime, 2u);  // the end of the record before
}

TEST(StreamInfoByKind, SamplesBeyondTheFileEndTheList) {
  // Four billion constant-size samples claimed by a few bytes of tables: the
  // list stops where the file ends.
  auto media = TimedMedia("meta", PlainSampleEntry("QTMD"), 0xFFFFFFFFu, [](BoxWriter& w) {
    WriteStts(w, {{0xFFFFFFFFu, 1}});
    WriteStsc(w, {{1, 0xFFFFFFFFu, 1}});
    WriteStco(w, {0}, false);
    WriteStsz(w, 1, 0xFFFFFFFFu, {});
  }, 25);
  // With one-byte samples from offset 0, exactly 5000 end inside the limit. The list keeps those
  // and drops the rest; it does not fail as a whole.
  media->dataLimit = 5000;
  auto info = YbxConstantSampleStreamInfo::Create(media);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->records.size(), 5000u);
  EXPECT_LE(info->totalBytes, 5000u);
}

TEST(StreamInfoByKind, SampleFarAheadIsReachedWithoutWalkingToIt) {
  // A run of four billion samples without duration puts the next timed
  // sample far ahead; reaching it passes whole chunks and runs at once.
  auto media = TimedMedia("meta", PlainSampleEntry("QTMD"), 2, [](BoxWriter& w) {
    // The sample counts add up to 0xFFFFFFF2, as in the size table, but the durations add up to
    // just 2. The samples without duration get no records.
    WriteStts(w, {{1, 1}, {0xFFFFFFF0u, 0}, {1, 1}});
    WriteStsc(w, {{1, 1, 1}, {2, 0x7FFFFFF8u, 1}, {3, 0x7FFFFFF8u, 1}, {4, 100, 1}});
    WriteStco(w, {1000, 2000, 3000, 4000}, false);
    WriteStsz(w, 2, 0xFFFFFFF2u, {});
  }, 25);
  // The samples of chunks 2 and 3 would run gigabytes past this limit. They are passed over, so
  // they must not end the list before chunk 4, whose one sample ends at 4002.
  media->dataLimit = 10000;
  const auto begin = std::chrono::steady_clock::now();
  auto info = YbxConstantSampleStreamInfo::Create(media);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->records.size(), 2u);
  EXPECT_EQ(info->records[0].fileOffset, 1000u);
  // Sample 0xFFFFFFF1 is the first of chunk 4: 1 + 2 * 0x7FFFFFF8 samples lie before it.
  EXPECT_EQ(info->records[1].fileOffset, 4000u);
  // The first sample's single unit is all the time that passes before this one.
  EXPECT_EQ(info->records[1].decodeTime, 1u);
  // Walking the samples one by one takes seconds; passing them at once, microseconds.
  EXPECT_LT(seconds, 1.0);
}

TEST(StreamInfoByKind, TrackPastThePerTrackCapIsRefused) {
  // One-byte samples without end in a file that could hold more of them than
  // any real recording has frames: refused, not listed byte by byte.
  const uint64_t cap = uint64_t{1} << 24;
  auto media = TimedMedia("meta", PlainSampleEntry("QTMD"), 0xFFFFFFFFu, [](BoxWriter& w) {
    WriteStts(w, {{0xFFFFFFFFu, 1}});
    WriteStsc(w, {{1, 0xFFFFFFFFu, 1}});
    WriteStco(w, {0}, false);
    WriteStsz(w, 1, 0xFFFFFFFFu, {});
  }, 25);
  // The limit leaves room for more than the cap of 16777216 samples, so the file end cannot
  // shorten the list to an acceptable length first. Past the cap the result is empty, not cut off
  // at the cap.
  media->dataLimit = cap + 1000;
  auto constant = YbxConstantSampleStreamInfo::Create(media);
  ASSERT_NE(constant, nullptr);
  EXPECT_TRUE(constant->records.empty());
  EXPECT_EQ(constant->totalBytes, 0u);

  // The same tables as sound. The deltas add up to the stated duration and the counts agree, so it
  // is not a table mismatch that empties this list.
  auto sound = TimedMedia("soun", SoundSampleEntry("mp4a", 0, 2, 16, 48000), 0xFFFFFFFFu, [](BoxWriter& w) {
    WriteStts(w, {{0xFFFFFFFFu, 1}});
    WriteStsc(w, {{1, 0xFFFFFFFFu, 1}});
    WriteStco(w, {0}, false);
    WriteStsz(w, 1, 0xFFFFFFFFu, {});
  });
  sound->dataLimit = cap + 1000;
  auto aac = YbxAACSoundStreamInfo::Create(sound, nullptr);
  ASSERT_NE(aac, nullptr);
  EXPECT_TRUE(aac->records.empty());
  EXPECT_FALSE(aac->oneRecordPerSample);
}

// The name becomes the test's suffix, so it may contain only letters, digits and underscores.
struct BadTablesCase {
  const char* name;
  std::function<void(BoxWriter&)> tables;
};

class VideoStreamInfoStops : public ::testing::TestWithParam<BadTablesCase> {};

TEST_P(VideoStreamInfoStops, OnTablesThatCannotPlaceASample) {
  auto media = TimedMedia("vide", VisualSampleEntry("avc1", 64, 48), 10, GetParam().tables, 10);
  auto info = YbxVideoStreamInfo::Create(media, nullptr);
  ASSERT_NE(info, nullptr);
  // Ten samples are claimed in each case. How many are listed before the stop is left open; the
  // rule is that the full ten never appear.
  EXPECT_LT(info->records.size(), 10u);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, VideoStreamInfoStops,
    ::testing::Values(BadTablesCase{"first_run_not_at_chunk_1",
                                    [](BoxWriter& w) {
                                      WriteStts(w, {{10, 1}});
                                      // The first run begins at chunk 2, so nothing says how many
                                      // samples chunk 1 holds.
                                      WriteStsc(w, {{2, 1, 1}});
                                      WriteStco(w, {8, 9}, false);
                                      WriteStsz(w, 1, 10, {});
                                    }},
                      BadTablesCase{"chunks_run_out",
                                    [](BoxWriter& w) {
                                      WriteStts(w, {{10, 1}});
                                      // Two chunks of one sample each have room for two of the ten
                                      // samples.
                                      WriteStsc(w, {{1, 1, 1}});
                                      WriteStco(w, {8, 9}, false);
                                      WriteStsz(w, 1, 10, {});
                                    }},
                      BadTablesCase{"zero_deltas",
                                    [](BoxWriter& w) {
                                      // Ten deltas of zero never reach the duration of 10 units.
                                      WriteStts(w, {{10, 0}});
                                      WriteStsc(w, {{1, 10, 1}});
                                      WriteStco(w, {8}, false);
                                      WriteStsz(w, 1, 10, {});
                                    }},
                      BadTablesCase{"fewer_sizes_than_times",
                                    [](BoxWriter& w) {
                                      WriteStts(w, {{10, 1}});
                                      WriteStsc(w, {{1, 10, 1}});
                                      WriteStco(w, {8}, false);
                                      // Samples 3 to 9 have a time but no size.
                                      WriteStsz(w, 1, 3, {});
                                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamInfoByKind, EmptyMediaBoxMakesNone) {
  EXPECT_EQ(YbxConstantSampleStreamInfo::Create(nullptr), nullptr);
  EXPECT_EQ(YbxPCMSoundStreamInfo::Create(nullptr), nullptr);
  EXPECT_EQ(YbxAACSoundStreamInfo::Create(nullptr, nullptr), nullptr);
  EXPECT_EQ(YbxVideoStreamInfo::Create(nullptr, nullptr), nullptr);
}

// Zero is the answer for differing deltas, an empty table and a null box alike, so callers cannot
// tell these apart. Two runs with the same delta still count as one common delta. The boxes hold
// nothing but a time table, which is all the function needs.
TEST(YbxConstantSampleDelta, CommonDeltaOnly) {
  auto same = TimedMedia("vide", VisualSampleEntry("avc1", 8, 8), 0, [](BoxWriter& w) { WriteStts(w, {{1, 1001}, {2, 1001}}); });
  auto differ = TimedMedia("vide", VisualSampleEntry("avc1", 8, 8), 0, [](BoxWriter& w) { WriteStts(w, {{1, 1001}, {1, 1002}}); });
  auto empty = TimedMedia("vide", VisualSampleEntry("avc1", 8, 8), 0, [](BoxWriter& w) { WriteStts(w, {}); });
  EXPECT_EQ(YbxConstantSampleDelta(same.get()), 1001u);
  EXPECT_EQ(YbxConstantSampleDelta(differ.get()), 0u);
  EXPECT_EQ(YbxConstantSampleDelta(empty.get()), 0u);
  EXPECT_EQ(YbxConstantSampleDelta(nullptr), 0u);
}

}  // namespace
