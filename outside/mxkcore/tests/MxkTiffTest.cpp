// TIFF reading and writing, and metadata paths, of the core.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "outside/mxkcore/MxkPath.h"
#include "outside/mxkcore/MxkTiff.h"
#include "tests/support/gtest/CaseName.h"
#include "tests/support/jpeg/JpegBuilder.h"

using namespace hlx::mxk;
using hlx::testjpeg::ExifBuilder;
using hlx::testjpeg::Ifd;

namespace {

// The tests feed TIFF streams, built by ExifBuilder or byte by byte, to ParseTiff and look at the
// directories of the resulting ExifModel; some write the model with SerializeTiff and parse it
// again to show that nothing was lost. Hand-made streams come from LeHeader, Entry and OneIfd,
// which can describe offsets, counts and links that no sound file has. A separate table checks how
// metadata path texts split into directory, tag and index. Entry values are read by U16Of and
// U32Of with memcpy in host order, so the caller must know that element i exists.
std::uint16_t U16Of(const TiffEntry& e, std::size_t i = 0) {
    std::uint16_t v;
    std::memcpy(&v, e.data.data() + 2 * i, 2);
    return v;
}

// The index counts 4-byte units, not values: a rational takes two, so the third rational of a list
// is at 4 (numerator) and 5 (denominator).
std::uint32_t U32Of(const TiffEntry& e, std::size_t i = 0) {
    std::uint32_t v;
    std::memcpy(&v, e.data.data() + 4 * i, 4);
    return v;
}

// Fills six directories and a thumbnail, with values small enough to sit inside an entry (one
// short) and too large for it (320 bytes). ExpectSmallModel checks these same numbers, so change
// the two together.
ExifBuilder SmallExif(bool big) {
    ExifBuilder b(big);
    b.Ascii(Ifd::Ifd0, 0x010F, "Tovin")
        .Shorts(Ifd::Ifd0, 0x0112, {1})
        .Longs(Ifd::Exif, 0xA002, {6000})
        .Shorts(Ifd::Exif, 0xA001, {1})
        .Rationals(Ifd::Gps, 0x0002, {{35, 1}, {39, 1}, {3125, 100}})
        .Ascii(Ifd::Interop, 0x0001, "R98")
        .Shorts(Ifd::MakerNote, 0x0001, {10, 20, 30})
        .Longs(Ifd::MakerNote, 0x4059, {0, 0, 7680000, 4320000, 15, 25})
        .Undefined(Ifd::MakerNote, 0x4033, std::vector<std::uint8_t>(320, 0x5A))
        .Thumbnail({0xFF, 0xD8, 0xFF, 0xD9});
    return b;
}

// Used on the first parse and again after rewriting, so both models must pass the same checks. A
// failed ASSERT leaves only this function; the calling test goes on.
void ExpectSmallModel(const ExifModel& m) {
    ASSERT_NE(m.Get(Dir::Ifd0), nullptr);
    const TiffEntry* make = m.Get(Dir::Ifd0)->Find(0x010F);
    ASSERT_NE(make, nullptr);
    // Reading the data as a C string relies on the terminating zero being part of the stored
    // value.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(make->data.data())), "Tovin");
    EXPECT_EQ(U16Of(*m.Get(Dir::Ifd0)->Find(0x0112)), 1);
    ASSERT_NE(m.Get(Dir::Exif), nullptr);
    EXPECT_EQ(U32Of(*m.Get(Dir::Exif)->Find(0xA002)), 6000u);
    ASSERT_NE(m.Get(Dir::Gps), nullptr);
    const TiffEntry* lat = m.Get(Dir::Gps)->Find(0x0002);
    ASSERT_NE(lat, nullptr);
    EXPECT_EQ(lat->count, 3u);
    EXPECT_EQ(U32Of(*lat, 4), 3125u);
    EXPECT_EQ(U32Of(*lat, 5), 100u);
    ASSERT_NE(m.Get(Dir::Interop), nullptr);
    ASSERT_NE(m.Get(Dir::MakerNote), nullptr);
    const TiffEntry* list = m.Get(Dir::MakerNote)->Find(0x4059);
    ASSERT_NE(list, nullptr);
    // The same number is expected for both stream byte orders, which holds only if the parser
    // stores values in host order.
    EXPECT_EQ(U32Of(*list, 2), 7680000u);
    EXPECT_EQ(U16Of(*m.Get(Dir::MakerNote)->Find(0x0001), 2), 30);
    EXPECT_EQ(m.Get(Dir::MakerNote)->Find(0x4033)->data, std::vector<std::uint8_t>(320, 0x5A));
    EXPECT_EQ(m.thumbnail, (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
}

}  // namespace

// The parameter is true for a big-endian stream and false for a little-endian one.
class TiffByteOrder : public ::testing::TestWithParam<bool> {};

TEST_P(TiffByteOrder, ReadsEveryDirectoryAndWritesItBackUnchanged) {
    const auto tiff = SmallExif(GetParam()).Tiff();
    ExifModel m;
    ASSERT_TRUE(ParseTiff(tiff.data(), tiff.size(), m));
    EXPECT_EQ(m.bigEndian, GetParam());
    ExpectSmallModel(m);

    std::vector<std::uint8_t> written;
    ASSERT_TRUE(SerializeTiff(m, 65000, written));
    ExifModel again;
    ASSERT_TRUE(ParseTiff(written.data(), written.size(), again));
    ExpectSmallModel(again);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, TiffByteOrder, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "BigEndian" : "LittleEndian"); });

