// Executing the statements of a parameter text: a recursive descent with one
// routine per precedence level, from assignment (lowest) to primary.
#include "libs/optra/params/ParamScript.h"

#include "libs/optra/params/ParamNumbers.h"

#include <cmath>
#include <limits>

namespace hlx::optra {
namespace {

using K = ParamTokenKind;

// Unset counts as an integer, so a value without a type of its own can take part in integer
// arithmetic.
bool IsIntegral(const ParamValue& v) { return v.type == ParamType::Integer || v.type == ParamType::Unset; }
bool IsNumeric(const ParamValue& v) { return IsIntegral(v) || v.type == ParamType::Float; }
double AsDouble(const ParamValue& v) { return v.type == ParamType::Float ? v.number : static_cast<double>(v.integer); }

// The other members are cleared too. An absent text matters: Postfix takes it to mean that the
// value can't name a section.
void SetInteger(ParamValue& v, std::int64_t value) {
  v.type = ParamType::Integer;
  v.integer = value;
  v.number = 0.0;
  v.text.reset();
}

void SetFloat(ParamValue& v, double value) {
  v.type = ParamType::Float;
  v.integer = 0;
  v.number = value;
  v.text.reset();
}

void SetString(ParamValue& v, std::string text) {
  v.type = ParamType::String;
  v.integer = 0;
  v.number = 0.0;
  v.text = std::move(text);
}

// Integer arithmetic wraps in 64 bits.
std::int64_t Wrap(std::uint64_t value) { return static_cast<std::int64_t>(value); }
// Wrap and Bits work as a pair: operands go to unsigned, where overflow is defined, and the result
// comes back, so INT64_MAX + 1 gives INT64_MIN.
std::uint64_t Bits(std::int64_t value) { return static_cast<std::uint64_t>(value); }

// The upper limit as a double rounds to 2^63, one more than int64 holds, so the test has to be >=.
// NaN gives 0 and -2.9 gives -2.
std::int64_t TruncateToInteger(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// An integer literal's value in its base, "_" ignored, modulo 2^64.
std::int64_t IntegerLiteralValue(std::string_view text) {
  unsigned base = 10;
  std::size_t i = 0;
  // A prefix needs a second character, so a lone "0" stays decimal. 0x1F gives 31, 0b101 gives 5
  // and 017 gives 15.
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    i = 2;
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) {
    base = 2;
    i = 2;
  } else if (text.size() >= 2 && text[0] == '0') {
    base = 8;
    i = 1;
  }
  // Unsigned, so that a long literal wraps: sixteen hexadecimal Fs end up as -1.
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') continue;
    const unsigned digit = c >= 'A' ? static_cast<unsigned>(c - 'A' + 10) : static_cast<unsigned>(c - '0');
    value = value * base + digit;
  }
  return Wrap(value);
}

double FloatLiteralValue(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text)
    if (c != '_') digits.push_back(c);
  return ParamTextToDouble(digits);
}

// Takes shift bits at a time from the low end: 26 gives "1A" with shift 4 and "11010" with shift
// 1. Zero is handled apart because the loop would give an empty string.
std::string DigitsInBase(std::uint64_t value, unsigned shift) {
  if (value == 0) return "0";
  const unsigned mask = (1u << shift) - 1;
  std::string digits;
  while (value != 0) {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value & mask]);
    value >>= shift;
  }
  return digits;
}

// For strings it is the length that counts, so "0" is true.
bool Truth(const ParamValue& v) {
  switch (v.type) {
    case ParamType::Float:
      return v.number != 0.0;
    case ParamType::String:
      return v.text && !v.text->empty();
    default:
      return v.integer != 0;
  }
}

