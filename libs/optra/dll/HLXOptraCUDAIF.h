#pragma once
// What the transform library needs of the CUDA transform library: its eight
// entry points (resolved by name after the library is loaded by path; none
// is linked) and the CUDA transform object they make. The CUDA library
// builds against this header.
//
// A CUDA transform object is bound to one transform object and reads back
// through it: the input and output image information (HLXOptraIF), the
// input pixel format and the core's map A (HLXOptraImpl's core).
#include <cstdint>

#include "libs/mp4mux/media/HLXMemoryAllocator.h"
#include "libs/optra/models/HLXCoordinateMap.h"

class HLXOptraIF;

// The zeroed record of the map upload.
struct HLXOptraCUDAMapRecord {
  std::uint8_t reserved[40] = {};
};

class HLXOptraCUDAIF {
 public:
  // Copies the transform object's map A to the device; false when map A is
  // missing or is a mini map.
  virtual bool UploadMap(const HLXOptraCUDAMapRecord* record) = 0;
  virtual bool TransformBufferToImage(const void* source, HLXImageObject* destination,
                                      const hlx::optra::HLXCoordinateMap* mapB, const std::uint16_t* option) = 0;
  virtual bool TransformImage(HLXImageObject* source, HLXImageObject* destination,
                              const hlx::optra::HLXCoordinateMap* mapB, const std::uint16_t* option) = 0;
  virtual bool OpticalTransformImage(const void* source, void* destination, std::uint32_t layout,
                                     const hlx::optra::HLXCoordinateMap* mapB) = 0;
  virtual bool TransformImagePlain(HLXImageObject* source, HLXImageObject* destination,
                                   const std::uint16_t* option) = 0;
  // Page-locked host memory and device memory.
  virtual HLXMemoryAllocator* GetMemoryAllocator() = 0;
  virtual ~HLXOptraCUDAIF() = default;
  virtual bool CopyHostToDevice(void* deviceDestination, const void* hostSource, std::uint64_t size) = 0;
  virtual bool GetDeviceIndex(std::int32_t& device) = 0;
};

// What a CUDA transform object reads of its transform object beyond
// HLXOptraIF. The transform object implements it beside HLXOptraIF; the CUDA
// library reaches it with a dynamic_cast from the HLXOptraIF it was created
// with, and an owner without it gets a CUDA object with no device.
class HLXOptraCUDAOwner {
 public:
  // Map A as last built (a full map); null before the first build.
  virtual hlx::optra::HLXCoordinateMap* GetCUDACoordinateMap() = 0;
  // Non-zero when the RGB input is full range.
  virtual std::uint8_t GetCUDAInputFullRange() = 0;

 protected:
  // Never deleted through this view.
  ~HLXOptraCUDAOwner() = default;
};

// One device of the GPU list (288 bytes).
struct HLXOptraCUDAGPUInfo {
  std::int32_t deviceIndex = -1;
  char name[256] = {};
  std::uint64_t totalMemory = 0;  // bytes
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::uint8_t usable = 0;
};
static_assert(sizeof(HLXOptraCUDAGPUInfo) == 288);
static_assert(offsetof(HLXOptraCUDAGPUInfo, totalMemory) == 264);
static_assert(offsetof(HLXOptraCUDAGPUInfo, major) == 272);
static_assert(offsetof(HLXOptraCUDAGPUInfo, usable) == 280);

// The entry points, by name.
extern "C" {
using CanUseOptraCUDAFunction = bool (*)();
using CreateOptraCUDA2Function = HLXOptraCUDAIF* (*)(HLXOptraIF* transform, std::uint64_t hostBuffers);
using CreateOptraCUDA3Function = HLXOptraCUDAIF* (*)(HLXOptraIF* transform, std::uint64_t hostBuffers,
                                                     std::int32_t device);
using FreeOptraCUDAFunction = void (*)(HLXOptraCUDAIF* object);
using CopyOptraCUDAGPUListFunction = bool (*)(void** list);
using GetOptraCUDAGPUCountFunction = std::uint32_t (*)(const void* list);
using GetOptraCUDAGPUInfoFunction = bool (*)(const void* list, std::uint32_t index, HLXOptraCUDAGPUInfo* info);
using FreeOptraCUDAGPUListFunction = void (*)(void* list);
}
