// Values, enumeration entries and streams of the core.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <utility>
#include <cstring>

#include "outside/mxkcore/MxkGuard.h"
#include "outside/mxkcore/MxkObjects.h"
#include "outside/mxkcore/MxkParallel.h"

namespace hlx::mxk {

namespace {
// Lets the core recognise its own values behind an MXKValue pointer.
constexpr MXKGuid kInternalValueIid = {0x5B0E61C2, 0x3D4A, 0x4F10, {0x9C, 0x21, 0x6E, 0x1B, 0x44, 0x90, 0x7B, 0x03}};
}  // namespace

// ---- ValueImpl ----

std::int32_t ValueImpl::QueryInterface(const MXKGuid& iid, void** object) {
    // The private id is answered first and hands out this as a ValueImpl*, the exact type that
    // From casts back from void*. Storing a base class pointer here instead could make that cast
    // yield a wrong address.
    if (object && iid == kInternalValueIid) {
        *object = this;  // no reference: only for a caller that holds one
        return kMXKOk;
    }
    return Answer(iid, kMXKValueIid, object);
}

// Finds the core's own object behind an interface pointer by asking for the private id; null and
// values that do not answer it give null. The result lives only as long as the reference the
// caller already holds and must not be released for this call.
ValueImpl* ValueImpl::From(MXKValue* v) {
    void* p = nullptr;
    if (!v || v->QueryInterface(kInternalValueIid, &p) != kMXKOk)
        return nullptr;
    return static_cast<ValueImpl*>(p);
}

// The array flag is masked off, so a single number and a list of the same type give the same size.
// Zero stands for a type without a known element size, which GetElements and SetElements refuse.
std::uint32_t ValueImpl::ElementSizeOf(std::uint16_t type) {
    switch (type & ~kMXKTypeArray) {
    case kMXKTypeU8: case kMXKTypeI8: case 7: return 1;
    case kMXKTypeU16: case kMXKTypeI16: return 2;
    case kMXKTypeU32: case kMXKTypeI32: case kMXKTypeF32: return 4;
    case kMXKTypeURational: case kMXKTypeSRational: case kMXKTypeF64: return 8;
    default: return 0;
    }
}

// Every setter passes through here before storing, so no leftovers of another kind of value
// remain. The value owns one reference to each collection entry and gives it back without a null
// test, so entries must not be null.
void ValueImpl::Clear() {
    type_ = kMXKTypeEmpty;
    bytes_.clear();
    count_ = 0;
    text_.clear();
    for (auto* e : entries_)
        e->Release();
    entries_.clear();
}

// Callers must pass bytes whose length matches count and type, as nothing here compares them. The
// vector is already complete when Clear drops the old content, so an allocation that fails while
// it is being built leaves the old value in place.
void ValueImpl::SetTypedElements(std::uint16_t type, std::vector<std::uint8_t> bytes, std::uint32_t count) {
    Clear();
    type_ = type;
    bytes_ = std::move(bytes);
    count_ = count;
}

// The string is a finished copy before Clear empties text_, so SetText may be given the very
// pointer that GetText returned.
void ValueImpl::SetTextValue(std::u16string text) {
    Clear();
    type_ = kMXKTypeText;
    text_ = std::move(text);
}

// Takes over the references the vector carries without adding any; Clear releases them later.
void ValueImpl::SetCollection(std::vector<MXKUnknown*> entries) {
    Clear();
    type_ = kMXKTypeCollection;
    entries_ = std::move(entries);
}

std::int32_t ValueImpl::GetType(std::uint16_t* type) {
    if (!type)
        return kMXKErrPointer;
    *type = type_;
    return kMXKOk;
}

std::int32_t ValueImpl::GetArrayInfo(std::uint32_t* count) {
    if (!count)
        return kMXKErrPointer;
    if (!(type_ & kMXKTypeArray))
        return kMXKErrWrongType;
    *count = count_;
    return kMXKOk;
}

// Zero means either an empty record or a value of another type; GetRecordBytes tells the two apart
// by its status.
std::uint32_t ValueImpl::GetRecordSize() {
    return type_ == kMXKTypeRecord ? static_cast<std::uint32_t>(bytes_.size()) : 0;
}

std::int32_t ValueImpl::SetNumber(std::uint32_t number) {
    return Guard([&]() -> std::int32_t {
        std::vector<std::uint8_t> b(4);
        std::memcpy(b.data(), &number, 4);
        SetTypedElements(kMXKTypeU32, std::move(b), 1);
        return kMXKOk;
    });
}

std::int32_t ValueImpl::SetText(const char16_t* text) {
    return Guard([&]() -> std::int32_t {
        if (!text)
            return kMXKErrPointer;
        SetTextValue(text);
        return kMXKOk;
    });
}

std::int32_t ValueImpl::SetRecordBytes(const void* bytes, std::uint64_t count) {
    return Guard([&]() -> std::int32_t {
        if (!bytes && count)
            return kMXKErrPointer;
        if (count > kMaxBytes)
            return kMXKErrTooLarge;
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        SetTypedElements(kMXKTypeRecord, std::vector<std::uint8_t>(p, p + count), static_cast<std::uint32_t>(count));
        return kMXKOk;
    });
}

// The pointer is borrowed from bytes_ and holds until the value is next set, cleared or destroyed.
// The same goes for the text, collection and array getters below; GetEntries adds no references
// either.
std::int32_t ValueImpl::GetRecordBytes(const std::uint8_t** bytes, std::uint64_t* count) {
    if (!bytes || !count)
        return kMXKErrPointer;
    if (type_ != kMXKTypeRecord)
        return kMXKErrWrongType;
    *bytes = bytes_.data();
    *count = bytes_.size();
    return kMXKOk;
}

std::int32_t ValueImpl::GetU32(std::uint32_t* value) {
    if (!value)
        return kMXKErrPointer;
    // Types must match exactly, so a stored U16 cannot be read through GetU32. The length test
    // keeps the copy inside bytes_ even when SetTypedElements was given a type and bytes that do
    // not agree.
    if (type_ != kMXKTypeU32 || bytes_.size() != 4)
        return kMXKErrWrongType;
    std::memcpy(value, bytes_.data(), 4);
    return kMXKOk;
}

std::int32_t ValueImpl::GetU16(std::uint16_t* value) {
    if (!value)
        return kMXKErrPointer;
    if (type_ != kMXKTypeU16 || bytes_.size() != 2)
        return kMXKErrWrongType;
    std::memcpy(value, bytes_.data(), 2);
    return kMXKOk;
}

std::int32_t ValueImpl::GetText(const char16_t** text) {
    if (!text)
        return kMXKErrPointer;
    if (type_ != kMXKTypeText)
        return kMXKErrWrongType;
    *text = text_.c_str();
    return kMXKOk;
}

std::int32_t ValueImpl::GetEntries(MXKUnknown* const** entries, std::uint32_t* count) {
    if (!entries || !count)
        return kMXKErrPointer;
    if (type_ != kMXKTypeCollection)
        return kMXKErrWrongType;
    *entries = entries_.data();
    *count = static_cast<std::uint32_t>(entries_.size());
    return kMXKOk;
}

std::int32_t ValueImpl::GetU32Array(const std::uint32_t** elements, std::uint32_t* count) {
    if (!elements || !count)
        return kMXKErrPointer;
    // The count reported is in elements, not bytes: three U32 elements give 3 while bytes_ holds
    // 12.
    if (type_ != kMXKTypeU32Array)
        return kMXKErrWrongType;
    *elements = reinterpret_cast<const std::uint32_t*>(bytes_.data());
    *count = count_;
    return kMXKOk;
}

std::int32_t ValueImpl::GetU16Array(const std::uint16_t** elements, std::uint32_t* count) {
    if (!elements || !count)
        return kMXKErrPointer;
    if (type_ != kMXKTypeU16Array)
        return kMXKErrWrongType;
    *elements = reinterpret_cast<const std::uint16_t*>(bytes_.data());
    *count = count_;
    return kMXKOk;
}

std::int32_t ValueImpl::GetByteArray(const std::uint8_t** bytes, std::uint32_t* count) {
    if (!bytes || !count)
        return kMXKErrPointer;
    if (type_ != kMXKTypeByteArray)
        return kMXKErrWrongType;
    *bytes = bytes_.data();
    *count = count_;
    return kMXKOk;
}

std::int32_t ValueImpl::GetElements(const void** elements, std::uint32_t* count, std::uint32_t* elementSize) {
    if (!elements || !count || !elementSize)
        return kMXKErrPointer;
    const std::uint32_t size = ElementSizeOf(type_);
    if (size == 0 || type_ == kMXKTypeRecord)
        return kMXKErrWrongType;
    *elements = bytes_.data();
    *count = count_;
    *elementSize = size;
    return kMXKOk;
}

// Takes the element type without the array flag and derives the stored type from count. For
// example, kMXKTypeU16 with count 3 stores 6 bytes as kMXKTypeU16 | kMXKTypeArray, count 1 stores
// a plain kMXKTypeU16, and count 0 stores an empty array.
std::int32_t ValueImpl::SetElements(std::uint16_t type, const void* elements, std::uint32_t count) {
    return Guard([&]() -> std::int32_t {
        const std::uint32_t size = ElementSizeOf(type);
        if (size == 0 || (type & kMXKTypeArray))
            return kMXKErrInvalidArg;
        if (!elements && count)
            return kMXKErrPointer;
        // The product needs 64 bits: 8-byte elements times 0x20000000 is 2^32, which would wrap to
        // 0 in 32 bits and pass the limit.
        const std::uint64_t bytes = std::uint64_t(size) * count;
        if (bytes > kMaxBytes)
            return kMXKErrTooLarge;
        const auto* p = static_cast<const std::uint8_t*>(elements);
        // One element of a number type is the number itself; 7 is the byte array.
        std::uint16_t t = type == 7 ? kMXKTypeByteArray : static_cast<std::uint16_t>(count == 1 ? type : type | kMXKTypeArray);
        // Lists of U8 share the byte array type with type 7, so GetByteArray reads both. Only a
        // lone U8 stays a number, while a lone element of type 7 is still an array of one.
        if (type == kMXKTypeU8 && count != 1)
            t = kMXKTypeByteArray;
        SetTypedElements(t, std::vector<std::uint8_t>(p, p + bytes), count);
        return kMXKOk;
    });
}

// ---- EntryImpl ----

std::int32_t EntryImpl::GiveText(int which, MXKValue* value) {
    return Guard([&]() -> std::int32_t {
        // The text is written straight into a ValueImpl, so null or a foreign value is refused.
        // The index which is not checked against texts_; callers must pass a valid one.
        ValueImpl* v = ValueImpl::From(value);
        if (!v)
            return kMXKErrInvalidArg;
        v->SetTextValue(texts_[which]);
        return kMXKOk;
    });
}

// The child goes out with a reference added, which the caller must release. The out pointer is
// nulled before the index is tested, so a failed call leaves no stale pointer behind.
std::int32_t EntryImpl::GetChild(std::uint32_t index, MXKMetadataEntry** child) {
    if (!child)
        return kMXKErrPointer;
    *child = nullptr;
    if (index >= children_.size())
        return kMXKErrInvalidArg;
    children_[index]->AddRef();
    *child = children_[index];
    return kMXKOk;
}

// ---- ImageMemory ----

namespace {
// Blocks from this size on are offered for huge pages.
constexpr std::uint64_t kHugePageFrom = std::uint64_t(4) << 20;
constexpr std::uint64_t kHugePage = std::uint64_t(2) << 20;

// One freed whole-frame block is kept for the next one: reading or saving
// stills one after another then fills pages that are already there, instead
// of the kernel faulting in and zeroing every page of a fresh block again
// (for a 24-megapixel frame that costs about as long as copying it). Blocks
// from kKeepFrom to kKeepUpTo are kept, a larger one in place of a smaller;
// one is handed out for a need of at least a quarter of its size.
constexpr std::uint64_t kKeepFrom = std::uint64_t(16) << 20;
constexpr std::uint64_t kKeepUpTo = std::uint64_t(512) << 20;

// The lock guards both fields, which change together: capacity is 0 exactly when data is null.
struct SpareBlock {
    std::mutex lock;
    std::uint8_t* data = nullptr;
    std::uint64_t capacity = 0;
};

// Never destroyed, so that memory freed during exit still finds it.
SpareBlock& Spare() {
    static SpareBlock* spare = new SpareBlock;
    return *spare;
}

void FreeBlock(std::uint8_t* data, std::uint64_t capacity) {
    if (!data)
        return;
    if (capacity >= kKeepFrom && capacity <= kKeepUpTo) {
        SpareBlock& spare = Spare();
        std::lock_guard<std::mutex> hold(spare.lock);
        // With 32 MiB kept, freeing a 48 MiB block keeps that one and frees the 32 MiB one, while
        // freeing a 20 MiB block leaves the kept one alone. After the swap, data holds the
        // displaced block, or null if there was none.
        if (capacity >= spare.capacity) {
            std::swap(data, spare.data);
            spare.capacity = capacity;
        }
    }
    // Runs after the lock is released, so a slow free does not hold up other threads.
    std::free(data);
}

// The kept block when it holds `need` bytes and is not far larger, else null.
std::uint8_t* TakeBlock(std::uint64_t need, std::uint64_t& capacity) {
    if (need < kKeepFrom)
        return nullptr;
    SpareBlock& spare = Spare();
    std::lock_guard<std::mutex> hold(spare.lock);
    // A kept block of 64 MiB still serves a need of 16 MiB (64 / 4 = 16), but one of 80 MiB is
    // refused for it (20 > 16), so a small image does not tie up a huge block.
    if (!spare.data || spare.capacity < need || spare.capacity / 4 > need)
        return nullptr;
    // The caller gets the block's real capacity, which may exceed the need, and must record it so
    // that FreeBlock later judges the true size. Zeroing the kept capacity lets the next block in
    // range take the empty place.
    capacity = spare.capacity;
    spare.capacity = 0;
    return std::exchange(spare.data, nullptr);
}

}  // namespace

ImageMemory::~ImageMemory() { FreeBlock(data_, capacity_); }

// The caller becomes the owner and must use std::free, since blocks come from realloc or
// aligned_alloc. Clearing size and capacity leaves an empty object that can be resized again.
std::uint8_t* ImageMemory::Release() {
    size_ = 0;
    capacity_ = 0;
    return std::exchange(data_, nullptr);
}

// Shrinking, or growing within the capacity, only moves size_ and keeps the block. Added bytes are
// not cleared, so callers that need zeros write them, as BeginDirect and SetSize do. On failure
// the old block, size and capacity stay as they were.
bool ImageMemory::Resize(std::uint64_t size) {
    if (size <= capacity_) {
        size_ = size;
        return true;
    }
    if (size > std::numeric_limits<std::size_t>::max() / 2)
        return false;
    // Room grows by half again at least, so that appending stays linear.
    std::uint64_t capacity = std::max<std::uint64_t>(size, capacity_ + capacity_ / 2);
    std::uint8_t* block = nullptr;
    if (capacity >= kHugePageFrom) {
        // Rounds up to whole huge pages, which aligned_alloc also needs, as its size should be a
        // multiple of the alignment. Growing from 3 MiB by one byte asks for 4.5 MiB, which
        // becomes 6 MiB.
        capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
        block = TakeBlock(capacity, capacity);
        if (!block) {
            // The madvise call is only a hint, so its result is ignored; the block works with
            // ordinary pages too.
            block = static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, static_cast<std::size_t>(capacity)));
            if (block)
                ::madvise(block, static_cast<std::size_t>(capacity), MADV_HUGEPAGE);
        }
        if (block) {
            // Only the used bytes move, and the old block is freed after the copy. When no new
            // block was found, this is skipped and data_ remains valid.
            if (size_)
                CopyBytes(block, data_, static_cast<std::size_t>(size_));
            FreeBlock(data_, capacity_);
        }
    } else {
        // Only blocks below 4 MiB come this way. The capacity cannot be 0 here, since size is
        // larger than capacity_, and a failing realloc leaves the old block untouched.
        block = static_cast<std::uint8_t*>(std::realloc(data_, static_cast<std::size_t>(capacity)));
    }
    if (!block)
        return false;
    data_ = block;
    capacity_ = capacity;
    size_ = size;
    return true;
}