// Evaluates the tokens directly, without building a tree. A parsing method takes the index of its
// first token, leaves its result in the ParamValue and returns the index of the first token it did
// not use. Errors in the script are reported and the walk goes on; running out of budget or
// nesting too deeply sets stopped_, after which callers return without using the value. So after a
// call to another level, stopped_ is tested before the result.
class Evaluator {
 public:
  Evaluator(ParamStore& store, const ParamTokenList& tokens)
      : store_(store), tokens_(tokens), console_(store.console), firstByte_(store.bytesMade) {}

  // Section headers change the store's current section during the run, and the section that was
  // current before is put back at the end. False means the run was stopped, not that the script
  // had errors.
  bool Run() {
    ParamSection* saved = &CurrentParamSection(store_);
    std::size_t t = 0;
    while (!stopped_ && t < tokens_.size()) {
      const K kind = Kind(t);
      if (kind == K::Semicolon) {
        ++t;
        continue;
      }
      if (kind == K::LeftBracket) {
        t = SectionHeader(t);
        continue;
      }
      ParamValue value;
      t = Assignment(t, value);
      if (stopped_) break;
      if (Kind(t) == K::Semicolon) {
        ++t;
        continue;
      }
      console_.OutF("ERROR: Not found ';' after expression in %d.\n", Line(t));
      // Skipping a token guarantees progress even when the expression used none. In a = 1 b = 2;
      // the first value is stored, then b and = are reported and skipped in turn, and 2; runs as a
      // statement of its own, so b is not set.
      if (t < tokens_.size()) ++t;
    }
    store_.current = saved;
    return !stopped_;
  }

 private:
  // Lookahead can ask for indexes past the last token, up to t + 2 in Assignment, so this depends
  // on at() accepting them.
  K Kind(std::size_t t) const { return tokens_.at(t).kind; }
  int Line(std::size_t t) const { return tokens_.at(t).line; }
  std::string TextOf(std::size_t t) const { return std::string(tokens_.Text(t)); }

  // ---- limits ----

  bool OverBudget() {
    if (stopped_) return true;
    // Counted from firstByte_, so what the store held before this run doesn't use up its budget.
    if (store_.bytesMade - firstByte_ <= kMaxParamScriptBytes) return false;
    console_.Out("ERROR: Not enough memory.\n");
    stopped_ = true;
    return true;
  }

  // Callers charge before they store or copy a text and give up the operation on false. The bytes
  // are added even then.
  bool Charge(std::size_t bytes) {
    store_.bytesMade += bytes;
    return !OverBudget();
  }

  // Counts recursion for the life of a scope. Assignment, Conditional and Unary with an operator
  // hold one, so a pair of parentheses costs at least two levels. The depth goes up even when the
  // limit is hit, because the destructor takes it down in both cases.
  class Nesting {
   public:
    Nesting(Evaluator& e, std::size_t at) : e_(e) {
      ++e.depth_;
      ok_ = !e.stopped_ && e.depth_ <= kMaxParamNesting;
      if (!ok_ && !e.stopped_) {
        e.console_.OutF("ERROR: Expression nested too deeply in %d.\n", e.Line(at));
        e.stopped_ = true;
      }
    }
    ~Nesting() { --e_.depth_; }
    bool ok() const { return ok_; }

   private:
    Evaluator& e_;
    bool ok_;
  };

  // ---- items ----

  void ReadItem(ParamItem& item, ParamValue& v, bool keepUnset) {
    // A plain read turns an Unset item into Integer for good; a read through -> leaves the item as
    // it is.
    if (!keepUnset && item.type == ParamType::Unset) item.type = ParamType::Integer;
    if (!Charge(item.text.size())) return;
    v.type = item.type;
    v.integer = ParamTextToInteger(item.text);
    v.number = ParamTextToDouble(item.text);
    // The text is kept for numbers as well, which lets a variable holding a number stand to the
    // left of ->, while a number literal can't.
    v.text = item.text;
  }

