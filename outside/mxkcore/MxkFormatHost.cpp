/*
 * Loads the format plug-ins that lie beside the core's own module and uses them to build property
 * listings. Both listings take the same path: a file store supplies the format and model codes,
 * CreatePolicy turns them into a policy, the policy lists property ids, and each id gets an entry
 * that FormatProperty fills from a binary record. They differ in the record's source: the common
 * listing lays it out from the image's metadata, while the still listing asks the policy plug-in
 * first and falls back to the file's name and size. Records have fixed byte offsets, so writer and
 * plug-in must agree on each position.
 */
#include "outside/mxkcore/MxkFormatHost.h"

#include <cstring>
#include <mutex>

#include "outside/mxkcore/MxkFileStore.h"
#include "outside/mxkcore/MxkPluginHost.h"
#include "outside/mxkcore/MxkPluginObjects.h"

namespace hlx::mxk {

FormatPluginHost::FormatPluginHost(const std::string& folder, const std::string& name, const MXKGuid& factoryClass)
    : factoryClass_(factoryClass) {
    // An empty folder leaves the host without a library, with both function pointers unset;
    // OpenBesideCore relies on this when it cannot tell where the core lies.
    if (folder.empty())
        return;
    if (!library_.Open(hlx::dynlib::LibraryPathIn(folder, name)))
        return;
    create_ = library_.Function<CreateObjectFn>("CreateObject");
    living_ = library_.Function<LivingCountFn>("GetLivingObjectCount");
    // Both exports are needed. If either is missing, both pointers are cleared and the library is
    // closed, so a half-matching library is treated like none at all.
    if (!create_ || !living_) {
        create_ = nullptr;
        living_ = nullptr;
        library_.Close();
    }
}

FormatPluginHost* FormatPluginHost::OpenBesideCore(const char* name, const MXKGuid& factoryClass) {
    // The address of a function of this module is used to find the module's own path, so the
    // search does not depend on the working directory or on the program's location.
    std::string folder = hlx::dynlib::ModulePathOf(reinterpret_cast<const void*>(&FormatPluginHost::CommonForProcess));
    const auto slash = folder.rfind('/');
    // "/opt/app/libcore.so" gives "/opt/app"; a path without a slash gives an empty folder, and no
    // library is opened.
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    // Never destroyed: plug-in objects may be released until the end.
    auto* host = new FormatPluginHost(folder, name, factoryClass);
    host->library_.KeepLoaded();
    return host;
}

// The host is created on the first call, under the lock, so that two threads cannot both load the
// plug-in. A host whose library failed to open is kept too, which means the load is not tried
// again in this process.
FormatPluginHost& FormatPluginHost::CommonForProcess() {
    static std::mutex lock;
    static FormatPluginHost* host = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (!host)
        host = OpenBesideCore("sharedprops", propformat::kCLSID_CipPropCommonFactory);
    return *host;
}

// Works like CommonForProcess but with its own lock and host, so loading one plug-in neither waits
// for the other nor depends on its success.
FormatPluginHost& FormatPluginHost::StillForProcess() {
    static std::mutex lock;
    static FormatPluginHost* host = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (!host)
        host = OpenBesideCore("propformat", propformat::kCLSID_CipPropDSFactory);
    return *host;
}

// Asks the plug-in for its factory, the factory for a policy, and the policy for the table that
// fits the model and format. On success the caller owns the policy and must release it.
mxkplug::Result FormatPluginHost::CreatePolicy(std::uint32_t modelCode, std::uint32_t formatCode,
                                               propformat::CipPropPolicy_i** out) {
    if (!out)
        return kMXKErrPointer;
    *out = nullptr;
    if (!Available())
        return kMXKErrNotFound;
    propformat::CipPropPolicyFactory_i* factory = nullptr;
    mxkplug::Result r = create_(&factoryClass_, &propformat::kIID_CipPropPolicyFactory_i,
                                reinterpret_cast<void**>(&factory));
    if (r < 0)
        return r;
    // Covers a plug-in that reports success without handing over an object.
    if (!factory)
        return kMXKErrFail;
    r = factory->CreatePolicy(out);
    // The factory is needed for this one call only and is released before the result is tested, so
    // the error path does not leak it.
    factory->Release();
    if (r < 0)
        return r;
    // A failed selection keeps the catch-all table chosen at creation.
    (*out)->SelectTable(modelCode, formatCode);
    return kMXKOk;
}

namespace {

// Builds one little-endian record.
class RecordWriter {
public:
    // Fields may be written in any order, because each write first grows the record to its own end
    // and bytes skipped in between are zero.
    void U8(std::size_t at, std::uint8_t v) { Grow(at + 1)[at] = v; }
    void U16(std::size_t at, std::uint16_t v) { Put(at, v, 2); }
    void U32(std::size_t at, std::uint32_t v) { Put(at, v, 4); }
    // Writes two bytes per character and a closing zero: "AB" at 8 fills bytes 8 to 11 and puts
    // the terminator at 12 and 13.
    void Text(std::size_t at, const std::u16string& t) {
        for (std::size_t i = 0; i < t.size(); ++i)
            U16(at + 2 * i, t[i]);
        U16(at + 2 * t.size(), 0);
    }
    // Pads the record with zeros up to the minimum, so that fields nobody wrote can still be read;
    // a longer record keeps its length. The bytes are moved out, so the writer is finished after
    // this call.
    std::vector<std::uint8_t> Take(std::size_t minimum) {
        Grow(minimum);
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t>& Grow(std::size_t n) {
        if (bytes_.size() < n)
            bytes_.resize(n, 0);
        return bytes_;
    }
    void Put(std::size_t at, std::uint32_t v, unsigned n) {
        Grow(at + n);
        // Shifting gives the low byte first on any machine: 0x0102 is stored as 02 01.
        for (unsigned i = 0; i < n; ++i)
            bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    std::vector<std::uint8_t> bytes_;
};

// Element i of a numeric entry as 32-bit words: integers widened, rationals
// as (numerator, denominator). False when the entry lacks it.
bool Element(const TiffEntry* e, std::uint32_t i, std::uint32_t& first, std::uint32_t* second = nullptr) {
    // On this and the other false returns the outputs are left as they were. Callers use that by
    // setting their default beforehand, such as 0xFFFFFFFF for a missing sensitivity.
    if (!e || i >= e->count)
        return false;
    const std::uint32_t size = TiffElementSize(e->type);
    // The count in the entry is not enough; the data must really hold the element. Element 1 of a
    // rational entry needs 2 * 8 = 16 bytes.
    if (size == 0 || std::uint64_t(i + 1) * size > e->data.size())
        return false;
    const std::uint8_t* p = e->data.data() + std::size_t(i) * size;
    switch (e->type) {
    case kTiffByte: case kTiffUndefined: first = p[0]; return true;
    // The value is sign-extended before it is stored unsigned, so a byte 0xFF becomes 0xFFFFFFFF,
    // which reads as -1 again in 32 bits.
    case kTiffSByte: first = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(p[0]))); return true;
    // memcpy is used because p may lie at an address that is not aligned for the type.
    case kTiffShort: { std::uint16_t v; std::memcpy(&v, p, 2); first = v; return true; }
    case kTiffSShort: { std::int16_t v; std::memcpy(&v, p, 2); first = static_cast<std::uint32_t>(std::int32_t(v)); return true; }
    case kTiffLong: case kTiffSLong: std::memcpy(&first, p, 4); return true;
    case kTiffRational: case kTiffSRational:
        std::memcpy(&first, p, 4);
        if (second)
            std::memcpy(second, p + 4, 4);
        return true;
    default: return false;
    }
}

std::u16string Ascii(const TiffEntry* e) {
    if (!e || e->type != kTiffAscii)
        return {};
    std::u16string t;
    // Reading ends at the first zero byte or at the end of the data, so an entry without a
    // terminator works too. Each byte becomes one character: 0xE9 turns into U+00E9.
    for (std::uint8_t c : e->data) {
        if (c == 0)
            break;
        t += char16_t(c);
    }
    return t;
}

// Rational element i of (dir, tag) into the record at `at`: numerator first.
void PutRational(RecordWriter& w, std::size_t at, const TiffEntry* e, std::uint32_t i = 0) {
    std::uint32_t num = 0, den = 0;
    // A missing element writes nothing, and its eight bytes read as 0/0 once the record has been
    // grown past them.
    if (Element(e, i, num, &den)) {
        w.U32(at, num);
        w.U32(at + 4, den);
    }
}

}  // namespace

// Where each field comes from (Exif tag numbers):
//   model name        text at 8: IFD0 Model (0x0110)
//   date and time     8 format code, 12 Exif DateTimeOriginal (0x9003)
//   shutter speed     12/16 Exif ShutterSpeedValue (0x9201), 20/24 ExposureTime (0x829A)
//   aperture          12/16 Exif FNumber (0x829D), 20/24 ApertureValue (0x9202)
//   exposure comp.    14/18 Exif ExposureBiasValue (0x9204)
//   ISO speed         12 count and 14 first value of ISOSpeedRatings (0x8827),
//                     16 SensitivityType (0x8830), 18 StandardOutputSensitivity
//                     (0x8831), 22 RecommendedExposureIndex (0x8832), 26 ISOSpeed
//                     (0x8833); a missing sensitivity is 0xFFFFFFFF
//   image size        8 format code; A (12/14) and B (16/20) Exif PixelX/YDimension
//                     (0xA002/0xA003), C (24/26) the frame's width and height;
//                     the presence words (52, 56) stay 0
//   colour space      8 format code, 12 count and 14 value of ColorSpace (0xA001),
//                     22/24 IFD0 WhitePoint (0x013E), 40/42 PrimaryChromaticities
//                     (0x013F), 90/92 YCbCrCoefficients (0x0211), 116/118 Exif
//                     Gamma (0xA500)
//   GPS (all seven)   12 GPSStatus (0x0009), 16/18 GPSTimeStamp (0x0007), 42
//                     GPSDateStamp (0x001D), 64/68 GPSLatitudeRef/GPSLatitude
//                     (0x0001/0x0002), 92/96 GPSLongitudeRef/GPSLongitude
//                     (0x0003/0x0004), 120/121 GPSAltitudeRef/GPSAltitude
//                     (0x0005/0x0006), 129 GPSMapDatum (0x0012)
std::vector<std::uint8_t> CommonPropertyRecord(const ImageMetadata& md, std::uint32_t formatCode, std::uint32_t id) {
    // An empty result means that the file has nothing for the property; the caller then formats it
    // without an item. The minimum passed to Take is the end of the last fixed field, or for a
    // closing text the size with only its terminator, such as 8 + 2 = 10 for the model name.
    RecordWriter w;
    auto exif = [&](std::uint16_t tag) { return md.Find(Dir::Exif, tag); };
    switch (id) {
    case 0x40000002: {
        const std::u16string model = Ascii(md.Find(Dir::Ifd0, 0x0110));
        if (model.empty())
            return {};
        w.Text(8, model);
        return w.Take(10);
    }
    case 0x40000004: {
        const std::u16string date = Ascii(exif(0x9003));
        if (date.empty())
            return {};
        w.U32(8, formatCode);
        w.Text(12, date);
        return w.Take(14);
    }
    case 0x40000009:
        // One of the two tags is enough for a record. The other pair then stays 0/0.
        if (!exif(0x9201) && !exif(0x829A))
            return {};
        PutRational(w, 12, exif(0x9201));
        PutRational(w, 20, exif(0x829A));
        return w.Take(28);
    case 0x4000000A:
        if (!exif(0x829D) && !exif(0x9202))
            return {};
        PutRational(w, 12, exif(0x829D));
        PutRational(w, 20, exif(0x9202));
        return w.Take(28);
    case 0x4000000C:
        if (!exif(0x9204))
            return {};
        PutRational(w, 14, exif(0x9204));
        return w.Take(22);
    case 0x4000000D: {
        const TiffEntry* iso = exif(0x8827);
        std::uint32_t first = 0xFFFF, type = 0;
        // Without a readable first ISO value there is no record at all, even if the sensitivity
        // tags below are present.
        if (!iso || !Element(iso, 0, first))
            return {};
        w.U16(12, static_cast<std::uint16_t>(iso->count));
        w.U16(14, static_cast<std::uint16_t>(first));
        if (Element(exif(0x8830), 0, type))
            w.U16(16, static_cast<std::uint16_t>(type));
        const std::uint16_t sensitivities[] = {0x8831, 0x8832, 0x8833};
        for (int i = 0; i < 3; ++i) {
            std::uint32_t v = 0xFFFFFFFF;
            // The result is ignored on purpose of the default: a missing tag leaves v at
            // 0xFFFFFFFF. The three words land at 18, 22 and 26, which ends the record at 30.
            Element(exif(sensitivities[i]), 0, v);
            w.U32(18 + 4 * i, v);
        }
        return w.Take(30);
    }
    case 0x40000014: {
        std::uint32_t width = 0, height = 0;
        Element(exif(0xA002), 0, width);
        Element(exif(0xA003), 0, height);
        w.U32(8, formatCode);
        // The 16-bit copies hold only the low half, while the 32-bit ones keep the whole number: a
        // width of 70000 is 4464 at 12 and 70000 at 16.
        w.U16(12, static_cast<std::uint16_t>(width));
        w.U16(14, static_cast<std::uint16_t>(height));
        w.U32(16, width);
        w.U32(20, height);
        w.U16(24, md.jpeg.frame.width);
        w.U16(26, md.jpeg.frame.height);
        // This record is returned even when no dimension was found. The length of 60 takes in the
        // presence words at 52 and 56, which stay 0.
        return w.Take(60);
    }
    case 0x40000026: {
        std::uint32_t space = 0;
        if (!Element(exif(0xA001), 0, space))
            return {};
        w.U32(8, formatCode);
        w.U16(12, 1);
        w.U16(14, static_cast<std::uint16_t>(space));
        struct Group {
            Dir dir;
            std::uint16_t tag;
            std::size_t presentAt, at;
            std::uint32_t count;
        };
        // Each row gives the presence word, the first rational and the number of rationals. The
        // groups follow one another without gaps: 24 + 2 * 8 = 40, 42 + 6 * 8 = 90, 92 + 3 * 8 =
        // 116, and 118 + 8 = 126 is the record's length.
        const Group groups[] = {{Dir::Ifd0, 0x013E, 22, 24, 2}, {Dir::Ifd0, 0x013F, 40, 42, 6},
                                {Dir::Ifd0, 0x0211, 90, 92, 3}, {Dir::Exif, 0xA500, 116, 118, 1}};
        for (const Group& g : groups) {
            const TiffEntry* e = md.Find(g.dir, g.tag);
            // An entry with too few elements is left out as a whole, so its presence word stays 0
            // and no partial group is announced.
            if (!e || e->count < g.count)
                continue;
            w.U16(g.presentAt, 1);
            for (std::uint32_t i = 0; i < g.count; ++i)
                PutRational(w, g.at + 8 * i, e, i);
        }
        return w.Take(126);
    }
    case 0x40000039: case 0x4000015D: case 0x40000157: case 0x40000158:
    case 0x40000159: case 0x4000015A: case 0x4000015B: {
        if (!md.HasDirectory(Dir::Gps))
            return {};
        auto gps = [&](std::uint16_t tag) { return md.Find(Dir::Gps, tag); };
        // One character and its terminator fill bytes 12 to 15. A longer status text would run
        // into the presence word at 16.
        w.Text(12, Ascii(gps(0x0009)).substr(0, 1));
        if (const TiffEntry* ts = gps(0x0007); ts && ts->count >= 3) {
            w.U16(16, 1);
            for (std::uint32_t i = 0; i < 3; ++i)
                PutRational(w, 18 + 8 * i, ts, i);
        }
        // Ten characters take bytes 42 to 61 and the terminator 62 and 63, just short of the
        // latitude reference at 64.
        w.Text(42, Ascii(gps(0x001D)).substr(0, 10));
        // For a missing reference the string is empty, and index 0 of an empty std::u16string is
        // its terminator, so 0 is written.
        w.U16(64, Ascii(gps(0x0001)).substr(0, 1)[0]);
        w.U16(92, Ascii(gps(0x0003)).substr(0, 1)[0]);
        // Three rationals of 8 bytes each: latitude runs from 68 to 91 and longitude from 96 to
        // 119, so neither touches the field after it.
        for (std::uint32_t i = 0; i < 3; ++i) {
            PutRational(w, 68 + 8 * i, gps(0x0002), i);
            PutRational(w, 96 + 8 * i, gps(0x0004), i);
        }
        std::uint32_t ref = 0xFF;
        if (!Element(gps(0x0005), 0, ref))
            ref = 0xFF;
        // A single byte at 120, with 0xFF for no reference. The altitude therefore starts at the
        // odd offset 121 and ends where the datum text begins, 121 + 8 = 129.
        w.U8(120, static_cast<std::uint8_t>(ref));
        PutRational(w, 121, gps(0x0006));
        w.Text(129, Ascii(gps(0x0012)));
        return w.Take(131);
    }
    default:
        return {};
    }
}

std::int32_t AnswerCommonEnumerate(FormatPluginHost& host, ReaderImpl* reader, const ImageMetadata& md,
                                   ValueImpl& value) {
    mxkplug::MetadataStore* store = nullptr;
    if (const mxkplug::Result r = CreateFileStore(reader, &store); r < 0)
        return r;
    const std::uint32_t formatCode = store->GetFormat(), modelCode = store->GetModelCode();
    // The store served only for the two codes; the records of this listing are built from md
    // directly.
    store->Release();
    propformat::CipPropPolicy_i* policy = nullptr;
    if (const mxkplug::Result r = host.CreatePolicy(modelCode, formatCode, &policy); r < 0)
        return r;
    mxkplug::CoreObjectFactory* factory = nullptr;
    // From here each step runs only while r is not negative, and failures meet in the one cleanup
    // at the end. A new call that can fail should follow the same pattern, or the objects taken
    // before it leak.
    mxkplug::Result r = CreateCoreObjectFactory(&factory);
    auto* ids = r >= 0 ? new (std::nothrow) PropertyIdListImpl() : nullptr;
    if (r >= 0 && !ids)
        r = kMXKErrOutOfMemory;
    if (r >= 0)
        r = policy->ListProperties(0, ids);
    std::vector<MXKUnknown*> top;
    if (r >= 0) {
        for (std::uint32_t id : ids->Ids()) {
            auto* entry = new (std::nothrow) EntryImpl(id, false, u"", u"", u"");
            if (!entry) {
                r = kMXKErrOutOfMemory;
                break;
            }
            PropertyItemImpl* item = nullptr;
            const std::vector<std::uint8_t> record = CommonPropertyRecord(md, formatCode, id);
            // Without a record item stays null, and the policy still formats the entry, so a
            // property lacking data is listed all the same.
            if (!record.empty() && PropertyItemImpl::Create(&item) >= 0)
                item->WriteBytes(0, record.data(), static_cast<std::uint32_t>(record.size()));
            r = policy->FormatProperty(id, 0xF, factory, item, entry->Display());
            if (item)
                item->Release();
            // A formatting failure ends the whole listing here. The current entry is not yet in
            // top and must be released by hand; the earlier ones are released after the loop.
            if (r < 0) {
                entry->Release();
                break;
            }
            top.push_back(entry);
        }
    }
    if (r >= 0) {
        // The references held in top pass to the value with the collection; only on failure are
        // they released here.
        value.SetCollection(std::move(top));
    } else {
        for (MXKUnknown* e : top)
            e->Release();
    }
    if (ids)
        ids->Release();
    if (factory)
        factory->Release();
    policy->Release();
    // Positive success codes of the plug-in are folded into kMXKOk.
    return r < 0 ? r : kMXKOk;
}

namespace {

// The core's own records of the still-image catalogue: the file name
// (without folder) as text at 8, the file size in whole KiB rounded up as a
// 32-bit word at 8. Empty for every other property.
std::vector<std::uint8_t> CoreFileRecord(const ReaderImpl& reader, std::uint32_t id) {
    RecordWriter w;
    if (id == 0x40000001 && !reader.SourceName().empty()) {
        w.Text(8, reader.SourceName());
        return w.Take(10);
    }
    if (id == 0x40000028 && !reader.SourceName().empty()) {
        // Adding 1023 before dividing rounds up: 1024 bytes give 1 and 1025 give 2048 / 1024 = 2.
        // The next line caps the result at the largest 32-bit number instead of letting it wrap.
        const std::uint64_t kib = (reader.SourceSize() + 1023) / 1024;
        w.U32(8, kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kib));
        return w.Take(12);
    }
    return {};
}

// The item of one property: the policy plug-in's block when its read is
// complete, else the core's own record, else null.
PropertyItemImpl* StillPropertyItem(PolicyPluginHost& policy, mxkplug::MetadataStore* store,
                                    const ReaderImpl& reader, std::uint32_t id) {
    // The caller receives an item with one reference to release, or null, which it passes on to
    // the formatter.
    PropertyItemImpl* item = nullptr;
    if (PropertyItemImpl::Create(&item) < 0)
        return nullptr;
    if (policy.Available() && store) {
        policy.GetProperty(id, store, item);
        std::uint32_t presence = 0, length = 0;
        if (item->GetState(&presence, &length) == kMXKOk && presence == 1)
            return item;
    }
    // The policy may have left bytes in this item without completing it. It is dropped, and the
    // core's record goes into a fresh one, so the two cannot mix.
    item->Release();
    const std::vector<std::uint8_t> record = CoreFileRecord(reader, id);
    if (record.empty() || PropertyItemImpl::Create(&item) < 0)
        return nullptr;
    item->WriteBytes(0, record.data(), static_cast<std::uint32_t>(record.size()));
    return item;
}

}  // namespace

