// The factory and the core's entry point.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "outside/mxkcore/MxkGuard.h"
#include "outside/mxkcore/MxkObjects.h"
#include "platform/text/Text.h"

namespace hlx::mxk {

namespace {

// The bytes of a regular file, read on demand.
class FileSource final : public ByteSource {
public:
    ~FileSource() override {
        // Open can fail after the descriptor was obtained, when the path is no regular file; it is
        // closed here in that case too.
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool Open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        struct stat st {};
        // Directories, pipes and devices are refused, because ReadAt depends on a fixed size and
        // on reads at an offset.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        size_ = static_cast<std::uint64_t>(st.st_size);
        return true;
    }
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, void* dst, std::size_t n) const override {
        // Subtracting, rather than adding offset and n, cannot wrap around. With a size of 100 and
        // an offset of 90, n may be at most 10; the first test keeps the subtraction from going
        // below zero.
        if (offset > size_ || n > size_ - offset)
            return false;
        std::size_t done = 0;
        // pread may deliver fewer bytes than asked for, so each turn continues after the bytes
        // already read.
        while (done < n) {
            const ssize_t r = ::pread(fd_, static_cast<std::uint8_t*>(dst) + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR)
                continue;
            // Zero means the file ended before the size taken in Open, as when it was shortened
            // since. The read then fails, though part of dst may already be written.
            if (r <= 0)
                return false;
            done += static_cast<std::size_t>(r);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace

// The file's content, not its extension, picks the path: JPEG goes to OpenReader, a movie to
// ReadMovieMetadata, and the rest is unsupported.
std::int32_t FactoryImpl::OpenMetadataReader(const char16_t* path, void* reserved, MXKMetadataReader** reader) {
    return Guard([&]() -> std::int32_t {
        if (!reader)
            return kMXKErrPointer;
        *reader = nullptr;
        if (!path || !*path || reserved)
            return kMXKErrInvalidArg;
        FileSource src;
        if (!src.Open(hlx::text::Utf16ToUtf8(path)))
            return kMXKErrIo;
        // The file's name without its folder, for the catalogue's file entries.
        const std::u16string whole(path);
        const std::size_t slash = whole.find_last_of(u'/');
        // For "/a/b.jpg" the last slash is at 2, so the name is "b.jpg"; a path without a slash is
        // used whole.
        const std::u16string name = slash == std::u16string::npos ? whole : whole.substr(slash + 1);
        if (LooksLikeJpeg(src)) {
            const std::int32_t st = OpenReader(src, reader);
            // The name and size are set only on success, when *reader holds a reader. The cast
            // relies on OpenReader making a ReaderImpl.
            if (st == kMXKOk)
                static_cast<ReaderImpl*>(*reader)->SetSourceFile(name, src.Size());
            return st;
        }
        // ISO media files (MP4, the raw movie container) start with "ftyp".
        std::uint8_t head[8];
        // An ISO box starts with a four-byte size followed by its type, hence the offset of 4. A
        // file shorter than 8 bytes fails the read and is reported as unsupported, before head is
        // compared.
        if (!src.ReadAt(0, head, 8) || std::memcmp(head + 4, "ftyp", 4) != 0)
            return kMXKErrUnsupported;
        ImageMetadata md;
        // The movie path is given the path itself and not src, which served only for the signature
        // and the size.
        if (const std::int32_t st = ReadMovieMetadata(path, md); st != kMXKOk)
            return st;
        auto* movie = new ReaderImpl(std::move(md));
        movie->SetSourceFile(name, src.Size());
        *reader = movie;
        return kMXKOk;
    });
}

std::int32_t FactoryImpl::OpenMetadataReaderOnStream(MXKStream* stream, void* reserved, MXKMetadataReader** reader) {
    return Guard([&]() -> std::int32_t {
        if (!reader)
            return kMXKErrPointer;
        *reader = nullptr;
        if (!stream || reserved)
            return kMXKErrInvalidArg;
        std::vector<std::uint8_t> bytes;
        if (const std::int32_t st = ReadWholeStream(stream, bytes); st != kMXKOk)
            return st;
        // src refers to bytes, and both end with this call, so OpenReader must take what the
        // reader needs before it returns. Unlike the path variant, no source file is set and
        // movies are not tried.
        MemorySource src(bytes.data(), bytes.size());
        return OpenReader(src, reader);
    });
}

std::int32_t FactoryImpl::OpenMetadataWriter(MXKStream* stream, void* reserved, MXKMetadataWriter** writer) {
    if (reserved)
        return kMXKErrInvalidArg;
    return WriterImpl::Open(stream, writer);
}

std::int32_t FactoryImpl::CreateFileStream(const char16_t* path, const MXKGuid& classId, MXKStream** stream) {
    return Guard([&]() -> std::int32_t {
        if (!stream)
            return kMXKErrPointer;
        *stream = nullptr;
        if (!(classId == kMXKFileStreamClassId))
            return kMXKErrNoClass;
        if (!path || !*path)
            return kMXKErrInvalidArg;
        // Starting from null means that a failed Open which sets nothing leaves the caller with a
        // null stream.
        FileStreamImpl* s = nullptr;
        const std::int32_t st = FileStreamImpl::Open(hlx::text::Utf16ToUtf8(path), &s);
        *stream = s;
        return st;
    });
}

std::int32_t FactoryImpl::CreateInstance(const MXKGuid& classId, void** object) {
    if (!object)
        return kMXKErrPointer;
    *object = nullptr;
    // Only memory streams are made here; a file stream needs a path and comes from
    // CreateFileStream.
    if (!(classId == kMXKMemoryStreamClassId))
        return kMXKErrNoClass;
    auto* s = new (std::nothrow) MemoryStreamImpl();
    if (!s)
        return kMXKErrOutOfMemory;
    *object = static_cast<MXKStream*>(s);
    return kMXKOk;
}

std::int32_t FactoryImpl::CreateImageCodec(MXKImageCodec** codec) {
    if (!codec)
        return kMXKErrPointer;
    *codec = new (std::nothrow) CodecImpl();
    return *codec ? kMXKOk : kMXKErrOutOfMemory;
}

// Makes the same kind of object as CreateValue. On failure *value is null, since the nothrow new
// stores its result there directly.
std::int32_t FactoryImpl::CreateRecordValue(MXKValue** value) {
    if (!value)
        return kMXKErrPointer;
    *value = new (std::nothrow) ValueImpl();
    return *value ? kMXKOk : kMXKErrOutOfMemory;
}

std::int32_t FactoryImpl::CreateValue(MXKValue** value) {
    if (!value)
        return kMXKErrPointer;
    *value = new (std::nothrow) ValueImpl();
    return *value ? kMXKOk : kMXKErrOutOfMemory;
}

std::int32_t CreateCoreObject(const MXKGuid* classId, const MXKGuid* iid, void** object) {
    if (!object)
        return kMXKErrPointer;
    *object = nullptr;
    if (!classId || !iid)
        return kMXKErrInvalidArg;
    if (!(*classId == kMXKCoreClassId))
        return kMXKErrNoClass;
    auto* f = new (std::nothrow) FactoryImpl();
    if (!f)
        return kMXKErrOutOfMemory;
    // The query must come before Release: it adds the caller's reference, and Release then gives
    // up the one from creation. When the iid is refused, that Release drops the only reference and
    // the factory goes away.
    const std::int32_t st = f->QueryInterface(*iid, object);
    f->Release();
    return st;
}

}  // namespace hlx::mxk
