/*
 * Runs the PCM and AAC audio track writers through their whole life: open with a declared length,
 * write, finish, then read back through a second object constructed from the finished writer.
 * Helpers build byte patterns and a tone, so that stored data can be compared exactly or across
 * byte orders. The order matters: Finish fills the track up to the declared length and closes it
 * to writes, and a reader needs OpenForReading before it reads. The tracks live in real temporary
 * files, which the tests check for size, cut short on purpose and remove with CloseAndDelete.
 */
#include "libs/mp4mux/tracks/HLXAudioTrackWriter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>

namespace {

HLXAudioTrackFormat Format(uint16_t bits, uint64_t total, uint8_t bigEndian = 0) {
  HLXAudioTrackFormat format;
  format.bitsPerSample = bits;
  format.totalSampleFrames = total;
  format.bigEndian = bigEndian;
  return format;
}

// Interleaved stereo samples of `bits` whose value is the sample's index.
std::vector<uint8_t> Ramp(uint32_t frames, uint16_t bits, bool bigEndian) {
  // The values are multiples of 0x010203, so the bytes of a sample differ and a wrong byte order
  // shows. The first sample is 03 02 01 in 24-bit little-endian and 01 02 03 in big-endian; at 16
  // bits only the low two bytes remain, 03 02 or 02 03.
  std::vector<uint8_t> bytes;
  const uint32_t width = bits / 8;
  for (uint32_t i = 0; i < frames * 2; ++i) {
    uint32_t value = 0x010203u * (i + 1);
    for (uint32_t b = 0; b < width; ++b) {
      uint32_t shift = bigEndian ? 8 * (width - 1 - b) : 8 * b;
      bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
  }
  return bytes;
}

// The same samples big-endian, as the reader gives them.
std::vector<uint8_t> RampBigEndian(uint32_t frames, uint16_t bits) { return Ramp(frames, bits, true); }

TEST(AudioTrack, OnlyStereoAt48kHzWith16Or24BitsIsAccepted) {
  struct Case {
    uint16_t channels, bits;
    uint32_t rate;
    uint64_t total;
    bool ok;
  } cases[] = {
      {2, 16, 48000, 100, true}, {2, 24, 48000, 100, true}, {1, 16, 48000, 100, false},
      {6, 16, 48000, 100, false}, {2, 16, 44100, 100, false}, {2, 8, 48000, 100, false},
      {2, 32, 48000, 100, false}, {2, 16, 48000, 0, false},
  };
  for (const Case& c : cases) {
    HLXAudioTrackFormat format = Format(c.bits, c.total);
    format.channels = c.channels;
    format.sampleRate = c.rate;
    // Both factories must apply the same format rules. They return raw pointers, which the
    // unique_ptr below takes over.
    for (auto* made : {HLXAudioTrackWriter::CreateWriter(), HLXAudioTrackWriter::CreateWriter_AAC()}) {
      std::unique_ptr<HLXAudioTrackWriter> writer(made);
      EXPECT_EQ(writer->Open(format), c.ok) << c.channels << " ch " << c.bits << " bits " << c.rate;
      auto& reader = dynamic_cast<HLXAudioTrackReaderWriter_Base&>(*writer);
      // A refused Open must leave no temporary path behind, while an accepted one must have named
      // its file.
      EXPECT_EQ(reader.GetTemporaryPath().empty(), !c.ok);
      if (c.ok) {
        writer->Finish();
        reader.CloseAndDelete();
      }
    }
  }
}

// The expected values fit a division by 8388607, a clamp to -1.0 and a multiplication by 32767
// that truncates. 0x400000 is 4194304, which gives about 16383.502 and so 16383.
TEST(AudioTrack, TwentyFourBitSamplesScaleToSixteen) {
  struct Case {
    uint8_t bytes[3];  // little-endian
    int16_t expected;
  } cases[] = {
      {{0xFF, 0xFF, 0x7F}, 32767},
      {{0x00, 0x00, 0x80}, -32767},  // -8388608 clamps at -1.0
      {{0x01, 0x00, 0x00}, 0},
      {{0xFF, 0xFF, 0xFF}, 0},       // -1 truncates toward zero
      {{0x00, 0x00, 0x40}, 16383},
      {{0x00, 0x00, 0xC0}, -16383},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertPCM24ToPCM16(c.bytes, false), c.expected);
    // The same sample with its bytes turned round must convert to the same value when it is
    // declared big-endian.
    uint8_t reversed[3] = {c.bytes[2], c.bytes[1], c.bytes[0]};
    EXPECT_EQ(ConvertPCM24ToPCM16(reversed, true), c.expected);
  }
}

// The parameter is the sample width in bits and the big-endian flag of the input; what the reader
// returns is big-endian in either case.
class PcmTrack : public ::testing::TestWithParam<std::pair<uint16_t, uint8_t>> {};

TEST_P(PcmTrack, StoresWholeFramesAndReadsThemBackBigEndian) {
  auto [bits, bigEndian] = GetParam();
  // Two channels of bits / 8 bytes: 4 bytes a frame at 16 bits, 6 at 24.
  const uint32_t frameBytes = 2 * bits / 8;
  HLXAudioTrackReaderWriter_PCM writer;
  ASSERT_TRUE(writer.Open(Format(bits, 10, bigEndian)));
  // Twelve frames are prepared for a track that declares ten, so that the later writes can overrun
  // it.
  std::vector<uint8_t> ramp = Ramp(12, bits, bigEndian != 0);
  // Two whole frames and part of a third: the part is dropped.
  ASSERT_TRUE(writer.Write(ramp.data(), 2 * frameBytes + 2));
  EXPECT_EQ(writer.GetWrittenFrames(), 2u);
  // Starts again at the beginning of the third frame, because the two bytes given before were
  // dropped and not kept for this call. The count goes from 2 to 6.
  ASSERT_TRUE(writer.Write(ramp.data() + 2 * frameBytes, 4 * frameBytes));
  // More than declared: the excess is dropped and the call succeeds.
  ASSERT_TRUE(writer.Write(ramp.data() + 6 * frameBytes, 6 * frameBytes));
  // The track is already full here (6 + 6 is cut to 10), so this write succeeds and stores
  // nothing.
  ASSERT_TRUE(writer.Write(ramp.data(), frameBytes));
  EXPECT_EQ(writer.GetWrittenFrames(), 10u);
  ASSERT_TRUE(writer.Finish());
  // The file is bare samples with no header: 40 bytes at 16 bits, 60 at 24.
  EXPECT_EQ(std::filesystem::file_size(writer.GetTemporaryPath()), 10u * frameBytes);

  HLXAudioTrackReaderWriter_PCM reader(writer);
  EXPECT_EQ(reader.GetStoredCount(), 10u);
  EXPECT_EQ(reader.GetSampleFrameCount(), 10u);
  EXPECT_EQ(reader.GetSampleRate(), 48000u);
  ASSERT_TRUE(reader.OpenForReading());
  std::vector<uint8_t> out;
  ASSERT_TRUE(reader.ReadSamples(0, 10, out));
  std::vector<uint8_t> expected = RampBigEndian(10, bits);
  // For little-endian input this also proves that the byte order was turned on the way from Write
  // to ReadSamples.
  EXPECT_EQ(out, expected);
  ASSERT_TRUE(reader.ReadSamples(8, 4, out));
  ASSERT_EQ(out.size(), 4u * frameBytes);
  // Frames 8 and 9 from the file, 10 and 11 silent.
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * frameBytes, expected.begin() + 8 * frameBytes));
  EXPECT_TRUE(std::all_of(out.begin() + 2 * frameBytes, out.end(), [](uint8_t b) { return b == 0; }));
  std::vector<uint8_t> wrong;
  // A PCM track has no coded frames to hand out, so it is read with ReadSamples only; the AAC
  // track is the other way round.
  EXPECT_FALSE(reader.ReadFrame(0, wrong));

  // A file that lost its end cannot give the frames it should hold.
  ASSERT_EQ(::truncate(reader.GetTemporaryPath().c_str(), 5 * frameBytes), 0);
  EXPECT_TRUE(reader.ReadSamples(0, 5, out));
  // Frame 5 lies within the ten declared frames but is gone from the file, so the read fails.
  // Silence is given only beyond the declared end, as for frames 10 and 11 above.
  EXPECT_FALSE(reader.ReadSamples(4, 2, out));
  EXPECT_TRUE(reader.CloseAndDelete());
  EXPECT_FALSE(std::filesystem::exists(reader.GetTemporaryPath()));
}

