#pragma once
// The image matrix shared by the stabilisation libraries: a header that says
// where the pixels are and how they are laid out, and an optional share of a
// storage block. The same code is compiled into every library that hands
// images to another, so all copies lay images out alike.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tu {

// The image interface that crosses library boundaries. Slot order matters:
// destructor, release, attach, create, type, step, cols, rows, data, data
// (read-only), then two operations no caller uses.
struct IImg {
  virtual ~IImg() = default;
  virtual void release() = 0;
  virtual void attach(int rows, int cols, int type, void* data, int step) = 0;
  virtual void create(int rows, int cols, int type, int step) = 0;
  virtual int type() const = 0;
  virtual int step(bool inBytes) const = 0;
  virtual int cols() const = 0;
  virtual int rows() const = 0;
  virtual void* data() = 0;
  virtual const void* data() const = 0;
  virtual int reserved10() = 0;
  virtual int reserved11() = 0;
};

}  // namespace tu

namespace zve {

// Element type code: bits 0-2 depth, bits 3-7 channels - 1, bits 8 and up the
// layout code (how many times rows x step the block holds).
enum : int {
  kDepthU8 = 0,
  kDepthS8 = 1,
  kDepthU16 = 2,
  kDepthS16 = 3,
  kDepthS32 = 4,
  kDepthF32 = 5,
  kDepthF64 = 6,
  kDepthNone = 7,
};

constexpr int makeType(int depth, int channels, int layout = 0) {
  return depth | ((channels - 1) << 3) | (layout << 8);
}
constexpr int typeDepth(int type) { return type & 7; }
constexpr int typeChannels(int type) { return ((type >> 3) & 31) + 1; }
constexpr int typeLayout(int type) { return type >> 8; }
// Depth and channels together: the low byte of a type code.
constexpr int extract_TypeCID(int type) { return type & 0xFF; }
int elementSize(int type);
int pixelSize(int type);

template <typename T>
struct TypeCIDOf;
template <>
struct TypeCIDOf<uint8_t> {
  static constexpr int value = kDepthU8;
};
template <>
struct TypeCIDOf<uint16_t> {
  static constexpr int value = kDepthU16;
};
template <>
struct TypeCIDOf<int32_t> {
  static constexpr int value = kDepthS32;
};
template <>
struct TypeCIDOf<float> {
  static constexpr int value = kDepthF32;
};
template <>
struct TypeCIDOf<double> {
  static constexpr int value = kDepthF64;
};
template <typename T>
inline constexpr int TypeCID = TypeCIDOf<T>::value;

// The plain header.
struct XMat {
  int32_t cols = 0;
  int32_t rows = 0;
  int32_t step = 0;
  uint8_t* data = nullptr;
  int32_t type = 0;
};

// The shared storage block.
struct Mem {
  using FreeFn = std::function<int(void*)>;
  using AllocFn = std::function<int(void**, size_t)>;
  static int defaultFree(void* block);
  static int defaultAlloc(void** block, size_t bytes);

  FreeFn freeFn = &Mem::defaultFree;
  AllocFn allocFn = &Mem::defaultAlloc;
  void* data = nullptr;
  size_t size = 0;

  Mem() = default;
  Mem(FreeFn f, AllocFn a) : freeFn(std::move(f)), allocFn(std::move(a)) {}
  Mem(const Mem&) = delete;
  Mem& operator=(const Mem&) = delete;
  ~Mem();

  // Releases the current block and obtains one of n bytes (none for 0).
  // Returns the allocator's result; on failure data stays null.
  int allocate(size_t n);
};

// The one implementation of the image interface.
class XMatM : public tu::IImg, public XMat {
 public:
  XMatM() = default;
  XMatM(int rows, int cols, int type, int step = -1) { create(rows, cols, type, step); }
  XMatM(const XMatM&) = default;  // shares the block
  XMatM& operator=(const XMatM&) = default;
  XMatM(XMatM&&) = default;
  XMatM& operator=(XMatM&&) = default;
  ~XMatM() override = default;

  void release() override;
  void attach(int rows, int cols, int type, void* data, int step) override;
  void create(int rows, int cols, int type, int step) override;
  int type() const override { return XMat::type; }
  int step(bool inBytes) const override;
  int cols() const override { return XMat::cols; }
  int rows() const override { return XMat::rows; }
  void* data() override { return XMat::data; }
  const void* data() const override { return XMat::data; }
  // No caller uses these two slots; they do nothing.
  int reserved10() override { return 0; }
  int reserved11() override { return 0; }

  // Sizes the header (and, with makeBlock, the storage) for rows x cols of
  // type; a negative step is cols x pixel size, without the even rounding.
  void allocateMatrix(int rows, int cols, int step, int type, int pixelSize, bool makeBlock);

  const XMat& header() const { return *this; }
  XMat& header() { return *this; }
  const std::shared_ptr<Mem>& mem() const { return mem_; }
  // Drops the header (sizes 0, data null) and keeps the storage reference.
  void clearHeader();
  // Shares other's storage with other's header.
  void shareFrom(const XMatM& other) { *this = other; }
  // Takes block as the storage, with the header given.
  void adopt(std::shared_ptr<Mem> block, const XMat& h) {
    mem_ = std::move(block);
    header() = h;
  }

 private:
  std::shared_ptr<Mem> mem_;
};

// A matrix of one element type. Made from a matrix of another type it stays
// empty.
template <typename T>
class XMat_ : public XMatM {
 public:
  XMat_() { XMat::type = TypeCID<T>; }
  XMat_(const XMatM& src) {  // NOLINT: conversion as the interface gives it
    if (TypeCID<T> == extract_TypeCID(src.type())) {
      XMatM::operator=(src);
    } else {
      XMat::type = TypeCID<T>;
    }
  }
  XMat_& operator=(const XMatM& src) {
    if (TypeCID<T> == extract_TypeCID(src.type())) {
      XMatM::operator=(src);
    } else {
      XMatM::operator=(XMatM());
      XMat::type = TypeCID<T>;
    }
    return *this;
  }
};

// The copy of an 8-bit matrix with a block of its own: same rows, cols and
// step, type 0, the source block's allocator pair and size, the whole block
// copied, data at the same offset. A viewing source gets its rows x step
// bytes copied into a default block; an empty one gives an empty copy.
void deepCopy(const XMatM& src, XMat_<uint8_t>& dst);

template <typename T>
inline T* rowPtr(const XMat& m, int r) {
  return reinterpret_cast<T*>(m.data + static_cast<ptrdiff_t>(r) * m.step);
}

}  // namespace zve
