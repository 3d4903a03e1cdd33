#pragma once
// The parallel loop runner: runs a body once for every index of a half-open
// range, serially or on an OpenMP team with a static, dynamic (chunk 1) or
// guided (minimum chunk 1) schedule. Bodies write only the output of their
// own index and must not throw.
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace paral {

enum Schedule : int32_t {
  kSerial = 0,
  kStatic = 1,
  kDynamic = 2,
  kGuided = 3,
};

struct ParallelPolicy {
  int32_t mode = kSerial;  // any other non-zero value acts as static
  int32_t threadCount = 1;
};

// The thread setting turned into a count: 0 the processors, negative the
// OpenMP maximum, positive itself; never more than the hardware threads and
// never below 1. Computed afresh at every call.
int effectiveThreadCount();

// The settings a loop of the library runs with: serial when one thread is
// in effect, else the schedule given with effectiveThreadCount() threads.
ParallelPolicy policyFor(Schedule schedule);

using RawBody = void (*)(void* context, int index, int thread);
void parallelForRaw(const ParallelPolicy& policy, int begin, int end, void* context, RawBody body);

// body(index) or body(index, thread); thread is 0 when the loop runs
// serially.
template <typename Body>
void parallelFor(const ParallelPolicy& policy, int begin, int end, Body&& body) {
  using B = std::remove_reference_t<Body>;
  parallelForRaw(policy, begin, end, const_cast<void*>(static_cast<const void*>(&body)),
                 [](void* context, int index, int thread) {
                   B& b = *static_cast<B*>(context);
                   if constexpr (std::is_invocable_v<B&, int, int>) {
                     b(index, thread);
                   } else {
                     b(index);
                   }
                 });
}

// Sets bytes to zero in parallel slices (static schedule), so that a fresh
// image's pages are first touched by the threads that will use them.
void fillZero(void* data, size_t bytes);

// The form with a loop context: body(context, index).
template <typename Context>
void parallelFor(const ParallelPolicy& policy, int begin, int end, Context* context, void (*body)(Context*, int)) {
  parallelFor(policy, begin, end, [context, body](int index) { body(context, index); });
}

}  // namespace paral
