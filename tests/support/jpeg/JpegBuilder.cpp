/*
 * Builds JPEG stills with Exif data from nothing but option values. ExifBuilder collects fields
 * per directory, already encoded in the chosen byte order, and Tiff lays them out and fills in the
 * offsets once positions are known. CameraExif fills such a builder with a fixture camera's tags,
 * EncodeRgbJpeg compresses pixels through TurboJPEG, and AssembleJpeg joins both, with an optional
 * ICC profile, into one file. BuildCameraStill runs the whole chain.
 */
#include "tests/support/jpeg/JpegBuilder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace hlx::testjpeg {

namespace {

// The field type codes of TIFF, written as they are into each directory entry.
constexpr std::uint16_t kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kUndefined = 7, kSLong = 9,
                        kSRational = 10;

std::size_t Index(Ifd i) { return static_cast<std::size_t>(i); }

// Overwrites four bytes in place, so the buffer must already reach at + 4; the narrowing to a byte
// keeps the low eight bits of each shift.
void Be32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v >> 24; b[at + 1] = v >> 16; b[at + 2] = v >> 8; b[at + 3] = v;
}

}  // namespace

void ExifBuilder::PutU16(std::vector<std::uint8_t>& b, std::uint16_t v) const {
    if (big_) { b.push_back(v >> 8); b.push_back(v & 0xFF); }
    else { b.push_back(v & 0xFF); b.push_back(v >> 8); }
}

// The loop emits the highest byte first or the lowest first: 0x01020304 becomes 01 02 03 04 in
// big-endian and 04 03 02 01 in little-endian order.
void ExifBuilder::PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) const {
    for (int i = 0; i < 4; ++i)
        b.push_back(big_ ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF);
}

// Keeps at most one field per tag in a directory: an earlier one with the same tag is dropped, so
// the last call wins. Callers rely on this to override what CameraExif set. Order of insertion
// doesn't matter, since Tiff sorts by tag.
void ExifBuilder::Put(Ifd ifd, Field f) {
    auto& list = fields_[Index(ifd)];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Field& x) { return x.tag == f.tag; }), list.end());
    list.push_back(std::move(f));
}

ExifBuilder& ExifBuilder::Ascii(Ifd ifd, std::uint16_t tag, const std::string& text) {
    std::vector<std::uint8_t> b(text.begin(), text.end());
    // The terminating zero belongs to an ASCII value and is counted, so "N" is stored with count
    // 2.
    b.push_back(0);
    Put(ifd, {tag, kAscii, static_cast<std::uint32_t>(b.size()), b});
    return *this;
}

// The count is the number of values, not of bytes: 80 shorts give count 80 and 160 bytes. The
// values take the builder's byte order here, at the time of the call.
ExifBuilder& ExifBuilder::Shorts(Ifd ifd, std::uint16_t tag, const std::vector<std::uint16_t>& values) {
    std::vector<std::uint8_t> b;
    for (auto v : values) PutU16(b, v);
    Put(ifd, {tag, kShort, static_cast<std::uint32_t>(values.size()), b});
    return *this;
}

ExifBuilder& ExifBuilder::Longs(Ifd ifd, std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    std::vector<std::uint8_t> b;
    for (auto v : values) PutU32(b, v);
    Put(ifd, {tag, kLong, static_cast<std::uint32_t>(values.size()), b});
    return *this;
}

ExifBuilder& ExifBuilder::SLongs(Ifd ifd, std::uint16_t tag, const std::vector<std::int32_t>& values) {
    std::vector<std::uint8_t> b;
    // The cast keeps the two's complement bits, so -1 is written as FF FF FF FF.
    for (auto v : values) PutU32(b, static_cast<std::uint32_t>(v));
    Put(ifd, {tag, kSLong, static_cast<std::uint32_t>(values.size()), b});
    return *this;
}

ExifBuilder& ExifBuilder::Rationals(Ifd ifd, std::uint16_t tag,
                                    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values) {
    std::vector<std::uint8_t> b;
    // A pair counts as one value of eight bytes, numerator first, so even a single rational is too
    // large for the entry and goes behind the directory.
    for (auto [n, d] : values) { PutU32(b, n); PutU32(b, d); }
    Put(ifd, {tag, kRational, static_cast<std::uint32_t>(values.size()), b});
    return *this;
}

