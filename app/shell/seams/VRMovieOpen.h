#pragma once
// What the application controller hands to the playback side when a movie
// is opened for preview, and the playback side as the controller reaches
// it. The player's adapter turns the request into its load request.
#include <array>
#include <cstdint>
#include <string>

#include "app/clips/MediaFileInfo.h"
#include "app/moviekit/KrxSdkFunc.h"

class VideoAgent;

// The optical-transform values of a movie, from the settings and the view.
struct VRMovieOptraValues {
  std::int32_t outputType = 3;
  std::int32_t imageType = 0;
  std::int32_t pan = 0;
  std::int32_t tilt = 0;
  std::int32_t roll = 0;
  std::array<double, 8> lensAdjustment{};  // four x, y pairs
  bool parallaxCorrection = true;
  bool lensMask = true;
  bool lensMask3DSBS = false;
  bool blurState = false;
  std::int32_t blurMode = 1;
  std::int32_t blurMode2 = 2;
  bool horizontalTilt = false;
  bool horizontalRoll = false;
  bool lens2D = false;
  bool useGPU = false;
  std::int32_t scale = 1;  // input size divisor: 1, 2 or 4
};

// The raw development values of a raw movie.
struct VRMovieRawValues {
  std::int32_t whiteBalanceKind = 0;
  std::int64_t clickFrame = -1;  // -1: no click white balance
  std::int32_t whiteBalanceX = 0;
  std::int32_t whiteBalanceY = 0;
  std::int32_t kelvin = 0;
  float brightness = 0.0F;
  double whiteBalanceShift = 0.0;  // in steps of 0.5
  std::int32_t gamma = 0;
  std::int32_t colorSpace = 0;
  std::int32_t developmentMode = 1;  // 2 quick development
  bool customISO = false;
  std::int32_t isoSpeed = 0;
  std::int32_t sharpnessStrength = 0;
  std::int32_t sharpnessFineness = 0;
  std::int32_t sharpnessThreshold = 0;
  std::int32_t noiseReduction = 0;
  bool chromaticAberration = false;
  bool ambientLight = false;
  std::array<std::uint8_t, 16> clickResult{};
};

// The processor choice handed with the request.
struct VRMovieProcessorValues {
  std::int32_t mode = 1;
  std::uint32_t deviceMask = 0;
  bool rawGPU = false;
  bool transformGPU = false;
  bool upscaleGPU = false;
  std::int32_t device = -1;
};

struct VRMovieLoadRequest {
  std::u16string path;
  MediaFileInfo record;
  bool raw = false;
  VRMovieRawValues rawValues;  // raw movies only
  VRMovieOptraValues optra;
  std::int32_t lutState = 0;
  std::int32_t resizeMode = 0;
  std::int32_t zoomMode = 0;
  bool calibrate = false;
  VRMovieProcessorValues processor;
  KrxSdkFunc sdk;
  std::int32_t startPosition = 0;
};

// The player and its graph loader.
class VRMoviePlayback {
 public:
  virtual ~VRMoviePlayback() = default;
  virtual void SetVideoAgent(VideoAgent* agent) = 0;
  // Releases the movie graph the player still holds (its movie object, the
  // end of rendering, the graph itself) and resets its positions; nothing
  // without one.
  virtual void TearDownGraph() = 0;
  // Appends the request under the loader's lock, marking the loader busy;
  // true when the queue was empty before.
  virtual bool PushLoadRequest(const VRMovieLoadRequest& request) = 0;
  // Signals the loader's wake-up event.
  virtual void WakeLoader() = 0;
};
