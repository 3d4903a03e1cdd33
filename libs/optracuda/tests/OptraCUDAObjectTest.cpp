// The CUDA transform object on the host device: which kernel each format
// pair runs, the black prefill of the placed modes, the resident map, the
// device of every call, the refusals, and the creation exports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/optracuda/HLXOptraCUDAExports.h"
#include "libs/optracuda/HLXOptraCUDAImpl.h"
#include "libs/optracuda/kernels/HLXRemapKernels.h"
#include "libs/optracuda/tests/OptraCUDATestSupport.h"
#include "platform/registry/Registry.h"

namespace hlx::optracuda::test {
namespace {

using remap::Family;
using remap::Kernel;

// Input and output differ in both directions, so swapped dimensions show up in the bytes. The
// output sides are even, which the halved chroma of code 5 needs.
constexpr std::uint32_t kInW = 40, kInH = 24, kW = 32, kH = 16;

// Gives tight input rows: 40 pixels are 120 bytes for code 0, 240 for code 1, 80 for code 2 and
// 160 for code 4.
std::uint32_t InBytesPerPixel(std::uint32_t code) {
  switch (code) {
    case 1: return 6;
    case 2: return 2;
    case 4: return 4;
    default: return 3;
  }
}

// Width, height and map A describe one view of 32 x 16 in every mode. A placed mode makes the
// output frame larger than that, which ShapeOf works out, not the owner.
void SetUpOwner(FakeOwner& o, std::uint32_t inCode, std::uint32_t outCode, std::uint32_t mode = 1) {
  o.inWidth = kInW;
  o.inHeight = kInH;
  o.inCode = inCode;
  o.outCode = outCode;
  o.width = kW;
  o.height = kH;
  o.mode = mode;
  o.mapA = MakeFullMap(kW, kH, kInW, kInH);
}

// An input image holding a copy of the frame.
std::unique_ptr<TestImage<>> InputImage(const std::vector<std::uint8_t>& frame, std::uint64_t stride) {
  // The image is as large as the frame vector, whatever the stride says, so the copy below cannot
  // run over.
  auto image = std::make_unique<TestImage<>>(0, kInW, kInH, stride, frame.size());
  std::memcpy(image->bytes.data(), frame.data(), frame.size());
  return image;
}

// The output frame of a code in a mode: stride and size.
struct OutShape {
  std::uint64_t stride, size;
};
// Mode 101 doubles the columns and mode 2 the rows; mode 3 keeps the view's size. Code 5 in mode 1
// has stride 32 and 32 x 16 x 3 / 2 = 768 bytes. Code 7 has three planes of 16-bit samples, so
// stride 64 and 3 x 64 x 16 = 3072 bytes.
OutShape ShapeOf(std::uint32_t outCode, std::uint32_t mode, bool placed = true) {
  const std::uint64_t cols = placed && mode == 101 ? 2 * kW : kW;
  const std::uint64_t rows = placed && mode == 2 ? 2 * kH : kH;
  switch (outCode) {
    case 1: return {6 * cols, 6 * cols * rows};
    case 2: return {2 * cols, 2 * cols * rows};
    case 4: return {4 * cols, 4 * cols * rows};
    case 5: return {cols, cols * rows * 3 / 2};
    case 7: return {2 * cols, 3 * 2 * cols * rows};
    default: return {3 * cols, 3 * cols * rows};
  }
}

// An output image of the kind a code needs.
struct Output {
  // All three images exist, but only the one the code selects has bytes; the others get size 0.
  // get() and bytes() must choose by the same rule, or a test would compare an image the
  // conversion never saw.
  TestImage<HLXImageObject> plain;
  TestImage<HLXImageObject_YCbCr444_10> planar;
  TestImage<HLXImageObject_NVENC_NV12> nv12;
  std::uint32_t code;
  // The 0xAB fill differs from the zeros Reference starts from, so a byte the conversion fails to
  // write shows up as a difference.
  Output(std::uint32_t outCode, OutShape s, std::uint8_t fill = 0xAB)
      : plain(0, kW, kH, s.stride, outCode == 5 || outCode == 7 ? 0 : s.size, eMemoryType_Host, fill),
        planar(eImagePixelFormat_YCbCr444_10, kW, kH, s.stride, outCode == 7 ? s.size : 0, eMemoryType_Host, fill),
        nv12(eImagePixelFormat_NV12, kW, kH, s.stride, outCode == 5 ? s.size : 0, eMemoryType_Host, fill),
        code(outCode) {
    // The two YCbCr images are limited range with different matrices. Reference reads these fields
    // from the image, so a conversion that ignored them would give other bytes.
    planar.get()->fullRange = 0;
    nv12.get()->fullRange = 0;
    planar.get()->colorMatrix = eColorMatrix_BT2020;
    nv12.get()->colorMatrix = eColorMatrix_BT709;
  }
  HLXImageObject* get() {
    if (code == 7) return planar.get();
    if (code == 5) return nv12.get();
    return plain.get();
  }
  const std::vector<std::uint8_t>& bytes() {
    if (code == 7) return planar.bytes;
    if (code == 5) return nv12.bytes;
    return plain.bytes;
  }
};

// What a conversion should run: nothing (refused), a launcher family in the
// mode, or one kernel.
struct Expect {
  // Selects which of the two fields below counts. A family leaves the choice of kernel to the mode
  // and the kind of map; a kernel is named outright.
  int kind;  // 0 refused, 1 family, 2 kernel
  Family family = Family::RGB24;
  Kernel kernel = Kernel::BicubicRGB24;
};
constexpr Expect kRefused{0};
Expect Fam(Family f) { return {1, f}; }
// The family here only fills the place before the kernel in the aggregate; with kind 2 it is not
// read.
Expect Ker(Kernel k) { return {2, Family::RGB24, k}; }

// The black a YCbCr output starts from in the placed modes.
void PrefillBlack(std::vector<std::uint8_t>& out, std::uint32_t outCode, OutShape s, std::uint32_t mode) {
  // The luma rows of the whole frame, both views included. In mode 2 with code 5 the first 32 x 32
  // = 1024 bytes become 16 and the remaining 512 become 128. RGB needs nothing, since its black is
  // the zero the buffer already holds.
  const std::uint64_t rows = mode == 2 ? 2 * kH : kH;
  if (outCode == 5) {
    std::fill(out.begin(), out.begin() + rows * s.stride, 16);
    std::fill(out.begin() + rows * s.stride, out.end(), 128);
  } else if (outCode == 7) {
    for (std::uint64_t i = 0; i < out.size() / 2; ++i) {
      // The index counts 16-bit samples, hence half the stride. The 10-bit levels sit in the top
      // bits: 64 << 6 is 4096 for luma, 512 << 6 is 32768 for both chroma planes.
      const std::uint16_t v = i < rows * s.stride / 2 ? 64 << 6 : 512 << 6;
      std::memcpy(&out[2 * i], &v, 2);
    }
  }
}

// The bytes the expected kernel writes for the owner's set-up, run straight
// on host buffers.
std::vector<std::uint8_t> Reference(const Expect& e, FakeOwner& o, const std::vector<std::uint8_t>& input,
                                    std::uint64_t inStride, const hlx::optra::HLXCoordinateMap* mini, OutShape s,
                                    const HLXImageObject& image) {
  // Zeroed at the start, which is also the black of the RGB formats in the placed modes.
  std::vector<std::uint8_t> out(s.size, 0);
  remap::Args a;
  a.input = input.data();
  std::uint64_t count = 0;
  // GetData is not const, hence the cast. Without a mini map the owner's map A is used, so a test
  // passing a full map as map B cannot take its reference from here.
  a.map = mini ? const_cast<hlx::optra::HLXCoordinateMap*>(mini)->GetData(count) : o.mapA->GetData(count);
  if (mini) {
    a.miniWidth = mini->GetGridWidth();
    a.miniHeight = mini->GetGridHeight();
    a.step = mini->GetStep();
  }
  a.output = out.data();
  a.inWidth = int(o.inWidth);
  a.inHeight = int(o.inHeight);
  a.inStride = int(inStride);
  a.width = int(o.width);
  a.height = int(o.height);
  a.outStride = int(s.stride);
  // Matrix and output range come from the image, so callers must pass one with the same settings
  // as the image being converted.
  a.matrix = int(image.colorMatrix);
  a.inFullRange = o.fullRange != 0;
  a.outFullRange = image.fullRange != 0;
  // Only the family launchers follow the mode. A kernel named outright runs without a prefill.
  if (e.kind == 1 && (o.mode == 2 || o.mode == 3 || o.mode == 101)) PrefillBlack(out, o.outCode, s, o.mode);
  const int code = e.kind == 1 ? remap::RunLauncher(e.family, o.mode, mini != nullptr, a) : remap::Launch(e.kernel, a);
  // A reference that failed to run would be a frame of zeros, or only the prefill, so it is
  // reported here and not left to a puzzling byte difference.
  EXPECT_EQ(code, 0);
  return out;
}

class CUDAObject : public ::testing::Test {
 protected:
  void SetUp() override {
    HLXSetCudaRuntimeTable(&HLXHostCudaRuntime());
    HLXSetHostDeviceScript(nullptr);
  }
  void TearDown() override {
    // Tests hand over scripts and tables that live on their own stacks, so both pointers are
    // dropped before the next test.
    HLXSetHostDeviceScript(nullptr);
    HLXSetCudaRuntimeTable(nullptr);
  }
  // Device -1 leaves the choice to the object. The object keeps reading its owner after creation,
  // as the tests that edit the owner later show, so the owner must be declared first and outlive
  // it. The downcast is unchecked and relies on the export making this class.
  static std::unique_ptr<HLXOptraCUDAImplEx> Make(HLXOptraIF* owner, std::int32_t device = -1,
                                                  std::uint64_t buffers = 0) {
    return std::unique_ptr<HLXOptraCUDAImplEx>(
        static_cast<HLXOptraCUDAImplEx*>(CreateOptraCUDA3(owner, buffers, device)));
  }
};

// ---------------------------------------------------------------------------
// The launcher table.

TEST_F(CUDAObject, EachFormatPairRunsItsLauncher) {
  // The mini column tells whether a mini map is passed as map B or the owner's full map is used.
  // The refused pairs matter as much as the others: they must fail and not fall through to a
  // neighbouring kernel.
  struct Case {
    std::uint32_t in, out;
    bool mini;
    Expect expect;
  } const cases[] = {
      {0, 7, false, Fam(Family::RGB24to444)},
      {0, 7, true, Fam(Family::RGB24to444)},
      {0, 5, false, Fam(Family::RGB24toNV12)},
      {0, 5, true, Fam(Family::RGB24toNV12)},
      {0, 8, false, Ker(Kernel::BicubicBGR24)},
      {0, 8, true, Ker(Kernel::BicubicBGR24_minimap)},
      {0, 0, false, Fam(Family::RGB24)},
      {0, 0, true, Fam(Family::RGB24)},
      {0, 3, false, kRefused},  // RGB24 to a code outside the table
      {1, 7, false, Fam(Family::RGB48to444)},
      {1, 7, true, Fam(Family::RGB48to444)},
      {1, 5, false, kRefused},
      {1, 1, false, Fam(Family::RGB48)},
      {1, 1, true, Fam(Family::RGB48)},
      {2, 2, false, Ker(Kernel::BicubicYUY2)},
      {2, 2, true, kRefused},  // packed 4:2:2 has no mini-map kernel
      {4, 4, false, Ker(Kernel::BicubicV216)},
      {4, 4, true, kRefused},
      {3, 3, false, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out) + (c.mini ? " mini" : " full"));
    FakeOwner owner;
    SetUpOwner(owner, c.in, c.out);
    auto object = Make(&owner);
    // Null uploads the owner's map A. The mini-map rows do this too, so their conversion has to
    // replace a map that is already on the device.
    ASSERT_TRUE(object->UploadMap(nullptr));
    const std::uint64_t inStride = std::uint64_t(kInW) * InBytesPerPixel(c.in);
    const auto frame = Pattern(inStride * kInH, c.in + 1);
    auto input = InputImage(frame, inStride);
    auto mini = c.mini ? MakeMiniMap(kW, kH, kInW, kInH) : nullptr;
    const OutShape shape = ShapeOf(c.out, 1);
    Output out(c.out, shape);
    const bool ok = object->TransformImage(input->get(), out.get(), mini.get(), nullptr);
    ASSERT_EQ(ok, c.expect.kind != 0);
    // A refused pair has no reference to compare with.
    if (!ok) continue;
    EXPECT_EQ(out.bytes(), Reference(c.expect, owner, frame, inStride, mini.get(), shape, *out.get()));
    // The host-buffer form of the same conversion runs the same kernels.
    Output again(c.out, shape);
    // This form is given no stride or size, so the object takes the frame's geometry from the
    // owner. The output is a new 0xAB-filled one, so equal bytes mean that this call wrote them
    // itself.
    ASSERT_TRUE(object->TransformBufferToImage(frame.data(), again.get(), mini.get(), nullptr));
    EXPECT_EQ(again.bytes(), out.bytes());
  }
}

TEST_F(CUDAObject, PlainAndHostBufferFormsRunTheirLaunchers) {
  // The plain form runs the v1_2 kernels for four of its pairs, so the same formats can expect
  // another kernel here than in the table above.
  struct Case {
    bool plain;  // TransformImagePlain, else OpticalTransformImage
    std::uint32_t in, out;
    Expect expect;
  } const cases[] = {
      {true, 0, 0, Ker(Kernel::BicubicRGB24_v1_2)},
      {true, 0, 7, Ker(Kernel::BicubicRGB24toYCbCr444_10_v1_2)},
      {true, 0, 5, Fam(Family::RGB24toNV12)},
      {true, 0, 8, Ker(Kernel::BicubicBGR24)},  // swaps as the CPU does
      {true, 1, 7, Ker(Kernel::BicubicRGB48toYCbCr444_10_v1_2)},
      {true, 1, 1, Ker(Kernel::BicubicRGB48_v1_2)},
      {true, 1, 5, kRefused},
      {true, 2, 2, kRefused},
      {false, 0, 0, Fam(Family::RGB24)},
      {false, 0, 8, Ker(Kernel::BicubicBGR24)},
      {false, 1, 1, Fam(Family::RGB48)},
      {false, 2, 2, Ker(Kernel::BicubicYUY2)},
      {false, 4, 4, Ker(Kernel::BicubicV216)},
      {false, 0, 5, kRefused},  // YCbCr codes: the buffers are not RGB24
      {false, 0, 7, kRefused},
      {false, 3, 3, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plain ? "plain " : "buffers ") + std::to_string(c.in) + " to " +
                 std::to_string(c.out));
    FakeOwner owner;
    SetUpOwner(owner, c.in, c.out);
    // No map is uploaded beforehand: each form has to bring up map A by itself.
    auto object = Make(&owner);
    const std::uint64_t inStride = std::uint64_t(kInW) * InBytesPerPixel(c.in);
    const auto frame = Pattern(inStride * kInH, 7);
    const OutShape shape = ShapeOf(c.out, 1);
    Output out(c.out, shape);
    bool ok;
    if (c.plain) {
      auto input = InputImage(frame, inStride);
      ok = object->TransformImagePlain(input->get(), out.get(), nullptr);
    } else {
      // A bare pointer carries no stride, so the object must arrive at the same tight rows as
      // ShapeOf for the bytes to match.
      ok = object->OpticalTransformImage(frame.data(), out.get()->GetBuffer(), 1, nullptr);
    }
    ASSERT_EQ(ok, c.expect.kind != 0);
    if (ok) {
      EXPECT_EQ(out.bytes(), Reference(c.expect, owner, frame, inStride, nullptr, shape, *out.get()));
    }
  }
}

