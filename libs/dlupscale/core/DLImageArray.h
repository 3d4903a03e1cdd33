#pragma once
// Planar images of the upscaler's stages, in host memory (DLImageArray) or
// in CUDA device memory (DLImageArrayCUDA). Sample (plane p, x, y) is at
// x + (y + p * height) * width: plane after plane, row after row, no padding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/dlupscale/kernels/HLXDLError.h"

template <typename T>
class DLImageArray {
 public:
  DLImageArray(std::int32_t planes, std::int32_t width, std::int32_t height)
      : planes(planes), width(width), height(height) {}
  DLImageArray(const DLImageArray&) = delete;
  DLImageArray& operator=(const DLImageArray&) = delete;

  virtual ~DLImageArray() {
    if (!onDevice) std::free(data);
  }

  virtual T* GetData() { return data; }

  // Copies every sample when the sizes agree; arrays of different sizes are
  // left alone. The device side of the pair does the copy.
  virtual void CopyFrom(const DLImageArray& source) {
    if (source.width != width || source.height != height || source.planes != planes) return;
    DLImageArray& copier = source.onDevice ? const_cast<DLImageArray&>(source) : *this;
    copier.CopyBytes(data, onDevice, source.data, source.onDevice, static_cast<std::uint32_t>(Bytes()));
  }

  virtual void CopyBytes(void* target, bool, const void* source, bool, std::uint32_t bytes) {
    if (bytes != 0) std::memcpy(target, source, bytes);
  }

  virtual void Fill(std::uint8_t value) {
    if (data) std::memset(data, value, Bytes());
  }

  virtual T Get(std::int32_t plane, std::int32_t x, std::int32_t y) { return data[Index(plane, x, y)]; }
  virtual void Set(std::int32_t plane, std::int32_t x, std::int32_t y, T value) { data[Index(plane, x, y)] = value; }

  // Host memory, not initialised.
  virtual void Allocate() {
    Free();
    data = static_cast<T*>(std::malloc(Bytes() ? Bytes() : 1));
    if (data == nullptr) HLX_DL_RAISE("out of host memory");
  }

  virtual void Free() {
    std::free(data);
    data = nullptr;
  }

  std::size_t Count() const { return std::size_t(planes) * std::size_t(width) * std::size_t(height); }
  std::size_t Bytes() const { return Count() * sizeof(T); }
  std::size_t Index(std::int32_t plane, std::int32_t x, std::int32_t y) const {
    return std::size_t(x) + (std::size_t(y) + std::size_t(plane) * std::size_t(height)) * std::size_t(width);
  }

  std::int32_t planes;
  std::int32_t width;
  std::int32_t height;
  T* data = nullptr;
  bool onDevice = false;
};

template <typename T>
class DLImageArrayCUDA : public DLImageArray<T> {
 public:
  DLImageArrayCUDA(std::int32_t planes, std::int32_t width, std::int32_t height)
      : DLImageArray<T>(planes, width, height) {
    this->onDevice = true;
  }

  ~DLImageArrayCUDA() override {
    if (this->data) allocatedBy->freeMemory(this->data);  // a destructor raises nothing
    this->data = nullptr;
  }

  void CopyBytes(void* target, bool targetOnDevice, const void* source, bool sourceOnDevice,
                 std::uint32_t bytes) override {
    const HLXCudaCopyKind kind = targetOnDevice ? (sourceOnDevice ? kHLXCopyDeviceToDevice : kHLXCopyHostToDevice)
                                                : (sourceOnDevice ? kHLXCopyDeviceToHost : kHLXCopyHostToHost);
    HLX_CUDA_CHECK(HLXActiveCudaRuntime().copy(target, source, bytes, kind));
  }

  void Fill(std::uint8_t value) override { HLX_CUDA_CHECK(HLXActiveCudaRuntime().fill(this->data, value, this->Bytes())); }

  // Device memory cannot be read or written sample by sample.
  T Get(std::int32_t, std::int32_t, std::int32_t) override { HLX_CUDA_CHECK(kHLXCudaErrorNotYetImplemented); return T{}; }
  void Set(std::int32_t, std::int32_t, std::int32_t, T) override { HLX_CUDA_CHECK(kHLXCudaErrorNotYetImplemented); }

  void Allocate() override {
    Free();
    void* p = nullptr;
    const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
    HLX_CUDA_CHECK(cuda.allocate(&p, this->Bytes()));
    this->data = static_cast<T*>(p);
    allocatedBy = &cuda;
  }

  void Free() override {
    if (this->data == nullptr) return;
    T* p = this->data;
    this->data = nullptr;
    HLX_CUDA_CHECK(allocatedBy->freeMemory(p));
  }

 private:
  // Memory goes back to the runtime it came from, even if a test has since
  // installed another table (installed tables live to the end of the process).
  const HLXCudaRuntimeTable* allocatedBy = nullptr;
};

template <typename T>
using DLImageArrayPtr = std::shared_ptr<DLImageArray<T>>;

// An array of the given kind with its memory allocated.
template <typename T, template <typename> class Kind = DLImageArray>
DLImageArrayPtr<T> MakeDLImageArray(std::int32_t planes, std::int32_t width, std::int32_t height) {
  auto a = std::make_shared<Kind<T>>(planes, width, height);
  a->Allocate();
  return a;
}
