// The common-property formatters on records laid out as the core delivers
// them, under the C locale and a German one with the time zone pinned.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include "libs/propformat/ResourceModule.h"
#include "libs/propformat/tests/CoreFixture.h"
#include "libs/sharedprops/CommonFormatters.h"
#include "libs/sharedprops/SharedPropsModule.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace sharedprops {
namespace {

using propformat::PropertyFormatter;
using propformat::Ref;
using propformat::test::Bytes;
using propformat::test::CoreObjects;
using propformat::test::RecordingDisplay;

// Writes each pair as two 32-bit words, numerator first, and moves on 8 bytes per pair. Three
// pairs from offset 68 therefore fill bytes 68 to 91, the whole latitude. The record is taken by
// value, so the caller's copy is untouched unless it was moved in.
Bytes Rationals(Bytes b, std::size_t at, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> v) {
    for (const auto& [num, den] : v) {
        b.U32(at, num).U32(at + 4, den);
        at += 8;
    }
    return b;
}

// 131 bytes reach just past the first 16-bit unit of the datum text at 129, so all the numeric GPS
// fields lie inside the record.
Bytes GpsRecord() { return Bytes(131); }
// Fixes 35 degrees and 39 minutes and takes the seconds in hundredths: 2919 is 29.19 and shows as
// 29.2.
Bytes Latitude(char16_t ref, std::uint32_t s100) {
    return Rationals(std::move(GpsRecord().U16(64, ref)), 68, {{35, 1}, {39, 1}, {s100, 100}});
}

// One row of the table: a formatter, the record it reads and the texts it must show. An empty
// expected text also means that the display must end up invalid.
struct Case {
    const char* what;
    PropertyFormatter f;
    Bytes record;
    const char* c;   // value text under LC_ALL=C, "" for none
    const char* de;  // under de_DE.UTF-8, null when equal to c
    const char* unit = "";
};

std::vector<Case> Cases() {
    const std::u16string exifDate = u"2024:01:15 12:05:09";
    // An Adobe RGB record of 126 bytes, just enough for the gamma rational at 118. Colour space
    // 0xFFFF names no known space, so the white point, primaries and gamma have to identify it.
    // The YCbCr presence word at 90 is left unset.
    Bytes adobe = Rationals(Rationals(Rationals(std::move(Bytes(126).U32(8, 0x300).U16(12, 1).U16(14, 0xFFFF)
                                                              .U16(22, 1).U16(40, 1).U16(116, 1)),
                                                 24, {{313, 1000}, {329, 1000}}),
                                       42, {{64, 100}, {33, 100}, {21, 100}, {71, 100}, {15, 100}, {6, 100}}),
                             118, {{22, 10}});
    // Differs from the record above only in its format code. With 0x300 the missing YCbCr
    // coefficients do not matter and the text is Adobe RVB; with 0x200 the same data gives no
    // text.
    Bytes adobeYcc = adobe;
    adobeYcc.U32(8, 0x200);
    // Some expected texts need arithmetic. APEX shutter 8 is 2^-8 s, or 0.003906; APEX aperture 5
    // is 2^(5/2), or 5.7. Latitude seconds of 59.96 round to 60.0, which must carry, so 39 minutes
    // become 40 and the seconds 0.0. The ISO rows with rating 0xFFFF fall back on the
    // sensitivities: type 7 with 100, 100, 200 disagrees and shows nothing, while type 4 with 200,
    // 200, 0 shows 200. A zero denominator in the GPS time drops the time but keeps the date.
    return {
        {"exposure 1/250", &FormatShutterSpeed, std::move(Bytes(28).U32(20, 1).U32(24, 250)), "1/250", nullptr},
        {"exposure 2/1", &FormatShutterSpeed, std::move(Bytes(28).U32(20, 2).U32(24, 1)), "2", nullptr},
        {"exposure 3/10", &FormatShutterSpeed, std::move(Bytes(28).U32(20, 3).U32(24, 10)), "0.3", nullptr},
        {"exposure 1/3000000000", &FormatShutterSpeed, std::move(Bytes(28).U32(20, 1).U32(24, 3000000000u)),
         "1/3000000000", nullptr},
        {"exposure 1/4294967295", &FormatShutterSpeed, std::move(Bytes(28).U32(20, 1).U32(24, 0xFFFFFFFFu)),
         "1/4294967296", nullptr},
        {"APEX 8/1", &FormatShutterSpeed, std::move(Bytes(28).U32(12, 8).U32(16, 1)), "0.003906", nullptr},
        {"APEX none", &FormatShutterSpeed, std::move(Bytes(28).U32(12, 0x80000000).U32(16, 1)), "", nullptr},
        {"shutter short record", &FormatShutterSpeed, std::move(Bytes(27).U32(20, 1)), "", nullptr},
        {"f-number 56/10", &FormatAperture, std::move(Bytes(28).U32(12, 56).U32(16, 10)), "5.6", nullptr},
        {"APEX aperture 5/1", &FormatAperture, std::move(Bytes(28).U32(20, 5).U32(24, 1)), "5.7", nullptr},
        {"compensation -1/3", &FormatExposureCompensation, std::move(Bytes(22).U32(14, std::uint32_t(-1)).U32(18, 3)),
         "-0.333333", nullptr},
        {"compensation 2/3", &FormatExposureCompensation, std::move(Bytes(22).U32(14, 2).U32(18, 3)), "0.666667", nullptr},
        {"ISO 400", &FormatIsoSpeed, std::move(Bytes(30).U16(12, 1).U16(14, 400)), "400", nullptr},
        {"ISO count 2", &FormatIsoSpeed, std::move(Bytes(30).U16(12, 2).U16(14, 400)), "", nullptr},
        {"ISO type 7 unequal", &FormatIsoSpeed,
         std::move(Bytes(30).U16(12, 1).U16(14, 0xFFFF).U16(16, 7).U32(18, 100).U32(22, 100).U32(26, 200)), "", nullptr},
        {"ISO type 4 equal", &FormatIsoSpeed,
         std::move(Bytes(30).U16(12, 1).U16(14, 0xFFFF).U16(16, 4).U32(18, 200).U32(22, 200).U32(26, 0)), "200", nullptr},
        {"size 0x10E reads G only", &FormatImageSize,
         std::move(Bytes(60).U32(8, 0x10E).U16(12, 640).U16(14, 480).U32(44, 6000).U32(48, 4000)), "6000x4000", nullptr},
        {"size 0x10E without G", &FormatImageSize, std::move(Bytes(60).U32(8, 0x10E).U16(12, 640).U16(14, 480)), "",
         nullptr},
        {"size 0x200 C first when present", &FormatImageSize,
         std::move(Bytes(60).U32(8, 0x201).U16(12, 640).U16(14, 480).U16(24, 320).U16(26, 240).U32(52, 1).U32(56, 1)),
         "320x240", nullptr},
        {"size 0x200 A", &FormatImageSize,
         std::move(Bytes(60).U32(8, 0x201).U16(12, 640).U16(14, 480).U16(24, 320).U16(26, 240)), "640x480", nullptr},
        {"size 16-bit width 0", &FormatImageSize, std::move(Bytes(60).U32(8, 0x300).U32(32, 0x10000).U32(36, 5)), "",
         nullptr},
        {"sRGB", &FormatColorSpace, std::move(Bytes(16).U32(8, 0x300).U16(12, 1).U16(14, 1)), "sRVB", nullptr},
        {"Adobe RGB, no YCbCr test", &FormatColorSpace, adobe, "Adobe RVB", nullptr},
        {"Adobe RGB, family 0x200 lacks YCbCr", &FormatColorSpace, adobeYcc, "", nullptr},
        {"latitude", &FormatGpsLatitude, Latitude(u'N', 2919), " 35 39 29.2 N", nullptr},
        {"latitude seconds carry", &FormatGpsLatitude, Latitude(u'S', 5996), " 35 40 0.0 S", nullptr},
        {"latitude bad reference", &FormatGpsLatitude, Latitude(u'X', 2919), "", nullptr},
        {"altitude below", &FormatGpsAltitude, std::move(GpsRecord().U8(120, 1).U32(121, 1234).U32(125, 10)), "-123.40",
         nullptr, "m"},
        {"GPS date and time", &FormatGpsDateTime,
         Rationals(std::move(GpsRecord().U16(16, 1).Text(42, u"2024:01:15")), 18, {{12, 1}, {5, 1}, {9, 1}}),
         "2024/01/15 12:05:09", nullptr},
        {"GPS date, time denominator 0", &FormatGpsDateTime,
         Rationals(std::move(GpsRecord().U16(16, 1).Text(42, u"2024:01:15")), 18, {{12, 1}, {5, 0}, {9, 1}}),
         "2024/01/15", nullptr},
        {"GPS date too short", &FormatGpsDateTime, std::move(GpsRecord().U16(16, 1).Text(42, u"2024:01")), "", nullptr},
        {"receiver active", &FormatGpsStatus, std::move(GpsRecord().Text(12, u"A")), "OK", nullptr},
        {"receiver void", &FormatGpsStatus, std::move(GpsRecord().Text(12, u"V")), "NG", nullptr},
        {"date, Exif text", &FormatShootingDateTime, std::move(Bytes(60).U32(8, 0x201).Text(12, exifDate)),
         "01/15/24 12:05:09", "15.01.2024 12:05:09"},
        {"date, seconds since 1970", &FormatShootingDateTime, std::move(Bytes(60).U32(8, 0x10E).Text(12, u"1705320309")),
         "01/15/24 12:05:09", "15.01.2024 12:05:09"},
        {"date before 1990", &FormatShootingDateTime,
         std::move(Bytes(60).U32(8, 0x201).Text(12, u"1989:01:15 12:05:09")), "", nullptr},
        {"date of an unknown format", &FormatShootingDateTime, std::move(Bytes(60).U32(8, 0x500).Text(12, exifDate)), "",
         nullptr},
    };
}

// The parameter is the locale name, so each TEST_P below runs once per locale with fresh core
// objects and texts.
class CommonFormatters : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // With the zone at UTC the seconds count 1705320309 reads as 12:05:09 on any machine;
        // tzset makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        // The locale is passed through the environment only; nothing here calls setlocale.
        setenv("LC_ALL", GetParam(), 1);
        ASSERT_EQ(propformat::ResourceModuleObject::CreateInstance(&propformat::kIID_CipResourceModule_i,
                                                                   reinterpret_cast<void**>(texts_.put())), 0);
        // The texts come from the built sharedprops library in the binary folder, so that library
        // must be built before these tests can run.
        const std::u16string path = hlx::text::Utf8ToUtf16(hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "sharedprops"));
        ASSERT_EQ(texts_->LoadModule(path.c_str()), 0);
    }
    // Keeps the locale from leaking into later tests of the same process. TZ stays at UTC.
    void TearDown() override { unsetenv("LC_ALL"); }

    // Uses a new item and display for each call, so no state passes from one case to the next. The
    // formatter must return 0 even when it shows no text; failure to format is seen in the
    // validity, not in the result.
    propformat::test::Shown Run(PropertyFormatter f, const Bytes& record) {
        Ref<mxkplug::PropertyItem> item = core_.Item(record.b);
        Ref<mxkplug::PropertyDisplay> d = core_.Display();
        EXPECT_EQ(f(0, core_.Factory(), item.get(), d.get(), texts_.get()), 0);
        return core_.Read(d.get());
    }
    CoreObjects core_;
    Ref<propformat::CipResourceModule_i> texts_;
};

