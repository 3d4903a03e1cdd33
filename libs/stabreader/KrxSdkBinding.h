#pragma once
// The frame reader's binding of the outside raw-movie SDK: the loader that
// opens the SDK file by path and resolves its fourteen entry points, the
// handle every SDK call goes through, the once-per-process initialisation,
// and the development context of one raw player with the calls it makes.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dynlib/DynamicLibrary.h"

class HLXImageObject;
class HLXKrxSdkMemoryAllocatorEx;

// The entry points in the order they are resolved.
inline constexpr std::array<const char*, 14> kKrxSdkEntryPoints = {
    "KrxInitializeSDK",    "KrxSetLUTsDirectory", "KrxGetGpuSystemInfoWithDevice", "KrxGetGpuInfoListWithDevice",
    "KrxCreateProcessRef", "KrxReleaseProcessRef", "KrxCreateHeaderPack",          "KrxGetOutImageSize",
    "KrxGetImage",         "KrxGetLastError",      "KrxAllocate",                  "KrxDeallocate",
    "KrxDeviceAllocate",   "KrxDeviceDeallocate"};

// Slots of the handle's entry-point cache, in the order above.
enum KrxEntry : int {
  eKrxInitializeSDK,
  eKrxSetLUTsDirectory,
  eKrxGetGpuSystemInfoWithDevice,
  eKrxGetGpuInfoListWithDevice,
  eKrxCreateProcessRef,
  eKrxReleaseProcessRef,
  eKrxCreateHeaderPack,
  eKrxGetOutImageSize,
  eKrxGetImage,
  eKrxGetLastError,
  eKrxAllocate,
  eKrxDeallocate,
  eKrxDeviceAllocate,
  eKrxDeviceDeallocate,
};

class KrxSdkLoader {
 public:
  // Loads the SDK file (an absolute path; a relative one is not loaded) and
  // resolves every entry point; a failure leaves the loader unloaded with a
  // debug text saying why. Never throws.
  explicit KrxSdkLoader(const std::u16string& path);

  bool IsLoaded() const { return loaded; }
  const std::vector<std::uint16_t>& Version() const { return version; }
  // The stored address of an entry point; null for a name not stored.
  void* Find(const std::string& name) const;

 private:
  std::u16string path;
  hlx::dynlib::Library module;
  std::map<std::string, void*> entries;
  bool loaded = false;
  std::vector<std::uint16_t> version = std::vector<std::uint16_t>(4, 0);
};

// The SDK file's major, minor, build and revision (the module's version
// note); four zeros and a text on the standard error stream when it has none.
bool ReadModuleVersion(const std::u16string& path, std::vector<std::uint16_t>& version);

// Points at a loaded loader; caches each entry point on its first use.
class KrxSdkHandle {
 public:
  explicit KrxSdkHandle(const KrxSdkLoader* loader) : loader_(loader) {}
  // Null when the loader has no such entry point or did not load.
  void* Entry(KrxEntry which);
  template <typename F>
  F Function(KrxEntry which) {
    return reinterpret_cast<F>(Entry(which));
  }
  // Whether this handle has called KrxInitializeSDK successfully.
  bool initialised = false;

 private:
  const KrxSdkLoader* loader_;
  std::array<void*, kKrxSdkEntryPoints.size()> cache_{};
};

// The process-wide handle, made by the library initialisation after the SDK
// loaded (null before, and when it did not load).
KrxSdkHandle* KrxSdkProcessHandle();
void SetKrxSdkProcessHandle(KrxSdkHandle* handle);

// KrxInitializeSDK once per handle: false without a handle or when the SDK
// refuses; true once it has been initialised.
bool InitializeKrxSdk(KrxSdkHandle* sdk);

// Output codes the context's development block accepts at +44.
bool isValidOutputCode(std::uint32_t code);

// One raw player's development context. The two blocks are the SDK's
// records (32-bit little-endian words); their layout is the SDK's.
struct KrxDevelopContext {
  KrxDevelopContext();
  ~KrxDevelopContext();
  KrxDevelopContext(const KrxDevelopContext&) = delete;
  KrxDevelopContext& operator=(const KrxDevelopContext&) = delete;

  KrxSdkHandle* sdk = nullptr;
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> headerBlob;  // the clip's metadata box
  std::vector<std::uint8_t> codecBlob;   // the video sample entry
  void* processRef = nullptr;
  std::array<std::uint32_t, 28> developParams{};  // 112 bytes
  std::array<std::uint32_t, 16> imageInfo{};      // 64 bytes
  std::uint32_t rgbFormat = 1;
  std::uint32_t onDevice = 0;
  std::unique_ptr<HLXKrxSdkMemoryAllocatorEx> allocator;
  std::vector<std::uint8_t> work;
};

// Opens a development process on the CPU (gpu false) or on CUDA device
// `device` (mask 1 << device) and fills the blocks; a context opened before
// is released first.
bool openContext(KrxSdkHandle* sdk, KrxDevelopContext& context, std::uint32_t width, std::uint32_t height,
                 const std::vector<std::uint8_t>& headerBlob, const std::vector<std::uint8_t>& codecBlob, bool gpu,
                 std::uint32_t device);
void releaseContext(KrxDevelopContext& context);
// The developed size for a frame with this timed-metadata sample.
bool getOutputSize(KrxDevelopContext& context, const std::vector<std::uint8_t>& metadata, std::uint32_t& width,
                   std::uint32_t& height);
// Develops a video sample into an AYCbCr16 (16 bits, 4 words) or an RGB24
// target (8 bits, 3 channels, the context's rgbFormat).
bool developAYCbCr16(KrxDevelopContext& context, const std::vector<std::uint8_t>& video,
                     const std::vector<std::uint8_t>& metadata, HLXImageObject& target);
bool developRGB24(KrxDevelopContext& context, const std::vector<std::uint8_t>& video,
                  const std::vector<std::uint8_t>& metadata, HLXImageObject& target);
