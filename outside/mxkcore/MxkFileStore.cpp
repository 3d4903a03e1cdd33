/*
 * Answers a plug-in's path queries from the metadata of an opened file, and passes edits on when
 * the store stands over a writer. A path is parsed into a space, and each space has its own
 * lookup: Exif values go through AnswerPath and Translate, while JPEG parts and movie fields are
 * set on the caller's buffer directly. Edits travel the other way, through TranslateBack into a
 * temporary ValueImpl. The two translations mirror each other, because the core keeps rationals
 * numerator first and the plug-in denominator first. AnswerPolicyRecord puts such a store before
 * the policy plug-in to have one property computed.
 */
#include "outside/mxkcore/MxkFileStore.h"

#include <cstring>
#include <new>
#include <vector>

#include "outside/mxkcore/MxkObjects.h"
#include "outside/mxkcore/MxkPluginHost.h"
#include "outside/mxkcore/MxkPluginObjects.h"

namespace hlx::mxk {

namespace t = mxkplug;
using mxkplug::Result;

namespace {

constexpr std::uint32_t kRawMovieBrand = 0x71727820;  // "qrx "
constexpr std::uint32_t kSofWidthKey = 0x10178;
constexpr std::uint32_t kSofHeightKey = 0x10179;

// The plug-in element type of a core element type; 0 for none.
std::uint32_t PluginElement(std::uint16_t core) {
    switch (core) {
    case kMXKTypeU8: return t::kTypeUInt8;
    case kMXKTypeText: return t::kTypeText;
    case kMXKTypeU16: return t::kTypeUInt16;
    case kMXKTypeU32: return t::kTypeUInt32;
    case kMXKTypeURational: return t::kTypeRational;
    case kMXKTypeI8: return t::kTypeInt8;
    case kMXKTypeI16: return t::kTypeInt16;
    case kMXKTypeI32: return t::kTypeInt32;
    case kMXKTypeSRational: return t::kTypeSRational;
    case kMXKTypeF32: return t::kTypeFloat;
    case kMXKTypeF64: return t::kTypeDouble;
    case 7: return t::kTypeByte;
    default: return 0;
    }
}

// Moves a value of the core into a plug-in buffer. Rationals come from the
// core numerator first and leave denominator first.
Result Translate(ValueImpl& from, t::ValueBuffer* to) {
    std::uint16_t type = 0;
    if (const Result r = from.GetType(&type); r < 0)
        return r;
    // Text is matched on the whole type word, before the array flag is split off. Text carrying
    // that flag falls through to the element check below and is refused as unsupported.
    if (type == kMXKTypeText) {
        const char16_t* text = nullptr;
        if (const Result r = from.GetText(&text); r < 0)
            return r;
        return to->SetText(text);
    }
    const bool array = (type & kMXKTypeArray) != 0;
    const std::uint32_t element = PluginElement(static_cast<std::uint16_t>(type & ~kMXKTypeArray));
    if (!element || element == t::kTypeText)
        return kMXKErrUnsupported;
    const void* data = nullptr;
    std::uint32_t count = 0, size = 0;
    if (const Result r = from.GetElements(&data, &count, &size); r < 0)
        return r;
    // The elements are copied so that the swap below leaves the core's value untouched, and into
    // 64-bit words so that a double can be read in place. The extra word keeps data() non-null
    // when count is 0. Three u16 elements take (6 + 7) / 8 + 1 = 2 words.
    std::vector<std::uint64_t> aligned((std::size_t(count) * size + 7) / 8 + 1, 0);
    if (count)
        std::memcpy(aligned.data(), data, std::size_t(count) * size);
    const void* p = aligned.data();
    auto* w = static_cast<std::uint32_t*>(static_cast<void*>(aligned.data()));
    // Each rational is two 32-bit words, so element i sits at w[2i] and w[2i + 1]. An exposure of
    // 1/250 arrives as 1, 250 and leaves as 250, 1.
    if (element == t::kTypeRational || element == t::kTypeSRational)
        for (std::uint32_t i = 0; i < count; ++i)
            std::swap(w[2 * i], w[2 * i + 1]);
    // Without the array flag exactly one element is expected: with none the scalar setters would
    // report the zero padding as a value, and with more they would drop the rest.
    if (!array && count != 1)
        return kMXKErrWrongType;
    switch (element) {
    case t::kTypeUInt8: return array ? to->SetUInt8Array(static_cast<const std::uint8_t*>(p), count) : to->SetUInt8(*static_cast<const std::uint8_t*>(p));
    // The plug-in's byte type goes out as an array whether or not the flag is set; without it,
    // count is known to be 1 here.
    case t::kTypeByte: return to->SetByteArray(static_cast<const std::uint8_t*>(p), count);
    case t::kTypeInt8: return array ? to->SetInt8Array(static_cast<const std::int8_t*>(p), count) : to->SetInt8(*static_cast<const std::int8_t*>(p));
    case t::kTypeUInt16: return array ? to->SetUInt16Array(static_cast<const std::uint16_t*>(p), count) : to->SetUInt16(*static_cast<const std::uint16_t*>(p));
    case t::kTypeInt16: return array ? to->SetInt16Array(static_cast<const std::int16_t*>(p), count) : to->SetInt16(*static_cast<const std::int16_t*>(p));
    case t::kTypeUInt32: return array ? to->SetUInt32Array(w, count) : to->SetUInt32(w[0]);
    case t::kTypeInt32: return array ? to->SetInt32Array(static_cast<const std::int32_t*>(p), count) : to->SetInt32(static_cast<std::int32_t>(w[0]));
    case t::kTypeFloat: return array ? to->SetFloatArray(static_cast<const float*>(p), count) : to->SetFloat(*static_cast<const float*>(p));
    case t::kTypeDouble: return array ? to->SetDoubleArray(static_cast<const double*>(p), count) : to->SetDouble(*static_cast<const double*>(p));
    // After the swap w[0] is the denominator, so it is the setter's first argument.
    case t::kTypeRational: return array ? to->SetRationalArray(w, count) : to->SetRational(w[0], w[1]);
    case t::kTypeSRational: return array ? to->SetSRationalArray(w, count) : to->SetSRational(w[0], w[1]);
    default: return kMXKErrUnsupported;
    }
}

// The core element type of a plug-in element type; 0 for none.
std::uint16_t CoreElement(std::uint32_t plugin) {
    // The plug-in's byte type is not in this table and yields 0; TranslateBack maps it to 7 itself
    // before asking here.
    switch (plugin) {
    case t::kTypeUInt8: return kMXKTypeU8;
    case t::kTypeUInt16: return kMXKTypeU16;
    case t::kTypeUInt32: return kMXKTypeU32;
    case t::kTypeRational: return kMXKTypeURational;
    case t::kTypeInt8: return kMXKTypeI8;
    case t::kTypeInt16: return kMXKTypeI16;
    case t::kTypeInt32: return kMXKTypeI32;
    case t::kTypeSRational: return kMXKTypeSRational;
    case t::kTypeFloat: return kMXKTypeF32;
    case t::kTypeDouble: return kMXKTypeF64;
    default: return 0;
    }
}

// Moves a plug-in buffer into a value of the core (rationals back to
// numerator first); byte arrays become the core's byte arrays.
Result TranslateBack(t::ValueBuffer* from, ValueImpl& to) {
    std::uint32_t type = 0;
    if (const Result r = from->GetType(&type); r < 0)
        return r;
    // Only the low 16 bits take part in the comparisons below; the low 8 of them name the element,
    // and the array flag is tested separately.
    type &= 0xFFFF;
    if (type == t::kTypeText) {
        const char16_t* text = nullptr;
        if (const Result r = from->GetText(&text); r < 0)
            return r;
        // A null text becomes an empty text value, not an error.
        to.SetTextValue(text ? text : u"");
        return kMXKOk;
    }
    // Text was read through the interface, but raw elements are reached only through this core's
    // own buffer class. A numeric value in another implementation of ValueBuffer is refused.
    auto* impl = dynamic_cast<ValueBufferImpl*>(from);
    if (!impl)
        return kMXKErrInvalidArg;
    const void* data = nullptr;
    std::uint32_t count = 0;
    const std::uint32_t element = type & 0xFF;
    const bool array = (type & t::kTypeArray) != 0;
    const std::uint16_t core = element == t::kTypeByte ? std::uint16_t(7) : CoreElement(element);
    // Core type 7 is measured as kMXKTypeU8, since its elements are single bytes.
    const std::uint32_t size = ValueImpl::ElementSizeOf(core == 7 ? kMXKTypeU8 : core);
    // The tests run left to right, so the buffer is asked for its elements only once the type and
    // its size are known. A failure of RawElements is reported as a wrong type, not with its own
    // code.
    if (!core || !size || impl->RawElements(&data, &count) < 0)
        return kMXKErrWrongType;
    std::vector<std::uint8_t> bytes(std::size_t(count) * size);
    // An empty buffer skips the copy, so memcpy is not handed a null pointer.
    if (!bytes.empty())
        std::memcpy(bytes.data(), data, bytes.size());
    // Undoes the swap of Translate on raw bytes: for element 1, bytes 8 to 11 change places with
    // bytes 12 to 15.
    if (element == t::kTypeRational || element == t::kTypeSRational)
        for (std::uint32_t i = 0; i < count; ++i)
            std::swap_ranges(bytes.begin() + 8 * i, bytes.begin() + 8 * i + 4, bytes.begin() + 8 * i + 4);
    // Bytes become a byte array even when the plug-in's type lacks the array flag; the other types
    // keep their scalar or array form.
    if (core == 7)
        to.SetTypedElements(kMXKTypeByteArray, std::move(bytes), count);
    else
        to.SetTypedElements(array ? std::uint16_t(core | kMXKTypeArray) : core, std::move(bytes), count);
    return kMXKOk;
}

// A reference-counted store whose lookups read md_ at the time of the call, except the model code,
// which is fetched once on construction. The class keeps no copy of the metadata, so it depends on
// the owner staying alive.
class FileStore final : public PluginRefCounted<t::MetadataStore> {
public:
    // Over a reader (read only) or a writer (SetValue and RemoveValue edit
    // the writer's metadata).
    FileStore(MXKUnknown* owner, const ImageMetadata& md, WriterImpl* writer)
        : owner_(owner), md_(md), writer_(writer) {
        // md_ is only a reference to the owner's metadata. The reference taken here, given back in
        // the destructor, keeps the owner from going away while a plug-in still holds the store.
        owner_->AddRef();
        MetadataPath model;
        model.dir = Dir::MakerNote;
        model.tag = 0x0010;
        if (ValueImpl* value = new (std::nothrow) ValueImpl()) {
            std::uint32_t code = 0;
            // When the tag is missing or is not a number, model_ stays 0 and construction still
            // succeeds, so GetModelCode answers 0.
            if (AnswerPath(md_, model, *value) == kMXKOk && value->GetU32(&code) == kMXKOk)
                model_ = code;
            value->Release();
        }
    }
    ~FileStore() override { owner_->Release(); }

