#pragma once
// Shared pieces of the thumbnail, cell and watcher tests: the JPEG library
// over the stand-ins of build/bin, clip fixtures with embedded thumbnails,
// and images decoded for comparison.
#include <QImage>
#include <QString>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/clips/tests/ClipsTestSupport.h"
#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/jpeg/MakerMovie.h"

namespace thumbs_test {

namespace tj = hlx::testjpeg;

inline std::u16string Bin(const char* name) { return (std::filesystem::path(HLX_BIN_DIR) / name).u16string(); }

// The metadata core and the JPEG library, once per process.
inline bool InitializeJpegLibrary() {
  static const bool ready = PNXMXKManagerDLL::InitializeMXK(Bin("libipTovinMXK.so").c_str()) &&
                            PNXJPEGDLL::InitializeJPEGLib(Bin("libKlr32P.so").c_str(), Bin("sRGB Profile.icc").c_str(),
                                                          Bin("AdobeRGB.icc").c_str());
  return ready;
}

// A camera still whose embedded thumbnail is the gradient pattern of the
// given size (none for 0 x 0).
inline std::vector<std::uint8_t> StillWithThumbnail(std::uint32_t width, std::uint32_t height) {
  tj::CameraStillOptions options;
  options.thumbnail = width > 0 && height > 0;
  options.thumbnailWidth = width;
  options.thumbnailHeight = height;
  return tj::BuildCameraStill(options);
}

// A maker movie (MP4, or the raw movie) carrying `thumbnail` as its THMB.
inline std::vector<std::uint8_t> MovieWithThumbnail(const std::vector<std::uint8_t>& thumbnail, bool raw = false) {
  tj::MakerMovieOptions options;
  options.raw = raw;
  options.thumbnailJpeg = thumbnail;
  return tj::BuildMakerMovie(options);
}

inline QImage DecodeRgb(const std::string& path) {
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB888);
}

inline QImage DecodeRgb(const std::vector<std::uint8_t>& bytes) {
  QImage image;
  image.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
  return image.convertToFormat(QImage::Format_RGB888);
}

// Mean absolute difference per channel of two images of one size; a large
// value for different sizes.
inline double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.isNull()) return 1e9;
  const QImage x = a.convertToFormat(QImage::Format_RGB888);
  const QImage y = b.convertToFormat(QImage::Format_RGB888);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int i = 0; i < x.width() * 3; ++i) sum += std::abs(int(p[i]) - int(q[i]));
  }
  return sum / (double(x.width()) * x.height() * 3);
}

// The RGB24 rows of an image, packed.
inline std::vector<std::uint8_t> PackedRgb(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
  std::vector<std::uint8_t> out(std::size_t(rgb.width()) * rgb.height() * 3);
  for (int row = 0; row < rgb.height(); ++row)
    std::memcpy(&out[std::size_t(row) * rgb.width() * 3], rgb.constScanLine(row), std::size_t(rgb.width()) * 3);
  return out;
}

}  // namespace thumbs_test
