// The camera-setting displays through the core as the program loads it:
// the whole display tree of a maker's still from the JPEG builder (maker-note
// arrays for white balance, AF, a picture preset and custom functions) and of
// a maker's movie, in the table's top-level order; the texts the information
// manager maps, as the front end's records hand them on; and the GPS Data row
// with its named children over an exiftool-written still, judged by exiftool
// and date.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libs/mediainfo/manager/StillInformationManager.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/jpeg/MakerMovie.h"
#include "tests/support/maker/MakerBoxes.h"
#include "tests/support/mxkcore/CoreCatalogue.h"
#include "tests/support/tools/OutsideTools.h"

namespace {
namespace core_settings_catalogue_test {

namespace fs = std::filesystem;
namespace tj = hlx::testjpeg;

// Cuts trailing newlines, carriage returns and spaces, and leaves leading ones alone. Command
// output ends in a newline, which would otherwise spoil an exact comparison with a display text.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// One display with its children, as the front end reads them.
struct Node {
    // Property id from GetCode, the key that Find and the expected-order table work with.
    std::uint32_t code = 0;
    // Filled from GetText1, GetText2 and GetText3 in this order; a text that can't be had is left
    // empty.
    std::string name, value, unit;
    // The answer of IsItem. A row without data in the file is still listed with its code and name,
    // but with this flag false.
    bool valid = false;
    std::vector<Node> children;
};

// Keeps the opened core and a scratch folder for one test. The process id in the folder name keeps
// test processes running side by side from deleting each other's files.
class CoreSettingsCatalogue : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(core_.Open(HLX_BIN_DIR));
        dir_ = fs::temp_directory_path() / ("propformat_settings_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error_code, remove_all reports trouble there instead of throwing, so a folder
        // that can't be deleted doesn't fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Fetches one text of an entry through a fresh value object: 1 is the name, 2 the value, any
    // other number the unit. A failed call or a null pointer yields an empty string, so callers
    // can't tell "no text" from "empty text".
    std::string Text(MXKMetadataEntry* e, int which) {
        MXKValue* v = nullptr;
        EXPECT_EQ(core_.Factory()->CreateValue(&v), kMXKOk);
        const std::int32_t r = which == 1 ? e->GetText1(v) : which == 2 ? e->GetText2(v) : e->GetText3(v);
        const char16_t* t = nullptr;
        // The UTF-8 copy is made before v is released, because t was handed out by v and may not
        // outlive it.
        std::string out = r == kMXKOk && v->GetText(&t) == kMXKOk && t ? hlx::text::Utf16ToUtf8(t) : "";
        v->Release();
        return out;
    }
    // Copies an entry and, by recursion, its whole subtree into plain strings, so the result stays
    // usable after the interfaces are released. The reference to e remains the caller's to
    // release; the children obtained here are released here.
    Node Read(MXKMetadataEntry* e) {
        // The order of the braces must follow the order of Node's members: code, name, value,
        // unit, valid, children.
        Node n{e->GetCode(), Text(e, 1), Text(e, 2), Text(e, 3), e->IsItem(), {}};
        for (std::uint32_t i = 0; i < e->GetChildCount(); ++i) {
            MXKMetadataEntry* child = nullptr;
            EXPECT_EQ(e->GetChild(i, &child), kMXKOk);
            // A null child has already been reported by the EXPECT above, unless the call claimed
            // success; skipping it keeps Read from being called on null.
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
        // The ASSERT macros need a function returning void, so the checks here are EXPECTs and the
        // null reader is handled by hand. A file that can't be opened gives a recorded failure and
        // an empty list.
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
            // QueryInterface hands out a reference of its own, which the Release at the end of the
            // loop body balances. The pointers in entries are borrowed from the collection and are
            // not released.
            EXPECT_EQ(entries[i]->QueryInterface(kMXKMetadataEntryIid, reinterpret_cast<void**>(&e)), kMXKOk);
            out.push_back(Read(e));
            e->Release();
        }
        // Released after the loop, since the entries array was obtained from this value and is
        // read until the last round.
        collection->Release();
        reader->Release();
        return out;
    }
    // Searches the given level and does not descend into children. Returns the first match or
    // null; the pointer leads into nodes, so that vector must outlive it and stay unchanged.
    static const Node* Find(const std::vector<Node>& nodes, std::uint32_t code) {
        for (const Node& n : nodes)
            if (n.code == code)
                return &n;
        return nullptr;
    }

    hlx::testcore::CoreCatalogue core_;
    fs::path dir_;
};

// Writes known GPS tags with exiftool, reads them back through the core, and compares the children
// with texts made by exiftool and date or written out here. A child's position counts as well as
// its content.
TEST_F(CoreSettingsCatalogue, GpsAgreesWithExiftoolAndDate) {
    if (!tj::HaveExiftool() || !hlx::testtools::HaveTool("ffmpeg"))
        GTEST_SKIP() << "exiftool or ffmpeg is not installed";
    const std::string path = (dir_ / "place.jpg").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -f lavfi -i color=c=gray:s=64x48 -frames:v 1 -y '" + path + "'").c_str()), 0);
    // The # after GPSStatus makes exiftool store the raw value A instead of looking it up as a
    // printed description. The version and measure mode are written too, but have no child row of
    // their own in the expected list.
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -Model='Test Body' -GPSVersionID=2.3.0.0 "
                           "-GPSLatitude=35.6586 -GPSLatitudeRef=N -GPSLongitude=139.7454 -GPSLongitudeRef=E "
                           "-GPSAltitude=40 -GPSAltitudeRef=0 -GPSMapDatum=WGS-84 -GPSStatus#=A -GPSMeasureMode=3 "
                           "'-GPSDateStamp=2024:01:15' '-GPSTimeStamp=03:04:05' '" + path + "'")
                              .c_str()),
              0);
    // The date text depends on the locale. Setting C here matches the LC_ALL=C given to the date
    // command below, so both sides format alike.
    setenv("LC_ALL", "C", 1);
    const std::vector<Node> shown = Enumerate(path);
    unsetenv("LC_ALL");
    const Node* gps = Find(shown, 0x40000039);
    ASSERT_NE(gps, nullptr);
    // The -c format prints degrees, minutes and seconds, the seconds with one decimal. For 35.6586
    // that is 35 degrees, 0.6586 * 60 = 39.516 so 39 minutes, and 0.516 * 60 = 30.96, shown as
    // 31.0.
    std::istringstream lines(tj::RunCommand("exiftool -c '%.2d %.2d %.1f' -s3 -GPSLatitude -GPSLongitude '" + path + "'"));
    std::vector<std::string> tool;
    for (std::string line; std::getline(lines, line);)
        tool.push_back(Trim(line));
    // With -s3 exiftool prints bare values, one per line, and nothing for a missing tag. The count
    // must therefore be checked before tool[0] and tool[1] are taken as latitude and longitude.
    ASSERT_EQ(tool.size(), 2u);
    // In the C locale this gives "01/15/24 03:04:05". The command reads and prints in the same
    // time zone, so the hour isn't shifted and can stand for the UTC value in the file.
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
    // Must be fatal: the loop indexes the children by the positions in wants, and a shorter list
    // would be read past its end.
    ASSERT_EQ(gps->children.size(), wants.size());
    for (std::size_t i = 0; i < wants.size(); ++i) {
        SCOPED_TRACE(wants[i].name);
        EXPECT_EQ(gps->children[i].name, wants[i].name);
        EXPECT_EQ(gps->children[i].value, wants[i].value);
        EXPECT_EQ(gps->children[i].unit, wants[i].unit);
        EXPECT_TRUE(gps->children[i].valid);
    }
}

