/*
 * Turns frame numbers into timecode texts and back, finds the user's folders, judges export
 * folders, and builds and checks file names. Both timecode directions rest on the same nominal
 * rate and drop count, so a change to either helper moves them together. Folder lookups go from
 * the home folder through the user-dirs file to a fixed fallback, and an empty text means that
 * nothing was found. Free names are found by probing the disk without reserving anything; creating
 * the file is left to the caller. The default export folder is the one value remembered between
 * calls, under a mutex.
 */
#include "app/shell/common/HalvistaCommon.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include "app/foundation/CUDirectoryInfo.h"
#include "app/foundation/CUDriveInfo.h"
#include "app/foundation/HLXPathChecks.h"
#include "platform/text/Text.h"

namespace {

// ---- timecodes ----

// Reads a leading decimal integer the way the C run time does: white space,
// then an optional sign, then digits up to the first other character. No
// digits read as 0; values beyond 32 bits wrap.
std::int32_t ReadLeadingInteger(std::u16string_view token) {
  std::size_t i = 0;
  while (i < token.size() && (token[i] == u' ' || (token[i] >= u'\t' && token[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) negative = token[i++] == u'-';
  std::uint32_t value = 0;
  for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(token[i] - u'0');
  // Negating the unsigned value wraps instead of overflowing: "-1" becomes 4294967295, which the
  // cast turns into -1.
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

// "%02u": at least two decimal digits.
void AppendTwoDigitsAtLeast(std::u16string& out, std::uint64_t value) {
  // Twenty places hold the largest 64-bit value. The digits are produced lowest first and appended
  // in reverse; the do loop gives 0 one digit, and the padding makes it "00".
  char16_t digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value);
  if (n < 2) digits[n++] = u'0';
  while (n) out += digits[--n];
}

// ---- paths ----

std::string Utf8(std::u16string_view text) { return hlx::text::Utf16ToUtf8(text); }
std::u16string Utf16(std::string_view text) { return hlx::text::Utf8ToUtf16(text); }

CUSharedPtr<CUStringWin> Wide(std::u16string_view text) { return CUStringWin::CreateWithText(text); }

// Something (a file, a folder, even a dangling link) is at the path.
bool SomethingAt(std::u16string_view path) {
  struct stat st {};
  return ::lstat(Utf8(path).c_str(), &st) == 0;
}

// The slash is added without looking at the folder's end; a doubled slash names the same place on
// this platform.
std::u16string Join(std::u16string_view folder, std::u16string_view name) {
  std::u16string path(folder);
  path += u'/';
  path += name;
  return path;
}

std::u16string Numbered(std::u16string_view name, std::uint64_t number) {
  std::u16string out(name);
  out += u'_';
  out += Utf16(std::to_string(number));
  return out;
}

// A HOME that is unset or not absolute is passed over for the password database. The result is a
// std::string, so the folder is copied out before the local buffer goes away. Empty when neither
// source gives an absolute path.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && pw.pw_dir &&
      pw.pw_dir[0] == '/')
    return pw.pw_dir;
  return {};
}

// stat follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The value of `XDG_<name>_DIR` in the user-dirs file: "$HOME/..." or an
// absolute path in double quotes. Empty when absent, malformed, or set to the
// home folder itself (which is how the file marks a disabled folder).
std::string XdgUserDir(const char* name, const std::string& home) {
  std::string configHome;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c && c[0] == '/') configHome = c;
  else if (!home.empty()) configHome = home + "/.config";
  else return {};
  std::ifstream in(configHome + "/user-dirs.dirs");
  if (!in) return {};
  const std::string key = std::string("XDG_") + name + "_DIR=";
  std::string line;
  std::string result;
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    if (value.size() < 2 || value.front() != '"') continue;
    const std::size_t close = value.find('"', 1);
    if (close == std::string::npos) continue;
    value = value.substr(1, close - 1);
    std::string path;
    // The character after "$HOME" has to be a slash or the end, so "$HOMEWORK/x" is not taken for
    // a folder under home.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      path = home + value.substr(5);
    } else if (!value.empty() && value[0] == '/') {
      path = value;
    } else {
      continue;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Both sides lose their trailing slashes before the comparison, so "$HOME/" is recognised as
    // the home folder too. Such a line clears a folder that an earlier line had set.
    std::string homeTrimmed = home;
    while (homeTrimmed.size() > 1 && homeTrimmed.back() == '/') homeTrimmed.pop_back();
    result = path == homeTrimmed ? std::string() : path;  // the last assignment holds
  }
  return result;
}

