// The time code a source gives frame i: the value of the time-code sample
// covering the frame plus the frame's offset within that sample.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/moviekit/FBCMovieKitExportSourceTask.h"
#include "libs/container/YbxDescriptor.h"

namespace {

// A time-code track on a 30000 clock: samples of 4 big-endian bytes.
class TimecodeTrack : public YbxMediaDataHandler {
 public:
  struct Sample {
    std::uint64_t start;
    std::uint64_t duration;
    std::uint8_t bytes[4];
  };
  explicit TimecodeTrack(std::vector<Sample> samples) : m_samples(std::move(samples)) {}
  uint32_t GetTimeScale() override { return 30000; }
  uint64_t GetSampleCount() override { return m_samples.size(); }
  uint64_t GetSampleDuration(uint64_t k) override { return m_samples[k].duration; }
  uint64_t GetSamplePresentTime(uint64_t k) override { return m_samples[k].start; }
  bool ReadSamples(uint64_t first, uint32_t, void* buffer, int32_t size, uint32_t* read) override {
    if (first >= m_samples.size() || size < 4) return false;
    std::memcpy(buffer, m_samples[first].bytes, 4);
    *read = 4;
    return true;
  }

 private:
  std::vector<Sample> m_samples;
};

TEST(SourceTimecode, ValueOfTheCoveringSamplePlusTheOffset) {
  VRTimecodeTrackReader one;
  one.dataHandler = std::make_shared<TimecodeTrack>(std::vector<TimecodeTrack::Sample>{{0, 1001 * 30, {0, 1, 2, 3}}});
  VRTimecodeTrackReader two;
  two.dataHandler = std::make_shared<TimecodeTrack>(std::vector<TimecodeTrack::Sample>{
      {0, 1001 * 5, {0, 0, 0, 100}}, {1001 * 5, 1001 * 5, {0, 0, 0x10, 0}}});
  VRTimecodeTrackReader open;  // a last sample of no stated length
  open.dataHandler = std::make_shared<TimecodeTrack>(std::vector<TimecodeTrack::Sample>{{0, 0, {0, 0, 0, 7}}});
  VRTimecodeTrackReader empty;
  empty.dataHandler = std::make_shared<TimecodeTrack>(std::vector<TimecodeTrack::Sample>{});
  struct Case {
    const VRTimecodeTrackReader* track;
    std::int64_t frame;
    bool found;
    std::uint32_t value;
  } cases[] = {
      {&one, 0, true, 0x00010203},  {&one, 1, true, 0x00010204},   {&one, 29, true, 0x00010203 + 29},
      {&one, 30, false, 0},         {&two, 4, true, 104},          {&two, 5, true, 0x1000},
      {&two, 9, true, 0x1004},      {&two, 10, false, 0},          {&open, 1000, true, 1007},
      {&empty, 0, false, 0},        {&one, -1, false, 0},
  };
  for (const Case& c : cases) {
    std::uint32_t value = 0;
    EXPECT_EQ(FBCMovieKitMP4SourceTask::TimecodeForFrame(*c.track, c.frame, 1001, 30000, &value), c.found) << c.frame;
    if (c.found) { EXPECT_EQ(value, c.value) << c.frame; }
  }
  // The same frames on a 60000 clock of the video.
  std::uint32_t value = 0;
  ASSERT_TRUE(FBCMovieKitMP4SourceTask::TimecodeForFrame(two, 7, 2002, 60000, &value));
  EXPECT_EQ(value, 0x1002u);
}

TEST(SourceTimecode, FileOrderIsBigEndian) {
  const std::int32_t stored = TimecodeInFileOrder(0x00010203);
  std::uint8_t bytes[4];
  std::memcpy(bytes, &stored, 4);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[2], 0x02);
  EXPECT_EQ(bytes[3], 0x03);
  // Frame 1 without a time-code track reads back as 1 in the sinks' form.
  const std::int32_t one = TimecodeInFileOrder(1);
  std::memcpy(bytes, &one, 4);
  EXPECT_EQ(bytes[3], 1);
  EXPECT_EQ(bytes[0], 0);
}

}  // namespace
