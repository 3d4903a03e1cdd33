#pragma once
// The function table of the outside raw-movie SDK and its loader. The
// program loads the SDK and its three companion libraries once, from the
// outside-library folder, resolves its 36 entry points into a table and
// hands copies of the table to everything that calls the SDK. Holding a
// table does not keep the libraries loaded.
//
// This library knows nothing else of the kit, so both the kit's records and
// the export parameters can carry a table.
#include <array>
#include <bit>
#include <cstdint>

using KrxError = std::int32_t;  // 0 success

// One entry of the header array the SDK reads as 24-byte records; the
// program passes three: kind 1 the clip's metadata box, kind 2 the raw video
// sample entry, 0x10001 one frame's timed metadata.
struct KrxHeaderEntry {
  std::int32_t kind;
  std::uint32_t padding0;
  const void* data;  // memory taken from KrxAllocate
  std::uint32_t length;
  std::uint32_t padding1;
};
static_assert(sizeof(KrxHeaderEntry) == 24, "the SDK reads 24-byte header entries");

inline constexpr std::uint32_t kKrxMemoryKindHost = 1;
// Header entry kinds.
inline constexpr std::int32_t kKrxHeaderMetadataBox = 1;
inline constexpr std::int32_t kKrxHeaderSampleEntry = 2;
inline constexpr std::int32_t kKrxHeaderTimedMetadata = 0x10001;
// Image items of KrxGetImageInfo.
inline constexpr std::uint32_t kKrxImageWidth = 1;
inline constexpr std::uint32_t kKrxImageHeight = 2;

// The SDK's development record: 28 words; words 6 and 7 are floats.
struct KrxDevelopRecord {
  std::array<std::uint32_t, 28> words{};
  float FloatAt(int index) const { return std::bit_cast<float>(words[index]); }
  void SetFloat(int index, float value) { words[index] = std::bit_cast<std::uint32_t>(value); }
};
static_assert(sizeof(KrxDevelopRecord) == 112, "the development record has 112 bytes");

// The SDK's decode record: 16 words.
struct KrxDecodeRecord {
  std::array<std::uint32_t, 16> words{};
};
static_assert(sizeof(KrxDecodeRecord) == 64, "the decode record has 64 bytes");

// Entry points with the arguments the program passes (see the table below);
// the ones the program only hands on are kept as untyped procedures.
using KrxProcedure = void (*)();
using KrxInitializeSDKProc = KrxError (*)();
using KrxTerminateSDKProc = KrxError (*)();
using KrxGetFormatIdProc = KrxError (*)(const void* pack, std::uint32_t packLength, std::uint32_t* formatId);
using KrxCreateProcessRefProc = KrxError (*)(void** process, std::uint32_t formatId, std::uint32_t processor1,
                                             std::uint32_t processor2, std::uint32_t processKind,
                                             std::uint32_t sizeClassOrMode);
using KrxReleaseProcessRefProc = KrxError (*)(void* process);
using KrxAllocateProc = KrxError (*)(void** block, std::uint32_t size, std::uint32_t memoryKind);
using KrxDeallocateProc = KrxError (*)(void* block, std::uint32_t memoryKind);
using KrxGetImageProc = KrxError (*)(void* process, void* destination, std::uint32_t capacity,
                                     std::uint32_t* writtenLength, std::uint32_t bitsPerChannel,
                                     std::uint32_t channels, std::uint32_t rowPitch, std::uint32_t layout,
                                     const void* source, std::uint32_t sourceLength,
                                     const KrxDevelopRecord* develop, const KrxDecodeRecord* decode,
                                     const void* pack, std::uint32_t packLength);
using KrxGetImageAsyncCallback = KrxError (*)(void*, void*, unsigned int, unsigned int, unsigned int, unsigned int,
                                              unsigned int, unsigned int, void*, unsigned int, void*, void*, void*,
                                              void*, unsigned int, KrxError);
using KrxGetImageAsyncProc = KrxError (*)(void*, void*, unsigned int, unsigned int*, unsigned int, unsigned int,
                                          unsigned int, unsigned int, void*, unsigned int, void*, void*, void**,
                                          void*, unsigned int, KrxGetImageAsyncCallback);
using KrxGetImageInfoProc = KrxError (*)(std::uint32_t formatId, const void* pack, std::uint32_t packLength,
                                         std::uint32_t item, std::int32_t* value);
