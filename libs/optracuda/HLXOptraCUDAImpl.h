#pragma once
// The CUDA transform object: bound to one transform object (its owner), it
// uploads each frame and the owner's coordinate map to the device, runs the
// bicubic remap kernels and downloads the result. All objects of the
// process share one set of device buffers per device (the largest frame,
// output and map), so every operation runs under one process-wide lock.
//
// HLXOptraCUDAImpl carries the map upload, the host-buffer transform and
// the device helpers; HLXOptraCUDAImplEx, the only kind ever created, adds
// the image transforms and the memory allocator.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "libs/optra/dll/HLXOptraCUDAIF.h"
#include "libs/optra/dll/HLXOptraIF.h"
#include "libs/optracuda/HLXOptraCUDAMemoryAllocator.h"

namespace hlx::remap {
struct Args;
}

// The shared device buffers: one 8192 x 4320 input frame of 6 bytes a
// pixel, one 8192 x 8192 output frame of 6 bytes a pixel, and 8192 x 8192
// map entries of three doubles.
inline constexpr std::size_t kOptraCUDAInputBytes = 0xCA80000;
inline constexpr std::size_t kOptraCUDAOutputBytes = 0x18000000;
inline constexpr std::size_t kOptraCUDAMapBytes = 0x60000000;

// What one operation measured (seconds). The page-locked flag is the
// caller's: its host buffers need no registration.
struct OptraCUDATiming {
  std::uint8_t pageLocked = 0;
  std::uint8_t uploadMeasured = 0;
  double uploadSeconds = 0.0;
  std::uint8_t mapUploadMeasured = 0;
  double mapUploadSeconds = 0.0;
  double kernelSeconds = 0.0;
  std::uint8_t downloadMeasured = 0;
  double downloadSeconds = 0.0;
};

// The process-wide lock of every object's device work; the thread that
// holds it may take it again.
std::recursive_mutex& OptraCUDAGlobalLock();

class HLXOptraCUDAImpl : public HLXOptraCUDAIF {
 public:
  // Chooses the device (-1: the first usable one) under the global lock and
  // makes the shared buffers of that device when they are missing. An owner
  // that is not an HLXOptraCUDAOwner, or a device that fails the device
  // test, leaves the object without a device: every operation then fails.
  HLXOptraCUDAImpl(HLXOptraIF* owner, std::int32_t device);
  ~HLXOptraCUDAImpl() override;

  // Copies the owner's map A to the device; false without map A, for a
  // mini map, or when the copy fails.
  bool UploadMap(const HLXOptraCUDAMapRecord* record) override;
  bool TransformBufferToImage(const void* source, HLXImageObject* destination,
                              const hlx::optra::HLXCoordinateMap* mapB, const std::uint16_t* option) override;
  bool TransformImage(HLXImageObject* source, HLXImageObject* destination, const hlx::optra::HLXCoordinateMap* mapB,
                      const std::uint16_t* option) override;
  // Host buffer to host buffer in the owner's geometry; the layout argument
  // plays no part.
  bool OpticalTransformImage(const void* source, void* destination, std::uint32_t layout,
                             const hlx::optra::HLXCoordinateMap* mapB) override;
  HLXMemoryAllocator* GetMemoryAllocator() override;
  bool CopyHostToDevice(void* deviceDestination, const void* hostSource, std::uint64_t size) override;
  // The device, or -1 without one; false without one.
  bool GetDeviceIndex(std::int32_t& device) override;

  // Copies `count` doubles into the device map buffer and makes this object
  // (with its main map or a per-frame map) the resident one. The caller
  // holds the global lock.
  bool transferArrayToDevice(const double* array, std::size_t count, OptraCUDATiming* timing, bool mainMap);

  // What the last transform measured.
  OptraCUDATiming GetLastTiming() const;
  bool HasDevice() const { return hasDevice_; }

  // One device's shared buffers and which map they hold.
  struct Buffers;

 protected:
  // The device buffers of the object's device, made current; null when
  // the object has no device or its buffers are missing. The caller holds
  // the global lock.
  Buffers* EnterDevice();
  // Copies the owner's map A in (the global lock is taken again).
  bool SetupMap(OptraCUDATiming* timing);
  // Whether a host range lies in a page-locked pool: an image's allocator's
  // (when it is one of ours), else this object's own.
  virtual bool InPinnedPool(const HLXMemoryObject* image, const void* pointer, std::size_t bytes) const;

  // A frame's conversion once input and output are on the device: map,
  // geometry, prefill and kernels. `plain` is the plain-geometry form.
  struct Frame;
  bool RunTransformKernels(Frame& frame, const hlx::optra::HLXCoordinateMap* mapB, bool plain);
  // Both image transforms: input, output and download around the kernels.
  bool TransformImages(const void* hostSource, HLXImageObject* source, HLXImageObject* destination,
                       const hlx::optra::HLXCoordinateMap* mapB, const std::uint16_t* option, bool plain);

  HLXOptraIF* m_pOptraImpl;
  HLXOptraCUDAOwner* owner_;  // the same object's map and range view, or null
  std::int32_t device_;
  bool hasDevice_ = false;
  OptraCUDATiming lastTiming_;
};

class HLXOptraCUDAImplEx final : public HLXOptraCUDAImpl {
 public:
  HLXOptraCUDAImplEx(HLXOptraIF* owner, std::uint64_t hostBuffers, std::int32_t device);
  ~HLXOptraCUDAImplEx() override;

  bool TransformBufferToImage(const void* source, HLXImageObject* destination,
                              const hlx::optra::HLXCoordinateMap* mapB, const std::uint16_t* option) override;
  bool TransformImage(HLXImageObject* source, HLXImageObject* destination, const hlx::optra::HLXCoordinateMap* mapB,
                      const std::uint16_t* option) override;
  // Image to image with map A in the map's own geometry (no placement).
  bool TransformImagePlain(HLXImageObject* source, HLXImageObject* destination, const std::uint16_t* option) override;
  HLXMemoryAllocator* GetMemoryAllocator() override;

  HLXOptraCUDAMemoryAllocator* GetCUDAAllocator() const { return allocator_.get(); }

 protected:
  bool InPinnedPool(const HLXMemoryObject* image, const void* pointer, std::size_t bytes) const override;

 private:
  std::unique_ptr<HLXOptraCUDAMemoryAllocator> allocator_;
};
