// Side-cars written from a full dictionary for each kind of clip and mode,
// judged by xmllint and by their element order, then read back.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/clips/tests/ClipsTestSupport.h"
#include "app/foundation/CUArray.h"

using clips_test::TempFolder;
using clips_test::Text;
using clips_test::Utf8;
using clips_test::Wide;

namespace {

// The element tree of a side-car in document order. Tags: A always, V video
// mode, P parallax flag, R raw side-car in video mode. A leaf names its key.
struct Row {
  // Element names joined by slashes from the root, in the form CollectElements builds, so the two
  // can be compared as strings.
  const char* path;
  // The dictionary key, which can differ from the element name: HorizontalCorrection/Tilt is
  // stored as AutoTilt, and ImageStabilization/Status as STAB_Status.
  const char* key;  // null for containers
  // A row is expected in a written file when this letter occurs in the tags of the test case.
  char tag;
};

// Serves both as the list of keys to set and as the expected result. The order of the rows is
// compared with the order of the elements in the file, so a new element must be added at the place
// where the writer puts it.
constexpr Row kTree[] = {
    {"VideoClip", nullptr, 'A'},
    {"VideoClip/FileVersion", "FileVersion", 'A'},
    {"VideoClip/Device", nullptr, 'A'},
    {"VideoClip/Device/Manufacturer", "Manufacturer", 'A'},
    {"VideoClip/Device/SerialNo", "SerialNo", 'A'},
    {"VideoClip/Device/ModelName", "ModelName", 'A'},
    {"VideoClip/Device/FirmVersion", "FirmVersion", 'A'},
    {"VideoClip/Device/Lens", "Lens", 'A'},
    {"VideoClip/Configuration", nullptr, 'A'},
    {"VideoClip/Configuration/Duration", "Duration", 'V'},
    {"VideoClip/Configuration/TotalFrames", "TotalFrames", 'V'},
    {"VideoClip/Configuration/InPoint", "InPoint", 'V'},
    {"VideoClip/Configuration/OutPoint", "OutPoint", 'V'},
    {"VideoClip/Configuration/ParallaxCorrection", nullptr, 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Status", "Status", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Result", "Result", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Version", "Version", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Param1", "Param1", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Param2", "Param2", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Param3", "Param3", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Param4", "Param4", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Param5", "Param5", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Param6", "Param6", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Param7", "Param7", 'P'},
    {"VideoClip/Configuration/ParallaxCorrection/Param8", "Param8", 'P'},
    {"VideoClip/Configuration/HorizontalCorrection", nullptr, 'A'},
    {"VideoClip/Configuration/HorizontalCorrection/Tilt", "AutoTilt", 'A'},
    {"VideoClip/Configuration/HorizontalCorrection/Roll", "AutoRoll", 'A'},
    {"VideoClip/Configuration/ManualHorizontalCorrection", nullptr, 'A'},
    {"VideoClip/Configuration/ManualHorizontalCorrection/Pan", "Pan", 'A'},
    {"VideoClip/Configuration/ManualHorizontalCorrection/Tilt", "Tilt", 'A'},
    {"VideoClip/Configuration/ManualHorizontalCorrection/Roll", "Roll", 'A'},
    {"VideoClip/Configuration/LensMask", "LensMask", 'A'},
    {"VideoClip/Configuration/ImageStabilization", nullptr, 'A'},
    {"VideoClip/Configuration/ImageStabilization/Status", "STAB_Status", 'A'},
    {"VideoClip/Configuration/ImageStabilization/Mode", "Mode", 'A'},
    {"VideoClip/Configuration/ImageStabilization/Mode2", "Mode2", 'A'},
    {"VideoClip/Configuration/ExportFormat", "ExportFormat", 'A'},
    {"VideoClip/Configuration/Crop", "Crop", 'A'},
    {"VideoClip/Configuration/LensMask3DSBS", "LensMask3DSBS", 'A'},
    {"VideoClip/Configuration/RAWDevParams", nullptr, 'R'},
    {"VideoClip/Configuration/RAWDevParams/WBSetting", "WBSetting", 'R'},
    {"VideoClip/Configuration/RAWDevParams/ColorTemperature", "ColorTemperature", 'R'},
    {"VideoClip/Configuration/RAWDevParams/WBShift", "WBShift", 'R'},
    {"VideoClip/Configuration/RAWDevParams/ClickWB", nullptr, 'R'},
    {"VideoClip/Configuration/RAWDevParams/ClickWB/X", "X", 'R'},
    {"VideoClip/Configuration/RAWDevParams/ClickWB/Y", "Y", 'R'},
    {"VideoClip/Configuration/RAWDevParams/ClickWB/Frame", "Frame", 'R'},
    {"VideoClip/Configuration/RAWDevParams/Exposure", "Exposure", 'R'},
    {"VideoClip/Configuration/RAWDevParams/ColorSpace", "ColorSpace", 'R'},
    {"VideoClip/Configuration/RAWDevParams/Gamma", "Gamma", 'R'},
    {"VideoClip/Configuration/RAWDevParams/ISOSetting", "ISOSetting", 'R'},
    {"VideoClip/Configuration/RAWDevParams/ISOSpeed", "ISOSpeed", 'R'},
    {"VideoClip/Configuration/RAWDevParams/Sharpness", "Sharpness", 'R'},
    {"VideoClip/Configuration/RAWDevParams/Sharpness2", nullptr, 'R'},
    {"VideoClip/Configuration/RAWDevParams/Sharpness2/Status", "SHARPNESS2_Status", 'R'},
    {"VideoClip/Configuration/RAWDevParams/Sharpness2/Strength", "Strength", 'R'},
    {"VideoClip/Configuration/RAWDevParams/Sharpness2/Fineness", "Fineness", 'R'},
    {"VideoClip/Configuration/RAWDevParams/Sharpness2/Threshold", "Threshold", 'R'},
    {"VideoClip/Configuration/RAWDevParams/Noise", "Noise", 'R'},
    {"VideoClip/Configuration/RAWDevParams/ChromaticAberration", "ChromaticAberration", 'R'},
    {"VideoClip/Configuration/RAWDevParams/PeripheralIllumination", "PeripheralIllumination", 'R'},
};

// The value the tests set under a key: its own name, so a value that lands
// under the wrong key shows. A few carry what the XML must escape or keep.
std::string ValueFor(const std::string& key) {
  // The ampersand and the angle brackets must be escaped in the file, and the degree sign is two
  // bytes in UTF-8.
  if (key == "Lens") return "Fish & Eye <180\xC2\xB0>";
  // The spaces at both ends have to survive, so neither the writer nor the reader may trim.
  if (key == "Pan") return "  -1.5  ";
  if (key == "Param1") return "a\"b'c";
  // A parser turns a literal carriage return into a line feed, so this text comes back unchanged
  // only if the writer stores the return as a character reference.
  if (key == "Param2") return "line1\nline2\r\n";
  return key + "-v";
}

// Copies the whole dictionary into a map, so that one comparison finds missing, extra and wrong
// values together. The map sorts by key, so the order in which AllKeys lists them does not matter.
std::map<std::string, std::string> Dictionary(const VRAnalyzeClipMetaData& analyser) {
  std::map<std::string, std::string> values;
  CUSharedPtr<CUDictionary> dictionary = analyser.GetValues();
  CUSharedPtr<CUArray> keys = dictionary->AllKeys();
  for (std::size_t i = 0; i < keys->Count(); ++i) {
    CUSharedPtr<CUStringWin> key = keys->ObjectAtIndex(i).DynamicCastToString();
    CUSharedPtr<CUStringWin> value = dictionary->ObjectForKey(key).DynamicCastToString();
    // A stored object that is not a string becomes a marker text, which shows as a mismatch
    // instead of a null pointer being dereferenced.
    values[Utf8(key->View())] = value ? Utf8(value->View()) : "<not a text>";
  }
  return values;
}

// Adds a parent before going into its children, which gives document order: VideoClip,
// VideoClip/FileVersion, VideoClip/Device, VideoClip/Device/Manufacturer and so on.
void CollectElements(const pugi::xml_node& node, const std::string& prefix, std::vector<std::string>& out) {
  for (const pugi::xml_node& child : node.children()) {
    // Text nodes are children too in pugixml and have no place in the element order.
    if (child.type() != pugi::node_element) continue;
    // The prefix is empty only at the document level, where adding the slash would give
    // "/VideoClip" and match no row.
    const std::string path = prefix.empty() ? child.name() : prefix + "/" + child.name();
    out.push_back(path);
    CollectElements(child, path, out);
  }
}

struct WriteCase {
  // Used as the file name, whose ending decides whether the side-car belongs to a raw clip.
  const char* name;
  std::int32_t mode;
  bool parallax;
  // The tag letters of the rows this file should contain. "AVP" expects everything except the
  // RAWDevParams block.
  const char* tags;
};

// GoogleTest finds this function by argument-dependent lookup when it prints a parameter, so it
// has to stay in the namespace of WriteCase.
void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.name << (c.mode == kSideCarVideoMode ? " video" : " image") << (c.parallax ? "" : " no parallax");
}

