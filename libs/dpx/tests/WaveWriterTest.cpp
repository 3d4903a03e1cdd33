// The WAV writer: accepted and refused shapes, the announced length kept
// exactly (cut and padded), big-endian input, the odd pad byte, the final
// move that never replaces a file, and soxi as the judge of the result.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/dpx/HLXDPXExporter.h"
#include "libs/dpx/HLXWaveFileWriterImpl.h"
#include "libs/dpx/tests/DpxTestSupport.h"

namespace {

using dpx_test::ReadBytes;
using dpx_test::U16At;
using dpx_test::U32At;
using dpx_test::Wide;
using WaveParam = HLXWaveFileWriter::Param;

// Defaults to 48000 Hz and little-endian input. The frame total is the length announced at Open,
// which the finished file keeps whatever is written.
WaveParam Shape(uint16_t channels, uint16_t bits, uint64_t frames, uint32_t rate = 48000, bool bigEndian = false) {
  WaveParam p;
  p.nChannels = channels;
  p.wBitsPerSample = bits;
  p.nSamplesPerSec = rate;
  p.bBigEndian = bigEndian ? 1 : 0;
  p.nTotalFrames = frames;
  return p;
}

// The exit status is left aside: error text is folded into the output, so a failed call shows up
// as a mismatch with the expected number.
std::string Soxi(const std::string& option, const std::string& path) {
  std::string out;
  dpx_test::Run("soxi " + option + " '" + path + "' 2>&1", &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class WaveWriter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }
  dpx_test::ScratchFolder folder_;
};

TEST_F(WaveWriter, ShapesAcceptedAndRefused) {
  struct Case {
    uint16_t channels, bits;
    uint32_t rate;
    uint64_t frames;
    bool accepted;
  };
  // The RIFF size is data + pad + 36 and must fit 32 bits. 0x3FFFFFF6 frames of 4 bytes give
  // 0xFFFFFFD8, plus 36 is 0xFFFFFFFC; one frame more reaches 2^32. With 24 bits, 0x55555549
  // frames give the odd 0xFFFFFFDB, and it is the pad byte that takes the sum to 2^32.
  const Case cases[] = {
      {2, 16, 48000, 10, true},   {1, 16, 48000, 10, true},  {1, 24, 48000, 10, true},
      {2, 24, 48000, 10, false},  {1, 24, 44100, 10, false}, {6, 16, 48000, 10, false},
      {1, 8, 48000, 10, false},   {0, 16, 48000, 10, false},
      // Data that would not fit a RIFF size with its header and pad byte.
      {2, 16, 48000, 0x3FFFFFF6, true}, {2, 16, 48000, 0x3FFFFFF7, false},
      {1, 24, 48000, 0x55555548, true}, {1, 24, 48000, 0x55555549, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<HLXWaveFileWriter> w(HLXWaveFileWriter::CreateWriter());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Open(Shape(c.channels, c.bits, c.frames, c.rate), Wide(folder_ / "a.wav").c_str()), c.accepted)
        << c.channels << "ch " << c.bits << " bits " << c.rate << " Hz " << c.frames;
  }
}

TEST_F(WaveWriter, ExactLengthJudgedBySoxi) {
  if (!dpx_test::HaveTool("soxi")) GTEST_SKIP() << "needs soxi";
  struct Case {
    uint16_t channels, bits;
    uint64_t frames, written;
  };
  const Case cases[] = {
      {2, 16, 48000, 60000},  // more than announced: cut
      {2, 16, 48000, 47000},  // fewer: padded with silence
      {1, 24, 4801, 4801},    // an odd data chunk
      {1, 16, 0, 0},
  };
  for (const Case& c : cases) {
    // The name is different for each case, because Finish refuses to replace an existing file.
    const std::string target = folder_ / ("t" + std::to_string(c.channels) + std::to_string(c.bits) +
                                          std::to_string(c.frames) + "-" + std::to_string(c.written) + ".wav");
    HLXWaveFileWriterImpl w;
    ASSERT_TRUE(w.Open(Shape(c.channels, c.bits, c.frames), Wide(target).c_str()));
    const size_t block = c.channels * c.bits / 8;
    std::vector<uint8_t> samples(c.written * block);
    // The values run from 1 to 251 and are never zero, so the silence added at the end can't be
    // mistaken for samples.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i % 251 + 1);
    // In two pieces, the first ending in the middle of a frame.
    const size_t first = samples.size() / 2 / block * block + (block > 1 ? 1 : 0);
    const size_t cut = std::min(first, samples.size());
    ASSERT_TRUE(w.Write(samples.data(), cut));
    // Write stores whole frames and drops the incomplete one at the end, so the second piece
    // starts again at the last frame boundary, 94000 and not 94001.
    ASSERT_TRUE(w.Write(samples.data() + cut / block * block, samples.size() - cut / block * block));
    if (c.written >= c.frames) {
      EXPECT_TRUE(w.Write(samples.data(), samples.size()));  // nothing more is stored once full
      EXPECT_EQ(w.FramesWritten(), c.frames);
    }
    // Finish fills up to the announced length, adds the pad byte and moves the temporary file to
    // its target.
    ASSERT_TRUE(w.Finish());
    EXPECT_FALSE(dpx_test::fs::exists(w.TemporaryPath()));

    const std::vector<uint8_t> f = ReadBytes(target);
    const uint64_t data = c.frames * block;
    const uint64_t pad = data & 1;
    // 4801 frames of 3 bytes make 14403, so one pad byte follows: 44 + 14403 + 1 = 14448. The RIFF
    // size counts that pad byte, the size of the data chunk doesn't.
    ASSERT_EQ(f.size(), 44 + data + pad);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    EXPECT_EQ(U32At(f, 4), data + pad + 36);
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(U32At(f, 16), 16u);
    EXPECT_EQ(U16At(f, 20), 1);
    EXPECT_EQ(U16At(f, 22), c.channels);
    EXPECT_EQ(U32At(f, 24), 48000u);
    EXPECT_EQ(U32At(f, 28), 48000u * block);
    EXPECT_EQ(U16At(f, 32), block);
    EXPECT_EQ(U16At(f, 34), c.bits);
    EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
    EXPECT_EQ(U32At(f, 40), data);
    const uint64_t kept = std::min(c.frames, c.written) * block;
    if (kept > 0) { EXPECT_EQ(std::memcmp(f.data() + 44, samples.data(), kept), 0); }
    // Everything behind the kept samples must be zero, the pad byte included. With 47000 of 48000
    // frames written that is 1000 x 4 bytes.
    for (uint64_t i = 44 + kept; i < f.size(); ++i) ASSERT_EQ(f[i], 0) << i;

    EXPECT_EQ(Soxi("-r", target), "48000");
    EXPECT_EQ(Soxi("-c", target), std::to_string(c.channels));
    EXPECT_EQ(Soxi("-b", target), std::to_string(c.bits));
    EXPECT_EQ(Soxi("-s", target), std::to_string(c.frames));
  }
}

TEST_F(WaveWriter, BigEndianSamplesAreReversedWithoutTouchingTheCallersBytes) {
  struct Case {
    uint16_t channels, bits;
    std::vector<uint8_t> in, stored;
  };
  // Bytes are reversed within a sample, not across a frame: in the stereo case left and right keep
  // their places.
  const Case cases[] = {
      {1, 24, {0x12, 0x34, 0x56, 0xAA, 0xBB, 0xCC}, {0x56, 0x34, 0x12, 0xCC, 0xBB, 0xAA}},
      {2, 16, {0x12, 0x34, 0x56, 0x78}, {0x34, 0x12, 0x78, 0x56}},
  };
  for (const Case& c : cases) {
    const std::string target = folder_ / ("be" + std::to_string(c.bits) + ".wav");
    HLXWaveFileWriterImpl w;
    const uint64_t frames = c.in.size() / (c.channels * c.bits / 8);
    ASSERT_TRUE(w.Open(Shape(c.channels, c.bits, frames, 48000, true), Wide(target).c_str()));
    std::vector<uint8_t> in = c.in;
    ASSERT_TRUE(w.Write(in.data(), in.size()));
    // The input buffer must come back unchanged, so the swap has to happen in the writer's own
    // memory.
    EXPECT_EQ(in, c.in);
    ASSERT_TRUE(w.Finish());
    const std::vector<uint8_t> f = ReadBytes(target);
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 44, f.begin() + 44 + c.stored.size()), c.stored);
  }
}

