/*
 * Searches a PATH value folder by folder using file checks alone, and keeps yes-or-no answers in
 * two process-wide maps, one keyed by program name, one by shell command. Both are filled through
 * one locking helper, so a later change of PATH does not alter an answer already given.
 */
#include "tests/support/tools/OutsideTools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace hlx::testtools {

namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  // Folders usually carry the execute bit too, so the regular-file check is what rejects them.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The system's default path, which the shell searches when PATH is not set.
std::string DefaultPath() {
  const std::size_t size = ::confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/bin:/usr/bin";
  std::string path(size, '\0');
  ::confstr(_CS_PATH, path.data(), size);
  // confstr counts the terminating null in its size, so that last character is dropped.
  path.resize(size - 1);
  return path;
}

// One answer per key for the whole process, computed by `answer` the first
// time a key is asked; tests of threads may ask from several at once.
template <typename Answer>
bool Remembered(std::map<std::string, bool>& answers, const std::string& key, Answer answer) {
  // Each lambda type gets its own instantiation and mutex, so a map must be filled from one call
  // site only. The lock is held while `answer` runs, which must therefore not ask the same map
  // again.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const auto known = answers.find(key);
  if (known != answers.end()) return known->second;
  const bool value = answer();
  answers.emplace(key, value);
  return value;
}

}  // namespace

std::string FindOnPath(const std::string& name, const std::string& searchPath) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = searchPath.find(':', start);
    const std::string folder = searchPath.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string::npos) return {};
    // After "/a:" this is the string's end, where substr gives an empty last folder, searched as
    // ".".
    start = colon + 1;
  }
}

std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  return FindOnPath(name, path != nullptr ? std::string(path) : DefaultPath());
}

bool HaveTool(const std::string& name) {
  static std::map<std::string, bool> found;
  return Remembered(found, name, [&name] { return !FindTool(name).empty(); });
}

bool HaveTools(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (!HaveTool(name)) return false;
  }
  return true;
}

bool ToolCan(const std::string& command) {
  static std::map<std::string, bool> answered;
  return Remembered(answered, command, [&command] { return std::system(command.c_str()) == 0; });
}

bool FfmpegHasFilter(const std::string& name) {
  // The pipeline's exit status is grep's, so no match means false.
  return HaveTool("ffmpeg") && ToolCan("ffmpeg -hide_banner -filters 2>/dev/null | grep -qw " + name);
}

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Closes the quote, adds an escaped one and reopens: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace hlx::testtools
