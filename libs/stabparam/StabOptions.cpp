/*
 * Collects options as text in one map and turns them into numbers only when a field is read. The
 * constructor stores the argument list, LoadSource adds the keys of a file section through load
 * and storeIfAbsent, and the two section readers at the end copy values into the control record or
 * the parameter block. ParseInteger and ParseReal do the conversions; text they refuse leaves the
 * fallback in place, so a bad number is dropped without an error.
 */
#include "libs/stabparam/StabOptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "libs/kpmatch/ParamDocument.h"

namespace hlx::stab {

namespace {

// Parameter texts are a few kilobytes; anything larger is not one.
constexpr std::size_t kMaxSourceBytes = fpu::ParamDocument::kMaxFileBytes;
constexpr double kPi = 3.141592653589793;

// A fixed set instead of isspace, which depends on the locale and must not be given a negative
// char.
bool IsCBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsCBlank(text[i])) ++i;
  return text.substr(i);
}

// Shifts the digits in from the right, so a full-length number may set the sign bit: 64 ones give
// -1, while "101" gives 5. One wrong digit refuses the whole text, unlike the decimal form, which
// stops there. The caller passes at least one digit.
bool ParseBinary(std::string_view digits, std::int64_t& value) {
  if (digits.size() > 64) return false;
  std::uint64_t bits = 0;
  for (const char c : digits) {
    if (c != '0' && c != '1') return false;
    bits = (bits << 1) | static_cast<std::uint64_t>(c - '0');
  }
  value = static_cast<std::int64_t>(bits);
  return true;
}

// Lower-cases A to Z only, whatever the locale: "P.YAML" gives ".yaml". A dot in a folder name is
// no extension, and a path without one gives an empty string.
std::string LowerExtension(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string extension = path.substr(dot);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return extension;
}

bool IsYamlPath(const std::string& path) {
  const std::string extension = LowerExtension(path);
  return extension == ".yaml" || extension == ".yml";
}

// stat follows links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole of a regular file of at most kMaxSourceBytes. O_NONBLOCK keeps
// a FIFO from holding the open; it is refused as not regular.
bool ReadSource(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  // Checked on the open descriptor, so the answer is about the very file that is read, even if the
  // path is changed meanwhile.
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
            static_cast<std::uint64_t>(info.st_size) <= kMaxSourceBytes;
  bytes.clear();
  char buffer[16384];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The limit is tested again with each block because the file can grow after fstat. The test
    // for n < 0 comes first, since a negative count cast to size_t would be huge.
    if (n < 0 || bytes.size() + static_cast<std::size_t>(n) > kMaxSourceBytes) ok = false;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

// The parts of a triple's text: split at each comma or tab together with
// the blanks around it.
std::vector<std::string_view> SplitTriple(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t separator = text.find_first_of(",\t", start);
    std::size_t end = separator == std::string_view::npos ? text.size() : separator;
    std::size_t first = start;
    // Blanks before the first part and after the last one stay; ParseReal skips the former and
    // stops at the latter. An empty part is kept, so "1, ,3" gives "1", "" and "3".
    if (start > 0)
      while (first < end && text[first] == ' ') ++first;
    if (separator != std::string_view::npos)
      while (end > first && text[end - 1] == ' ') --end;
    parts.push_back(text.substr(first, end - first));
    if (separator == std::string_view::npos) break;
    start = separator + 1;
  }
  return parts;
}

// The three values of a triple's text, or false (nothing written).
bool ParseTriple(const std::string& text, double (&out)[3]) {
  const std::vector<std::string_view> parts = SplitTriple(text);
  // Parts after the third are ignored. An empty one among the first three makes ParseReal fail, so
  // "1,,3" is refused.
  if (parts.size() < 3) return false;
  double values[3];
  for (int i = 0; i < 3; ++i)
    if (!ParseReal(parts[static_cast<std::size_t>(i)], values[i])) return false;
  for (int i = 0; i < 3; ++i) out[i] = values[i];
  return true;
}

}  // namespace

