/*
 * Splits a frame into overlapping tiles and writes their refined pixels as blocks that meet
 * without overlapping, which lets two pipelines fill one destination at the same time. ProcessTile
 * takes a tile through copy in, pre stage, network, post stage and copy out, in buffers that the
 * next tile reuses. HLXDLThread is a general task queue that knows nothing of tiles; callers wait
 * on the futures it returns.
 */
#include "libs/dlupscale/core/HLXDLPatchProcess.h"

#include <algorithm>
#include <cstring>

#include "libs/mp4mux/media/HLXMemoryObject.h"

std::vector<HLXDLTile> HLXDLPlanTiles(int sourceWidth, int sourceHeight) {
  std::vector<HLXDLTile> tiles;
  int number = 0;
  // The test looks at where the tile's useful area starts, not its origin. A 3840 x 2160 source
  // gets columns at -10, 810, 1630, 2450 and 3270 and rows at -10, 710 and 1430: 15 tiles.
  for (int y = -kHLXTileMargin; y + kHLXTileMargin < sourceHeight; y += kHLXTileStepY)
    for (int x = -kHLXTileMargin; x + kHLXTileMargin < sourceWidth; x += kHLXTileStepX)
      tiles.push_back({number++, x, y});
  return tiles;
}

// Neighbouring blocks share an edge: a tile at x ends at 2x + 1660, and the next one, 820 further
// on, starts there. For a 7680 wide destination the tile at -10 writes columns 0 to 1640, and the
// one at 3270 writes 6560 to 7680, cut from 8200.
HLXDLBlock HLXDLOutputBlock(const HLXDLTile& tile, int destinationWidth, int destinationHeight) {
  HLXDLBlock b;
  b.x0 = std::max(0, 2 * tile.x + kHLXOutputMargin);
  b.y0 = std::max(0, 2 * tile.y + kHLXOutputMargin);
  b.x1 = std::min(destinationWidth, 2 * tile.x + kHLXModelWidth - kHLXOutputMargin);
  b.y1 = std::min(destinationHeight, 2 * tile.y + kHLXModelHeight - kHLXOutputMargin);
  return b;
}

std::shared_ptr<HLXDLPatchProcess> HLXDLPatchProcess::Create(std::int32_t device,
                                                             std::span<const unsigned char> model) {
  // The device number is stored but not selected here, so the stages' CUDA memory comes from
  // whichever device the calling thread has current.
  auto p = std::make_shared<HLXDLPatchProcess>();
  p->device = device;
  p->patch = MakeDLImageArray<std::uint16_t>(3, kHLXTileWidth, kHLXTileHeight);
  p->pre = std::make_unique<HLXDLPreProcessCUDA>();
  p->pre->Initialize(kHLXTileWidth, kHLXTileHeight, kHLXModelWidth, kHLXModelHeight);
  p->core = std::make_unique<HLXDLMLCore>(device, model);
  p->core->Initialize(kHLXModelWidth, kHLXModelHeight);
  p->post = std::make_unique<HLXDLPostProcessCUDA>();
  p->post->Initialize(kHLXModelWidth, kHLXModelHeight);
  return p;
}

namespace {

template <typename Sample>
void CopyIn(const HLXDLTile& tile, const HLXImageObject& source, std::uint16_t* planes) {
  const int w = static_cast<int>(source.width), h = static_cast<int>(source.height);
  const auto* base = static_cast<const std::uint8_t*>(source.GetBuffer());
  const std::size_t plane = std::size_t(kHLXTileWidth) * kHLXTileHeight;
  // The columns of a tile row are the same for every row: reflect them once.
  int columns[kHLXTileWidth];
  // Times 3 because the entries index samples, not pixels. At tile.x = -10 column 0 reads pixel
  // 10; at tile.x = 3270 in a 3840 wide source column 839 would be pixel 4109 and reads 3569.
  for (int c = 0; c < kHLXTileWidth; ++c) columns[c] = HLXDLReflect(tile.x + c, w) * 3;
  for (int r = 0; r < kHLXTileHeight; ++r) {
    const int sy = HLXDLReflect(tile.y + r, h);
    // The stride counts bytes, so the offset is added before the cast to Sample.
    const auto* row = reinterpret_cast<const Sample*>(base + std::size_t(sy) * source.stride);
    std::uint16_t* p0 = planes + std::size_t(r) * kHLXTileWidth;
    std::uint16_t* p1 = p0 + plane;
    std::uint16_t* p2 = p1 + plane;
    for (int c = 0; c < kHLXTileWidth; ++c) {
      const Sample* px = row + columns[c];
      p0[c] = px[0];
      p1[c] = px[1];
      p2[c] = px[2];
    }
  }
}

template <typename Sample>
void CopyOut(const HLXDLTile& tile, const std::uint16_t* planes, HLXImageObject& destination) {
  const HLXDLBlock b =
      HLXDLOutputBlock(tile, static_cast<int>(destination.width), static_cast<int>(destination.height));
  auto* base = static_cast<std::uint8_t*>(destination.GetBuffer());
  const std::size_t plane = std::size_t(kHLXModelWidth) * kHLXModelHeight;
  for (int dy = b.y0; dy < b.y1; ++dy) {
    // Turns a destination row into a row of the tile: with tile.y = -10, destination row 0 reads
    // tile row 20, just past the margin.
    const int r = dy - 2 * tile.y;
    auto* row = reinterpret_cast<Sample*>(base + std::size_t(dy) * destination.stride);
    const std::uint16_t* p0 = planes + std::size_t(r) * kHLXModelWidth;
    const std::uint16_t* p1 = p0 + plane;
    const std::uint16_t* p2 = p1 + plane;
    for (int dx = b.x0; dx < b.x1; ++dx) {
      const int c = dx - 2 * tile.x;
      Sample* px = row + std::size_t(dx) * 3;
      // At 8 bits the post stage has clamped to 255: the low byte is the value.
      px[0] = static_cast<Sample>(p0[c]);
      px[1] = static_cast<Sample>(p1[c]);
      px[2] = static_cast<Sample>(p2[c]);
    }
  }
}

}  // namespace

