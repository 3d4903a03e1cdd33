// The stand-in CUDA transform library of the transform library's tests:
// host memory serves as device memory, the "kernel" is a nearest-sample
// remap through the uploaded map A (or the frame's map B), converting NV12
// to RGB24 (BT.709) on the way, and every step can be told to fail.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "libs/mp4mux/media/HLXStdLibMemoryAllocator.h"
#include "libs/optra/dll/HLXOptraImpl.h"
#include "libs/optra/dll/tests/fake/FakeOptraCUDA.h"
#include "platform/registry/Registry.h"

// Exports C entry points that create, drive and free CUDA objects and list GPUs, all steered and
// observed through one control block. An object first takes a copy of the transform's map A in
// UploadMap; each transform call then ends in Remap, which asks the transform for its current
// sizes and formats and writes the output pixel by pixel. The names are unmangled and visible so
// that they can be looked up in the loaded library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One block for the whole library: every object and entry point shares it, and nothing here resets
// the counters, so a test has to clear them or compare differences.
FakeOptraCUDAControl g_control;
HLXStdLibMemoryAllocator g_allocator;

// Rounds first and clamps after, so 255.6 becomes 256 and then 255, and -3.2 becomes 0; a bare
// cast would wrap such values. The long literals match the type lround returns, as std::clamp
// needs one type.
std::uint8_t Clamp8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l)); }

// Holds a plain pointer to the transform and calls it on each upload and remap, so the transform
// has to outlive the object.
class FakeCUDAObject final : public HLXOptraCUDAIF {
 public:
  FakeCUDAObject(HLXOptraIF* transform, std::int32_t device) : transform_(transform), device_(device) {
    ++g_control.liveObjects;
  }
  ~FakeCUDAObject() override { --g_control.liveObjects; }

  // Ignores the record and reads map A straight from the transform, which therefore has to be an
  // HLXOptraImpl. The attempt is counted before it can fail, so failed uploads show up too.
  bool UploadMap(const HLXOptraCUDAMapRecord*) override {
    ++g_control.uploads;
    if (g_control.failUpload) return false;
    const auto* impl = static_cast<hlx::optra::HLXOptraImpl*>(transform_);
    const hlx::optra::HLXCoordinateFullMap* map = impl->GetMapA();
    if (map == nullptr) return false;
    width_ = map->GetWidth();
    height_ = map->GetHeight();
    // A copy, like an upload to a device: a later change of the transform's map A has no effect
    // until the next upload.
    device_map_.assign(map->Elements(), map->Elements() + map->ElementCount());
    return true;
  }
  bool TransformBufferToImage(const void* source, HLXImageObject* destination, const hlx::optra::HLXCoordinateMap* mapB,
                              const std::uint16_t*) override {
    ++g_control.bufferTransforms;
    if (destination == nullptr) return false;
    // With no source stride given, Remap takes the one the transform reports for its input.
    return Remap(source, destination->GetBuffer(), std::uint32_t(destination->stride), mapB);
  }
  bool TransformImage(HLXImageObject* source, HLXImageObject* destination, const hlx::optra::HLXCoordinateMap* mapB,
                      const std::uint16_t*) override {
    ++g_control.imageTransforms;
    if (source == nullptr || destination == nullptr) return false;
    return Remap(source->GetBuffer(), destination->GetBuffer(), std::uint32_t(destination->stride), mapB,
                 std::uint32_t(source->stride));
  }
  bool OpticalTransformImage(const void* source, void* destination, std::uint32_t,
                             const hlx::optra::HLXCoordinateMap* mapB) override {
    return Remap(source, destination, 0, mapB);
  }
  bool TransformImagePlain(HLXImageObject* source, HLXImageObject* destination, const std::uint16_t*) override {
    ++g_control.plainTransforms;
    if (source == nullptr || destination == nullptr) return false;
    // The null map makes Remap use the uploaded map A.
    return Remap(source->GetBuffer(), destination->GetBuffer(), std::uint32_t(destination->stride), nullptr,
                 std::uint32_t(source->stride));
  }
  HLXMemoryAllocator* GetMemoryAllocator() override { return &g_allocator; }
  bool CopyHostToDevice(void* destination, const void* source, std::uint64_t size) override {
    ++g_control.copies;
    if (g_control.failCopy || destination == nullptr || source == nullptr) return false;
    std::memcpy(destination, source, size);
    return true;
  }
  bool GetDeviceIndex(std::int32_t& device) override {
    if (!g_control.hasDevice) return false;
    // An object made without a device choice holds -1 and reports device 0.
    device = device_ < 0 ? 0 : device_;
    return true;
  }