bool ParseInteger(std::string_view text, std::int64_t& value) {
  // The binary form needs a digit after the prefix: a bare "0b" goes on to the decimal part and
  // gives 0, stopping at the "b". No blank or sign may stand before the prefix, so "-0b1" is read
  // as decimal too and gives 0.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'b' || text[1] == 'B')) return ParseBinary(text.substr(2), value);
  std::string_view rest = SkipBlanks(text);
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  // Magnitudes up to 2^63 (the most negative value) in unsigned arithmetic.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  std::uint64_t magnitude = 0;
  std::size_t digits = 0;
  for (; digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9'; ++digits) {
    const std::uint64_t d = static_cast<std::uint64_t>(rest[digits] - '0');
    // Tested before the multiplication so that magnitude cannot pass 2^63. For
    // 9223372036854775809, magnitude is 922337203685477580 when d is 9, and (2^63 - 9) / 10 is
    // 922337203685477579, so the text is refused.
    if (magnitude > (kLimit - d) / 10) return false;
    magnitude = magnitude * 10 + d;
  }
  if (digits == 0) return false;
  // 2^63 itself fits only with a minus sign.
  if (!negative && magnitude == kLimit) return false;
  // The negation is done in unsigned arithmetic, because 2^63 has no positive signed form to
  // negate.
  value = negative ? static_cast<std::int64_t>(~magnitude + 1) : static_cast<std::int64_t>(magnitude);
  return true;
}

bool ParseReal(std::string_view text, double& value) {
  std::string_view rest = SkipBlanks(text);
  bool negative = false;
  // The sign is taken off by hand because from_chars accepts no leading plus.
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  // Decimal or exponent form only: no "inf", "nan" or signs after the sign.
  if (rest.empty() || !((rest[0] >= '0' && rest[0] <= '9') || rest[0] == '.')) return false;
  double parsed = 0.0;
  // Stops at the first character outside the number, so "2.5mm" gives 2.5 and "0x10" gives 0. A
  // lone "." and a number beyond the range of a double are refused.
  const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), parsed, std::chars_format::general);
  if (result.ec != std::errc()) return false;
  value = negative ? -parsed : parsed;
  return true;
}

// An element that starts with "-" becomes a key, and the element after it becomes its value, or an
// empty string at the end of the list. "-a -b 5" stores "-a" with "-b" and "-b" with "5", so a
// flag without a value has to be tested with has, not by its text. When a key is repeated in the
// list, the last one wins.
StabOptionParser::StabOptionParser(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (arguments[i].empty() || arguments[i][0] != '-') continue;
    // The next element is not skipped: a value that begins with "-" is a key as well.
    options_[arguments[i]] = i + 1 < arguments.size() ? arguments[i + 1] : std::string();
  }
}

// Looks for the name exactly as given, so the name needs its leading "-", whereas raw adds a
// missing one. A key stored with an empty value counts as present.
bool StabOptionParser::has(std::string_view name) const { return options_.count(std::string(name)) != 0; }

std::string StabOptionParser::raw(std::string_view name) const {
  std::string key(name);
  if (key.empty() || key[0] != '-') key.insert(key.begin(), '-');
  const auto found = options_.find(key);
  return found == options_.end() ? std::string() : found->second;
}

// A key with empty text gets the fallback just like an absent one.
std::string StabOptionParser::getText(std::string_view name, const std::string& fallback) const {
  std::string value = raw(name);
  return value.empty() ? fallback : value;
}

std::int32_t StabOptionParser::getInt(std::string_view name, std::int32_t fallback) const {
  std::int64_t value = 0;
  // The low 32 bits, as the control record's fields take them.
  return ParseInteger(raw(name), value) ? static_cast<std::int32_t>(static_cast<std::uint32_t>(value)) : fallback;
}

