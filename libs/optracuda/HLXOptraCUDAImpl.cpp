/*
 * Runs the optical transform on a CUDA device for host buffers and image objects. A transform
 * takes the global lock, makes the object's device current, reads the geometry from the owner,
 * picks a Plan, checks the sizes, uploads the input unless it is on the device already, sees that
 * the right map is resident, runs the kernels and brings the output back. The input, output and
 * map buffers are one set per device, shared by the objects on it, so the lock is held for the
 * whole transform and a record of whose map is resident decides when to upload it again.
 */
#include "libs/optracuda/HLXOptraCUDAImpl.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/optracuda/HLXOptraCUDAGPUList.h"
#include "libs/optracuda/kernels/HLXRemapKernels.h"

using hlx::optra::HLXCoordinateMap;
namespace remap = hlx::remap;

// ---------------------------------------------------------------------------
// Process-wide state.

struct HLXOptraCUDAImpl::Buffers {
  // Device memory of fixed sizes, shared by every object on the device, so its contents can be
  // relied on only while OptraCUDAGlobalLock is held. A null pointer is an allocation that failed;
  // EnterDevice refuses the device until all three are there.
  void* input = nullptr;
  void* output = nullptr;
  void* map = nullptr;
  // Whose map the map buffer holds: the object, whether it is that
  // object's main map (else one of its per-frame maps), and its doubles.
  const HLXOptraCUDAImpl* resident = nullptr;
  bool residentMain = false;
  // The doubles uploaded, not the buffer's capacity; RunTransformKernels compares this with 3 x
  // width x height before it reads the main map.
  std::size_t residentDoubles = 0;
};