std::u16string UserFolder(const char* xdgName, const char* fallback) {
  const std::string home = HomeFolder();
  std::string path = XdgUserDir(xdgName, home);
  // A folder named in the user-dirs file is taken without checking that it exists, while the
  // fallback has to be there. A disabled entry comes back empty as well and so leads to the
  // fallback.
  if (path.empty() && !home.empty() && IsFolder(home + "/" + fallback)) path = home + "/" + fallback;
  return Utf16(path);
}

// Stops at one character, so the root "/" stays "/" and does not become empty.
std::u16string WithoutTrailingSlashes(std::u16string_view path) {
  std::u16string out(path);
  while (out.size() > 1 && out.back() == u'/') out.pop_back();
  return out;
}

constexpr std::u16string_view kAppFolderSuffix = u"/Tovin/Halvista";

bool IsAsciiWhite(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

std::u16string AsciiLower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = hlx::text::AsciiLower(c);
  return out;
}

bool FirstByteIs(const CUSharedPtr<CUStringWin>& text, char16_t c) {
  if (!text || !text->IsSet() || text->Length() == 0) return false;
  // The first unit of UTF-16 is ASCII exactly when the first byte of UTF-8 is.
  return text->View().front() == c;
}

}  // namespace

// ---- timecodes ----

std::uint32_t HalvistaCommon::NominalFrameRate(std::uint32_t rate, std::uint32_t scale) {
  // Rounds to the nearest whole rate: 30000 over 1001 is (30000 + 500) / 1001 = 30, and 24000 over
  // 1001 gives 24. The sum is made in 64 bits so that a large rate cannot wrap. Other scales give
  // 0, which both conversions take as having no rate.
  if (scale == 1) return rate;
  if (scale == 1000 || scale == 1001)
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(rate) + scale / 2) / scale);
  return 0;
}

std::uint32_t HalvistaCommon::DroppedFramesPerMinute(bool dropFrame, std::uint32_t rate, std::uint32_t scale) {
  const std::uint32_t r = NominalFrameRate(rate, scale);
  // Only multiples of 30 drop frame numbers: 30 gives 2 a minute and 60 gives 4, while 24 and 25
  // give 0 even with the flag set.
  if (!dropFrame || r == 0 || r % 30 != 0) return 0;
  return r / 30 * 2;
}

// Drop-frame counting leaves out the first k frame numbers of each minute except every tenth. The
// frame is therefore split into ten-minute blocks of one full minute and nine shorter ones; at
// rate 30 with k = 2 that is 1800 + 9 * 1798 = 17982 frames. With k = 0 all minutes are equally
// long and the same steps give plain division. A rate of 0 gives an empty text.
std::u16string HalvistaCommon::ConvertFrameToTimecodeText(std::uint32_t frame, bool dropFrame, std::uint32_t rate,
                                                          std::uint32_t scale) {
  const std::uint64_t r = NominalFrameRate(rate, scale);
  if (r == 0) return {};
  const std::uint64_t k = DroppedFramesPerMinute(dropFrame, rate, scale);
  const std::uint64_t fullMinute = 60 * r;
  const std::uint64_t droppingMinute = fullMinute - k;
  const std::uint64_t tenMinutes = fullMinute + 9 * droppingMinute;
  const std::uint64_t blocks = frame / tenMinutes;
  const std::uint64_t inBlock = frame % tenMinutes;
  std::uint64_t minute = 0;
  std::uint64_t f = inBlock;
  // The first minute of a block drops nothing. Frame 1800 at rate 30 lands here with minute 1 and
  // f = 0 + 2, which reads "00:01:00:02"; frame 17982 starts the next block and reads
  // "00:10:00:00".
  if (inBlock >= fullMinute) {
    minute = (inBlock - fullMinute) / droppingMinute + 1;
    f = (inBlock - fullMinute) % droppingMinute + k;
  }
  // Six blocks make an hour. Hours are not wrapped at 24, and their field grows past two digits
  // when needed.
  const std::uint64_t hours = blocks / 6;
  const std::uint64_t minutes = minute + 10 * (blocks % 6);
  std::u16string text;
  text.reserve(11);
  const std::uint64_t fields[4] = {hours, minutes, f / r, f % r};
  for (int i = 0; i < 4; ++i) {
    if (i) text += u':';
    AppendTwoDigitsAtLeast(text, fields[i]);
  }
  return text;
}

