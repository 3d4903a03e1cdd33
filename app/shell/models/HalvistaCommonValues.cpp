// Conversions of the per-clip setting texts, and the readers of single
// side-car values.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/SideCarDevelopParams.h"
#include "platform/debug/Debug.h"

namespace {

void Trace(const std::string& text) {
  if (hlx::debug::Enabled()) hlx::debug::Output(text);
}

// One row ties a gamma's side-car spelling to its code. The view points at a string literal, which
// lets the table be constexpr.
struct GammaRow {
  std::u16string_view sideCar;
  int code;
};

// BT.709 and BT.2020 share 0x102, so a code cannot be turned back into one text. TovinLog2 has no
// row, although every gamut below offers it, and so takes the fallback of
// ConvertGammaTextToGammaCode.
constexpr GammaRow kGammaCodes[] = {
    {u"TovinLog3", 6},       {u"BT.709", 0x102}, {u"BT.2020", 0x102}, {u"WideDR", 0x103},   {u"DCI", 0x104},
    {u"PQ", 0x20102},        {u"HLG", 0x20103},  {u"QMT 709", 0x41},  {u"Tovin 709", 0x42},
};

// The two lists are parallel: index i names the same gamma in both, as index 3 of BT.709 is "Wide
// DR" on screen and "WideDR" in the side-car. Add, remove or move an entry in both at once.
struct GamutGammas {
  std::u16string_view gamut;
  std::vector<std::u16string> display;
  std::vector<std::u16string> sideCar;
};

const std::vector<GamutGammas>& GammaLists() {
  // Built on the first call and kept until the program ends, so the row pointers FindGamut hands
  // out stay valid.
  static const std::vector<GamutGammas> lists = {
      {u"KinoraGamut",
       {u"Tovin Log 2", u"Tovin Log 3", u"BT.709", u"Wide DR", u"DCI"},
       {u"TovinLog2", u"TovinLog3", u"BT.709", u"WideDR", u"DCI"}},
      {u"BT.2020",
       {u"Tovin Log 2", u"Tovin Log 3", u"BT.2020", u"Wide DR", u"PQ", u"HLG"},
       {u"TovinLog2", u"TovinLog3", u"BT.2020", u"WideDR", u"PQ", u"HLG"}},
      {u"DCI-P3", {u"Tovin Log 2", u"Tovin Log 3", u"DCI"}, {u"TovinLog2", u"TovinLog3", u"DCI"}},
      {u"BT.709",
       {u"Tovin Log 2", u"Tovin Log 3", u"BT.709", u"Wide DR", u"QMT 709", u"Tovin 709"},
       {u"TovinLog2", u"TovinLog3", u"BT.709", u"WideDR", u"QMT 709", u"Tovin 709"}},
  };
  return lists;
}

const GamutGammas* FindGamut(std::u16string_view gamut) {
  for (const GamutGammas& row : GammaLists())
    if (row.gamut == gamut) return &row;
  // Null means an unknown gamut; both list getters turn it into an empty list.
  return nullptr;
}

// The text stored under a side-car key; empty when absent or not a text.
CUSharedPtr<CUStringWin> ValueOf(const HalvistaCommon::SideCar& sideCar, SideCarXmlName key) {
  // This check lets most readers pass a null side-car straight in and test just the returned
  // value.
  if (!sideCar) return {};
  return sideCar->GetValue(SideCarXmlNameText(key)).DynamicCastToString();
}

// An absent value compares as false, just like a different text, so callers that must tell the two
// apart test the value first. The match is exact: "on" is not "ON".
bool Is(const CUSharedPtr<CUStringWin>& value, std::u16string_view text) { return value && value->View() == text; }

// Drops the fraction, so -2.9 gives -2. The range tests must come before the cast, because
// converting a double outside the int32 range is undefined; 3e9 is held at 2147483647 and NaN
// becomes 0.
std::int32_t ToInt32(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The value must not be null; callers check it first.
std::int32_t IntOf(const CUSharedPtr<CUStringWin>& value) {
  return ToInt32(HalvistaCommon::ParseSideCarNumber(value->View()));
}

}  // namespace

// ---- white balance and ISO ----

int HalvistaCommon::ConvertWBTextToEnum(std::u16string_view text) {
  // Any text other than these two counts as 0, which ConvertWBEnumToText writes back as "Record".
  if (text == u"ClickWB") return 1;
  if (text == u"Custom") return 2;
  return 0;
}

std::u16string HalvistaCommon::ConvertWBEnumToText(int value) {
  if (value == 1) return u"ClickWB";
  if (value == 2) return u"Custom";
  return u"Record";
}

// A separate numbering from ConvertWBTextToEnum: ClickWB is 3 here and 1 there, and the fallback
// is 1 instead of 0. The results cannot be exchanged.
int HalvistaCommon::ConvertWBStateTextToEnum(std::u16string_view text) {
  if (text == u"ClickWB") return 3;
  if (text == u"Custom") return 2;
  return 1;
}

// GetSideCarDevelopParams tests this code for 2 to detect a custom ISO.
int HalvistaCommon::ConvertISOSettingTextToCode(std::u16string_view text) { return text == u"Custom" ? 2 : 1; }

// Here Custom is 1, not the 2 that ConvertISOSettingTextToCode returns, so that code must not be
// passed in.
std::u16string HalvistaCommon::ConvertISOSettingEnumToText(int value) { return value == 1 ? u"Custom" : u"Record"; }

// ---- gamut and gamma ----

int HalvistaCommon::ConvertGamutTextToEnum(std::u16string_view text) {
  if (text == u"BT.2020") return 1;
  if (text == u"DCI-P3") return 2;
  if (text == u"BT.709") return 3;
  // KinoraGamut and unknown texts both end here, and ConvertGamutEnumToText turns 0 back into
  // KinoraGamut.
  return 0;
}

std::u16string HalvistaCommon::ConvertGamutEnumToText(int value) {
  switch (value) {
    case 1: return u"BT.2020";
    case 2: return u"DCI-P3";
    case 3: return u"BT.709";
    default: return u"KinoraGamut";
  }
}

// Not the enum of ConvertGamutTextToEnum: 0 means BT.709 here but KinoraGamut there.
int HalvistaCommon::ConvertGamutTextToColorSpaceCode(std::u16string_view text) {
  if (text == u"BT.2020") return 3;
  if (text == u"DCI-P3") return 0x10001;
  if (text == u"BT.709") return 0;
  return 2;
}

std::vector<std::u16string> HalvistaCommon::GetGammaDisplayListForGamut(std::u16string_view gamut) {
  const GamutGammas* row = FindGamut(gamut);
  return row ? row->display : std::vector<std::u16string>{};
}

std::vector<std::u16string> HalvistaCommon::GetGammaListForGamut(std::u16string_view gamut) {
  const GamutGammas* row = FindGamut(gamut);
  return row ? row->sideCar : std::vector<std::u16string>{};
}

int HalvistaCommon::ConvertGammaTextToGammaCode(std::u16string_view text) {
  for (const GammaRow& row : kGammaCodes)
    if (row.sideCar == text) return row.code;
  // Reached by TovinLog2 and by any unlisted text alike.
  return 5;
}

// ---- lists ----

int HalvistaCommon::IndexOfTextInList(std::u16string_view text, std::vector<std::u16string> list) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i] == text) return static_cast<int>(i);
  // A text that is not found gives the same 0 as a match on the first entry, so an unknown value
  // selects the first entry. Callers cannot detect the miss from the result.
  return 0;
}

