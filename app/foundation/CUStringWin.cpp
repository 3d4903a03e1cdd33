/*
 * Stores text as an optional UTF-16 string, so that unset and empty stay apart, and builds
 * encoding, searching and path handling on it. The path helpers work on views and return nothing
 * when a path does not fit or has no answer; the public methods turn that into a result word and
 * write their output only on success. Methods that return a new string go mostly through
 * CreateWithText, which turns an allocation failure into an empty pointer. No method locks, so a
 * string that is being changed must not be used by another thread.
 */
#include "app/foundation/CUStringWin.h"

#include "app/foundation/CUArray.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr char16_t kSeparator = u'/';
// Formatting gives up beyond this many units (a runaway width or argument).
constexpr std::size_t kMaxFormattedUnits = std::size_t{1} << 24;

bool FitsPath(std::u16string_view path) { return path.size() < kCUMaxPath; }

// Changes units in place and never the length, so an index found in the lowered copy is also valid
// in the original.
std::u16string LowerAscii(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = hlx::text::AsciiLower(c);
  return lower;
}

// Resolves "." and ".." steps and collapses repeated separators. A ".." at
// the root stays at the root; leading ".." steps of a relative path are kept.
std::u16string Canonicalize(std::u16string_view path) {
  const bool absolute = !path.empty() && path.front() == kSeparator;
  const bool trailing = path.size() > 1 && path.back() == kSeparator;
  std::vector<std::u16string_view> steps;
  std::size_t start = 0;
  // The <= gives an empty path, and the end after a trailing separator, one last empty step, which
  // is dropped; start then passes size() and the loop ends.
  while (start <= path.size()) {
    std::size_t end = path.find(kSeparator, start);
    if (end == std::u16string_view::npos) end = path.size();
    const std::u16string_view step = path.substr(start, end - start);
    if (step.empty() || step == u".") {
      // nothing to keep
    } else if (step == u"..") {
      // A ".." cancels only a real name before it. "/a/../../b" drops a, ignores the second ".."
      // at the root and gives "/b"; the relative "a/../../b" keeps the second one and gives
      // "../b".
      if (!steps.empty() && steps.back() != u"..") {
        steps.pop_back();
      } else if (!absolute) {
        steps.push_back(step);
      }
    } else {
      steps.push_back(step);
    }
    start = end + 1;
  }
  // A relative path whose steps cancel out, such as "a/..", still has to name a folder, so it
  // becomes "." and not an empty text.
  if (steps.empty() && !absolute) return std::u16string(1, u'.');
  std::u16string result;
  if (absolute) result.push_back(kSeparator);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) result.push_back(kSeparator);
    result.append(steps[i]);
  }
  // Without the test for steps, "/a/../" would come out as "//".
  if (trailing && !steps.empty()) result.push_back(kSeparator);
  return result;
}

// The path and the component joined with one separator, the component taken
// as relative to the path (its leading separators skipped), steps resolved.
std::optional<std::u16string> JoinPath(std::u16string_view base, std::u16string_view component) {
  // The inputs are checked one by one and the result again after resolving, so a joined text over
  // the limit is accepted when its ".." steps bring it back under.
  if (!FitsPath(base) || !FitsPath(component)) return std::nullopt;
  while (!component.empty() && component.front() == kSeparator) component.remove_prefix(1);
  // Canonicalize would turn the empty text into ".".
  if (base.empty() && component.empty()) return std::u16string();
  std::u16string joined(base);
  // A separator goes in only between two non-empty parts: "/a" with "" stays "/a", and "" with
  // "/b" gives the relative "b".
  if (!joined.empty() && !component.empty() && joined.back() != kSeparator) joined.push_back(kSeparator);
  joined.append(component);
  std::u16string result = Canonicalize(joined);
  if (!FitsPath(result)) return std::nullopt;
  return result;
}

