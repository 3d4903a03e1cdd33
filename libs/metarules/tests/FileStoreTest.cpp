// The core's store over a still it read, as the policy module sees it.
#include <gtest/gtest.h>

#include "outside/mxkcore/MxkFileStore.h"
#include "outside/mxkcore/MxkJpeg.h"
#include "outside/mxkcore/MxkObjects.h"
#include "outside/mxkcore/MxkPath.h"
#include "outside/mxkcore/MxkValueBuffer.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace {
namespace file_store_test {

namespace t = mxkplug;

// Follows a store from a still in memory through reads of text, integers, rationals and list
// elements, then checks the answers for what is absent and for a write. One value buffer serves
// all the reads, so each value is taken out before the next GetValue fills the buffer again.
TEST(MetaRulesFileStore, AnswersExifPathsInPluginTypes) {
    const std::vector<std::uint8_t> still = hlx::testjpeg::BuildCameraStill();
    // The bytes and the source are declared before the reader and the store, so they outlive both.
    hlx::mxk::MemorySource source(still.data(), still.size());
    MXKMetadataReader* reader = nullptr;
    ASSERT_EQ(hlx::mxk::OpenReader(source, &reader), 0);
    t::MetadataStore* store = nullptr;
    ASSERT_EQ(hlx::mxk::CreateFileStore(reader, &store), 0);
    // The reader is given up as soon as the store exists. The reads below still work, so the store
    // does not depend on the caller's reference.
    reader->Release();

    EXPECT_EQ(store->GetFormat(), 0x0201u);
    // The still is built with default options, which stand for the first fixture camera. The same
    // code is read again below through the maker-note path, and the two answers must agree.
    EXPECT_EQ(store->GetModelCode(), hlx::testjpeg::FixtureCameraAt(0).modelCode);

    t::ValueBuffer* b = nullptr;
    // The buffer comes from the store itself, asked for by class and interface identifier, and
    // belongs to the caller until the Release at the end.
    ASSERT_EQ(store->CreateObject(&t::kStoreValueBufferClassId, &t::kValueBufferIid, reinterpret_cast<void**>(&b)), 0);
    std::uint32_t type = 0;
    // Make (text) and the maker-note model code.
    ASSERT_EQ(store->GetValue(u"$(IFD)/{ushort=0x010F}", b), 0);
    b->GetType(&type);
    EXPECT_EQ(type, 2u);
    const char16_t* text = nullptr;
    ASSERT_EQ(b->GetText(&text), 0);
    // Copied into a string for the comparison before the buffer is used again.
    EXPECT_EQ(std::u16string(text), u"Tovin");
    ASSERT_EQ(store->GetValue(u"$(MAKERNOTE)/{ushort=0x0010}", b), 0);
    std::uint32_t code = 0;
    EXPECT_EQ(b->GetUInt32(&code), 0);
    EXPECT_EQ(code, hlx::testjpeg::FixtureCameraAt(0).modelCode);
    // X resolution (rational 72/1): denominator first.
    ASSERT_EQ(store->GetValue(u"$(IFD)/{ushort=0x011A}", b), 0);
    std::uint32_t w0 = 0, w1 = 0;
    // The rational is handed over as two words and not divided, so the test can see their order:
    // 72/1 arrives as 1, then 72.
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
    // The store is read-only: even a tag that GetValue answered above is refused.
    EXPECT_EQ(store->SetValue(u"$(IFD)/{ushort=0x010F}", b), kMXKErrUnsupported);
    b->Release();
    // A result of 0 shows that the test held the last reference, so neither the buffer nor the
    // reader left one on the store.
    EXPECT_EQ(store->Release(), 0);
}

}  // namespace file_store_test
}  // namespace

