// The parameter language: tokens, comments, operators, types and the error
// texts, one script per case.
#include "libs/optra/params/ParamNumbers.h"
#include "libs/optra/params/ParamScript.h"
#include "libs/optra/params/tests/ParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace hlx::optra {
namespace {

using testing::CapturedConsole;
using testing::ItemOf;
using testing::RunText;

constexpr ParamType I = ParamType::Integer;
constexpr ParamType F = ParamType::Float;
constexpr ParamType S = ParamType::String;
constexpr ParamType U = ParamType::Unset;

std::string Fixed30(double v) { return FormatFixedDecimals(v, 30); }

struct LanguageCase {
  const char* name;
  std::string script;
  const char* item;  // in "@default"
  ParamType type;
  std::string text;  // the item's stored text
  std::string output;  // everything written to standard output
};

std::string NotFoundSemicolon(int line) {
  return "ERROR: Not found ';' after expression in " + std::to_string(line) + ".\n";
}
std::string InvalidOperand(const char* op) {
  return std::string("ERROR: Invalid type of operand on operator '") + op + "' in 1.\n";
}

const std::string kHugeLiteral = "1" + std::string(400, '0') + ".0";

const LanguageCase kCases[] = {
    // Literals
    {"HexUpperCase", "x = 0x1F ;", "x", I, "31", ""},
    {"HexLowerCaseIsAName", "x = 0xff ;", "x", I, "0", NotFoundSemicolon(1)},
    {"HexStopsAtLowerCase", "x = 0x1f ;", "x", I, "1", NotFoundSemicolon(1)},
    {"Octal", "x = 010 ;", "x", I, "8", ""},
    {"ZeroThenNine", "x = 09 ;", "x", I, "0", NotFoundSemicolon(1)},
    {"Binary", "x = 0b1_01 ;", "x", I, "5", ""},
    {"Underscores", "x = 1_000 ;", "x", I, "1000", ""},
    {"FloatUnderscores", "y = 1_000.5 ;", "y", F, Fixed30(1000.5), ""},
    {"TrailingPointFloat", "y = 5. ;", "y", F, Fixed30(5.0), ""},
    {"LeadingPointIsDotToken", "z = .5 ;", "z", U, "0", NotFoundSemicolon(1)},
    {"PointFive", "z = 0.5 ;", "z", F, Fixed30(0.5), ""},
    {"NoExponent", "f = 1e-40 ;", "f", I, "1", NotFoundSemicolon(1)},
    {"TinyFloatStoredAsZero", "f = 0.0000000000000000000000000000001 ;", "f", F, Fixed30(0.0), ""},
    {"LiteralWrapsModulo64Bits", "x = 18446744073709551617 ;", "x", I, "1", ""},
    {"HugeFloatIsInfinite", "x = " + kHugeLiteral + " ;", "x", F, "inf", ""},
    // Tokens and white space
    {"AssignmentNeedsSpace", "a=b ;", "a", I, "", "ERROR: Unknown charactor in 1.\n" + NotFoundSemicolon(1)},
    {"AssignmentWithSpaces", "a = b ;", "a", I, "0", ""},
    {"AssignmentBeforeDigit", "a=5 ;", "a", I, "5", ""},
    {"AssignmentBeforeParen", "a=(2) ;", "a", I, "2", ""},
    {"LessBeforeDigit", "c = 1 ; a = c<2 ;", "a", I, "1", ""},
    {"LessNeedsSpace", "c = 1 ; a = c<d ;", "a", I, "1",
     "ERROR: Unknown charactor in 1.\n" + NotFoundSemicolon(1)},
    {"UnknownCharacterEndsText", "x = 1 ; y = # ; x = 2 ;", "x", I, "1",
     "ERROR: Unknown charactor in 1.\n" + NotFoundSemicolon(1)},
    {"UnknownCharacterLine", "x = 1 ;\r\n\r\n x = 2 ; @", "x", I, "2", "ERROR: Unknown charactor in 3.\n"},
    {"LineComment", "x = 1 ; // x = 2 ;\nx = x + 1 ;", "x", I, "2", ""},
    {"BlockComment", "x = /* 5 ; */ 3 ;", "x", I, "3", ""},
    {"UnterminatedBlockComment", "x = 1 ; /* x = 2 ;", "x", I, "1", ""},
    {"UnterminatedString", "x = 1 ; s = \"abc", "s", S, "abc", NotFoundSemicolon(1)},
    {"StringEndsAtLineEnd", "s = \"abc\n;", "s", S, "abc", ""},
    {"StringEscapes", R"(s = "a\tb\"c\\d\n\q" ;)", "s", S, "a\tb\"c\\d\nq", ""},
    {"ShiftJisTrailIsNoBackslash", "s = \"\x83\x5C\" ;", "s", S, "\x83\x5C", ""},
    {"WordFollowedByDigit", "v = hex2 ;", "v", S, "2",
     "ERROR: There is insufficient '(' in 1.\nERROR: There is insufficient ')' in 1.\n"},
    {"NameStartingWithWord", "printer = 3 ; int_x = printer ;", "int_x", I, "3", ""},
    {"PowerHasNoMeaning", "v = 2 ** 3 ;", "v", I, "2", NotFoundSemicolon(1)},
    {"BareReferenceCreatesItem", "x ;", "x", I, "", ""},
    {"EmptyRightSide", "x = ;", "x", U, "0", ""},
    // Arithmetic
    {"IntegerDivision", "v = 7 / 2 ;", "v", I, "3", ""},
    {"MixedDivision", "v = 7 / 2.0 ;", "v", F, Fixed30(3.5), ""},
    {"RemainderSign", "v = -7 % 2 ;", "v", I, "-1", ""},
    {"DivisionByZero", "v = 1 / 0 ;", "v", I, "1", "ERROR: Divided by zero in 1.\n"},
    {"DivisionByFloatZero", "v = 1 / 0.0 ;", "v", F, Fixed30(1.0), "ERROR: Divided by zero in 1.\n"},
    {"RemainderByZero", "v = 5 % 0 ;", "v", I, "5", "ERROR: Divided by zero in 1.\n"},
    {"RemainderOfFloat", "v = 5 % 2.0 + 1 ;", "v", F, Fixed30(1.0), InvalidOperand("%")},
    {"MinDividedByMinusOne", "v = (-9223372036854775807 - 1) / -1 ;", "v", I, "-9223372036854775808", ""},
    {"MinRemainderMinusOne", "v = (-9223372036854775807 - 1) % -1 ;", "v", I, "0", ""},
    {"AdditionWraps", "v = 9223372036854775807 + 1 ;", "v", I, "-9223372036854775808", ""},
    {"ArithmeticShiftRight", "v = -1 >> 1 ;", "v", I, "-1", ""},
    {"ShiftCountLowSixBits", "v = 1 << 65 ;", "v", I, "2", ""},
    {"Precedence", "v = 1 + 2 * 3 << 1 | 1 ;", "v", I, "15", ""},
    {"XorBelowAnd", "v = 6 ^ 3 & 1 ;", "v", I, "7", ""},
    {"LogicalOperators", "v = (2 && 0) || 3 ;", "v", I, "1", ""},
    {"MixedComparison", "v = 1 < 1.5 ;", "v", I, "1", ""},
    {"EqualityOfMixed", "v = 2 == 2.0 ;", "v", I, "1", ""},
    {"NaNIsUnequal", "n = " + kHugeLiteral + " - " + kHugeLiteral + " ; v = n != n ;", "v", I, "1", ""},
    {"StringConcatenation", "s = \"ab\" + \"cd\" ;", "s", S, "abcd", ""},
    {"StringMinusJoins", "s = \"ab\" - \"cd\" ;", "s", S, "abcd", ""},
    {"StringPlusInteger", "s = \"ab\" + 1 ;", "s", S, "ab", InvalidOperand("+")},
    {"StringComparison", "v = \"a\" < 1 ;", "v", S, "a", InvalidOperand("<")},
    {"FloatBitwiseAnd", "v = 1.5 & 1 ;", "v", F, Fixed30(1.5), InvalidOperand("&")},
    {"FloatLogicalAnd", "v = 1 && 2.0 ;", "v", I, "1", InvalidOperand("&&")},
    {"FloatShift", "v = 1.5 << 1 ;", "v", F, Fixed30(1.5), InvalidOperand("<<")},
    {"ChainEndsAtTypeError", "v = \"a\" * 2 * 3 ;", "v", S, "a", InvalidOperand("*") + NotFoundSemicolon(1)},
    // Unary operators
    {"DoubleNegation", "v = - - 5 ;", "v", I, "5", ""},
    {"Complement", "v = ~0 ;", "v", I, "-1", ""},
    {"NotOfFloatZero", "v = !0.0 ;", "v", F, Fixed30(1.0), ""},
    {"NotOfInteger", "v = !7 ;", "v", I, "0", ""},
    {"NegatedString", "v = -\"s\" ;", "v", S, "s", InvalidOperand("-")},
    {"ComplementOfFloat", "v = ~1.5 ;", "v", F, Fixed30(1.5), InvalidOperand("~")},
    // Assignment and the conditional
    {"ChainedAssignment", "a = b = 3 ;", "b", I, "3", ""},
    {"ConditionalEmptyString", "c = \"\" ? 1 : 2 ;", "c", I, "2", ""},
    {"ConditionalFloatZero", "c = 0.0 ? 1 : 2 ;", "c", I, "2", ""},
    {"ConditionalTrue", "c = 0.5 ? 1 : 2 ;", "c", I, "1", ""},
    {"ConditionalRightAssociative", "c = 0 ? 1 : 0 ? 2 : 3 ;", "c", I, "3", ""},
    {"ConditionalWithoutColon", "c = 1 ? 2 ;", "c", I, "1", "ERROR: operator '?:' without ':' in 1.\n"},
    {"BothBranchesEvaluated", "c = 1 ? (p = 1) : (q = 2) ; v = q ;", "v", I, "2", ""},
    // Functions
    {"IntOfFloat", "v = int( -3.9 ) ;", "v", I, "-3", ""},
    {"IntOfString", "v = int(\" 42abc\") ;", "v", I, "42", ""},
    {"HexDigits", "v = hex(255) ;", "v", S, "FF", ""},
    {"HexOfZero", "v = hex(0) ;", "v", S, "0", ""},
    {"HexOfNegative", "v = hex(-1) ;", "v", S, "FFFFFFFFFFFFFFFF", ""},
    {"HexOfFloat", "v = hex(1.5) ;", "v", F, Fixed30(1.5), "ERROR: Illegal parameter, \"hex( FLOAT )\" in 1.\n"},
    {"HexOfString", "v = hex(\"a\") ;", "v", S, "a", "ERROR: Illegal parameter, \"hex( STRING )\" in 1.\n"},
    {"BinDigits", "v = bin(5) ;", "v", S, "101", ""},
    {"BinOfNegative", "v = bin(-1) ;", "v", S, std::string(64, '1'), ""},
    {"BinOfFloat", "v = bin(0.5) ;", "v", F, Fixed30(0.5), "ERROR: Illegal parameter, \"bin( FLOAT )\" in 1.\n"},
    {"StrOfInteger", "v = str(-5) ;", "v", S, "-5", ""},
    {"StrOfFloat", "v = str(0.5) ;", "v", S, "0.5000000000", ""},
    {"PrintInteger", "v = print(5) ;", "v", I, "5", "5\n"},
    {"PrintFloat", "v = print(0.25) ;", "v", F, Fixed30(0.25), "0.2500000000\n"},
    {"PrintString", "v = print(\"hi\") ;", "v", S, "hi", "hi"},
    {"FunctionWithoutParen", "v = int 5 ;", "v", I, "5",
     "ERROR: There is insufficient '(' in 1.\nERROR: There is insufficient ')' in 1.\n"},
    {"MissingCloseParen", "v = (1 + 2 ;", "v", I, "3", "ERROR: There is insufficient ')' in 1.\n"},
    {"AssignmentInArgument", "v = str(w = 7) ; v = w ;", "v", I, "7", ""},
    // Sections and indirect references
    {"QuotedIndirect", "S.k = 5 ; v = \"S\"->k ;", "v", I, "5", ""},
    {"IndirectMissingItem", "S.k = 5 ; v = \"S\"->m ;", "v", I, "0", ""},
    {"IndirectUnquotedSection", "S.k = 5 ; v = S->k ;", "v", I, "0",
     "ERROR: Operator -> left operand is invalid section \"\" in 1.\n" + NotFoundSemicolon(1)},
    {"IndirectOfNumber", "v = 5->k ;", "v", I, "5",
     "ERROR: Operator -> left operand is NULL in 1.\n" + NotFoundSemicolon(1)},
    {"IllegalItemName", "a.5 = 1 ; v = 2 ;", "v", I, "2",
     "ERROR: Illegal item name 'a.5' in 1.\n" + NotFoundSemicolon(1) + NotFoundSemicolon(1)},
    {"IllegalSectionName", "[ 5 ] v = 1 ;", "v", I, "1",
     "ERROR: Illegal section name [5] in 1.\n" + NotFoundSemicolon(1)},
    {"StatementLinesCounted", "v = 1\n\n\n w = 2 ;", "v", I, "1", NotFoundSemicolon(4) + NotFoundSemicolon(4)},
};

class ParamLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(ParamLanguageTest, RunsAsDefined) {
  const LanguageCase& c = GetParam();
  CapturedConsole console;
  ParamStore store;
  store.console = console.sink();
  EXPECT_EQ(RunText(store, c.script), 1);
  const ParamItem* item = ItemOf(store, kDefaultParamSection, c.item);
  ASSERT_NE(item, nullptr) << c.script;
  EXPECT_EQ(item->type, c.type) << c.script;
  EXPECT_EQ(item->text, c.text) << c.script;
  EXPECT_EQ(console.out, c.output) << c.script;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ParamLanguageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- sections and the store ----

TEST(ParamScriptTest, EmptyTextLeavesOnlyDefaultSection) {
  for (const char* text : {"", "  // only a comment\n /* and another */ "}) {
    ParamStore store;
    EXPECT_EQ(RunText(store, text), 1);
    ASSERT_EQ(store.sections.size(), 1u);
    EXPECT_EQ(store.sections[0]->name, kDefaultParamSection);
    EXPECT_TRUE(store.sections[0]->items.empty());
  }
}

TEST(ParamScriptTest, SectionsKeepOrderAndCurrentSectionIsRestored) {
  ParamStore store;
  ParamSection* before = FindOrAddSection(store, "Before");
  store.current = before;
  EXPECT_EQ(RunText(store, "x = 1 ; [B] y = 2 ; [A] z = 3 ; W.k = 4 ;"), 1);
  EXPECT_EQ(store.current, before);
  std::vector<std::string> names;
  for (const auto& s : store.sections) names.push_back(s->name);
  EXPECT_EQ(names, (std::vector<std::string>{"@default", "Before", "B", "A", "W"}));
  EXPECT_NE(ItemOf(store, "Before", "x"), nullptr);  // the current section before the first header
  EXPECT_NE(ItemOf(store, "B", "y"), nullptr);
  EXPECT_NE(ItemOf(store, "A", "z"), nullptr);
  const ParamSection* w = FindSection(store, "W");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->items.size(), 1u);
}

