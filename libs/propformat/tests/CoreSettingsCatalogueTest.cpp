// The camera-setting displays through the core as the program loads it:
// a maker's still from the JPEG builder whose maker-note arrays carry white
// balance and a picture preset, shown in the table's top-level order; and
// the GPS Data row with its named children over an exiftool-written still,
// judged by exiftool and date.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "libs/propformat/PropFormatTables.h"
#include "platform/text/Text.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/mxkcore/CoreCatalogue.h"

namespace {

namespace fs = std::filesystem;
namespace tj = hlx::testjpeg;

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// One display with its children, as the front end reads them.
struct Node {
    std::uint32_t code = 0;
    std::string name, value, unit;
    bool valid = false;
    std::vector<Node> children;
};

class CoreSettingsCatalogue : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(core_.Open(HLX_BIN_DIR));
        dir_ = fs::temp_directory_path() / ("propformat_settings_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string Text(MXKMetadataEntry* e, int which) {
        MXKValue* v = nullptr;
        EXPECT_EQ(core_.Factory()->CreateValue(&v), kMXKOk);
        const std::int32_t r = which == 1 ? e->GetText1(v) : which == 2 ? e->GetText2(v) : e->GetText3(v);
        const char16_t* t = nullptr;
        std::string out = r == kMXKOk && v->GetText(&t) == kMXKOk && t ? hlx::text::Utf16ToUtf8(t) : "";
        v->Release();
        return out;
    }
    Node Read(MXKMetadataEntry* e) {
        Node n{e->GetCode(), Text(e, 1), Text(e, 2), Text(e, 3), e->IsItem(), {}};
        for (std::uint32_t i = 0; i < e->GetChildCount(); ++i) {
            MXKMetadataEntry* child = nullptr;
            EXPECT_EQ(e->GetChild(i, &child), kMXKOk);
            if (!child)
                continue;
            n.children.push_back(Read(child));
            child->Release();
        }
        return n;
    }
    // The top-level displays of the file in their order, with flags 0.
    std::vector<Node> Enumerate(const std::string& path) {
        std::vector<Node> out;
        MXKMetadataReader* reader = nullptr;
        EXPECT_EQ(core_.Factory()->OpenMetadataReader(hlx::text::Utf8ToUtf16(path).c_str(), nullptr, &reader), kMXKOk);
        if (!reader)
            return out;
        MXKValue* collection = nullptr;
        EXPECT_EQ(core_.Factory()->CreateValue(&collection), kMXKOk);
        EXPECT_EQ(reader->Enumerate(collection, 0), kMXKOk);
        MXKUnknown* const* entries = nullptr;
        std::uint32_t count = 0;
        EXPECT_EQ(collection->GetEntries(&entries, &count), kMXKOk);
        for (std::uint32_t i = 0; i < count; ++i) {
            MXKMetadataEntry* e = nullptr;
            EXPECT_EQ(entries[i]->QueryInterface(kMXKMetadataEntryIid, reinterpret_cast<void**>(&e)), kMXKOk);
            out.push_back(Read(e));
            e->Release();
        }
        collection->Release();
        reader->Release();
        return out;
    }
    static const Node* Find(const std::vector<Node>& nodes, std::uint32_t code) {
        for (const Node& n : nodes)
            if (n.code == code)
                return &n;
        return nullptr;
    }

    hlx::testcore::CoreCatalogue core_;
    fs::path dir_;
};

