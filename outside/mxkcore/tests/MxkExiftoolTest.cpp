// Values read through the core agree with what Debian's exiftool reads from
// the same files (its -v3 listing of every directory and tag), for builder
// stills and for stills the core itself edited and wrote.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "outside/mxkcore/MxkObjects.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "platform/text/Text.h"
#include "tests/support/gtest/TestFolderName.h"

using namespace hlx::mxk;
namespace tj = hlx::testjpeg;
namespace fs = std::filesystem;

namespace {

struct ExiftoolTag {
    std::string dir;     // the core's container name
    unsigned tag = 0;
    std::string type;    // exiftool's format name (int16u, string, ...)
    unsigned count = 0;
    std::string value;   // as printed after "="
    std::vector<unsigned> firstBytes;  // the value's first bytes as dumped
};

using tj::HaveExiftool;
using tj::RunCommand;

std::size_t Pipes(const std::string& line, std::size_t upTo) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < upTo && i < line.size(); ++i)
        n += line[i] == '|';
    return n;
}

// Every tag of the directories the core answers, from `exiftool -v3`.
std::vector<ExiftoolTag> ListTags(const std::string& path) {
    static const std::map<std::string, std::string> kDirs = {
        {"IFD0", "$(IFD)"}, {"ExifIFD", "$(EXIF)"}, {"GPS", "$(GPS)"}, {"InteropIFD", "$(EXIF)/interop"},
        {"MakerNotes", "$(MAKERNOTE)"}, {"IFD1", "$(IFD1)"},
    };
    const std::regex header(R"(\+ \[(\w+) directory)");
    const std::regex named(R"(^[ |]*\d+\)\s+(\S+)(?: = (.*)| \(SubDirectory\) -->)$)");
    const std::regex tagLine(R"(- Tag 0x([0-9a-f]{4}) \(\d+ bytes, (\w+)\[(\d+)\]\):)");
    const std::regex dump(R"(^[ |]*[0-9a-f]{4}: ((?:[0-9a-f]{2} )+))");
    std::map<std::size_t, std::string> dirAt;
    std::vector<ExiftoolTag> tags;
    std::string lastValue;
    bool wantDump = false;
    std::istringstream in(RunCommand("exiftool -v3 '" + path + "' 2>/dev/null"));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, header)) {
            const std::size_t depth = Pipes(line, static_cast<std::size_t>(m.position(0)));
            dirAt[depth + 1] = kDirs.count(m[1]) ? kDirs.at(m[1]) : std::string();
            wantDump = false;
        } else if (std::regex_search(line, m, tagLine)) {
            const std::size_t depth = Pipes(line, static_cast<std::size_t>(m.position(0)));
            ExiftoolTag t;
            t.dir = dirAt[depth];
            t.tag = static_cast<unsigned>(std::stoul(m[1], nullptr, 16));
            t.type = m[2];
            t.count = static_cast<unsigned>(std::stoul(m[3]));
            t.value = lastValue;
            if (!t.dir.empty())
                tags.push_back(t);
            wantDump = !t.dir.empty();
        } else if (wantDump && std::regex_search(line, m, dump)) {
            std::istringstream hex(m[1].str());
            for (std::string b; hex >> b;)
                tags.back().firstBytes.push_back(static_cast<unsigned>(std::stoul(b, nullptr, 16)));
            wantDump = false;
        } else if (std::regex_search(line, m, named)) {
            lastValue = m[2].matched ? m[2].str() : std::string("SubDirectory");
        }
    }
    return tags;
}

std::vector<unsigned long long> Numbers(const std::string& text) {
    std::vector<unsigned long long> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        if (w == "[snip]")
            break;
        out.push_back(std::stoull(w));
    }
    return out;
}

