/*
 * Checks how an image matrix computes its step and block size, and when it allocates, shares,
 * keeps or gives up its pixel memory. A matrix made by create holds its pixels through a
 * reference-counted block, seen through mem(), and the tests tell reuse from reallocation by
 * comparing data() pointers, use counts and allocator calls. A matrix attached to foreign memory
 * has no block, which changes what create, release and deepCopy do with it. Empty, negative or
 * oversized shapes are expected to end in a null data().
 */
#include "libs/kpmatch/XMat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using zve::XMat_;
using zve::XMatM;

// A step of -1 leaves the step to create: 7 columns of three 8-bit channels give 21 bytes, and 10
// such rows 210. Layout 1 takes half as much again as rows x step, so 642 x 480 becomes 462240
// bytes.
TEST(ImageMatrix, CreateComputesStepAndBlockSizeFromTheLayout) {
  struct Case {
    int rows, cols, type, step;
    int wantStep;
    size_t wantBytes;
  };
  const Case cases[] = {
      {480, 641, 0x100, -1, 642, 642u * 480 * 3 / 2},  // layout 1 rounds the step up to even
      {480, 640, 0x100, -1, 640, 640u * 480 * 3 / 2},
      {10, 7, 16, -1, 21, 210},                         // three-channel 8-bit
      {10, 7, 5, -1, 28, 280},                          // float
      {10, 7, 5, 40, 40, 400},                          // a given step is kept
      {4, 3, 0x200, -1, 3, 24},                         // layout 2: twice rows x step
      {4, 3, 0x300, -1, 3, 36},
      {4, 3, 0x400, -1, 3, 48},
  };
  for (const Case& c : cases) {
    XMatM m;
    m.create(c.rows, c.cols, c.type, c.step);
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " type " << c.type);
    EXPECT_EQ(m.step(true), c.wantStep);
    // Ends the test on a missing block, because the next line dereferences it.
    ASSERT_TRUE(m.mem());
    EXPECT_EQ(m.mem()->size, c.wantBytes);
    EXPECT_NE(m.data(), nullptr);
    EXPECT_EQ(m.rows(), c.rows);
    EXPECT_EQ(m.cols(), c.cols);
    EXPECT_EQ(m.type(), c.type);
  }
}

TEST(ImageMatrix, StepInElementsDividesByThePixelSize) {
  XMatM m;
  m.create(5, 9, 16, -1);
  EXPECT_EQ(m.step(true), 27);
  EXPECT_EQ(m.step(false), 9);
}

TEST(ImageMatrix, CreateAgainWithTheSameShapeKeepsTheBlock) {
  XMatM m;
  m.create(8, 8, 5, -1);
  void* first = m.data();
  m.create(8, 8, 5, -1);
  EXPECT_EQ(m.data(), first);
  // Nine float columns make the step 36 bytes, so the new shape needs 8 x 36 = 288 bytes and the
  // old 256-byte block no longer fits.
  m.create(8, 9, 5, -1);
  EXPECT_EQ(m.cols(), 9);
  EXPECT_EQ(m.mem()->size, 8u * 36);
}

TEST(ImageMatrix, ASharedBlockIsReplacedAndTheOtherHolderKeepsItsPixels) {
  XMatM a;
  a.create(2, 4, 0, -1);
  std::memset(a.data(), 7, 8);
  XMatM b = a;
  EXPECT_EQ(b.data(), a.data());
  a.create(2, 4, 0, -1);  // same shape, but the block is shared
  EXPECT_NE(a.data(), b.data());
  EXPECT_EQ(static_cast<const uint8_t*>(b.data())[7], 7);
  // Back to one owner: create dropped a's share of the block instead of writing through it.
  EXPECT_EQ(b.mem().use_count(), 1);
}

