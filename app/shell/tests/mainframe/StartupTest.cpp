// The application object's start-up: the command line, the saved settings
// reaching the models, the GPU menu entry, and the single-instance guard
// (a second program raising the first one, which runs in this process).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/shell/program/CHalvista.h"
#include "app/shell/models/HeaderModel.h"
#include "app/shell/program/VRSingleInstance.h"
#include "app/shell/tests/mainframe/MainFrameFixture.h"
#include "platform/registry/Registry.h"

using namespace mainframe_test;
using hlx::registry::Hive;

namespace {

class Startup : public ::testing::Test {
 protected:
  // The configuration variable is set before any test writes a setting, so what a test stores
  // lands below the temporary folder, where a child given the same path reads it. The runtime
  // folders are created first and then narrowed to 0700, because the mode from creation depends on
  // the umask.
  Startup() {
    GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
    ::setenv("HALVISTA_CONFIG_HOME", (root.path() / "config").c_str(), 1);
    std::filesystem::create_directories(root.path() / "runtime" / "halvista");
    ::chmod((root.path() / "runtime").c_str(), 0700);
    ::chmod((root.path() / "runtime" / "halvista").c_str(), 0700);
    // Only the folders exist for the command line cases. Clips such as clips/ok.MP4 are never
    // created, since readMainProperty answers from the name alone.
    std::filesystem::create_directories(root.path() / "clips");
    std::filesystem::create_directories(root.path() / "saved");
    poster = std::make_shared<hlx::ui::Poster>();
    hlx::ui::SetMessagePoster(poster);
  }
  ~Startup() override {
    // Messages still waiting are delivered while the poster is installed and the members are
    // alive. Members are destroyed only after this body, so the global poster is taken back before
    // the fixture's own pointer goes.
    Deliver();
    hlx::ui::SetMessagePoster(nullptr);
    ::unsetenv("HALVISTA_CONFIG_HOME");
  }

  // Each call builds fresh options whose lambdas capture the fixture by pointer. A program made
  // from them must therefore not outlive the test.
  CHalvistaOptions Options() {
    CHalvistaOptions options;
    options.instanceFolder = (root.path() / "runtime" / "halvista").string();
    options.runBindings = false;
    // The frame stays hidden after InitInstance, which lets the raise test tell that it was the
    // second program that made it visible.
    options.showWindow = false;
    options.raiseRetryDelayMs = 10;
    options.audioOutputAvailable = [this] { return audio; };
    options.readMainProperty = [](const std::u16string& path, MediaFileInfo& record) {
      // File names with "ok" are supported clips; "2d" marks the 2D lens.
      // Only the name counts: the temporary folder's random name may hold
      // either.
      const std::u16string name = path.substr(path.find_last_of(u'/') + 1);
      // For "/tmp/x/clips/ok2d.krx" the name is "ok2d.krx", giving a supported clip of category 3.
      // "bad.MP4" has neither mark, giving an unsupported one of category 1. A path without a
      // slash is used whole, because npos + 1 wraps to 0.
      record.isSupported = name.find(u"ok") != std::u16string::npos;
      record.clipCategory = name.find(u"2d") != std::u16string::npos ? 3 : 1;
    };
    options.neighbours = [this](hlx::ui::WindowId) {
      VRAppControlNeighbours neighbours;
      neighbours.makeClipList = [this](VRAppControl&) { return std::make_shared<RecordingClipList>(log); };
      // The probe is filled from the fields instead of the machine's hardware, so the results do
      // not depend on the GPU of the computer running the tests.
      neighbours.makeProcessorCapability = [this] {
        auto probe = std::make_unique<VRProcessorCapability>();
        probe->deviceMemory = gpuMemory;
        probe->mode = gpuMode;
        std::snprintf(probe->deviceName, sizeof probe->deviceName, "Test GPU");
        return probe;
      };
      return neighbours;
    };
    options.frameServices.showMessage = [this](int number) {
      // The number is recorded and the call returns at once, so no message box waits for a click.
      log.messages.push_back(number);
      return 0;
    };
    options.frameServices.desktops = [] { return std::vector<QRect>{QRect(0, 0, 1920, 1080)}; };
    return options;
  }

