// Metadata readers: values by path, numbered records, the thumbnail and the
// catalogue of well-known properties.
#include <cstring>

#include "outside/mxkcore/MxkFileStore.h"
#include "outside/mxkcore/MxkFormatHost.h"
#include "outside/mxkcore/MxkGuard.h"
#include "outside/mxkcore/MxkObjects.h"
#include "platform/text/Text.h"

namespace hlx::mxk {

namespace {

// The value type of one element of a TIFF type.
std::uint16_t ElementType(std::uint16_t tiffType) {
    switch (tiffType) {
    case kTiffByte: case kTiffUndefined: return kMXKTypeU8;
    case kTiffSByte: return kMXKTypeI8;
    case kTiffShort: return kMXKTypeU16;
    case kTiffSShort: return kMXKTypeI16;
    case kTiffLong: return kMXKTypeU32;
    case kTiffSLong: return kMXKTypeI32;
    case kTiffRational: return kMXKTypeURational;
    case kTiffSRational: return kMXKTypeSRational;
    case kTiffFloat: return kMXKTypeF32;
    case kTiffDouble: return kMXKTypeF64;
    default: return kMXKTypeEmpty;
    }
}

// ASCII values up to their first NUL, read as UTF-8.
std::u16string AsciiText(const TiffEntry& e) {
    std::size_t n = 0;
    while (n < e.data.size() && e.data[n] != 0)
        ++n;
    return hlx::text::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(e.data.data()), n));
}

const TiffEntry* FindEntry(const ImageMetadata& md, Dir dir, std::uint16_t tag) { return md.Find(dir, tag); }

void FillValue(const TiffEntry& e, const std::optional<std::uint32_t>& index, ValueImpl& value) {
    if (e.type == kTiffAscii) {
        value.SetTextValue(AsciiText(e));
        return;
    }
    const std::uint16_t t = ElementType(e.type);
    const std::uint32_t size = TiffElementSize(e.type);
    if (index) {
        const auto* p = e.data.data() + std::size_t(*index) * size;
        value.SetTypedElements(t, std::vector<std::uint8_t>(p, p + size), 1);
        return;
    }
    const bool bytes = e.type == kTiffByte || e.type == kTiffUndefined;
    const std::uint16_t type = bytes ? kMXKTypeByteArray : (e.count == 1 ? t : static_cast<std::uint16_t>(t | kMXKTypeArray));
    value.SetTypedElements(type, e.data, e.count);
}

// ---- Catalogue of well-known properties that Enumerate lists ----

struct CatalogueItem {
    std::uint32_t code;
    std::uint8_t group;
    const char16_t* name;
    Dir dir;
    std::uint16_t tag;
};

struct CatalogueGroup {
    std::uint8_t id;
    const char16_t* name;
};

constexpr CatalogueGroup kGroups[] = {
    {1, u"Camera"}, {2, u"Image"}, {3, u"Exposure"}, {4, u"Lens"}, {5, u"GPS"},
};

constexpr CatalogueItem kCatalogue[] = {
    {0x40000001, 1, u"Make", Dir::Ifd0, 0x010F},
    {0x40000002, 1, u"Model", Dir::Ifd0, 0x0110},
    {0x40000003, 1, u"Software", Dir::Ifd0, 0x0131},
    {0x4000002A, 1, u"BodySerialNumber", Dir::Exif, 0xA431},
    {0x40000004, 2, u"DateTimeOriginal", Dir::Exif, 0x9003},
    {0x40000005, 2, u"PixelXDimension", Dir::Exif, 0xA002},
    {0x40000006, 2, u"PixelYDimension", Dir::Exif, 0xA003},
    {0x40000007, 2, u"Orientation", Dir::Ifd0, 0x0112},
    {0x40000008, 2, u"ColorSpace", Dir::Exif, 0xA001},
    {0x40000009, 3, u"ExposureTime", Dir::Exif, 0x829A},
    {0x4000000A, 3, u"FNumber", Dir::Exif, 0x829D},
    {0x4000000B, 3, u"ISOSpeedRatings", Dir::Exif, 0x8827},
    {0x4000000C, 3, u"ExposureBiasValue", Dir::Exif, 0x9204},
    {0x4000000D, 3, u"WhiteBalance", Dir::Exif, 0xA403},
    {0x4000000F, 4, u"LensModel", Dir::Exif, 0xA434},
    {0x40000010, 4, u"LensMake", Dir::Exif, 0xA433},
    {0x40000011, 4, u"LensSerialNumber", Dir::Exif, 0xA435},
    {0x40000014, 4, u"FocalLength", Dir::Exif, 0x920A},
    {0x40000030, 5, u"GPSLatitudeRef", Dir::Gps, 0x0001},
    {0x40000031, 5, u"GPSLatitude", Dir::Gps, 0x0002},
    {0x40000032, 5, u"GPSLongitudeRef", Dir::Gps, 0x0003},
    {0x40000033, 5, u"GPSLongitude", Dir::Gps, 0x0004},
    {0x40000034, 5, u"GPSAltitude", Dir::Gps, 0x0006},
};

