// The core's objects through its interfaces: readers, records, thumbnails,
// enumeration, writers and the image codec, on builder-made stills.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "outside/mxkcore/MxkObjects.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/gtest/TestFolderName.h"

using namespace hlx::mxk;
namespace tj = hlx::testjpeg;

namespace {

// Gives each test a fresh factory and a folder of its own, plus helpers that turn byte vectors
// into files, streams and records. The helpers report failures with EXPECT and still return, so a
// test checks the handle it got before using it.
class Core : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use factory_
        // without checking it.
        ASSERT_EQ(CreateCoreObject(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(factory_.out())), kMXKOk);
        // Process id and test name together keep tests that run at the same time out of each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("mxkcore_" + std::to_string(::getpid()) + "_" + hlx::testsupport::CurrentTestFolderName());
        std::filesystem::create_directories(dir_);
    }
    // Runs after the test body has returned, when the streams and readers held in its locals have
    // already been released.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::u16string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const auto p = (dir_ / name).string();
        EXPECT_TRUE(tj::WriteFile(p, bytes));
        // Widens byte by byte, which gives correct UTF-16 for ASCII paths only.
        return std::u16string(p.begin(), p.end());
    }
    // The file name is fixed, so a second call within a test overwrites the first file. On failure
    // the handle comes back null, hence the ASSERT_TRUE on r.get() in the tests.
    Ref<MXKMetadataReader> Open(const std::vector<std::uint8_t>& bytes) {
        Ref<MXKMetadataReader> r;
        EXPECT_EQ(factory_->OpenMetadataReader(Write("still.jpg", bytes).c_str(), nullptr, r.out()), kMXKOk);
        return r;
    }
    Ref<MXKValue> Value() {
        Ref<MXKValue> v;
        EXPECT_EQ(factory_->CreateValue(v.out()), kMXKOk);
        return v;
    }
    // The position is left behind the last byte written, not at the start; the tests on appending
    // decodes rely on that.
    Ref<MXKStream> Memory(const std::vector<std::uint8_t>& bytes = {}) {
        Ref<MXKStream> s;
        EXPECT_EQ(factory_->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(s.out())), kMXKOk);
        if (!bytes.empty()) {
            EXPECT_EQ(WriteAll(s.get(), bytes.data(), bytes.size()), kMXKOk);
        }
        return s;
    }
    // A failed record comes back as an empty vector; a test that cares about the reason passes
    // `status`.
    std::vector<std::uint8_t> Record(MXKMetadataReader* r, std::uint32_t number, std::int32_t* status = nullptr) {
        Ref<MXKValue> v;
        EXPECT_EQ(factory_->CreateRecordValue(v.out()), kMXKOk);
        const std::int32_t st = r->GetRecord(number, v.get());
        if (status)
            *status = st;
        const std::uint8_t* p = nullptr;
        std::uint64_t n = 0;
        if (st != kMXKOk || v->GetRecordBytes(&p, &n) != kMXKOk)
            return {};
        // Copied out while v is still alive, as the pointer came from v and v is released on
        // return.
        return std::vector<std::uint8_t>(p, p + n);
    }
    // memcpy reads at any offset without an alignment requirement, in the byte order of the host.
    // The caller has to check the length first.
    static std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
        std::uint16_t v;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    }

    Ref<MXKFactory> factory_;
    std::filesystem::path dir_;
};

}  // namespace

// Each call has one thing wrong, so the status shows which argument was refused: the class, the
// interface or the missing out pointer. p has to stay null through the failures.
TEST_F(Core, EntryPointRefusesOtherClassesAndInterfaces) {
    void* p = nullptr;
    const MXKGuid other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(CreateCoreObject(&other, &kMXKFactoryIid, &p), kMXKErrNoClass);
    EXPECT_EQ(CreateCoreObject(&kMXKCoreClassId, &other, &p), kMXKErrNoInterface);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CreateCoreObject(&kMXKCoreClassId, &kMXKFactoryIid, nullptr), kMXKErrPointer);
}

// Typed values by path: the type each TIFF field gives and what it holds.
TEST_F(Core, ValuesByPathCarryTheirTypes) {
    auto r = Open(tj::BuildCameraStill());
    ASSERT_TRUE(r.get());
    // For single rationals just the type is compared. An array with number 0 skips the count
    // check, as the raw maker note does, whose length is not fixed here.
    struct Case {
        const char16_t* path;
        std::uint16_t type;
        std::uint32_t number;  // for numbers, or the element count of arrays
    } cases[] = {
        {u"$(IFD)/{ushort=0x0112}", kMXKTypeU16, 1},
        {u"$(EXIF)/{ushort=0xA002}", kMXKTypeU32, 64},
        {u"$(EXIF)/{ushort=0x829A}", kMXKTypeURational, 1},
        {u"$(EXIF)/{ushort=0x9204}", kMXKTypeSRational, 1},
        {u"$(GPS)/{ushort=0x0002}", kMXKTypeURational | kMXKTypeArray, 3},
        {u"$(MAKERNOTE)/{ushort=0x4059}", kMXKTypeU32Array, 6},
        {u"$(MAKERNOTE)/{ushort=0x4059}[2]", kMXKTypeU32, 7680000},
        {u"$(MAKERNOTE)/{ushort=0x0001}[57]", kMXKTypeU16, 3},
        {u"/$(MAKERNOTE)/{ushort=0x4060}[1]", kMXKTypeU16, 1},
        {u"$(MAKERNOTE)/{ushort=0x0093}", kMXKTypeU16Array, 40},
        {u"$(MAKERNOTE)/{ushort=0x4033}", kMXKTypeByteArray, 320},
        {u"$(GPS)/{ushort=0x0000}", kMXKTypeByteArray, 4},
        {u"$(EXIF)/{ushort=0x927C}", kMXKTypeByteArray, 0},
    };
    for (const auto& c : cases) {
        auto v = Value();
        // The message shows the first 20 characters of the path, which stays within the shortest
        // one here, 22 characters long.
        ASSERT_EQ(r->GetValue(c.path, v.get()), kMXKOk) << std::string(c.path, c.path + 20);
        std::uint16_t type = 0;
        ASSERT_EQ(v->GetType(&type), kMXKOk);
        EXPECT_EQ(type, c.type);
        std::uint32_t n = 0;
        std::uint16_t s = 0;
        if (type == kMXKTypeU32) {
            ASSERT_EQ(v->GetU32(&n), kMXKOk);
            EXPECT_EQ(n, c.number);
        } else if (type == kMXKTypeU16) {
            ASSERT_EQ(v->GetU16(&s), kMXKOk);
            EXPECT_EQ(s, c.number);
            // Getters do not widen: a 16-bit value asked for as 32 bits is a type error, although
            // it would fit.
            EXPECT_EQ(v->GetU32(&n), kMXKErrWrongType);
        } else if (type & kMXKTypeArray && c.number) {
            ASSERT_EQ(v->GetArrayInfo(&n), kMXKOk);
            EXPECT_EQ(n, c.number);
        }
    }
    // Text has no number to compare and is therefore checked outside the table.
    auto text = Value();
    ASSERT_EQ(r->GetValue(u"$(IFD)/{ushort=0x0110}", text.get()), kMXKOk);
    const char16_t* t = nullptr;
    ASSERT_EQ(text->GetText(&t), kMXKOk);
    EXPECT_EQ(std::u16string(t), u"Fixture Body S1");
}