TEST(ImageMatrix, ZeroRowsOrColumnsGiveNoData) {
  for (const auto& [rows, cols] : {std::pair{0, 10}, std::pair{10, 0}, std::pair{0, 0}}) {
    XMatM m;
    m.create(rows, cols, 5, -1);
    EXPECT_EQ(m.data(), nullptr);
    // An empty matrix still has a block object, so a non-null mem() does not mean that there are
    // pixels.
    ASSERT_TRUE(m.mem());
    EXPECT_EQ(m.mem()->size, 0u);
  }
}

TEST(ImageMatrix, SizesThatCannotBeAllocatedLeaveTheMatrixEmpty) {
  // In 32 bits the first product would wrap to a block smaller than the
  // pixels.
  struct Case {
    int rows, cols, type, step;
  };
  // In the first case the step is 0x0FFFFFF0 x 8 = 2147483520, and layout 4 needs four times rows
  // x step. Cut to 32 bits that product is just 512, an allocation that would succeed and then be
  // overrun.
  const Case cases[] = {
      {0x7FFFFFFF, 0x0FFFFFF0, 0x406, -1},  // 2^62 bytes and more
      {-5, 10, 0, -1},
      {5, -10, 0, -1},
      {2, 0x7FFFFFFF, 6, -1},  // the row alone overflows the step
      {2, 2, 0x500, -1},       // layout code outside the table
  };
  for (const Case& c : cases) {
    XMatM m;
    m.create(c.rows, c.cols, c.type, c.step);
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " type " << c.type);
    EXPECT_EQ(m.data(), nullptr);
  }
}

TEST(ImageMatrix, ACustomAllocatorPairStaysWithTheMatrix) {
  // Static, so that the lambdas below can count without a capture; the reset lets a repeated run
  // in one process start from zero.
  static int allocations = 0;
  static int frees = 0;
  allocations = frees = 0;
  XMatM m;
  m.create(2, 2, 0, -1);
  ASSERT_TRUE(m.mem());
  auto* mem = const_cast<zve::Mem*>(m.mem().get());
  mem->allocFn = [](void** block, size_t n) {
    ++allocations;
    *block = std::malloc(n);
    return 0;
  };
  // The block allocated before the swap is released through this function too, so it has to suit
  // memory from the default allocator.
  mem->freeFn = [](void* block) {
    if (block) ++frees;
    std::free(block);
    return 0;
  };
  m.create(3, 3, 0, -1);
  EXPECT_EQ(allocations, 1);
  m.create(4, 4, 0, -1);
  EXPECT_EQ(allocations, 2);
  EXPECT_EQ(frees, 2);  // the first block and the one of the first re-create
  m = XMatM();
  EXPECT_EQ(frees, 3);
}

TEST(ImageMatrix, AFailingAllocatorLeavesDataNull) {
  auto block = std::make_shared<zve::Mem>([](void* p) { std::free(p); return 0; },
                                          [](void**, size_t) { return 5; });
  EXPECT_EQ(block->allocate(100), 5);
  EXPECT_EQ(block->data, nullptr);
  EXPECT_EQ(block->size, 0u);
  // A request for 0 bytes succeeds although this allocator fails each time, so its result must not
  // decide the outcome.
  EXPECT_EQ(block->allocate(0), 0);
}

TEST(ImageMatrix, AttachViewsMemoryAndNeverFreesIt) {
  uint8_t pixels[4 * 6];
  std::memset(pixels, 3, sizeof pixels);
  {
    auto* m = new XMatM;
    m->create(2, 2, 0, -1);
    // Five columns with a step of 6 leave one padding byte per row. The view replaces the block
    // that create made, hence the null mem().
    m->attach(4, 5, 0, pixels, 6);
    EXPECT_FALSE(m->mem());
    EXPECT_EQ(m->data(), pixels);
    EXPECT_EQ(m->step(true), 6);
    m->create(4, 5, 0, 6);  // a viewing matrix always allocates
    EXPECT_NE(m->data(), pixels);
    m->attach(4, 5, 0, pixels, 6);
    tu::IImg* image = m;
    // Ends the heap object through the interface while it views a stack array; freeing that array
    // here would be an error.
    image->release();
  }
  for (uint8_t p : pixels) EXPECT_EQ(p, 3);
}