// The top-level entries of the still-image table in display order.
constexpr std::uint32_t kDisplayOrder[] = {
    0x40000001, 0x40000002, 0x40000003, 0x40000004, 0x40000041, 0x40000042, 0x40000005, 0x40000006,
    0x40000048, 0x40000049, 0x4000004A, 0x4000017C, 0x40000172, 0x4000017B, 0x40000184, 0x40000160,
    0x40000161, 0x40000192, 0x40000162, 0x40000163, 0x40000196, 0x4000004B, 0x4000004C, 0x40000164,
    0x4000017F, 0x40000197, 0x40000198, 0x400001A5, 0x4000019C, 0x40000009, 0x4000000A, 0x4000000B,
    0x4000003A, 0x4000000C, 0x40000055, 0x40000045, 0x40000035, 0x400001AA, 0x4000000D, 0x4000002F,
    0x4000000F, 0x40000011, 0x40000191, 0x400001A0, 0x400001A6, 0x4000019B, 0x40000014, 0x4000004D,
    0x40000018, 0x40000054, 0x40000171, 0x40000165, 0x40000016, 0x40000017, 0x4000016A, 0x400001AD,
    0x4000019D, 0x4000016C, 0x40000170, 0x40000019, 0x4000001A, 0x40000059, 0x40000181, 0x40000182,
    0x4000001B, 0x4000001D, 0x4000001C, 0x40000060, 0x4000003B, 0x40000046, 0x4000001E, 0x40000033,
    0x40000030, 0x4000001F, 0x40000166, 0x40000167, 0x40000168, 0x40000169, 0x400001A8, 0x40000185,
    0x40000187, 0x40000186, 0x40000194, 0x40000199, 0x400001A1, 0x400001A2, 0x40000047, 0x40000056,
    0x4000016B, 0x40000038, 0x40000021, 0x40000020, 0x400001AB, 0x4000017E, 0x40000183, 0x40000026,
    0x40000031, 0x24000040, 0x24000041, 0x24000042, 0x24000043, 0x4000003C, 0x4000003F, 0x40000177,
    0x40000193, 0x40000040, 0x4000004E, 0x4000004F, 0x4000019A, 0x40000178, 0x40000179, 0x40000043,
    0x24000050, 0x24000051, 0x40000052, 0x40000188, 0x40000189, 0x40000190, 0x40000053, 0x40000173,
    0x4000017A, 0x40000028, 0x4000002B, 0x40000029, 0x40000180, 0x40000044, 0x400001A9, 0x40000039,
    0x4000002A,
};