std::int64_t StabOptionParser::getInt64(std::string_view name, std::int64_t fallback) const {
  std::int64_t value = 0;
  return ParseInteger(raw(name), value) ? value : fallback;
}

double StabOptionParser::getReal(std::string_view name, double fallback) const {
  double value = 0.0;
  return ParseReal(raw(name), value) ? value : fallback;
}

// List order is priority order, and presence alone decides: if the first present name has text
// that does not convert, later names are not tried. The pointer returned is the one from the list.
const char* StabOptionParser::firstPresent(AliasList names) const {
  for (const char* name : names)
    if (has(name)) return name;
  return nullptr;
}

// The current target is the fallback, so presets must be in place before the call.
void StabOptionParser::readInt(AliasList names, std::int32_t& target) const {
  if (const char* name = firstPresent(names)) target = getInt(name, target);
}

// The preset passes through int64 and back with its bits unchanged. Decimal text ends at 2^63 - 1,
// so the top bit is reached by a negative number or by 64 binary digits: "-1" sets all 64 bits.
void StabOptionParser::readUInt64(AliasList names, std::uint64_t& target) const {
  if (const char* name = firstPresent(names))
    target = static_cast<std::uint64_t>(getInt64(name, static_cast<std::int64_t>(target)));
}

void StabOptionParser::readReal(AliasList names, double& target) const {
  if (const char* name = firstPresent(names)) target = getReal(name, target);
}

// The present values are first written as text, in the unit of the option, to serve as fallback.
// An option given without a value therefore reads its own target back, while a text with fewer
// than three numbers changes nothing. With textInDegrees, "180,0,90" stores pi, 0 and pi / 2.
void StabOptionParser::readRealTriple(AliasList names, double (&target)[3], bool textInDegrees) const {
  const char* name = firstPresent(names);
  if (name == nullptr) return;
  auto toText = [textInDegrees](double v) { return textInDegrees ? v * 180.0 / kPi : v; };
  const std::string fallback = fmt::format("{},{},{}", toText(target[0]), toText(target[1]), toText(target[2]));
  double values[3];
  if (!ParseTriple(getText(name, fallback), values)) return;
  for (int i = 0; i < 3; ++i) target[i] = textInDegrees ? values[i] * kPi / 180.0 : values[i];
}

void StabOptionParser::readIntTriple(AliasList names, std::int32_t (&target)[3]) const {
  const char* name = firstPresent(names);
  if (name == nullptr) return;
  const std::string fallback = fmt::format("{},{},{}", target[0], target[1], target[2]);
  double values[3];
  if (!ParseTriple(getText(name, fallback), values)) return;
  // Truncated toward zero; a value no 32-bit integer holds leaves the triple.
  for (const double v : values)
    if (!(std::trunc(v) >= -2147483648.0 && std::trunc(v) <= 2147483647.0)) return;
  // Reached only when all three values are in range, so the triple changes as a whole or not at
  // all: "1.9,-1.9,3" gives 1, -1 and 3.
  for (int i = 0; i < 3; ++i) target[i] = static_cast<std::int32_t>(std::trunc(values[i]));
}

// try_emplace keeps an existing entry. This puts the argument list ahead of a file and, within a
// file, the first of two equal keys ahead of the second.
void StabOptionParser::storeIfAbsent(std::string key, std::string value) {
  options_.try_emplace(std::move(key), std::move(value));
}

// The extension alone picks the format. Failures return silently, so a caller that must report a
// bad path has to check it beforehand, as LoadSource does for "-param".
void StabOptionParser::load(const std::string& path, const std::string& section) {
  if (!IsRegularFile(path)) return;
  std::string bytes;
  if (!ReadSource(path, bytes)) return;
  if (IsYamlPath(path)) {
    loadYaml(bytes, section);
  } else {
    loadKeyValueText(bytes, section);
  }
}

