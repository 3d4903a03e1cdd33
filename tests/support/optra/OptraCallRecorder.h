/*
 * The class answers the whole transform interface with fixed values and keeps no state of its own,
 * so a getter never reflects an earlier setter. The setters that matter to a replay build a text
 * from their arguments and pass it to the pure virtual Add before they return, so the order of the
 * Add calls is the order of the calls made. Other setters accept or refuse their values without
 * leaving a text. Conversions answer false and leave their destination unwritten.
 */
#pragma once
// A transform object for tests: every call of the transform interface is
// answered as an idle transform answers it (nothing converted, nothing
// loaded, settings taken), and the setting calls a settings replay makes
// are handed to Add as text, "Name(arg,arg)". A fake derives from it,
// keeps the calls as it likes and answers the calls its test scripts.
#include <cstdint>
#include <cstdio>
#include <string>

#include "libs/optra/dll/HLXOptraIF.h"

namespace hlx::testing {

// Abstract because of Add, which runs on the caller's thread with no lock taken here. A fake that
// overrides one of the recording methods loses its text unless it calls the base method or Add
// itself.
class OptraCallRecorder : public HLXOptraIF {
 public:
  // A value as the recorded texts write it.
  static std::string Num(double v) {
    // %g keeps six significant digits and drops trailing zeros: 2.0 gives "2", 0.5 gives "0.5" and
    // 1234567.0 gives "1.23457e+06". Values that differ only beyond the sixth digit record the
    // same text. The longest such result fits well within 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }

  // The comma operator stores -1 first and then returns false, so the caller's variable is set
  // even though the answer is no.
  bool GetCUDADeviceIndex(std::int32_t& device) override { return device = -1, false; }
  const char16_t* GetMediaFilePath() const override { return u""; }
  bool SetThreadCount(std::uint32_t) override { return true; }
  std::uint32_t GetThreadCount() override { return 1; }
  bool CreateCalibParam(const std::uint8_t*, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                        std::uint8_t option, double[8], HLXOptraCalibResult*) override {
    // Only the sizes and the option are recorded; the image pointer, the eight doubles and the
    // result pointer are left out. std::to_string promotes the 8-bit option to int, so 1 is
    // written as "1" and not as a character code. The result is not filled in, which goes with the
    // false returned.
    Add("CreateCalibParam(" + std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(stride) +
        "," + std::to_string(option) + ")");
    return false;
  }
  std::int32_t CancelCalibParam() override { return 2; }
  bool GetLensKindFlag(std::uint32_t& value) override { return value = 1, true; }
  bool SetLensImageAdjustParam(double a, double b, double c, double d, double e, double f, double g,
                               double h) override {
    // The doubles go through Num because std::to_string would write 0.5 as "0.500000". An expected
    // text therefore begins like "SetLensImageAdjustParam(0.5,0,".
    Add("SetLensImageAdjustParam(" + Num(a) + "," + Num(b) + "," + Num(c) + "," + Num(d) + "," + Num(e) + "," +
        Num(f) + "," + Num(g) + "," + Num(h) + ")");
    return true;
  }
  // Gives eight zeros whatever SetLensImageAdjustParam was handed before, and answers true
  // although HasLensImageAdjustParam answers false.
  bool GetLensImageAdjustParam(double values[8]) override {
    for (int i = 0; i < 8; ++i) values[i] = 0;
    return true;
  }
  bool HasLensImageAdjustParam() override { return false; }
  void SetCalibrationCorrectionFlag(std::uint8_t on) override {
    Add("SetCalibrationCorrectionFlag(" + std::to_string(on) + ")");
  }
  std::uint8_t GetCalibrationCorrectionFlag() override { return 0; }
  // Leaves no text; only the separate tilt and roll switches below are recorded.
  void SetAutoHorizontalCorrectionFlag(std::uint8_t) override {}
  std::uint8_t GetAutoHorizontalCorrectionFlag() override { return 0; }
  // The recorded name is the short "Tilt", and "Roll" for its counterpart, not the method's name.
  // The bool is written as a number, so switching it on records "Tilt(1)".
  void SetAutoHorizontalCorrectionTiltFlag(bool on) override { Add("Tilt(" + std::to_string(on) + ")"); }
  bool GetAutoHorizontalCorrectionTiltFlag() const override { return false; }
  void SetAutoHorizontalCorrectionRollFlag(bool on) override { Add("Roll(" + std::to_string(on) + ")"); }
  bool GetAutoHorizontalCorrectionRollFlag() const override { return false; }
  // The angle form is accepted silently, while the integer form that follows is recorded, so a
  // test can only see the latter in the texts.
  bool SetParamMHCrAngle(double, double, double) override { return true; }
  bool SetParamMHCr(std::int32_t a, std::int32_t b, std::int32_t c) override {
    Add("SetParamMHCr(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")");
    return true;
  }
  void GetParamMHCrAngle(double& a, double& b, double& c) override { a = b = c = 0; }
  void GetParamMHCr(std::int32_t& a, std::int32_t& b, std::int32_t& c) override { a = b = c = 0; }
  // This input format setter and the RGB and packed ones below refuse the format and record
  // nothing; SetInputPixelFormat is the one that accepts and records.
  bool SetInputPixelFormatYCbCr(std::uint32_t, std::uint32_t, std::uint16_t, std::uint8_t) override { return false; }
  bool SetInputPixelFormat(std::uint32_t format, std::uint8_t, std::uint8_t) override {
    // The two 8-bit arguments after the format are not written, so calls that differ only in them
    // give the same text.
    Add("SetInputPixelFormat(" + std::to_string(format) + ")");
    return true;
  }
  bool SetInputPixelFormatRGB24Variant(std::uint32_t, std::uint32_t) override { return false; }
  bool SetInputPixelFormatRGB(std::uint32_t) override { return false; }
  bool SetInputPixelFormatPacked(std::uint32_t, std::uint8_t) override { return false; }
  std::uint32_t GetInputPixelFormat() override { return 0; }
  std::uint32_t GetInputPixelSubFormat() override { return 0; }
  bool SetRawInputScale(std::uint32_t, std::uint32_t) override { return false; }
  // Size and stride are accepted without a text, and GetInputImageInfo still reports zeros with
  // false afterwards.
  bool SetInputImageSize(std::uint32_t, std::uint32_t, std::uint32_t) override { return true; }
  bool SetInputStride(std::uint32_t) override { return true; }
  bool GetInputImageInfo(std::uint32_t& w, std::uint32_t& h, std::uint32_t& stride) override {
    w = h = stride = 0;
    return false;
  }
  bool SetOutputImageInfo(std::uint32_t kind, std::uint32_t w, std::uint32_t h, std::uint32_t stride,
                          EStereoscopicImageType layout) override {
    // The layout is written as its underlying number, since std::to_string has no form for enum
    // names. Kind 1 at 1920 x 1080 with stride 7680 and layout 0 records
    // "SetOutputImageInfo(1,1920,1080,7680,0)".
    Add("SetOutputImageInfo(" + std::to_string(kind) + "," + std::to_string(w) + "," + std::to_string(h) + "," +
        std::to_string(stride) + "," + std::to_string(static_cast<std::uint32_t>(layout)) + ")");
    return true;
  }
  // Unlike GetInputImageInfo, this leaves the caller's variables as they were, so they hold
  // nothing meaningful after the false.
  bool GetOutputImageInfo(std::uint32_t&, std::uint32_t&, std::uint32_t&, std::uint32_t&,
                          EStereoscopicImageType&) override {
    return false;
  }
  bool ApplyParameters() override {
    // Recorded without parentheses, so a comparison must use the bare word. Its place among the
    // texts shows which settings came before it.
    Add("ApplyParameters");
    return true;
  }
  void SetNoSIMD(std::uint8_t) override {}
  bool ConvertBufferDefault(const void*, void*, std::uint32_t, std::uint32_t, std::uint32_t) override { return false; }
  bool ConvertImageDefault(HLXImageObject*, HLXImageObject*) override { return false; }
  bool ConvertBuffer(const void*, void*, std::uint32_t, std::uint32_t, std::uint32_t, std::int64_t) override {
    return false;
  }
  bool ConvertBufferWithLayout(const void*, void*, EStereoscopicImageType, std::int64_t) override { return false; }
  bool ConvertBufferToImage(const void*, HLXImageObject*, std::int64_t) override { return false; }
  bool ConvertImage(HLXImageObject*, HLXImageObject*, std::int64_t) override { return false; }
  bool ConvertToPreview(std::uint32_t, const void*, std::uint32_t, std::uint32_t, std::uint32_t, void*, std::uint32_t,
                        std::uint32_t, std::uint32_t, std::uint32_t) override {
    return false;
  }
  bool ConvertInputToPreview(const void*, void*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
    return false;
  }
  // The two coordinates keep the values the caller passed in; false tells that no conversion took
  // place.
  bool ConvertPointerCoordinates(std::int64_t, std::int32_t, std::int32_t, double&, double&) override { return false; }
  bool ConvertPointerCoordinatesUnstabilised(std::int32_t, std::int32_t, double&, double&) override { return false; }
  std::uint8_t GetLensMaskState() override { return 0; }
  void SetLensMaskState(std::uint8_t on) override { Add("SetLensMaskState(" + std::to_string(on) + ")"); }
  std::uint8_t GetLensImageAdjustState() override { return 0; }
  void SetLensImageAdjustState(std::uint8_t on) override { Add("SetLensImageAdjustState(" + std::to_string(on) + ")"); }
  HLXMemoryAllocator* GetMemoryAllocator() override { return nullptr; }
  std::uint32_t IsStabCompatible(StabParamMode) override { return 0; }
  std::uint32_t LoadStabParamMode(StabParamMode) override { return 0; }
  bool SetStabParamMode(StabParamMode) override { return false; }
  std::int32_t GetStabParamMode() override { return 0; }
  void SetStabEnabled(std::uint8_t) override {}
  std::uint8_t GetStabEnabled() override { return 0; }
  void SetStabCorrectionParam(std::int32_t) override {}
  std::int32_t GetStabCorrectionParam() override { return 0; }
  std::uint32_t GetStabFrameCount(StabParamMode) override { return 0; }
  void SetMiniMapStep(std::uint32_t) override {}
  std::uint32_t GetMiniMapStep() override { return 0; }
  // A size of 0 goes together with the false of GetOptraParam, and the lens metadata pair below
  // answers the same way, so a caller that asks for the size first finds nothing to fetch.
  std::uint32_t GetOptraParamSize() override { return 0; }
  bool GetOptraParam(void*, std::uint32_t) override { return false; }
  std::uint8_t IsCUDAImplementation() override { return 0; }
  // The three info getters have no return value and write nothing, so a caller sees whatever its
  // structure held before the call. A fake whose test reads these fields must override them.
  void GetBasicCommonInfo(BasicCommonInfo&) override {}
  void GetBasicVideoInfo(BasicVideoInfo&) override {}
  void GetMediaExtraInfo(HLXOptraMediaExtraRecord&) override {}
  std::uint32_t GetLensMetadataSize() override { return 0; }
  bool GetLensMetadata(void*, std::uint32_t) override { return false; }

 protected:
  // One call, as text.
  virtual void Add(std::string call) = 0;
};

}  // namespace hlx::testing
