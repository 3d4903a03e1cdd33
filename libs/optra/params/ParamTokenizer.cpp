// Cutting a parameter text into tokens.
#include "libs/optra/params/ParamScript.h"

#include <array>

namespace hlx::optra {
namespace {

struct WordEntry {
  std::string_view spelling;
  ParamTokenKind kind;
};

// Tried in this order at every position.
constexpr std::array<WordEntry, 36> kWords{{
    {"print", ParamTokenKind::Print},     {"bin", ParamTokenKind::Bin},
    {"str", ParamTokenKind::Str},         {"hex", ParamTokenKind::Hex},
    {"int", ParamTokenKind::Int},         {"**", ParamTokenKind::Power},
    {"<<", ParamTokenKind::ShiftLeft},    {">>", ParamTokenKind::ShiftRight},
    {"&&", ParamTokenKind::LogicalAnd},   {"||", ParamTokenKind::LogicalOr},
    {"==", ParamTokenKind::Equal},        {"!=", ParamTokenKind::NotEqual},
    {"->", ParamTokenKind::Arrow},        {"<=", ParamTokenKind::LessEqual},
    {">=", ParamTokenKind::GreaterEqual}, {"[", ParamTokenKind::LeftBracket},
    {"]", ParamTokenKind::RightBracket},  {"(", ParamTokenKind::LeftParen},
    {")", ParamTokenKind::RightParen},    {"+", ParamTokenKind::Plus},
    {"-", ParamTokenKind::Minus},         {"*", ParamTokenKind::Star},
    {"/", ParamTokenKind::Slash},         {"%", ParamTokenKind::Percent},
    {"&", ParamTokenKind::Ampersand},     {"|", ParamTokenKind::Bar},
    {"^", ParamTokenKind::Caret},         {"~", ParamTokenKind::Tilde},
    {"!", ParamTokenKind::Exclamation},   {"<", ParamTokenKind::Less},
    {">", ParamTokenKind::Greater},       {"=", ParamTokenKind::Assign},
    {"?", ParamTokenKind::Question},      {";", ParamTokenKind::Semicolon},
    {":", ParamTokenKind::Colon},         {".", ParamTokenKind::Dot},
}};

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsSeparator(char c) {
  switch (c) {
    case '+': case '-': case '*': case '/': case '%': case '(': case ')': case '{': case '}':
    case '[': case ']': case ';': case ':': case '?': case '"': case '!': case '~': case '^':
    case '|': case '&': case '.':
      return true;
    default:
      return false;
  }
}
bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

class Tokenizer {
 public:
  Tokenizer(std::string_view text, const ConsoleSink& console) : text_(text), console_(console) {}

