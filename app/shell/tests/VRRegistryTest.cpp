// The GUI settings on a settings file the test writes in a folder of its own.
#include "app/shell/common/VRRegistry.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs/tests/TempFolder.h"
#include "platform/registry/Registry.h"

namespace {

using hlx::fs::test_support::ReadFile;
using hlx::fs::test_support::TempFolder;
using hlx::fs::test_support::WriteFile;
using hlx::registry::Hive;
using hlx::registry::Value;
namespace fs = std::filesystem;

constexpr const char* kKey = VRRegistry::kUserKey;

class VRRegistryTest : public ::testing::Test {
 protected:
  // Both the user's and the machine's settings are redirected into the temporary folder. Otherwise
  // the tests would read and overwrite the settings of whoever runs them.
  void SetUp() override {
    ::setenv("HALVISTA_CONFIG_HOME", (temp_ / "user").c_str(), 1);
    ::setenv("HALVISTA_SYSTEM_CONFIG", (temp_ / "system").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("HALVISTA_CONFIG_HOME");
    ::unsetenv("HALVISTA_SYSTEM_CONFIG");
  }
  static void Set(const char* name, const Value& value) {
    ASSERT_TRUE(hlx::registry::SetValue(Hive::CurrentUser, kKey, name, value)) << name;
  }
  // A number type with one byte of data instead of four, the form in which Save writes switches.
  // FromDword can't stand in for it, since some fields accept only one of the two lengths.
  static Value Byte(std::uint8_t b) {
    Value v;
    v.type = hlx::registry::ValueType::Dword;
    v.data = {b};
    return v;
  }
  // The factor is the same in both directions and needs no screen. A factor of 0 plays the part of
  // having no screen at all.
  static VRRegistry At(double scale) {
    VRRegistry r;
    r.SetScaleSource([scale](double& h, double& v) { h = v = scale; });
    return r;
  }
  std::string UserFile() const { return hlx::registry::HiveFile(Hive::CurrentUser); }

  TempFolder temp_;
};

TEST_F(VRRegistryTest, FirstStartKeepsEveryDefault) {
  VRRegistry r = At(1.5);
  r.Load();
  VRRegistryData expected;
  expected.Processor = 1;  // the registry's own default; a bare record has 0
  EXPECT_EQ(r.m_data, expected);
  EXPECT_EQ(r.m_data.ExportFormatVideo2DTheaterStr, u"FileFormat_MP4_LUT");
  EXPECT_EQ(r.m_data.ExportPerformanceDL, -1.0);
  EXPECT_EQ(r.m_data.EquirectangularConversion, 1);
  EXPECT_EQ(VRRegistryData().Processor, 0);
  EXPECT_FALSE(fs::exists(UserFile()));  // loading writes nothing
}

TEST_F(VRRegistryTest, PaneSizesAndWindowRectangleFollowTheScreenFactor) {
  VRWindowPlacement stored;
  stored.length = 44;
  stored.showCmd = 1;
  stored.left = -1920;  // a monitor left of the primary one
  stored.top = -7;
  stored.right = -321;
  stored.bottom = 1001;
  const auto bytes = stored.ToBytes();
  Set("MainWindowPos", Value::FromBinary(bytes.data(), bytes.size()));
  Set("CategorizeListPaneWidth", Value::FromDword(200));
  Set("SettingPaneWidth", Value::FromDword(333));
  Set("MetaDataPaneHeight", Value::FromDword(1));

  VRRegistry r = At(1.5);
  r.Load();
  EXPECT_EQ(r.m_data.CategorizeListPaneWidth, 300);
  EXPECT_EQ(r.m_data.SettingPaneWidth, 500);  // 499.5 + 0.5
  EXPECT_EQ(r.m_data.MetaDataPaneHeight, 2);  // 1.5 + 0.5
  EXPECT_EQ(r.m_data.MainWindowPos.left, -2880);
  EXPECT_EQ(r.m_data.MainWindowPos.top, -11);  // -10.5 rounds away from zero
  // Halves go away from zero on both sides: -481.5 becomes -482 and 1501.5 becomes 1502. Adding
  // 0.5 and cutting, which is enough for the pane sizes, would give -481 here.
  EXPECT_EQ(r.m_data.MainWindowPos.right, -482);
  EXPECT_EQ(r.m_data.MainWindowPos.bottom, 1502);
  EXPECT_EQ(r.m_data.MainWindowPos.showCmd, 1u);

  r.Save();
  EXPECT_EQ(hlx::registry::GetDword(Hive::CurrentUser, kKey, "CategorizeListPaneWidth"), 200u);
  const auto saved = hlx::registry::GetBinary(Hive::CurrentUser, kKey, "MainWindowPos");
  // FromBytes gets a bare pointer without a length, so the size has to be checked before it reads.
  ASSERT_TRUE(saved && saved->size() == 44);
  const VRWindowPlacement back = VRWindowPlacement::FromBytes(saved->data());
  // Rounding on the way in must not shift the stored rectangle. -2880 / 1.5 is exactly -1920, -11
  // / 1.5 = -7.33 goes back to -7, -482 / 1.5 = -321.33 to -321, and 1502 / 1.5 = 1001.33 to 1001.
  EXPECT_EQ(back.left, -1920);
  EXPECT_EQ(back.top, -7);
  EXPECT_EQ(back.right, -321);
  EXPECT_EQ(back.bottom, 1001);
  // The record keeps its screen pixels.
  EXPECT_EQ(r.m_data.CategorizeListPaneWidth, 300);
}

TEST_F(VRRegistryTest, TwoSavesWriteOneFileWithTheSameValues) {
  VRRegistry r = At(1.5);
  r.m_data.CategorizeListPaneWidth = 300;
  r.m_data.WorkingFolderPath = u"/media/card/\u00E9t\u00E9";
  // 0.1 has no exact binary form, so the equality at the end of the test holds only if all eight
  // bytes survive.
  r.m_data.ExportPerformanceNotDL = 0.1;
  r.m_data.Rightsplitterisshut = 1;
  r.Save();
  const std::string first = ReadFile(UserFile());
  r.Save();
  // The whole file text is compared, so the order of the entries and their form must also stay the
  // same from one save to the next.
  EXPECT_EQ(ReadFile(UserFile()), first);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(UserFile()).parent_path()))
    if (entry.path().filename() != "registry.lock") ++files;
  // Apart from the lock file, a save leaves nothing beside the settings file, such as a temporary
  // copy.
  EXPECT_EQ(files, 1);
  // Switches are one-byte numbers, doubles eight-byte binaries.
  EXPECT_NE(first.find("\"Rightsplitterisshut\"=hex(4):01"), std::string::npos) << first;
  EXPECT_EQ(hlx::registry::GetBinary(Hive::CurrentUser, kKey, "ExportPerformanceNotDL")->size(), 8u);
  // Save leaves this switch out, although Load reads it.
  EXPECT_FALSE(hlx::registry::QueryValue(Hive::CurrentUser, kKey, "PerformanceLogEnable"));

