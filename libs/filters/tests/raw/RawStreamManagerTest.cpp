// The raw stream manager on KRX clips the fixture writer made, with the
// raw-SDK stand-in: the clip's descriptions and header entries, the format
// identifier the SDK answers, and the payloads of each kind.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CRawStreamManager.h"
#include "libs/filters/tests/raw/RawFixtures.h"
#include "outside/krxsdk/KrxFormat.h"
#include "tests/support/klv/KlvWriter.h"

using namespace tvrflts;
using namespace tvrflts::rawtest;

namespace {

// Packs the first four characters big-endian, so "twos" becomes 0x74776F73. The string must have
// at least four. Going through uint8_t keeps a character above 0x7F from sign-extending over the
// higher bytes.
std::uint32_t FourCC(const char* c) {
  return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
         std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

// The metadata bytes expected both in the third header entry and in each video payload. They
// depend on clip.items alone, not on a frame index, so one value serves all frames of a clip.
Bytes MetadataSample(const KrxClip& clip) {
  return hlx::testsupport::KlvContainer2Record(13, hlx::testkrx::FrameKlv(clip.items));
}

// A range past the end gives empty Bytes, not the part that exists: 4 bytes from offset 6 of an
// 8-byte buffer gives none. A shortened payload therefore shows as a mismatch.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t length) {
  return from + length <= b.size() ? Bytes(b.begin() + from, b.begin() + from + length) : Bytes();
}

Bytes EntryBytes(const RawHeaderEntry& e) {
  const auto* p = static_cast<const std::uint8_t*>(e.data);
  return p ? Bytes(p, p + e.length) : Bytes();
}

// Compares the SDK's count of live blocks before and after each test. Managers are locals of the
// test bodies, so they are destroyed before TearDown counts, and blocks freed by their destructors
// are part of the balance.
class RawStreamManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TheSdk().loaded) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
    baseline_ = TheSdk().live();
  }
  // TearDown runs even when SetUp skipped, and then baseline_ was never taken, so the loaded check
  // is repeated.
  void TearDown() override {
    // Every SDK block the manager took is back.
    if (TheSdk().loaded) {
      EXPECT_EQ(TheSdk().live(), baseline_);
    }
  }
  // An empty path from WriteClip means the clip could not be written and fails the load. A test
  // that writes several clips passes its own names, as they all go into one folder.
  bool Load(CRawStreamManager& manager, const KrxClip& clip, const std::string& name = "CLIP0001.KRX") {
    const std::u16string path = WriteClip(folder_, clip, name);
    return !path.empty() && manager.LoadWithPath(path, TheSdk().table);
  }
  TempFolder folder_;
  std::size_t baseline_ = 0;
};

TEST_F(RawStreamManagerTest, LoadDescribesTheClipAndItsHeader) {
  KrxClip clip;
  clip.frames = clip.metadataSamples = 4;
  clip.firstTimecode = 1800;
  clip.soundChannels = {2};
  clip.soundFormat = "twos";
  CRawStreamManager manager;
  ASSERT_TRUE(Load(manager, clip));
  EXPECT_EQ(manager.FrameCount(), 4u);
  EXPECT_EQ(manager.Width(), 64u);
  EXPECT_EQ(manager.Height(), 32u);
  EXPECT_EQ(manager.GetFrameRate(), std::make_pair(30000u, 1001u));
  EXPECT_EQ(manager.Format().formatId, krx::kFormatBayer16);  // the SDK read the pack
  EXPECT_EQ(manager.Format().memoryKind, 1u);
  EXPECT_EQ(manager.TimecodeInfo().timecodeTimeScale, 30000u);

  const RawHeaderEntry* entries = manager.HeaderEntries();
  EXPECT_EQ(entries[0].kind, 1);
  EXPECT_EQ(entries[1].kind, 2);
  EXPECT_EQ(entries[2].kind, 0x10001);
  const Bytes box = EntryBytes(entries[0]);
  // A uuid box has a 4-byte size, a 4-byte type and a 16-byte identifier, so it takes at least 24
  // bytes. The check also guards the read of bytes 4 to 7 below.
  ASSERT_GE(box.size(), 24u);
  EXPECT_EQ(std::string(box.begin() + 4, box.begin() + 8), "uuid");
  EXPECT_EQ(EntryBytes(entries[1]), hlx::testkrx::KrxSampleEntry(clip));
  EXPECT_EQ(EntryBytes(entries[2]), MetadataSample(clip));

  const RawAudioDescription& audio = manager.Audio();
  EXPECT_TRUE(audio.present);
  EXPECT_EQ(audio.sampleEntry, FourCC("twos"));
  EXPECT_EQ(manager.GetAudioChannelCount(), 2u);
  EXPECT_EQ(manager.GetAudioTrackCount(), 1u);
  EXPECT_EQ(manager.GetAudioSampleRate(), 48000u);
  // Rounds up, so a last unit only partly filled still counts: kUnitFrames + 1 sound frames make 2
  // units.
  EXPECT_EQ(manager.GetAudioUnitCount(), (SoundFrames(clip) + kUnitFrames - 1) / kUnitFrames);

  // Every raw frame is a key frame.
  std::uint64_t key = 0;
  // The search starts after the given frame: from 1 it finds 2, and from 3, the last of four
  // frames, it finds nothing.
  EXPECT_TRUE(manager.FindNextKeyFrame(1, &key));
  EXPECT_EQ(key, 2u);
  EXPECT_FALSE(manager.FindNextKeyFrame(3, &key));
  // Starts at -1 so that the 0 expected below can only come from the call.
  std::int32_t offset = -1;
  EXPECT_TRUE(manager.GetKeyFrameOffset(2, &offset));
  EXPECT_EQ(offset, 0);
}