// ---- MemoryStreamImpl ----

MemoryStreamImpl* AsMemoryStream(MXKStream* stream) { return dynamic_cast<MemoryStreamImpl*>(stream); }

std::int32_t MemoryStreamImpl::QueryInterface(const MXKGuid& iid, void** object) {
    if (object && iid == kMXKMemoryBlockIid) {
        AddRef();
        *object = static_cast<MXKMemoryBlock*>(this);
        return kMXKOk;
    }
    return Answer(iid, kMXKStreamIid, object);
}

// Turns lent bytes into the stream's own copy just before the first change, so the lender's memory
// is never written. If the copy cannot be allocated, the stream still stands on the lent bytes.
bool MemoryStreamImpl::Own() {
    if (!lent_)
        return true;
    if (!bytes_.Resize(lentSize_))
        return false;
    CopyBytes(bytes_.data(), lent_, static_cast<std::size_t>(lentSize_));
    lent_ = nullptr;
    lentSize_ = 0;
    return true;
}

// The stream reads the caller's memory in place, so that memory must stay valid until Own has
// copied it, new bytes are lent or the stream is gone. Earlier content is dropped and the position
// returns to 0.
std::int32_t MemoryStreamImpl::LendBytes(const void* data, std::uint64_t size) {
    if (!data && size)
        return kMXKErrPointer;
    if (size > kMaxBytes)
        return kMXKErrTooLarge;
    bytes_.Resize(0);
    lent_ = size ? static_cast<const std::uint8_t*>(data) : nullptr;
    lentSize_ = size;
    pos_ = 0;
    return kMXKOk;
}