  // The argument must be relative: joining an absolute path would replace the root and leave the
  // temporary folder.
  std::string Path(const char* relative) const { return (root.path() / relative).string(); }

  // Declared first and so destroyed last, after the poster and the log.
  TempFolder root;
  std::shared_ptr<hlx::ui::Poster> poster;
  FrameLog log;
  bool audio = true;
  std::uint64_t gpuMemory = 0;
  std::int32_t gpuMode = 1;
};

}  // namespace

TEST_F(Startup, TheCommandLineChoosesWhatOpens) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;  // relative to the test's folder
    std::vector<std::string> opened;     // folders handed to the clip list
    std::int32_t mode;
    bool twoD;
  };
  const Case cases[] = {
      {"no argument", {}, {"saved"}, kVRVideoMode, false},
      {"a folder", {"clips"}, {"clips"}, kVRVideoMode, false},
      {"an MP4", {"clips/ok.MP4"}, {"clips"}, kVRVideoMode, false},
      {"a KRX of the 2D lens", {"clips/ok2d.krx"}, {"clips"}, kVRVideoMode, true},
      {"a JPEG", {"clips/ok.jpeg"}, {"clips"}, kVRImageMode, false},
      {"an unsupported MP4", {"clips/bad.MP4"}, {"saved"}, kVRVideoMode, false},
      {"another file", {"clips/ok.MOV"}, {"saved"}, kVRVideoMode, false},
      {"two folders", {"clips", "saved"}, {"saved"}, kVRVideoMode, false},
  };
  ASSERT_TRUE(hlx::registry::SetString(Hive::CurrentUser, VRRegistry::kUserKey, "WorkingFolderPath",
                                       U16(Path("saved"))));
  for (const Case& c : cases) {
    // The log is assigned in place rather than replaced, because the clip lists are built on this
    // very object. Each program is destroyed at the end of its round, before the next one claims
    // the same lock.
    log = FrameLog();
    std::vector<std::u16string> arguments;
    for (const std::string& a : c.arguments) arguments.push_back(U16(Path(a.c_str())));
    CHalvista program(Options());
    ASSERT_TRUE(program.InitInstance(arguments)) << c.name;
    std::vector<std::string> opened;
    for (const std::u16string& folder : log.folders) opened.push_back(U8(folder));
    std::vector<std::string> expected;
    for (const std::string& e : c.opened) expected.push_back(Path(e.c_str()));
    // Whole lists are compared, so a folder opened twice, or the saved folder opened before the
    // requested one, fails as well.
    EXPECT_EQ(opened, expected) << c.name;
    EXPECT_EQ(program.Model()->CurrentMode, c.mode) << c.name;
    EXPECT_EQ(program.Model()->categorizeListModel->Is2DFormat, c.twoD) << c.name;
  }
}

TEST_F(Startup, WithoutSettingsTheWindowHasItsPlainTitleAndFirstSize) {
  CHalvista program(Options());
  ASSERT_TRUE(program.InitInstance({}));
  // No working folder is saved here, so the clip list is handed nothing, unlike the "no argument"
  // case above.
  EXPECT_TRUE(log.folders.empty());
  EXPECT_EQ(program.Frame()->windowTitle(), QString::fromStdU16String(LoadResString(9051)));
  // On the one 1920 by 1080 desktop this is x 441 and y 200; the odd 401 rows left over are halved
  // downwards.
  EXPECT_EQ(program.Frame()->geometry(), QRect((1920 - 1038) / 2, (1080 - 679) / 2, 1038, 679));
  // Without a usable GPU the CPU is chosen, whatever the default says.
  EXPECT_EQ(program.Model()->menuModel->processor, 0);
}