  ParamTokenList Run() {
    while (true) {
      SkipBlanks();
      if (AtEnd()) break;
      if (!NextToken()) {
        console_.OutF("ERROR: Unknown charactor in %d.\n", line_);
        break;
      }
    }
    tokens_.SetEndLine(line_);
    return std::move(tokens_);
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(std::size_t ahead = 0) const { return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0'; }
  void Step() {
    if (text_[pos_] == '\n') ++line_;
    ++pos_;
  }

  void SkipBlanks() {
    while (!AtEnd()) {
      if (IsWhite(Peek())) {
        Step();
      } else if (Peek() == '/' && Peek(1) == '/') {
        while (!AtEnd() && Peek() != '\n') Step();
        if (!AtEnd()) Step();
      } else if (Peek() == '/' && Peek(1) == '*') {
        Step();
        Step();
        while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/')) Step();
        if (!AtEnd()) {
          Step();
          Step();
        }
      } else {
        return;
      }
    }
  }

  bool NextToken() {
    const std::int32_t line = line_;
    if (TryWord(line) || TryFloat(line) || TryInteger(line) || TryName(line) || TryString(line)) return true;
    return false;
  }

  void Emit(ParamTokenKind kind, std::int32_t line, std::size_t begin) {
    tokens_.Append(kind, line, text_.substr(begin, pos_ - begin));
  }

  bool TryWord(std::int32_t line) {
    const std::string_view rest = text_.substr(pos_);
    for (const WordEntry& word : kWords) {
      if (rest.substr(0, word.spelling.size()) != word.spelling) continue;
      const char after = Peek(word.spelling.size());
      const bool accepted = IsSeparator(word.spelling[0]) || IsWhite(after) || IsSeparator(after) || IsDigit(after);
      if (!accepted) continue;
      const std::size_t begin = pos_;
      pos_ += word.spelling.size();
      Emit(word.kind, line, begin);
      return true;
    }
    return false;
  }

  static bool IsNumberRunChar(char c) { return IsDigit(c) || c == '_'; }

  bool TryFloat(std::int32_t line) {
    std::size_t end = pos_;
    while (end < text_.size() && IsNumberRunChar(text_[end])) ++end;
    if (end == pos_ || end >= text_.size() || text_[end] != '.') return false;
    ++end;
    while (end < text_.size() && IsNumberRunChar(text_[end])) ++end;
    const std::size_t begin = pos_;
    pos_ = end;  // no line ends inside
    Emit(ParamTokenKind::Float, line, begin);
    return true;
  }

  bool TryInteger(std::int32_t line) {
    const char c = Peek();
    if (!IsDigit(c)) return false;
    const std::size_t begin = pos_;
    if (c != '0') {
      while (!AtEnd() && IsNumberRunChar(Peek())) ++pos_;
    } else if (Peek(1) == 'x' || Peek(1) == 'X') {
      pos_ += 2;
      while (!AtEnd() && (IsNumberRunChar(Peek()) || (Peek() >= 'A' && Peek() <= 'F'))) ++pos_;
    } else if (Peek(1) == 'b' || Peek(1) == 'B') {
      pos_ += 2;
      while (!AtEnd() && (Peek() == '0' || Peek() == '1' || Peek() == '_')) ++pos_;
    } else if (IsDigit(Peek(1))) {
      ++pos_;
      while (!AtEnd() && ((Peek() >= '0' && Peek() <= '7') || Peek() == '_')) ++pos_;
    } else {
      ++pos_;
    }
    Emit(ParamTokenKind::Integer, line, begin);
    return true;
  }

  bool TryName(std::int32_t line) {
    if (!IsLetter(Peek())) return false;
    const std::size_t begin = pos_;
    while (!AtEnd() && (IsLetter(Peek()) || IsDigit(Peek()) || Peek() == '_')) ++pos_;
    Emit(ParamTokenKind::Name, line, begin);
    return true;
  }

  bool TryString(std::int32_t line) {
    if (Peek() != '"') return false;
    Step();
    std::string content;
    while (!AtEnd()) {
      const char c = Peek();
      if (IsShiftJisLead(static_cast<unsigned char>(c))) {
        content.push_back(c);
        Step();
        if (!AtEnd()) {
          content.push_back(Peek());
          Step();
        }
        continue;
      }
      if (c == '"') {
        Step();
        break;
      }
      if (c == '\n') {
        Step();
        break;
      }
      if (c == '\\') {
        Step();
        if (AtEnd()) break;
        const char escaped = Peek();
        switch (escaped) {
          case 'a': content.push_back('\a'); break;
          case 'n': content.push_back('\n'); break;
          case 'r': content.push_back('\r'); break;
          case 't': content.push_back('\t'); break;
          default: content.push_back(escaped); break;
        }
        Step();
        continue;
      }
      content.push_back(c);
      Step();
    }
    tokens_.Append(ParamTokenKind::String, line, content);
    return true;
  }

  std::string_view text_;
  const ConsoleSink& console_;
  std::size_t pos_ = 0;
  std::int32_t line_ = 1;
  ParamTokenList tokens_;
};

}  // namespace

void ParamTokenList::Append(ParamTokenKind kind, std::int32_t line, std::string_view text) {
  ParamToken token;
  token.kind = kind;
  token.line = line;
  token.offset = static_cast<std::uint32_t>(pool_.size());
  token.length = static_cast<std::uint32_t>(text.size());
  pool_.append(text);
  tokens_.push_back(token);
}

void ParamTokenList::Release() {
  tokens_.clear();
  tokens_.shrink_to_fit();
  pool_.clear();
  pool_.shrink_to_fit();
  end_ = ParamToken();
}

ParamTokenList TokenizeParamText(std::string_view text, const ConsoleSink& console) {
  // The text is a C string: it ends at its first NUL.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.size() > kMaxParamFileSize) {
    console.Out("ERROR: Not enough memory.\n");
    return ParamTokenList();
  }
  try {
    return Tokenizer(text, console).Run();
  } catch (const std::bad_alloc&) {
    console.Out("ERROR: Not enough memory.\n");
    return ParamTokenList();
  }
}

}  // namespace hlx::optra