TEST(ParamScriptTest, NamesCompareByteForByte) {
  ParamStore store;
  EXPECT_EQ(RunText(store, "[OPTRA] a = 1 ; [optra] A = 2 ;"), 1);
  EXPECT_EQ(ItemOf(store, "OPTRA", "a")->text, "1");
  EXPECT_EQ(ItemOf(store, "optra", "A")->text, "2");
  EXPECT_EQ(ItemOf(store, "OPTRA", "A"), nullptr);
}

TEST(ParamScriptTest, HeaderWithoutClosingBracketStillSwitches) {
  CapturedConsole console;
  ParamStore store;
  store.console = console.sink();
  EXPECT_EQ(RunText(store, "[A x = 1 ;"), 1);
  EXPECT_EQ(console.out, "ERROR: Illegal section name 'x' in 1.\n");
  EXPECT_EQ(ItemOf(store, "A", "x")->text, "1");
}

TEST(ParamScriptTest, FreedStoreIsUsableAgain) {
  ParamStore store;
  RunText(store, "[A] x = 1 ;");
  FreeParamStore(store);
  EXPECT_TRUE(store.sections.empty());
  EXPECT_EQ(RunText(store, "y = 2 ;"), 1);
  EXPECT_EQ(ItemOf(store, kDefaultParamSection, "y")->text, "2");
}

