/*
 * Exercises the temporary files of the tracks on three levels: making and deleting them in the
 * private work folder, writing and reading them through a stream, and gathering bytes in a
 * growable block. Tests that need a file on disk mostly share a fixture that makes one beforehand
 * and unlinks it afterwards. A stream open for writing keeps other streams off its file, so a
 * writer is closed or goes out of scope before the next stream opens the same path. Several
 * failure tests also look at the text sent to the debug output.
 */
#include "libs/mp4mux/tracks/HLXTrackFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <numeric>
#include <set>

#include "libs/mp4mux/tracks/tests/TrackTestSupport.h"
#include "platform/fs/WorkFolder.h"

namespace {

using tracks_test::DebugCapture;

// A temporary track made for one test and removed afterwards.
class TemporaryTrackFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MakeTemporaryFile(path)); }
  // GoogleTest calls this after a failed assertion too, so the file goes away even when an ASSERT
  // ends the test early.
  void TearDown() override { ::unlink(path.c_str()); }
  std::string path;
};

TEST(TemporaryFolder, IsThePrivateWorkFolderOnTheDisk) {
  std::string folder;
  std::string privateFolder;
  ASSERT_TRUE(MakeTemporaryFolder(folder));
  ASSERT_TRUE(hlx::fs::GetLargeWorkFolder(privateFolder));
  EXPECT_EQ(folder, privateFolder);
  EXPECT_NE(folder.back(), '/');
}

TEST_F(TemporaryTrackFile, IsNewEmptyAndOnlyForTheUser) {
  std::string folder;
  ASSERT_TRUE(MakeTemporaryFolder(folder));
  EXPECT_EQ(std::filesystem::path(path).parent_path().string(), folder);
  std::string name = std::filesystem::path(path).filename().string();
  // A backward search that starts at position 0 can match only there, which makes this a test for
  // the prefix.
  EXPECT_EQ(name.rfind("HLX", 0), 0u);
  EXPECT_EQ(std::filesystem::path(path).extension().string(), ".tmp");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  // The mask drops the file type and keeps the permission bits; 0600 is read and write for the
  // owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::set<std::string> names{path};
  for (int i = 0; i < 8; ++i) {
    std::string other;
    ASSERT_TRUE(MakeTemporaryFile(other));
    // Insertion reports false for a name already in the set. The fixture's own path is in it from
    // the start, so nine names have to differ.
    EXPECT_TRUE(names.insert(other).second) << other;
  }
  // The fixture's own path is left out because TearDown unlinks it.
  for (const std::string& made : names)
    if (made != path) ::unlink(made.c_str());
}

TEST_F(TemporaryTrackFile, WrittenBytesReadBackInPieces) {
  std::vector<uint8_t> bytes(3 * 1024 * 1024 + 17);
  // Position k holds k mod 256, so a piece lost or moved by anything but a multiple of 256 bytes
  // shows in the comparison.
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  {
    // The inner block ends the writer's life before the reader opens the same path; an open writer
    // would have it refused.
    CUtlFileStream out;
    ASSERT_TRUE(out.OpenForWriting(path));
    ASSERT_TRUE(out.Write(bytes.data(), 1000));
    ASSERT_TRUE(out.Write(bytes.data() + 1000, bytes.size() - 1000));
    uint64_t length = 0;
    ASSERT_TRUE(out.GetLength(&length));
    EXPECT_EQ(length, bytes.size());
  }
  CUtlFileStream in;
  ASSERT_TRUE(in.OpenForReading(path));
  std::vector<uint8_t> back(bytes.size());
  uint64_t got = 0;
  ASSERT_TRUE(in.Read(back.data(), back.size(), &got));
  EXPECT_EQ(got, bytes.size());
  EXPECT_EQ(back, bytes);

  // A request that runs past the end succeeds with the bytes there were.
  ASSERT_TRUE(in.Seek(bytes.size() - 5));
  ASSERT_TRUE(in.Read(back.data(), 100, &got));
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(0, std::memcmp(back.data(), bytes.data() + bytes.size() - 5, 5));
}

TEST_F(TemporaryTrackFile, OpeningForWritingTruncates) {
  {
    CUtlFileStream out;
    ASSERT_TRUE(out.OpenForWriting(path));
    ASSERT_TRUE(out.Write("0123456789", 10));
  }
  CUtlFileStream out;
  ASSERT_TRUE(out.OpenForWriting(path));
  // The start value of 99 shows that the 0 checked below was written by the call.
  uint64_t length = 99;
  ASSERT_TRUE(out.GetLength(&length));
  EXPECT_EQ(length, 0u);
}

TEST_F(TemporaryTrackFile, IsNotSharedWhileOpen) {
  CUtlFileStream first;
  ASSERT_TRUE(first.OpenForWriting(path));
  ASSERT_TRUE(first.Write("abc", 3));
  DebugCapture capture;
  CUtlFileStream second;
  EXPECT_FALSE(second.OpenForReading(path));
  EXPECT_FALSE(second.OpenForWriting(path));
  EXPECT_FALSE(second.IsOpen());
  EXPECT_NE(capture.Text().find("Open Error \n"), std::string::npos);
  // The refused writer truncated nothing.
  uint64_t length = 0;
  ASSERT_TRUE(first.GetLength(&length));
  EXPECT_EQ(length, 3u);
  first.Close();
  EXPECT_TRUE(second.OpenForReading(path));
}

