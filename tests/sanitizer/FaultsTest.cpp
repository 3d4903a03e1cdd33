// Each case makes one fault its sanitizer must report; none of them passes
// in a sound build, and none belongs to the product.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

namespace {

// Read through a volatile so that no optimiser drops the access.
volatile int g_sink = 0;

struct Shape {
  virtual ~Shape() = default;
  virtual int Corners() const { return 0; }
};

struct Other {
  virtual ~Other() = default;
  virtual int Sides() const { return 1; }
};

struct Square : Shape {
  int Corners() const override { return 4; }
};

TEST(Faults, HeapReadPastTheEnd) {
  int* values = new int[4]{1, 2, 3, 4};
  volatile int index = 4;
  g_sink = values[index];
  delete[] values;
}

TEST(Faults, ReadAfterFree) {
  int* value = new int(7);
  delete value;
  g_sink = *value;
}

TEST(Faults, LostBlock) {
  // The only pointer to the block is overwritten: nothing reaches it at exit.
  void* volatile block = std::malloc(4096);
  block = nullptr;
  static_cast<void>(block);
}

TEST(Faults, SignedOverflow) {
  volatile int big = std::numeric_limits<int>::max();
  g_sink = big + 1;
}

TEST(Faults, CallThroughTheWrongType) {
  Other other;
  Shape* shape = reinterpret_cast<Shape*>(&other);
  g_sink = shape->Corners();
}

}  // namespace
