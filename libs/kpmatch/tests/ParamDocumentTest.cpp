/*
 * Exercises loading parameters from YAML text or from a file, and reading the nodes afterwards.
 * One call, loadParameters, takes both forms and picks by the shape of its argument, so the text
 * tests pass literals while the fixture tests write real files and pass their paths. Values are
 * then reached through root, section, subscripts and element, which give an invalid node where
 * nothing matches. Several tests load one ParamDocument repeatedly, so they also rely on each load
 * replacing the result of the one before.
 */
#include "libs/kpmatch/ParamDocument.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "libs/kpmatch/ParamReaders.h"
#include "libs/kpmatch/tests/KpTestFolder.h"

namespace {

using fpu::ParamDocument;
using fpu::ParamNode;

// The ending counts in any letter case but needs a name before it, so ".yml" alone is text. A
// colon by itself does not make text, as "a:b.yml" shows, while "k: v.yml" and "- item.yml" are
// text in spite of their endings. A line break after the ending also makes the argument text.
TEST(ParameterText, TextOrPathByItsShape) {
  struct Case {
    const char* argument;
    bool text;
  };
  const Case cases[] = {
      {"params.yml", false},     {"/a/b/PARAMS.YML", false}, {"x.Yaml", false},     {"x.yaml", false},
      {"params.txt", true},      {"grid: {}", true},         {"a:b.yml", false},    {"- item.yml", true},
      {"a.yml\n", true},         {"a.yml\r", true},          {"k: v.yml", true},    {"dir.yml/file", true},
      {".yml", true},            {"noext", true},            {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(fpu::isParameterText(c.argument), c.text) << c.argument;
}

// Index 0 gives the bare name; another index is appended in decimal with its sign, so -2 yields
// "vdet-2".
TEST(ParameterText, SectionNamesCarryTheSetIndex) {
  EXPECT_EQ(fpu::sectionName("matching", 0), "matching");
  EXPECT_EQ(fpu::sectionName("mvc", 1), "mvc1");
  EXPECT_EQ(fpu::sectionName("vdet", -2), "vdet-2");
}

TEST(ParameterText, LoadsTheTextsHeaderLineAndCarriageReturns) {
  ParamDocument doc;
  // Standard YAML writes its version directive with a space, "%YAML 1.0"; the colon form is the
  // header OpenCV's storage files carry, so the loader has to cope with it. The value must come
  // out as "64" with no carriage return attached.
  ASSERT_TRUE(doc.loadParameters("%YAML:1.0\r\n---\r\ngrid:\r\n  horz_cell_size: 64\r\n"));
  EXPECT_EQ(doc.section("grid")["horz_cell_size"].text(), "64");
  // Here the header is followed directly by content, without the "---" line, and must still be
  // accepted.
  ASSERT_TRUE(doc.loadParameters("%YAML:1.0\ngrid:\n  vert_cell_size: 32\n"));
  EXPECT_EQ(fpu::readInt(doc.section("grid"), "vert_cell_size", 0), 32);
}

TEST(ParameterText, MalformedYamlFailsTheLoad) {
  ParamDocument doc;
  EXPECT_FALSE(doc.loadParameters("grid: [1, 2\n"));  // an unquoted "[" without "]"
  EXPECT_FALSE(doc.loaded());
  // Three further kinds of bad structure: a mapping nested on one line, a sequence item after a
  // mapping key at the same depth, and an alias whose anchor was never defined.
  EXPECT_FALSE(doc.loadParameters("a: b: c\n"));
  EXPECT_FALSE(doc.loadParameters("a: 1\n- b\n"));
  EXPECT_FALSE(doc.loadParameters("a: *undefined\n"));
  EXPECT_FALSE(doc.loadParameters(nullptr));
  // After a failed load the root is an invalid node, so lookups on the document find nothing.
  EXPECT_FALSE(doc.root().valid());
}

TEST(ParameterText, BracketedScalarsBecomeSequences) {
  ParamDocument doc;
  ASSERT_TRUE(doc.loadParameters(
      "quoted: \"[1, 2]\"\n"
      "open: \"[1, 2\"\n"
      "empty: \"[]\"\n"
      "commas: \"[,a,,b ,]\"\n"
      "inner: \"x[1]y\"\n"
      "plain: [1, 2]\n"
      "nested: {deep: [\"[3,4]\"]}\n"));
  // In "[1, 2]" the "]" is at position 5, so four characters after "[" are taken, "1, 2", and
  // split at the comma without trimming.
  const ParamNode quoted = doc.root()["quoted"];
  ASSERT_TRUE(quoted.isSequence());
  ASSERT_EQ(quoted.size(), 2u);
  EXPECT_EQ(quoted.element(0).text(), "1");
  EXPECT_EQ(quoted.element(1).text(), " 2");  // blanks kept
  EXPECT_TRUE(doc.root()["open"].isScalar());
  EXPECT_EQ(doc.root()["open"].text(), "[1, 2");
  // No piece remains between the brackets, so the scalar is left as it was instead of becoming an
  // empty sequence.
  EXPECT_TRUE(doc.root()["empty"].isScalar());
  // Empty pieces are dropped: "[,a,,b ,]" has five pieces, of which only "a" and "b " hold
  // characters.
  const ParamNode commas = doc.root()["commas"];
  ASSERT_EQ(commas.size(), 2u);
  EXPECT_EQ(commas.element(0).text(), "a");
  EXPECT_EQ(commas.element(1).text(), "b ");
  // The piece runs from after "[" for (position of "]" - 1) characters.
  const ParamNode inner = doc.root()["inner"];
  // In "x[1]y" the "]" is at position 3, so two characters are taken from position 2 on, "1]". The
  // count fits exactly only when "[" opens the text.
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner.element(0).text(), "1]");
  // Unquoted flow lists are parsed by the reader itself, items trimmed.
  const ParamNode plain = doc.root()["plain"];
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain.element(1).text(), "2");
  // The rewriting must also reach scalars deep inside mappings and sequences, here a quoted list
  // within a list within a mapping.
  const ParamNode deep = doc.root()["nested"]["deep"].element(0);
  ASSERT_EQ(deep.size(), 2u);
  EXPECT_EQ(deep.element(1).text(), "4");
}

TEST(ParameterText, AliasesAreRewrittenOnceAndCyclesEnd) {
  ParamDocument doc;
  ASSERT_TRUE(doc.loadParameters("a: &x \"[1,y[2]]\"\nb: *x\nc: *x\n"));
  const ParamNode b = doc.root()["b"];
  ASSERT_TRUE(b.isSequence());
  ASSERT_EQ(b.size(), 2u);
  // The first "]" ends the piece, not the last. In "[1,y[2]]" it is at position 6, so five
  // characters "1,y[2" are split into "1" and "y[2".
  EXPECT_EQ(b.element(1).text(), "y[2");
  EXPECT_EQ(doc.root()["c"].element(1).text(), "y[2");
  // A sequence holding itself.
  EXPECT_TRUE(doc.loadParameters("a: &s [1, *s]\n"));
}

TEST(ParameterText, ManyAliasesOfAliasesLoadQuickly) {
  // Each level names the previous one ten times: walked as a tree this
  // would be 10^12 visits.
  std::string text = "l0: &l0 [\"[a,b]\", x]\n";
  // Level 2, for example, becomes "l2: &l2 [*l1, *l1, ...]" with ten aliases; the text grows by
  // one short line a level while the tree it describes grows tenfold.
  for (int i = 1; i <= 12; ++i) {
    text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int j = 0; j < 10; ++j) text += (j ? ", *l" : "*l") + std::to_string(i - 1);
    text += "]\n";
  }
  ParamDocument doc;
  ASSERT_TRUE(doc.loadParameters(text.c_str()));
  ParamNode node = doc.root()["l12"];
  for (int i = 0; i < 12; ++i) node = node.element(3);  // down to l0
  ASSERT_EQ(node.size(), 2u);
  // Index 3 was arbitrary, since the ten aliases of a level name the same node. At l0 the quoted
  // "[a,b]" must have become a sequence of its own, beside the plain "x".
  EXPECT_EQ(node.element(0).size(), 2u);
  EXPECT_EQ(node.element(0).element(1).text(), "b");
}