class SideCarWriteRead : public testing::TestWithParam<WriteCase> {};

TEST_P(SideCarWriteRead, WritesTheTreeInOrderAndReadsItBack) {
  const WriteCase& c = GetParam();
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string path = temp / c.name;

  CUSharedPtr<VRAnalyzeClipMetaData> writer = VRAnalyzeClipMetaData::Create();
  ASSERT_TRUE(writer);
  // Only the flag differs between the cases with and without parallax. The loop below sets the
  // parallax values either way, so a missing block is the writer's choice and not a lack of data.
  writer->SetParallaxFlag(c.parallax);
  for (const Row& row : kTree) {
    // Containers have no value to set, and SetValue refuses Sharpness because the writer fills
    // that element itself.
    if (row.key == nullptr || std::string(row.key) == "Sharpness") continue;
    ASSERT_TRUE(writer->SetValue(Wide(ValueFor(row.key)), Text(row.key))) << row.key;
  }
  // Set to something other than 1.0 on purpose. The file must still say 1.0, so the writer does
  // not take the version from the dictionary.
  ASSERT_TRUE(writer->SetValue(u"9.9", Text("FileVersion")));
  // Export is a key that SetValue accepts but that has no row in the tree. If the writer put it
  // out, the order comparison below would find an extra element.
  ASSERT_TRUE(writer->SetValue(u"kept in memory only", Text("Export")));
  ASSERT_EQ(writer->WriteFile(Wide(path), c.mode), kSideCarSuccess);

  // Checks the file with a parser other than pugixml, which this test uses for the element order.
  EXPECT_EQ(clips_test::Xmllint(path), 0);
  const std::string bytes = clips_test::ReadBytes(path);
  // Searching backwards from position 0 can match only at the start, so nothing may come before
  // the declaration, not even a byte order mark.
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\"?>", 0), 0u) << bytes.substr(0, 40);
  EXPECT_NE(bytes.find("180\xC2\xB0"), std::string::npos) << "the text is UTF-8";

  std::vector<std::string> expectedOrder;
  std::map<std::string, std::string> expectedValues;
  for (const Row& row : kTree) {
    // For the tags "AV" this drops the parallax and raw rows, containers included, so an empty
    // block left in the file would be an error too.
    if (std::string(c.tags).find(row.tag) == std::string::npos) continue;
    expectedOrder.push_back(row.path);
    // Sharpness stays in the expected order but not among the expected values. The reader takes it
    // as the old form, and the Sharpness2 block after it then sets the same four keys.
    if (row.key != nullptr && std::string(row.key) != "Sharpness") expectedValues[row.key] = ValueFor(row.key);
  }
  expectedValues["FileVersion"] = "1.0";

  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(path.c_str()));
  std::vector<std::string> order;
  CollectElements(document, "", order);
  EXPECT_EQ(order, expectedOrder);
  EXPECT_STREQ(document.child("VideoClip").child("FileVersion").text().get(), "1.0");
  // pugixml answers a missing child with an empty node, so the chain is harmless for files without
  // RAWDevParams. Whether the element should be there at all was settled by the order comparison.
  const pugi::xml_node sharpness =
      document.child("VideoClip").child("Configuration").child("RAWDevParams").child("Sharpness");
  if (sharpness) {
    EXPECT_STREQ(sharpness.text().get(), "0");
  }

  // A new analyser is used, without the parallax flag or values of the writer, so what it holds
  // afterwards comes from the file.
  CUSharedPtr<VRAnalyzeClipMetaData> reader = VRAnalyzeClipMetaData::Create();
  ASSERT_EQ(reader->ReadFile(Text(path)), kSideCarSuccess);
  EXPECT_EQ(Dictionary(*reader), expectedValues);
}