TEST_F(WaveWriter, ExistingTargetSurvivesOnThisAndAnotherFileSystem) {
  std::vector<std::string> folders = {folder_.path()};
  // /dev/shm is usually another file system than the work folder.
  std::string shm = "/dev/shm/hlx-dpx-test-XXXXXX";
  // mkdtemp puts the created name into the string itself, so shm holds the real path from here on.
  const bool haveShm = mkdtemp(shm.data()) != nullptr;
  struct stat a {}, b {};
  // The folder is added when its device number differs, since a rename works only within one file
  // system.
  if (haveShm && ::stat(folder_.path().c_str(), &a) == 0 && ::stat(shm.c_str(), &b) == 0 && a.st_dev != b.st_dev)
    folders.push_back(shm);
  for (const std::string& folder : folders) {
    const std::string target = folder + "/keep.wav";
    ASSERT_TRUE(hlx::testsupport::WriteFile(target, {'o', 'l', 'd'}));
    HLXWaveFileWriterImpl w;
    ASSERT_TRUE(w.Open(Shape(2, 16, 4), Wide(target).c_str()));
    const std::vector<uint8_t> samples(16, 9);
    ASSERT_TRUE(w.Write(samples.data(), samples.size()));
    // Finish fails because the target exists. The old bytes stay, the temporary file is removed,
    // and the writer accepts no further call.
    EXPECT_FALSE(w.Finish()) << folder;
    EXPECT_EQ(ReadBytes(target), (std::vector<uint8_t>{'o', 'l', 'd'})) << folder;
    EXPECT_FALSE(dpx_test::fs::exists(w.TemporaryPath())) << folder;
    EXPECT_FALSE(w.Write(samples.data(), samples.size()));  // done after Finish
    EXPECT_FALSE(w.Finish());
  }
  if (folders.size() > 1) {
    // And a new target there is written by copy.
    const std::string target = shm + "/new.wav";
    HLXWaveFileWriterImpl w;
    ASSERT_TRUE(w.Open(Shape(1, 16, 2), Wide(target).c_str()));
    ASSERT_TRUE(w.Finish());
    // Nothing was written, so the two announced frames are silence: 44 + 2 x 2 = 48 bytes.
    EXPECT_EQ(dpx_test::fs::file_size(target), 48u);
  }
  std::error_code ec;
  if (haveShm) dpx_test::fs::remove_all(shm, ec);
  // Placed after the cleanup and the checks in the work folder, so those have run even when the
  // test is reported as skipped.
  if (folders.size() == 1) GTEST_SKIP() << "no second file system for the copy case";
}

TEST_F(WaveWriter, CallsOutOfOrderAreRefused) {
  HLXWaveFileWriterImpl w;
  const uint8_t s[4] = {};
  EXPECT_FALSE(w.Write(s, 4));
  EXPECT_FALSE(w.Finish());
  ASSERT_TRUE(w.Open(Shape(2, 16, 1), Wide(folder_ / "o.wav").c_str()));
  // A second Open is refused while the first file is in progress, and again after Finish: one
  // writer object makes one file.
  EXPECT_FALSE(w.Open(Shape(2, 16, 1), Wide(folder_ / "p.wav").c_str()));
  // A stereo 16-bit frame takes 4 bytes, so 3 bytes are accepted as a call but add no frame.
  // Finish then fills the one announced frame with silence.
  EXPECT_TRUE(w.Write(s, 3));  // a partial frame: nothing stored
  EXPECT_EQ(w.FramesWritten(), 0u);
  EXPECT_FALSE(w.Write(nullptr, 4));
  EXPECT_TRUE(w.Finish());
  EXPECT_FALSE(w.Open(Shape(2, 16, 1), Wide(folder_ / "q.wav").c_str()));
}

}  // namespace