std::int32_t MemoryStreamImpl::TakeBytes(std::uint8_t** data, std::uint64_t* size) {
    if (!data || !size)
        return kMXKErrPointer;
    *data = nullptr;
    *size = 0;
    // Lent bytes are copied first, so the caller always receives a block it may free. The size is
    // read before Release sets it to 0. An empty stream succeeds with null and 0.
    if (!Own())
        return kMXKErrOutOfMemory;
    *size = bytes_.size();
    *data = *size != 0 ? bytes_.Release() : nullptr;
    if (!*data)
        *size = 0;
    pos_ = 0;
    return kMXKOk;
}

std::int32_t MemoryStreamImpl::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
    if (!buffer && count)
        return kMXKErrPointer;
    // A position past the end gives 0 available bytes instead of wrapping below zero. A partial
    // read still delivers its bytes, moves the position and reports kMXKErrShortRead.
    const std::uint64_t avail = pos_ < Size() ? Size() - pos_ : 0;
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(avail, count));
    CopyBytes(buffer, Bytes() + pos_, n);
    pos_ += n;
    if (read)
        *read = n;
    return n == count ? kMXKOk : kMXKErrShortRead;
}

// Makes room for count bytes at the position and returns where to write them, so a producer can
// fill the stream without a buffer between. The position does not move here; Write calls
// CommitDirect after filling. The pointer holds only until the memory is next resized.
std::int32_t MemoryStreamImpl::BeginDirect(std::uint64_t count, std::uint8_t** at) {
    if (pos_ + count > kMaxBytes)
        return kMXKErrTooLarge;
    if (!Own())
        return kMXKErrOutOfMemory;
    const std::uint64_t old = bytes_.size();
    if (pos_ + count > old) {
        // With 10 bytes stored, position 20 and count 5, the size becomes 25, bytes 10 to 19 are
        // zeroed and the caller fills 20 to 24.
        if (!bytes_.Resize(pos_ + count))
            return kMXKErrOutOfMemory;
        // A gap between the old end and the position reads as zeros.
        if (pos_ > old)
            std::memset(bytes_.data() + old, 0, static_cast<std::size_t>(pos_ - old));
    }
    *at = bytes_.data() + pos_;
    return kMXKOk;
}