INSTANTIATE_TEST_SUITE_P(Widths, PcmTrack,
                         ::testing::Values(std::make_pair(uint16_t{16}, uint8_t{0}), std::make_pair(uint16_t{16}, uint8_t{1}),
                                           std::make_pair(uint16_t{24}, uint8_t{0}), std::make_pair(uint16_t{24}, uint8_t{1})),
                         [](const auto& info) {
                           // Each instance needs a unique name of letters, digits and underscores,
                           // for example Bits24_BigEndian.
                           return "Bits" + std::to_string(info.param.first) +
                                  (info.param.second != 0 ? "_BigEndian" : "_LittleEndian");
                         });

TEST(PcmTrackFinish, RightAfterOpenWritesSilence) {
  HLXAudioTrackReaderWriter_PCM writer;
  ASSERT_TRUE(writer.Open(Format(24, 4800)));
  // With nothing written, Finish has to supply all 4800 frames itself, 28800 bytes at 6 bytes a
  // frame.
  ASSERT_TRUE(writer.Finish());
  // Six bytes are one whole 24-bit stereo frame, so the refusal comes from the finished state and
  // not from the size.
  EXPECT_FALSE(writer.Write("\0\0\0\0\0\0", 6));
  HLXAudioTrackReaderWriter_PCM reader(writer);
  ASSERT_TRUE(reader.OpenForReading());
  std::vector<uint8_t> out;
  ASSERT_TRUE(reader.ReadSamples(0, 4800, out));
  EXPECT_EQ(out.size(), 4800u * 6);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
  reader.CloseAndDelete();
  // Finishing a writer that never opened a file is a failure.
  HLXAudioTrackReaderWriter_PCM unopened;
  EXPECT_FALSE(unopened.Finish());
}

