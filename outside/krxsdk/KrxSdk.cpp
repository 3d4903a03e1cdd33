// The raw-movie SDK stand-in's entry points: header packs, format and image
// queries, processes, memory, decompression and development (KrxFormat.h),
// and an empty CUDA device list. Every pointer and length the caller gives
// is checked; a refusal is a non-zero error with a reason for
// KrxGetLastError, never a made-up image.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "libs/dlupscale/devices/HLXDeviceInfo.h"
#include "outside/krxsdk/KrxCompanions.h"
#include "outside/krxsdk/KrxDevelop.h"
#include "outside/krxsdk/KrxFormat.h"
#include "outside/krxsdk/KrxPack.h"
#include "libs/optra/params/ModuleVersionNote.h"

HLX_MODULE_VERSION_NOTE(1, 0, 0, 0);

namespace {

using krx::Error;

// 28 and 16 words of 4 bytes. The caller states the size in word 0 of each record, and a record
// with another value there is refused.
constexpr std::uint32_t kDevelopRecordBytes = 112;
constexpr std::uint32_t kDecodeRecordBytes = 64;
constexpr std::uint32_t kMaxBlockBytes = 1u << 30;

// One reason per thread, so a refusal on one thread does not replace another's. Success leaves the
// old text in place, so it means something only right after a non-zero error.
thread_local std::string t_lastError;
// The number of initialisations not yet matched by a termination; processes can be created only
// while it is above 0.
std::atomic<int> g_initialised{0};

// Records the reason and passes the code through, so that a refusal is a single return statement.
Error Fail(Error code, const char* why) {
  t_lastError = why;
  return code;
}

// What a handle points to. The kind is fixed at creation and decides what KrxGetImage does;
// lastGains counts as a result only once developed is true, since before that it holds the default
// gains of 1.
struct Process {
  std::uint32_t kind;
  krx::WhiteBalance lastGains;
  bool developed = false;
  std::uint32_t device = 0;
};

// Held while g_lutFolder is assigned, as callers may set the folder from several threads.
std::mutex g_lutFolderLock;
std::u16string g_lutFolder;
constexpr Error kBadArgumentCode = krx::kBadArgument;

// A handle is valid exactly while its address is in this set, which lets a stale or foreign
// pointer be refused without reading what it points to.
struct Processes {
  std::set<Process*> live;
};

// The live processes: made when the library is loaded, given back when it
// is unloaded (or the process ends) with none live. A process still live
// then, whose owner's end comes later at exit, keeps the list, and its
// release gives the list back once it is the last.
std::mutex g_processesLock;
// Stays null if the allocation fails; creating a process then reports no memory, and each handle
// counts as not live.
Processes* g_processes = new (std::nothrow) Processes();
// Guarded by g_processesLock, like the list itself.
bool g_unloading = false;

// Defined after the lock and the list pointer, so its destructor runs while the lock still exists.
struct ProcessesAtUnload {
  ~ProcessesAtUnload() {
    std::lock_guard<std::mutex> hold(g_processesLock);
    g_unloading = true;
    if (g_processes != nullptr && g_processes->live.empty()) {
      delete g_processes;
      g_processes = nullptr;
    }
  }
} g_processesAtUnload;

// Looks the address up without dereferencing it, so null or an arbitrary pointer can be passed.
// Callers must test this before they touch a member of the process.
bool IsLive(Process* process) {
  std::lock_guard<std::mutex> hold(g_processesLock);
  return g_processes != nullptr && g_processes->live.count(process) != 0;
}

// Turns a compressed frame into a Bayer plane at the reduced size. KrxGetImage uses it for the
// caller's own buffer and, in a whole process, for an internal plane. All size checks come before
// decoding, so a refused size leaves the destination untouched.
Error Decompress(const krx::ClipGeometry& clip, const krx::DevelopSettings& settings, std::uint8_t* destination,
                 std::uint32_t capacity, std::uint32_t* written, std::uint32_t pitch, const std::uint8_t* source,
                 std::uint32_t sourceLength) {
  std::uint32_t w = 0, h = 0;
  if (krx::ReducedSize(clip, settings.reduction, w, h) != krx::kOk) return Fail(krx::kBadArgument, "reduction");
  if (pitch < 2 * w) return Fail(krx::kBadArgument, "row pitch below 2 x width");
  // The last row needs no padding after it: a 4 x 2 plane at pitch 16 takes 16 + 8 = 24 bytes, not
  // 32. The 64-bit product keeps a large pitch from wrapping.
  const std::uint64_t needed = std::uint64_t(pitch) * (h - 1) + 2ull * w;
  if (capacity < needed) return Fail(krx::kTooSmall, "destination smaller than the plane");
  // At reduction 1 the frame's size is the output's size, so it decodes straight into the
  // destination with no second buffer.
  if (settings.reduction == 1) {
    const Error e = KrxDecodeFrame(source, sourceLength, clip.width, clip.height,
                                   reinterpret_cast<std::uint16_t*>(destination), pitch);
    if (e != krx::kOk) return Fail(e, "frame does not decode");
  } else {
    // A reduced sample is the mean of samples from several rows, so the full plane is decoded
    // first and then binned. With sides up to 16384 it can take 512 MiB, hence the handled
    // allocation failure.
    std::vector<std::uint16_t> full;
    try {
      full.resize(std::size_t(clip.width) * clip.height);
    } catch (...) {
      return Fail(krx::kNoMemory, "no memory for the full plane");
    }
    const Error e = KrxDecodeFrame(source, sourceLength, clip.width, clip.height, full.data(), 2ull * clip.width);
    if (e != krx::kOk) return Fail(e, "frame does not decode");
    krx::ReducePlane(full.data(), clip.width, clip.height, settings.reduction, destination, pitch);
  }
  *written = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(pitch) * h, capacity));
  return krx::kOk;
}

