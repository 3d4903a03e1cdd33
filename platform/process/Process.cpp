#include "platform/process/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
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

// The child starts with no signal blocked and every signal at its default,
// whatever the starting thread had.
struct SpawnAttributes {
  posix_spawnattr_t attributes{};
  bool made = false;
  SpawnAttributes() {
    if (posix_spawnattr_init(&attributes) != 0) return;
    made = true;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() {
    if (made) posix_spawnattr_destroy(&attributes);
  }
};

// Only standard input, output and error reach the child.
struct SpawnActions {
  posix_spawn_file_actions_t actions{};
  bool made = false;
  SpawnActions() {
    if (posix_spawn_file_actions_init(&actions) != 0) return;
    made = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    if (!made) posix_spawn_file_actions_destroy(&actions);
  }
  ~SpawnActions() {
    if (made) posix_spawn_file_actions_destroy(&actions);
  }
};

}  // namespace

bool Spawn(const std::string& path, const std::vector<std::string>& arguments, pid_t* processId) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return false;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  SpawnAttributes attributes;
  SpawnActions actions;
  if (!attributes.made || !actions.made) return false;

  Children& children = TheChildren();
  // Counted before the child exists, so a waiter never misses it.
  {
    std::lock_guard lock(children.mutex);
    ++children.running;
  }
  pid_t child = -1;
  const int error = posix_spawn(&child, path.c_str(), &actions.actions, &attributes.attributes, argv.data(), environ);
  if (error != 0) {
    hlx::debug::Output("hlx::process::Spawn: " + path + " did not start (" + std::to_string(error) + ")");
    std::lock_guard lock(children.mutex);
    --children.running;
    children.ended.notify_all();
    return false;
  }
  try {
    std::thread(Collect, child).detach();
  } catch (const std::system_error&) {
    // Without a thread of its own the child is collected here.
    Collect(child);
  }
  if (processId != nullptr) *processId = child;
  return true;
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
  if (path.empty() || path.front() != '/') return false;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  return (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (status.st_mode & S_IXUSR) != 0;
}

}  // namespace hlx::process