TEST_F(CUDAObject, PlacedModesStartFromBlack) {
  // Nine combinations: each placed mode with an RGB, a planar 10-bit and an NV12 output.
  for (std::uint32_t mode : {2u, 3u, 101u}) {
    for (std::uint32_t outCode : {0u, 7u, 5u}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " code " + std::to_string(outCode));
      FakeOwner owner;
      SetUpOwner(owner, 0, outCode, mode);
      auto object = Make(&owner);
      const auto frame = Pattern(std::size_t(kInW) * kInH * 3, mode);
      const OutShape shape = ShapeOf(outCode, mode);
      Output out(outCode, shape);
      ASSERT_TRUE(object->TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr));
      const Expect e = Fam(outCode == 0 ? Family::RGB24 : outCode == 7 ? Family::RGB24to444 : Family::RGB24toNV12);
      // The reference's black comes from PrefillBlack. The checks below look at single samples as
      // well, so the levels do not rest on that helper alone.
      EXPECT_EQ(out.bytes(), Reference(e, owner, frame, 3 * kInW, nullptr, shape, *out.get()));
      // The first column is a margin in every placed mode.
      const std::vector<std::uint8_t>& b = out.bytes();
      if (outCode == 0) {
        // The OR is zero only when all three channels are.
        EXPECT_EQ(b[0] | b[1] | b[2], 0);
      } else if (outCode == 7) {
        // The three planes are equal in size. In mode 2 the frame has 6144 bytes, so the second
        // plane starts at 2048. Samples are put together low byte first.
        const std::uint64_t plane = shape.size / 3;
        EXPECT_EQ(b[0] | b[1] << 8, 64 << 6);
        EXPECT_EQ(b[plane] | b[plane + 1] << 8, 512 << 6);
      } else {
        // Chroma follows all the luma rows: at 32 x 32 = 1024 in mode 2, 16 x 64 = 1024 in mode
        // 101 and 16 x 32 = 512 in mode 3.
        const std::uint64_t rows = mode == 2 ? 2 * kH : kH;
        EXPECT_EQ(b[0], 16);
        EXPECT_EQ(b[rows * shape.stride], 128);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The resident map.

TEST_F(CUDAObject, ObjectsTakingTurnsEachUploadTheirOwnMap) {
  FakeOwner a, b;
  SetUpOwner(a, 0, 0);
  SetUpOwner(b, 0, 0);
  // Only the map differs between the two owners, so a frame made with the other object's map is
  // told apart by its bytes.
  b.mapA = MakeFullMap(kW, kH, kInW, kInH, 3.0);
  auto first = Make(&a);
  auto second = Make(&b);
  const auto frame = Pattern(std::size_t(kInW) * kInH * 3);
  const OutShape shape = ShapeOf(0, 1);
  // Lends Reference its matrix and range only; nothing is converted into it.
  Output probe(0, shape);
  const auto wantA = Reference(Fam(Family::RGB24), a, frame, 3 * kInW, nullptr, shape, *probe.get());
  const auto wantB = Reference(Fam(Family::RGB24), b, frame, 3 * kInW, nullptr, shape, *probe.get());
  // If both maps gave the same picture, the turns below would pass even with the wrong map on the
  // device.
  ASSERT_NE(wantA, wantB);
  for (int turn = 0; turn < 3; ++turn) {
    for (auto* object : {first.get(), second.get()}) {
      Output out(0, shape);
      ASSERT_TRUE(object->TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr));
      EXPECT_EQ(out.bytes(), object == first.get() ? wantA : wantB) << turn;
      // The device holds one map at a time across objects. Each turn finds the other object's map
      // there, so each must report an upload. An object that only remembered having uploaded once
      // would convert with the wrong map.
      EXPECT_EQ(object->GetLastTiming().mapUploadMeasured, 1) << turn;
    }
  }
  // The same object twice in a row keeps its map on the device.
  Output out(0, shape);
  // The loop ended with this object, so its own map is still the resident one and no upload is
  // measured.
  ASSERT_TRUE(second->TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr));
  EXPECT_EQ(second->GetLastTiming().mapUploadMeasured, 0);
  EXPECT_EQ(out.bytes(), wantB);
}