TEST_F(Core, MissingPathsAndBadPathsFail) {
    auto r = Open(tj::BuildCameraStill());
    ASSERT_TRUE(r.get());
    auto v = Value();
    EXPECT_EQ(r->GetValue(u"$(IFD)/{ushort=0x9999}", v.get()), kMXKErrNotFound);
    // The array has six elements, so 5 is the last valid index and 6 is the first one past the
    // end.
    EXPECT_EQ(r->GetValue(u"$(MAKERNOTE)/{ushort=0x4059}[6]", v.get()), kMXKErrNotFound);
    EXPECT_EQ(r->GetValue(u"$(IFD)/{ushort=0x0110}[0]", v.get()), kMXKErrNotFound);  // texts have no elements
    EXPECT_EQ(r->GetValue(u"IFD/0x0110", v.get()), kMXKErrBadPath);
    // A null path or value is an argument error, kept apart from a path that is present but cannot
    // be parsed.
    EXPECT_EQ(r->GetValue(nullptr, v.get()), kMXKErrInvalidArg);
    EXPECT_EQ(r->GetValue(u"$(IFD)/{ushort=0x0110}", nullptr), kMXKErrInvalidArg);
}

TEST_F(Core, BigEndianStillsReadTheSame) {
    tj::CameraStillOptions o;
    o.bigEndian = true;
    auto r = Open(tj::BuildCameraStill(o));
    ASSERT_TRUE(r.get());
    auto v = Value();
    ASSERT_EQ(r->GetValue(u"$(MAKERNOTE)/{ushort=0x4059}[3]", v.get()), kMXKOk);
    std::uint32_t n = 0;
    ASSERT_EQ(v->GetU32(&n), kMXKOk);
    // 4320000 is 0x0041EB00. Read in the wrong byte order it would come out as 0x00EB4100, or
    // 15417600, so this number shows that the swap took place.
    EXPECT_EQ(n, 4320000u);
}

TEST_F(Core, MainImageRecordGivesTheFrameSize) {
    tj::CameraStillOptions o;
    // Width and height differ, so a record that exchanged them would fail.
    o.width = 320;
    o.height = 200;
    auto r = Open(tj::BuildCameraStill(o));
    ASSERT_TRUE(r.get());
    const auto rec = Record(r.get(), kMXKRecordMainImage);
    // The fields read below end at byte 12: width at 8 and height at 10, two bytes each.
    ASSERT_GE(rec.size(), 12u);
    std::uint32_t present;
    std::memcpy(&present, rec.data(), 4);
    EXPECT_NE(present, 0u);
    EXPECT_EQ(U16At(rec, 8), 320);
    EXPECT_EQ(U16At(rec, 10), 200);
    std::int32_t st = 0;
    // A record number the core does not know must be reported as not found; the empty vector is of
    // no interest here.
    Record(r.get(), 0x12345678, &st);
    EXPECT_EQ(st, kMXKErrNotFound);
}

TEST_F(Core, ColourSpaceRecordFollowsExifAndTheInteropIndex) {
    // Exif colour space 1 gives 1. 0xFFFF gives 2 only together with R03; with R98 or no index it
    // gives 0. The last case shows that R98 does not make up for an Exif value of 0.
    struct Case {
        std::uint16_t exifColorSpace;
        const char* interop;
        bool present;
        std::uint16_t space;
    } cases[] = {
        {1, "R98", true, 1}, {0xFFFF, "R03", true, 2}, {0xFFFF, "R98", true, 0}, {0xFFFF, nullptr, true, 0}, {0, "R98", true, 0},
    };
    for (const auto& c : cases) {
        tj::CameraStillOptions o;
        o.colorSpace = c.exifColorSpace;
        o.interopIndex = c.interop;
        auto r = Open(tj::BuildCameraStill(o));
        ASSERT_TRUE(r.get());
        const auto rec = Record(r.get(), kMXKRecordColorSpace);
        ASSERT_GE(rec.size(), 10u);
        EXPECT_EQ(U16At(rec, 8), c.space) << c.exifColorSpace;
    }
    // A still without Exif has no colour-space record.
    auto r = Open(tj::EncodePatternJpeg(16, 16));
    ASSERT_TRUE(r.get());
    std::int32_t st = 0;
    Record(r.get(), kMXKRecordColorSpace, &st);
    EXPECT_EQ(st, kMXKErrNotFound);
    // The main image record does not depend on Exif and has to be there even in this bare JPEG.
    EXPECT_FALSE(Record(r.get(), kMXKRecordMainImage).empty());
}

TEST_F(Core, IccProfileRecordJoinsTheChunks) {
    tj::CameraStillOptions o;
    o.icc = std::vector<std::uint8_t>(3000, 0x42);
    auto r = Open(tj::BuildCameraStill(o));
    ASSERT_TRUE(r.get());
    // Equality with the input means that the record is the bare profile, without any segment or
    // chunk headers in it.
    EXPECT_EQ(Record(r.get(), kMXKRecordIccProfile), *o.icc);
    auto plain = Open(tj::BuildCameraStill());
    std::int32_t st = 0;
    Record(plain.get(), kMXKRecordIccProfile, &st);
    EXPECT_EQ(st, kMXKErrNotFound);
}

