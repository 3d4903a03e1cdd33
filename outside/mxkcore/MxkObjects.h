#pragma once
// The core's objects: values, enumeration entries, streams, readers, writers,
// the image codec and the factory.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/mxkcore/MXKCore.h"
#include "outside/mxkcore/MXKPlugin.h"
#include "outside/mxkcore/MxkJpeg.h"
#include "outside/mxkcore/MxkPath.h"

namespace hlx::mxk {

// Largest stream, record or value the core holds (32-bit sizes throughout).
inline constexpr std::uint64_t kMaxBytes = 0xFFFFFFFFull;

// Reference counting shared by every object; the object starts with one
// reference, owned by whoever created it.
template <class Interface>
class RefCounted : public Interface {
public:
    std::uint32_t AddRef() override { return ++refs_; }
    std::uint32_t Release() override {
        const std::uint32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;
    // Answers the base interface and the object's own one.
    std::int32_t Answer(const MXKGuid& iid, const MXKGuid& own, void** object) {
        if (!object)
            return kMXKErrPointer;
        *object = nullptr;
        if (!(iid == kMXKUnknownIid || iid == own))
            return kMXKErrNoInterface;
        AddRef();
        *object = static_cast<Interface*>(this);
        return kMXKOk;
    }

private:
    std::atomic<std::uint32_t> refs_{1};
};

// Releases an object when the holder ends.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : p_(p) {}  // takes over one reference
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~Ref() { if (p_) p_->Release(); }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T** out() { return &p_; }
    T* detach() { T* p = p_; p_ = nullptr; return p; }
    void reset() { if (p_) p_->Release(); p_ = nullptr; }

private:
    T* p_ = nullptr;
};

class ValueImpl final : public RefCounted<MXKValue> {
public:
    ValueImpl() = default;

    std::int32_t QueryInterface(const MXKGuid& iid, void** object) override;
    std::int32_t GetType(std::uint16_t* type) override;
    std::int32_t GetArrayInfo(std::uint32_t* count) override;
    std::uint32_t GetRecordSize() override;
    std::int32_t SetNumber(std::uint32_t number) override;
    std::int32_t SetText(const char16_t* text) override;
    std::int32_t SetRecordBytes(const void* bytes, std::uint64_t count) override;
    std::int32_t GetRecordBytes(const std::uint8_t** bytes, std::uint64_t* count) override;
    std::int32_t GetU32(std::uint32_t* value) override;
    std::int32_t GetU16(std::uint16_t* value) override;
    std::int32_t GetText(const char16_t** text) override;
    std::int32_t GetEntries(MXKUnknown* const** entries, std::uint32_t* count) override;
    std::int32_t GetU32Array(const std::uint32_t** elements, std::uint32_t* count) override;
    std::int32_t GetU16Array(const std::uint16_t** elements, std::uint32_t* count) override;
    std::int32_t GetByteArray(const std::uint8_t** bytes, std::uint32_t* count) override;
    std::int32_t GetElements(const void** elements, std::uint32_t* count, std::uint32_t* elementSize) override;
    std::int32_t SetElements(std::uint16_t type, const void* elements, std::uint32_t count) override;

    // Inside the core.
    void Clear();
    void SetTypedElements(std::uint16_t type, std::vector<std::uint8_t> bytes, std::uint32_t count);
    void SetTextValue(std::u16string text);
    void SetCollection(std::vector<MXKUnknown*> entries);  // takes over the references
    std::uint16_t type() const { return type_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::uint32_t count() const { return count_; }
    const std::u16string& text() const { return text_; }
    static std::uint32_t ElementSizeOf(std::uint16_t type);
    static ValueImpl* From(MXKValue* v);  // null for objects of another core

private:
    ~ValueImpl() override { Clear(); }

    std::uint16_t type_ = kMXKTypeEmpty;
    std::vector<std::uint8_t> bytes_;  // numbers, arrays and records
    std::uint32_t count_ = 0;
    std::u16string text_;
    std::vector<MXKUnknown*> entries_;
};

// A catalogue entry: its code, validity, three texts (name, value and the
// metadata path for the core's own entries; name, value and unit for those a
// property-format plug-in filled) and children. Plug-ins reach the same
// entry through its display face.
class EntryImpl final : public RefCounted<MXKMetadataEntry> {
public:
    EntryImpl(std::uint32_t code, bool item, std::u16string name, std::u16string display, std::u16string path)
        : code_(code), item_(item), texts_{std::move(name), std::move(display), std::move(path)} {}