TEST_F(CUDAObject, APlainFrameAfterAStabilisedOneUsesTheMainMap) {
  FakeOwner owner;
  SetUpOwner(owner, 0, 0);
  auto object = Make(&owner);
  const auto frame = Pattern(std::size_t(kInW) * kInH * 3);
  const OutShape shape = ShapeOf(0, 1);
  // Passed as map B, the per-frame map that takes the place of the owner's map A for one call.
  auto stabilised = MakeFullMap(kW, kH, kInW, kInH, 5.0);
  for (bool mini : {false, true}) {
    SCOPED_TRACE(mini ? "mini map" : "full map");
    auto miniMap = MakeMiniMap(kW, kH, kInW, kInH);
    // The two pointers have different types, so one is cast to give the conditional a common one.
    const hlx::optra::HLXCoordinateMap* mapB = mini ? static_cast<const hlx::optra::HLXCoordinateMap*>(miniMap.get())
                                                    : stabilised.get();
    Output withB(0, shape), plain(0, shape);
    ASSERT_TRUE(object->TransformBufferToImage(frame.data(), withB.get(), mapB, nullptr));
    ASSERT_TRUE(object->TransformBufferToImage(frame.data(), plain.get(), nullptr, nullptr));
    // The timing belongs to the latest call, the plain one. Map B took map A's place on the
    // device, so map A has to go up again, after a full map and after a mini map alike.
    EXPECT_EQ(object->GetLastTiming().mapUploadMeasured, 1);
    EXPECT_EQ(plain.bytes(), Reference(Fam(Family::RGB24), owner, frame, 3 * kInW, nullptr, shape, *plain.get()));
    // Shows that map B really changed the picture; otherwise a stale map would go unnoticed.
    EXPECT_NE(plain.bytes(), withB.bytes());
  }
}

