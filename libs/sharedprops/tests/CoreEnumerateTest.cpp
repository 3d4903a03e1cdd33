// The common-property catalogue through the core as the program loads it:
// the core from the binary folder finds libsharedprops.so beside itself.
// The file is written by ffmpeg and exiftool and judged by exiftool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "outside/mxkcore/MXKCore.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"
#include "tests/support/jpeg/Exiftool.h"

namespace {

namespace fs = std::filesystem;
using hlx::testjpeg::RunCommand;

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

struct Entry {
    std::string name, value;
    bool valid = false;
};

class CoreCommonCatalogue : public testing::Test {
protected:
    void SetUp() override {
        if (!hlx::testjpeg::HaveExiftool() || std::system("ffmpeg -version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "exiftool or ffmpeg is not installed";
        ASSERT_TRUE(core_.Open(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "ipTovinMXK"))) << core_.LastError();
        auto create = core_.Function<MXKCreateObjectFunc>("CreateObject");
        ASSERT_TRUE(create);
        ASSERT_EQ(create(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(&factory_)), kMXKOk);
        dir_ = fs::temp_directory_path() / ("sharedprops_core_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "shot.jpg").string();
        ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=c=gray:s=64x48 -frames:v 1 -y '" + path_ +
                               "'").c_str()), 0);
        ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Model='Test Body' "
                               "-DateTimeOriginal='2024:01:15 12:05:09' -ExposureTime=1/250 -FNumber=5.6 -ISO=400 "
                               "-ExposureCompensation=-0.3333333 -ColorSpace=sRGB -ExifImageWidth=64 "
                               "-ExifImageHeight=48 -GPSLatitude=35.658108 -GPSLatitudeRef=N "
                               "-GPSLongitude=139.745433 -GPSLongitudeRef=E -GPSAltitude=123.4 -GPSAltitudeRef#=1 "
                               "-GPSMapDatum=WGS-84 '-GPSStatus=Measurement Active' '" + path_ + "'").c_str()), 0);
    }
    void TearDown() override {
        if (factory_)
            factory_->Release();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::string Text(MXKMetadataEntry* e, int which) {
        MXKValue* v = nullptr;
        EXPECT_EQ(factory_->CreateValue(&v), kMXKOk);
        const std::int32_t r = which == 1 ? e->GetText1(v) : e->GetText2(v);
        const char16_t* t = nullptr;
        std::string out = r == kMXKOk && v->GetText(&t) == kMXKOk && t ? hlx::text::Utf16ToUtf8(t) : "";
        v->Release();
        return out;
    }
    void Collect(MXKMetadataEntry* e, std::map<std::uint32_t, Entry>& out) {
        out[e->GetCode()] = {Text(e, 1), Text(e, 2), e->IsItem()};
        for (std::uint32_t i = 0; i < e->GetChildCount(); ++i) {
            MXKMetadataEntry* child = nullptr;
            ASSERT_EQ(e->GetChild(i, &child), kMXKOk);
            Collect(child, out);
            child->Release();
        }
    }
    std::map<std::uint32_t, Entry> Enumerate(std::uint32_t flags, std::uint32_t* topCount = nullptr) {
        std::map<std::uint32_t, Entry> out;
        MXKMetadataReader* reader = nullptr;
        EXPECT_EQ(factory_->OpenMetadataReader(hlx::text::Utf8ToUtf16(path_).c_str(), nullptr, &reader), kMXKOk);
        MXKValue* collection = nullptr;
        EXPECT_EQ(factory_->CreateValue(&collection), kMXKOk);
        EXPECT_EQ(reader->Enumerate(collection, flags), kMXKOk);
        MXKUnknown* const* entries = nullptr;
        std::uint32_t count = 0;
        EXPECT_EQ(collection->GetEntries(&entries, &count), kMXKOk);
        if (topCount)
            *topCount = count;
        for (std::uint32_t i = 0; i < count; ++i) {
            MXKMetadataEntry* e = nullptr;
            EXPECT_EQ(entries[i]->QueryInterface(kMXKMetadataEntryIid, reinterpret_cast<void**>(&e)), kMXKOk);
            Collect(e, out);
            e->Release();
        }
        collection->Release();
        reader->Release();
        return out;
    }
    std::string Exiftool(const std::string& tag) {
        return Trim(RunCommand("exiftool -c '%3d %2d %2.1f' -s3 -" + tag + " '" + path_ + "'"));
    }

    hlx::dynlib::Library core_;
    MXKFactory* factory_ = nullptr;
    fs::path dir_;
    std::string path_;
};

TEST_F(CoreCommonCatalogue, TextsAgreeWithExiftool) {
    setenv("LC_ALL", "C", 1);
    std::uint32_t top = 0;
    const auto shown = Enumerate(1, &top);
    unsetenv("LC_ALL");
    EXPECT_EQ(top, 9u);
    struct Case {
        std::uint32_t id;
        std::string want;
    };
    const std::string date = Trim(RunCommand("LC_ALL=C date -d '2024-01-15 12:05:09' '+%x %X'"));
    const Case cases[] = {
        {0x40000002, Exiftool("Model")},        {0x40000009, Exiftool("ExposureTime")},
        {0x4000000A, Exiftool("FNumber")},      {0x4000000D, Exiftool("ISO")},
        {0x40000158, Exiftool("GPSLatitude")}, {0x40000159, Exiftool("GPSLongitude")},
        {0x4000015B, Exiftool("GPSMapDatum")},  {0x40000004, date},
        {0x40000014, "64x48"},                  {0x40000026, "sRVB"},
        {0x4000015D, "OK"},                     {0x4000015A, "-123.40"},
        {0x4000000C, "-0.333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        ASSERT_TRUE(shown.count(c.id));
        EXPECT_EQ(shown.at(c.id).value, c.want);
        EXPECT_TRUE(shown.at(c.id).valid);
        EXPECT_FALSE(shown.at(c.id).name.empty());
    }
    // Receiver status and the GPS time: exiftool wrote no time stamp.
    EXPECT_FALSE(shown.at(0x40000157).valid);
    EXPECT_EQ(shown.at(0x40000002).name, "Nom du modèle d'appareil");
}

// Flags 0 keeps the core's own catalogue.
TEST_F(CoreCommonCatalogue, FlagsZeroKeepsTheCoreCatalogue) {
    const auto shown = Enumerate(0);
    ASSERT_TRUE(shown.count(0x40000002));
    EXPECT_EQ(shown.at(0x40000002).name, "Model");
    EXPECT_EQ(shown.at(0x40000002).value, "Test Body");
}

}  // namespace