TEST_F(Core, ThumbnailIsHandedOutAsItsJpegBytes) {
    tj::CameraStillOptions o;
    // Encoded separately with the same size and quality 70. The comparison below is byte for byte,
    // so a thumbnail that was decoded and encoded again would be noticed.
    const auto expected = tj::EncodePatternJpeg(o.thumbnailWidth, o.thumbnailHeight, 70);
    auto r = Open(tj::BuildCameraStill(o));
    ASSERT_TRUE(r.get());
    auto s = Memory();
    std::uint32_t w = 0, h = 0;
    ASSERT_EQ(r->GetThumbnail(s.get(), &w, &h), kMXKOk);
    EXPECT_EQ(w, o.thumbnailWidth);
    EXPECT_EQ(h, o.thumbnailHeight);
    std::vector<std::uint8_t> got;
    ASSERT_EQ(ReadWholeStream(s.get(), got), kMXKOk);
    EXPECT_EQ(got, expected);

    // The same still without its thumbnail: the reader opens as usual and just the request for the
    // thumbnail fails.
    o.thumbnail = false;
    auto none = Open(tj::BuildCameraStill(o));
    auto s2 = Memory();
    EXPECT_EQ(none->GetThumbnail(s2.get(), &w, &h), kMXKErrNotFound);
}

TEST_F(Core, EnumerateListsGroupsWithTheirProperties) {
    auto r = Open(tj::BuildCameraStill());
    ASSERT_TRUE(r.get());
    auto list = Value();
    ASSERT_EQ(r->Enumerate(list.get(), 0), kMXKOk);
    MXKUnknown* const* entries = nullptr;
    std::uint32_t count = 0;
    ASSERT_EQ(list->GetEntries(&entries, &count), kMXKOk);
    ASSERT_GE(count, 4u);
    // Children of all groups go into one map by code, so the checks at the end do not depend on
    // the group or the order in which an entry appears.
    std::map<std::uint32_t, std::u16string> shown;
    for (std::uint32_t i = 0; i < count; ++i) {
        Ref<MXKMetadataEntry> group;
        ASSERT_EQ(entries[i]->QueryInterface(kMXKMetadataEntryIid, reinterpret_cast<void**>(group.out())), kMXKOk);
        // The top four bits of a code mark a group; the remaining bits are left open here.
        EXPECT_EQ(group->GetCode() & 0xF0000000u, kMXKEntryGroupBase);
        ASSERT_TRUE(group->HasChildren());
        for (std::uint32_t c = 0; c < group->GetChildCount(); ++c) {
            Ref<MXKMetadataEntry> child;
            ASSERT_EQ(group->GetChild(c, child.out()), kMXKOk);
            auto v = Value();
            ASSERT_EQ(child->GetText2(v.get()), kMXKOk);
            const char16_t* t = nullptr;
            ASSERT_EQ(v->GetText(&t), kMXKOk);
            shown[child->GetCode()] = t;
        }
        Ref<MXKMetadataEntry> past;
        // The child count itself is the first index past the end, and it must be refused rather
        // than answered with a null entry.
        EXPECT_EQ(group->GetChild(group->GetChildCount(), past.out()), kMXKErrInvalidArg);
    }
    EXPECT_EQ(shown[0x40000001], u"Tovin");
    EXPECT_EQ(shown[0x40000002], u"Fixture Body S1");
    EXPECT_EQ(shown[0x4000000F], u"Fixture Stereo Fisheye 5.2mm");
    EXPECT_EQ(shown[0x4000002A], u"BODY0001234");
    EXPECT_EQ(shown[0x40000009], u"1/125");
    // Rationals are shown as stored and not reduced: 3125/100 stays as it is and does not become
    // 125/4.
    EXPECT_EQ(shown[0x40000031], u"35/1 39/1 3125/100");
}

TEST_F(Core, FilesThatAreNoJpegAreRefused) {
    Ref<MXKMetadataReader> r;
    // Four letters do not look like a JPEG at all. The next case starts like one but breaks off
    // inside the length of its first segment, so it is recognised and then found malformed.
    EXPECT_EQ(factory_->OpenMetadataReader(Write("x.jpg", {'n', 'o', 'p', 'e'}).c_str(), nullptr, r.out()), kMXKErrUnsupported);
    EXPECT_EQ(factory_->OpenMetadataReader(Write("t.jpg", {0xFF, 0xD8, 0xFF, 0xE1, 0x10}).c_str(), nullptr, r.out()),
              kMXKErrBadFormat);
    // A missing file and a folder in place of a file are both reported as input errors, before any
    // question of format arises.
    EXPECT_EQ(factory_->OpenMetadataReader((dir_ / "missing.jpg").u16string().c_str(), nullptr, r.out()), kMXKErrIo);
    EXPECT_EQ(factory_->OpenMetadataReader(dir_.u16string().c_str(), nullptr, r.out()), kMXKErrIo);
    EXPECT_EQ(r.get(), nullptr);
}

TEST_F(Core, DamagedExifLeavesTheImageReadable) {
    auto tiff = tj::CameraExif({}).Tiff();
    // In a TIFF header, bytes 4 to 7 hold the offset of the first directory, so this change alone
    // makes all of the metadata unreachable.
    tiff[4] = 0xFF;  // IFD0 offset far past the end
    tiff[5] = 0xFF;
    auto r = Open(tj::AssembleJpeg(tj::EncodePatternJpeg(16, 16), &tiff));
    ASSERT_TRUE(r.get());
    auto v = Value();
    // Broken Exif counts as absent: the file still opens, and a tag that the builder had written
    // is simply not found.
    EXPECT_EQ(r->GetValue(u"$(IFD)/{ushort=0x010F}", v.get()), kMXKErrNotFound);
    EXPECT_FALSE(Record(r.get(), kMXKRecordMainImage).empty());
}

// ---- Writers ----

