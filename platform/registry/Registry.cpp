/*
 * Finds the file of a hive, reads it into a Document and writes changed Documents back. Nothing is
 * cached: each query loads and parses the file anew, with the typed getters going through
 * QueryValue to Load. Changes all go through Update, which holds the lock from before the read
 * until after the replacement; the setters and the key operations just hand it a small function
 * that edits the Document. That function's result decides whether anything is written.
 */
#include "platform/fs/AtomicReplace.h"
#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/fs/FileDescriptor.h"

namespace hlx::registry {
namespace {

constexpr std::size_t kMaxFileSize = 64u << 20;  // far above any real settings file
// Appended straight to a base folder, hence the leading slash.
constexpr const char* kVendorFolder = "/Tovin_Inc_IC";

// An unset, empty or relative value gives an empty text, so the caller falls back to its next
// choice and no settings file ever depends on the working directory.
std::string EnvironmentFolder(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] == '/' ? std::string(v) : std::string();
}

std::string FolderOf(const std::string& file) { return file.substr(0, file.rfind('/')); }

// Reads the whole file; a missing file is an empty text.
std::optional<std::string> ReadHiveText(const std::string& file) {
  hlx::fs::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // Only a file that does not exist counts as empty. Were other errors treated so, Update would
    // replace a hive it could not read with one holding just the new value.
    if (errno == ENOENT) return std::string();
    return std::nullopt;
  }
  struct stat st {};
  // Opening a folder for reading succeeds, so the type is checked on the opened descriptor. The
  // size check refuses a huge file before any of it is read.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxFileSize)
    return std::nullopt;
  std::string textOut;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    // The file may grow after its size was taken, so the limit is applied again to the bytes
    // really read.
    if (textOut.size() + static_cast<std::size_t>(n) > kMaxFileSize) return std::nullopt;
    textOut.append(buffer, static_cast<std::size_t>(n));
  }
  return textOut;
}

bool ReplaceFile(const std::string& file, const std::string& bytes) {
  // Private to the user; an existing file keeps its own mode.
  return hlx::fs::ReplaceFileContents(file, bytes, 0600) == hlx::fs::ReplaceResult::Done;
}

}  // namespace

// For the user's hive the first absolute folder wins: HALVISTA_CONFIG_HOME, then XDG_CONFIG_HOME,
// then HOME with "/.config" added. HOME=/home/u alone gives a file below /home/u/.config. With
// none of them the result is empty, which Load and Update treat as failure.
std::string HiveFile(Hive hive) {
  if (hive == Hive::LocalMachine) {
    std::string base = EnvironmentFolder("HALVISTA_SYSTEM_CONFIG");
    if (base.empty()) base = "/etc/xdg";
    return base + kVendorFolder + "/registry";
  }
  std::string base = EnvironmentFolder("HALVISTA_CONFIG_HOME");
  if (base.empty()) base = EnvironmentFolder("XDG_CONFIG_HOME");
  if (base.empty()) {
    const std::string home = EnvironmentFolder("HOME");
    if (home.empty()) return {};
    base = home + "/.config";
  }
  return base + kVendorFolder + "/registry";
}

std::optional<Document> Load(Hive hive) {
  const std::string file = HiveFile(hive);
  if (file.empty()) return std::nullopt;
  const auto textIn = ReadHiveText(file);
  if (!textIn) return std::nullopt;
  return Document::Parse(*textIn);
}

