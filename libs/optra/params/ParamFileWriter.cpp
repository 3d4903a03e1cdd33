#include "libs/optra/params/ParamFileWriter.h"

#include "libs/optra/params/ParamNumbers.h"

#include <cerrno>
#include <unistd.h>

namespace hlx::optra {
namespace {

bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The string literal the engine's tokeniser reads back as `text`: quotes,
// backslashes and control characters escaped, except the byte after a
// Shift-JIS lead byte, which the tokeniser takes as it stands.
std::string QuoteParamText(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsShiftJisLead(static_cast<unsigned char>(c)) && i + 1 < text.size()) {
      out.push_back(c);
      out.push_back(text[++i]);
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\a': out += "\\a"; break;
      default: out.push_back(c); break;
    }
  }
  out.push_back('"');
  return out;
}

bool WriteAll(int fd, const std::string& bytes, int& error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

ParamFileEntry IntegerEntry(const char* name, std::int64_t value) {
  ParamFileEntry e;
  e.name = name;
  e.m_eType = ParamFileEntry::Integer;
  e.integerValue = static_cast<std::int32_t>(value);
  return e;
}

ParamFileEntry DoubleEntry(const char* name, double value) {
  ParamFileEntry e;
  e.name = name;
  e.m_eType = ParamFileEntry::Double;
  e.doubleValue = value;
  return e;
}

}  // namespace

std::string FormatParamEntryLine(const ParamFileEntry& entry) {
  std::string value;
  switch (entry.m_eType) {
    case ParamFileEntry::Integer:
      value = FormatInteger(entry.integerValue);
      break;
    case ParamFileEntry::Double:
      value = FormatRoundTripDecimal(entry.doubleValue);
      if (value.empty()) return std::string();
      break;
    case ParamFileEntry::Text:
      value = QuoteParamText(entry.textValue);
      break;
    default:
      return std::string();
  }
  return entry.name + " = " + value + " ;\r\n";
}

bool WriteParamSection(const ParamFileSection& section, int fd, const ConsoleSink& console) {
  int error = 0;
  if (!WriteAll(fd, "[" + section.name + "]\r\n", error)) {
    console.OutF("Error : WriteFile(section) dwError=%u \n", static_cast<unsigned>(error));
    return false;
  }
  for (const ParamFileEntry& entry : section.entries) {
    const std::string line = FormatParamEntryLine(entry);
    if (line.empty()) {
      if (entry.m_eType < ParamFileEntry::Integer || entry.m_eType > ParamFileEntry::Text)
        console.OutF("Error : m_eType = %d \n", entry.m_eType);
      console.OutF("Error : WriteForFile(%s) \n", entry.name.c_str());
      return false;
    }
    if (!WriteAll(fd, line, error)) {
      console.OutF("Error : WriteFile(%s) dwError=%u \n", entry.name.c_str(), static_cast<unsigned>(error));
      return false;
    }
  }
  return true;
}

