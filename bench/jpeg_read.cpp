// A 6000 x 4000 Adobe RGB still read into RGB24 (decoding alone, and
// decoding with matching to sRGB) and saved from RGB24, each beside its
// peer timed in the same run: libjpeg-turbo's tjDecompress2 of the same file
// into RGB (into a buffer kept for the run) and tjCompress2 of
// the same pixels at the same quality and subsampling. The counters give
// each figure as a multiple of its peer ("x_turbo") and the matched read as
// a multiple of the plain read ("x_plain"). A save also ends in a file that
// is flushed to the disk before it takes its name, which the bare encode
// does not pay for: "x_turbo_written" sets the save beside the peer's
// encode with its bytes put in place the same way (a hidden temporary
// beside, flushed, renamed, the folder flushed). Each iteration also runs the
// peer (and for the matched read the plain read) with the timer paused, and
// the ratios set our fastest iteration beside the peer's fastest, so that
// on a busy machine both sides meet the same moments of load (Time stays
// the mean of our iterations).
#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "libs/jpeg/PNXJPEGDLL.h"
#include "platform/fs/AtomicReplace.h"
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
        fs::remove(savePath_.string() + ".turbo.jpg");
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

// Runs f once and returns its seconds, or a negative value when it fails.
template <typename F>
double Seconds(F&& f) {
    const auto start = std::chrono::steady_clock::now();
    if (!f())
        return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The fastest of the times a side took.
struct Fastest {
    double seconds = 1e9;
    bool failed = false;
    void Add(double t) {
        if (t < 0.0)
            failed = true;
        else
            seconds = std::min(seconds, t);
    }
    bool Usable() const { return !failed && seconds < 1e9; }
};

// One timed run of ours, then (timer paused) one of each peer.
template <typename Ours>
bool Iterate(benchmark::State& state, Fastest& ours, Ours&& run,
             std::initializer_list<std::pair<Fastest*, std::function<bool()>>> peers) {
    ours.Add(Seconds(run));
    if (ours.failed)
        return false;
    state.PauseTiming();
    for (const auto& [fastest, peer] : peers)
        fastest->Add(Seconds(peer));
    state.ResumeTiming();
    return true;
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

// The encode alone, or with its bytes put in place as a file the way a
// save puts its file in place.
bool TurboEncode(const Still& still, bool written = false) {
    tjhandle h = tjInitCompress();
    if (!h)
        return false;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    bool ok = tjCompress2(h, still.pixels().data, int(kWidth), 0, int(kHeight), TJPF_RGB, &out, &size,
                          TJSAMP_420, kSaveQuality, 0) == 0;
    if (ok && written)
        ok = hlx::fs::ReplaceFileContents(fs::path(still.savePath()).string() + ".turbo.jpg",
                                          std::string_view(reinterpret_cast<const char*>(out), size)) ==
             hlx::fs::ReplaceResult::Done;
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
    Fastest ours, peer, plain;
    for (auto _ : state) {
        std::initializer_list<std::pair<Fastest*, std::function<bool()>>> none = {
            {&peer, [&] { return TurboDecode(still); }}};
        std::initializer_list<std::pair<Fastest*, std::function<bool()>>> both = {
            {&peer, [&] { return TurboDecode(still); }}, {&plain, [&] { return Read(still, false); }}};
        if (!Iterate(state, ours, [&] { return Read(still, toSRGB); }, toSRGB ? both : none)) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    if (peer.Usable())
        state.counters["x_turbo"] = ours.seconds / peer.seconds;
    if (toSRGB && plain.Usable())
        state.counters["x_plain"] = ours.seconds / plain.seconds;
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
    Fastest ours, peer, peerWritten;
    auto save = [&] {
        return PNXJPEGDLL::SaveJPEGImageRGB24(still.savePath().c_str(), kWidth, kHeight, eColorspaceEx_AdobeRGB,
                                              still.pixels(), kSaveLevel, "bench", nullptr);
    };
    for (auto _ : state) {
        if (!Iterate(state, ours, save,
                     {{&peer, [&] { return TurboEncode(still); }},
                      {&peerWritten, [&] { return TurboEncode(still, true); }}})) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    if (peer.Usable())
        state.counters["x_turbo"] = ours.seconds / peer.seconds;
    if (peerWritten.Usable())
        state.counters["x_turbo_written"] = ours.seconds / peerWritten.seconds;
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