TEST(TemporaryTrackFileCreate, ASecondCreateDeletesTheFirstFile) {
  // A writer opened twice makes a new temporary file; the first one, which
  // nobody could name any more, is deleted.
  CTemporaryTrackFile track;
  ASSERT_TRUE(track.Create());
  const std::string first = track.Path();
  ASSERT_TRUE(std::filesystem::exists(first));
  ASSERT_TRUE(track.Create());
  EXPECT_NE(track.Path(), first);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(track.Path()));
  // Once deleted, a new Create has nothing left to remove.
  tracks_test::DebugCapture capture;
  track.CloseAndDelete();
  ASSERT_TRUE(track.Create());
  EXPECT_EQ(capture.Text(), "");
  track.CloseAndDelete();
}

TEST(FileStream, WithoutAFileEveryOperationFails) {
  CUtlFileStream stream;
  EXPECT_FALSE(stream.IsOpen());
  uint8_t byte = 0;
  // A failed read still sets its count: the 7 put in here has to come back as 0.
  uint64_t got = 7;
  EXPECT_FALSE(stream.Read(&byte, 1, &got));
  EXPECT_EQ(got, 0u);
  EXPECT_FALSE(stream.Write(&byte, 1));
  EXPECT_FALSE(stream.Seek(0));
  // The standard input (descriptor 0) is no file of this stream.
  uint64_t length = 0;
  EXPECT_FALSE(stream.GetLength(&length));
}

TEST(FileStream, MissingFileIsRefused) {
  DebugCapture capture;
  CUtlFileStream stream;
  EXPECT_FALSE(stream.OpenForReading("/nonexistent-folder/HLX0.tmp"));
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_NE(capture.Text().find("Open Error \n"), std::string::npos);
}

TEST(FileStream, FullDeviceFailsTheWriteWithItsErrorNumber) {
  // Writes to this Linux device fail with ENOSPC, number 28, so a full drive can be tested without
  // filling one.
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  CUtlFileStream stream;
  ASSERT_TRUE(stream.OpenForWriting("/dev/full"));
  DebugCapture capture;
  std::vector<uint8_t> bytes(4096, 1);
  EXPECT_FALSE(stream.Write(bytes.data(), bytes.size()));
  EXPECT_NE(capture.Text().find("FileStream _write errno(28).\n"), std::string::npos) << capture.Text();
}

TEST(TemporaryFile, DeletingAMissingFilePrintsTheError) {
  DebugCapture capture;
  DeleteTemporaryFile("/nonexistent-folder/HLX0.tmp");
  // 2 is ENOENT, the error number for a missing file.
  EXPECT_NE(capture.Text().find("DeleteFileW Error : 2 \n"), std::string::npos) << capture.Text();
}

TEST(DataBlock, AppendingNothingToAnEmptyBlockAllocatesNothing) {
  CDataBlock block;
  EXPECT_TRUE(block.Append(nullptr, 0));
  EXPECT_EQ(block.Data(), nullptr);
  EXPECT_EQ(block.Capacity(), 0u);
  EXPECT_EQ(block.Size(), 0u);
}

TEST(DataBlock, AssignGrowsToExactlyWhatIsNeeded) {
  CDataBlock block(1);
  EXPECT_EQ(block.Capacity(), 1u);
  // Two bytes do not fit the capacity of 1 and the requested minimum is 0, so the buffer becomes
  // exactly 2 bytes.
  ASSERT_TRUE(block.Assign("ab", 2, 0));
  EXPECT_EQ(block.Capacity(), 2u);
  EXPECT_EQ(block.Size(), 2u);
  EXPECT_EQ(0, std::memcmp(block.Data(), "ab", 2));

  // The minimum capacity wins when it is larger; a smaller content keeps the buffer.
  ASSERT_TRUE(block.Assign("xyz", 3, 16));
  EXPECT_EQ(block.Capacity(), 16u);
  const uint8_t* kept = block.Data();
  ASSERT_TRUE(block.Assign("q", 1, 4));
  EXPECT_EQ(block.Data(), kept);
  EXPECT_EQ(block.Size(), 1u);
  EXPECT_EQ(block.Capacity(), 16u);
}

TEST(DataBlock, AppendKeepsTheContentAndGrowsToTheNewSize) {
  CDataBlock block(4);
  ASSERT_TRUE(block.Append("abc", 3));
  EXPECT_EQ(block.Capacity(), 4u);
  // 3 bytes held and 4 new ones make 7, more than the capacity of 4; the block grows to exactly 7
  // and has to carry the first three over.
  ASSERT_TRUE(block.Append("defg", 4));
  EXPECT_EQ(block.Capacity(), 7u);
  EXPECT_EQ(block.Size(), 7u);
  EXPECT_EQ(0, std::memcmp(block.Data(), "abcdefg", 7));
}

}  // namespace