TEST(TiffWrite, RefusesAResultBeyondTheLimit) {
    ExifModel m;
    // The value alone is 2000 bytes, so it cannot fit in 1000, while 4000 leaves ample room for
    // the header and directory.
    m.Ensure(Dir::Ifd0).Set(TiffEntry{0x010E, kTiffAscii, 2000, std::vector<std::uint8_t>(2000, 'a')});
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(SerializeTiff(m, 1000, out));
    EXPECT_TRUE(SerializeTiff(m, 4000, out));
}

// Hostile TIFF streams: each must be refused or read without touching bytes
// outside the stream.
struct HostileCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    // The expected result of ParseTiff. True means only that the header and first directory were
    // usable; a bad entry or link inside may still be left out.
    bool parses;
};

// The 8-byte little-endian header: byte order mark, 42, then the offset of the first directory,
// low byte first. An offset of 8 puts the directory right behind it.
std::vector<std::uint8_t> LeHeader(std::uint32_t ifd0) {
    return {'I', 'I', 42, 0, static_cast<std::uint8_t>(ifd0), static_cast<std::uint8_t>(ifd0 >> 8),
            static_cast<std::uint8_t>(ifd0 >> 16), static_cast<std::uint8_t>(ifd0 >> 24)};
}

// One little-endian IFD at 8 with the given 12-byte entries, next link 0.
std::vector<std::uint8_t> OneIfd(const std::vector<std::vector<std::uint8_t>>& entries, std::uint32_t next = 0) {
    // The result is 8 + 2 + 12 * n + 4 bytes long, so with one entry the stream ends at 26, the
    // first offset behind the directory. Only the low byte of the entry count is written, which is
    // right up to 255 entries; a caller with more must set bytes 8 and 9 itself.
    auto b = LeHeader(8);
    b.push_back(static_cast<std::uint8_t>(entries.size()));
    b.push_back(0);
    for (const auto& e : entries)
        b.insert(b.end(), e.begin(), e.end());
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(next >> (8 * i)));
    return b;
}

// The value always fills four bytes, low byte first, so a single short also lands correctly in the
// first two of them: 6 becomes 6, 0, 0, 0. For values over four bytes, pass their offset instead.
std::vector<std::uint8_t> Entry(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    std::vector<std::uint8_t> e = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8),
                                   static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(type >> 8)};
    for (int i = 0; i < 4; ++i) e.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (int i = 0; i < 4; ++i) e.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return e;
}

class TiffHostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(TiffHostile, IsRefusedOrReadWithinBounds) {
    const auto& c = GetParam();
    // A copy of exactly the stream's size, so that the sanitizers see any
    // read beyond it.
    std::vector<std::uint8_t> bytes = c.bytes;
    ExifModel m;
    EXPECT_EQ(ParseTiff(bytes.data(), bytes.size(), m), c.parses) << c.name;
}

// The first six cases spoil the header or the first directory and are refused. The other six have
// a sound directory with one bad entry or link, and still parse. In the wrapping case, 0x40000001
// values of 4 bytes make 0x100000004, which 32-bit arithmetic would cut to 4. The last case links
// to 26, exactly the stream's length, where nothing can be read.
INSTANTIATE_TEST_SUITE_P(
    Cases, TiffHostile,
    ::testing::Values(
        HostileCase{"empty", {}, false},
        HostileCase{"short header", {'I', 'I', 42, 0}, false},
        HostileCase{"unknown byte order", {'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        HostileCase{"wrong magic", {'I', 'I', 43, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        HostileCase{"IFD0 past the end", LeHeader(0xFFFFFFF0), false},
        HostileCase{"entry count past the end", [] { auto b = LeHeader(8); b.insert(b.end(), {0xFF, 0xFF, 0, 0}); return b; }(), false},
        HostileCase{"value offset past the end", OneIfd({Entry(0x010F, 2, 100, 0xFFFFFF00)}), true},
        HostileCase{"count times size wraps 32 bits", OneIfd({Entry(0x0111, 4, 0x40000001, 26)}), true},
        HostileCase{"Exif pointer back at IFD0", OneIfd({Entry(0x8769, 4, 1, 8)}), true},
        HostileCase{"next IFD is IFD0 itself", OneIfd({Entry(0x0112, 3, 1, 1)}, 8), true},
        HostileCase{"unknown type", OneIfd({Entry(0x0112, 99, 1, 1)}), true},
        HostileCase{"thumbnail past the end", OneIfd({Entry(0x0112, 3, 1, 1)}, 26), true}),
    [](const auto& info) {
        std::string n = info.param.name;
        // Test names may hold only letters, digits and underscores, so the spaces of the case
        // names are replaced. The cast is needed because isalnum is undefined for negative values.
        for (auto& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(TiffHostile, LoopsAndBadValuesLeaveTheirTagsOut) {
    // Puts several faults beside one good entry: a value far outside the stream, and an Exif
    // pointer and a next link that both lead back to the first directory at 8.
    auto bytes = OneIfd({Entry(0x010F, 2, 100, 0xFFFFFF00), Entry(0x0112, 3, 1, 6), Entry(0x8769, 4, 1, 8)}, 8);
    ExifModel m;
    ASSERT_TRUE(ParseTiff(bytes.data(), bytes.size(), m));
    EXPECT_EQ(m.Get(Dir::Ifd0)->Find(0x010F), nullptr);
    ASSERT_NE(m.Get(Dir::Ifd0)->Find(0x0112), nullptr);
    EXPECT_EQ(U16Of(*m.Get(Dir::Ifd0)->Find(0x0112)), 6);
    // A link that loops back must leave no directory at all, not an empty one or a second copy of
    // the first.
    EXPECT_EQ(m.Get(Dir::Exif), nullptr);
    EXPECT_EQ(m.Get(Dir::Ifd1), nullptr);
}

TEST(TiffMakerNote, ANoteThatIsNoDirectoryStaysRawBytes) {
    ExifBuilder b;
    // Taken as an entry count, the first two bytes would announce over 20,000 entries in either
    // byte order, far more than 15 bytes can hold.
    b.Undefined(Ifd::Exif, 0x927C, {'O', 't', 'h', 'e', 'r', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    const auto tiff = b.Tiff();
    ExifModel m;
    ASSERT_TRUE(ParseTiff(tiff.data(), tiff.size(), m));
    EXPECT_EQ(m.Get(Dir::MakerNote), nullptr);
    ASSERT_NE(m.Get(Dir::Exif)->Find(0x927C), nullptr);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(SerializeTiff(m, 65000, out));
    ExifModel again;
    ASSERT_TRUE(ParseTiff(out.data(), out.size(), again));
    // The bytes must also survive writing, still under the tag in the Exif directory.
    EXPECT_EQ(again.Get(Dir::Exif)->Find(0x927C)->data, m.Get(Dir::Exif)->Find(0x927C)->data);
}

// ---- Metadata paths ----

struct PathCase {
    const char16_t* text;
    bool ok;
    // This and the next two fields are compared only when ok is true; refused cases carry fillers.
    Dir dir;
    std::uint16_t tag;
    // Empty when the path has no brackets, which is different from an index of 0.
    std::optional<std::uint32_t> index;
};

class MetadataPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(MetadataPaths, Parse) {
    const auto& c = GetParam();
    MetadataPath p;
    ASSERT_EQ(ParseMetadataPath(c.text, p), c.ok);
    if (!c.ok)
        return;
    EXPECT_EQ(p.dir, c.dir);
    EXPECT_EQ(p.tag, c.tag);
    EXPECT_EQ(p.index, c.index);
}

// The accepted cases show that the leading slash is optional, letter case does not matter, and the
// tag may have any number of hex digits while its value fits 16 bits: 0x004026 passes, 0x10000
// does not. The index is decimal and must fit 32 bits. Anything after the closing bracket or brace
// refuses the path.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetadataPaths,
    ::testing::Values(PathCase{u"$(IFD)/{ushort=0x0110}", true, Dir::Ifd0, 0x0110, std::nullopt},
                      PathCase{u"/$(IFD)/{ushort=0x0131}", true, Dir::Ifd0, 0x0131, std::nullopt},
                      PathCase{u"$(EXIF)/{ushort=0x927C}", true, Dir::Exif, 0x927C, std::nullopt},
                      PathCase{u"$(MAKERNOTE)/{ushort=0x4059}[5]", true, Dir::MakerNote, 0x4059, 5u},
                      PathCase{u"/$(MAKERNOTE)/{ushort=0x4060}[1]", true, Dir::MakerNote, 0x4060, 1u},
                      PathCase{u"$(MAKERNOTE)/{ushort=0x001}[59]", true, Dir::MakerNote, 0x0001, 59u},
                      PathCase{u"$(MAKERNOTE)/{ushort=0x004026}[4]", true, Dir::MakerNote, 0x4026, 4u},
                      PathCase{u"$(EXIF)/interop/{ushort=0x1001}", true, Dir::Interop, 0x1001, std::nullopt},
                      PathCase{u"$(GPS)/{ushort=0x001D}", true, Dir::Gps, 0x001D, std::nullopt},
                      PathCase{u"$(IFD1)/{ushort=0x0201}", true, Dir::Ifd1, 0x0201, std::nullopt},
                      PathCase{u"$(ifd)/{USHORT=0xa001}", true, Dir::Ifd0, 0xA001, std::nullopt},
                      PathCase{u"", false, Dir::Ifd0, 0, std::nullopt},
                      PathCase{u"$(IFD)", false, Dir::Ifd0, 0, std::nullopt},
                      PathCase{u"$(NOPE)/{ushort=0x0110}", false, Dir::Ifd0, 0, std::nullopt},
                      PathCase{u"$(IFD)/{ushort=0x10000}", false, Dir::Ifd0, 0, std::nullopt},
                      PathCase{u"$(IFD)/{ushort=0x}", false, Dir::Ifd0, 0, std::nullopt},
                      PathCase{u"$(IFD)/{ushort=0x0110", false, Dir::Ifd0, 0, std::nullopt},
                      PathCase{u"$(IFD)/{ushort=0x0110}[]", false, Dir::Ifd0, 0, std::nullopt},
                      PathCase{u"$(IFD)/{ushort=0x0110}[-1]", false, Dir::Ifd0, 0, std::nullopt},
                      PathCase{u"$(IFD)/{ushort=0x0110}[99999999999]", false, Dir::Ifd0, 0, std::nullopt},
                      PathCase{u"$(IFD)/{ushort=0x0110}x", false, Dir::Ifd0, 0, std::nullopt},
                      // Any number of digits, leading zeros included.
                      PathCase{u"$(IFD)/{ushort=0x000000000110}", true, Dir::Ifd0, 0x0110, std::nullopt}),
    [](const auto& info) { return hlx::testsupport::CaseNamePart(info.param.text); });

TEST(TiffHostile, EntriesSharingOneValueCannotMultiplyTheCopies) {
    // 200 tags that all name the same 2000 bytes: a 4.4 KB stream that would
    // otherwise expand to 400 KB of copies.
    std::vector<std::vector<std::uint8_t>> entries;
    // Header, entry count, 200 entries and next link come to 2414, so the shared bytes start right
    // behind the directory and the stream is 4414 bytes long.
    const std::uint32_t valueAt = 8 + 2 + 12 * 200 + 4;
    // The tags are distinct and ascending, so none can be dropped as a repeat; only a limit on
    // copying can shorten the list.
    for (std::uint16_t t = 0; t < 200; ++t)
        entries.push_back(Entry(static_cast<std::uint16_t>(0x1000 + t), 7, 2000, valueAt));
    auto bytes = OneIfd(entries);
    bytes.resize(valueAt + 2000, 0xAB);
    ExifModel m;
    ASSERT_TRUE(ParseTiff(bytes.data(), bytes.size(), m));
    std::size_t copied = 0;
    for (const auto& e : m.Get(Dir::Ifd0)->entries)
        copied += e.data.size();
    // The bound is 2 * 4414 + 4096 = 12924 bytes, which leaves room for at most six of the
    // 2000-byte copies.
    EXPECT_LE(copied, 2 * bytes.size() + 4096);
    EXPECT_GE(m.Get(Dir::Ifd0)->entries.size(), 2u);  // the first ones are still read
}

namespace {

// Tags whose value is the offset of another directory rather than plain data.
bool IsPointerTag(std::uint16_t tag) { return tag == kTagExifIfd || tag == kTagGpsIfd || tag == kTagInteropIfd; }

}  // namespace

TEST(TiffHostile, FullDirectoryIsReadInOnePass) {
    // 65,535 entries, the most a directory holds, in descending tag order,
    // the last repeating a tag: every entry is kept once, in tag order, and
    // the first of a repeated tag counts.
    std::vector<std::vector<std::uint8_t>> entries;
    // Each value equals its tag, so a mixed-up entry would show. Pointer tags get 0 instead,
    // because their own number, such as 0x8769, would be an offset inside this 786,434-byte
    // stream.
    for (std::uint32_t tag = 0xFFFF; tag >= 2; --tag)
        entries.push_back(Entry(static_cast<std::uint16_t>(tag), 3, 1, IsPointerTag(static_cast<std::uint16_t>(tag)) ? 0 : tag));
    entries.push_back(Entry(0x8000, 3, 1, 7));
    ASSERT_EQ(entries.size(), 0xFFFFu);
    auto bytes = OneIfd(entries);
    // OneIfd stored only the low byte, so without this the directory would claim 255 entries.
    bytes[8] = 0xFF;  // the entry count, both bytes
    bytes[9] = 0xFF;
    ExifModel m;
    ASSERT_TRUE(ParseTiff(bytes.data(), bytes.size(), m));
    const TiffDirectory& d = *m.Get(Dir::Ifd0);
    // Tags 2 to 0xFFFF make 0xFFFE entries; the repeated 0x8000 adds none.
    ASSERT_EQ(d.entries.size(), 0xFFFEu);
    // Strictly ascending tags prove both the order and that no tag occurs twice.
    for (std::size_t i = 1; i < d.entries.size(); ++i) ASSERT_LT(d.entries[i - 1].tag, d.entries[i].tag);
    ASSERT_NE(d.Find(0x8000), nullptr);
    EXPECT_EQ(U16Of(*d.Find(0x8000)), 0x8000);  // the first of the repeated tag counts
    EXPECT_EQ(U16Of(*d.Find(0x0002)), 2);
    // The loop stopped at tag 2, so 1 must be absent.
    EXPECT_EQ(d.Find(0x0001), nullptr);
}
