/*
 * Loads the raw-movie SDK, looks up its entry points by name and develops single compressed frames
 * into image buffers. Control runs from KrxSdkLoader through KrxSdkHandle, which caches the
 * addresses, to a KrxDevelopContext that owns one SDK process reference. openContext must succeed
 * before a develop call; each develop call then packs the stored header blobs with the frame's
 * metadata, asks for the output size and fetches the image. Failures come back as false, and the
 * SDK's sizes are 32-bit, so larger buffers are refused beforehand.
 */
#include "libs/stabreader/KrxSdkBinding.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/optra/params/ModuleVersion.h"
#include "libs/stabreader/HLXReaderImageObjects.h"
#include "platform/text/Text.h"

namespace {

// The SDK's signatures as this library calls them.
using InitializeProc = std::int32_t (*)();
using CreateProcessRefProc = std::int32_t (*)(void** process, std::uint32_t format, std::uint32_t mode,
                                              std::uint32_t deviceMask, std::uint32_t kind, std::uint32_t option);
using ReleaseProcessRefProc = std::int32_t (*)(void* process);
using CreateHeaderPackProc = std::int32_t (*)(const void* entries, std::uint32_t count, void* destination,
                                              std::uint32_t capacity, std::uint32_t* length);
using GetOutImageSizeProc = std::int32_t (*)(const void* imageInfo, std::uint32_t* width, std::uint32_t* height,
                                             const void* pack, std::uint32_t packLength);
using GetImageProc = std::int32_t (*)(void* process, void* destination, std::uint32_t capacity,
                                      std::uint32_t* written, std::uint32_t bits, std::uint32_t channels,
                                      std::uint32_t rowStep, std::uint32_t layout, const void* source,
                                      std::uint32_t sourceLength, const void* develop, const void* imageInfo,
                                      const void* pack, std::uint32_t packLength);
using GetLastErrorProc = std::int32_t (*)(char* buffer, std::uint32_t size);

// The SDK reads its header entries as 24-byte records.
struct HeaderEntry {
  // The padding is spelled out so that the data pointer sits at byte 8 and the length at byte 16,
  // and so that the initialisers set every byte.
  std::int32_t kind;
  std::uint32_t padding0;
  const void* data;
  std::uint32_t length;
  std::uint32_t padding1;
};
static_assert(sizeof(HeaderEntry) == 24);

constexpr std::uint32_t kSdkFormat = 0x00010002;
constexpr std::uint32_t kProcessKind = 3;
constexpr std::uint32_t kProcessOption = 4;
constexpr std::uint32_t kModeCpu = 1;
constexpr std::uint32_t kModeGpu = 2;
constexpr std::uint32_t kAYCbCr16Layout = 20;

// Shared by the whole process and not owned here: setting a new handle does not free the old one.
KrxSdkHandle* g_processHandle = nullptr;

// Words of the two blocks by byte offset.
std::uint32_t& At(std::array<std::uint32_t, 28>& block, int offset) { return block[std::size_t(offset / 4)]; }
std::uint32_t& At(std::array<std::uint32_t, 16>& block, int offset) { return block[std::size_t(offset / 4)]; }

// The header pack of one operation: metadata box, sample entry, the frame's
// timed metadata. Empty on failure.
bool BuildPack(KrxDevelopContext& context, const std::vector<std::uint8_t>& metadata,
               std::vector<std::uint8_t>& pack, std::uint32_t& packLength) {
  auto create = context.sdk->Function<CreateHeaderPackProc>(eKrxCreateHeaderPack);
  if (create == nullptr) return false;
  // Summed in 64 bits so that the total cannot wrap before it is compared with the 32-bit limit
  // the SDK imposes.
  const std::uint64_t capacity =
      std::uint64_t(context.headerBlob.size()) + context.codecBlob.size() + metadata.size() + 1024;
  if (capacity > UINT32_MAX) return false;
  // The entries only point into the three vectors, which must stay unchanged until create returns.
  const HeaderEntry entries[3] = {
      {1, 0, context.headerBlob.data(), std::uint32_t(context.headerBlob.size()), 0},
      {2, 0, context.codecBlob.data(), std::uint32_t(context.codecBlob.size()), 0},
      {0x00010001, 0, metadata.data(), std::uint32_t(metadata.size()), 0}};
  try {
    pack.assign(std::size_t(capacity), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  packLength = 0;
  if (create(entries, 3, pack.data(), std::uint32_t(capacity), &packLength) != 0) return false;
  // The length is later handed back to the SDK as the number of bytes to read, so one beyond the
  // buffer is refused.
  return packLength <= capacity;
}

// Common path of both develop calls; bits, channels and layout select the pixel form, and the
// target must already have its buffer and stride.
bool Develop(KrxDevelopContext& context, const std::vector<std::uint8_t>& video,
             const std::vector<std::uint8_t>& metadata, HLXImageObject& target, std::uint32_t bits,
             std::uint32_t channels, std::uint32_t layout, bool reportFailure) {
  if (context.sdk == nullptr || context.processRef == nullptr) return false;
  auto getImage = context.sdk->Function<GetImageProc>(eKrxGetImage);
  if (getImage == nullptr || target.GetBuffer() == nullptr) return false;
  // These three values are cast to 32 bits in the SDK call below, so larger ones must stop here
  // instead of being cut.
  if (target.GetSize() > UINT32_MAX || target.stride > UINT32_MAX || video.size() > UINT32_MAX) return false;
  std::uint32_t width = 0, height = 0;
  // Developing goes on only if the SDK answers the size query for this frame's metadata.
  if (!getOutputSize(context, metadata, width, height)) return false;
  std::vector<std::uint8_t> pack;
  std::uint32_t packLength = 0;
  if (!BuildPack(context, metadata, pack, packLength)) return false;
  // A copy, so that the word set for this target does not carry over to the next frame.
  std::array<std::uint32_t, 16> imageInfo = context.imageInfo;
  // Tells the SDK where the destination lies: 2 for a GPU target, otherwise 1. The AYCbCr16 layout
  // keeps the 1 that openContext wrote.
  if (layout != kAYCbCr16Layout) At(imageInfo, 56) = target.GetMemoryType() == eMemoryType_GPU ? 2 : 1;
  std::uint32_t written = 0;
  const std::int32_t result =
      getImage(context.processRef, target.GetBuffer(), std::uint32_t(target.GetSize()), &written, bits, channels,
               std::uint32_t(target.stride), layout, video.data(), std::uint32_t(video.size()),
               context.developParams.data(), imageInfo.data(), pack.data(), packLength);
  if (result == 0) return true;
  char text[256] = {};
  auto lastError = context.sdk->Function<GetLastErrorProc>(eKrxGetLastError);
  if (lastError != nullptr && lastError(text, sizeof text) == 0 && reportFailure) {
    // Keeps the text terminated for the %s below even if the SDK filled the whole buffer.
    text[sizeof text - 1] = '\0';
    DebugPrint("KrxGetImage Error ; krxErr=0x%08X, buf=%s\n", static_cast<unsigned>(result), text);
  }
  return false;
}

}  // namespace

bool ReadModuleVersion(const std::u16string& path, std::vector<std::uint16_t>& version) {
  // A module without a version is no error a user can act on: the reason
  // goes to the debug trace, not to the terminal.
  hlx::optra::ConsoleSink trace;
  // A string_view need not end in a zero byte, so its length is passed along with the pointer.
  trace.err = [](std::string_view text) { DebugPrint("%.*s", static_cast<int>(text.size()), text.data()); };
  return hlx::optra::GetFileVersionNumbers(path, version, trace);
}

// Loading is all or nothing: one missing entry point clears loaded, and KrxSdkHandle::Entry then
// offers none of those already found.
KrxSdkLoader::KrxSdkLoader(const std::u16string& path_) : path(path_) {
  const std::string file = hlx::text::Utf16ToUtf8(path);
  if (!module.Open(file)) {
    DebugPrint("LoadLibraryW(%s) Error : %u \n", "KrxSdk", static_cast<unsigned>(errno));
    return;
  }
  loaded = true;
  for (const char* name : kKrxSdkEntryPoints) {
    void* address = module.Symbol(name);
    if (address == nullptr) {
      DebugPrint("GetProcAddress(%s) Error : %u \n", name, static_cast<unsigned>(errno));
      loaded = false;
      return;
    }
    // emplace reports false for a name already present, so a name listed twice in the table also
    // fails the load.
    if (!entries.emplace(name, address).second) {
      DebugPrint("map.insert(%s) Error \n", name);
      loaded = false;
      return;
    }
  }
  // The result is ignored on purpose of order: the entry points are complete by now, and a module
  // without a version stays usable.
  ReadModuleVersion(path, version);
}

void* KrxSdkLoader::Find(const std::string& name) const {
  const auto found = entries.find(name);
  return found == entries.end() ? nullptr : found->second;
}

void* KrxSdkHandle::Entry(KrxEntry which) {
  // The same index picks the cache slot and the name, so the KrxEntry values must keep the order
  // of kKrxSdkEntryPoints. A failed lookup leaves the slot null and is tried again on the next
  // call.
  void*& cached = cache_[std::size_t(which)];
  // An SDK that did not load completely offers nothing.
  if (cached == nullptr && loader_ != nullptr && loader_->IsLoaded()) cached = loader_->Find(kKrxSdkEntryPoints[std::size_t(which)]);
  return cached;
}

KrxSdkHandle* KrxSdkProcessHandle() { return g_processHandle; }
void SetKrxSdkProcessHandle(KrxSdkHandle* handle) { g_processHandle = handle; }

// Repeated calls succeed without entering the SDK again. After a failure the flag stays false, so
// a later call makes a new attempt.
bool InitializeKrxSdk(KrxSdkHandle* sdk) {
  if (sdk == nullptr) return false;
  if (sdk->initialised) return true;
  auto initialise = sdk->Function<InitializeProc>(eKrxInitializeSDK);
  if (initialise == nullptr || initialise() != 0) return false;
  sdk->initialised = true;
  return true;
}

// The accepted codes are no range: 65 and 66 pass while 64 and 67 do not.
bool isValidOutputCode(std::uint32_t code) {
  switch (code) {
    case 0: case 5: case 6: case 65: case 66: case 258: case 259: return true;
    default: return false;
  }
}

KrxDevelopContext::KrxDevelopContext() = default;
// Harmless after an explicit release, because releaseContext leaves processRef null.
KrxDevelopContext::~KrxDevelopContext() { releaseContext(*this); }

bool openContext(KrxSdkHandle* sdk, KrxDevelopContext& context, std::uint32_t width, std::uint32_t height,
                 const std::vector<std::uint8_t>& headerBlob, const std::vector<std::uint8_t>& codecBlob, bool gpu,
                 std::uint32_t device) {
  // Reopening drops the old process first, even if the opening then fails. The blobs passed in
  // must not be the context's own vectors, which this call empties.
  releaseContext(context);
  // The device becomes one bit of a 32-bit mask, and a shift by 32 or more is undefined. Device 3
  // gives mask 8.
  if (sdk == nullptr || (gpu && device > 31)) return false;
  auto create = sdk->Function<CreateProcessRefProc>(eKrxCreateProcessRef);
  if (create == nullptr) return false;
  try {
    // Copied because every later develop call builds its pack from them, long after the caller's
    // vectors may be gone.
    context.headerBlob = headerBlob;
    context.codecBlob = codecBlob;
  } catch (const std::bad_alloc&) {
    return false;
  }
  context.sdk = sdk;
  context.width = width;
  context.height = height;
  const std::uint32_t mode = gpu ? kModeGpu : kModeCpu;
  const std::uint32_t mask = gpu ? 1u << device : 0u;
  if (create(&context.processRef, kSdkFormat, mode, mask, kProcessKind, kProcessOption) != 0) {
    // Resets whatever the failed call may have stored, so that releaseContext does not release it
    // and Develop refuses the context.
    context.processRef = nullptr;
    return false;
  }
  // Both blocks are cleared first, so a reopened context keeps no words from its previous use.
  context.developParams.fill(0);
  At(context.developParams, 0) = 112;
  At(context.developParams, 4) = 0x00040102;
  At(context.developParams, 8) = 0x00010002;
  At(context.developParams, 12) = 1;
  At(context.developParams, 40) = 1;
  At(context.developParams, 44) = 5;
  At(context.developParams, 64) = 0;
  At(context.developParams, 68) = 2;
  At(context.developParams, 72) = 1;
  context.imageInfo.fill(0);
  At(context.imageInfo, 0) = 64;
  At(context.imageInfo, 4) = 0x00040002;
  At(context.imageInfo, 8) = 0x00010002;
  At(context.imageInfo, 12) = 1;
  At(context.imageInfo, 16) = 1;
  At(context.imageInfo, 24) = 0;
  At(context.imageInfo, 28) = width;
  At(context.imageInfo, 32) = height;
  At(context.imageInfo, 36) = 2;
  At(context.imageInfo, 44) = 16;
  At(context.imageInfo, 48) = 1;
  At(context.imageInfo, 52) = 0x00020001;
  At(context.imageInfo, 56) = 1;
  At(context.imageInfo, 60) = 1;
  context.onDevice = gpu ? 1 : 0;
  // Created only now because it stores the process reference by value. The allocation may yield
  // null while the function still returns true, so test the allocator before using it.
  context.allocator.reset(new (std::nothrow) HLXKrxSdkMemoryAllocatorEx(sdk, gpu ? device : 0, context.processRef));
  return true;
}

void releaseContext(KrxDevelopContext& context) {
  // The allocator goes first, as it holds a copy of the process reference that is released next.
  context.allocator.reset();
  if (context.processRef != nullptr && context.sdk != nullptr) {
    if (auto release = context.sdk->Function<ReleaseProcessRefProc>(eKrxReleaseProcessRef)) release(context.processRef);
  }
  context.processRef = nullptr;
  // Swapping with an empty vector gives the memory back at once; clear would keep the capacity.
  std::vector<std::uint8_t>().swap(context.work);
  std::vector<std::uint8_t>().swap(context.codecBlob);
  std::vector<std::uint8_t>().swap(context.headerBlob);
}

// Width and height are meaningful only when this returns true. The pack is built anew on each call
// because the metadata belongs to a single frame.
bool getOutputSize(KrxDevelopContext& context, const std::vector<std::uint8_t>& metadata, std::uint32_t& width,
                   std::uint32_t& height) {
  if (context.sdk == nullptr) return false;
  auto query = context.sdk->Function<GetOutImageSizeProc>(eKrxGetOutImageSize);
  if (query == nullptr) return false;
  std::vector<std::uint8_t> pack;
  std::uint32_t packLength = 0;
  if (!BuildPack(context, metadata, pack, packLength)) return false;
  return query(context.imageInfo.data(), &width, &height, pack.data(), packLength) == 0;
}

// Four channels of 16 bits make 8 bytes a pixel, so a row of 1920 pixels needs a stride of at
// least 15360. A failure prints nothing; the caller sees only false.
bool developAYCbCr16(KrxDevelopContext& context, const std::vector<std::uint8_t>& video,
                     const std::vector<std::uint8_t>& metadata, HLXImageObject& target) {
  return Develop(context, video, metadata, target, 16, 4, kAYCbCr16Layout, false);
}

// Three bytes a pixel. The layout comes from rgbFormat, which openContext does not set, and an SDK
// failure is also written to the debug trace.
bool developRGB24(KrxDevelopContext& context, const std::vector<std::uint8_t>& video,
                  const std::vector<std::uint8_t>& metadata, HLXImageObject& target) {
  return Develop(context, video, metadata, target, 8, 3, context.rgbFormat, true);
}
