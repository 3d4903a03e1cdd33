// Writes the seed corpus of the maker's box readers into the folder given:
// TIFF streams, QMT boxes, Exif thumbnails, maker metadata payloads with and
// without their uuid header, udta-style QZ boxes, QMP1, QDI1, IAD1 and QRAW.
#include "tests/support/boxes/BoxWriter.h"
#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/maker/MakerBoxes.h"

#include <cstdio>
#include <string>

namespace mk = hlx::testmaker;
using hlx::testjpeg::ExifBuilder;
using hlx::testjpeg::Ifd;

// A full run prints 14 seeds: five files for each byte order and four that are built once. Any
// argument count other than one folder prints the usage line and returns 2. A write that fails
// only lowers the printed number, and the exit status stays 0.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: container_maker_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  int written = 0;
  auto put = [&](const std::string& name, const mk::Bytes& bytes) {
    if (hlx::testsupport::WriteFile(folder + "/" + name, bytes)) ++written;
  };

  for (bool big : {false, true}) {
    ExifBuilder b(big);
    b.Ascii(Ifd::Ifd0, 0x010F, "Tovin").Shorts(Ifd::Ifd0, 0x0112, {1}).Rationals(Ifd::Ifd0, 0x011A, {{72, 1}});
    b.Shorts(Ifd::Exif, 0x8827, {200}).SRationals(Ifd::Exif, 0x9204, {{-1, 3}});
    b.Longs(Ifd::MakerNote, 0x0010, {7}).Shorts(Ifd::MakerNote, 0x0002, {1, 2});
    const mk::Bytes tiff = b.Tiff();
    // The picture is only the JPEG start and end markers, FF D8 and FF D9. The same bytes later
    // serve as the thumbnail inside the maker payload.
    const mk::Bytes jpeg = hlx::testjpeg::AssembleJpeg({0xFF, 0xD8, 0xFF, 0xD9}, &tiff);
    const std::string order = big ? "mm" : "ii";
    put("tiff_" + order, tiff);
    put("qmt_" + order, mk::Qmt(1, tiff));
    put("thm_" + order, jpeg);

    std::array<uint8_t, 32> id{};
    // One payload holds each box kind side by side, and both Qmt boxes carry the same TIFF under
    // different numbers.
    const mk::Bytes payload = mk::Concat({
        mk::Qzcv("cover"),
        mk::Qxtp(1, {{1, 2, 3}, {4, 5, 6}}),
        mk::Qtbo({{1, 2, 3}}),
        mk::Qzop({mk::Qzfb("a", "b", "c"), mk::Qzmi(1), mk::Qzok(2), mk::Qzlg(3, 4), mk::Qzrf(5), mk::Qzlc(6, 7),
                  mk::Qzcm("model", "v", "serial", 8, 9), mk::Qzid(id)}),
        mk::Thmb(160, 120, jpeg),
        mk::Qzth({mk::Qzda(jpeg)}),
        mk::Qmt(1, tiff),
        mk::Qmt(2, tiff),
    });
    put("maker_" + order, payload);
    put("maker_uuid_" + order, mk::MakerUuidBox(payload));
  }

  mk::Qmp1 q;
  q.byte33 = 0x20;
  q.planes = {{1, 2, 3}, {4, 5, 6}};
  q.byte40 = 0x80;
  mk::MainExtension e;
  e.flags4 = 0xC0;
  e.flags7 = 0x01;
  e.userData = {1, 2, 3};
  // The extension is stored as finished bytes, so e must be complete here; later changes to it
  // would not reach q.
  q.extension = e.Write();
  mk::Iad1 a;
  a.image = {{{0, 0, 8, 8}}};
  a.ob = {{{1, 1, 2, 2}}};
  a.available = {{{0, 0, 4, 4}}};
  mk::Qraw r;
  // The boxes nest: the IAD1 bytes sit in QDI1, which sits in QRAW. Each level is also written
  // alone below.
  r.children = {q.Write(), mk::Qdi1(a.Write())};
  put("qmp1", q.Write());
  put("qdi1", mk::Qdi1(a.Write()));
  put("iad1", a.Write());
  put("qraw", r.Write());
  std::printf("%d seeds\n", written);
  return 0;
}
