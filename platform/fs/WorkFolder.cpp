#include "platform/fs/WorkFolder.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "platform/fs/AtomicReplace.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/RegularFile.h"

namespace hlx::fs {
namespace {

constexpr char kWorkFolderName[] = "HLX";
constexpr char kTemporaryPrefix[] = "HLX";
constexpr int kNameAttempts = 100;
// The folders, one a line, where this process makes hidden temporaries.
constexpr char kBesideNotes[] = "temporaries-beside";
constexpr std::size_t kBesideNotesLimit = 1 << 20;

// A folder we own, not reachable through a link, with no access for others.
bool EnsurePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

bool EnsurePrivatePath(const std::string& root, const std::string& relative) {
  std::string path = root;
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t slash = relative.find('/', start);
    const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!part.empty()) {
      path += "/" + part;
      if (!EnsurePrivateFolder(path)) return false;
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return true;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) return entry->pw_dir;
  return std::string();
}

// The per-user root on the disk: $XDG_CACHE_HOME/halvista/tmp, else
// ~/.cache/halvista/tmp, made when missing.
bool DiskRoot(std::string& root) {
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && xdg[0] == '/') {
    cache = xdg;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) return false;
    cache = home + "/.cache";
  }
  // The cache folder may be shared with other programs; only our own part
  // is made private.
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (!EnsurePrivatePath(cache, "halvista/tmp")) return false;
  root = cache + "/halvista/tmp";
  return true;
}

// The per-user root, made when missing.
bool UserRoot(std::string& root) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
    struct stat info {};
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
        EnsurePrivatePath(runtime, "halvista")) {
      root = std::string(runtime) + "/halvista";
      return true;
    }
  }
  const std::string home = HomeFolder();
  if (home.empty()) return false;
  // ~/.cache may be shared with other programs; only our own part is made private.
  const std::string cache = home + "/.cache";
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (!EnsurePrivatePath(cache, "halvista/tmp")) return false;
  root = cache + "/halvista/tmp";
  return true;
}

// Field 22 of /proc/<pid>/stat: the process's start time in clock ticks.
// It tells a running process from an earlier one that had the same id.
std::string ProcessStartTime(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!stat || !std::getline(stat, text)) return std::string();
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::string();
  std::size_t pos = close + 1;
  // After the command come state (field 3) ... start time (field 22).
  for (int field = 3; field < 22; ++field) {
    pos = text.find(' ', pos + 1);
    if (pos == std::string::npos) return std::string();
  }
  const std::size_t end = text.find(' ', pos + 1);
  return text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
}

std::string ProcessFolderName(long pid) { return std::to_string(pid) + "-" + ProcessStartTime(pid); }

// A folder's mark that the program started with this id and start time
// still reads from it.
constexpr char kInUsePrefix[] = ".in-use-";

// Whether "<pid>-<start time>" names a process that no longer runs; false
// for a name of another form.
bool IsEndedProcessName(const std::string& name) {
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string::npos) return false;
  for (std::size_t i = 0; i < dash; ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  const long pid = std::strtol(name.substr(0, dash).c_str(), nullptr, 10);
  if (pid <= 0) return false;
  const std::string start = ProcessStartTime(pid);
  return start.empty() || start != name.substr(dash + 1);
}

// A process folder is stale when no process with its id and start time
// runs, and no program it left reading from it (a survey program still
// sending its report) runs either.
bool IsStaleProcessFolder(const std::string& root, const std::string& name) {
  if (!IsEndedProcessName(name)) return false;
  DIR* dir = ::opendir((root + "/" + name).c_str());
  if (dir == nullptr) return true;
  bool inUse = false;
  constexpr std::size_t prefixLength = sizeof kInUsePrefix - 1;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (file.compare(0, prefixLength, kInUsePrefix) == 0 && !IsEndedProcessName(file.substr(prefixLength))) {
      inUse = true;
      break;
    }
  }
  ::closedir(dir);
  return !inUse;
}

// The folders an ended process noted as holding its hidden temporaries:
// what it left there goes before its process folder does.
void RemoveNotedTemporaries(const std::string& processFolder) {
  std::string notes;
  if (!ReadRegularFile(processFolder + "/" + kBesideNotes, kBesideNotesLimit, notes)) return;
  std::size_t at = 0;
  while (at < notes.size()) {
    std::size_t end = notes.find('\n', at);
    if (end == std::string::npos) end = notes.size();
    const std::string folder = notes.substr(at, end - at);
    at = end + 1;
    if (!folder.empty() && folder.front() == '/') RemoveStaleTemporariesBeside(folder);
  }
}

