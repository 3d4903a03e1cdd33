#pragma once
// Test fixtures: JPEG stills with Exif (IFD0, Exif, GPS, interoperability),
// the maker's maker-note directory, an embedded thumbnail and an optional ICC
// profile, written byte by byte so that tests can state exactly what a file
// holds. The maker note is a plain TIFF directory stored in the Exif
// MakerNote tag (0x927C), its value offsets counting from the TIFF header.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hlx::testjpeg {

enum class Ifd { Ifd0, Exif, Gps, Interop, MakerNote, Ifd1 };

class ExifBuilder {
public:
    explicit ExifBuilder(bool bigEndian = false) : big_(bigEndian) {}

    ExifBuilder& Ascii(Ifd ifd, std::uint16_t tag, const std::string& text);  // NUL added
    ExifBuilder& Shorts(Ifd ifd, std::uint16_t tag, const std::vector<std::uint16_t>& values);
    ExifBuilder& Longs(Ifd ifd, std::uint16_t tag, const std::vector<std::uint32_t>& values);
    ExifBuilder& SLongs(Ifd ifd, std::uint16_t tag, const std::vector<std::int32_t>& values);
    ExifBuilder& Rationals(Ifd ifd, std::uint16_t tag, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& values);
    ExifBuilder& SRationals(Ifd ifd, std::uint16_t tag, const std::vector<std::pair<std::int32_t, std::int32_t>>& values);
    ExifBuilder& Undefined(Ifd ifd, std::uint16_t tag, const std::vector<std::uint8_t>& bytes);
    ExifBuilder& Bytes(Ifd ifd, std::uint16_t tag, const std::vector<std::uint8_t>& bytes);
    // Any type and count with raw value bytes in the file's byte order.
    ExifBuilder& Raw(Ifd ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::vector<std::uint8_t> fileBytes);
    ExifBuilder& Thumbnail(std::vector<std::uint8_t> jpeg);
    bool bigEndian() const { return big_; }

    // The TIFF stream: "II"/"MM", 42, IFD0 at 8, then the directories.
    std::vector<std::uint8_t> Tiff() const;

private:
    struct Field {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::vector<std::uint8_t> bytes;  // file byte order
    };
    void Put(Ifd ifd, Field f);
    void PutU16(std::vector<std::uint8_t>& b, std::uint16_t v) const;
    void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) const;

    bool big_;
    std::vector<Field> fields_[6];
    std::vector<std::uint8_t> thumbnail_;
};

// A baseline JPEG (JFIF) of a smooth colour pattern, 4:2:0, at the quality.
std::vector<std::uint8_t> EncodePatternJpeg(std::uint32_t width, std::uint32_t height, int quality = 85);
// A baseline JPEG (JFIF) of the RGB24 pixels (rows packed), 4:2:0.
std::vector<std::uint8_t> EncodeRgbJpeg(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height,
                                        int quality = 85);
// The RGB24 pixels of that pattern.
std::vector<std::uint8_t> PatternPixels(std::uint32_t width, std::uint32_t height);

// SOI, an APP1 Exif segment with the TIFF stream, the ICC profile as APP2
// chunks when given, then the image's own segments after its SOI (a JFIF
// APP0 of the image is dropped).
std::vector<std::uint8_t> AssembleJpeg(const std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>* tiff,
                                       const std::vector<std::uint8_t>* icc = nullptr);

// ---- The maker's still ----

// Values of the stereo lens calibration block (320 bytes, big-endian). The
// three parts and the total may be set inconsistently on purpose.
struct StereoLensBlock {
    std::uint32_t total = 600, part1 = 100, part2 = 200, part3 = 300;
    std::int32_t leftCenterX = 1920000, leftCenterY = 1080000, rightCenterX = 5760000, rightCenterY = 1080000;
    std::int32_t diameter = 3600000, fov = 190000, baseline = 60000000;
    float distortion[6] = {1.0f, -0.25f, 0.125f, 0.0625f, -0.5f, 0.03125f};
    std::int32_t leftX0 = 12, leftY0 = -34, rightX0 = 56, rightY0 = -78;
    std::int32_t leftRoll = 100, leftPsi = -200, leftLambda = 300;
    std::int32_t rightRoll = -400, rightPsi = 500, rightLambda = -600;
    std::uint32_t leftMagnifyV = 16384, leftMagnifyH = 16390, rightMagnifyV = 16378, rightMagnifyH = 16400;
    std::int32_t leftShiftX = 7, leftShiftY = -8, rightShiftX = 9, rightShiftY = -10;

    std::vector<std::uint8_t> Bytes() const;
};

// One camera of the fixtures; names are our own and stand for no product.
struct FixtureCamera {
    const char* model;
    std::uint32_t modelCode;  // maker-note tag 0x0010
    const char* lensName;     // maker-note tag 0x0095 and Exif LensModel
    std::uint16_t lensKind;   // maker-note tag 0x0002[0]
};
const FixtureCamera& FixtureCameraAt(std::size_t index);
std::size_t FixtureCameraCount();
inline constexpr const char* kFixtureMake = "Tovin";

struct CameraStillOptions {
    std::size_t camera = 0;
    std::uint32_t width = 64, height = 48;
    bool bigEndian = false;
    bool lensBlock = true;
    StereoLensBlock lens;
    // Maker-note tag 0x4059: the lens number list (elements 2 and 3 are the
    // AOV size, 4 the camera roll, 5 the camera psi).
    std::vector<std::uint32_t> lensNumbers = {0, 0, 7680000, 4320000, 15, 25};
    std::uint16_t colorSpace = 1;        // Exif ColorSpace; 0 leaves the tag out
    const char* interopIndex = "R98";    // interoperability index; nullptr leaves the directory out
    bool thumbnail = true;
    std::uint32_t thumbnailWidth = 32, thumbnailHeight = 24;
    bool gps = true;
    std::optional<std::vector<std::uint8_t>> icc;
};

// The builder with every tag of a maker's still, for tests to extend.
ExifBuilder CameraExif(const CameraStillOptions& options);
// A complete still.
std::vector<std::uint8_t> BuildCameraStill(const CameraStillOptions& options = {});

// Writes bytes to a file; false on failure.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

}  // namespace hlx::testjpeg
