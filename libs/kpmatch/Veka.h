#pragma once
// The keypoint detector and binary descriptor. The engine makes one per
// setup, hands it the "VEKA" section, asks for patchSize and weightDist,
// and then calls detect and describe once per frame.
#include <cstdint>
#include <string>
#include <vector>

#include "libs/kpmatch/KpRecords.h"
#include "libs/kpmatch/ParamDocument.h"
#include "libs/kpmatch/Pattern.h"
#include "libs/kpmatch/XMat.h"

namespace fpu {

// The pyramid level images of the last detection.
struct LevelStore {
  std::vector<zve::XMat_<uint8_t>> images8;
  std::vector<zve::XMat_<uint16_t>> images16;  // 10-bit values in the floating-point path
  bool direct8 = false;  // false: an empty 8-bit level is made from its 16-bit level on first use

  void make(int levels, bool direct);
  // The 8-bit image of level i (a header sharing its storage).
  zve::XMat_<uint8_t> level8(int i);
};

class VEKA {
 public:
  virtual ~VEKA() = default;
  // Detects into the set. False, with the set as it was, when the image
  // cannot be taken (no data, a type other than 0 and 5, float input with
  // the low-pass path, a step shorter than a row); an allocation failure
  // leaves the set empty and also gives false.
  virtual bool detect(int imageIndex, const zve::XMat& image, KeypointSet& set) = 0;
  // Describes the set's keypoints on the level images of the last detect.
  virtual void describe(int imageIndex, KeypointSet& set, zve::XMatM& descriptors) = 0;
  // Reads the section; false for values the flow cannot run.
  virtual bool read(const ParamNode& node) = 0;
  virtual int patchSize() const = 0;
  virtual LevelStore levelImages() const = 0;
  virtual int weightDist() const = 0;
};

class VEKA_Impl final : public VEKA {
 public:
  static constexpr int kMaxLevels = 20;
  // Largest edgeThreshold and patchSize the level images are built with.
  static constexpr int kMaxBorder = 1024;

  bool detect(int imageIndex, const zve::XMat& image, KeypointSet& set) override;
  void describe(int imageIndex, KeypointSet& set, zve::XMatM& descriptors) override;
  bool read(const ParamNode& node) override;
  int patchSize() const override { return patchSize_; }
  LevelStore levelImages() const override { return levelStore; }
  int weightDist() const override { return weightDist_; }

  // Descriptor length in bytes.
  int descBytes() const { return descBits / 8; }
  // The border of the low-pass pyramid: max(edgeThreshold, descriptor half
  // size) + 1, the half size widened by sqrt(2) when rotating.
  int border() const;
  // The pyramid's work area for an image: the grid area widened by
  // patchSize / 2 + 8 and clipped to the image.
  struct Area {
    int x, y, width, height;
  };
  Area workArea(const class GridIF& grid, int cols, int rows) const;
  // The region the pyramid filter covers in filter mode m for the work area
  // and a kernel radius; empty (width or height 0) when nothing is filtered.
  Area filterRegion(int mode, const Area& work, int radius, int cols, int rows) const;
  const std::vector<Offset>& chain() const { return chain_; }
  const std::vector<float>& levelScales() const { return levelScales_; }
  const zve::XMat_<float>& response(int imageIndex) const;

  // Parameters, named by their keys.
  double scaleFactor = 2.0;
  int32_t nlevels = 1;
  int32_t edgeThreshold = 15;
  int32_t firstLevel = 0;
  int32_t wtaK = 1;
  int32_t patchSize_ = 13;
  bool rotating = false;
  int32_t refining = 1;
  int32_t gammaMode = 2;
  int32_t descGausSize = 7;
  int32_t descBytesKey = 16;
  int32_t descBits = 64;
  int32_t filterMode = 7;
  int32_t detType = 0;
  int32_t descImageMode = 0;
  int32_t lpfBit = 0;
  int32_t rndMode = 0;
  float rSigma = 1.0f;
  int32_t weightDist_ = 0;
  int32_t posLimit = 0;
  std::string rndSeedMakeText = "2520318559576078924";
  std::string rndSeedSelectText = "8247538000375353181";
  uint64_t rndSeedMake = 2520318559576078924ull;
  uint64_t rndSeedSelect = 8247538000375353181ull;
  int32_t filterTypes[kMaxLevels] = {};
  float thresholds[kMaxLevels] = {};
  // Read and kept; no operation depends on them.
  int32_t nfeatures = 0;
  int32_t scoreType = 1;
  int32_t dsMode = 2;
  int32_t noExtremaSuppression = 0;
  float hSigma = 1.0f;
  int32_t shiftAbd = 0;
  int32_t shiftDet = 0;
  int32_t shiftRes = 0;
  int32_t mulSubpixel = 32;
  int32_t patchIntCalcPattern = 0;

 private:
  bool readParameters(const ParamNode& node);
  bool buildFloatPyramid(const zve::XMat& image, const GridIF& grid);
  bool buildLowPassPyramid(const zve::XMat& image);
  bool detectLevel0(int imageIndex, KeypointSet& set, const GridIF& grid);

  // Images kept from one detection to the next, so that frames of one size
  // allocate (and fault in) no new pixel memory; each is reused only while
  // nothing else shares it.
  struct Workspace {
    zve::XMatM filtered, filterTemp;
    Area filteredRegion{0, 0, -1, -1};  // the region of filtered outside which it is zero
    zve::XMatM lx, ly, hxx, hxy, hyy, eigen;
    zve::XMatM det[2];  // by image index, as the responses are kept
    zve::XMatM blurTemp;
    // Rows that only the same row's next step reads, one set per thread.
    std::vector<float> threadRows;
  };

  LevelStore levelStore;
  Workspace work_;
  std::vector<float> levelScales_;
  std::vector<zve::XMat_<float>> responseImages[2];
  std::vector<Offset> chain_;
};

}  // namespace fpu