void StabOptionParser::loadYaml(const std::string& bytes, const std::string& section) {
  try {
    YAML::Node tree = YAML::Load(bytes);
    // Bracketed scalars become lists, whose text is empty: a bracketed
    // value never reaches an option.
    fpu::rewriteFlowLists(tree);
    if (!tree.IsMap()) return;
    // The const operator[] gives an undefined node for a missing key, which the test below
    // catches, and leaves the tree as it is.
    const YAML::Node& root = tree;
    const YAML::Node node = root[section];
    if (!node.IsDefined() || !node.IsMap()) return;
    for (auto it = node.begin(); it != node.end(); ++it) {
      if (!it->first.IsScalar()) continue;
      // A list, map or null still stores its key with empty text, so has finds it while the get
      // methods return their fallback.
      std::string value = it->second.IsScalar() ? it->second.Scalar() : std::string();
      storeIfAbsent("-" + it->first.Scalar(), std::move(value));
    }
  } catch (...) {
    // A text that does not parse adds nothing.
  }
}

// Lines are skipped until one contains the section name in brackets; an empty section name starts
// at once. A further header does not end the section: as a line without a separator it is passed
// over, and the keys below it are read too, until "---end---" or the end of the text.
void StabOptionParser::loadKeyValueText(const std::string& bytes, const std::string& section) {
  const std::string header = "[" + section + "]";
  bool inSection = section.empty();
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line;
    // Blanks are dropped everywhere, inside values too: "max_dist = 1 2" becomes "max_dist=12".
    // The numbers of a triple must therefore be separated by commas here, since tabs are gone.
    for (std::size_t i = start; i < end; ++i)
      if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r') line += bytes[i];
    start = end + 1;
    if (!inSection) {
      inSection = line.find(header) != std::string::npos;
      continue;
    }
    // find gives npos for a line without the mark, and substr then keeps the whole line.
    line = line.substr(0, line.find(';'));
    line = line.substr(0, line.find('#'));
    if (line.empty()) continue;
    if (line.find("---end---") != std::string::npos) return;
    // A colon anywhere in the line is taken before an equals sign. "period:30" is stored as
    // "-period" with "30".
    std::size_t separator = line.find(':');
    if (separator == std::string::npos) separator = line.find('=');
    if (separator == std::string::npos) continue;
    storeIfAbsent("-" + line.substr(0, separator), line.substr(separator + 1));
  }
}

namespace {

// Steps shared by both section readers: the source named by "-args" or
// "-param" is loaded with the section; 8 for a "-param" that cannot be one.
std::int32_t LoadSource(StabOptionParser& parser, const char* section, const char* argsSection,
                        std::string& paramPath) {
  // Set before any return, so the caller gets this path with "-args" too.
  paramPath = parser.raw("-param");
  const std::string args = parser.raw("-args");
  // "-args" comes first, and "-param" is then not loaded. An "-args" file that cannot be read adds
  // nothing and still gives 0, whereas the "-param" path is checked.
  if (!args.empty()) {
    parser.load(args, argsSection);
    return 0;
  }
  if (paramPath.empty()) return 0;
  if (!IsRegularFile(paramPath) || !IsYamlPath(paramPath)) return kOptionsBadParamFile;
  parser.load(paramPath, section);
  return 0;
}

}  // namespace