void HLXDLPatchProcess::ProcessTile(const HLXDLTile& tile, const HLXImageObject& source, float iso,
                                    HLXImageObject& destination) {
  std::lock_guard<std::mutex> hold(lock);
  // The chosen device serves every thread that calls CUDA, not only the one
  // that created the upscaler.
  HLX_CUDA_CHECK(HLXActiveCudaRuntime().selectDevice(device));
  // Noted before the work starts, so a tile that fails later is listed too.
  tilesRun.push_back(tile.number);
  const bool sixteen = source.pixelFormat == eImagePixelFormat_RGB48;
  const int bitDepth = sixteen ? 16 : 8;
  // Any matrix other than BT.709 is processed as BT.2020.
  const bool bt2020 = source.colorMatrix != eColorMatrix_BT709;
  const bool fullRange = source.fullRange != 0;
  if (sixteen)
    CopyIn<std::uint16_t>(tile, source, patch->GetData());
  else
    CopyIn<std::uint8_t>(tile, source, patch->GetData());
  pre->Process(patch, bitDepth, bt2020, fullRange);
  core->Evaluate(pre->GetModelInput(), iso);
  // Luma and chroma are still the pre stage's own buffers, so no other tile may enter that stage
  // before this call is done; the lock ensures it.
  post->Process(pre->GetLuma(), pre->GetChroma(), core->GetOutput(), bitDepth, bt2020, fullRange);
  const std::uint16_t* out = post->GetOutput()->GetData();
  if (sixteen)
    CopyOut<std::uint16_t>(tile, out, destination);
  else
    CopyOut<std::uint8_t>(tile, out, destination);
}

HLXDLThread::HLXDLThread(int workers_) : workerCount(workers_) {
  // The destructor does not run for a constructor that throws, and destroying a joinable thread
  // ends the program. Threads already started are therefore stopped and joined before the
  // exception goes on.
  try {
    for (int i = 0; i < workerCount; ++i) workers.emplace_back([this] { Work(); });
  } catch (...) {
    {
      std::lock_guard<std::mutex> hold(lock);
      stop = true;
    }
    wake.notify_all();
    for (auto& t : workers) t.join();
    throw;
  }
}

HLXDLThread::~HLXDLThread() {
  {
    std::lock_guard<std::mutex> hold(lock);
    // Set under the lock so that a worker between testing the condition and going to sleep cannot
    // miss the wake-up.
    stop = true;
  }
  wake.notify_all();
  for (auto& t : workers) t.join();
}

std::future<void> HLXDLThread::Queue(std::function<void()> task) {
  // The packaged task stores an exception in the future, so a failing tile does not end the worker
  // and the error appears when the caller calls get().
  std::packaged_task<void()> job(std::move(task));
  std::future<void> done = job.get_future();
  {
    std::lock_guard<std::mutex> hold(lock);
    queue.push_back(std::move(job));
  }
  wake.notify_one();
  return done;
}

void HLXDLThread::Work() {
  for (;;) {
    std::packaged_task<void()> job;
    {
      std::unique_lock<std::mutex> hold(lock);
      // Leave only when stopped and nothing is left: queued tiles always run.
      wake.wait(hold, [&] { return stop || !queue.empty(); });
      if (queue.empty()) return;
      job = std::move(queue.front());
      queue.pop_front();
    }
    // Run without the lock, so the other worker can take a task meanwhile.
    job();
  }
}
