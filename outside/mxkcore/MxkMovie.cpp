// Movie metadata through the container parser.
#include <cstring>
#include <memory>

#include "libs/container/YbxBox.h"
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMovieBox.h"
#include "outside/mxkcore/MxkObjects.h"
#include "platform/bytes/ByteReader.h"
#include "platform/text/Text.h"

namespace hlx::mxk {

namespace {

constexpr std::uint8_t kMakerUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                         0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// Packs four characters into the big-endian number that box types are compared with: "vide"
// becomes 0x76696465. The array parameter accepts only four-character literals, and the casts
// through an unsigned byte prevent sign extension.
constexpr std::uint32_t Code(const char (&c)[5]) {
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint8_t(c[3]);
}

using hlx::bytes::LoadBE16;
using hlx::bytes::LoadBE32;

using MovieField = ImageMetadata::MovieField;

MovieField TextField(std::u16string text) {
    MovieField f;
    f.kind = MovieField::Text;
    f.text = std::move(text);
    return f;
}

// The number is 64 bits wide, so it holds UInt32 and Int32 values alike; kind tells the reader
// which one was meant.
MovieField NumberField(MovieField::Kind kind, std::int64_t v) {
    MovieField f;
    f.kind = kind;
    f.number = v;
    return f;
}

MovieField BytesField(const std::uint8_t* p, std::size_t n) {
    MovieField f;
    f.kind = MovieField::Bytes;
    f.bytes.assign(p, p + n);
    return f;
}

// A 3GPP string: UTF-16 (big-endian) after a byte-order mark, else UTF-8,
// up to its terminator or the end; `at` moves past the terminator.
std::u16string ThreeGppString(const std::uint8_t* p, std::size_t size, std::size_t& at) {
    std::u16string text;
    // The byte-order mark is consumed and doesn't become part of the text.
    if (at + 2 <= size && p[at] == 0xFE && p[at + 1] == 0xFF) {
        at += 2;
        while (at + 2 <= size) {
            const char16_t c = static_cast<char16_t>(LoadBE16(p + at));
            at += 2;
            if (c == 0)
                return text;
            text.push_back(c);
        }
        // Without a terminator the string ends with the box; an odd last byte is dropped and `at`
        // lands on the end, so the caller's bounds checks still hold.
        at = size;
        return text;
    }
    std::string utf8;
    while (at < size && p[at] != 0)
        utf8.push_back(static_cast<char>(p[at++]));
    if (at < size)
        ++at;
    return hlx::text::Utf8ToUtf16(utf8);
}

// The maker's option box: QZFB's three 16-byte identifiers and QZLG's two
// words, under "<root>/QZOP/...".
void ReadOptionBox(const std::uint8_t* box, std::uint32_t size, const std::u16string& root, ImageMetadata& md) {
    YbxBoxCursor children(box, size);
    while (const std::uint8_t* child = children.Next()) {
        const std::uint32_t type = children.ChildType(), childSize = children.ChildSize();
        // Offsets count from the start of the child, header included: three identifiers from byte
        // 12 end at 12 + 3 * 16 = 60. Likewise QZLG's two words from byte 8 end at 16.
        if (type == Code("QZFB") && childSize >= 60) {
            md.movieFields[root + u"/QZOP/QZFB/Version"] = BytesField(child + 12, 16);
            md.movieFields[root + u"/QZOP/QZFB/PreID"] = BytesField(child + 28, 16);
            md.movieFields[root + u"/QZOP/QZFB/NextID"] = BytesField(child + 44, 16);
        } else if (type == Code("QZLG") && childSize >= 16) {
            md.movieFields[root + u"/QZOP/QZLG/LogGammaFlag"] = NumberField(MovieField::UInt32, LoadBE32(child + 8));
            md.movieFields[root + u"/QZOP/QZLG/GammaSetting"] = NumberField(MovieField::UInt32, LoadBE32(child + 12));
        }
    }
}

// QuickTime metadata: the key names of `keys` and the values of `ilst`
// (items numbered by key, each with a data box of UTF-8 or UTF-16 text or a
// big-endian integer). The meta box is a full box in user data and a plain
// one in the movie box; both are accepted.
void ReadMetaBox(const std::uint8_t* box, std::uint32_t size, ImageMetadata& md) {
    // Sixteen bytes leave at least eight of payload, enough to read the first word and skip it.
    if (size < 16)
        return;
    const std::uint8_t* payload = box + 8;
    std::uint32_t payloadSize = size - 8;
    // In a plain box this word is the size of the first child and so not zero, which is how the
    // two forms are told apart.
    if (LoadBE32(payload) == 0) {  // version and flags
        payload += 4;
        payloadSize -= 4;
    }
    std::vector<std::u16string> keys;
    const std::uint8_t* items = nullptr;
    std::uint32_t itemsSize = 0;
    YbxBoxCursor children = YbxBoxCursor::OverBuffer(payload, payloadSize);
    while (const std::uint8_t* child = children.Next()) {
        const std::uint32_t type = children.ChildType(), childSize = children.ChildSize();
        if (type == Code("keys") && childSize >= 16) {
            const std::uint64_t count = LoadBE32(child + 12);
            std::uint64_t at = 16;
            // The count comes from the file, so the box size bounds the loop as well. An entry is
            // its size, a four-byte namespace and the name; the size includes those eight bytes,
            // so requiring at least 8 also guarantees progress. A bad entry ends the list but
            // keeps the names read so far.
            for (std::uint64_t i = 0; i < count && at + 8 <= childSize; ++i) {
                const std::uint32_t entry = LoadBE32(child + at);
                if (entry < 8 || entry > childSize - at)
                    break;
                keys.push_back(hlx::text::Utf8ToUtf16(std::string(child + at + 8, child + at + entry)));
                at += entry;
            }
        } else if (type == Code("ilst")) {
            // Only remembered here, because the items can't be named until the keys have been
            // read, and those may come later in the box.
            items = child;
            itemsSize = childSize;
        }
    }
    if (!items)
        return;
    YbxBoxCursor list(items, itemsSize);
    while (const std::uint8_t* item = list.Next()) {
        // An item's type field holds the number of its key, counted from 1, rather than four
        // characters: type 1 belongs to keys[0]. Items without a matching key are skipped.
        const std::uint32_t index = list.ChildType();
        if (index == 0 || index > keys.size())
            continue;
        YbxBoxCursor data(item, list.ChildSize());
        while (const std::uint8_t* d = data.Next()) {
            if (data.ChildType() != Code("data") || data.ChildSize() < 16)
                continue;
            // The low 24 bits give the value's type: 1 is UTF-8, 2 is UTF-16, 21 and 22 are
            // big-endian integers. Four bytes of locale follow, so the value starts at byte 16.
            const std::uint32_t kind = LoadBE32(d + 8) & 0xFFFFFF;
            const std::uint8_t* v = d + 16;
            const std::size_t n = data.ChildSize() - 16;
            // The path is the same for a meta box in user data and one in the movie box, so the
            // one read later replaces equal keys.
            const std::u16string path = u"moov/meta/ilst['key:" + keys[index - 1] + u"']";
            if (kind == 1) {
                md.movieFields[path] = TextField(hlx::text::Utf8ToUtf16(std::string(v, v + n)));
            } else if (kind == 2) {
                std::u16string text;
                for (std::size_t i = 0; i + 1 < n; i += 2)
                    text.push_back(static_cast<char16_t>(LoadBE16(v + i)));
                md.movieFields[path] = TextField(std::move(text));
            } else if ((kind == 21 || kind == 22) && n >= 1 && n <= 4) {
                std::uint32_t x = 0;
                for (std::size_t i = 0; i < n; ++i)
                    x = x << 8 | v[i];
                md.movieFields[path] = NumberField(MovieField::UInt32, x);
            }
            // Only the first data box of sufficient size counts, even when its type is not one
            // handled above.
            break;
        }
    }
}

// User data: the 3GPP author, copyright and location boxes, the maker's
// option box and a metadata box.
void ReadUserData(const std::uint8_t* box, std::uint32_t size, ImageMetadata& md) {
    YbxBoxCursor children(box, size);
    while (const std::uint8_t* child = children.Next()) {
        const std::uint32_t type = children.ChildType(), childSize = children.ChildSize();
        // Full box header and the 16-bit language come first.
        std::size_t at = 14;
        if ((type == Code("auth") || type == Code("cprt")) && childSize > at) {
            const std::u16string text = ThreeGppString(child, childSize, at);
            md.movieFields[type == Code("auth") ? u"moov/udta/auth/Author" : u"moov/udta/cprt/Copyright"] = TextField(text);
        } else if (type == Code("loci") && childSize > at) {
            // Called for its effect on `at`, since the coordinates follow a name of variable
            // length.
            ThreeGppString(child, childSize, at);  // the place's name
            // One byte of role and three 32-bit coordinates make 13 bytes.
            if (at + 13 > childSize)
                continue;
            const std::uint8_t* p = child + at + 1;  // after the role
            // Coordinates are stored as the raw signed 16.16 fixed-point numbers, not as degrees:
            // 10.5 is kept as 688128.
            md.movieFields[u"moov/udta/loci/Longitude"] = NumberField(MovieField::Int32, static_cast<std::int32_t>(LoadBE32(p)));
            md.movieFields[u"moov/udta/loci/Latitude"] = NumberField(MovieField::Int32, static_cast<std::int32_t>(LoadBE32(p + 4)));
            md.movieFields[u"moov/udta/loci/Altitude"] = NumberField(MovieField::Int32, static_cast<std::int32_t>(LoadBE32(p + 8)));
        } else if (type == Code("QZOP")) {
            ReadOptionBox(child, childSize, u"moov/udta", md);
        } else if (type == Code("meta")) {
            ReadMetaBox(child, childSize, md);
        }
    }
}

// The children of the maker's box payload (after its uuid header).
void ReadMakerBoxes(const std::uint8_t* payload, std::uint64_t size, ImageMetadata& md) {
    ExifModel qmt[4];
    bool haveQmt[4] = {false, false, false, false};
    std::vector<std::uint8_t> thmb, qzda;
    YbxBoxCursor children = YbxBoxCursor::OverBuffer(payload, size);
    while (const std::uint8_t* child = children.Next()) {
        const std::uint32_t type = children.ChildType();
        const std::uint32_t childSize = children.ChildSize();
        // The last character is the lowest byte of the code, so the four types are consecutive
        // numbers and the subtraction gives an index from 0 to 3.
        if (type >= Code("QMT1") && type <= Code("QMT4") && childSize > 8) {
            const std::size_t i = type - Code("QMT1");
            haveQmt[i] = ParseTiff(child + 8, childSize - 8, qmt[i]);
        } else if (type == Code("QZOP")) {
            ReadOptionBox(child, childSize, u"moov/uuid", md);
        } else if (type == Code("THMB") && childSize >= 24) {
            const std::uint32_t length = LoadBE32(child + 16);
            // The child is at least 24 bytes long, so the subtraction can't wrap. A length that
            // runs past the box leaves the thumbnail unset.
            if (length <= childSize - 24)
                thmb.assign(child + 24, child + 24 + length);
        } else if (type == Code("QZTH")) {
            YbxBoxCursor inner(child, childSize);
            while (const std::uint8_t* box = inner.Next()) {
                if (inner.ChildType() != Code("QZDA"))
                    break;  // the thumbnail boxes come first
                if (inner.ChildSize() <= 8)
                    continue;
                MemorySource src(box + 8, inner.ChildSize() - 8);
                JpegMetadata j;
                if (ReadJpegMetadata(src, j)) {
                    // Only the Exif part is taken over; the frame must keep the video track's
                    // size, not the thumbnail's. Each further readable JPEG replaces the one
                    // before it.
                    md.jpeg.hasExif = j.hasExif;
                    md.jpeg.exif = std::move(j.exif);
                    qzda.assign(box + 8, box + inner.ChildSize());
                }
            }
        }
    }
    // Appended by box number, whatever the order in the file. Absent or unreadable blocks leave no
    // gap, so with only QMT1 and QMT3 the latter is second.
    for (std::size_t i = 0; i < 4; ++i)
        if (haveQmt[i])
            md.more.push_back(std::move(qmt[i]));
    // THMB wins over the JPEG found in QZTH; with neither, the thumbnail is empty.
    md.movieThumbnail = !thmb.empty() ? std::move(thmb) : std::move(qzda);
}

}  // namespace

std::int32_t ReadMovieMetadata(const std::u16string& path, ImageMetadata& md) {
    // Clears results of an earlier read, so after a failure md holds at most what this call had
    // gathered.
    md = ImageMetadata{};
    md.movie = true;
    auto handler = std::make_shared<YbxDataHandler>();
    if (!handler->Open(path))
        return kMXKErrIo;
    auto fileType = std::make_shared<YbxFileTypeBox>();
    if (!fileType->Read(handler))
        return kMXKErrBadFormat;
    md.majorBrand = fileType->majorBrand;
    auto movie = std::make_shared<YbxMovieBox>();
    if (!movie->Read(handler))
        return kMXKErrBadFormat;
    // Takes the size of the first enabled video track whose width and height are usable; if there
    // is none, both stay 0 and the read goes on.
    for (const auto& track : movie->tracks) {
        if (!track || !track->trackHeader || !track->mediaBox || !track->trackHeader->IsEnabled())
            continue;
        if (track->mediaBox->HandlerType() != Code("vide"))
            continue;
        // 16.16 fixed point; the record holds 16-bit sizes.
        const std::uint32_t w = track->trackHeader->width >> 16, h = track->trackHeader->height >> 16;
        if (w == 0 || h == 0 || w > 0xFFFF || h > 0xFFFF)
            continue;
        md.jpeg.frame.width = static_cast<std::uint16_t>(w);
        md.jpeg.frame.height = static_cast<std::uint16_t>(h);
        break;
    }
    for (const auto& box : movie->otherBoxes) {
        if (!box || !box->Data() || box->Size() < 8)
            continue;
        if (box->Type() == Code("udta"))
            ReadUserData(box->Data(), box->Size(), md);
        else if (box->Type() == Code("meta"))
            ReadMetaBox(box->Data(), box->Size(), md);
    }
    // The maker's box inside the movie box has priority, and the top level of the file is searched
    // only when it isn't there.
    std::shared_ptr<YbxUuidBox> maker = movie->FindUuidBox(kMakerUuid);
    if (!maker)
        for (const auto& box : YbxReadTopLevelUuidBoxes(handler))
            if (box && box->HasExtendedType(kMakerUuid)) {
                maker = box;
                break;
            }
    // The size check keeps the subtraction from wrapping. A movie without the maker's box still
    // succeeds, just without those fields.
    if (maker && maker->Size() >= sizeof(tagYBX_UUID_BOX))
        ReadMakerBoxes(maker->Data() + sizeof(tagYBX_UUID_BOX), maker->Size() - sizeof(tagYBX_UUID_BOX), md);
    return kMXKOk;
}

}  // namespace hlx::mxk