TEST_F(CoreSettingsCatalogue, GpsAgreesWithExiftoolAndDate) {
    if (!tj::HaveExiftool() || std::system("ffmpeg -version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "exiftool or ffmpeg is not installed";
    const std::string path = (dir_ / "place.jpg").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=c=gray:s=64x48 -frames:v 1 -y '" + path + "'").c_str()), 0);
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Model='Test Body' -GPSVersionID=2.3.0.0 "
                           "-GPSLatitude=35.6586 -GPSLatitudeRef=N -GPSLongitude=139.7454 -GPSLongitudeRef=E "
                           "-GPSAltitude=40 -GPSAltitudeRef=0 -GPSMapDatum=WGS-84 -GPSStatus#=A -GPSMeasureMode=3 "
                           "'-GPSDateStamp=2024:01:15' '-GPSTimeStamp=03:04:05' '" + path + "'")
                              .c_str()),
              0);
    setenv("LC_ALL", "C", 1);
    const std::vector<Node> shown = Enumerate(path);
    unsetenv("LC_ALL");
    const Node* gps = Find(shown, 0x40000039);
    ASSERT_NE(gps, nullptr);
    std::istringstream lines(tj::RunCommand("exiftool -c '%.2d %.2d %.1f' -s3 -GPSLatitude -GPSLongitude '" + path + "'"));
    std::vector<std::string> tool;
    for (std::string line; std::getline(lines, line);)
        tool.push_back(Trim(line));
    ASSERT_EQ(tool.size(), 2u);
    const std::string date = Trim(tj::RunCommand("LC_ALL=C date -d '2024-01-15 03:04:05' '+%x %X'"));
    struct Want {
        std::string name, value, unit;
    };
    const std::vector<Want> wants = {{"Satellite signal status", "OK", ""},
                                     {"Date/Time(UTC)", date, ""},
                                     {"Latitude", tool[0], ""},
                                     {"Longitude", tool[1], ""},
                                     {"Altitude", "40.00", "m"},
                                     {"Geographic coordinate system", "WGS-84", ""}};
    EXPECT_EQ(gps->name, "GPS Data");
    EXPECT_TRUE(gps->valid);
    ASSERT_EQ(gps->children.size(), wants.size());
    for (std::size_t i = 0; i < wants.size(); ++i) {
        SCOPED_TRACE(wants[i].name);
        EXPECT_EQ(gps->children[i].name, wants[i].name);
        EXPECT_EQ(gps->children[i].value, wants[i].value);
        EXPECT_EQ(gps->children[i].unit, wants[i].unit);
        EXPECT_TRUE(gps->children[i].valid);
    }
}

TEST_F(CoreSettingsCatalogue, MakerStillSettingsInDisplayOrder) {
    std::vector<std::uint16_t> settings(48, 0);
    settings[13] = static_cast<std::uint16_t>(-2);  // contrast
    settings[14] = 1;                               // saturation
    settings[42] = 3;                               // colour tone
    std::vector<std::uint16_t> exposure(10, 0);
    exposure[7] = 9;  // white balance: colour temperature
    std::vector<std::uint16_t> colour(20, 0);
    colour[2] = 4;                                // sharpness strength
    colour[9] = 5200;                             // colour temperature
    colour[10] = 130;                             // picture preset
    colour[12] = static_cast<std::uint16_t>(-2);  // blue-amber shift
    colour[13] = 3;                               // green-magenta shift
    colour[14] = 0xFFFF;                          // no fineness
    colour[15] = 0xFFFF;                          // no threshold
    tj::ExifBuilder b;
    b.Ascii(tj::Ifd::Ifd0, 0x010F, tj::kFixtureMake)
        .Ascii(tj::Ifd::Ifd0, 0x0110, "Fixture Body S1")
        .Longs(tj::Ifd::MakerNote, 0x0010, {0x00000101})
        .Shorts(tj::Ifd::MakerNote, 0x0001, settings)
        .Shorts(tj::Ifd::MakerNote, 0x0004, exposure)
        .Shorts(tj::Ifd::MakerNote, 0x00A0, colour);
    const std::vector<std::uint8_t> tiff = b.Tiff();
    const std::string path = (dir_ / "settings.jpg").string();
    ASSERT_TRUE(tj::WriteFile(path, tj::AssembleJpeg(tj::EncodePatternJpeg(64, 48), &tiff)));
    const std::vector<Node> shown = Enumerate(path);

    // The top level in the table's display order, each entry named.
    const propformat::FormatTableSelector* table = propformat::PropFormatTables();
    ASSERT_EQ(shown.size(), table->displayCount);
    for (std::uint32_t i = 0; i < table->displayCount; ++i) {
        EXPECT_EQ(shown[i].code, table->displayTree[i].propertyId) << i;
        EXPECT_FALSE(shown[i].name.empty()) << std::hex << shown[i].code;
    }
    struct Want {
        std::uint32_t code;
        std::string name, value;
        bool valid;
    };
    const std::vector<Want> wants = {
        {0x40000002, "Camera Model", "Fixture Body S1", true},
        {0x4000001E, "White Balance Mode", "Color Temperature (5200K)", true},
        {0x40000033, "White balance compensation", "B2, G3", true},
        {0x40000020, "Imagrade", "Portrait", true},
        {0x40000039, "GPS Data", "", false},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(testing::Message() << std::hex << w.code);
        const Node* n = Find(shown, w.code);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->name, w.name);
        EXPECT_EQ(n->value, w.value);
        EXPECT_EQ(n->valid, w.valid);
    }
    const Node* preset = Find(shown, 0x40000020);
    ASSERT_NE(preset, nullptr);
    std::vector<std::pair<std::string, std::string>> details;
    for (const Node& c : preset->children)
        details.emplace_back(c.name, c.value);
    EXPECT_EQ(details, (std::vector<std::pair<std::string, std::string>>{
                           {"Sharpness", "4"}, {"Contrast", "-2"}, {"Saturation", "1"}, {"Color tone", "3"}}));
}