ExifBuilder& ExifBuilder::SRationals(Ifd ifd, std::uint16_t tag,
                                     const std::vector<std::pair<std::int32_t, std::int32_t>>& values) {
    std::vector<std::uint8_t> b;
    for (auto [n, d] : values) { PutU32(b, static_cast<std::uint32_t>(n)); PutU32(b, static_cast<std::uint32_t>(d)); }
    Put(ifd, {tag, kSRational, static_cast<std::uint32_t>(values.size()), b});
    return *this;
}

// The bytes go out untouched whatever the builder's byte order, so a caller with multi-byte values
// inside must order them itself.
ExifBuilder& ExifBuilder::Undefined(Ifd ifd, std::uint16_t tag, const std::vector<std::uint8_t>& bytes) {
    Put(ifd, {tag, kUndefined, static_cast<std::uint32_t>(bytes.size()), bytes});
    return *this;
}

ExifBuilder& ExifBuilder::Bytes(Ifd ifd, std::uint16_t tag, const std::vector<std::uint8_t>& bytes) {
    Put(ifd, {tag, kByte, static_cast<std::uint32_t>(bytes.size()), bytes});
    return *this;
}

// Type and count are written as given and not checked against the bytes, which must already be in
// file order. This allows entries that the typed methods can't produce.
ExifBuilder& ExifBuilder::Raw(Ifd ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                              std::vector<std::uint8_t> fileBytes) {
    Put(ifd, {tag, type, count, std::move(fileBytes)});
    return *this;
}

ExifBuilder& ExifBuilder::Thumbnail(std::vector<std::uint8_t> jpeg) {
    thumbnail_ = std::move(jpeg);
    return *this;
}