    Result QueryInterface(const MXKGuid* iid, void** out) override { return Answer(iid, t::kMetadataStoreIid, out); }
    std::uint32_t GetModelCode() override { return model_; }
    std::uint32_t GetFormat() override {
        const ImageMetadata& md = md_;
        if (!md.movie)
            return kStoreFormatJpeg;
        return md.majorBrand == kRawMovieBrand ? kStoreFormatRawMovie : kStoreFormatMp4;
    }
    Result Reserved5() override { return kMXKErrUnsupported; }
    Result Reserved6() override { return kMXKErrUnsupported; }
    Result CreateObject(const MXKGuid* classId, const MXKGuid* iid, void** out) override {
        if (!out)
            return kMXKErrPointer;
        *out = nullptr;
        // A migration's scratch object, of the plug-in interface the
        // plug-in holds it by.
        if (classId && *classId == t::kMigrationClassId)
            return CreateMigrationScratch(iid, out);
        if (!classId || !(*classId == t::kStoreValueBufferClassId))
            return kMXKErrNoClass;
        t::ValueBuffer* buffer = nullptr;
        if (const Result r = CreateValueBuffer(&buffer); r < 0)
            return r;
        // The new buffer carries one reference. A successful QueryInterface adds the caller's, and
        // the Release below drops the first; if the interface is refused, that Release frees the
        // buffer.
        const Result r = buffer->QueryInterface(iid, out);
        buffer->Release();
        return r;
    }
    Result GetAccessor(t::MetadataAccessor** out) override { return CreateStoreAccessor(this, out); }
    Result GetValue(const char16_t* path, t::ValueBuffer* value) override {
        if (!path || !value)
            return kMXKErrPointer;
        StorePath p;
        // A path that does not parse is answered like a path without a value, so a plug-in may
        // probe for paths this store does not know.
        if (!ParseStorePath(path, p))
            return t::kErrNoValue;
        switch (p.space) {
        case StorePath::Space::Exif:
            return GetExifValue(p.exif, value);
        case StorePath::Space::JpegPart:
            return GetJpegPart(p, value);
        case StorePath::Space::Movie:
            return GetMovieField(p.part, value);
        default:
            // The property tree and the camera directory live in memory
            // stores only.
            return t::kErrNoValue;
        }
    }
    Result SetValue(const char16_t* path, t::ValueBuffer* value) override {
        // The writer is tested before the arguments, so a read-only store answers
        // kMXKErrUnsupported even for a null path or value.
        if (!writer_)
            return kMXKErrUnsupported;
        if (!path || !value)
            return kMXKErrPointer;
        ValueImpl* v = new (std::nothrow) ValueImpl();
        if (!v)
            return kMXKErrOutOfMemory;
        // The writer takes a value of the core, so the buffer is translated into a temporary
        // first. If that fails, the writer is not called and the metadata stays as it was.
        Result r = TranslateBack(value, *v);
        if (r >= 0)
            r = writer_->SetValue(path, v);
        v->Release();
        return r;
    }
    Result RemoveValue(const char16_t* path) override {
        if (!writer_)
            return kMXKErrUnsupported;
        const Result r = writer_->RemoveValue(path);
        // The core's code for a missing entry is turned into the one plug-ins know from GetValue;
        // other results pass unchanged.
        return r == kMXKErrNotFound ? t::kErrNoValue : r;
    }

private:
    // "app2/icc" the profile's bytes; "dqt", "dht", "sof", "sos" the u32 1
    // when the file has them; "sof" with key 0x10178 the frame's width and
    // 0x10179 its height (u16).
    Result GetJpegPart(const StorePath& p, t::ValueBuffer* value) {
        const ImageMetadata& md = md_;
        if (md.movie)
            return t::kErrNoValue;
        const JpegMetadata& j = md.jpeg;
        if (p.part == u"app2/icc") {
            // SetByteArray takes a 32-bit count, so a larger profile is treated as absent instead
            // of being cut. An empty profile also counts as absent.
            if (!j.icc || j.icc->empty() || j.icc->size() > 0xFFFFFFFFu)
                return t::kErrNoValue;
            return value->SetByteArray(j.icc->data(), static_cast<std::uint32_t>(j.icc->size()));
        }
        // A "sof" path with a key asks for a dimension and is settled in this block; a key other
        // than the two known ones has no value. Without a key, "sof" falls through to the presence
        // test. Marker 0 stands for no frame.
        if (p.part == u"sof" && !p.segments.empty()) {
            if (j.frame.marker == 0)
                return t::kErrNoValue;
            if (p.segments[0].value == kSofWidthKey)
                return value->SetUInt16(j.frame.width);
            if (p.segments[0].value == kSofHeightKey)
                return value->SetUInt16(j.frame.height);
            return t::kErrNoValue;
        }
        if (p.part == u"QRWImage")
            return t::kErrNoValue;  // no raw still here
        const bool present = p.part == u"$(IFD)/image" ? j.frame.marker != 0 && j.hasScan
                             : p.part == u"dqt"   ? j.hasQuantTables
                             : p.part == u"dht" ? j.hasHuffmanTables
                             : p.part == u"sos" ? j.hasScan
                             : p.part == u"sof" ? j.frame.marker != 0
                                                : false;
        // An absent part is answered with kErrNoValue, not with the number 0.
        return present ? value->SetUInt32(1) : t::kErrNoValue;
    }