  void StoreValue(ParamItem& item, const ParamValue& v) {
    std::string text;
    switch (v.type) {
      case ParamType::Float:
        // Items are stored as text, so a float is written with 30 decimals and parsed again when
        // it is read.
        text = FormatFixedDecimals(v.number, 30);
        break;
      case ParamType::String:
        text = v.text.value_or(std::string());
        break;
      default:
        text = FormatInteger(v.integer);
        break;
    }
    if (!Charge(text.size())) return;
    item.type = v.type;
    item.text = std::move(text);
  }

  // ---- statements ----

  std::size_t SectionHeader(std::size_t t) {
    // After an error the returned index is at the unexpected token, and Run goes on from there as
    // with a new statement. With a name but no ']' the new section is already current.
    std::size_t at = t + 1;
    if (Kind(at) != K::Name) {
      console_.OutF("ERROR: Illegal section name [%s] in %d.\n", TextOf(at).c_str(), Line(at));
      return at;
    }
    store_.current = FindOrAddSection(store_, tokens_.Text(at));
    if (OverBudget()) return at;
    ++at;
    if (Kind(at) != K::RightBracket) {
      console_.OutF("ERROR: Illegal section name '%s' in %d.\n", TextOf(at).c_str(), Line(at));
      return at;
    }
    return at + 1;
  }

  // ---- expression levels ----

  void TypeError(const char* op, std::size_t at) {
    console_.OutF("ERROR: Invalid type of operand on operator '%s' in %d.\n", op, Line(at));
  }

  std::size_t Assignment(std::size_t t, ParamValue& v) {
    Nesting nesting(*this, t);
    if (!nesting.ok()) return t;
    if (Kind(t) == K::Name) {
      // The = sits one token on after a single name, or three on after a dotted pair. Without it
      // nothing has been consumed and the same tokens are evaluated as an expression.
      const std::size_t equals = Kind(t + 1) == K::Dot && Kind(t + 2) == K::Name ? t + 3 : t + 1;
      if (Kind(equals) == K::Assign) {
        const ParamItemRef ref = FindOrAddItem(store_, tokens_, t);
        if (OverBudget()) return equals;
        // Recursing makes a = b = 3 store 3 in b and then in a. The target is looked up first and
        // held meanwhile, so it must keep its address while the right side adds items.
        const std::size_t next = Assignment(equals + 1, v);
        if (stopped_) return next;
        StoreValue(*ref.item, v);
        return next;
      }
    }
    return Conditional(t, v);
  }

  std::size_t Conditional(std::size_t t, ParamValue& v) {
    Nesting nesting(*this, t);
    if (!nesting.ok()) return t;
    t = LogicalOr(t, v);
    if (stopped_ || Kind(t) != K::Question) return t;
    ParamValue whenTrue;
    ParamValue whenFalse;
    // Both branches are evaluated and one value is then chosen, so 1 ? (a = 1) : (b = 2) sets a
    // and b.
    t = Conditional(t + 1, whenTrue);
    if (stopped_) return t;
    if (Kind(t) != K::Colon) {
      console_.OutF("ERROR: operator '?:' without ':' in %d.\n", Line(t));
      return t;
    }
    t = Conditional(t + 1, whenFalse);
    if (stopped_) return t;
    v = Truth(v) ? std::move(whenTrue) : std::move(whenFalse);
    return t;
  }

  // One level of integer-only binary operators ("||", "&&", "|", "^", "&").
  template <typename Next, typename Combine>
  std::size_t IntegerLevel(std::size_t t, ParamValue& left, K op, const char* spelling, Next next,
                           Combine combine) {
    // The right operand is evaluated whatever the left one is: 0 && (a = 1) still sets a. Looping
    // at this level groups equal operators from the left.
    t = (this->*next)(t, left);
    while (!stopped_ && Kind(t) == op) {
      ParamValue right;
      t = (this->*next)(t + 1, right);
      if (stopped_) return t;
      if (!IsIntegral(left) || !IsIntegral(right)) {
        TypeError(spelling, t);
        break;
      }
      SetInteger(left, combine(left.integer, right.integer));
    }
    return t;
  }