// Writes front to back and leaves zeros where an offset isn't known yet, then patches them. The
// order is IFD0, Exif with Interop and maker note, GPS, then IFD1 with the thumbnail. All offsets
// count from the first byte of this buffer.
std::vector<std::uint8_t> ExifBuilder::Tiff() const {
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(big_ ? 'M' : 'I'), static_cast<std::uint8_t>(big_ ? 'M' : 'I')};
    PutU16(out, 42);
    // The header is eight bytes long, so IFD0 follows it directly at offset 8.
    PutU32(out, 8);

    auto patch = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = big_ ? (v >> (24 - 8 * i)) & 0xFF : (v >> (8 * i)) & 0xFF;
    };
    // Writes one directory with extra link fields; returns the offsets of the
    // links' value fields (in the order given) and of the next-IFD field.
    struct Link { std::uint16_t tag, type; std::uint32_t count; };
    auto writeDir = [&](const std::vector<Field>& fields, const std::vector<Link>& links, std::vector<std::size_t>& linkAt,
                        std::vector<std::size_t>& countAt) -> std::size_t {
        struct Row { std::uint16_t tag; const Field* f; int link; };
        std::vector<Row> rows;
        for (const auto& f : fields) rows.push_back({f.tag, &f, -1});
        for (std::size_t i = 0; i < links.size(); ++i) rows.push_back({links[i].tag, nullptr, static_cast<int>(i)});
        // TIFF wants the entries of a directory in ascending tag order, so links are sorted in
        // among the plain fields; each row remembers its link's index for that reason.
        std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.tag < b.tag; });
        linkAt.assign(links.size(), 0);
        countAt.assign(links.size(), 0);
        if (out.size() & 1) out.push_back(0);
        PutU16(out, static_cast<std::uint16_t>(rows.size()));
        std::vector<std::pair<std::size_t, const Field*>> later;
        for (const auto& r : rows) {
            PutU16(out, r.tag);
            if (r.f) {
                PutU16(out, r.f->type);
                PutU32(out, r.f->count);
                // A value of up to four bytes sits in the entry itself, padded at the end: a
                // big-endian short 1 becomes 00 01 00 00. A longer one leaves a zero offset here
                // and is queued.
                if (r.f->bytes.size() <= 4) {
                    auto b = r.f->bytes;
                    b.resize(4, 0);
                    out.insert(out.end(), b.begin(), b.end());
                } else {
                    later.push_back({out.size(), r.f});
                    PutU32(out, 0);
                }
            } else {
                PutU16(out, links[r.link].type);
                countAt[r.link] = out.size();
                PutU32(out, links[r.link].count);
                linkAt[r.link] = out.size();
                PutU32(out, 0);
            }
        }
        // Zero ends the chain of directories; only IFD0's field is patched later, to lead to IFD1.
        const std::size_t next = out.size();
        PutU32(out, 0);
        // Queued values follow the directory, each at an even offset. With a single entry in IFD0,
        // the first lands at 8 + 2 + 12 + 4 = 26.
        for (auto [at, f] : later) {
            if (out.size() & 1) out.push_back(0);
            patch(at, static_cast<std::uint32_t>(out.size()));
            out.insert(out.end(), f->bytes.begin(), f->bytes.end());
        }
        return next;
    };

    // Interop and maker note hang from the Exif directory, so either one forces it to be written
    // even when it has no fields of its own.
    const bool exif = !fields_[Index(Ifd::Exif)].empty() || !fields_[Index(Ifd::MakerNote)].empty() ||
                      !fields_[Index(Ifd::Interop)].empty();
    const bool gps = !fields_[Index(Ifd::Gps)].empty();
    std::vector<Link> l0;
    if (exif) l0.push_back({0x8769, kLong, 1});
    if (gps) l0.push_back({0x8825, kLong, 1});
    std::vector<std::size_t> at0, c0;
    const std::size_t next0 = writeDir(fields_[Index(Ifd::Ifd0)], l0, at0, c0);
    // Counts the links used so far in the order they were pushed; without an Exif directory the
    // GPS link is at0[0].
    std::size_t li = 0;
    if (exif) {
        std::vector<Link> le;
        const bool interop = !fields_[Index(Ifd::Interop)].empty();
        const bool note = !fields_[Index(Ifd::MakerNote)].empty();
        if (interop) le.push_back({0xA005, kLong, 1});
        // The note's length isn't known before it is written, so its count starts at 0 and is
        // patched below. The positions in atE and cE follow the order of pushing, not of tags, so
        // Interop comes first here although its tag is higher.
        if (note) le.push_back({0x927C, kUndefined, 0});
        // The padding must come before the offset is recorded: if writeDir added it, the link
        // would point one byte too early.
        if (out.size() & 1) out.push_back(0);
        patch(at0[li++], static_cast<std::uint32_t>(out.size()));
        std::vector<std::size_t> atE, cE;
        writeDir(fields_[Index(Ifd::Exif)], le, atE, cE);
        std::size_t lj = 0;
        std::vector<std::size_t> a, c;
        if (interop) {
            if (out.size() & 1) out.push_back(0);
            patch(atE[lj++], static_cast<std::uint32_t>(out.size()));
            writeDir(fields_[Index(Ifd::Interop)], {}, a, c);
        }
        if (note) {
            if (out.size() & 1) out.push_back(0);
            const std::size_t start = out.size();
            patch(atE[lj], static_cast<std::uint32_t>(start));
            // The note is written as a plain directory into the same buffer, so the offsets inside
            // it count from the TIFF header and not from the start of the note.
            writeDir(fields_[Index(Ifd::MakerNote)], {}, a, c);
            // The length covers the note's directory and the values queued behind it.
            patch(cE[lj], static_cast<std::uint32_t>(out.size() - start));
        }
    }
    if (gps) {
        std::vector<std::size_t> a, c;
        if (out.size() & 1) out.push_back(0);
        patch(at0[li++], static_cast<std::uint32_t>(out.size()));
        writeDir(fields_[Index(Ifd::Gps)], {}, a, c);
    }
    // IFD1 is written for fields, for a thumbnail or for both, and is reached through IFD0's next
    // field, not through a tag.
    if (!fields_[Index(Ifd::Ifd1)].empty() || !thumbnail_.empty()) {
        std::vector<Link> l1;
        if (!thumbnail_.empty()) {
            l1.push_back({0x0201, kLong, 1});
            l1.push_back({0x0202, kLong, 1});
        }
        if (out.size() & 1) out.push_back(0);
        patch(next0, static_cast<std::uint32_t>(out.size()));
        std::vector<std::size_t> at1, c1;
        writeDir(fields_[Index(Ifd::Ifd1)], l1, at1, c1);
        if (!thumbnail_.empty()) {
            // The thumbnail starts after the directory and its queued values, so its offset is
            // known only now.
            patch(at1[0], static_cast<std::uint32_t>(out.size()));
            patch(at1[1], static_cast<std::uint32_t>(thumbnail_.size()));
            out.insert(out.end(), thumbnail_.begin(), thumbnail_.end());
        }
    }
    return out;
}