// A maker's still and a maker's movie whose records fill the rows below.
class CoreDisplayTree : public CoreSettingsCatalogue {
protected:
    // The base part runs first because both paths are built from dir_. Both files are written anew
    // for each test, as TearDown removes the folder; without ffmpeg the test body is skipped.
    void SetUp() override {
        CoreSettingsCatalogue::SetUp();
        still_ = (dir_ / "settings.jpg").string();
        movie_ = (dir_ / "clip.mp4").string();
        if (!hlx::testtools::HaveTool("ffmpeg"))
            GTEST_SKIP() << "ffmpeg is not installed";
        ASSERT_TRUE(WriteStill());
        ASSERT_TRUE(WriteMovie());
    }

    // Model 0x401: the first custom-function list.
    bool WriteStill() {
        // A setting is identified by its index in the array, so the size and the positions matter.
        // The entries not set below stay 0.
        std::vector<std::uint16_t> settings(48, 0);
        settings[7] = 0;                                // one-shot AF
        // Stored as the 16-bit pattern 0xFFFE; the expected Contrast child reads it back as "-2".
        settings[13] = static_cast<std::uint16_t>(-2);  // contrast
        settings[14] = 1;                               // saturation
        settings[23] = 60;                              // zoom range: both ends recorded
        settings[24] = 16;
        settings[42] = 3;                               // colour tone
        std::vector<std::uint16_t> exposure(10, 0);
        // This entry selects the mode, while the number of kelvins comes from colour[10]. Together
        // they make "Color Temperature (5200K)".
        exposure[7] = 9;  // white balance: colour temperature
        std::vector<std::uint16_t> colour(20, 0);
        colour[2] = 4;                                // sharpness strength
        colour[9] = 5200;                             // colour temperature
        // Expected to show as "Portrait". The children of that row are gathered from two arrays:
        // sharpness from colour[2], and contrast, saturation and colour tone from settings.
        colour[10] = 130;                             // picture preset
        // With the next entry this makes "B2, G3": -2 is two steps towards blue, 3 is three steps
        // towards green.
        colour[12] = static_cast<std::uint16_t>(-2);  // blue-amber shift
        colour[13] = 3;                               // green-magenta shift
        // The expected preset children contain neither fineness nor threshold, in keeping with
        // this value in both entries.
        colour[14] = 0xFFFF;                          // no fineness
        colour[15] = 0xFFFF;                          // no threshold
        std::vector<std::uint32_t> af(32, 0);
        af[20] = 1;  // subject to detect: people
        tj::ExifBuilder b;
        // The tags here feed the rows checked later: 52/10 becomes the focal length "5.2" and 64
        // by 48 the image size. In the custom-function words the high byte is the function and the
        // low byte its setting: 0x0C03 is function 12 with setting 3.
        b.Ascii(tj::Ifd::Ifd0, 0x010F, tj::kFixtureMake)
            .Ascii(tj::Ifd::Ifd0, 0x0110, "Fixture Body S1")
            .Ascii(tj::Ifd::Exif, 0x9003, "2024:01:15 12:05:09")
            .Rationals(tj::Ifd::Exif, 0x920A, {{52, 10}})
            .Longs(tj::Ifd::Exif, 0xA002, {64})
            .Longs(tj::Ifd::Exif, 0xA003, {48})
            .Ascii(tj::Ifd::Exif, 0xA431, "BODY0001234")
            .Ascii(tj::Ifd::Exif, 0xA434, "Fixture Lens 5.2mm")
            .Ascii(tj::Ifd::MakerNote, 0x0007, "Firmware Version 1.2.3")
            .Longs(tj::Ifd::MakerNote, 0x0010, {0x00000401})
            .Shorts(tj::Ifd::MakerNote, 0x0001, settings)
            .Shorts(tj::Ifd::MakerNote, 0x0004, exposure)
            .Shorts(tj::Ifd::MakerNote, 0x00A0, colour)
            .Longs(tj::Ifd::MakerNote, 0x4028, af)
            .Shorts(tj::Ifd::MakerNote, 0x000F, {6, 0x0101, 0x0C03});  // two custom functions
        // AssembleJpeg takes the block by pointer, so it needs a named vector that lives until the
        // call returns.
        const std::vector<std::uint8_t> tiff = b.Tiff();
        return tj::WriteFile(still_, tj::AssembleJpeg(tj::EncodePatternJpeg(64, 48), &tiff));
    }