    // "ftyp" the major brand as text; the user-data, metadata-key and maker
    // option fields of the movie (a trailing slash is ignored).
    Result GetMovieField(std::u16string part, t::ValueBuffer* value) {
        const ImageMetadata& md = md_;
        if (!md.movie)
            return t::kErrNoValue;
        if (part == u"ftyp") {
            std::u16string brand;
            // Takes the brand's bytes from the highest down: 0x71727820 gives 'q', 'r', 'x' and a
            // space, and that trailing space stays in the text.
            for (int shift = 24; shift >= 0; shift -= 8)
                brand.push_back(static_cast<char16_t>((md.majorBrand >> shift) & 0xFF));
            return value->SetText(brand.c_str());
        }
        // The fields are looked up without a closing slash, so "moov/udta/auth/Author/" and the
        // same path without its last slash find the same entry. One slash is removed, no more.
        if (!part.empty() && part.back() == u'/')
            part.pop_back();
        const auto it = md.movieFields.find(part);
        if (it == md.movieFields.end())
            return t::kErrNoValue;
        const ImageMetadata::MovieField& f = it->second;
        switch (f.kind) {
        case ImageMetadata::MovieField::Text: return value->SetText(f.text.c_str());
        case ImageMetadata::MovieField::Int32: return value->SetInt32(static_cast<std::int32_t>(f.number));
        case ImageMetadata::MovieField::UInt32: return value->SetUInt32(static_cast<std::uint32_t>(f.number));
        case ImageMetadata::MovieField::Bytes:
            return value->SetByteArray(f.bytes.data(), static_cast<std::uint32_t>(f.bytes.size()));
        }
        return t::kErrNoValue;
    }

