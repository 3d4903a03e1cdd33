/*
 * Collects entries of slot number and escaped value, then renders them as one XML document ordered
 * by slot. Text passes through UTF-16 and back to become valid UTF-8, is escaped, and is cut last,
 * so the stored value is ready to be written as it stands. Numbers skip those steps because
 * decimal digits need no escaping. The key table is the single source of slot numbers and element
 * names, and an entry without a key name is refused when it is added, so rendering needs no check
 * for it.
 */
#include "app/usage/CXMLUsageSurvey.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <sstream>

#include "platform/text/Text.h"

namespace {

// The key names in slot order; the last four slots are empty.
constexpr std::array<std::string_view, CXMLUsageSurvey::kKeySlots> kKeyNames = {
    "SIW_csproductName", "SIW_csproductVendor", "SIW_baseboardManufacturer", "SIW_baseboardProduct", "SIW_CPU",
    "SIW_CPU_NUM", "SIW_RAM", "SIW_GPU1", "SIW_GPU1_VRAM", "SIW_GPU2", "SIW_GPU2_VRAM", "SIW_GPU_NUM",
    "ListMovieNum", "ListStillNum", "PreviewMovieNum", "PreviewStillNum", "MostCameraName", "MostLensName",
    "MostCameraSerialNumber", "MostLensSerialNumber", "NoLensMetaClipNum", "MostVideoTime", "MostVideoSize",
    "MostVideoFps", "MostStillSize", "MostCodec", "H.264Num", "HevcNum", "KrxNum", "M_LogOnNum",
    "M_MostYUV420-8bitNum", "M_MostYUV420-10bitNum", "M_MostYUV422-8bitNum", "M_MostYUV422-10bitNum",
    "UnSupportVRLensClipNum", "LMDCnvJPGNum", "OthCnvJPGNum", "MostAudioType", "UI_ParallaxNum",
    "UI_HorizontalNum", "UI_PanNum", "UI_TiltNum", "UI_RollNum", "UI_EquirectanrularNum", "UI_LensMaskNum",
    "UI_CheckVerUpNum", "UI_OpenHPNum", "AvailableGpuAcceleration", "UI_CpuGpuSwitchNum", "UI_LastCpuGpuSetting",
    "EXP_MostLongestTime", "EXP_FromVideoFileNum", "EXP_FromMP4FileNum", "EXP_FromKRXFileNum",
    "EXP_2MinOverTryNum", "EXP_2MinOverSuccessNum", "EXP_Within2MinNum", "EXP_FromStilFileNum", "EXP_H.264Num",
    "EXP_HEVCNum", "EXP_HEVCforEditNum", "EXP_ProResNum", "EXP_DPXNum", "EXP_DPX10bitNum", "EXP_DPX16bitNum",
    "EXP_QlogLutOff", "EXP_QlogLutOn", "EXP_ParallaxOffNum", "EXP_HorizontalOnNum", "EXP_PanNonZeroNum",
    "EXP_TiltNonZeroNum", "EXP_RollNonZeroNum", "EXP_LensMaskOffNum", "EXP_MostSize", "EXP_RawUseGpuNum",
    "EXP_RawUseCpuNum", "EXP_WhiteBalanceEdit", "EXP_ClickWhiteBalanceEdit", "EXP_WBShiftEdit", "EXP_ISOEdit",
    "EXP_BrightnessEdit", "EXP_SharpnessEdit", "EXP_NREdit", "EXP_ColorSpaceEdit", "EXP_GammaEdit",
    "ERR_ClipRead", "ERR_DisplayProcess", "ERR_AudioProcess", "ERR_LensProcess", "ERR_RawProcess",
    "ERR_ExportProcess", "UI_AntiVRNum", "UI_AntiVRCancelNum", "EXP_VR360Num", "EXP_SharpnessOnNum",
    "EXP_AntiVROnNum", "EXP_AntiVRChaseModeNum", "VMode_All-I", "VMode_IPB", "VMode_RAW", "VMode_Timelapse",
    "NuvelOnFFCamera", "EXP_Most3DTrmSetting", "ListCameraDlusStillNum", "UI_ChgExpSetting", "UI_3DTrmChgNum",
    "EXP_VR180Num", "EXP_3DNum", "EXP_3DTrm16-9Num", "EXP_3DTrm8-9Num", "EXP_3DTrmNoneNum",
    "EXP_MostSize3DTrm16-9", "EXP_MostSize3DTrm8-9", "EXP_MostSize3DTrmNone", "EXP_3DMode1Num",
    "EXP_3DMode2Num", "EXP_AntiVRPictureNum", "EXP_AntiVRHybridNum", "EXP_AntiVRHybridPM1Num",
    "EXP_AntiVRHybridPM2Num", "EXP_AntiVRHybridPS1Num", "EXP_AntiVRHybridPS2Num", "UI_HorizontalTiltNum",
    "UI_HorizontalRollNum", "EXP_DlgDlupOnNum", "ListMovie2DNum", "ListMovie3DNum", "ListStill2DNum",
    "ListStill3DNum", "EXP_2D180Num", "EXP_2D180StillNum", "EXP_VR180Still_Num", "EXP_3DStill_Num",
    "EXP_2D360Num", "EXP_2D360StillNum", "EXP_VR360Still_Num", "EXP_F2CentralNum", "EXP_F2EquirectNum",
    "EXP_F2CentralStillNum", "EXP_F2EquirectStillNum", "EXP_S2CentralNum", "EXP_S2EquirectNum",
    "EXP_S2CentralStillNum", "EXP_S2EquirectStillNum", "ListCameraLens_1", "ListCameraLens_2",
    "ListCameraLens_3", "EXP_CameraLens_1", "EXP_CameraLens_2", "EXP_CameraLens_3", "EXP_AntiVRMode1Num",
    "EXP_AntiVRMode2Num", "BraskOnFFCamera", "EXP_2DNum", "UI_2DTrmChgNum", "EXP_MostSize2D",
    "EXP_MostSizeTrm2D", "EXP_2DStillNum", "UI_2DStillTrmChgNum", "EXP_MostSize2DStill",
    "EXP_MostSizeTrm2DStill", "ListVRClearModeMovieNum", "ListVRClearModeStillNum", "", "", "", ""};

// AddNumber compares this by name, so moving the key to another slot of the table does not break
// the exception for 0.
constexpr std::string_view kAlwaysWrittenCounter = "UI_OpenHPNum";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Bytes of the UTF-8 sequence that starts with `lead` (valid input).
std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Tested from the longest form down: 0xE2 fails this test, passes the next and gives 3. The lead
  // is not validated (a continuation byte gives 2), so callers limit the length to the bytes that
  // are left.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// Line-structure characters, which XML 1.0 holds only as references here
// so that every entry stays on its line.
const char* LineReference(char c) {
  // Null tells EscapeText that the character needs no line reference and goes on to the markup
  // characters.
  switch (c) {
    case '\t': return "&#9;";
    case '\n': return "&#10;";
    case '\r': return "&#13;";
    default: return nullptr;
  }
}

// The characters XML 1.0 cannot hold at all: C0 controls other than tab,
// line feed and carriage return, and U+FFFE and U+FFFF.
bool IsForbiddenInXml(std::string_view sequence) {
  if (sequence.size() == 1) {
    const auto c = static_cast<unsigned char>(sequence[0]);
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
  }
  // The three-byte UTF-8 forms of U+FFFE and U+FFFF; every other longer sequence is allowed.
  return sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF";
}

std::string Version(std::u16string_view version) {
  // Valid UTF-8 after the conversion (unpaired surrogates became U+FFFD).
  const std::string utf8 = hlx::text::Utf16ToUtf8(version);
  std::size_t end = 0;
  std::size_t characters = 0;
  while (end < utf8.size() && characters < CXMLUsageSurvey::kMaxVersionBytes) {
    end += SequenceLength(static_cast<unsigned char>(utf8[end]));
    ++characters;
  }
  return utf8.substr(0, std::min(end, utf8.size()));
}

}  // namespace