    std::int32_t QueryInterface(const MXKGuid& iid, void** object) override {
        return Answer(iid, kMXKMetadataEntryIid, object);
    }
    std::uint32_t GetCode() override { return code_; }
    bool IsItem() override { return item_; }
    std::int32_t GetText1(MXKValue* value) override { return GiveText(0, value); }
    std::int32_t GetText2(MXKValue* value) override { return GiveText(1, value); }
    std::int32_t GetText3(MXKValue* value) override { return GiveText(2, value); }
    std::int32_t GetChild(std::uint32_t index, MXKMetadataEntry** child) override;
    std::uint32_t GetChildCount() override { return static_cast<std::uint32_t>(children_.size()); }
    bool HasChildren() override { return !children_.empty(); }

    void AddChild(EntryImpl* child) { children_.push_back(child); }  // takes over the reference

    // The entry as plug-ins see it, and back (null for another object).
    mxkplug::PropertyDisplay* Display() { return &display_; }
    static EntryImpl* FromDisplay(mxkplug::PropertyDisplay* display);
    // True when `other` is a child of this entry or of one of its children.
    bool Reaches(const EntryImpl* other) const;

private:
    class DisplayFace final : public mxkplug::PropertyDisplay {
    public:
        explicit DisplayFace(EntryImpl* owner) : owner_(owner) {}
        mxkplug::Result QueryInterface(const MXKGuid* iid, void** out) override;
        std::int32_t AddRef() override { return static_cast<std::int32_t>(owner_->AddRef()); }
        std::int32_t Release() override { return static_cast<std::int32_t>(owner_->Release()); }
        std::uint32_t GetPropertyId() override { return owner_->code_; }
        bool IsValid() override { return owner_->item_; }
        mxkplug::Result GetName(mxkplug::ValueBuffer* text) override { return owner_->PutText(0, text); }
        mxkplug::Result GetValueText(mxkplug::ValueBuffer* text) override { return owner_->PutText(1, text); }
        mxkplug::Result GetUnitText(mxkplug::ValueBuffer* text) override { return owner_->PutText(2, text); }
        mxkplug::Result GetChild(std::uint32_t index, mxkplug::PropertyDisplay** child) override;
        std::uint32_t GetChildCount() override { return owner_->GetChildCount(); }
        bool HasChildren() override { return owner_->HasChildren(); }
        mxkplug::Result SetPropertyId(std::uint32_t id) override;
        mxkplug::Result SetValid(bool valid) override;
        mxkplug::Result SetName(const char16_t* text) override { return owner_->TakeText(0, text); }
        mxkplug::Result SetValueText(const char16_t* text) override { return owner_->TakeText(1, text); }
        mxkplug::Result SetUnitText(const char16_t* text) override { return owner_->TakeText(2, text); }
        mxkplug::Result AddChild(mxkplug::PropertyDisplay* child) override;
        mxkplug::Result Reserved17() override { return kMXKErrUnsupported; }
        std::uint32_t IsValidityFixed() override { return owner_->fixed_ ? 1u : 0u; }
        mxkplug::Result SetValidityFixed(bool fixed) override;

        EntryImpl* owner() const { return owner_; }

    private:
        EntryImpl* owner_;
    };

    ~EntryImpl() override {
        for (auto* c : children_)
            c->Release();
    }
    std::int32_t GiveText(int which, MXKValue* value);
    mxkplug::Result PutText(int which, mxkplug::ValueBuffer* text);
    mxkplug::Result TakeText(int which, const char16_t* text);

