#include "platform/process/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/debug/Debug.h"

extern char** environ;

namespace hlx::process {

namespace {

// The count of children not yet collected. Never destroyed: a collecting
// thread may still run while the process ends.
struct Children {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
};

Children& TheChildren() {
  static Children* children = new Children;
  return *children;
}

void Collect(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  Children& children = TheChildren();
  std::lock_guard lock(children.mutex);
  --children.running;
  children.ended.notify_all();
}

// The directory part of an absolute path ("/" for a file at the root).
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Whoever owns a file or folder on the way to what runs could have put
// another program there: only root and the user themselves are believed.
bool OwnedByRootOrUs(const struct stat& status) { return status.st_uid == 0 || status.st_uid == ::geteuid(); }

// Opens the program at `path` for running it by descriptor, so that what is
// checked is what runs; with `trusted`, -1 unless the opened file is a
// regular file of root or the user that its owner may run and neither group
// nor others may write, in a folder of root or the user that only its owner
// may write.
int OpenProgram(const std::string& path, bool trusted) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return -1;
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status {};
  bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (usable && trusted) {
    usable = OwnedByRootOrUs(status) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (status.st_mode & S_IXUSR) != 0;
    struct stat folder {};
    usable = usable && ::stat(FolderOf(path).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
             OwnedByRootOrUs(folder) && (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  }
  if (!usable) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Hands the child's id to the thread that collects it. The thread is made
// before the child, so that no child is ever started without one.
struct Handover {
  std::mutex mutex;
  std::condition_variable given;
  bool set = false;
  pid_t child = -1;
  void Give(pid_t id) {
    std::lock_guard lock(mutex);
    child = id;
    set = true;
    given.notify_all();
  }
};

// In the child between fork and exec, async-signal-safe calls only: every
// signal at its default and none blocked, the program's descriptor and the
// report pipe moved to 3 and 4 (both closed by the exec), every other
// descriptor above the standard three closed; then the program runs from
// its descriptor. A failed exec sends its errno through the pipe.
[[noreturn]] void RunChild(int program, int report, char* const* argv) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = 0;
  int pipeEnd = report;
  const int programHigh = ::fcntl(program, F_DUPFD_CLOEXEC, 5);
  const int reportHigh = ::fcntl(report, F_DUPFD_CLOEXEC, 5);
  if (programHigh < 0 || reportHigh < 0 || ::dup2(programHigh, 3) < 0 || ::dup2(reportHigh, 4) < 0 ||
      ::fcntl(3, F_SETFD, FD_CLOEXEC) < 0 || ::fcntl(4, F_SETFD, FD_CLOEXEC) < 0) {
    error = errno;
    if (reportHigh >= 0) pipeEnd = reportHigh;
  } else {
    pipeEnd = 4;
    if (::close_range(5, ~0U, 0) != 0) {
      error = errno;
    } else {
      ::fexecve(3, argv, environ);
      error = errno;
    }
  }
  [[maybe_unused]] const ssize_t written = ::write(pipeEnd, &error, sizeof error);
  ::_exit(127);
}

bool SpawnProgram(const std::string& path, const std::vector<std::string>& arguments, bool trusted,
                  pid_t* processId) {
  const int program = OpenProgram(path, trusted);
  if (program < 0) return false;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ::close(program);
    return false;
  }
  auto handover = std::make_shared<Handover>();
  Children& children = TheChildren();
  // Counted before the child exists, so a waiter never misses it.
  {
    std::lock_guard lock(children.mutex);
    ++children.running;
  }
  auto uncount = [&children] {
    std::lock_guard lock(children.mutex);
    --children.running;
    children.ended.notify_all();
  };
  try {
    std::thread([handover] {
      std::unique_lock lock(handover->mutex);
      handover->given.wait(lock, [&] { return handover->set; });
      const pid_t child = handover->child;
      lock.unlock();
      if (child > 0) Collect(child);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to collect it: the child is not started at all, so nothing
    // ever waits for it here.
    uncount();
    ::close(report[0]);
    ::close(report[1]);
    ::close(program);
    hlx::debug::Output("hlx::process::Spawn: " + path + " not started: no thread to collect it");
    return false;
  }

  const pid_t child = ::fork();
  if (child == 0) RunChild(program, report[1], argv.data());
  ::close(report[1]);
  ::close(program);
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    handover->Give(-1);
    uncount();
    hlx::debug::Output("hlx::process::Spawn: " + path + " did not start (" + std::to_string(error) + ")");
    return false;
  }
  handover->Give(child);
  int error = 0;
  ssize_t got = -1;
  while ((got = ::read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    // The exec failed; the child has ended and its thread collects it.
    hlx::debug::Output("hlx::process::Spawn: " + path + " did not start (" + std::to_string(error) + ")");
    return false;
  }
  if (processId != nullptr) *processId = child;
  return true;
}

}  // namespace

bool Spawn(const std::string& path, const std::vector<std::string>& arguments, pid_t* processId) {
  return SpawnProgram(path, arguments, false, processId);
}

bool SpawnTrusted(const std::string& path, const std::vector<std::string>& arguments, pid_t* processId) {
  return SpawnProgram(path, arguments, true, processId);
}

std::size_t RunningChildren() {
  Children& children = TheChildren();
  std::lock_guard lock(children.mutex);
  return children.running;
}

bool WaitForChildren(std::chrono::milliseconds timeout) {
  Children& children = TheChildren();
  std::unique_lock lock(children.mutex);
  return children.ended.wait_for(lock, timeout, [&] { return children.running == 0; });
}

bool IsTrustedProgram(const std::string& path) {
  const int fd = OpenProgram(path, true);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace hlx::process