// Display text of a value: texts as they are, numbers in decimal, rationals
// as "n/d", arrays as their first 16 elements separated by spaces.
std::u16string DisplayText(const TiffEntry& e) {
    if (e.type == kTiffAscii)
        return AsciiText(e);
    if (e.type == kTiffByte || e.type == kTiffUndefined)
        return hlx::text::Format(u"(%u bytes)", e.count);
    std::u16string out;
    const std::uint32_t size = TiffElementSize(e.type);
    const std::uint32_t shown = std::min<std::uint32_t>(e.count, 16);
    for (std::uint32_t i = 0; i < shown; ++i) {
        const std::uint8_t* p = e.data.data() + std::size_t(i) * size;
        if (i)
            out += u' ';
        switch (e.type) {
        case kTiffShort: { std::uint16_t v; std::memcpy(&v, p, 2); out += hlx::text::Format(u"%u", unsigned(v)); break; }
        case kTiffSShort: { std::int16_t v; std::memcpy(&v, p, 2); out += hlx::text::Format(u"%d", int(v)); break; }
        case kTiffLong: { std::uint32_t v; std::memcpy(&v, p, 4); out += hlx::text::Format(u"%u", v); break; }
        case kTiffSLong: { std::int32_t v; std::memcpy(&v, p, 4); out += hlx::text::Format(u"%d", v); break; }
        case kTiffSByte: out += hlx::text::Format(u"%d", int(static_cast<std::int8_t>(*p))); break;
        case kTiffRational: { std::uint32_t v[2]; std::memcpy(v, p, 8); out += hlx::text::Format(u"%u/%u", v[0], v[1]); break; }
        case kTiffSRational: { std::int32_t v[2]; std::memcpy(v, p, 8); out += hlx::text::Format(u"%d/%d", v[0], v[1]); break; }
        case kTiffFloat: { float v; std::memcpy(&v, p, 4); out += hlx::text::Format(u"%g", double(v)); break; }
        case kTiffDouble: { double v; std::memcpy(&v, p, 8); out += hlx::text::Format(u"%g", v); break; }
        default: break;
        }
    }
    if (e.count > shown)
        out += u" ...";
    return out;
}

}  // namespace

const TiffEntry* ImageMetadata::Find(Dir d, std::uint16_t tag) const {
    if (jpeg.hasExif)
        if (const TiffDirectory* dir = jpeg.exif.Get(d))
            if (const TiffEntry* e = dir->Find(tag))
                return e;
    for (const auto& m : more)
        if (const TiffDirectory* dir = m.Get(d))
            if (const TiffEntry* e = dir->Find(tag))
                return e;
    return nullptr;
}

bool ImageMetadata::HasDirectory(Dir d) const {
    if (jpeg.hasExif && jpeg.exif.Get(d))
        return true;
    for (const auto& m : more)
        if (m.Get(d))
            return true;
    return false;
}

std::int32_t AnswerPath(const ImageMetadata& md, const MetadataPath& path, ValueImpl& value) {
    const TiffEntry* e = FindEntry(md, path.dir, path.tag);
    if (!e || TiffElementSize(e->type) == 0)
        return kMXKErrNotFound;
    if (path.index && (e->type == kTiffAscii || *path.index >= e->count))
        return kMXKErrNotFound;
    FillValue(*e, path.index, value);
    return kMXKOk;
}

bool IsCoreRecord(std::uint32_t number) {
    return number == kMXKRecordMainImage || number == kMXKRecordColorSpace || number == kMXKRecordIccProfile;
}

std::int32_t AnswerRecord(const ImageMetadata& md, std::uint32_t number, ValueImpl& value) {
    std::vector<std::uint8_t> rec;
    auto put16 = [&rec](std::size_t at, std::uint16_t v) { std::memcpy(rec.data() + at, &v, 2); };
    auto put32 = [&rec](std::size_t at, std::uint32_t v) { std::memcpy(rec.data() + at, &v, 4); };
    switch (number) {
    case kMXKRecordMainImage: {
        const JpegFrame& f = md.jpeg.frame;
        if (md.movie ? (f.width == 0 || f.height == 0) : f.marker == 0)
            return kMXKErrNotFound;
        rec.assign(16, 0);
        put32(0, md.movie ? 2 : 1);
        put16(4, f.components);
        put16(6, f.precision);
        put16(8, f.width);
        put16(10, f.height);
        put32(12, f.marker);
        break;
    }
    case kMXKRecordColorSpace: {
        if (!md.HasDirectory(Dir::Exif))
            return kMXKErrNotFound;
        std::uint32_t exifValue = 0, source = 0;
        std::uint16_t space = 0;
        const TiffEntry* cs = FindEntry(md, Dir::Exif, 0xA001);
        if (cs && cs->type == kTiffShort && cs->count == 1) {
            std::uint16_t v;
            std::memcpy(&v, cs->data.data(), 2);
            exifValue = v;
            source = 1;
            if (v == 1)
                space = 1;
        }
        // The DCF rule for Adobe RGB: ColorSpace "uncalibrated" and the
        // interoperability index "R03".
        const TiffEntry* io = FindEntry(md, Dir::Interop, 0x0001);
        if (space == 0 && exifValue == 0xFFFF && io && io->type == kTiffAscii && AsciiText(*io) == u"R03") {
            space = 2;
            source = 2;
        }
        rec.assign(12, 0);
        put32(0, source);
        put32(4, exifValue);
        put16(8, space);
        break;
    }
    case kMXKRecordIccProfile:
        if (!md.jpeg.icc || md.jpeg.icc->empty())
            return kMXKErrNotFound;
        rec = *md.jpeg.icc;
        break;
    default:
        return kMXKErrNotFound;
    }
    value.SetTypedElements(kMXKTypeRecord, std::move(rec), 0);
    return kMXKOk;
}

