// Built into the graph tests under ThreadSanitizer only. The decoder
// stand-in decodes with libavcodec's frame threads, which hand pictures and
// their buffers on through atomics of the uninstrumented FFmpeg libraries:
// the sanitizer sees the buffers made on one of those threads and freed on
// another, but not what orders the two, and reports a race inside FFmpeg's
// allocator. Races whose stacks reach into those libraries are not ours to
// judge; every other race, and every lock-order inversion (the libraries'
// mutexes included: their lock calls are still seen), is still reported.
// The sanitizer's runtime, a shared library, looks the list up among the
// program's exported symbols: hence the visibility.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "race:libavcodec.so\n"
         "race:libavutil.so\n";
}