// The path without its last component: "/a/b" gives "/a", "/a" gives "/",
// "/a/b/" gives "/a/b" (only the separator goes), "a" gives "". Nothing when
// nothing can be removed ("" or "/").
std::optional<std::u16string_view> RemoveFileSpec(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  const std::size_t last = path.rfind(kSeparator);
  // An empty view, not nothing: a single relative name has a parent, which is the empty path.
  if (last == std::u16string_view::npos) return path.substr(0, 0);
  if (last == 0) {
    if (path.size() == 1) return std::nullopt;
    return path.substr(0, 1);
  }
  // Only one separator is cut, so "/a//b" gives "/a/".
  return path.substr(0, last);
}

// The three views point into the path that was split and are valid only while its text is
// unchanged.
struct SplitName {
  std::u16string_view name;       // file name with its extension
  std::u16string_view stem;       // file name without its extension
  std::u16string_view extension;  // with its dot
};

// The last component split at its last dot. A leading dot starts a hidden
// name, not an extension.
SplitName SplitFileName(std::u16string_view path) {
  const std::size_t last = path.rfind(kSeparator);
  SplitName split;
  // "/a/b.tar.gz" gives the name "b.tar.gz", the stem "b.tar" and the extension ".gz". A path that
  // ends in a separator has an empty name.
  split.name = last == std::u16string_view::npos ? path : path.substr(last + 1);
  const std::size_t dot = split.name.rfind(u'.');
  // ".." needs its own test because its last dot is at index 1; "." is already covered by dot ==
  // 0.
  if (dot == std::u16string_view::npos || dot == 0 || split.name == u"..") {
    split.stem = split.name;
  } else {
    split.stem = split.name.substr(0, dot);
    split.extension = split.name.substr(dot);
  }
  return split;
}

void SetOut(CUStringWin& out, std::u16string_view text) { out.SetText(text); }

// One part of the path's file name into out.
CUResult NamePartInto(const CUStringWin& path, std::u16string_view SplitName::*part, CUStringWin& out) {
  if (!path.IsSet() || !FitsPath(path.View())) return kCUResultFailure;
  SetOut(out, SplitFileName(path.View()).*part);
  return kCUResultSuccess;
}

}  // namespace

CUStringWin::CUStringWin(const char* utf8) {
  try {
    m_text = utf8 != nullptr ? hlx::text::Utf8ToUtf16(utf8) : std::u16string();
  } catch (const std::bad_alloc&) {
    // Running out of memory leaves the string unset instead of throwing, so even a non-empty
    // pointer from CUMakeShared may hold an unset string.
    m_text.reset();
  }
}

CUStringWin::CUStringWin(const CUStringWin& other) : CUObject(other), m_text(other.m_text) {}

CUStringWin::CUStringWin(CUStringWin&& other) noexcept : CUObject(other), m_text(std::move(other.m_text)) {
  // A moved-from optional still counts as holding a value; the reset makes the source truly unset.
  other.m_text.reset();
}

CUStringWin& CUStringWin::operator=(const CUStringWin& other) {
  if (this != &other) m_text = other.m_text;
  return *this;
}

CUStringWin& CUStringWin::operator=(CUStringWin&& other) noexcept {
  if (this != &other) {
    m_text = std::move(other.m_text);
    other.m_text.reset();
  }
  return *this;
}

CUStringWin::~CUStringWin() = default;

CUSharedPtr<CUStringWin> CUStringWin::Description() const { return CUMakeShared<CUStringWin>(*this); }