std::int32_t AnswerEnumerate(const ImageMetadata& md, ValueImpl& value) {
    std::vector<MXKUnknown*> top;
    for (const auto& g : kGroups) {
        EntryImpl* group = nullptr;
        for (const auto& item : kCatalogue) {
            if (item.group != g.id)
                continue;
            const TiffEntry* e = FindEntry(md, item.dir, item.tag);
            if (!e)
                continue;
            if (!group)
                group = new EntryImpl(kMXKEntryGroupBase | g.id, true, g.name, u"", u"");
            const std::u16string path = hlx::text::Utf8ToUtf16(DirectoryPathName(item.dir)) +
                                        hlx::text::Format(u"/{ushort=0x%04X}", unsigned(item.tag));
            group->AddChild(new EntryImpl(item.code, true, item.name, DisplayText(*e), path));
        }
        if (group)
            top.push_back(group);
    }
    value.SetCollection(std::move(top));
    return kMXKOk;
}

// ---- ReaderImpl ----

std::int32_t ReaderImpl::QueryInterface(const MXKGuid& iid, void** object) {
    if (object && iid == kMXKInternalReaderIid) {
        AddRef();
        *object = this;
        return kMXKOk;
    }
    return Answer(iid, kMXKMetadataReaderIid, object);
}

std::int32_t ReaderImpl::GetValue(const char16_t* path, MXKValue* value) {
    return Guard([&]() -> std::int32_t {
        ValueImpl* v = ValueImpl::From(value);
        if (!path || !v)
            return kMXKErrInvalidArg;
        MetadataPath p;
        if (!ParseMetadataPath(path, p))
            return kMXKErrBadPath;
        return AnswerPath(md_, p, *v);
    });
}

std::int32_t ReaderImpl::GetRecord(std::uint32_t number, MXKValue* value) {
    return Guard([&]() -> std::int32_t {
        ValueImpl* v = ValueImpl::From(value);
        if (!v)
            return kMXKErrInvalidArg;
        if (IsCoreRecord(number))
            return AnswerRecord(md_, number, *v);
        // Any other number is a property of the policy plug-in.
        return AnswerPolicyRecord(this, number, *v);
    });
}

std::int32_t ReaderImpl::GetThumbnail(MXKStream* stream, std::uint32_t* width, std::uint32_t* height) {
    return Guard([&]() -> std::int32_t {
        if (!stream)
            return kMXKErrPointer;
        if (width)
            *width = 0;
        if (height)
            *height = 0;
        const auto& thumb = md_.Thumbnail();
        if (thumb.empty())
            return kMXKErrNotFound;
        // Only a thumbnail that is itself a JPEG is handed out.
        MemorySource src(thumb.data(), thumb.size());
        JpegMetadata inner;
        if (!ReadJpegMetadata(src, inner) || inner.frame.marker == 0)
            return kMXKErrBadFormat;
        if (const std::int32_t st = WriteAll(stream, thumb.data(), thumb.size()); st != kMXKOk)
            return st;
        if (width)
            *width = inner.frame.width;
        if (height)
            *height = inner.frame.height;
        return kMXKOk;
    });
}

std::int32_t ReaderImpl::Enumerate(MXKValue* collection, std::uint32_t flags) {
    return Guard([&]() -> std::int32_t {
        ValueImpl* v = ValueImpl::From(collection);
        if (!v)
            return kMXKErrInvalidArg;
        if (flags > 1)
            return kMXKErrUnsupported;
        // Flags 1: the common-property module's displays, flags 0 the
        // still-image module's, when the module is there.
        FormatPluginHost& host = flags == 1 ? FormatPluginHost::CommonForProcess() : FormatPluginHost::StillForProcess();
        if (host.Available())
            return flags == 1 ? AnswerCommonEnumerate(host, this, md_, *v) : AnswerStillEnumerate(host, this, *v);
        return AnswerEnumerate(md_, *v);
    });
}

std::int32_t OpenReader(const ByteSource& src, MXKMetadataReader** reader) {
    if (!reader)
        return kMXKErrPointer;
    *reader = nullptr;
    if (!LooksLikeJpeg(src))
        return kMXKErrUnsupported;
    ImageMetadata md;
    if (!ReadJpegMetadata(src, md.jpeg))
        return kMXKErrBadFormat;
    auto* r = new (std::nothrow) ReaderImpl(std::move(md));
    if (!r)
        return kMXKErrOutOfMemory;
    *reader = r;
    return kMXKOk;
}

}  // namespace hlx::mxk