// The result is also false when `change` returns false, for example on removing a value that is
// not there; the file is then left untouched. `change` must not call Update for the same hive: the
// second call would open the lock file anew and wait for the lock this one holds.
bool Update(Hive hive, const std::function<bool(Document&)>& change) {
  if (hive == Hive::LocalMachine || !change) return false;
  const std::string file = HiveFile(hive);
  if (file.empty() || !hlx::fs::MakeFolders(FolderOf(file), 0700)) return false;
  // The lock sits on a file of its own because a replacement puts a new file under the hive's
  // name: a lock on the old one would not hold off a writer that opens the new one. The lock file
  // therefore stays in place afterwards. A symbolic link under its name makes the open fail.
  hlx::fs::UniqueFd lock(::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return false;
  // Waits without a time limit; a signal merely restarts the wait.
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (errno != EINTR) return false;
  // The lock is released when the descriptor closes.
  const auto textIn = ReadHiveText(file);
  // An unreadable hive ends the change here, before anything could be written over it.
  if (!textIn) return false;
  Document doc = Document::Parse(*textIn);
  if (!change(doc)) return false;
  return ReplaceFile(file, doc.Serialize());
}

std::optional<Value> QueryValue(Hive hive, std::string_view key, std::string_view name) {
  const auto doc = Load(hive);
  const Value* v = doc ? doc->Find(key, name) : nullptr;
  if (v == nullptr) return std::nullopt;
  // Find points into the local Document, so the value is copied out before that goes away.
  return *v;
}

bool SetValue(Hive hive, std::string_view key, std::string_view name, const Value& value) {
  return Update(hive, [&](Document& d) { return d.Set(key, name, value); });
}

bool DeleteValue(Hive hive, std::string_view key, std::string_view name) {
  return Update(hive, [&](Document& d) { return d.RemoveValue(key, name); });
}

bool DeleteKey(Hive hive, std::string_view key) {
  return Update(hive, [&](Document& d) { return d.RemoveKey(key); });
}

// Succeeds for a key that already exists as well, and then still rewrites the file.
bool CreateKey(Hive hive, std::string_view key) {
  return Update(hive, [&](Document& d) { return d.CreateKey(key); });
}

bool KeyExists(Hive hive, std::string_view key) {
  const auto doc = Load(hive);
  return doc && doc->HasKey(key);
}

// An unreadable hive, a missing key and a key with nothing below it all give an empty list.
std::vector<std::string> SubKeyNames(Hive hive, std::string_view key) {
  const auto doc = Load(hive);
  return doc ? doc->SubKeyNames(key) : std::vector<std::string>{};
}

std::vector<std::string> ValueNames(Hive hive, std::string_view key) {
  const auto doc = Load(hive);
  return doc ? doc->ValueNames(key) : std::vector<std::string>{};
}

// No value, a value of another type and an unreadable hive look the same to the caller: no result.
std::optional<std::uint32_t> GetDword(Hive hive, std::string_view key, std::string_view name) {
  const auto v = QueryValue(hive, key, name);
  return v ? v->AsDword() : std::nullopt;
}

std::optional<std::uint64_t> GetQword(Hive hive, std::string_view key, std::string_view name) {
  const auto v = QueryValue(hive, key, name);
  return v ? v->AsQword() : std::nullopt;
}

// Also answers for an ExpandString value, whose text is returned as stored, with no variables
// replaced.
std::optional<std::u16string> GetString(Hive hive, std::string_view key, std::string_view name) {
  const auto v = QueryValue(hive, key, name);
  return v ? v->AsString() : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> GetBinary(Hive hive, std::string_view key, std::string_view name) {
  const auto v = QueryValue(hive, key, name);
  if (!v || v->type != ValueType::Binary) return std::nullopt;
  return v->data;
}

bool SetDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value) {
  return SetValue(hive, key, name, Value::FromDword(value));
}

bool SetQword(Hive hive, std::string_view key, std::string_view name, std::uint64_t value) {
  return SetValue(hive, key, name, Value::FromQword(value));
}

bool SetString(Hive hive, std::string_view key, std::string_view name, std::u16string_view value) {
  return SetValue(hive, key, name, Value::FromString(value));
}

// A null pointer or a size of zero stores an empty binary value.
bool SetBinary(Hive hive, std::string_view key, std::string_view name, const void* data, std::size_t size) {
  return SetValue(hive, key, name, Value::FromBinary(data, size));
}

}  // namespace hlx::registry
