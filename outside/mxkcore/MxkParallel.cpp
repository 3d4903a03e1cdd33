#include "outside/mxkcore/MxkParallel.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>

#include "platform/sysinfo/WorkerCount.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14 on
#endif

namespace hlx::mxk {

void RunParts(std::size_t count, unsigned parts, const std::function<void(std::size_t, std::size_t)>& job) {
    if (count == 0)
        return;
    parts = static_cast<unsigned>(std::clamp<std::size_t>(parts, 1, count));
    // A part that throws hands its exception to the calling thread, which
    // rethrows the first one once every part has ended.
    std::vector<std::exception_ptr> failures(parts);
    auto part = [&](unsigned i) {
        try {
            job(count * i / parts, count * (i + 1) / parts);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<unsigned> leftOver;
    for (unsigned i = 1; i < parts; ++i) {
        try {
            threads.emplace_back(part, i);
        } catch (const std::system_error&) {
            leftOver.push_back(i);
        }
    }
    part(0);
    for (unsigned i : leftOver)
        part(i);
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : failures) {
        if (e)
            std::rethrow_exception(e);
    }
}

unsigned FrameParts() { return std::clamp(hlx::sysinfo::UsableProcessorCount(), 1u, 8u); }

void CopyBytes(void* dst, const void* src, std::size_t n) {
    if (n < kParallelBytesFrom) {
        if (n)
            std::memcpy(dst, src, n);
        return;
    }
    // Four streams of copying already reach the memory's limit; more only
    // take cores from other work.
    auto* d = static_cast<std::uint8_t*>(dst);
    auto* s = static_cast<const std::uint8_t*>(src);
    RunParts(n, FrameParts(), [&](std::size_t begin, std::size_t end) {
        std::memcpy(d + begin, s + begin, end - begin);
    });
}

PageWarmer::PageWarmer(void* at, std::size_t n) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    if (n < kParallelBytesFrom || page == 0)
        return;
    // Whole pages inside the block only.
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(at) + page - 1) / page * page;
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(at) + n) / page * page;
    if (end <= begin)
        return;
    // The threads take the block's chunks in turn from its start (thread i
    // chunks i, i + parts, ...), so that together they stay ahead of a
    // writer that fills the block from the top; a chunk is a huge page.
    const std::uintptr_t chunk = std::max<std::uintptr_t>(page, std::uintptr_t(2) << 20);
    const std::uintptr_t chunks = (end - begin + chunk - 1) / chunk;
    const unsigned parts = static_cast<unsigned>(std::min<std::uintptr_t>(std::min(FrameParts(), 4u), chunks));
    for (unsigned i = 0; i < parts; ++i) {
        try {
            threads_.emplace_back([this, begin, end, chunk, chunks, parts, i] {
                for (std::uintptr_t c = i; c < chunks && !stop_.load(std::memory_order_relaxed); c += parts) {
                    const std::uintptr_t from = begin + c * chunk, to = std::min(end, from + chunk);
                    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
                }
            });
        } catch (const std::system_error&) {
            break;  // the writer faults the rest itself
        }
    }
}

void PageWarmer::Wait() {
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

void PageWarmer::Stop() {
    stop_.store(true, std::memory_order_relaxed);
    Wait();
}

}  // namespace hlx::mxk
