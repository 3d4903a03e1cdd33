// The JPEG still library and the clip list's thumbnail files on arbitrary
// bytes: the bytes as a still (main image and embedded thumbnail, as they
// are and matched to sRGB), then as a clip's ".THM" file loaded by the
// thumbnail utility, and the clip's embedded thumbnail extracted over it. Built with HLX_JPEG_WRITE_SEEDS it writes the seed corpus instead:
// the fixture builder's stills, with and without thumbnail and profile.
#ifdef HLX_JPEG_WRITE_SEEDS

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/jpeg/JpegBuilder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  namespace tj = hlx::testjpeg;
  fs::create_directories(argv[1]);
  const fs::path folder(argv[1]);
  tj::CameraStillOptions o;
  o.width = 32;
  o.height = 16;
  o.thumbnailWidth = 16;
  o.thumbnailHeight = 8;
  bool ok = tj::WriteFile((folder / "still").string(), tj::BuildCameraStill(o));
  // An Adobe RGB still as cameras write it: the colour space "uncalibrated"
  // and the interoperability index "R03".
  o.colorSpace = 0xFFFF;
  o.interopIndex = "R03";
  ok = ok && tj::WriteFile((folder / "still_adobe").string(), tj::BuildCameraStill(o));
  o.thumbnail = false;
  o.gps = false;
  ok = ok && tj::WriteFile((folder / "still_without_thumbnail").string(), tj::BuildCameraStill(o));
  ok = ok && tj::WriteFile((folder / "plain").string(), tj::EncodePatternJpeg(24, 16));
  return ok ? 0 : 1;
}

#else

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/clips/VRClipThumbnailUtility.h"
#include "app/foundation/CUStringWin.h"
#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "fuzz/ScratchFolder.h"
#include "fuzz/SetUp.h"

// Answers land here so that no read is optimised away.
std::uint64_t g_jpegFuzzSink = 0;

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = hlx_fuzz::MakeScratchFolder("jpeg_still_fuzz");
  return folder;
}

bool WriteBytes(const fs::path& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(data, 1, size, f) == size;
  std::fclose(f);
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path bin(HLX_BIN_DIR);
  hlx_fuzz::Require(PNXMXKManagerDLL::InitializeMXK(hlx_fuzz::OutsideLibrary("ipTovinMXK").u16string().c_str()),
                    "the metadata core does not load");
  hlx_fuzz::Require(PNXJPEGDLL::InitializeJPEGLib(hlx_fuzz::OutsideLibrary("Klr32P").u16string().c_str(),
                                                  (bin / "sRGB Profile.icc").u16string().c_str(),
                                                  (bin / "AdobeRGB.icc").u16string().c_str()),
                    "the colour-management library or its profiles do not load");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path still = Folder() / "still.JPG";
  if (!WriteBytes(still, data, size)) return 0;
  const std::u16string wide = still.u16string();
  for (bool toSRGB : {false, true}) {
    std::uint32_t width = 0, height = 0;
    EColorspaceEx colorspace = eColorspaceEx_sRGB;
    PNXSimpleBinaryData pixels;
    if (PNXJPEGDLL::GetJPEGMainImageRGB24(wide.c_str(), toSRGB, width, height, colorspace, pixels))
      g_jpegFuzzSink += width + height;
    PNXSimpleBinaryData thumbnail;
    if (PNXJPEGDLL::GetThumbnailImageRGB24(wide.c_str(), toSRGB, width, height, colorspace, thumbnail))
      g_jpegFuzzSink += width + height;
  }

  // The same bytes as a clip's thumbnail file, then the clip's own
  // thumbnail extracted over it.
  static CUSharedPtr<VRClipThumbnailUtility> utility = VRClipThumbnailUtility::Create();
  if (!utility) return 0;
  const fs::path clip = Folder() / "clip.JPG";
  if (!WriteBytes(clip, data, size) || !WriteBytes(Folder() / "clip.JPG.THM", data, size)) return 0;
  if (CUFailed(utility->SetClip(CUStringWin::CreateWithText(clip.u16string())))) return 0;
  g_jpegFuzzSink += utility->LoadThumbnailFile() ? utility->GetWidth() : 0;
  g_jpegFuzzSink += utility->ExtractThumbnail() ? utility->GetHeight() : 0;
  utility->Reset();
  return 0;
}

#endif