// Meant to be called twice: first with a null buffer to learn the size, then with a buffer of that
// size. In the second call *size is only read.
CUResult CUStringWin::GetMultiByteString(char* buffer, int encoding, std::size_t* size) const {
  if (!m_text || size == nullptr) return kCUResultFailure;
  if (buffer != nullptr && *size == 0) return kCUResultFailure;
  const std::u16string& text = *m_text;
  if (encoding == kCUEncodingUTF16BE) {
    if (buffer == nullptr) {
      *size = text.size() * 2 + 2;
      return kCUResultSuccess;
    }
    // Clearing the whole buffer first also supplies the terminator, since the loop below writes
    // text units only.
    std::memset(buffer, 0, *size);
    if (*size < 2) return kCUResultFailure;
    // As many whole units as fit before the two-byte terminator.
    const std::size_t units = std::min(text.size(), (*size - 2) / 2);
    for (std::size_t i = 0; i < units; ++i) {
      // High byte first: the unit 0x20AC is stored as 20 AC.
      buffer[2 * i] = static_cast<char>(text[i] >> 8);
      buffer[2 * i + 1] = static_cast<char>(text[i] & 0xFF);
    }
    return kCUResultSuccess;
  }
  // UTF-8, and "ANSI", which is UTF-8 here. The terminator is converted too.
  const auto withTerminator = static_cast<std::ptrdiff_t>(text.size() + 1);
  if (buffer == nullptr) {
    const std::size_t needed = hlx::text::Utf16ToUtf8(text.c_str(), withTerminator, nullptr, 0);
    // The terminator is part of the count, so even an empty text needs a byte and 0 can only mean
    // failure.
    if (needed == 0) return kCUResultFailure;
    *size = needed;
    return kCUResultSuccess;
  }
  std::memset(buffer, 0, *size);
  const std::size_t written = hlx::text::Utf16ToUtf8(text.c_str(), withTerminator, buffer, *size);
  return written == 0 ? kCUResultFailure : kCUResultSuccess;
}

CUResult CUStringWin::GetWideString(char16_t* buffer, std::size_t* size) const {
  if (!m_text || size == nullptr) return kCUResultFailure;
  const std::size_t needed = m_text->size() * 2 + 2;
  if (buffer == nullptr) {
    *size = needed;
    return kCUResultSuccess;
  }
  // Nothing is truncated here: a buffer below the needed size is refused and left untouched. "ab"
  // needs 2 * 2 + 2 = 6 bytes.
  if (*size == 0 || *size < needed) return kCUResultFailure;
  std::memcpy(buffer, m_text->c_str(), needed);
  return kCUResultSuccess;
}

bool CUStringWin::IsEqualToStringWithOption(const CUStringWin& other, int option) const {
  // An unset string equals nothing, not even another unset string.
  if (!m_text || !other.m_text) return false;
  if (option == kCUCompareExact) return *m_text == *other.m_text;
  if (option == kCUCompareIgnoreCase) return hlx::text::EqualsIgnoreAsciiCase(*m_text, *other.m_text);
  return false;
}

bool CUStringWin::IsEqualToStringWithOption(CUSharedPtr<CUStringWin> other, int option) const {
  return other && IsEqualToStringWithOption(*other, option);
}

std::size_t CUStringWin::Length() const { return m_text ? m_text->size() : 0; }

std::size_t CUStringWin::CharacterCount() const {
  if (!m_text) return 0;
  std::size_t count = 0;
  const std::u16string& text = *m_text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the low half directly after a high half is skipped. D83D DE00 0041 counts 2, and a
    // surrogate without its partner counts as one character.
    const bool lowAfterHigh = i > 0 && text[i] >= 0xDC00 && text[i] <= 0xDFFF && text[i - 1] >= 0xD800 &&
                              text[i - 1] <= 0xDBFF;
    if (!lowAfterHigh) ++count;
  }
  return count;
}

CURange CUStringWin::RangeOfString(CUSharedPtr<CUStringWin> needle, int option) const {
  constexpr CURange kNone{kCUNotFound, 0};
  if (!m_text || !needle || !needle->m_text) return kNone;
  std::size_t found = std::u16string::npos;
  if (option == kCUCompareExact) {
    found = m_text->find(*needle->m_text);
  } else if (option == kCUCompareIgnoreCase) {
    found = LowerAscii(*m_text).find(LowerAscii(*needle->m_text));
  } else {
    return kNone;
  }
  if (found == std::u16string::npos) return kNone;
  // In UTF-16 units. An empty needle is found at 0 with length 0, so callers must test the
  // location, not the length, to see whether there was a match.
  return CURange{found, needle->m_text->size()};
}