// Turns a Bayer plane into one of the four output forms and keeps the measured gains in the
// process. The plane must already have the reduced size and a row pitch of exactly 2 x width,
// since no source pitch is passed.
Error Develop(Process& process, const krx::ClipGeometry& clip, const krx::DevelopSettings& settings,
              std::uint8_t* destination, std::uint32_t capacity, std::uint32_t* written, std::uint32_t bits,
              std::uint32_t channels, std::uint32_t pitch, std::uint32_t layout, const std::uint8_t* source,
              std::uint32_t sourceLength) {
  krx::OutputForm form;
  std::uint32_t pixelBytes = 0;
  // Bits, channels and layout must agree as a set; layout 18 with 4 channels, for example, is
  // refused. pixelBytes follows from the match, so a row 1920 wide takes 5760, 11520 or 15360
  // bytes.
  if (bits == 8 && channels == 3 && (layout == krx::kLayoutRgb24 || layout == krx::kLayoutBgr24)) {
    form = layout == krx::kLayoutRgb24 ? krx::OutputForm::kRgb24 : krx::OutputForm::kBgr24;
    pixelBytes = 3;
  } else if (bits == 16 && channels == 3 && layout == krx::kLayoutRgb48) {
    form = krx::OutputForm::kRgb48;
    pixelBytes = 6;
  } else if (bits == 16 && channels == 4 && layout == krx::kLayoutAYCbCr16) {
    form = krx::OutputForm::kAYCbCr16;
    pixelBytes = 8;
  } else {
    return Fail(krx::kNotSupported, "output kind");
  }
  std::uint32_t w = 0, h = 0;
  if (krx::ReducedSize(clip, settings.reduction, w, h) != krx::kOk) return Fail(krx::kBadArgument, "reduction");
  const std::uint64_t rowBytes = std::uint64_t(w) * pixelBytes;
  if (pitch < rowBytes) return Fail(krx::kBadArgument, "row pitch below the row");
  // As in Decompress, the last row counts without its padding.
  if (capacity < std::uint64_t(pitch) * (h - 1) + rowBytes) return Fail(krx::kTooSmall, "destination too small");
  // A longer source is accepted and its tail ignored. A 960 x 540 plane needs 2 x 960 x 540 =
  // 1036800 bytes.
  if (sourceLength < 2ull * w * h) return Fail(krx::kBadFrame, "source shorter than the plane");
  // The bytes are read as 16-bit samples below, which needs an even address.
  if (reinterpret_cast<std::uintptr_t>(source) % alignof(std::uint16_t) != 0)
    return Fail(krx::kBadArgument, "source not aligned");
  // Measured into a local and stored only on success, so a failed development leaves the gains of
  // the previous one in place.
  krx::WhiteBalance measured;
  const Error e = krx::DevelopPlane(reinterpret_cast<const std::uint16_t*>(source), w, h, clip, settings, form,
                                    destination, pitch, measured);
  if (e != krx::kOk) return Fail(e, "gamma or colour space not supported");
  process.lastGains = measured;
  process.developed = true;
  *written = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(pitch) * h, capacity));
  return krx::kOk;
}

}  // namespace