namespace {

// Kept for the life of the process: nothing frees the device buffers.
std::map<int, HLXOptraCUDAImpl::Buffers*>& DeviceBuffers() {
  static auto* buffers = new std::map<int, HLXOptraCUDAImpl::Buffers*>;
  return *buffers;
}
std::vector<HLXOptraCUDAImpl*>& LiveObjects() {
  // Never destroyed, so an object deleted while the process is shutting down can still take itself
  // off the list.
  static auto* live = new std::vector<HLXOptraCUDAImpl*>;
  return *live;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool PageLocked(const std::uint16_t* option) {
  // Only the first byte in memory counts: on a little-endian machine 0x0001 is set, but 0x0100
  // reads as not set. A null option means not set.
  return option != nullptr && *reinterpret_cast<const std::uint8_t*>(option) != 0;
}

// Row bytes of a row of w pixels in a format code (used where a stride is
// zero); 0 for an unknown code.
std::uint64_t FormatRowBytes(std::uint32_t code, std::uint64_t w) {
  switch (code) {
    case 0: return 3 * w;
    case 1: return 6 * w;
    case 2: return 2 * w;
    // Rows are padded to whole groups of 48 pixels in 128 bytes: 1280 pixels make (1280 + 47) / 48
    // = 27 groups, 3456 bytes.
    case 3: return (w + 47) / 48 * 128;
    case 4: return 4 * w;
    case 5: return w;
    case 6: return 2 * w;
    case 7: return 2 * w;
    case 8: return 3 * w;
    // A zero stride fails the least-stride tests of the transforms, so an unknown code ends in a
    // refusal.
    default: return 0;
  }
}

// How a kernel lays out its output frame.
enum class OutLayout { RGB24, RGB48, YCbCr444, NV12, YUY2, V216 };

// The launcher of one conversion: a mode-dependent family or one kernel.
struct Plan {
  // Tells which of the next two fields counts. When set, RunLauncher picks the kernel from fam,
  // the mode and the map kind; otherwise Launch runs exactly the one in kernel. The other field
  // keeps its default and is not read.
  bool family = false;
  remap::Family fam = remap::Family::RGB24;
  remap::Kernel kernel = remap::Kernel::BicubicRGB24;
  const char* errorText = "";
  OutLayout out = OutLayout::RGB24;
  std::uint32_t inBytes = 3;  // per input pixel
};

constexpr const char* kErrRGB24 = "FbcCudaBicubicDevelopCoreRGB24 Error : %d \n";
constexpr const char* kErrRGB48 = "FbcCudaBicubicDevelopCoreRGB48 Error : %d \n";
constexpr const char* kErrBGR24 = "FbcCudaBicubicDevelopCoreBGR24 Error : %d \n";
constexpr const char* kErrYUY2 = "FbcCudaBicubicDevelopCoreYUY2 Error : %d \n";
constexpr const char* kErrV216 = "FbcCudaBicubicDevelopCoreV216 Error : %d \n";
constexpr const char* kErrNV12 = "FbcCudaBicubicDevelopCoreRGB24toNV12 Error : %d \n";
constexpr const char* kErr444 = "FbcCudaBicubicDevelopCoreRGB48toYCbCr444_10 Error : %d \n";

Plan FamilyPlan(remap::Family fam, const char* text, OutLayout out, std::uint32_t inBytes) {
  Plan p;
  p.family = true;
  p.fam = fam;
  p.errorText = text;
  p.out = out;
  p.inBytes = inBytes;
  return p;
}

// A plan for one fixed kernel: family stays false, so the mode changes neither the launch nor the
// frame size, and no black prefill is done.
Plan KernelPlan(remap::Kernel kernel, const char* text, OutLayout out, std::uint32_t inBytes) {
  Plan p;
  p.kernel = kernel;
  p.errorText = text;
  p.out = out;
  p.inBytes = inBytes;
  return p;
}

// The launcher of the image transforms by input code, output code and map
// kind. False where nothing can convert: RGB24 to a code outside the
// table, RGB48 to NV12, packed 4:2:2 with a mini map, other inputs.
bool ChoosePlan(std::uint32_t in, std::uint32_t out, bool mini, Plan& plan) {
  using remap::Family;
  using remap::Kernel;
  // Family plans take either map kind, since RunLauncher is told which one is in use. A single
  // kernel has to be chosen for the kind, so the BGR24 case picks its minimap kernel here and the
  // packed 4:2:2 cases give up.
  switch (in) {
    case 0:
      switch (out) {
        case 7: plan = FamilyPlan(Family::RGB24to444, kErr444, OutLayout::YCbCr444, 3); return true;
        case 5: plan = FamilyPlan(Family::RGB24toNV12, kErrNV12, OutLayout::NV12, 3); return true;
        case 8:
          plan = KernelPlan(mini ? Kernel::BicubicBGR24_minimap : Kernel::BicubicBGR24, kErrRGB24, OutLayout::RGB24, 3);
          return true;
        case 0: plan = FamilyPlan(Family::RGB24, kErrRGB24, OutLayout::RGB24, 3); return true;
        default: return false;
      }
    case 1:
      if (out == 5) return false;
      if (out == 7) plan = FamilyPlan(Family::RGB48to444, kErr444, OutLayout::YCbCr444, 6);
      else plan = FamilyPlan(Family::RGB48, kErrRGB48, OutLayout::RGB48, 6);
      return true;
    case 2:
      if (mini) return false;
      plan = KernelPlan(Kernel::BicubicYUY2, kErrYUY2, OutLayout::YUY2, 2);
      return true;
    case 4:
      if (mini) return false;
      plan = KernelPlan(Kernel::BicubicV216, kErrV216, OutLayout::V216, 4);
      return true;
    default:
      return false;
  }
}

// The plain-geometry launchers (map A, no placement, no prefill).
bool ChoosePlainPlan(std::uint32_t in, std::uint32_t out, Plan& plan) {
  using remap::Family;
  using remap::Kernel;
  // No map kind is asked for, because TransformImagePlain passes no per-frame map and the object's
  // full main map is read. The one family plan here, NV12, is run in mode 1 by
  // RunTransformKernels.
  if (in == 0) {
    switch (out) {
      case 7: plan = KernelPlan(Kernel::BicubicRGB24toYCbCr444_10_v1_2, kErr444, OutLayout::YCbCr444, 3); return true;
      case 5: plan = FamilyPlan(Family::RGB24toNV12, kErrNV12, OutLayout::NV12, 3); return true;
      // A BGR24 output swaps the channels here too, as the CPU does.
      case 8: plan = KernelPlan(Kernel::BicubicBGR24, kErrRGB24, OutLayout::RGB24, 3); return true;
      case 0: plan = KernelPlan(Kernel::BicubicRGB24_v1_2, kErrRGB24, OutLayout::RGB24, 3); return true;
      default: return false;
    }
  }
  if (in == 1) {
    if (out == 5) return false;
    if (out == 7) plan = KernelPlan(Kernel::BicubicRGB48toYCbCr444_10_v1_2, kErr444, OutLayout::YCbCr444, 6);
    else plan = KernelPlan(Kernel::BicubicRGB48_v1_2, kErrRGB48, OutLayout::RGB48, 6);
    return true;
  }
  return false;
}

// The launchers of the host-buffer transform: RGB and packed outputs only.
bool ChooseBufferPlan(std::uint32_t in, std::uint32_t out, bool mini, Plan& plan) {
  using remap::Family;
  using remap::Kernel;
  if (out == 8 && (in == 0 || in == 8)) {
    plan = KernelPlan(mini ? Kernel::BicubicBGR24_minimap : Kernel::BicubicBGR24, kErrBGR24, OutLayout::RGB24, 3);
    return true;
  }
  if (in == 0) {
    // A YCbCr output code means the buffers are not RGB24.
    if (out != 0) return false;
    plan = FamilyPlan(Family::RGB24, kErrRGB24, OutLayout::RGB24, 3);
    return true;
  }
  // RGB24 inputs have returned by now, and none of the kernels below writes RGB24, so that output
  // code is refused.
  if (out == 0) return false;
  switch (in) {
    case 1: plan = FamilyPlan(Family::RGB48, kErrRGB48, OutLayout::RGB48, 6); return true;
    case 2:
      if (mini) return false;
      plan = KernelPlan(Kernel::BicubicYUY2, kErrYUY2, OutLayout::YUY2, 2);
      return true;
    case 4:
      if (mini) return false;
      plan = KernelPlan(Kernel::BicubicV216, kErrV216, OutLayout::V216, 4);
      return true;
    default: return false;
  }
}

// a x b, or the largest value when the product does not fit.
std::uint64_t SatMul(std::uint64_t a, std::uint64_t b) {
  // Saturating keeps an overflowing size from wrapping to a small one that would pass a size test:
  // 2^40 x 2^30 gives UINT64_MAX, where a plain multiplication would give 0.
  std::uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The output frame a plan writes in a mode: columns, rows, the least stride
// and the bytes it takes at a stride.
struct OutFrame {
  std::uint64_t columns = 0, rows = 0, minStride = 0;
  // Three full planes for 4:4:4, a plane and a half for NV12: 1080 rows at stride 3840 take
  // 12,441,600 bytes as 4:4:4, and 1080 rows at stride 1920 take 1620 x 1920 = 3,110,400 bytes as
  // NV12.
  std::uint64_t Bytes(const Plan& plan, std::uint64_t stride) const {
    switch (plan.out) {
      case OutLayout::YCbCr444: return SatMul(3 * rows, stride);
      case OutLayout::NV12: return SatMul(rows + rows / 2, stride);
      default: return SatMul(rows, stride);
    }
  }
};

OutFrame FrameOf(const Plan& plan, std::uint32_t mode, std::uint64_t w, std::uint64_t h) {
  OutFrame f;
  // Mode 101 doubles the columns and mode 2 the rows, for family plans only: a 1920 x 1080 RGB24
  // output has 3840 columns and a least stride of 11520 in mode 101, and 2160 rows in mode 2.
  f.columns = plan.family && mode == 101 ? 2 * w : w;
  f.rows = plan.family && mode == 2 ? 2 * h : h;
  switch (plan.out) {
    case OutLayout::RGB24: f.minStride = 3 * f.columns; break;
    case OutLayout::RGB48: f.minStride = 6 * f.columns; break;
    case OutLayout::YCbCr444: f.minStride = 2 * f.columns; break;
    // An odd width is rounded up to whole chroma pairs, 1921 to 1922 bytes.
    case OutLayout::NV12: f.minStride = f.columns + (f.columns & 1); break;
    case OutLayout::YUY2: f.minStride = 2 * w; break;
    case OutLayout::V216: f.minStride = 4 * w; break;
  }
  return f;
}

// The kernels take sizes and strides as int, so both transforms test them here before
// RunTransformKernels casts them.
bool FitsInt(std::uint64_t v) { return v <= static_cast<std::uint64_t>(INT_MAX); }


// Page-locks a caller's host range for the length of a copy; a refused
// registration leaves the copy to run from pageable memory.
class HostRegistration {
 public:
  HostRegistration(const void* pointer, std::size_t bytes, bool skip, const char* failureText)
      : pointer_(const_cast<void*>(pointer)) {
    if (skip || pointer_ == nullptr || bytes == 0) return;
    const int code = HLXActiveCudaRuntime().hostRegister(pointer_, bytes);
    registered_ = code == kHLXCudaSuccess;
    if (!registered_) {
      HLXActiveCudaRuntime().getLastError();
      if (failureText != nullptr) DebugPrint(failureText, code);
    }
  }
  void Unregister(const char* failureText) {
    if (!registered_) return;
    // Cleared first so that the destructor, running after an explicit Unregister, does not release
    // the range a second time.
    registered_ = false;
    const int code = HLXActiveCudaRuntime().hostUnregister(pointer_);
    if (code != kHLXCudaSuccess && failureText != nullptr) DebugPrint(failureText, code);
  }
  ~HostRegistration() { Unregister(nullptr); }
  HostRegistration(const HostRegistration&) = delete;
  HostRegistration& operator=(const HostRegistration&) = delete;

 private:
  void* pointer_;
  bool registered_ = false;
};

// Sets `rows` rows of `rowBytes` bytes at `device` to one row pattern: the
// pattern's row is uploaded once and then doubled on the device.
bool FillRowsOnDevice(void* device, const std::vector<std::uint8_t>& row, std::uint64_t rows) {
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  const std::size_t rowBytes = row.size();
  if (rows == 0 || rowBytes == 0) return true;
  auto* base = static_cast<std::uint8_t*>(device);
  if (cuda.copy(base, row.data(), rowBytes, kHLXCopyHostToDevice) != kHLXCudaSuccess) return false;
  // Each pass copies the finished rows behind themselves, as many as are done or still missing: 5
  // rows grow 1, 2, 4, 5 in three device copies. Source and target never overlap, because n is at
  // most done.
  for (std::uint64_t done = 1; done < rows;) {
    const std::uint64_t n = std::min(done, rows - done);
    if (cuda.copy(base + done * rowBytes, base, n * rowBytes, kHLXCopyDeviceToDevice) != kHLXCudaSuccess)
      return false;
    done += n;
  }
  return true;
}

// YCbCr 4:4:4 10-bit black in the first `samples` samples of every row of
// three planes: luma 64 (0 at full range) and chroma 512, stored shifted
// left by 6; the rest of each row zero.
bool FillYCbCr444BlackOnDevice(void* device, std::uint64_t samples, std::uint64_t rows, std::uint64_t rowBytes,
                               bool fullRange) {
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  const std::uint64_t plane = rows * rowBytes;
  auto* base = static_cast<std::uint8_t*>(device);
  std::vector<std::uint8_t> row;
  try {
    row.assign(static_cast<std::size_t>(rowBytes), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  auto put = [&](std::uint16_t value) {
    for (std::uint64_t s = 0; s < samples && 2 * s + 1 < rowBytes; ++s) std::memcpy(&row[2 * s], &value, 2);
  };
  bool ok = true;
  // Full-range luma black is 0, so a plain fill does; otherwise each sample of the row holds 64 <<
  // 6 = 4096.
  if (fullRange) {
    ok = cuda.fill(base, 0, static_cast<std::size_t>(plane)) == kHLXCudaSuccess;
  } else {
    put(64 << 6);
    ok = FillRowsOnDevice(base, row, rows);
  }
  // The same row is reused: chroma 512 << 6 = 32768 overwrites the luma samples, and the two
  // chroma planes follow the luma plane at one and two times rows x rowBytes.
  put(512 << 6);
  return ok && FillRowsOnDevice(base + plane, row, rows) && FillRowsOnDevice(base + 2 * plane, row, rows);
}

// NV12 black: luma 16 (0 at full range), then half as many rows of 128.
bool FillNV12BlackOnDevice(void* device, std::uint64_t rows, std::uint64_t rowBytes, bool fullRange) {
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  auto* base = static_cast<std::uint8_t*>(device);
  const std::size_t luma = static_cast<std::size_t>(rows * rowBytes);
  // The fills cover any stride padding too. With 1080 rows of 1920 bytes the chroma starts at byte
  // 2,073,600 and takes 540 rows.
  return cuda.fill(base, fullRange ? 0 : 16, luma) == kHLXCudaSuccess &&
         cuda.fill(base + luma, 128, static_cast<std::size_t>(rows / 2 * rowBytes)) == kHLXCudaSuccess;
}

// The map a frame reads: where it lies on the device and how to read it.
struct MapView {
  bool mini = false;
  unsigned gridWidth = 0, gridHeight = 0, step = 0;
};

// Whether a per-frame map covers a W x H output: a full map holds every
// entry, a mini map's grids hold nodes i + 1 and j + 1 of every pixel.
bool PerFrameMapFits(const HLXCoordinateMap& map, std::uint64_t w, std::uint64_t h, std::uint64_t doubles,
                     MapView& view) {
  // Either kind of map must fit the device's map buffer. A full map then needs three doubles per
  // output pixel, 6,220,800 for 1920 x 1080.
  if (doubles > kOptraCUDAMapBytes / sizeof(double)) return false;
  if (map.GetKind() == HLXCoordinateMap::kFullMap) return doubles >= 3 * w * h;
  if (map.GetKind() != HLXCoordinateMap::kMiniMap) return false;
  const std::uint64_t step = map.GetStep();
  const std::uint64_t gw = map.GetGridWidth(), gh = map.GetGridHeight();
  // The step divides below, so zero is refused here; the grids together hold six doubles per node
  // position.
  if (step == 0 || gw == 0 || gh == 0 || doubles < 6 * gw * gh) return false;
  // Each half of the width is measured by itself, so only the wider one has to fit. At 1920 x 1080
  // and step 8 the last column of a half is 959, between nodes 119 and 120, so gw must be at least
  // 121; the last row, 1079, lies between nodes 134 and 135, so gh must be at least 136.
  const std::uint64_t half = w / 2;
  const std::uint64_t widestHalf = std::max(half, w - half);
  if (widestHalf == 0 || (widestHalf - 1) / step + 1 >= gw || (h - 1) / step + 1 >= gh) return false;
  view.mini = true;
  view.gridWidth = static_cast<unsigned>(gw);
  view.gridHeight = static_cast<unsigned>(gh);
  view.step = static_cast<unsigned>(step);
  return true;
}

// Runs a body whose failures are exceptions too: nothing thrown leaves the
// library.
template <typename Body>
bool Guarded(Body body) {
  // A failed allocation or any other exception becomes an ordinary false; locks and registrations
  // held inside the body are released while unwinding.
  try {
    return body();
  } catch (...) {
    return false;
  }
}

}  // namespace

std::recursive_mutex& OptraCUDAGlobalLock() {
  // Recursive because a transform holds it while RunTransformKernels calls SetupMap, which takes
  // it again. Never destroyed, so objects deleted at process exit can still lock it.
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

// The geometry and buffers of one frame on the device.
struct HLXOptraCUDAImpl::Frame {
  const void* input = nullptr;  // device
  std::uint64_t inStride = 0;
  std::uint32_t inWidth = 0, inHeight = 0;
  void* output = nullptr;  // device
  std::uint64_t outStride = 0;
  std::uint32_t width = 0, height = 0, mode = 1;
  std::uint32_t inCode = 0, outCode = 0;
  int matrix = 1;
  bool inFullRange = true, outFullRange = false;
  Plan plan;
  OutFrame frame;
  // Belongs to the calling transform and must be set before RunTransformKernels, which stores the
  // kernel time through it without a null test.
  OptraCUDATiming* timing = nullptr;
};

// ---------------------------------------------------------------------------
// Construction and the device.

HLXOptraCUDAImpl::HLXOptraCUDAImpl(HLXOptraIF* owner, std::int32_t device)
    : m_pOptraImpl(owner), owner_(dynamic_cast<HLXOptraCUDAOwner*>(owner)), device_(device) {
  std::lock_guard<std::recursive_mutex> hold(OptraCUDAGlobalLock());
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  // Without the owner interface no device is taken, so hasDevice_ implies a non-null owner_. The
  // transforms rely on that when they call through owner_ after EnterDevice has succeeded.
  if (owner_ != nullptr) {
    if (device < 0) {
      int current = -1;
      // FindUsableCUDADevice leaves its find as the thread's current device, so getDevice tells
      // which index was chosen.
      if (FindUsableCUDADevice() && cuda.getDevice(&current) == kHLXCudaSuccess && current >= 0) {
        device_ = current;
        hasDevice_ = true;
      }
    } else if (OptraCUDADeviceUsable(cuda, device) && cuda.selectDevice(device) == kHLXCudaSuccess) {
      hasDevice_ = true;
    }
  }
  if (hasDevice_) {
    Buffers*& buffers = DeviceBuffers()[device_];
    if (buffers == nullptr) buffers = new Buffers;
    // A buffer that cannot be had stays null for the next object to try.
    if (buffers->input == nullptr && cuda.allocate(&buffers->input, kOptraCUDAInputBytes) != kHLXCudaSuccess)
      buffers->input = nullptr;
    if (buffers->output == nullptr && cuda.allocate(&buffers->output, kOptraCUDAOutputBytes) != kHLXCudaSuccess)
      buffers->output = nullptr;
    if (buffers->map == nullptr && cuda.allocate(&buffers->map, kOptraCUDAMapBytes) != kHLXCudaSuccess)
      buffers->map = nullptr;
    // Clears the error of a failed allocation so that it does not surface in a later call; the
    // object is made all the same.
    cuda.getLastError();
  }
  LiveObjects().push_back(this);
}

HLXOptraCUDAImpl::~HLXOptraCUDAImpl() {
  std::lock_guard<std::recursive_mutex> hold(OptraCUDAGlobalLock());
  auto& live = LiveObjects();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // The buffers outlive this object, and a new object could be given the same address; without
  // this step it would be taken for the owner of a map it never uploaded.
  for (auto& [device, buffers] : DeviceBuffers())
    if (buffers->resident == this) buffers->resident = nullptr;
}

// The gate to the shared buffers: null unless the object has a device, all three buffers exist and
// the device could be made current. It takes no lock itself; callers hold OptraCUDAGlobalLock.
HLXOptraCUDAImpl::Buffers* HLXOptraCUDAImpl::EnterDevice() {
  if (!hasDevice_) return nullptr;
  const auto found = DeviceBuffers().find(device_);
  if (found == DeviceBuffers().end()) return nullptr;
  Buffers* buffers = found->second;
  if (buffers->input == nullptr || buffers->output == nullptr || buffers->map == nullptr) return nullptr;
  // Whatever device the calling thread was on, this object works on its own.
  if (HLXActiveCudaRuntime().selectDevice(device_) != kHLXCudaSuccess) return nullptr;
  return buffers;
}

bool HLXOptraCUDAImpl::GetDeviceIndex(std::int32_t& device) {
  // An object made for a given device that proved unusable also reports -1, though device_ keeps
  // the number.
  device = hasDevice_ ? device_ : -1;
  return hasDevice_;
}

OptraCUDATiming HLXOptraCUDAImpl::GetLastTiming() const {
  std::lock_guard<std::recursive_mutex> hold(OptraCUDAGlobalLock());
  return lastTiming_;
}

HLXMemoryAllocator* HLXOptraCUDAImpl::GetMemoryAllocator() { return nullptr; }

bool HLXOptraCUDAImpl::InPinnedPool(const HLXMemoryObject* image, const void* pointer, std::size_t bytes) const {
  if (image == nullptr) return false;
  // The image's own allocator is asked, so an image from another kind of allocator, or none at
  // all, counts as not page-locked here.
  const auto* pool = dynamic_cast<const HLXOptraCUDAMemoryAllocator*>(image->GetAllocator());
  return pool != nullptr && pool->IsPageLockedPool(pointer, bytes);
}

bool HLXOptraCUDAImpl::TransformBufferToImage(const void*, HLXImageObject*, const HLXCoordinateMap*,
                                              const std::uint16_t*) {
  return false;
}

bool HLXOptraCUDAImpl::TransformImage(HLXImageObject*, HLXImageObject*, const HLXCoordinateMap*,
                                      const std::uint16_t*) {
  return false;
}

bool HLXOptraCUDAImpl::CopyHostToDevice(void* deviceDestination, const void* hostSource, std::uint64_t size) {
  return Guarded([&] {
    if (deviceDestination == nullptr || hostSource == nullptr || size > SIZE_MAX) return false;
    std::lock_guard<std::recursive_mutex> hold(OptraCUDAGlobalLock());
    // Selected directly rather than through EnterDevice: the target is the caller's device memory,
    // so the shared buffers need not exist.
    if (!hasDevice_ || HLXActiveCudaRuntime().selectDevice(device_) != kHLXCudaSuccess) return false;
    const auto bytes = static_cast<std::size_t>(size);
    HostRegistration registration(hostSource, bytes, InPinnedPool(nullptr, hostSource, bytes), nullptr);
    return HLXActiveCudaRuntime().copy(deviceDestination, hostSource, bytes, kHLXCopyHostToDevice) ==
           kHLXCudaSuccess;
  });
}

// ---------------------------------------------------------------------------
// Maps.

bool HLXOptraCUDAImpl::transferArrayToDevice(const double* array, std::size_t count, OptraCUDATiming* timing,
                                             bool mainMap) {
  Buffers* buffers = EnterDevice();
  if (buffers == nullptr || array == nullptr || count == 0 || count > kOptraCUDAMapBytes / sizeof(double))
    return false;
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
  const auto start = std::chrono::steady_clock::now();
  const std::size_t bytes = count * sizeof(double);
  bool registered = false;
  // A second try follows a refused registration, after the error is cleared and the device
  // selected again. If both fail the copy still runs, from pageable memory.
  for (int attempt = 0; attempt < 2 && !registered; ++attempt) {
    const int code = cuda.hostRegister(const_cast<double*>(array), bytes);
    registered = code == kHLXCudaSuccess;
    if (!registered) {
      DebugPrint("cudaHostRegister in transferArrayToDevice Error : %d \n", code);
      cuda.getLastError();
      cuda.selectDevice(device_);
    }
  }
  const bool copied = cuda.copy(buffers->map, array, bytes, kHLXCopyHostToDevice) == kHLXCudaSuccess;
  if (registered) cuda.hostUnregister(const_cast<double*>(array));
  // A failed copy may have overwritten part of whatever map was there.
  buffers->resident = copied ? this : nullptr;
  // A per-frame map is recorded as not main, so the next transform without one uploads the main
  // map again.
  buffers->residentMain = copied && mainMap;
  buffers->residentDoubles = copied ? count : 0;
  if (timing != nullptr) {
    timing->mapUploadMeasured = 1;
    timing->mapUploadSeconds = Seconds(start);
  }
  return copied;
}

// Fetches the owner's main map and uploads it whole. A mini map is refused, being accepted only
// per frame; whether the map covers the output is left to RunTransformKernels.
bool HLXOptraCUDAImpl::SetupMap(OptraCUDATiming* timing) {
  std::lock_guard<std::recursive_mutex> hold(OptraCUDAGlobalLock());
  if (owner_ == nullptr) return false;
  HLXCoordinateMap* map = owner_->GetCUDACoordinateMap();
  if (map == nullptr || map->GetKind() != HLXCoordinateMap::kFullMap) return false;
  std::uint64_t count = 0;
  const double* data = map->GetData(count);
  if (data == nullptr || count > SIZE_MAX) return false;
  return transferArrayToDevice(data, static_cast<std::size_t>(count), timing, true);
}

// The record is not read: the map is fetched from the owner. This call is needed after the owner's
// map data changes, because RunTransformKernels checks only whose map is resident, not what it
// contains.
bool HLXOptraCUDAImpl::UploadMap(const HLXOptraCUDAMapRecord*) {
  return Guarded([&] { return SetupMap(nullptr); });
}

// ---------------------------------------------------------------------------
// Kernels.

bool HLXOptraCUDAImpl::RunTransformKernels(Frame& f, const HLXCoordinateMap* mapB, bool plain) {
  // Callers hold the global lock, have checked the frame's sizes and have the input on the device.
  // A given mapB is uploaded for each frame and replaces the resident map; without one the main
  // map is uploaded only if it is not there already.
  Buffers* buffers = EnterDevice();
  if (buffers == nullptr) return false;
  MapView view;
  if (mapB != nullptr) {
    std::uint64_t count = 0;
    const double* data = const_cast<HLXCoordinateMap*>(mapB)->GetData(count);
    if (data == nullptr || count > SIZE_MAX || !PerFrameMapFits(*mapB, f.width, f.height, count, view)) return false;
    if (!transferArrayToDevice(data, static_cast<std::size_t>(count), f.timing, false)) return false;
  } else {
    // The map buffer must hold this object's own main map; the last
    // per-frame map is not it.
    if ((buffers->resident != this || !buffers->residentMain) && !SetupMap(f.timing)) return false;
    // SetupMap uploads the map at whatever size the owner has it, so its cover of the output is
    // checked here: 1280 x 720 needs 2,764,800 doubles.
    if (buffers->residentDoubles < 3ull * f.width * f.height) return false;
  }

  const std::uint32_t mode = plain ? 1 : f.mode;
  // YCbCr black is not all zero bytes, so it is laid down before the kernels run in these modes.
  // The fill follows the frame from FrameOf and so includes doubled columns or rows.
  if (!plain && f.plan.family && (mode == 2 || mode == 3 || mode == 101)) {
    bool filled = true;
    if (f.outCode == 7) filled = FillYCbCr444BlackOnDevice(f.output, f.frame.columns, f.frame.rows, f.outStride, f.outFullRange);
    else if (f.outCode == 5) filled = FillNV12BlackOnDevice(f.output, f.frame.rows, f.outStride, f.outFullRange);
    if (!filled) {
      HLXActiveCudaRuntime().getLastError();
      return false;
    }
  }

  remap::Args args;
  args.input = f.input;
  args.map = static_cast<const double*>(buffers->map);
  args.miniWidth = view.gridWidth;
  args.miniHeight = view.gridHeight;
  args.step = view.step;
  args.output = f.output;
  args.inWidth = static_cast<int>(f.inWidth);
  args.inHeight = static_cast<int>(f.inHeight);
  args.inStride = static_cast<int>(f.inStride);
  args.width = static_cast<int>(f.width);
  args.height = static_cast<int>(f.height);
  args.outStride = static_cast<int>(f.outStride);
  args.matrix = f.matrix;
  args.inFullRange = f.inFullRange;
  args.outFullRange = f.outFullRange;

  const auto start = std::chrono::steady_clock::now();
  // A family launch needs the mode and the map kind; a single kernel was already chosen to suit
  // them.
  const int code = f.plan.family ? remap::RunLauncher(f.plan.fam, mode, view.mini, args) : remap::Launch(f.plan.kernel, args);
  if (code != kHLXCudaSuccess) {
    DebugPrint(f.plan.errorText, code);
    return false;
  }
  // The kernels are only queued: waiting for them here keeps their time
  // out of the download's, so the split shows what the copies cost.
  if (const int synced = HLXActiveCudaRuntime().synchronize(); synced != kHLXCudaSuccess) {
    DebugPrint("cudaDeviceSynchronize Error : %d \n", synced);
    return false;
  }
  f.timing->kernelSeconds = Seconds(start);
  return true;
}

// ---------------------------------------------------------------------------
// The host-buffer transform.

bool HLXOptraCUDAImpl::OpticalTransformImage(const void* source, void* destination, std::uint32_t,
                                             const HLXCoordinateMap* mapB) {
  return Guarded([&] {
    if (source == nullptr || destination == nullptr) return false;
    std::lock_guard<std::recursive_mutex> hold(OptraCUDAGlobalLock());
    OptraCUDATiming timing;
    // Reset at once, so that a call that fails early does not leave the figures of the one before.
    lastTiming_ = timing;
    Buffers* buffers = EnterDevice();
    if (buffers == nullptr) return false;
    const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();

    Frame f;
    f.timing = &timing;
    std::uint32_t inStride = 0, type = 0, outStride = 0;
    m_pOptraImpl->GetInputImageInfo(f.inWidth, f.inHeight, inStride);
    EStereoscopicImageType layout{};
    if (!m_pOptraImpl->GetOutputImageInfo(type, f.width, f.height, outStride, layout)) {
      DebugPrint("m_pOptraImpl->GetOutputImageInfo failed \n");
      return false;
    }
    f.mode = layout;
    f.inCode = m_pOptraImpl->GetInputPixelFormat();
    // The output code is what the owner returns from GetInputPixelSubFormat, in the same numbering
    // as the input code.
    f.outCode = m_pOptraImpl->GetInputPixelSubFormat();
    const bool mini = mapB != nullptr && mapB->GetKind() == HLXCoordinateMap::kMiniMap;
    if (!ChooseBufferPlan(f.inCode, f.outCode, mini, f.plan)) return false;
    f.frame = FrameOf(f.plan, f.mode, f.width, f.height);
    f.inStride = inStride != 0 ? inStride : FormatRowBytes(f.inCode, f.inWidth);
    // A zero stride means tightly packed rows. Mode 101 doubles it to match the columns of
    // FrameOf: 1920 pixels of code 0 give 11520 bytes.
    f.outStride = outStride != 0 ? outStride : FormatRowBytes(f.outCode, f.width) * (f.mode == 101 ? 2 : 1);
    const std::uint64_t inBytes = SatMul(f.inStride, f.inHeight);
    const std::uint64_t outBytes = f.frame.Bytes(f.plan, f.outStride);
    // The sizes are settled before any memory is copied: not zero, within int, strides that hold a
    // row, and frames that fit the shared buffers. A product that overflowed in SatMul is too
    // large for those buffers and is refused with the rest.
    if (f.inWidth == 0 || f.inHeight == 0 || f.width == 0 || f.height == 0 || !FitsInt(f.inWidth) ||
        !FitsInt(f.inHeight) || !FitsInt(f.width) || !FitsInt(f.height) || !FitsInt(f.inStride) ||
        !FitsInt(f.outStride) || f.inStride < std::uint64_t(f.inWidth) * f.plan.inBytes ||
        f.outStride < f.frame.minStride || inBytes > kOptraCUDAInputBytes || outBytes > kOptraCUDAOutputBytes)
      return false;
    f.input = buffers->input;
    f.output = buffers->output;
    f.inFullRange = owner_->GetCUDAInputFullRange() != 0;

    // Buffers of a page-locked pool need no registration of their own.
    HostRegistration in(source, inBytes, InPinnedPool(nullptr, source, inBytes), "cudaHostRegister(inBuf) Error : %d \n");
    // Both ranges are registered before the clock starts, so the measured upload and download are
    // the copies alone.
    HostRegistration out(destination, outBytes, InPinnedPool(nullptr, destination, outBytes),
                         "cudaHostRegister(outBuf) Error : %d \n");
    bool ok = false;
    auto start = std::chrono::steady_clock::now();
    if (const int code = cuda.copy(buffers->input, source, inBytes, kHLXCopyHostToDevice); code != kHLXCudaSuccess) {
      DebugPrint("cudaMemcpy(inBuf) Error : %d \n", code);
    } else {
      timing.uploadMeasured = 1;
      timing.uploadSeconds = Seconds(start);
      if (RunTransformKernels(f, mapB, false)) {
        start = std::chrono::steady_clock::now();
        const int code2 = cuda.copy(destination, buffers->output, outBytes, kHLXCopyDeviceToHost);
        if (code2 != kHLXCudaSuccess) {
          DebugPrint("cudaMemcpy(outBuf) Error : %d \n", code2);
        } else {
          timing.downloadMeasured = 1;
          timing.downloadSeconds = Seconds(start);
          ok = true;
        }
      }
    }
    // Released here rather than left to the destructors so that a failure is printed; both copies
    // are over by now.
    in.Unregister("cudaHostUnregister(inBuf) Error : %d \n");
    out.Unregister("cudaHostUnregister(outBuf) Error : %d \n");
    lastTiming_ = timing;
    return ok;
  });
}

// ---------------------------------------------------------------------------
// The image transforms.

bool HLXOptraCUDAImpl::TransformImages(const void* hostSource, HLXImageObject* source, HLXImageObject* destination,
                                       const HLXCoordinateMap* mapB, const std::uint16_t* option, bool plain) {
  // One body serves the three image transforms. The input is hostSource or source, and source is
  // used if both are given.
  if ((hostSource == nullptr && source == nullptr) || destination == nullptr) return false;
  std::lock_guard<std::recursive_mutex> hold(OptraCUDAGlobalLock());
  OptraCUDATiming timing;
  timing.pageLocked = PageLocked(option) ? 1 : 0;
  lastTiming_ = timing;
  Buffers* buffers = EnterDevice();
  if (buffers == nullptr) return false;
  const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();

  Frame f;
  f.timing = &timing;
  std::uint32_t ownerStride = 0, type = 0, ownerOutStride = 0;
  m_pOptraImpl->GetInputImageInfo(f.inWidth, f.inHeight, ownerStride);
  EStereoscopicImageType layout{};
  if (!m_pOptraImpl->GetOutputImageInfo(type, f.width, f.height, ownerOutStride, layout)) {
    DebugPrint("m_pOptraImpl->GetOutputImageInfo failed \n");
    return false;
  }
  // Plain geometry writes one image of width x height whatever layout the owner reports;
  // RunTransformKernels settles on the same mode 1.
  f.mode = plain ? 1 : static_cast<std::uint32_t>(layout);
  f.inCode = m_pOptraImpl->GetInputPixelFormat();
  f.outCode = m_pOptraImpl->GetInputPixelSubFormat();
  const bool mini = mapB != nullptr && mapB->GetKind() == HLXCoordinateMap::kMiniMap;
  if (!(plain ? ChoosePlainPlan(f.inCode, f.outCode, f.plan) : ChoosePlan(f.inCode, f.outCode, mini, f.plan)))
    return false;

  // Input: an image at its own stride, or a host buffer at the owner's.
  std::uint64_t inCopy = 0;
  std::uint32_t inKind = eMemoryType_Host;
  const void* inBuffer = hostSource;
  if (source != nullptr) {
    // An image whose buffer is smaller than its own stride x height is refused, and an overflowing
    // product counts as too large.
    if (source->GetBuffer() == nullptr || source->GetSize() < SatMul(source->stride, source->height)) return false;
    f.inStride = source->stride;
    inCopy = source->GetSize();
    inKind = source->GetMemoryType();
    inBuffer = source->GetBuffer();
    // The kernels are given the owner's input height, which may exceed the image's own, so that
    // many rows must fit as well: 1080 rows at stride 5760 need 6,220,800 bytes.
    if (SatMul(f.inStride, f.inHeight) > source->GetSize()) return false;
  } else {
    f.inStride = ownerStride;
    // Where no stride is derived it stays zero, and the stride test below refuses the frame.
    if (f.inStride == 0 && (f.inCode <= 2 || f.inCode == 4)) f.inStride = FormatRowBytes(f.inCode, f.inWidth);
    inCopy = SatMul(f.inStride, f.inHeight);
  }
  // GPU images are read in place, so only inputs that pass through the shared buffer are held to
  // its size. Memory kinds numbered above eMemoryType_GPU are refused.
  if (inKind > eMemoryType_GPU || (inKind != eMemoryType_GPU && inCopy > kOptraCUDAInputBytes)) return false;

  // Output: the image's own stride; the frame the kernel writes must fit.
  if (destination->GetBuffer() == nullptr || destination->GetSize() < SatMul(destination->stride, destination->height))
    return false;
  const std::uint32_t outKind = destination->GetMemoryType();
  f.outStride = destination->stride;
  f.frame = FrameOf(f.plan, f.mode, f.width, f.height);
  // The download copies the destination's full size, not just the frame, so that full size has to
  // fit the shared output buffer.
  if (outKind > eMemoryType_GPU || (outKind != eMemoryType_GPU && destination->GetSize() > kOptraCUDAOutputBytes))
    return false;
  if (f.inWidth == 0 || f.inHeight == 0 || f.width == 0 || f.height == 0 || !FitsInt(f.inWidth) ||
      !FitsInt(f.inHeight) || !FitsInt(f.width) || !FitsInt(f.height) || !FitsInt(f.inStride) ||
      !FitsInt(f.outStride) || f.inStride < std::uint64_t(f.inWidth) * f.plan.inBytes ||
      f.outStride < f.frame.minStride || f.frame.Bytes(f.plan, f.outStride) > destination->GetSize())
    return false;

  // The colour of a YCbCr output comes from its image, which must be of the
  // matching kind.
  f.inFullRange = owner_->GetCUDAInputFullRange() != 0;
  if (f.outCode == 7 || f.outCode == 5) {
    // The byte count alone cannot tell one layout from another, so the image's class is tested
    // before its colour fields are used.
    const bool matching = f.outCode == 7 ? dynamic_cast<HLXImageObject_YCbCr444_10*>(destination) != nullptr
                                         : dynamic_cast<HLXImageObject_NVENC_NV12*>(destination) != nullptr;
    if (!matching) return false;
    f.matrix = static_cast<int>(destination->colorMatrix);
    f.outFullRange = destination->fullRange != 0;
  }

  // Upload.
  auto start = std::chrono::steady_clock::now();
  if (inKind == eMemoryType_GPU) {
    f.input = inBuffer;
  } else {
    const auto bytes = static_cast<std::size_t>(inCopy);
    // Lives only as long as the upload. It is skipped when the option, the memory kind or a pool
    // says the range is page-locked already.
    HostRegistration registration(inBuffer, bytes,
                                  timing.pageLocked != 0 || inKind == eMemoryType_HostPinned ||
                                      InPinnedPool(source, inBuffer, bytes),
                                  nullptr);
    if (const int code = cuda.copy(buffers->input, inBuffer, bytes, kHLXCopyHostToDevice);
        code != kHLXCudaSuccess) {
      DebugPrint("cudaMemcpy(inBuf) Error : %d \n", code);
      lastTiming_ = timing;
      return false;
    }
    f.input = buffers->input;
    timing.uploadMeasured = 1;
    timing.uploadSeconds = Seconds(start);
  }
  // For a GPU destination the kernels write straight into the image; a host one is filled from the
  // shared buffer afterwards.
  f.output = outKind == eMemoryType_GPU ? destination->GetBuffer() : buffers->output;

  const bool converted = RunTransformKernels(f, mapB, plain);
  bool downloaded = false;
  if (converted) {
    start = std::chrono::steady_clock::now();
    if (outKind == eMemoryType_GPU) {
      // RunTransformKernels has already waited for the kernels, so the download time recorded for
      // a GPU destination is that of one more wait, not of a copy.
      const int code = cuda.synchronize();
      if (code != kHLXCudaSuccess) DebugPrint("cudaDeviceSynchronize Error : %d \n", code);
      downloaded = code == kHLXCudaSuccess;
    } else {
      const auto bytes = static_cast<std::size_t>(destination->GetSize());
      HostRegistration registration(destination->GetBuffer(), bytes,
                                    timing.pageLocked != 0 || outKind == eMemoryType_HostPinned ||
                                        InPinnedPool(destination, destination->GetBuffer(), bytes),
                                    nullptr);
      const int code = cuda.copy(destination->GetBuffer(), buffers->output, bytes, kHLXCopyDeviceToHost);
      if (code != kHLXCudaSuccess) DebugPrint("cudaMemcpy(outBuf) Error : %d \n", code);
      downloaded = code == kHLXCudaSuccess;
    }
    timing.downloadMeasured = 1;
    timing.downloadSeconds = Seconds(start);
  }
  lastTiming_ = timing;
  return converted && downloaded;
}

// ---------------------------------------------------------------------------
// The created kind.

HLXOptraCUDAImplEx::HLXOptraCUDAImplEx(HLXOptraIF* owner, std::uint64_t hostBuffers, std::int32_t device)
    : HLXOptraCUDAImpl(owner, device) {
  // The pool can be made only after the base constructor has settled the device. The index is -1
  // when there is none, and the allocator is made in that case too.
  std::int32_t index = -1;
  GetDeviceIndex(index);
  allocator_ = std::make_unique<HLXOptraCUDAMemoryAllocator>(static_cast<std::size_t>(hostBuffers), index);
}

HLXOptraCUDAImplEx::~HLXOptraCUDAImplEx() { allocator_.reset(); }

bool HLXOptraCUDAImplEx::TransformBufferToImage(const void* source, HLXImageObject* destination,
                                                const HLXCoordinateMap* mapB, const std::uint16_t* option) {
  // The buffer goes in as hostSource, so it is read at the owner's stride and treated as ordinary
  // host memory.
  return Guarded([&] { return source != nullptr && TransformImages(source, nullptr, destination, mapB, option, false); });
}

bool HLXOptraCUDAImplEx::TransformImage(HLXImageObject* source, HLXImageObject* destination,
                                        const HLXCoordinateMap* mapB, const std::uint16_t* option) {
  return Guarded([&] { return source != nullptr && TransformImages(nullptr, source, destination, mapB, option, false); });
}

bool HLXOptraCUDAImplEx::TransformImagePlain(HLXImageObject* source, HLXImageObject* destination,
                                             const std::uint16_t* option) {
  // No per-frame map is passed, so the main map is read, and uploaded first if another map has
  // taken its place.
  return Guarded([&] { return source != nullptr && TransformImages(nullptr, source, destination, nullptr, option, true); });
}

HLXMemoryAllocator* HLXOptraCUDAImplEx::GetMemoryAllocator() { return allocator_.get(); }

bool HLXOptraCUDAImplEx::InPinnedPool(const HLXMemoryObject* image, const void* pointer, std::size_t bytes) const {
  if (HLXOptraCUDAImpl::InPinnedPool(image, pointer, bytes)) return true;
  // A pointer without an image can still lie in this object's own pool; the host-buffer paths pass
  // a null image and depend on this test to skip registration.
  return allocator_ && allocator_->IsPageLockedPool(pointer, bytes);
}
