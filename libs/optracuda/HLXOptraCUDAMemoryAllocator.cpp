/*
 * Serves buffers by the object's memory kind, and FreeBuffer picks the matching way back from that
 * same kind. The create calls build an object bound to this allocator and treat a missing buffer
 * on a non-empty object as failure. Kind-0 requests go through a free list carved out of one
 * mapped region, which the constructor sets up and the destructor unmaps. The region's address,
 * size and registration flag are fixed after construction and read without a lock, while the free
 * list and the signal count change only under lock_. Pool buffers must be back before the
 * allocator is destroyed, since their memory goes with it.
 */
#include "libs/optracuda/HLXOptraCUDAMemoryAllocator.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/mp4mux/media/HLXStdLibMemoryAllocator.h"

namespace {

// The error word of a pool that could not be reserved.
constexpr int32_t kNoPoolError = ENOMEM;
// The error word of an object larger than a pool buffer.
constexpr int32_t kTooLargeError = -2;

void SetError(int32_t* error, int32_t value) {
  if (error != nullptr) *error = value;
}

// The size check comes before the cast, so a 64-bit size that does not fit size_t is refused
// rather than cut down to a smaller allocation. errno is cleared first so that an old value cannot
// pass for this failure's code; if malloc sets none, ENOMEM is reported.
void* HeapBuffer(uint64_t size, int32_t* error) {
  errno = 0;
  void* buffer = size <= SIZE_MAX ? std::malloc(static_cast<std::size_t>(size)) : nullptr;
  if (buffer == nullptr) {
    const int code = errno != 0 ? errno : ENOMEM;
    DebugPrint("malloc(%zu) Failed : %d \n", static_cast<std::size_t>(size), code);
    SetError(error, code);
  }
  return buffer;
}

// Builds an RGB kind; null when the geometry is refused or there is no
// buffer for it.
template <typename Kind>
Kind* CreateRGBImage(HLXMemoryAllocator* allocator, uint32_t memoryType, uint32_t pixelFormat,
                     uint32_t bytesPerPixel, uint32_t width, uint32_t height, uint64_t stride,
                     EStereoscopicImageType layout) {
  if (memoryType > eMemoryType_GPU) return nullptr;
  HLXRGBFrameGeometry frame;
  if (!ComputeRGBFrameGeometry(width, height, stride, layout, bytesPerPixel, &frame)) return nullptr;
  auto* image = new (std::nothrow)
      Kind(allocator, memoryType, pixelFormat, frame.width, frame.height, frame.stride, frame.size, layout);
  if (image == nullptr) return nullptr;
  // An empty frame may have no buffer, so a null pointer counts as failure only when there are
  // bytes to hold.
  if (image->GetBuffer() == nullptr && frame.size != 0) {
    image->Release();
    return nullptr;
  }
  // Two views in one frame: the margins between them must read as black.
  if (layout != eStereoscopicImage_Single && memoryType != eMemoryType_GPU && frame.size != 0)
    std::memset(image->GetBuffer(), 0, frame.size);
  return image;
}

}  // namespace