 private:
  // One source pixel as RGB in the output's sample size.
  void ReadPixel(const std::uint8_t* source, std::uint32_t format, std::uint32_t subFormat, std::uint32_t stride,
                 std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y, double rgb[3]) const {
    // The planes are taken as tightly packed, so the stride is not used. In a 128 x 64 frame,
    // pixel (5, 3) has its luma at 3 * 128 + 5 = 389 and its Cb, Cr pair at 8192 + 1 * 128 + 4 =
    // 8324, shared by a 2 x 2 block.
    if (subFormat == eOptraInput_NV12) {
      const double Y = source[std::uint64_t(y) * w + x];
      const std::uint8_t* uv = source + std::uint64_t(w) * h + std::uint64_t(y / 2) * w + (x & ~1u);
      const double cb = uv[0] - 128.0, cr = uv[1] - 128.0;
      // BT.709, full range.
      rgb[0] = Y + 1.5748 * cr;
      // Results may leave the byte range and are clamped only on output: Y 100, Cb 128, Cr 228
      // gives 257.48, 53.19 and 100, written as 255, 53 and 100.
      rgb[1] = Y - 0.1873 * cb - 0.4681 * cr;
      rgb[2] = Y + 1.8556 * cb;
      return;
    }
    const std::uint8_t* p = source + std::uint64_t(y) * stride + std::uint64_t(x) * (format == 1 ? 6 : 3);
    for (int c = 0; c < 3; ++c) {
      if (format == 1) {
        std::uint16_t v;
        // Copied bytewise because a row with an arbitrary stride need not be aligned for 16-bit
        // reads.
        std::memcpy(&v, p + 2 * c, 2);
        rgb[c] = v;
      } else {
        rgb[c] = p[c];
      }
    }
  }

  bool Remap(const void* sourceBuffer, void* destinationBuffer, std::uint32_t destinationStride,
             const hlx::optra::HLXCoordinateMap* mapB, std::uint32_t sourceStride = 0) {
    // The count and the map B flag are set before any check, so a test sees refused calls as well.
    ++g_control.transforms;
    g_control.lastHadMapB = mapB != nullptr;
    if (g_control.failTransform || sourceBuffer == nullptr || destinationBuffer == nullptr) return false;
    if (device_map_.empty() && mapB == nullptr) return false;
    std::uint32_t inW = 0, inH = 0, inStride = 0;
    transform_->GetInputImageInfo(inW, inH, inStride);
    std::uint32_t kind = 0, outW = 0, outH = 0, outStride = 0;
    EStereoscopicImageType layout{};
    transform_->GetOutputImageInfo(kind, outW, outH, outStride, layout);
    // The output must still have the size of the last uploaded map. Before an upload both members
    // are 0, so a non-empty output is refused even when a map B is given.
    if (outW != width_ || outH != height_) return false;
    const std::uint32_t format = transform_->GetInputPixelFormat();
    const std::uint32_t subFormat = transform_->GetInputPixelSubFormat();
    if (format > 1) return false;
    if (sourceStride == 0) sourceStride = inStride;
    const std::uint32_t pixelBytes = format == 1 ? 6 : 3;
    // A stride of 0 means unknown: first the transform's output stride is tried, then packed rows,
    // such as 128 * 3 = 384 bytes for RGB24.
    if (destinationStride == 0) destinationStride = outStride != 0 ? outStride : outW * pixelBytes;
    const auto* src = static_cast<const std::uint8_t*>(sourceBuffer);
    auto* dst = static_cast<std::uint8_t*>(destinationBuffer);
    for (std::uint32_t y = 0; y < outH; ++y) {
      for (std::uint32_t x = 0; x < outW; ++x) {
        // Starts as the outside element so that e has a defined value even if Lookup fills in
        // nothing; its result is not checked.
        hlx::optra::CoordMapElement e = hlx::optra::kOutsideElement;
        if (mapB != nullptr)
          mapB->Lookup(x, y, e);
        else
          e = device_map_[std::size_t(y) * outW + x];
        // Pixels without weight are still written, as black, so nothing of the destination's old
        // content shows through.
        double rgb[3] = {0, 0, 0};
        if (e.weight > 0.0) {
          // Takes the sample whose cell holds the point and keeps it inside the frame: for a width
          // of 128, -0.5 becomes column 0 and 128.0 becomes column 127.
          const auto sx = static_cast<std::uint32_t>(std::clamp(std::floor(e.x), 0.0, double(inW - 1)));
          const auto sy = static_cast<std::uint32_t>(std::clamp(std::floor(e.y), 0.0, double(inH - 1)));
          ReadPixel(src, format, subFormat, sourceStride, inW, inH, sx, sy, rgb);
          // Darkens by the weight: a sample of 200 at weight 0.5 is written as 100.
          for (double& v : rgb) v *= e.weight;
        }
        std::uint8_t* out = dst + std::uint64_t(y) * destinationStride + std::uint64_t(x) * pixelBytes;
        for (int c = 0; c < 3; ++c) {
          if (format == 1) {
            const auto v = static_cast<std::uint16_t>(std::clamp(std::lround(rgb[c]), 0l, 65535l));
            std::memcpy(out + 2 * c, &v, 2);
          } else {
            out[c] = Clamp8(rgb[c]);
          }
        }
      }
    }
    return true;
  }