std::int32_t MemoryStreamImpl::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
    if (written)
        *written = 0;
    if (!buffer && count)
        return kMXKErrPointer;
    std::uint8_t* at = nullptr;
    if (const std::int32_t st = BeginDirect(count, &at); st != kMXKOk)
        return st;
    CopyBytes(at, buffer, count);
    CommitDirect(count);
    if (written)
        *written = count;
    return kMXKOk;
}

std::int32_t MemoryStreamImpl::Seek(std::uint64_t position) {
    if (position > kMaxBytes)
        return kMXKErrInvalidArg;
    pos_ = position;
    return kMXKOk;
}

std::int32_t MemoryStreamImpl::GetSize(std::uint64_t* size) {
    if (!size)
        return kMXKErrPointer;
    *size = Size();
    return kMXKOk;
}

std::int32_t MemoryStreamImpl::SetSize(std::uint64_t size) {
    if (size > kMaxBytes)
        return kMXKErrTooLarge;
    if (!Own())
        return kMXKErrOutOfMemory;
    const std::uint64_t old = bytes_.size();
    if (!bytes_.Resize(size))
        return kMXKErrOutOfMemory;
    // Resize may reuse a block that still holds bytes from before an earlier shrink, so the added
    // part is cleared explicitly.
    if (size > old)
        std::memset(bytes_.data() + old, 0, static_cast<std::size_t>(size - old));
    return kMXKOk;
}

