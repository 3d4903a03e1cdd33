// Reads with matching, saves and repeated initialisations on several threads
// at once: the first matches fill the cached entry points while another
// thread initialises again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "libs/jpeg/PNXJPEGDLL.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace fs = std::filesystem;
namespace tj = hlx::testjpeg;

// Setup runs on one thread first: both libraries are initialised and the still is written before
// any worker starts, so an ASSERT that returns early never leaves a thread running.
TEST(ConcurrentStills, ReadsSavesAndInitialisationsRunTogether) {
    const std::u16string bin = fs::path(HLX_BIN_DIR).u16string();
    const std::u16string klr = bin + u"/libKlr32P.so", srgb = bin + u"/sRGB Profile.icc", adobe = bin + u"/AdobeRGB.icc";
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK((bin + u"/libipTovinMXK.so").c_str()));
    ASSERT_TRUE(PNXJPEGDLL::InitializeJPEGLib(klr.c_str(), srgb.c_str(), adobe.c_str()));
    // The process id in the directory name keeps two runs on the same machine from sharing files.
    const fs::path dir = fs::temp_directory_path() / ("jpeg_tsan_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    tj::CameraStillOptions o;
    o.colorSpace = 0xFFFF;
    o.interopIndex = "R03";
    const std::u16string still = (dir / "adobe.jpg").u16string();
    ASSERT_TRUE(tj::WriteFile((dir / "adobe.jpg").string(), tj::BuildCameraStill(o)));

    constexpr int kThreads = 4, kRounds = 3;
    // Each thread writes only its own element, so the counters need no lock; the last one belongs
    // to the initialising thread.
    std::vector<int> failures(kThreads + 1, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it; everything else is by reference and
        // outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const std::u16string out = (dir / ("saved" + std::to_string(t) + ".jpg")).u16string();
            for (int round = 0; round < kRounds; ++round) {
                std::uint32_t w = 0, h = 0;
                EColorspaceEx space{};
                PNXSimpleBinaryData pixels;
                const bool read = t % 2 ? PNXJPEGDLL::GetThumbnailImageRGB24(still.c_str(), true, w, h, space, pixels)
                                        : PNXJPEGDLL::GetJPEGMainImageRGB24(still.c_str(), true, w, h, space, pixels);
                // The save runs only after a read that succeeded and reported sRGB, so a round
                // adds at most one failure.
                if (!read || space != eColorspaceEx_sRGB ||
                    !PNXJPEGDLL::SaveJPEGImageRGB24(out.c_str(), w, h, eColorspaceEx_AdobeRGB, pixels, 8, "Halvista",
                                                    still.c_str()))
                    ++failures[t];
            }
        });
    }
    threads.emplace_back([&] {
        for (int round = 0; round < kRounds; ++round)
            if (!PNXJPEGDLL::InitializeJPEGLib(klr.c_str(), srgb.c_str(), adobe.c_str()))
                ++failures[kThreads];
    });
    // Joining comes first: the workers still use the directory, and their counters may be read
    // only once they have ended.
    for (auto& th : threads)
        th.join();
    fs::remove_all(dir);
    EXPECT_EQ(failures, std::vector<int>(kThreads + 1, 0));
}
