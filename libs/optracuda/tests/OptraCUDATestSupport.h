#pragma once
// Fixtures of the CUDA transform object's tests: a transform object that
// answers only what the CUDA object asks (geometry, formats, map A, input
// range), maps built in a few lines, and image objects over test buffers.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/optra/dll/HLXOptraCUDAIF.h"
#include "libs/optra/dll/HLXOptraIF.h"
#include "libs/optra/models/HLXCoordinateMap.h"

namespace hlx::optracuda::test {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// Every operation of the transform interface, answering nothing.
class StubOptra : public HLXOptraIF {
 public:
  // A refusal here leaves the reference arguments unwritten, so a caller that ignores the false
  // reads back whatever it had put there. Since each stub is marked override, a changed signature
  // in the interface stops the build instead of silently leaving the operation unstubbed.
  bool GetCUDADeviceIndex(std::int32_t& device) override { return false; }
  const char16_t* GetMediaFilePath() const override { return nullptr; }
  bool SetThreadCount(std::uint32_t count) override { return false; }
  std::uint32_t GetThreadCount() override { return {}; }
  bool CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t stride, std::uint8_t option, double adjust[8], HLXOptraCalibResult* result) override { return false; }
  std::int32_t CancelCalibParam() override { return {}; }
  bool GetLensKindFlag(std::uint32_t& value) override { return false; }
  bool SetLensImageAdjustParam(double leftX0, double leftY0, double rightX0, double rightY0, double leftLambda, double leftPsi, double rightLambda, double rightPsi) override { return false; }
  bool GetLensImageAdjustParam(double values[8]) override { return false; }
  bool HasLensImageAdjustParam() override { return false; }
  // Setters drop their value: the matching getter still answers zero after a call with 1. A test
  // that needs a setting to stick has to override both in a derived class.
  void SetCalibrationCorrectionFlag(std::uint8_t on) override {}
  std::uint8_t GetCalibrationCorrectionFlag() override { return {}; }
  void SetAutoHorizontalCorrectionFlag(std::uint8_t on) override {}
  std::uint8_t GetAutoHorizontalCorrectionFlag() override { return {}; }
  void SetAutoHorizontalCorrectionTiltFlag(bool on) override {}
  bool GetAutoHorizontalCorrectionTiltFlag() const override { return false; }
  void SetAutoHorizontalCorrectionRollFlag(bool on) override {}
  bool GetAutoHorizontalCorrectionRollFlag() const override { return false; }
  bool SetParamMHCrAngle(double lambda, double psi, double roll) override { return false; }
  bool SetParamMHCr(std::int32_t lambda, std::int32_t psi, std::int32_t roll) override { return false; }
  void GetParamMHCrAngle(double& lambda, double& psi, double& roll) override {}
  void GetParamMHCr(std::int32_t& lambda, std::int32_t& psi, std::int32_t& roll) override {}
  bool SetInputPixelFormatYCbCr(std::uint32_t kind, std::uint32_t format, std::uint16_t matrixCode, std::uint8_t fullRange) override { return false; }
  bool SetInputPixelFormat(std::uint32_t format, std::uint8_t option1, std::uint8_t option2) override { return false; }
  bool SetInputPixelFormatRGB24Variant(std::uint32_t kind, std::uint32_t subFormat) override { return false; }
  bool SetInputPixelFormatRGB(std::uint32_t format) override { return false; }
  bool SetInputPixelFormatPacked(std::uint32_t format, std::uint8_t fullRange) override { return false; }
  std::uint32_t GetInputPixelFormat() override { return {}; }
  std::uint32_t GetInputPixelSubFormat() override { return {}; }
  bool SetRawInputScale(std::uint32_t scale, std::uint32_t stride) override { return false; }
  bool SetInputImageSize(std::uint32_t width, std::uint32_t height, std::uint32_t stride) override { return false; }
  bool SetInputStride(std::uint32_t stride) override { return false; }
  bool GetInputImageInfo(std::uint32_t& width, std::uint32_t& height, std::uint32_t& stride) override { return false; }
  bool SetOutputImageInfo(std::uint32_t kind, std::uint32_t width, std::uint32_t height, std::uint32_t stride, EStereoscopicImageType layout) override { return false; }
  bool GetOutputImageInfo(std::uint32_t& kind, std::uint32_t& width, std::uint32_t& height, std::uint32_t& stride, EStereoscopicImageType& layout) override { return false; }
  bool ApplyParameters() override { return false; }
  void SetNoSIMD(std::uint8_t on) override {}
  // The conversions fail without touching the destination, so pixels found in a test's buffer
  // cannot have been written by this class.
  bool ConvertBufferDefault(const void* source, void* destination, std::uint32_t width, std::uint32_t height, std::uint32_t destinationStride) override { return false; }
  bool ConvertImageDefault(HLXImageObject* source, HLXImageObject* destination) override { return false; }
  bool ConvertBuffer(const void* source, void* destination, std::uint32_t width, std::uint32_t height, std::uint32_t destinationStride, std::int64_t frameIndex) override { return false; }
  bool ConvertBufferWithLayout(const void* source, void* destination, EStereoscopicImageType layout, std::int64_t frameIndex) override { return false; }
  bool ConvertBufferToImage(const void* source, HLXImageObject* destination, std::int64_t frameIndex) override { return false; }
  bool ConvertImage(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex) override { return false; }
  bool ConvertToPreview(std::uint32_t format, const void* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t sourceStride, void* destination, std::uint32_t factor, std::uint32_t destinationWidth, std::uint32_t destinationHeight, std::uint32_t destinationStride) override { return false; }
  bool ConvertInputToPreview(const void* source, void* destination, std::uint32_t factor, std::uint32_t destinationWidth, std::uint32_t destinationHeight, std::uint32_t destinationStride) override { return false; }
  bool ConvertPointerCoordinates(std::int64_t frameIndex, std::int32_t x, std::int32_t y, double& outX, double& outY) override { return false; }
  bool ConvertPointerCoordinatesUnstabilised(std::int32_t x, std::int32_t y, double& outX, double& outY) override { return false; }
  std::uint8_t GetLensMaskState() override { return {}; }
  void SetLensMaskState(std::uint8_t on) override {}
  std::uint8_t GetLensImageAdjustState() override { return {}; }
  void SetLensImageAdjustState(std::uint8_t on) override {}
  HLXMemoryAllocator* GetMemoryAllocator() override { return nullptr; }
  std::uint32_t IsStabCompatible(StabParamMode mode) override { return {}; }
  std::uint32_t LoadStabParamMode(StabParamMode mode) override { return {}; }
  bool SetStabParamMode(StabParamMode mode) override { return false; }
  std::int32_t GetStabParamMode() override { return {}; }
  void SetStabEnabled(std::uint8_t on) override {}
  std::uint8_t GetStabEnabled() override { return {}; }
  void SetStabCorrectionParam(std::int32_t variant) override {}
  std::int32_t GetStabCorrectionParam() override { return {}; }
  std::uint32_t GetStabFrameCount(StabParamMode mode) override { return {}; }
  void SetMiniMapStep(std::uint32_t step) override {}
  std::uint32_t GetMiniMapStep() override { return {}; }
  std::uint32_t GetOptraParamSize() override { return {}; }
  bool GetOptraParam(void* buffer, std::uint32_t size) override { return false; }
  std::uint8_t IsCUDAImplementation() override { return {}; }
  // With no result to return, these leave the record exactly as the caller initialised it.
  void GetBasicCommonInfo(BasicCommonInfo& out) override {}
  void GetBasicVideoInfo(BasicVideoInfo& out) override {}
  void GetMediaExtraInfo(HLXOptraMediaExtraRecord& out) override {}
  std::uint32_t GetLensMetadataSize() override { return {}; }
  bool GetLensMetadata(void* buffer, std::uint32_t size) override { return false; }
};
#pragma GCC diagnostic pop