// Calls are counted, so several users in one program can each pair an initialisation with a
// termination.
HLX_EXTERN_C Error KrxInitializeSDK() {
  g_initialised.fetch_add(1);
  return krx::kOk;
}

// Takes one off the count but stops at 0. A plain decrement could reach -1, and the next
// initialisation would then bring it only to 0, where processes are refused. Live processes are
// not released here.
HLX_EXTERN_C Error KrxTerminateSDK() {
  int count = g_initialised.load();
  // A failed exchange reloads count with the current value, so the loop tests afresh for 0 before
  // it tries again.
  while (count > 0 && !g_initialised.compare_exchange_weak(count, count - 1)) {
  }
  return krx::kOk;
}

// The reason of the calling thread's last refusal, cut to the buffer and
// terminated; 0, or 1 without a buffer.
HLX_EXTERN_C Error KrxGetLastError(char* buffer, std::uint32_t size) {
  // This refusal does not go through Fail, so the stored reason survives for a second try.
  // Excluding size 0 also keeps size - 1 from wrapping.
  if (buffer == nullptr || size == 0) return kBadArgumentCode;
  // One byte is kept for the terminator: with a size of 4, "no GPU" comes out as "no " and the
  // terminator.
  const std::size_t n = std::min<std::size_t>(t_lastError.size(), size - 1);
  std::memcpy(buffer, t_lastError.data(), n);
  buffer[n] = '\0';
  return krx::kOk;
}

// The folder of the SDK's colour tables; this SDK keeps the name only.
HLX_EXTERN_C Error KrxSetLUTsDirectory(const char16_t* folder) {
  if (folder == nullptr) return Fail(krx::kBadArgument, "no folder");
  std::lock_guard<std::mutex> hold(g_lutFolderLock);
  // The assignment copies the text, so the caller may free its string afterwards.
  g_lutFolder = folder;
  return krx::kOk;
}

// There is no GPU: the GPU queries find none.
HLX_EXTERN_C Error KrxGetGpuSystemInfoWithDevice() { return Fail(krx::kNotSupported, "no GPU"); }
HLX_EXTERN_C Error KrxGetGpuInfoListWithDevice() { return Fail(krx::kNotSupported, "no GPU"); }