// The order is source, readOptInfo, options. Apart from show_info, the three axis periods and the
// three fields near the end, an option falls back to what the record holds at that moment, so it
// beats a value set by readOptInfo, and a missing option keeps that value.
std::int32_t readStabCtrlParams(StabOptionParser& parser, gorvin::StabCtrlParams& p, std::string& paramPath,
                                ReadOptInfoFn readOptInfo) {
  const std::int32_t loaded = LoadSource(parser, "gorvin_stab", "stab", paramPath);
  if (loaded != 0) return loaded;
  if (readOptInfo != nullptr) readOptInfo(paramPath.c_str(), p);

  const StabOptionParser& o = parser;
  // Presence alone switches it on, so "-show_info 0" does as well.
  p.show_info = o.has("-show_info");
  p.period = o.getInt("-period", p.period);
  p.period2 = o.getInt("-period2", p.period2);
  // The axis periods fall back to period, not to their own presets, and so must be read after it:
  // "-period 60 -period_pan 30" gives pan 30, tilt 60 and roll 60.
  p.period_pan = o.getInt("-period_pan", p.period);
  p.period_tilt = o.getInt("-period_tilt", p.period);
  p.period_roll = o.getInt("-period_roll", p.period);
  p.max_thread = o.getInt("-max_thread", p.max_thread);
  p.stab_mode = o.getInt("-stab_mode", p.stab_mode);
  p.opt_mode = o.getInt("-opt_mode", p.opt_mode);
  // Two names of one field; the second is read last and wins.
  p.opt_param = o.getInt("-exp_param", p.opt_param);
  p.opt_param = o.getInt("-opt_param", p.opt_param);
  p.det_angle = o.getReal("-det_angle", p.det_angle);
  p.exp = o.getInt("-exp", p.exp);
  p.max_det_roll_keep_vert = o.getReal("-max_det_roll_keep_vert", p.max_det_roll_keep_vert);
  p.max_feat_num = o.getInt("-max_feat_num", p.max_feat_num);
  p.max_dist = o.getReal("-max_dist", p.max_dist);
  p.min_z = o.getReal("-min_z", p.min_z);
  p.roll_opt_th = o.getReal("-roll_opt_th", p.roll_opt_th);
  p.ptr_opt_th = o.getReal("-ptr_opt_th", p.ptr_opt_th);
  p.max_det_tilt = o.getReal("-max_det_tilt", p.max_det_tilt);
  p.max_det_pan = o.getReal("-max_det_pan", p.max_det_pan);
  p.max_det_roll = o.getReal("-max_det_roll", p.max_det_roll);
  p.warning_tilt = o.getReal("-warning_tilt", p.warning_tilt);
  p.warning_pan = o.getReal("-warning_pan", p.warning_pan);
  p.warning_roll = o.getReal("-warning_roll", p.warning_roll);
  p.k = o.getReal("-k", p.k);
  p.quat_th = o.getReal("-quat_th", p.quat_th);
  p.one_pass = o.getInt("-one_pass", p.one_pass);
  p.gpu_id = o.getInt("-gpu_id", p.gpu_id);
  p.epi_th = o.getReal("-epi_th", p.epi_th);
  // This field and the two after it have two names each as well. With both given the later read
  // wins; if its text does not convert, the value from the earlier one stays.
  p.drift_offset_span = o.getInt("-drift_offset_span", p.drift_offset_span);
  p.drift_offset_span = o.getInt("-long_period_error_offset_span", p.drift_offset_span);
  p.drift_offset_span_min = o.getInt("-drift_offset_span_min", p.drift_offset_span_min);
  p.drift_offset_span_min = o.getInt("-long_period_error_offset_span_min", p.drift_offset_span_min);
  p.drift_offset_angle_th = o.getReal("-drift_offset_angle_th", p.drift_offset_angle_th);
  p.drift_offset_angle_th = o.getReal("-long_period_angle_th", p.drift_offset_angle_th);
  p.max_det_tilt_lp = o.getReal("-max_det_tilt_lp", p.max_det_tilt_lp);
  p.max_det_pan_lp = o.getReal("-max_det_pan_lp", p.max_det_pan_lp);
  p.max_det_roll_lp = o.getReal("-max_det_roll_lp", p.max_det_roll_lp);
  p.minimap = o.getInt("-minimap", p.minimap);
  p.adjusting_params_to_fps = o.getInt("-adjusting_params_to_fps", p.adjusting_params_to_fps);
  p.fast_mode = o.getInt("-fast_mode", p.fast_mode);
  p.shrink_method = o.getInt("-shrink_method", p.shrink_method);
  p.corr_sigma = o.getReal("-corr_sigma", p.corr_sigma);
  // Here the first present name wins, the reverse of the pairs above.
  o.readUInt64({"-corr_flags", "-corr_mode"}, p.corr_flags);
  p.hybrid_mode = o.getInt("-hybrid_mode", p.hybrid_mode);
  // These three have fallbacks of their own rather than the record's presets.
  p.base_height = o.getInt("-base_height", 2160);
  p.start_frame = o.getInt("-start_frame", 0);
  p.end_frame = o.getInt("-end_frame", 10000);
  // Only the presence of "-gyro_motion" counts; its value is not read here.
  if (p.hybrid_mode > 0 && !o.has("-gyro_motion")) return kOptionsHybridWithoutGyro;
  return 0;
}

