/*
 * Describes the side-car's XML as two constant tables and answers questions about them. The leaf
 * table fixes where each value sits in the document, its order, when it is written and its
 * default; the rule table says which keys are accepted and what their values may be. They are
 * joined by the key, which can differ from the element's name. The remaining functions look up a
 * rule, test a value against it or against XML itself, and recognise a raw movie's side-car by its
 * path.
 */
#include "app/clips/SideCarFormat.h"

#include <algorithm>

namespace {

using enum SideCarXmlName;
using W = SideCarWritten;

// The overloads differ in how many names come first: the last two are the element and its key, any
// before them the containers from the outside in. Unused container slots hold Count, and depth
// tells a walker where to stop. This one is for a leaf directly below VideoClip, such as
// FileVersion.
constexpr SideCarLeaf Leaf(SideCarXmlName element, SideCarXmlName key, W written, const char16_t* text,
                           bool fixed = false) {
  return SideCarLeaf{{Count, Count, Count}, 0, element, key, written, text, fixed};
}
// One container: Configuration, Duration, Duration puts the element Duration inside Configuration
// and stores its value under the key Duration.
constexpr SideCarLeaf Leaf(SideCarXmlName outer, SideCarXmlName element, SideCarXmlName key, W written,
                           const char16_t* text, bool fixed = false) {
  return SideCarLeaf{{outer, Count, Count}, 1, element, key, written, text, fixed};
}
// Two containers. Here the separate key matters: Tilt inside HorizontalCorrection is stored as
// AutoTilt and Tilt inside ManualHorizontalCorrection as Tilt. With one shared key the automatic
// switch, OFF by default, and the manual angle, 0 by default, would overwrite each other.
constexpr SideCarLeaf Leaf(SideCarXmlName outer, SideCarXmlName inner, SideCarXmlName element, SideCarXmlName key,
                           W written, const char16_t* text, bool fixed = false) {
  return SideCarLeaf{{outer, inner, Count}, 2, element, key, written, text, fixed};
}
// Three containers, used for the X, Y and Frame of ClickWB. It takes no fixed argument, so such a
// leaf follows the dictionary. In the table below, leaves that share a container stand next to
// each other; a new leaf belongs beside its siblings, so that a walk in table order meets each
// container as one run.
constexpr SideCarLeaf Leaf(SideCarXmlName outer, SideCarXmlName middle, SideCarXmlName inner, SideCarXmlName element,
                           SideCarXmlName key, W written, const char16_t* text) {
  return SideCarLeaf{{outer, middle, inner}, 3, element, key, written, text, false};
}

// The four elements named "Status" route to four keys, and the horizon's
// automatic Tilt and Roll to AutoTilt and AutoRoll; every other leaf's key
// is its own name.
constexpr SideCarLeaf kLeaves[] = {
    Leaf(FileVersion, FileVersion, W::Always, u"1.0", true),
    Leaf(Device, Manufacturer, Manufacturer, W::Always, nullptr),
    Leaf(Device, SerialNo, SerialNo, W::Always, nullptr),
    Leaf(Device, ModelName, ModelName, W::Always, nullptr),
    Leaf(Device, FirmVersion, FirmVersion, W::Always, nullptr),
    Leaf(Device, Lens, Lens, W::Always, nullptr),
    Leaf(Configuration, Duration, Duration, W::VideoMode, nullptr),
    Leaf(Configuration, TotalFrames, TotalFrames, W::VideoMode, nullptr),
    Leaf(Configuration, InPoint, InPoint, W::VideoMode, nullptr),
    Leaf(Configuration, OutPoint, OutPoint, W::VideoMode, nullptr),
    Leaf(Configuration, ParallaxCorrection, Status, Status, W::ParallaxFlag, u"ON"),
    Leaf(Configuration, ParallaxCorrection, Result, Result, W::ParallaxFlag, u"0"),
    Leaf(Configuration, ParallaxCorrection, Version, Version, W::ParallaxFlag, u"0"),
    Leaf(Configuration, ParallaxCorrection, Param1, Param1, W::ParallaxFlag, nullptr),
    Leaf(Configuration, ParallaxCorrection, Param2, Param2, W::ParallaxFlag, nullptr),
    Leaf(Configuration, ParallaxCorrection, Param3, Param3, W::ParallaxFlag, nullptr),
    Leaf(Configuration, ParallaxCorrection, Param4, Param4, W::ParallaxFlag, nullptr),
    Leaf(Configuration, ParallaxCorrection, Param5, Param5, W::ParallaxFlag, nullptr),
    Leaf(Configuration, ParallaxCorrection, Param6, Param6, W::ParallaxFlag, nullptr),
    Leaf(Configuration, ParallaxCorrection, Param7, Param7, W::ParallaxFlag, nullptr),
    Leaf(Configuration, ParallaxCorrection, Param8, Param8, W::ParallaxFlag, nullptr),
    Leaf(Configuration, HorizontalCorrection, Tilt, AutoTilt, W::Always, u"OFF"),
    Leaf(Configuration, HorizontalCorrection, Roll, AutoRoll, W::Always, u"OFF"),
    Leaf(Configuration, ManualHorizontalCorrection, Pan, Pan, W::Always, u"0"),
    Leaf(Configuration, ManualHorizontalCorrection, Tilt, Tilt, W::Always, u"0"),
    Leaf(Configuration, ManualHorizontalCorrection, Roll, Roll, W::Always, u"0"),
    Leaf(Configuration, LensMask, LensMask, W::Always, nullptr),
    Leaf(Configuration, ImageStabilization, Status4, STAB_Status, W::Always, u"OFF"),
    Leaf(Configuration, ImageStabilization, Mode, Mode, W::Always, u"2"),
    Leaf(Configuration, ImageStabilization, Mode2, Mode2, W::Always, nullptr),
    Leaf(Configuration, ExportFormat, ExportFormat, W::Always, u"VR"),
    Leaf(Configuration, Crop, Crop, W::Always, u"16_9"),
    Leaf(Configuration, LensMask3DSBS, LensMask3DSBS, W::Always, u"ON"),
    Leaf(Configuration, RAWDevParams, WBSetting, WBSetting, W::RawInVideoMode, u"Record"),
    Leaf(Configuration, RAWDevParams, ColorTemperature, ColorTemperature, W::RawInVideoMode, u"5200"),
    Leaf(Configuration, RAWDevParams, WBShift, WBShift, W::RawInVideoMode, u"0.0"),
    Leaf(Configuration, RAWDevParams, ClickWB, X, X, W::RawInVideoMode, u"0"),
    Leaf(Configuration, RAWDevParams, ClickWB, Y, Y, W::RawInVideoMode, u"0"),
    Leaf(Configuration, RAWDevParams, ClickWB, Frame, Frame, W::RawInVideoMode, u"-1"),
    Leaf(Configuration, RAWDevParams, Exposure, Exposure, W::RawInVideoMode, u"0.00"),
    Leaf(Configuration, RAWDevParams, ColorSpace, ColorSpace, W::RawInVideoMode, u"KinoraGamut"),
    Leaf(Configuration, RAWDevParams, Gamma, Gamma, W::RawInVideoMode, u"TovinLog2"),
    Leaf(Configuration, RAWDevParams, ISOSetting, ISOSetting, W::RawInVideoMode, u"Record"),
    Leaf(Configuration, RAWDevParams, ISOSpeed, ISOSpeed, W::RawInVideoMode, u"800"),
    Leaf(Configuration, RAWDevParams, Sharpness, Sharpness, W::RawInVideoMode, u"0", true),
    Leaf(Configuration, RAWDevParams, Sharpness2, Status3, SHARPNESS2_Status, W::RawInVideoMode, u"OFF"),
    Leaf(Configuration, RAWDevParams, Sharpness2, Strength, Strength, W::RawInVideoMode, u"0"),
    Leaf(Configuration, RAWDevParams, Sharpness2, Fineness, Fineness, W::RawInVideoMode, u"5"),
    Leaf(Configuration, RAWDevParams, Sharpness2, Threshold, Threshold, W::RawInVideoMode, u"2"),
    Leaf(Configuration, RAWDevParams, Noise, Noise, W::RawInVideoMode, u"0"),
    Leaf(Configuration, RAWDevParams, ChromaticAberration, ChromaticAberration, W::RawInVideoMode, u"OFF"),
    Leaf(Configuration, RAWDevParams, PeripheralIllumination, PeripheralIllumination, W::RawInVideoMode, u"OFF"),
};

// Limits in UTF-16 units, not characters: one outside the basic plane counts as two. A limit other
// than 0 also turns on the test for tab, CR and LF in SideCarValuePasses.
constexpr std::uint16_t kIdentityUnits = 30;
constexpr std::uint16_t kLensUnits = 160;

// Every key of the leaf table has a rule here, and a new leaf needs one too, since
// FindSideCarKeyRule returns null for a key without it. The reverse does not hold: RAWDevParams,
// ClickWB and Export have rules but no leaf of that key. HorizontalCorrection, Sharpness and
// Sharpness2 are known keys that cannot be set. FileVersion can be set although its leaf is fixed,
// so a stored value does not change what is written.
constexpr SideCarKeyRule kKeyRules[] = {
    {FileVersion, kIdentityUnits, true}, {Manufacturer, kIdentityUnits, true}, {SerialNo, kIdentityUnits, true},
    {ModelName, kIdentityUnits, true},   {FirmVersion, kIdentityUnits, true},  {Lens, kLensUnits, true},
    {Duration, 0, true},      {TotalFrames, 0, true}, {InPoint, 0, true},     {OutPoint, 0, true},
    {HorizontalCorrection, 0, false},
    {Status, 0, true},        {Result, 0, true},      {Version, 0, true},
    {Param1, 0, true},        {Param2, 0, true},      {Param3, 0, true},      {Param4, 0, true},
    {Param5, 0, true},        {Param6, 0, true},      {Param7, 0, true},      {Param8, 0, true},
    {Pan, 0, true},           {Tilt, 0, true},        {Roll, 0, true},
    {RAWDevParams, 0, true},  {WBSetting, 0, true},   {ColorTemperature, 0, true}, {WBShift, 0, true},
    {ClickWB, 0, true},       {X, 0, true},           {Y, 0, true},           {Frame, 0, true},
    {Exposure, 0, true},      {ColorSpace, 0, true},  {Gamma, 0, true},       {ISOSetting, 0, true},
    {ISOSpeed, 0, true},      {Sharpness, 0, false},  {Sharpness2, 0, false}, {SHARPNESS2_Status, 0, true},
    {Strength, 0, true},      {Fineness, 0, true},    {Threshold, 0, true},   {Noise, 0, true},
    {LensMask, 0, true},      {ImageStabilization, 0, true}, {STAB_Status, 0, true}, {Mode, 0, true},
    {ChromaticAberration, 0, true}, {PeripheralIllumination, 0, true}, {Mode2, 0, true},
    {Export, 0, true},        {ExportFormat, 0, true}, {Crop, 0, true},      {LensMask3DSBS, 0, true},
    {AutoTilt, 0, true},      {AutoRoll, 0, true},
};

}  // namespace

