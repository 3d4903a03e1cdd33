// Writes the inputs that once took the readers seconds or more into the
// corpus folders given under the root folder: each targets a walk that must
// stay linear.
//   container_maker/slow_qraw_overlapping_children  a raw entry of 1 MiB made
//       of QMP1 children whose user data claims the rest of the entry
//   container_movie/slow_zero_delta_run  a media box whose four billion
//       samples without duration put the next timed sample far ahead
//   mxk_movie/slow_full_directory  a movie whose maker box holds a QMT block
//       with a directory of 65,535 entries in descending tag order
// and the metadata core's ordinary seeds: a small Exif JPEG in either byte
// order (mxk_jpeg) and a maker movie with every metadata box (mxk_movie).
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/jpeg/MakerMovie.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tb = hlx::testsupport;

namespace {

using Bytes = std::vector<uint8_t>;

void PutBE32(Bytes& b, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

Bytes OverlappingQrawEntry() {
  constexpr std::size_t kEntry = 1u << 20;
  constexpr std::size_t kChild = 56;  // 44-byte head, 8-byte extension head, 4-byte user data length
  Bytes e(kEntry, 0);
  PutBE32(e, 0, static_cast<uint32_t>(kEntry));
  e[4] = 'Q', e[5] = 'R', e[6] = 'A', e[7] = 'W';
  for (std::size_t at = 90; at + kChild <= kEntry; at += kChild) {
    PutBE32(e, at, kChild);
    e[at + 4] = 'Q', e[at + 5] = 'M', e[at + 6] = 'P', e[at + 7] = '1';
    e[at + 40] = 0x80;  // a main extension follows the (no) plane entries
    e[at + 51] = 0x01;  // the extension holds user data
    PutBE32(e, at + 52, static_cast<uint32_t>(kEntry - (at + kChild)));
  }
  return e;
}

Bytes ZeroDeltaRunMedia() {
  tb::BoxWriter w;
  w.Begin("mdia");
  tb::WriteMdhd(w, 0, 25, 2);
  tb::WriteHdlr(w, "meta", "seed");
  w.Begin("minf");
  tb::WriteDinf(w);
  w.Begin("stbl");
  tb::WriteStsd(w, {tb::PlainSampleEntry("QTMD")});
  tb::WriteStts(w, {{1, 1}, {0xFFFFFFF0u, 0}, {1, 1}});
  tb::WriteStsc(w, {{1, 1, 1}, {2, 0x7FFFFFF8u, 1}, {3, 0x7FFFFFF8u, 1}, {4, 100, 1}});
  tb::WriteStco(w, {100, 200, 300, 400}, false);
  tb::WriteStsz(w, 2, 0xFFFFFFF2u, {});
  w.End().End().End();
  return w.Take();
}

Bytes FullDirectoryTiff() {
  constexpr uint32_t kEntries = 0xFFFF;
  Bytes t = {'I', 'I', 42, 0, 8, 0, 0, 0, 0xFF, 0xFF};
  for (uint32_t i = 0; i < kEntries; ++i) {
    const uint32_t tag = 0xFFFF - i;
    const uint8_t entry[12] = {uint8_t(tag), uint8_t(tag >> 8), 3, 0, 1, 0, 0, 0, uint8_t(i), 0, 0, 0};
    t.insert(t.end(), entry, entry + 12);
  }
  t.insert(t.end(), 4, 0);
  return t;
}

Bytes FullDirectoryMovieWithoutFileType() {
  hlx::testjpeg::MakerMovieOptions options;
  options.width = 64;
  options.height = 32;
  options.qmt[0] = FullDirectoryTiff();
  Bytes movie = hlx::testjpeg::BuildMakerMovie(options);
  // The fuzz target writes its own file-type box in front.
  const uint32_t ftyp = uint32_t(movie[0]) << 24 | uint32_t(movie[1]) << 16 | uint32_t(movie[2]) << 8 | movie[3];
  return Bytes(movie.begin() + ftyp, movie.end());
}

Bytes ExifJpeg(bool big) {
  hlx::testjpeg::ExifBuilder b(big);
  b.Ascii(hlx::testjpeg::Ifd::Ifd0, 0x010F, "Tovin")
      .Shorts(hlx::testjpeg::Ifd::Ifd0, 0x0112, {1})
      .Longs(hlx::testjpeg::Ifd::Exif, 0xA002, {64})
      .Rationals(hlx::testjpeg::Ifd::Gps, 0x0002, {{35, 1}, {39, 1}, {3125, 100}})
      .Shorts(hlx::testjpeg::Ifd::MakerNote, 0x0001, {10, 20, 30})
      .Thumbnail({0xFF, 0xD8, 0xFF, 0xD9});
  const Bytes tiff = b.Tiff();
  return hlx::testjpeg::AssembleJpeg({0xFF, 0xD8, 0xFF, 0xD9}, &tiff);
}

Bytes MakerMovieWithoutFileType() {
  hlx::testjpeg::MakerMovieOptions options;
  options.width = 64;
  options.height = 32;
  options.qzdaJpeg = ExifJpeg(false);
  options.thumbnailJpeg = ExifJpeg(true);
  hlx::testjpeg::ExifBuilder tiff(false);
  tiff.Shorts(hlx::testjpeg::Ifd::Ifd0, 0x4033, {1, 2});
  options.qmt[0] = tiff.Tiff();
  Bytes movie = hlx::testjpeg::BuildMakerMovie(options);
  const uint32_t ftyp = uint32_t(movie[0]) << 24 | uint32_t(movie[1]) << 16 | uint32_t(movie[2]) << 8 | movie[3];
  return Bytes(movie.begin() + ftyp, movie.end());
}

bool Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus root>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const bool ok = Write(root + "/container_maker/slow_qraw_overlapping_children", OverlappingQrawEntry()) &&
                  Write(root + "/container_movie/slow_zero_delta_run", ZeroDeltaRunMedia()) &&
                  Write(root + "/mxk_movie/slow_full_directory", FullDirectoryMovieWithoutFileType()) &&
                  Write(root + "/mxk_movie/maker_movie", MakerMovieWithoutFileType()) &&
                  Write(root + "/mxk_jpeg/exif_ii.jpg", ExifJpeg(false)) &&
                  Write(root + "/mxk_jpeg/exif_mm.jpg", ExifJpeg(true));
  return ok ? 0 : 1;
}