TEST_F(Core, WriterEditsAndCommitsIntoTheStream) {
    tj::CameraStillOptions o;
    auto stream = Memory(tj::BuildCameraStill(o));
    Ref<MXKMetadataWriter> w;
    ASSERT_EQ(factory_->OpenMetadataWriter(stream.get(), nullptr, w.out()), kMXKOk);
    EXPECT_EQ(w->RemoveValue(u"$(MAKERNOTE)/{ushort=0x4033}"), kMXKOk);
    // The second removal fails because the first one already took effect in the model, before any
    // Commit.
    EXPECT_EQ(w->RemoveValue(u"$(MAKERNOTE)/{ushort=0x4033}"), kMXKErrNotFound);
    auto text = Value();
    ASSERT_EQ(text->SetText(u"Halvista test"), kMXKOk);
    // The leading slash is accepted in paths for writing as it is for reading.
    EXPECT_EQ(w->SetValue(u"/$(IFD)/{ushort=0x0131}", text.get()), kMXKOk);
    auto one = Value();
    // SetNumber makes a 32-bit value. The writer stores this 1 as a SHORT, and the 70000 below,
    // which needs more than 16 bits, as a LONG.
    ASSERT_EQ(one->SetNumber(1), kMXKOk);
    EXPECT_EQ(w->SetValue(u"$(IFD)/{ushort=0x0112}", one.get()), kMXKOk);
    auto big = Value();
    ASSERT_EQ(big->SetNumber(70000), kMXKOk);
    EXPECT_EQ(w->SetValue(u"$(EXIF)/{ushort=0xA002}", big.get()), kMXKOk);
    Ref<MXKValue> icc;
    ASSERT_EQ(factory_->CreateRecordValue(icc.out()), kMXKOk);
    const std::vector<std::uint8_t> profile(100000, 0x17);  // needs two APP2 chunks
    ASSERT_EQ(icc->SetRecordBytes(profile.data(), profile.size()), kMXKOk);
    EXPECT_EQ(w->SetRecord(kMXKRecordIccProfile, icc.get()), kMXKOk);
    EXPECT_EQ(w->SetRecord(kMXKRecordMainImage, icc.get()), kMXKErrUnsupported);
    ASSERT_EQ(w->Commit(0, 0), kMXKOk);

    // Reads the same stream again, so the checks below see what Commit wrote and not the writer's
    // model.
    Ref<MXKMetadataReader> r;
    ASSERT_EQ(factory_->OpenMetadataReaderOnStream(stream.get(), nullptr, r.out()), kMXKOk);
    auto v = Value();
    EXPECT_EQ(r->GetValue(u"$(MAKERNOTE)/{ushort=0x4033}", v.get()), kMXKErrNotFound);
    ASSERT_EQ(r->GetValue(u"$(MAKERNOTE)/{ushort=0x4059}[2]", v.get()), kMXKOk);  // the rest of the note stays
    ASSERT_EQ(r->GetValue(u"$(IFD)/{ushort=0x0131}", v.get()), kMXKOk);
    const char16_t* t = nullptr;
    ASSERT_EQ(v->GetText(&t), kMXKOk);
    EXPECT_EQ(std::u16string(t), u"Halvista test");
    ASSERT_EQ(r->GetValue(u"$(IFD)/{ushort=0x0112}", v.get()), kMXKOk);
    std::uint16_t s = 0;
    EXPECT_EQ(v->GetU16(&s), kMXKOk);  // Orientation stays a SHORT
    EXPECT_EQ(s, 1);
    ASSERT_EQ(r->GetValue(u"$(EXIF)/{ushort=0xA002}", v.get()), kMXKOk);
    std::uint32_t n = 0;
    EXPECT_EQ(v->GetU32(&n), kMXKOk);
    EXPECT_EQ(n, 70000u);
    // Reading back the exact 100000 bytes shows that splitting into chunks and joining them again
    // lose nothing.
    EXPECT_EQ(Record(r.get(), kMXKRecordIccProfile), profile);
    // The image itself still decodes.
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    auto pixels = Memory();
    MXKSize size{};
    EXPECT_EQ(codec->Decode(stream.get(), pixels.get(), &size, nullptr, 0, 0), kMXKOk);
    EXPECT_EQ(size.width, o.width);
}

TEST_F(Core, CommitRefusesMetadataBeyondOneSegment) {
    auto stream = Memory(tj::BuildCameraStill());
    // Taken before the writer is opened, as the reference for the comparison at the end.
    const auto before = [&] { std::vector<std::uint8_t> b; ReadWholeStream(stream.get(), b); return b; }();
    Ref<MXKMetadataWriter> w;
    ASSERT_EQ(factory_->OpenMetadataWriter(stream.get(), nullptr, w.out()), kMXKOk);
    auto huge = Value();
    // A JPEG segment has a 16-bit length and so carries at most 65533 bytes of payload; 70000
    // cannot fit whatever else is stored.
    const std::vector<std::uint8_t> bytes(70000, 1);
    ASSERT_EQ(huge->SetElements(7, bytes.data(), static_cast<std::uint32_t>(bytes.size())), kMXKOk);
    // Setting the value succeeds, because the size limit for the metadata is applied when Commit
    // rebuilds the file.
    ASSERT_EQ(w->SetValue(u"$(EXIF)/{ushort=0x9286}", huge.get()), kMXKOk);
    EXPECT_EQ(w->Commit(0, 0), kMXKErrTooLarge);
    std::vector<std::uint8_t> after;
    ASSERT_EQ(ReadWholeStream(stream.get(), after), kMXKOk);
    EXPECT_EQ(after, before);  // nothing written on failure
}

// ---- Codec ----

TEST_F(Core, DecodeGivesPackedRgbOfThePattern) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    auto src = Memory(tj::BuildCameraStill());
    auto dst = Memory();
    MXKSize size{};
    std::uint32_t format = 0;
    ASSERT_EQ(codec->Decode(src.get(), dst.get(), &size, &format, 0, 0), kMXKOk);
    EXPECT_EQ(size.width, 64u);
    EXPECT_EQ(size.height, 48u);
    EXPECT_EQ(format, kMXKPixelFormatRGB24);
    std::vector<std::uint8_t> px;
    ASSERT_EQ(ReadWholeStream(dst.get(), px), kMXKOk);
    // 64 * 48 * 3 = 9216 bytes: rows follow each other without padding.
    ASSERT_EQ(px.size(), 64u * 48 * 3);
    const auto expected = tj::PatternPixels(64, 48);
    // Keeps the largest difference in any single channel, so one badly wrong pixel fails the test
    // even if the average is close.
    int worst = 0;
    for (std::size_t i = 0; i < px.size(); ++i)
        worst = std::max(worst, std::abs(int(px[i]) - int(expected[i])));
    EXPECT_LE(worst, 24);  // lossy, but the same picture
}

TEST_F(Core, DecodeRefusesDamagedData) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    auto jpeg = tj::EncodePatternJpeg(64, 64);
    // Nothing at all, a piece of the header, and a file that ends halfway through. The last one
    // has valid headers, so its failure has to come from the picture data.
    for (std::size_t cut : {std::size_t(0), std::size_t(20), jpeg.size() / 2}) {
        std::vector<std::uint8_t> part(jpeg.begin(), jpeg.begin() + cut);
        auto src = Memory(part);
        auto dst = Memory();
        MXKSize size{};
        EXPECT_NE(codec->Decode(src.get(), dst.get(), &size, nullptr, 0, 0), kMXKOk) << cut;
    }
}