// The version is kept unescaped and is escaped in Render, so the cut to nine characters cannot
// fall inside a reference.
CXMLUsageSurvey::CXMLUsageSurvey(std::u16string_view version) : m_version(Version(version)) {}

std::string_view CXMLUsageSurvey::KeyName(std::int32_t key) {
  // An empty view stands for both a number outside the table and an empty slot, so the Add methods
  // need one test for the two cases.
  if (key < 0 || key >= kKeySlots) return {};
  return kKeyNames[static_cast<std::size_t>(key)];
}

std::int32_t CXMLUsageSurvey::KeyNumber(std::string_view name) {
  // Without this test an empty name would match the first empty slot, 163.
  if (name.empty()) return -1;
  const auto found = std::find(kKeyNames.begin(), kKeyNames.end(), name);
  return found == kKeyNames.end() ? -1 : static_cast<std::int32_t>(found - kKeyNames.begin());
}

void CXMLUsageSurvey::AddNumber(std::int32_t key, std::uint64_t value) {
  if (KeyName(key).empty()) return;
  // A key that is missing from the report therefore reads as a count of 0.
  if (value == 0 && KeyName(key) != kAlwaysWrittenCounter) return;
  // The largest 64-bit value has 20 digits. to_chars writes no terminator, so the string is built
  // from the returned end.
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  if (error != std::errc()) return;
  m_entries.push_back({key, std::string(digits, end)});
}