  // From here down the levels call one another in C's order of precedence: ||, &&, |, ^, &,
  // equality, relational, shift, additive, multiplicative, unary.
  std::size_t LogicalOr(std::size_t t, ParamValue& v) {
    return IntegerLevel(t, v, K::LogicalOr, "||", &Evaluator::LogicalAnd,
                        [](std::int64_t a, std::int64_t b) -> std::int64_t { return a != 0 || b != 0; });
  }
  std::size_t LogicalAnd(std::size_t t, ParamValue& v) {
    return IntegerLevel(t, v, K::LogicalAnd, "&&", &Evaluator::BitOr,
                        [](std::int64_t a, std::int64_t b) -> std::int64_t { return a != 0 && b != 0; });
  }
  std::size_t BitOr(std::size_t t, ParamValue& v) {
    return IntegerLevel(t, v, K::Bar, "|", &Evaluator::BitXor, [](std::int64_t a, std::int64_t b) { return a | b; });
  }
  std::size_t BitXor(std::size_t t, ParamValue& v) {
    return IntegerLevel(t, v, K::Caret, "^", &Evaluator::BitAnd,
                        [](std::int64_t a, std::int64_t b) { return a ^ b; });
  }
  std::size_t BitAnd(std::size_t t, ParamValue& v) {
    return IntegerLevel(t, v, K::Ampersand, "&", &Evaluator::Equality,
                        [](std::int64_t a, std::int64_t b) { return a & b; });
  }

  // Equality and relational comparisons: numbers of either kind, compared as
  // doubles when one is a float.
  std::size_t Comparison(std::size_t t, ParamValue& left, bool equality) {
    t = equality ? Relational(t, left) : Shift(t, left);
    while (!stopped_) {
      const K op = Kind(t);
      const char* spelling = nullptr;
      if (equality) {
        if (op == K::Equal) spelling = "==";
        if (op == K::NotEqual) spelling = "!=";
      } else {
        if (op == K::Less) spelling = "<";
        if (op == K::LessEqual) spelling = "<=";
        if (op == K::Greater) spelling = ">";
        if (op == K::GreaterEqual) spelling = ">=";
      }
      if (spelling == nullptr) break;
      ParamValue right;
      t = equality ? Relational(t + 1, right) : Shift(t + 1, right);
      if (stopped_) return t;
      if (!IsNumeric(left) || !IsNumeric(right)) {
        TypeError(spelling, t);
        break;
      }
      bool result;
      // Two integers are compared as integers, since a double can't tell large neighbours such as
      // 2^53 and 2^53 + 1 apart.
      if (IsIntegral(left) && IsIntegral(right)) {
        result = Compare(op, left.integer, right.integer);
      } else {
        result = Compare(op, AsDouble(left), AsDouble(right));
      }
      // The result is the left operand of the next comparison: 3 > 2 > 1 becomes 1 > 1, which is
      // 0.
      SetInteger(left, result ? 1 : 0);
    }
    return t;
  }

  template <typename T>
  static bool Compare(K op, T a, T b) {
    switch (op) {
      case K::Equal: return a == b;
      case K::NotEqual: return a != b;
      case K::Less: return a < b;
      case K::LessEqual: return a <= b;
      case K::Greater: return a > b;
      default: return a >= b;
    }
  }

  std::size_t Equality(std::size_t t, ParamValue& v) { return Comparison(t, v, true); }
  std::size_t Relational(std::size_t t, ParamValue& v) { return Comparison(t, v, false); }