// A failed reservation does not throw: region_ stays null and the object remains usable. What
// follows depends on the count: with one buffer each request falls back to the heap, with more
// than one each request fails with ENOMEM.
HLXOptraCUDAMemoryAllocator::HLXOptraCUDAMemoryAllocator(std::size_t bufferCount, int device,
                                                         std::size_t bufferBytes)
    : bufferCount_(bufferCount), bufferBytes_(bufferBytes), device_(device) {
  // Only a pool of two or more buffers makes callers wait, so smaller ones keep no signal count.
  haveSignal_ = bufferCount_ > 1;
  if (bufferCount_ == 0) return;
  DebugPrint("m_nCPUBufferCount is %zu \n", bufferCount_);
  std::size_t bytes = 0;
  void* region = MAP_FAILED;
  // An overflowing or zero product skips the mapping and leaves region at MAP_FAILED, so it takes
  // the same path as a refused mapping.
  if (!__builtin_mul_overflow(bufferCount_, bufferBytes_, &bytes) && bytes != 0)
    region = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) {
    DebugPrint("VirtualAlloc(%llu bytes) Failed : %u \n", static_cast<unsigned long long>(bytes),
               static_cast<unsigned>(errno));
    return;
  }
  // Reserving the full count up front means the later push_back calls, here and when each lent
  // buffer comes back, need no new memory. region_ is set only after the list is filled, so on
  // failure the destructor finds nothing to unmap.
  try {
    free_.reserve(bufferCount_);
    for (std::size_t i = 0; i < bufferCount_; ++i) free_.push_back(static_cast<std::uint8_t*>(region) + i * bufferBytes_);
  } catch (const std::bad_alloc&) {
    ::munmap(region, bytes);
    free_.clear();
    return;
  }
  region_ = region;
  regionBytes_ = bytes;
  // Page-locked once, so that pool frames cross to the device at full speed
  // without a registration per frame; without it each copy registers.
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  regionRegistered_ = cuda.hostRegister(region_, regionBytes_) == kHLXCudaSuccess;
  // Reading the last error clears it in the CUDA runtime, so a refused registration is not
  // mistaken for the failure of a later call.
  if (!regionRegistered_) cuda.getLastError();
}

HLXOptraCUDAMemoryAllocator::~HLXOptraCUDAMemoryAllocator() {
  // Unregistering comes before unmapping, because the pages must still be mapped when their page
  // lock is lifted.
  if (regionRegistered_) HLXActiveCudaRuntime().hostUnregister(region_);
  if (region_ != nullptr && ::munmap(region_, regionBytes_) != 0)
    DebugPrint("VirtualFree() Failed : %u \n", static_cast<unsigned>(errno));
}

// The choice applies to the calling thread and is not undone afterwards: that thread stays on
// device_ after a device allocation, free or copy.
void HLXOptraCUDAMemoryAllocator::SelectDevice() const {
  if (device_ >= 0) HLXActiveCudaRuntime().selectDevice(device_);
}

bool HLXOptraCUDAMemoryAllocator::InRegion(const void* pointer) const {
  if (region_ == nullptr || pointer == nullptr) return false;
  const auto* p = static_cast<const std::uint8_t*>(pointer);
  const auto* base = static_cast<const std::uint8_t*>(region_);
  return p >= base && p < base + regionBytes_;
}

bool HLXOptraCUDAMemoryAllocator::IsPageLockedPool(const void* pointer, std::size_t bytes) const {
  if (!regionRegistered_ || !InRegion(pointer)) return false;
  const auto offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(pointer) -
                                               static_cast<const std::uint8_t*>(region_));
  // Comparing with the remaining bytes avoids an overflow in pointer + bytes. In a 300-byte
  // region, a pointer at offset 200 passes with 100 bytes and fails with 101.
  return bytes <= regionBytes_ - offset;
}

std::size_t HLXOptraCUDAMemoryAllocator::GetFreePoolBufferCount() {
  std::lock_guard<std::mutex> hold(lock_);
  return free_.size();
}

HLXMemoryObject* HLXOptraCUDAMemoryAllocator::CreateMemoryObject(uint32_t memoryType, uint64_t size) {
  if (memoryType > eMemoryType_GPU) return nullptr;
  auto* object = new (std::nothrow) HLXMemoryObject(this, memoryType, size);
  if (object == nullptr) return nullptr;
  if (object->GetBuffer() == nullptr && size != 0) {
    object->Release();
    return nullptr;
  }
  return object;
}

HLXImageObject_RGB24* HLXOptraCUDAMemoryAllocator::CreateImageObject_RGB24(uint32_t memoryType, uint32_t width,
                                                                           uint32_t height, uint64_t stride,
                                                                           EStereoscopicImageType layout) {
  return CreateRGBImage<HLXImageObject_RGB24>(this, memoryType, eImagePixelFormat_RGB24, 3, width, height, stride,
                                              layout);
}