ParamFileSection MakeOptraSection(const OPTRA_T& r) {
  ParamFileSection s;
  s.name = "OPTRA";
  auto& e = s.entries;
  e.push_back(IntegerEntry("PIX_input_width", r.PIX_input_width));
  e.push_back(IntegerEntry("PIX_input_height", r.PIX_input_height));
  e.push_back(DoubleEntry("AOV_input_width", r.AOV_input_width));
  e.push_back(DoubleEntry("AOV_input_height", r.AOV_input_height));
  e.push_back(IntegerEntry("output_width", r.output_width));
  e.push_back(IntegerEntry("output_height", r.output_height));
  e.push_back(DoubleEntry("alpha", r.alpha));
  e.push_back(DoubleEntry("beta", r.beta));
  e.push_back(IntegerEntry("hard_compatible", r.hard_compatible));
  e.push_back(DoubleEntry("left_img_c_center_X", r.left_img_c_center_X));
  e.push_back(DoubleEntry("left_img_c_center_Y", r.left_img_c_center_Y));
  e.push_back(DoubleEntry("right_img_c_center_X", r.right_img_c_center_X));
  e.push_back(DoubleEntry("right_img_c_center_Y", r.right_img_c_center_Y));
  e.push_back(DoubleEntry("img_c_diameter", r.img_c_diameter));
  e.push_back(DoubleEntry("FOV", r.FOV));
  e.push_back(DoubleEntry("left_eye_lambda", r.left_eye_lambda));
  e.push_back(DoubleEntry("right_eye_lambda", r.right_eye_lambda));
  e.push_back(DoubleEntry("left_eye_psi", r.left_eye_psi));
  e.push_back(DoubleEntry("right_eye_psi", r.right_eye_psi));
  e.push_back(DoubleEntry("left_eye_roll", r.left_eye_roll));
  e.push_back(DoubleEntry("right_eye_roll", r.right_eye_roll));
  e.push_back(DoubleEntry("left_eye_magnify_v", r.left_eye_magnify_v));
  e.push_back(DoubleEntry("right_eye_magnify_v", r.right_eye_magnify_v));
  e.push_back(DoubleEntry("left_eye_magnify_h", r.left_eye_magnify_h));
  e.push_back(DoubleEntry("right_eye_magnify_h", r.right_eye_magnify_h));
  e.push_back(DoubleEntry("distortion_coeff1", r.distortion_coeff1));
  e.push_back(DoubleEntry("distortion_coeff2", r.distortion_coeff2));
  e.push_back(DoubleEntry("distortion_coeff3", r.distortion_coeff3));
  e.push_back(DoubleEntry("distortion_coeff4", r.distortion_coeff4));
  e.push_back(DoubleEntry("distortion_coeff5", r.distortion_coeff5));
  e.push_back(DoubleEntry("distortion_coeff6", r.distortion_coeff6));
  e.push_back(DoubleEntry("left_eye_x0", r.left_eye_x0));
  e.push_back(DoubleEntry("left_eye_y0", r.left_eye_y0));
  e.push_back(DoubleEntry("right_eye_x0", r.right_eye_x0));
  e.push_back(DoubleEntry("right_eye_y0", r.right_eye_y0));
  e.push_back(DoubleEntry("left_eye_shift_x", r.left_eye_shift_x));
  e.push_back(DoubleEntry("left_eye_shift_y", r.left_eye_shift_y));
  e.push_back(DoubleEntry("right_eye_shift_x", r.right_eye_shift_x));
  e.push_back(DoubleEntry("right_eye_shift_y", r.right_eye_shift_y));
  e.push_back(DoubleEntry("camera_psi", r.camera_psi));
  e.push_back(DoubleEntry("camera_roll", r.camera_roll));
  e.push_back(DoubleEntry("m_left_eye_x0", r.m_left_eye_x0));
  e.push_back(DoubleEntry("m_left_eye_y0", r.m_left_eye_y0));
  e.push_back(DoubleEntry("m_right_eye_x0", r.m_right_eye_x0));
  e.push_back(DoubleEntry("m_right_eye_y0", r.m_right_eye_y0));
  e.push_back(DoubleEntry("m_left_eye_lambda", r.m_left_eye_lambda));
  e.push_back(DoubleEntry("m_left_eye_psi", r.m_left_eye_psi));
  e.push_back(DoubleEntry("m_left_eye_roll", r.m_left_eye_roll));
  e.push_back(DoubleEntry("m_right_eye_lambda", r.m_right_eye_lambda));
  e.push_back(DoubleEntry("m_right_eye_psi", r.m_right_eye_psi));
  e.push_back(DoubleEntry("m_right_eye_roll", r.m_right_eye_roll));
  e.push_back(DoubleEntry("is_lambda", r.is_lambda));
  e.push_back(DoubleEntry("is_psi", r.is_psi));
  e.push_back(DoubleEntry("is_roll", r.is_roll));
  e.push_back(DoubleEntry("baseline", r.baseline));
  ParamFileEntry version;
  version.name = "format_version";
  version.m_eType = ParamFileEntry::Text;
  version.textValue = r.format_version != nullptr ? r.format_version : "";
  e.push_back(version);
  // The projection, screen, attitude-correction and mask keys follow, so a
  // reader gets the whole record back instead of zeros.
  e.push_back(IntegerEntry("tf_mode", r.tf_mode));
  e.push_back(DoubleEntry("projection_FOV", r.projection_FOV));
  e.push_back(DoubleEntry("projection_lambda", r.projection_lambda));
  e.push_back(DoubleEntry("projection_psi", r.projection_psi));
  e.push_back(DoubleEntry("projection_roll", r.projection_roll));
  e.push_back(IntegerEntry("circle_or_square", r.circle_or_square));
  e.push_back(DoubleEntry("offset_parallax", r.offset_parallax));
  e.push_back(DoubleEntry("screen_dist", r.screen_dist));
  e.push_back(DoubleEntry("screen_size_X", r.screen_size_X));
  e.push_back(DoubleEntry("screen_size_Y", r.screen_size_Y));
  e.push_back(DoubleEntry("m_camera_psi", r.m_camera_psi));
  e.push_back(DoubleEntry("m_camera_roll", r.m_camera_roll));
  e.push_back(IntegerEntry("lens_mask", r.lens_mask));
  e.push_back(IntegerEntry("shade_mask", r.shade_mask));
  e.push_back(DoubleEntry("mask_pan", r.mask_pan));
  e.push_back(DoubleEntry("mask_tilt", r.mask_tilt));
  e.push_back(DoubleEntry("mask_roll", r.mask_roll));
  e.push_back(DoubleEntry("mask_shrink_angle", r.mask_shrink_angle));
  return s;
}

bool WriteOptraSection(const OPTRA_T& record, int fd, const ConsoleSink& console) {
  return WriteParamSection(MakeOptraSection(record), fd, console);
}

}  // namespace hlx::optra
