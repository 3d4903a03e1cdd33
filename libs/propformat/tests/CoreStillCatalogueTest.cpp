// The still-image catalogue through the core as the program loads it: the
// core from the binary folder finds libpropformat.so and libMetaRules.so
// beside itself, and Enumerate with flags 0 shows the still-image module's
// displays over the policy module's property records. Files are written by
// the project's builders, ffmpeg and exiftool, and judged by exiftool,
// ffprobe and date.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/maker/MakerBoxes.h"
#include "tests/support/mxkcore/CoreCatalogue.h"
#include "tests/support/tools/OutsideTools.h"

namespace {
namespace core_still_catalogue_test {

namespace fs = std::filesystem;
namespace tj = hlx::testjpeg;
using tj::RunCommand;

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

bool HaveTools() { return tj::HaveExiftool() && hlx::testtools::HaveTool("ffmpeg"); }

using Entry = hlx::testcore::CatalogueEntry;

class CoreStillCatalogue : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(core_.Open(HLX_BIN_DIR));
        dir_ = fs::temp_directory_path() / ("propformat_core_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Every display of the file by property id; `top` the count of entries.
    std::map<std::uint32_t, Entry> Enumerate(const std::string& path, std::uint32_t* top = nullptr) {
        return core_.Enumerate(path, 0, top);
    }

    struct Want {
        std::uint32_t id;
        std::string value;
        bool valid;
    };
    void Expect(const std::map<std::uint32_t, Entry>& shown, const std::vector<Want>& wants) {
        for (const Want& w : wants) {
            SCOPED_TRACE(testing::Message() << std::hex << "0x" << w.id);
            ASSERT_TRUE(shown.count(w.id));
            EXPECT_EQ(shown.at(w.id).value, w.value);
            EXPECT_EQ(shown.at(w.id).valid, w.valid);
            EXPECT_FALSE(shown.at(w.id).name.empty());
        }
    }

    hlx::testcore::CoreCatalogue core_;
    fs::path dir_;
};

TEST_F(CoreStillCatalogue, ExiftoolStillAgreesWithExiftoolAndDate) {
    if (!HaveTools())
        GTEST_SKIP() << "exiftool or ffmpeg is not installed";
    const std::string path = (dir_ / "shot.jpg").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=c=gray:s=64x48 -frames:v 1 -y '" + path + "'").c_str()), 0);
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Model='Test Body' '-DateTimeOriginal=2024:01:15 12:05:09' "
                           "-ExposureTime=1/250 -FNumber=5.6 -ISO=400 -ExifImageWidth=64 -ExifImageHeight=48 '" + path + "'")
                              .c_str()),
              0);
    setenv("LC_ALL", "C", 1);
    std::uint32_t top = 0;
    const auto shown = Enumerate(path, &top);
    unsetenv("LC_ALL");
    // Every top-level display of the table, in its order.
    EXPECT_EQ(top, 129u);
    std::istringstream lines(RunCommand("exiftool -s3 -ExposureTime -FNumber -ISO -ImageSize '" + path + "'"));
    std::vector<std::string> tool;
    for (std::string line; std::getline(lines, line);)
        tool.push_back(Trim(line));
    ASSERT_EQ(tool.size(), 4u);
    const std::string date = Trim(RunCommand("LC_ALL=C date -d '2024-01-15 12:05:09' '+%x %X'"));
    const auto kib = std::to_string((fs::file_size(path) + 1023) / 1024);
    Expect(shown, {{0x40000009, tool[0], true},
                   {0x4000000A, tool[1], true},
                   {0x4000000D, tool[2], true},
                   {0x40000014, tool[3], true},
                   {0x40000004, date, true},
                   {0x40000002, "Test Body", true},
                   {0x40000001, "shot.jpg", true},
                   {0x40000028, kib, true}});
    EXPECT_EQ(shown.at(0x40000009).name, "Tv(Shutter Speed)");
    EXPECT_EQ(shown.at(0x40000028).unit, "KB");
    // White balance without a maker record shows its name only; the lens
    // record without a lens is too short for its formatter, whose failure
    // leaves the entry named and invalid.
    EXPECT_EQ(shown.at(0x4000001E).name, "White Balance Mode");
    EXPECT_FALSE(shown.at(0x4000001E).valid);
    EXPECT_EQ(shown.at(0x4000000F).name, "Lens");
    EXPECT_FALSE(shown.at(0x4000000F).valid);
}