namespace {
namespace file_store_test {

// Every spelling of the rule tables' paths, and their near misses: the
// namespace, then what the store looks up there.
TEST(MetaRulesFileStore, PathGrammar) {
    using hlx::mxk::Dir;
    using hlx::mxk::PathSegment;
    using Space = hlx::mxk::StorePath::Space;
    // Shorthand for the two kinds of segment: a number in braces, or a plain name. The part that
    // does not apply is 0 or empty, so that whole segments can be compared with ==.
    auto key = [](std::uint32_t v) { return PathSegment{true, v, u""}; };
    auto name = [](const char16_t* n) { return PathSegment{false, 0, n}; };
    // One row of the table. A row that must not parse holds filler after the parsed flag, because
    // the loop leaves it before those fields are compared.
    struct Case {
        const char16_t* path;
        bool parsed;
        Space space;
        Dir dir;                            // Exif
        std::uint32_t tag;                  // Exif
        std::u16string part;                // JpegPart, Movie
        std::vector<PathSegment> segments;  // PropertyTree, Camera, "/sof"
        // Uses -1 because 0 is a possible index and must differ from a path without one.
        int index;                          // -1 for none
    };
    // The leading slash is optional, hex digits may have either case, and the value counts, not
    // the number of digits: 0x0000000000001 is tag 1. A TIFF tag must fit 16 bits, so 0x10178
    // fails under $(EXIF) but is a legal key under /sof. Keys in the property tree may take 32
    // bits, so 0x100000000 fails. There two keys may follow each other without a slash, but a name
    // needs one before the next key. A movie path is kept whole apart from the leading slash, even
    // with a slash at its end.
    const Case cases[] = {
        {u"/$(EXIF)/{ushort=0xa430}", true, Space::Exif, Dir::Exif, 0xA430, u"", {}, -1},
        {u"$(IFD)/{ushort=0x013b}", true, Space::Exif, Dir::Ifd0, 0x013B, u"", {}, -1},
        {u"/$(MAKERNOTE)/{ushort=0x0001}[17]", true, Space::Exif, Dir::MakerNote, 0x0001, u"", {}, 17},
        {u"/$(1stIFD)/{ushort=0x011a}", true, Space::Exif, Dir::Ifd1, 0x011A, u"", {}, -1},
        {u"/$(EXIF)/interop/{ushort=0x1001}", true, Space::Exif, Dir::Interop, 0x1001, u"", {}, -1},
        {u"/$(EXIF)/{uint=0xa002}", true, Space::Exif, Dir::Exif, 0xA002, u"", {}, -1},
        {u"/$(IFD)/{uint=0x0100}", true, Space::Exif, Dir::Ifd0, 0x0100, u"", {}, -1},
        {u"/$(GPS)/{ushort=0x001D}", true, Space::Exif, Dir::Gps, 0x001D, u"", {}, -1},
        {u"/$(GPS)/{ushort=0x0002}[2]", true, Space::Exif, Dir::Gps, 0x0002, u"", {}, 2},
        {u"/$(MAKERNOTE)/{ushort=0x001}[59]", true, Space::Exif, Dir::MakerNote, 0x0001, u"", {}, 59},  // three digits
        {u"/$(MAKERNOTE)/{ushort=0x810}", true, Space::Exif, Dir::MakerNote, 0x0810, u"", {}, -1},
        {u"/$(MAKERNOTE)/{ushort=0x004026}[4]", true, Space::Exif, Dir::MakerNote, 0x4026, u"", {}, 4},  // six digits
        {u"/$(MAKERNOTE)/{ushort=0x000001}[3]", true, Space::Exif, Dir::MakerNote, 0x0001, u"", {}, 3},
        {u"/$(MAKERNOTE)/{ushort=0x0000000000001}", true, Space::Exif, Dir::MakerNote, 0x0001, u"", {}, -1},
        {u"/ifd/{uint=0x0101}", true, Space::Exif, Dir::Ifd0, 0x0101, u"", {}, -1},
        {u"/[0]ifd/{ushort=0x8773}", true, Space::Exif, Dir::Ifd0, 0x8773, u"", {}, -1},
        {u"/app2/icc", true, Space::JpegPart, Dir::Ifd0, 0, u"app2/icc", {}, -1},
        {u"/dqt", true, Space::JpegPart, Dir::Ifd0, 0, u"dqt", {}, -1},
        {u"/sof", true, Space::JpegPart, Dir::Ifd0, 0, u"sof", {}, -1},
        {u"dht", true, Space::JpegPart, Dir::Ifd0, 0, u"dht", {}, -1},
        {u"sos", true, Space::JpegPart, Dir::Ifd0, 0, u"sos", {}, -1},
        {u"/sof/{uint=0x10178}", true, Space::JpegPart, Dir::Ifd0, 0, u"sof", {key(0x10178)}, -1},
        {u"/sof/{uint=0x10179}", true, Space::JpegPart, Dir::Ifd0, 0, u"sof", {key(0x10179)}, -1},
        {u"/ftyp", true, Space::Movie, Dir::Ifd0, 0, u"ftyp", {}, -1},
        {u"/moov/udta/auth/Author/", true, Space::Movie, Dir::Ifd0, 0, u"moov/udta/auth/Author/", {}, -1},
        {u"/moov/meta/ilst['key:com.apple.quicktime.author']", true, Space::Movie, Dir::Ifd0, 0,
         u"moov/meta/ilst['key:com.apple.quicktime.author']", {}, -1},
        {u"/moov/uuid/QZOP/QZLG/LogGammaFlag", true, Space::Movie, Dir::Ifd0, 0, u"moov/uuid/QZOP/QZLG/LogGammaFlag", {}, -1},
        {u"/ImageProp/DeCamera/{ushort=0x3004}/{ushort=0x080b}", true, Space::PropertyTree, Dir::Ifd0, 0, u"",
         {name(u"DeCamera"), key(0x3004), key(0x080B)}, -1},
        {u"/ImageProp/{ushort=0x3002}{ushort=0x1818}", true, Space::PropertyTree, Dir::Ifd0, 0, u"",
         {key(0x3002), key(0x1818)}, -1},
        {u"/ImageProp/{ushort=0x3002}/{ushort=0x1010}", true, Space::PropertyTree, Dir::Ifd0, 0, u"",
         {key(0x3002), key(0x1010)}, -1},
        {u"/ImageProp/DeTovinPrivate/{ushort=0x102d}[17]", true, Space::PropertyTree, Dir::Ifd0, 0, u"",
         {name(u"DeTovinPrivate"), key(0x102D)}, 17},
        {u"/ImageProp/DeCamera/{uint=0x0810}", true, Space::PropertyTree, Dir::Ifd0, 0, u"",
         {name(u"DeCamera"), key(0x0810)}, -1},
        {u"/$(DECAMERA)/{ushort=0x810}", true, Space::Camera, Dir::Ifd0, 0, u"", {key(0x0810)}, -1},
        // Near misses.
        {u"/$(EXIF)/{uint=0x10178}", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},  // beyond a tag
        {u"/$(EXIF)/{ushort=0xa430}[x]", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},
        {u"/$(EXIF)/{short=0xa430}", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},
        {u"/$(EXIF)/{ushort=0x}", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},
        {u"/$(EXIF)/{ushort=0x10000}", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},
        {u"/ImageProp/{uint=0x100000000}", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},
        {u"/ImageProp/DeCamera{ushort=0x1}", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},
        {u"/ImageProp/{ushort=0x1}[1]/x", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},
        {u"/sof/height", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},
        {u"/dqtx", false, Space::Exif, Dir::Exif, 0, u"", {}, -1},
    };
    for (const Case& c : cases) {
        // Names the row when a check fails. The path is narrowed one unit at a time, which is
        // enough for ASCII; the length call finds the end of the 16-bit text.
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        hlx::mxk::StorePath p;
        // A row that parses when it should not, or the reverse, ends the whole test, since the
        // result would mean nothing to the checks below.
        ASSERT_EQ(hlx::mxk::ParseStorePath(c.path, p), c.parsed);
        if (!c.parsed)
            continue;
        EXPECT_EQ(p.space, c.space);
        // An Exif path has its directory, tag and index in p.exif. The other namespaces use the
        // part, the segments and the index of the path itself, so the two groups are compared
        // separately.
        if (c.space == Space::Exif) {
            EXPECT_EQ(p.exif.dir, c.dir);
            EXPECT_EQ(p.exif.tag, c.tag);
            EXPECT_EQ(p.exif.index ? int(*p.exif.index) : -1, c.index);
            continue;
        }
        EXPECT_EQ(p.part, c.part);
        // Compares number, order and content of the segments, so a lost or additional segment
        // shows as well.
        EXPECT_EQ(p.segments, c.segments);
        EXPECT_EQ(p.index ? int(*p.index) : -1, c.index);
    }
}

}  // namespace file_store_test
}  // namespace