// Device memory of a process: with no GPU, host blocks of this SDK's memory,
// the device number kept with the process.
HLX_EXTERN_C Error KrxDeviceAllocate(void* handle, void** block, std::uint32_t size, std::uint32_t memoryKind,
                                     std::uint32_t device) {
  auto* process = static_cast<Process*>(handle);
  // The block pointer is tested and cleared before the other checks, so a later refusal leaves the
  // caller with null and not an old address.
  if (block == nullptr) return Fail(krx::kBadArgument, "no block");
  *block = nullptr;
  if (!IsLive(process)) return Fail(krx::kBadProcess, "not a process");
  // Device memory is kind 2, while KrxAllocate takes kind 1; both end in the same block allocator.
  if (memoryKind != 2) return Fail(krx::kNotSupported, "memory kind");
  if (size == 0 || size > kMaxBlockBytes) return Fail(krx::kBadArgument, "block size");
  *block = KrxBlockAllocate(size);
  if (*block == nullptr) return Fail(krx::kNoMemory, "no memory");
  // Set only after the allocation succeeds; a later allocation for another device replaces it.
  process->device = device;
  return krx::kOk;
}

// The handle only has to be live: which process a block was allocated for is not recorded.
// Releasing a process does not free its blocks, so each needs its own call here.
HLX_EXTERN_C Error KrxDeviceDeallocate(void* handle, void* block) {
  if (!IsLive(static_cast<Process*>(handle))) return Fail(krx::kBadProcess, "not a process");
  return KrxBlockFree(block) == 0 ? krx::kOk : Fail(krx::kBadArgument, "not a block of this SDK");
}

// Meant to be called twice: with a null destination it only reports the length, and with a buffer
// of that length it copies the pack. The pack is built and checked both times, and a buffer that
// is too small still gets the needed length.
HLX_EXTERN_C Error KrxCreateHeaderPack(const void* entries, std::uint32_t count, void* destination,
                                       std::uint32_t capacity, std::uint32_t* length) {
  if (entries == nullptr || length == nullptr) return Fail(krx::kBadArgument, "no entries or length");
  // The program's entries are 24-byte records: kind, padding, address, length, padding.
  struct Record {
    std::int32_t kind;
    std::uint32_t padding0;
    const void* data;
    std::uint32_t length;
    std::uint32_t padding1;
  };
  // Holds where a pointer has 8 bytes; a different layout would misread the caller's array, so the
  // build stops instead.
  static_assert(sizeof(Record) == 24);
  if (count != 3) {
    *length = 0;
    return Fail(krx::kBadArgument, "three entries");
  }
  const auto* records = static_cast<const Record*>(entries);
  krx::PackEntry packed[3];
  // Copied field by field because PackEntry lacks the padding words. The data is only pointed to,
  // so it must stay valid until BuildPack returns.
  for (int i = 0; i < 3; ++i)
    packed[i] = krx::PackEntry{records[i].kind, static_cast<const std::uint8_t*>(records[i].data), records[i].length};
  std::vector<std::uint8_t> pack;
  if (Error e = krx::BuildPack(packed, count, pack); e != krx::kOk) {
    *length = 0;
    return Fail(e, "header entries refused");
  }
  if (pack.size() > UINT32_MAX) return Fail(krx::kBadArgument, "pack too long");
  *length = std::uint32_t(pack.size());
  if (destination == nullptr) return krx::kOk;
  if (capacity < pack.size()) return Fail(krx::kTooSmall, "destination smaller than the pack");
  std::memcpy(destination, pack.data(), pack.size());
  return krx::kOk;
}

// The whole pack is parsed before the identifier is given, so a pack with a bad size or bad levels
// gets none.
HLX_EXTERN_C Error KrxGetFormatId(const void* pack, std::uint32_t length, std::uint32_t* formatId) {
  if (formatId == nullptr) return Fail(krx::kBadArgument, "no identifier");
  krx::ClipGeometry clip;
  if (Error e = krx::ReadGeometry(pack, length, clip); e != krx::kOk) return Fail(e, "pack refused");
  *formatId = krx::kFormatBayer16;
  return krx::kOk;
}

