// The metadata front end's stereo lens calibration on arbitrary files: the
// first byte picks the file's kind (a JPEG still, an MP4 or a raw movie),
// the rest is the file. The parser's image size and colour space, the lens
// block check and both lens reads run over it, and the bytes themselves go
// through the block decoder. Built with HLX_MXKFRONT_WRITE_SEEDS it writes
// seeds instead: the fixture builders' stills, lens blocks and maker movies
// (the corpus keeps those that add coverage).
#ifdef HLX_MXKFRONT_WRITE_SEEDS

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/jpeg/JpegBuilder.h"
#include "tests/support/jpeg/MakerMovie.h"

namespace {

void Seed(const std::filesystem::path& path, char kind, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << kind;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  namespace tj = hlx::testjpeg;
  fs::create_directories(argv[1]);
  const fs::path folder(argv[1]);
  tj::CameraStillOptions still;
  still.width = 32;
  still.height = 16;
  still.thumbnailWidth = 16;
  still.thumbnailHeight = 8;
  Seed(folder / "still", 0, tj::BuildCameraStill(still));
  still.bigEndian = true;
  still.lens.total = 7;  // a block that fails the checks
  Seed(folder / "still_big_endian", 0, tj::BuildCameraStill(still));
  still.bigEndian = false;
  still.lensBlock = false;
  still.thumbnail = false;
  Seed(folder / "still_without_lens", 0, tj::BuildCameraStill(still));
  // Every fixture camera: the lens reads branch on the model and the lens.
  for (std::size_t camera = 1; camera < tj::FixtureCameraCount(); ++camera) {
    tj::CameraStillOptions o = still;
    o.camera = camera;
    o.lensBlock = true;
    o.thumbnail = false;
    Seed(folder / ("still_camera_" + std::to_string(camera)), 0, tj::BuildCameraStill(o));
  }
  tj::CameraStillOptions shortNumbers = still;
  shortNumbers.lensBlock = true;
  shortNumbers.lensNumbers = {0, 0, 7680000};  // no roll or psi
  Seed(folder / "still_short_lens_numbers", 0, tj::BuildCameraStill(shortNumbers));
  // The lens block alone, as the block decoder and its checks take it: one
  // that passes, and one for each way of failing them.
  Seed(folder / "block", 0, tj::StereoLensBlock{}.Bytes());
  tj::StereoLensBlock wrapped;
  wrapped.part1 = 0xFFFFFF00u;
  wrapped.part2 = 0x164u;
  wrapped.part3 = 0x1FCu;
  wrapped.total = 600;  // the parts wrap around to the total in 32 bits
  Seed(folder / "block_parts_wrap", 0, wrapped.Bytes());
  tj::StereoLensBlock farCentre;
  farCentre.leftX0 = 2000000;
  Seed(folder / "block_centre_out_of_range", 0, farCentre.Bytes());
  tj::StereoLensBlock rolled;
  rolled.rightLambda = -6000;
  Seed(folder / "block_angle_out_of_range", 0, rolled.Bytes());
  for (bool raw : {false, true}) {
    tj::MakerMovieOptions o;
    o.raw = raw;
    tj::CameraStillOptions movieStill;
    movieStill.width = 32;
    movieStill.height = 16;
    movieStill.thumbnail = false;
    if (raw)
      o.qmt[2] = tj::CameraExif(movieStill).Tiff();
    else
      o.qzdaJpeg = tj::BuildCameraStill(movieStill);
    Seed(folder / (raw ? "movie_raw" : "movie_mp4"), raw ? 2 : 1, tj::BuildMakerMovie(o));
  }
  return 0;
}

#else

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "libs/mxkfront/LensMetadataRecord.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/mxkfront/StereoLensBlock.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/SetUp.h"

// Answers land here so that no read is optimised away.
std::uint64_t g_mxkfrontFuzzSink = 0;

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = hlx_fuzz::MakeScratchFolder("mxkfront_lens_fuzz");
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  hlx_fuzz::Require(PNXMXKManagerDLL::InitializeMXK(hlx_fuzz::OutsideLibrary("ipTovinMXK").u16string().c_str()),
                    "the metadata core does not load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const char* const kNames[] = {"still.JPG", "clip.MP4", "clip.KRX"};
  const fs::path path = Folder() / kNames[data[0] % 3];
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  const bool written = std::fwrite(data + 1, 1, size - 1, f) == size - 1;
  std::fclose(f);
  if (!written) return 0;
  const std::u16string wide = path.u16string();

  std::unique_ptr<PNXMXKParser> parser(PNXMXKManagerDLL::CreateParser(wide.c_str()));
  if (parser) {
    std::uint32_t width = 0, height = 0;
    std::uint16_t colorspace = 0;
    g_mxkfrontFuzzSink += PNXMXKManagerDLL::GetMainImageSize(parser.get(), width, height) ? width + height : 0;
    g_mxkfrontFuzzSink += PNXMXKManagerDLL::GetColorspaceEx(parser.get(), colorspace) ? colorspace : 0;
    g_mxkfrontFuzzSink += PNXMXKManagerDLL::HasGorvinLensMetadata(parser.get()) ? 1 : 0;
  }
  for (bool check : {true, false}) {
    LensMetadataRecord record{};
    g_mxkfrontFuzzSink += PNXMXKManagerDLL::LoadGorvinLensMetadata(wide.c_str(), check, &record) ? 1 : 0;
    g_mxkfrontFuzzSink += record.PIX_input_width;
  }

  hlx::mxkfront::StereoLensBlock block;
  if (hlx::mxkfront::DecodeStereoLensBlock(data + 1, size - 1, block)) {
    LensMetadataRecord record{};
    if (hlx::mxkfront::StereoLensBlockPassesChecks(block)) hlx::mxkfront::FillFromStereoLensBlock(block, record);
    g_mxkfrontFuzzSink += record.left_img_c_center_X != 0.0 ? 1 : 0;
  }
  return 0;
}

#endif
