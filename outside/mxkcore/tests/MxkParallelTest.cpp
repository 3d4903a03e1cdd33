// The core's whole-frame helpers: parts cover a range once each, failures
// reach the caller, copies and page warming keep every byte; and the codec
// paths that use them (large reads and writes of memory streams, a kept
// block used again, decoding into a warmed block, banded resizing) give
// what one thread gives.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "outside/mxkcore/MxkObjects.h"
#include "outside/mxkcore/MxkParallel.h"
#include "tests/support/jpeg/JpegBuilder.h"

using namespace hlx::mxk;
namespace tj = hlx::testjpeg;

namespace {

std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v)
        b = std::uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return v;
}

TEST(MxkParallel, PartsCoverTheRangeOnceEach) {
    struct Case {
        std::size_t count;
        unsigned parts;
    };
    for (const Case c : {Case{1, 8}, Case{3, 8}, Case{7, 3}, Case{100, 1}, Case{1000, 8}, Case{5, 0}}) {
        std::vector<std::atomic<int>> hits(c.count);
        std::mutex m;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;
        RunParts(c.count, c.parts, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                hits[i]++;
            std::lock_guard<std::mutex> lock(m);
            ranges.emplace_back(begin, end);
        });
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(hits[i].load(), 1) << c.count << "/" << c.parts << " at " << i;
        EXPECT_LE(ranges.size(), std::max(1u, c.parts));
        for (auto [begin, end] : ranges)
            EXPECT_LT(begin, end) << "an empty part was run";
    }
    bool ran = false;
    RunParts(0, 4, [&](std::size_t, std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(MxkParallel, AFailingPartReachesTheCallerAfterAllEnded) {
    std::atomic<int> finished{0};
    EXPECT_THROW(RunParts(8, 8,
                          [&](std::size_t begin, std::size_t) {
                              if (begin == 5)
                                  throw std::runtime_error("part failed");
                              finished++;
                          }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 7);
}

// Sizes on both sides of the threshold, odd lengths and offsets.
TEST(MxkParallel, CopiesAndWarmedBlocksKeepEveryByte) {
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(4093), kParallelBytesFrom - 1,
                          kParallelBytesFrom + 4097}) {
        const auto src = Noise(n + 3, std::uint32_t(n));
        std::vector<std::uint8_t> dst(n + 6, 0xEE);
        CopyBytes(dst.data() + 3, src.data() + 3, n);
        EXPECT_TRUE(std::equal(src.begin() + 3, src.end(), dst.begin() + 3)) << n;
        EXPECT_EQ(dst[2], 0xEE);
        EXPECT_EQ(dst[n + 3], 0xEE);
    }
    // Warming a block already written changes none of it; warming a fresh
    // one leaves it zero.
    auto written = Noise(kParallelBytesFrom * 2 + 12345, 9);
    const auto copy = written;
    PageWarmer(written.data() + 7, written.size() - 7).Wait();
    EXPECT_TRUE(written == copy);
    const std::size_t freshBytes = kParallelBytesFrom * 2;
    void* fresh = ::mmap(nullptr, freshBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(fresh, MAP_FAILED);
    PageWarmer(fresh, freshBytes).Wait();
    // Every page of it is present once the warmer has ended.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(freshBytes / page);
    ASSERT_EQ(::mincore(fresh, freshBytes, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) == 0; }), 0);
    const auto* f = static_cast<const std::uint8_t*>(fresh);
    EXPECT_TRUE(std::all_of(f, f + freshBytes, [](std::uint8_t b) { return b == 0; }));
    ::munmap(fresh, freshBytes);
}

// A warmer stopped at once (the writer gave up) leaves most of a large
// block untouched.
TEST(MxkParallel, AStoppedWarmerLeavesTheRestOfTheBlockUntouched) {
    const std::size_t bytes = std::size_t(512) << 20;
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(block, MAP_FAILED);
    {
        PageWarmer warmer(block, bytes);
        warmer.Stop();
    }
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(bytes / page);
    ASSERT_EQ(::mincore(block, bytes, resident.data()), 0);
    const auto present = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
    EXPECT_LT(std::size_t(present), resident.size() / 2);
    ::munmap(block, bytes);
}

class LargeFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateCoreObject(&kMXKCoreClassId, &kMXKFactoryIid, reinterpret_cast<void**>(factory_.out())),
                  kMXKOk);
        ASSERT_EQ(factory_->CreateImageCodec(codec_.out()), kMXKOk);
    }
    Ref<MXKStream> Memory() {
        Ref<MXKStream> s;
        EXPECT_EQ(factory_->CreateInstance(kMXKMemoryStreamClassId, reinterpret_cast<void**>(s.out())), kMXKOk);
        return s;
    }
    Ref<MXKFactory> factory_;
    Ref<MXKImageCodec> codec_;
};

// One read and one write of more than the threshold, at an odd position.
TEST_F(LargeFrames, MemoryStreamsMoveLargeBlocksWhole) {
    const auto bytes = Noise(kParallelBytesFrom + 777, 3);
    auto s = Memory();
    const std::uint8_t head[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(WriteAll(s.get(), head, 5), kMXKOk);
    std::uint32_t written = 0;
    ASSERT_EQ(s->Write(bytes.data(), std::uint32_t(bytes.size()), &written), kMXKOk);
    EXPECT_EQ(written, bytes.size());
    ASSERT_EQ(s->Seek(5), kMXKOk);
    std::vector<std::uint8_t> back(bytes.size() + 10, 0xEE);
    std::uint32_t read = 0;
    EXPECT_EQ(s->Read(back.data(), std::uint32_t(back.size()), &read), kMXKErrShortRead);
    ASSERT_EQ(read, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin()));
    EXPECT_EQ(back[bytes.size()], 0xEE);
}