// Parses the pack afresh on each call and needs neither a process nor an initialisation. The value
// is written only for a known item.
HLX_EXTERN_C Error KrxGetImageInfo(std::uint32_t formatId, const void* pack, std::uint32_t length, std::uint32_t item,
                                   std::int32_t* value) {
  if (value == nullptr) return Fail(krx::kBadArgument, "no value");
  if (formatId != krx::kFormatBayer16) return Fail(krx::kUnknownFormat, "unknown format");
  krx::ClipGeometry clip;
  if (Error e = krx::ReadGeometry(pack, length, clip); e != krx::kOk) return Fail(e, "pack refused");
  switch (item) {
    case krx::kItemWidth: *value = std::int32_t(clip.width); return krx::kOk;
    case krx::kItemHeight: *value = std::int32_t(clip.height); return krx::kOk;
    case krx::kItemBlackLevel: *value = std::int32_t(clip.black); return krx::kOk;
    case krx::kItemWhiteLevel: *value = std::int32_t(clip.white); return krx::kOk;
    case krx::kItemBitsPerSample: *value = std::int32_t(clip.bits); return krx::kOk;
    default: return Fail(krx::kNotSupported, "unknown item");
  }
}

HLX_EXTERN_C Error KrxGetOutImageSize(const void* decode, std::uint32_t* width, std::uint32_t* height,
                                      const void* pack, std::uint32_t length) {
  if (decode == nullptr || width == nullptr || height == nullptr) return Fail(krx::kBadArgument, "null argument");
  const auto* words = static_cast<const std::uint32_t*>(decode);
  // Word 0 is checked before word 15 is read, so a record that states another size is refused
  // first.
  if (words[0] != kDecodeRecordBytes) return Fail(krx::kBadArgument, "decode record size");
  krx::ClipGeometry clip;
  if (Error e = krx::ReadGeometry(pack, length, clip); e != krx::kOk) return Fail(e, "pack refused");
  // A 1920 x 1080 clip gives 960 x 540 for a word 15 of 2, and 480 x 270 for 4.
  if (krx::ReducedSize(clip, words[krx::kDecodeReduction], *width, *height) != krx::kOk)
    return Fail(krx::kBadArgument, "reduction");
  return krx::kOk;
}

// Makes a process and enters it in the live list, which is what makes its handle valid.
// KrxInitializeSDK must have been called first, and the caller ends the process with
// KrxReleaseProcessRef. The handle is cleared early and set last, so it stays null on each refusal
// after the first check.
HLX_EXTERN_C Error KrxCreateProcessRef(void** handle, std::uint32_t formatId, std::uint32_t processor,
                                       std::uint32_t deviceMask, std::uint32_t kind, std::uint32_t sizeClassOrMode) {
  if (handle == nullptr) return Fail(krx::kBadArgument, "no handle");
  *handle = nullptr;
  if (g_initialised.load() == 0) return Fail(krx::kNotInitialised, "not initialised");
  if (formatId != krx::kFormatBayer16) return Fail(krx::kUnknownFormat, "unknown format");
  if (kind != krx::kProcessDecompress && kind != krx::kProcessDevelop && kind != krx::kProcessWhole)
    return Fail(krx::kBadArgument, "process kind");
  // The last argument is checked for decompression only; the other kinds accept any value.
  if (kind == krx::kProcessDecompress && (sizeClassOrMode < 1 || sizeClassOrMode > 4))
    return Fail(krx::kBadArgument, "size class");
  // No GPU here: only the CPU processor, on no device.
  if (processor != krx::kProcessorCpu || deviceMask != 0) return Fail(krx::kNotSupported, "no GPU processor");
  auto* process = new (std::nothrow) Process{kind, {}, false, 0};
  if (process == nullptr) return Fail(krx::kNoMemory, "no memory");
  try {
    std::lock_guard<std::mutex> hold(g_processesLock);
    // Thrown to reach the handler below, so a missing list and a failed insertion share one path
    // that deletes the process.
    if (g_processes == nullptr) throw std::bad_alloc();
    g_processes->live.insert(process);
  } catch (...) {
    delete process;
    return Fail(krx::kNoMemory, "no memory");
  }
  *handle = process;
  return krx::kOk;
}