TEST_F(Startup, SavedSettingsReachTheModels) {
  // ASSERT_TRUE returns from the lambda only. A failed write marks the test as failed, but the
  // lines after the call still run.
  auto dword = [](const char* name, std::uint32_t value) {
    ASSERT_TRUE(hlx::registry::SetDword(Hive::CurrentUser, VRRegistry::kUserKey, name, value));
  };
  dword("LUTState", 1);
  dword("RATIO", 2);
  dword("ListViewMode", 1);
  dword("Mode2D", 1);
  dword("WorkingMode", 1);
  dword("EquirectangularConversion", 0);
  dword("QuickDevelopment", 1);
  dword("Processor", 1);
  // The saved Processor value of 1 survives only with this mode. With the fixture's default mode
  // of 1 the processor ends as 0, as the test before shows.
  gpuMode = 2;  // the probe found a device
  // This does not come from the settings: DeviceAudioValid follows the answer of
  // audioOutputAvailable.
  audio = false;
  CHalvista program(Options());
  ASSERT_TRUE(program.InitInstance({}));
  AppModel& model = *program.Model();
  EXPECT_EQ(model.viewModel->LUTState, 1);
  // The one saved RATIO value has to reach two models, the view's mode and the settings pane's
  // copy of it.
  EXPECT_EQ(model.viewModel->ResizeMode, 2);
  EXPECT_EQ(model.settingModel->resizeModeCopy, 2);
  EXPECT_EQ(model.categorizeListModel->CategoryViewMode, 1);
  EXPECT_TRUE(model.categorizeListModel->Is2DFormat);
  EXPECT_EQ(model.CurrentMode, kVRImageMode);
  EXPECT_FALSE(model.settingModel->Equirectangle);
  EXPECT_TRUE(model.settingModel->QuickDevelopment);
  EXPECT_EQ(model.menuModel->processor, 1);
  EXPECT_FALSE(model.viewModel->DeviceAudioValid);
  EXPECT_EQ(model.settingModel->SettingMode, 0);
}