// One second of a 1 kHz tone, 16-bit little-endian stereo.
std::vector<uint8_t> Tone(uint32_t frames) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < frames; ++i) {
    // A period is 48 frames. At i = 12 the sine is 1, so the sample is 8000 (0x1F40), stored as 40
    // 1F in both channels.
    auto v = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 1000.0 * i / 48000.0)));
    for (int c = 0; c < 2; ++c) {
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  }
  return bytes;
}

TEST(AacTrack, EncodesStoresAndReadsFramesBack) {
  HLXAudioTrackReaderWriter_AAC writer;
  ASSERT_TRUE(writer.Open(Format(16, 48000)));
  std::vector<uint8_t> tone = Tone(48000);
  ASSERT_TRUE(writer.Write(tone.data(), 10));  // two frames, the rest of a third dropped
  EXPECT_EQ(writer.GetConsumedFrames(), 2u);
  // Goes on from byte 8, after the two frames taken. Each write holds 1000 frames, which is no
  // multiple of the 1024 in an AAC frame, so coded frames have to be gathered across calls. The
  // last write is 3992 bytes.
  for (size_t at = 8; at < tone.size(); at += 4000) {
    ASSERT_TRUE(writer.Write(tone.data() + at, std::min<size_t>(4000, tone.size() - at)));
  }
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(writer.GetConsumedFrames(), 48000u);

  HLXAudioTrackReaderWriter_AAC reader(writer);
  EXPECT_EQ(reader.GetSampleFrameCount(), 48000u);
  EXPECT_EQ(reader.GetReservedValue(), 0u);
  // The encoder primes 1024 sample frames; all input plus priming is covered.
  EXPECT_EQ(reader.GetEncoderDelay(), 1024u);
  // 48000 + 1024 is 49024 sample frames, so at least 48 coded frames are needed.
  ASSERT_GE(uint64_t{reader.GetStoredCount()} * 1024, 48000u + reader.GetEncoderDelay());
  const std::vector<uint8_t>& entry = reader.GetSampleEntry();
  ASSERT_EQ(entry.size(), 87u);
  // An MP4 box starts with a 32-bit size, so its four-character type is at bytes 4 to 7.
  EXPECT_EQ(std::string(entry.begin() + 4, entry.begin() + 8), "mp4a");
  uint64_t total = 0;
  for (size_t i = 0; i < reader.GetFrameRecords().size(); ++i) {
    // The records must step by 1024 sample frames without a gap, and their sizes must add up to
    // the file's length, which means nothing but coded frames is stored.
    EXPECT_EQ(reader.GetFrameRecords()[i].firstSampleFrame, i * 1024);
    total += reader.GetFrameRecords()[i].size;
  }
  EXPECT_EQ(std::filesystem::file_size(reader.GetTemporaryPath()), total);

  ASSERT_TRUE(reader.OpenForReading());
  std::vector<std::vector<uint8_t>> frames(reader.GetStoredCount());
  for (uint32_t i = 0; i < reader.GetStoredCount(); ++i) {
    ASSERT_TRUE(reader.ReadFrame(i, frames[i])) << i;
    EXPECT_EQ(frames[i].size(), reader.GetFrameRecords()[i].size);
  }
  // Out of order: seeks to the frame first.
  std::vector<uint8_t> again;
  ASSERT_TRUE(reader.ReadFrame(3, again));
  EXPECT_EQ(again, frames[3]);
  ASSERT_TRUE(reader.ReadFrame(1, again));
  EXPECT_EQ(again, frames[1]);
  // The index one past the last frame is refused.
  EXPECT_FALSE(reader.ReadFrame(reader.GetStoredCount(), again));
  EXPECT_FALSE(reader.ReadSamples(0, 1, again));

  // A short read is a failure, never a frame of zeros.
  const uint32_t last = reader.GetStoredCount() - 1;
  // Cutting one byte damages only the last frame. The reader must still serve the first one after
  // the failed read.
  ASSERT_EQ(::truncate(reader.GetTemporaryPath().c_str(), static_cast<off_t>(total - 1)), 0);
  EXPECT_FALSE(reader.ReadFrame(last, again));
  EXPECT_TRUE(reader.ReadFrame(0, again));
  EXPECT_EQ(again, frames[0]);
  reader.CloseAndDelete();
}

