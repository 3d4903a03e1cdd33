#pragma once
// The options of a stabilisation run: an argument list in command-line
// form, joined with one section of a parameter file ("-param", a YAML text,
// or "-args", a YAML or key/value text), read into the stabiliser's control
// record and the motion merger's parameter block. The argument list is
// stored first and a key is never replaced, so the list beats the file.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libs/stabcore/IMotionMerger.h"
#include "libs/stabcore/StabCtrlParams.h"

namespace hlx::stab {

// Text to number, independent of the process locale. Integers: "0b" and
// binary digits, or a decimal 64-bit value read as the C library reads one
// (leading blanks and a sign, stops at the first non-digit). Reals: a
// decimal or exponent number after leading blanks, up to the first
// character that is not part of it. False for no number or one out of range.
bool ParseInteger(std::string_view text, std::int64_t& value);
bool ParseReal(std::string_view text, double& value);

// An ordered list of option names read as one option.
using AliasList = std::initializer_list<const char*>;

class StabOptionParser {
 public:
  // arguments[0] is a program name and is skipped.
  explicit StabOptionParser(const std::vector<std::string>& arguments);

  bool has(std::string_view name) const;
  // The stored text ("-" put in front of a bare name); empty when absent.
  std::string raw(std::string_view name) const;
  std::string getText(std::string_view name, const std::string& fallback) const;
  std::int32_t getInt(std::string_view name, std::int32_t fallback) const;
  std::int64_t getInt64(std::string_view name, std::int64_t fallback) const;
  double getReal(std::string_view name, double fallback) const;

  // The first name of the list that is present gives the value; with none
  // present, or a value that does not convert, the target stays.
  void readInt(AliasList names, std::int32_t& target) const;
  void readUInt64(AliasList names, std::uint64_t& target) const;
  void readReal(AliasList names, double& target) const;
  // Three values in one text, split at commas and tabs; with textInDegrees
  // the text is in degrees and the target in radians.
  void readRealTriple(AliasList names, double (&target)[3], bool textInDegrees = false) const;
  void readIntTriple(AliasList names, std::int32_t (&target)[3]) const;

  // Adds the keys of one section of a parameter source ("-" + key) that the
  // map does not hold yet. A missing file, a parse error or a section that
  // is not a map adds nothing.
  void load(const std::string& path, const std::string& section);

  const std::unordered_map<std::string, std::string>& options() const { return options_; }

 private:
  const char* firstPresent(AliasList names) const;
  void loadYaml(const std::string& bytes, const std::string& section);
  void loadKeyValueText(const std::string& bytes, const std::string& section);
  void storeIfAbsent(std::string key, std::string value);

  std::unordered_map<std::string, std::string> options_;
};

// Codes of the section readers (the run hands them on).
inline constexpr std::int32_t kOptionsBadParamFile = 8;
inline constexpr std::int32_t kOptionsHybridWithoutGyro = 21;

// The core's reader of the optimisation lists of "gorvin_stab".
using ReadOptInfoFn = int (*)(const char* path, gorvin::StabCtrlParams& params);

// The "gorvin_stab" reader: loads the parameter source, fills the control
// record and hands back the "-param" path. 0; 8 for a parameter path that
// names no file or has another extension than ".yaml"/".yml"; 21 for hybrid
// mode without "-gyro_motion".
std::int32_t readStabCtrlParams(StabOptionParser& parser, gorvin::StabCtrlParams& params, std::string& paramPath,
                                ReadOptInfoFn readOptInfo);

// The "hybrid_stab" reader: 0, or 8 as above.
std::int32_t readMergerParams(StabOptionParser& parser, gorvin::MotionMergerParams& params, std::string& paramPath);

}  // namespace hlx::stab