// A maker's still: the shooting-mode, HDR, multiple-exposure and flash
// arrays of the maker note, carried by the core from the policy module's
// records into the still-image module's displays.
TEST_F(CoreStillCatalogue, MakerStillRecords) {
    std::vector<std::uint16_t> settings(80, 0);
    settings[4] = 3;              // red-eye setting of the built-in flash
    settings[11] = 83;            // automatic scene mode
    settings[29] = 0x2000 | 0x8;  // built-in unit, metering kind 5
    std::vector<std::uint16_t> exposure(30, 0);
    exposure[13] = 1;  // the flash fired
    std::vector<std::uint32_t> scene(10, 0);
    scene[9] = 9;  // colour scene B&W
    std::vector<std::uint32_t> hdr(12, 0);
    hdr[1] = 2;   // dynamic range mode
    hdr[2] = 1;   // effect
    hdr[3] = 1;   // align
    hdr[5] = 6;   // range 6 / 2
    hdr[6] = 2;
    hdr[9] = 0;   // ghost correction off
    hdr[10] = 4;  // limit
    tj::ExifBuilder b;
    b.Ascii(tj::Ifd::Ifd0, 0x010F, tj::kFixtureMake)
        .Ascii(tj::Ifd::Ifd0, 0x0110, "Fixture Body S1")
        .Longs(tj::Ifd::MakerNote, 0x0010, {0x00000101})
        .Shorts(tj::Ifd::MakerNote, 0x0001, settings)
        .Shorts(tj::Ifd::MakerNote, 0x0004, exposure)
        .Longs(tj::Ifd::MakerNote, 0x003D, scene)
        .Longs(tj::Ifd::MakerNote, 0x003F, {0x12})
        .Longs(tj::Ifd::MakerNote, 0x4021, {0, 1, 3, 5})
        .Longs(tj::Ifd::MakerNote, 0x4025, hdr);
    const std::vector<std::uint8_t> tiff = b.Tiff();
    const std::string path = (dir_ / "maker.jpg").string();
    ASSERT_TRUE(tj::WriteFile(path, tj::AssembleJpeg(tj::EncodePatternJpeg(64, 48), &tiff)));
    const auto shown = Enumerate(path);
    Expect(shown, {{0x40000006, "Auto(B&W)", true},
                   {0x40000160, "Dynamic range", true},
                   {0x40000161, "+-3", true},
                   {0x40000192, "1000 nits", true},
                   {0x40000162, "Art standard", true},
                   {0x40000163, "Enable", true},
                   {0x40000196, "Disable", true},
                   {0x4000004B, "Enable", true},
                   {0x4000004C, "Dark(Comparative)", true},
                   {0x40000164, "5", true},
                   {0x40000019, "On", true},
                   {0x4000001A, "Built-In Flash : Enhanced through-the-lens metering", true},
                   {0x4000001D, "On", true},
                   {0x4000001C, "First-curtain synchronization", true}});
    EXPECT_EQ(shown.at(0x40000160).name, "HDR Mode");
}

// A maker's movie: the movie-mode array carries the track's rate and frame
// count, the log-gamma words their settings; the rate and the recording
// time agree with ffprobe.
TEST_F(CoreStillCatalogue, MakerMovieRecordsAgreeWithFfprobe) {
    std::vector<std::uint16_t> modes(10, 0);
    modes[1] = 25;   // frames per second
    modes[2] = 100;  // frames
    std::vector<std::uint32_t> log(12, 0);
    log[6] = 3;   // sharpness
    log[7] = 0xFFFFFFFE;  // saturation -2
    log[8] = 0x7FFFFFFF;  // hue not recorded
    log[10] = 1;  // colour matrix
    log[11] = 1;  // the first log mode
    tj::MakerMovieOptions o;
    o.width = 64;
    o.height = 48;
    tj::ExifBuilder tiff;
    tiff.Ascii(tj::Ifd::Ifd0, 0x010F, tj::kFixtureMake)
        .Longs(tj::Ifd::MakerNote, 0x0010, {0x00000999})
        .Shorts(tj::Ifd::MakerNote, 0x0011, modes)
        .Longs(tj::Ifd::MakerNote, 0x4026, log);
    o.qmt[0] = tiff.Tiff();
    // ffmpeg's movie of 100 frames at 25 per second, the maker's box
    // appended at the top level after it.
    if (!HaveTools() || !hlx::testtools::HaveTool("ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
    const std::string path = (dir_ / "clip.mp4").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 100 -c:v mpeg4 '" +
                           path + "'").c_str()),
              0);
    hlx::testsupport::BoxWriter maker;
    maker.Bytes(hlx::testmaker::MakerUuidBox(tj::MakerBoxPayload(o)));
    std::vector<std::uint8_t> bytes = tj::ReadFile(path);
    const std::vector<std::uint8_t> box = maker.Take();
    bytes.insert(bytes.end(), box.begin(), box.end());
    ASSERT_TRUE(tj::WriteFile(path, bytes));

    const auto shown = Enumerate(path);
    Expect(shown, {{0x40000016, "4.0 seconds", true},
                   {0x40000017, "25.00", true},
                   {0x4000016C, "ON (Log gamma)", true},
                   {0x4000016D, "3", true},
                   {0x4000016E, "-2", true},
                   {0x4000016F, "2147483647", false},
                   {0x4000017D, "Neutral", true}});
    const std::string probe = RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate,duration "
                                         "-of default=nw=1:nk=1 '" + path + "'");
    std::istringstream lines(probe);
    std::string rate, duration;
    std::getline(lines, rate);
    std::getline(lines, duration);
    const auto slash = rate.find('/');
    ASSERT_NE(slash, std::string::npos) << probe;
    const double fps = std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
    EXPECT_EQ(shown.at(0x40000017).value, hlx::text::Format("%.2f", fps));
    EXPECT_EQ(shown.at(0x40000016).value, hlx::text::Format("%.1f seconds", std::stod(duration)));
}

}  // namespace core_still_catalogue_test
}  // namespace