    // ffmpeg's 100 frames at 25 per second with the maker's box after them.
    bool WriteMovie() {
        // The rate and frame count equal those of the ffmpeg track, so the maker's record and the
        // track don't contradict each other. 100 frames at 25 per second give the expected "4.0
        // seconds".
        std::vector<std::uint16_t> modes(10, 0);
        modes[1] = 25;   // frames per second
        modes[2] = 100;  // frames
        tj::ExifBuilder tiff;
        // The movie carries no focal length, white balance, preset, AF or custom-function records,
        // which is why those rows are expected to be invalid for it, apart from AF Mode.
        tiff.Ascii(tj::Ifd::Ifd0, 0x010F, tj::kFixtureMake)
            .Ascii(tj::Ifd::Ifd0, 0x0110, "Fixture Body M")
            .Ascii(tj::Ifd::Exif, 0x9003, "2024:01:15 12:05:09")
            .Ascii(tj::Ifd::Exif, 0xA431, "BODY0005678")
            .Ascii(tj::Ifd::Exif, 0xA434, "Fixture Lens 5.2mm")
            .Ascii(tj::Ifd::MakerNote, 0x0007, "Firmware Version 2.0.0")
            .Longs(tj::Ifd::MakerNote, 0x0010, {0x00000999})
            .Shorts(tj::Ifd::MakerNote, 0x0011, modes);
        tj::MakerMovieOptions o;
        o.width = 64;
        o.height = 48;
        o.qmt[0] = tiff.Tiff();
        // Has to run before the box is added, because -y makes ffmpeg overwrite the file.
        if (std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 100 -c:v mpeg4 '" +
                         movie_ + "'").c_str()) != 0)
            return false;
        hlx::testsupport::BoxWriter maker;
        maker.Bytes(hlx::testmaker::MakerUuidBox(tj::MakerBoxPayload(o)));
        std::vector<std::uint8_t> bytes = tj::ReadFile(movie_);
        const std::vector<std::uint8_t> box = maker.Take();
        // Appending leaves the earlier bytes where they were, so the absolute sample offsets
        // inside the MP4 stay correct. A box inserted ahead of the media data would shift them.
        bytes.insert(bytes.end(), box.begin(), box.end());
        return tj::WriteFile(movie_, bytes);
    }

    // Reads a file with the C locale in the environment, for date texts that match the date
    // command. The texts are already copied into the nodes when the variable is removed.
    std::vector<Node> EnumerateInC(const std::string& path) {
        setenv("LC_ALL", "C", 1);
        std::vector<Node> shown = Enumerate(path);
        unsetenv("LC_ALL");
        return shown;
    }

    std::string still_, movie_;
};