    std::uint32_t code_;
    bool item_;
    bool fixed_ = false;
    std::u16string texts_[3];
    std::vector<EntryImpl*> children_;
    DisplayFace display_{this};
};

// Memory for whole images: grown without zero-filling what is written next,
// and offered to the kernel for huge pages when large, so that filling a
// frame costs a few page faults rather than tens of thousands.
class ImageMemory {
public:
    ImageMemory() = default;
    ~ImageMemory();
    ImageMemory(const ImageMemory&) = delete;
    ImageMemory& operator=(const ImageMemory&) = delete;

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::uint64_t size() const { return size_; }
    // Sets the size; new bytes are left as they are (not zeroed). False when
    // memory runs out (the memory is then as it was).
    bool Resize(std::uint64_t size);
    // The block for std::free (null when there is none); the memory is left
    // empty.
    std::uint8_t* Release();

private:
    std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::uint64_t capacity_ = 0;
};

class MemoryStreamImpl final : public RefCounted<MXKStream>, public MXKMemoryBlock {
public:
    std::int32_t QueryInterface(const MXKGuid& iid, void** object) override;
    std::uint32_t AddRef() override { return RefCounted::AddRef(); }
    std::uint32_t Release() override { return RefCounted::Release(); }
    std::int32_t TakeBytes(std::uint8_t** data, std::uint64_t* size) override;
    std::int32_t LendBytes(const void* data, std::uint64_t size) override;
    std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
    std::int32_t Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
    std::int32_t Seek(std::uint64_t position) override;
    std::int32_t GetSize(std::uint64_t* size) override;
    std::int32_t SetSize(std::uint64_t size) override;
    std::int32_t GetPosition(std::uint64_t* position) override;

    // For the core's own coders: the bytes as they stand, and room for count
    // bytes at the position that the caller fills itself (the stream grows
    // as by a write; the position moves past them with CommitDirect, and
    // AbandonDirect takes the growth back).
    const std::uint8_t* Bytes() const { return lent_ ? lent_ : bytes_.data(); }
    std::uint64_t Size() const { return lent_ ? lentSize_ : bytes_.size(); }
    std::int32_t BeginDirect(std::uint64_t count, std::uint8_t** at);
    void CommitDirect(std::uint64_t count) { pos_ += count; }
    void AbandonDirect(std::uint64_t oldSize) { bytes_.Resize(oldSize); }

private:
    // Lent bytes become the stream's own before it changes.
    bool Own();

    ImageMemory bytes_;
    const std::uint8_t* lent_ = nullptr;
    std::uint64_t lentSize_ = 0;
    std::uint64_t pos_ = 0;
};

// The core's memory stream behind an MXKStream, or null for another stream.
MemoryStreamImpl* AsMemoryStream(MXKStream* stream);

class FileStreamImpl final : public RefCounted<MXKStream> {
public:
    // Opens an existing file (read-write when allowed, else read-only); a
    // missing file is created by the first write.
    static std::int32_t Open(const std::string& path, FileStreamImpl** out);

    std::int32_t QueryInterface(const MXKGuid& iid, void** object) override { return Answer(iid, kMXKStreamIid, object); }
    std::int32_t Read(void* buffer, std::uint32_t count, std::uint32_t* read) override;
    std::int32_t Write(const void* buffer, std::uint32_t count, std::uint32_t* written) override;
    std::int32_t Seek(std::uint64_t position) override;
    std::int32_t GetSize(std::uint64_t* size) override;
    std::int32_t SetSize(std::uint64_t size) override;
    std::int32_t GetPosition(std::uint64_t* position) override;

private:
    explicit FileStreamImpl(std::string path) : path_(std::move(path)) {}
    ~FileStreamImpl() override;
    std::int32_t EnsureWritable();