std::int32_t MemoryStreamImpl::GetPosition(std::uint64_t* position) {
    if (!position)
        return kMXKErrPointer;
    *position = pos_;
    return kMXKOk;
}

// ---- FileStreamImpl ----

std::int32_t FileStreamImpl::Open(const std::string& path, FileStreamImpl** out) {
    *out = nullptr;
    if (path.empty())
        return kMXKErrInvalidArg;
    auto* s = new (std::nothrow) FileStreamImpl(path);
    if (!s)
        return kMXKErrOutOfMemory;
    // Read and write access is tried first, then reading alone if permissions or a read-only file
    // system forbid writing. A missing file is no error: the stream opens without a descriptor,
    // reads as empty and is created by the first change.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno != ENOENT) {
        s->Release();
        return kMXKErrIo;
    }
    if (fd >= 0) {
        struct stat st {};
        // Only regular files are accepted, since size, positioned access and truncation are relied
        // on. The descriptor is closed by hand because fd_ is not set yet and the destructor would
        // miss it.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            s->Release();
            return kMXKErrIo;
        }
    }
    s->fd_ = fd;
    s->writable_ = writable;
    *out = s;
    return kMXKOk;
}

FileStreamImpl::~FileStreamImpl() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::int32_t FileStreamImpl::EnsureWritable() {
    if (fd_ >= 0 && writable_)
        return kMXKOk;
    if (fd_ >= 0)
        return kMXKErrIo;  // the file is read-only for us
    // There is no O_TRUNC, so a file that has appeared since Open keeps its content.
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return kMXKErrIo;
    fd_ = fd;
    writable_ = true;
    return kMXKOk;
}