using Texts = std::vector<std::pair<std::string, std::string>>;

// One file's view of a row: invalid rows are checked for validity alone.
struct Cell {
    // False by default, so a default-constructed Cell stands for a row the file has no data for.
    bool valid = false;
    std::string value, unit;
    Texts children;  // name and value of each child, when the row has them
};
Cell Valid(std::string value, std::string unit = "", Texts children = {}) {
    return {true, std::move(value), std::move(unit), std::move(children)};
}

// Compares one row with its expectation. An empty list of wanted children means the children
// aren't compared, not that there must be none.
void ExpectCell(const Node& n, const Cell& want) {
    EXPECT_EQ(n.valid, want.valid);
    if (!want.valid)
        return;
    EXPECT_EQ(n.value, want.value);
    EXPECT_EQ(n.unit, want.unit);
    if (want.children.empty())
        return;
    Texts children;
    for (const Node& c : n.children) {
        children.emplace_back(c.name, c.value);
        EXPECT_TRUE(c.valid) << c.name;
    }
    // Compares names, values, order and count in one step, so a surplus or swapped child fails.
    // Units of children are left out.
    EXPECT_EQ(children, want.children);
}

// Rounds up to whole units of 1024 bytes: 1024 bytes give 1, while 1025 give (1025 + 1023) / 1024
// = 2. The path must name the finished file, for the movie the one with the box appended.
std::string KiB(const std::string& path) { return std::to_string((fs::file_size(path) + 1023) / 1024); }

