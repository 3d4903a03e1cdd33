// A recording raw-movie SDK for the binding's tests: it answers every entry
// point the frame reader binds and remembers what it was asked. Built three
// times: in full (with a version note), without a version note, and without
// KrxDeviceDeallocate.
#include <cstdlib>
#include <cstring>

#include "libs/stabreader/tests/FakeKrxSdkState.h"
#include "platform/hlx_export.h"

#if !defined(HLX_FAKE_WITHOUT_DEVICE_DEALLOCATE) && !defined(HLX_FAKE_WITHOUT_VERSION)
#include "libs/optra/params/ModuleVersionNote.h"
// Left out of both reduced builds, so the one without KrxDeviceDeallocate has no version note
// either.
HLX_MODULE_VERSION_NOTE(3, 1, 4, 15);
#endif

namespace {
// One state per loaded module. Nothing here resets it, so counts and recorded arguments carry over
// from one call to the next.
FakeKrxState g_state;
// Only its address is used, as the process handle.
int g_process = 0;
}  // namespace

// Gives a test the live state, both to read what was recorded and to set the results that later
// calls return.
HLX_EXTERN_C FakeKrxState* FakeKrxSdkState() { return &g_state; }

HLX_EXTERN_C int KrxInitializeSDK() {
  // Counted before the result is returned, so refused attempts count as well.
  ++g_state.initialiseCalls;
  return g_state.initialiseResult;
}
HLX_EXTERN_C int KrxSetLUTsDirectory(const char16_t*) { return 0; }
HLX_EXTERN_C int KrxGetGpuSystemInfoWithDevice() { return 0; }
HLX_EXTERN_C int KrxGetGpuInfoListWithDevice() { return 0; }

// Every call hands out the same handle; the five values after it are stored in parameter order,
// and a later call overwrites them.
HLX_EXTERN_C int KrxCreateProcessRef(void** process, unsigned format, unsigned mode, unsigned mask, unsigned kind,
                                     unsigned option) {
  g_state.createArgs[0] = format;
  g_state.createArgs[1] = mode;
  g_state.createArgs[2] = mask;
  g_state.createArgs[3] = kind;
  g_state.createArgs[4] = option;
  *process = &g_process;
  return 0;
}

HLX_EXTERN_C int KrxReleaseProcessRef(void* process) {
  // Only the handle given out above is counted; another pointer also gets 0 but leaves the count
  // alone.
  if (process == &g_process) ++g_state.releaseCalls;
  return 0;
}

HLX_EXTERN_C int KrxCreateHeaderPack(const void* entries, unsigned count, void* destination, unsigned capacity,
                                     unsigned* length) {
  // Must match the layout the caller passes. With 8-byte pointers, data sits at offset 8 and
  // length at 16, and one entry takes 24 bytes.
  struct Entry {
    int kind;
    unsigned pad0;
    const void* data;
    unsigned length;
    unsigned pad1;
  };
  const auto* e = static_cast<const Entry*>(entries);
  g_state.packCount = count;
  unsigned total = 0;
  // At most three entries are recorded and added to the total, while packCount keeps the full
  // number passed in.
  for (unsigned i = 0; i < count && i < 3; ++i) {
    g_state.packKinds[i] = e[i].kind;
    g_state.packLengths[i] = e[i].length;
    total += e[i].length;
  }
  // Refused before anything is written: entries of 100 and 50 bytes with a capacity of 120 return
  // 4 and leave destination and length as they were.
  if (total > capacity) return 4;
  std::memset(destination, 0x5A, total);
  *length = total;
  return 0;
}

HLX_EXTERN_C int KrxGetOutImageSize(const void* imageInfo, unsigned* width, unsigned* height, const void*, unsigned) {
  // Reads the size from the caller's own block: width from the 32-bit word at byte offset 28,
  // height from the one at 32.
  const auto* words = static_cast<const unsigned*>(imageInfo);
  *width = words[7];
  *height = words[8];
  return 0;
}

// Records the request first and answers second, so a test can inspect the arguments of a refused
// call as well.
HLX_EXTERN_C int KrxGetImage(void*, void* destination, unsigned capacity, unsigned* written, unsigned bits,
                             unsigned channels, unsigned rowStep, unsigned layout, const void*, unsigned,
                             const void* develop, const void* imageInfo, const void*, unsigned) {
  g_state.imageArgs[0] = bits;
  g_state.imageArgs[1] = channels;
  g_state.imageArgs[2] = rowStep;
  g_state.imageArgs[3] = layout;
  // Copies as many bytes as the state's block holds, so develop and imageInfo must each point to
  // at least that much readable memory.
  std::memcpy(g_state.developBlock, develop, sizeof g_state.developBlock);
  std::memcpy(g_state.imageBlock, imageInfo, sizeof g_state.imageBlock);
  if (g_state.imageResult != 0) return g_state.imageResult;
  // Fills the whole capacity and reports it as written, whatever the image size, so destination
  // must really be that large.
  std::memset(destination, 0x11, capacity);
  *written = capacity;
  return 0;
}

HLX_EXTERN_C int KrxGetLastError(char* buffer, unsigned size) {
  // For a larger buffer, strncpy also fills the rest with zeros.
  std::strncpy(buffer, "fake refusal", size);
  return 0;
}

// Real heap memory, so the caller can write to the block; KrxDeallocate frees it.
HLX_EXTERN_C int KrxAllocate(void** block, unsigned size, unsigned) {
  *block = std::malloc(size);
  return 0;
}
HLX_EXTERN_C int KrxDeallocate(void* block, unsigned) {
  std::free(block);
  return 0;
}

HLX_EXTERN_C int KrxDeviceAllocate(void* process, void** buffer, unsigned size, unsigned kind, unsigned device) {
  g_state.deviceAllocateCalls++;
  g_state.allocateArgs[0] = size;
  g_state.allocateArgs[1] = kind;
  g_state.allocateArgs[2] = device;
  g_state.allocateProcess = process;
  // A set failure returns after the call is recorded and leaves *buffer untouched, so there is
  // nothing to free.
  if (g_state.allocateResult != 0) return g_state.allocateResult;
  *buffer = std::malloc(size);
  std::memset(*buffer, 0x77, size);  // memory as a device would hand it over: not cleared
  return 0;
}

#ifndef HLX_FAKE_WITHOUT_DEVICE_DEALLOCATE
// Counted so that a test can compare it with deviceAllocateCalls. In the build without this
// function the symbol lookup fails.
HLX_EXTERN_C int KrxDeviceDeallocate(void*, void* buffer) {
  g_state.deviceDeallocateCalls++;
  std::free(buffer);
  return 0;
}
#endif