std::vector<std::uint8_t> PatternPixels(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> px(std::size_t(width) * height * 3);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * width + x) * 3];
            // A ramp from 0 in the first column to 255 in the last: at width 160, column 80 gets
            // 20400 / 159 = 128. The lower bound of 1 avoids a division by zero for a picture one
            // pixel wide.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max<std::uint32_t>(1, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max<std::uint32_t>(1, height - 1));
            p[2] = 128;
        }
    return px;
}

std::vector<std::uint8_t> EncodePatternJpeg(std::uint32_t width, std::uint32_t height, int quality) {
    return EncodeRgbJpeg(PatternPixels(width, height), width, height, quality);
}

// Gives an empty vector when the pixels are too few or TurboJPEG fails; surplus pixels are
// ignored.
std::vector<std::uint8_t> EncodeRgbJpeg(const std::vector<std::uint8_t>& px, std::uint32_t width, std::uint32_t height,
                                        int quality) {
    if (px.size() < std::size_t(width) * height * 3)
        return {};
    tjhandle tj = tjInitCompress();
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> out;
    // With a null buffer TurboJPEG allocates the output itself, so it is copied out and then
    // released with tjFree. A pitch of 0 means rows without padding.
    if (tj && tjCompress2(tj, px.data(), static_cast<int>(width), 0, static_cast<int>(height), TJPF_RGB, &buf, &size,
                          TJSAMP_420, quality, 0) == 0)
        out.assign(buf, buf + size);
    if (buf) tjFree(buf);
    if (tj) tjDestroy(tj);
    return out;
}

// Expects an image that begins with its two-byte start marker, which is replaced by the one
// written here so that the metadata segments come first.
std::vector<std::uint8_t> AssembleJpeg(const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>* tiff,
                                       const std::vector<std::uint8_t>* icc) {
    std::vector<std::uint8_t> out = {0xFF, 0xD8};
    if (tiff) {
        // A segment's length counts its own two bytes and the six of the Exif signature: a TIFF of
        // 1000 bytes gives 1008, or 03 F0. The field has 16 bits, so the TIFF may be at most 65527
        // bytes long.
        const std::size_t len = 2 + 6 + tiff->size();
        out.insert(out.end(), {0xFF, 0xE1, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len & 0xFF),
                               'E', 'x', 'i', 'f', 0, 0});
        out.insert(out.end(), tiff->begin(), tiff->end());
    }
    if (icc) {
        const char header[12] = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
        const std::size_t len = 2 + 12 + 2 + icc->size();
        out.insert(out.end(), {0xFF, 0xE2, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len & 0xFF)});
        out.insert(out.end(), header, header + 12);
        // Number of this chunk and count of chunks: the profile goes into one segment, which
        // limits it to 65519 bytes.
        out.push_back(1);
        out.push_back(1);
        out.insert(out.end(), icc->begin(), icc->end());
    }
    // Skips the start marker and, if present, the JFIF segment after it, so that Exif directly
    // follows the start marker. The stored length includes itself but not the marker: a length of
    // 16 moves the start from 2 to 20.
    std::size_t at = 2;
    if (image.size() > 6 && image[2] == 0xFF && image[3] == 0xE0)
        at += 2 + (std::size_t(image[4]) << 8 | image[5]);
    out.insert(out.end(), image.begin() + at, image.end());
    return out;
}

