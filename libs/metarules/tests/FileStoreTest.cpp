// The core's store over a still it read, as the policy module sees it.
#include <gtest/gtest.h>

#include "outside/mxkcore/MxkFileStore.h"
#include "outside/mxkcore/MxkJpeg.h"
#include "outside/mxkcore/MxkObjects.h"
#include "outside/mxkcore/MxkPath.h"
#include "outside/mxkcore/MxkValueBuffer.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace {

namespace t = mxkplug;

TEST(MetaRulesFileStore, AnswersExifPathsInPluginTypes) {
    const std::vector<std::uint8_t> still = hlx::testjpeg::BuildCameraStill();
    hlx::mxk::MemorySource source(still.data(), still.size());
    MXKMetadataReader* reader = nullptr;
    ASSERT_EQ(hlx::mxk::OpenReader(source, &reader), 0);
    t::MetadataStore* store = nullptr;
    ASSERT_EQ(hlx::mxk::CreateFileStore(reader, &store), 0);
    reader->Release();

    EXPECT_EQ(store->GetFormat(), 0x0201u);
    EXPECT_EQ(store->GetModelCode(), hlx::testjpeg::FixtureCameraAt(0).modelCode);

    t::ValueBuffer* b = nullptr;
    ASSERT_EQ(store->CreateObject(&t::kStoreValueBufferClassId, &t::kValueBufferIid, reinterpret_cast<void**>(&b)), 0);
    std::uint32_t type = 0;
    // Make (text) and the maker-note model code.
    ASSERT_EQ(store->GetValue(u"$(IFD)/{ushort=0x010F}", b), 0);
    b->GetType(&type);
    EXPECT_EQ(type, 2u);
    const char16_t* text = nullptr;
    ASSERT_EQ(b->GetText(&text), 0);
    EXPECT_EQ(std::u16string(text), u"Tovin");
    ASSERT_EQ(store->GetValue(u"$(MAKERNOTE)/{ushort=0x0010}", b), 0);
    std::uint32_t code = 0;
    EXPECT_EQ(b->GetUInt32(&code), 0);
    EXPECT_EQ(code, hlx::testjpeg::FixtureCameraAt(0).modelCode);
    // X resolution (rational 72/1): denominator first.
    ASSERT_EQ(store->GetValue(u"$(IFD)/{ushort=0x011A}", b), 0);
    std::uint32_t w0 = 0, w1 = 0;
    ASSERT_EQ(b->GetRational(&w0, &w1), 0);
    EXPECT_EQ(w0, 1u);
    EXPECT_EQ(w1, 72u);
    // An element of the lens number list.
    ASSERT_EQ(store->GetValue(u"$(MAKERNOTE)/{ushort=0x4059}[2]", b), 0);
    EXPECT_EQ(b->GetUInt32(&code), 0);
    EXPECT_EQ(code, 7680000u);

    // Absent values and paths of other namespaces answer "no value", an index
    // past the list "past the end": both are stepped over by programs.
    EXPECT_EQ(store->GetValue(u"$(EXIF)/{ushort=0xFFFE}", b), t::kErrNoValue);
    EXPECT_EQ(store->GetValue(u"/ImageProp/Anything", b), t::kErrNoValue);
    EXPECT_EQ(store->GetValue(u"$(MAKERNOTE)/{ushort=0x4059}[99]", b), t::kErrIndexPastEnd);
    EXPECT_EQ(store->SetValue(u"$(IFD)/{ushort=0x010F}", b), kMXKErrUnsupported);
    b->Release();
    EXPECT_EQ(store->Release(), 0);
}

}  // namespace

namespace {

// Every spelling of the rule tables' Exif paths, and their near misses.
TEST(MetaRulesFileStore, PathGrammar) {
    struct Case {
        const char16_t* path;
        bool parsed;
        hlx::mxk::Dir dir;
        std::uint16_t tag;
        int index;  // -1 for none
    };
    using hlx::mxk::Dir;
    const Case cases[] = {
        {u"/$(EXIF)/{ushort=0xa430}", true, Dir::Exif, 0xA430, -1},
        {u"$(IFD)/{ushort=0x013b}", true, Dir::Ifd0, 0x013B, -1},
        {u"/$(MAKERNOTE)/{ushort=0x0001}[17]", true, Dir::MakerNote, 0x0001, 17},
        {u"/$(1stIFD)/{ushort=0x011a}", true, Dir::Ifd1, 0x011A, -1},
        {u"/$(EXIF)/interop/{ushort=0x1001}", true, Dir::Interop, 0x1001, -1},
        {u"/$(EXIF)/{uint=0xa002}", true, Dir::Exif, 0xA002, -1},
        {u"/$(IFD)/{uint=0x0100}", true, Dir::Ifd0, 0x0100, -1},
        {u"/$(GPS)/{ushort=0x0002}[2]", true, Dir::Gps, 0x0002, 2},
        {u"/$(MAKERNOTE)/{ushort=0x810}", true, Dir::MakerNote, 0x0810, -1},        // three digits
        {u"/$(MAKERNOTE)/{ushort=0x004026}", true, Dir::MakerNote, 0x4026, -1},     // six digits
        {u"/$(MAKERNOTE)/{ushort=0x000001}[0]", true, Dir::MakerNote, 0x0001, 0},
        {u"/$(EXIF)/{uint=0x10178}", false, Dir::Exif, 0, -1},                       // beyond a tag
        {u"/sof/{uint=0x10178}", false, Dir::Exif, 0, -1},
        {u"dht", false, Dir::Exif, 0, -1},
        {u"sos", false, Dir::Exif, 0, -1},
        {u"/ImageProp/DeCamera/{ushort=0x3004}/{ushort=0x080b}", false, Dir::Exif, 0, -1},
        {u"$(DECAMERA)/{ushort=0x3002}{ushort=0x1818}", false, Dir::Exif, 0, -1},
        {u"/$(EXIF)/{ushort=0xa430}[x]", false, Dir::Exif, 0, -1},
        {u"/$(EXIF)/{short=0xa430}", false, Dir::Exif, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        hlx::mxk::MetadataPath p;
        ASSERT_EQ(hlx::mxk::ParseMetadataPath(c.path, p), c.parsed);
        if (!c.parsed)
            continue;
        EXPECT_EQ(p.dir, c.dir);
        EXPECT_EQ(p.tag, c.tag);
        EXPECT_EQ(p.index ? int(*p.index) : -1, c.index);
    }
}

}  // namespace

namespace {

// Without the plug-in beside the core (this test program holds the core, and
// no policy module lies next to it) a property record is not found, while
// the core's own records stay as they were.
TEST(MetaRulesFileStore, PropertyRecordsWithoutThePlugin) {
    const std::vector<std::uint8_t> still = hlx::testjpeg::BuildCameraStill();
    hlx::mxk::MemorySource source(still.data(), still.size());
    MXKMetadataReader* reader = nullptr;
    ASSERT_EQ(hlx::mxk::OpenReader(source, &reader), 0);
    MXKValue* value = new hlx::mxk::ValueImpl();
    EXPECT_EQ(reader->GetRecord(0x40000001, value), kMXKErrNotFound);
    auto* impl = dynamic_cast<hlx::mxk::ReaderImpl*>(reader);
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(hlx::mxk::AnswerPolicyRecord(impl, 0x40000001, *static_cast<hlx::mxk::ValueImpl*>(value)),
              kMXKErrNotFound);
    EXPECT_EQ(reader->GetRecord(kMXKRecordMainImage, value), kMXKOk);
    EXPECT_EQ(value->GetRecordSize(), 16u);
    value->Release();
    reader->Release();
}

}  // namespace