// One manager goes through both failed loads and then a good one, so a failure must leave it
// closed but still able to load.
TEST_F(RawStreamManagerTest, ClipsWithoutMetadataOrSoundAndLoadFailures) {
  CRawStreamManager manager;
  EXPECT_FALSE(manager.LoadWithPath(u"", TheSdk().table));
  EXPECT_FALSE(manager.LoadWithPath(u"/nonexistent/CLIP0001.KRX", TheSdk().table));
  EXPECT_FALSE(manager.IsOpened());
  std::uint64_t key = 0;
  EXPECT_FALSE(manager.FindNextKeyFrame(0, &key));

  KrxClip clip;
  clip.metadataTrack = false;
  ASSERT_TRUE(Load(manager, clip));
  EXPECT_FALSE(manager.HasTimedMetadata());
  // Without a metadata track the third entry keeps its place but is empty, and the format is still
  // identified.
  EXPECT_EQ(manager.HeaderEntries()[2].length, 0u);
  EXPECT_EQ(manager.HeaderEntries()[2].data, nullptr);
  EXPECT_EQ(manager.Format().formatId, krx::kFormatBayer16);
  // No sound: a zero denominator gives a zero rate.
  EXPECT_FALSE(manager.Audio().present);
  EXPECT_EQ(manager.GetAudioSampleRate(), 0u);

  RawFrameHeader header;
  Bytes payload;
  ASSERT_TRUE(manager.GetFrameData(kRawKindVideo, 1, header, payload));
  EXPECT_EQ(header.metadataSize, 0u);
  EXPECT_EQ(Slice(payload, kRawFrameHeaderSize, payload.size() - kRawFrameHeaderSize), hlx::testkrx::KrxFrame(clip, 1));
  // The stand-in refuses kinds it has no stream for.
  for (const std::uint32_t kind : {3u, 4u, 6u, kRawKindAudio1, kRawKindTimecode})
    EXPECT_FALSE(manager.GetFrameData(kind, 0, header, payload)) << kind;
}

TEST_F(RawStreamManagerTest, VideoPayloadsInBothForms) {
  KrxClip clip;
  clip.greyLevels = {8000, 30000, 60000};
  CRawStreamManager manager;
  ASSERT_TRUE(Load(manager, clip));
  const Bytes metadata = MetadataSample(clip);
  for (std::uint32_t k = 0; k < clip.frames; ++k) {
    const Bytes frame = hlx::testkrx::KrxFrame(clip, k);
    RawFrameHeader header;
    Bytes copied;
    ASSERT_TRUE(manager.GetFrameData(kRawKindVideo, k, header, copied));
    // The header is parsed again from the payload's own bytes, which checks what was written there
    // and not just the returned struct.
    RawFrameHeader read;
    ASSERT_TRUE(ReadRawFrameHeader(copied.data(), copied.size(), read));
    EXPECT_EQ(read.frameIndex, k);
    EXPECT_EQ(read.metadataSize, metadata.size());
    EXPECT_EQ(read.payloadSize, copied.size());
    EXPECT_EQ(Slice(copied, kRawFrameHeaderSize, metadata.size()), metadata);
    EXPECT_EQ(Slice(copied, kRawFrameHeaderSize + metadata.size(), frame.size()), frame);

    // Reference form: 112 + metadata bytes, the frame in an SDK buffer.
    std::vector<std::uint8_t> sample(4096, 0xEE);
    RawFrameHeader ref;
    const std::size_t before = TheSdk().live();
    ASSERT_TRUE(manager.GetFrameData(k, ref, sample.data(), sample.size()));
    EXPECT_EQ(ref.payloadSize, kRawReferencePayloadFixedSize + metadata.size());
    EXPECT_EQ(sample[ref.payloadSize], 0xEE);  // nothing beyond the payload
    void* buffer = nullptr;
    ASSERT_TRUE(ReadReferencePointer(sample.data(), ref.payloadSize, &buffer));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(TheSdk().live(), before + 1);  // only the frame's buffer is held
    const auto* held = static_cast<const std::uint8_t*>(buffer);
    EXPECT_EQ(Bytes(held, held + frame.size()), frame);
    EXPECT_EQ(Slice(sample, kRawFrameHeaderSize, metadata.size()), metadata);
    // The caller owns the buffer and has to return it; if kept, it would leave TearDown's count
    // one too high per frame.
    EXPECT_EQ(TheSdk().table.KrxDeallocate(buffer, 1), 0);
  }
  // A destination too small for the payload is never written and holds
  // nothing.
  std::vector<std::uint8_t> small(kRawReferencePayloadFixedSize + metadata.size() - 1, 0xEE);
  RawFrameHeader header;
  // The destination is one byte short of the fixed part plus metadata, the largest size that must
  // be refused. A block left behind here would show in TearDown.
  EXPECT_FALSE(manager.GetFrameData(0, header, small.data(), small.size()));
  EXPECT_EQ(small, std::vector<std::uint8_t>(small.size(), 0xEE));
  EXPECT_FALSE(manager.GetFrameData(clip.frames, header, small.data(), small.size()));
}

