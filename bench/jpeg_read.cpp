// A 6000 x 4000 Adobe RGB still read into RGB24: decoding alone, and
// decoding with matching to sRGB.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace fs = std::filesystem;
namespace tj = hlx::testjpeg;

namespace {

constexpr std::uint32_t kWidth = 6000, kHeight = 4000;

// The still, written once per run and removed at exit.
class Still {
public:
    Still() {
        const std::u16string bin = fs::path(HLX_BIN_DIR).u16string();
        ready_ = PNXMXKManagerDLL::InitializeMXK((bin + u"/libipTovinMXK.so").c_str()) &&
                 PNXJPEGDLL::InitializeJPEGLib((bin + u"/libKlr32P.so").c_str(), (bin + u"/sRGB Profile.icc").c_str(),
                                               (bin + u"/AdobeRGB.icc").c_str());
        tj::CameraStillOptions o;
        o.width = kWidth;
        o.height = kHeight;
        o.colorSpace = 0xFFFF;
        o.interopIndex = "R03";
        path_ = fs::temp_directory_path() / ("jpeg_read_bench_" + std::to_string(::getpid()) + ".jpg");
        ready_ = ready_ && tj::WriteFile(path_.string(), tj::BuildCameraStill(o));
    }
    ~Still() { fs::remove(path_); }
    bool ready() const { return ready_; }
    std::u16string path() const { return path_.u16string(); }

private:
    fs::path path_;
    bool ready_ = false;
};

const Still& TheStill() {
    static const Still still;
    return still;
}

void ReadStill(benchmark::State& state, bool toSRGB) {
    const Still& still = TheStill();
    if (!still.ready()) {
        state.SkipWithError("the still or the libraries could not be prepared");
        return;
    }
    const std::u16string path = still.path();
    for (auto _ : state) {
        std::uint32_t width = 0, height = 0;
        EColorspaceEx space{};
        PNXSimpleBinaryData pixels;
        if (!PNXJPEGDLL::GetJPEGMainImageRGB24(path.c_str(), toSRGB, width, height, space, pixels) ||
            width != kWidth || (toSRGB && space != eColorspaceEx_sRGB)) {
            state.SkipWithError("the read failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

void BM_ReadAdobeRGBStill(benchmark::State& state) { ReadStill(state, false); }
void BM_ReadAdobeRGBStillMatchedToSRGB(benchmark::State& state) { ReadStill(state, true); }

BENCHMARK(BM_ReadAdobeRGBStill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAdobeRGBStillMatchedToSRGB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
