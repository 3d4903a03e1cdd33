// Movie metadata through the container parser.
#include <cstring>
#include <memory>

#include "libs/container/YbxBox.h"
#include "libs/container/YbxDataHandler.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/YbxMovieBox.h"
#include "outside/mxkcore/MxkObjects.h"

namespace hlx::mxk {

namespace {

constexpr std::uint8_t kMakerUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                         0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

constexpr std::uint32_t Code(const char (&c)[5]) {
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint8_t(c[3]);
}

std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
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
        if (type >= Code("QMT1") && type <= Code("QMT4") && childSize > 8) {
            const std::size_t i = type - Code("QMT1");
            haveQmt[i] = ParseTiff(child + 8, childSize - 8, qmt[i]);
        } else if (type == Code("THMB") && childSize >= 24) {
            const std::uint32_t length = Be32(child + 16);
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
                    md.jpeg.hasExif = j.hasExif;
                    md.jpeg.exif = std::move(j.exif);
                    qzda.assign(box + 8, box + inner.ChildSize());
                }
            }
        }
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (haveQmt[i])
            md.more.push_back(std::move(qmt[i]));
    md.movieThumbnail = !thmb.empty() ? std::move(thmb) : std::move(qzda);
}

}  // namespace

std::int32_t ReadMovieMetadata(const std::u16string& path, ImageMetadata& md) {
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
    std::shared_ptr<YbxUuidBox> maker = movie->FindUuidBox(kMakerUuid);
    if (!maker)
        for (const auto& box : YbxReadTopLevelUuidBoxes(handler))
            if (box && box->HasExtendedType(kMakerUuid)) {
                maker = box;
                break;
            }
    if (maker && maker->Size() >= sizeof(tagYBX_UUID_BOX))
        ReadMakerBoxes(maker->Data() + sizeof(tagYBX_UUID_BOX), maker->Size() - sizeof(tagYBX_UUID_BOX), md);
    return kMXKOk;
}

}  // namespace hlx::mxk
