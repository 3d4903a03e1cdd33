// The movie view's player seam over the process-wide playback service.
#include "app/playback/CMovieViewPlayerAdapter.h"

#include <algorithm>

#include "app/playback/VRPlayer.h"

namespace {

// Passes the view's calls on to a player it does not own, converting argument types and results
// where the two interfaces differ. The player must outlive the adapter.
class ProgramPlayer final : public VRMovieViewPlayer {
 public:
  explicit ProgramPlayer(hlx::playback::VRPlayer& player) : player_(player) {}

  void RepaintVideo() override { player_.RepaintVideo(); }
  bool GetPositions(std::int64_t& current, std::int64_t& stop) override {
    // The player answers with a signed status; a negative value means failure.
    return player_.GetPositions(current, stop) >= 0;
  }
  void SeekMovie(std::int64_t frame) override { player_.SeekMovie(frame); }
  bool setDivisionMode(std::uint32_t division) override { return player_.setDivisionMode(division); }
  void SetDecodeLevelFilter(std::uint32_t level, std::uint32_t division) override {
    player_.SetDecodeLevelFilter(static_cast<std::int32_t>(level), division);
  }
  bool GetOptralImageSize(std::uint32_t& width, std::uint32_t& height) override {
    return player_.GetOptralImageSize(width, height);
  }
  bool ConvertPointerCoordinates(std::int64_t& frame, double x, double y, double& sourceX,
                                 double& sourceY) override {
    // The transform takes whole pixels of its output picture.
    const auto whole = [](double v) { return static_cast<std::uint32_t>(std::max(0.0, v)); };
    // Fractions are cut off, so 12.9 becomes 12. Negative values become 0 first, because
    // converting a negative double to an unsigned integer is undefined; a NaN ends up as 0 as
    // well.
    return player_.ConvertPointerCoordinates(frame, whole(x), whole(y), sourceX, sourceY);
  }
  bool TransformPoint(std::int32_t x, std::int32_t y, std::int32_t& captureX, std::int32_t& captureY) override {
    return player_.TransformPoint(x, y, captureX, captureY);
  }
  void SetWBPointFilter(std::int64_t frame, std::int32_t x, std::int32_t y) override {
    player_.SetWBPointFilter(frame, x, y);
  }
  hlx::dshow::IMediaEventEx* MediaEvents() override {
    // The graph is asked for anew on each call, so the answer follows a change of graph and is
    // null while there is none.
    hlx::playback::VRDirectShowGraph* graph = player_.CurrentGraph();
    return graph ? graph->Events() : nullptr;
  }

 private:
  hlx::playback::VRPlayer& player_;
};

}  // namespace

std::unique_ptr<VRMovieViewPlayer> MakeMovieViewPlayerOver(hlx::playback::VRPlayer& player) {
  return std::make_unique<ProgramPlayer>(player);
}

// Destroying the returned adapter leaves the process-wide player running, as only a reference to
// it is held.
std::unique_ptr<VRMovieViewPlayer> MakeProgramMovieViewPlayer() {
  return MakeMovieViewPlayerOver(hlx::playback::VRPlayer::GetInstance());
}