HLXImageObject_RGB48* HLXOptraCUDAMemoryAllocator::CreateImageObject_RGB48(uint32_t memoryType, uint32_t width,
                                                                           uint32_t height, uint64_t stride,
                                                                           EStereoscopicImageType layout) {
  return CreateRGBImage<HLXImageObject_RGB48>(this, memoryType, eImagePixelFormat_RGB48, 6, width, height, stride,
                                              layout);
}

HLXImageObject_YCbCr444_10* HLXOptraCUDAMemoryAllocator::CreateImageObject_YCbCr444_10(
    uint32_t, uint32_t, uint32_t, uint64_t, EStereoscopicImageType, uint32_t, uint8_t) {
  return nullptr;
}

HLXImageObject_NVENC_NV12* HLXOptraCUDAMemoryAllocator::CreateImageObject_NV12(uint32_t, uint32_t, uint32_t,
                                                                               uint64_t, EStereoscopicImageType,
                                                                               uint32_t, uint8_t) {
  return nullptr;
}

// Objects must come from plain new, as those of the create calls do.
void HLXOptraCUDAMemoryAllocator::ReleaseObject(HLXMemoryObject* object) { delete object; }

// The returned pointer decides success, not the error word: a null object or an unknown kind gives
// null with the error word still 0.
void* HLXOptraCUDAMemoryAllocator::AllocateBuffer(HLXMemoryObject* object, int32_t* error) {
  SetError(error, 0);
  if (object == nullptr) return nullptr;
  const uint64_t size = object->GetSize();
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  void* buffer = nullptr;
  switch (object->GetMemoryType()) {
    case eMemoryType_Host:
      return AllocatePoolBuffer(object, error);
    case eMemoryType_HostPinned: {
      const int code = size <= SIZE_MAX ? cuda.hostAlloc(&buffer, static_cast<std::size_t>(size))
                                        : int(kHLXCudaErrorMemoryAllocation);
      if (code != kHLXCudaSuccess) {
        DebugPrint("cudaMallocHost(%zu) Failed : %d \n", static_cast<std::size_t>(size), code);
        SetError(error, code);
        return nullptr;
      }
      return buffer;
    }
    case eMemoryType_GPU: {
      SelectDevice();
      const int code = size <= SIZE_MAX ? cuda.allocate(&buffer, static_cast<std::size_t>(size))
                                        : int(kHLXCudaErrorMemoryAllocation);
      if (code != kHLXCudaSuccess) {
        DebugPrint("cudaMalloc(%zu) Failed : %d \n", static_cast<std::size_t>(size), code);
        SetError(error, code);
        return nullptr;
      }
      return buffer;
    }
    default:
      return nullptr;
  }
}

// Must run once per buffer, with the memory kind unchanged since allocation: the kind alone
// selects the free call, and the object's pointer is not cleared here.
void HLXOptraCUDAMemoryAllocator::FreeBuffer(HLXMemoryObject* object) {
  if (object == nullptr || object->GetBuffer() == nullptr) return;
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  switch (object->GetMemoryType()) {
    case eMemoryType_Host:
      ReleasePoolBuffer(object);
      break;
    case eMemoryType_HostPinned:
      if (const int code = cuda.freeHost(object->GetBuffer()); code != kHLXCudaSuccess)
        DebugPrint("cudaFreeHost() Failed : %d \n", code);
      break;
    case eMemoryType_GPU:
      SelectDevice();
      if (const int code = cuda.freeMemory(object->GetBuffer()); code != kHLXCudaSuccess)
        DebugPrint("cudaFree() Failed : %d \n", code);
      break;
    default:
      break;
  }
}