// Checks that both kinds of file produce the same table, with the same codes in the same order and
// a name on each row, and then compares selected rows in detail.
TEST_F(CoreDisplayTree, StillAndMovieInOneTable) {
    const std::vector<Node> still = EnumerateInC(still_);
    const std::vector<Node> movie = EnumerateInC(movie_);
    for (const std::vector<Node>* shown : {&still, &movie}) {
        // Fatal, so that the loop below can't index past the end of either list.
        ASSERT_EQ(shown->size(), std::size(kDisplayOrder));
        for (std::size_t i = 0; i < shown->size(); ++i) {
            EXPECT_EQ((*shown)[i].code, kDisplayOrder[i]) << i;
            EXPECT_FALSE((*shown)[i].name.empty()) << std::hex << (*shown)[i].code;
        }
    }
    const std::string date = Trim(tj::RunCommand("LC_ALL=C date -d '2024-01-15 12:05:09' '+%x %X'"));
    const Cell none;
    struct Row {
        std::uint32_t code;
        std::string name;
        Cell still, movie;
    };
    // A sample of the table, with one expectation per file. AF Mode is valid for the movie as
    // well, although its maker note has no settings array.
    const std::vector<Row> rows = {
        {0x40000001, "File Name", Valid("settings.jpg"), Valid("clip.mp4")},
        {0x40000002, "Camera Model", Valid("Fixture Body S1"), Valid("Fixture Body M")},
        {0x40000003, "Firmware", Valid("Firmware Version 1.2.3"), Valid("Firmware Version 2.0.0")},
        {0x40000004, "Shooting Date/Time", Valid(date), Valid(date)},
        {0x40000041, "Author", none, none},
        {0x40000160, "HDR Shooting", none, none},
        {0x4000000F, "Lens", Valid("Fixture Lens 5.2mm"), Valid("Fixture Lens 5.2mm")},
        {0x40000011, "Focal Length", Valid("5.2", "mm"), none},
        {0x40000014, "Image Size", Valid("64x48"), none},
        {0x40000016, "Recording Time", none, Valid("4.0 seconds")},
        {0x40000017, "Frame Rate", none, Valid("25.00")},
        {0x4000001E, "White Balance Mode", Valid("Color Temperature (5200K)"), none},
        {0x40000033, "White balance compensation", Valid("B2, G3"), none},
        {0x40000030, "White Balance Bracketing", none, none},
        {0x4000001F, "AF Mode", Valid("One-shot AF"), Valid("One-shot AF")},
        {0x40000187, "Subject to detect", Valid("People"), none},
        {0x40000020, "Imagrade",
         Valid("Portrait", "", {{"Sharpness", "4"}, {"Contrast", "-2"}, {"Saturation", "1"}, {"Color tone", "3"}}),
         none},
        {0x40000183, "Clarity", none, none},
        {0x40000028, "File Size", Valid(KiB(still_), "KB"), Valid(KiB(movie_), "KB")},
        {0x4000002B, "Custom Function",
         Valid("", "",
               {{"    01:Long exposure noise reduction", "    1:On"},
                {"    12:SET button func, when shooting", "    3:Change parameters"}}),
         none},
        {0x40000039, "GPS Data", none, none},
        {0x4000002A, "Camera Body No.", Valid("BODY0001234"), Valid("BODY0005678")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Node* s = Find(still, row.code);
        const Node* m = Find(movie, row.code);
        // Find returns null for an absent code, and both pointers are dereferenced right after
        // this.
        ASSERT_TRUE(s && m);
        EXPECT_EQ(s->name, row.name);
        EXPECT_EQ(m->name, row.name);
        {
            // The trace lasts until the end of its block; the braces keep "still" out of messages
            // about the movie.
            SCOPED_TRACE("still");
            ExpectCell(*s, row.still);
        }
        {
            SCOPED_TRACE("movie");
            ExpectCell(*m, row.movie);
        }
    }
}

// The rows the information manager maps keep the core's texts in the front
// end's records, which hold the valid top-level entries and their children,
// and in the still manager's display list under the manager's ids.
TEST_F(CoreDisplayTree, MappedTextsKeptThroughTheFrontEnd) {
    // The front end is reached through static calls, apart from core_, and is told here which core
    // library to use. This must come before CreateParser, which receives just the file path.
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(
        hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "ipTovinMXK")).c_str()));
    // The rows below hold date.c_str(), so this string must outlive them and stay unmodified.
    const std::string date = Trim(tj::RunCommand("LC_ALL=C date -d '2024-01-15 12:05:09' '+%x %X'"));
    namespace hm = hlx::mediainfo;
    struct Row {
        // The display id is the manager's key for the same row; 0 marks a row to be left out of
        // the manager check at the end.
        std::uint32_t code, display;
        const char* still;  // null: no record
        const char* movie;
    };
    // The texts are values without units: the focal length is "5.2" here, while the display tree
    // has "mm" beside it.
    const Row rows[] = {
        {0x40000002, hm::kDisplayModel, "Fixture Body S1", "Fixture Body M"},
        {0x40000003, hm::kDisplaySoftware, "Firmware Version 1.2.3", "Firmware Version 2.0.0"},
        {0x40000004, hm::kDisplayDateTime, date.c_str(), date.c_str()},
        {0x4000000F, hm::kDisplayLensModel, "Fixture Lens 5.2mm", "Fixture Lens 5.2mm"},
        {0x40000011, hm::kDisplayFocalLength, "5.2", nullptr},
        {0x40000014, 0, "64x48", nullptr},  // not one of the manager's
        {0x4000002A, hm::kDisplayBodySerialNumber, "BODY0001234", "BODY0005678"},
        {0x40000017, hm::kDisplayFrameRate, nullptr, "25.00"},
    };
    setenv("LC_ALL", "C", 1);
    for (const bool isStill : {true, false}) {
        SCOPED_TRACE(isStill ? "still" : "movie");
        const std::string& path = isStill ? still_ : movie_;
        std::unique_ptr<PNXMXKParser> parser(PNXMXKManagerDLL::CreateParser(hlx::text::Utf8ToUtf16(path).c_str()));
        ASSERT_TRUE(parser) << path;
        // A list per code rather than a single text, so a code recorded twice shows up as a
        // two-element list and fails the comparison.
        std::map<std::uint32_t, std::vector<std::string>> records;
        for (std::size_t i = 0; i < parser->GetRecordCount(); ++i) {
            std::uint32_t code = 0;
            const char16_t* text = nullptr;
            ASSERT_TRUE(parser->GetRecordAt(i, code, text));
            // A record with a null text is kept as an empty string, which keeps it distinct from a
            // code without any record.
            records[code].push_back(text ? hlx::text::Utf16ToUtf8(text) : "");
        }
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << std::hex << row.code);
            const char* want = isStill ? row.still : row.movie;
            // Looking up an absent code creates an empty list, which equals the expectation for a
            // null text. The frame rate of the still is such a case: its row is invalid and must
            // leave no record.
            EXPECT_EQ(records[row.code], want ? std::vector<std::string>{want} : std::vector<std::string>{});
        }
    }
    // The still manager's list; the fixture has no stereo lens data, so the
    // lens entry carries the manager's " *".
    hm::StillInformationManager manager(hlx::text::Utf8ToUtf16(still_).c_str(), nullptr, 0x4A504547);
    // The result is stored so that the locale variable is removed even when Analyze fails; an
    // ASSERT around the call would return first.
    const bool analyzed = manager.Analyze();
    unsetenv("LC_ALL");
    ASSERT_TRUE(analyzed);
    // Grouped by the manager's id, again as lists, so a doubled entry can't hide behind another.
    std::map<std::uint32_t, std::vector<std::string>> entries;
    for (std::uint64_t i = 0; i < manager.GetDisplayInformationCount(); ++i) {
        DisplayInformationEntry entry;
        ASSERT_TRUE(manager.GetDisplayInformation(i, entry));
        entries[entry.id].push_back(hlx::text::Utf16ToUtf8(entry.text));
    }
    for (const Row& row : rows) {
        if (row.display == 0)
            continue;
        SCOPED_TRACE(testing::Message() << std::hex << row.code);
        std::vector<std::string> want;
        // A null text leaves want empty, so the manager must have no entry under that id, as for
        // the frame rate. The lens row becomes "Fixture Lens 5.2mm *"; the others must match the
        // core's text exactly.
        if (row.still)
            want.push_back(std::string(row.still) + (row.display == hm::kDisplayLensModel ? " *" : ""));
        EXPECT_EQ(entries[row.display], want);
    }
}

}  // namespace core_settings_catalogue_test
}  // namespace