TEST_F(CUDAObject, TheGlobalLockCanBeTakenAgainByItsHolder) {
  FakeOwner owner;
  SetUpOwner(owner, 0, 0);
  auto object = Make(&owner);
  const auto frame = Pattern(std::size_t(kInW) * kInH * 3);
  Output out(0, ShapeOf(0, 1));
  // Held to the end of the test, so both calls below lock on top of it. With a mutex that is not
  // recursive they would most likely hang here, not fail.
  std::lock_guard<std::recursive_mutex> hold(OptraCUDAGlobalLock());
  // The transform takes the lock, and the map upload inside it once more.
  EXPECT_TRUE(object->TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr));
  EXPECT_TRUE(object->UploadMap(nullptr));
}

TEST_F(CUDAObject, EveryCallRunsOnTheObjectsDevice) {
  HLXHostDeviceScript script;
  HLXCudaDeviceProps props{};
  std::strcpy(props.name, "scripted");
  props.major = 8;
  props.minor = 6;
  props.totalGlobalMem = 8000000000ull;
  // Two identical devices, so nothing but the index tells them apart.
  script.devices = {props, props};
  HLXSetHostDeviceScript(&script);
  FakeOwner owner;
  SetUpOwner(owner, 0, 0);
  auto object = Make(&owner, 1);
  std::int32_t device = -1;
  ASSERT_TRUE(object->GetDeviceIndex(device));
  EXPECT_EQ(device, 1);
  const auto frame = Pattern(std::size_t(kInW) * kInH * 3);
  for (int call = 0; call < 3; ++call) {
    // A fresh thread starts on device 0.
    HLXTakeHostDeviceLog();
    bool ok = false;
    // CUDA's current device belongs to the thread. A call that relied on the selection made at
    // creation would run on device 0 here.
    std::thread worker([&] {
      Output out(0, ShapeOf(0, 1));
      switch (call) {
        case 0: ok = object->TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr); break;
        case 1: ok = object->OpticalTransformImage(frame.data(), out.get()->GetBuffer(), 1, nullptr); break;
        default: ok = object->UploadMap(nullptr); break;
      }
    });
    // The join comes before ok and the log are read, since the worker writes both.
    worker.join();
    EXPECT_TRUE(ok) << call;
    const auto log = HLXTakeHostDeviceLog();
    ASSERT_FALSE(log.empty()) << call;
    EXPECT_EQ(std::count(log.begin(), log.end(), "select 0"), 0) << call;
    // The selection must be the first device call. Together with the count above, this also shows
    // that the object does not switch back to device 0 when it is done.
    EXPECT_EQ(log.front(), "select 1") << call;
  }
}