// The owner a CUDA object reads back from.
class FakeOwner : public StubOptra, public HLXOptraCUDAOwner {
 public:
  // Sizes start at zero and GetInputImageInfo still returns true, so a test must set them itself
  // before the owner is used.
  std::uint32_t inWidth = 0, inHeight = 0, inStride = 0;
  std::uint32_t inCode = 0, outCode = 0;
  std::uint32_t outKind = 3, width = 0, height = 0, outStride = 0, mode = 1;
  std::uint8_t fullRange = 1;
  // When set, GetOutputImageInfo still fills all five outputs and only then returns false, so only
  // a caller that checks the result notices the failure.
  bool outputInfoFails = false;
  // Owned here and lent out as a raw pointer, which is null until a test assigns a map. Replacing
  // the map or destroying the owner ends the life of any pointer handed out earlier.
  std::unique_ptr<hlx::optra::HLXCoordinateMap> mapA;

  bool GetInputImageInfo(std::uint32_t& w, std::uint32_t& h, std::uint32_t& s) override {
    w = inWidth;
    h = inHeight;
    s = inStride;
    return true;
  }
  bool GetOutputImageInfo(std::uint32_t& kind, std::uint32_t& w, std::uint32_t& h, std::uint32_t& s,
                          EStereoscopicImageType& layout) override {
    kind = outKind;
    w = width;
    h = height;
    s = outStride;
    // The cast is unchecked, so mode can also carry a number the enumeration does not name.
    layout = static_cast<EStereoscopicImageType>(mode);
    return !outputInfoFails;
  }
  std::uint32_t GetInputPixelFormat() override { return inCode; }
  std::uint32_t GetInputPixelSubFormat() override { return outCode; }
  hlx::optra::HLXCoordinateMap* GetCUDACoordinateMap() override { return mapA.get(); }
  std::uint8_t GetCUDAInputFullRange() override { return fullRange; }
};