TEST_F(Core, EncodeWritesAJpegWithItsThumbnailAndDimensions) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    auto pixels = Memory(tj::PatternPixels(300, 200));
    auto thumb = Memory(tj::PatternPixels(160, 106));
    Ref<MXKStream> out;
    const auto path = (dir_ / "saved.jpg").u16string();
    ASSERT_EQ(factory_->CreateFileStream(path.c_str(), kMXKFileStreamClassId, out.out()), kMXKOk);
    ASSERT_EQ(codec->Encode(pixels.get(), {300, 200}, kMXKPixelFormatRGB24, thumb.get(), {160, 106}, kMXKPixelFormatRGB24,
                            kMXKEncodeExifThumbnail420, 90, out.get(), 0, 0),
              kMXKOk);
    Ref<MXKMetadataReader> r;
    // Opened by path while `out` is still held, so the encoder's bytes must have reached the file
    // without the stream being released.
    ASSERT_EQ(factory_->OpenMetadataReader(path.c_str(), nullptr, r.out()), kMXKOk);
    const auto rec = Record(r.get(), kMXKRecordMainImage);
    ASSERT_GE(rec.size(), 12u);
    EXPECT_EQ(U16At(rec, 8), 300);
    EXPECT_EQ(U16At(rec, 10), 200);
    auto t = Memory();
    std::uint32_t tw = 0, th = 0;
    ASSERT_EQ(r->GetThumbnail(t.get(), &tw, &th), kMXKOk);
    EXPECT_EQ(tw, 160u);
    EXPECT_EQ(th, 106u);
    auto v = Value();
    // Exif tag 0xA003 is the picture height, so the encoder has to write the dimensions of the
    // main image here and not those of the thumbnail.
    ASSERT_EQ(r->GetValue(u"$(EXIF)/{ushort=0xA003}", v.get()), kMXKOk);
    std::uint32_t n = 0;
    ASSERT_EQ(v->GetU32(&n), kMXKOk);
    EXPECT_EQ(n, 200u);
}

TEST_F(Core, EncodeRefusesWhatItDoesNotKnow) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    // 8 * 8 * 3 = 192 bytes. The 9 x 8 case below would need 216.
    auto pixels = Memory(tj::PatternPixels(8, 8));
    auto thumb = Memory(tj::PatternPixels(4, 4));
    auto out = Memory();
    // Each case spoils one argument and leaves the others valid, so the status can be traced to
    // it. Quality is tried just outside both ends of 1 to 100.
    struct Case {
        std::uint32_t format, option, quality;
        MXKSize size;
        std::int32_t status;
    } cases[] = {
        {1040, kMXKEncodeExifThumbnail420, 80, {8, 8}, kMXKErrUnsupported},
        {kMXKPixelFormatRGB24, 514, 80, {8, 8}, kMXKErrUnsupported},
        {kMXKPixelFormatRGB24, kMXKEncodeExifThumbnail420, 0, {8, 8}, kMXKErrInvalidArg},
        {kMXKPixelFormatRGB24, kMXKEncodeExifThumbnail420, 101, {8, 8}, kMXKErrInvalidArg},
        {kMXKPixelFormatRGB24, kMXKEncodeExifThumbnail420, 80, {9, 8}, kMXKErrInvalidArg},  // more pixels than given
        {kMXKPixelFormatRGB24, kMXKEncodeExifThumbnail420, 80, {0, 8}, kMXKErrInvalidArg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codec->Encode(pixels.get(), c.size, c.format, thumb.get(), {4, 4}, kMXKPixelFormatRGB24, c.option, c.quality,
                                out.get(), 0, 0),
                  c.status);
    // Starts at 1 so that the 0 below must come from GetSize. No refused call may have written
    // anything to `out`.
    std::uint64_t size = 1;
    ASSERT_EQ(out->GetSize(&size), kMXKOk);
    EXPECT_EQ(size, 0u);
}

TEST_F(Core, ResizeAveragesTheCoveredPixels) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    // 2 x 2 pixels: red, green / blue, white.
    auto src = Memory({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    // Averages round half up: red over all four pixels is 510 / 4 = 127.5, giving 128. At 2 x 1
    // the left column mixes red and blue into 128, 0, 128. Nearest takes the top left pixel, and
    // growing to 4 x 2 repeats each pixel sideways.
    struct Case {
        std::uint32_t mode;
        MXKSize to;
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {kMXKResizeAreaAverage, {1, 1}, {128, 128, 128}},
        {kMXKResizeAreaAverage, {2, 1}, {128, 0, 128, 128, 255, 128}},
        {kMXKResizeNearest, {1, 1}, {255, 0, 0}},
        {kMXKResizeAreaAverage, {4, 2}, {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        auto dst = Memory();
        // The same source serves all cases without being rewound, so Resize must not depend on
        // where the last call left its position.
        ASSERT_EQ(codec->Resize(src.get(), {2, 2}, kMXKPixelFormatRGB24, c.to, c.mode, dst.get()), kMXKOk);
        std::vector<std::uint8_t> got;
        ASSERT_EQ(ReadWholeStream(dst.get(), got), kMXKOk);
        EXPECT_EQ(got, c.expected);
    }
    auto dst = Memory();
    EXPECT_EQ(codec->Resize(src.get(), {2, 2}, kMXKPixelFormatRGB24, {1, 1}, 3, dst.get()), kMXKErrUnsupported);
    // 3 x 2 pixels need 18 bytes and the source holds 12.
    EXPECT_EQ(codec->Resize(src.get(), {3, 2}, kMXKPixelFormatRGB24, {1, 1}, 2, dst.get()), kMXKErrInvalidArg);
}

TEST_F(Core, StreamsReadShortAsAFailure) {
    auto s = Memory({1, 2, 3});
    ASSERT_EQ(s->Seek(0), kMXKOk);
    std::uint8_t buf[8];
    std::uint32_t n = 0;
    // A short read is a failure, yet the bytes that were there are delivered and counted.
    EXPECT_EQ(s->Read(buf, 8, &n), kMXKErrShortRead);
    EXPECT_EQ(n, 3u);
    Ref<MXKStream> f;
    const auto path = (dir_ / "f.bin").u16string();
    ASSERT_EQ(factory_->CreateFileStream(path.c_str(), kMXKFileStreamClassId, f.out()), kMXKOk);
    EXPECT_EQ(f->Read(buf, 1, &n), kMXKErrShortRead);  // a missing file reads as empty
    EXPECT_FALSE(std::filesystem::exists(dir_ / "f.bin"));  // and is not created by reading
    // The first write creates the file that reading left alone. buf still holds the three bytes
    // from the memory stream.
    ASSERT_EQ(WriteAll(f.get(), buf, 3), kMXKOk);
    std::uint64_t size = 0;
    ASSERT_EQ(f->GetSize(&size), kMXKOk);
    EXPECT_EQ(size, 3u);
    Ref<MXKStream> other;
    // A file stream cannot be had under the memory stream's class id, even with a valid path.
    EXPECT_EQ(factory_->CreateFileStream(path.c_str(), kMXKMemoryStreamClassId, other.out()), kMXKErrNoClass);
}

// The memory stream keeps room it no longer uses: growing again, by size or
// by a write past the end, must show zeros, never the old bytes; and a
// large stream (past the size offered for huge pages) reads back as written.
TEST_F(Core, MemoryStreamsExtendWithZerosAndHoldLargeImages) {
    auto s = Memory({1, 2, 3, 4, 5, 6, 7, 8});
    // Shrinking to 2 and growing to 6 must show 1, 2 and four zeros; 3, 4, 5 and 6 may still lie
    // in the unused room.
    ASSERT_EQ(s->SetSize(2), kMXKOk);
    ASSERT_EQ(s->SetSize(6), kMXKOk);
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ReadWholeStream(s.get(), bytes), kMXKOk);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0}));
    ASSERT_EQ(s->SetSize(1), kMXKOk);
    // Seeking past the end is allowed and does not grow the stream. The write does, making it 5
    // bytes long, and the gap from 1 to 3 has to read as zeros.
    ASSERT_EQ(s->Seek(4), kMXKOk);
    const std::uint8_t nine = 9;
    ASSERT_EQ(WriteAll(s.get(), &nine, 1), kMXKOk);
    ASSERT_EQ(ReadWholeStream(s.get(), bytes), kMXKOk);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 0, 0, 0, 9}));

    std::vector<std::uint8_t> large(std::size_t(9) << 20);
    // i * 7 alone repeats after 256 bytes. The shifted term changes the pattern from one 4096-byte
    // block to the next, so blocks that were swapped or repeated would show.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = std::uint8_t(i * 7 + (i >> 12));
    auto big = Memory();
    // In pieces, so that the stream grows several times.
    for (std::size_t at = 0; at < large.size(); at += 3 << 20)
        ASSERT_EQ(WriteAll(big.get(), large.data() + at, std::min<std::size_t>(3 << 20, large.size() - at)), kMXKOk);
    ASSERT_EQ(ReadWholeStream(big.get(), bytes), kMXKOk);
    // Compared as a bool, so that a failure does not print millions of bytes.
    EXPECT_TRUE(bytes == large);
}