CUSharedPtr<CUStringWin> CUStringWin::SubstringFromIndex(std::uint64_t index) const {
  // Checked before the subtraction below, which would wrap around for a larger index. An index
  // equal to the length passes and gives an empty string, unless this string is unset.
  if (index > Length()) return CUSharedPtr<CUStringWin>();
  return SubstringWithRange(index, Length() - index);
}

CUSharedPtr<CUStringWin> CUStringWin::SubstringWithRange(std::uint64_t location, std::uint64_t length) const {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
  // With both values below 2^31 their sum cannot wrap in 64 bits; otherwise a huge location plus a
  // small length could pass the last test.
  if (!m_text || location >= kLimit || length >= kLimit || location + length > m_text->size()) {
    return CUSharedPtr<CUStringWin>();
  }
  return CreateWithText(std::u16string_view(*m_text).substr(location, length));
}

CUSharedPtr<CUStringWin> CUStringWin::StringByAppendingPathComponent(CUSharedPtr<CUStringWin> component) const {
  if (!component) return CUSharedPtr<CUStringWin>();
  CUSharedPtr<CUStringWin> joined = CUMakeShared<CUStringWin>();
  if (!joined || CUFailed(AppendPathComponent(*component, *joined))) return CUSharedPtr<CUStringWin>();
  return joined;
}

CUResult CUStringWin::AppendPathComponent(const CUStringWin& component, CUStringWin& out) const {
  if (!m_text || !component.m_text) return kCUResultFailure;
  // The result is built completely before out is written, so out may be this string or the
  // component.
  const std::optional<std::u16string> joined = JoinPath(*m_text, *component.m_text);
  if (!joined) return kCUResultFailure;
  SetOut(out, *joined);
  return kCUResultSuccess;
}

CUResult CUStringWin::GetParentPath(CUStringWin& out) const {
  if (!m_text || !FitsPath(*m_text)) return kCUResultFailure;
  const std::optional<std::u16string_view> parent = RemoveFileSpec(*m_text);
  if (!parent) return kCUResultFailure;
  SetOut(out, *parent);
  return kCUResultSuccess;
}

CUResult CUStringWin::GetFileName(CUStringWin& out) const { return NamePartInto(*this, &SplitName::name, out); }

CUResult CUStringWin::GetFileNameWithoutExtension(CUStringWin& out) const {
  return NamePartInto(*this, &SplitName::stem, out);
}

CUResult CUStringWin::GetExtension(CUStringWin& out) const { return NamePartInto(*this, &SplitName::extension, out); }

CUResult CUStringWin::GetLastPathComponent(CUStringWin& out) const {
  if (!m_text || !FitsPath(*m_text)) return kCUResultFailure;
  std::u16string_view path = *m_text;
  // This sets it apart from GetFileName: for "/a/b/" the answer is "b" here and an empty text
  // there. Only one separator is dropped.
  if (!path.empty() && path.back() == kSeparator) path.remove_suffix(1);
  if (path.empty()) {
    // The root names itself; an empty text has no component.
    if (m_text->empty()) return kCUResultFailure;
    SetOut(out, u"/");
    return kCUResultSuccess;
  }
  const std::size_t last = path.rfind(kSeparator);
  SetOut(out, last == std::u16string_view::npos ? path : path.substr(last + 1));
  return kCUResultSuccess;
}

