#pragma once
// JPEG files as the core sees them: the marker segments before the first
// scan (frame header, Exif APP1, ICC APP2 chunks) and the rest kept as bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "outside/mxkcore/MxkTiff.h"

namespace hlx::mxk {

// Random access to the bytes of a file or a stream.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Exactly n bytes at offset, or false.
    virtual bool ReadAt(std::uint64_t offset, void* dst, std::size_t n) const = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool ReadAt(std::uint64_t offset, void* dst, std::size_t n) const override;

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

struct JpegFrame {
    std::uint16_t marker = 0;  // SOFn marker, 0 when none was seen
    std::uint8_t precision = 0;
    std::uint16_t height = 0;
    std::uint16_t width = 0;
    std::uint8_t components = 0;
};

// What a JPEG carries as metadata.
struct JpegMetadata {
    JpegFrame frame;
    bool hasExif = false;
    ExifModel exif;
    std::optional<std::vector<std::uint8_t>> icc;  // set when complete chunks were found
    // Parts of the coded image seen before the first scan, and the scan.
    bool hasQuantTables = false;    // DQT
    bool hasHuffmanTables = false;  // DHT
    bool hasScan = false;           // SOS
};

inline constexpr std::uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
inline constexpr char kIccHeader[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
// Bytes an APP1 or APP2 segment may carry after its length field.
inline constexpr std::size_t kMaxSegmentPayload = 65533;

// True when the source starts with a JPEG start-of-image marker.
bool LooksLikeJpeg(const ByteSource& src);

// Reads the segments before the first scan. False when the bytes are not a
// JPEG or a segment runs past the end; an unreadable Exif block is left out
// (hasExif false) rather than failing the file.
bool ReadJpegMetadata(const ByteSource& src, JpegMetadata& out);

// Rebuilds a JPEG with new metadata: SOI, an Exif APP1 (when the model is not
// empty), the ICC profile as APP2 chunks (when given), the original segments
// other than Exif APP1 and ICC APP2, then the scans as they were.
bool RebuildJpeg(const std::uint8_t* jpeg, std::size_t size, const ExifModel* exif,
                 const std::vector<std::uint8_t>* icc, std::vector<std::uint8_t>& out);

// The APP1 segment (marker included) for a model; false when it does not fit.
bool MakeExifSegment(const ExifModel& model, std::vector<std::uint8_t>& out);

}  // namespace hlx::mxk