std::int32_t AnswerStillEnumerate(FormatPluginHost& host, ReaderImpl* reader, ValueImpl& value) {
    // Unlike in AnswerCommonEnumerate, the store stays open to the end, because the policy plug-in
    // reads from it for each property.
    mxkplug::MetadataStore* store = nullptr;
    if (const mxkplug::Result r = CreateFileStore(reader, &store); r < 0)
        return r;
    const std::uint32_t formatCode = store->GetFormat(), modelCode = store->GetModelCode();
    propformat::CipPropPolicy_i* policy = nullptr;
    if (const mxkplug::Result r = host.CreatePolicy(modelCode, formatCode, &policy); r < 0) {
        store->Release();
        return r;
    }
    PolicyPluginHost& rules = PolicyPluginHost::ForProcess();
    mxkplug::CoreObjectFactory* factory = nullptr;
    mxkplug::Result r = CreateCoreObjectFactory(&factory);
    auto* ids = r >= 0 ? new (std::nothrow) PropertyIdListImpl() : nullptr;
    if (r >= 0 && !ids)
        r = kMXKErrOutOfMemory;
    if (r >= 0)
        r = policy->ListProperties(0, ids);
    std::vector<MXKUnknown*> top;
    if (r >= 0) {
        for (std::uint32_t id : ids->Ids()) {
            auto* entry = new (std::nothrow) EntryImpl(id, false, u"", u"", u"");
            if (!entry) {
                r = kMXKErrOutOfMemory;
                break;
            }
            PropertyItemImpl* item = StillPropertyItem(rules, store, *reader, id);
            const mxkplug::Result formatted = policy->FormatProperty(id, 0xF, factory, item, entry->Display());
            if (item)
                item->Release();
            // Only running out of memory ends this listing; other formatting errors cost one
            // property its value, not the caller the whole list.
            if (formatted == kMXKErrOutOfMemory) {
                entry->Release();
                r = formatted;
                break;
            }
            // A property whose formatting failed keeps what was written
            // before the failure (its id and name) and stays invalid.
            top.push_back(entry);
        }
    }
    if (r >= 0) {
        value.SetCollection(std::move(top));
    } else {
        for (MXKUnknown* e : top)
            e->Release();
    }
    if (ids)
        ids->Release();
    if (factory)
        factory->Release();
    policy->Release();
    store->Release();
    return r < 0 ? r : kMXKOk;
}

}  // namespace hlx::mxk