TEST_F(Startup, TheGpuEntryNeedsFourDecimalGigabytes) {
  // The limit is inclusive and decimal. A limit of 4 GiB, 4'294'967'296 bytes, would wrongly
  // refuse the second case. gpuMode stays 1 throughout, so the entry depends on the memory and not
  // on the mode.
  const std::pair<std::uint64_t, bool> cases[] = {
      {3'999'999'999ull, false}, {4'000'000'000ull, true}, {12'000'000'000ull, true}, {0, false}};
  for (auto [memory, entry] : cases) {
    gpuMemory = memory;
    CHalvista program(Options());
    ASSERT_TRUE(program.InitInstance({}));
    QAction* gpu = program.Frame()->Action(kVRCmdGPU);
    EXPECT_EQ(gpu != nullptr, entry) << memory;
    // EXPECT_EQ does not stop the test, so the pointer is checked again before use.
    if (gpu) {
      EXPECT_EQ(gpu->text(), "Test GPU");
    }
  }
}

TEST_F(Startup, AHeldLockWithNobodyAnsweringShowsMessageZeroAndEnds) {
  // This guard takes the lock but never calls Listen, so the program's raise request finds nobody
  // and its start fails before a frame is made.
  VRSingleInstance other((root.path() / "runtime" / "halvista").string());
  ASSERT_EQ(other.Acquire(), VRSingleInstance::Claim::kFirst);
  CHalvista program(Options());
  EXPECT_FALSE(program.InitInstance({}));
  EXPECT_EQ(log.messages, std::vector<int>{kVRMsgAnotherInstance});
  EXPECT_EQ(program.Frame(), nullptr);
}

TEST_F(Startup, ALockThatCannotBeMadeLetsTheProgramRunUnguarded) {
  CHalvistaOptions options = Options();
  // The parent folders are missing too, so no lock file can be created there. Guard() still
  // returns an object, which reports that it holds nothing.
  options.instanceFolder = (root.path() / "no" / "such" / "folder").string();
  CHalvista program(std::move(options));
  EXPECT_TRUE(program.InitInstance({}));
  EXPECT_FALSE(program.Guard()->Holds());
}

TEST_F(Startup, TheLockGoesWhenTheFrameCloses) {
  CHalvista program(Options());
  ASSERT_TRUE(program.InitInstance({}));
  ASSERT_TRUE(program.Guard()->Holds());
  // Closing the frame must release the lock by itself: the program object is still alive when the
  // next guard claims it below.
  EXPECT_TRUE(program.Frame()->CloseFrame());
  EXPECT_FALSE(program.Guard()->Holds());
  VRSingleInstance next((root.path() / "runtime" / "halvista").string());
  EXPECT_EQ(next.Acquire(), VRSingleInstance::Claim::kFirst);
}

TEST_F(Startup, ASecondProgramRaisesTheFirstAndEndsWithoutAWindow) {
  CHalvista program(Options());
  ASSERT_TRUE(program.InitInstance({}));
  ASSERT_FALSE(program.Frame()->isVisible());

  QProcess second;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  // The child has to arrive at the same instance folder that Options() names, runtime/halvista, or
  // it would take a lock of its own and start as a first program.
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((root.path() / "runtime").string()));
  environment.insert("HALVISTA_CONFIG_HOME", QString::fromStdString((root.path() / "config").string()));
  environment.insert("HOME", QString::fromStdString(root.path().string()));
  second.setProcessEnvironment(environment);
  second.start(QString(HLX_BIN_DIR) + "/Halvista", {});
  ASSERT_TRUE(second.waitForStarted(5000));
  // The first program answers from this thread's event loop.
  QElapsedTimer timer;
  timer.start();
  // The two waits alternate in short slices. One long waitForFinished would keep this thread from
  // handling the raise request, and the child would wait for an answer that cannot come.
  while (second.state() != QProcess::NotRunning && timer.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    second.waitForFinished(10);
  }
  if (second.state() != QProcess::NotRunning) {
    second.kill();
    second.waitForFinished(2000);
    FAIL() << "the second program did not end";
  }
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  EXPECT_TRUE(program.Frame()->isVisible());
  EXPECT_TRUE(log.messages.empty());
}

// Runs build/bin/Halvista over the test's folders until it answers other
// programs (its window is up), then sends it `signal`; false when it did
// not come up or not end. `status` and `code` tell how it ended.
static bool RunProgramUntilSignal(const std::filesystem::path& root, int signal, QProcess::ExitStatus& status, int& code,
                           std::string& errors) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((root / "runtime").string()));
  environment.insert("HALVISTA_CONFIG_HOME", QString::fromStdString((root / "config").string()));
  environment.insert("HOME", QString::fromStdString(root.string()));
  environment.insert("XDG_CACHE_HOME", QString::fromStdString((root / "cache").string()));
  program.setProcessEnvironment(environment);
  program.start(QString(HLX_BIN_DIR) + "/Halvista", {});
  if (!program.waitForStarted(5000)) return false;
  const std::filesystem::path folder = root / "runtime" / "halvista";
  // A socket in the instance folder is the sign that the program answers. The error_code overload
  // turns a folder that does not exist yet into an empty listing instead of an exception. Any
  // socket counts, so no other listener may be active in the folder during the call.
  auto listening = [&] {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
      if (entry.is_socket(ignored)) return true;
    return false;
  };
  QElapsedTimer timer;
  timer.start();
  while (!listening() && program.state() == QProcess::Running && timer.elapsed() < 30000) program.waitForFinished(20);
  if (program.state() == QProcess::Running) ::kill(static_cast<pid_t>(program.processId()), signal);
  // The state is tested first because waitForFinished also returns false for a process that has
  // already ended.
  if (program.state() != QProcess::NotRunning && !program.waitForFinished(30000)) {
    program.kill();
    program.waitForFinished(2000);
    return false;
  }
  status = program.exitStatus();
  code = program.exitCode();
  errors = program.readAllStandardError().toStdString();
  return true;
}

