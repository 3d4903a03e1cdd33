// The JPEG library's exports: reads with matching to sRGB, and saves with
// the Adobe RGB profile, over the metadata front end's JPEG functions.
#include "libs/jpeg/PNXJPEGDLL.h"

#include <cstring>
#include <limits>

#include "libs/jpeg/ColorMatching.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"

namespace {

// After a read: matches an Adobe RGB image to sRGB when asked.
bool MatchWhenAsked(bool toSRGB, std::uint32_t width, std::uint32_t height, EColorspaceEx& colorspace,
                    PNXSimpleBinaryData& pixels) {
    if (!toSRGB || colorspace == eColorspaceEx_sRGB)
        return true;
    const hlx::jpeg::ProfileBytes* adobeRgb = hlx::jpeg::StoredAdobeRGBProfile();
    if (!adobeRgb)
        return false;
    const hlx::jpeg::ImageDescription image = hlx::jpeg::PackedRGB24(width, height, pixels.size);
    // The pixels are matched where they lie: no second frame.
    if (hlx::jpeg::MatchPixelsToSRGBInPlace(pixels.data, image, *adobeRgb) != hlx::jpeg::kMatchOk)
        return false;
    colorspace = eColorspaceEx_sRGB;
    return true;
}

// A main image read with matching to sRGB: an Adobe RGB image is matched
// band by band on worker threads while the decoder still makes the rows
// below; an sRGB one is left as it is.
class MatchingRows final : public PNXMXKManagerDLL::PNXJPEGRowReceiver {
public:
    bool ImageBegins(std::uint32_t width, std::uint32_t height, EColorspaceEx colorspace) override {
        if (colorspace == eColorspaceEx_sRGB)
            return true;
        const hlx::jpeg::ProfileBytes* adobeRgb = hlx::jpeg::StoredAdobeRGBProfile();
        if (!adobeRgb)
            return false;
        const hlx::jpeg::ImageDescription image = hlx::jpeg::PackedRGB24(width, height, std::uint64_t(width) * 3 * height);
        stride_ = image.rowStride;
        matching_ = matcher_.Begin(image, *adobeRgb) == hlx::jpeg::kMatchOk;
        return matching_;
    }

    bool RowsDecoded(std::uint8_t* rows, std::uint32_t first, std::uint32_t count) override {
        if (matching_)
            matcher_.RowsReady(rows - first * stride_, first + count);
        return true;
    }

    bool ImageEnds(bool decoded) override {
        if (!matching_)
            return true;
        if (!decoded) {
            matcher_.Stop();
            return false;
        }
        matched_ = matcher_.Finish() == hlx::jpeg::kMatchOk;
        return matched_;
    }

    bool matched() const { return matched_; }

private:
    hlx::jpeg::BandMatching matcher_;
    std::uint64_t stride_ = 0;
    bool matching_ = false;
    bool matched_ = false;
};

}  // namespace

namespace PNXJPEGDLL {

bool InitializeJPEGLib(const char16_t* colorLibraryPath, const char16_t* srgbProfilePath,
                       const char16_t* adobeRgbProfilePath) {
    try {
        return hlx::jpeg::InitializeColorManagement(colorLibraryPath, srgbProfilePath, adobeRgbProfilePath);
    } catch (...) {
        return false;
    }
}

bool GetJPEGMainImageRGB24(const char16_t* path, bool toSRGB, std::uint32_t& width, std::uint32_t& height,
                           EColorspaceEx& colorspace, PNXSimpleBinaryData& pixels) {
    try {
        if (!toSRGB)
            return PNXMXKManagerDLL::GetJPEGMainImageRGB24(path, width, height, colorspace, pixels);
        MatchingRows rows;
        if (!PNXMXKManagerDLL::GetJPEGMainImageRGB24ByRows(path, rows, width, height, colorspace, pixels))
            return false;
        if (rows.matched())
            colorspace = eColorspaceEx_sRGB;
        return true;
    } catch (...) {
        return false;
    }
}

bool GetThumbnailImageRGB24(const char16_t* path, bool toSRGB, std::uint32_t& width, std::uint32_t& height,
                            EColorspaceEx& colorspace, PNXSimpleBinaryData& pixels) {
    try {
        if (!PNXMXKManagerDLL::GetJPEGThumbnailImageRGB24(path, width, height, colorspace, pixels))
            return false;
        return MatchWhenAsked(toSRGB, width, height, colorspace, pixels);
    } catch (...) {
        return false;
    }
}

bool SaveJPEGImageRGB24(const char16_t* path, std::uint32_t width, std::uint32_t height, EColorspaceEx colorspace,
                        const PNXSimpleBinaryData& pixels, std::uint32_t quality, const char* software,
                        const char16_t* sourcePath) {
    try {
        const hlx::jpeg::ProfileBytes* profile =
            colorspace == eColorspaceEx_AdobeRGB ? hlx::jpeg::StoredAdobeRGBProfile() : nullptr;
        return PNXMXKManagerDLL::SaveJPEGImageRGB24(path, width, height, colorspace, pixels, quality,
                                                    profile ? profile->data() : nullptr, profile ? profile->size() : 0,
                                                    software, sourcePath);
    } catch (...) {
        return false;
    }
}

bool SaveJPEGImageRGB24(const char16_t* path, const HLXImageObject_RGB24* image, EColorspaceEx colorspace,
                        std::uint32_t quality, const char* software, const char16_t* sourcePath) {
    try {
        if (!image)
            return false;
        // The image's 64-bit geometry must fit the 32-bit sizes of a still.
        constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
        if (image->width > kMax32 || image->height > kMax32)
            return false;
        const void* buffer = image->GetBuffer();
        const std::uint64_t size = image->GetSize();
        if ((buffer == nullptr) != (size == 0))
            return false;
        // The save only reads the pixels: it is handed the image's own
        // buffer, which the view gives back (never frees) when it ends.
        struct BorrowedPixels {
            PNXSimpleBinaryData view;
            ~BorrowedPixels() {
                view.data = nullptr;
                view.size = 0;
            }
        } borrowed;
        borrowed.view.data = static_cast<std::uint8_t*>(const_cast<void*>(buffer));
        borrowed.view.size = size;
        return SaveJPEGImageRGB24(path, static_cast<std::uint32_t>(image->width),
                                  static_cast<std::uint32_t>(image->height), colorspace, borrowed.view, quality,
                                  software, sourcePath);
    } catch (...) {
        return false;
    }
}

}  // namespace PNXJPEGDLL
