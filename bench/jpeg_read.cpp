// A 6000 x 4000 Adobe RGB still read into RGB24 (decoding alone, and
// decoding with matching to sRGB) and saved from RGB24, each beside its
// peer timed in the same run: libjpeg-turbo's tjDecompress2 of the same file
// into RGB (into a buffer kept for the run) and tjCompress2 of
// the same pixels at the same quality and subsampling. The counters give
// each figure as a multiple of its peer ("x_turbo") and the matched read as
// a multiple of the plain read ("x_plain").
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace fs = std::filesystem;
namespace tj = hlx::testjpeg;

namespace {

constexpr std::uint32_t kWidth = 6000, kHeight = 4000;
constexpr std::uint32_t kSaveLevel = 9;  // quality 90
constexpr int kSaveQuality = 90;

// The still, written once per run and removed at exit, and its pixels.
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
        const std::string stem = "jpeg_read_bench_" + std::to_string(::getpid());
        path_ = fs::temp_directory_path() / (stem + ".jpg");
        savePath_ = fs::temp_directory_path() / (stem + "_saved.jpg");
        bytes_ = tj::BuildCameraStill(o);
        ready_ = ready_ && tj::WriteFile(path_.string(), bytes_);
        std::uint32_t w = 0, h = 0;
        EColorspaceEx space{};
        ready_ = ready_ && PNXJPEGDLL::GetJPEGMainImageRGB24(path_.u16string().c_str(), false, w, h, space, pixels_);
    }
    ~Still() {
        fs::remove(path_);
        fs::remove(savePath_);
    }
    bool ready() const { return ready_; }
    std::u16string path() const { return path_.u16string(); }
    std::u16string savePath() const { return savePath_.u16string(); }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const PNXSimpleBinaryData& pixels() const { return pixels_; }

private:
    fs::path path_, savePath_;
    std::vector<std::uint8_t> bytes_;
    PNXSimpleBinaryData pixels_;
    bool ready_ = false;
};

const Still& TheStill() {
    static const Still still;
    return still;
}

template <typename F>
double FastestSeconds(int times, F&& f) {
    double best = 1e9;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!f())
            return 0.0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// The peer's decode goes into one buffer kept for the run, so that it pays
// for decoding only (no page faults): the strictest yardstick.
bool TurboDecode(const Still& still) {
    static std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
    tjhandle h = tjInitDecompress();
    if (!h)
        return false;
    const bool ok = tjDecompress2(h, still.bytes().data(), static_cast<unsigned long>(still.bytes().size()), rgb.data(),
                                  int(kWidth), 0, int(kHeight), TJPF_RGB, 0) == 0;
    benchmark::DoNotOptimize(rgb.data());
    tjDestroy(h);
    return ok;
}

bool TurboEncode(const Still& still) {
    tjhandle h = tjInitCompress();
    if (!h)
        return false;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const bool ok = tjCompress2(h, still.pixels().data, int(kWidth), 0, int(kHeight), TJPF_RGB, &out, &size,
                                TJSAMP_420, kSaveQuality, 0) == 0;
    benchmark::DoNotOptimize(out);
    tjFree(out);
    tjDestroy(h);
    return ok;
}

bool Read(const Still& still, bool toSRGB) {
    std::uint32_t width = 0, height = 0;
    EColorspaceEx space{};
    PNXSimpleBinaryData pixels;
    const bool ok = PNXJPEGDLL::GetJPEGMainImageRGB24(still.path().c_str(), toSRGB, width, height, space, pixels) &&
                    width == kWidth && (!toSRGB || space == eColorspaceEx_sRGB);
    benchmark::DoNotOptimize(pixels.data);
    return ok;
}

void ReadStill(benchmark::State& state, bool toSRGB) {
    const Still& still = TheStill();
    if (!still.ready()) {
        state.SkipWithError("the still or the libraries could not be prepared");
        return;
    }
    const double peer = FastestSeconds(3, [&] { return TurboDecode(still); });
    const double plain = toSRGB ? FastestSeconds(3, [&] { return Read(still, false); }) : 0.0;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Read(still, toSRGB)) {
            state.SkipWithError("the read failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double mean = total / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    if (peer > 0.0)
        state.counters["x_turbo"] = mean / peer;
    if (plain > 0.0)
        state.counters["x_plain"] = mean / plain;
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

void BM_ReadAdobeRGBStill(benchmark::State& state) { ReadStill(state, false); }
void BM_ReadAdobeRGBStillMatchedToSRGB(benchmark::State& state) { ReadStill(state, true); }

void BM_TurboDecompress(benchmark::State& state) {
    const Still& still = TheStill();
    for (auto _ : state) {
        if (!still.ready() || !TurboDecode(still)) {
            state.SkipWithError("the decode failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

void BM_SaveStill(benchmark::State& state) {
    const Still& still = TheStill();
    if (!still.ready()) {
        state.SkipWithError("the still or the libraries could not be prepared");
        return;
    }
    const double peer = FastestSeconds(3, [&] { return TurboEncode(still); });
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!PNXJPEGDLL::SaveJPEGImageRGB24(still.savePath().c_str(), kWidth, kHeight, eColorspaceEx_AdobeRGB,
                                            still.pixels(), kSaveLevel, "bench", nullptr)) {
            state.SkipWithError("the save failed");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (peer > 0.0)
        state.counters["x_turbo"] = total / double(std::max<benchmark::IterationCount>(state.iterations(), 1)) / peer;
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

void BM_TurboCompress(benchmark::State& state) {
    const Still& still = TheStill();
    for (auto _ : state) {
        if (!still.ready() || !TurboEncode(still)) {
            state.SkipWithError("the encode failed");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

BENCHMARK(BM_ReadAdobeRGBStill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAdobeRGBStillMatchedToSRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurboDecompress)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SaveStill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TurboCompress)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
