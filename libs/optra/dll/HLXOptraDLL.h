#pragma once
// The exports of the optical transform library: initialisation, creation of
// transform objects (CPU or CUDA), the stabilisation functions, the
// extension interfaces and the binding of the CUDA transform library.
//
// The program calls once at start-up, in this order: InitializeOptraDLL,
// InitializeStabParamCreator, SetOptraCUDADLLFilepath. Every creation
// function returns a new object owned by the caller (deleted through
// HLXOptraIF's virtual destructor), or null.
#include <cstdint>
#include <string>

#include "libs/optra/dll/HLXOptraIF.h"
#include "libs/optra/dll/HLXOptraStabServices.h"
#include "platform/hlx_export.h"

namespace HLXOptraDLL {

// Reads the physical memory, probes the processor and the SIMD switches (on
// the first call of the process) and prepares the automatic calibration with
// the calibration library at an absolute path; true when that succeeded.
HLX_EXPORT bool InitializeOptraDLL(const char16_t* calibrationLibraryPath);

HLX_EXPORT HLXOptraIF* Create(const char16_t* mediaPath);
// The CUDA object when the CUDA library is bound and usable, else the CPU one.
HLX_EXPORT HLXOptraIF* Create(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active);
HLX_EXPORT HLXOptraIF* CreateCPU(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active);
HLX_EXPORT HLXOptraIF* CreateCUDA(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active);
HLX_EXPORT HLXOptraIF* CreateCUDA(const char16_t* mediaPath, std::uint64_t hostBuffers, std::uint32_t workers,
                                  std::uint32_t active);
HLX_EXPORT HLXOptraIF* CreateCUDA(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active,
                                  std::int32_t device);
HLX_EXPORT HLXOptraIF* CreateCUDA(const char16_t* mediaPath, std::uint64_t hostBuffers, std::uint32_t workers,
                                  std::uint32_t active, std::int32_t device);

HLX_EXPORT bool InitializeStabParamCreator(const char16_t* avcDecoderPath, const char16_t* hevcDecoderPath,
                                           const char16_t* rawSdkPath);
HLX_EXPORT bool InitializeStabParamCreatorEx(const char16_t* avcDecoderPath, const char16_t* hevcDecoderPath,
                                             const char16_t* rawSdkPath, const char16_t* lutDirectory);
// The creator singleton, made on the first call; never destroyed.
HLX_EXPORT HLXStabParamCreatorIF* GetCreator();
HLX_EXPORT bool HasOptraParam(const char16_t* mediaPath);
HLX_EXPORT bool HasOptraParamEx(const char16_t* mediaPath, StabParamMode mode);
HLX_EXPORT bool IsStabCompatibleEx(const char16_t* mediaPath, StabParamMode mode);
HLX_EXPORT bool IsStabCompatibleEx(const HLXOptraIF* transform, StabParamMode mode);

}  // namespace HLXOptraDLL

namespace HLXOptraDLLEx {

// With a lens parameter file used in place of the clip's lens metadata;
// metadataFlag is handed to the lens metadata reader.
HLX_EXPORT HLXOptraIF* CreateCPU(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint32_t workers,
                                 std::uint32_t active, bool metadataFlag);
HLX_EXPORT HLXOptraIF* CreateCUDA(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint32_t workers,
                                  std::uint32_t active, std::int32_t device, bool metadataFlag);
// The object's extension interface; null for an object of another kind.
HLX_EXPORT HLXOptraIFEx* GetOptraIFEx(HLXOptraIF* transform);
HLX_EXPORT const HLXOptraIFEx* GetOptraIFEx(const HLXOptraIF* transform);
HLX_EXPORT HLXStabParamCreatorIFEx* GetStabParamCreatorIFEx(HLXStabParamCreatorIF* creator);
// The rolling-shutter delay of the clip's camera and recording mode.
HLX_EXPORT std::string GetRollingShutterDelay(const BasicCommonInfo& common, const BasicVideoInfo& video);

}  // namespace HLXOptraDLLEx

namespace HLXOptraDLLStuffs {

// Probed afresh on every call.
HLX_EXPORT bool CanUseOptraSIMD_AVX2();
HLX_EXPORT bool CanUseOptraSIMD_SSE4_1();
HLX_EXPORT bool CanUseOptraCUDA();
// Memory in bytes of the GPU the CUDA transform would use; 0 without one.
HLX_EXPORT std::uint64_t GetGPUMemorySize();
// Binds the CUDA transform library at an absolute path (its CUDA run-time
// is loaded first from the same folder); true when bound.
HLX_EXPORT bool SetOptraCUDADLLFilepath(const char16_t* path);

}  // namespace HLXOptraDLLStuffs