TEST(ParameterText, MissingNodesReadAsEmptyAtEveryLevel) {
  ParamDocument doc;
  ASSERT_TRUE(doc.loadParameters("grid:\n  size: 5\nlist: [1, 2]\nscalar: 3\nnull_key:\n"));
  const ParamNode root = doc.root();
  EXPECT_FALSE(root["missing"].valid());
  // Subscripts can be chained on an invalid node, so callers may ask for a deep key without
  // testing each level first.
  EXPECT_FALSE(root["missing"]["deeper"]["deepest"].valid());
  EXPECT_EQ(root["missing"]["deeper"].text(), "");
  EXPECT_FALSE(root["scalar"]["x"].valid());  // subscript of a scalar
  EXPECT_FALSE(root["list"]["x"].valid());    // of a sequence
  EXPECT_FALSE(root["list"].element(2).valid());
  EXPECT_FALSE(root["grid"].element(0).valid());
  // A key without a value reads as empty text, the same as a missing key.
  EXPECT_EQ(root["null_key"].text(), "");
  EXPECT_EQ(fpu::readInt(root["missing"]["deeper"], "key", 17), 17);
  EXPECT_EQ(fpu::readInt(root["grid"], "size", 0), 5);
  // Documents that are no mapping at all.
  for (const char* text : {"- 1\n- 2\n", "just text", "", "~"}) {
    // A sequence, a bare scalar, an empty text and a null are all well-formed, so the load
    // succeeds and only the lookups come back empty. The empty text therefore differs from a null
    // pointer, which fails the load.
    ASSERT_TRUE(doc.loadParameters(text)) << text;
    EXPECT_FALSE(doc.section("grid").valid());
    EXPECT_EQ(fpu::readInt(doc.section("grid"), "a", 4), 4);
  }
}