std::int32_t FileStreamImpl::Read(void* buffer, std::uint32_t count, std::uint32_t* read) {
    if (read)
        *read = 0;
    if (!buffer && count)
        return kMXKErrPointer;
    std::uint32_t done = 0;
    // The stream keeps its own position and uses pread, so the descriptor's offset plays no part.
    // Interrupted calls are repeated; end of file and a read error both end the loop and show up
    // as a short read.
    while (fd_ >= 0 && done < count) {
        const ssize_t n = ::pread(fd_, static_cast<std::uint8_t*>(buffer) + done, count - done, static_cast<off_t>(pos_));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::uint32_t>(n);
        pos_ += static_cast<std::uint64_t>(n);
    }
    if (read)
        *read = done;
    return done == count ? kMXKOk : kMXKErrShortRead;
}

std::int32_t FileStreamImpl::Write(const void* buffer, std::uint32_t count, std::uint32_t* written) {
    if (written)
        *written = 0;
    if (!buffer && count)
        return kMXKErrPointer;
    // This comes before the loop, so even a write of 0 bytes creates a missing file.
    if (const std::int32_t st = EnsureWritable(); st != kMXKOk)
        return st;
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(fd_, static_cast<const std::uint8_t*>(buffer) + done, count - done, static_cast<off_t>(pos_));
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as failure too, or the loop could spin forever. The bytes already
        // written stay counted in written and in the position.
        if (n <= 0)
            return kMXKErrIo;
        done += static_cast<std::uint32_t>(n);
        pos_ += static_cast<std::uint64_t>(n);
        if (written)
            *written = done;
    }
    return kMXKOk;
}