// With HLX_FORMATTER_SEEDS naming a folder, each record is written there as
// an input of the formatters' fuzz target: the row of the full table (16
// bits, little endian), the flags byte 0, the record.
void WriteSeed(PropertyFormatter f, const Bytes& record) {
    // Unset or empty means that no seeds are wanted, and the tests then write no files.
    const char* folder = std::getenv("HLX_FORMATTER_SEEDS");
    if (!folder || !*folder)
        return;
    // Takes the selector with the most rows, which is the full table, without relying on its place
    // in the list.
    const propformat::FormatTableSelector* full = nullptr;
    for (const propformat::FormatTableSelector* t = SharedPropsTables(); t->rows; ++t)
        if (!full || t->rowCount > full->rowCount)
            full = t;
    std::uint32_t row = 0;
    // A formatter found in no row leaves the index at the row count, one past the last row. The
    // model row has a null formatter and so never matches.
    while (row < full->rowCount && full->rows[row].formatter != f)
        ++row;
    // The row index goes low byte first, then the flags byte: a shutter speed record starts with
    // 2, 0, 0.
    std::string bytes = {static_cast<char>(row & 0xFF), static_cast<char>(row >> 8), 0};
    bytes.append(record.b.begin(), record.b.end());
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a: equal records share a file
    // The cast to an unsigned byte matters: a plain char of 0x80 or more could be sign-extended
    // and alter the upper bits of the hash.
    for (char ch : bytes)
        hash = (hash ^ static_cast<std::uint8_t>(ch)) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    // The temporary stream closes at the end of this statement. It does not create the folder, and
    // a failed open or write passes silently.
    std::ofstream(std::string(folder) + "/" + name, std::ios::binary) << bytes;
}

