#pragma once
// The state and logic every transform object carries for one clip or still:
// what the information manager knows of the source, the lens parameters (as
// loaded, and as made effective by the current settings), the settings, the
// worker pool, the coordinate maps with their map creator, and a running
// automatic calibration. Remap workers ask it for every output pixel.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/foundation/HLXQueueThread.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "libs/optra/core/AutoCalibration.h"
#include "libs/optra/core/HLXCompactMap.h"
#include "libs/optra/core/HLXRemapWorkers.h"
#include "libs/optra/models/DefaultLensParams.h"
#include "libs/optra/models/HLXCoordinateMap.h"
#include "libs/optra/models/HLXOptraCoordTransformer.h"
#include "libs/optra/models/HLXOptraMapCreator.h"

namespace hlx::optra {

// What the core learns of a media file.
struct HLXOptraClipFacts {
  bool analysed = false;  // the manager read the file and found it supported
  BasicCommonInfo common;
  BasicVideoInfo video;
  // A still's size when known: [0] non-zero, [2] width, [3] height.
  std::uint32_t analysis[4] = {0, 0, 0, 0};
  bool canStabilise[2] = {false, false};  // stabilisation kinds 1 and 2
  bool hasLensPosition = false;
  std::uint16_t lensPosition[2] = {0, 0};
};

// Where the facts and the clip's lens metadata come from: the information
// manager and the metadata library (tests give their own).
class HLXOptraClipSource {
 public:
  virtual ~HLXOptraClipSource() = default;
  virtual void Analyse(const std::u16string& mediaPath, HLXOptraClipFacts& facts) = 0;
  // The clip's stereo lens parameters into `record`; false when it has none.
  virtual bool LoadLensMetadata(const std::u16string& mediaPath, bool check, OPTRA_T& record) = 0;
  // The angle-of-view computation for the image-size defaults.
  virtual AOVSizeFunction AOVSize() = 0;
};

// The information manager library and the metadata library front end.
HLXOptraClipSource& DefaultOptraClipSource();

// Where the lens parameters came from.
enum EOptraParamSource : std::uint32_t {
  kParamSourceNone = 0,
  kParamSourceLensMetadata = 1,
  kParamSourceDefaults = 2,
  kParamSourceFile = 3,
};

// The manual horizontal correction in tenths of a degree.
struct HLXParamMHCr {
  std::int32_t lambda = 0;
  std::int32_t psi = 0;
  std::int32_t roll = 0;
};

// Lens image adjust values: pair 0 left eye (x0, y0), pair 1 right eye
// (x0, y0), pair 2 left eye (lambda, psi), pair 3 right eye (lambda, psi).
struct HLXLensImageAdjust {
  double pairs[4][2] = {};
};

class HLXOptraCore : public HLXRemapPointSource {
 public:
  // Opens the clip through the source (the information manager when none)
  // and loads the lens parameters. Throws std::system_error when the worker
  // pool's threads cannot be started.
  HLXOptraCore(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint32_t workers,
               std::uint32_t activeWorkers, bool cuda, bool metadataFlag, HLXOptraClipSource* source = nullptr);
  ~HLXOptraCore() override;
  HLXOptraCore(const HLXOptraCore&) = delete;
  HLXOptraCore& operator=(const HLXOptraCore&) = delete;