TEST_F(CUDAObject, OnlyPageableHostFramesAreRegisteredAroundTheirCopies) {
  HLXHostDeviceScript script;  // the default device, with its calls logged
  HLXSetHostDeviceScript(&script);
  FakeOwner owner;
  SetUpOwner(owner, 0, 0);
  auto object = Make(&owner);
  // The map goes up before the cases start, so the logs they count cover the frame's own copies.
  ASSERT_TRUE(object->UploadMap(nullptr));
  const auto frame = Pattern(std::size_t(kInW) * kInH * 3);
  const OutShape shape = ShapeOf(0, 1);
  const auto want = Reference(Fam(Family::RGB24), owner, frame, 3 * kInW, nullptr, shape, *Output(0, shape).get());
  // In little-endian memory 1 is stored as 01 00 and 0x0100 as 00 01, so the second one has a zero
  // first byte and reads as pageable.
  const std::uint16_t pageLocked = 1, pageable = 0x0100;  // only the first byte counts
  // Two registrations are one for the input and one for the output. The flag removes both at once,
  // for kinds that would otherwise need them.
  struct Case {
    const char* name;
    std::uint32_t inKind, outKind;
    const std::uint16_t* option;
    long registrations;
  } const cases[] = {
      {"pageable", eMemoryType_Host, eMemoryType_Host, nullptr, 2},
      {"second byte set", eMemoryType_Host, eMemoryType_Host, &pageable, 2},
      {"flagged page-locked", eMemoryType_Host, eMemoryType_Host, &pageLocked, 0},
      {"page-locked kinds", eMemoryType_HostPinned, eMemoryType_HostPinned, nullptr, 0},
      {"device kinds", eMemoryType_GPU, eMemoryType_GPU, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestImage<> in(0, kInW, kInH, 3 * kInW, frame.size(), c.inKind);
    std::memcpy(in.bytes.data(), frame.data(), frame.size());
    TestImage<> out(0, kW, kH, shape.stride, shape.size, c.outKind, 0xAB);
    // Drops what earlier calls logged, so the count belongs to this case alone.
    HLXTakeHostDeviceLog();
    ASSERT_TRUE(object->TransformImage(in.get(), out.get(), nullptr, c.option));
    const auto log = HLXTakeHostDeviceLog();
    // rfind at position 0 tests for a prefix, so an entry beginning with "unregister" would not be
    // counted.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("register", 0) == 0; }),
              c.registrations);
    // On the host device, device memory is host memory.
    EXPECT_EQ(out.bytes, want);
  }
}

