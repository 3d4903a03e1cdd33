#pragma once
// Colour matching through the outside colour library: the process-wide
// binding, the kept profiles and the conversion of an image to sRGB.
#include <cstdint>
#include <memory>
#include <vector>

#include "libs/mxkfront/PNXSimpleBinaryData.h"

namespace hlx::jpeg {

using ProfileBytes = std::vector<std::uint8_t>;

// An image as the conversion takes it.
struct ImageDescription {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitsPerChannel = 0;
    std::uint64_t rowStride = 0;
    std::uint64_t byteSize = 0;
    const std::uint8_t* bytes = nullptr;
};

// Packed RGB24 pixels of the given size, their bytes aside.
inline ImageDescription PackedRGB24(std::uint32_t width, std::uint32_t height, std::uint64_t byteSize) {
    ImageDescription image;
    image.width = width;
    image.height = height;
    image.channels = 3;
    image.bitsPerChannel = 8;
    image.rowStride = std::uint64_t(width) * 3;
    image.byteSize = byteSize;
    return image;
}

// What a conversion gives.
enum MatchResult : int {
    kMatchOk = 0,
    kMatchNotRGB24 = 1,           // not 3 channels of 8 bits, packed
    kMatchColorLibraryError = 4,  // the library is missing, not initialised or failed
    kMatchOutOfMemory = 5,
    kMatchTransformRefused = 6,   // the library refused the profiles
    kMatchPixmapRefused = 7,      // the library refused the pixel maps
};

// InitializeJPEGLib's work, under the process-wide mutex: binds and
// initialises the colour library and keeps the profiles (once), then reads
// both profile files into the profile stores. True when all of it succeeded.
bool InitializeColorManagement(const char16_t* libraryPath, const char16_t* srgbProfilePath,
                               const char16_t* adobeRgbProfilePath);

// The Adobe RGB profile of the profile stores; null until it was read.
const ProfileBytes* StoredAdobeRGBProfile();

// Matches the image from the source profile to the kept sRGB profile; on
// success the output holds the matched pixels (the image's byte size).
int MatchPixelsToSRGB(const ImageDescription& image, const ProfileBytes& sourceProfile, PNXSimpleBinaryData& output);

// The same matching done over the image's own bytes (`bytes`, described by
// `image`). Checks and transforms come before any pixel is changed, so an
// image refused for its shape or its profile is left as it was.
int MatchPixelsToSRGBInPlace(std::uint8_t* bytes, ImageDescription image, const ProfileBytes& sourceProfile);

// The same matching over an image's own bytes while its rows are still
// being made: Begin makes the checks and has the table or the transforms
// before any pixel is changed and starts the worker threads; each whole band
// of rows handed over by RowsReady is matched on one of them as soon as it
// is there; Finish matches what is left (the band at the bottom) and gives
// the result. The pixels come out as MatchPixelsToSRGBInPlace makes them.
// Stop, and the destructor, end the workers where they stand and join them.
class BandMatching {
public:
    BandMatching();
    ~BandMatching();
    BandMatching(const BandMatching&) = delete;
    BandMatching& operator=(const BandMatching&) = delete;

    // The image is described without its bytes; kMatchOk when the workers
    // wait for rows.
    int Begin(const ImageDescription& image, const ProfileBytes& sourceProfile);
    // Rows [0, rows) of the image at `bytes` (the same on every call) are
    // final, and more than before.
    void RowsReady(std::uint8_t* bytes, std::uint32_t rows);
    // After every row was handed over: the matching's result, once all
    // bands are matched. A refusal when rows are missing.
    int Finish();
    void Stop();

private:
    struct Work;
    std::unique_ptr<Work> work_;
};

}  // namespace hlx::jpeg