// The program ended by the session (SIGTERM at log-out, SIGHUP) closes as
// File > Exit does: it ends normally and its settings are saved.
TEST_F(Startup, TheSessionsEndClosesTheProgramAsExitDoes) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // Without this the second round could find the settings file written by the first and pass
    // without a save of its own.
    std::filesystem::remove_all(root.path() / "config");
    // The starting values describe a failure, so results left unset cannot pass for a normal end.
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    std::string errors;
    ASSERT_TRUE(RunProgramUntilSignal(root.path(), signal, status, code, errors)) << errors;
    EXPECT_EQ(status, QProcess::NormalExit) << errors;
    EXPECT_EQ(code, 0);
    std::ifstream settings(root.path() / "config" / "Tovin_Inc_IC" / "registry");
    // The extra parentheses keep this from being read as a function declaration. A file that could
    // not be opened gives an empty text, which fails the search below.
    const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"MainWindowPos\"=hex:"), std::string::npos) << text;
  }
}

// A saved working folder holding a name that is not UTF-8 does not keep the
// program from starting.
TEST_F(Startup, ASavedFolderWithANameThatIsNotUtf8) {
  const std::filesystem::path saved = root.path() / "saved";
  // The byte E9 opens a three-byte sequence in UTF-8, and the dot after it cannot continue one, so
  // the name is invalid. Linux accepts it, as file names there are plain bytes.
  std::ofstream(saved / "caf\xe9.MP4") << "x";
  std::ofstream(saved / "good.MP4") << "x";
  ASSERT_TRUE(hlx::registry::SetString(Hive::CurrentUser, VRRegistry::kUserKey, "WorkingFolderPath",
                                       U16(saved.string())));
  QProcess::ExitStatus status = QProcess::CrashExit;
  int code = -1;
  std::string errors;
  ASSERT_TRUE(RunProgramUntilSignal(root.path(), SIGTERM, status, code, errors)) << errors;
  EXPECT_EQ(status, QProcess::NormalExit) << errors;
  EXPECT_EQ(code, 0) << errors;
}