class Exiftool : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveExiftool())
            GTEST_SKIP() << "exiftool is not installed";
        ASSERT_EQ(CreateCoreObject(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(factory_.out())), kMXKOk);
        dir_ = fs::temp_directory_path() / ("mxk_exiftool_" + std::to_string(::getpid()) + "_" +
                                            hlx::testsupport::CurrentTestFolderName());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Every tag exiftool lists reads through the core with the same type,
    // count and value. Returns the number of tags compared.
    std::size_t CompareAll(const std::string& path) {
        Ref<MXKMetadataReader> r;
        const std::u16string wide(path.begin(), path.end());
        EXPECT_EQ(factory_->OpenMetadataReader(wide.c_str(), nullptr, r.out()), kMXKOk);
        if (!r.get())
            return 0;
        const auto tags = ListTags(path);
        for (const auto& t : tags) {
            SCOPED_TRACE(t.dir + " " + std::to_string(t.tag) + " " + t.type);
            Ref<MXKValue> v;
            EXPECT_EQ(factory_->CreateValue(v.out()), kMXKOk);
            const std::u16string p = hlx::text::Utf8ToUtf16(t.dir) + hlx::text::Format(u"/{ushort=0x%04X}", t.tag);
            if (r->GetValue(p.c_str(), v.get()) != kMXKOk) {
                ADD_FAILURE() << "the core does not answer the tag";
                continue;
            }
            std::uint16_t type = 0;
            v->GetType(&type);
            if (t.type == "string") {
                const char16_t* text = nullptr;
                if (v->GetText(&text) != kMXKOk) {
                    ADD_FAILURE() << "not a text";
                    continue;
                }
                EXPECT_EQ(hlx::text::Utf16ToUtf8(text), t.value);
                continue;
            }
            const void* elements = nullptr;
            std::uint32_t count = 0, size = 0;
            if (v->GetElements(&elements, &count, &size) != kMXKOk) {
                ADD_FAILURE() << "no elements";
                continue;
            }
            EXPECT_EQ(count, t.count);
            const auto* bytes = static_cast<const std::uint8_t*>(elements);
            if (t.type == "int16u" || t.type == "int32u") {
                EXPECT_EQ(type, static_cast<std::uint16_t>((t.type == "int16u" ? kMXKTypeU16 : kMXKTypeU32) |
                                                           (t.count == 1 ? 0 : kMXKTypeArray)));
                if (t.value.find("SubDirectory") != std::string::npos)
                    continue;  // a link: exiftool prints no number
                const auto shown = Numbers(t.value);
                for (std::size_t i = 0; i < shown.size() && i < count; ++i) {
                    unsigned long long got = 0;
                    std::memcpy(&got, bytes + i * size, size);
                    EXPECT_EQ(got, shown[i]) << "element " << i;
                }
            } else if (t.type == "undef" || t.type == "int8u") {
                EXPECT_EQ(type, kMXKTypeByteArray);
                for (std::size_t i = 0; i < t.firstBytes.size() && i < count; ++i)
                    EXPECT_EQ(bytes[i], t.firstBytes[i]) << "byte " << i;
            } else if (t.type == "rational64u") {
                EXPECT_EQ(type & ~kMXKTypeArray, kMXKTypeURational);
            } else if (t.type == "rational64s") {
                EXPECT_EQ(type & ~kMXKTypeArray, kMXKTypeSRational);
            } else {
                ADD_FAILURE() << "type the fixtures do not use: " << t.type;
            }
        }
        return tags.size();
    }

    Ref<MXKFactory> factory_;
    fs::path dir_;
};

}  // namespace

class ExiftoolStills : public Exiftool, public ::testing::WithParamInterface<bool> {};

TEST_P(ExiftoolStills, BuilderStillsReadAlike) {
    tj::CameraStillOptions o;
    o.bigEndian = GetParam();
    o.colorSpace = 0xFFFF;
    o.interopIndex = "R03";
    const auto path = (dir_ / "still.jpg").string();
    ASSERT_TRUE(tj::WriteFile(path, tj::BuildCameraStill(o)));
    // IFD0, Exif, interoperability, maker note, GPS and thumbnail tags.
    EXPECT_GE(CompareAll(path), 40u);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ExiftoolStills, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "BigEndian" : "LittleEndian"); });