// GoogleTest builds a new fixture object for each test, so files written by one test are not in
// the way of another.
class ParameterFile : public ::testing::Test {
 protected:
  fpu::test::TestFolder folder;
};

TEST_F(ParameterFile, APathEndingInYmlIsLoadedAsAFile) {
  ASSERT_FALSE(folder.path().empty());
  const std::string path = folder.write("PARAMS.YML", "%YAML:1.0\n---\ngrid:\n  horz_cell_size: 77\n");
  ParamDocument doc;
  ASSERT_TRUE(doc.loadParameters(path.c_str()));
  EXPECT_EQ(doc.section("grid")["horz_cell_size"].text(), "77");
}

// The path itself is parsed as YAML and becomes a single scalar; the content of the file plays no
// part.
TEST_F(ParameterFile, APathEndingInTxtIsParsedAsText) {
  const std::string path = folder.write("params.txt", "grid:\n  horz_cell_size: 77\n");
  ParamDocument doc;
  ASSERT_TRUE(doc.loadParameters(path.c_str()));
  EXPECT_TRUE(doc.root().isScalar());
  EXPECT_EQ(doc.root().text(), path);
  EXPECT_FALSE(doc.section("grid").valid());
}

TEST_F(ParameterFile, FilesThatCannotBeTakenFailTheLoad) {
  ParamDocument doc;
  EXPECT_FALSE(doc.loadParameters((folder.path() + "/missing.yml").c_str()));
  const std::string dir = folder.path() + "/dir.yml";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  EXPECT_FALSE(doc.loadParameters(dir.c_str()));
  const std::string fifo = folder.path() + "/pipe.yml";
  // Opening a FIFO for reading normally blocks until a writer opens it. None does here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(doc.loadParameters(fifo.c_str()));  // refused, not waited on
  const std::string broken = folder.write("broken.yaml", "grid: [1,\n");
  EXPECT_FALSE(doc.loadParameters(broken.c_str()));
  EXPECT_FALSE(doc.loaded());
}

TEST_F(ParameterFile, FilesAboveOneMebibyteAreRefused) {
  // The text ends in an open YAML comment, so padding it with "x" keeps it well-formed at any
  // length and the size alone decides the outcome.
  std::string text = "grid:\n  horz_cell_size: 64\n#";
  // The limit is inclusive: exactly kMaxFileBytes bytes load, and the single byte added below is
  // refused.
  text.resize(ParamDocument::kMaxFileBytes, 'x');
  const std::string fits = folder.write("fits.yml", text);
  ParamDocument doc;
  EXPECT_TRUE(doc.loadParameters(fits.c_str()));
  text += 'x';
  const std::string large = folder.write("large.yml", text);
  EXPECT_FALSE(doc.loadParameters(large.c_str()));
}

}  // namespace