// Ends a process. Taking the address out of the list under the lock decides who may delete it: of
// two releases of the same handle, only one finds it, and the other gets kBadProcess.
HLX_EXTERN_C Error KrxReleaseProcessRef(void* handle) {
  auto* process = static_cast<Process*>(handle);
  {
    std::lock_guard<std::mutex> hold(g_processesLock);
    if (g_processes == nullptr || g_processes->live.erase(process) == 0)
      return Fail(krx::kBadProcess, "not a process");
    // After the unload destructor has run, nothing else would delete the list, so the last release
    // does it.
    if (g_unloading && g_processes->live.empty()) {
      delete g_processes;
      g_processes = nullptr;
    }
  }
  // By now the address is out of the list, so a lookup can no longer find the process being
  // deleted.
  delete process;
  return krx::kOk;
}

// Needs no process, unlike KrxDeviceAllocate. Sizes run from 1 byte to 1 GiB; the caller owns the
// block and returns it through KrxDeallocate.
HLX_EXTERN_C Error KrxAllocate(void** block, std::uint32_t size, std::uint32_t memoryKind) {
  if (block == nullptr) return Fail(krx::kBadArgument, "no block");
  *block = nullptr;
  if (memoryKind != 1) return Fail(krx::kNotSupported, "memory kind");
  if (size == 0 || size > kMaxBlockBytes) return Fail(krx::kBadArgument, "block size");
  *block = KrxBlockAllocate(size);
  return *block != nullptr ? krx::kOk : Fail(krx::kNoMemory, "no memory");
}

HLX_EXTERN_C Error KrxDeallocate(void* block, std::uint32_t memoryKind) {
  if (memoryKind != 1) return Fail(krx::kNotSupported, "memory kind");
  return KrxBlockFree(block) == 0 ? krx::kOk : Fail(krx::kBadArgument, "not a block of this SDK");
}

