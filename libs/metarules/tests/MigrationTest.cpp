// Migration between memory stores: the format table, the walk and the
// handlers; and through the core from an exiftool still into an ffmpeg one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <type_traits>

#include "libs/metarules/Migration.h"
#include "libs/metarules/RuleHandlerKit.h"
#include "libs/metarules/tests/RuleFixtures.h"
#include "outside/mxkcore/MXKCore.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/jpeg/Exiftool.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/tools/OutsideTools.h"

namespace {
namespace migration_test {

using namespace rulefix;
using hlx::mxk::MemoryMetadataStore;

// Fills a source store with typed values under metadata paths, migrates it into a second store and
// reads the second one back to see what arrived, changed or stayed out. The number a store is made
// with selects its format and so the rules that apply. Migrate goes through the policy, while one
// test hands RunMigration a small table of its own to follow the shared value buffer from rule to
// rule. The last test does the same copy on real files through the loaded core. Stores are
// reference counted, and a test releases those it made.
constexpr std::uint32_t kJpeg = 0x0201, kOlderRaw = 0x010E;

// Runs the module's migration with option 0.
void Migrate(MemoryMetadataStore* from, MemoryMetadataStore* to, std::int32_t option = 0) {
    Policy policy;
    // The signed option travels as its unsigned bit pattern, so -1 arrives as 0xFFFFFFFF.
    auto* options = new hlx::mxk::MigrateOptionsImpl({static_cast<std::uint32_t>(option)});
    EXPECT_EQ(policy->Migrate(from, to, options), 0);
    options->Release();
}

std::u16string TextAt(MemoryMetadataStore* store, const char16_t* path) {
    t::ValueBuffer* b = nullptr;
    EXPECT_EQ(hlx::mxk::CreateValueBuffer(&b), 0);
    std::u16string out = u"<none>";
    const char16_t* text = nullptr;
    if (store->GetValue(path, b) >= 0 && b->GetText(&text) >= 0)
        out = text;
    b->Release();
    return out;
}

// True only when both the lookup and the getter succeed. On a failed lookup the getter is not
// called, so the caller's variables keep their old values. Data behind a pointer must be copied
// inside the getter, because the buffer is released before Read returns.
template <class Get>
bool Read(MemoryMetadataStore* store, const char16_t* path, Get get) {
    t::ValueBuffer* b = nullptr;
    EXPECT_EQ(hlx::mxk::CreateValueBuffer(&b), 0);
    const bool ok = store->GetValue(path, b) >= 0 && get(b) >= 0;
    b->Release();
    return ok;
}

std::string BytesAt(MemoryMetadataStore* store, const char16_t* path) {
    std::string out = "<none>";
    Read(store, path, [&](t::ValueBuffer* b) {
        const std::uint8_t* p = nullptr;
        std::uint32_t n = 0;
        const auto r = b->GetData(&p, &n);
        if (r >= 0)
            out.assign(p, p + n);
        return r;
    });
    return out;
}

// T picks the getter at compile time: std::uint16_t takes the 16-bit one, and another type falls
// to the 32-bit one. A missing value gives an empty vector, so callers assert the size before they
// index.
template <class T>
std::vector<T> ArrayAt(MemoryMetadataStore* store, const char16_t* path) {
    std::vector<T> out;
    Read(store, path, [&](t::ValueBuffer* b) {
        const T* p = nullptr;
        std::uint32_t n = 0;
        std::int32_t r;
        if constexpr (std::is_same_v<T, std::uint16_t>)
            r = b->GetUInt16Array(&p, &n);
        else
            r = b->GetInt32Array(&p, &n);
        if (r >= 0)
            out.assign(p, p + n);
        return r;
    });
    return out;
}

// All four entries are needed for a destination to count as holding image data;
// CopiesItemsBetweenStills leaves out "sos" and gets the related image size again.
std::vector<Value> ImageParts() {
    return {U32(u"/dqt", 1), U32(u"/sof", 1), U32(u"dht", 1), U32(u"sos", 1)};
}

TEST(Migration, FormatTableAndRuleLists) {
    const std::uint32_t counts[] = {112, 114, 41, 103, 113, 114, 114, 51};
    const auto& table = metarules::MigrationFormatTable();
    ASSERT_EQ(table.size(), 8u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table[i].rules->size(), counts[i]);
        // The order is ascending by id; equal neighbours would pass, since the comparison is a
        // plain less-than.
        EXPECT_TRUE(std::is_sorted(table[i].rules->begin(), table[i].rules->end(),
                                   [](const auto& a, const auto& b) { return a.id < b.id; }));
        for (const auto& rule : *table[i].rules)
            EXPECT_TRUE(rule.path || rule.handlerB) << std::hex << rule.id;
    }
    // Maker-note tag 0x0032 follows 0x86 in the lists, so it is copied.
    const auto& family2 = *table[1].rules;
    EXPECT_TRUE(std::any_of(family2.begin(), family2.end(), [](const auto& r) { return r.id == 0x85; }));
}

TEST(Migration, CopiesItemsBetweenStills) {
    // Rat takes the denominator first: 250, 1 is an exposure time of 1/250, and 1, 5000 is a
    // resolution of 5000. The same source serves all three destinations below.
    auto* from = Store(kJpeg, 0x999,
                       {Text(u"/$(IFD)/{ushort=0x0110}", u"Body"), Rat(u"/$(EXIF)/{ushort=0x829a}", 250, 1),
                        U16(u"/$(EXIF)/{ushort=0x8827}", 400), Bytes(u"/$(EXIF)/{ushort=0x9000}", {'0', '2', '3', '0'}),
                        U32(u"/$(EXIF)/interop/{ushort=0x1001}", 640), Rat(u"/$(EXIF)/{ushort=0xa20e}", 1, 5000),
                        U32s(u"/$(MAKERNOTE)/{ushort=0x405E}", {0, 7}),
                        U16s(u"/$(MAKERNOTE)/{ushort=0x0001}", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
                        Text(u"/$(MAKERNOTE)/{ushort=0x0032}", u"kept")});
    // A destination without image data gets the related image size.
    auto* to = Store(kJpeg, 0x999, {});
    Migrate(from, to);
    EXPECT_EQ(TextAt(to, u"/$(IFD)/{ushort=0x0110}"), u"Body");
    EXPECT_EQ(TextAt(to, u"/$(MAKERNOTE)/{ushort=0x0032}"), u"kept");
    EXPECT_TRUE(to->Has(u"/$(EXIF)/{ushort=0x8827}"));
    EXPECT_TRUE(to->Has(u"/$(EXIF)/interop/{ushort=0x1001}"));
    EXPECT_TRUE(to->Has(u"/$(EXIF)/{ushort=0xa20e}"));
    EXPECT_TRUE(to->Has(u"/$(MAKERNOTE)/{ushort=0x405E}"));
    // The settings array arrives with elements 3 and 9 blanked.
    const auto words = ArrayAt<std::uint16_t>(to, u"/$(MAKERNOTE)/{ushort=0x0001}");
    ASSERT_EQ(words.size(), 10u);
    // The source counts from 1, so element 2 holds 3; it shows that the word next to a blanked one
    // is untouched.
    EXPECT_EQ(words[2], 3);
    EXPECT_EQ(words[3], 0xFFFF);
    EXPECT_EQ(words[9], 0xFFFF);
    // Between stills the Exif version is an item like any other.
    EXPECT_EQ(BytesAt(to, u"/$(EXIF)/{ushort=0x9000}"), "0230");
    to->Release();

    // With image data in the destination, no related image size; a negative
    // option drops the focal-plane resolution and blur detection.
    to = Store(kJpeg, 0x999, ImageParts());
    Migrate(from, to, -1);
    EXPECT_FALSE(to->Has(u"/$(EXIF)/interop/{ushort=0x1001}"));
    EXPECT_FALSE(to->Has(u"/$(EXIF)/{ushort=0xa20e}"));
    EXPECT_FALSE(to->Has(u"/$(MAKERNOTE)/{ushort=0x405E}"));
    // The model still arrives, so the items missing above were dropped one by one and the
    // migration did not simply stop.
    EXPECT_EQ(TextAt(to, u"/$(IFD)/{ushort=0x0110}"), u"Body");
    to->Release();

    // Three of the four parts are not image data.
    to = Store(kJpeg, 0x999, {U32(u"/dqt", 1), U32(u"/sof", 1), U32(u"dht", 1)});
    Migrate(from, to);
    EXPECT_TRUE(to->Has(u"/$(EXIF)/interop/{ushort=0x1001}"));
    to->Release();
    from->Release();
}

// Into the older raw still format the version is "0230" only for exactly
// those bytes in the source.
TEST(Migration, ExifVersionAndTheCopyMark) {
    // An exact match, a same-length value with another last byte, and a prefix one byte short.
    // Only the first entry spells out its pair type; the list's element type is deduced from it.
    for (auto [version, expected] : {std::pair<std::vector<std::uint8_t>, std::string>{{'0', '2', '3', '0'}, "0230"},
                                     {{'0', '2', '3', '2'}, "0221"}, {{'0', '2', '3'}, "0221"}}) {
        auto* from = Store(kJpeg, 0x999, {Bytes(u"/$(EXIF)/{ushort=0x9000}", version)});
        auto* to = Store(kOlderRaw, 0x999, {});
        Migrate(from, to);
        EXPECT_EQ(BytesAt(to, u"/$(EXIF)/{ushort=0x9000}"), expected);
        std::uint16_t mark = 0;
        // The source holds nothing but the version, so this mark is written by the migration
        // itself, whichever version was found.
        EXPECT_TRUE(Read(to, u"/$(MAKERNOTE)/{ushort=0x0019}", [&](t::ValueBuffer* b) { return b->GetUInt16(&mark); }));
        EXPECT_EQ(mark, 1);
        to->Release();
        from->Release();
    }
}

// A source-side "skip the rule" keeps the buffer for the next rule; a
// failing source read drops its rule.
metarules::Result KeepText(std::uint32_t mode, t::MetadataStore*, t::MetadataStore*, t::MetadataAccessor*,
                           t::MetadataAccessor*, std::int32_t*, std::uint32_t*, t::ValueBuffer* buffer) {
    // The low four bits of mode tell the side. Elsewhere the handler declines, so it fills the
    // buffer only while the source is being read.
    if ((mode & 0xF) != metarules::kMigrateSourceSide)
        return metarules::kMigrateNotHandled;
    buffer->SetText(u"kept");
    return metarules::kMigrateSkipRule;
}

// Rule 1 leaves "kept" in the buffer and is then skipped. Source rule 2 has neither path nor
// handler and so puts nothing new there, and /two receives rule 1's text. Source rule 3 names a
// path the empty store lacks, so /three must stay absent even though the buffer was filled
// earlier.
TEST(Migration, SkippedRuleKeepsTheBuffer) {
    const std::vector<metarules::MigrationRule> rules = {
        {1, nullptr, 0x300, nullptr, KeepText},
        {2, u"/two", 0x300, nullptr, nullptr},
        {3, u"/three", 0x300, nullptr, nullptr},
    };
    const std::vector<metarules::MigrationRule> sourceRules = {
        {1, nullptr, 0x300, nullptr, KeepText},
        {2, nullptr, 0x300, nullptr, nullptr},
        {3, u"/missing", 0x300, nullptr, nullptr},
    };
    // The first column is the format: 0x0778 selects sourceRules for the source and 0x0777 selects
    // rules for the destination. The rows hold pointers, so both lists must outlive the table.
    const std::vector<metarules::MigrationFormatRow> table = {{0x0777, 0xFFFFFFFF, 0x103, &rules},
                                                              {0x0778, 0xFFFFFFFF, 0x103, &sourceRules}};
    auto* from = Store(0x0778, 0x999, {});
    auto* to = Store(0x0777, 0x999, {});
    auto* options = new hlx::mxk::MigrateOptionsImpl({0});
    EXPECT_EQ(metarules::RunMigration(from, to, options, table), 0);
    EXPECT_EQ(TextAt(to, u"/two"), u"kept");
    EXPECT_FALSE(to->Has(u"/three"));
    options->Release();
    to->Release();
    from->Release();
}

TEST(Migration, FormatsWithoutARowCopyNothing) {
    auto* from = Store(0x0601, 0x999, {Text(u"/$(IFD)/{ushort=0x0110}", u"Body")});
    auto* to = Store(kJpeg, 0x999, {});
    Migrate(from, to);
    EXPECT_EQ(to->Size(), 0u);
    // Migrate expects 0 here as well: a format without a row is no error. The source of this
    // reverse run is empty, so the size check shows that nothing was generated or removed either.
    Migrate(to, from);
    EXPECT_EQ(from->Size(), 1u);
    to->Release();
    from->Release();
}

TEST(Migration, OlderRawSourceThroughItsHandlers) {
    // Gives 30 zero words with the listed elements set; an index must stay below 30.
    auto settings = [](std::vector<std::pair<std::size_t, std::uint16_t>> set) {
        std::vector<std::uint16_t> w(30, 0);
        for (auto [i, v] : set)
            w[i] = v;
        return w;
    };
    auto* from = Store(kOlderRaw, 0x999,
                       {U16s(u"/ImageProp/DeTovinPrivate/{ushort=0x102a}", settings({{2, 160}, {4, 133}, {5, 260}})),
                        U16s(u"/ImageProp/DeTovinPrivate/{ushort=0x102d}", settings({})),
                        Texts(u"/ImageProp/DeCamera/{ushort=0x080a}", {u"x", u"Old body"}),
                        U32s(u"/ImageProp/{ushort=0x180e}", {1706933106, 0}),
                        Text(u"/ImageProp/DeCamera/{uint=0x0810}", u"Owner")});
    auto* to = Store(kJpeg, 0x999, ImageParts());
    Migrate(from, to);
    // No item in the source holds this text as a value; the migration supplies it.
    EXPECT_EQ(TextAt(to, u"/$(IFD)/{ushort=0x010f}"), u"Tovin");
    // The source item is a list of two strings, and the second one becomes the model.
    EXPECT_EQ(TextAt(to, u"/$(IFD)/{ushort=0x0110}"), u"Old body");
    // 1706933106 seconds from the start of 1970 is 2024-02-03 04:05:06 in UTC, so the expected
    // text does not depend on the machine's time zone.
    EXPECT_EQ(TextAt(to, u"/$(EXIF)/{ushort=0x9003}"), u"2024:02:03 04:05:06");
    EXPECT_EQ(TextAt(to, u"/$(MAKERNOTE)/{ushort=0x0009}"), u"Owner");
    std::uint16_t iso = 0;
    EXPECT_TRUE(Read(to, u"/$(EXIF)/{ushort=0x8827}", [&](t::ValueBuffer* b) { return b->GetUInt16(&iso); }));
    EXPECT_EQ(iso, 100);
    std::uint32_t den = 0, num = 0;
    ASSERT_TRUE(Read(to, u"/$(EXIF)/{ushort=0x829a}", [&](t::ValueBuffer* b) { return b->GetRational(&den, &num); }));
    EXPECT_EQ(den, 250u);
    EXPECT_EQ(num, 1u);
    // The f-number 4.0 is kept in tenths, 40 over 10, and not reduced to 4 over 1. The assert
    // matters because den and num still hold the exposure time if the read fails.
    ASSERT_TRUE(Read(to, u"/$(EXIF)/{ushort=0x829d}", [&](t::ValueBuffer* b) { return b->GetRational(&den, &num); }));
    EXPECT_EQ(den, 10u);
    EXPECT_EQ(num, 40u);
    to->Release();
    from->Release();

    // A shutter value of -32768 gives no exposure time and no shutter speed;
    // an f-number value of -32768 gives 0/1.
    from = Store(kOlderRaw, 0x999,
                 {U16s(u"/ImageProp/DeTovinPrivate/{ushort=0x102a}", settings({{4, 0x8000}, {5, 0x8000}}))});
    to = Store(kJpeg, 0x999, ImageParts());
    Migrate(from, to);
    // Both words were given as 0x8000, whose bits read as a signed 16-bit number are -32768.
    EXPECT_FALSE(to->Has(u"/$(EXIF)/{ushort=0x829a}"));
    EXPECT_FALSE(to->Has(u"/$(EXIF)/{ushort=0x9201}"));
    ASSERT_TRUE(Read(to, u"/$(EXIF)/{ushort=0x829d}", [&](t::ValueBuffer* b) { return b->GetRational(&den, &num); }));
    EXPECT_EQ(den, 1u);
    EXPECT_EQ(num, 0u);
    to->Release();
    from->Release();
}

TEST(Migration, CustomFunctionBeyondTheFirstGroupIsBlanked) {
    // Two groups; entry 0x080E in the second.
    auto* from = Store(kJpeg, 0x999,
                       {U32s(u"/$(MAKERNOTE)/{ushort=0x0099}",
                             {0, 2, 1, 16, 1, 0x0101, 1, 5, 2, 16, 2, 0x0102, 1, 6, 0x080E, 2, 9, 9})});
    auto* to = Store(kJpeg, 0x999, {});
    Migrate(from, to);
    // The first group fills elements 2 to 7 and the second starts at 8. There 0x0102 takes 11 to
    // 13 with its single value 6, then 0x080E stands at 14, its value count 2 at 15 and its values
    // at 16 and 17. Only the first of those values is blanked, and the first group's 5 at element
    // 7 survives.
    const auto w = ArrayAt<std::int32_t>(to, u"/$(MAKERNOTE)/{ushort=0x0099}");
    ASSERT_EQ(w.size(), 18u);
    EXPECT_EQ(w[16], 0);
    EXPECT_EQ(w[17], 9);
    EXPECT_EQ(w[7], 5);
    to->Release();
    from->Release();

    // A group count of 1 that understates the two groups the array holds.
    from = Store(kJpeg, 0x999,
                 {U32s(u"/$(MAKERNOTE)/{ushort=0x0099}",
                       {0, 1, 1, 16, 1, 0x0101, 1, 5, 2, 16, 2, 0x0102, 1, 6, 0x080E, 2, 9, 9})});
    to = Store(kJpeg, 0x999, {});
    Migrate(from, to);
    // Element 16 is blanked although the count promises one group, so the walk does not stop at
    // the stated count. The count itself is passed on unchanged.
    const auto understated = ArrayAt<std::int32_t>(to, u"/$(MAKERNOTE)/{ushort=0x0099}");
    ASSERT_EQ(understated.size(), 18u);
    EXPECT_EQ(understated[1], 1);
    EXPECT_EQ(understated[16], 0);
    EXPECT_EQ(understated[17], 9);
    to->Release();
    from->Release();
}

// Through the core loaded from the binary folder: CopyFrom mode 2 from a
// still exiftool wrote into one ffmpeg made.
TEST(MigrationThroughTheCore, CopyFromAnExiftoolStillIntoAnFfmpegOne) {
    if (!hlx::testjpeg::HaveExiftool() || !hlx::testtools::HaveTool("ffmpeg"))
        GTEST_SKIP() << "exiftool or ffmpeg is not installed";
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("metarules_migrate_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string source = (dir / "source.jpg").string();
    ASSERT_TRUE(hlx::testjpeg::WriteFile(source, hlx::testjpeg::BuildCameraStill()));
    ASSERT_EQ(std::system(("exiftool -q -overwrite_original -ExposureTime=1/250 -FNumber=5.6 -ISO=800 "
                           "-FocalPlaneXResolution=4000 -FocalPlaneYResolution=4000 -FocalPlaneResolutionUnit=2 " +
                           source)
                              .c_str()),
              0);
    // The factory, reader, stream and writer run code from this library, so they are released
    // while core is still in scope.
    hlx::dynlib::Library core;
    ASSERT_TRUE(core.Open(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "ipTovinMXK"))) << core.LastError();
    auto create = core.Function<MXKCreateObjectFunc>("CreateObject");
    ASSERT_NE(create, nullptr);
    MXKFactory* factory = nullptr;
    ASSERT_EQ(create(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(&factory)), kMXKOk);

    const std::vector<std::string> names = {"Model", "ExposureTime", "FNumber", "ISO", "ExifVersion", "FocalPlaneXResolution"};
    auto want = ExiftoolTags(source, names);
    for (std::int32_t option : {0, -1}) {
        SCOPED_TRACE(option);
        const std::string target = (dir / ("target" + std::to_string(option) + ".jpg")).string();
        ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48 -frames:v 1 " + target).c_str()), 0);
        // Widens byte by byte, which gives the right path as long as it is plain ASCII.
        const std::u16string sourceWide(source.begin(), source.end()), targetWide(target.begin(), target.end());
        MXKMetadataReader* reader = nullptr;
        ASSERT_EQ(factory->OpenMetadataReader(sourceWide.c_str(), nullptr, &reader), kMXKOk);
        MXKStream* stream = nullptr;
        ASSERT_EQ(factory->CreateFileStream(targetWide.c_str(), kMXKFileStreamClassId, &stream), kMXKOk);
        MXKMetadataWriter* writer = nullptr;
        ASSERT_EQ(factory->OpenMetadataWriter(stream, nullptr, &writer), kMXKOk);
        EXPECT_EQ(writer->CopyFrom(reader, static_cast<std::uint32_t>(option), kMXKCopyMigrate), 0);
        // The copy goes into the writer; the commit and the releases come before exiftool opens
        // the target.
        EXPECT_EQ(writer->Commit(0, 0), kMXKOk);
        writer->Release();
        stream->Release();
        reader->Release();

        auto got = ExiftoolTags(target, names);
        for (const char* name : {"Model", "ExposureTime", "FNumber", "ISO", "ExifVersion"})
            EXPECT_EQ(got[name], want[name]) << name;
        // Two empty strings would also compare equal above, so this proves that a model was really
        // read.
        EXPECT_FALSE(got["Model"].empty());
        // The resolution must be missing exactly when the option is negative: present for 0,
        // absent for -1.
        EXPECT_EQ(got["FocalPlaneXResolution"].empty(), option < 0);
    }
    factory->Release();
    fs::remove_all(dir);
}

}  // namespace migration_test
}  // namespace
