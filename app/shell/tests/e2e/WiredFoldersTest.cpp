// Folders that are not the easy case, driven through the real windows:
//  - a write-protected card: no side-car can be made beside its clip, yet the
//    clip is exported with its settings as the program holds them;
//  - an export drive that fills up while the export runs: the export ends
//    with the free-space message, not with an unreadable clip;
//  - a clip copied into the open folder slowly: it is listed once the copy
//    has ended, and no "not supported" message comes for it meanwhile.
// The first two need a small file system of their own (a read-only bind
// mount, a tmpfs of a few megabytes); where mounting is not allowed they
// are skipped with a message. The mounts are made in a mount namespace of
// this process alone, taken before any thread starts: they end with the
// process however it ends, and the tear-down undoes them before that.
#include <sched.h>
#include <sys/mount.h>

#include "app/shell/tests/e2e/WiredProgram.h"

namespace hlx::e2e::wired {
namespace {

// Taken while the process is still one thread (before main), so that
// every thread the program starts sees the test's mounts and nothing
// outside the process ever does.
const bool kPrivateMounts = [] {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

class WiredFolders : public WiredProgram {
 protected:
  void TearDown() override {
    WiredProgram::TearDown();
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
      if (::umount2(it->c_str(), MNT_DETACH) != 0) ADD_FAILURE() << "could not unmount " << *it;
    mounts_.clear();
  }

  // A read-only view of the folder at the same place; false when mounting
  // is not allowed here.
  bool MakeReadOnly(const fs::path& folder) {
    if (!kPrivateMounts) return false;
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounts_.push_back(folder.string());
    return ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // A tmpfs of `bytes` at the folder; false when mounting is not allowed.
  bool MakeSmallDrive(const fs::path& folder, std::uint64_t bytes) {
    fs::create_directories(folder);
    if (!kPrivateMounts) return false;
    const std::string size = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0) return false;
    mounts_.push_back(folder.string());
    return true;
  }

  static hlx::testmovies::ClipShape Usable(int frames = 6) {
    return hlx::e2e::ImagedClipShape(frames);
  }

  // Starts the program on the folder and selects its first clip once it
  // is listed and loaded.
  void StartAndOpenTheClip(const fs::path& folder) {
    Start(folder);
    ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 20s));
    ASSERT_NO_FATAL_FAILURE(ClickTheFirstClipAndWaitForIt());
  }

  std::vector<std::string> mounts_;
};

TEST_F(WiredFolders, AClipOnAWriteProtectedCardIsExportedWithTheSettingsItHolds) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  std::string error;
  const fs::path card = FolderWith("write-protected", Usable(), "A001.MP4", &error);
  ASSERT_FALSE(card.empty()) << error;
  std::error_code ec;
  fs::remove(card / "A001.MP4.XML", ec);
  if (!MakeReadOnly(card)) GTEST_SKIP() << "a read-only bind mount is not allowed here";
  const fs::path output = kRoot / "write-protected-output";
  fs::remove_all(output, ec);
  fs::create_directories(output);

  // The card's messages (its side-cars cannot be written) are shot and
  // answered as they come.
  QTimer::singleShot(0, [this] { WatchMessages("folders-1a-write-protected-message", true); });
  StartAndOpenTheClip(card);
  ASSERT_FALSE(fs::exists(card / "A001.MP4.XML"));
  Pause(500ms);
  Shot("folders-1b-write-protected-listed");

  const auto run = ExportThroughTheDialog(output, {}, 120s, "folders-1c-write-protected-exported");
  ASSERT_TRUE(run->ended);
  // The card's messages and the export's end come one after the other;
  // either watcher may be the one that answers a message.
  std::vector<std::u16string> texts = messages_;
  texts.insert(texts.end(), run->finalTexts.begin(), run->finalTexts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), MessageText(21)), texts.end()) << "the export did not finish";
  for (const std::u16string& text : texts) EXPECT_NE(text, LoadResString(9077)) << "the export was refused";
  const auto files = ProbedFrames(output);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files.front().second, 6) << files.front().first;
  EXPECT_FALSE(fs::exists(card / "A001.MP4.XML"));
}

TEST_F(WiredFolders, AnExportDriveThatFillsUpDuringTheExportIsToldAsFull) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  std::string error;
  const fs::path folder = FolderWith("fills-up", Usable(30), "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;
  const fs::path output = kRoot / "fills-up-output";
  if (!MakeSmallDrive(output, 64ull << 20)) GTEST_SKIP() << "mounting a tmpfs is not allowed here";

  StartAndOpenTheClip(folder);
  // Once the export runs, another program takes the drive's space.
  bool filled = false;
  const auto run = ExportThroughTheDialog(output, [&](VR_ProgressDiaglog& progress) {
    if (filled) return;
    filled = true;
    bool ok = false;
    Shell("dd if=/dev/zero of='" + (output / "other-program.bin").string() + "' bs=1M 2>/dev/null", &ok);
    progress.repaint();
    Shot("folders-2a-drive-filled-during-export");
  }, 120s, "folders-2b-drive-full-message");
  ASSERT_TRUE(run->ended);
  EXPECT_TRUE(filled) << "the export never showed its progress";
  ASSERT_EQ(run->finalTexts.size(), 1u);
  EXPECT_EQ(run->finalTexts.front(), MessageText(16));
  // Nothing unfinished is left under an export's name.
  for (const auto& entry : fs::directory_iterator(output))
    EXPECT_EQ(entry.path().filename(), "other-program.bin") << entry.path();
}

TEST_F(WiredFolders, AClipCopiedInSlowlyIsListedOnceTheCopyEnds) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  std::string error;
  const fs::path folder = FolderWith("copied-in", Usable(), "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;
  const std::string source = hlx::testmovies::MakeClip(Usable(90), &error);
  ASSERT_FALSE(source.empty()) << error;
  std::ifstream in(source, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 20u);

  QTimer::singleShot(0, [this] { WatchMessages("folders-3x-unexpected-message"); });
  Start(folder);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 20s));
  // A card reader's pace: the file grows for three seconds.
  {
    std::ofstream copy(folder / "B001.MP4", std::ios::binary);
    const std::size_t piece = bytes.size() / 30 + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      copy.write(bytes.data() + at, static_cast<std::streamsize>(std::min(piece, bytes.size() - at)));
      copy.flush();
      Pause(100ms);
      if (at == 15 * piece) Shot("folders-3a-while-copying");
      EXPECT_EQ(App().categorizeListModel->listMP4.size(), 1u) << "listed while still being copied";
    }
  }
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 2; }, 10s))
      << "the copied clip was never listed";
  EXPECT_EQ(App().categorizeListModel->listMP4[1].fileName, u"B001.MP4");
  Pause(800ms);
  Shot("folders-3b-listed-after-the-copy");
  EXPECT_TRUE(messages_.empty()) << "a message came for the copied clip";
}

}  // namespace
}  // namespace hlx::e2e::wired