// A full map of w x h whose entries sample a gently warped input of
// inW x inH, shifted by `shift` pixels; a few entries are invalid (gain 0,
// NaN, outside) and one has gain 0.5.
inline std::unique_ptr<hlx::optra::HLXCoordinateFullMap> MakeFullMap(std::uint32_t w, std::uint32_t h,
                                                                     std::uint32_t inW, std::uint32_t inH,
                                                                     double shift = 0.0) {
  auto map = hlx::optra::HLXCoordinateFullMap::Create(w, h);
  hlx::optra::CoordMapElement* e = map->Elements();
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      hlx::optra::CoordMapElement& m = e[std::size_t(y) * w + x];
      // The 0.5 makes the arithmetic floating point, so the ratio inW / w is not truncated. With w
      // 32 and inW 40, x = 31 in row 0 gives 0.3 + 39.375 = 39.675; a shift of 2 makes it 41.675,
      // which fmod wraps to 1.675. A shift that is not negative keeps the result from 0 up to, but
      // excluding, inW.
      m.x = std::fmod(0.3 + shift + (x + 0.5) * inW / w + 0.2 * std::sin(y * 0.7), double(inW));
      m.y = 0.6 + (y + 0.25) * (inH - 1.0) / h;
      m.weight = 1.0;
    }
  // These special entries sit at fixed indices, so the map needs w * h of at least 5 or the writes
  // run past its end. They come after the loop, which would otherwise overwrite them.
  e[1].weight = 0.0;
  e[2].x = std::nan("");
  // Set without the wrap, so it stays beyond the right edge: 41 for an input 40 wide.
  e[3].x = inW + 1.0;
  e[4].weight = 0.5;
  return map;
}

// A mini map of step 4 for a w x h output (grids as the transform builds
// them), its nodes from the same warp.
inline std::unique_ptr<hlx::optra::HLXCoordinateMiniMap> MakeMiniMap(std::uint32_t w, std::uint32_t h,
                                                                     std::uint32_t inW, std::uint32_t inH) {
  auto map = hlx::optra::HLXCoordinateMiniMap::Create(4, w, h);
  // GetData fills this in with the number of doubles, not nodes; a node takes three (x, y,
  // weight), hence the division by 3 below.
  std::uint64_t count = 0;
  double* d = map->GetData(count);
  for (std::uint64_t i = 0; i < count / 3; ++i) {
    // Positions follow the running index, not the grid row and column, and repeat after 35 nodes
    // because 7 and 5 share no factor. For an input of 40 x 24, node 3 gets x = 0.4 + 120 / 7,
    // about 17.54, y = 0.8 + 69 / 5 = 14.6 and weight 0; node 14 is the next with weight 0.
    d[3 * i] = 0.4 + double(i % 7) * inW / 7.0;
    d[3 * i + 1] = 0.8 + double(i % 5) * (inH - 1.0) / 5.0;
    d[3 * i + 2] = i % 11 == 3 ? 0.0 : 1.0;
  }
  return map;
}

// Bytes of a frame: a pattern that differs from pixel to pixel.
inline std::vector<std::uint8_t> Pattern(std::size_t bytes, unsigned seed = 1) {
  std::vector<std::uint8_t> v(bytes);
  // The term i * 37 alone would repeat every 256 bytes; i >> 7 adds one per 128 bytes, so with
  // seed 1 byte 0 is 11 and byte 256 is 13. Neighbouring seeds differ by 11 at every position,
  // which tells frames apart.
  for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<std::uint8_t>((i * 37 + seed * 11 + (i >> 7)) & 0xFF);
  return v;
}

// An image object over a buffer the test owns (no allocator), of the kind
// K (plain images, or the YCbCr kinds).
template <typename K = HLXImageObject>
struct TestImage {
  // Declared before object because its address goes into the image, and destroyed after it.
  // Resizing this vector could move the storage away from under the image.
  std::vector<std::uint8_t> bytes;
  std::unique_ptr<K> object;
  TestImage(std::uint32_t pixelFormat, std::uint64_t w, std::uint64_t h, std::uint64_t stride, std::uint64_t size,
            std::uint32_t memoryType = eMemoryType_Host, std::uint8_t fill = 0)
      : bytes(size, fill) {
    // The memory type is only passed on as a label: the storage is this host vector whichever type
    // is given. Stride and size are not checked against each other, so the caller must make them
    // agree.
    object = std::make_unique<K>(nullptr, memoryType, pixelFormat, w, h, stride, size, eStereoscopicImage_Single,
                                 bytes.data());
  }
  K* get() { return object.get(); }
};

}  // namespace hlx::optracuda::test