// Lays the block out at fixed offsets in 320 bytes, big-endian whatever byte order the surrounding
// Exif has. Ranges that aren't written stay zero, such as 48 to 95 and 148 to 175.
std::vector<std::uint8_t> StereoLensBlock::Bytes() const {
    std::vector<std::uint8_t> b(320, 0);
    auto i32 = [&b](std::size_t at, std::int32_t v) { Be32(b, at, static_cast<std::uint32_t>(v)); };
    auto u32 = [&b](std::size_t at, std::uint32_t v) { Be32(b, at, v); };
    b[0] = 0x01; b[1] = 0x00; b[2] = 0x00; b[3] = 0x02;  // two u16 the reader passes over
    u32(32, total); u32(36, part1); u32(40, part2); u32(44, part3);
    i32(96, leftCenterX); i32(100, leftCenterY); i32(104, rightCenterX); i32(108, rightCenterY);
    i32(112, diameter); i32(116, fov); i32(120, baseline);
    for (int i = 0; i < 6; ++i) {
        std::uint32_t bits;
        // Copies the bit pattern instead of converting the number, so the coefficient's fraction
        // survives.
        std::memcpy(&bits, &distortion[i], 4);
        u32(124 + 4 * i, bits);
    }
    i32(176, leftX0); i32(180, leftY0); i32(184, rightX0); i32(188, rightY0);
    i32(192, leftRoll); i32(196, leftPsi); i32(200, leftLambda);
    i32(204, rightRoll); i32(208, rightPsi); i32(212, rightLambda);
    u32(216, leftMagnifyV); u32(220, leftMagnifyH); u32(224, rightMagnifyV); u32(228, rightMagnifyH);
    i32(232, leftShiftX); i32(236, leftShiftY); i32(240, rightShiftX); i32(244, rightShiftY);
    for (std::size_t at = 288; at < 320; at += 4)
        u32(at, 0xA5A5A5A5);  // unused tail words: any content must be ignored
    return b;
}

namespace {

// The fixtures' cameras: one table, neutral names of our own.
constexpr FixtureCamera kCameras[] = {
    {"Fixture Body S1", 0x00000101, "Fixture Stereo Fisheye 5.2mm", 3},
    {"Fixture Body S2", 0x00000102, "Fixture Stereo Fisheye 3.9mm", 3},
    {"Fixture Body P1", 0x00000201, "Fixture Prime 24mm", 1},
};

}  // namespace

// The index wraps round, so a caller may count on past the end: with three cameras, index 4 gives
// the second.
const FixtureCamera& FixtureCameraAt(std::size_t index) { return kCameras[index % std::size(kCameras)]; }
std::size_t FixtureCameraCount() { return std::size(kCameras); }

