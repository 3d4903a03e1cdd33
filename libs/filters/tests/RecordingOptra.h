/*
 * Keeps one ordered list of text lines, so a test can compare a whole replay in a single check.
 * Several overrides hand the call to the base class first and then return an answer field, which
 * the test sets beforehand; others build their own line and return a fixed answer. With the
 * defaults, the calls report success.
 */
#pragma once
// A transform object that records the calls of the settings replay as
// text, and answers the stabilisation load and the calibration as the test
// says.
#include <string>
#include <vector>

#include "libs/optra/dll/HLXOptraIF.h"
#include "tests/support/optra/OptraCallRecorder.h"

namespace tvrflts::testing {

class RecordingOptra final : public hlx::testing::OptraCallRecorder {
 public:
  using Base = hlx::testing::OptraCallRecorder;
  std::vector<std::string> calls;
  std::uint32_t loadAnswer = 0;  // LoadStabParamMode
  bool adjustAnswer = true;      // SetLensImageAdjustParam
  bool applyAnswer = true;
  bool calibrationAnswer = true;

  // Being an override, this also receives what the base class passes to Add, so its lines and the
  // ones built here share one list in call order.
  void Add(std::string call) override { calls.push_back(std::move(call)); }

  bool CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                        std::uint8_t option, double adjust[8], HLXOptraCalibResult* result) override {
    Base::CreateCalibParam(image, width, height, stride, option, adjust, result);
    // Filled in even when calibrationAnswer is false: only the status and the return value tell a
    // failure. Eight different numbers make a swapped argument visible when they are handed on.
    for (int i = 0; i < 8; ++i) adjust[i] = i + 1;
    result->status = calibrationAnswer ? 0 : -1994;
    for (double& v : result->values) v = 0.25;
    return calibrationAnswer;
  }
  bool SetLensImageAdjustParam(double a, double b, double c, double d, double e, double f, double g,
                               double h) override {
    Base::SetLensImageAdjustParam(a, b, c, d, e, f, g, h);
    return adjustAnswer;
  }
  // Adds no line, so a comparison of calls cannot show it.
  bool SetRawInputScale(std::uint32_t, std::uint32_t) override { return true; }
  bool SetInputImageSize(std::uint32_t w, std::uint32_t h, std::uint32_t stride) override {
    Add("SetInputImageSize(" + std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(stride) + ")");
    return true;
  }
  bool ApplyParameters() override {
    Base::ApplyParameters();
    return applyAnswer;
  }
  std::uint32_t LoadStabParamMode(StabParamMode mode) override {
    Add("LoadStabParamMode(" + std::to_string(mode) + ")");
    return loadAnswer;
  }
  bool SetStabParamMode(StabParamMode mode) override {
    Add("SetStabParamMode(" + std::to_string(mode) + ")");
    return true;
  }
  void SetStabEnabled(std::uint8_t on) override { Add("SetStabEnabled(" + std::to_string(on) + ")"); }
  void SetStabCorrectionParam(std::int32_t v) override { Add("SetStabCorrectionParam(" + std::to_string(v) + ")"); }
};

}  // namespace tvrflts::testing