// ---------------------------------------------------------------------------
// Refusals.

// A map that claims more entries than the device map buffer holds.
class OversizedMap final : public hlx::optra::HLXCoordinateMap {
 public:
  // The grid is the normal 32 x 16, so only the claimed count is out of line.
  OversizedMap() : HLXCoordinateMap(kFullMap, 1, kW, kH) {}
  std::uint32_t GetGridWidth() const override { return kW; }
  std::uint32_t GetGridHeight() const override { return kH; }
  double* GetData(std::uint64_t& count) override {
    // Three doubles more than the buffer holds, while the array behind the pointer has just three.
    // The refusal must come before the copy, which would read far past the array.
    count = kOptraCUDAMapBytes / sizeof(double) + 3;
    return data;
  }
  bool Lookup(std::uint32_t, std::uint32_t, hlx::optra::CoordMapElement&) const override { return false; }
  double data[3] = {1.0, 1.0, 1.0};
};

TEST_F(CUDAObject, RefusedConversionsLeaveTheOutputAlone) {
  const auto frame = Pattern(std::size_t(kInW) * kInH * 3);
  // Each case spoils one thing in a set-up that otherwise converts, so a false result can be
  // traced to that one check.
  struct Case {
    const char* name;
    std::function<bool(FakeOwner&, HLXOptraCUDAImplEx&, Output&)> run;
  } const cases[] = {
      {"input over the device input buffer",
       [&](FakeOwner& o, HLXOptraCUDAImplEx& x, Output& out) {
         // Rows are 24,576 bytes, so 8640 of them fill the device buffer exactly and one more is
         // too many. The real frame is only 2880 bytes, so the object must refuse before it reads.
         o.inWidth = 8192;
         o.inHeight = 8641;  // 8192 x 3 bytes x 8641 rows > 212,336,640
         return x.TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr);
       }},
      {"output over the device output buffer",
       [&](FakeOwner&, HLXOptraCUDAImplEx& x, Output& out) {
         // Claims one byte more than the device buffer, over an output that really has 1536 bytes.
         HLXImageObject huge(nullptr, 0, 0, kW, kH, 3 * kW, kOptraCUDAOutputBytes + 1, eStereoscopicImage_Single,
                             out.get()->GetBuffer());
         return x.TransformBufferToImage(frame.data(), &huge, nullptr, nullptr);
       }},
      {"map over the device map buffer",
       [&](FakeOwner&, HLXOptraCUDAImplEx& x, Output& out) {
         OversizedMap map;
         return x.TransformBufferToImage(frame.data(), out.get(), &map, nullptr);
       }},
      {"input image smaller than its geometry",
       [&](FakeOwner&, HLXOptraCUDAImplEx& x, Output& out) {
         // A mutable copy, because the image takes a pointer it may write through. The geometry
         // needs 120 x 24 = 2880 bytes and the image admits to 2879.
         std::vector<std::uint8_t> bytes = frame;
         HLXImageObject small(nullptr, 0, 0, kInW, kInH, 3 * kInW, frame.size() - 1, eStereoscopicImage_Single,
                              bytes.data());
         return x.TransformImage(&small, out.get(), nullptr, nullptr);
       }},
      {"output image smaller than the frame",
       [&](FakeOwner& o, HLXOptraCUDAImplEx& x, Output& out) {
         // Two views need 96 x 32 = 3072 bytes; the image was made for one view and has 1536.
         o.mode = 2;  // the frame is twice the map's height
         return x.TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr);
       }},
      {"mini map without the nodes of the last pixels",
       [&](FakeOwner&, HLXOptraCUDAImplEx& x, Output& out) {
         // The nodes cover 16 columns of a 32-column output, so the right half would look up nodes
         // that do not exist.
         auto mini = MakeMiniMap(kW / 2, kH, kInW, kInH);
         return x.TransformBufferToImage(frame.data(), out.get(), mini.get(), nullptr);
       }},
      {"YCbCr output into an image of another kind",
       [&](FakeOwner& o, HLXOptraCUDAImplEx& x, Output&) {
         o.outCode = 7;
         // Format, stride and size all fit, 6 x 32 x 16 = 3072 bytes. What is left to refuse it is
         // that it was not built as an HLXImageObject_YCbCr444_10.
         TestImage<> planar(eImagePixelFormat_YCbCr444_10, kW, kH, 2 * kW, 6 * kW * kH);
         return x.TransformBufferToImage(frame.data(), planar.get(), nullptr, nullptr);
       }},
      {"no output information",
       [&](FakeOwner& o, HLXOptraCUDAImplEx& x, Output& out) {
         o.outputInfoFails = true;
         return x.TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr);
       }},
      {"no map A",
       [&](FakeOwner& o, HLXOptraCUDAImplEx& x, Output& out) {
         o.mapA.reset();
         return x.TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr);
       }},
      {"a mini map as map A",
       [&](FakeOwner& o, HLXOptraCUDAImplEx& x, Output&) {
         // Map A has to be a full map; a mini map is accepted only as map B. UploadMap is called
         // directly, so the refusal comes from the upload itself.
         o.mapA = MakeMiniMap(kW, kH, kInW, kInH);
         return x.UploadMap(nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOwner owner;
    SetUpOwner(owner, 0, 0);
    auto object = Make(&owner);
    Output out(0, ShapeOf(0, 1), 0x5A);
    EXPECT_FALSE(c.run(owner, *object, out));
    // Every byte is checked, so a partial write before the refusal fails too.
    EXPECT_TRUE(std::all_of(out.bytes().begin(), out.bytes().end(), [](std::uint8_t v) { return v == 0x5A; }));
  }
}

TEST_F(CUDAObject, AFailedBlackPrefillFailsTheFrame) {
  // Declared before the object, so the table is still there when the object is destroyed.
  HLXCudaRuntimeTable failing = HLXHostCudaRuntime();
  failing.fill = [](void*, int, std::size_t) { return int(kHLXCudaErrorUnknown); };
  FakeOwner owner;
  // An NV12 output in a placed mode is a case that needs the device's fill call; in mode 1 the
  // broken call might not be noticed.
  SetUpOwner(owner, 0, 5, 2);
  auto object = Make(&owner);
  // Installed only after creation, so the object already has its device and the failure falls on
  // the frame.
  HLXSetCudaRuntimeTable(&failing);
  const auto frame = Pattern(std::size_t(kInW) * kInH * 3);
  Output out(5, ShapeOf(5, 2));
  EXPECT_FALSE(object->TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr));
  // The device failing the kernel fails the frame too.
  failing = HLXHostCudaRuntime();
  failing.launch = [](const HLXCudaLaunch&) { return int(kHLXCudaErrorUnknown); };
  HLXSetCudaRuntimeTable(&failing);
  // Back to RGB24 in mode 1, which needs no YCbCr black, so the failing launch is what remains to
  // stop the frame. The object picks up the owner's new settings at the next call.
  owner.outCode = 0;
  owner.mode = 1;
  Output rgb(0, ShapeOf(0, 1));
  EXPECT_FALSE(object->TransformBufferToImage(frame.data(), rgb.get(), nullptr, nullptr));
  EXPECT_FALSE(object->OpticalTransformImage(frame.data(), rgb.get()->GetBuffer(), 1, nullptr));
}

