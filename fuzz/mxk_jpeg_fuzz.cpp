// Fuzz target: arbitrary bytes as a JPEG still through the metadata core.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "outside/mxkcore/MxkObjects.h"

using namespace hlx::mxk;

namespace {

MXKFactory* Factory() {
    // Created on the first input and kept for the whole process. A failed creation is kept as
    // well: the null pointer then makes each run return early.
    static MXKFactory* factory = [] {
        MXKFactory* f = nullptr;
        CreateCoreObject(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(&f));
        return f;
    }();
    return factory;
}

// The list mixes plain keys, a nested block and indexed keys, so that different branches of the
// path lookup are reached.
const char16_t* const kPaths[] = {
    u"$(IFD)/{ushort=0x010F}",          u"$(IFD)/{ushort=0x0112}",         u"$(EXIF)/{ushort=0x927C}",
    u"$(EXIF)/{ushort=0xA001}",         u"$(EXIF)/{ushort=0xA002}",        u"$(GPS)/{ushort=0x0002}",
    u"$(EXIF)/interop/{ushort=0x0001}", u"$(IFD1)/{ushort=0x0201}",        u"$(MAKERNOTE)/{ushort=0x4033}",
    u"$(MAKERNOTE)/{ushort=0x4059}[2]", u"$(MAKERNOTE)/{ushort=0x0001}[75]", u"$(MAKERNOTE)/{ushort=0x0095}",
};

// Touches every byte a value hands out, so that a bad pointer or length shows.
unsigned Touch(MXKValue* v) {
    unsigned sum = 0;
    const void* elements = nullptr;
    std::uint32_t count = 0, size = 0;
    // The kind of value is not known here, so all three getters are tried and the ones that fail
    // are skipped. The product is taken in 64 bits: 0x10000 elements of 0x10000 bytes would wrap
    // to 0 in 32.
    if (v->GetElements(&elements, &count, &size) == kMXKOk)
        for (std::uint64_t i = 0; i < std::uint64_t(count) * size; ++i)
            sum += static_cast<const std::uint8_t*>(elements)[i];
    const char16_t* text = nullptr;
    // No length comes with the text, so the walk relies on its terminating zero.
    if (v->GetText(&text) == kMXKOk)
        for (; *text; ++text)
            sum += *text;
    const std::uint8_t* bytes = nullptr;
    std::uint64_t n = 0;
    if (v->GetRecordBytes(&bytes, &n) == kMXKOk)
        for (std::uint64_t i = 0; i < n; ++i)
            sum += bytes[i];
    return sum;
}

// Reads one entry and then its children. The caller starts at depth 0; entries at depth 3 are
// still read but not descended into, which bounds the recursion to four levels however deeply the
// input nests.
void WalkEntries(MXKFactory* f, MXKMetadataEntry* e, int depth) {
    Ref<MXKValue> v;
    if (f->CreateValue(v.out()) != kMXKOk)
        return;
    e->GetCode();
    e->IsItem();
    e->GetText1(v.get());
    Touch(v.get());
    e->GetText2(v.get());
    Touch(v.get());
    e->GetText3(v.get());
    Touch(v.get());
    if (depth > 2 || !e->HasChildren())
        return;
    for (std::uint32_t i = 0; i < e->GetChildCount(); ++i) {
        Ref<MXKMetadataEntry> child;
        if (e->GetChild(i, child.out()) == kMXKOk)
            WalkEntries(f, child.get(), depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MXKFactory* f = Factory();
    // An input of exactly 1 MiB is still accepted.
    if (!f || size > (1u << 20))
        return 0;
    // The reader, the decoder and the writer below all work on this one stream, so the edit at the
    // end changes the same bytes that were read.
    Ref<MXKStream> stream;
    if (f->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(stream.out())) != kMXKOk)
        return 0;
    if (WriteAll(stream.get(), data, size) != kMXKOk)
        return 0;

    Ref<MXKMetadataReader> reader;
    if (f->OpenMetadataReaderOnStream(stream.get(), nullptr, reader.out()) == kMXKOk) {
        Ref<MXKValue> v;
        f->CreateValue(v.out());
        for (const char16_t* p : kPaths)
            if (reader->GetValue(p, v.get()) == kMXKOk)
                Touch(v.get());
        Ref<MXKValue> rec;
        f->CreateRecordValue(rec.out());
        // Stays false unless the main image record is read and is long enough, so an image of
        // unknown size is not decoded.
        bool small = false;
        for (std::uint32_t n : {kMXKRecordMainImage, kMXKRecordColorSpace, kMXKRecordIccProfile}) {
            if (reader->GetRecord(n, rec.get()) != kMXKOk)
                continue;
            Touch(rec.get());
            const std::uint8_t* b = nullptr;
            std::uint64_t len = 0;
            // Width and height are two bytes each at offsets 8 and 10, hence the minimum of 12.
            if (n == kMXKRecordMainImage && rec->GetRecordBytes(&b, &len) == kMXKOk && len >= 12) {
                std::uint16_t w, h;
                std::memcpy(&w, b + 8, 2);
                std::memcpy(&h, b + 10, 2);
                // The cast keeps the product unsigned: 65535 * 65535 fits 32 bits unsigned but
                // would overflow int. The limit is on area, so 256 x 256 passes and so does 1 x
                // 65535.
                small = std::uint32_t(w) * h <= 256 * 256;
            }
        }
        Ref<MXKStream> thumb;
        f->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(thumb.out()));
        std::uint32_t tw = 0, th = 0;
        reader->GetThumbnail(thumb.get(), &tw, &th);
        Ref<MXKValue> list;
        f->CreateValue(list.out());
        if (reader->Enumerate(list.get(), 0) == kMXKOk) {
            MXKUnknown* const* entries = nullptr;
            std::uint32_t count = 0;
            // The walk fills values of its own, so the list is not overwritten while its entries
            // are in use.
            if (list->GetEntries(&entries, &count) == kMXKOk)
                for (std::uint32_t i = 0; i < count; ++i) {
                    Ref<MXKMetadataEntry> e;
                    if (entries[i]->QueryInterface(kMXKMetadataEntryIid, reinterpret_cast<void**>(e.out())) == kMXKOk)
                        WalkEntries(f, e.get(), 0);
                }
        }
        // Small images are decoded too (big ones only cost time here).
        if (small) {
            Ref<MXKImageCodec> codec;
            Ref<MXKStream> pixels;
            f->CreateImageCodec(codec.out());
            f->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(pixels.out()));
            MXKSize s{};
            codec->Decode(stream.get(), pixels.get(), &s, nullptr, 0, 0);
        }
    }

