// The stabiliser behind IStabilizer: the run of Stabilizer over a frame
// reader, with the optional (inactive) image sink, and create_stabilizer.
#include <cstring>

#include "libs/stabcore/CorrMotion.h"
#include "libs/stabcore/IStabilizer.h"
#include "libs/stabcore/Stabilizer.h"
#include "libs/stabreader/HLXReaderForStab.h"

namespace gorvin {

namespace {

constexpr int kSinkUnsupported = 3;

class StabilizerObject final : public IStabilizer {
 public:
  std::int32_t initialize(tu::IFrameReader* reader, tu::IFrameReader* reader2, IStabImageSink* sink,
                          IMotionMerger* merger, const STEREO_FISHEYE_T& lens, const StabCtrlParams* params,
                          const char* name) override {
    try {
      if (reader == nullptr || params == nullptr) return kStabNullArgument;
      // The run reads from the first reader only; its answers pass through
      // as they are (1 stops the run, any other error gets the reader's
      // layer bit inside the run).
      // The reader makes an empty image in the type it finds there: one
      // float channel.
      FrameSource source = [reader](int frame, zve::XMatM& image) {
        if (image.data() == nullptr) image.XMat::type = zve::makeType(zve::kDepthF32, 1);
        return reader->readFrame(frame, &image);
      };
      const int r = stab_.initialize(std::move(source), reader->getFrameRate(), merger, lens, *params, name);
      reader_ = reader;
      reader2_ = reader2 != nullptr ? reader2 : reader;
      sink_ = params->one_pass != 0 ? sink : nullptr;
      if (r != 0) return r;
      return sinkInactive() ? 0 : kSinkUnsupported;
    } catch (...) {
      return kStabFailed;
    }
  }

  void release() override { delete this; }

  std::int32_t processNextFrame() override {
    try {
      const int before = stab_.emittedCount();
      const int r = stab_.processNextFrame();
      if (r == 0 && stab_.emittedCount() != before && !sinkInactive()) return kSinkUnsupported;
      return r;
    } catch (...) {
      return kStabFailed;
    }
  }

  std::int32_t getProcessedCount() override { return stab_.getProcessedCount(); }
  std::int32_t getMotion(std::int32_t i, tu::EulerAngles<double>& out) override { return stab_.getMotion(i, out); }
  std::int32_t getCorrMotion(std::int32_t i, tu::EulerAngles<double>& out) override {
    try {
      return stab_.getCorrMotion(i, out);
    } catch (...) {
      return kStabFailed;
    }
  }
  const char* getVersion() override { return stab_.getVersion(); }

  std::int32_t finish(bool flush) override {
    try {
      if (sink_ == nullptr) return stab_.finish(flush);
      // Frame by frame, so that the sink is asked as each one leaves.
      if (!flush && stab_.emittedCount() >= stab_.getProcessedCount()) return kStabStop;
      do {
        if (stab_.emittedCount() >= stab_.getProcessedCount()) break;
        if (!sinkInactive()) return kSinkUnsupported;
        stab_.finish(false);
      } while (flush);
      sink_->close();
      return 0;
    } catch (...) {
      return kStabFailed;
    }
  }

 private:
  bool sinkInactive() const { return sink_ == nullptr || !sink_->isActive(); }

  Stabilizer stab_;
  tu::IFrameReader* reader_ = nullptr;
  tu::IFrameReader* reader2_ = nullptr;  // kept; frames come from the first reader
  IStabImageSink* sink_ = nullptr;
};

}  // namespace

}  // namespace gorvin

gorvin::IStabilizer* create_stabilizer(gorvin::IStabilizer::GUID guid) {
  static_assert(sizeof(gorvin::IStabilizer::GUID) == 16);
  const gorvin::IStabilizer::GUID want = gorvin::IStabilizer::kGuid;
  std::uint64_t got[2], expected[2];
  std::memcpy(got, &guid, 16);
  std::memcpy(expected, &want, 16);
  if (got[0] != expected[0] || got[1] != expected[1]) return nullptr;
  try {
    return new gorvin::StabilizerObject();
  } catch (...) {
    return nullptr;
  }
}

// The library's other exports live with their parts; these references keep
// them in the library whatever the stabiliser itself uses.
[[gnu::used]] static const void* const kStabcoreExports[] = {
    reinterpret_cast<const void*>(&create_motion_merger),
    reinterpret_cast<const void*>(&calc_corr_motion),
    reinterpret_cast<const void*>(&read_opt_info),
};