TEST(ParamScriptTest, TokensRecordKindsTextsAndLines) {
  const ParamTokenList tokens = TokenizeParamText("a = \"q\\n\" ;\n[S] b = 1.5 ;", ConsoleSink::Silent());
  ASSERT_EQ(tokens.size(), 11u);
  EXPECT_EQ(tokens.at(0).kind, ParamTokenKind::Name);
  EXPECT_EQ(tokens.at(2).kind, ParamTokenKind::String);
  EXPECT_EQ(tokens.Text(2), "q\n");
  EXPECT_EQ(tokens.at(4).kind, ParamTokenKind::LeftBracket);
  EXPECT_EQ(tokens.at(4).line, 2);
  EXPECT_EQ(tokens.at(9).kind, ParamTokenKind::Float);
  EXPECT_EQ(tokens.Text(9), "1.5");
  EXPECT_EQ(tokens.at(11).kind, ParamTokenKind::End);
  EXPECT_EQ(tokens.at(11).line, 2);
}

TEST(ParamScriptTest, TextEndsAtFirstNul) {
  ParamStore store;
  RunText(store, std::string_view("x = 1 ;\0 x = 2 ;", 16));
  EXPECT_EQ(ItemOf(store, kDefaultParamSection, "x")->text, "1");
}

// ---- limits on hostile texts ----