// Pieces are kept as they stand, without resolving steps: "/a//b/" gives "", "a", "", "b". The
// empty text and "/" both give one empty piece.
CUResult CUStringWin::GetPathComponents(CUSharedPtr<CUArray>& out) const {
  if (!m_text) return kCUResultFailure;
  try {
    CUSharedPtr<CUMutableArray> pieces = CUMutableArray::Create();
    if (!pieces) return kCUResultFailure;
    std::u16string_view path = *m_text;
    if (!path.empty() && path.back() == kSeparator) path.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
      std::size_t end = path.find(kSeparator, start);
      const bool lastPiece = end == std::u16string_view::npos;
      if (lastPiece) end = path.size();
      CUSharedPtr<CUStringWin> piece = CreateWithText(path.substr(start, end - start));
      if (!piece) return kCUResultFailure;
      pieces->AddObject(piece);
      if (lastPiece) break;
      start = end + 1;
    }
    // Assigned only once the array is complete, so a failure part way leaves the caller's pointer
    // as it was.
    out = pieces;
    return kCUResultSuccess;
  } catch (const std::bad_alloc&) {
    return kCUResultFailure;
  }
}

CUStringWin CUStringWin::StringByAppendingString(const CUStringWin& other) const {
  CUStringWin result;
  // An unset side counts as empty text, so the result is set even when both sides are unset.
  result.m_text = m_text ? *m_text : std::u16string();
  if (other.m_text) result.m_text->append(*other.m_text);
  return result;
}

CUStringWin& CUStringWin::SetString(const CUStringWin& other) {
  // Takes over the unset state too, unlike SetText, after which the string is set.
  if (this != &other) m_text = other.m_text;
  return *this;
}

bool CUStringWin::IsEqualToString(const CUStringWin& other) const {
  return IsEqualToStringWithOption(other, kCUCompareExact);
}

bool CUStringWin::IsLessThan(const CUStringWin& other) const {
  if (!m_text || !other.m_text) return false;
  // Units are compared, not characters, so a surrogate pair, starting at 0xD800 or above, sorts
  // before the single unit 0xFFFD.
  return *m_text < *other.m_text;
}

const char16_t* CUStringWin::GetWideChars() const { return m_text ? m_text->c_str() : nullptr; }

void CUStringWin::SetWideString(const char16_t* text) {
  m_text = text != nullptr ? std::u16string(text) : std::u16string();
}

// The copy is made before the old text goes, so the view may point into this string, as when a
// path getter writes back to its own source.
void CUStringWin::SetText(std::u16string_view text) { m_text = std::u16string(text); }

CUSharedPtr<CUStringWin> CUStringWin::CreateWithText(std::u16string_view text) {
  try {
    // The pointer owns the object before the text is copied, so a failed copy frees it on the way
    // to the handler.
    CUSharedPtr<CUStringWin> result(new CUStringWin());
    result->m_text = std::u16string(text);
    return result;
  } catch (const std::bad_alloc&) {
    return CUSharedPtr<CUStringWin>();
  }
}

CUSharedPtr<CUStringWin> CUStringWin::StringWithFormat(CUSharedPtr<CUStringWin> format, ...) {
  std::va_list args;
  va_start(args, format);
  CUSharedPtr<CUStringWin> result = StringWithFormatV(std::move(format), args);
  va_end(args);
  return result;
}

CUSharedPtr<CUStringWin> CUStringWin::StringWithFormatV(CUSharedPtr<CUStringWin> format, std::va_list args) {
  if (!format || !format->m_text) return CUSharedPtr<CUStringWin>();
  try {
    std::u16string buffer;
    // The size is tested after formatting: a result of exactly 16777216 units is still accepted,
    // and a longer one is thrown away.
    if (!hlx::text::FormatV(buffer, format->m_text->c_str(), args) || buffer.size() > kMaxFormattedUnits)
      return CUSharedPtr<CUStringWin>();
    return CreateWithText(buffer);
  } catch (const std::bad_alloc&) {
    return CUSharedPtr<CUStringWin>();
  }
}

CUSharedPtr<CUStringWin> CUStringWin::CreateWithString(CUSharedPtr<CUStringWin> source) {
  // Refuses an unset source, whereas Description copies one into another unset string.
  if (!source || !source->m_text) return CUSharedPtr<CUStringWin>();
  return CUMakeShared<CUStringWin>(*source);
}