void CXMLUsageSurvey::AddText(std::int32_t key, std::u16string_view text) {
  if (text.empty()) return;
  AddUtf8(key, hlx::text::Utf16ToUtf8(text));
}

// An empty text that comes here directly still makes an entry with an empty value, unlike in
// AddText. Entries are not merged: adding a key twice writes two elements.
void CXMLUsageSurvey::AddUtf8(std::int32_t key, std::string_view text) {
  if (KeyName(key).empty()) return;
  // Through UTF-16 and back: every invalid sequence becomes U+FFFD.
  const std::string valid = hlx::text::Utf16ToUtf8(hlx::text::Utf8ToUtf16(text));
  // The cut comes after the escaping because references lengthen the text: 256 ampersands would
  // grow to 1280 bytes if they were cut first.
  m_entries.push_back({key, CutEscaped(EscapeText(valid), kMaxValueBytes)});
}

std::string CXMLUsageSurvey::EscapeText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    // A sequence broken off at the end of the text is taken with the bytes it has, so substr and
    // the index stay within the input.
    const std::size_t length = std::min(SequenceLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
    const std::string_view sequence = utf8.substr(i, length);
    i += length;
    if (length == 1) {
      const char c = sequence[0];
      if (const char* reference = LineReference(c)) {
        out += reference;
        continue;
      }
      // Inside this switch, continue goes on with the while loop, so a replaced character does not
      // reach the plain append below.
      switch (c) {
        case '&': out += "&amp;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        case '"': out += "&quot;"; continue;
        case '\'': out += "&apos;"; continue;
        default: break;
      }
    }
    if (IsForbiddenInXml(sequence)) {
      out += kReplacement;
      continue;
    }
    out += sequence;
  }
  return out;
}

// Moves forward by whole units, where a unit is one character or one reference. "a&amp;b" with
// limit 5 gives "a", since 1 + 5 bytes exceed it; with limit 6 it gives "a&amp;".
std::string CXMLUsageSurvey::CutEscaped(std::string_view escaped, std::size_t limit) {
  std::size_t end = 0;
  while (end < escaped.size()) {
    std::size_t unit = SequenceLength(static_cast<unsigned char>(escaped[end]));
    // EscapeText turns every literal ampersand into a reference, so in its output this byte starts
    // one. Without a closing semicolon the whole rest counts as one unit and is kept or dropped
    // together.
    if (escaped[end] == '&') {
      const std::size_t semicolon = escaped.find(';', end);
      unit = semicolon == std::string_view::npos ? escaped.size() - end : semicolon + 1 - end;
    }
    unit = std::min(unit, escaped.size() - end);
    if (end + unit > limit) break;
    end += unit;
  }
  return std::string(escaped.substr(0, end));
}

void CXMLUsageSurvey::Render(std::ostream& out) const {
  if (m_version.empty()) return;
  // Sorting pointers leaves the entries in the order they were added and copies no values, which
  // also lets this method stay const.
  std::vector<const Entry*> sorted;
  sorted.reserve(m_entries.size());
  for (const Entry& entry : m_entries) sorted.push_back(&entry);
  // The stable sort keeps entries of the same key in the order they were added.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->key < b->key; });

  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  out << "<Ovimark Format=\"0001\">\n";
  out << "\t<AppInfo Name=\"Halvista\" Version=\"" << EscapeText(m_version) << "\">\n";
  for (const Entry* entry : sorted) {
    const std::string_view name = KeyName(entry->key);
    // The value was escaped when it was added; escaping it again would turn "&amp;" into
    // "&amp;amp;".
    out << "\t\t<" << name << " Type=\"HLX\">" << entry->value << "</" << name << ">\n";
  }
  out << "\t</AppInfo>\n";
  out << "</Ovimark>\n";
}

std::string CXMLUsageSurvey::RenderText() const {
  std::ostringstream out;
  Render(out);
  return out.str();
}
