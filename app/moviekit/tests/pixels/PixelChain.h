#pragma once
// Helpers of the pixel, transform and upscale task tests: a unit that
// states a size and a frame duration, a sink that keeps what it is handed
// (bytes and the attached image object's fields), video records of a given
// colour, and frames for a task's input pool.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"
#include "app/moviekit/tests/support/UnitSupport.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"

namespace pixeltest {

inline bool WaitUntil(const std::function<bool()>& done, int milliseconds = 30000) {
  return moviekittest::WaitWithin(done, milliseconds);
}

using moviekittest::StatedUpstream;

struct Delivered {
  std::int64_t frameIndex = 0;
  std::int64_t start = -1;
  std::int32_t outputFormat = 0;
  std::int32_t width = 0, height = 0;
  std::int32_t size = 0;
  std::vector<std::uint8_t> bytes;
  bool hasImage = false;
  std::uint32_t pixelFormat = 0;
  std::uint64_t imageWidth = 0, imageHeight = 0, stride = 0, imageSize = 0;
  std::uint32_t layout = 0;
  std::int32_t gamut = 0, gamma = 0, matrix = 0;
  std::uint8_t fullRange = 0;
  bool imageOverBlock = false;
};

// Keeps copies of what it receives; its pool's blocks are `blockSize` bytes.
class RecordingSink : public FBCMovieKitMovieBaseUnit {
 public:
  RecordingSink(std::int32_t blockSize, std::int32_t blocks, bool keepBytes = true)
      : m_pool(FBCMovieKitMemAllocator::Create(blockSize, blocks)), m_keepBytes(keepBytes) {}
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override {
    CUSharedPtr<FBCMovieKitMediaSample> sample = FBCMovieKitMediaSample::Create(m_pool);
    if (sample && presetSize >= 0) sample->SetSize(presetSize);
    return sample;
  }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> object) override {
    CUSharedPtr<FBCMovieKitMediaSample> sample = object.DynamicCast<FBCMovieKitMediaSample>();
    if (!sample) return ResultFailed;
    Delivered d;
    d.frameIndex = sample->frameIndex;
    if (sample->GetStartTime()) d.start = sample->GetStartTime()->GetValue();
    d.outputFormat = sample->outputFormat;
    d.width = sample->width;
    d.height = sample->height;
    d.size = sample->GetSize();
    const auto* data = static_cast<const std::uint8_t*>(sample->GetData());
    if (m_keepBytes) d.bytes.assign(data, data + sample->GetSize());
    if (const FBCImageObject* image = sample->GetImageObject()) {
      d.hasImage = true;
      d.pixelFormat = image->pixelFormat;
      d.imageWidth = image->width;
      d.imageHeight = image->height;
      d.stride = image->stride;
      d.imageSize = image->GetSize();
      d.layout = image->layout;
      d.gamut = static_cast<std::int32_t>(image->reserved[0]);
      d.gamma = static_cast<std::int32_t>(image->reserved[1]);
      d.matrix = static_cast<std::int32_t>(image->colorMatrix);
      d.fullRange = image->fullRange;
      d.imageOverBlock = image->GetBuffer() == sample->GetData();
    }
    std::lock_guard<std::mutex> hold(m_mutex);
    m_delivered.push_back(std::move(d));
    return ResultSuccess;
  }
  std::vector<Delivered> All() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_delivered;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_delivered.size();
  }
  std::int32_t presetSize = -1;  // a data size each lent sample starts with

 private:
  CUSharedPtr<FBCMovieKitMemAllocator> m_pool;
  bool m_keepBytes;
  std::mutex m_mutex;
  std::vector<Delivered> m_delivered;
};

// A video record of the given colour: primaries 0 unknown, 1 BT.709, 2
// BT.2020, 3 the Kinora gamut; transfer 0 unknown, 1 BT.709, 2 PQ, 3 to 5
// the log curves, 6 HLG; format class 1 (8-bit 4:2:0), 2 (10-bit 4:2:2), 0.
inline BasicVideoInfo VideoRecord(int primaries, int transfer, int formatClass, std::uint32_t width,
                                  std::uint32_t height, bool fullRange = false) {
  BasicVideoInfo v;
  v.width = width;
  v.height = height;
  v.fullRange = fullRange ? 1 : 0;
  v.hasColourDescription = 1;
  v.colourPrimaries = primaries == 1 ? 1 : primaries == 2 ? 9 : 2;
  if (primaries == 3) {
    v.hasGamutTag = 1;
    v.gamutTagCode = static_cast<std::int16_t>(0x8002);
  }
  switch (transfer) {
    case 1: v.transferCharacteristics = 1; break;
    case 2: v.transferCharacteristics = 16; break;
    case 6: v.transferCharacteristics = 18; break;
    case 3: case 4: case 5:
      v.hasGammaTag = 1;
      v.gammaTagCode = transfer == 3 ? 24 : transfer == 4 ? 25 : 36;
      break;
    default: v.transferCharacteristics = 2; break;
  }
  if (formatClass == 1) v.chromaFormat = 1, v.bitDepthLumaMinus8 = 0;
  if (formatClass == 2) v.chromaFormat = 2, v.bitDepthLumaMinus8 = 2;
  return v;
}

// A frame of `bytes` in a sample of `pool`-lending unit, described as given.
inline CUSharedPtr<FBCMovieKitMediaSample> Frame(FBCMovieKitMovieBaseUnit& unit, const std::vector<std::uint8_t>& bytes,
                                                 std::int32_t kind, std::int32_t width, std::int32_t height,
                                                 std::int64_t index) {
  CUSharedPtr<FBCMovieKitMediaSample> sample = unit.GetInputSample();
  if (!sample || static_cast<std::int32_t>(bytes.size()) > sample->GetCapacity()) return {};
  if (!bytes.empty()) std::memcpy(sample->GetData(), bytes.data(), bytes.size());
  sample->SetSize(static_cast<std::int32_t>(bytes.size()));
  sample->outputFormat = kind;
  sample->width = width;
  sample->height = height;
  sample->frameIndex = index;
  sample->SetTimeStamps(FBCMovieKitTimeStamp::Create(index * 1001, 30000),
                        FBCMovieKitTimeStamp::Create((index + 1) * 1001, 30000));
  return sample;
}

}  // namespace pixeltest