  std::size_t Shift(std::size_t t, ParamValue& left) {
    t = Additive(t, left);
    while (!stopped_ && (Kind(t) == K::ShiftLeft || Kind(t) == K::ShiftRight)) {
      const bool toLeft = Kind(t) == K::ShiftLeft;
      ParamValue right;
      t = Additive(t + 1, right);
      if (stopped_) return t;
      if (!IsIntegral(left) || !IsIntegral(right)) {
        TypeError(toLeft ? "<<" : ">>", t);
        break;
      }
      // Keeps the count within 0 to 63, as a larger shift would be undefined: 65 shifts by 1 and
      // -1 by 63.
      const unsigned count = static_cast<unsigned>(right.integer & 63);
      SetInteger(left, toLeft ? Wrap(Bits(left.integer) << count) : left.integer >> count);
    }
    return t;
  }

  std::size_t Additive(std::size_t t, ParamValue& left) {
    t = Multiplicative(t, left);
    while (!stopped_ && (Kind(t) == K::Plus || Kind(t) == K::Minus)) {
      const bool plus = Kind(t) == K::Plus;
      ParamValue right;
      t = Multiplicative(t + 1, right);
      if (stopped_) return t;
      if (left.type == ParamType::String && right.type == ParamType::String) {
        // "-" on two strings joins them as "+" does.
        const std::string& tail = right.text.value_or(std::string());
        if (!Charge(left.text->size() + tail.size())) return t;
        std::string joined = *left.text + tail;
        SetString(left, std::move(joined));
        continue;
      }
      if (!IsNumeric(left) || !IsNumeric(right)) {
        TypeError(plus ? "+" : "-", t);
        break;
      }
      if (left.type == ParamType::Float || right.type == ParamType::Float) {
        SetFloat(left, plus ? AsDouble(left) + AsDouble(right) : AsDouble(left) - AsDouble(right));
      } else {
        SetInteger(left, Wrap(plus ? Bits(left.integer) + Bits(right.integer)
                                   : Bits(left.integer) - Bits(right.integer)));
      }
    }
    return t;
  }

  std::size_t Multiplicative(std::size_t t, ParamValue& left) {
    t = Unary(t, left);
    while (!stopped_ && (Kind(t) == K::Star || Kind(t) == K::Slash || Kind(t) == K::Percent)) {
      const K op = Kind(t);
      ParamValue right;
      t = Unary(t + 1, right);
      if (stopped_) return t;
      const bool anyString = left.type == ParamType::String || right.type == ParamType::String;
      const bool anyFloat = left.type == ParamType::Float || right.type == ParamType::Float;
      if (op == K::Percent) {
        if (anyString) {
          TypeError("%", t);
          break;
        }
        if (anyFloat) {
          TypeError("%", t);
          // Reported, but the chain goes on with 0.0 as the value so far.
          SetFloat(left, 0.0);
          continue;
        }
        if (right.integer == 0) {
          console_.OutF("ERROR: Divided by zero in %d.\n", Line(t));
          // The left value stays, so 7 % 0 gives 7, and the chain goes on.
          continue;
        }
        // The remainder of INT64_MIN by -1 is 0 (the quotient wraps).
        SetInteger(left, right.integer == -1 ? 0 : left.integer % right.integer);
        continue;
      }
      if (anyString) {
        TypeError(op == K::Star ? "*" : "/", t);
        break;
      }
      if (op == K::Star) {
        if (anyFloat)
          SetFloat(left, AsDouble(left) * AsDouble(right));
        else
          SetInteger(left, Wrap(Bits(left.integer) * Bits(right.integer)));
        continue;
      }
      // Tested before either kind of division. 7 / 0 gives an error message and 7; if one side is
      // a float the result becomes a float, 7.0.
      const bool zero = right.type == ParamType::Float ? right.number == 0.0 : right.integer == 0;
      if (zero) {
        console_.OutF("ERROR: Divided by zero in %d.\n", Line(t));
        if (anyFloat) SetFloat(left, AsDouble(left));
        continue;
      }
      if (anyFloat) {
        SetFloat(left, AsDouble(left) / AsDouble(right));
      } else if (right.integer == -1) {
        // INT64_MIN / -1 wraps to INT64_MIN like every other overflow.
        SetInteger(left, Wrap(0 - Bits(left.integer)));
      } else {
        SetInteger(left, left.integer / right.integer);
      }
    }
    return t;
  }