using KrxGetWBGainProc = KrxError (*)(void* process, void* result16);
using KrxGetOutImageSizeProc = KrxError (*)(const KrxDecodeRecord* decode, std::uint32_t* width,
                                            std::uint32_t* height, const void* pack, std::uint32_t packLength);
using KrxCreateHeaderPackProc = KrxError (*)(const KrxHeaderEntry* entries, std::uint32_t count, void* destination,
                                             std::uint32_t capacity, std::uint32_t* length);

// The 36 entry points in table order, with their types: one list that
// makes the members, the name table and the indexed access.
#define HLX_KRX_SDK_ENTRIES(X) \
  X(KrxInitializeSDK, KrxInitializeSDKProc) \
  X(KrxInitializeSDKWithOpenCL, KrxProcedure) \
  X(KrxInitializeSDKWithDevice, KrxProcedure) \
  X(KrxTerminateSDK, KrxTerminateSDKProc) \
  X(KrxGetFormatId, KrxGetFormatIdProc) \
  X(KrxCreateProcessRef, KrxCreateProcessRefProc) \
  X(KrxResetProcessRef, KrxProcedure) \
  X(KrxReleaseProcessRef, KrxReleaseProcessRefProc) \
  X(KrxAllocate, KrxAllocateProc) \
  X(KrxDeallocate, KrxDeallocateProc) \
  X(KrxDeviceAllocate, KrxProcedure) \
  X(KrxDeviceDeallocate, KrxProcedure) \
  X(KrxGetImage, KrxGetImageProc) \
  X(KrxGetImageAsync, KrxGetImageAsyncProc) \
  X(KrxEnqueueImage, KrxProcedure) \
  X(KrxDequeueImage, KrxProcedure) \
  X(KrxGetImageInfo, KrxGetImageInfoProc) \
  X(KrxGetGpuInfoList, KrxProcedure) \
  X(KrxGetSdkInfo, KrxProcedure) \
  X(KrxGetWBGain, KrxGetWBGainProc) \
  X(KrxGetAcesIDT, KrxProcedure) \
  X(KrxGetSdkInfoWithDevice, KrxProcedure) \
  X(KrxGetGpuSystemInfoWithDevice, KrxProcedure) \
  X(KrxGetGpuInfoListWithDevice, KrxProcedure) \
  X(KrxSetDeviceHandleForIntel, KrxProcedure) \
  X(KrxSetImageParamForIntel, KrxProcedure) \
  X(KrxAllocateD3DSurfacesForIntel, KrxProcedure) \
  X(KrxDeallocateD3DSurfacesForIntel, KrxProcedure) \
  X(KrxCreateDeviceHandleForIntel, KrxProcedure) \
  X(KrxCleanupDeviceHandleForIntel, KrxProcedure) \
  X(KrxPreProcessForGetImageWithGpuMemory, KrxProcedure) \
  X(KrxGetImageWithGpuMemory, KrxProcedure) \
  X(KrxGetLastError, KrxProcedure) \
  X(KrxGetOutImageSize, KrxGetOutImageSizeProc) \
  X(KrxCreateHeaderPack, KrxCreateHeaderPackProc) \
  X(KrxSetLUTsDirectory, KrxProcedure)

class KrxSdkFunc {
 public:
  static constexpr int kEntryCount = 36;
  // The exported names, in table order.
  static const std::array<const char*, kEntryCount>& EntryNames();

  KrxSdkFunc() = default;
  KrxSdkFunc(const KrxSdkFunc&) = default;
  KrxSdkFunc& operator=(const KrxSdkFunc&) = default;
  virtual ~KrxSdkFunc() = default;

  // Loads the four libraries when they are not loaded yet and counts the
  // caller as a user; on success fills `table` (a name the SDK does not
  // export leaves its entry null). False, with every entry of `table` null,
  // when any of the four cannot be loaded (those that did load are freed).
  static bool LoadSdk(KrxSdkFunc& table);
  // Removes one user; the last one frees the libraries. Nothing when they
  // are not loaded.
  static void UnloadSdk();

  // Entry i (0-based, table order) as an untyped procedure; null past the end.
  KrxProcedure Entry(int index) const;
  void SetEntry(int index, KrxProcedure procedure);
  bool IsEmpty() const;

  // The 36 entries in table order.
#define HLX_KRX_SDK_MEMBER(name, type) type name = nullptr;
  HLX_KRX_SDK_ENTRIES(HLX_KRX_SDK_MEMBER)
#undef HLX_KRX_SDK_MEMBER
};

// The four library names (without "lib" and ".so"), in load order.
const std::array<const char*, 4>& KrxSdkLibraryNames();