// Runs one frame through a process, whose kind picks the path: decompression, development, or both
// in turn. The arguments and records are checked first, then the geometry comes from the pack and
// the settings from the two records. Apart from the gains that Develop stores, nothing carries
// over from one frame to the next.
HLX_EXTERN_C Error KrxGetImage(void* handle, void* destination, std::uint32_t capacity, std::uint32_t* written,
                               std::uint32_t bits, std::uint32_t channels, std::uint32_t pitch, std::uint32_t layout,
                               const void* source, std::uint32_t sourceLength, const void* develop,
                               const void* decode, const void* pack, std::uint32_t packLength) {
  auto* process = static_cast<Process*>(handle);
  // Must come before process->kind is read, as the handle may be stale.
  if (!IsLive(process)) return Fail(krx::kBadProcess, "not a process");
  if (destination == nullptr || written == nullptr || source == nullptr || develop == nullptr || decode == nullptr)
    return Fail(krx::kBadArgument, "null argument");
  const auto* developWords = static_cast<const std::uint32_t*>(develop);
  const auto* decodeWords = static_cast<const std::uint32_t*>(decode);
  if (developWords[0] != kDevelopRecordBytes || decodeWords[0] != kDecodeRecordBytes)
    return Fail(krx::kBadArgument, "record sizes");
  krx::ClipGeometry clip;
  if (Error e = krx::ReadGeometry(pack, packLength, clip); e != krx::kOk) return Fail(e, "pack refused");
  const krx::DevelopSettings settings = krx::ReadSettings(developWords, decodeWords);
  auto* out = static_cast<std::uint8_t*>(destination);
  const auto* in = static_cast<const std::uint8_t*>(source);
  if (process->kind == krx::kProcessDecompress) {
    // The output of this kind is always a 16-bit plane, so a caller asking for an output form is
    // refused, not ignored.
    if (bits != 0 || channels != 0 || layout != 0) return Fail(krx::kBadArgument, "decompression takes no output kind");
    return Decompress(clip, settings, out, capacity, written, pitch, in, sourceLength);
  }
  if (process->kind == krx::kProcessWhole) {
    // The compressed frame first becomes a plane of this SDK's own memory.
    std::uint32_t w = 0, h = 0;
    if (krx::ReducedSize(clip, settings.reduction, w, h) != krx::kOk) return Fail(krx::kBadArgument, "reduction");
    // At most 2 x 16384 x 16384 = 536870912, so the 32-bit casts below lose nothing.
    const std::uint64_t planeBytes = 2ull * w * h;
    std::vector<std::uint16_t> plane;
    try {
      plane.resize(std::size_t(w) * h);
    } catch (...) {
      return Fail(krx::kNoMemory, "no memory for the plane");
    }
    std::uint32_t planeWritten = 0;
    // With a pitch of 2 x w the plane has no gaps, which is the form Develop expects. The count
    // goes to a local, so the caller's written is not set to the size of the internal plane.
    const Error e = Decompress(clip, settings, reinterpret_cast<std::uint8_t*>(plane.data()),
                               std::uint32_t(planeBytes), &planeWritten, 2 * w, in, sourceLength);
    // Decompress has already recorded the reason, so the code is returned as it is.
    if (e != krx::kOk) return e;
    // The same settings go to both steps, so both work out the same reduced size from word 15.
    return Develop(*process, clip, settings, out, capacity, written, bits, channels, pitch, layout,
                   reinterpret_cast<const std::uint8_t*>(plane.data()), std::uint32_t(planeBytes));
  }
  // A develop process takes a plane that is already decompressed, at the size its decode record's
  // reduction gives.
  return Develop(*process, clip, settings, out, capacity, written, bits, channels, pitch, layout, in, sourceLength);
}

// Gives the gains measured by the last successful development, whatever white balance that
// development applied. Before the first one there is nothing to give, and a decompress process
// never has any.
HLX_EXTERN_C Error KrxGetWBGain(void* handle, void* result) {
  auto* process = static_cast<Process*>(handle);
  if (result == nullptr || !IsLive(process)) return Fail(krx::kBadProcess, "not a process");
  if (process->kind == krx::kProcessDecompress || !process->developed)
    return Fail(krx::kBadProcess, "no developed frame");
  // Copies 16 bytes, the three gains and the mark, in the form that words 12 to 15 of a
  // development record take.
  std::memcpy(result, &process->lastGains, sizeof process->lastGains);
  return krx::kOk;
}

// The SDK lists no CUDA device.
HLX_EXTERN_C HLXSupportedCUDADevicesImpl* HLXCreateDeviceInfoArray() {
  // The caller owns the list and gives it back through HLXReleaseDeviceInfoArray; it is null when
  // memory runs out, which the functions below accept.
  return new (std::nothrow) HLXSupportedCUDADevicesImpl();
}
HLX_EXTERN_C std::uint64_t HLXGetDeviceInfoCount(HLXSupportedCUDADevicesImpl* list) {
  return list != nullptr ? list->devices.size() : 0;
}
// An index at or past the count gives false and leaves out unchanged; with an empty list that is
// every index.
HLX_EXTERN_C bool HLXGetDeviceInfo(HLXSupportedCUDADevicesImpl* list, std::uint64_t index, HLXDeviceInfo* out) {
  if (list == nullptr || out == nullptr || index >= list->devices.size()) return false;
  *out = list->devices[std::size_t(index)];
  return true;
}
// Deleting null does nothing, so the result of a failed creation may be passed here too.
HLX_EXTERN_C void HLXReleaseDeviceInfoArray(HLXSupportedCUDADevicesImpl* list) { delete list; }