TEST_F(Exiftool, StillsTheCoreWroteReadAlike) {
    // Encode a new image, carry a builder still's metadata over without its
    // lens block, add a software text and a profile, as a save does.
    const auto sourcePath = (dir_ / "source.jpg").string();
    ASSERT_TRUE(tj::WriteFile(sourcePath, tj::BuildCameraStill()));
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    Ref<MXKStream> pixels, thumb, out;
    ASSERT_EQ(factory_->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(pixels.out())), kMXKOk);
    ASSERT_EQ(factory_->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(thumb.out())), kMXKOk);
    const auto px = tj::PatternPixels(240, 120);
    const auto tpx = tj::PatternPixels(160, 80);
    ASSERT_EQ(WriteAll(pixels.get(), px.data(), px.size()), kMXKOk);
    ASSERT_EQ(WriteAll(thumb.get(), tpx.data(), tpx.size()), kMXKOk);
    const auto outPath = (dir_ / "saved.jpg").string();
    const std::u16string outWide(outPath.begin(), outPath.end());
    ASSERT_EQ(factory_->CreateFileStream(outWide.c_str(), kMXKFileStreamClassId, out.out()), kMXKOk);
    ASSERT_EQ(codec->Encode(pixels.get(), {240, 120}, kMXKPixelFormatRGB24, thumb.get(), {160, 80}, kMXKPixelFormatRGB24,
                            kMXKEncodeExifThumbnail420, 80, out.get(), 0, 0),
              kMXKOk);
    Ref<MXKMetadataWriter> w;
    ASSERT_EQ(factory_->OpenMetadataWriter(out.get(), nullptr, w.out()), kMXKOk);
    Ref<MXKMetadataReader> source;
    const std::u16string sourceWide(sourcePath.begin(), sourcePath.end());
    ASSERT_EQ(factory_->OpenMetadataReader(sourceWide.c_str(), nullptr, source.out()), kMXKOk);
    ASSERT_EQ(w->CopyFrom(source.get(), 0, kMXKCopyKeepThumbnail), kMXKOk);
    EXPECT_EQ(w->RemoveValue(u"$(MAKERNOTE)/{ushort=0x4033}"), kMXKOk);
    Ref<MXKValue> text;
    ASSERT_EQ(factory_->CreateValue(text.out()), kMXKOk);
    ASSERT_EQ(text->SetText(u"Halvista 1.0"), kMXKOk);
    EXPECT_EQ(w->SetValue(u"/$(IFD)/{ushort=0x0131}", text.get()), kMXKOk);
    Ref<MXKValue> icc;
    ASSERT_EQ(factory_->CreateRecordValue(icc.out()), kMXKOk);
    // A minimal profile: header (size, "acsp" at 36), one copyright tag.
    std::vector<std::uint8_t> profile(160, 0);
    profile[3] = 160;
    std::memcpy(profile.data() + 12, "mntrRGB XYZ ", 12);
    std::memcpy(profile.data() + 36, "acsp", 4);
    profile[131] = 1;  // tag count
    std::memcpy(profile.data() + 132, "cprt", 4);
    profile[139] = 144;  // offset
    profile[143] = 16;   // size
    std::memcpy(profile.data() + 144, "text\0\0\0\0Fixture", 15);
    ASSERT_EQ(icc->SetRecordBytes(profile.data(), profile.size()), kMXKOk);
    EXPECT_EQ(w->SetRecord(kMXKRecordIccProfile, icc.get()), kMXKOk);
    ASSERT_EQ(w->Commit(0, 0), kMXKOk);
    w.reset();
    out.reset();

    EXPECT_GE(CompareAll(outPath), 40u);
    const std::string listing = RunCommand("exiftool -s -G1 -u '" + outPath + "'");
    auto has = [&listing](const std::string& group, const std::string& name, const std::string& value) {
        return std::regex_search(listing, std::regex("\\[" + group + "\\]\\s+" + name + "\\s+: " + value));
    };
    EXPECT_TRUE(has("IFD0", "Software", "Halvista 1\\.0")) << listing;
    EXPECT_TRUE(has("IFD0", "Make", "Tovin"));
    EXPECT_TRUE(has("File", "ImageWidth", "240"));
    EXPECT_TRUE(has("IFD1", "ThumbnailImage", ".*"));
    EXPECT_NE(listing.find("[ICC_Profile]"), std::string::npos);
    EXPECT_EQ(listing.find("Unknown_0x4033"), std::string::npos);  // the lens block stayed behind
    EXPECT_NE(listing.find("Unknown_0x4059"), std::string::npos);
    EXPECT_EQ(listing.find("Warning"), std::string::npos) << listing;
    // The thumbnail exiftool extracts is the 160 x 80 image.
    const std::string thumbInfo = RunCommand("exiftool -b -ThumbnailImage '" + outPath + "' | exiftool -s -ImageSize -");
    EXPECT_NE(thumbInfo.find("160x80"), std::string::npos) << thumbInfo;
}