  VRRegistry again = At(1.5);
  again.Load();
  EXPECT_EQ(again.m_data, r.m_data);
}

TEST_F(VRRegistryTest, OutOfRangeAndMistypedValuesLoadAsDefaults) {
  struct Case {
    const char* name;
    Value value;
  };
  // Each field has its own rule for what it accepts. A number outside the range, such as 3 for
  // RATIO, gives the default instead of the nearest allowed value. Mode2D looks at the low byte
  // alone, so 0x101 counts as 1. The length matters for QualityImage, where a single byte is
  // refused and the default 10 stays.
  const Case stored[] = {
      {"PerformanceLogEnable", Value::FromDword(2)},
      {"RATIO", Value::FromDword(3)},
      {"WorkingMode", Value::FromDword(0xFFFFFFFF)},
      {"Processor", Value::FromDword(7)},
      {"EquirectangularConversion", Byte(2)},
      {"Mode2D", Value::FromDword(0x101)},      // read through its low byte
      {"Leftsplitterisshut", Value::FromDword(1)},  // four bytes still load
      {"LUTState", Value::FromString(u"5")},    // a text is no number
      {"QualityImage", Byte(3)},                // a number needs its four bytes
      {"ExportPerformanceDL", Value::FromDword(3)},
      {"ExportFolderPathVideo", Value::FromDword(1)},
  };
  for (const Case& c : stored) Set(c.name, c.value);
  VRRegistry r = At(1.0);
  r.Load();
  EXPECT_FALSE(r.m_data.PerformanceLogEnable);
  EXPECT_EQ(r.m_data.RATIO, 0);
  EXPECT_EQ(r.m_data.WorkingMode, 0);
  EXPECT_EQ(r.m_data.Processor, 1);
  EXPECT_EQ(r.m_data.EquirectangularConversion, 1);
  EXPECT_EQ(r.m_data.Mode2D, 1);
  EXPECT_EQ(r.m_data.Leftsplitterisshut, 1);
  EXPECT_EQ(r.m_data.LUTState, 0);
  EXPECT_EQ(r.m_data.QualityImage, 10);
  EXPECT_EQ(r.m_data.ExportPerformanceDL, -1.0);
  EXPECT_EQ(r.m_data.ExportFolderPathVideo, u"");

  // The switch is on for the number 1, in one byte or in four. 0x100 is not zero and still leaves
  // it off, and the text "1" is not taken as a number.
  const struct {
    Value value;
    bool on;
  } logSwitch[] = {{Value::FromDword(1), true}, {Byte(1), true}, {Value::FromDword(0), false},
                   {Value::FromDword(0x100), false}, {Value::FromString(u"1"), false}};
  for (const auto& c : logSwitch) {
    Set("PerformanceLogEnable", c.value);
    // A new object for each value, so that a switch turned on by an earlier row can't carry over.
    VRRegistry s = At(1.0);
    s.Load();
    EXPECT_EQ(s.m_data.PerformanceLogEnable, c.on);
  }
}

