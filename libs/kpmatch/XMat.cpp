/*
 * Gives image headers storage that several matrices can share. create settles the row step, then
 * either keeps the block it has or lets allocateMatrix fill in the header and obtain a new Mem,
 * whose size follows from rows, step and the layout code. attach turns a matrix into a view of the
 * caller's memory instead, with no share in a block. The last matrix to drop a block frees it
 * through the block's own freeFn, so the allocator pair travels with the block.
 */
#include "libs/kpmatch/XMat.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace zve {

namespace {

// Element sizes by depth; depth 7 is not usable.
constexpr int kElementSize[8] = {1, 1, 2, 2, 4, 4, 8, 0};

// The block holds rows x step times factor / 2 bytes, by layout code.
constexpr int kLayoutFactor[5] = {2, 3, 4, 6, 8};

// Bytes of a block for the header, or -1 when no block of that size can be
// had (a negative size, a layout outside the table, more than the address
// space).
int64_t blockBytes(int rows, int step, int type) {
  const int layout = typeLayout(type);
  if (layout < 0 || layout > 4 || rows < 0 || step < 0) return -1;
  const int64_t bytes = static_cast<int64_t>(step) * rows;  // at most 2^62
  // The largest layout factor is 8, so this bound keeps the multiplication below inside int64_t.
  if (bytes > INT64_MAX / 8) return -1;
  return bytes * kLayoutFactor[layout] / 2;
}

}  // namespace

int elementSize(int type) { return kElementSize[typeDepth(type)]; }

int pixelSize(int type) { return elementSize(type) * typeChannels(type); }

int Mem::defaultFree(void* block) {
  std::free(block);
  return 0;
}

int Mem::defaultAlloc(void** block, size_t bytes) {
  *block = std::malloc(bytes);
  // The result is 0 even when malloc gave null, so callers look at the block pointer too.
  return 0;
}

Mem::~Mem() {
  if (data != nullptr && freeFn) freeFn(data);
}

int Mem::allocate(size_t n) {
  // This runs with a null data on the first allocation, so a custom freeFn has to accept null as
  // std::free does.
  if (freeFn) freeFn(data);
  data = nullptr;
  size = 0;
  if (n == 0) return 0;
  void* block = nullptr;
  const int result = allocFn ? allocFn(&block, n) : -1;
  if (result != 0) return result;
  data = block;
  size = block != nullptr ? n : 0;
  return 0;
}

// Valid just for an object made with new; the caller must not touch it afterwards.
void XMatM::release() { delete this; }

void XMatM::attach(int rows, int cols, int type, void* data, int step) {
  mem_.reset();
  XMat::rows = rows;
  XMat::cols = cols;
  XMat::type = type;
  XMat::data = static_cast<uint8_t*>(data);
  XMat::step = step;
}

int XMatM::step(bool inBytes) const {
  if (inBytes) return XMat::step;
  const int pixel = pixelSize(XMat::type);
  // Depth 7 has element size 0, so the test avoids a division by zero.
  return pixel > 0 ? XMat::step / pixel : 0;
}

void XMatM::create(int rows, int cols, int type, int step) {
  const int pixel = pixelSize(type);
  int rowStep = step;
  if (step < 0) {
    const int64_t computed = static_cast<int64_t>(cols) * pixel;
    // INT_MAX - 1 is even, so the rounding below cannot overflow.
    if (cols < 0 || computed > INT_MAX - 1) {
      rowStep = -1;  // no row of that width can be stored
    } else {
      rowStep = static_cast<int>(computed);
      // Layout 1 holds rows x step x 3 / 2 bytes, and an even step keeps that whole for odd row
      // counts: 5 one-byte columns get step 6, and 3 rows then take 27 bytes.
      if (typeLayout(type) == 1) rowStep += rowStep & 1;
    }
  }
  // Reuse needs sole ownership: when another matrix shares the block, new pixels written here
  // would change that matrix as well.
  if (mem_ && mem_.use_count() == 1 && XMat::rows == rows && XMat::cols == cols && XMat::step == rowStep &&
      XMat::type == type) {
    return;
  }
  if (rowStep < 0) {
    XMat::data = nullptr;
    XMat::type = type;
    XMat::cols = cols;
    XMat::rows = rows;
    XMat::step = 0;
    mem_.reset();
    return;
  }
  allocateMatrix(rows, cols, rowStep, type, pixel, true);
}

void XMatM::allocateMatrix(int rows, int cols, int step, int type, int pixel, bool makeBlock) {
  int rowStep = step;
  if (step < 0) {
    const int64_t computed = static_cast<int64_t>(cols) * pixel;
    rowStep = (cols < 0 || computed > INT_MAX) ? 0 : static_cast<int>(computed);
  }
  XMat::data = nullptr;
  XMat::type = type;
  XMat::cols = cols;
  XMat::rows = rows;
  XMat::step = rowStep;
  // The header is set but data is null, and mem_ still refers to the earlier block.
  if (!makeBlock) return;
  // A new block keeps the allocator pair of the one it replaces.
  auto block = mem_ ? std::make_shared<Mem>(mem_->freeFn, mem_->allocFn) : std::make_shared<Mem>();
  const int64_t bytes = blockBytes(rows, rowStep, type);
  if (bytes > 0 && static_cast<uint64_t>(bytes) <= SIZE_MAX) block->allocate(static_cast<size_t>(bytes));
  mem_ = std::move(block);
  XMat::data = static_cast<uint8_t*>(mem_->data);
}

void XMatM::clearHeader() {
  XMat::cols = 0;
  XMat::rows = 0;
  XMat::step = 0;
  XMat::data = nullptr;
}

void deepCopy(const XMatM& src, XMat_<uint8_t>& dst) {
  const std::shared_ptr<Mem>& from = src.mem();
  std::shared_ptr<Mem> block;
  size_t offset = 0;
  size_t bytes = 0;
  const uint8_t* source = nullptr;
  if (from && from->data != nullptr) {
    block = std::make_shared<Mem>(from->freeFn, from->allocFn);
    bytes = from->size;
    source = static_cast<const uint8_t*>(from->data);
    // A header may start inside its block; keeping the distance lets the copy start at the same
    // place.
    if (src.header().data != nullptr) offset = static_cast<size_t>(src.header().data - source);
  } else if (src.header().data != nullptr && src.header().rows > 0 && src.header().step > 0) {
    block = std::make_shared<Mem>();
    bytes = static_cast<size_t>(src.header().rows) * static_cast<size_t>(src.header().step);
    source = src.header().data;
  }
  if (!block) {
    dst = XMat_<uint8_t>();
    return;
  }
  XMat h;
  h.rows = src.header().rows;
  h.cols = src.header().cols;
  h.step = src.header().step;
  h.type = 0;
  // On a failed allocation dst still gets the sizes, with null data.
  if (block->allocate(bytes) == 0 && block->data != nullptr) {
    std::memcpy(block->data, source, bytes);
    h.data = static_cast<uint8_t*>(block->data) + offset;
  }
  dst.adopt(std::move(block), h);
}

}  // namespace zve
