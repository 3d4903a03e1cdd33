#pragma once
// The library-wide state of the transform library that its objects share
// with its entry points: the binding of the CUDA transform library, the
// physical-memory figure and the processor probes, and the helpers the
// stabilisation parameter creation calls back.
#include <cstdint>
#include <string>

#include "libs/optra/dll/HLXOptraCUDAIF.h"
#include "libs/optra/params/OptraDerived.h"

class HLXImageObject;

namespace hlx::optra {

// Whether an image object's buffer holds its rows of at least `rowBytes`
// at its stride.
bool OptraImageHolds(const HLXImageObject& image, std::uint64_t rowBytes);

// The eight entry points of the CUDA library; null until bound.
struct OptraCUDAEntries {
  CanUseOptraCUDAFunction canUse = nullptr;
  CreateOptraCUDA2Function create2 = nullptr;
  CreateOptraCUDA3Function create3 = nullptr;
  FreeOptraCUDAFunction free = nullptr;
  CopyOptraCUDAGPUListFunction copyList = nullptr;
  GetOptraCUDAGPUCountFunction listCount = nullptr;
  GetOptraCUDAGPUInfoFunction listInfo = nullptr;
  FreeOptraCUDAGPUListFunction freeList = nullptr;
};

// Loads the CUDA run-time beside the library (when there is one), then the
// library at its absolute path, and resolves the entry points; true when
// bound (also when it already was).
bool BindOptraCUDA(const char16_t* path);
const OptraCUDAEntries& GetOptraCUDAEntries();
// The library is bound and says it can be used.
bool IsOptraCUDAUsable();

// The processor has the instruction set and its switch does not forbid it.
bool ProbeOptraSIMD_AVX2();
bool ProbeOptraSIMD_SSE4_1();

// Total physical memory as last read by the initialisation (0 before).
std::uint64_t GetOptraTotalPhysicalMemory();
void ReadOptraTotalPhysicalMemory();
// 4 above 8 GiB of physical memory, else 3.
std::uint64_t DefaultHostBufferCount();
// The same rule for a given amount of physical memory in bytes.
std::uint64_t HostBufferCountFor(std::uint64_t physicalMemory);

// The record as a plain parameter file under a new temporary name.
bool WriteParamRecordToTempFile(const OPTRA_T& record, std::string& path);
// The full path of an existing file in `out`; null when it cannot be had
// or needs 260 characters or more.
char16_t* GetFullLongPathName(const char16_t* path, char16_t (&out)[260]);

}  // namespace hlx::optra

namespace hlx::optra {

class HLXOptraClipSource;

// The creation functions behind the exports, with the clip source the
// objects open their clip through (the information manager when null).
// Null when the object cannot be made.
HLXOptraIF* MakeOptraCPU(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint32_t workers,
                         std::uint32_t active, bool metadataFlag, HLXOptraClipSource* source);
// CUDA objects: null unless the CUDA library is bound and usable; with
// `requireDevice`, also when the object has no device.
HLXOptraIF* MakeOptraCUDA(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint64_t hostBuffers,
                          std::uint32_t workers, std::uint32_t active, std::int32_t device, bool useCreate3,
                          bool requireDevice, bool metadataFlag, HLXOptraClipSource* source);
// The CUDA object when the library is usable, else the CPU one.
HLXOptraIF* MakeOptraChosen(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active,
                            HLXOptraClipSource* source);
// The worker and active counts of Create (path): (n, min(n, 10)) for n
// hardware threads, (1, 1) when none can be read.
void OptraDefaultCounts(std::uint32_t hardwareThreads, std::uint32_t& workers, std::uint32_t& active);

}  // namespace hlx::optra