// The memory stream's block interface: lent bytes are read where they lie
// and become the stream's own before any change, so the lender's bytes are
// never written; a block taken is the content, and the stream is empty.
TEST_F(Core, MemoryStreamsLendAndHandOverTheirBytes) {
    auto s = Memory({7, 7});
    // A second interface on the same object: bytes lent through `block` are what `s` then reads.
    Ref<MXKMemoryBlock> block;
    ASSERT_EQ(s->QueryInterface(kMXKMemoryBlockIid, reinterpret_cast<void**>(block.out())), kMXKOk);
    const std::vector<std::uint8_t> lent = {1, 2, 3, 4, 5, 6};
    std::vector<std::uint8_t> bytes;
    struct Change {
        const char* what;
        std::function<std::int32_t(MXKStream*)> change;
        std::vector<std::uint8_t> expected;
    };
    const std::uint8_t nine = 9;
    // The cases share one stream, so each lending also has to replace whatever the case before
    // left as content.
    const Change changes[] = {
        {"read only", [](MXKStream*) { return kMXKOk; }, {1, 2, 3, 4, 5, 6}},
        {"a write inside", [&](MXKStream* m) { return m->Seek(2) == kMXKOk ? WriteAll(m, &nine, 1) : kMXKErrFail; },
         {1, 2, 9, 4, 5, 6}},
        {"a write past the end",
         [&](MXKStream* m) { return m->Seek(8) == kMXKOk ? WriteAll(m, &nine, 1) : kMXKErrFail; },
         {1, 2, 3, 4, 5, 6, 0, 0, 9}},
        {"cut", [](MXKStream* m) { return m->SetSize(3); }, {1, 2, 3}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> lender = lent;
        ASSERT_EQ(block->LendBytes(lender.data(), lender.size()), kMXKOk);
        // Both start with wrong values, so the calls must set them. Lending also resets the
        // position to 0, although the stream stood elsewhere before.
        std::uint64_t size = 0, position = 1;
        ASSERT_EQ(s->GetSize(&size), kMXKOk);
        ASSERT_EQ(s->GetPosition(&position), kMXKOk);
        EXPECT_EQ(size, lent.size());
        EXPECT_EQ(position, 0u);
        ASSERT_EQ(c.change(s.get()), kMXKOk);
        ASSERT_EQ(ReadWholeStream(s.get(), bytes), kMXKOk);
        EXPECT_EQ(bytes, c.expected);
        // After a change, the stream shows the new content while the lender's buffer still holds
        // the old.
        EXPECT_EQ(lender, lent);
        // The lender's bytes may go once the stream has changed.
        std::fill(lender.begin(), lender.end(), 0xEE);
        ASSERT_EQ(ReadWholeStream(s.get(), bytes), kMXKOk);
        // In the read-only case the stream still reads straight from the lender, whose bytes are
        // now 0xEE, so its content is not checked again. The other cases must own a copy by now.
        if (c.expected != lent) {
            EXPECT_EQ(bytes, c.expected);
        }
    }
    std::vector<std::uint8_t> lender = lent;
    ASSERT_EQ(block->LendBytes(lender.data(), lender.size()), kMXKOk);
    std::uint8_t* taken = nullptr;
    std::uint64_t takenSize = 0;
    // Taking lent bytes must hand out a separate block, since the caller frees it with std::free
    // and the lender's memory belongs to a vector.
    ASSERT_EQ(block->TakeBytes(&taken, &takenSize), kMXKOk);
    ASSERT_NE(taken, nullptr);
    EXPECT_NE(taken, lender.data());
    EXPECT_EQ(std::vector<std::uint8_t>(taken, taken + takenSize), lent);
    std::free(taken);
    std::uint64_t size = 1;
    ASSERT_EQ(s->GetSize(&size), kMXKOk);
    EXPECT_EQ(size, 0u);
    // Taking from an empty stream succeeds and gives a null pointer with size 0, so success alone
    // does not promise a block.
    ASSERT_EQ(block->TakeBytes(&taken, &takenSize), kMXKOk);
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(takenSize, 0u);
}

// A decode appends at the destination's position like a write, and a
// failed one leaves the destination as it was.
TEST_F(Core, DecodeWritesAtThePositionAndFailsWithoutATrace) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    // Decoded into an empty stream first, to have the plain pixels for the comparison below.
    auto src = Memory(tj::BuildCameraStill());
    auto alone = Memory();
    MXKSize size{};
    ASSERT_EQ(codec->Decode(src.get(), alone.get(), &size, nullptr, 0, 0), kMXKOk);
    std::vector<std::uint8_t> pixels;
    ASSERT_EQ(ReadWholeStream(alone.get(), pixels), kMXKOk);

    // The helper leaves the position at 3, so the 9216 bytes of pixels follow the three already
    // there and make 9219.
    auto after = Memory({0xAA, 0xBB, 0xCC});
    ASSERT_EQ(codec->Decode(src.get(), after.get(), &size, nullptr, 0, 0), kMXKOk);
    std::vector<std::uint8_t> got;
    ASSERT_EQ(ReadWholeStream(after.get(), got), kMXKOk);
    ASSERT_EQ(got.size(), 3 + pixels.size());
    EXPECT_EQ(std::vector<std::uint8_t>(got.begin(), got.begin() + 3), (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), got.begin() + 3));

    auto jpeg = tj::EncodePatternJpeg(64, 64);
    auto damaged = Memory(std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
    auto kept = Memory({1, 2, 3});
    EXPECT_NE(codec->Decode(damaged.get(), kept.get(), &size, nullptr, 0, 0), kMXKOk);
    ASSERT_EQ(ReadWholeStream(kept.get(), got), kMXKOk);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3}));
    std::uint64_t position = 0;
    // The position counts as part of the destination's state: after a failure it is back at 3,
    // where a next write would continue.
    ASSERT_EQ(kept->GetPosition(&position), kMXKOk);
    EXPECT_EQ(position, 3u);
}