TEST_F(VRRegistryTest, TextsHoldAtMost259Units) {
  const std::u16string fits(259, u'a');
  const std::u16string tooLong(260, u'b');
  Set("WorkingFolderPath", Value::FromString(fits));
  Set("ExportFolderPathImage", Value::FromString(tooLong));
  VRRegistry r = At(1.0);
  // A stored text that is too long leaves the field as it was before loading. It is neither cut
  // nor replaced by the default, and the preset value makes that visible.
  r.m_data.ExportFolderPathImage = u"/kept";
  r.Load();
  EXPECT_EQ(r.m_data.WorkingFolderPath, fits);
  EXPECT_EQ(r.m_data.ExportFolderPathImage, u"/kept");

  // A text too long for the field is not written: the stored value stays.
  r.m_data.WorkingFolderPath = tooLong;
  r.Save();
  EXPECT_EQ(hlx::registry::GetString(Hive::CurrentUser, kKey, "WorkingFolderPath"), fits);
}

TEST_F(VRRegistryTest, SurveyValuesFromTheLocalMachine) {
  // The machine's settings are written by hand as file text, in the layout the registry code
  // reads, since the values belong to other programs' keys.
  fs::create_directories(temp_ / "system/Tovin_Inc_IC");
  WriteFile(temp_ / "system/Tovin_Inc_IC/registry",
            "Windows Registry Editor Version 5.00\n\n"
            "[SOFTWARE\\WOW6432Node\\Tovin_Inc_IC\\QJ Shared]\n\"CountryForOVM\"=\"JP\"\n\n"
            "[SOFTWARE\\WOW6432Node\\Tovin_Inc_IC\\Ovimark Shared]\n\"ExePath\"=\"" +
                std::string(128, 'x') + "\"\n");
  VRRegistry r;
  // Here a text that is too long clears the field, unlike the folder paths, which keep their old
  // value. The "old" set beforehand tells the two apart.
  r.m_data.SurveyProgramPath = u"old";
  r.LoadSurveyValues();
  EXPECT_EQ(r.m_data.SurveyCountry, u"JP");
  EXPECT_EQ(r.m_data.SurveyProgramPath, u"");  // 128 units do not fit
  r.Save();
  // The survey values are only read. Saving must not copy them into the user's own settings.
  EXPECT_FALSE(hlx::registry::QueryValue(Hive::CurrentUser, kKey, "CountryForOVM"));
}

TEST_F(VRRegistryTest, NoScreenLeavesStoredSizesAsTheyAre) {
  Set("CategorizeListPaneWidth", Value::FromDword(200));
  // With a factor of 0 the sizes must pass through unscaled both ways. Multiplying would load a
  // width of 0, and saving would divide by zero.
  VRRegistry r = At(0.0);
  r.Load();
  EXPECT_EQ(r.m_data.CategorizeListPaneWidth, 200);
  r.Save();
  EXPECT_EQ(hlx::registry::GetDword(Hive::CurrentUser, kKey, "CategorizeListPaneWidth"), 200u);
}

TEST_F(VRRegistryTest, GermanLocaleWritesNoCommaDecimal) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The name has to be copied: setlocale may reuse the storage it points to at the next call, and
  // the old locale is restored from it at the end.
  const std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
  VRRegistry r = At(1.5);
  r.m_data.CategorizeListPaneWidth = 301;
  r.m_data.ExportPerformanceDL = 2.5;
  r.Save();
  VRRegistry back = At(1.5);
  back.Load();
  // Saving and loading have both run under the German locale by now. It is restored before the
  // checks because the setting holds for the whole process and would reach later tests.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(back.m_data.ExportPerformanceDL, 2.5);
  // 301 / 1.5 = 200.67 is stored as 201.
  EXPECT_EQ(hlx::registry::GetDword(Hive::CurrentUser, kKey, "CategorizeListPaneWidth"), 201u);
}

}  // namespace
