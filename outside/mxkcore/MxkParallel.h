#pragma once
// Whole-frame byte moves and row jobs of the core, spread over a few
// threads: a 24-megapixel RGB24 frame is 72 MB, and on a fresh block most of
// the time of a single-threaded copy goes into the kernel faulting and
// zeroing its pages, which several threads do side by side.
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace hlx::mxk {

// Moves below this size stay on the calling thread.
inline constexpr std::size_t kParallelBytesFrom = std::size_t(8) << 20;

// Runs job(begin, end) over the parts of [0, count), at most `parts` of
// them, the first on the calling thread; returns when all are done. When a
// thread cannot be started, the calling thread runs that part as well; an
// exception of a part is rethrown on the calling thread after all have ended.
void RunParts(std::size_t count, unsigned parts, const std::function<void(std::size_t, std::size_t)>& job);

// The number of parts for a whole-frame job: the processor count, at most 8.
unsigned FrameParts();

// memcpy, in parts from kParallelBytesFrom bytes on.
void CopyBytes(void* dst, const void* src, std::size_t n);

// Faults in the pages of [at, at + n) for writing on background threads
// while the caller goes on (a decoder filling the block from its start
// then finds them present). The contents are not touched. Wait() joins once
// every page is in; Stop() (and the destructor) ends the warming where it
// stands, so a writer that gives up early leaves the rest of the block
// untouched. A kernel without the request leaves the pages to be faulted by
// whoever writes them.
class PageWarmer {
public:
    PageWarmer(void* at, std::size_t n);
    ~PageWarmer() { Stop(); }
    PageWarmer(const PageWarmer&) = delete;
    PageWarmer& operator=(const PageWarmer&) = delete;
    void Wait();
    void Stop();

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace hlx::mxk