// A row sink that keeps what it is told, a copy of each row as it arrived
// among it, and can fail at a row or at the end.
class RecordingSink final : public MXKRowSink {
public:
    // Has to come before any rows, as it sets the size from which RowsDecoded works out its stride
    // and the room for its copies.
    std::int32_t BeginRows(MXKSize size, std::uint32_t format) override {
        size_ = size;
        format_ = format;
        rows_.assign(std::size_t(size.width) * size.height * 3, 0);
        return kMXKOk;
    }
    std::int32_t RowsDecoded(std::uint8_t* rows, std::uint32_t first, std::uint32_t count) override {
        // Noted before the status is decided, so a batch that fails is still the last entry in
        // steps_.
        steps_.push_back({first, count});
        const std::size_t stride = std::size_t(size_.width) * 3;
        std::memcpy(rows_.data() + first * stride, rows, count * stride);
        // Fails at the batch that contains the row. With failAtRow_ 100, rows 84 to 99 end at 100
        // and pass, while a batch of 96 to 111 ends at 112 and fails.
        return first + count > failAtRow_ ? kMXKErrFail : kMXKOk;
    }
    std::int32_t EndRows(std::int32_t status) override {
        // Collected in a list, so the tests can tell one call from none or several.
        ends_.push_back(status);
        return endStatus_;
    }

    // The largest 32-bit value, which no row number in these tests reaches, so by default no batch
    // fails.
    std::uint32_t failAtRow_ = ~0u;
    std::int32_t endStatus_ = kMXKOk;
    MXKSize size_{};
    std::uint32_t format_ = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> steps_;  // first row, count
    std::vector<std::uint8_t> rows_;
    std::vector<std::int32_t> ends_;
};

// The rows come top to bottom, each once, all of them, as Decode makes
// them, into the core's memory stream and into a file.
TEST_F(Core, DecodeRowsTellsEveryRowInOrder) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    Ref<MXKRowDecoder> rows;
    ASSERT_EQ(codec->QueryInterface(kMXKRowDecoderIid, reinterpret_cast<void**>(rows.out())), kMXKOk);
    // Odd in both directions: a row is 999 bytes long, and neither side is a multiple of the
    // 8-pixel JPEG block.
    const std::vector<std::uint8_t> jpeg = tj::EncodePatternJpeg(333, 257);
    auto src = Memory(jpeg);
    auto whole = Memory();
    MXKSize size{};
    ASSERT_EQ(codec->Decode(src.get(), whole.get(), &size, nullptr, 0, 0), kMXKOk);
    std::vector<std::uint8_t> expected;
    ASSERT_EQ(ReadWholeStream(whole.get(), expected), kMXKOk);
    // Runs with both kinds of destination, as the rows told to the sink and the bytes stored must
    // be the same for each.
    for (const bool toFile : {false, true}) {
        SCOPED_TRACE(toFile ? "file" : "memory");
        Ref<MXKStream> dst = toFile ? Ref<MXKStream>() : Memory();
        if (toFile) {
            const auto path = (dir_ / "rows.rgb").u16string();
            ASSERT_EQ(factory_->CreateFileStream(path.c_str(), kMXKFileStreamClassId, dst.out()), kMXKOk);
        }
        RecordingSink sink;
        std::uint32_t format = 0;
        ASSERT_EQ(rows->DecodeRows(src.get(), dst.get(), &sink, &size, &format), kMXKOk);
        EXPECT_EQ(size.width, 333u);
        EXPECT_EQ(size.height, 257u);
        EXPECT_EQ(sink.format_, kMXKPixelFormatRGB24);
        // Each batch has to start where the one before ended, and the last must end at 257.
        // Together this rules out gaps, repeats and missing rows.
        std::uint32_t next = 0;
        for (const auto& [first, count] : sink.steps_) {
            EXPECT_EQ(first, next);
            EXPECT_GT(count, 0u);
            next = first + count;
        }
        EXPECT_EQ(next, 257u);
        EXPECT_EQ(sink.ends_, (std::vector<std::int32_t>{kMXKOk}));
        std::vector<std::uint8_t> got;
        ASSERT_EQ(ReadWholeStream(dst.get(), got), kMXKOk);
        EXPECT_TRUE(got == expected);
        // The sink's copy is made while rows arrive and the stream is read afterwards; both must
        // equal the output of Decode.
        EXPECT_TRUE(sink.rows_ == expected);
    }
}

