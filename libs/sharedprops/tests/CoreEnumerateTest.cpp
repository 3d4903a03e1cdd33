// The common-property catalogue through the core as the program loads it:
// the core from the binary folder finds libsharedprops.so beside itself.
// The file is written by ffmpeg and exiftool and judged by exiftool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>
#include <string>

#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/mxkcore/CoreCatalogue.h"
#include "tests/support/tools/OutsideTools.h"

namespace {

namespace fs = std::filesystem;
using hlx::testjpeg::RunCommand;

// Strips line ends only. Blanks stay, because a latitude text starts with one and is compared as
// it is.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

using Entry = hlx::testcore::CatalogueEntry;

class CoreCommonCatalogue : public testing::Test {
protected:
    // One file for the suite: ffmpeg makes it, exiftool writes its tags.
    static void SetUpTestSuite() {
        // Leaves dir_ and path_ empty when a tool is missing; the teardown then has nothing to
        // remove and SetUp skips each test.
        if (!hlx::testjpeg::HaveExiftool() || !hlx::testtools::HaveTool("ffmpeg"))
            return;
        // The process id keeps runs in parallel from sharing a folder.
        dir_ = fs::temp_directory_path() / ("sharedprops_core_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        path_ = (dir_ / "shot.jpg").string();
        // exiftool runs only if ffmpeg succeeded, and a failure of either clears path_, which
        // SetUp reports. The # after GPSAltitudeRef makes exiftool take 1 as the raw value, below
        // sea level, hence the expected -123.40.
        if (std::system(("ffmpeg -v error -f lavfi -i color=c=gray:s=64x48 -frames:v 1 -y '" + path_ + "'").c_str()) != 0 ||
            std::system(("exiftool -q -overwrite_original -Model='Test Body' "
                         "-DateTimeOriginal='2024:01:15 12:05:09' -ExposureTime=1/250 -FNumber=5.6 -ISO=400 "
                         "-ExposureCompensation=-0.3333333 -ColorSpace=sRGB -ExifImageWidth=64 "
                         "-ExifImageHeight=48 -GPSLatitude=35.658108 -GPSLatitudeRef=N "
                         "-GPSLongitude=139.745433 -GPSLongitudeRef=E -GPSAltitude=123.4 -GPSAltitudeRef#=1 "
                         "-GPSMapDatum=WGS-84 '-GPSStatus=Measurement Active' '" + path_ + "'").c_str()) != 0)
            path_.clear();
    }
    // The error_code form does not throw, so a failed removal cannot break the teardown.
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!dir_.empty())
            fs::remove_all(dir_, ec);
    }
    void SetUp() override {
        // The skip must come before the check of path_, or a machine without the tools would fail
        // instead of skipping.
        if (!hlx::testjpeg::HaveExiftool() || !hlx::testtools::HaveTool("ffmpeg"))
            GTEST_SKIP() << "exiftool or ffmpeg is not installed";
        ASSERT_FALSE(path_.empty()) << "ffmpeg or exiftool failed to write the file";
        ASSERT_TRUE(core_.Open(HLX_BIN_DIR));
    }

    std::map<std::uint32_t, Entry> Enumerate(std::uint32_t flags, std::uint32_t* topCount = nullptr) {
        return core_.Enumerate(path_, flags, topCount);
    }
    // exiftool's texts of the tags, one line each in the order asked.
    std::vector<std::string> Exiftool(const std::vector<std::string>& tags) {
        // The -c format mirrors the formatter's layout: 35.658108 degrees becomes 35 39 29.2, with
        // the degrees padded to three places. -s3 prints bare values without tag names.
        std::string command = "exiftool -c '%3d %2d %2.1f' -s3";
        for (const std::string& t : tags)
            command += " -" + t;
        std::istringstream lines(RunCommand(command + " '" + path_ + "'"));
        std::vector<std::string> out;
        for (std::string line; std::getline(lines, line);)
            out.push_back(Trim(line));
        // exiftool prints no line for a tag that is absent, which would shift the later ones; the
        // count reveals that. The resize keeps the caller's indexes in range even so.
        EXPECT_EQ(out.size(), tags.size());
        out.resize(tags.size());
        return out;
    }

    hlx::testcore::CoreCatalogue core_;
    // Static because SetUpTestSuite fills them once for all tests, while core_ is new for each
    // test.
    static inline fs::path dir_;
    static inline std::string path_;
};

TEST_F(CoreCommonCatalogue, TextsAgreeWithExiftool) {
    // Set before the enumeration, since the date text follows the locale, and removed right after
    // it so that the other test is unaffected.
    setenv("LC_ALL", "C", 1);
    std::uint32_t top = 0;
    const auto shown = Enumerate(1, &top);
    unsetenv("LC_ALL");
    // The GPS children are not counted here, though they appear in the map under their own ids.
    EXPECT_EQ(top, 9u);
    struct Case {
        std::uint32_t id;
        std::string want;
    };
    // The system's date command supplies the expected text in the C locale, here 01/15/24
    // 12:05:09.
    const std::string date = Trim(RunCommand("LC_ALL=C date -d '2024-01-15 12:05:09' '+%x %X'"));
    // The order of the tags fixes the indexes used in the cases below.
    const auto tool = Exiftool({"Model", "ExposureTime", "FNumber", "ISO", "GPSLatitude", "GPSLongitude", "GPSMapDatum"});
    const Case cases[] = {
        {0x40000002, tool[0]}, {0x40000009, tool[1]}, {0x4000000A, tool[2]}, {0x4000000D, tool[3]},
        {0x40000158, tool[4]}, {0x40000159, tool[5]}, {0x4000015B, tool[6]}, {0x40000004, date},
        {0x40000014, "64x48"},                  {0x40000026, "sRVB"},
        {0x4000015D, "OK"},                     {0x4000015A, "-123.40"},
        {0x4000000C, "-0.333333"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        // A missing id ends the test here, before at() could throw.
        ASSERT_TRUE(shown.count(c.id));
        EXPECT_EQ(shown.at(c.id).value, c.want);
        EXPECT_TRUE(shown.at(c.id).valid);
        EXPECT_FALSE(shown.at(c.id).name.empty());
    }
    // Receiver status and the GPS time: exiftool wrote no time stamp.
    EXPECT_FALSE(shown.at(0x40000157).valid);
    EXPECT_EQ(shown.at(0x40000002).name, "Nom du modèle d'appareil");
}

// Flags 0 shows the still-image module's catalogue.
TEST_F(CoreCommonCatalogue, FlagsZeroShowsTheStillImageCatalogue) {
    // The model id is in both catalogues with the same value, so the name tells them apart: Camera
    // Model here, the French name with flags 1.
    const auto shown = Enumerate(0);
    ASSERT_TRUE(shown.count(0x40000002));
    EXPECT_EQ(shown.at(0x40000002).name, "Camera Model");
    EXPECT_EQ(shown.at(0x40000002).value, "Test Body");
}

}  // namespace
