// Metadata writers: edit the metadata of an encoded JPEG held in a stream and
// write the stream anew on Commit.
#include <cstring>

#include "outside/mxkcore/MxkFileStore.h"
#include "outside/mxkcore/MxkGuard.h"
#include "outside/mxkcore/MxkObjects.h"
#include "outside/mxkcore/MxkPluginHost.h"
#include "outside/mxkcore/MxkPluginObjects.h"
#include "platform/text/Text.h"

namespace hlx::mxk {

namespace {

// Tags whose values are SHORT when set from a number.
constexpr std::uint16_t kShortTags[] = {
    0x0103, 0x0112, 0x0128, 0x0213, 0x8822, 0x8827, 0x8830, 0x9207, 0x9208, 0x9209, 0xA001, 0xA210,
    0xA401, 0xA402, 0xA403, 0xA406, 0xA407, 0xA408, 0xA409, 0xA40A, 0xA40C,
};

// Consulted just for tags that have no entry yet; where one exists, its own type decides between
// SHORT and LONG.
bool IsShortTag(std::uint16_t tag) {
    for (auto t : kShortTags)
        if (t == tag)
            return true;
    return false;
}

// Expects the type without its array flag. 0 means that the element type has no TIFF counterpart,
// which EntryFromValue turns into a refusal.
std::uint16_t TiffTypeOf(std::uint16_t elementType) {
    switch (elementType) {
    case kMXKTypeU8: return kTiffByte;
    case kMXKTypeI8: return kTiffSByte;
    case kMXKTypeU16: return kTiffShort;
    case kMXKTypeI16: return kTiffSShort;
    case kMXKTypeU32: return kTiffLong;
    case kMXKTypeI32: return kTiffSLong;
    case kMXKTypeURational: return kTiffRational;
    case kMXKTypeSRational: return kTiffSRational;
    case kMXKTypeF32: return kTiffFloat;
    case kMXKTypeF64: return kTiffDouble;
    default: return 0;
    }
}

// The entry a value makes for a tag; false for values that make none.
bool EntryFromValue(const ValueImpl& v, std::uint16_t tag, const TiffEntry* existing, TiffEntry& out) {
    out = TiffEntry{};
    out.tag = tag;
    switch (v.type()) {
    case kMXKTypeText: {
        std::string utf8 = hlx::text::Utf16ToUtf8(v.text());
        out.type = kTiffAscii;
        out.data.assign(utf8.begin(), utf8.end());
        // A TIFF ASCII count includes the closing NUL, so "S1" is stored as 3 bytes with count 3.
        out.data.push_back(0);
        // Checked before the size is narrowed to the 32-bit count.
        if (out.data.size() > kMaxBytes)
            return false;
        out.count = static_cast<std::uint32_t>(out.data.size());
        return true;
    }
    case kMXKTypeByteArray:
        // The value type does not tell BYTE from UNDEFINED, so an existing BYTE entry keeps its
        // type and anything else becomes UNDEFINED.
        out.type = existing && existing->type == kTiffByte ? kTiffByte : kTiffUndefined;
        out.data = v.bytes();
        out.count = v.count();
        return true;
    case kMXKTypeU32: {
        std::uint32_t n;
        std::memcpy(&n, v.bytes().data(), 4);
        // An existing SHORT stays SHORT and an existing LONG stays LONG, whatever the tag list
        // says. With no entry, 1 for tag 0x0112 becomes a SHORT, while 1 for 0xA002, which is not
        // listed, becomes a LONG. 70000 does not fit 16 bits and is a LONG in either case.
        const bool asShort = n <= 0xFFFF && ((existing && existing->type == kTiffShort) || (!existing && IsShortTag(tag)));
        if (asShort) {
            const std::uint16_t s = static_cast<std::uint16_t>(n);
            out.type = kTiffShort;
            out.data.resize(2);
            std::memcpy(out.data.data(), &s, 2);
        } else {
            out.type = kTiffLong;
            out.data = v.bytes();
        }
        out.count = 1;
        return true;
    }
    default: {
        // Dropping the array flag lets scalars and arrays share one mapping; the count tells them
        // apart in the entry.
        const std::uint16_t t = TiffTypeOf(static_cast<std::uint16_t>(v.type() & ~kMXKTypeArray));
        if (t == 0)
            return false;
        out.type = t;
        out.data = v.bytes();
        out.count = v.count();
        // Three rationals must bring 3 * 8 = 24 bytes. The product is taken in 64 bits because
        // 0x20000000 elements of 8 bytes would wrap to 0 in 32.
        return out.data.size() == std::uint64_t(out.count) * TiffElementSize(t);
    }
    }
}

}  // namespace

std::int32_t WriterImpl::Open(MXKStream* stream, MXKMetadataWriter** out) {
    return Guard([&]() -> std::int32_t {
        // Cleared before the other checks, so a caller finds null after any later failure.
        if (!out)
            return kMXKErrPointer;
        *out = nullptr;
        if (!stream)
            return kMXKErrPointer;
        std::vector<std::uint8_t> bytes;
        if (const std::int32_t st = ReadWholeStream(stream, bytes); st != kMXKOk)
            return st;
        // The bytes are parsed first and moved into the writer last; Commit needs them again as
        // the base for the rebuilt file.
        MemorySource src(bytes.data(), bytes.size());
        if (!LooksLikeJpeg(src))
            return kMXKErrUnsupported;
        JpegMetadata md;
        if (!ReadJpegMetadata(src, md))
            return kMXKErrBadFormat;
        // Without Exif the writer starts from an empty model, so that values can be added to a
        // plain JPEG.
        if (!md.hasExif)
            md.exif = ExifModel{};
        *out = new WriterImpl(stream, std::move(bytes), std::move(md));
        return kMXKOk;
    });
}

std::int32_t WriterImpl::SetValue(const char16_t* path, MXKValue* value) {
    return Guard([&]() -> std::int32_t {
        ValueImpl* v = ValueImpl::From(value);
        if (!path || !v)
            return kMXKErrInvalidArg;
        MetadataPath p;
        if (!ParseMetadataPath(path, p))
            return kMXKErrBadPath;
        TiffDirectory& dir = md_.jpeg.exif.Ensure(p.dir);
        TiffEntry* existing = dir.Find(p.tag);
        if (p.index) {
            // One element of an existing array, in the array's own type.
            if (!existing || existing->type == kTiffAscii || *p.index >= existing->count)
                return kMXKErrNotFound;
            const std::uint32_t size = TiffElementSize(existing->type);
            // The value has to be exactly one element of the array's width: 2 bytes fit a SHORT
            // array, and a 4-byte number is refused there.
            if (ValueImpl::ElementSizeOf(v->type()) != size || v->bytes().size() != size)
                return kMXKErrWrongType;
            // Overwrites in place, leaving type and count alone. Index 2 of a LONG array covers
            // bytes 8 to 11.
            std::memcpy(existing->data.data() + std::size_t(*p.index) * size, v->bytes().data(), size);
            md_.jpeg.hasExif = true;
            return kMXKOk;
        }
        TiffEntry entry;
        if (!EntryFromValue(*v, p.tag, existing, entry))
            return kMXKErrWrongType;
        // Comes after EntryFromValue has succeeded, so a refused value leaves the parsed maker
        // note as it was.
        if (p.dir == Dir::Exif && p.tag == kTagMakerNote)
            md_.jpeg.exif.dirs[std::size_t(Dir::MakerNote)].reset();  // raw bytes replace the directory
        dir.Set(std::move(entry));
        md_.jpeg.hasExif = true;
        return kMXKOk;
    });
}

std::int32_t WriterImpl::SetRecord(std::uint32_t number, MXKValue* value) {
    return Guard([&]() -> std::int32_t {
        ValueImpl* v = ValueImpl::From(value);
        if (!v || v->type() != kMXKTypeRecord)
            return kMXKErrInvalidArg;
        // Numbers outside the core's own records are properties and go to the policy plug-in,
        // where empty bytes mean deletion.
        if (!IsCoreRecord(number))
            return SetPropertyRecord(number, v->bytes());
        if (number != kMXKRecordIccProfile)
            return kMXKErrUnsupported;  // the other records describe the image itself
        // An ICC profile is split over at most 255 segments, since chunk number and chunk total
        // take one byte each. Those two bytes and the header come off the room in every segment.
        if (v->bytes().empty() || v->bytes().size() > 255 * (kMaxSegmentPayload - sizeof(kIccHeader) - 2))
            return kMXKErrTooLarge;
        md_.jpeg.icc = v->bytes();
        // Commit dereferences the profile when this flag is set, so the flag may be raised only
        // once icc holds a value.
        iccChanged_ = true;
        return kMXKOk;
    });
}

std::int32_t WriterImpl::RemoveValue(const char16_t* path) {
    return Guard([&]() -> std::int32_t {
        if (!path)
            return kMXKErrInvalidArg;
        MetadataPath p;
        // Removal works on whole entries; a path with an index is refused as a bad path.
        if (!ParseMetadataPath(path, p) || p.index)
            return kMXKErrBadPath;
        TiffDirectory* dir = md_.jpeg.exif.Get(p.dir);
        if (!dir || !dir->Remove(p.tag))
            return kMXKErrNotFound;
        // The maker note lives both as a tag and as a parsed directory; left behind, the directory
        // would outlast the tag just removed.
        if (p.dir == Dir::Exif && p.tag == kTagMakerNote)
            md_.jpeg.exif.dirs[std::size_t(Dir::MakerNote)].reset();
        return kMXKOk;
    });
}

std::int32_t WriterImpl::Commit(std::uint32_t reserved1, std::uint32_t reserved2) {
    return Guard([&]() -> std::int32_t {
        if (reserved1 != 0 || reserved2 != 0)
            return kMXKErrInvalidArg;
        std::vector<std::uint8_t> out;
        // The new file is built completely in memory before the stream is touched, so metadata
        // that does not fit fails with the stream unchanged.
        if (!RebuildJpeg(bytes_.data(), bytes_.size(), &md_.jpeg.exif, iccChanged_ ? &*md_.jpeg.icc : nullptr, out))
            return kMXKErrTooLarge;
        if (const std::int32_t st = stream_->Seek(0); st != kMXKOk)
            return st;
        if (const std::int32_t st = WriteAll(stream_, out.data(), out.size()); st != kMXKOk)
            return st;
        // Cutting comes after writing: when the new file is shorter than the old one, the old tail
        // would otherwise remain behind it.
        if (const std::int32_t st = stream_->SetSize(out.size()); st != kMXKOk)
            return st;
        // A later Commit builds on what the stream now holds. After a failed write this line is
        // not reached and the earlier bytes stay the base.
        bytes_ = std::move(out);
        return kMXKOk;
    });
}

// A property through the policy plug-in: a block sets it (the policy's set
// phase), an empty record deletes it.
std::int32_t WriterImpl::SetPropertyRecord(std::uint32_t id, const std::vector<std::uint8_t>& block) {
    PolicyPluginHost& host = PolicyPluginHost::ForProcess();
    if (!host.Available())
        return kMXKErrNotFound;
    Ref<mxkplug::MetadataStore> store;
    // Plug-in results count as failures only when negative, so the checks here use r < 0 and not a
    // comparison with kMXKOk.
    if (const std::int32_t r = CreateWriterStore(this, store.out()); r < 0)
        return r;
    Ref<metarules::CipPolicy_i> policy;
    if (const std::int32_t r = host.CreatePolicy(store->GetFormat(), store->GetModelCode(), policy.out()); r < 0)
        return r;
    if (block.empty())
        return policy->DeletePropertyValue(id, store.get());
    PropertyItemImpl* item = nullptr;
    if (const std::int32_t r = PropertyItemImpl::Create(&item); r < 0)
        return r;
    std::int32_t r = item->WriteBytes(0, block.data(), static_cast<std::uint32_t>(block.size()));
    if (r >= 0)
        r = policy->SetPropertyValue(id, store.get(), item);
    // Reached whether or not the two calls above succeeded, so the item's creating reference is
    // given back once; r keeps the first failure.
    item->Release();
    return r;
}

// The policy's migration from the reader's file into this one; `reserved`
// is its option 0, as a signed number.
std::int32_t WriterImpl::Migrate(MXKMetadataReader* reader, std::uint32_t option) {
    PolicyPluginHost& host = PolicyPluginHost::ForProcess();
    if (!host.Available())
        return kMXKErrUnsupported;
    Ref<mxkplug::MetadataStore> source, destination;
    if (const std::int32_t r = CreateFileStore(reader, source.out()); r < 0)
        return r;
    if (const std::int32_t r = CreateWriterStore(this, destination.out()); r < 0)
        return r;
    Ref<metarules::CipPolicy_i> policy;
    // The policy is picked by the format and model of the file being written, not of the one being
    // read.
    if (const std::int32_t r = host.CreatePolicy(destination->GetFormat(), destination->GetModelCode(), policy.out()); r < 0)
        return r;
    Ref<MigrateOptionsImpl> options(new MigrateOptionsImpl({option}));
    return policy->Migrate(source.get(), destination.get(), options.get());
}

std::int32_t WriterImpl::CopyFrom(MXKMetadataReader* reader, std::uint32_t reserved, std::uint32_t mode) {
    return Guard([&]() -> std::int32_t {
        // Tested ahead of the argument check because `reserved` carries an option here and may be
        // nonzero; the other modes insist on 0.
        if (reader && mode == kMXKCopyMigrate)
            return Migrate(reader, reserved);
        if (!reader || reserved != 0 || (mode != kMXKCopyAll && mode != kMXKCopyKeepThumbnail))
            return kMXKErrInvalidArg;
        void* p = nullptr;
        // The cast below is valid only for this core's own reader, and answering the internal
        // interface is what proves it.
        if (reader->QueryInterface(kMXKInternalReaderIid, &p) != kMXKOk)
            return kMXKErrInvalidArg;  // a reader of another core
        Ref<ReaderImpl> source(static_cast<ReaderImpl*>(p));
        const JpegMetadata& from = source->metadata().jpeg;
        // A source without Exif yields an empty model, so copying from it clears the writer's
        // metadata. The ICC profile is not part of the copy.
        ExifModel copy = from.hasExif ? from.exif : ExifModel{};
        // Directory and thumbnail bytes are kept as a pair, and have to be fetched before the
        // writer's model is overwritten below.
        if (mode == kMXKCopyKeepThumbnail) {
            copy.dirs[std::size_t(Dir::Ifd1)] = md_.jpeg.exif.dirs[std::size_t(Dir::Ifd1)];
            copy.thumbnail = md_.jpeg.exif.thumbnail;
        }
        md_.jpeg.exif = std::move(copy);
        // Recomputed from the result, because a kept thumbnail counts as Exif even when the source
        // brought nothing.
        md_.jpeg.hasExif = !md_.jpeg.exif.Empty() || !md_.jpeg.exif.thumbnail.empty();
        return kMXKOk;
    });
}

}  // namespace hlx::mxk