// What ended runs left (their work folders in the runtime and the disk
// roots, a killed still save's hidden temporary in the export folder, a
// killed DPX export's working folder there and in a folder the settings do
// not name but the ended run noted, a killed settings save's temporary)
// goes when the program starts; the user's files and a running process's
// temporaries stay, and a program that finds another one running removes
// nothing.
TEST_F(Startup, TheProgramRemovesWhatEndedRunsLeftUnlessAnotherRuns) {
  namespace fs = std::filesystem;
  const fs::path exports = root.path() / "exports";
  const fs::path elsewhere = root.path() / "elsewhere";
  // Linux process numbers stay below 4'194'304, so this one can never belong to a live process.
  const std::string ended = "999999997";  // no such process
  const std::string running = std::to_string(::getpid());
  const fs::path endedRun = root.path() / "runtime" / "halvista" / (ended + "-1");
  // Each name carries the number of the process that made it, which is how a leftover is told from
  // a temporary still in use.
  const fs::path stale[] = {
      endedRun / "HLX" / "HLX00000001.tmp",
      root.path() / "cache" / "halvista" / "tmp" / (ended + "-1") / "HLX" / "HLX00000002.tmp",
      exports / (".STILL.JPG." + ended + "-0.tmp"),
      exports / (".CLIP0001." + ended + "-1.tmp") / "CLIP0001_00000000.DPX",
      elsewhere / (".CLIP0002." + ended + "-2.tmp") / "CLIP0002_00000000.DPX",
      elsewhere / (".CLIP0003.vr.MP4." + ended + "-3.tmp"),
      root.path() / "config" / "Tovin_Inc_IC" / (".registry." + ended + "-4.tmp"),
  };
  // These differ from the stale names in one respect each: a live process number, no process
  // number, or no leading dot.
  const fs::path kept[] = {
      exports / "STILL.JPG",
      exports / (".STILL.JPG." + running + "-0.tmp"),
      exports / ".STILL.JPG.tmp",
      exports / (".CLIP0001." + running + "-5.tmp") / "CLIP0001_00000000.DPX",
      elsewhere / "CLIP0002" / "CLIP0002_00000000.DPX",
  };
  ASSERT_TRUE(hlx::registry::SetString(Hive::CurrentUser, VRRegistry::kUserKey, "ExportFolderPathImage",
                                       U16(exports.string())));
  // The round with another program comes first and must leave everything in place. The files are
  // then written again, and the second round must remove the stale ones.
  for (const bool another : {true, false}) {
    SCOPED_TRACE(another ? "another program runs" : "the only program");
    for (const fs::path& file : stale) {
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "x";
    }
    // The ended run's note lists the folder where it left temporaries. It is the only pointer to
    // "elsewhere", which no setting names. Its own folder exists by now because the loop above
    // created the parents of stale[0].
    std::ofstream(endedRun / "temporaries-beside") << elsewhere.string() << "\n";
    for (const fs::path& file : kept) fs::create_directories(file.parent_path());
    for (const fs::path& file : kept) std::ofstream(file) << "x";
    for (const char* folder : {"cache", "cache/halvista", "cache/halvista/tmp"})
      ::chmod((root.path() / folder).c_str(), 0700);

    if (another) {
      // The other program holds the lock and answers the raise request.
      VRSingleInstance first((root.path() / "runtime" / "halvista").string());
      ASSERT_EQ(first.Acquire(), VRSingleInstance::Claim::kFirst);
      // The guard lives in this block only, so its lock and listener are gone before the next
      // round starts the program alone.
      ASSERT_TRUE(first.Listen([] {}));
      QProcess second;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("QT_QPA_PLATFORM", "offscreen");
      environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((root.path() / "runtime").string()));
      environment.insert("XDG_CACHE_HOME", QString::fromStdString((root.path() / "cache").string()));
      environment.insert("HALVISTA_CONFIG_HOME", QString::fromStdString((root.path() / "config").string()));
      environment.insert("HOME", QString::fromStdString(root.path().string()));
      second.setProcessEnvironment(environment);
      second.start(QString(HLX_BIN_DIR) + "/Halvista", {});
      ASSERT_TRUE(second.waitForStarted(5000));
      QElapsedTimer timer;
      timer.start();
      while (second.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        second.waitForFinished(10);
      }
      if (second.state() != QProcess::NotRunning) {
        second.kill();
        second.waitForFinished(2000);
        FAIL() << "the second program did not end";
      }
      EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
      for (const fs::path& file : stale) EXPECT_TRUE(fs::exists(file)) << file;
    } else {
      QProcess::ExitStatus status = QProcess::CrashExit;
      int code = -1;
      std::string errors;
      ASSERT_TRUE(RunProgramUntilSignal(root.path(), SIGTERM, status, code, errors)) << errors;
      EXPECT_EQ(code, 0) << errors;
      for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
      // Two levels up from the file is the ended run's own folder, 999999997-1, which must go
      // along with its contents.
      EXPECT_FALSE(fs::exists(stale[0].parent_path().parent_path()));
      EXPECT_FALSE(fs::exists(stale[1].parent_path().parent_path()));
      EXPECT_FALSE(fs::exists(stale[3].parent_path()));  // the working folders themselves
      EXPECT_FALSE(fs::exists(stale[4].parent_path()));
    }
    // Checked in both rounds, so the clean-up is also shown to spare these files when it does run.
    for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  }
}