std::int32_t FileStreamImpl::Seek(std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX))
        return kMXKErrInvalidArg;
    pos_ = position;
    return kMXKOk;
}

std::int32_t FileStreamImpl::GetSize(std::uint64_t* size) {
    if (!size)
        return kMXKErrPointer;
    if (fd_ < 0) {
        *size = 0;
        return kMXKOk;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return kMXKErrIo;
    *size = static_cast<std::uint64_t>(st.st_size);
    return kMXKOk;
}

std::int32_t FileStreamImpl::SetSize(std::uint64_t size) {
    if (size > static_cast<std::uint64_t>(INT64_MAX))
        return kMXKErrInvalidArg;
    if (const std::int32_t st = EnsureWritable(); st != kMXKOk)
        return st;
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 ? kMXKOk : kMXKErrIo;
}

std::int32_t FileStreamImpl::GetPosition(std::uint64_t* position) {
    if (!position)
        return kMXKErrPointer;
    *position = pos_;
    return kMXKOk;
}

// ---- stream helpers ----

std::int32_t ReadWholeStream(MXKStream* stream, std::vector<std::uint8_t>& out) {
    if (!stream)
        return kMXKErrPointer;
    std::uint64_t size = 0;
    if (const std::int32_t st = stream->GetSize(&size); st != kMXKOk)
        return st;
    // The limit is tested before the resize, so a stream that reports a huge size costs no
    // allocation.
    if (size > kMaxBytes)
        return kMXKErrTooLarge;
    try {
        out.resize(size);
    } catch (const std::bad_alloc&) {
        return kMXKErrOutOfMemory;
    }
    if (const std::int32_t st = stream->Seek(0); st != kMXKOk)
        return st;
    std::uint32_t read = 0;
    return stream->Read(out.data(), static_cast<std::uint32_t>(size), &read);
}

// Gives a view of the whole stream and refuses one shorter than need. A memory stream is viewed in
// place, without a copy or a move of its position, so it must outlive the view and stay unchanged.
// Any other stream is read from the start into owned_.
std::int32_t StreamBytes::Load(MXKStream* stream, std::uint64_t need) {
    if (!stream)
        return kMXKErrPointer;
    std::uint64_t size = 0;
    if (const MemoryStreamImpl* memory = AsMemoryStream(stream)) {
        size = memory->Size();
        if (size < need)
            return kMXKErrInvalidArg;
        data_ = memory->Bytes();
        size_ = size;
        return kMXKOk;
    }
    if (const std::int32_t st = stream->GetSize(&size); st != kMXKOk)
        return st;
    if (size > kMaxBytes)
        return kMXKErrTooLarge;
    if (size < need)
        return kMXKErrInvalidArg;
    if (!owned_.Resize(size))
        return kMXKErrOutOfMemory;
    if (const std::int32_t st = stream->Seek(0); st != kMXKOk)
        return st;
    std::uint32_t read = 0;
    if (const std::int32_t st = stream->Read(owned_.data(), static_cast<std::uint32_t>(size), &read); st != kMXKOk)
        return st;
    data_ = owned_.data();
    size_ = size;
    return kMXKOk;
}

std::int32_t WriteAll(MXKStream* stream, const std::uint8_t* data, std::size_t size) {
    if (size > kMaxBytes)
        return kMXKErrTooLarge;
    std::uint32_t written = 0;
    const std::int32_t st = stream->Write(data, static_cast<std::uint32_t>(size), &written);
    if (st != kMXKOk)
        return st;
    // A stream that reports success but took fewer bytes is turned into an error, so success means
    // that everything was written.
    return written == size ? kMXKOk : kMXKErrIo;
}

}  // namespace hlx::mxk
