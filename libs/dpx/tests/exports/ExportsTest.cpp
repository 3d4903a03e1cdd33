// The deliverable as the program sees it: both factories and a frame and a
// WAV file written through libHLXDPXExporter.so's exported interfaces.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "libs/dpx/HLXDPXExporter.h"
#include "libs/dpx/tests/DpxTestSupport.h"

namespace {

TEST(Exports, FactoriesMakeWorkingObjects) {
  dpx_test::ScratchFolder folder;
  ASSERT_FALSE(folder.path().empty());
  // Each set-up step is a fatal check, because the steps after it work on what it made.
  ASSERT_TRUE(dpx_test::LoadMetadataCore());
  const std::string clip = folder / "CLIP0002.MP4";
  ASSERT_TRUE(dpx_test::WriteClip(clip, 3));

  // Declared after the folder, so the exporter is destroyed first and the folder outlives the
  // files written through it.
  std::unique_ptr<HLXDPXExporter> exporter(HLXDPXExporter::CreateExporter());
  ASSERT_NE(exporter, nullptr);
  HLXDPXExporter::Param p;
  p.nWidth = 2;
  p.nHeight = 2;
  p.nRate = 25000;
  p.nScale = 1000;
  ASSERT_TRUE(p.InitOriginalMP4Filename(dpx_test::Wide(clip).c_str()));
  ASSERT_TRUE(exporter->Open(p));
  // Six bytes for each of the 2 x 2 pixels, 24 bytes in all.
  const std::vector<uint8_t> pixels(2 * 2 * 6, 0x11);
  const std::string frame = folder / "F_00000001.DPX";
  ASSERT_TRUE(exporter->WriteMP4FrameBuffer(pixels.data(), pixels.size(), nullptr, 0, 0, 1,
                                            dpx_test::Wide(frame).c_str()));
  // The size is taken before Finish, so the whole frame must be in the file once the write
  // returns: 8192 bytes besides the 24 of pixels, 8216 together.
  EXPECT_EQ(dpx_test::fs::file_size(frame), 8192u + pixels.size());
  EXPECT_TRUE(exporter->Finish());

  std::unique_ptr<HLXWaveFileWriter> writer(HLXWaveFileWriter::CreateWriter());
  ASSERT_NE(writer, nullptr);
  HLXWaveFileWriter::Param w;
  w.nTotalFrames = 3;
  const std::string wav = folder / "A.wav";
  ASSERT_TRUE(writer->Open(w, dpx_test::Wide(wav).c_str()));
  const uint8_t samples[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  ASSERT_TRUE(writer->Write(samples, sizeof samples));
  ASSERT_TRUE(writer->Finish());
  // Measured after Finish: 44 bytes besides the 12 of samples, 56 together.
  EXPECT_EQ(dpx_test::fs::file_size(wav), 44u + sizeof samples);
}

}  // namespace
