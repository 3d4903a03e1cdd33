#pragma once
// The lens parameter script engine: a parameter file is cut into tokens and
// its statements run into a store of sections and items.
//
// Calling order of every reader: make a ParamStore, LoadParamFile; when that
// gives nothing, report that the file cannot be read and stop; otherwise
// RunParamScript, then read what is needed (OptraParams.h) while the store
// lives.
//
// The files are outside input. Besides the language errors (reported on the
// store's console and then skipped), a run stops and fails when an expression
// nests deeper than kMaxParamNesting or when the texts it makes exceed
// kMaxParamScriptBytes; nothing a file holds can exhaust the stack or memory.
#include "libs/optra/params/ConsoleSink.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hlx::optra {

// Files larger than this are refused (real ones hold tens to hundreds of items).
inline constexpr std::size_t kMaxParamFileSize = 1u << 20;
// Deepest nesting one expression may use, in levels: a parenthesis or a
// function call takes two, a unary operator, a chained assignment or a
// nested conditional one or two.
inline constexpr int kMaxParamNesting = 256;
// Bytes of text (item texts, string values, names) one run may produce.
inline constexpr std::size_t kMaxParamScriptBytes = 16u << 20;

enum class ParamTokenKind : std::uint8_t {
  End,  // past the last token
  Name,
  Integer,
  Float,
  String,
  // Words and operators, in the order the tokeniser tries them.
  Print, Bin, Str, Hex, Int,
  Power, ShiftLeft, ShiftRight, LogicalAnd, LogicalOr, Equal, NotEqual, Arrow, LessEqual, GreaterEqual,
  LeftBracket, RightBracket, LeftParen, RightParen,
  Plus, Minus, Star, Slash, Percent, Ampersand, Bar, Caret, Tilde, Exclamation, Less, Greater,
  Assign, Question, Semicolon, Colon, Dot,
};

struct ParamToken {
  ParamTokenKind kind = ParamTokenKind::End;
  std::int32_t line = 1;     // line on which the token starts, from 1
  std::uint32_t offset = 0;  // its text in the list's text pool
  std::uint32_t length = 0;
};

// The tokens of one text, in order. The text of a name or literal is its
// spelling, of a string literal its content with escapes resolved, of a word
// or operator its spelling.
class ParamTokenList {
 public:
  std::size_t size() const { return tokens_.size(); }
  bool empty() const { return tokens_.empty(); }
  // tokens beyond the last are the End token, which carries the last line
  const ParamToken& at(std::size_t index) const { return index < tokens_.size() ? tokens_[index] : end_; }
  std::string_view Text(const ParamToken& token) const {
    return std::string_view(pool_).substr(token.offset, token.length);
  }
  std::string_view Text(std::size_t index) const { return Text(at(index)); }

  void Append(ParamTokenKind kind, std::int32_t line, std::string_view text);
  void SetEndLine(std::int32_t line) { end_.line = line; }
  void Release();

 private:
  std::vector<ParamToken> tokens_;
  std::string pool_;
  ParamToken end_;
};

enum class ParamType : std::uint8_t { Unset = 0, Integer = 2, Float = 3, String = 4 };

struct ParamItem {
  std::string name;
  std::string text;  // the value as text; empty at creation
  ParamType type = ParamType::Unset;
};

struct ParamSection {
  std::string name;
  std::vector<std::unique_ptr<ParamItem>> items;  // in order of first reference
  std::unordered_map<std::string, ParamItem*> index;

  ParamItem* Find(std::string_view itemName) const;
};

// The evaluator's value. Only the member of the type is meaningful, except
// for a value read from an item, where all three are filled from its text.
struct ParamValue {
  ParamType type = ParamType::Unset;
  std::int64_t integer = 0;
  double number = 0.0;
  std::optional<std::string> text;
};

struct ParamStore {
  ParamStore();  // with the section "@default" as the current one
  ParamStore(const ParamStore&) = delete;
  ParamStore& operator=(const ParamStore&) = delete;

  std::vector<std::unique_ptr<ParamSection>> sections;  // in order of first reference
  std::unordered_map<std::string, ParamSection*> index;
  ParamSection* current = nullptr;
  ConsoleSink console;
  // Bytes of names and texts made so far (a run's share is bounded).
  std::size_t bytesMade = 0;
};

inline constexpr std::string_view kDefaultParamSection = "@default";

// Reads a parameter file whole, unscrambling it when its extension is ".pin".
// Nothing when the file cannot be opened or read (silently), or is too large
// or memory runs out ("ERROR: Not enough memory.\n").
std::optional<ParamTokenList> LoadParamFile(std::string_view path, const ConsoleSink& console = {});
std::optional<ParamTokenList> LoadParamFile(std::u16string_view path, const ConsoleSink& console = {});

// Cuts a text (up to its first NUL) into tokens; an unknown character ends
// the text after its message.
ParamTokenList TokenizeParamText(std::string_view text, const ConsoleSink& console = {});

// Runs every statement; the current section is the same afterwards. 1 when
// the run completed (language errors included), 0 when it was stopped by the
// nesting or memory limit.
int RunParamScript(ParamStore& store, const ParamTokenList& tokens);

ParamSection* FindOrAddSection(ParamStore& store, std::string_view name);
ParamSection* FindSection(const ParamStore& store, std::string_view name);

// The item a reference starting at `first` names ("name" in the current
// section or "section.name"), created when missing, and the index of the
// token after the reference. No item for a first token that is not a name,
// or for "section." followed by something else (reported).
struct ParamItemRef {
  ParamItem* item = nullptr;
  std::size_t next = 0;
};
ParamItemRef FindOrAddItem(ParamStore& store, const ParamTokenList& tokens, std::size_t first);

// Frees every section and item; the store stays usable (the next use makes
// "@default" current again).
void FreeParamStore(ParamStore& store);

// The section the store reads from and writes to now ("@default" when none).
ParamSection& CurrentParamSection(ParamStore& store);

}  // namespace hlx::optra