// Reads up to four parts from the left as hours, minutes, seconds and frames; parts that are left
// off count as 0, so "01:30" is one hour and thirty minutes.
std::uint32_t HalvistaCommon::ConvertTimecodeTextToFrame(std::u16string_view text, bool dropFrame, std::uint32_t rate,
                                                         std::uint32_t scale) {
  std::vector<std::u16string_view> tokens;
  std::size_t pos = 0;
  while (pos <= text.size() && tokens.size() < 4) {
    const std::size_t end = std::min(text.find(u':', pos), text.size());
    // Empty parts are skipped and do not hold a place: "01::05" reads as hour 1, minute 5.
    if (end > pos) tokens.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  const std::uint32_t r = NominalFrameRate(rate, scale);
  // Without a rate no text names a frame.
  if (tokens.empty() || r == 0) return 0;
  // Unsigned arithmetic wraps as 32-bit arithmetic does, without overflow.
  const std::uint32_t k = DroppedFramesPerMinute(dropFrame, rate, scale);
  const std::uint32_t hours = static_cast<std::uint32_t>(ReadLeadingInteger(tokens[0]));
  std::uint32_t minutes = 0;
  std::uint32_t frame = r * hours * 3600u;
  if (tokens.size() > 1) {
    minutes = static_cast<std::uint32_t>(ReadLeadingInteger(tokens[1]));
    frame += r * minutes * 60u;
  }
  if (tokens.size() > 2) frame += r * static_cast<std::uint32_t>(ReadLeadingInteger(tokens[2]));
  if (tokens.size() > 3) frame += static_cast<std::uint32_t>(ReadLeadingInteger(tokens[3]));
  if (k != 0) {
    // Takes back k numbers for each minute except every tenth. "00:01:00:02" at rate 30 first
    // gives 1802, and (0 - 1) * 2 brings it to 1800; "00:10:00:00" gives 18000 and (1 - 10) * 2
    // brings it to 17982. Both undo ConvertFrameToTimecodeText.
    const std::int32_t total = static_cast<std::int32_t>(60u * hours + minutes);
    const std::int64_t correction = (static_cast<std::int64_t>(total / 10) - total) * k;
    frame += static_cast<std::uint32_t>(correction);
  }
  return frame;
}

// ---- texts ----

std::string HalvistaCommon::ConvertToUtf8(std::u16string_view text) {
  if (text.empty()) return {};
  return hlx::text::Utf16ToUtf8(text);
}

bool HalvistaCommon::IsNumericText(std::u16string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
  const auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= u'0' && text[at] <= u'9'; };
  // `start` marks where the digits that count begin, and a point moves it on. So ".5" and "+3.25"
  // pass, while "12.", "+", "1.2.3" and the empty text do not.
  std::size_t start = i;
  while (isDigit(i)) ++i;
  if (i < text.size() && text[i] == u'.') {
    start = ++i;
    while (isDigit(i)) ++i;
  }
  // At least one digit after the point (or at all, without a point), and
  // nothing after the digits.
  return i == text.size() && i > start;
}

// ---- folders ----

std::u16string HalvistaCommon::GetDocumentsFolder() { return UserFolder("DOCUMENTS", "Documents"); }

std::u16string HalvistaCommon::GetDesktopFolder() { return UserFolder("DESKTOP", "Desktop"); }

std::u16string HalvistaCommon::GetAppDocumentsFolder() {
  const std::u16string documents = GetDocumentsFolder();
  // Without this test the suffix alone would be left, an absolute path straight under the root.
  if (documents.empty()) return {};
  return WithoutTrailingSlashes(documents) + std::u16string(kAppFolderSuffix);
}

// An empty path is refused before the disk is looked at.
bool HalvistaCommon::CreateFolderIfMissing(std::u16string_view path) {
  if (path.empty()) return false;
  if (SomethingAt(path)) return true;
  return static_cast<bool>(CUDirectoryInfo::CreateAtPath(Wide(path)));
}

// ---- export folders ----