TEST(ImageMatrix, UnusedInterfaceSlotsDoNothing) {
  XMatM m;
  tu::IImg& image = m;
  EXPECT_EQ(image.reserved10(), 0);
  EXPECT_EQ(image.reserved11(), 0);
}

TEST(ImageMatrix, DeepCopyKeepsTheOffsetOfTheDataInItsBlock) {
  XMat_<uint8_t> src;
  src.create(4, 64, 0, -1);  // 256 bytes
  for (int i = 0; i < 256; ++i) static_cast<uint8_t*>(src.data())[i] = static_cast<uint8_t>(i);
  src.header().data += 128;  // a view two rows into the block
  src.header().rows = 2;
  XMat_<uint8_t> copy;
  zve::deepCopy(src, copy);
  ASSERT_TRUE(copy.mem());
  EXPECT_NE(copy.mem(), src.mem());
  EXPECT_EQ(copy.mem()->size, 256u);
  // The offset is 2 rows x 64 bytes. The whole 256-byte block is copied, including the bytes
  // before the view, which is why byte 5 can be checked below.
  EXPECT_EQ(static_cast<uint8_t*>(copy.data()) - static_cast<uint8_t*>(copy.mem()->data), 128);
  EXPECT_EQ(static_cast<uint8_t*>(copy.data())[0], 128);
  EXPECT_EQ(static_cast<uint8_t*>(copy.mem()->data)[5], 5);
  EXPECT_EQ(copy.rows(), 2);
  EXPECT_EQ(copy.cols(), 64);
  EXPECT_EQ(copy.step(true), 64);
  EXPECT_EQ(copy.type(), 0);
}

TEST(ImageMatrix, DeepCopyOfAViewOrOfNothing) {
  uint8_t pixels[3 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  XMatM view;
  view.attach(3, 4, 0, pixels, 4);
  XMat_<uint8_t> copy;
  zve::deepCopy(view, copy);
  ASSERT_NE(copy.data(), nullptr);
  EXPECT_NE(copy.data(), pixels);
  EXPECT_EQ(std::memcmp(copy.data(), pixels, sizeof pixels), 0);

  // The target still holds the previous copy, so this also shows that old pixels and shape are
  // cleared.
  zve::deepCopy(XMatM(), copy);
  EXPECT_EQ(copy.data(), nullptr);
  EXPECT_EQ(copy.rows(), 0);
}

TEST(ImageMatrix, TypedMatricesStartEmptyWithTheirTypeCode) {
  EXPECT_EQ(XMat_<uint8_t>().type(), 0);
  EXPECT_EQ(XMat_<uint16_t>().type(), 2);
  EXPECT_EQ(XMat_<int32_t>().type(), 4);
  EXPECT_EQ(XMat_<float>().type(), 5);
  EXPECT_EQ(XMat_<double>().type(), 6);
  XMat_<float> f;
  EXPECT_EQ(f.data(), nullptr);
  EXPECT_EQ(f.rows(), 0);
  EXPECT_FALSE(f.mem());
}

TEST(ImageMatrix, ATypedMatrixFromAnotherTypeStaysEmpty) {
  XMatM bytes(4, 4, 0);
  // A mismatch is not reported: the result keeps its own type code 5 and has no data, so callers
  // must test data().
  XMat_<float> wrong(bytes);
  EXPECT_EQ(wrong.data(), nullptr);
  EXPECT_EQ(wrong.type(), 5);
  XMat_<uint8_t> right(bytes);
  EXPECT_EQ(right.data(), bytes.data());
  EXPECT_EQ(right.mem(), bytes.mem());
  // The layout code is not part of the element type.
  XMatM padded(4, 5, 0x100);
  XMat_<uint8_t> alsoRight(padded);
  EXPECT_EQ(alsoRight.data(), padded.data());
}

}  // namespace