// Damaged data, or a sink that fails at a row or at the end, fails the
// decode; the sink hears the end once, with the failure, and the
// destination is left as it was.
TEST_F(Core, DecodeRowsFailuresEndTheRowsAndLeaveNoPixels) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    Ref<MXKRowDecoder> rows;
    ASSERT_EQ(codec->QueryInterface(kMXKRowDecoderIid, reinterpret_cast<void**>(rows.out())), kMXKOk);
    const std::vector<std::uint8_t> jpeg = tj::EncodePatternJpeg(320, 480);
    // Keeps 60 percent of the file, enough for intact headers and some rows before the data ends.
    const std::vector<std::uint8_t> cut(jpeg.begin(), jpeg.begin() + jpeg.size() * 6 / 10);
    // When the sink itself refuses at the end, EndRows was told kMXKOk, since decoding had gone
    // well; its own answer then turns the whole call into a failure.
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        std::uint32_t failAtRow;
        std::int32_t endStatus;
        std::int32_t told;  // what EndRows hears
    } const cases[] = {
        {"cut mid-picture", &cut, ~0u, kMXKOk, kMXKErrBadFormat},
        {"sink fails at a row", &jpeg, 100, kMXKOk, kMXKErrFail},
        {"sink fails at the end", &jpeg, ~0u, kMXKErrFail, kMXKOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto src = Memory(*c.bytes);
        auto kept = Memory({1, 2, 3});
        RecordingSink sink;
        sink.failAtRow_ = c.failAtRow;
        sink.endStatus_ = c.endStatus;
        MXKSize size{};
        EXPECT_NE(rows->DecodeRows(src.get(), kept.get(), &sink, &size, nullptr), kMXKOk);
        EXPECT_EQ(sink.ends_, (std::vector<std::int32_t>{c.told}));
        // Also guards the call to back() below. It shows too that rows had already been handed out
        // before the failure in each case.
        ASSERT_FALSE(sink.steps_.empty());
        const auto& [first, count] = sink.steps_.back();
        if (c.bytes == &cut) {
            EXPECT_LT(first + count, 480u);  // some rows, not all
        }
        if (c.failAtRow != ~0u) {  // the failing step was the last
            EXPECT_TRUE(first <= c.failAtRow && first + count > c.failAtRow) << first << "+" << count;
        }
        // Rows were told to the sink, yet the destination must show none of them: just the three
        // bytes it had.
        std::vector<std::uint8_t> got;
        ASSERT_EQ(ReadWholeStream(kept.get(), got), kMXKOk);
        EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3}));
    }
}

// White blocks of rows around the height where 255 a row no longer fits 16
// bits (257 rows), wide enough for whole strips and a tail: every average
// stays white.
TEST_F(Core, ResizeOfTallWhiteBlocksStaysWhite) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    // Shrinking to two rows makes blocks of 255, 257 and 300 rows. One white column then adds up
    // to 65025, to 65535, the largest 16-bit number, and to 76500, which a 16-bit sum could not
    // hold.
    for (std::uint32_t height : {510u, 514u, 600u}) {
        const MXKSize from{30, height}, to{30, 2};
        auto src = Memory(std::vector<std::uint8_t>(std::size_t(from.width) * from.height * 3, 255));
        auto dst = Memory();
        ASSERT_EQ(codec->Resize(src.get(), from, kMXKPixelFormatRGB24, to, kMXKResizeAreaAverage, dst.get()), kMXKOk);
        std::vector<std::uint8_t> got;
        ASSERT_EQ(ReadWholeStream(dst.get(), got), kMXKOk);
        EXPECT_EQ(got, std::vector<std::uint8_t>(std::size_t(to.width) * to.height * 3, 255)) << height << " rows";
    }
}

// Uneven blocks on a random image, shrinking and growing: every destination
// pixel is the rounded mean of the source pixels its block covers.
TEST_F(Core, ResizeMatchesTheBlockMeansOfRandomImages) {
    Ref<MXKImageCodec> codec;
    ASSERT_EQ(factory_->CreateImageCodec(codec.out()), kMXKOk);
    // A fixed seed gives the same image on each run. The unsigned arithmetic wraps by definition,
    // and the top byte of each step becomes the channel value.
    std::uint32_t seed = 5;
    // No ratio here is a whole number, so block sizes vary within one image; the last pair grows
    // in both directions.
    for (auto [from, to] : {std::pair<MXKSize, MXKSize>{{103, 77}, {10, 7}}, {{7, 3}, {5, 2}}, {{9, 5}, {20, 11}}}) {
        std::vector<std::uint8_t> pixels(std::size_t(from.width) * from.height * 3);
        for (auto& b : pixels)
            b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
        auto src = Memory(pixels);
        auto dst = Memory();
        ASSERT_EQ(codec->Resize(src.get(), from, kMXKPixelFormatRGB24, to, kMXKResizeAreaAverage, dst.get()), kMXKOk);
        std::vector<std::uint8_t> got;
        ASSERT_EQ(ReadWholeStream(dst.get(), got), kMXKOk);
        ASSERT_EQ(got.size(), std::size_t(to.width) * to.height * 3);
        for (std::uint64_t y = 0; y < to.height; ++y)
            for (std::uint64_t x = 0; x < to.width; ++x) {
                // Integer division sets the edges: from 103 to 10 columns, x = 0 covers 0 to 9,
                // and x = 9 covers 92 to 102, one column more.
                const std::uint64_t y0 = y * from.height / to.height, x0 = x * from.width / to.width;
                // When growing, start and end can coincide and the block would be empty. From 9 to
                // 20 columns, x = 1 gives 0 and 0, and the maximum makes it the single column 0.
                const std::uint64_t y1 = std::max(y0 + 1, (y + 1) * from.height / to.height);
                const std::uint64_t x1 = std::max(x0 + 1, (x + 1) * from.width / to.width);
                for (int c = 0; c < 3; ++c) {
                    std::uint64_t sum = 0;
                    for (std::uint64_t yy = y0; yy < y1; ++yy)
                        for (std::uint64_t xx = x0; xx < x1; ++xx)
                            sum += pixels[(yy * from.width + xx) * 3 + c];
                    // Adding half of n before dividing rounds to nearest: a sum of 510 over 4
                    // pixels gives 512 / 4 = 128, where plain division would give 127.
                    const std::uint64_t n = (y1 - y0) * (x1 - x0);
                    ASSERT_EQ(got[(y * to.width + x) * 3 + c], (sum + n / 2) / n) << x << "," << y << " " << c;
                }
            }
    }
}