bool HalvistaCommon::CheckExportFolderPath(std::u16string_view path, std::uint32_t checks) {
  CUSharedPtr<CUStringWin> text = Wide(path);
  if (!text) return false;
  bool ok = true;
  if (ok && (checks & kExportFolderNotEmpty)) ok = !path.empty();
  // A network path ("//server/share") on this platform.
  if (ok && (checks & kExportFolderNotUnc)) ok = !(path.size() >= 2 && path[0] == u'/' && path[1] == u'/');
  if (ok && (checks & kExportFolderNotCdRom)) {
    CUSharedPtr<CUDriveInfo> drive = CUDriveInfo::Create(text);
    // A path for which no drive record can be made passes this test.
    ok = !drive || drive->m_driveType != kCUDriveCdRom;
  }
  if (ok && (checks & kExportFolderNotSystemDriveRoot)) ok = !IsSystemDriveRootPath(text);
  if (ok && (checks & kExportFolderNotDriveRoot)) ok = !IsDriveRootPath(text);
  if (ok && (checks & kExportFolderNotSystemFolder)) ok = !IsPathInSystemFolder(text);
  if (ok && (checks & kExportFolderNotDesktop)) {
    // Only the desktop folder itself is refused, not the folders in it. Trailing slashes and ASCII
    // case make no difference, and an unknown desktop refuses nothing.
    const std::u16string desktop = GetDesktopFolder();
    ok = desktop.empty() ||
         !hlx::text::EqualsIgnoreAsciiCase(WithoutTrailingSlashes(path), WithoutTrailingSlashes(desktop));
  }
  if (ok && (checks & kExportFolderOutsideCardContents)) ok = IsOutsideCardContents(text);
  if (ok && (checks & kExportFolderWritable)) ok = IsFolderWritable(text);
  if (ok && (checks & kExportFolderNotHidden)) ok = !IsInHiddenFolder(path);
  return ok;
}

bool HalvistaCommon::IsValidExportFolder(std::u16string_view path) {
  // Refuses the empty path on its own account, whatever bits kValidExportFolderChecks holds.
  if (path.empty()) return false;
  return CheckExportFolderPath(path, kValidExportFolderChecks);
}

bool HalvistaCommon::IsInHiddenFolder(std::u16string_view path) {
  CUSharedPtr<CUStringWin> current = Wide(path);
  // Each step goes one folder up; a path has far fewer components than this.
  for (int depth = 0; current && current->Length() > 0 && depth < 4096; ++depth) {
    // The hidden test comes before the root test, so the root is examined too before the walk
    // ends. A parent equal to the current path also ends it, as it would otherwise repeat until
    // the depth limit.
    if (IsHiddenPath(current)) return true;
    if (IsDriveRootPath(current)) return false;
    CUSharedPtr<CUStringWin> parent = ParentPathOf(current);
    if (!parent || parent->View() == current->View()) return false;
    current = parent;
  }
  return false;
}

std::u16string HalvistaCommon::GetDefaultExportFolder() {
  static std::mutex mutex;
  static std::u16string remembered;
  std::lock_guard<std::mutex> lock(mutex);
  // Only a folder that was found is remembered; an empty result is looked up again on the next
  // call. Once set, later changes to the environment or the user-dirs file have no effect here.
  if (remembered.empty()) remembered = GetAppDocumentsFolder();
  return remembered;
}

// ---- export file names ----

std::u16string HalvistaCommon::MakeExportImageName(std::u16string_view folder, std::u16string& name, int& number) {
  constexpr std::u16string_view kStillExtension = u".JPG";
  constexpr int kLastNumber = 1000;
  const std::u16string base = name;
  std::u16string candidate = base;
  std::u16string path = Join(folder, candidate + std::u16string(kStillExtension));
  int i = number;
  while (SomethingAt(path) && i < kLastNumber) {
    ++i;
    candidate = base + u"_" + Utf16(std::to_string(i));
    path = Join(folder, candidate + std::u16string(kStillExtension));
  }
  name = candidate;
  number = i;
  // Every name up to the last number is taken: no path, so nothing is
  // overwritten.
  if (SomethingAt(path)) return {};
  return path;
}

std::u16string HalvistaCommon::MakeUniqueFileName(std::u16string_view name, std::u16string_view folder,
                                                  std::uint32_t first) {
  // Number 1 stands for the plain name, so a start of 1 tries "clip", "clip_2", "clip_3". The
  // counter wraps at 32 bits, and the loop gives up when it is back at the start.
  std::uint32_t n = first;
  do {
    std::u16string candidate = n == 1 ? std::u16string(name) : Numbered(name, n);
    TrimTrailingDotsAndSpaces(candidate);
    // Trimming can leave nothing: "..." is empty as a plain name and is passed over, and "..._2"
    // then becomes "_2".
    if (!candidate.empty() && !SomethingAt(Join(folder, candidate))) return candidate;
    ++n;
  } while (n != first);
  return {};
}