TEST_F(RawStreamManagerTest, TimecodeCountsOnFromTheTrack) {
  KrxClip clip;
  clip.frames = clip.metadataSamples = 5;
  clip.firstTimecode = 107892;
  CRawStreamManager manager;
  ASSERT_TRUE(Load(manager, clip));
  for (std::uint32_t k = 0; k < clip.frames; ++k) {
    RawFrameHeader header;
    Bytes payload;
    ASSERT_TRUE(manager.GetFrameData(kRawKindTimecode, k, header, payload));
    RawFrameHeader read;
    ASSERT_TRUE(ReadRawFrameHeader(payload.data(), payload.size(), read));
    EXPECT_EQ(read.frameIndex, k);
    EXPECT_EQ(read.frameDuration, 1001u);
    EXPECT_EQ(read.timeScale, 30000u);
    EXPECT_EQ(read.frameCount, 5u);
    ASSERT_EQ(payload.size(), kRawFrameHeaderSize + 4);
    const std::uint8_t* v = payload.data() + kRawFrameHeaderSize;
    // The value is big-endian and goes up by one per frame: 107892 is stored as 00 01 A5 74, and
    // the fifth frame holds 107896.
    EXPECT_EQ(std::uint32_t{v[0]} << 24 | std::uint32_t{v[1]} << 16 | std::uint32_t{v[2]} << 8 | v[3], 107892u + k);
  }
}

TEST_F(RawStreamManagerTest, AudioTracksAndTheirChannels) {
  struct Row {
    std::vector<std::uint16_t> tracks;
    const char* format;
    std::uint16_t bits;
    std::uint32_t channels;  // as announced: first track's times the tracks interleaved
  };
  // At most two tracks are interleaved: {2, 2} announces 2 x 2 = 4 channels, but {1, 1, 1, 1}
  // announces 1 x 2 = 2, while its track count stays 4.
  const Row rows[] = {
      {{2}, "twos", 16, 2}, {{1, 1}, "twos", 16, 2}, {{2, 2}, "sowt", 16, 4},
      {{1, 1, 1, 1}, "twos", 16, 2}, {{2}, "in24", 24, 2},
  };
  int n = 0;
  for (const Row& row : rows) {
    KrxClip clip;
    clip.soundChannels = row.tracks;
    clip.soundFormat = row.format;
    clip.soundBits = row.bits;
    CRawStreamManager manager;
    ASSERT_TRUE(Load(manager, clip, "CLIP" + std::to_string(1000 + n++) + ".KRX"));
    EXPECT_EQ(manager.GetAudioChannelCount(), row.channels) << row.tracks.size() << row.format;
    EXPECT_EQ(manager.GetAudioTrackCount(), row.tracks.size());
    EXPECT_EQ(manager.Audio().sampleEntry, FourCC(row.format));
    // Each unit of each track holds the writer's bytes of its chunk.
    const std::size_t frameBytes = row.bits / 8u * row.tracks[0];
    for (std::uint32_t kind : {kRawKindAudio1, kRawKindAudio2}) {
      if (kind == kRawKindAudio2 && row.tracks.size() < 2) continue;
      const Bytes track = SoundTrackBytes(clip, kind - 1);
      for (std::uint64_t unit : {std::uint64_t{0}, manager.GetAudioUnitCount() - 1}) {
        RawFrameHeader header;
        Bytes payload;
        ASSERT_TRUE(manager.GetFrameData(kind, unit, header, payload));
        // frameBytes comes from the first track and is used for the second too, which holds
        // because the tracks within each row have equal channel counts. For 24-bit stereo it is 3
        // x 2 = 6 bytes, so unit 1 would start at kUnitFrames x 6.
        const std::size_t from = unit * kUnitFrames * frameBytes;
        const std::size_t length = std::min<std::size_t>(kUnitFrames * frameBytes, track.size() - from);
        EXPECT_EQ(header.payloadSize, kRawFrameHeaderSize + length);
        EXPECT_EQ(Slice(payload, kRawFrameHeaderSize, length), Slice(track, from, length)) << unit;
      }
    }
  }
}

}  // namespace