namespace {
namespace file_store_test {

// Without the plug-in beside the core (this test program holds the core, and
// no policy module lies next to it) a property record is not found, while
// the core's own records stay as they were.
TEST(MetaRulesFileStore, PropertyRecordsWithoutThePlugin) {
    const std::vector<std::uint8_t> still = hlx::testjpeg::BuildCameraStill();
    hlx::mxk::MemorySource source(still.data(), still.size());
    MXKMetadataReader* reader = nullptr;
    ASSERT_EQ(hlx::mxk::OpenReader(source, &reader), 0);
    // Made directly from its class, which is possible because the core is linked into this
    // program. It is given back with Release, like a value from the factory.
    MXKValue* value = new hlx::mxk::ValueImpl();
    EXPECT_EQ(reader->GetRecord(0x40000001, value), kMXKErrNotFound);
    // AnswerPolicyRecord takes the implementation class, so the interface pointer is cast down.
    // The cast adds no reference: impl and reader are one object, released once at the end.
    auto* impl = dynamic_cast<hlx::mxk::ReaderImpl*>(reader);
    ASSERT_NE(impl, nullptr);
    // Asked for directly, the policy answer gives the same error as GetRecord did, so the missing
    // module is reported as a record that is not there and not as some other failure.
    EXPECT_EQ(hlx::mxk::AnswerPolicyRecord(impl, 0x40000001, *static_cast<hlx::mxk::ValueImpl*>(value)),
              kMXKErrNotFound);
    // The same value is used after two failed requests, and it must still take a record.
    EXPECT_EQ(reader->GetRecord(kMXKRecordMainImage, value), kMXKOk);
    EXPECT_EQ(value->GetRecordSize(), 16u);
    value->Release();
    reader->Release();
}

}  // namespace file_store_test
}  // namespace