// The raw block needs both the KRX ending and video mode: X.KRX.XML in image mode expects only
// "AP". The ending is matched without regard to case, as x.krx.xml in video mode gets the full
// "AVPR".
INSTANTIATE_TEST_SUITE_P(
    Clips, SideCarWriteRead,
    testing::Values(WriteCase{"A001.MP4.XML", kSideCarVideoMode, true, "AVP"},
                    WriteCase{"A001.KRX.XML", kSideCarVideoMode, true, "AVPR"},
                    WriteCase{"x.krx.xml", kSideCarVideoMode, true, "AVPR"},
                    WriteCase{"X.KRX.XML", kSideCarImageMode, true, "AP"},
                    WriteCase{"IMG_0001.JPG.XML", kSideCarImageMode, true, "AP"},
                    WriteCase{"A002.MP4.XML", kSideCarVideoMode, false, "AV"},
                    WriteCase{"A003.KRX.XML", kSideCarVideoMode, false, "AVR"}),
    [](const testing::TestParamInfo<WriteCase>& info) {
      // GoogleTest allows no dots in test names and needs them to be unique. A003.KRX.XML without
      // parallax becomes A003_KRX_XML_video_noparallax.
      std::string name;
      // The cast matters because std::isalnum is undefined for negative values, which a plain char
      // can hold.
      for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name + (info.param.mode == kSideCarVideoMode ? "_video" : "_image") +
             (info.param.parallax ? "" : "_noparallax");
    });

