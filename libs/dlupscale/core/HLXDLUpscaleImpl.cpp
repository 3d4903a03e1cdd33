/*
 * Splits one 3840- or 4096-wide frame into tiles and enlarges it to twice its width and height on
 * a set of prebuilt pipelines. Initialize builds the pipelines and must succeed before Upscale
 * does any work. Upscale then checks both images, resets the post-processing parameters, reads the
 * frame's ISO from its metadata and queues one job per tile on a worker pool. Failures on the way,
 * including exceptions raised inside tiles, reach the caller as a false return.
 */
#include "libs/dlupscale/core/HLXDLUpscaleImpl.h"

#include <exception>
#include <thread>

#include "libs/mp4mux/media/HLXMemoryObject.h"

namespace {

// Set 2 of the acquisition metadata: the ISO as a 32-bit and a 16-bit item.
constexpr std::uint32_t kIsoSet = 2;
constexpr std::uint16_t kIsoTag32 = 0x811E;
constexpr std::uint16_t kIsoTag16 = 0x810B;

bool AcceptedSize(std::uint64_t width, std::uint64_t height) {
  return (width == 3840 || width == 4096) && height == 2160;
}

// The buffer holds `height` rows of `width` interleaved RGB pixels at `stride`.
bool HoldsRows(const HLXImageObject& image, std::uint64_t sampleBytes) {
  // Zero height has to be refused here, because height - 1 is unsigned and would wrap in the size
  // test below.
  if (image.GetBuffer() == nullptr || image.width == 0 || image.height == 0) return false;
  // For example, 3840 RGB48 pixels take 3840 * 3 * 2 = 23040 bytes. The last row needs just these
  // bytes, not a full stride.
  const std::uint64_t row = image.width * 3 * sampleBytes;
  if (image.stride < row) return false;
  // Frames are at most 8192 x 4320: no product below can wrap.
  return image.GetSize() >= image.stride * (image.height - 1) + row;
}

}  // namespace

bool HLXDLAcceptsImages(const HLXImageObject* source, const HLXImageObject* destination) {
  if (source == nullptr || destination == nullptr) return false;
  if (source->pixelFormat != eImagePixelFormat_RGB24 && source->pixelFormat != eImagePixelFormat_RGB48) return false;
  if (destination->pixelFormat != source->pixelFormat) return false;
  if (!AcceptedSize(source->width, source->height)) return false;
  if (destination->width != 2 * source->width || destination->height != 2 * source->height) return false;
  const std::uint64_t bytes = source->pixelFormat == eImagePixelFormat_RGB48 ? 2 : 1;
  return HoldsRows(*source, bytes) && HoldsRows(*destination, bytes);
}

HLXDLUpscale_impl::HLXDLUpscale_impl(std::int32_t device, std::span<const unsigned char> model)
    : device(device), model(model) {}

HLXDLUpscale_impl::~HLXDLUpscale_impl() = default;

void HLXDLUpscale_impl::BuildPipelines() {
  HLX_CUDA_CHECK(HLXActiveCudaRuntime().selectDevice(device));
  std::vector<std::shared_ptr<HLXDLPatchProcess>> built;
  for (int i = 0; i < kHLXPipelines; ++i) built.push_back(HLXDLPatchProcess::Create(device, model));
  // Replaced only after every Create has succeeded, so an exception leaves the previous set in
  // place.
  pipelines = std::move(built);
}

// Device selection is per thread in CUDA, so building on a short-lived thread leaves the caller's
// current device alone.
bool HLXDLUpscale_impl::Initialize(const BasicCommonInfo&, const BasicVideoInfo&) {
  bool ok = false;
  try {
    std::thread worker([&] {
      // An exception leaving a thread's function would end the process, so it is turned into a
      // flag here.
      try {
        BuildPipelines();
        ok = true;
      } catch (...) {
        ok = false;
      }
    });
    // The join also makes the worker's write to ok visible before it is read.
    worker.join();
  } catch (...) {
    return false;  // the thread could not be started or joined
  }
  return ok;
}

float HLXDLUpscale_impl::ReadIso(const HLXMemoryObject* metadata) {
  if (metadata == nullptr || metadata->GetBuffer() == nullptr) return 0.0f;
  if (!parser) parser = std::make_unique<QAM::TovinAcquisitionMetadataParserImpl>();
  const auto* data = static_cast<const std::uint8_t*>(metadata->GetBuffer());
  if (parser->Parse(1, data, metadata->GetSize()) != QAM::kQAMParsed) return 0.0f;
  std::uint32_t u = 0;
  std::uint16_t s = 0;
  try {
    QAM::QAMVAR v;
    if (parser->GetValue(kIsoSet, kIsoTag32, v)) u = v.GetUInt32();
    QAM::QAMVAR w;
    if (parser->GetValue(kIsoSet, kIsoTag16, w)) s = w.GetUInt16();
  } catch (const std::exception& e) {
    HLX_DL_RAISE(e.what());
  }
  // The 32-bit item wins unless it is absent or zero: 800 and 400 give 800, 0 and 400 give 400,
  // and neither gives 0.
  return u != 0 ? static_cast<float>(u) : static_cast<float>(s);
}

bool HLXDLUpscale_impl::Upscale(const HLXImageObject* source, const HLXMemoryObject* metadata,
                                HLXImageObject* destination) {
  try {
    if (pipelines.size() != kHLXPipelines) return false;
    if (!HLXDLAcceptsImages(source, destination)) return false;
    postParams = HLXDLUpscalePostParams();
    // Set before the pool exists, so no tile of this call runs while they change.
    for (auto& p : pipelines) p->post->params = postParams;
    const float iso = ReadIso(metadata);

    const std::vector<HLXDLTile> tiles =
        HLXDLPlanTiles(static_cast<int>(source->width), static_cast<int>(source->height));
    std::vector<std::future<void>> done;
    done.reserve(tiles.size());
    bool ok = true;
    {
      HLXDLThread pool(kHLXWorkers);
      for (const HLXDLTile& tile : tiles) {
        HLXDLPatchProcess* pipeline = pipelines[std::size_t(tile.number) % pipelines.size()].get();
        done.push_back(pool.Queue([=] { pipeline->ProcessTile(tile, *source, iso, *destination); }));
      }
      // Every future is waited on even after a failure; one bad tile makes the call return false,
      // though other tiles may already have written to the destination.
      for (auto& d : done) {
        try {
          d.get();
        } catch (...) {
          ok = false;
        }
      }
    }  // the pool finishes what is queued and joins
    return ok;
  } catch (...) {
    return false;
  }
}
