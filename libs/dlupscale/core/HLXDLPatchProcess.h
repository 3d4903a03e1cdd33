#pragma once
// The tile pipeline: a frame cut into overlapping 840 x 740 tiles, each
// enlarged, refined by the network and written back as a 1640 x 1440 block
// of the doubled frame, on two pipelines driven by two worker threads.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "libs/dlupscale/core/HLXDLMLCore.h"
#include "libs/dlupscale/core/HLXDLStages.h"

class HLXImageObject;

// Tile geometry (source pixels unless said otherwise).
inline constexpr int kHLXTileWidth = 840;
inline constexpr int kHLXTileHeight = 740;
inline constexpr int kHLXModelWidth = 1680;
inline constexpr int kHLXModelHeight = 1480;
inline constexpr int kHLXTileMargin = 10;        // kept out of the output on every side
inline constexpr int kHLXOutputMargin = 20;      // the same in output pixels
inline constexpr int kHLXTileStepX = 820;
inline constexpr int kHLXTileStepY = 720;
inline constexpr int kHLXPipelines = 2;
inline constexpr int kHLXWorkers = 2;

struct HLXDLTile {
  int number;
  int x, y;  // source origin, from (-10, -10)
};

// The tiles of a source, rows outside and columns inside.
std::vector<HLXDLTile> HLXDLPlanTiles(int sourceWidth, int sourceHeight);

// The destination rectangle a tile writes: [x0, x1) x [y0, y1), cut to the
// destination.
struct HLXDLBlock {
  int x0, y0, x1, y1;
};
HLXDLBlock HLXDLOutputBlock(const HLXDLTile& tile, int destinationWidth, int destinationHeight);

// Mirror an index into [0, n) without repeating the edge (n >= 2, |i| < 2n - 1).
inline int HLXDLReflect(int i, int n) {
  if (i < 0) return -i;
  if (i >= n) return 2 * n - 2 - i;
  return i;
}

class HLXDLPatchProcess {
 public:
  DLImageArrayPtr<std::uint16_t> patch;
  std::unique_ptr<HLXDLPreProcessCUDA> pre;
  std::unique_ptr<HLXDLMLCore> core;
  std::unique_ptr<HLXDLPostProcessCUDA> post;
  std::mutex lock;  // held for the whole of one tile
  std::int32_t device = 0;
  std::vector<int> tilesRun;  // tile numbers this pipeline processed, in order

  // Builds the stages and loads the model (the caller's thread).
  static std::shared_ptr<HLXDLPatchProcess> Create(std::int32_t device, std::span<const unsigned char> model);

  // One tile of `source` into `destination`.
  void ProcessTile(const HLXDLTile& tile, const HLXImageObject& source, float iso, HLXImageObject& destination);
};

// A small first-in first-out task pool.
class HLXDLThread {
 public:
  explicit HLXDLThread(int workers);
  ~HLXDLThread();  // finishes what is queued, then joins
  std::future<void> Queue(std::function<void()> task);

 private:
  void Work();
  int workerCount;
  std::vector<std::thread> workers;
  std::deque<std::packaged_task<void()>> queue;
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
};
