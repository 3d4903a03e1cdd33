#pragma once
// The stabiliser's interface as the stabilisation library sees it
// (libstabcore2.so): create_stabilizer makes one for the interface
// identifier below; frames come from a tu::IFrameReader. Slot order is part
// of the interface.
#include <cstdint>

#include "libs/stabcore/EulerAngles.h"
#include "libs/stabcore/LensModel.h"
#include "libs/stabcore/IMotionMerger.h"
#include "libs/stabcore/StabCtrlParams.h"
#include "platform/hlx_export.h"

namespace tu {
class IFrameReader;
}

namespace gorvin {

// An image sink for a one-pass run. Only a sink that stays inactive is
// served: no frame is handed to it.
class IStabImageSink {
 public:
  virtual bool isActive() = 0;
  virtual void close() = 0;

 protected:
  ~IStabImageSink() = default;
};

class IStabilizer {
 public:
  struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
  };
  static constexpr GUID kGuid = {0x29D21C44, 0xB006, 0x4016, {0x9A, 0x40, 0x35, 0xEA, 0x5E, 0xA8, 0xC3, 0xFD}};

  virtual ~IStabilizer() = default;
  // 0; 13 for no reader or no parameters, hybrid mode without a merger, a
  // negative drift_offset_span, a lens model whose rotations cannot be
  // rebuilt, eyes with different camera angles or an eye width the shrink
  // factor does not give back; 3 for an active sink; 0x100001 / 0x100004
  // from the keypoint engine; 2 for a failure inside.
  virtual std::int32_t initialize(tu::IFrameReader* reader, tu::IFrameReader* reader2, IStabImageSink* sink,
                                  IMotionMerger* merger, const STEREO_FISHEYE_T& lens, const StabCtrlParams* params,
                                  const char* name) = 0;
  // The same with the parameters by reference.
  virtual std::int32_t initialize(tu::IFrameReader* reader, tu::IFrameReader* reader2, IStabImageSink* sink,
                                  IMotionMerger* merger, const STEREO_FISHEYE_T& lens, const StabCtrlParams& params,
                                  const char* name) {
    return initialize(reader, reader2, sink, merger, lens, &params, name);
  }
  virtual void release() = 0;
  // 0 (also when too few point pairs were found); 1 when the reader
  // answered 1 or the merger refused a key frame; 0x40000 | e for the
  // reader's error e; 10 for an unsupported opt_param; 3 for a sink that
  // became active; 2 for a failure inside.
  virtual std::int32_t processNextFrame() = 0;
  virtual std::int32_t getProcessedCount() = 0;
  // The first min(n, processed) motions: the first non-zero result, else 0.
  virtual std::int32_t getMotions(tu::EulerAngles<double>* out, std::int32_t n) {
    n = n < getProcessedCount() ? n : getProcessedCount();
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t r = getMotion(i, out[i]);
      if (r != 0) return r;
    }
    return 0;
  }
  virtual std::int32_t getMotion(std::int32_t i, tu::EulerAngles<double>& out) = 0;
  virtual std::int32_t getCorrMotions(tu::EulerAngles<double>* out, std::int32_t n) {
    n = n < getProcessedCount() ? n : getProcessedCount();
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t r = getCorrMotion(i, out[i]);
      if (r != 0) return r;
    }
    return 0;
  }
  virtual std::int32_t getCorrMotion(std::int32_t i, tu::EulerAngles<double>& out) = 0;
  virtual const char* getVersion() = 0;
  // flush: every frame still in the delay window leaves it, 0. Without
  // flush: one frame leaves it, 0, or 1 when none is left.
  virtual std::int32_t finish(bool flush) = 0;
};

}  // namespace gorvin

// A new stabiliser for the identifier IStabilizer::kGuid; null for any other
// identifier (or when memory runs out). Released with release().
HLX_EXTERN_C gorvin::IStabilizer* create_stabilizer(gorvin::IStabilizer::GUID guid);
