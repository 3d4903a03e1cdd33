#pragma once
// What the transform library uses of the stabilisation parameter creation,
// which is compiled into the same library: the creator singleton, the side-car
// and compatibility checks, the rolling-shutter table and the per-clip
// stabilisation data the transform objects read per frame.
//
// The stabilisation code registers its implementation once
// (SetOptraStabServices); until it has, every check answers no, no creator
// exists and transform objects have no stabiliser.
#include <cstdint>
#include <string>

#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "platform/hlx_export.h"

class HLX_EXPORT HLXStabParamCreatorIF {
 public:
  virtual ~HLXStabParamCreatorIF() = default;
};

class HLX_EXPORT HLXStabParamCreatorIFEx {
 public:
  virtual ~HLXStabParamCreatorIFEx() = default;
};

namespace hlx::optra {

// The stabilisation data of one clip, as a transform object uses it.
class HLXOptraStabiliser {
 public:
  virtual ~HLXOptraStabiliser() = default;
  virtual bool IsModeSupported(std::int32_t mode) = 0;
  virtual bool HasModeParams(std::int32_t mode) = 0;
  virtual bool SetEnabled(std::uint8_t on) = 0;
  virtual std::uint8_t IsEnabled() = 0;
  virtual bool SetMode(std::int32_t mode) = 0;
  // Recomputes the corrected motion of the mode entries made for another
  // variant.
  virtual void PrepareVariant(std::int32_t variant) = 0;
  virtual std::int32_t GetVariant() = 0;
  // The count value of the mode's entry, 0 without one.
  virtual std::uint32_t GetModeEntryCount(std::int32_t mode) = 0;
  virtual bool LoadStabParams(std::int32_t mode, bool report) = 0;
  // The three stabilisation angles of a frame (under the stabiliser's lock).
  virtual bool GetStabAngles(std::int32_t mode, std::int64_t frame, double angles[3]) = 0;
  // Item [frame] of the corrected-motion list of the mode entry's active
  // variant (under the stabiliser's lock); false without one.
  virtual bool GetCorrectedMotion(std::int32_t mode, std::int64_t frame, double motion[3]) = 0;
  // The angle list of every mode entry as a CSV file beside the media file.
  virtual bool WriteStabAngleFiles() = 0;
};

struct HLXOptraStabServices {
  bool (*initializeCreator)(const char16_t* avcDecoder, const char16_t* hevcDecoder, const char16_t* rawSdk,
                            const char16_t* lutDirectory) = nullptr;
  // The singleton, made on the first call.
  HLXStabParamCreatorIF* (*createCreator)() = nullptr;
  bool (*hasStabParamSidecar)(const char16_t* mediaPath, std::int32_t mode) = nullptr;
  bool (*isMovieStabCompatible)(const char16_t* mediaPath, std::int32_t mode) = nullptr;
  std::string (*rollingShutterDelay)(const BasicCommonInfo& common, const BasicVideoInfo& video) = nullptr;
  // A new stabiliser for the clip (owned by the caller), or null.
  HLXOptraStabiliser* (*createStabiliser)(const char16_t* mediaPath) = nullptr;
};

// Registers the implementation (kept by pointer; null removes it). Set it
// before any transform object is made.
void SetOptraStabServices(const HLXOptraStabServices* services);
const HLXOptraStabServices* GetOptraStabServices();

// The calls with their answers when nothing is registered.
bool StabInitializeCreator(const char16_t* avc, const char16_t* hevc, const char16_t* rawSdk,
                           const char16_t* lutDirectory);
bool StabHasSidecar(const char16_t* mediaPath, std::int32_t mode);
bool StabIsMovieCompatible(const char16_t* mediaPath, std::int32_t mode);
std::string StabRollingShutterDelay(const BasicCommonInfo& common, const BasicVideoInfo& video);
HLXOptraStabiliser* StabCreateStabiliser(const char16_t* mediaPath);
HLXStabParamCreatorIF* StabCreateCreator();

}  // namespace hlx::optra