std::u16string HalvistaCommon::MakeUniqueFilePath(std::u16string_view folder, std::u16string_view name,
                                                  std::uint32_t first, std::u16string_view extension) {
  std::uint32_t n = first;
  do {
    const std::u16string candidate = n == 1 ? std::u16string(name) : Numbered(name, n);
    // The extension is appended as given, after the number: "clip" with ".MOV" becomes
    // "clip_2.MOV". Unlike MakeUniqueFileName, the name is not trimmed.
    std::u16string path = Join(folder, candidate + std::u16string(extension));
    if (!SomethingAt(path)) return path;
    ++n;
  } while (n != first);
  return {};
}

std::u16string HalvistaCommon::MakeDPXFileName(std::u16string_view name) {
  return std::u16string(name) + u"_00000001.DPX";
}

// ---- name checks ----

bool HalvistaCommon::IsNameInList(std::u16string_view name, std::vector<std::u16string> list) {
  if (name.empty()) return false;
  // White space is cut from the end of the name only; the entries are compared as they stand.
  // "Clip " therefore matches an entry "CLIP", but "Clip" does not match an entry "CLIP ".
  std::u16string trimmed(name);
  while (!trimmed.empty() && IsAsciiWhite(trimmed.back())) trimmed.pop_back();
  const std::u16string lower = AsciiLower(trimmed);
  for (const std::u16string& entry : list) {
    if (entry == trimmed) return true;
    if (AsciiLower(entry) == lower) return true;
  }
  return false;
}

// True when the name contains an entry anywhere, with case counting, or holds a double quote. An
// empty entry matches every name that is not empty.
bool HalvistaCommon::CheckCtypeName(std::u16string_view name, const std::vector<std::u16string>& list) {
  if (name.empty()) return false;
  for (const std::u16string& entry : list)
    if (name.find(entry) != std::u16string_view::npos) return true;
  return name.find(u'"') != std::u16string_view::npos;
}

bool HalvistaCommon::StartsWithDot(CUSharedPtr<CUStringWin> text) { return FirstByteIs(text, u'.'); }

bool HalvistaCommon::StartsWithSpace(CUSharedPtr<CUStringWin> text) { return FirstByteIs(text, u' '); }

// ---- name texts ----

std::u16string HalvistaCommon::GetLastToken(std::u16string_view text, std::u16string_view separators) {
  if (text.empty() || separators.empty()) return {};
  // Separators at the end are passed over first, so "a/b/c//" with "/" gives "c". A text of
  // separators alone gives an empty result.
  const std::size_t end = text.find_last_not_of(separators);
  if (end == std::u16string_view::npos) return {};
  const std::size_t before = text.find_last_of(separators, end);
  const std::size_t start = before == std::u16string_view::npos ? 0 : before + 1;
  return std::u16string(text.substr(start, end + 1 - start));
}

std::u16string HalvistaCommon::ReplaceLastOccurrence(std::u16string_view text, std::u16string_view search,
                                                     std::u16string_view replacement) {
  std::u16string out(text);
  // An empty search text would be found at the very end and turn the replacement into an append,
  // so it is ruled out first.
  if (text.empty() || search.empty()) return out;
  const std::size_t at = text.rfind(search);
  if (at == std::u16string_view::npos) return out;
  out.replace(at, search.size(), replacement);
  return out;
}

bool HalvistaCommon::ReplaceSuffix(std::u16string_view text, std::u16string& out, std::u16string_view suffix,
                                   std::u16string_view replacement) {
  // `out` is filled in either case: without the suffix it holds the unchanged text. "CLIP.MOV"
  // with ".MOV" and ".XML" becomes "CLIP.XML".
  out.assign(text);
  if (!EndsWith(text, suffix)) return false;
  out.assign(text.substr(0, text.size() - suffix.size()));
  out += replacement;
  return true;
}

bool HalvistaCommon::EndsWith(std::u16string_view text, std::u16string_view suffix) {
  // The length test must come first: for a shorter text the subtraction would wrap and substr
  // would throw. Case counts.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::u16string& TrimTrailingDotsAndSpaces(std::u16string& text) {
  // Dots and spaces go from both ends, and the text is changed in place: " .clip. " becomes
  // "clip". A text of nothing else is cleared at once, so the searches below are sure to find a
  // character to keep.
  const std::size_t end = text.find_last_not_of(u". ");
  if (end == std::u16string::npos) {
    text.clear();
    return text;
  }
  text.erase(end + 1);
  text.erase(0, text.find_first_not_of(u". "));
  return text;
}
