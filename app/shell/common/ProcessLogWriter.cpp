/*
 * Collects one CSV row per finished stabilization or export job and appends the rows to a per-kind
 * log file in the user's state folder. Adding a log stamps the start time and parks a copy of the
 * job's data under kind and path; SetEntryStatus may change its status until EndProcess turns it
 * into a row of texts. Rows wait in memory until WriteLogFile or the destructor writes them. One
 * mutex guards the entries, rows and clock of a writer, another the shared instance.
 */
#include "app/shell/common/ProcessLogWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "platform/fs/FileDescriptor.h"
#include "platform/text/Text.h"

namespace {

constexpr const char* kImageStabPrefix = "HLX_ImageStabilization";
constexpr const char* kExportPrefix = "HLX_Export";
// The column order here must match ImageStabLogData::MakeRow, and that of the export header
// ExportLogData::MakeRow; nothing checks the two against each other.
constexpr const char* kImageStabHeader =
    "Status,Start DateTime,End DateTime,Process Time,Target Duration,File Path,Version,Detection Mode,"
    "Correction Strength";
constexpr const char* kExportHeader =
    "Status,Start DateTime,End DateTime,Process Time,Target Duration,File Path,Version,File Format,VR Format,"
    "Use DLUS,Processor";
constexpr char kBom[] = "\xEF\xBB\xBF";

// Null marks an unknown kind; callers use it as the validity test before touching files or rows.
const char* PrefixOf(int kind) {
  if (kind == kProcessLogImageStab) return kImageStabPrefix;
  if (kind == kProcessLogExport) return kExportPrefix;
  return nullptr;
}

// $XDG_STATE_HOME/Tovin_Inc_IC/Halvista (default ~/.local/state); empty
// when there is no home.
std::string LogFolderPath() {
  std::string base;
  // A relative XDG_STATE_HOME is ignored and HOME is tried instead.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    base = std::string(home) + "/.local/state";
  } else {
    return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/Tovin_Inc_IC/Halvista";
}

// Quotes every field, so commas and line breaks inside a path stay in one column, and doubles
// inner quotes: a"b becomes "a""b". Rows end in CR LF like the header.
std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += '"';
    for (char c : fields[i]) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  line += "\r\n";
  return line;
}

std::mutex g_writerMutex;
std::shared_ptr<ProcessLogWriter> g_writer;

}  // namespace

// The known texts are padded to seven characters; an unknown status gives an empty field.
std::string ProcessLogStatusText(std::int32_t status) {
  switch (status) {
    case kProcessLogSuccess: return "SUCCESS";
    case kProcessLogError: return "ERROR  ";
    case kProcessLogCancel: return "CANCEL ";
    default: return {};
  }
}

// Spreadsheets read a cell starting with one of these characters as a formula; the leading
// apostrophe keeps it text, so "=A1" is logged as "'=A1".
std::string ProcessLogTextField(const std::string& text) {
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) return "'" + text;
  return text;
}

std::string ProcessLogDurationText(double seconds) { return hlx::text::Format("%.3f", seconds); }

ImageStabLogData::~ImageStabLogData() = default;

std::vector<std::string> ImageStabLogData::MakeRow(const std::string& startText, const std::string& endText,
                                                   const std::string& elapsedText, const std::string& path,
                                                   const std::string& writerText) const {
  return {ProcessLogStatusText(status),      startText,
          endText,                           elapsedText,
          ProcessLogDurationText(targetDuration), ProcessLogTextField(path),
          ProcessLogTextField(writerText),   ProcessLogTextField(detectionMode),
          ProcessLogTextField(correctionStrength)};
}

ExportLogData::~ExportLogData() = default;

std::vector<std::string> ExportLogData::MakeRow(const std::string& startText, const std::string& endText,
                                                const std::string& elapsedText, const std::string& path,
                                                const std::string& writerText) const {
  return {ProcessLogStatusText(status),
          startText,
          endText,
          elapsedText,
          ProcessLogDurationText(targetDuration),
          ProcessLogTextField(path),
          ProcessLogTextField(writerText),
          ProcessLogTextField(fileFormat),
          ProcessLogTextField(vrFormat),
          ProcessLogTextField(useDlus),
          ProcessLogTextField(processor)};
}

