/*
 * Loads YAML parameters from a string or a small file and serves them as read-only node views.
 * Both public loaders empty the document first, pick the source of the text and end in loadText,
 * which parses it, rewrites bracketed scalars and only then marks the document loaded. After a
 * failed load, root and section therefore return empty nodes. Exceptions from yaml-cpp during
 * parsing and lookups are caught here and become false or an empty value.
 */
#include "libs/kpmatch/ParamDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <unordered_set>
#include <vector>

namespace fpu {

namespace {

// Reads a whole regular file of at most limit bytes. O_NONBLOCK keeps a FIFO
// from holding the open; it is then refused as not regular.
bool readSmallFile(const char* path, size_t limit, std::string& bytes) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // The checks use the open descriptor, so they describe the very file that is read even if the
  // path is replaced meanwhile.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<uint64_t>(st.st_size) <= limit;
  if (ok) {
    bytes.clear();
    char buffer[65536];
    while (true) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A read interrupted by a signal has failed without reaching the end, so it is repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      if (bytes.size() + static_cast<size_t>(n) > limit) {  // it grew while we read
        ok = false;
        break;
      }
      bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return ok;
}

// The identity of a tree node: aliases of one anchor share it.
const void* nodeIdentity(const YAML::Node& node) { return &node.Scalar(); }

// The pieces of a bracketed scalar, or none when it stays a scalar.
std::vector<std::string> flowPieces(const std::string& text) {
  // YAML already parses an unquoted [1,2] as a sequence; this handles scalars such as a quoted
  // "[1,2]". There "]" is at 4, the length is 3 and the inner text is "1,2".
  std::vector<std::string> pieces;
  const size_t open = text.find('[');
  if (open == std::string::npos) return pieces;
  const size_t close = text.find(']');
  if (close == std::string::npos) return pieces;
  // The text after "[" of length (position of "]" - 1), clipped to the end:
  // exactly the text between the brackets when "[" comes first.
  const size_t length = close == 0 ? std::string::npos : close - 1;
  const std::string inner = text.substr(open + 1, length);
  size_t start = 0;
  while (start <= inner.size()) {
    size_t comma = inner.find(',', start);
    if (comma == std::string::npos) comma = inner.size();
    // "[8, 16,,32]" yields "8", " 16" and "32". "[]" yields no piece, so the caller leaves it a
    // scalar.
    if (comma > start) pieces.push_back(inner.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

}  // namespace

ParamNode::ParamNode(const YAML::Node& node) : node_(node), valid_(node.IsDefined()) {}

// valid_ is tested first because yaml-cpp may throw when asked for the type of a node from a
// failed lookup.
bool ParamNode::isMap() const { return valid_ && node_.IsMap(); }
bool ParamNode::isSequence() const { return valid_ && node_.IsSequence(); }
bool ParamNode::isScalar() const { return valid_ && node_.IsScalar(); }

ParamNode ParamNode::operator[](std::string_view key) const {
  if (!isMap()) return ParamNode();
  try {
    // The const reference selects the lookup that leaves the tree alone; the non-const operator[]
    // can add an entry for a missing key.
    const YAML::Node& self = node_;
    YAML::Node child = self[std::string(key)];
    return ParamNode(child);
  } catch (...) {
    return ParamNode();
  }
}

size_t ParamNode::size() const { return isSequence() ? node_.size() : 0; }

ParamNode ParamNode::element(size_t index) const {
  // size() is 0 for anything but a sequence, so this one test also rejects other node types.
  if (index >= size()) return ParamNode();
  try {
    const YAML::Node& self = node_;
    return ParamNode(self[index]);
  } catch (...) {
    return ParamNode();
  }
}

std::string ParamNode::text() const {
  if (!isScalar()) return std::string();
  try {
    return node_.Scalar();
  } catch (...) {
    return std::string();
  }
}

bool isParameterText(std::string_view argument) {
  // These marks are tested before the extension, so "file: a.yaml" is text despite its ending.
  if (argument.find('\r') != std::string_view::npos || argument.find('\n') != std::string_view::npos ||
      argument.find(": ") != std::string_view::npos || argument.substr(0, 2) == "- ") {
    return true;
  }
  std::string extension = std::filesystem::path(std::string(argument)).filename().extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // "set.YML" is a path, while "set.txt" counts as text. So does a bare ".yaml", since
  // std::filesystem sees no extension in a name that only starts with a dot.
  return extension != ".yaml" && extension != ".yml";
}

std::string sectionName(std::string_view base, int index) {
  std::string name(base);
  if (index == 0) return name;
  char digits[16];
  // Sixteen characters hold any 32-bit int, the longest being -2147483648 with 11, so the
  // conversion result needs no check.
  const auto result = std::to_chars(digits, digits + sizeof digits, index);
  name.append(digits, result.ptr);
  return name;
}

void rewriteFlowLists(YAML::Node& root) {
  // Tracking visited nodes handles a shared anchor once and also ends the walk if an alias leads
  // back to an enclosing node.
  std::unordered_set<const void*> visited;
  std::vector<YAML::Node> pending{root};
  while (!pending.empty()) {
    YAML::Node node = pending.back();
    pending.pop_back();
    if (!visited.insert(nodeIdentity(node)).second) continue;
    if (node.IsMap()) {
      // Only the values of a mapping are queued, so a bracketed key stays as it is.
      for (auto it = node.begin(); it != node.end(); ++it) pending.push_back(it->second);
    } else if (node.IsSequence()) {
      for (auto it = node.begin(); it != node.end(); ++it) pending.push_back(*it);
    } else if (node.IsScalar()) {
      std::vector<std::string> pieces = flowPieces(node.Scalar());
      if (pieces.empty()) continue;
      YAML::Node sequence(YAML::NodeType::Sequence);
      for (std::string& piece : pieces) sequence.push_back(YAML::Node(piece));
      // Nodes are handles onto shared data, so this assignment changes the tree itself, and
      // aliases of the node see the sequence too.
      node = sequence;
      visited.insert(nodeIdentity(node));  // its new pieces are values, not rewritten again
      for (auto it = node.begin(); it != node.end(); ++it) visited.insert(nodeIdentity(*it));
    }
  }
}

bool ParamDocument::loadText(const std::string& text) {
  try {
    YAML::Node tree = YAML::Load(text);
    rewriteFlowLists(tree);
    // The members change only after parsing and rewriting have succeeded.
    tree_ = tree;
    loaded_ = true;
    return true;
  } catch (...) {
    return false;
  }
}

bool ParamDocument::loadParameters(const char* textOrPath) {
  // Resetting first means a failed load cannot leave the previous parameters in effect.
  loaded_ = false;
  tree_ = YAML::Node();
  if (textOrPath == nullptr) return false;
  const std::string argument(textOrPath);
  if (isParameterText(argument)) return loadText(argument);
  struct stat st {};
  if (::stat(textOrPath, &st) != 0) return false;
  std::string bytes;
  if (!readSmallFile(textOrPath, kMaxFileBytes, bytes)) return false;
  return loadText(bytes);
}

bool ParamDocument::loadFileOrText(const char* textOrPath) {
  loaded_ = false;
  tree_ = YAML::Node();
  if (textOrPath == nullptr) return false;
  struct stat st {};
  // The file system decides here, not the spelling: an existing file is read whatever its
  // extension, and a name that matches no regular file is parsed as YAML itself.
  if (::stat(textOrPath, &st) == 0 && S_ISREG(st.st_mode)) {
    std::string bytes;
    if (!readSmallFile(textOrPath, kMaxFileBytes, bytes)) return false;
    return loadText(bytes);
  }
  return loadText(textOrPath);
}

ParamNode ParamDocument::root() const { return loaded_ ? ParamNode(tree_) : ParamNode(); }

// Chaining needs no checks, because indexing the empty node of an unloaded document gives another
// empty node.
ParamNode ParamDocument::section(std::string_view name) const { return root()[name]; }

}  // namespace fpu