  virtual const char16_t* GetMediaPath() const;
  // Runs the automatic calibration on one 8-bit RGB frame (stride 0 means
  // 3 x width) and waits for it. True when it ended, the adjust values and
  // the result then holding its answer; false when it could not be started
  // or was cancelled (result code -1994).
  virtual bool CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height,
                                std::uint32_t stride, std::uint8_t flag, HLXLensImageAdjust& adjust,
                                CalibResult& result);
  // 0 when a running calibration was told to stop, 2 when none runs.
  virtual std::int32_t CancelCalibParam();
  virtual void SetAutoHorizontalCorrectionTiltFlag(bool on);
  virtual bool GetAutoHorizontalCorrectionTiltFlag() const;
  virtual void SetAutoHorizontalCorrectionRollFlag(bool on);
  virtual bool GetAutoHorizontalCorrectionRollFlag() const;
  // False, changing nothing, when a value lies outside -200 to 200.
  virtual bool SetParamMHCr(const HLXParamMHCr& values);
  virtual void GetParamMHCr(HLXParamMHCr& values) const;
  // TransformPoint with pixel centres moved to pixel edges (x - 0.5, y - 0.5).
  virtual bool TransformPointMinusHalf(const double* stabilisation, std::int64_t frameIndex, std::uint32_t column,
                                       std::uint32_t row, double& x, double& y) const;
  virtual bool TransformPointUnstabilised(std::uint32_t column, std::uint32_t row, double& x, double& y) const;
  // 1 for lens ID 1 or 2, 0 for lens ID 3; false for any other lens.
  virtual bool GetLensKindFlag(std::uint32_t& value) const;

  bool LoadParams(const char16_t* mediaPath, const char16_t* paramFilePath, bool metadataFlag);
  // The plausibility ranges of the eye positions and angles.
  static bool ValidateParams(const OPTRA_T& params);
  // Makes the settings effective when they changed since the last time.
  void PrepareEffectiveParams(bool lensMask, bool stabilisation);
  // Applies the settings and rebuilds the maps; false for an input format the
  // remap workers do not handle (or when the maps cannot be had).
  bool BuildMaps(std::uint32_t inputPixelFormat, bool lensMask, bool stabilisation);
  // Source point and weight of output pixel (column, row); a stabilisation
  // triple (lambda, psi, roll) with a frame index other than -1 transforms
  // directly.
  bool TransformPoint(const double* stabilisation, std::int64_t frameIndex, double& x, double& y, double& weight,
                      std::uint32_t column, std::uint32_t row) const;

  // The remap workers' lookups (no stabilisation, frame -1).
  bool RemapLookup(double& x, double& y, double& weight, std::uint32_t column, std::uint32_t row) const override;
  const CoordMapElement* RemapMapRow(std::uint32_t row, std::uint32_t width) const override;
  const HLXCompactMap* RemapCompactMap(std::uint32_t row, std::uint32_t width) const override;
  // The source pixels the 24-bit RGB remap reads through the compact form
  // of the base map, found once for each build of the maps; null where
  // there is no such form (another input format, the CUDA path, no maps) or
  // memory runs out. Frames of another size than the maps were built for,
  // and stabilised frames, read elsewhere: the caller rules those out.
  std::shared_ptr<const HLXSourceReads> BaseSourceReads();

  // Settings (each marks the parameters dirty when it changes something).
  void SetOutputKind(std::uint32_t kind, std::uint32_t mode);
  void SetInputSize(std::uint32_t width, std::uint32_t height);
  void SetOutputSize(std::uint32_t width, std::uint32_t height);
  void SetLensImageAdjust(const HLXLensImageAdjust& adjust);
  void SetLensImageAdjustEnabled(bool enabled);
  void SetMapsEnabled(bool enabled) { mapsEnabled = enabled; }
  bool GetMapsEnabled() const { return mapsEnabled; }
  void SetMiniMapStep(std::uint32_t step);
  void SetPerFrameMapReady(bool ready) { perFrameMapReady = ready; }

