/*
 * Checks how Linux mount tables are turned into drives, first on a fixed text and then on the
 * running machine. The text goes through ParseMountInfo, and the resulting list feeds both the
 * field checks and the path lookups of FindMountOf. ClassifyMount is checked apart from it, on
 * mounts filled in by hand with just a type and a mount point. DriveOfPath alone reads the real
 * system, so its tests assert only what holds on any machine.
 */
#include "platform/fs/Drives.h"

#include <gtest/gtest.h>

#include "platform/fs/tests/TempFolder.h"
#include "tests/support/gtest/CaseName.h"

using namespace hlx::fs;

namespace {

// The order and number of lines matter: tests index the parsed list and count it. The first four
// lines carry zero, one, two and zero optional fields before the lone "-", so the type and source
// can't be read at a fixed column.
constexpr const char* kMountInfo =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 27 8:17 / /media/user/EOS\\040CARD rw,nosuid shared:5 master:2 - exfat /dev/sdb1 rw\n"
    "41 27 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
    "42 27 0:51 / /mnt/share2 rw - cifs //host/share rw\n"
    "43 27 11:0 / /mnt/disc ro - iso9660 /dev/sr0 ro\n"
    "garbage line without fields\n"
    "44 27 x:y / /bad rw - ext4 /dev/x rw\n"
    "45 27 0:52 / /mnt/share rw - fuse.sshfs me@host: rw\n";

TEST(MountInfo, ParsesFieldsDecodesEscapesAndSkipsMalformedLines) {
  const auto mounts = ParseMountInfo(kMountInfo);
  // Nine lines go in; the one without fields and the one whose device is "x:y" drop out, leaving
  // seven. Index 2 is therefore still the exfat card.
  ASSERT_EQ(mounts.size(), 7u);
  EXPECT_EQ(mounts[1].mountPoint, "/");
  EXPECT_EQ(mounts[1].fsType, "ext4");
  EXPECT_EQ(mounts[1].major, 254u);
  // The table writes a space in a mount point as the octal escape \040, so the parsed path must
  // hold a real space again.
  EXPECT_EQ(mounts[2].mountPoint, "/media/user/EOS CARD");
  EXPECT_EQ(mounts[2].source, "/dev/sdb1");
  EXPECT_EQ(mounts[2].fsType, "exfat");
  EXPECT_EQ(mounts[2].minor, 17u);
  EXPECT_EQ(mounts[3].source, "server:/export");
}

struct ClassifyCase {
  const char* fsType;
  const char* mountPoint;
  bool removableDevice;
  DriveType expected;
};

class ClassifyTable : public ::testing::TestWithParam<ClassifyCase> {};

// The rows fix which rule wins. A network type stays Remote even under /media, a disc type stays
// CdRom even on a removable device, and "/mediastore" shows that the /media prefix counts only as
// a whole path component.
TEST_P(ClassifyTable, GivesTheDriveType) {
  Mount m;
  m.fsType = GetParam().fsType;
  m.mountPoint = GetParam().mountPoint;
  EXPECT_EQ(ClassifyMount(m, GetParam().removableDevice), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyTable,
    ::testing::Values(ClassifyCase{"ext4", "/", false, DriveType::Fixed},
                      ClassifyCase{"ext4", "/home", true, DriveType::Removable},
                      ClassifyCase{"vfat", "/media/user/CARD", false, DriveType::Removable},
                      ClassifyCase{"exfat", "/run/media/user/CARD", false, DriveType::Removable},
                      ClassifyCase{"ext4", "/mediastore", false, DriveType::Fixed},
                      ClassifyCase{"nfs", "/mnt/a", false, DriveType::Remote},
                      ClassifyCase{"nfs4", "/mnt/a", false, DriveType::Remote},
                      ClassifyCase{"cifs", "/mnt/a", false, DriveType::Remote},
                      ClassifyCase{"smb3", "/mnt/a", false, DriveType::Remote},
                      ClassifyCase{"fuse.sshfs", "/media/user/x", false, DriveType::Remote},
                      ClassifyCase{"iso9660", "/media/cd", true, DriveType::CdRom},
                      ClassifyCase{"udf", "/mnt/bd", false, DriveType::CdRom},
                      ClassifyCase{"tmpfs", "/dev/shm", false, DriveType::Fixed}),
    [](const auto& info) {
      // gtest needs test names that are unique within the suite and made of letters, digits and
      // underscores, hence the cleaning of the type and path.
      return hlx::testsupport::CaseNamePart(info.param.fsType) + "_on" + hlx::testsupport::CaseNamePart(info.param.mountPoint) +
             (info.param.removableDevice ? "_removable" : "");
    });

struct FindCase {
  const char* path;
  const char* mountPoint;  // nullptr: none
  const char* fsType;
};

class FindMountTable : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindMountTable, TakesTheLongestVisibleMount) {
  const auto found = FindMountOf(ParseMountInfo(kMountInfo), GetParam().path);
  if (GetParam().mountPoint == nullptr) {
    EXPECT_FALSE(found.has_value());
    // Leaves before the comparisons, because such a row holds null strings.
    return;
  }
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->mountPoint, GetParam().mountPoint);
  EXPECT_EQ(found->fsType, GetParam().fsType);
}

// "/media/user/EOS CARDS" falls back to "/", since a mount must match up to a component boundary
// and not just as a text prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindMountTable,
    ::testing::Values(FindCase{"/", "/", "ext4"}, FindCase{"/home/user/a.mp4", "/", "ext4"},
                      FindCase{"/media/user/EOS CARD/DCIM/100", "/media/user/EOS CARD", "exfat"},
                      FindCase{"/media/user/EOS CARDS", "/", "ext4"},
                      // the sshfs mount was stacked later on the same point
                      FindCase{"/mnt/share/x", "/mnt/share", "fuse.sshfs"},
                      FindCase{"/mnt/share2", "/mnt/share2", "cifs"}, FindCase{"relative/path", nullptr, nullptr}),
    [](const auto& info) { return hlx::testsupport::CaseNamePart(info.param.path); });

TEST(DriveOfPath, AnswersForExistingAndMissingPathsOnThisMachine) {
  test_support::TempFolder temp;
  const auto drive = DriveOfPath(temp.path());
  ASSERT_TRUE(drive.has_value());
  EXPECT_FALSE(drive->root.empty());
  EXPECT_EQ(drive->root.front(), '/');
  EXPECT_NE(drive->type, DriveType::Unknown);
  // A path that doesn't exist yet is answered with the drive of the folders above it; only the
  // empty path has no answer.
  const auto missing = DriveOfPath(temp / "no/such/folder");
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->root, drive->root);
  EXPECT_FALSE(DriveOfPath("").has_value());
}

TEST(DriveOfPath, TheRootIsItsOwnDrive) {
  const auto drive = DriveOfPath("/");
  ASSERT_TRUE(drive.has_value());
  EXPECT_EQ(drive->root, "/");
}

}  // namespace
