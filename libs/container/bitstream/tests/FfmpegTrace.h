#pragma once
// Runs Debian's ffmpeg and ffprobe for the bitstream tests and reads what
// they report: the trace_headers log split into sections of named fields,
// ffprobe's key=value stream lines, and Annex B streams split into NAL units.
#include "libs/container/tests/ContainerTestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace bitstreamtest {

using containertest::RunCommand;
using containertest::TempPath;

inline bool HaveFfmpeg() { return containertest::HaveFfmpegTools(); }

inline std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

inline bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes) {
  return hlx::testsupport::WriteFile(path, bytes);
}

// NAL units of an Annex B stream, without start codes.
inline std::vector<std::vector<uint8_t>> SplitAnnexB(const std::vector<uint8_t>& s) {
  std::vector<std::vector<uint8_t>> units;
  std::size_t start = std::string::npos;
  for (std::size_t i = 0; i + 2 < s.size(); ++i) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (start != std::string::npos) units.emplace_back(s.begin() + start, s.begin() + i);
      start = i + 3;
      i += 2;
    }
  }
  if (start != std::string::npos) units.emplace_back(s.begin() + start, s.end());
  return units;
}

inline std::vector<uint8_t> JoinAnnexB(const std::vector<std::vector<uint8_t>>& units) {
  std::vector<uint8_t> out;
  for (const auto& u : units) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), u.begin(), u.end());
  }
  return out;
}

struct TraceField {
  std::string name;
  int64_t value;
};

// One syntax structure as trace_headers printed it. Names carry context
// where the same element occurs in several places: HRD elements get "nal."
// or "vcl.", scaling-list deltas the list index ("delta_scale[3][0]").
struct TraceSection {
  std::string title;
  std::vector<TraceField> fields;
};

// The sections printed for packets (the extradata printed first is skipped).
inline std::vector<TraceSection> ParseTrace(const std::string& log) {
  static const char* const kHrd[] = {"cpb_cnt_minus1", "bit_rate_scale", "cpb_size_scale", "bit_rate_value_minus1",
                                     "cpb_size_value_minus1", "cbr_flag", "initial_cpb_removal_delay_length_minus1",
                                     "cpb_removal_delay_length_minus1", "dpb_output_delay_length_minus1",
                                     "time_offset_length"};
  std::vector<TraceSection> sections;
  std::istringstream lines(log);
  std::string line;
  bool inPackets = false;
  std::string hrdPrefix;
  std::string scalingList;
  while (std::getline(lines, line)) {
    const std::string tag = "[trace_headers @ ";
    const std::size_t at = line.find(tag);
    if (at == std::string::npos) continue;
    const std::size_t close = line.find("] ", at);
    if (close == std::string::npos) continue;
    std::string body = line.substr(close + 2);
    if (body.rfind("Packet:", 0) == 0) {
      inPackets = true;
      continue;
    }
    if (!inPackets) continue;
    const std::size_t eq = body.rfind(" = ");
    std::istringstream words(body);
    std::string position, name;
    words >> position >> name;
    const bool isField = eq != std::string::npos && !position.empty() &&
                         position.find_first_not_of("0123456789") == std::string::npos;
    if (!isField) {
      sections.push_back({body, {}});
      hrdPrefix.clear();
      scalingList.clear();
      continue;
    }
    if (sections.empty()) continue;
    const int64_t value = std::stoll(body.substr(eq + 3));
    if (name == "nal_hrd_parameters_present_flag") hrdPrefix = "nal.";
    if (name == "vcl_hrd_parameters_present_flag") hrdPrefix = "vcl.";
    const std::string base = name.substr(0, name.find('['));
    for (const char* h : kHrd)
      if (base == h) name = hrdPrefix + name;
    if (base == "seq_scaling_list_present_flag" || base == "pic_scaling_list_present_flag")
      scalingList = name.substr(name.find('['));
    if (base == "delta_scale") name = "delta_scale" + scalingList + name.substr(name.find('['));
    sections.back().fields.push_back({name, value});
  }
  return sections;
}

// ffprobe -show_streams of the first video stream as key=value pairs.
inline std::map<std::string, std::string> ProbeVideo(const std::string& path) {
  std::map<std::string, std::string> values;
  std::istringstream lines(RunCommand("ffprobe -v error -select_streams v:0 -show_streams '" + path + "'"));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// Colour names as ffprobe prints them, with their codes in the H.273 tables.
inline int ColourCode(const std::string& name) {
  static const std::map<std::string, int> kCodes = {
      {"bt709", 1},      {"unknown", 2},    {"bt470m", 4},     {"bt470bg", 5},  {"smpte170m", 6},
      {"smpte240m", 7},  {"linear", 8},     {"bt2020", 9},     {"bt2020nc", 9}, {"bt2020-10", 14},
      {"smpte2084", 16}, {"arib-std-b67", 18}, {"gbr", 0}, {"fcc", 4}};
  auto it = kCodes.find(name);
  return it == kCodes.end() ? -1 : it->second;
}

}  // namespace bitstreamtest