TEST(ParamScriptLimitsTest, ModestNestingRuns) {
  ParamStore store;
  const std::string text = "v = " + std::string(60, '(') + "1" + std::string(60, ')') + " ; w = " +
                           std::string(60, '-') + "1 ;";
  EXPECT_EQ(RunText(store, text), 1);
  EXPECT_EQ(ItemOf(store, kDefaultParamSection, "v")->text, "1");
  EXPECT_EQ(ItemOf(store, kDefaultParamSection, "w")->text, "1");
}

TEST(ParamScriptLimitsTest, DeepNestingStopsTheRun) {
  const std::string deep[] = {
      "v = " + std::string(200000, '('),
      "v = " + std::string(200000, '-') + "1 ;",
      "v = " + std::string(200000, '!') + "1 ;",
      [] {
        std::string t = "v = 1";
        for (int i = 0; i < 50000; ++i) t += " ? 1 : 1";
        return t + " ;";
      }(),
      [] {
        std::string t;
        for (int i = 0; i < 50000; ++i) t += "a = ";
        return t + "1 ;";
      }(),
      [] {
        std::string t = "v = ";
        for (int i = 0; i < 50000; ++i) t += "int(";
        return t;
      }(),
  };
  for (const std::string& text : deep) {
    CapturedConsole console;
    ParamStore store;
    ParamSection* before = store.current;
    store.console = console.sink();
    EXPECT_EQ(RunText(store, text), 0) << text.substr(0, 20);
    EXPECT_EQ(console.out, "ERROR: Expression nested too deeply in 1.\n") << text.substr(0, 20);
    EXPECT_EQ(store.current, before);
  }
}

TEST(ParamScriptLimitsTest, GrowingStringsStopTheRun) {
  std::string text = "s = \"0123456789abcdef\" ;";
  for (int i = 0; i < 40; ++i) text += " s = s + s ;";
  text += " after = 1 ;";
  CapturedConsole console;
  ParamStore store;
  store.console = console.sink();
  EXPECT_EQ(RunText(store, text), 0);
  EXPECT_EQ(console.out, "ERROR: Not enough memory.\n");
  EXPECT_LE(ItemOf(store, kDefaultParamSection, "s")->text.size(), kMaxParamScriptBytes);
  EXPECT_EQ(ItemOf(store, kDefaultParamSection, "after"), nullptr);
}

TEST(ParamScriptLimitsTest, ManyItemsAreFoundQuickly) {
  // Half a million distinct names: lookups must not be quadratic.
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "a" + std::to_string(i) + " ;";
  text.resize(std::min(text.size(), kMaxParamFileSize));
  ParamStore store;
  EXPECT_EQ(RunText(store, text), 1);
  EXPECT_GT(store.sections[0]->items.size(), 100000u);
}

TEST(ParamScriptLimitsTest, OversizedTextIsRefused) {
  CapturedConsole console;
  const ParamTokenList tokens = TokenizeParamText(std::string(kMaxParamFileSize + 1, ' '), console.sink());
  EXPECT_TRUE(tokens.empty());
  EXPECT_EQ(console.out, "ERROR: Not enough memory.\n");
}

}  // namespace
}  // namespace hlx::optra
