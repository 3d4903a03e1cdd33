// The usage report's text: a fixture model against a golden file byte for
// byte, escaping and the 256-byte cut as a table, xmllint on hostile
// values, the zero-counter rule and the minimal report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "app/shell/models/MenuModel.h"
#include "app/usage/CXMLUsageSurvey.h"
#include "app/usage/tests/UsageTestSupport.h"
#include "platform/text/Text.h"

namespace {

// Tests the report text at two levels. Some tests build a CXMLUsageSurvey directly, look each
// key's slot up by name, add values and compare the rendered text. The others fill the record of a
// UsageFixture and ask the usage controller for the text, so they also cover what is taken from
// the model and in which order. Short expected documents are put together from kHead, Line and
// kTail. A change to the layout has to be made there, in the golden file and in the version test,
// which spells out its own opening.
std::string Slot(const char* key) { return std::to_string(CXMLUsageSurvey::KeyNumber(key)); }

// The value goes in as it stands, so a caller must pass text that is already escaped.
std::string Line(const std::string& key, const std::string& value) {
  return "\t\t<" + key + " Type=\"HLX\">" + value + "</" + key + ">\n";
}

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Ovimark Format=\"0001\">\n"
    "\t<AppInfo Name=\"Halvista\" Version=\"1.0.0.0\">\n";
const std::string kTail = "\t</AppInfo>\n</Ovimark>\n";

// Each call overwrites the same lint.xml in the given folder. A shell that cannot find xmllint
// returns a non-zero status, so a missing tool fails the test instead of passing it.
bool XmllintAccepts(const std::string& text, const std::string& folder) {
  const std::string path = folder + "/lint.xml";
  // The stream is a temporary that closes at the end of this statement, so the whole text is on
  // disk before xmllint reads it.
  std::ofstream(path, std::ios::binary) << text;
  const std::string command = "xmllint --noout '" + path + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

TEST(UsageReport, FixtureModelEqualsTheGoldenText) {
  UsageFixture f;
  CollectionModel& r = f.record();
  // The texts in this record carry quotes, an ampersand, angle brackets, a CDATA end and an
  // accented letter, so the golden file covers escaping and UTF-8 on the way from the model.
  r.SIW_csproductName = u"Desk & Co \"Pro\"";
  r.SIW_CPU = u"Chip <8 cores>";
  r.SIW_CPU_NUM = 2;
  // This is 2 to the power 34, which no 32-bit counter could hold.
  r.SIW_RAM = 17179869184;
  r.SIW_GPU1 = u"Card ]]> One";
  r.SIW_GPU_NUM = 1;
  r.ListMovieNum = 5;
  r.MostCameraName = u"Cam\u00e9ra";
  r.AvailableGpuAcceleration = u"no";
  r.EXP_H264Num = 3;
  r.VMode_All_I = 2;
  r.EXP_MostSize3DTrm16_9 = 3840;
  r.UI_HorizontalRollNum = 4;
  r.ListCameraLens_1 = u"A @ B";
  f.app->menuModel->processor = 1;

  const std::string golden = ReadWholeFile(std::string(HLX_SOURCE_DIR) + "/app/usage/tests/FixtureReport.xml");
  // ReadWholeFile gives an empty string for a file it cannot open. Stopping here shows that cause
  // rather than a long text difference.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(f.usage->ReportText(false), golden);
  EXPECT_EQ(r.UI_HorizontalRollNum, 4);  // read as the model holds it, and left so
  EXPECT_EQ(f.usage->ReportText(false), golden);
}

TEST(UsageReport, ValuesAreEscapedAndCutOnBoundaries) {
  std::string accents;  // 150 two-byte characters, 300 bytes
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
  std::string expectedAccents;
  // 128 characters of two bytes fill the 256-byte limit exactly, so the cut must keep the last one
  // whole.
  for (int i = 0; i < 128; ++i) expectedAccents += "\xC3\xA9";
  std::string amps(300, '&');
  std::string expectedAmps;
  for (int i = 0; i < 51; ++i) expectedAmps += "&amp;";  // 255 bytes: a 52nd would pass 256
  const std::string a255(255, 'a');
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a&b", "a&amp;b"},
      {"<x>", "&lt;x&gt;"},
      {"\"'", "&quot;&apos;"},
      {"]]>", "]]&gt;"},
      {"tab\there\nline", "tab&#9;here&#10;line"},
      {"bell\x07", "bell\xEF\xBF\xBD"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},
      {accents, expectedAccents},
      {amps, expectedAmps},
      {a255 + "\xC3\xA9", a255},  // the two-byte character would pass 256
      {a255 + "&", a255},         // so would its reference
      {std::string(300, 'z'), std::string(256, 'z')},
  };
  // A fresh report for each row keeps entry 0 the row's own. The limit counts bytes after
  // escaping: 300 ampersands come out as 51 references of five bytes, not as 256 characters.
  for (const Case& c : cases) {
    CXMLUsageSurvey report(u"1.0.0.0");
    report.AddUtf8(CXMLUsageSurvey::KeyNumber("MostCameraName"), c.in);
    ASSERT_EQ(report.Entries().size(), 1u);
    EXPECT_EQ(report.Entries()[0].value, c.out) << c.in;
    EXPECT_LE(report.Entries()[0].value.size(), CXMLUsageSurvey::kMaxValueBytes);
  }
}

TEST(UsageReport, XmllintAcceptsReportsWithHostileValues) {
  ScopedUsageFolder folder;
  std::string long8;
  for (int i = 0; i < 100; ++i) long8 += "\xE6\x97\xA5";  // 300 bytes of three-byte characters
  // The long values put the limit inside a unit: 85 three-byte characters take 255 bytes, and so
  // do 51 ampersand references. The last value holds two control characters and U+FFFE, which XML
  // 1.0 does not allow even as references.
  for (const std::u16string& value :
       {std::u16string(u"a & b"), std::u16string(u"<tag attr=\"1\">"), std::u16string(u"it's ]]> over"),
        hlx::text::Utf8ToUtf16(long8), std::u16string(300, u'&'), std::u16string(u"\x01\x1f\xfffe")}) {
    CXMLUsageSurvey report(u"1.0.0.0");
    // AddText takes UTF-16, so this also covers the conversion that the table test bypasses with
    // AddUtf8.
    report.AddText(CXMLUsageSurvey::KeyNumber("MostLensName"), value);
    report.AddText(CXMLUsageSurvey::KeyNumber("ERR_ClipRead"), value);
    EXPECT_TRUE(XmllintAccepts(report.RenderText(), folder.Path())) << report.RenderText();
  }
}

TEST(UsageReport, ZeroCountersWriteNoLineExceptTheOpenCounter) {
  CXMLUsageSurvey report(u"1.0.0.0");
  for (const char* key : {"ListMovieNum", "SIW_RAM", "UI_OpenHPNum", "EXP_3DNum"})
    report.AddNumber(CXMLUsageSurvey::KeyNumber(key), 0);
  // An empty text is left out just as a zero count is.
  report.AddText(CXMLUsageSurvey::KeyNumber("MostCodec"), u"");
  // The value is not zero, so the missing line here is due to the unknown key and not to the zero
  // rule.
  report.AddNumber(CXMLUsageSurvey::KeyNumber("No_Such_Key"), 5);
  EXPECT_EQ(report.RenderText(), kHead + Line("UI_OpenHPNum", "0") + kTail);
}

TEST(UsageReport, AllZeroModelGivesTheMinimalReport) {
  UsageFixture f;
  // These three lines remain when nothing was recorded. The -1 is not zero, so the zero rule does
  // not drop it.
  const std::string minimal = kHead + Line("UI_OpenHPNum", "0") + Line("UI_LastCpuGpuSetting", "CPU") +
                              Line("EXP_AntiVRChaseModeNum", "-1") + kTail;
  EXPECT_EQ(f.usage->ReportText(false), minimal);
  // The PC lines that are not empty come first.
  f.record().SIW_CPU = u"Chip";
  EXPECT_EQ(f.usage->ReportText(false), kHead + Line("SIW_CPU", "Chip") + Line("UI_OpenHPNum", "0") +
                                            Line("UI_LastCpuGpuSetting", "CPU") +
                                            Line("EXP_AntiVRChaseModeNum", "-1") + kTail);
  // With true the entries are left out, even though SIW_CPU still holds a value at this point.
  EXPECT_EQ(f.usage->ReportText(true), kHead + kTail);
}

TEST(UsageReport, VersionIsCutToNineCharactersAndEmptyMeansNoDocument) {
  EXPECT_EQ(CXMLUsageSurvey(u"").RenderText(), "");
  // The first nine characters of 1.23.456.7890 end with the third dot, and that dot stays.
  EXPECT_EQ(CXMLUsageSurvey(u"1.23.456.7890").RenderText(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Ovimark Format=\"0001\">\n"
            "\t<AppInfo Name=\"Halvista\" Version=\"1.23.456.\">\n" + kTail);
  // Nine characters, not nine bytes.
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "\xC3\xA9";
  // Ten accented letters are cut to nine, which take 18 bytes in UTF-8. The closing quote in the
  // search text makes a tenth letter fail the match.
  EXPECT_NE(CXMLUsageSurvey(std::u16string(10, u'\u00e9')).RenderText().find("Version=\"" + nine + "\""),
            std::string::npos);
}

TEST(UsageReport, EveryRecordKeyHasItsSlot) {
  std::set<std::string_view> names;
  for (std::int32_t slot = 0; slot < CXMLUsageSurvey::kKeySlots; ++slot)
    if (!CXMLUsageSurvey::KeyName(slot).empty()) names.insert(CXMLUsageSurvey::KeyName(slot));
  // The set merges equal names, so a key entered in two slots would lower this count. Adding or
  // removing a key means changing the number.
  EXPECT_EQ(names.size(), 163u);
  EXPECT_TRUE(CXMLUsageSurvey::KeyName(166).empty());
  EXPECT_EQ(Slot("SIW_csproductName"), "0");
  EXPECT_EQ(Slot("ListVRClearModeStillNum"), "162");
  // A record field whose key has no slot would get a negative number here, and its value could not
  // reach the report.
  for (const CollectionModelField& field : CollectionModel::Fields())
    EXPECT_GE(CXMLUsageSurvey::KeyNumber(field.key), 0) << field.key;
  // Entries come out by slot, whatever order they were added in.
  CXMLUsageSurvey report(u"1.0.0.0");
  // The key with slot 162 is added first and must still come out last.
  report.AddNumber(CXMLUsageSurvey::KeyNumber("ListVRClearModeStillNum"), 1);
  report.AddNumber(CXMLUsageSurvey::KeyNumber("SIW_CPU_NUM"), 2);
  EXPECT_EQ(report.RenderText(),
            kHead + Line("SIW_CPU_NUM", "2") + Line("ListVRClearModeStillNum", "1") + kTail);
}

}  // namespace
