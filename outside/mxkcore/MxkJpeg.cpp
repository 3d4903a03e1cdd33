/*
 * Reads and replaces a JPEG's metadata by walking its marker segments up to the first scan,
 * without decoding the image. One private walker checks the structure and hands each segment to a
 * callback, and a false from the callback fails the walk. Reading uses it to collect the frame
 * header, Exif and ICC chunks; rebuilding uses it to copy the segments that stay. The walker's
 * stopping offset tells the reader whether a scan exists and the rebuilder where the unchanged
 * tail begins.
 */
#include "outside/mxkcore/MxkJpeg.h"

#include <cstring>
#include <map>

#include "platform/bytes/ByteReader.h"

namespace hlx::mxk {

// Subtracting instead of adding keeps a huge offset or n from wrapping around: with size 10 and
// offset 8, n may be at most 2.
bool MemorySource::ReadAt(std::uint64_t offset, void* dst, std::size_t n) const {
    if (offset > size_ || n > size_ - offset)
        return false;
    if (n)
        std::memcpy(dst, data_ + offset, n);
    return true;
}

bool LooksLikeJpeg(const ByteSource& src) {
    std::uint8_t head[3];
    return src.ReadAt(0, head, 3) && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

namespace {

// 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC (arithmetic conditioning) lie inside the SOF
// range but are not frame headers.
bool IsFrameMarker(std::uint8_t m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

// TEM and RST0 to RST7 have no length field, so the walker must step over just their two bytes.
bool IsStandalone(std::uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

// One marker segment: its marker and where its payload (after the length
// field) lies.
struct Segment {
    std::uint8_t marker;
    std::uint64_t payloadAt;
    std::uint32_t payloadSize;
};

// Walks the segments before the first scan; calls visit for each. Returns the
// offset of the SOS marker (or of EOI / the end) through scanAt.
bool WalkSegments(const ByteSource& src, const std::function<bool(const Segment&)>& visit, std::uint64_t* scanAt) {
    if (!LooksLikeJpeg(src))
        return false;
    const std::uint64_t size = src.Size();
    std::uint64_t pos = 2;
    for (;;) {
        std::uint8_t b[2];
        if (!src.ReadAt(pos, b, 2))
            return false;
        if (b[0] != 0xFF)
            return false;
        // Advancing by one lets the second 0xFF open the next pair: FF FF E1 is read as FF FF,
        // then as FF E1.
        if (b[1] == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        const std::uint8_t m = b[1];
        if (m == 0xDA || m == 0xD9) {
            *scanAt = pos;
            return true;
        }
        if (IsStandalone(m)) {
            pos += 2;
            continue;
        }
        std::uint8_t len[2];
        if (!src.ReadAt(pos + 2, len, 2))
            return false;
        const std::uint32_t l = hlx::bytes::LoadBE16(len);
        // The length counts its own two bytes but not the marker: 16 means 14 payload bytes at pos
        // + 4 and the next marker at pos + 18. A value below 2 would make l - 2 wrap around.
        if (l < 2 || pos + 2 + l > size)
            return false;
        if (!visit(Segment{m, pos + 4, l - 2}))
            return false;
        pos += 2 + l;
    }
}

}  // namespace

bool ReadJpegMetadata(const ByteSource& src, JpegMetadata& out) {
    out = JpegMetadata{};
    struct IccChunk { std::uint8_t total; std::vector<std::uint8_t> bytes; };
    std::map<std::uint8_t, IccChunk> icc;
    bool iccBroken = false;
    std::uint64_t scanAt = 0;
    const bool ok = WalkSegments(src, [&](const Segment& s) {
        if (s.marker == 0xDB)
            out.hasQuantTables = true;
        else if (s.marker == 0xC4)
            out.hasHuffmanTables = true;
        if (IsFrameMarker(s.marker) && out.frame.marker == 0) {
            std::uint8_t f[6];
            if (s.payloadSize < 6 || !src.ReadAt(s.payloadAt, f, 6))
                return true;  // a frame header too short to read counts as none
            out.frame.marker = 0xFF00 | s.marker;
            out.frame.precision = f[0];
            out.frame.height = hlx::bytes::LoadBE16(f + 1);
            out.frame.width = hlx::bytes::LoadBE16(f + 3);
            out.frame.components = f[5];
        } else if (s.marker == 0xE1 && !out.hasExif && s.payloadSize > sizeof(kExifHeader)) {
            std::vector<std::uint8_t> p(s.payloadSize);
            if (!src.ReadAt(s.payloadAt, p.data(), p.size()))
                return false;
            // TIFF offsets count from the byte after the six-byte header. When parsing fails
            // hasExif stays false, so a later Exif segment still gets its turn.
            if (std::memcmp(p.data(), kExifHeader, sizeof(kExifHeader)) == 0)
                out.hasExif = ParseTiff(p.data() + 6, p.size() - 6, out.exif);
        } else if (s.marker == 0xE2 && s.payloadSize > sizeof(kIccHeader) + 2) {
            std::vector<std::uint8_t> p(s.payloadSize);
            if (!src.ReadAt(s.payloadAt, p.data(), p.size()))
                return false;
            if (std::memcmp(p.data(), kIccHeader, sizeof(kIccHeader)) != 0)
                return true;
            const std::uint8_t seq = p[12], total = p[13];
            // Chunk numbers run from 1 to a total that all chunks must agree on. One bad or
            // repeated number drops the whole profile, but the file still reads.
            if (seq == 0 || total == 0 || seq > total || icc.count(seq) || (!icc.empty() && icc.begin()->second.total != total))
                iccBroken = true;
            else
                icc[seq] = IccChunk{total, std::vector<std::uint8_t>(p.begin() + 14, p.end())};
        }
        return true;
    }, &scanAt);
    if (!ok)
        return false;
    std::uint8_t marker[2] = {};
    out.hasScan = src.ReadAt(scanAt, marker, 2) && marker[1] == 0xDA;
    // The numbers are distinct and within 1 to total, so a count equal to total means no gap. The
    // map is sorted by number, so chunks join correctly whatever their order in the file.
    if (!iccBroken && !icc.empty() && icc.size() == icc.begin()->second.total) {
        std::vector<std::uint8_t> joined;
        for (auto& [seq, chunk] : icc)
            joined.insert(joined.end(), chunk.bytes.begin(), chunk.bytes.end());
        out.icc = std::move(joined);
    }
    return true;
}

bool MakeExifSegment(const ExifModel& model, std::vector<std::uint8_t>& out) {
    std::vector<std::uint8_t> tiff;
    // The TIFF block gets 65533 - 6 = 65527 bytes at most, which keeps the 16-bit length below
    // within 65535.
    if (!SerializeTiff(model, kMaxSegmentPayload - sizeof(kExifHeader), tiff))
        return false;
    const std::size_t len = 2 + sizeof(kExifHeader) + tiff.size();
    out = {0xFF, 0xE1, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len & 0xFF)};
    out.insert(out.end(), kExifHeader, kExifHeader + sizeof(kExifHeader));
    out.insert(out.end(), tiff.begin(), tiff.end());
    return true;
}

bool RebuildJpeg(const std::uint8_t* jpeg, std::size_t size, const ExifModel* exif,
                 const std::vector<std::uint8_t>* icc, std::vector<std::uint8_t>& out) {
    MemorySource src(jpeg, size);
    std::vector<std::uint8_t> result = {0xFF, 0xD8};
    // A null model keeps the original Exif segments; an empty one writes nothing here yet still
    // has them dropped below.
    if (exif && !exif->Empty()) {
        std::vector<std::uint8_t> app1;
        if (!MakeExifSegment(*exif, app1))
            return false;
        result.insert(result.end(), app1.begin(), app1.end());
    }
    if (icc && !icc->empty()) {
        constexpr std::size_t kChunk = kMaxSegmentPayload - sizeof(kIccHeader) - 2;
        // Rounds up: each chunk holds 65519 profile bytes, so 70000 bytes make two chunks, of
        // 65519 and 4481. The count is stored in one byte, hence the limit of 255.
        const std::size_t chunks = (icc->size() + kChunk - 1) / kChunk;
        if (chunks > 255)
            return false;
        for (std::size_t i = 0; i < chunks; ++i) {
            const std::size_t n = std::min(kChunk, icc->size() - i * kChunk);
            const std::size_t len = 2 + sizeof(kIccHeader) + 2 + n;
            result.insert(result.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len & 0xFF)});
            result.insert(result.end(), kIccHeader, kIccHeader + sizeof(kIccHeader));
            result.push_back(static_cast<std::uint8_t>(i + 1));
            result.push_back(static_cast<std::uint8_t>(chunks));
            result.insert(result.end(), icc->begin() + i * kChunk, icc->begin() + i * kChunk + n);
        }
    }
    std::uint64_t scanAt = 0;
    const bool ok = WalkSegments(src, [&](const Segment& s) {
        const std::uint8_t* p = jpeg + s.payloadAt;
        const bool isExif = s.marker == 0xE1 && s.payloadSize >= sizeof(kExifHeader) &&
                            std::memcmp(p, kExifHeader, sizeof(kExifHeader)) == 0;
        const bool isIcc = s.marker == 0xE2 && s.payloadSize >= sizeof(kIccHeader) &&
                           std::memcmp(p, kIccHeader, sizeof(kIccHeader)) == 0;
        if ((isExif && exif) || (isIcc && icc))
            return true;
        // Starts four bytes before the payload to take the marker and length along. Fill bytes and
        // standalone markers don't reach this callback, so they are not copied.
        result.insert(result.end(), jpeg + s.payloadAt - 4, jpeg + s.payloadAt + s.payloadSize);
        return true;
    }, &scanAt);
    if (!ok)
        return false;
    result.insert(result.end(), jpeg + scanAt, jpeg + size);
    // Assigned only on success, so a failed rebuild leaves the caller's buffer as it was.
    out = std::move(result);
    return true;
}

}  // namespace hlx::mxk