    std::string path_;
    int fd_ = -1;
    bool writable_ = false;
    std::uint64_t pos_ = 0;
};

// Reads a whole stream (from its start) into memory.
std::int32_t ReadWholeStream(MXKStream* stream, std::vector<std::uint8_t>& out);

// The bytes of a whole stream, at least `need` of them: the core's memory
// stream's own bytes as they stand (no copy), or another stream's read into
// memory of this object's.
class StreamBytes {
public:
    std::int32_t Load(MXKStream* stream, std::uint64_t need = 0);
    const std::uint8_t* data() const { return data_; }
    std::uint64_t size() const { return size_; }

private:
    ImageMemory owned_;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
};
// Writes bytes at the stream's position.
std::int32_t WriteAll(MXKStream* stream, const std::uint8_t* data, std::size_t size);

// The metadata of one file as a reader answers it. A still has its JPEG
// segments; a movie has the size of its video track in the frame, and the
// TIFF structures of the maker's metadata box in `more`, asked in order after
// the JPEG's own (which for a movie is the Exif of the box's small JPEG).
struct ImageMetadata {
    JpegMetadata jpeg;
    bool movie = false;
    std::vector<ExifModel> more;
    std::vector<std::uint8_t> movieThumbnail;  // a movie's thumbnail JPEG
    std::uint32_t majorBrand = 0;              // a movie's file-type brand
    // A movie's user-data, metadata-key and maker option fields by their
    // path without the leading and trailing slash (see MxkFileStore.h).
    struct MovieField {
        enum Kind { Text, Int32, UInt32, Bytes } kind = Text;
        std::u16string text;
        std::int64_t number = 0;
        std::vector<std::uint8_t> bytes;
    };
    std::map<std::u16string, MovieField> movieFields;

    // The first directory d of the models that holds the tag.
    const TiffEntry* Find(Dir d, std::uint16_t tag) const;
    bool HasDirectory(Dir d) const;
    const std::vector<std::uint8_t>& Thumbnail() const { return movie ? movieThumbnail : jpeg.exif.thumbnail; }
};

// Reads a movie's metadata through the container parser: the video track's
// size and the maker's metadata box (top level or inside the movie box).
std::int32_t ReadMovieMetadata(const std::u16string& path, ImageMetadata& md);

// Fills a value from a path; kMXKErrNotFound when the path names nothing.
std::int32_t AnswerPath(const ImageMetadata& md, const MetadataPath& path, ValueImpl& value);
// True for the numbers of the core's own records (the others are properties
// answered through the policy plug-in).
bool IsCoreRecord(std::uint32_t number);
// Fills a value with a numbered record.
std::int32_t AnswerRecord(const ImageMetadata& md, std::uint32_t number, ValueImpl& value);
// Fills a collection with the catalogue entries the file has.
std::int32_t AnswerEnumerate(const ImageMetadata& md, ValueImpl& value);

// Internal identifier through which a writer recognises this core's readers.
inline constexpr MXKGuid kMXKInternalReaderIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7B, 0x01}};

class ReaderImpl final : public RefCounted<MXKMetadataReader> {
public:
    explicit ReaderImpl(ImageMetadata md) : md_(std::move(md)) {}
    std::int32_t QueryInterface(const MXKGuid& iid, void** object) override;
    std::int32_t GetValue(const char16_t* path, MXKValue* value) override;
    std::int32_t GetRecord(std::uint32_t number, MXKValue* value) override;
    std::int32_t GetThumbnail(MXKStream* stream, std::uint32_t* width, std::uint32_t* height) override;
    std::int32_t Enumerate(MXKValue* collection, std::uint32_t flags) override;

    const ImageMetadata& metadata() const { return md_; }
    // The file the reader was opened on (name without folder, size in bytes);
    // empty and 0 for a reader over a stream.
    void SetSourceFile(std::u16string name, std::uint64_t size) {
        sourceName_ = std::move(name);
        sourceSize_ = size;
    }
    const std::u16string& SourceName() const { return sourceName_; }
    std::uint64_t SourceSize() const { return sourceSize_; }

private:
    ImageMetadata md_;
    std::u16string sourceName_;
    std::uint64_t sourceSize_ = 0;
};

