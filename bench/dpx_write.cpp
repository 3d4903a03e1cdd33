// Writing one DPX frame file through the exported exporter, 16 and 10 bits,
// into /dev/shm, beside a memcpy of the same RGB48 pixel bytes into a warm
// buffer. Run with HLX_DPX_BENCH_FULL=1 for the 7680 x 3840 frames.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/dpx/HLXDPXExporter.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/boxes/MovieFixture.h"
#include "tests/support/jpeg/MakerMovie.h"

namespace {

namespace fs = std::filesystem;

// A folder in /dev/shm for the clip and the frames, removed at exit.
struct ShmFolder {
  std::string path;
  ShmFolder() {
    std::string pattern = "/dev/shm/hlx-dpx-bench-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~ShmFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

ShmFolder& Folder() {
  static ShmFolder folder;
  return folder;
}

// A 100-frame clip for the exporter's check of the frame range.
std::u16string SourceClip() {
  static const std::u16string clip = [] {
    PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
    hlx::testsupport::MovieSpec movie;
    hlx::testsupport::TrackPlan video;
    video.timeScale = 30000;
    video.sampleEntries = {hlx::testsupport::VisualSampleEntry("avc1", 64, 64)};
    video.constantSize = 16;
    video.constantCount = 100;
    video.timeToSample = {{100, 1001}};
    movie.tracks = {video};
    // The maker's metadata box, by which the information manager takes the clip.
    static constexpr uint8_t kMakerUuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                               0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};
    hlx::testjpeg::MakerMovieOptions options;
    options.qzdaJpeg = hlx::testjpeg::BuildCameraStill();
    hlx::testsupport::BoxWriter box;
    hlx::testsupport::WriteUuid(box, kMakerUuid, hlx::testjpeg::MakerBoxPayload(options));
    movie.moovExtra = box.Take();
    const std::string path = Folder().path + "/clip.mp4";
    hlx::testsupport::WriteFile(path, hlx::testsupport::BuildMovie(movie));
    return fs::path(path).u16string();
  }();
  return clip;
}

std::vector<uint8_t> Noise(size_t size) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = 12345;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return bytes;
}

std::vector<uint8_t> Pixels(int64_t width, int64_t height) { return Noise(static_cast<size_t>(width * height * 6)); }

void BM_WriteDpx(benchmark::State& state) {
  const int64_t width = state.range(0);
  const int64_t height = width / 2;
  const int bits = static_cast<int>(state.range(1));
  std::unique_ptr<HLXDPXExporter> exporter(HLXDPXExporter::CreateExporter());
  HLXDPXExporter::Param p;
  p.nWidth = static_cast<int32_t>(width);
  p.nHeight = static_cast<int32_t>(height);
  p.nRate = 30000;
  p.nScale = 1001;
  p.nBitDepth = bits;
  std::strcpy(p.szCreator, "Halvista");
  p.InitOriginalMP4Filename(SourceClip().c_str());
  if (!exporter->Open(p)) {
    state.SkipWithError("Open failed");
    return;
  }
  const std::vector<uint8_t> pixels = Pixels(width, height);
  const std::u16string out = fs::path(Folder().path + "/frame.DPX").u16string();
  // The first frame of an export faults its buffers in once; the loop
  // measures the frames after it.
  if (!exporter->WriteMP4FrameBuffer(pixels.data(), pixels.size(), nullptr, 0, 0, 1, out.c_str())) {
    state.SkipWithError("write failed");
    return;
  }
  uint32_t frame = 1;
  for (auto _ : state) {
    if (!exporter->WriteMP4FrameBuffer(pixels.data(), pixels.size(), nullptr, 0, frame % 100, frame % 100 + 1,
                                       out.c_str())) {
      state.SkipWithError("write failed");
      break;
    }
    ++frame;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}

void BM_Memcpy(benchmark::State& state) {
  const int64_t width = state.range(0);
  const std::vector<uint8_t> pixels = Pixels(width, width / 2);
  std::vector<uint8_t> target(pixels.size(), 1);
  for (auto _ : state) {
    std::memcpy(target.data(), pixels.data(), pixels.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(pixels.size()));
}

// The floor under any frame writer here: the file's bytes (headers and 16-
// or 10-bit rows) written from a warm buffer over the same /dev/shm file.
void BM_WriteFileOnly(benchmark::State& state) {
  const int64_t width = state.range(0);
  const int64_t height = width / 2;
  const int64_t rowBytes = state.range(1) == 16 ? width * 6 : width * 4;
  const std::vector<uint8_t> bytes = Noise(static_cast<size_t>(8192 + rowBytes * height));
  const std::string out = Folder().path + "/plain.bin";
  for (auto _ : state) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    size_t done = 0;
    while (fd >= 0 && done < bytes.size()) {
      const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (fd < 0 || done != bytes.size() || ::ftruncate(fd, static_cast<off_t>(done)) != 0) {
      state.SkipWithError("write failed");
      if (fd >= 0) ::close(fd);
      break;
    }
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * width * height * 6);
}

bool Full() {
  const char* full = std::getenv("HLX_DPX_BENCH_FULL");
  return full != nullptr && full[0] == '1';
}

void WriteSizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  for (int bits : {16, 10}) {
    b->Args({3840, bits});
    if (Full()) b->Args({7680, bits});
  }
}

void CopySizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  b->Arg(3840);
  if (Full()) b->Arg(7680);
}

BENCHMARK(BM_WriteDpx)->Apply(WriteSizes);
BENCHMARK(BM_Memcpy)->Apply(CopySizes);
BENCHMARK(BM_WriteFileOnly)->Apply(WriteSizes);

}  // namespace