  std::size_t Unary(std::size_t t, ParamValue& v) {
    const K op = Kind(t);
    // Without an operator no nesting level is taken. Postfix is reached below the operators, so
    // -a->b negates the item found.
    if (op != K::Plus && op != K::Minus && op != K::Tilde && op != K::Exclamation) return Postfix(t, v);
    Nesting nesting(*this, t);
    if (!nesting.ok()) return t;
    t = Unary(t + 1, v);
    if (stopped_) return t;
    switch (op) {
      case K::Plus:
        if (!IsNumeric(v)) TypeError("+", t);
        break;
      case K::Minus:
        if (v.type == ParamType::Float)
          SetFloat(v, -v.number);
        else if (IsIntegral(v))
          SetInteger(v, Wrap(0 - Bits(v.integer)));
        else
          TypeError("-", t);
        break;
      case K::Tilde:
        if (IsIntegral(v))
          SetInteger(v, ~v.integer);
        else
          TypeError("~", t);
        break;
      default:
        // The result keeps the kind of its operand: !0.0 is 1.0 and !5 is 0.
        if (v.type == ParamType::Float)
          SetFloat(v, v.number == 0.0 ? 1.0 : 0.0);
        else if (IsIntegral(v))
          SetInteger(v, v.integer == 0 ? 1 : 0);
        else
          TypeError("!", t);
        break;
    }
    return t;
  }

  // A primary and at most one "->" after it.
  std::size_t Postfix(std::size_t t, ParamValue& v) {
    t = Primary(t, v);
    if (stopped_ || Kind(t) != K::Arrow) return t;
    const std::size_t at = t + 1;
    if (!v.text) {
      // Nothing can be looked up without a name: the value stays as it was.
      console_.OutF("ERROR: Operator -> left operand is NULL in %d.\n", Line(at));
      return at;
    }
    const ParamSection* section = FindSection(store_, *v.text);
    if (section == nullptr) {
      console_.OutF("ERROR: Operator -> left operand is invalid section \"%s\" in %d.\n", v.text->c_str(), Line(at));
      return at;
    }
    if (Kind(at) != K::Name) return at;
    // Find adds nothing, so a missing item gives integer 0 and the section stays unchanged; the
    // lookup of a plain name in Primary may add the item.
    ParamItem* item = section->Find(tokens_.Text(at));
    if (item == nullptr)
      SetInteger(v, 0);
    else
      ReadItem(*item, v, true);
    return at + 1;
  }

  std::size_t Primary(std::size_t t, ParamValue& v) {
    switch (Kind(t)) {
      case K::Integer:
        SetInteger(v, IntegerLiteralValue(tokens_.Text(t)));
        return t + 1;
      case K::Float:
        SetFloat(v, FloatLiteralValue(tokens_.Text(t)));
        return t + 1;
      case K::String:
        if (!Charge(tokens_.Text(t).size())) return t;
        SetString(v, std::string(tokens_.Text(t)));
        return t + 1;
      case K::Name: {
        const ParamItemRef ref = FindOrAddItem(store_, tokens_, t);
        if (OverBudget()) return ref.next;
        if (ref.item == nullptr) {
          v = ParamValue();
          return ref.next;
        }
        ReadItem(*ref.item, v, false);
        return ref.next;
      }
      case K::LeftParen: {
        // Starting again at the lowest level lets parentheses hold an assignment: (a = 2) + 1 sets
        // a and gives 3.
        t = Assignment(t + 1, v);
        if (stopped_) return t;
        if (Kind(t) != K::RightParen) {
          console_.OutF("ERROR: There is insufficient ')' in %d.\n", Line(t));
          return t;
        }
        return t + 1;
      }
      case K::Print:
      case K::Bin:
      case K::Str:
      case K::Hex:
      case K::Int:
        return Function(t, v);
      default:
        // Cannot begin an operand: no value, nothing consumed.
        v = ParamValue();
        return t;
    }
  }