// The byte order has to be fixed at construction because every numeric field is encoded as it is
// added. The result is a builder and not bytes, so callers can still replace tags before calling
// Tiff.
ExifBuilder CameraExif(const CameraStillOptions& o) {
    const FixtureCamera& cam = FixtureCameraAt(o.camera);
    ExifBuilder b(o.bigEndian);
    b.Ascii(Ifd::Ifd0, 0x010F, kFixtureMake)
        .Ascii(Ifd::Ifd0, 0x0110, cam.model)
        .Shorts(Ifd::Ifd0, 0x0112, {1})
        .Rationals(Ifd::Ifd0, 0x011A, {{72, 1}})
        .Rationals(Ifd::Ifd0, 0x011B, {{72, 1}})
        .Shorts(Ifd::Ifd0, 0x0128, {2})
        .Ascii(Ifd::Ifd0, 0x0131, "Fixture Firmware 1.02")
        .Ascii(Ifd::Ifd0, 0x0132, "2026:12:01 10:20:30");
    b.Rationals(Ifd::Exif, 0x829A, {{1, 125}})
        .Rationals(Ifd::Exif, 0x829D, {{28, 10}})
        .Shorts(Ifd::Exif, 0x8827, {400})
        .Undefined(Ifd::Exif, 0x9000, {'0', '2', '3', '2'})
        .Ascii(Ifd::Exif, 0x9003, "2026:12:01 10:20:30")
        .SRationals(Ifd::Exif, 0x9204, {{-1, 3}})
        .Rationals(Ifd::Exif, 0x920A, {{52, 10}})
        .Longs(Ifd::Exif, 0xA002, {o.width})
        .Longs(Ifd::Exif, 0xA003, {o.height})
        .Ascii(Ifd::Exif, 0xA431, "BODY0001234")
        .Ascii(Ifd::Exif, 0xA433, kFixtureMake)
        .Ascii(Ifd::Exif, 0xA434, cam.lensName)
        .Ascii(Ifd::Exif, 0xA435, "LENS000987");
    // A colour space of 0 leaves the tag out altogether.
    if (o.colorSpace)
        b.Shorts(Ifd::Exif, 0xA001, {o.colorSpace});
    // With a null index the Interop directory stays empty, and Tiff then writes no link to it.
    if (o.interopIndex)
        b.Ascii(Ifd::Interop, 0x0001, o.interopIndex).Undefined(Ifd::Interop, 0x0002, {'0', '1', '0', '0'});
    if (o.gps) {
        // Latitude and longitude are three rationals each, degrees, minutes and seconds: 3125/100
        // stands for 31.25 seconds.
        b.Bytes(Ifd::Gps, 0x0000, {2, 3, 0, 0})
            .Ascii(Ifd::Gps, 0x0001, "N")
            .Rationals(Ifd::Gps, 0x0002, {{35, 1}, {39, 1}, {3125, 100}})
            .Ascii(Ifd::Gps, 0x0003, "E")
            .Rationals(Ifd::Gps, 0x0004, {{139, 1}, {44, 1}, {2800, 100}})
            .Rationals(Ifd::Gps, 0x0006, {{405, 10}});
    }
    // The maker note: settings arrays, identity and the stereo lens data.
    std::vector<std::uint16_t> settings(80, 0);
    settings[57] = 3;
    settings[75] = 0x12;
    std::vector<std::uint32_t> rates(20, 0);
    // Numerator and denominator in neighbouring entries: 30000 / 1001 is about 29.97.
    rates[17] = 30000;
    rates[18] = 1001;
    std::vector<std::uint16_t> values93(40, 0);
    values93[28] = 5;
    values93[29] = 6;
    values93[38] = 1;
    b.Shorts(Ifd::MakerNote, 0x0001, settings)
        .Shorts(Ifd::MakerNote, 0x0002, {cam.lensKind, 0})
        .Ascii(Ifd::MakerNote, 0x0007, "Ver.1.02")
        .Longs(Ifd::MakerNote, 0x0010, {cam.modelCode})
        .Longs(Ifd::MakerNote, 0x0034, rates)
        .Shorts(Ifd::MakerNote, 0x0093, values93)
        .Ascii(Ifd::MakerNote, 0x0095, cam.lensName)
        .Longs(Ifd::MakerNote, 0x4023, {0, 0})
        .Longs(Ifd::MakerNote, 0x402B, {0, 0})
        .Shorts(Ifd::MakerNote, 0x4060, {0, 1});
    // The lens block and its number list appear together or not at all.
    if (o.lensBlock) {
        b.Undefined(Ifd::MakerNote, 0x4033, o.lens.Bytes());
        b.Longs(Ifd::MakerNote, 0x4059, o.lensNumbers);
    }
    if (o.thumbnail) {
        b.Shorts(Ifd::Ifd1, 0x0103, {6}).Rationals(Ifd::Ifd1, 0x011A, {{72, 1}}).Rationals(Ifd::Ifd1, 0x011B, {{72, 1}});
        // Sets a test pattern as the thumbnail; a caller that wants another one calls Thumbnail
        // again, which replaces it.
        b.Thumbnail(EncodePatternJpeg(o.thumbnailWidth, o.thumbnailHeight, 70));
    }
    return b;
}

// The same width and height go into the Exif tags and the encoder, so the recorded size matches
// the picture.
std::vector<std::uint8_t> BuildCameraStill(const CameraStillOptions& o) {
    const auto tiff = CameraExif(o).Tiff();
    const auto image = EncodePatternJpeg(o.width, o.height);
    return AssembleJpeg(image, &tiff, o.icc ? &*o.icc : nullptr);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// A file that can't be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace hlx::testjpeg
