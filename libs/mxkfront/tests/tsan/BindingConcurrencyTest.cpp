// The binding under concurrent first calls, and parsers on several threads
// at once (each with its own reader of the core).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/mxkfront/LensMetadataRecord.h"
#include "tests/support/jpeg/JpegBuilder.h"

namespace fs = std::filesystem;

// Eight threads race to load the same core and then each parse one shared still five times, giving
// the thread sanitizer overlapping first calls and overlapping readers. The threads share only the
// path strings and two atomic counters; parser and record are local to each pass. The counters are
// checked after the joins, so a failed load or read shows up as a low total.
TEST(BindingConcurrency, FirstCallsFromManyThreadsBindOnce) {
    const std::u16string core = fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string();
    // The process id keeps test processes running at the same time off each other's file.
    const fs::path file = fs::temp_directory_path() / ("mxk_tsan_" + std::to_string(::getpid()) + ".jpg");
    ASSERT_TRUE(hlx::testjpeg::WriteFile(file.string(), hlx::testjpeg::BuildCameraStill()));
    const std::u16string path = file.u16string();

    std::atomic<int> bound{0}, read{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            if (!PNXMXKManagerDLL::InitializeMXK(core.c_str()))
                return;
            ++bound;
            for (int i = 0; i < 5; ++i) {
                std::unique_ptr<PNXMXKParser> p(PNXMXKManagerDLL::CreateParser(path.c_str()));
                std::uint32_t w = 0, h = 0;
                LensMetadataRecord r;
                // The null test must come first, since the later terms use p.
                if (p && PNXMXKManagerDLL::GetMainImageSize(p.get(), w, h) && w == 64 &&
                    PNXMXKManagerDLL::LoadGorvinLensMetadata(path.c_str(), true, &r) && p->GetRecordCount() > 0)
                    ++read;
            }
        });
    for (auto& t : threads)
        t.join();
    // Removed only after the joins, as the threads open it by path.
    fs::remove(file);
    EXPECT_EQ(bound.load(), 8);
    // 8 threads x 5 passes.
    EXPECT_EQ(read.load(), 40);
}
