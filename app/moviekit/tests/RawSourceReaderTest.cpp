#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/moviekit/VRMovieSourceReader.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/movies/MakerClips.h"

namespace {

std::string Write(const std::vector<std::uint8_t>& bytes, const std::string& name) {
  std::string folder;
  EXPECT_TRUE(hlx::fs::GetWorkFolder(folder));
  const std::string path = folder + "/" + name;
  EXPECT_TRUE(hlx::testsupport::WriteFile(path, bytes));
  return path;
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(RawSourceReader, DeliversSamplesAsStoredWithoutAPrefix) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg not installed";
  hlx::testmovies::ClipSpec shape;
  shape.frames = 12;
  std::string error;
  const std::string path = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(path.empty()) << error;
  std::shared_ptr<VRRAWMovieSourceReader> raw = VRRAWMovieSourceReader::Create(U16(path));
  std::shared_ptr<VRMovieSourceReader> mp4 = VRMovieSourceReader::Create(U16(path));
  ASSERT_TRUE(raw && mp4);
  CUSharedPtr<VRRAWVideoTrackReader> stored = raw->GetRAWVideoTrackReader();
  CUSharedPtr<VRVideoTrackReader> annexB = mp4->GetVideoTrackReader();
  ASSERT_TRUE(stored && annexB);
  EXPECT_FALSE(raw->GetVideoTrackReader());
  EXPECT_TRUE(stored->parameterSets.empty());
  EXPECT_EQ(stored->codecType, 0x61766331u);  // avc1 passed on as read
  EXPECT_TRUE(raw->GetRawSampleEntry().empty());  // not a QRAW entry
  // The maker's box closes the file; it is handed out whole.
  const std::vector<std::uint8_t> file = hlx::testjpeg::ReadFile(path);
  const std::vector<std::uint8_t> box = raw->GetMetadataBox();
  ASSERT_GT(box.size(), 24u);
  EXPECT_TRUE(std::equal(box.begin(), box.end(), file.end() - static_cast<std::ptrdiff_t>(box.size())));
  EXPECT_EQ(std::memcmp(box.data() + 4, "uuid\x85\xc0\xb6\x87", 8), 0);
  EXPECT_EQ(stored->GetKeyFrameAtOrBefore(5), 0);
  std::vector<std::uint8_t> a(1 << 20), b(1 << 20);
  for (std::uint64_t i = 0; i < 12; ++i) {
    std::uint32_t sa = 0, sb = 0;
    SampleTiming ta, tb;
    ASSERT_TRUE(stored->ReadSample(i, a.data(), a.size(), &sa, &ta));
    ASSERT_TRUE(annexB->ReadSample(i, b.data(), b.size(), &sb, &tb));
    EXPECT_EQ(ta.presentationTime, tb.presentationTime);
    // The stored sample is the Annex B one without its prefix and with
    // length fields where the start codes are.
    const std::uint32_t prefix = i == 0 ? annexB->parameterSetsSize : 0;
    ASSERT_EQ(sa + prefix, sb) << i;
    std::vector<std::uint8_t> converted(sa);
    std::size_t written = 0;
    ASSERT_TRUE(ConvertLengthPrefixedToAnnexB(a.data(), sa, 4, converted.data(), converted.size(), &written));
    EXPECT_TRUE(std::equal(converted.begin(), converted.end(), b.begin() + prefix)) << i;
    EXPECT_NE(std::memcmp(a.data(), "\0\0\0\1", 4), 0) << i;
  }
  std::uint32_t size = 0;
  EXPECT_FALSE(stored->ReadSample(12, a.data(), a.size(), &size, nullptr));
  EXPECT_FALSE(stored->ReadSample(0, nullptr, a.size(), &size, nullptr));
}

TEST(RawSourceReader, AnMP4EntryIsNoRawSampleEntry) {
  hlx::testjpeg::MakerMovieOptions options;
  const std::string path = Write(hlx::testjpeg::BuildMakerMovie(options), "mp4-as-raw.KRX");
  std::shared_ptr<VRRAWMovieSourceReader> reader = VRRAWMovieSourceReader::Create(U16(path));
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->GetRawSampleEntry().empty());
  // The MP4 reader gives the same avc1 track (without a configuration) no reader.
  std::shared_ptr<VRMovieSourceReader> mp4 = VRMovieSourceReader::Create(U16(path));
  EXPECT_FALSE(mp4->GetVideoTrackReader());
}

}  // namespace