// Runs the whole case table. Both locale runs offer the same seeds, and these land in the same
// files because the name depends on the bytes alone.
TEST_P(CommonFormatters, Texts) {
    const bool german = std::string(GetParam()) != "C";
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        // The seed is written before the formatter runs, so a record that crashes it is already on
        // disk.
        WriteSeed(c.f, c.record);
        const propformat::test::Shown s = Run(c.f, c.record);
        // A null German text means that the C text holds for both; only the local date rows
        // differ.
        const std::string want = german && c.de ? c.de : c.c;
        EXPECT_EQ(s.value, want);
        EXPECT_EQ(s.unit, c.unit);
        EXPECT_EQ(s.valid, !want.empty());
        // Even a case without text must fix the validity, so that the formatter's own verdict
        // stands.
        EXPECT_TRUE(s.fixed);
    }
}

// A record holding a datum but no position. The GPS summary, latitude, longitude and altitude then
// show a single space and count as valid, while status and date stay empty and invalid. Without a
// datum, a bad latitude reference gives an empty text, as the case table checks.
TEST_P(CommonFormatters, DatumOnlyRecord) {
    const Bytes record = std::move(GpsRecord().Text(129, u"WGS-84"));
    struct Row {
        PropertyFormatter f;
        const char* text;
    };
    const Row rows[] = {{&FormatGpsData, " "},      {&FormatGpsLatitude, " "}, {&FormatGpsLongitude, " "},
                        {&FormatGpsAltitude, " "},  {&FormatGpsDatum, "WGS-84"}, {&FormatGpsStatus, ""},
                        {&FormatGpsDateTime, ""}};
    for (const Row& r : rows) {
        const propformat::test::Shown s = Run(r.f, record);
        EXPECT_EQ(s.value, r.text);
        EXPECT_EQ(s.valid, *r.text != 0);
    }
}

