// Reading side-cars of other forms, the value check, and the result words
// of reading and writing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/clips/SideCarFormat.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/clips/tests/ClipsTestSupport.h"
#include "app/foundation/CUArray.h"

using clips_test::TempFolder;
using clips_test::Text;
using clips_test::Utf8;
using clips_test::Wide;

namespace {

std::string Value(const VRAnalyzeClipMetaData& analyser, const char* key) {
  CUSharedPtr<CUStringWin> value = analyser.GetValue(Text(key)).DynamicCastToString();
  return value ? Utf8(value->View()) : "<none>";
}

// Counts the stored keys. Tests pair it with key lookups, because a lookup alone would not notice
// an extra key that the reader stored by mistake.
std::size_t Count(const VRAnalyzeClipMetaData& analyser) { return analyser.GetValues()->Count(); }

// An analyser that has read the text as a side-car file.
CUSharedPtr<VRAnalyzeClipMetaData> ReadText(const std::string& xml, CUResult expected = kSideCarSuccess) {
  // The folder is local to this call, so the tests look at the returned analyser only after it has
  // gone out of scope. The values they check must already be in memory.
  TempFolder temp;
  clips_test::WriteBytes(temp / "A001.KRX.XML", xml);
  CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
  const CUResult result = analyser->ReadFile(Text(temp / "A001.KRX.XML"));
  // EXPECT is used because the ASSERT macros return without a value and would not compile in a
  // function that returns one. The XML is printed so that a failure shows which document it came
  // from.
  EXPECT_EQ(result, expected) << xml;
  return analyser;
}

// The inner text goes in unescaped, so callers must pass well-formed elements for the result to be
// loadable. Clip("<Crop>4_3</Crop>") gives a declaration followed by a VideoClip element with that
// one child.
std::string Clip(const std::string& inner) { return "<?xml version=\"1.0\"?><VideoClip>" + inner + "</VideoClip>"; }

TEST(SideCarRead, OldFormSharpnessMeansSharpnessOnWithThatStrength) {
  // A lone Sharpness of 7 turns into four values: status ON, the 7 as strength, and the fixed
  // fineness 5 and threshold 2. The count of 4 confirms that Sharpness itself is not stored beside
  // them.
  auto old = ReadText(Clip("<Configuration><RAWDevParams><Sharpness>7</Sharpness></RAWDevParams></Configuration>"));
  EXPECT_EQ(Value(*old, "SHARPNESS2_Status"), "ON");
  EXPECT_EQ(Value(*old, "Strength"), "7");
  EXPECT_EQ(Value(*old, "Fineness"), "5");
  EXPECT_EQ(Value(*old, "Threshold"), "2");
  EXPECT_EQ(Value(*old, "Sharpness"), "<none>");
  EXPECT_EQ(Count(*old), 4u);

  // As this system writes it: Sharpness first, Sharpness2 wins.
  auto current = ReadText(Clip(
      "<Configuration><RAWDevParams><Sharpness>0</Sharpness><Sharpness2><Status>OFF</Status><Strength>3</Strength>"
      "<Fineness>9</Fineness><Threshold>1</Threshold></Sharpness2></RAWDevParams></Configuration>"));
  // Read as the old form alone, the leading 0 would mean ON, 0, 5 and 2. The Sharpness2 block that
  // follows carries all four values, and all four must replace those, or a file this system wrote
  // would come back with sharpness switched on.
  EXPECT_EQ(Value(*current, "SHARPNESS2_Status"), "OFF");
  EXPECT_EQ(Value(*current, "Strength"), "3");
  EXPECT_EQ(Value(*current, "Fineness"), "9");
  EXPECT_EQ(Value(*current, "Threshold"), "1");
  EXPECT_EQ(Value(*current, "Sharpness"), "<none>");

  // Sharpness after Sharpness2 is only itself.
  auto after = ReadText(Clip(
      "<Configuration><RAWDevParams><Sharpness2><Strength>3</Strength></Sharpness2><Sharpness>8</Sharpness>"
      "</RAWDevParams></Configuration>"));
  // Order in the document decides here. With Sharpness2 already seen, the 8 stays under its own
  // key; if it were expanded as the old form, Strength would become 8 and a status of ON would
  // appear.
  EXPECT_EQ(Value(*after, "Sharpness"), "8");
  EXPECT_EQ(Value(*after, "Strength"), "3");
  EXPECT_EQ(Value(*after, "SHARPNESS2_Status"), "<none>");
}

TEST(SideCarRead, StatusTiltAndRollRouteByTheirBlock) {
  // The same element name leads to different keys depending on its parent. Status is stored as
  // Status under ParallaxCorrection, as STAB_Status under ImageStabilization and as
  // SHARPNESS2_Status under Sharpness2, while Tilt and Roll under HorizontalCorrection become
  // AutoTilt and AutoRoll.
  auto analyser = ReadText(Clip(
      "<FileVersion>1.0</FileVersion>"
      "<Device><Manufacturer>Tovin</Manufacturer><Maker>Other</Maker></Device>"
      "<Configuration>"
      "<ParallaxCorrection><Status>PAR</Status><Result>2</Result></ParallaxCorrection>"
      "<HorizontalCorrection><Tilt>ON</Tilt><Roll>OFF2</Roll><Pan>9</Pan></HorizontalCorrection>"
      "<ManualHorizontalCorrection><Pan>1</Pan><Tilt>5</Tilt><Roll>6</Roll></ManualHorizontalCorrection>"
      "<ImageStabilization><Status>ON</Status><Mode>3</Mode></ImageStabilization>"
      "<RAWDevParams><ClickWB><X>10</X><Frame>4</Frame></ClickWB><Sharpness2><Status>S2</Status></Sharpness2>"
      "</RAWDevParams>"
      "<LensMask>OFF</LensMask><Export>x</Export>"
      "</Configuration>"));
  // Listed by dictionary key and not by element name. The competing elements hold different texts,
  // such as PAR, ON and S2 for the three Status elements, so a value routed to the wrong block
  // shows up as a mismatch.
  const std::map<std::string, std::string> expected = {
      {"FileVersion", "1.0"}, {"Manufacturer", "Tovin"},  {"Status", "PAR"},   {"Result", "2"},
      {"AutoTilt", "ON"},     {"AutoRoll", "OFF2"},       {"Pan", "1"},        {"Tilt", "5"},
      {"Roll", "6"},          {"STAB_Status", "ON"},      {"Mode", "3"},       {"X", "10"},
      {"Frame", "4"},         {"SHARPNESS2_Status", "S2"}, {"LensMask", "OFF"}, {"Export", "x"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Value(*analyser, key.c_str()), value) << key;
  // Maker is outside the accepted keys, and the horizon block's Pan is not read.
  EXPECT_EQ(Value(*analyser, "Maker"), "<none>");
  // The map has 16 entries, so a seventeenth stored key fails here even if no lookup above asks
  // for it.
  EXPECT_EQ(Count(*analyser), expected.size());
}

TEST(SideCarRead, LaterValuesWinAndOnlyTextLeavesCount) {
  // Covers a repeated leaf, a leaf holding an element instead of text, an empty leaf and a second
  // Configuration block in one document.
  auto analyser = ReadText(Clip(
      "<Configuration><ManualHorizontalCorrection><Pan>1</Pan><Pan>2</Pan><Tilt><b>3</b></Tilt><Roll/>"
      "</ManualHorizontalCorrection><LensMask>ON</LensMask><LensMask>OFF</LensMask></Configuration>"
      "<Configuration><Crop>4_3</Crop></Configuration>"));
  // Pan occurs as 1 and then as 2 in the same block, and the later one is kept.
  EXPECT_EQ(Value(*analyser, "Pan"), "2");
  EXPECT_EQ(Value(*analyser, "LensMask"), "OFF");
  // Crop stands only in the second Configuration, so this fails if the reader stops after the
  // first. The values of the first block must survive as well.
  EXPECT_EQ(Value(*analyser, "Crop"), "4_3");
  // The 3 sits in a nested b element, so Tilt has no text of its own. Roll is empty, and an empty
  // element counts as no value rather than as an empty text.
  EXPECT_EQ(Value(*analyser, "Tilt"), "<none>");
  EXPECT_EQ(Value(*analyser, "Roll"), "<none>");
}

TEST(SideCarRead, DeviceValuesOutsideTheirLimitsAreNotStored) {
  // The limits are 30 for Manufacturer and 160 for Lens. The strings come in pairs, one exactly at
  // the limit and one a single character above it.
  const std::string thirty(30, 'm'), thirtyOne(31, 'm'), lens160(160, 'l'), lens161(161, 'l');
  // The carriage return in ModelName is written as a character reference because an XML parser
  // turns a literal one into a line feed. The tab in SerialNo and the trailing line feed in
  // FirmVersion can stand as they are.
  auto analyser = ReadText(Clip(
      "<Device><Manufacturer>" + thirtyOne + "</Manufacturer><SerialNo>12\t34</SerialNo>"
      "<ModelName>TV&#13;Alder</ModelName><FirmVersion>1.0\n</FirmVersion><Lens>" + lens161 + "</Lens></Device>"
      "<Configuration><ManualHorizontalCorrection><Pan>a\tb</Pan></ManualHorizontalCorrection></Configuration>"));
  for (const char* key : {"Manufacturer", "SerialNo", "ModelName", "FirmVersion", "Lens"})
    EXPECT_EQ(Value(*analyser, key), "<none>") << key;
  // A tab is refused in the device values above but kept in Pan, so the character check depends on
  // the key and must not be applied to all values alike.
  EXPECT_EQ(Value(*analyser, "Pan"), "a\tb");

  auto atLimits = ReadText(Clip("<Device><Manufacturer>" + thirty + "</Manufacturer><Lens>" + lens160 +
                                "</Lens></Device>"));
  // The limits are inclusive: 30 and 160 characters are still stored.
  EXPECT_EQ(Value(*atLimits, "Manufacturer"), thirty);
  EXPECT_EQ(Value(*atLimits, "Lens"), lens160);
}

TEST(SideCarRead, ValuesXmlCannotHoldAreDroppedSoTheSideCarStaysWritable) {
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  // The literal is split after \x0E because a hex escape takes in all hex digits that follow, and
  // b is one of them. Unsplit, it would name a different character and swallow the letter.
  clips_test::WriteBytes(temp / "A001.MP4.XML",
                         Clip("<Configuration><ManualHorizontalCorrection><Pan>a\x0E" "b</Pan>"
                              "</ManualHorizontalCorrection><Crop>4_3</Crop></Configuration>"));
  CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
  // The control character does not make the whole file unreadable. The read succeeds, and just the
  // value that contains it is left out, so Crop from the same document is still there.
  ASSERT_EQ(analyser->ReadFile(Text(temp / "A001.MP4.XML")), kSideCarSuccess);
  EXPECT_EQ(Value(*analyser, "Pan"), "<none>");
  EXPECT_EQ(Value(*analyser, "Crop"), "4_3");
  // The file is written back over the one just read. Had Pan been kept, this save would fail with
  // kSideCarNotSaved, as it does for a control character in ResultWordsOfTheWriter.
  EXPECT_EQ(analyser->WriteFile(Wide(temp / "A001.MP4.XML"), kSideCarVideoMode), kSideCarSuccess);
  EXPECT_EQ(clips_test::Xmllint(temp / "A001.MP4.XML"), 0);
}

TEST(SideCarValues, SetValueChecksTheKeyAndTheText) {
  const std::u16string thirty(30, u'm'), thirtyOne(31, u'm');
  // The limit counts UTF-16 units, not characters. The symbol used takes a surrogate pair, so 15
  // of them fill the 30 units of FirmVersion exactly, and 16 are refused although that is far
  // fewer than 30 characters.
  std::u16string fifteenPairs, sixteenPairs;  // 30 and 32 UTF-16 units
  for (int i = 0; i < 15; ++i) fifteenPairs += u"\U0001F3A5";
  sixteenPairs = fifteenPairs + u"\U0001F3A5";
  // Pan has no limit near those of the device keys: 5000 characters are accepted, with a tab, a
  // carriage return and a line feed added at the end.
  const std::u16string longText(5000, u'p');
  // The stored flag is checked twice, against the answer of SetValue and against what GetValue
  // finds afterwards, so a refusal that still stores the text is caught. Key matching is
  // case-sensitive: manufacturer is refused where Manufacturer is taken.
  const struct {
    const char* key;
    std::u16string value;
    bool stored;
  } cases[] = {
      {"Manufacturer", u"ABC", true},     {"Manufacturer", thirty, true},        {"Manufacturer", thirtyOne, false},
      {"Manufacturer", u"A\nB", false},   {"SerialNo", u"A\tB", false},           {"ModelName", u"A\rB", false},
      {"FirmVersion", fifteenPairs, true}, {"FirmVersion", sixteenPairs, false}, {"FileVersion", u"1.0", true},
      {"Lens", std::u16string(160, u'l'), true}, {"Lens", std::u16string(161, u'l'), false},
      {"Lens", u"a\tb", false},           {"Manufacturer", u"", true},           {"Pan", longText + u"\t\r\n", true},
      {"Export", u"x", true},             {"AutoTilt", u"ON", true},             {"STAB_Status", u"ON", true},
      {"Param8", u"0.25", true},          {"ClickWB", u"1", true},               {"ImageStabilization", u"1", true},
      // Keys the writer fills itself, and keys outside the accepted set.
      {"Sharpness", u"1", false},         {"Sharpness2", u"1", false},           {"HorizontalCorrection", u"1", false},
      {"Maker", u"x", false},             {"manufacturer", u"x", false},         {"Device", u"x", false},
      {"Configuration", u"x", false},     {"VideoClip", u"x", false},            {"xml", u"x", false},
      {"ParallaxCorrection", u"x", false}, {"", u"x", false},
  };
  for (const auto& c : cases) {
    // Many cases share a key, so a fresh analyser is made for each one. Otherwise a refused
    // Manufacturer would still find the text stored by the case before it.
    CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
    // The number in the message is the length in UTF-8 bytes, not the units the limit counts. The
    // 15 symbols print as 60.
    EXPECT_EQ(analyser->SetValue(c.value, Text(c.key)), c.stored) << c.key << " " << Utf8(c.value).size();
    CUSharedPtr<CUStringWin> stored = analyser->GetValue(Text(c.key)).DynamicCastToString();
    if (c.stored) {
      // This must stop the test when it fails, since the next line dereferences the pointer. For
      // the empty Manufacturer it also shows that an empty text is stored as a string and not
      // treated as absent.
      ASSERT_TRUE(stored) << c.key;
      EXPECT_EQ(stored->View(), c.value);
    } else {
      EXPECT_FALSE(stored) << c.key;
    }
  }
  CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
  // A null key is answered with false on setting and with an empty result on getting, so callers
  // do not have to check the key first.
  EXPECT_FALSE(analyser->SetValue(u"x", CUSharedPtr<CUStringWin>()));
  EXPECT_FALSE(analyser->GetValue(CUSharedPtr<CUStringWin>()));
  // A refused text leaves the earlier value.
  ASSERT_TRUE(analyser->SetValue(u"Tovin", Text("Manufacturer")));
  EXPECT_FALSE(analyser->SetValue(thirtyOne, Text("Manufacturer")));
  EXPECT_EQ(Value(*analyser, "Manufacturer"), "Tovin");
  EXPECT_EQ(Count(*analyser), 1u);
}

TEST(SideCarValues, KeysAreTheSharedSideCarNames) {
  // Every key the analyser takes is one of the shared constants.
  for (const SideCarKeyRule& rule : SideCarKeyRules())
    EXPECT_EQ(SideCarName(rule.key), SideCarXmlNameText(rule.key)->View());
  CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
  // The key is given here as the shared constant and looked up below with a separately made
  // string, so the two must match by their text and not by object identity.
  ASSERT_TRUE(analyser->SetValue(u"ON", SideCarXmlNameText(SideCarXmlName::STAB_Status)));
  EXPECT_EQ(Value(*analyser, "STAB_Status"), "ON");
}

TEST(SideCarRead, ResultWordsOfTheReader) {
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  // The text alone is 1,048,577 bytes, one more than 1 MiB, so the file is above the limit
  // whatever the tags add. It is otherwise well formed, which leaves its size as the reason for
  // the refusal.
  const std::string big =
      Clip("<Configuration><Crop>" + std::string((1 << 20) + 1, 'c') + "</Crop></Configuration>");
  const std::string valid = Clip("<FileVersion>1.0</FileVersion>");
  clips_test::WriteBytes(temp / "empty.XML", "");
  clips_test::WriteBytes(temp / "text.XML", "this is not XML");
  clips_test::WriteBytes(temp / "clip.XML", "<?xml version=\"1.0\"?><Clip><FileVersion>1.0</FileVersion></Clip>");
  clips_test::WriteBytes(temp / "declaration.XML", "<?xml version=\"1.0\"?>");
  clips_test::WriteBytes(temp / "big.XML", big);
  // The document is well formed, and its entity would expand to ON. The expected answer is a
  // refusal of the whole file, not a LensMask read as ON.
  clips_test::WriteBytes(temp / "entity.XML",
                         "<?xml version=\"1.0\"?><!DOCTYPE VideoClip [<!ENTITY e \"ON\">]>"
                         "<VideoClip><Configuration><LensMask>&e;</LensMask></Configuration></VideoClip>");
  // Dropping 5 characters leaves the closing tag as "</Video", so the root element is never
  // closed.
  clips_test::WriteBytes(temp / "cut.XML", valid.substr(0, valid.size() - 5));
  clips_test::WriteBytes(temp / "valid.XML", valid);
  std::filesystem::create_directory(temp / "folder.XML");

  // The flag marks where the old values are given up. If the path or the opening fails, they stay;
  // once a file with content has been opened they are gone, even if it then proves unreadable. A
  // file of 0 bytes counts as not opened and so keeps them.
  const struct {
    CUSharedPtr<CUStringWin> path;
    const char* what;
    CUResult result;
    bool keepsEarlierValues;
  } cases[] = {
      {CUSharedPtr<CUStringWin>(), "no path", kSideCarNoPath, true},
      {Text(""), "empty path", kSideCarNoPath, true},
      {Text(temp / "missing.XML"), "missing file", kSideCarNotOpened, true},
      {Text(temp / "empty.XML"), "file of 0 bytes", kSideCarNotOpened, true},
      {Text(temp / "folder.XML"), "folder", kSideCarNotOpened, true},
      {Text(temp / "text.XML"), "not XML", kSideCarNotLoadable, false},
      {Text(temp / "cut.XML"), "cut short", kSideCarNotLoadable, false},
      {Text(temp / "big.XML"), "above 1 MiB", kSideCarNotLoadable, false},
      {Text(temp / "entity.XML"), "document type with an entity", kSideCarNotLoadable, false},
      {Text(temp / "clip.XML"), "root element Clip", kSideCarNoVideoClip, false},
      {Text(temp / "declaration.XML"), "no root element", kSideCarNotLoadable, false},
      {Text(temp / "valid.XML"), "valid", kSideCarSuccess, false},
  };
  for (const auto& c : cases) {
    CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
    // None of the files holds a Pan, so this value can be found after the read only if the
    // dictionary was not cleared. That also shows that a successful read replaces the old values
    // rather than merging into them.
    ASSERT_TRUE(analyser->SetValue(u"earlier", Text("Pan")));
    EXPECT_EQ(analyser->ReadFile(c.path), c.result) << c.what;
    EXPECT_EQ(Value(*analyser, "Pan"), c.keepsEarlierValues ? "earlier" : "<none>") << c.what;
  }
  CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
  ASSERT_EQ(analyser->ReadFile(Text(temp / "valid.XML")), kSideCarSuccess);
  EXPECT_EQ(Value(*analyser, "FileVersion"), "1.0");
  EXPECT_EQ(Count(*analyser), 1u);
}

// Lists files and folders directly inside the folder, without descending. The names are sorted
// because a directory iterator gives them in no defined order, and the tests compare whole lists.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SideCarWrite, ResultWordsOfTheWriter) {
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string old = "<?xml version=\"1.0\"?><VideoClip><FileVersion>1.0</FileVersion></VideoClip>";
  clips_test::WriteBytes(temp / "A001.MP4.XML", old);
  std::filesystem::create_directory(temp / "folder.XML");

  const struct {
    // In the case with a NUL the part before it names the existing side-car. A path cut at the NUL
    // would overwrite that file, which the byte comparison in the loop would show.
    std::u16string path;
    const char* what;
    const char* panValue;  // null: a settable value
    CUResult result;
  } cases[] = {
      {u"", "empty path", nullptr, kSideCarNoPath},
      {Wide(temp / "A001.MP4.XML") + std::u16string(1, u'\0') + u"x", "path with a NUL", nullptr, kSideCarNoPath},
      // A control character cannot be written into XML: the save fails and the old file stays.
      {Wide(temp / "A001.MP4.XML"), "text XML cannot hold", "a\x01" "b", kSideCarNotSaved},
      {Wide(temp / "missing/A001.MP4.XML"), "missing folder", nullptr, kSideCarNotCreated},
      {Wide(temp / "folder.XML"), "a folder at the path", nullptr, kSideCarNotCreated},
      {Wide(temp / "folder.XML/"), "a path ending in a separator", nullptr, kSideCarNotCreated},
      {Wide(temp / "A002.MP4.XML"), "new side-car", nullptr, kSideCarSuccess},
  };
  for (const auto& c : cases) {
    CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
    // SetValue takes the control character for Pan without complaint, so that case gets as far as
    // the save and fails there.
    ASSERT_TRUE(analyser->SetValue(Wide(c.panValue ? c.panValue : "1"), Text("Pan")));
    EXPECT_EQ(analyser->WriteFile(c.path, kSideCarVideoMode), c.result) << c.what;
    // Compared after each case, including the ones aimed at other paths, so the message names the
    // case that first changed the old file.
    EXPECT_EQ(clips_test::ReadBytes(temp / "A001.MP4.XML"), old) << c.what;
  }
  // No temporary file is left behind, and the NUL path made nothing.
  EXPECT_EQ(FolderNames(temp.path()), (std::vector<std::string>{"A001.MP4.XML", "A002.MP4.XML", "folder.XML"}));
}

// The disk refusing the bytes: the new file goes and the old one stays.
TEST(SideCarWrite, FailedSaveRemovesTheNewFileAndKeepsTheOld) {
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string path = temp / "A001.MP4.XML";
  const std::string old = "<?xml version=\"1.0\"?><VideoClip><FileVersion>1.0</FileVersion></VideoClip>";
  clips_test::WriteBytes(path, old);
  CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
  // This text alone is four times the 1000 bytes that a file may grow to below, so the save must
  // run into the limit.
  ASSERT_TRUE(analyser->SetValue(std::u16string(4000, u'p'), Text("Param1")));

  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write call returns an error instead, and that is what the writer has to
  // handle.
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, so the process can raise the
  // soft one again without privileges.
  rlimit small = saved;
  small.rlim_cur = 1000;  // bytes a file may grow to
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The answer is stored and checked only after the limit and the signal handler are restored.
  // Both apply to the whole process, so they would also affect files the test framework writes,
  // and an assertion returning early here would leave them changed.
  const CUResult result = analyser->WriteFile(Wide(path), kSideCarVideoMode);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_EQ(result, kSideCarNotSaved);
  // The old bytes must be intact although the save broke off partway, so the new content cannot
  // have been written straight into the old file.
  EXPECT_EQ(clips_test::ReadBytes(path), old);
  EXPECT_EQ(FolderNames(temp.path()), std::vector<std::string>{"A001.MP4.XML"});
}

TEST(SideCarWrite, ReadOnlyFolderAnswersNotCreatedAndKeepsTheOldFile) {
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string card = temp / "card";
  ASSERT_TRUE(std::filesystem::create_directory(card));
  const std::string path = card + "/A001.MP4.XML";
  const std::string old = "<?xml version=\"1.0\"?><VideoClip><FileVersion>1.0</FileVersion></VideoClip>";
  clips_test::WriteBytes(path, old);
  clips_test::WriteBytes(card + "/locked.XML", old);
  // The mode is set after the content is written, since 0444 would refuse an ordinary user's
  // write.
  ASSERT_EQ(::chmod((card + "/locked.XML").c_str(), 0444), 0);

  CUSharedPtr<VRAnalyzeClipMetaData> analyser = VRAnalyzeClipMetaData::Create();
  ASSERT_TRUE(analyser->SetValue(u"5", Text("Pan")));
  {
    // Lives until the end of this block, which holds the calls that must be refused because of
    // mode bits. The comparisons of file contents come after it.
    clips_test::WithoutPermissionOverride asAUser;
    // A read-only side-car in a writable folder is left alone, as a rewrite
    // in place would be refused.
    EXPECT_EQ(analyser->WriteFile(Wide(card + "/locked.XML"), kSideCarVideoMode), kSideCarNotCreated);
    // The folder is closed only now, so that the refusal of locked.XML above comes from the mode
    // of the file and not from that of the folder.
    ASSERT_EQ(::chmod(card.c_str(), 0555), 0);
    const std::string probe = card + "/probe";
    // Tries to create a file rather than inspecting the user or the mode bits. If that succeeds,
    // the folder does not refuse this process, and the results expected below would not hold, so
    // the probe is removed and the test skipped.
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      GTEST_SKIP() << "this process writes into read-only folders";
    }
    // The side-car itself was not made read-only; only its folder refuses. The expected answer
    // therefore means that the writer needs to create something in the folder and does not fall
    // back to rewriting the file in place.
    EXPECT_EQ(analyser->WriteFile(Wide(path), kSideCarVideoMode), kSideCarNotCreated);
    EXPECT_EQ(analyser->WriteFile(Wide(card + "/A002.MP4.XML"), kSideCarVideoMode), kSideCarNotCreated);
  }
  EXPECT_EQ(clips_test::ReadBytes(path), old);
  EXPECT_EQ(clips_test::ReadBytes(card + "/locked.XML"), old);
  // The list also proves that the refused new side-car, A002.MP4.XML, left no file behind.
  EXPECT_EQ(FolderNames(card), (std::vector<std::string>{"A001.MP4.XML", "locked.XML"}));
}

}  // namespace