// A freed whole-frame block is used again by the next large stream: what
// that stream shows must be only what it was given, zeros where it was
// extended or skipped, never the earlier stream's bytes.
TEST_F(LargeFrames, AReusedBlockShowsNoEarlierBytes) {
    constexpr std::size_t kBytes = std::size_t(24) << 20;
    {
        const auto old = Noise(kBytes, 21);
        auto first = Memory();
        ASSERT_EQ(WriteAll(first.get(), old.data(), old.size()), kMXKOk);
    }
    auto extended = Memory();
    ASSERT_EQ(extended->SetSize(kBytes), kMXKOk);
    std::vector<std::uint8_t> got;
    ASSERT_EQ(ReadWholeStream(extended.get(), got), kMXKOk);
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](std::uint8_t b) { return b == 0; }));
    extended.reset();
    {
        const auto old = Noise(kBytes, 22);
        auto again = Memory();
        ASSERT_EQ(WriteAll(again.get(), old.data(), old.size()), kMXKOk);
    }
    auto skipped = Memory();
    ASSERT_EQ(skipped->Seek(kBytes - 1), kMXKOk);
    const std::uint8_t last = 7;
    ASSERT_EQ(WriteAll(skipped.get(), &last, 1), kMXKOk);
    ASSERT_EQ(ReadWholeStream(skipped.get(), got), kMXKOk);
    ASSERT_EQ(got.size(), kBytes);
    EXPECT_EQ(got.back(), 7);
    EXPECT_TRUE(std::all_of(got.begin(), got.end() - 1, [](std::uint8_t b) { return b == 0; }));
}

// A frame past the threshold decodes into a warmed block to exactly the
// pixels of a plain decode of the same file.
TEST_F(LargeFrames, DecodeIntoAWarmedBlockGivesThePlainDecode) {
    constexpr int kW = 2400, kH = 1600;
    const auto jpeg = tj::EncodePatternJpeg(kW, kH);
    std::vector<std::uint8_t> expected(std::size_t(kW) * kH * 3);
    tjhandle h = tjInitDecompress();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(tjDecompress2(h, jpeg.data(), static_cast<unsigned long>(jpeg.size()), expected.data(), kW, 0, kH,
                            TJPF_RGB, 0),
              0);
    tjDestroy(h);
    auto src = Memory();
    ASSERT_EQ(WriteAll(src.get(), jpeg.data(), jpeg.size()), kMXKOk);
    auto dst = Memory();
    MXKSize size{};
    ASSERT_EQ(codec_->Decode(src.get(), dst.get(), &size, nullptr, 0, 0), kMXKOk);
    ASSERT_EQ(size.width, std::uint32_t(kW));
    std::vector<std::uint8_t> got;
    ASSERT_EQ(ReadWholeStream(dst.get(), got), kMXKOk);
    EXPECT_TRUE(got == expected);
}

// Resizing a source past the threshold runs in bands, also with fewer
// destination rows than bands: it must give the single-band result, which
// is the rounded block mean.
TEST_F(LargeFrames, BandedResizeGivesTheBlockMeans) {
    for (auto [from, to] : {std::pair<MXKSize, MXKSize>{{1800, 1700}, {160, 151}}, {{3100, 1000}, {57, 3}}}) {
        const auto pixels = Noise(std::size_t(from.width) * from.height * 3, from.width);
        auto src = Memory();
        ASSERT_EQ(WriteAll(src.get(), pixels.data(), pixels.size()), kMXKOk);
        auto dst = Memory();
        ASSERT_EQ(codec_->Resize(src.get(), from, kMXKPixelFormatRGB24, to, kMXKResizeAreaAverage, dst.get()), kMXKOk);
        std::vector<std::uint8_t> got;
        ASSERT_EQ(ReadWholeStream(dst.get(), got), kMXKOk);
        ASSERT_EQ(got.size(), std::size_t(to.width) * to.height * 3);
        for (std::uint64_t y = 0; y < to.height; ++y) {
            const std::uint64_t y0 = y * from.height / to.height;
            const std::uint64_t y1 = std::max(y0 + 1, (y + 1) * from.height / to.height);
            for (std::uint64_t x = 0; x < to.width; ++x) {
                const std::uint64_t x0 = x * from.width / to.width;
                const std::uint64_t x1 = std::max(x0 + 1, (x + 1) * from.width / to.width);
                std::uint64_t sum[3] = {};
                for (std::uint64_t yy = y0; yy < y1; ++yy)
                    for (std::uint64_t xx = x0; xx < x1; ++xx)
                        for (int c = 0; c < 3; ++c)
                            sum[c] += pixels[(yy * from.width + xx) * 3 + c];
                const std::uint64_t n = (y1 - y0) * (x1 - x0);
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(got[(y * to.width + x) * 3 + c], (sum[c] + n / 2) / n) << x << "," << y << " " << c;
            }
        }
    }
}

}  // namespace