// A disabled writer creates no folder and leaves folder_ empty, which makes LogFilePath return an
// empty path.
ProcessLogWriter::ProcessLogWriter(std::string version, bool enabled)
    : enabled_(enabled ? 1 : 0), version_(std::move(version)) {
  headers_[kProcessLogImageStab] = kImageStabHeader;
  headers_[kProcessLogExport] = kExportHeader;
  if (!enabled_) return;
  folder_ = LogFolderPath();
  // New folders are private to the user.
  if (!folder_.empty()) hlx::fs::MakeFolders(folder_, 0700);
}

// Jobs still pending, without a call to EndProcess, leave no row.
ProcessLogWriter::~ProcessLogWriter() {
  if (!enabled_) return;
  WriteLogFile(kProcessLogImageStab);
  WriteLogFile(kProcessLogExport);
}

std::string ProcessLogWriter::LogFilePath(int kind) const {
  const char* prefix = PrefixOf(kind);
  if (!enabled_ || !prefix || folder_.empty()) return {};
  return folder_ + "/" + prefix + ".csv";
}

// The prefix keeps the kinds apart, so one path can have a stabilization and an export entry
// pending at once.
std::string ProcessLogWriter::MakeEntryKey(int kind, const std::string& path) {
  const char* prefix = PrefixOf(kind);
  return std::string(prefix ? prefix : "") + "::" + path;
}

const char* ProcessLogWriter::HeaderLine(int kind) {
  if (kind == kProcessLogImageStab) return kImageStabHeader;
  if (kind == kProcessLogExport) return kExportHeader;
  return nullptr;
}

void ProcessLogWriter::SetClock(std::function<Clock::time_point()> clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

// Takes no lock itself: Add and EndProcess call it with mutex_ held, and locking again would
// deadlock. For the same reason a clock set through SetClock must not call back into the locking
// methods.
ProcessLogWriter::Clock::time_point ProcessLogWriter::Now() const { return clock_ ? clock_() : Clock::now(); }

void ProcessLogWriter::Add(int kind, const std::string& path, std::unique_ptr<LogDataBase> data,
                           std::int32_t* status) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = MakeEntryKey(kind, path);
  // A second add for a job still pending is dropped; the first start time and data stay.
  if (pending_.count(key)) return;
  Pending entry;
  entry.start = Now();
  entry.data = std::move(data);
  entry.status = status;
  pending_.emplace(key, std::move(entry));
}

void ProcessLogWriter::AddImageStabLog(const std::string& path, const ImageStabLogData& data) {
  if (!enabled_) return;
  auto copy = std::make_unique<ImageStabLogData>(data);
  // Taken before the move below empties copy. The pointer stays valid because moving a unique_ptr
  // leaves the object at its heap address.
  std::int32_t* status = &copy->status;
  Add(kProcessLogImageStab, path, std::move(copy), status);
}

void ProcessLogWriter::AddExportLog(const std::string& path, const ExportLogData& data) {
  if (!enabled_) return;
  auto copy = std::make_unique<ExportLogData>(data);
  std::int32_t* status = &copy->status;
  Add(kProcessLogExport, path, std::move(copy), status);
}

// Has no effect once EndProcess has removed the entry, so the final status must be set first.
void ProcessLogWriter::SetEntryStatus(int kind, const std::string& path, std::int32_t status) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_.find(MakeEntryKey(kind, path));
  if (it != pending_.end() && it->second.status) *it->second.status = status;
}