// ---------------------------------------------------------------------------
// Creation and the device test.

TEST_F(CUDAObject, ADeviceCountsOnlyWhenItPassesTheDeviceTest) {
  // Builds one scripted device from its version and memory; the other properties stay zero.
  auto device = [](int major, int minor, std::uint64_t memory) {
    HLXCudaDeviceProps p{};
    std::strcpy(p.name, "scripted");
    p.major = major;
    p.minor = minor;
    p.totalGlobalMem = memory;
    return p;
  };
  HLXHostDeviceScript script;
  // Device 1 differs from device 0 only in its version and device 2 only in its memory, while
  // device 3 fails its allocation. Devices 0 and 4 pass.
  script.devices = {device(8, 6, 8000000000ull), device(6, 1, 8000000000ull), device(8, 6, 4000000000ull),
                    device(7, 5, 8000000000ull), device(8, 9, 24000000000ull)};
  script.allocateErrors = {0, 0, 0, kHLXCudaErrorMemoryAllocation, 0};
  HLXSetHostDeviceScript(&script);
  FakeOwner owner;
  SetUpOwner(owner, 0, 0);
  // Asking for a failing device gives none, not the next good one. Index 7 does not exist, and -1
  // takes the first that passes.
  struct Case {
    std::int32_t asked, got;
  } const cases[] = {{0, 0}, {1, -1}, {2, -1}, {3, -1}, {4, 4}, {7, -1}, {-1, 0}};
  for (const Case& c : cases) {
    auto object = Make(&owner, c.asked);
    // 99 is no valid answer, so a failure is seen to write -1 and not leave the caller's variable
    // alone.
    std::int32_t index = 99;
    EXPECT_EQ(object->GetDeviceIndex(index), c.got >= 0) << c.asked;
    EXPECT_EQ(index, c.got) << c.asked;
  }
  // The first usable device is chosen when the earlier ones fail.
  script.allocateErrors = {kHLXCudaErrorMemoryAllocation, 0, 0, 0, 0};
  HLXSetHostDeviceScript(&script);
  std::int32_t index = -1;
  EXPECT_TRUE(Make(&owner)->GetDeviceIndex(index));
  EXPECT_EQ(index, 3);
  // No usable device: objects are still made, without a device.
  script.countError = kHLXCudaErrorNoDevice;
  HLXSetHostDeviceScript(&script);
  EXPECT_FALSE(CanUseOptraCUDA());
  auto none = Make(&owner);
  // Creation succeeds without a device, so a non-null object does not mean that it can convert.
  // Callers learn that from GetDeviceIndex or from the calls that refuse.
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->GetDeviceIndex(index));
  EXPECT_EQ(index, -1);
  const auto frame = Pattern(std::size_t(kInW) * kInH * 3);
  Output out(0, ShapeOf(0, 1));
  EXPECT_FALSE(none->TransformBufferToImage(frame.data(), out.get(), nullptr, nullptr));
  EXPECT_FALSE(none->UploadMap(nullptr));
}