  bool IsValid() const { return valid; }
  bool IsCUDA() const { return cuda; }
  std::uint32_t GetFileKind() const { return fileKind; }
  std::uint32_t GetParamSource() const { return paramSource; }
  std::uint32_t GetDefaultsUsed() const { return defaultsUsed; }
  std::uint32_t GetLensId() const { return common.lensId; }
  const BasicCommonInfo& GetCommonInfo() const { return common; }
  const BasicVideoInfo& GetVideoInfo() const { return video; }
  bool CanStabilize(int kind) const { return kind == 1 || kind == 2 ? canStabilise[kind - 1] : false; }
  const OPTRA_T& GetLoadedParams() const { return loaded; }
  const OPTRA_T& GetEffectiveParams() const { return effective; }
  bool IsDirty() const { return dirty; }
  // The full map; none where the compact form serves the remap alone (the
  // 24-bit RGB remap on the processor), the lookups then evaluating the
  // element it would hold.
  HLXCoordinateFullMap* GetMapA() const { return mapA.get(); }
  HLXCoordinateMap* GetMapB() const { return mapB.get(); }
  HLXOptraMapCreator* GetMapCreator() const { return creator.get(); }
  HLXQueueThread& GetWorkerPool() { return *pool; }

 protected:
  void ApplyLensIdDefaults(OPTRA_T& params) const;
  // The element the full map holds, or would hold, for output pixel
  // (column, row), evaluated alone.
  CoordMapElement BaseElement(std::uint32_t column, std::uint32_t row) const;
  // A lookup in the full map, or as the full map would answer it: false,
  // leaving `e`, for a pixel outside the output; else the element and
  // whether its weight is greater than 0.
  bool LookupBase(std::uint32_t column, std::uint32_t row, CoordMapElement& e) const;
  // Whether the row lookups of the remap come from the full map's content
  // (rather than the per-frame map, or no map).
  bool BaseMapAnswers() const;

  bool valid = false;
  std::u16string mediaPath;
  std::u16string paramFilePath;
  bool cuda = false;
  BasicCommonInfo common;
  BasicVideoInfo video;
  std::uint32_t analysis[4] = {0, 0, 0, 0};
  bool canStabilise[2] = {false, false};
  bool hasLensPosition = false;
  std::uint16_t lensPosition[2] = {0, 0};
  OPTRA_T loaded{};
  std::uint32_t defaultsUsed = 0;
  std::uint32_t paramSource = kParamSourceNone;
  HLXLensImageAdjust adjust;
  HLXParamMHCr manual;
  OPTRA_T effective{};
  std::uint32_t inputWidth = 0, inputHeight = 0;
  std::uint32_t outputWidth = 0, outputHeight = 0;
  bool adjustSet = false;
  bool adjustEnabled = true;
  bool autoTilt = false;
  bool autoRoll = false;
  bool dirty = true;
  std::unique_ptr<HLXCoordinateFullMap> mapA;
  // The full map's compact form for the 24-bit RGB remap, derived in its
  // place with the elements the remap of the input size needs.
  std::unique_ptr<HLXCompactMap> compactA;
  // The source reads of the maps as built, once looked for (null when
  // there are none to find, or memory ran out).
  bool readsSought = false;
  std::shared_ptr<const HLXSourceReads> sourceReads;
  // The unrotated creator the full map's elements are evaluated with while
  // there is no full map (the creator's own is rotated for per-frame maps).
  std::unique_ptr<HLXOptraMapCreator> baseCreator;
  bool mapsEnabled = true;
  std::uint32_t outputKind = kOutputTwoEyeEquirect;
  std::uint32_t fileKind = 0;
  std::uint32_t outputMode = 1;
  bool perFrameMapReady = false;
  std::unique_ptr<HLXCoordinateMap> mapB;
  std::unique_ptr<HLXQueueThread> pool;
  std::uint32_t workerCount = 0, activeWorkerCount = 0;
  std::unique_ptr<HLXOptraMapCreator> creator;
  std::uint32_t miniMapStep = 16;
  // The lens model of the effective parameters, prepared once for every
  // change of them: what points go through when no map answers.
  std::unique_ptr<HLXOptraCoordTransformer> directTransformer;

 private:
  struct CalibContext;
  static void CalibThread(std::shared_ptr<CalibContext> context);

  HLXOptraClipSource* source;
  // Guards the running calibration and the cancel flag; taken before a
  // context's own lock.
  mutable std::mutex lock;
  bool calibCancel = false;
  std::shared_ptr<CalibContext> runningCalib;
};

}  // namespace hlx::optra
