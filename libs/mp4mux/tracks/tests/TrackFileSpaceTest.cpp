// A track file that cannot be written for lack of space tells the process
// so, with the file system it happened on; any other write error does not.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "libs/mp4mux/tracks/HLXTrackFiles.h"
#include "libs/mp4mux/tracks/tests/TrackTestSupport.h"
#include "platform/fs/FileDescriptor.h"

namespace {

struct SpaceCase {
  const char* name;
  int error;
  bool full;  // the failure counts as a full drive
};

class TrackFileSpace : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(TrackFileSpace, AFailedWriteIsAFullDriveOnlyForLackOfSpace) {
  const SpaceCase& c = GetParam();
  tracks_test::TempDir folder;
  const std::string root = folder.File(".");
  CUtlFileStream stream;
  ASSERT_TRUE(stream.OpenForWriting(folder.File("track.tmp")));
  const std::vector<unsigned char> bytes(4096, 0x5A);
  const std::uint64_t mark = hlx::fs::SpaceFailureMark();
  {
    hlx::fs::WriteFault fault(c.error, 1000);
    EXPECT_FALSE(stream.Write(bytes.data(), bytes.size()));
  }
  EXPECT_EQ(hlx::fs::RanOutOfSpaceSince(mark, root), c.full);
  // Later marks see nothing of it, and writes go through again.
  EXPECT_FALSE(hlx::fs::RanOutOfSpaceSince(hlx::fs::SpaceFailureMark(), root));
  EXPECT_TRUE(stream.Write(bytes.data(), bytes.size()));
  EXPECT_TRUE(stream.Close());
}

INSTANTIATE_TEST_SUITE_P(Errors, TrackFileSpace,
                         ::testing::Values(SpaceCase{"NoSpace", ENOSPC, true}, SpaceCase{"OverQuota", EDQUOT, true},
                                           SpaceCase{"InputOutput", EIO, false},
                                           SpaceCase{"BadDescriptor", EBADF, false}),
                         [](const ::testing::TestParamInfo<SpaceCase>& info) { return info.param.name; });

TEST(TrackFileSpaceDrive, AFullDriveIsTheDriveOfTheFailedFile) {
  tracks_test::TempDir folder;
  const std::string root = folder.File(".");
  CUtlFileStream stream;
  ASSERT_TRUE(stream.OpenForWriting(folder.File("track.tmp")));
  const std::uint64_t mark = hlx::fs::SpaceFailureMark();
  {
    hlx::fs::WriteFault fault(ENOSPC, 0);
    const char byte = 1;
    EXPECT_FALSE(stream.Write(&byte, 1));
  }
  EXPECT_TRUE(hlx::fs::RanOutOfSpaceSince(mark, root));
  // /proc is never the drive of a temporary folder.
  EXPECT_FALSE(hlx::fs::RanOutOfSpaceSince(mark, "/proc"));
  EXPECT_FALSE(hlx::fs::RanOutOfSpaceSince(mark, folder.File("no such folder")));
}

}  // namespace