// Every formatter on records cut short and on no item: no text, invalid,
// fixed, never a read past the record.
TEST_P(CommonFormatters, ShortRecordsAndNoItem) {
    // The list is kept by hand, so a new formatter is covered here only once it is added.
    const PropertyFormatter all[] = {&FormatShootingDateTime, &FormatShutterSpeed, &FormatAperture,
                                     &FormatExposureCompensation, &FormatIsoSpeed, &FormatImageSize,
                                     &FormatColorSpace, &FormatGpsData, &FormatGpsStatus, &FormatGpsDateTime,
                                     &FormatGpsLatitude, &FormatGpsLongitude, &FormatGpsAltitude, &FormatGpsDatum};
    for (PropertyFormatter f : all) {
        // The lengths stop inside fields as well as before them: 9 ends within the format code at
        // 8, and 13 within a 16-bit field at 12.
        for (std::size_t n : {0, 1, 9, 13, 17}) {
            const propformat::test::Shown s = Run(f, Bytes(n));
            EXPECT_EQ(s.value, "");
            EXPECT_FALSE(s.valid);
            EXPECT_TRUE(s.fixed);
        }
        // This display logs its calls, so the check covers their order and the absence of others:
        // with no item, the formatter sets neither value nor unit, even with flags 0xF.
        RecordingDisplay d;
        EXPECT_EQ(f(0xF, core_.Factory(), nullptr, &d, texts_.get()), 0);
        EXPECT_EQ(d.calls, (std::vector<std::string>{"valid:0", "fixed:1"}));
    }
}

// Test names may hold only letters, digits and underscores, so the dot and hyphen of de_DE.UTF-8
// call for names of their own.
INSTANTIATE_TEST_SUITE_P(Locales, CommonFormatters, testing::Values("C", "de_DE.UTF-8"),
                         [](const auto& info) { return std::string(info.param[0] == 'C' ? "C" : "German"); });

// Relies on no module folder having been recorded in this process; creation must then return the
// failure code of SharedPropsTraits.
TEST(SharedPropsPolicy, CreationWithoutModuleFolderFails) {
    const std::int32_t before = ipCOMNs::LivingObjectCount();
    void* out = nullptr;
    EXPECT_EQ((propformat::CreateObjectByClass<SharedPropsTraits>(&propformat::kCLSID_CipPropCommon,
                                                                  &propformat::kIID_CipPropPolicy_i, &out, true)),
              propformat::kSharedPropsInitFailed);
    EXPECT_EQ(out, nullptr);
    // Compares with the count taken before, not with zero, since other objects may be alive. A
    // policy left behind by the failed creation would raise it.
    EXPECT_EQ(ipCOMNs::LivingObjectCount(), before);
}

}  // namespace
}  // namespace sharedprops