void RemoveStaleProcessFolders(const std::string& root, const std::string& own) {
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == own || name == "." || name == "..") continue;
    if (IsStaleProcessFolder(root, name)) stale.push_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    RemoveNotedTemporaries(root + "/" + name);
    std::error_code ignored;
    // remove_all removes links themselves, never what they point to.
    std::filesystem::remove_all(root + "/" + name, ignored);
  }
}

// Each user root is cleaned once per process.
std::mutex gCleanupLock;
// Never destroyed: a calibration thread the core has let go of may still ask
// for the work folder while the process exits.
std::set<std::string>& CleanedRoots() {
  static auto* roots = new std::set<std::string>;
  return *roots;
}

std::uint32_t RandomNumber() {
  static thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint32_t>(engine());
}

bool ProcessFolderIn(bool (*rootOf)(std::string&), std::string& folder) {
  std::string root;
  if (!rootOf(root)) return false;
  const std::string own = ProcessFolderName(static_cast<long>(::getpid()));
  const std::string processFolder = root + "/" + own;
  if (!EnsurePrivateFolder(processFolder)) return false;
  // Without our own start time (no /proc) no folder can be judged stale.
  if (own.back() != '-') {
    const std::lock_guard<std::mutex> lock(gCleanupLock);
    if (CleanedRoots().insert(root).second) RemoveStaleProcessFolders(root, own);
  }
  folder = processFolder;
  return true;
}

bool WorkFolderIn(bool (*rootOf)(std::string&), std::string& folder) {
  std::string temporary;
  if (!ProcessFolderIn(rootOf, temporary)) return false;
  const std::string candidate = temporary + "/" + kWorkFolderName;
  struct stat info {};
  if (::lstat(candidate.c_str(), &info) != 0) {
    if (errno == ENOENT && ::mkdir(candidate.c_str(), 0700) == 0) {
      folder = candidate;
      return true;
    }
  } else if (S_ISDIR(info.st_mode)) {
    folder = candidate;
    return true;
  }
  // "HLX" is a file or a link, or cannot be made: the temporary folder serves.
  folder = temporary;
  return true;
}

bool TemporaryFileIn(bool (*rootOf)(std::string&), std::string& path) {
  std::string folder;
  if (!WorkFolderIn(rootOf, folder)) return false;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%08X.tmp", kTemporaryPrefix, static_cast<unsigned>(RandomNumber()));
    const std::string candidate = folder + "/" + name;
    const int fd = ::open(candidate.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_WRONLY, 0600);
    if (fd >= 0) {
      ::close(fd);
      path = candidate;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

bool KeepFolderForProcess(const std::string& folder, long pid) {
  const std::string start = ProcessStartTime(pid);
  if (folder.empty() || pid <= 0 || start.empty()) return false;
  const std::string mark = folder + "/" + kInUsePrefix + std::to_string(pid) + "-" + start;
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool GetUserTemporaryFolder(std::string& folder) { return ProcessFolderIn(&UserRoot, folder); }
bool GetUserRootFolder(std::string& folder) { return UserRoot(folder); }
bool GetWorkFolder(std::string& folder) { return WorkFolderIn(&UserRoot, folder); }
bool MakeTemporaryFileName(std::string& path) { return TemporaryFileIn(&UserRoot, path); }
bool GetLargeWorkFolder(std::string& folder) { return WorkFolderIn(&DiskRoot, folder); }
bool MakeLargeTemporaryFileName(std::string& path) { return TemporaryFileIn(&DiskRoot, path); }

bool NoteTemporariesBeside(const std::string& folder) {
  if (folder.empty() || folder.front() != '/' || folder.find('\n') != std::string::npos) return false;
  static std::mutex lock;
  static auto* noted = new std::set<std::string>;  // never destroyed, as CleanedRoots
  const std::lock_guard<std::mutex> hold(lock);
  if (noted->count(folder) != 0) return true;
  std::string processFolder;
  if (!GetUserTemporaryFolder(processFolder)) return false;
  const std::string notes = processFolder + "/" + kBesideNotes;
  const int fd = ::open(notes.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::string line = folder + "\n";
  const bool written = WriteAll(fd, line.data(), line.size());
  ::close(fd);
  if (written) noted->insert(folder);
  return written;
}

void RemoveStaleWorkFolders() {
  const std::string own = ProcessFolderName(static_cast<long>(::getpid()));
  // Without our own start time (no /proc) no folder can be judged stale.
  if (own.back() == '-') return;
  for (bool (*rootOf)(std::string&) : {&UserRoot, &DiskRoot}) {
    std::string root;
    if (!rootOf(root)) continue;
    const std::lock_guard<std::mutex> lock(gCleanupLock);
    if (CleanedRoots().insert(root).second) RemoveStaleProcessFolders(root, own);
  }
}

}  // namespace hlx::fs