std::u16string HalvistaCommon::TextAtIndexInList(int index, std::vector<std::u16string> list) {
  // Covers index 0 on an empty list too, which is what IndexOfTextInList returns for one.
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return {};
  return list[static_cast<std::size_t>(index)];
}

// ---- brightness and sizes ----

int HalvistaCommon::ConvertBrightnessToIndex(double value) {
  // Maps -3.00 to 3.00 in steps of 0.01 onto 0 to 600, with zero at 300: 1.25 becomes 125 and then
  // 425, -0.5 becomes 250.
  double v = value * 100.0;
  // NaN has to go before the clamp, which would let it through.
  if (!(v == v)) v = 0.0;
  v = std::clamp(v, -2147483648.0, 2147483647.0);
  const double m = std::fabs(v);
  double n = std::trunc(m);
  // Undoes binary rounding before the fraction is dropped: 0.29 * 100 is 28.999999999999996, which
  // would truncate to 28, but the gap to 29 is below 1e-13, so the index is 329. A real fraction
  // is still cut, 29.6 to 29.
  if (n + 1.0 - m < 1e-13) n += 1.0;
  if (v < 0) n = -n;
  n = std::clamp(n, -300.0, 300.0);
  return static_cast<int>(n) + 300;
}

int HalvistaCommon::ConvertRatioValueToEnum(int value) {
  switch (value) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default:
      Trace("HalvistaCommon::ConvertRatioValueToEnum: unknown ratio " + std::to_string(value));
      // An unknown ratio counts as 1, whereas the otherwise equal mapping in
      // ConvertMovieResizeModeToSizeDivision falls back to 4.
      return 1;
  }
}

