/*
 * Checks the attribute store, memory buffers, samples and type-driven buffer allocation, the
 * values that transforms pass to one another. The first three tests build their objects directly
 * and read back both results and error codes, since callers branch on the exact code. The last
 * takes its formats from a table, fills a media type for each row and compares only the capacity
 * of the buffer it gets.
 */
#include <gtest/gtest.h>

#include "platform/mf/MFObjects.h"

using namespace hlx::mf;

TEST(MFAttributes, KeepKindsApart) {
  MediaType type;
  type.SetUInt32(MF_MT_AUDIO_NUM_CHANNELS, 2);
  std::uint32_t u32 = 0;
  std::uint64_t u64 = 0;
  EXPECT_EQ(type.GetUInt32(MF_MT_AUDIO_NUM_CHANNELS, &u32), S_OK);
  EXPECT_EQ(u32, 2u);
  // The key exists but holds a 32-bit value, so the error differs from the one for a key that was
  // never set.
  EXPECT_EQ(type.GetUInt64(MF_MT_AUDIO_NUM_CHANNELS, &u64), MF_E_INVALIDMEDIATYPE);
  EXPECT_EQ(type.GetUInt32(MF_MT_AUDIO_BITS_PER_SAMPLE, &u32), MF_E_ATTRIBUTENOTFOUND);

  const std::uint8_t blob[] = {1, 2, 3};
  type.SetBlob(MF_MT_USER_DATA, blob, 3);
  std::uint8_t small[2];
  std::uint8_t big[8];
  std::uint32_t size = 0;
  // Three bytes do not fit in two, and the call fails instead of handing back a shortened blob.
  EXPECT_EQ(type.GetBlob(MF_MT_USER_DATA, small, 2, &size), MF_E_BUFFERTOOSMALL);
  EXPECT_EQ(type.GetBlob(MF_MT_USER_DATA, big, 8, &size), S_OK);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(big[2], 3);
}

TEST(MFBuffer, LengthStaysWithinMaximumAndAlignmentHolds) {
  std::shared_ptr<MediaBuffer> buffer;
  ASSERT_EQ(CreateAlignedMemoryBuffer(100, 16, buffer), S_OK);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer->Data()) % 16, 0u);
  EXPECT_EQ(buffer->SetCurrentLength(101), E_INVALIDARG);
  EXPECT_EQ(buffer->SetCurrentLength(100), S_OK);
  // Nothing has locked the buffer, so there is no lock to release.
  EXPECT_EQ(buffer->Unlock(), E_UNEXPECTED);
  EXPECT_EQ(CreateAlignedMemoryBuffer(10, 12, buffer), E_INVALIDARG);
  EXPECT_EQ(CreateMemoryBuffer(0xFFFFFFFFu, buffer), E_OUTOFMEMORY);
}

TEST(MFSample, TimesMustBeSetAndBuffersJoin) {
  Sample sample;
  std::int64_t time = 0;
  EXPECT_EQ(sample.GetSampleTime(&time), MF_E_NO_SAMPLE_TIMESTAMP);
  std::shared_ptr<MediaBuffer> a, b, joined;
  CreateMemoryBuffer(2, a);
  CreateMemoryBuffer(3, b);
  a->Data()[0] = 1; a->Data()[1] = 2; a->SetCurrentLength(2);
  // The capacity is 3 but only one byte counts as filled. Joining goes by current length, so the
  // result holds 2 + 1 = 3 bytes, not 5.
  b->Data()[0] = 3; b->SetCurrentLength(1);
  EXPECT_EQ(sample.ConvertToContiguousBuffer(joined), E_FAIL);
  sample.AddBuffer(a);
  sample.AddBuffer(b);
  ASSERT_EQ(sample.ConvertToContiguousBuffer(joined), S_OK);
  ASSERT_EQ(joined->CurrentLength(), 3u);
  EXPECT_EQ(joined->Data()[2], 3);
  // Joining also changes the sample: its two buffers are replaced by one.
  EXPECT_EQ(sample.GetBufferCount(), 1u);
}

// One row of the size table. Audio rows use rate and channels, video rows width and height, and
// the unused pair stays 0.
struct BufferSizeCase {
  FormatId major;
  std::uint32_t rate, channels, width, height;
  std::int64_t duration;
  std::uint32_t minLength;
  std::uint32_t expected;
};

class MFBufferFromType : public ::testing::TestWithParam<BufferSizeCase> {};

TEST_P(MFBufferFromType, SizesFollowTheFormat) {
  const auto& c = GetParam();
  MediaType type;
  type.SetFormat(MF_MT_MAJOR_TYPE, c.major);
  if (c.major == MFMediaType_Audio) {
    type.SetFormat(MF_MT_SUBTYPE, MFAudioFormat_PCM);
    type.SetUInt32(MF_MT_AUDIO_SAMPLES_PER_SECOND, c.rate);
    type.SetUInt32(MF_MT_AUDIO_NUM_CHANNELS, c.channels);
    type.SetUInt32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  } else {
    type.SetFormat(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    type.SetUInt64(MF_MT_FRAME_SIZE, (std::uint64_t{c.width} << 32) | c.height);
  }
  std::shared_ptr<MediaBuffer> buffer;
  ASSERT_EQ(CreateMediaBufferFromMediaType(&type, c.duration, c.minLength, 0, buffer), S_OK);
  EXPECT_EQ(buffer->MaxLength(), c.expected);
}

// The first duration covers only 213333 * 48000 / 10000000 = 1023.998 frames, so the size must
// round up to 1024 frames of 4 bytes, giving 4096. With no duration the minimum length decides, as
// it does for the odd width 63.
INSTANTIATE_TEST_SUITE_P(
    Cases, MFBufferFromType,
    ::testing::Values(
        // 1024 frames of 48 kHz stereo, in 100 ns units truncated (213333).
        BufferSizeCase{MFMediaType_Audio, 48000, 2, 0, 0, 1024 * 10000000ll / 48000, 0, 4096},
        BufferSizeCase{MFMediaType_Audio, 48000, 2, 0, 0, 0, 10, 10},
        BufferSizeCase{MFMediaType_Video, 0, 0, 64, 32, 0, 0, 64 * 32 * 3 / 2},
        BufferSizeCase{MFMediaType_Video, 0, 0, 63, 32, 0, 7, 7}),
    [](const auto& info) {
      // GoogleTest needs unique names of letters, digits and underscores; the two audio rows
      // differ only in duration and minimum.
      const BufferSizeCase& c = info.param;
      const std::string shape = c.major == MFMediaType_Audio
                                    ? "Audio" + std::to_string(c.rate) + "Hz" + std::to_string(c.channels) + "ch"
                                    : "Video" + std::to_string(c.width) + "x" + std::to_string(c.height);
      return shape + "_Duration" + std::to_string(c.duration) + "_Min" + std::to_string(c.minLength);
    });