// When readStabCtrlParams has run on the same parser, its "gorvin_stab" keys are already in the
// map and beat equal keys of "hybrid_stab". With "-args" both readers use the section "stab", so
// the second load finds its keys stored. A field whose option is absent keeps the preset of the
// block.
std::int32_t readMergerParams(StabOptionParser& parser, gorvin::MotionMergerParams& m, std::string& paramPath) {
  const std::int32_t loaded = LoadSource(parser, "hybrid_stab", "stab", paramPath);
  if (loaded != 0) return loaded;
  const StabOptionParser& o = parser;
  o.readReal({"-reduce_img_motion_th", "-rim"}, m.reduce_img_motion_th);
  o.readReal({"-ignore_img_motion_th", "-iim"}, m.ignore_img_motion_th);
  o.readReal({"-shift_corr_span", "-scspan"}, m.shift_corr_span);
  o.readInt({"-timed_meta_per_frame", "-tpf"}, m.timed_meta_per_frame);
  o.readInt({"-img_motion_span", "-ims", "-img_motion_rate", "-imr"}, m.img_motion_span);
  o.readInt({"-end_mode", "-em"}, m.end_mode);
  o.readInt({"-in_img_motion_mode", "-iimm", "-img_motion_is_stab_log", "-imsl"}, m.in_img_motion_mode);
  o.readReal({"-rolling_shutter_delay", "-rsd"}, m.rolling_shutter_delay);
  o.readReal({"-timed_meta_read_delay", "-tmrd"}, m.timed_meta_read_delay);
  o.readReal({"-gyro_gain", "-ggain"}, m.gyro_gain);
  o.readRealTriple({"-binary_data_gain", "-binary_data_gains"}, m.binary_data_gains);
  o.readIntTriple({"-binary_data_index"}, m.binary_data_index);
  o.readReal({"-binary_data_phase", "-bphase"}, m.binary_data_phase);
  // Degrees per frame in the text, radians per frame in the block.
  o.readRealTriple({"-def_drift_per_fr"}, m.def_drift_per_fr, true);
  o.readInt({"-write_gyro_log", "-gyro_log"}, m.write_gyro_log);
  o.readInt({"-drift_update_mode"}, m.drift_update_mode);
  o.readInt({"-drift_update_mean_short_span", "-drift_update_1st_mean_span"}, m.drift_update_mean_short_span);
  o.readInt({"-drift_update_mean_span", "-drift_update_2nd_mean_span"}, m.drift_update_mean_span);
  o.readInt({"-drift_update_3rd_mean_span"}, m.drift_update_3rd_mean_span);
  o.readReal({"-drift_update_mean_motion_range"}, m.drift_update_mean_motion_range);
  o.readReal({"-drift_update_mean_pos_range"}, m.drift_update_mean_pos_range);
  o.readInt({"-drift_update_base_span"}, m.drift_update_base_span);
  o.readInt({"-edge_point"}, m.edge_point);
  return 0;
}

}  // namespace hlx::stab
