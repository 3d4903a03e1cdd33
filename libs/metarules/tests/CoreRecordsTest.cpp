// Property records through the core as the program loads it: the core from
// the binary folder, which finds the policy module beside itself. Files are
// written by exiftool and ffmpeg and judged against exiftool's own reading.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "outside/mxkcore/MXKCore.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace {

namespace fs = std::filesystem;
using LivingCountFn = std::int32_t (*)();

template <class T>
std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    T v{};
    if (at + sizeof(T) <= b.size())
        std::memcpy(&v, b.data() + at, sizeof(T));
    return v;
}

// A rational of a record (denominator first) as a number.
double RatioAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    const std::uint32_t den = Word<std::uint32_t>(b, at), num = Word<std::uint32_t>(b, at + 4);
    return den ? double(num) / den : std::nan("");
}

double Degrees(const std::vector<std::uint8_t>& b, std::size_t at) {
    return RatioAt(b, at) + RatioAt(b, at + 8) / 60 + RatioAt(b, at + 16) / 3600;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

class CoreRecords : public testing::Test {
protected:
    void SetUp() override {
        if (!hlx::testjpeg::HaveExiftool() || std::system("ffmpeg -version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "exiftool or ffmpeg is not installed";
        ASSERT_TRUE(core_.Open(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "ipTovinMXK"))) << core_.LastError();
        ASSERT_TRUE(rules_.Open(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "MetaRules"))) << rules_.LastError();
        living_ = rules_.Function<LivingCountFn>("GetLivingObjectCount");
        auto create = core_.Function<MXKCreateObjectFunc>("CreateObject");
        ASSERT_TRUE(create && living_);
        ASSERT_EQ(create(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(&factory_)), kMXKOk);
        dir_ = fs::temp_directory_path() / ("metarules_core_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (factory_)
            factory_->Release();
        fs::remove_all(dir_);
    }

    // The record of a property of the file; empty when the core answers
    // anything but success.
    std::vector<std::uint8_t> Record(const std::string& path, std::uint32_t id) {
        MXKMetadataReader* reader = nullptr;
        EXPECT_EQ(factory_->OpenMetadataReader(Wide(path).c_str(), nullptr, &reader), kMXKOk);
        if (!reader)
            return {};
        MXKValue* value = nullptr;
        EXPECT_EQ(factory_->CreateRecordValue(&value), kMXKOk);
        std::vector<std::uint8_t> out;
        if (reader->GetRecord(id, value) == kMXKOk) {
            const std::uint8_t* bytes = nullptr;
            std::uint64_t n = 0;
            if (value->GetRecordBytes(&bytes, &n) == kMXKOk)
                out.assign(bytes, bytes + n);
        }
        value->Release();
        reader->Release();
        // Every object the plug-in made for the request is gone again.
        EXPECT_EQ(living_(), 0);
        return out;
    }

    double Exif(const std::string& path, const std::string& tag) {
        return std::stod(hlx::testjpeg::RunCommand("exiftool -n -s3 -" + tag + " " + path));
    }

    hlx::dynlib::Library core_, rules_;
    LivingCountFn living_ = nullptr;
    MXKFactory* factory_ = nullptr;
    fs::path dir_;
};

TEST_F(CoreRecords, StillWrittenByExiftoolReadsAsExiftoolReadsIt) {
    const std::string path = (dir_ / "still.jpg").string();
    hlx::testjpeg::CameraStillOptions options;
    options.gps = false;
    ASSERT_TRUE(hlx::testjpeg::WriteFile(path, hlx::testjpeg::BuildCameraStill(options)));
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -ExposureTime=1/250 -ISO=400 "
                           "'-DateTimeOriginal=2024:02:03 04:05:06' -GPSLatitude=35.5 -GPSLatitudeRef=N "
                           "-GPSLongitude=139.25 -GPSLongitudeRef=E -GPSAltitude=12.5 -GPSAltitudeRef=0 " +
                           path)
                              .c_str()),
              0);

    const auto shutter = Record(path, 0x40000009);
    ASSERT_GE(shutter.size(), 26u);
    EXPECT_EQ(Word<std::uint32_t>(shutter, 8), 9u);  // a fraction of a second
    EXPECT_DOUBLE_EQ(RatioAt(shutter, 18), Exif(path, "ExposureTime"));

    const auto iso = Record(path, 0x4000000D);
    ASSERT_GE(iso.size(), 24u);
    EXPECT_EQ(Word<std::uint32_t>(iso, 8), Exif(path, "ISO"));

    const auto date = Record(path, 0x40000004);
    ASSERT_GE(date.size(), 36u);
    const std::string text = hlx::testjpeg::RunCommand("exiftool -s3 -DateTimeOriginal " + path);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%04u:%02u:%02u %02u:%02u:%02u\n", Word<std::uint32_t>(date, 8),
                  Word<std::uint32_t>(date, 12), Word<std::uint32_t>(date, 16), Word<std::uint32_t>(date, 20),
                  Word<std::uint32_t>(date, 24), Word<std::uint32_t>(date, 28));
    EXPECT_EQ(text, expected);

    const auto gps = Record(path, 0x40000039);
    ASSERT_EQ(gps.size(), 252u);
    EXPECT_EQ(Word<std::uint32_t>(gps, 46), 1u);
    EXPECT_EQ(Word<std::uint16_t>(gps, 50), 0u);  // north
    EXPECT_NEAR(Degrees(gps, 52), Exif(path, "GPSLatitude"), 1e-9);
    EXPECT_EQ(Word<std::uint16_t>(gps, 80), 1u);  // east
    EXPECT_NEAR(Degrees(gps, 82), Exif(path, "GPSLongitude"), 1e-9);
    EXPECT_EQ(Word<std::uint16_t>(gps, 110), 1u);  // above sea level
    EXPECT_NEAR(RatioAt(gps, 112), Exif(path, "GPSAltitude"), 1e-9);

    // A property the file has no source for, and one no rule names.
    EXPECT_TRUE(Record(path, 0x40000041).empty());
    EXPECT_TRUE(Record(path, 0x40000001).empty());
}

TEST_F(CoreRecords, MovieKeysWrittenByFfmpeg) {
    const std::string path = (dir_ / "clip.mp4").string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=5 -t 0.4 -c:v mpeg4 "
                           "-movflags use_metadata_tags -metadata com.apple.quicktime.author=Ann "
                           "-metadata com.apple.quicktime.location.ISO6709=+35.5000-139.2500+012.500/ " +
                           path)
                              .c_str()),
              0);
    const auto author = Record(path, 0x40000041);
    ASSERT_GE(author.size(), 16u);
    EXPECT_EQ(Word<std::uint16_t>(author, 8), u'A');
    EXPECT_EQ(Word<std::uint16_t>(author, 10), u'n');
    EXPECT_EQ(Word<std::uint16_t>(author, 12), u'n');

    const auto place = Record(path, 0x40000039);
    ASSERT_EQ(place.size(), 252u);
    EXPECT_EQ(Word<std::uint32_t>(place, 8), 0xFFFFFFFFu);  // no GPS version in a movie
    EXPECT_EQ(Word<std::uint16_t>(place, 12), 2u);
    EXPECT_EQ(Word<std::uint16_t>(place, 50), 0u);
    EXPECT_NEAR(Degrees(place, 52), 35.5, 1e-9);
    EXPECT_EQ(Word<std::uint16_t>(place, 80), 0u);  // west
    EXPECT_NEAR(Degrees(place, 82), 139.25, 1e-9);
    EXPECT_NEAR(RatioAt(place, 112), 12.5, 1e-9);
}

}  // namespace
