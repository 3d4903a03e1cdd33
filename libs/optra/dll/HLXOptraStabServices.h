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
#include "libs/optra/dll/HLXOptraIF.h"
#include "platform/hlx_export.h"

// A request of the creator, seen by its callers as an opaque handle.
class HLXStabParamCreationTask;
using HLXStabParamRequestHandle = HLXStabParamCreationTask*;
// A request's notification (handle, state, percent for state 2 else 0,
// context); answering 1 to a progress report asks to cancel.
using HLXStabParamCallback = std::uint32_t (*)(HLXStabParamRequestHandle request, std::uint32_t state,
                                               std::uint32_t value, void* context);

// The creator of stabilisation parameters. Request states: 0 created,
// 1 queued, 2 running, 3 done, 4 cancelled, 5 failed (3 to 5 are final).
// The bodies here are those of a creator that has no implementation: it
// refuses every request and knows no handle.
class HLX_EXPORT HLXStabParamCreatorIF {
 public:
  // 0 accepted (*handle set), 1 not accepted, 2 refused for the mode.
  virtual std::uint32_t RequestStabParams(HLXOptraIF* /*transform*/, StabParamMode /*mode*/,
                                          HLXStabParamCallback /*callback*/, void* /*context*/,
                                          HLXStabParamRequestHandle* handle) {
    if (handle != nullptr) *handle = nullptr;
    return 2;
  }
  virtual StabParamMode GetRequestMode(HLXStabParamRequestHandle /*request*/) { return StabParamMode_None; }
  // The state; with state 2 the last percent goes to *progress.
  virtual std::uint32_t GetRequestState(HLXStabParamRequestHandle /*request*/, std::int32_t* /*progress*/) {
    return 5;
  }
  virtual bool CancelRequest(HLXStabParamRequestHandle /*request*/) { return false; }
  // Destroys a request in a final state; true when it was destroyed.
  virtual bool ReleaseRequest(HLXStabParamRequestHandle /*request*/) { return false; }
  virtual ~HLXStabParamCreatorIF() = default;
};

// Timing of one kind of work of a request: counter ticks, timed sections,
// running flag, start tick of the open section.
struct StabPerfCounter {
  std::uint64_t ticks = 0;
  std::uint64_t count = 0;
  std::uint8_t running = 0;
  std::uint64_t startTick = 0;
};

class HLX_EXPORT HLXStabParamCreatorIFEx {
 public:
  // Copies the request's three timing records; nothing for an unknown handle.
  virtual void GetRequestTimings(HLXStabParamRequestHandle /*request*/, StabPerfCounter* /*first*/,
                                 StabPerfCounter* /*second*/, StabPerfCounter* /*third*/) {}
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