// Opens a reader over the bytes of a file or stream.
std::int32_t OpenReader(const ByteSource& src, MXKMetadataReader** reader);

class WriterImpl final : public RefCounted<MXKMetadataWriter> {
public:
    static std::int32_t Open(MXKStream* stream, MXKMetadataWriter** out);

    std::int32_t QueryInterface(const MXKGuid& iid, void** object) override { return Answer(iid, kMXKMetadataWriterIid, object); }
    std::int32_t SetValue(const char16_t* path, MXKValue* value) override;
    std::int32_t SetRecord(std::uint32_t number, MXKValue* value) override;
    std::int32_t RemoveValue(const char16_t* path) override;
    std::int32_t Commit(std::uint32_t reserved1, std::uint32_t reserved2) override;
    std::int32_t CopyFrom(MXKMetadataReader* reader, std::uint32_t reserved, std::uint32_t mode) override;

    const ImageMetadata& metadata() const { return md_; }

private:
    std::int32_t SetPropertyRecord(std::uint32_t id, const std::vector<std::uint8_t>& block);
    std::int32_t Migrate(MXKMetadataReader* reader, std::uint32_t option);
    WriterImpl(MXKStream* stream, std::vector<std::uint8_t> bytes, JpegMetadata md)
        : stream_(stream), bytes_(std::move(bytes)) {
        md_.jpeg = std::move(md);
        stream_->AddRef();
    }
    ~WriterImpl() override { stream_->Release(); }

    MXKStream* stream_;
    std::vector<std::uint8_t> bytes_;  // the encoded image as opened
    ImageMetadata md_;                 // a still's, edited in place
    bool iccChanged_ = false;
};

class CodecImpl final : public RefCounted<MXKImageCodec>, public MXKRowDecoder {
public:
    std::int32_t QueryInterface(const MXKGuid& iid, void** object) override;
    std::uint32_t AddRef() override { return RefCounted::AddRef(); }
    std::uint32_t Release() override { return RefCounted::Release(); }
    std::int32_t Decode(MXKStream* source, MXKStream* destination, MXKSize* size, std::uint32_t* format,
                        std::uint32_t reserved1, std::uint32_t reserved2) override;
    std::int32_t DecodeRows(MXKStream* source, MXKStream* destination, MXKRowSink* sink, MXKSize* size,
                            std::uint32_t* format) override;
    std::int32_t Encode(MXKStream* pixels, MXKSize size, std::uint32_t format, MXKStream* thumbnail, MXKSize thumbnailSize,
                        std::uint32_t thumbnailFormat, std::uint32_t option, std::uint32_t quality,
                        MXKStream* destination, std::uint32_t reserved1, std::uint32_t reserved2) override;
    std::int32_t Resize(MXKStream* pixels, MXKSize size, std::uint32_t format, MXKSize newSize, std::uint32_t mode,
                        MXKStream* destination) override;
};

class FactoryImpl final : public RefCounted<MXKFactory> {
public:
    std::int32_t QueryInterface(const MXKGuid& iid, void** object) override { return Answer(iid, kMXKFactoryIid, object); }
    std::int32_t OpenMetadataReader(const char16_t* path, void* reserved, MXKMetadataReader** reader) override;
    std::int32_t OpenMetadataWriter(MXKStream* stream, void* reserved, MXKMetadataWriter** writer) override;
    std::int32_t CreateFileStream(const char16_t* path, const MXKGuid& classId, MXKStream** stream) override;
    std::int32_t CreateInstance(const MXKGuid& classId, void** object) override;
    std::int32_t CreateImageCodec(MXKImageCodec** codec) override;
    std::int32_t CreateRecordValue(MXKValue** value) override;
    std::int32_t CreateValue(MXKValue** value) override;
    std::int32_t OpenMetadataReaderOnStream(MXKStream* stream, void* reserved, MXKMetadataReader** reader) override;
};

// The entry point's work (also used in-process by tests and fuzzers).
std::int32_t CreateCoreObject(const MXKGuid* classId, const MXKGuid* iid, void** object);

}  // namespace hlx::mxk