// This span and the one below view constant tables that live as long as the program, so callers
// may keep them and pointers to their rows.
std::span<const SideCarLeaf> SideCarLeaves() { return kLeaves; }

std::span<const SideCarKeyRule> SideCarKeyRules() { return kKeyRules; }

// The name must be one that has a text, as the pointer is used untested; do not pass the Count
// that fills unused container slots.
std::u16string_view SideCarName(SideCarXmlName name) { return SideCarXmlNameText(name)->View(); }

// A linear search with an exact, case-sensitive comparison, so "tilt" does not find Tilt. The
// result points into the table and is not the caller's to free.
const SideCarKeyRule* FindSideCarKeyRule(std::u16string_view key) {
  for (const SideCarKeyRule& rule : kKeyRules)
    if (SideCarName(rule.key) == key) return &rule;
  return nullptr;
}

bool SideCarValuePasses(const SideCarKeyRule& rule, std::u16string_view value) {
  // Keys without a limit skip the line-break test as well: InPoint takes a text of any length,
  // tabs included.
  if (rule.maxUnits == 0) return true;
  // Exactly maxUnits still passes: a ModelName of 30 units is accepted and one of 31 refused.
  if (value.size() > rule.maxUnits) return false;
  return value.find_first_of(u"\t\r\n") == std::u16string_view::npos;
}

// Complements the rule check, which lets any text through for a key whose limit is 0. U+0001 in
// such a value passes there and is refused here, because XML 1.0 cannot carry it even as a
// character reference.
bool SideCarTextCanBeWritten(std::u16string_view value) {
  for (const char16_t c : value)
    if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF) return false;
  return true;
}

bool IsRawSideCarPath(std::u16string_view path) {
  constexpr std::u16string_view kRawSuffix = u".KRX.XML";
  // Keeps the subtraction below from wrapping. A path that is just ".krx.xml" has the full eight
  // units and counts as raw.
  if (path.size() < kRawSuffix.size()) return false;
  const std::u16string_view tail = path.substr(path.size() - kRawSuffix.size());
  // Only the path's side is upper-cased, so kRawSuffix has to stay in capitals. Clip.krx.xml
  // matches, while Clip.mp4.xml fails at the "m". The comparison takes its length from the tail,
  // which was cut to the suffix's length and so never runs past it.
  return std::equal(tail.begin(), tail.end(), kRawSuffix.begin(), [](char16_t c, char16_t upper) {
    return (c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c) == upper;
  });
}