  // A missing parenthesis is reported and the call is still made: print 3; gives two messages and
  // prints 3.
  std::size_t Function(std::size_t t, ParamValue& v) {
    const K function = Kind(t);
    std::size_t at = t + 1;
    if (Kind(at) != K::LeftParen)
      console_.OutF("ERROR: There is insufficient '(' in %d.\n", Line(at));
    else
      ++at;
    at = Assignment(at, v);
    if (stopped_) return at;
    if (Kind(at) != K::RightParen)
      console_.OutF("ERROR: There is insufficient ')' in %d.\n", Line(at));
    else
      ++at;
    Apply(function, v, at);
    return at;
  }

  // Replaces v by the function's result. print leaves it alone, so a = print(3) stores 3 as well.
  // Budget or type errors leave the argument in place.
  void Apply(K function, ParamValue& v, std::size_t at) {
    switch (function) {
      case K::Int:
        if (v.type == ParamType::Float)
          SetInteger(v, TruncateToInteger(v.number));
        else if (v.type == ParamType::String)
          SetInteger(v, ParamTextToInteger(*v.text));
        else
          SetInteger(v, v.integer);
        return;
      case K::Hex:
      case K::Bin: {
        const bool hex = function == K::Hex;
        if (v.type == ParamType::Float) {
          console_.OutF(hex ? "ERROR: Illegal parameter, \"hex( FLOAT )\" in %d.\n"
                            : "ERROR: Illegal parameter, \"bin( FLOAT )\" in %d.\n",
                        Line(at));
          return;
        }
        if (v.type == ParamType::String) {
          console_.OutF(hex ? "ERROR: Illegal parameter, \"hex( STRING )\" in %d.\n"
                            : "ERROR: Illegal parameter, \"bin( STRING )\" in %d.\n",
                        Line(at));
          return;
        }
        // 64 covers the longest result, a negative number in bin(); hex(-1) gives sixteen Fs, as
        // the bits are taken as unsigned.
        if (!Charge(64)) return;
        SetString(v, DigitsInBase(Bits(v.integer), hex ? 4 : 1));
        return;
      }
      case K::Str:
        if (v.type == ParamType::String) return;
        // A double has at most 309 digits before the point; with sign, point and ten decimals that
        // makes 321, within the 400.
        if (!Charge(400)) return;
        SetString(v, v.type == ParamType::Float ? FormatFixedDecimals(v.number, 10) : FormatInteger(v.integer));
        return;
      default: {  // print
        // Numbers get a line end, strings are written as they are.
        std::string text;
        if (v.type == ParamType::Float)
          text = FormatFixedDecimals(v.number, 10) + "\n";
        else if (v.type == ParamType::String)
          text = *v.text;
        else
          text = FormatInteger(v.integer) + "\n";
        if (!Charge(text.size())) return;
        console_.Out(text);
        return;
      }
    }
  }

  ParamStore& store_;
  const ParamTokenList& tokens_;
  const ConsoleSink& console_;
  const std::size_t firstByte_;
  int depth_ = 0;
  // Once set it stays set; Run ends and reports it.
  bool stopped_ = false;
};

}  // namespace

// Returns 1 when the script ran to its end, even if it had errors in it, and 0 when it was
// stopped.
int RunParamScript(ParamStore& store, const ParamTokenList& tokens) {
  // An exception leaves Run before it puts the current section back, so a second copy of the
  // pointer is kept here for the handler. Items stored up to then stay.
  ParamSection* saved = &CurrentParamSection(store);
  try {
    return Evaluator(store, tokens).Run() ? 1 : 0;
  } catch (const std::bad_alloc&) {
    store.console.Out("ERROR: Not enough memory.\n");
    store.current = saved;
    return 0;
  }
}

}  // namespace hlx::optra
