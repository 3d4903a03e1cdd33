#pragma once
// Small helpers of the codec tests: a private temporary folder, running the
// reference media tools, ADTS framing, sine fitting, and sample reading.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/mf/MFObjects.h"
#include "tests/support/tools/OutsideTools.h"

namespace codec_test {

// A folder of its own under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-codec-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  bool Ok() const { return !path_.empty(); }

 private:
  std::string path_;
};

// Runs a command line of our own making (paths from TempDir only) and
// returns its exit status; standard output goes to *out.
inline int Run(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string text;
  char chunk[4096];
  std::size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  int status = pclose(pipe);
  if (out != nullptr) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using hlx::testtools::HaveTool;

inline std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// key=value lines (ffprobe's default writer) of the first section named.
inline std::map<std::string, std::string> KeyValues(const std::string& text) {
  std::map<std::string, std::string> values;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos && values.count(line.substr(0, eq)) == 0) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

// The raw access units of an ADTS stream (headers removed).
inline std::vector<std::vector<std::uint8_t>> SplitAdts(const std::vector<std::uint8_t>& s) {
  std::vector<std::vector<std::uint8_t>> units;
  std::size_t at = 0;
  while (at + 7 <= s.size() && s[at] == 0xFF && (s[at + 1] & 0xF0) == 0xF0) {
    std::size_t header = (s[at + 1] & 1) ? 7 : 9;  // protection absent: no CRC
    std::size_t length = ((s[at + 3] & 3u) << 11) | (std::size_t{s[at + 4]} << 3) | (s[at + 5] >> 5);
    if (length < header || at + length > s.size()) break;
    units.emplace_back(s.begin() + static_cast<std::ptrdiff_t>(at + header),
                       s.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  return units;
}

// Fits a sine of the given frequency to frames [skip, end) of one channel of
// interleaved 16-bit samples and returns the ratio of its power to the rest in dB.
inline double SineSnrDb(const std::vector<std::int16_t>& pcm, int channels, int channel, double frequency,
                        double rate, std::size_t skip, std::size_t end) {
  double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
  std::vector<double> y;
  for (std::size_t i = skip; i < end && i * channels + channel < pcm.size(); ++i) y.push_back(pcm[i * channels + channel]);
  for (std::size_t i = 0; i < y.size(); ++i) {
    double w = 2 * M_PI * frequency * static_cast<double>(i) / rate;
    double s = std::sin(w), c = std::cos(w);
    ss += s * s; cc += c * c; sc += s * c; ys += y[i] * s; yc += y[i] * c;
  }
  double det = ss * cc - sc * sc;
  if (y.empty() || det == 0) return -1000;
  double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    double w = 2 * M_PI * frequency * static_cast<double>(i) / rate;
    double fit = a * std::sin(w) + b * std::cos(w);
    signal += fit * fit;
    noise += (y[i] - fit) * (y[i] - fit);
  }
  return 10 * std::log10(signal / std::max(noise, 1e-9));
}

// Frequency from the upward zero crossings in frames [skip, end) of one channel.
inline double ZeroCrossingFrequency(const std::vector<std::int16_t>& pcm, int channels, int channel, double rate,
                                    std::size_t skip, std::size_t end) {
  std::size_t first = 0, last = 0, count = 0;
  for (std::size_t i = skip + 1; i < end && i * channels + channel < pcm.size(); ++i) {
    bool up = pcm[(i - 1) * channels + channel] < 0 && pcm[i * channels + channel] >= 0;
    if (!up) continue;
    if (count == 0) first = i;
    last = i;
    ++count;
  }
  if (count < 2) return 0;
  return static_cast<double>(count - 1) * rate / static_cast<double>(last - first);
}

// The bytes of a sample's buffers.
inline std::vector<std::uint8_t> SampleBytes(hlx::mf::Sample* sample) {
  std::shared_ptr<hlx::mf::MediaBuffer> buffer;
  if (sample == nullptr || hlx::mf::Failed(sample->ConvertToContiguousBuffer(buffer))) return {};
  return std::vector<std::uint8_t>(buffer->Data(), buffer->Data() + buffer->CurrentLength());
}

}  // namespace codec_test