int HalvistaCommon::ConvertMovieResizeModeToSizeDivision(int mode) {
  switch (mode) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    default:
      Trace("HalvistaCommon::ConvertMovieResizeModeToSizeDivision: unknown mode " + std::to_string(mode));
      return 4;
  }
}

// Lets through 1, 2 and 4; anything else, such as 0, 3 or 8, becomes 1.
int HalvistaCommon::NormalizeSizeDivision(int value) { return value == 2 || value == 4 ? value : 1; }

// ---- export format ----

bool HalvistaCommon::IsExportFormatTextOfType(int lensClass, CUSharedPtr<CUStringWin> text) {
  if (!text) return false;
  const std::u16string_view t = text->View();
  // "VR" fits all three known classes; the second format depends on the class. Any other class
  // accepts no format.
  if (lensClass == 1 || lensClass == 2) return t == u"VR" || t == u"3DSBS";
  if (lensClass == 3) return t == u"VR" || t == u"2DTheater";
  return false;
}

bool HalvistaCommon::GetSideCarExportFormat(const SideCar& sideCar, bool& sideBySideOr2D, MediaFileInfo clip) {
  if (!sideCar) return false;
  CUSharedPtr<CUStringWin> value = ValueOf(sideCar, SideCarXmlName::ExportFormat);
  // The Export key is read only when ExportFormat is absent. An ExportFormat that does not suit
  // the clip makes the call fail without trying Export.
  if (!value) value = ValueOf(sideCar, SideCarXmlName::Export);
  if (!value) return false;
  if (!IsExportFormatTextOfType(clip.clipCategory, value)) return false;
  // The type check has passed, so the clip's category already settles which of the two formats a
  // true stands for.
  sideBySideOr2D = Is(value, u"3DSBS") || Is(value, u"2DTheater");
  return true;
}

// The result says whether a Crop text is stored, not whether outputType was set. With any side-car
// outputType is written: 3DSBS without Crop sets 6 and returns false. Only a null side-car leaves
// it alone.
bool HalvistaCommon::GetSideCarCrop(const SideCar& sideCar, int& outputType) {
  if (!sideCar) return false;
  const CUSharedPtr<CUStringWin> format = ValueOf(sideCar, SideCarXmlName::ExportFormat);
  const CUSharedPtr<CUStringWin> crop = ValueOf(sideCar, SideCarXmlName::Crop);
  if (Is(format, u"3DSBS")) {
    if (!crop || Is(crop, u"16_9")) outputType = 6;
    else if (Is(crop, u"None")) outputType = 4;
    else outputType = 5;
  } else {
    // Also taken when ExportFormat is absent. A missing crop counts as 16_9, and an unlisted one
    // gives 105.
    if (!crop || Is(crop, u"16_9")) outputType = 102;
    else if (Is(crop, u"9_16")) outputType = 103;
    else if (Is(crop, u"4_3")) outputType = 104;
    else outputType = 105;
  }
  return static_cast<bool>(crop);
}

// The result tells whether the key is present; if not, the caller's flag stays as it was. Any
// stored text but "ON" turns it off.
bool HalvistaCommon::GetSideCarLensMask3DSBS(const SideCar& sideCar, bool& on) {
  const CUSharedPtr<CUStringWin> value = ValueOf(sideCar, SideCarXmlName::LensMask3DSBS);
  if (!value) return false;
  on = Is(value, u"ON");
  return true;
}

bool HalvistaCommon::GetSideCarAutoTiltRoll(const SideCar& sideCar, bool& tilt, bool& roll) {
  const CUSharedPtr<CUStringWin> t = ValueOf(sideCar, SideCarXmlName::AutoTilt);
  const CUSharedPtr<CUStringWin> r = ValueOf(sideCar, SideCarXmlName::AutoRoll);
  // Each flag is set on its own, so with just one key present the call returns true and the other
  // flag keeps the caller's value.
  if (t) tilt = Is(t, u"ON");
  if (r) roll = Is(r, u"ON");
  return t || r;
}

// ---- single values ----