// A body of the first custom-function list: one-shot AF, the subject to
// detect from the AF words and two custom functions as children.
TEST_F(CoreSettingsCatalogue, MakerStillAfAndCustomFunctions) {
    std::vector<std::uint16_t> settings(48, 0);
    settings[7] = 0;  // one-shot AF
    std::vector<std::uint32_t> af(32, 0);
    af[20] = 1;  // people
    tj::ExifBuilder b;
    b.Ascii(tj::Ifd::Ifd0, 0x010F, tj::kFixtureMake)
        .Ascii(tj::Ifd::Ifd0, 0x0110, "Fixture Body A")
        .Longs(tj::Ifd::MakerNote, 0x0010, {0x00000401})
        .Shorts(tj::Ifd::MakerNote, 0x0001, settings)
        .Longs(tj::Ifd::MakerNote, 0x4028, af)
        .Shorts(tj::Ifd::MakerNote, 0x000F, {6, 0x0101, 0x0C03});
    const std::vector<std::uint8_t> tiff = b.Tiff();
    const std::string path = (dir_ / "functions.jpg").string();
    ASSERT_TRUE(tj::WriteFile(path, tj::AssembleJpeg(tj::EncodePatternJpeg(64, 48), &tiff)));
    const std::vector<Node> shown = Enumerate(path);
    const Node* mode = Find(shown, 0x4000001F);
    const Node* subject = Find(shown, 0x40000187);
    const Node* functions = Find(shown, 0x4000002B);
    ASSERT_TRUE(mode && subject && functions);
    EXPECT_EQ(mode->value, "One-shot AF");
    EXPECT_TRUE(mode->valid);
    EXPECT_EQ(subject->value, "People");
    EXPECT_TRUE(subject->valid);
    EXPECT_EQ(functions->name, "Custom Function");
    EXPECT_EQ(functions->value, "");
    EXPECT_TRUE(functions->valid);
    std::vector<std::pair<std::string, std::string>> children;
    for (const Node& c : functions->children)
        children.emplace_back(c.name, c.value);
    EXPECT_EQ(children, (std::vector<std::pair<std::string, std::string>>{
                            {"    01:Long exposure noise reduction", "    1:On"},
                            {"    12:SET button func, when shooting", "    3:Change parameters"}}));
}

}  // namespace
