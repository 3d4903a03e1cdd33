#include "platform/registry/RegistryDocument.h"

#include <gtest/gtest.h>

using namespace hlx::registry;

namespace {

constexpr const char* kSettingsKey = "Software\\Tovin_Inc_IC\\Halvista\\Settings";

struct ParseCase {
  const char* name;
  const char* line;  // one value line under [Software\...\Settings]
  ValueType type;
  std::vector<std::uint8_t> data;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, ReadsTheTypeAndTheBytes) {
  const std::string text = std::string("Windows Registry Editor Version 5.00\n\n[") + kSettingsKey + "]\n" + GetParam().line + "\n";
  const Document doc = Document::Parse(text);
  const Value* v = doc.Find(kSettingsKey, "V");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->type, GetParam().type);
  EXPECT_EQ(v->data, GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseTable,
    ::testing::Values(
        ParseCase{"dword", "\"V\"=dword:0000012c", ValueType::Dword, {0x2c, 0x01, 0, 0}},
        ParseCase{"dword_max", "\"V\"=dword:ffffffff", ValueType::Dword, {0xff, 0xff, 0xff, 0xff}},
        ParseCase{"string", "\"V\"=\"a\\\"b\\\\c\"", ValueType::String, {'a', 0, '"', 0, 'b', 0, '\\', 0, 'c', 0, 0, 0}},
        ParseCase{"utf8_string", "\"V\"=\"\xC3\xA9\"", ValueType::String, {0xE9, 0, 0, 0}},
        ParseCase{"empty_string", "\"V\"=\"\"", ValueType::String, {0, 0}},
        ParseCase{"qword", "\"V\"=hex(b):01,02,00,00,00,00,00,80", ValueType::Qword, {1, 2, 0, 0, 0, 0, 0, 0x80}},
        ParseCase{"binary", "\"V\"=hex:0a,FF", ValueType::Binary, {0x0a, 0xff}},
        ParseCase{"empty_binary", "\"V\"=hex:", ValueType::Binary, {}},
        ParseCase{"expand", "\"V\"=hex(2):41,00,00,00", ValueType::ExpandString, {0x41, 0, 0, 0}},
        ParseCase{"wrapped", "\"V\"=hex:01,02,\\\n  03,04", ValueType::Binary, {1, 2, 3, 4}},
        ParseCase{"crlf", "\"V\"=dword:00000001\r", ValueType::Dword, {1, 0, 0, 0}},
        ParseCase{"spaced", "  \"V\" = dword:00000002", ValueType::Dword, {2, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegistryDocument, SkipsWhatItCannotRead) {
  const Document doc = Document::Parse(
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n"
      "\"Orphan\"=dword:00000001\n"  // before any key
      "[Software\\A]\n"
      "; a comment\n"
      "\"Bad1\"=dword:1234567890\n"
      "\"Bad2\"=hex:0g\n"
      "\"Bad3\"=\"unterminated\n"
      "\"Bad4\"=hex(zz):00\n"
      "\"Bad5\"=\"text\" trailing\n"
      "\"Bad6\"=hex:123\n"
      "\"Good\"=dword:00000007\n"
      "[-Software\\B]\n"
      "\"Removed\"=dword:00000001\n");
  EXPECT_EQ(doc.ValueNames("Software\\A"), std::vector<std::string>{"Good"});
  EXPECT_FALSE(doc.HasKey("Software\\B"));
  EXPECT_EQ(doc.SubKeyNames(""), std::vector<std::string>{"Software"});
}

TEST(RegistryDocument, ValuesKeepTheirTypes) {
  Document doc;
  ASSERT_TRUE(doc.Set(kSettingsKey, "Number", Value::FromDword(1)));
  ASSERT_TRUE(doc.Set(kSettingsKey, "Text", Value::FromString(u"1")));
  ASSERT_TRUE(doc.Set(kSettingsKey, "Big", Value::FromQword(0x1122334455667788ull)));
  const Document back = Document::Parse(doc.Serialize());
  EXPECT_EQ(back.Find(kSettingsKey, "Number")->AsDword(), 1u);
  EXPECT_FALSE(back.Find(kSettingsKey, "Number")->AsString().has_value());
  EXPECT_EQ(back.Find(kSettingsKey, "Text")->AsString(), u"1");
  EXPECT_FALSE(back.Find(kSettingsKey, "Text")->AsDword().has_value());
  EXPECT_EQ(back.Find(kSettingsKey, "Big")->AsQword(), 0x1122334455667788ull);
  EXPECT_FALSE(back.Find(kSettingsKey, "Big")->AsDword().has_value());
}

TEST(RegistryDocument, RoundTripsAwkwardTextAndData) {
  Document doc;
  const std::u16string awkward = u"line1\r\nline2 \"q\" \\ \u00E9\U0001F3A5";
  const std::u16string loneSurrogate(1, char16_t(0xD800));
  ASSERT_TRUE(doc.Set(kSettingsKey, "Awkward", Value::FromString(awkward)));
  ASSERT_TRUE(doc.Set(kSettingsKey, "Lone", Value::FromString(loneSurrogate)));
  ASSERT_TRUE(doc.Set(kSettingsKey, "Name with \"quotes\" and \\", Value::FromDword(3)));
  ASSERT_TRUE(doc.Set(kSettingsKey, "", Value::FromString(u"default")));
  ASSERT_TRUE(doc.Set(kSettingsKey, "Odd", Value{ValueType::Dword, {1, 2}}));
  ASSERT_TRUE(doc.Set(kSettingsKey, "Multi", Value{ValueType::MultiString, {'a', 0, 0, 0, 0, 0}}));
  ASSERT_TRUE(doc.Set(kSettingsKey, "Zero", Value::FromBinary(nullptr, 0)));
  const std::string text = doc.Serialize();
  EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"Odd\"=hex(4):01,02\n"), std::string::npos);
  const Document back = Document::Parse(text);
  for (const char* name : {"Awkward", "Lone", "Name with \"quotes\" and \\", "", "Odd", "Multi", "Zero"}) {
    ASSERT_NE(back.Find(kSettingsKey, name), nullptr) << name;
    EXPECT_EQ(*back.Find(kSettingsKey, name), *doc.Find(kSettingsKey, name)) << name;
  }
  EXPECT_EQ(back.Serialize(), text);
}

TEST(RegistryDocument, KeysAndNamesIgnoreCaseAndKeepTheFirstSpelling) {
  Document doc;
  ASSERT_TRUE(doc.Set("Software\\Tovin_Inc_IC\\Halvista", "Width", Value::FromDword(1)));
  ASSERT_TRUE(doc.Set("\\software\\TOVIN_INC_IC\\\\halvista\\", "WIDTH", Value::FromDword(2)));
  EXPECT_EQ(doc.ValueNames("SOFTWARE\\tovin_inc_ic\\HALVISTA"), std::vector<std::string>{"Width"});
  EXPECT_EQ(doc.Find("software\\tovin_inc_ic\\halvista", "width")->AsDword(), 2u);
  EXPECT_NE(doc.Serialize().find("[Software\\Tovin_Inc_IC\\Halvista]"), std::string::npos);
}

TEST(RegistryDocument, RefusesWhatTheTextCannotHold) {
  Document doc;
  EXPECT_FALSE(doc.Set("", "V", Value::FromDword(1)));
  EXPECT_FALSE(doc.Set("\\\\", "V", Value::FromDword(1)));
  EXPECT_FALSE(doc.Set("Software\nX", "V", Value::FromDword(1)));
  EXPECT_FALSE(doc.Set("Software", "a\nb", Value::FromDword(1)));
  EXPECT_FALSE(doc.Set("\\-Software\\X", "V", Value::FromDword(1)));  // would read back as a removal
  EXPECT_EQ(doc.Serialize(), "Windows Registry Editor Version 5.00\n");
}

TEST(RegistryDocument, KeyTreeOperations) {
  Document doc;
  ASSERT_TRUE(doc.Set("S\\App\\Sub\\Deep", "V", Value::FromDword(1)));
  ASSERT_TRUE(doc.Set("S\\App\\Sub2", "V", Value::FromDword(1)));
  ASSERT_TRUE(doc.CreateKey("S\\App\\Empty"));
  EXPECT_TRUE(doc.HasKey("S\\App"));  // implied by the keys below it
  EXPECT_TRUE(doc.HasKey("S\\App\\Empty"));
  EXPECT_FALSE(doc.HasKey("S\\Ap"));
  EXPECT_EQ(doc.SubKeyNames("S\\App"), (std::vector<std::string>{"Sub", "Sub2", "Empty"}));
  EXPECT_TRUE(doc.RemoveKey("s\\app\\sub"));
  EXPECT_FALSE(doc.HasKey("S\\App\\Sub\\Deep"));
  EXPECT_TRUE(doc.HasKey("S\\App\\Sub2"));
  EXPECT_FALSE(doc.RemoveKey("S\\App\\Sub"));
  EXPECT_TRUE(doc.RemoveValue("S\\App\\Sub2", "v"));
  EXPECT_FALSE(doc.RemoveValue("S\\App\\Sub2", "v"));
  EXPECT_TRUE(doc.HasKey("S\\App\\Sub2"));  // an emptied key stays
}

}  // namespace
