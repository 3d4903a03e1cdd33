/*
 * Takes a timecode track writer through open, write and finish, then checks what it has kept.
 * Frame numbers and description are read back through the reader side of the same object or of a
 * copy. Opening sets the description, and each accepted write adds one frame number. Neither a
 * second open nor a finish drops the numbers gathered before.
 */
#include "libs/mp4mux/tracks/HLXTimecodeTrackWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

TEST(TimecodeTrack, CollectsOneFrameNumberPerWrite) {
  std::unique_ptr<HLXTimecodeTrackWriter> writer(HLXTimecodeTrackWriter::CreateWriter());
  ASSERT_NE(writer, nullptr);
  HLXTimecodeDescription description{};
  description.flags = 1;
  description.timeScale = 30000;
  description.frameDuration = 1001;
  description.framesPerSecond = 30;
  ASSERT_TRUE(writer->Open(description));
  for (uint32_t frame : {0x01020304u, 5u, 6u}) ASSERT_TRUE(writer->Write(&frame, 4));
  uint64_t wide = 7;
  // Both sizes other than four bytes are refused, and the count of 3 read from the copy below
  // shows that neither call left a frame behind.
  EXPECT_FALSE(writer->Write(&wide, 8));
  EXPECT_FALSE(writer->Write(&wide, 3));
  EXPECT_TRUE(writer->Finish());

  auto& reader = dynamic_cast<HLXTimecodeTrackReaderWriter&>(*writer);
  HLXTimecodeTrackReaderWriter copy(reader);
  ASSERT_EQ(copy.GetFrameCount(), 3u);
  EXPECT_EQ(copy.GetFrameNumbers()[0], 0x01020304u);
  EXPECT_EQ(0, std::memcmp(&copy.GetDescription(), &description, sizeof description));

  // The file holds the number big-endian whatever this machine's order.
  uint8_t bytes[4];
  ASSERT_TRUE(copy.GetSampleBytes(0, bytes));
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x02);
  EXPECT_EQ(bytes[2], 0x03);
  EXPECT_EQ(bytes[3], 0x04);
  // Three frames have the indexes 0 to 2, so 3, equal to the frame count, is the first index
  // refused.
  EXPECT_FALSE(copy.GetSampleBytes(3, bytes));
}

TEST(TimecodeTrack, SecondOpenReplacesTheDescriptionAndKeepsTheFrames) {
  HLXTimecodeTrackReaderWriter writer;
  HLXTimecodeDescription first{};
  first.timeScale = 24000;
  HLXTimecodeDescription second{};
  second.timeScale = 60000;
  second.reserved[1] = 9;  // kept byte for byte
  ASSERT_TRUE(writer.Open(first));
  uint32_t frame = 42;
  ASSERT_TRUE(writer.Write(&frame, 4));
  ASSERT_TRUE(writer.Open(second));
  EXPECT_EQ(0, std::memcmp(&writer.GetDescription(), &second, sizeof second));
  EXPECT_EQ(writer.GetFrameCount(), 1u);
}

TEST(TimecodeTrack, WithoutOpenTheDescriptionIsZero) {
  HLXTimecodeTrackReaderWriter writer;
  HLXTimecodeDescription zero{};
  EXPECT_EQ(0, std::memcmp(&writer.GetDescription(), &zero, sizeof zero));
  EXPECT_EQ(writer.GetFrameCount(), 0u);
}

}  // namespace
