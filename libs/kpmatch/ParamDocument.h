#pragma once
// The keypoint engine's parameter document: one YAML text (or the file that
// holds it), parsed once into a tree and read section by section. Every
// lookup is safe on any tree: a missing key, a key of a node that is not a
// mapping, or an element past the end reads as an empty node, and nothing
// throws.
#include <yaml-cpp/yaml.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace fpu {

// A read-only view of one node of the document.
class ParamNode {
 public:
  ParamNode() = default;
  explicit ParamNode(const YAML::Node& node);

  bool valid() const { return valid_; }
  bool isMap() const;
  bool isSequence() const;
  bool isScalar() const;
  // The value of key in a mapping; an empty node otherwise.
  ParamNode operator[](std::string_view key) const;
  // Elements of a sequence; 0 for any other node.
  size_t size() const;
  ParamNode element(size_t index) const;
  // The text of a scalar; empty for a missing node, a null, a mapping or a
  // sequence.
  std::string text() const;

 private:
  YAML::Node node_;
  bool valid_ = false;
};

class ParamDocument {
 public:
  // Files larger than this are refused.
  static constexpr size_t kMaxFileBytes = 1 << 20;

  // Takes the argument as YAML text or as the path of a file holding it (see
  // isParameterText), parses it and turns bracketed scalars into sequences.
  // False for a path naming nothing or no regular file, a file that cannot
  // be read or is too large, and malformed YAML.
  bool loadParameters(const char* textOrPath);
  // The other rule for the same argument: the file when it names an
  // existing regular file (read as loadParameters reads one), else the
  // argument itself as YAML text.
  bool loadFileOrText(const char* textOrPath);
  bool loaded() const { return loaded_; }

  ParamNode root() const;
  ParamNode section(std::string_view name) const;

 private:
  bool loadText(const std::string& text);

  YAML::Node tree_;
  bool loaded_ = false;
};

// True when the argument is YAML text rather than a path: it holds a
// carriage return, a line feed or ": ", or starts with "- "; otherwise only
// a file name ending in ".yaml" or ".yml" (any case) is a path.
bool isParameterText(std::string_view argument);

// "matching", "matching1", "matching-2": the section of a parameter set.
std::string sectionName(std::string_view base, int index);

// A scalar holding "[" and, after the start of its text, "]" becomes the
// sequence of the comma-separated pieces between them (blanks kept, empty
// pieces dropped); applied to every value of the tree, each node once.
void rewriteFlowLists(YAML::Node& root);

}  // namespace fpu
