#pragma once
// The core's in-memory form of a TIFF/Exif structure: six directories of
// tag entries whose values are kept in host byte order, read from and
// written back to TIFF bytes. Reading treats the bytes as hostile: every
// count, size and offset is checked against the data, a directory is read at
// most once (no loops) and unknown types are passed over.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hlx::mxk {

enum class Dir : std::uint8_t { Ifd0, Exif, Gps, Interop, MakerNote, Ifd1 };
inline constexpr std::size_t kDirCount = 6;

// TIFF field types.
enum TiffType : std::uint16_t {
    kTiffByte = 1, kTiffAscii = 2, kTiffShort = 3, kTiffLong = 4, kTiffRational = 5, kTiffSByte = 6,
    kTiffUndefined = 7, kTiffSShort = 8, kTiffSLong = 9, kTiffSRational = 10, kTiffFloat = 11, kTiffDouble = 12,
};

// Bytes of one element of a type, 0 for an unknown type.
std::uint32_t TiffElementSize(std::uint16_t type);

// Tags that link directories; the writer makes them anew.
inline constexpr std::uint16_t kTagExifIfd = 0x8769;
inline constexpr std::uint16_t kTagGpsIfd = 0x8825;
inline constexpr std::uint16_t kTagInteropIfd = 0xA005;
inline constexpr std::uint16_t kTagMakerNote = 0x927C;
inline constexpr std::uint16_t kTagThumbnailOffset = 0x0201;
inline constexpr std::uint16_t kTagThumbnailLength = 0x0202;

struct TiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::vector<std::uint8_t> data;  // count elements in host order (ASCII with its NUL as stored)
};

struct TiffDirectory {
    std::vector<TiffEntry> entries;  // ascending tags

    const TiffEntry* Find(std::uint16_t tag) const;
    TiffEntry* Find(std::uint16_t tag);
    void Set(TiffEntry entry);
    bool Remove(std::uint16_t tag);
};

struct ExifModel {
    bool bigEndian = false;
    std::array<std::optional<TiffDirectory>, kDirCount> dirs;
    std::vector<std::uint8_t> thumbnail;  // JPEG bytes named by the thumbnail directory

    TiffDirectory* Get(Dir d) { return dirs[static_cast<std::size_t>(d)] ? &*dirs[static_cast<std::size_t>(d)] : nullptr; }
    const TiffDirectory* Get(Dir d) const {
        return dirs[static_cast<std::size_t>(d)] ? &*dirs[static_cast<std::size_t>(d)] : nullptr;
    }
    TiffDirectory& Ensure(Dir d);
    bool Empty() const;
};

// Reads a TIFF stream ("II"/"MM", 42, IFD0 offset). False when the header or
// IFD0 is unusable; further directories that do not fit are left out.
bool ParseTiff(const std::uint8_t* data, std::size_t size, ExifModel& model);

// Writes the model as a TIFF stream in its byte order. False when a value is
// inconsistent (data size not count * element size) or the result would
// exceed maxSize bytes.
bool SerializeTiff(const ExifModel& model, std::size_t maxSize, std::vector<std::uint8_t>& out);

}  // namespace hlx::mxk
