// The end of the session (SIGTERM at log-out) with the wired program in
// this process: nothing waits for a person, the settings are saved and the
// program ends within the close bound, also
//  - with the selected clip's side-car unwritable (a read-only card, a
//    read-only bind mount here; skipped with a message where mounting is
//    not allowed) and one setting changed: the side-car message goes to the
//    debug trace instead of a dialog;
//  - with a FIFO under a clip's thumbnail file name beside the clip: the
//    scan lists the clips and the thumbnail thread ends with the program
//    (let go of here as the process's end does).
// One case a process (ctest runs each with its filter): the signal
// handling is installed once per process.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/clips/VRThumbnailThread.h"
#include "app/shell/frame/VRSessionEndSignals.h"
#include "app/shell/tests/e2e/WiredProgram.h"
#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

namespace hlx::e2e::wired {
namespace {

// The close bound the program runs with.
constexpr int kCloseBoundMs = 10000;

class SessionEnd : public WiredProgram {
 protected:
  void TearDown() override {
    WiredProgram::TearDown();
    hlx::debug::SetCapture({});  // the program's end still traces
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
      if (::umount2(it->c_str(), MNT_DETACH) != 0) ADD_FAILURE() << "could not unmount " << *it;
    mounts_.clear();
  }

  // A read-only view of the folder at the same place; false when mounting
  // is not allowed here.
  bool MakeReadOnly(const fs::path& folder) {
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounts_.push_back(folder.string());
    return ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

  static hlx::testmovies::ClipShape Usable() {
    return hlx::e2e::ImagedClipShape();
  }

  // Answers a message dialog that is still open after the close bound, as
  // a person would, so that a close that waits for one fails the case
  // instead of hanging it.
  void AnswerLateMessages() {
    auto* watchdog = new QTimer(qApp);
    watchdog->setInterval(100);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(watchdog, &QTimer::timeout, [this, started] {
      if (started->elapsed() < kCloseBoundMs) return;
      if (auto* message = FindTopLevel<VRMessageDialog>()) {
        waitedForAPerson_ = true;
        QTest::mouseClick(message->Button(VRMessageDialog::kFirstButton), Qt::LeftButton);
      }
    });
    watchdog->start();
  }

  fs::path SettingsFile() const { return kRoot / "config" / "Tovin_Inc_IC" / "registry"; }

  // The debug trace from the session's end on.
  void CaptureTrace() {
    hlx::debug::SetCapture([this](std::string_view text) {
      std::lock_guard<std::mutex> hold(traceLock_);
      trace_.emplace_back(text);
    });
  }
  bool Traced(const std::string& text) {
    std::lock_guard<std::mutex> hold(traceLock_);
    return std::any_of(trace_.begin(), trace_.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  std::vector<std::string> mounts_;
  bool waitedForAPerson_ = false;
  std::mutex traceLock_;
  std::vector<std::string> trace_;
};

TEST_F(SessionEnd, AnUnwritableSideCarWithAChangedSettingNeitherHoldsTheEndNorLosesTheSettings) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  std::string error;
  const fs::path card = FolderWith("session-end-card", Usable(), "A001.MP4", &error);
  ASSERT_FALSE(card.empty()) << error;
  Start(card);
  ASSERT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 1; }, 20s));
  ASSERT_NO_FATAL_FAILURE(ClickTheFirstClipAndWaitForIt());
  ASSERT_TRUE(fs::exists(card / "A001.MP4.XML"));

  // One setting changed: "3D theater".
  QWidget* theater = SettingsContent()->Control(1042);
  ASSERT_NE(theater, nullptr);
  ASSERT_TRUE(WaitFor([&] { return theater->isEnabled(); }, 5s)) << "the output format stays disabled";
  QTest::mouseClick(theater, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return App().settingModel->FormatOutput; }, 3s));
  Pause(300ms);
  Shot("session-end-1-setting-changed");
  // The card is locked now: the change can no longer reach its side-car.
  if (!MakeReadOnly(card)) GTEST_SKIP() << "a read-only bind mount is not allowed here";

  CaptureTrace();
  std::error_code ignored;
  fs::remove(SettingsFile(), ignored);  // written again by the close
  VRCloseOnSessionEndSignals(kCloseBoundMs);
  AnswerLateMessages();
  QElapsedTimer ending;
  ending.start();
  ::kill(::getpid(), SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return !program_->Frame()->isVisible(); }, 30s)) << "the program did not close";
  EXPECT_LT(ending.elapsed(), kCloseBoundMs);
  EXPECT_FALSE(waitedForAPerson_) << "a message waited for a person at the session's end";

  // The settings are saved; the message that could not be shown is in the trace.
  std::ifstream settings(SettingsFile());
  const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\"MainWindowPos\"=hex:"), std::string::npos) << text;
  const std::string message = hlx::text::Utf16ToUtf8(MessageText(3));
  ASSERT_FALSE(message.empty());
  EXPECT_TRUE(Traced(message)) << "message 3 is not in the trace";
}

TEST_F(SessionEnd, AFifoNamedLikeAThumbnailFileHoldsNeitherTheScanNorTheEnd) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  std::string error;
  const fs::path folder = FolderWith("session-end-fifo", Usable(), "A001.MP4", &error);
  ASSERT_FALSE(folder.empty()) << error;
  fs::copy_file(folder / "A001.MP4", folder / "A002.MP4", fs::copy_options::overwrite_existing);
  std::error_code ignored;
  fs::remove(folder / "A001.MP4.THM", ignored);
  ASSERT_EQ(::mkfifo((folder / "A001.MP4.THM").c_str(), 0600), 0);
  // Lets a reader still waiting in its open go on once the case has failed
  // (after the close bound), so that the process ends.
  std::atomic<bool> done{false};
  std::thread releaser([&] {
    const auto until = std::chrono::steady_clock::now() + 40s;
    while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    // Opened both ways: a reader waits for a writer, a writer for a reader.
    while (!done) {
      for (const int mode : {O_WRONLY, O_RDONLY}) {
        const int fd = ::open((folder / "A001.MP4.THM").c_str(), mode | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
      std::this_thread::sleep_for(20ms);
    }
  });
  QElapsedTimer running;
  running.start();
  Start(folder);
  EXPECT_TRUE(WaitFor([&] { return App().categorizeListModel->listMP4.size() == 2; }, 20s)) << "the scan did not list both";
  Pause(2s);  // the thumbnail thread at work
  Shot("session-end-2-fifo-thumbnail");
  VRCloseOnSessionEndSignals(kCloseBoundMs);
  AnswerLateMessages();
  QElapsedTimer ending;
  ending.start();
  ::kill(::getpid(), SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return !program_->Frame()->isVisible(); }, 30s)) << "the program did not close";
  // The program's end, then the process's: the process-wide thumbnail
  // thread is let go of and joined.
  program_.reset();
  VRThumbnailThread::ReleaseInstance();
  EXPECT_LT(ending.elapsed(), kCloseBoundMs);
  EXPECT_LT(running.elapsed(), 40000) << "something waited on the FIFO until it was released";
  EXPECT_FALSE(waitedForAPerson_);
  struct stat st {};
  EXPECT_EQ(::lstat((folder / "A001.MP4.THM").c_str(), &st), 0);
  done = true;
  releaser.join();
}

}  // namespace
}  // namespace hlx::e2e::wired

int main(int argc, char** argv) {
  using hlx::e2e::wired::kRoot;
  hlx::e2e::UsePrivateHome(kRoot);
  return hlx::e2e::RunTestsWithApplication(argc, argv);
}