double HalvistaCommon::ParseSideCarNumber(std::u16string_view text) {
  // Reads the number at the start of the text and ignores what follows: " +12.5abc" gives 12.5.
  // The decimal sign is a point whatever the locale, so "1,5" gives 1.
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  std::string narrow;
  // std::from_chars does not accept a leading plus.
  if (i < text.size() && text[i] == u'+') ++i;
  // Stopping at the first non-ASCII character keeps the cast to char lossless.
  for (; i < text.size() && text[i] < 0x80; ++i) narrow += static_cast<char>(text[i]);
  double value = 0.0;
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  // Text without a number and a number out of range, such as "1e999", both give 0. "nan" and "inf"
  // do parse, so integer conversions have to handle them.
  if (error != std::errc() || end == narrow.data()) return 0.0;
  return value;
}

bool HalvistaCommon::GetSideCarStatus(const SideCar& sideCar, bool& on) {
  const CUSharedPtr<CUStringWin> value = ValueOf(sideCar, SideCarXmlName::Status);
  if (!value) return false;
  on = Is(value, u"ON");
  return true;
}

bool HalvistaCommon::GetSideCarResult(const SideCar& sideCar, bool& hasResult) {
  const CUSharedPtr<CUStringWin> value = ValueOf(sideCar, SideCarXmlName::Result);
  if (!value) return false;
  // Any other text, "0" included, sets false while the call still returns true.
  hasResult = Is(value, u"1") || Is(value, u"2");
  return true;
}

bool HalvistaCommon::GetSideCarResultText(const SideCar& sideCar, std::u16string& text) {
  const CUSharedPtr<CUStringWin> value = ValueOf(sideCar, SideCarXmlName::Result);
  if (!value) return false;
  text = std::u16string(value->View());
  return true;
}

bool HalvistaCommon::GetSideCarParams(const SideCar& sideCar, double (&params)[8]) {
  if (!sideCar) return false;
  constexpr SideCarXmlName keys[8] = {SideCarXmlName::Param1, SideCarXmlName::Param2, SideCarXmlName::Param3,
                                      SideCarXmlName::Param4, SideCarXmlName::Param5, SideCarXmlName::Param6,
                                      SideCarXmlName::Param7, SideCarXmlName::Param8};
  // All eight texts are collected and checked before the first write, so a failure leaves params
  // untouched.
  CUSharedPtr<CUStringWin> values[8];
  for (int i = 0; i < 8; ++i) {
    values[i] = ValueOf(sideCar, keys[i]);
    // The numeric check is needed because ParseSideCarNumber returns 0 for junk, which would pass
    // for a stored 0.
    if (!values[i] || !IsNumericText(values[i]->View())) return false;
  }
  for (int i = 0; i < 8; ++i) params[i] = ParseSideCarNumber(values[i]->View());
  return true;
}

// 0 means a usable result is there, 1 that Result is "0", and 2 that Result is missing, a
// parameter is missing or not numeric, or no parameter exceeds 0.001 in size. Zero is the good
// answer, so do not test this as a boolean.
std::int32_t HalvistaCommon::HasSideCarCalibResult(const SideCar& sideCar) {
  const CUSharedPtr<CUStringWin> result = ValueOf(sideCar, SideCarXmlName::Result);
  if (!result) return 2;
  if (Is(result, u"0")) return 1;
  double params[8] = {};
  if (!GetSideCarParams(sideCar, params)) return 2;
  for (double p : params)
    if (std::fabs(p) > 0.001) return 0;
  return 2;
}

bool HalvistaCommon::GetSideCarPanTiltRoll(const SideCar& sideCar, std::int32_t& pan, std::int32_t& tilt,
                                           std::int32_t& roll) {
  const CUSharedPtr<CUStringWin> p = ValueOf(sideCar, SideCarXmlName::Pan);
  const CUSharedPtr<CUStringWin> t = ValueOf(sideCar, SideCarXmlName::Tilt);
  const CUSharedPtr<CUStringWin> r = ValueOf(sideCar, SideCarXmlName::Roll);
  // All three angles or none: one missing key leaves every output unchanged. Fractions are
  // dropped, so "12.7" gives 12.
  if (!p || !t || !r) return false;
  pan = IntOf(p);
  tilt = IntOf(t);
  roll = IntOf(r);
  return true;
}

bool HalvistaCommon::GetSideCarLensMask(const SideCar& sideCar, bool& on) {
  const CUSharedPtr<CUStringWin> value = ValueOf(sideCar, SideCarXmlName::LensMask);
  if (!value) return false;
  on = Is(value, u"ON");
  return true;
}

bool HalvistaCommon::GetSideCarInOutPoint(const SideCar& sideCar, std::u16string& inPoint, std::u16string& outPoint) {
  const CUSharedPtr<CUStringWin> in = ValueOf(sideCar, SideCarXmlName::InPoint);
  const CUSharedPtr<CUStringWin> out = ValueOf(sideCar, SideCarXmlName::OutPoint);
  // One point without the other counts as no range, and neither output is written.
  if (!in || !out) return false;
  inPoint = std::u16string(in->View());
  outPoint = std::u16string(out->View());
  return true;
}