void ProcessLogWriter::EndProcess(int kind, const std::string& path) {
  if (!enabled_ || !PrefixOf(kind)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = pending_.find(MakeEntryKey(kind, path));
  if (it == pending_.end()) return;
  Pending entry = std::move(it->second);
  // Erasing the entry lets the same path be added again for a later run.
  pending_.erase(it);
  const Clock::time_point end = Now();
  finished_[kind].push_back(
      entry.data->MakeRow(DateTimeText(entry.start), DateTimeText(end), ElapsedText(end - entry.start), path, version_));
}

// The rows are moved out under the lock and written after it is released, so jobs can go on
// logging during file access. With no rows, no file is created.
void ProcessLogWriter::WriteLogFile(int kind) {
  if (!enabled_ || !PrefixOf(kind)) return;
  std::vector<std::vector<std::string>> lines;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = finished_.find(kind);
    if (it == finished_.end() || it->second.empty()) return;
    lines = std::move(it->second);
    it->second.clear();
  }
  AppendLines(kind, lines);
}

bool ProcessLogWriter::AppendLines(int kind, const std::vector<std::vector<std::string>>& lines) const {
  const std::string path = LogFilePath(kind);
  if (path.empty()) return false;
  // The folder may have gone since start-up.
  if (!hlx::fs::MakeFolders(folder_, 0700)) return false;
  // Reading is needed for the byte-order mark check below, and O_APPEND puts each write at the
  // current end. O_NOFOLLOW makes the open fail if the log file's name is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // A new or empty file gets the byte-order mark and header ahead of the rows.
  if (st.st_size == 0) {
    out = std::string(kBom) + headers_.at(kind) + "\r\n";
  } else if (st.st_size == 3) {
    // Only a byte-order mark: the header is still missing.
    char head[3] = {};
    if (::pread(fd, head, 3, 0) == 3 && std::string(head, 3) == kBom) out = headers_.at(kind) + "\r\n";
  }
  for (const auto& fields : lines) out += CsvLine(fields);
  const bool ok = hlx::fs::WriteAll(fd, out.data(), out.size());
  ::close(fd);
  return ok;
}

std::string ProcessLogWriter::DateTimeText(Clock::time_point time) {
  const auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                         time.time_since_epoch())
                         .count();
  std::int64_t seconds = ticks / 10000000;
  std::int64_t rest = ticks % 10000000;
  // Division truncates toward zero, so times before the epoch need a borrow: -1 tick gives seconds
  // 0 and rest -1, corrected to second -1 and rest 9999999, shown as .999.
  if (rest < 0) {
    rest += 10000000;
    --seconds;
  }
  const std::time_t whole = static_cast<std::time_t>(seconds);
  std::tm local {};
  if (!::localtime_r(&whole, &local)) return {};
  return hlx::text::Format("%04d/%02d/%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                           static_cast<int>(rest / 10000));
}

// The leading apostrophe marks the value as text. 3723004 ms gives '01:02:03.004; hours are not
// wrapped at 24.
std::string ProcessLogWriter::ElapsedText(Clock::duration elapsed) {
  std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  if (ms < 0) ms = 0;  // the clock was set back while the job ran
  const long long hours = ms / 3600000;
  const int minutes = static_cast<int>(ms / 60000 % 60);
  const int seconds = static_cast<int>(ms / 1000 % 60);
  const int millis = static_cast<int>(ms % 1000);
  return hlx::text::Format("'%02lld:%02d:%02d.%03d", hours, minutes, seconds, millis);
}

// While an instance exists, later calls return it and ignore their arguments.
std::shared_ptr<ProcessLogWriter> CreateProcessLogWriter(std::string version, bool enabled) {
  std::lock_guard<std::mutex> lock(g_writerMutex);
  if (!g_writer) g_writer = std::make_shared<ProcessLogWriter>(std::move(version), enabled);
  return g_writer;
}

std::shared_ptr<ProcessLogWriter> GetProcessLogWriter() {
  std::lock_guard<std::mutex> lock(g_writerMutex);
  return g_writer;
}

// Rows are written here if this was the last reference; otherwise when the last holder lets go.
// The swap makes that destructor, with its file access, run after g_writerMutex is released.
void ReleaseProcessLogWriter() {
  std::shared_ptr<ProcessLogWriter> writer;
  {
    std::lock_guard<std::mutex> lock(g_writerMutex);
    writer.swap(g_writer);
  }
}