    Result GetExifValue(const MetadataPath& p, t::ValueBuffer* value) {
        ValueImpl* v = new (std::nothrow) ValueImpl();
        if (!v)
            return kMXKErrOutOfMemory;
        Result r = AnswerPath(md_, p, *v);
        // Only kMXKOk leads to a translation. A missing value is reported by the index asked for:
        // index 2 gives kErrIndexPastEnd, index 0 gives kErrNoValue. Other errors go to the caller
        // as they are.
        if (r == kMXKOk)
            r = Translate(*v, value);
        else if (r == kMXKErrNotFound)
            r = p.index ? t::kErrIndexPastEnd : t::kErrNoValue;
        v->Release();
        return r;
    }

    MXKUnknown* owner_;
    const ImageMetadata& md_;
    // Null for a store over a reader, which is what makes it read-only. It needs no reference of
    // its own, since CreateWriterStore passes the same object as owner.
    WriterImpl* writer_;
    std::uint32_t model_ = 0;
};

}  // namespace

Result CreateFileStore(MXKMetadataReader* reader, t::MetadataStore** out) {
    if (!out)
        return kMXKErrPointer;
    *out = nullptr;
    // The cast yields null for a null reader as well as for a foreign implementation, so both end
    // in kMXKErrInvalidArg.
    auto* impl = dynamic_cast<ReaderImpl*>(reader);
    if (!impl)
        return kMXKErrInvalidArg;
    *out = new (std::nothrow) FileStore(impl, impl->metadata(), nullptr);
    return *out ? kMXKOk : kMXKErrOutOfMemory;
}

Result CreateWriterStore(WriterImpl* writer, t::MetadataStore** out) {
    if (!out)
        return kMXKErrPointer;
    *out = nullptr;
    if (!writer)
        return kMXKErrInvalidArg;
    *out = new (std::nothrow) FileStore(writer, writer->metadata(), writer);
    return *out ? kMXKOk : kMXKErrOutOfMemory;
}

std::int32_t AnswerPolicyRecord(ReaderImpl* reader, std::uint32_t id, ValueImpl& value) {
    PolicyPluginHost& host = PolicyPluginHost::ForProcess();
    if (!host.Available())
        return kMXKErrNotFound;
    t::MetadataStore* store = nullptr;
    if (const Result r = CreateFileStore(reader, &store); r < 0)
        return r;
    PropertyItemImpl* item = nullptr;
    Result r = PropertyItemImpl::Create(&item);
    if (r >= 0) {
        // The result of GetProperty is not looked at; the state words of the item decide. Only
        // presence 1 counts as an answer, and the item is released after its bytes have been
        // handed to the value.
        host.GetProperty(id, store, item);
        std::uint32_t presence = 0, length = 0;
        if (item->GetState(&presence, &length) == kMXKOk && presence == 1)
            r = value.SetRecordBytes(item->Bytes().data(), item->Bytes().size());
        else
            r = kMXKErrNotFound;
        item->Release();
    }
    store->Release();
    return r;
}

}  // namespace hlx::mxk