TEST_F(CUDAObject, AnOwnerWithoutTheMapViewGetsNoDevice) {
  StubOptra stranger;
  std::unique_ptr<HLXOptraCUDAIF> object(CreateOptraCUDA2(&stranger, 0));
  ASSERT_TRUE(object);
  std::int32_t index = 5;
  EXPECT_FALSE(object->GetDeviceIndex(index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(object->UploadMap(nullptr));
  // Memory can still be asked for when there is no device to convert on.
  EXPECT_NE(object->GetMemoryAllocator(), nullptr);
  // Ownership passes to the export, which destroys the object; without release() the pointer would
  // delete it a second time.
  FreeOptraCUDA(object.release());
  FreeOptraCUDA(nullptr);
}

TEST_F(CUDAObject, TheSettingsSwitchCountsOnlyAsADWORD) {
  std::string pattern = (std::filesystem::temp_directory_path() / "optracuda-settings-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the final path is copied only afterwards.
  // The settings go into this new folder, so those of the user running the test are neither read
  // nor changed.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string home = pattern;
  ::setenv("HALVISTA_CONFIG_HOME", home.c_str(), 1);
  constexpr const char* kKey = "SOFTWARE\\Tovin_Inc_IC\\Halvista";
  using registry::Hive;
  // The order matters: "no key" has to run first, since the later cases create the key and it
  // stays.
  struct Case {
    const char* name;
    std::function<void()> set;
    bool usable;
  } const cases[] = {
      {"no key", [] {}, true},
      {"no value", [&] { registry::CreateKey(Hive::CurrentUser, kKey); }, true},
      {"DWORD 0", [&] { registry::SetDword(Hive::CurrentUser, kKey, "DisableOptraCUDA", 0); }, true},
      {"DWORD 1", [&] { registry::SetDword(Hive::CurrentUser, kKey, "DisableOptraCUDA", 1); }, false},
      {"text 1", [&] { registry::SetString(Hive::CurrentUser, kKey, "DisableOptraCUDA", u"1"); }, true},
      {"QWORD 1", [&] { registry::SetQword(Hive::CurrentUser, kKey, "DisableOptraCUDA", 1); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the value but not the key, so one case's type and number cannot carry over to the
    // next.
    registry::DeleteValue(Hive::CurrentUser, kKey, "DisableOptraCUDA");
    c.set();
    // The setting is read again at each call; an answer kept from the first case would fail at
    // "DWORD 1". Text and QWORD values of 1 do not count, because the type is checked as well as
    // the number.
    EXPECT_EQ(CanUseOptraCUDA(), c.usable);
  }
  std::error_code ignored;
  // The error_code form does not throw, so a folder that cannot be removed does not fail the test.
  std::filesystem::remove_all(home, ignored);
}

}  // namespace
}  // namespace hlx::optracuda::test