// Fields whose key is absent keep what the caller put in, so params and frame need their defaults
// beforehand. True means at least one key held a text, even one that parsed to 0.
bool HalvistaCommon::GetSideCarDevelopParams(const SideCar& sideCar, SideCarDevelopParams& params,
                                             std::int64_t& frame) {
  if (!sideCar) return false;
  using enum SideCarXmlName;
  bool any = false;
  // Runs the store step only for a present value, which is what allows the lambdas below to
  // dereference it unchecked.
  auto read = [&](SideCarXmlName key, auto&& store) {
    const CUSharedPtr<CUStringWin> value = ValueOf(sideCar, key);
    if (!value) return;
    store(value);
    any = true;
  };
  using V = const CUSharedPtr<CUStringWin>&;
  read(WBSetting, [&](V v) { params.whiteBalanceState = ConvertWBStateTextToEnum(v->View()); });
  read(ColorTemperature, [&](V v) { params.colorTemperature = IntOf(v); });
  read(WBShift, [&](V v) { params.whiteBalanceShift = ParseSideCarNumber(v->View()); });
  read(X, [&](V v) { params.clickX = IntOf(v); });
  read(Y, [&](V v) { params.clickY = IntOf(v); });
  read(Frame, [&](V v) {
    const double f = ParseSideCarNumber(v->View());
    // The bounds lie just inside the int64 range, about 9.223e18, so the cast is always defined.
    // NaN is stored as frame 0.
    frame = f >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
            : f <= -9.2e18 ? std::numeric_limits<std::int64_t>::min()
                           : static_cast<std::int64_t>(f == f ? f : 0.0);
  });
  read(Exposure, [&](V v) { params.exposure = ParseSideCarNumber(v->View()); });
  read(ColorSpace, [&](V v) { params.colorSpace = ConvertGamutTextToColorSpaceCode(v->View()); });
  read(Gamma, [&](V v) { params.gamma = ConvertGammaTextToGammaCode(v->View()); });
  read(ISOSetting, [&](V v) { params.customISO = ConvertISOSettingTextToCode(v->View()) == 2; });
  read(ISOSpeed, [&](V v) { params.isoSpeed = IntOf(v); });
  read(SHARPNESS2_Status, [&](V v) { params.sharpness2 = Is(v, u"ON"); });
  read(Strength, [&](V v) { params.strength = IntOf(v); });
  read(Fineness, [&](V v) { params.fineness = IntOf(v); });
  read(Threshold, [&](V v) { params.threshold = IntOf(v); });
  read(Noise, [&](V v) { params.noise = IntOf(v); });
  read(ChromaticAberration, [&](V v) { params.chromaticAberration = Is(v, u"ON"); });
  read(PeripheralIllumination, [&](V v) { params.peripheralIllumination = Is(v, u"ON"); });
  return any;
}

bool HalvistaCommon::GetSideCarSharpness2Status(const SideCar& sideCar, bool& on) {
  const CUSharedPtr<CUStringWin> value = ValueOf(sideCar, SideCarXmlName::SHARPNESS2_Status);
  if (!value) return false;
  on = Is(value, u"ON");
  return true;
}

bool HalvistaCommon::GetSideCarStabSettings(const SideCar& sideCar, bool& on, std::int32_t& strengthMode,
                                            std::int32_t& detectionMode) {
  const CUSharedPtr<CUStringWin> status = ValueOf(sideCar, SideCarXmlName::STAB_Status);
  // Without STAB_Status the two modes are not looked at.
  if (!status) return false;
  const CUSharedPtr<CUStringWin> mode = ValueOf(sideCar, SideCarXmlName::Mode);
  const CUSharedPtr<CUStringWin> mode2 = ValueOf(sideCar, SideCarXmlName::Mode2);
  if (mode) {
    // The on flag is written only together with Mode. With just STAB_Status and Mode2 stored, the
    // call returns true and changes detectionMode alone.
    on = Is(status, u"ON");
    strengthMode = Is(mode, u"1") ? 1 : 2;
  }
  if (mode2) {
    if (Is(mode2, u"2")) detectionMode = 2;
    else if (Is(mode2, u"3")) detectionMode = 3;
    else if (Is(mode2, u"1")) detectionMode = 1;
    else detectionMode = 0;
  }
  return mode || mode2;
}