TEST(SideCarWrite, AbsentAndEmptyValuesBecomeEmptyElementsThatReadAsNoValue) {
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string path = temp / "A001.MP4.XML";
  CUSharedPtr<VRAnalyzeClipMetaData> writer = VRAnalyzeClipMetaData::Create();
  ASSERT_TRUE(writer->SetValue(u"Tovin", Text("Manufacturer")));
  // Lens is the last leaf of the Device block and is set to an empty text, while SerialNo,
  // ModelName and FirmVersion before it are not set at all. Both kinds must produce an empty
  // element.
  ASSERT_TRUE(writer->SetValue(u"", Text("Lens")));
  ASSERT_TRUE(writer->SetValue(u"ON", Text("LensMask3DSBS")));
  ASSERT_EQ(writer->WriteFile(Wide(path), kSideCarVideoMode), kSideCarSuccess);
  EXPECT_EQ(clips_test::Xmllint(path), 0);

  pugi::xml_document document;
  ASSERT_TRUE(document.load_file(path.c_str()));
  const pugi::xml_node device = document.child("VideoClip").child("Device");
  ASSERT_TRUE(device.child("Lens")) << "an empty last leaf keeps its block";
  // The element may hold no child node, not even whitespace, which would otherwise be read back as
  // a value.
  EXPECT_FALSE(device.child("Lens").first_child());
  EXPECT_STREQ(device.child("Manufacturer").text().get(), "Tovin");

  CUSharedPtr<VRAnalyzeClipMetaData> reader = VRAnalyzeClipMetaData::Create();
  ASSERT_EQ(reader->ReadFile(Text(path)), kSideCarSuccess);
  // The empty Lens does not come back, so after a round trip an empty text can no longer be told
  // from one that was never set. FileVersion appears although it was not set here, because the
  // writer supplies it.
  EXPECT_EQ(Dictionary(*reader), (std::map<std::string, std::string>{
                                     {"FileVersion", "1.0"}, {"Manufacturer", "Tovin"}, {"LensMask3DSBS", "ON"}}));
}

TEST(SideCarWrite, ReplacesTheOldSideCarWholeAndKeepsItsAccess) {
  TempFolder temp;
  ASSERT_TRUE(temp.ok());
  const std::string path = temp / "A001.MP4.XML";
  // The old content is not XML and is far longer than the new side-car, so bytes left over from it
  // would fail both the xmllint check and the size check.
  clips_test::WriteBytes(path, std::string(100000, 'x'));
  // A mode that new files do not usually get, so it can be found afterwards only if the writer
  // carried it over from the old file.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  CUSharedPtr<VRAnalyzeClipMetaData> writer = VRAnalyzeClipMetaData::Create();
  ASSERT_TRUE(writer->SetValue(u"7", Text("Pan")));
  ASSERT_EQ(writer->WriteFile(Wide(path), kSideCarImageMode), kSideCarSuccess);

  EXPECT_EQ(clips_test::Xmllint(path), 0);
  EXPECT_LT(clips_test::ReadBytes(path).size(), 5000u);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask removes the file type from the mode and keeps the permission, set-id and sticky bits,
  // so the new file must not gain one of those either.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Nothing but the side-car is left in the folder.
  std::vector<std::string> names;
  // The names need no sorting here, since just one entry is expected. A leftover temporary file
  // would make the list longer.
  for (const auto& entry : std::filesystem::directory_iterator(temp.path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"A001.MP4.XML"});
}

}  // namespace