    // Edit and write back; the result must read again.
    Ref<MXKMetadataWriter> writer;
    // This stands outside the reader's branch, so inputs the reader refused are offered to the
    // writer too.
    if (f->OpenMetadataWriter(stream.get(), nullptr, writer.out()) == kMXKOk) {
        // The result is ignored because the key may well be absent.
        writer->RemoveValue(u"$(MAKERNOTE)/{ushort=0x4033}");
        Ref<MXKValue> v;
        f->CreateValue(v.out());
        v->SetNumber(1);
        writer->SetValue(u"$(IFD)/{ushort=0x0112}", v.get());
        // The value is reused, so the number has to be set in the writer before the text replaces
        // it. The next path starts with a slash, unlike the one before, which tries both
        // spellings.
        v->SetText(u"fuzz");
        writer->SetValue(u"/$(IFD)/{ushort=0x0131}", v.get());
        // A refused commit is an acceptable outcome for arbitrary bytes; only a commit that
        // reports success must leave a stream that opens again.
        if (writer->Commit(0, 0) == kMXKOk) {
            Ref<MXKMetadataReader> again;
            if (f->OpenMetadataReaderOnStream(stream.get(), nullptr, again.out()) != kMXKOk)
                __builtin_trap();  // the core wrote what it cannot read
        }
    }
    return 0;
}