void* HLXOptraCUDAMemoryAllocator::AllocatePoolBuffer(HLXMemoryObject* object, int32_t* error) {
  SetError(error, 0);
  if (object == nullptr) return nullptr;
  const uint64_t size = object->GetSize();
  if (bufferCount_ == 0) return HeapBuffer(size, error);
  // Checked for a one-buffer pool too, so an oversized request fails there instead of going to the
  // heap. A smaller frame still occupies a whole buffer: 1920 x 1080 RGB24 needs 6,220,800 bytes
  // and takes one of 402,653,184 at the default size.
  if (size > bufferBytes_) {
    DebugPrint("Error : length(%zu) is larger than cbBuffer(%zu) \n", static_cast<std::size_t>(size), bufferBytes_);
    SetError(error, kTooLargeError);
    return nullptr;
  }
  std::unique_lock<std::mutex> hold(lock_);
  if (bufferCount_ == 1) {
    if (!free_.empty()) {
      void* buffer = free_.back();
      free_.pop_back();
      return buffer;
    }
    // The lock is dropped first so that a slow malloc does not hold up threads returning or taking
    // the pool buffer.
    hold.unlock();
    return HeapBuffer(size, error);
  }
  // A signal is only a hint to look again. Buffers taken without waiting leave their signals
  // behind, so a later caller may find the list empty with signals_ at 2, use up both in two quick
  // passes and then really wait. A woken thread may also find its buffer already taken and wait
  // again.
  for (;;) {
    if (!free_.empty()) {
      void* buffer = free_.back();
      free_.pop_back();
      return buffer;
    }
    // No pool: nothing will ever be returned to wait for.
    if (region_ == nullptr) {
      SetError(error, kNoPoolError);
      return nullptr;
    }
    DebugPrint("m_CPUBufferList is empty, so wait ... \n");
    // There is no timeout, so the release has to come from another thread; one that holds every
    // buffer itself and asks for another would wait forever.
    returned_.wait(hold, [this] { return signals_ > 0; });
    --signals_;
  }
}

void HLXOptraCUDAMemoryAllocator::ReleasePoolBuffer(HLXMemoryObject* object) {
  if (object == nullptr) return;
  void* buffer = object->GetBuffer();
  if (buffer == nullptr) return;
  // Heap buffers: every buffer of a pool-less allocator, and the fallbacks
  // of a one-buffer pool.
  if (!InRegion(buffer)) {
    std::free(buffer);
    return;
  }
  {
    // Buffer and signal are added under one lock, so a waiter that sees the signal also sees the
    // list change. The notification follows after unlocking, so the woken thread need not block on
    // the lock at once.
    std::lock_guard<std::mutex> hold(lock_);
    free_.push_back(buffer);
    if (haveSignal_) ++signals_;
  }
  if (haveSignal_) returned_.notify_one();
}

// Copies the buffer byte for byte, row padding included, which is why the source stride also
// describes the copy. The stride is written only on success, and the caller owns the returned
// memory.
void* HLXOptraCUDAMemoryAllocator::CopyImageToPinnedHost(HLXMemoryObject* object, uint64_t* stride) {
  auto* image = dynamic_cast<HLXImageObject*>(object);
  if (image == nullptr || image->GetBuffer() == nullptr || image->GetSize() > SIZE_MAX) return nullptr;
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  const auto size = static_cast<std::size_t>(image->GetSize());
  void* pinned = nullptr;
  if (const int code = cuda.hostAlloc(&pinned, size); code != kHLXCudaSuccess) {
    DebugPrint("cudaMallocHost(%zu) Failed : %d \n", size, code);
    return nullptr;
  }
  if (image->GetMemoryType() == eMemoryType_GPU) SelectDevice();
  const HLXCudaCopyKind kind = image->GetMemoryType() == eMemoryType_GPU ? kHLXCopyDeviceToHost : kHLXCopyHostToHost;
  if (const int code = cuda.copy(pinned, image->GetBuffer(), size, kind); code != kHLXCudaSuccess) {
    DebugPrint("cudaMemcpy(outBuf) Error : %d \n", code);
    // The new block has no owner yet, so a failed copy must free it here.
    cuda.freeHost(pinned);
    return nullptr;
  }
  if (stride != nullptr) *stride = image->stride;
  return pinned;
}

void HLXOptraCUDAMemoryAllocator::FreePinnedHost(void* pointer) {
  if (pointer == nullptr) return;
  if (const int code = HLXActiveCudaRuntime().freeHost(pointer); code != kHLXCudaSuccess)
    DebugPrint("cudaFreeHost() Failed : %d \n", code);
}