  HLXOptraIF* transform_;
  std::int32_t device_;
  std::uint32_t width_ = 0, height_ = 0;
  std::vector<hlx::optra::CoordMapElement> device_map_;
};

struct FakeGPUList {
  std::uint32_t count = 0;
  HLXOptraCUDAGPUInfo records[4];
};

}  // namespace

FAKE_EXPORT FakeOptraCUDAControl* FakeOptraCUDA_Control() { return &g_control; }

FAKE_EXPORT bool CanUseOptraCUDA() {
  if (!g_control.usable) return false;
  // Read on each call, so a changed setting takes effect at once. A missing value leaves CUDA
  // usable; only a non-zero one turns it off.
  const auto off = hlx::registry::GetDword(hlx::registry::Hive::CurrentUser, "SOFTWARE\\Tovin_Inc_IC\\Halvista",
                                           "DisableOptraCUDA");
  return !(off && *off != 0);
}

FAKE_EXPORT HLXOptraCUDAIF* CreateOptraCUDA2(HLXOptraIF* transform, std::uint64_t hostBuffers) {
  ++g_control.create2Calls;
  g_control.lastHostBuffers = hostBuffers;
  // Records -1 for a creation without a device, which differs from the block's initial -2, meaning
  // that nothing was created yet. The arguments are noted before a failure is played, so they can
  // be checked either way.
  g_control.lastDevice = -1;
  if (g_control.failCreate || transform == nullptr) return nullptr;
  return new FakeCUDAObject(transform, -1);
}

FAKE_EXPORT HLXOptraCUDAIF* CreateOptraCUDA3(HLXOptraIF* transform, std::uint64_t hostBuffers, std::int32_t device) {
  ++g_control.create3Calls;
  g_control.lastHostBuffers = hostBuffers;
  g_control.lastDevice = device;
  if (g_control.failCreate || transform == nullptr) return nullptr;
  return new FakeCUDAObject(transform, device);
}

FAKE_EXPORT void FreeOptraCUDA(HLXOptraCUDAIF* object) {
  // Null is not counted, so frees matches the number of objects really deleted here.
  if (object == nullptr) return;
  ++g_control.frees;
  delete object;
}

FAKE_EXPORT bool CopyOptraCUDAGPUList(void** list) {
  if (g_control.failList || list == nullptr) return false;
  // The list is a snapshot that the caller owns and gives back through FreeOptraCUDAGPUList; later
  // changes to the control block do not reach it.
  auto* made = new FakeGPUList;
  // Capped at the four records there is room for, so a gpuCount of 6 gives a list of 4.
  made->count = std::min<std::uint32_t>(g_control.gpuCount, 4);
  std::memcpy(made->records, g_control.gpus, sizeof made->records);
  *list = made;
  return true;
}

FAKE_EXPORT std::uint32_t GetOptraCUDAGPUCount(const void* list) {
  return list != nullptr ? static_cast<const FakeGPUList*>(list)->count : 0;
}

FAKE_EXPORT bool GetOptraCUDAGPUInfo(const void* list, std::uint32_t index, HLXOptraCUDAGPUInfo* info) {
  if (list == nullptr || info == nullptr) return false;
  const auto* gpus = static_cast<const FakeGPUList*>(list);
  // With a count of 2 only indices 0 and 1 are answered; otherwise info stays untouched.
  if (index >= gpus->count) return false;
  *info = gpus->records[index];
  return true;
}

// The cast gives delete the type it needs, as deleting through void* is undefined; a null list
// does nothing.
FAKE_EXPORT void FreeOptraCUDAGPUList(void* list) { delete static_cast<FakeGPUList*>(list); }