TEST(AacTrack, BigEndianSixteenBitInputStoresTheSameFrames) {
  // The same tone given little-endian and big-endian: the encoder sees the
  // same samples, so the stored frames are the same bytes.
  const std::vector<uint8_t> little = Tone(9600);
  std::vector<uint8_t> big(little.size());
  for (size_t i = 0; i + 1 < little.size(); i += 2) {
    big[i] = little[i + 1];
    big[i + 1] = little[i];
  }
  // Indexed by the loop's order, which is also passed as the big-endian flag: 0 for little-endian,
  // 1 for big-endian.
  std::vector<std::vector<uint8_t>> stored[2];
  for (int order = 0; order < 2; ++order) {
    HLXAudioTrackReaderWriter_AAC writer;
    ASSERT_TRUE(writer.Open(Format(16, 9600, static_cast<uint8_t>(order))));
    const std::vector<uint8_t>& input = order == 0 ? little : big;
    ASSERT_TRUE(writer.Write(input.data(), input.size()));
    ASSERT_TRUE(writer.Finish());
    HLXAudioTrackReaderWriter_AAC reader(writer);
    ASSERT_TRUE(reader.OpenForReading());
    stored[order].resize(reader.GetStoredCount());
    for (uint32_t i = 0; i < reader.GetStoredCount(); ++i) ASSERT_TRUE(reader.ReadFrame(i, stored[order][i]));
    reader.CloseAndDelete();
  }
  // 9600 / 1024 is 9.375, so ten frames is the least that can hold the input. Without this check
  // two empty lists would compare equal.
  ASSERT_GE(stored[0].size(), 10u);
  EXPECT_EQ(stored[0], stored[1]);
}

TEST(AacTrack, TwentyFourBitInputAndSilencePadding) {
  HLXAudioTrackReaderWriter_AAC writer;
  ASSERT_TRUE(writer.Open(Format(24, 4096, 1)));
  std::vector<uint8_t> ramp = Ramp(1000, 24, true);
  ASSERT_TRUE(writer.Write(ramp.data(), ramp.size()));
  EXPECT_EQ(writer.GetConsumedFrames(), 1000u);
  ASSERT_TRUE(writer.Finish());
  // Finish feeds the missing 3096 frames as silence, so the consumed count reaches the declared
  // length.
  EXPECT_EQ(writer.GetConsumedFrames(), 4096u);
  // 4096 frames and 1024 of priming make 5120, exactly five coded frames.
  EXPECT_GE(writer.GetStoredCount(), 5u);
  EXPECT_FALSE(writer.Write(ramp.data(), 6));
  // This reader is made only to remove the temporary file.
  HLXAudioTrackReaderWriter_AAC reader(writer);
  reader.CloseAndDelete();
}

}  // namespace
